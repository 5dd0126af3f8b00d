/*
 * Lets a test run script lines against a made-up connection and status window and see what they
 * print. SetUp puts both at the head of the program's global lists, redirects the two output hooks
 * into string lists and points the settings folder at a temporary one; TearDown takes this back. A
 * line goes through run, the hooks collect its output, and echo turns that into one string. The
 * collected lines are shared by all fixtures, so they hold only what came since the last clearing.
 */
#include "extensions/data_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <map>

#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

namespace data_test {

// Kept at file level because the hooks set in SetUp are lambdas without captures and can't reach
// the fixture. SetUp and each echo clear them; run alone does not, so its output adds to what is
// there.
static std::vector<std::string> echoed_lines, error_lines;

#ifndef _WIN32
// The texts of the string table that these tests meet, for the native build.
static int data_strings(int source, int id, char *out, int size)
{
    // Built once, on the first call. The texts are formats that are filled in later, so their
    // placeholders must agree in number, order and type with the arguments of the code that uses
    // each id.
    static const std::map<int, const char *> texts = {
        {2051, "* $dll: '%s' cannot be opened"},
        {2052, "* /dll: '%s' no such procedure in the DLL"},
        {2053, "* $dll: '%s' no such procedure in the DLL"},
        {2054, "* /dll: the call failed"},
        {2055, "* $dll: the call failed"},
        {2201, "* /%s: insufficient parameters"},
        {2203, "* /%s: error allocating memory"},
        {2204, "* Error allocating memory for %s"},
        {2206, "* /%s: invalid parameters"},
        {2207, "* /%s: unable to open file"},
        {2210, "* /%s: invalid window"},
        {2212, "* /%s: line too long"},
        {2213, " (line %d, %s%s)"},
        {2214, "* Error evaluating identifier: "},
        {2217, "* Invalid parameters: "},
        {2219, "* Error allocating memory: "},
        {2220, "* Line too long: "},
        {2222, "* /%s: locked by the options lock"},
        {2223, "* Locked by the options lock: "},
        {2230, "* Error reading file: "},
        {2233, "* /%s: error reading file"},
        {2239, "* /%s: not available"},
        {2351, "* /fopen: '%s' is in use"},
        {2352, "* /fopen: unable to open '%s' (%s)"},
        {2353, "* /fopen: unable to create '%s' (%s)"},
        {2354, "* Opened '%s' (%s)"},
        {2355, "* Created '%s' (%s)"},
        {2356, "* Closed '%s' (%s)"},
        {2357, "* Open files:"},
        {2358, "* No open files"},
        {2359, "* Set '%s' to position %lld"},
        {2360, "* /fseek: '%s' reached the end of the file"},
        {2361, "* Set '%s' to line %lld"},
        {2362, "* Set '%s' to the next line"},
        {2363, "* Set '%s' to a line matching '%s'"},
        {2364, "* Set '%s' to a line matching '%s'"},
        {2365, "* /fwrite: unable to write to '%s'"},
        {2366, "* Wrote %d bytes to '%s'"},
        {2803, "* Break: script halted"},
        {2951, "* /%s: table %s already exists"},
        {2952, "* /%s: no such table %s"},
        {2953, "* Made hash table %s (%d)"},
        {2954, "* Freed hash table %s (%d)"},
        {2955, "* Freed %d hash table(s) matching %s"},
        {2956, "* Added item %s to hash table %s"},
        {2957, "* Deleted item %s from hash table %s"},
        {2958, "* Deleted %d item(s) matching %s from hash table %s"},
        {2959, "* Loaded hash table %s from %s"},
        {2960, "* Saved hash table %s to %s"},
        {2961, "* /%s: error loading hash table %s from %s"},
        {2962, "* /%s: error saving hash table %s to %s"},
        {2963, "* Increased item %s in hash table %s"},
        {2964, "* Decreased item %s in hash table %s"},
        {4701, "* /bread: '%s' cannot be accessed"},
        {4702, "* /bread: '%s' could not be read"},
        {4703, "* /bwrite: '%s' cannot be accessed"},
        {4704, "* /btrunc: '%s' could not be truncated"},
        {4801, "* $read: invalid parameters: %s"},
        {4802, "* $read: unable to open '%s'"},
        {4803, "* /%s: error updating '%s'"},
        {4804, "* /%s: '%s' is too large to change (60,000 bytes or more)"},
        {5501, "* Timer %s halted"},
        {5502, "* All timers halted"},
        {5504, "* %d timer(s) matching %s halted"},
        {5505, "* %d timer(s) matching %s executed"},
        {5506, "* No active timers"},
        {5507, "* Active timers:"},
        {5508, "* Timer %s "},
        {5509, "* /timer: timer %s not active"},
        {5510, "* /timer: invalid time"},
        {5511, "* Timer %s activated"},
        {5512, "%d time(s) "},
        {5513, "%dms delay %s"},
        {5514, "%ds delay %s"},
        {5515, "* /timer: unable to allocate a timer"},
        {5516, "* Timer %s paused"},
        {5517, "* Timer %s resumed"},
    };
    // Only source 1 is known. Another source or an id not in the table returns 0 and leaves the
    // buffer unwritten.
    if (source != 1)
        return 0;
    auto it = texts.find(id);
    if (it == texts.end())
        return 0;
    // Copied through "%s" so that the placeholders inside the text stay as they are. A long text
    // is cut to the buffer, and the length returned is that of the cut text: with size 5, "* Open
    // files:" becomes "* Op" and the result is 4.
    snprintf(out, size, "%s", it->second);
    return (int)strlen(out);
}
#endif

void ScriptData::SetUp()
{
#ifndef _WIN32
    res_set_string_loader(data_strings);
#endif
    script_clear_error();
    trace_calls_clear();
    echoed_lines.clear();
    error_lines.clear();
    script_print = [](HWND, const char *t, uint32_t) { error_lines.push_back(t); };
    script_add_line = [](HWND, const char *t, uint32_t) { echoed_lines.push_back(t); };
    // Zeroed memory, so every field not set below is null or 0. TearDown releases it with free to
    // match.
    status = (Window *)calloc(1, sizeof(Window));
    // Just a number that tells this window apart; no real window stands behind it.
    status->hwnd = (HWND)(uintptr_t)0x7A1;
    status->kind = WIN_KIND_STATUS;
    status->connection = &conn;
    strcpy(status->name, "Status Window");
    status->next = win_list;
    win_list = status;
    conn.status_window = status->hwnd;
    strcpy(conn.nick, "quibber");
    conn.next = conn_list;
    conn_list = &conn;
    // The old folder has to be saved before the next line overwrites it, as TearDown restores it
    // from this copy.
    buf_copy(saved_folder, settings_folder);
    buf_copy(settings_folder, temp.folder.c_str());
}

void ScriptData::TearDown()
{
    buf_copy(settings_folder, saved_folder);
    // Drops conn by making its successor the head. This relies on conn being first in the list
    // again, so a test that puts connections in front of it must remove them before this runs.
    conn_list = conn.next;
    // Walks the links rather than the windows, so the same assignment unlinks status whether it is
    // the head or further down. Windows that a test added in front stay in the list. Unlinking
    // comes before the free, or the list would point to released memory.
    for (Window **p = &win_list; *p; p = &(*p)->next)
        if (*p == status) {
            *p = status->next;
            break;
        }
    free(status);
    script_hooks_reset();
}

int ScriptData::run(const std::string &line)
{
    return script_run_command(status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, &conn);
}

std::string ScriptData::echo(const std::string &line)
{
    echoed_lines.clear();
    error_lines.clear();
    // Both signs are needed for "<failed>". A line that returns 0 without printing an error still
    // gives its echoed text, and one that succeeds despite a printed error shows it only in
    // last_error.
    if (!run(line) && !error_lines.empty())
        return "<failed>";
    std::string out;
    // Lines "a" and "b" give "a\nb". No echo at all and a single empty line both give "".
    for (size_t i = 0; i < echoed_lines.size(); i++)
        out += (i ? "\n" : "") + echoed_lines[i];
    return out;
}

std::string ScriptData::last_error() const
{
    // The newest error since the last clearing, or "" when there was none.
    return error_lines.empty() ? "" : error_lines.back();
}

void ScriptData::write(const std::string &name, const std::string &bytes)
{
    // Binary mode keeps \r\n and zero bytes as given. The stream is a temporary, so the file is
    // closed at the end of this statement and complete before a script line opens it.
    std::ofstream(temp.root / name, std::ios::binary) << bytes;
}

// A missing file reads as "", the same as an empty one, so a test that must tell them apart needs
// another check.
std::string ScriptData::read(const std::string &name)
{
    std::ifstream in(temp.root / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> &ScriptData::echoed()
{
    // A reference to the live list: the next echo empties it, so a test that needs the lines
    // longer has to copy them.
    return echoed_lines;
}

std::vector<std::string> &ScriptData::errors()
{
    return error_lines;
}

}  // namespace data_test
