/*
 * Gives the script tests a string table, a clean set of records and a window with a connection to
 * run commands in. reset() installs a loader that answers string ids from a fixed map, then
 * empties the print, error and trace records, so it belongs before the step being tested. Scene
 * puts its window and connection at the head of the program's global lists, where lookups can find
 * them, and takes them off again. The remaining helpers send a line through script_run_command as
 * typed input or as an event, pick out trace notes by name, and run a function on a thread with a
 * larger stack.
 */
#include "script/script_fixture.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/trace.h"
#include "core/text.h"
#include "events/event.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace script_test {

static const std::map<int, const char *> &texts()
{
    static const std::map<int, const char *> t = {
        {2201, "* /%s: insufficient parameters"}, {2202, "* /%s: file not found"},
        {2203, "* /%s: error allocating memory"}, {2204, "* Error allocating memory for %s"},
        {2206, "* /%s: invalid parameters"},      {2207, "* /%s: unable to open file"},
        {2209, "Error allocating memory for %s"}, {2210, "* /%s: invalid window"},
        {748, "* /editbox: no such nick %s"},
        {2212, "* /%s: line too long"},           {2213, " (line %d, %s%s)"},
        {2214, "* Error evaluating identifier: "}, {2215, "* Too few parameters: "},
        {2216, "* Too many parameters: "},        {2217, "* Invalid parameters: "},
        {2219, "* Error allocating memory: "},    {2220, "* Line too long: "},
        {2221, "* Invalid format: "},             {2225, "* /%s: not connected to a server"},
        {2226, "* Not connected to a server"},    {2234, "* Error allocating memory: nesting too deep"},
        {2237, "* /%s: cannot be used in an event or from outside"},
        {2239, "* /%s: not available"},           {2301, "* Interrupted: command halted"},
        {2302, "* Interrupted: evaluation error"}, {2303, "* $dde: insufficient parameters"},
        {2304, ": insufficient parameters"},      {2305, ": cannot be used in an event"},
        {3001, "Enter a channel name"},           {3002, "* $?: cannot be used in an event"},
        {3003, "* $input: cannot be used in an event"},
        {2802, "* Break: command halted"},
        {2803, "* Break: script halted"},         {3403, "* /goto: label '%s' not found"},
        {5901, "* Unset %s"},                     {5902, "* Set %s to %s"},
        {5903, "* Increased %s to %s"},           {5904, "* Decreased %s to %s"},
        {5905, "* Unset %d variables matching %s"},
        {742, "* Message window is on"},
        {743, "* Message window is off"},
        {746, "* Event beeps are on"},
        {747, "* Event beeps are off"},
        {933, "* /set: unable to set variable"},
        {961, "* Cleared all variables"},
        {2801, "* /goto: duplicate label '%s'"},
        {2804, "* /goto: label '%s' not found on its line"},
        {3404, "* /if: invalid format"},
        {3405, "* /if: unknown operator '%s'"},
        {3406, "* /if: unknown operator"},
        {3407, "* /if: insufficient parameters"},
        {3408, "* /if: ambiguous format"},
        {3409, "* /if: opening brace not found"},
        {3410, "* /if: closing brace not found"},
        {3411, "* /elseif: invalid format"},
        {3412, "* /elseif: unknown operator '%s'"},
        {3413, "* /elseif: insufficient parameters"},
        {3419, "* /elseif: unknown operator"},
        {3420, "* /while: invalid format"},
        {3421, "* /while: unknown operator '%s'"},
        {3422, "* /while: unknown operator"},
        {3423, "* /while: insufficient parameters"},
        {3424, "* /while: ambiguous format"},
        {3425, "* /while: opening brace not found"},
        {3426, "* /while: closing brace not found"},
        {3427, "* /while: loop not found"},
    };
    return t;
}

