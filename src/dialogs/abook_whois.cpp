// The address book's lookups: the one current list and the pending WHOIS or CTCP query that
// the reply handling of the IRC engine answers into, and the texts the Whois page builds from
// a result. The book's dialog is modal and runs on the interface thread, so this is plain
// global state; the dialog fills the page hooks while it is open.
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "irc/services.h"

// Starts WHOIS and CTCP queries, matches the replies that come back and hands their text to the
// open dialog. abook_start_query makes the nick the current list, records which control the answer
// is for and sends the line; the awaited functions test a reply against that state, and the
// deliver functions take the answer and clear it. A new query replaces both list and state, so at
// most one lookup is pending. The functions at the end build display and command text and change
// none of these globals.
HWND addrbook_hwnd = nullptr;
// The first line holds the nick and tagged lines follow it. This pointer owns the list, which must
// be freed before another takes its place.
TextLine *abook_current = nullptr;
// Zero means no lookup is pending; otherwise it is the id of the control the answer goes to, which
// also tells a CTCP query from a WHOIS.
int abook_pending_control = 0;
HWND abook_pending_window = nullptr;
ServerConnection *abook_dialog_conn = nullptr;
AbookPageHooks abook_page_hooks = {nullptr, nullptr};

namespace {

// Set by a "no such nick" answer: the end of that WHOIS then ends the lookup silently.
int abook_cancelled = 0;

void abook_show_text(int control, const char *text)
{
    if (addrbook_hwnd && abook_page_hooks.show_text)
        abook_page_hooks.show_text(control, text);
}

void abook_end_pending()
{
    abook_pending_control = 0;
    abook_pending_window = nullptr;
    abook_cancelled = 0;
}

}  // namespace

// The first word of text (leading blanks skipped) into out.
void abook_first_word(const char *text, char *out, int size)
{
    // With size 4, the text "  robert x" gives "rob". The size must be at least 1, since the
    // terminator is written even for an empty word.
    while (*text == ' ')
        text++;
    int n = 0;
    while (text[n] && text[n] != ' ' && n < size - 1)
        n++;
    std::memcpy(out, text, (size_t)n);
    out[n] = 0;
}

// The old list is freed first, so nicks must not point into abook_current. Null nicks clears
// everything and counts as success; 0 means the new line could not be made, and nothing is left
// pending.
int abook_set_pending(const char *nicks, int status, HWND window)
{
    list_free(&abook_current);
    abook_end_pending();
    if (!nicks)
        return 1;
    if (!(abook_current = list_append(nullptr, nicks, 0)))
        return 0;
    abook_pending_control = status;
    abook_pending_window = window;
    return 1;
}

void abook_read_entry(const char *nick)
{
    abook_set_pending(nullptr, 0, nullptr);
    if (!nick || !*nick)
        return;
    // A nick without an entry is shown as the list holding it alone.
    abook_current = abook_read_file(nick, 1);
    if (!abook_current)
        abook_current = list_append(nullptr, nick, 0);
}

// While the dialog is closed the connection is not compared; while it is open, the reply must come
// on the dialog's own connection.
int abook_whois_awaited(const char *nick, ServerConnection *conn)
{
    return abook_current && abook_pending_control && nick && text_equal_nocase(abook_current->text, nick) &&
           (!addrbook_hwnd || conn == abook_dialog_conn);
}

int abook_ctcp_awaited(const char *nick, ServerConnection *conn)
{
    return addrbook_hwnd && abook_current && abook_pending_control == ABOOK_ID_CTCP_REPLY && nick &&
           text_equal_nocase(abook_current->text, nick) && conn_is_valid(conn) && conn == abook_dialog_conn;
}

void abook_ctcp_deliver(const char *text)
{
    if (!text)
        text = "";
    if (*text == ' ')
        text++;
    abook_show_text(ABOOK_ID_CTCP_REPLY, text);
    abook_end_pending();
}

// The pending state stays set until abook_whois_deliver clears it. The result is 1 when the text
// was shown in the dialog.
int abook_whois_cancel(const char *text)
{
    if (!abook_pending_control)
        return 0;
    abook_cancelled = 1;
    if (!text || !addrbook_hwnd || !abook_page_hooks.show_text)
        return 0;
    abook_page_hooks.show_text(abook_pending_control, text);
    return 1;
}

int abook_whois_deliver(TextLine *results)
{
    if (abook_cancelled) {
        abook_end_pending();
        return 1;
    }
    // The result becomes the current list behind the nick; the engine frees its own.
    TextLine *list = abook_current ? list_append(nullptr, abook_current->text, 0) : nullptr;
    // A failed append drops the whole copy, so a partial result is not kept.
    for (TextLine *t = results; list && t; t = t->next)
        if (!list_append(list, (const char *)t->text, t->tag))
            list_free(&list);
    list_free(&abook_current);
    abook_current = list;
    abook_end_pending();
    if (addrbook_hwnd && abook_page_hooks.show_whois) {
        abook_page_hooks.show_whois(abook_current);
        return 1;
    }
    // The book opens on its Whois page with the result.
    option_set(OPT_UWHO_SWITCH, 1);
    return 0;
}

