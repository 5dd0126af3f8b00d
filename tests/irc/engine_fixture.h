// A connection with a fake socket and recording doubles of everything the engine calls
// outside itself: prints, events (which can be primed to halt or to destroy the
// connection), commands, evaluation, posts, timers and socket calls.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/engine.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "win/window.h"
#include "support/fake_window.h"
#include "support/speech_record.h"

struct EngineFake {
    std::vector<std::string> prints;   // "window|text"
    // Beside each print, the print options it was given: "stamp indent beep flash highlight
    // message activity nick" as numbers and the nick (or -). Options are reset after each
    // print, as the display does.
    std::vector<std::string> print_options;
    std::vector<std::string> sounds;   // "mode event" of the event sounds asked for
    std::vector<std::string> events;   // "NAME phase" with the parameter text after a tab
    std::vector<std::string> commands;  // command texts, their arguments after in <>
    std::vector<std::string> offered;   // command texts put in an edit box, caret at the end
    std::vector<std::vector<intptr_t>> posts;
    std::vector<std::vector<intptr_t>> window_messages;  // window, message, wparam, lparam, send
    std::vector<UINT_PTR> timers;
    std::string sent;                  // every byte the socket took
    std::deque<std::string> incoming;  // receive chunks; empty: would block
    int recv_calls = 0;
    int close_after_incoming = 0;      // recv answers 0 when the chunks are used up
    std::set<std::string> halt;        // events to halt
    std::string destroy_in;            // event inside which the connection is destroyed
    std::deque<int> send_plan;         // per send: -1 would block, -2 link lost, n > 0 take n bytes, 0 all
    std::function<void(ServerConnection *, const char *)> on_event;  // a script run by a firing
    int connect_error = 0;
    int last_error = WSA_WOULDBLOCK;
    int sound_calls = 0;
    ServerLine *event_line = nullptr;
    int timers_ok = 1;
    int create_fails = 0;                      // window creation answers null
    std::vector<std::string> closed;           // names of windows asked to close
    std::map<std::string, std::string> captions;  // window name -> caption
    std::vector<std::string> activated;        // "name flags" of windows brought forward
    std::vector<std::string> focused;          // names of windows whose edit box took the focus
    int wait_cursor = 0;                       // wait cursors shown and not yet restored
    std::vector<std::string> list_steps;       // "name steps" of list_window_steps
    int program_active = 0;
    int shift = 0;                             // the Shift key is down
    uint64_t clock_ms = 0;                     // the reader's clock: still unless a test moves it
};

inline EngineFake &fake()
{
    static EngineFake f;
    return f;
}

inline ServerConnection *&fixture_conn()
{
    static ServerConnection *c = nullptr;
    return c;
}

inline void fake_note_print_options()
{
    const PrintLineOptions &o = print_opts;
    char row[160];
    snprintf(row, sizeof row, "%d %d %d %d %d %d %d %s", o.add_timestamp, o.indent, o.beep_mode, o.flash,
             o.highlight_check, o.message_line, o.count_activity, o.message_nick ? o.message_nick : "-");
    fake().print_options.push_back(row);
    print_opts_reset();
}

