// Shared set-up of the events tests: a settings folder of its own, one connection with a
// status window, the switches on, and a record of what bodies sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/trace.h"
#include "events/event.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "app/frame.h"
#include "win/window.h"

namespace events_test {

// The record is a static inside an inline function, so all code including this header shares one
// list, and the captureless hooks in SetUp can reach it without a fixture pointer.
inline std::vector<std::string> &sent()
{
    static std::vector<std::string> s;
    return s;
}
inline std::vector<std::string> &printed()
{
    static std::vector<std::string> p;
    return p;
}
inline std::vector<UINT> &posted()
{
    static std::vector<UINT> p;
    return p;
}

// Stands in for the string resources: source 1 knows three ids, and anything else returns 0 as not
// found. The length is measured on out after snprintf, so a text cut to size reports its stored
// length.
inline int strings(int source, int id, char *out, int size)
{
    const char *t = id == 2232 ? "* No such identifier: " : id == 2234 ? "* Error allocating memory: nesting too deep"
                    : id == 2201 ? "* /%s: insufficient parameters" : nullptr;
    if (source != 1 || !t)
        return 0;
    snprintf(out, size, "%s", t);
    return (int)strlen(out);
}

// The word array ends at a null pointer; {"a", "b", null} gives "a b", and an empty array gives
// "".
inline std::string joined(char **words)
{
    std::string s;
    for (int i = 0; words[i]; i++)
        s += (i ? " " : "") + std::string(words[i]);
    return s;
}

// A parsed server line as the dispatcher hands it over.
struct Line {
    // Owned together with its mode list and freed in the destructor, so a Line must not be copied.
    ServerLine *line;
    explicit Line(const char *raw)
    {
        line = (ServerLine *)calloc(1, sizeof(ServerLine));
        buf_copy(line->raw, raw);
        irc_tokenize_line(line);
        // Tokenising has to come first, as it fills words[0]. ":peer!p@h" is then cut in place:
        // words[0] reads "peer" and user_host points just behind the cut, into the same storage. A
        // server name without '!' is left whole.
        if (char *bang = strchr(line->words[0], '!')) {
            *bang = 0;
            line->user_host = bang + 1;
        }
        // atoi gives 332 for "332" and 0 for a word such as "PRIVMSG".
        line->numeric = atoi(line->words[1]);
    }
    ~Line()
    {
        list_free(&line->mode_changes);
        free(line);
    }
    // A mode change: letter, negative for a removal, and its parameter.
    void change(int letter, const char *param)
    {
        // The letter travels as the list item's number, so the removal of a ban is -'b'. A test
        // that wants a line whose changes left the channel alone resets modes_changed afterwards.
        line->mode_changes = list_append(line->mode_changes, param, letter);
        line->modes_changed = 1;
    }
};

struct EventsTest : ::testing::Test {
    IniTemp temp{"events"};
    ServerConnection conn{};
    Window *status = nullptr;
    Window *channel = nullptr;
    int saved_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];

    void SetUp() override
    {
        // Options and paths are saved before anything below changes them; TearDown copies the same
        // blocks back.
        memcpy(saved_options, g_options, sizeof saved_options);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, temp.folder.c_str());
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        res_set_string_loader(strings);
        g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
        g_options[OPT_CTCPS_ON.vector][OPT_CTCPS_ON.position] = 1;
        g_options[OPT_REMOTE_ON.vector][OPT_REMOTE_ON.position] = 1;
        g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 1;
        g_options[OPT_CUSTOM_IDENTIFIER_SWITCH.vector][OPT_CUSTOM_IDENTIFIER_SWITCH.position] = 0;
        app_events_held = 0;
        sent().clear();
        printed().clear();
        posted().clear();
        script_clear_error();
        trace_notes_clear();
        script_print = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
        // Commands the engine does not handle itself, such as /reply in the test scripts, end up
        // here as words without their slash. Returning 1 reports them as sent.
        script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
            sent().push_back(joined(words));
            return 1;
        };
        // Static because the frame code is given only a pointer and goes on using the table until
        // TearDown takes it away. The third entry records posted messages; the others do nothing
        // or return fixed answers.
        static const FrameSeam seam = {
            [](UINT, UINT) {}, [](UINT) {}, [](UINT m, WPARAM, LPARAM) { posted().push_back(m); },
            [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, [] {}, [] { return 1; },
            [](HWND) { return 1; }, [](HWND, UINT, WPARAM, LPARAM) {}, [] {}};
        frame_set_seam(&seam);
        // The handles are made-up numbers that only have to differ from each other; no real window
        // stands behind them.
        status = add_window(WIN_KIND_STATUS, "Status Window", 0x5101);
        channel = add_window(WIN_KIND_CHANNEL, "#t", 0x5102);
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        strcpy(conn.chantypes_text, "#&");
        strcpy(conn.server_host, "irc.test");
        strcpy(conn.network, "TestNet");
        // The connection is a member of the fixture, so it must leave the global list before the
        // fixture dies. TearDown unlinks it with conn_list = conn.next, which relies on it still
        // being the head.
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        remote_free_all_files();
        alias_free_all_files();
        popup_free_all_files();
        event_index_clear(1);
        var_clear_index(1);
        signal_drain_queue_discard();
        conn_list = conn.next;
        remove_window(channel);
        remove_window(status);
        frame_set_seam(nullptr);
        script_hooks_reset();
        memcpy(g_options, saved_options, sizeof saved_options);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        app_events_held = 0;
    }
    // Draining while events are off empties the queue without running a handler, so signals left
    // by one test cannot fire in the next.
    static void signal_drain_queue_discard()
    {
        int on = g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position];
        g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 0;
        signal_drain_queue();
        g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = on;
    }
    Window *add_window(int kind, const char *name, uintptr_t hwnd)
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->hwnd = (HWND)hwnd;
        w->kind = kind;
        w->connection = &conn;
        buf_copy(w->name, name);
        w->next = win_list;
        win_list = w;
        return w;
    }
    void remove_window(Window *w)
    {
        // Walking the address of each link lets the head be unlinked like any other entry. A
        // window that is not in the list is still freed.
        Window **pp = &win_list;
        while (*pp && *pp != w)
            pp = &(*pp)->next;
        if (*pp)
            *pp = w->next;
        free(w);
    }
    // Writes a file into the settings folder; returns its program path.
    std::string file(const std::string &name, const std::string &text)
    {
        temp.write(name, text);
        return temp.path(name);
    }
    ScriptFile *script(const std::string &name, const std::string &text)
    {
        return remote_load_file(file(name, text).c_str(), 2, 9999, nullptr);
    }
    // The file name is fixed, so a second call in one test overwrites the earlier user list on
    // disk.
    ScriptFile *users(const std::string &text)
    {
        return remote_load_file(file("users.txt", text).c_str(), 0, 9999, nullptr);
    }
    // The parsed line lives only for this call. No window and no extra fields are passed; tests
    // that need them call event_fire themselves.
    int fire(const char *raw, const char *name, int number, int phase = 0, int *halted = nullptr)
    {
        Line l(raw);
        return event_fire(&conn, nullptr, l.line, name, number, phase, halted, nullptr);
    }
};

}  // namespace events_test
