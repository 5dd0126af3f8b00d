// Random numeric and command lines (word counts, lengths, feature tokens) through the
// numeric switch and the command handlers, with an event double that may close the
// connection inside any event: nothing may use a freed record or overrun a buffer.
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
    int lines = in.ConsumeIntegralInRange<int>(1, 8);
    for (int l = 0; l < lines && live && in.remaining_bytes() > 0; l++) {
        std::string text;
        if (in.ConsumeBool())
            text = ":" + fuzz_word(in) + (in.ConsumeBool() ? "!u@h " : " ");
        if (in.ConsumeBool())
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
    irc_set_seam(nullptr);
    return 0;
}
