// DCC offers and answers that arrive as CTCP requests (CHAT, SEND, TSEND, RESUME, ACCEPT):
// each is checked word by word before any record is made, and then handed to the DCC layer.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/ctcp.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "net/dccxfer.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net/services.h"
#include "script/services.h"

namespace {

// Both messages are posted with zero parameters once a record is completely filled in. The message
// carries no record, so the state set just before it (4 or 5 for a chat, 1 for a get) is what
// marks the one that waits.
constexpr UINT DCC_MSG_CHAT_PENDING = 0x801E;
constexpr UINT DCC_MSG_GET_PENDING = 0x8011;

// The message string `id` is itself the format: the sender's nick is its first argument and the
// file name its second, so a string may hold at most two %s, in that order. A missing value prints
// as empty text, and nothing is printed once the connection is gone.
void dcc_offer_report(ServerLine *line, int id, const char *file = nullptr)
{
    ServerConnection *conn = line->conn;
    if (!conn_is_valid(conn))
        return;
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, line->words[0] ? line->words[0] : "", file ? file : "");
    irc_print_opts_default();
    print_opts.add_timestamp = 1;
    irc_seam()->add_line(conn->status_window, text, colour_ref(COLOUR_CTCP));
}

// Word 2 is the target the request was addressed to. The handlers drop a request sent to a channel
// without any report, so a channel message cannot fill the status window.
int dcc_offer_to_channel(ServerLine *line)
{
    return line->words[2] && irc_is_channel_name(line->words[2], line->conn);
}

int dcc_offer_from_self(ServerLine *line)
{
    return line->words[0] && !strcasecmp(line->words[0], line->conn->nick);
}

// Splits the name the peer sent into the base name and extension alone: drive and folders
// never reach the file system. 0 when nothing is left.
int dcc_offer_clean_name(const char *offered, char *out, ServerConnection *conn)
{
    // The name starts after the last folder mark or colon: a drive, and a stream name
    // behind a colon, never reach the file system.
    const char *base = offered;
    for (const char *p = base; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    // A name such as "dir/" ends in its folder mark, so nothing is left after it.
    if (!*base)
        return 0;
    // `out` must have room for BUF_PATH characters. The name is tested again after sanitizing,
    // since that step works on the buffer in place.
    buf_copy(out, BUF_PATH, base);
    path_sanitize_filename(out, conn);
    return out[0] != 0;
}

}  // namespace

// ---- The portable parts, also fuzzed ----------------------------------------------------------

int dcc_offer_split(const char *text, DccOfferWords *w)
{
    // The words point into w->copy, which is cut up in place, so they last only until the same
    // record is split again. Runs of spaces count as one, and words past DCC_OFFER_MAX_WORDS are
    // dropped.
    w->count = 0;
    buf_copy(w->copy, text ? text : "");
    char *p = w->copy;
    while (*p && w->count < DCC_OFFER_MAX_WORDS) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        w->words[w->count++] = p;
        p += strcspn(p, " ");
        if (*p)
            *p++ = 0;
    }
    // Only one null ends the list. Entries beyond it keep whatever an earlier split left there, so
    // a caller must find a word present before it reads the next one.
    w->words[w->count] = nullptr;
    return w->count;
}

// The name begins at word 2 and may be quoted and cover several words, so the result is the index
// of its last word and callers count on from there. In DCC SEND "my file.txt" 16909060 5000 the
// name covers words 2 and 3, which puts the address at 4 and the port at 5. On failure `out` is
// empty and the result is -1.
int dcc_offer_file(DccOfferWords *w, char *out)
{
    out[0] = 0;
    if (w->count < 3)
        return -1;
    int last = script_get_quoted_param(w->words, 2, out, BUF_PATH_CAP, 0);
    if (last < 0 || !out[0]) {
        out[0] = 0;
        return -1;
    }
    return last;
}

