// Random numeric and command lines (word counts, lengths, feature tokens) through the
// numeric switch and the command handlers, with an event double that may close the
// connection inside any event: nothing may use a freed record or overrun a buffer. Half the
// numerics are the replies about other users (WHOIS, WHO, away, ISON, WATCH), met with a
// notify list, a sent ISON line and a WATCH limit, so their paths are reached often.
#include "fuzz_util.h"

#include "core/options.h"
#include "irc/engine.h"
#include "irc/helpers.h"

namespace {

int close_at = -1;  // the event firing (counted) inside which the connection goes
int fired = 0;
ServerConnection *live = nullptr;

const char *const commands[] = {"INVITE", "TOPIC", "PING", "PONG", "ERROR", "KILL", "EVENT", "KNOCK", "PROP"};
const char *const tokens[] = {"WATCH", "PREFIX", "CHANTYPES", "CHANMODES", "MODES", "NETWORK", "TOPICLEN",
                              "MAXTARGETS", "ELIST", "CASEMAPPING", "CHARSET", "TARGMAX", "EXCEPTS", "INVEX",
                              "SPLIT", "SAFELIST", "IRCX", "WALLCHOPS", "NAMESX", "UHNAMES"};

const int user_numerics[] = {301, 303, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 317, 318,
                             319, 320, 330, 335, 338, 352, 369, 378, 379, 512, 600, 601, 602, 603, 604,
                             605, 606, 607, 608, 615, 616, 671, 901};

// Entries as the settings lines give them: plain, WHOIS on arrival, and an address mask.
void numeric_fuzz_notify(ServerConnection *conn)
{
    const char *const texts[] = {"bob", "carol", "dan!*@nomatch"};
    NotifyEntry *tail = nullptr;
    for (const char *t : texts) {
        NotifyEntry *e = static_cast<NotifyEntry *>(calloc(1, sizeof(NotifyEntry)));
        buf_copy(e->text, t);
        buf_copy(e->nick, t);
        if (char *bang = strchr(e->nick, '!'))
            *bang = 0;
        e->whois = t[0] == 'c';
        e->show = 1;
        if (tail) {
            tail->next = e;
            e->prev = tail;
        } else {
            conn->notify_list = e;
        }
        tail = e;
    }
    conn->notify_list->prev = tail;
    conn->ison_queue = list_append(conn->ison_queue, "ISON bob carol dan\n", 0);
    conn->ison_queue->tag = 1;
}

std::string fuzz_word(FuzzedDataProvider &in)
{
    std::string w = in.ConsumeRandomLengthString(40);
    std::string out;
    for (char c : w)
        if (c != ' ' && c != '\r' && c != '\n' && c != 0)
            out += c;
    return out.empty() ? "x" : out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    options_reset_defaults();
    static IrcSeam seam = [] {
        IrcSeam s = *irc_system_seam();
        s.send = [](intptr_t, const char *, int length) { return length; };
        s.recv = [](intptr_t, char *, int) { return -1; };
        s.last_error = []() { return WSA_WOULDBLOCK; };
        s.set_timer = [](UINT_PTR, UINT, int) { return 0; };
        s.post = [](UINT, WPARAM, LPARAM) {};
        s.print_line = [](HWND, const char *text, uint32_t) {
            if (std::strlen(text) > 4150)
                abort();
        };
        s.add_line = s.print_line;
        s.run_command = [](HWND, const char *, const char *, ServerConnection *) { return 1; };
        s.event_fire = [](ServerConnection *conn, Window *, ServerLine *, const char *, int, int, int *halted,
                          EventExtra *) {
            if (fired++ == close_at && conn_is_valid(conn)) {
                conn->socket = -1;
                conn_destroy(conn);
                live = nullptr;
            }
            if (halted && (fired & 1))
                *halted = 1;
            return fired % 3 ? 1 : 0;
        };
        return s;
    }();
    irc_set_seam(&seam);
    fired = 0;
    close_at = in.ConsumeIntegralInRange<int>(-1, 6);
    live = conn_create(nullptr);
    live->socket = 9;
    live->connected = 1;
    live->logon_phase = 1;
    live->nick_retry_active = in.ConsumeBool();
    buf_copy(live->alt_nick, "alt");
    conn_reset_mode_tables(live);
    option_set(OPT_NOTIFY_ON, 1);
    numeric_fuzz_notify(live);
    live->watch_limit = in.ConsumeBool() ? 2 : 0;
    int lines = in.ConsumeIntegralInRange<int>(1, 8);
    for (int l = 0; l < lines && live && in.remaining_bytes() > 0; l++) {
        std::string text;
        if (in.ConsumeBool())
            text = ":" + fuzz_word(in) + (in.ConsumeBool() ? "!u@h " : " ");
        int kind = in.ConsumeIntegralInRange<int>(0, 3);
        if (kind < 2)
            text += std::to_string(user_numerics[in.ConsumeIntegralInRange<size_t>(
                0, sizeof user_numerics / sizeof *user_numerics - 1)]) + " alice";
        else if (kind == 2)
            text += std::to_string(in.ConsumeIntegralInRange<int>(1, 999));
        else
            text += commands[in.ConsumeIntegralInRange<size_t>(0, sizeof commands / sizeof *commands - 1)];
        int words = in.ConsumeIntegralInRange<int>(0, 12);
        for (int w = 0; w < words; w++) {
            if (in.ConsumeBool()) {
                text += " ";
                text += tokens[in.ConsumeIntegralInRange<size_t>(0, sizeof tokens / sizeof *tokens - 1)];
                if (in.ConsumeBool())
                    text += "=" + in.ConsumeRandomLengthString(30);
            } else {
                text += " " + fuzz_word(in);
            }
        }
        if (in.ConsumeBool())
            text += " :" + in.ConsumeRandomLengthString(600);
        text = std::string(text.c_str());
        if (text.size() > 600)
            text.resize(600);
        irc_dispatch_line(text.data(), live);
    }
    if (live && conn_is_valid(live)) {
        live->socket = -1;
        conn_destroy(live);
    }
    live = nullptr;
    conn_release_retired();  // as the message loop would between two messages
    irc_set_seam(nullptr);
    return 0;
}
