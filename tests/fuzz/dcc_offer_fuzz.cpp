// DCC offers as a peer may send them: the word splitter and number readers keep to their
// buffers and ranges, and a whole offer line (against waiting records of our own) makes only
// records that hold a cleaned name, a 16-bit port and no negative size.
#include "fuzz_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "irc/ctcp.h"
#include "irc/engine.h"
#include "net/services.h"

namespace {

// Tests DCC offers at two levels, chosen by mode. One passes the body directly to the word, file
// name and number readers. The other dispatches it as a private message from bob to a connection
// that already has a waiting chat, send and get for bob, then checks all three record lists. The
// seam replaces timers, posted messages, socket output and printing, and the records and the
// connection are torn down after each line.
void dcc_fuzz_helpers(const std::string &text)
{
    static DccOfferWords w;
    int n = dcc_offer_split(text.c_str(), &w);
    // The entry after the last word must be null, even when all DCC_OFFER_MAX_WORDS are used.
    if (n < 0 || n > DCC_OFFER_MAX_WORDS || w.words[n])
        abort();
    // Each word must point into the struct's own copy, be non-empty and hold no space.
    for (int i = 0; i < n; i++)
        if (w.words[i] < w.copy || w.words[i] >= w.copy + sizeof w.copy || !*w.words[i] ||
            strchr(w.words[i], ' '))
            abort();
    char file[BUF_PATH];
    int last = dcc_offer_file(&w, file);
    // A negative result means no file name. Otherwise it is a word index past the first two: with
    // five words, 2 to 4 pass.
    if (last >= 0 && (last < 2 || last >= n || strlen(file) >= BUF_PATH_CAP || !file[0]))
        abort();
    for (int i = 0; i < n; i++) {
        uint32_t ip;
        dcc_offer_address(w.words[i], &ip);
        char dotted[BUF_NAME];
        dcc_offer_dotted(ip, dotted);
        int port = dcc_offer_port(w.words[i]);
        if (port < 0 || port > 65535)
            abort();
        double v;
        // An accepted number must be finite and whole, so 1.5 or an infinity may only be refused.
        if (dcc_offer_number(w.words[i], &v) && (!std::isfinite(v) || v != std::trunc(v)))
            abort();
        dcc_offer_token(w.words[i]);
    }
}

void dcc_fuzz_check_records()
{
    for (DccGet *g = dcc_gets; g; g = g->next) {
        // A size of -1 is allowed. The isfinite test is needed as well, since a NaN is not less
        // than -1 and would pass the comparison.
        if (g->port < 0 || g->port > 65535 || g->size < -1 || !std::isfinite(g->size))
            abort();
        // The length test comes first, so strpbrk only runs on a terminated name. Without these
        // three characters the name cannot lead to another folder or drive.
        if (strnlen(g->file, sizeof g->file) >= sizeof g->file || strpbrk(g->file, "\\/:"))
            abort();
        if (strnlen(g->offered_name, sizeof g->offered_name) >= sizeof g->offered_name)
            abort();
    }
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (c->port < 0 || c->port > 65535 || strnlen(c->peer_address, BUF_NAME) >= BUF_NAME)
            abort();
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->resume_position < 0 || !std::isfinite(s->resume_position))
            abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    options_reset_defaults();
    static IrcSeam seam = [] {
        IrcSeam s = *irc_system_seam();
        s.set_timer = [](UINT_PTR, UINT, int) { return 0; };
        s.post = [](UINT, WPARAM, LPARAM) {};
        s.send = [](intptr_t, const char *, int length) { return length; };
        s.print_line = [](HWND, const char *text, uint32_t) {
            if (std::strlen(text) > 4150)
                abort();
        };
        s.add_line = s.print_line;
        s.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *, int, int, int *,
                          EventExtra *) { return 1; };
        return s;
    }();
    int mode = in.ConsumeIntegralInRange<int>(0, 1);
    int kind = in.ConsumeIntegralInRange<int>(0, 4);
    int token = in.ConsumeIntegralInRange<int>(0, 9);
    std::string text = in.ConsumeRemainingBytesAsString();
    std::string clean;
    // These characters would end the string, the line or the CTCP part early, so they are dropped
    // before the body is wrapped.
    for (char c : text)
        if (c && c != '\r' && c != '\n' && c != '\001' && clean.size() < 560)
            clean += c;
    static const char *const kinds[] = {"DCC CHAT ", "DCC SEND ", "DCC TSEND ", "DCC RESUME ", "DCC ACCEPT "};
    std::string body = kinds[kind] + clean;
    if (mode == 0) {
        dcc_fuzz_helpers(body);
        return 0;
    }
    irc_set_seam(&seam);
    ServerConnection *conn = conn_create(nullptr);
    conn->socket = 9;
    conn->connected = 1;
    conn->registration = 3;
    strcpy(conn->nick, "alice");
    // Our own waiting offers, so that answers to them are taken too.
    DccChatSession *chat = dcc_chat_create();
    strcpy(chat->nick, "bob");
    chat->conn = conn;
    chat->state = 1;
    chat->own_token = token;
    DccSend *send = dcc_send_create();
    strcpy(send->nick, "bob");
    strcpy(send->file, "our file.txt");
    send->conn = conn;
    send->state = 1;
    // Token 0 gives a send waiting on port 5000; token 7, for example, gives port 0 and is known
    // by its token.
    send->port = token ? 0 : 5000;
    send->token = token;
    DccGet *get = dcc_get_create();
    strcpy(get->nick, "bob");
    get->conn = conn;
    get->state = 3;
    get->token = token;
    std::string raw = ":bob!~bob@127.0.0.1 PRIVMSG alice :\001" + body + "\001";
    // An allocation of exactly the line and its terminator, so that reading past the end is seen.
    char *exact = static_cast<char *>(malloc(raw.size() + 1));
    memcpy(exact, raw.c_str(), raw.size() + 1);
    irc_dispatch_line(exact, conn);
    free(exact);
    dcc_fuzz_check_records();
    // Freed while the connection still exists, because the records point to it.
    dcc_records_free_all();
    if (conn_is_valid(conn)) {
        // Socket 9 is only a made-up number, so it is cleared before conn_destroy can act on it.
        conn->socket = -1;
        conn_destroy(conn);
    }
    conn_release_retired();  // as the message loop would between two messages
    irc_set_seam(nullptr);
    return 0;
}