// Answers for source 1 alone; another source or an unknown id gives 0 and leaves out untouched.
static int loader(int source, int id, char *out, int size)
{
    if (source != 1)
        return 0;
    auto it = texts().find(id);
    if (it == texts().end())
        return 0;
    // The text goes through "%s" as data, so its own %s and %d marks survive for the caller to
    // fill in.
    snprintf(out, size, "%s", it->second);
    // Measures what was stored, because snprintf returns the uncut length: with size 10, a
    // 25-character text gives 9 here, not 25.
    return (int)strlen(out);
}

// The trace records go too, so notes_of() afterwards sees only notes made since this call. The
// loader stays installed until another one replaces it.
void reset()
{
    res_set_string_loader(loader);
    printed().clear();
    script_clear_error();
    trace_calls_clear();
    trace_notes_clear();
}

std::vector<Printed> &printed()
{
    // Built on first use and handed out by reference, so writers and readers share one record.
    static std::vector<Printed> p;
    return p;
}

}  // namespace script_test

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace script_test {

// Packs the function and its argument into the single pointer that a thread entry point receives.
struct Job {
    void (*fn)(void *);
    void *arg;
};

#ifdef _WIN32
static DWORD WINAPI job_main(LPVOID p)
{
    Job *j = (Job *)p;
    j->fn(j->arg);
    return 0;
}
#else
static void *job_main(void *p)
{
    Job *j = (Job *)p;
    j->fn(j->arg);
    return nullptr;
}
#endif

void Scene::open(uintptr_t hwnd)
{
    status = (Window *)calloc(1, sizeof(Window));
    status->hwnd = (HWND)hwnd;
    status->kind = WIN_KIND_STATUS;
    // Both objects are pushed at the head of their lists, and close() counts on them still being
    // there.
    status->next = win_list;
    win_list = status;
    conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    conn->status_window = status->hwnd;
    strcpy(conn->nick, "quibber");
    conn->next = conn_list;
    conn_list = conn;
}

// Sets each list head to the object's own successor, so whatever was listed after open() must be
// unlisted first, and nested scenes close in reverse order. The links are read before the blocks
// are freed.
void Scene::close()
{
    conn_list = conn->next;
    win_list = status->next;
    free(status);
    free(conn);
}

std::vector<std::string> notes_of(const char *name)
{
    std::vector<std::string> out;
    // Notes have the form name, tab, details. With the tab in the prefix, "set" matches "set\tx"
    // and yields "x", but does not match "setup\tx".
    std::string prefix = std::string(name) + "\t";
    for (const auto &n : trace_notes())
        if (n.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n.substr(prefix.size()));
    return out;
}

void run_with_big_stack(void (*fn)(void *), void *arg)
{
    Job job{fn, arg};
    // 512 shifted left by 20 bits is 536,870,912 bytes, or 512 MiB.
    const size_t size = 512u << 20;
#ifdef _WIN32
    // The flag makes the size a reservation, so memory is committed as the stack grows instead of
    // all at once.
    HANDLE t = CreateThread(nullptr, size, job_main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // Waiting makes the call synchronous and keeps job, which lives on this stack, valid while the
    // thread uses it.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size);
    pthread_t t;
    pthread_create(&t, &attr, job_main, &job);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

int run_typed_or_text_event(HWND window, ServerConnection *conn, const std::string &line, const char *params,
                            const char *channel, bool event)
{
    if (!event)
        return script_run_command(window, ("//" + line).c_str(), params, 0, nullptr, nullptr, conn);
    // Starts zeroed, so fields not set below are empty. It lives on this stack and is valid only
    // until the run returns.
    EventContext ev{};
    strcpy(ev.name, "TEXT");
    ev.number = 67;
    ev.numeric = -1;
    strcpy(ev.nick, "peer");
    buf_copy(ev.channel, channel);
    buf_copy(ev.text, params);
    ev.conn = conn;
    return script_run_command(window, line.c_str(), params, 2, &ev, nullptr, conn);
}

}  // namespace script_test