// Reads the leading digits as one 32-bit number. A word that does not start with a digit, or a
// number above 4294967295, gives 0 and leaves *ip untouched.
int dcc_offer_address(const char *word, uint32_t *ip)
{
    if (!word || !isdigit((unsigned char)*word))
        return 0;
    uint64_t value = 0;
    for (const char *p = word; isdigit((unsigned char)*p); p++) {
        value = value * 10 + (uint64_t)(*p - '0');
        // The test runs after every digit, so the value is below 2^32 before the next
        // multiplication and cannot overflow its 64 bits.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    *ip = (uint32_t)value;
    return 1;
}

// The highest byte comes first: 16909060 is 0x01020304, which prints as the four parts 1, 2, 3 and
// 4. `out` must hold BUF_NAME characters.
void dcc_offer_dotted(uint32_t ip, char *out)
{
    snprintf(out, BUF_NAME, "%u.%u.%u.%u", (ip >> 24) & 255, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

int dcc_offer_port(const char *word)
{
    // The low 16 bits of the decimal number, however long it is.
    unsigned value = 0;
    // Masking at each step gives the same result as masking the whole number, without overflow:
    // 65616 becomes 80, and 65536 becomes 0. A null word, or one without a leading digit, is also
    // 0.
    for (const char *p = word ? word : ""; isdigit((unsigned char)*p); p++)
        value = (value * 10 + (unsigned)(*p - '0')) & 0xFFFF;
    return (int)value;
}

int dcc_offer_number(const char *word, double *out)
{
    // Not a number reads as 0; one out of range refuses the line.
    return dcc_xfer_whole_number(word, out) >= 0;
}

// A result of 0 covers a missing word, a word that is no number and a value out of range. strtoll
// stops at its own limits on huge input, so such a word still fails the range test instead of
// wrapping into a valid token.
int dcc_offer_token(const char *word)
{
    if (!word)
        return 0;
    long long v = strtoll(word, nullptr, 10);
    if (v > 2147483647LL || v < -2147483647LL)
        return 0;
    return (int)v;
}

// ---- The five requests ------------------------------------------------------------------------

namespace {

void dcc_offer_chat(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    // The event runs first and may stop the request. A script can also close the connection, so
    // the record is tested again before the channel check uses it.
    if (!ctcp_fire_event(line) || !conn_is_valid(conn) || dcc_offer_to_channel(line))
        return;
    if (lock_flags & LOCK_NO_CHAT)
        return;
    if (option_get(OPT_DCC_CHAT_REQUESTS) == 2) {
        dcc_offer_report(line, 1603);
        return;
    }
    static DccOfferWords w;
    dcc_offer_split(line->words[3], &w);
    uint32_t ip = 0;
    // The address is word 3 and the port word 4, so five words are the least that will do. Word 5
    // is then either the token or the null that ends the list.
    if (w.count < 5 || !dcc_offer_address(w.words[3], &ip)) {
        dcc_offer_report(line, 1606);
        return;
    }
    int port = dcc_offer_port(w.words[4]);
    // The port has already been cut to 16 bits, so a word such as 65555 is caught here as 19 too.
    if (port == 19) {
        dcc_offer_report(line, 1606);
        return;
    }
    int token = dcc_offer_token(w.words[5]);
    char dotted[BUF_NAME];
    dcc_offer_dotted(ip, dotted);
    const char *nick = line->words[0];
    // The answer to our own passive offer.
    if (w.words[5] && token && port) {
        for (DccChatSession *s = dcc_chats; s; s = s->next) {
            // Only a chat in state 1 on the same connection, with the same nick and the very token
            // we gave out, is taken as answered. Token 0 never gets this far, because it also
            // stands for a missing or unreadable token.
            if (s->conn != conn || s->state != 1 || strcasecmp(s->nick, nick) != 0 || s->own_token != token)
                continue;
            s->port = port;
            s->state = 2;
            s->idle_seconds = 0;
            buf_copy(s->peer_address, dotted);
            // With DCC through the proxy, the token goes along as the owner of the proxy
            // connection; the same value is used to cancel it when a waiting chat is taken over
            // below.
            if (proxy_settings.dccs) {
                if (s->hwnd) {
                    char text[BUF_LINE];
                    res_string(1604, text);
                    irc_print_opts_default();
                    irc_seam()->add_line(s->hwnd, text, colour_ref(COLOUR_INFO));
                }
                proxy_connect(s->peer_address, s->port, 0, s->own_token, conn);
            } else {
                dcc_chat_connect(s);
            }
            return;
        }
    }
    DccChatSession *taken = nullptr;
    // A chat of this nick still waiting in state 1 is reused, and otherwise the third one in use
    // refuses the offer: with two open chats a new one is accepted, with three it is not. Offers
    // from our own nick skip both the reuse and the limit.
    if (!dcc_offer_from_self(line)) {
        int live = 0;
        for (DccChatSession *s = dcc_chats; s; s = s->next) {
            if (s->conn != conn || strcasecmp(s->nick, nick) != 0)
                continue;
            if (s->state == 1) {
                taken = s;
                break;
            }
            if (s->state != 0 && ++live >= 3) {
                dcc_offer_report(line, 1605);
                return;
            }
        }
    }
    if (!port && strlen(w.words[3]) >= 256) {
        dcc_offer_report(line, 1606);
        return;
    }
    DccChatSession *s = taken;
    // The waiting chat gives up its own attempt before it takes the peer's offer. The proxy
    // connection is cancelled while own_token still names it, and only then is the token cleared
    // and the socket closed.
    if (taken) {
        if (taken->own_token)
            proxy_cancel_owner(taken->own_token);
        taken->own_token = 0;
        dcc_chat_close_socket(taken);
    } else if (!(s = dcc_chat_create())) {
        dcc_offer_report(line, 1605);
        return;
    }
    s->port = port;
    s->peer_token = token;
    // Port 0 with a token word is a passive offer whatever the token: some peers number their
    // offers from 0, and a token of 0 must still be answered, not connected to port 0.
    if (!port && w.words[5])
        s->passive = 1;
    s->conn = conn;
    buf_copy(s->peer_address, dotted);
    buf_copy(s->nick, nick);
    if (line->user_host)
        buf_copy(s->address_text, line->user_host);
    s->state = taken ? 4 : 5;
    irc_seam()->post(DCC_MSG_CHAT_PENDING, 0, 0);
}

// The words are read twice: before the event, to give scripts the path the file would get, and
// after it, for the offer itself. Each check comes before dcc_get_create, except the one for a
// negative size, which closes the new record again.
void dcc_offer_send(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    static DccOfferWords w;
    char offered[BUF_PATH], name[BUF_PATH], folder[BUF_PATH], before[BUF_LINE] = "";
    dcc_offer_split(line->words[3], &w);
    if (dcc_offer_file(&w, offered) < 0) {
        dcc_offer_report(line, 1609);
        return;
    }
    // An unusable name does not stop the event here. `before` then stays empty, and the same name
    // is refused after the event.
    if (dcc_offer_clean_name(offered, name, conn)) {
        dcc_rule_for_file(name, folder);
        snprintf(before, sizeof before, "%s%s", folder, name);
        // The line owns this heap copy, and irc_dispatch_line frees it when the dispatch ends, so
        // whatever replaces it must come from the heap as well.
        free(line->dcc_file);
        line->dcc_file = strdup(before);
    }
    if (!ctcp_fire_event(line) || !conn_is_valid(conn))
        return;
    if (line->dcc_reject || dcc_offer_to_channel(line) || (lock_flags & LOCK_NO_GET))
        return;
    if (option_get(OPT_DCC_SEND_REQUESTS) == 2) {
        dcc_offer_report(line, 1607);
        return;
    }
    // `w` is static and dispatch can nest while a script runs, so another offer may have refilled
    // it during the event. The words and the name are therefore taken from the line again.
    dcc_offer_split(line->words[3], &w);
    int last = dcc_offer_file(&w, offered);
    uint32_t ip = 0;
    if (w.count < 4 || last < 0 || !w.words[last + 1] || !w.words[last + 2]) {
        dcc_offer_report(line, 1609);
        return;
    }
    const char *nick = line->words[0];
    int trusted = 0;
    // Being trusted has one effect in this function: it skips the test for ignored file types
    // further down. The other checks apply to every sender.
    if (option_get(OPT_DCC_TRUSTED_ONLY)) {
        char mask[BUF_LINE];
        snprintf(mask, sizeof mask, "%s!%s", nick, line->user_host ? line->user_host : "");
        mask_complete_address(mask);
        trusted = dcc_is_trusted(mask);
    }
    if (!dcc_offer_clean_name(offered, name, conn) || file_is_device(name)) {
        dcc_offer_report(line, 1609);
        return;
    }
    if (!dcc_offer_address(w.words[last + 1], &ip)) {
        dcc_offer_report(line, 1609);
        return;
    }
    int port = dcc_offer_port(w.words[last + 2]);
    if (port == 19) {
        dcc_offer_report(line, 1609);
        return;
    }
    const char *size_word = w.words[last + 3];
    // The token is looked at only when a size word exists. Without one, last + 3 is the closing
    // null and last + 4 could still point at a word of an earlier offer.
    const char *token_word = size_word ? w.words[last + 4] : nullptr;
    int token = token_word ? dcc_offer_token(token_word) : 0;
    char dotted[BUF_NAME];
    dcc_offer_dotted(ip, dotted);
    // The answer to our own passive send.
    if (size_word && token_word && token && port) {
        for (DccSend *s = dcc_sends; s; s = s->next) {
            if (s->conn != conn || s->state != 1 || strcasecmp(s->nick, nick) != 0 || s->token != token)
                continue;
            buf_copy(s->peer_address, dotted);
            s->port = port;
            dcc_send_connect(s);
            return;
        }
    }
    // A size of -1 means that the sender gave none.
    double size = -1;
    if (size_word && !dcc_offer_number(size_word, &size)) {
        dcc_offer_report(line, 1609);
        return;
    }
    if (!dcc_get_offer_room(conn, nick)) {
        dcc_offer_report(line, 1613);
        return;
    }
    if (!trusted && option_get(OPT_DCC_IGNORE_OPTION) && dcc_ignore_test(name)) {
        int post = 0;
        dcc_warn_file_type(&post);
        dcc_offer_report(line, 1612, name);
        return;
    }
    DccGet *g = dcc_get_create();
    if (!g) {
        dcc_offer_report(line, 1608);
        return;
    }
    buf_copy(g->nick, nick);
    g->token = token;
    // Port 0 with a token word is passive whatever the token: some senders number their offers
    // from 0.
    g->passive = port == 0 && token_word;
    g->conn = conn;
    if (line->user_host)
        buf_copy(g->address, line->user_host);
    buf_copy(g->file, name);
    dcc_rule_for_file(name, g->folder);
    buf_copy(g->offered_name, offered);
    // A script chose another path during the event.
    if (line->dcc_file && before[0] && strcasecmp(line->dcc_file, before) != 0) {
        // `before` is the path shown to the script, so any difference other than letter case
        // counts as its choice.
        g->folder_chosen = 1;
        const char *path = line->dcc_file;
        const char *slash = strrchr(path, '\\');
        if (path[0] && path[1] == ':' && slash && slash > path + 2) {
            size_t n = (size_t)(slash - path) + 1;
            if (n < sizeof g->folder) {
                memcpy(g->folder, path, n);
                g->folder[n] = 0;
            }
        }
    }
    g->port = port;
    buf_copy(g->peer_address, dotted);
    g->size = -1;
    if (size_word) {
        g->size = size;
        if (size < 0) {
            dcc_get_close(g, 0);
            dcc_offer_report(line, 1609);
            return;
        }
    }
    g->state = 1;
    irc_seam()->post(DCC_MSG_GET_PENDING, 0, 0);
}

// The event, the channel drop and the words of a RESUME or ACCEPT: the last word of the file
// name when at least `after` words follow it, else -1 (an invalid one reported with message).
int dcc_offer_answer_words(ServerLine *line, DccOfferWords *w, int after, int message)
{
    // The words are split only after the event, so a nested request cannot change them between the
    // split and their use.
    if (!ctcp_fire_event(line) || !conn_is_valid(line->conn) || dcc_offer_to_channel(line))
        return -1;
    char file[BUF_PATH];
    dcc_offer_split(line->words[3], w);
    int last = dcc_offer_file(w, file);
    // `after` is 2 for RESUME, which needs a port and a position behind the name, and 1 for
    // ACCEPT, whose name may be missing.
    if (w->count < 3 || last < 0 || !w->words[last + 1] || (after > 1 && !w->words[last + 2])) {
        dcc_offer_report(line, message);
        return -1;
    }
    return last;
}

void dcc_offer_resume(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    static DccOfferWords w;
    int last = dcc_offer_answer_words(line, &w, 2, 1610);
    if (last < 0)
        return;
    int port = dcc_offer_port(w.words[last + 1]);
    int token = dcc_offer_token(w.words[last + 3]);
    const char *nick = line->words[0];
    // The send is looked up before the position is checked, so that a bad position can also clear
    // the one stored by an earlier request. Names are not compared: connection, nick, port and
    // token pick out the send.
    DccSend *s = dcc_sends;
    for (; s; s = s->next)
        if (s->conn == conn && s->state == 1 && !strcasecmp(s->nick, nick) && (s->port & 0xFFFF) == port &&
            s->token == token)
            break;
    // A bad position is reported; a request that names none of our waiting sends is not:
    // anyone could print lines in our status window with it.
    double position = 0;
    if (!dcc_offer_number(w.words[last + 2], &position) || position < 0) {
        if (s)
            s->resume_position = 0;
        dcc_offer_report(line, 1610);
        return;
    }
    if (!s)
        return;
    // The position is stored before the ACCEPT line goes out, so it is in place when the peer
    // connects in answer to it.
    s->resume_position = position;
    char reply[BUF_LINE];
    dcc_xfer_accept_line(reply, nick, s->file, option_get(OPT_DCC_SEND_OFFER_SWITCH), s->port, position, s->token);
    irc_send_line(reply, 1, conn);
}

void dcc_offer_accept(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    static DccOfferWords w;
    int last = dcc_offer_answer_words(line, &w, 1, 1611);
    if (last < 0)
        return;
    const char *port_word, *position_word, *token_word;
    // In DCC ACCEPT 5000 1024 the port was read as the file name, so `last` is 2 and nothing
    // stands at last + 2. The port is then word 2 and the position word 3. With a name in front,
    // both move one place on and a token may follow.
    if (w.words[last + 2]) {
        port_word = w.words[last + 1];
        position_word = w.words[last + 2];
        token_word = w.words[last + 3];
    } else {
        // No file name: the words are port and position.
        port_word = w.words[last];
        position_word = w.words[last + 1];
        token_word = nullptr;
    }
    int port = dcc_offer_port(port_word);
    int token = dcc_offer_token(token_word);
    double position = 0;
    if (!dcc_offer_number(position_word, &position) || position < 0) {
        dcc_offer_report(line, 1611);
        return;
    }
    const char *nick = line->words[0];
    for (DccGet *g = dcc_gets; g; g = g->next) {
        if (g->conn != conn || g->state != 3 || strcasecmp(g->nick, nick) != 0 || g->token != token)
            continue;
        // The peer must repeat the position and port we asked for. Any other answer leaves the get
        // waiting in state 3, and the search goes on to the next one.
        if (g->resume_position == position && (g->port & 0xFFFF) == port) {
            g->state = 2;
            dcc_get_connect(g);
            return;
        }
    }
}

}  // namespace

void dcc_on_ctcp_offer(ServerLine *line)
{
    // The handlers use the nick in word 0 and the request text in word 3 without testing them
    // again, so both must be present here.
    if (!line || !conn_is_valid(line->conn) || !line->words[0] || !line->words[3])
        return;
    const char *text = line->words[3];
    if (!strncasecmp(text, "DCC CHAT ", 9))
        dcc_offer_chat(line);
    else if (!strncasecmp(text, "DCC SEND ", 9) || !strncasecmp(text, "DCC TSEND ", 10))
        dcc_offer_send(line);
    else if (!strncasecmp(text, "DCC RESUME ", 11))
        dcc_offer_resume(line);
    else if (!strncasecmp(text, "DCC ACCEPT ", 11))
        dcc_offer_accept(line);
}