inline const IrcSeam *fake_seam()
{
    static IrcSeam s = [] {
        IrcSeam t{};
        t.post = [](UINT m, WPARAM w, LPARAM l) { fake().posts.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l}); };
        t.set_timer = [](UINT_PTR id, UINT, int) {
            fake().timers.push_back(id);
            return fake().timers_ok;
        };
        t.kill_timer = [](UINT_PTR) {};
        t.key_down = [](int key) { return key == 0x10 ? fake().shift : 0; };
        t.host_name = [](char *out, int) {
            out[0] = 0;
            return 0;
        };
        t.lookup_start = [](UINT, const char *, char *, int) { return (HANDLE) nullptr; };
        t.lookup_cancel = [](HANDLE) {};
        t.lookup_result = [](const char *, char *, int, uint32_t *, int) { return 0; };
        t.socket_open = []() { return (intptr_t)77; };
        t.set_keepalive = [](intptr_t) { return 0; };
        t.select = [](intptr_t, UINT, long) { return 0; };
        t.connect = [](intptr_t, uint32_t, int) { return fake().connect_error; };
        t.send = [](intptr_t, const char *data, int length) {
            EngineFake &f = fake();
            int take = length;
            if (!f.send_plan.empty()) {
                int plan = f.send_plan.front();
                f.send_plan.pop_front();
                if (plan < 0) {
                    f.last_error = plan == -2 ? WSA_CONNABORTED : WSA_WOULDBLOCK;
                    return -1;
                }
                if (plan > 0 && plan < length)
                    take = plan;
            }
            f.sent.append(data, (size_t)take);
            return take;
        };
        t.recv = [](intptr_t, char *buffer, int size) {
            EngineFake &f = fake();
            f.recv_calls++;
            if (f.incoming.empty()) {
                if (f.close_after_incoming)
                    return 0;
                f.last_error = WSA_WOULDBLOCK;
                return -1;
            }
            std::string chunk = f.incoming.front();
            f.incoming.pop_front();
            if ((int)chunk.size() > size) {
                f.incoming.push_front(chunk.substr((size_t)size));
                chunk.resize((size_t)size);
            }
            memcpy(buffer, chunk.data(), chunk.size());
            return (int)chunk.size();
        };
        t.last_error = []() { return fake().last_error; };
        t.close = [](intptr_t) {};
        t.create_status_window = [](ServerConnection *) { return (HWND)(uintptr_t)0x5151; };
        t.print_line = [](HWND w, const char *text, uint32_t) {
            fake().prints.push_back(std::to_string((uintptr_t)w) + "|" + text);
            fake_note_print_options();
        };
        t.add_line = [](HWND w, const char *text, uint32_t) {
            fake().prints.push_back(std::to_string((uintptr_t)w) + "|" + text);
            fake_note_print_options();
        };
        t.event_fire = [](ServerConnection *conn, Window *, ServerLine *, const char *name, int, int phase, int *halted,
                          EventExtra *extra) {
            EngineFake &f = fake();
            std::string row = std::string(name) + " " + std::to_string(phase);
            if (extra && extra->text)
                row += std::string("\t") + extra->text;
            f.events.push_back(row);
            if (f.on_event)
                f.on_event(conn, name);
            if (f.destroy_in == name) {
                conn_destroy(conn);
                fixture_conn() = nullptr;
            }
            if (f.halt.count(name)) {
                if (halted)
                    *halted = 1;
                return 0;
            }
            return 1;
        };
        t.run_command = [](HWND, const char *command, const char *args, ServerConnection *) {
            fake().commands.push_back(args ? std::string(command) + " <" + args + ">" : std::string(command));
            return 1;
        };
        t.eval_text = [](HWND, char *text, const char *, ServerConnection *) { return text; };
        t.disconnect_sound = [](int, ServerConnection *) { fake().sound_calls++; };
        t.event_sound = [](int mode, int event, ServerConnection *) {
            if (mode == 1 || mode == 2)
                fake().sounds.push_back(std::to_string(mode) + " " + std::to_string(event));
        };
        t.event_line = [](EventContext *) { return fake().event_line; };
        t.create_window = [](const char *name, int kind, int subtype, ServerConnection *conn) -> Window * {
            if (fake().create_fails)
                return nullptr;
            Window *w = fake_window_record(name, kind, subtype, conn);
            if (w)
                w->listHwnd = (HWND)(uintptr_t)(0x7000 + w->id);
            return w;
        };
        t.close_window = [](HWND hwnd) {
            if (Window *w = win_find_by_hwnd(hwnd)) {
                fake().closed.push_back(w->name);
                win_free_record(w);
            }
        };
        t.set_caption = [](Window *w, const char *caption) { fake().captions[w->name] = caption; };
        t.offer_command = [](HWND, const char *text) { fake().offered.push_back(text); };
        t.window_message = [](HWND window, UINT m, WPARAM w, LPARAM l, int send) {
            fake().window_messages.push_back({(intptr_t)window, (intptr_t)m, (intptr_t)w, (intptr_t)l, send});
        };
        t.activate_window = [](HWND hwnd, int flags) {
            Window *w = win_find_by_hwnd(hwnd);
            fake().activated.push_back(std::string(w ? w->name : "?") + " " + std::to_string(flags));
        };
        t.minimize_window = [](HWND hwnd) {
            Window *w = win_find_by_hwnd(hwnd);
            fake().activated.push_back(std::string(w ? w->name : "?") + " minimised");
        };
        t.program_active = [] { return fake().program_active; };
        t.focus_edit = [](Window *w) { fake().focused.push_back(w->name); };
        t.wait_cursor = [](int on) { fake().wait_cursor += on ? 1 : -1; };
        t.list_window_steps = [](Window *w, int steps) {
            fake().list_steps.push_back(std::string(w->name) + " " + std::to_string(steps));
        };
        return t;
    }();
    return &s;
}

inline HANDLE engine_lookup_task()
{
    static uintptr_t next = 0x6c00;
    return (HANDLE)next++;
}

// The system's network record with the prints and events going to the engine's fakes.
inline const NetSeam *engine_net_seam()
{
    static NetSeam s = [] {
        NetSeam t = *net_system_seam();
        t.print_line = fake_seam()->print_line;
        t.event_fire = fake_seam()->event_fire;
        // No real lookups: their threads would answer into later tests. A lookup starts and
        // never answers, and nothing is posted to a queue no test empties.
        t.lookup_name = [](UINT, const char *, char *, int) { return engine_lookup_task(); };
        t.lookup_address = [](UINT, uint32_t, char *, int) { return engine_lookup_task(); };
        t.lookup_cancel = [](HANDLE) {};
        return t;
    }();
    return &s;
}