int abook_start_query(int button, const char *nick, ServerConnection *conn, long now)
{
    const int whois = button == ABOOK_ID_WHOIS || button == ABOOK_ID_USERS_WHOIS;
    const int target = whois ? ABOOK_ID_WHOIS_NICK : ABOOK_ID_CTCP_REPLY;
    if (!conn_validate_or_current(&conn))
        return 0;
    if (!conn->connected) {
        abook_show_text(target, res_string(ABOOK_STR_NOT_CONNECTED, nullptr));
        sound_error_beep(0);
        return 0;
    }
    char word[BUF_NAME];
    abook_first_word(nick ? nick : "", word, sizeof word);
    // During a WHOIS the nick box holds the wait text, which must not be looked up as if it were a
    // nick.
    if (!word[0] || (nick && text_equal_nocase(nick, res_string(ABOOK_STR_PLEASE_WAIT, nullptr)))) {
        sound_error_beep(0);
        return 0;
    }
    if (!abook_set_pending(word, target, nullptr)) {
        sound_error_beep(0);
        return 0;
    }
    char line[BUF_LINE];
    if (whois) {
        if (addrbook_hwnd && abook_page_hooks.show_whois)
            abook_page_hooks.show_whois(nullptr);
        std::snprintf(line, sizeof line, "WHOIS %s\n", word);
    } else {
        // For bob with now at 1000, the line is "PRIVMSG bob :" followed by "PING 1000" between
        // two bytes of value 1, the marks of a CTCP request.
        char request[BUF_NAME];
        if (button == ABOOK_ID_PING)
            std::snprintf(request, sizeof request, "PING %ld", now);
        else
            buf_copy(request, button == ABOOK_ID_VERSION ? "VERSION" : button == ABOOK_ID_TIME ? "TIME" : "FINGER");
        std::snprintf(line, sizeof line, "PRIVMSG %s :\001%s\001\n", word, request);
    }
    irc_send_line(line, 0, conn);
    // For a WHOIS this overwrites the nick box; the nick survives in abook_current and is written
    // back with the result.
    abook_show_text(target, res_string(ABOOK_STR_PLEASE_WAIT, nullptr));
    return target;
}

void abook_whois_field(TextLine *list, int tag, char *out, int size)
{
    abook_find_tag(list, tag, out, size);
    if (!out[0] && (tag == 4 || tag == 5 || tag == 6))
        buf_copy(out, size, res_string(ABOOK_STR_NONE, nullptr));
}

void abook_whois_status(TextLine *list, char *out, int size)
{
    char status[BUF_LINE], detail[BUF_LINE];
    TextLine *rest = list ? list->next : nullptr;
    abook_find_tag(rest, 8, status, sizeof status);
    if (!status[0]) {
        buf_copy(out, size, res_string(ABOOK_STR_NORMAL_USER, nullptr));
        return;
    }
    if (!abook_find_tag(rest, 9, detail, sizeof detail)) {
        buf_copy(out, size, status);
        return;
    }
    // A status "Operator" with the detail "Services team." gives "Operator (Services team)".
    size_t n = std::strlen(detail);
    if (n && detail[n - 1] == '.')
        detail[n - 1] = 0;
    std::snprintf(out, (size_t)size, "%s (%s)", status, detail);
}

int abook_copy_text(const char *const fields[8], std::string *out)
{
    // The line breaks lead the labels, so a skipped field leaves no blank line and the text has no
    // trailing break.
    static const char *const labels[8] = {"Nick: ",      "\r\nName: ",      "\r\nAddress: ", "\r\nChannels: ",
                                          "\r\nIdle time: ", "\r\nAway info: ", "\r\nServer: ",  "\r\nStatus: "};
    out->clear();
    if (!fields[0] || !fields[0][0])
        return 0;
    for (int i = 0; i < 8; i++)
        if (fields[i] && fields[i][0]) {
            *out += labels[i];
            *out += fields[i];
        }
    return 1;
}

int abook_book_command(int connect, int new_conn, const char *text, char *out, int size)
{
    char word[BUF_LINE];
    abook_first_word(text ? text : "", word, sizeof word);
    out[0] = 0;
    // A word starting with a dash could be read as a switch of the command, as -m is.
    if (!word[0] || word[0] == '-')
        return 0;
    for (const unsigned char *p = (const unsigned char *)word; *p; p++)
        if (*p < 32 || *p == 127)
            return 0;
    if (!connect)
        std::snprintf(out, (size_t)size, "/!.dcc chat %s", word);
    else
        std::snprintf(out, (size_t)size, new_conn ? "/!.server -m %s" : "/!.server %s", word);
    return 1;
}