// The name lookups queued since the last call, "text report kind" each; the queue is
// emptied.
inline std::vector<std::string> taken_lookups()
{
    std::vector<std::string> out;
    for (DnsRequest *r = dns_queue; r; r = r->next)
        out.push_back(std::string(r->text) + " " + std::to_string(r->report) + " " + std::to_string(r->kind));
    dns_cancel_all();
    return out;
}

// Message texts by id: the format with its id in front, so tests can tell them apart.
inline int fixture_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1503: text = "1503 %s %s"; break;
    case 1504: text = "1504 %d %s %s"; break;
    case 1505: text = "1505 disconnected"; break;
    case 1506: text = "1506 cancelled"; break;
    case 1507: text = "1507 another"; break;
    case 5157: text = "5157 no TLS"; break;
    case 5150: text = "5150 not to %s"; break;
    case 602: text = "602 resolving"; break;
    case 603: text = "603 unresolved"; break;
    case 6001: text = "[%d] unknown"; break;
    case 6002: text = "unknown"; break;
    case 6004: text = "6004 not connected"; break;
    case 6005: text = "6005 %s"; break;
    case 6006: text = "6006 %d"; break;
    case 6012: text = "* 6012 unable"; break;
    case 10061: text = "[10061] Connection refused"; break;
    case 10101: text = "[10101] Graceful shutdown"; break;
    case 2451: text = "2451 %d"; break;
    case 2006: text = "2006 no user %s"; break;
    default: return 0;
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct EngineTest : ::testing::Test {
    ServerConnection *saved_list = nullptr;
    ServerConnection *conn = nullptr;
    // Events offered for speech are spoken to a recording character.
    SpeechRecord speech;

    void SetUp() override
    {
        fake() = EngineFake();
        print_opts_reset();
        irc_set_seam(fake_seam());
        irc_reader_clock = [] { return fake().clock_ms; };
        net_set_seam(engine_net_seam());
        res_set_string_loader(fixture_strings);
        options_reset_defaults();
        trace_calls_clear();
        trace_notes_clear();
        saved_list = conn_list;
        conn_list = nullptr;
        conn = conn_create(nullptr);
        fixture_conn() = conn;
        conn->status_window = (HWND)(uintptr_t)0x5151;
        buf_copy(conn->saved_full_name, "Alice Real");
        buf_copy(conn->saved_email, "alice@example.org");
        buf_copy(conn->saved_nick, "alice");
        buf_copy(conn->saved_host, "127.0.0.1");
        buf_copy(conn->saved_port, "6667");
        conn_copy_identity(0, conn);
    }
    void TearDown() override
    {
        // Deferred reads wait for timers the fake never fires: let them go.
        for (UINT_PTR id : fake().timers)
            sock_fire_deferred(id);
        while (conn_list)
            conn_destroy(conn_list);
        conn_release_retired();
        conn_list = saved_list;
        dns_cancel_all();
        dns_free_cancelled();  // the fake lookups never write
        net_set_seam(nullptr);
        irc_set_seam(nullptr);
        irc_reader_clock = time_ticks_ms;
        res_set_string_loader(nullptr);
        options_reset_defaults();
    }
    // Connects through the fake socket: the connect completes and the logon lines go out.
    void connect_now()
    {
        server_connect_now(1, conn);
        conn_on_socket_connect((uintptr_t)conn->socket, SOCK_EV_CONNECT);
    }
    // A connected link with nothing sent yet.
    void connected()
    {
        connect_now();
        fake().sent.clear();
        fake().incoming.clear();
        fake().prints.clear();
        fake().events.clear();
        fake().posts.clear();
    }
    // Hands the posted flushes to the connections they name, as the frame does, until none
    // is left.
    void deliver_posts()
    {
        for (int round = 0; round < 20 && !fake().posts.empty(); round++) {
            std::vector<std::vector<intptr_t>> posts;
            posts.swap(fake().posts);
            for (const auto &p : posts)
                if ((UINT)p[0] == MSG_CONN_FLUSH)
                    conn_flush_queues(conn_posted((WPARAM)p[1], (LPARAM)p[2]));
        }
    }
    std::vector<std::string> notes(const char *name)
    {
        std::vector<std::string> out;
        std::string prefix = std::string(name) + "\t";
        for (const std::string &n : trace_notes())
            if (n.rfind(prefix, 0) == 0)
                out.push_back(n.substr(prefix.size()));
        return out;
    }
    // Delivers a read notification for the connection's socket.
    int read_now()
    {
        return conn_on_socket_read((uintptr_t)conn->socket, SOCK_EV_READ);
    }
    int count_prints(const std::string &part)
    {
        int n = 0;
        for (const std::string &p : fake().prints)
            n += p.find(part) != std::string::npos;
        return n;
    }
};
