// Conversation text for the server: typed text (win_say), /msg, /query, /queryrn, /notice,
// /say, /me, /describe, the /amsg family, the /omsg family, /ctcp, /ctcpreply, /quote and
// /raw, /sound. Message texts go out in as many lines as they need (irc_send_text); every other
// line is built whole and refused when it is too long for the server.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "events/event.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "net/dccchat.h"
#include "script/commands.h"
#include "script/msgcmds.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// Turns typed text and message commands into server lines or DCC chat lines, plus the line the
// user sees locally. A command settles its target first (named nick, "=nick" chat, channel or
// current window), then checks the link, sends, and echoes with cmd->show, the connection's nick
// and the shared print_opts set just before printing. Chat text leaves through msg_chat_say, or
// directly for SOUND, and does not use the server link. Sends and window calls can end a
// connection, chat or window record, so these are checked again before reuse. The many-target
// commands gather names in MsgTargets and flush them in batches.
constexpr int STR_AMSG_NO_CHANNEL = 709;
constexpr int STR_AMSG_NO_QUERY = 710;
constexpr int STR_CTCP_USE_DCC = 726;
constexpr int STR_ME_WRONG_WINDOW = 838;
constexpr int STR_ME_MESSAGE_WINDOW = 839;
constexpr int STR_SAY_NO_WINDOW = 846;
constexpr int STR_SAY_MESSAGE_WINDOW = 847;
constexpr int STR_SOUND_REQUESTS_ON = 934;
constexpr int STR_SOUND_REQUESTS_OFF = 935;
constexpr int STR_SOUND_NO_CHAT = 936;
constexpr int STR_SOUND_CHAT_INACTIVE = 937;
constexpr int STR_SOUND_NO_WINDOW = 938;
constexpr int STR_SOUND_MESSAGE_WINDOW = 939;
constexpr int STR_SOUND_CANNOT_PLAY = 940;
constexpr int STR_OMSG_NO_CHANNEL = 855;
constexpr int STR_OMSG_NOT_OP = 856;
constexpr int STR_OMSG_NO_OPS = 857;
constexpr int STR_RAW_ON = 910;
constexpr int STR_RAW_OFF = 911;

// Headroom for a command, a target and the framing around a text of a whole line.
constexpr int MSG_LINE = BUF_LINE + BUF_NAME + 64;

// The validity test comes first, so conn_is_connected is not asked about a connection that has
// stopped being valid.
int msg_is_connected(ServerConnection *conn)
{
    return conn_is_valid(conn) && conn_is_connected(conn);
}

// A string-table message with its %s placeholders filled in order.
void msg_format(int id, char *text, const char *arg1, const char *arg2)
{
    // The walk is over the format and never over the output, so a "%s" inside an argument stays
    // plain text. With "%s: not on %s" and the arguments "omsg" and "#a", the first pass appends
    // an empty piece and "omsg", the second ": not on " and "#a", giving "omsg: not on #a".
    char format[BUF_LINE];
    res_string(id, format);
    text[0] = 0;
    const char *args[2] = {arg1, arg2};
    int used = 0;
    for (const char *p = format; *p;) {
        const char *s = strstr(p, "%s");
        // The tail after the last placeholder is copied as it is. A third "%s" would also be left
        // standing, because only two arguments exist.
        if (!s || used == 2) {
            buf_append(text, BUF_LINE, p);
            break;
        }
        char part[BUF_LINE];
        snprintf(part, sizeof part, "%.*s", (int)(s - p), p);
        buf_append(text, BUF_LINE, part);
        buf_append(text, BUF_LINE, args[used++]);
        p = s + 2;
    }
}

// The message as the pending error.
int msg_error(int id, const char *arg1 = "", const char *arg2 = "")
{
    // The result of the report is handed back so that a command can end with "return
    // msg_error(...)".
    char text[BUF_LINE];
    msg_format(id, text, arg1, arg2);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// A message printed for the user (no error).
void msg_info(HWND window, int id, const char *arg1 = "", const char *arg2 = "")
{
    char text[BUF_LINE];
    msg_format(id, text, arg1, arg2);
    script_print(window, text, colour_ref(COLOUR_INFO));
}

// Print options of every echo line; message lines also name their speaker.
void msg_echo_options(int message_line, ServerConnection *conn)
{
    // print_opts is shared state read by the print calls, so this runs directly before
    // script_print or script_add_line. A negative message_line leaves the speaker alone, 0 sets
    // only the nick, and a positive value such as the 2 from win_say also marks the line's kind.
    print_opts.wrap_column = 0;
    print_opts.indent = 2;
    print_opts.add_timestamp = 1;
    if (message_line >= 0) {
        if (message_line)
            print_opts.message_line = message_line;
        print_opts.message_nick = conn_nick(conn);
    }
}

// "<nick> " or "> " (the own nick decorated for the window).
void msg_own_prefix(char *out, size_t size, Window *window, ServerConnection *conn)
{
    // The option picks between "<nick> " and the bare "> ". A null window is passed by callers
    // whose line goes to a chat or to a freshly opened query.
    if (option_get(OPT_MSG_ECHO))
        snprintf(out, size, "<%s> ", nicklist_decorate_nick(window, 1, conn_nick(conn), conn));
    else
        snprintf(out, size, "> ");
}

// Actions take "Action text" when "Normal text" already looks like "Own text"; messages
// of the /amsg family take "Normal text" in that case.
uint32_t msg_action_colour(int message)
{
    // The resolved colours are compared, not the references, because two different settings may
    // show the same colour. If own text is already distinct it is used for actions and messages
    // alike, and the argument has no effect.
    int same = colour_resolve(colour_ref(COLOUR_NORMAL)) == colour_resolve(colour_ref(COLOUR_OWN));
    if (!same)
        return colour_ref(COLOUR_OWN);
    return colour_ref(message ? COLOUR_NORMAL : COLOUR_ACTION);
}

// Message text to a target, or to a gathered list of targets ("#a,#b").
void msg_send_text(ServerConnection *conn, int send_class, const char *verb, const char *target, const char *text,
                   int action)
{
    // The head holds only verb and target, for example "PRIVMSG #a,#b". Text and action flag
    // travel separately so that irc_send_text can repeat the head on each line it needs.
    char head[BUF_LINE];
    snprintf(head, sizeof head, "%s %s", verb, target);
    irc_send_text(conn, send_class, head, text, action);
}

// After the message: a link lost while sending gets no AWAY.
void msg_end_away(int send_class, ServerConnection *conn)
{
    // conn_can_send is tested before conn->away is read, since the send just before may have cost
    // the link.
    if (!option_get(OPT_ACTION_SWITCH) || !conn_can_send(conn) || !conn->away)
        return;
    irc_send_cut_line(conn, send_class, "AWAY");
    // Sending AWAY can itself end the connection, so the flag is cleared only on a record that is
    // still valid.
    if (conn_is_valid(conn))
        conn->away = 0;
}

// A chat named by "=nick": the running event's when it is live and has that nick, else the
// first connected one with it. Null after reporting the command's no-such-chat or
// not-connected message.
DccChatSession *msg_chat_by_name(CommandContext *cmd, const char *nick, int none_id, int inactive_id)
{
    // The event's pointer is validated before it is cast and read. This route accepts a chat in
    // any non-zero state, while the list walk below insists on state 3; a caller that needs an
    // open chat must test the state itself, as cmd_sound does.
    const EventContext *event = cmd->event;
    if (event && event->dcc_chat && dcc_chat_is_valid(event->dcc_chat)) {
        DccChatSession *running = (DccChatSession *)event->dcc_chat;
        if (running->state != 0 && text_equal_nocase(running->nick, nick))
            return running;
    }
    DccChatSession *named = nullptr;
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (text_equal_nocase(c->nick, nick)) {
            if (c->state == 3)
                return c;
            // The first match that is not connected is remembered and the search goes on, as a
            // later chat with the same nick may be connected. It is never returned; it only
            // decides which of the two messages is reported.
            named = named ? named : c;
        }
    msg_error(named ? inactive_id : none_id, nick);
    return nullptr;
}

// The own echo into a chat's window, then the line to the peer: 1 when it went or waits.
int msg_chat_say(DccChatSession *chat, const char *prefix, const char *text, int message_line, uint32_t colour,
                 const char *wire)
{
    // A null prefix means no echo, which is how callers pass on a cleared cmd->show. wire is a
    // printf format with one %s for the text: "%s\n" for speech, or the ACTION framing for /me and
    // /describe.
    ServerConnection *conn = chat->conn;
    if (prefix) {
        char out[BUF_LINE];
        buf_copy(out, prefix);
        buf_append(out, text);
        msg_echo_options(message_line, conn);
        script_add_line(chat->hwnd, out, colour);
    }
    // Adding the echo line may have closed the chat, so it is checked before the send. A chat that
    // has gone is not treated as an error.
    if (!dcc_chat_is_valid(chat))
        return 1;
    char line[BUF_LINE];
    snprintf(line, sizeof line, wire, text);
    dcc_chat_send_line(chat, line);
    return 1;
}

// Query windows are told apart by subtype: 1 is the kind cmd_msg creates and renames, 2 is refused
// as a place to talk, and 3 and 4 lead to a DCC chat instead of the server.
int msg_is_chat_window(const Window *w)
{
    return w && w->kind == WIN_KIND_QUERY && (w->subtype == 3 || w->subtype == 4);
}

// The buffer is emptied before joining, so the callers' tests of text[0] see a defined value even
// when no word stands at first.
void msg_join(int first, char *text, char **words)
{
    text[0] = 0;
    script_join_words(first, text, words);
}

// A message command's target and the text of the words after it.
struct MsgTargetText {
    char target[BUF_NAME];
    char text[BUF_LINE];
};

// index is the target's position, which moves when a switch comes before it. For "/msg -s bob hi
// there" it is 2, giving the target "bob" and the text "hi there". words[index] must not be null.
void msg_take_target(char **words, int index, MsgTargetText &m)
{
    buf_copy(m.target, words[index]);
    msg_join(index + 1, m.text, words);
}

// The opening of the commands that need a link, a target and a text: 0 with the error
// reported when one is missing.
int msg_prologue(CommandContext *cmd, MsgTargetText &m)
{
    // The link is checked before the parameters, so an offline user is told about the connection
    // even when words are missing too.
    char **words = cmd->words;
    if (!msg_is_connected(cmd->conn))
        return script_report_command_error(nullptr, words[0], nullptr, 12);
    if (!words[1] || !words[2])
        return script_report_command_error(nullptr, words[0], nullptr, 0);
    msg_take_target(words, 1, m);
    return 1;
}

// A new query name must be a plain nick.
int msg_bad_nick_char(unsigned char c)
{
    return c <= 32 || c == 163 || strchr("!\"$%&*()+=#:;@<>,.?/", c) != nullptr;
}

}  // namespace

// Sends one typed text to whatever the window stands for. A chat window uses its chat's own
// connection, and a channel or query uses conn. The server path sends first, then echoes, then
// ends an away state, with a validity check between the steps.
int win_say(HWND window, const char *text, int send_class, ServerConnection *conn)
{
    if (!text || !*text)
        return 0;
    Window *w = win_find_by_hwnd(window);
    // A custom window counts as handled: nothing is sent and no error is raised.
    if (w && w->kind == WIN_KIND_CUSTOM)
        return 1;
    if (!w || (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY))
        return msg_error(STR_SAY_NO_WINDOW);
    if (msg_is_chat_window(w)) {
        DccChatSession *chat = dcc_chat_find_by_window(window);
        // Only state 3 takes text. The chat's connection must be valid as well, because the echo
        // prefix is built from its nick.
        if (!chat || chat->state != 3 || !conn_is_valid(chat->conn)) {
            sound_error_beep(0);
            return 0;
        }
        char prefix[MSG_LINE];
        msg_own_prefix(prefix, sizeof prefix, nullptr, chat->conn);
        return msg_chat_say(chat, prefix, text, 2, colour_ref(COLOUR_OWN), "%s\n");
    }
    if (conn_warn_not_connected(window, conn))
        return 0;
    // This comes after the link check, so an offline user hears about the connection first.
    if (w->kind == WIN_KIND_QUERY && w->subtype == 2)
        return msg_error(STR_SAY_MESSAGE_WINDOW);
    char name[BUF_NAME];
    // The send works from a copy of the name and so does not depend on the window record staying
    // alive.
    buf_copy(name, w->name);
    msg_send_text(conn, send_class, "PRIVMSG", name, text, 0);
    if (!conn_is_valid(conn))
        return 1;
    // The window may have closed during the send. The text has gone out by then, so only the echo
    // is skipped and the call still succeeds.
    if (win_is_live_record(w)) {
        char line[MSG_LINE];
        msg_own_prefix(line, sizeof line, w, conn);
        char out[BUF_LINE];
        buf_copy(out, line);
        buf_append(out, text);
        msg_echo_options(2, conn);
        script_add_line(window, out, colour_ref(COLOUR_OWN));
    }
    msg_end_away(send_class, conn);
    return 1;
}

// Serves /msg, /query and /queryrn, told apart by words[0]. After the switches, a rename ends
// early, a "=nick" target goes to a chat, and channels or plain /msg targets are sent to directly.
// What remains is /query with a nick, which needs a window before it can send.
int cmd_msg(CommandContext *cmd)
{
    char **words = cmd->words;
    const char *command = words[0];
    ServerConnection *conn = cmd->conn;
    // strcmp is case-sensitive, so the command word has to arrive in lower case to select these
    // branches.
    int query = strcmp(command, "query") == 0;
    int rename = strcmp(command, "queryrn") == 0;
    // i is the index of the target. /query activates its window by default and /msg does so with
    // "-s"; "/query -n bob hi" sets minimise and moves i to 2.
    int activate = query, minimise = 0, i = 1;
    if (!words[1])
        return script_report_command_error(nullptr, command, nullptr, 0);
    if (strcasecmp(words[1], "-s") == 0) {
        activate = 1;
        i = 2;
    } else if (query && strcasecmp(words[1], "-n") == 0) {
        minimise = 1;
        i = 2;
    }
    if (!words[i])
        return script_report_command_error(nullptr, command, nullptr, 0);

    if (rename) {
        if (!words[i + 1])
            return script_report_command_error(nullptr, command, nullptr, 0);
        // Only a query of subtype 1 can be renamed. Channels, chats and the other query windows
        // end in error 7.
        Window *w = win_find_by_name(words[i], conn);
        if (!w || w->kind != WIN_KIND_QUERY || w->subtype != 1)
            return script_report_command_error(nullptr, command, nullptr, 7);
        char name[BUF_NAME];
        buf_copy(name, words[i + 1]);
        // A change of case alone, such as "Bob" to "bob", skips the checks because it is still the
        // same name to the lookups.
        if (!text_equal_nocase(name, w->name)) {
            Window *other = win_find_by_name(name, conn);
            // The new name must not belong to another window, be a channel name, or hold a
            // character that msg_bad_nick_char rejects. The loop stops at the first bad one.
            int bad = (other && other != w) || irc_is_channel_name(name, conn);
            for (const char *p = name; *p && !bad; p++)
                bad = msg_bad_nick_char((unsigned char)*p);
            if (bad)
                return script_report_command_error(nullptr, command, nullptr, 7);
        }
        buf_copy(w->name, name);
        // The list is sorted again because an entry's name has changed. The sort may put another
        // window at the head, so the result has to be stored back in win_list.
        win_list = window_list_sort(win_list);
        irc_update_window_title(w, nullptr);
        return 1;
    }

    MsgTargetText m;
    msg_take_target(words, i, m);
    const char *target = m.target, *text = m.text;
    // A leading "@" is accepted only in front of a channel: "@#a" passes and "@bob" is refused
    // with error 7.
    if (target[0] == '@' && !irc_is_channel_name(target + 1, conn))
        return script_report_command_error(nullptr, command, nullptr, 7);
    if (target[0] == '=') {
        if (!target[1])
            return script_report_command_error(nullptr, command, nullptr, 0);
        // 842 and 843 are the string ids for no such chat and for a chat that is not connected.
        // The lookup has already reported one of them when it returns null, so the command just
        // ends.
        DccChatSession *chat = msg_chat_by_name(cmd, target + 1, 842, 843);
        if (!chat)
            return 0;
        if (!text[0])
            return script_report_command_error(nullptr, command, nullptr, 0);
        if (!conn_is_valid(chat->conn))
            return 0;
        char prefix[MSG_LINE];
        msg_own_prefix(prefix, sizeof prefix, nullptr, chat->conn);
        // The message line argument is -1, so this echo does not name a speaker in print_opts,
        // unlike text typed into the chat window.
        return msg_chat_say(chat, cmd->show ? prefix : nullptr, text, -1, colour_ref(COLOUR_OWN), "%s\n");
    }

    // The window is found before sending because it decides where the echo goes and whether /query
    // has to create one. Activation is left out when send_class is not 0.
    Window *echo = win_find_by_name(target, conn);
    if (echo) {
        // Activation runs window code: the record may be gone after each call.
        if (activate && cmd->send_class == 0)
            script_bring_forward(echo->hwnd, 0);
        if (minimise && win_is_live_record(echo))
            script_bring_forward(echo->hwnd, 1);
        // A record that died during activation is treated as never found. /msg then echoes in the
        // command's window, and /query opens a new one.
        if (!win_is_live_record(echo))
            echo = nullptr;
    }

    if (irc_is_channel_name(target, conn) || !query) {
        if (!msg_is_connected(conn))
            return script_report_command_error(nullptr, command, nullptr, 12);
        // "/query #a" without text is complete once the window has been brought forward, while
        // /msg without text is an error.
        if (!text[0])
            return query ? 1 : script_report_command_error(nullptr, command, nullptr, 0);
        if (cmd->show) {
            char line[MSG_LINE];
            // With a window for the target the echo goes there with the own prefix. Without one it
            // goes to the command's window and names the target, as in "-> *bob* hi".
            if (echo)
                msg_own_prefix(line, sizeof line, echo, conn);
            else
                snprintf(line, sizeof line, "-> *%s* ", nicklist_decorate_nick(nullptr, 1, target, conn));
            char out[BUF_LINE];
            buf_copy(out, line);
            buf_append(out, text);
            msg_echo_options(-1, conn);
            script_print(echo ? echo->hwnd : cmd->window, out, colour_ref(COLOUR_OWN));
        }
        msg_send_text(conn, cmd->send_class, "PRIVMSG", target, text, 0);
        return 1;
    }

    if (!echo) {
        // The minimised option is borrowed to tell window creation how to open this one window. It
        // is restored straight after the call, before any return, so the user's setting survives a
        // failed creation.
        int saved = option_get(OPT_QUERY_MINIMISED);
        option_set(OPT_QUERY_MINIMISED, minimise);
        echo = irc_seam()->create_window(target, WIN_KIND_QUERY, 1, conn);
        option_set(OPT_QUERY_MINIMISED, saved);
        if (!echo || !win_is_live_record(echo))
            return 0;
    }
    irc_update_window_title(echo, nullptr);
    // The record is tested again after the title update. A /query without text ends here, which
    // lets a query window be opened while offline.
    if (!text[0] || !win_is_live_record(echo))
        return 1;
    if (!msg_is_connected(conn))
        return script_report_command_error(nullptr, command, nullptr, 12);
    char line[MSG_LINE];
    msg_own_prefix(line, sizeof line, nullptr, conn);
    char out[BUF_LINE];
    buf_copy(out, line);
    buf_append(out, text);
    msg_echo_options(-1, conn);
    script_add_line(echo->hwnd, out, colour_ref(COLOUR_OWN));
    msg_send_text(conn, cmd->send_class, "PRIVMSG", target, text, 0);
    return 1;
}

// The echo is printed before the send and goes to the command's window even if the target has a
// window of its own, in the form "-> -bob- hi".
int cmd_notice(CommandContext *cmd)
{
    ServerConnection *conn = cmd->conn;
    MsgTargetText m;
    if (!msg_prologue(cmd, m))
        return 0;
    const char *target = m.target, *text = m.text;
    if (cmd->show) {
        char line[MSG_LINE];
        snprintf(line, sizeof line, "-> -%s- %s", nicklist_decorate_nick(nullptr, 1, target, conn), text);
        char out[BUF_LINE];
        buf_copy(out, line);
        msg_echo_options(-1, conn);
        script_print(cmd->window, out, colour_ref(COLOUR_OWN));
    }
    msg_send_text(conn, cmd->send_class, "NOTICE", target, text, 0);
    return 1;
}

// Joins the words and leaves the window, link and chat checks to win_say, whose result is the
// command's result.
int cmd_say(CommandContext *cmd)
{
    if (!cmd->words[1])
        return script_report_command_error(nullptr, cmd->words[0], nullptr, 0);
    char text[BUF_LINE];
    msg_join(1, text, cmd->words);
    return win_say(cmd->window, text, cmd->send_class, cmd->conn);
}

// Sends an action to the current window. A chat window needs its chat in state 3 but no server
// link, so the link test that stops the command stands after the chat branch.
int cmd_me(CommandContext *cmd)
{
    char **words = cmd->words;
    Window *w = win_find_by_hwnd(cmd->window);
    // The current window's connection, not the statement's.
    ServerConnection *conn = w ? w->connection : nullptr;
    if (!w || !conn_is_valid(conn))
        return 0;
    // Read once and used to choose the error: in an unsuitable window an offline user gets the
    // not-connected error, a connected one the window message.
    int connected = conn_is_connected(conn);
    if (w->kind == WIN_KIND_QUERY && w->subtype == 2)
        return connected ? msg_error(STR_ME_MESSAGE_WINDOW) : script_report_command_error(nullptr, words[0], nullptr, 12);
    if (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY)
        return connected ? msg_error(STR_ME_WRONG_WINDOW) : script_report_command_error(nullptr, words[0], nullptr, 12);
    if (!words[1])
        return script_report_command_error(nullptr, words[0], nullptr, 0);
    // The chat is looked up by window, and its line is framed as a CTCP ACTION that ends in a
    // newline. The speaker is set but the line kind is not, since message_line is 0.
    if (msg_is_chat_window(w)) {
        DccChatSession *chat = dcc_chat_find_by_window(w->hwnd);
        if (!chat || chat->state != 3)
            return script_report_command_error(nullptr, words[0], nullptr, 7);
        char text[BUF_LINE];
        msg_join(1, text, words);
        if (!text[0])
            return 1;
        char prefix[MSG_LINE];
        snprintf(prefix, sizeof prefix, "* %s ", nicklist_decorate_nick(w, 2, conn_nick(conn), conn));
        return msg_chat_say(chat, cmd->show ? prefix : nullptr, text, 0, msg_action_colour(0),
                            "\001ACTION %s\001\n");
    }
    if (!connected)
        return script_report_command_error(nullptr, words[0], nullptr, 12);
    char text[BUF_LINE];
    msg_join(1, text, words);
    if (!text[0])
        return 1;
    char name[BUF_NAME];
    // Name and handle are copied while the record is known to be good. After the two sends below,
    // w is read only once win_is_live_record has accepted it.
    buf_copy(name, w->name);
    HWND hwnd = w->hwnd;
    msg_send_text(conn, cmd->send_class, "PRIVMSG", name, text, 1);
    msg_end_away(cmd->send_class, conn);
    // The echo follows both the action and a possible AWAY, so one check of connection and window
    // covers what either send may have ended.
    if (cmd->show && conn_is_valid(conn) && win_is_live_record(w)) {
        char line[MSG_LINE];
        snprintf(line, sizeof line, "* %s %s", nicklist_decorate_nick(w, 2, conn_nick(conn), conn), text);
        char out[BUF_LINE];
        buf_copy(out, line);
        msg_echo_options(0, conn);
        script_add_line(hwnd, out, msg_action_colour(0));
    }
    return 1;
}

// Parameters are checked first and the link only after the "=nick" branch, because a chat can be
// described to while cmd->conn is offline.
int cmd_describe(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    if (!words[1] || !words[2])
        return script_report_command_error(nullptr, words[0], nullptr, 0);
    MsgTargetText m;
    msg_take_target(words, 1, m);
    const char *target = m.target, *text = m.text;
    if (target[0] == '=') {
        if (!target[1])
            return script_report_command_error(nullptr, words[0], nullptr, 3);
        DccChatSession *chat = msg_chat_by_name(cmd, target + 1, 737, 738);
        if (!chat)
            return 0;
        if (!conn_is_valid(chat->conn))
            return 0;
        if (!text[0])
            return script_report_command_error(nullptr, words[0], nullptr, 3);
        char prefix[MSG_LINE];
        snprintf(prefix, sizeof prefix, "* %s ", nicklist_decorate_nick(nullptr, 2, conn_nick(chat->conn), chat->conn));
        return msg_chat_say(chat, cmd->show ? prefix : nullptr, text, 0, msg_action_colour(0),
                            "\001ACTION %s\001\n");
    }
    if (!msg_is_connected(conn))
        return script_report_command_error(nullptr, words[0], nullptr, 12);
    msg_send_text(conn, cmd->send_class, "PRIVMSG", target, text, 1);
    if (cmd->show && conn_is_valid(conn)) {
        // Only channel and query windows of this connection count, and the first match wins. The
        // search runs after the send, so it cannot pick up a record that the send removed.
        Window *found = nullptr;
        for (Window *w = win_list; w && !found; w = w->next)
            if (w->connection == conn && (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY) &&
                text_equal_nocase(w->name, target))
                found = w;
        char line[MSG_LINE];
        // With a window open for the target the line reads "* me waves" and goes there. Otherwise
        // it reads "-> *bob* waves" and is printed in the command's window.
        if (found)
            snprintf(line, sizeof line, "* %s %s", nicklist_decorate_nick(found, 2, conn_nick(conn), conn), text);
        else
            snprintf(line, sizeof line, "-> *%s* %s", nicklist_decorate_nick(nullptr, 1, target, conn), text);
        char out[BUF_LINE];
        buf_copy(out, line);
        msg_echo_options(0, conn);
        if (found)
            script_add_line(found->hwnd, out, msg_action_colour(0));
        else
            script_print(cmd->window, out, msg_action_colour(0));
    }
    msg_end_away(cmd->send_class, conn);
    return 1;
}

// Plays a sound here and asks the other side to play it. The steps are: handle the on/off switch,
// settle the target, find the file, play it, send the SOUND request, echo. Playing comes before
// sending, so a file that cannot be played here is not requested from others.
int cmd_sound(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = cmd->conn;
    if (!w[1] || !strcasecmp(w[1], "on") || !strcasecmp(w[1], "off")) {
        // Switches whether others' SOUND requests play here; the "!nick file" service keeps
        // its own setting.
        if (w[1])
            option_set(OPT_CTCP_SOUND_ACCEPT, !strcasecmp(w[1], "on"));
        if (cmd->show)
            msg_info(cmd->window, option_get(OPT_CTCP_SOUND_ACCEPT) ? STR_SOUND_REQUESTS_ON : STR_SOUND_REQUESTS_OFF);
        return 1;
    }
    DccChatSession *chat = nullptr;
    HWND echo = cmd->window;
    char target[BUF_NAME];
    // first is the index of the file name. named records that a target was typed, which later
    // decides how the echo is worded.
    int first = 1, named = 0;
    if (w[1][0] == '=') {
        if (!w[1][1])
            return script_report_command_error(nullptr, w[0], nullptr, 0);
        chat = msg_chat_by_name(cmd, w[1] + 1, STR_SOUND_NO_CHAT, STR_SOUND_CHAT_INACTIVE);
        if (!chat)
            return 0;
        echo = chat->hwnd;
        buf_copy(target, w[1]);
        first = 2;
        named = 1;
    } else if (irc_is_channel_name(w[1], conn) || (!strchr(w[1], '.') && w[1][0] != '"')) {
        // A first word counts as a target when it is a channel name, or when it has no dot and no
        // opening quote. In "/sound bob ding.wav" the word "bob" is the target; in "/sound
        // ding.wav" the dot makes it the file, and the current window becomes the target.
        buf_copy(target, w[1]);
        first = 2;
        named = 1;
    } else {
        Window *here = win_find_by_hwnd(cmd->window);
        if (!here || here->kind == WIN_KIND_STATUS)
            return msg_error(STR_SOUND_NO_WINDOW);
        if (here->kind == WIN_KIND_QUERY && here->subtype == 2)
            return msg_error(STR_SOUND_MESSAGE_WINDOW);
        buf_copy(target, here->name);
        // A chat window has to lead to a live session here. Otherwise chat would stay null and the
        // request would go to the server under the window's name.
        if (msg_is_chat_window(here)) {
            chat = dcc_chat_find_by_window(here->hwnd);
            if (!chat)
                return script_report_command_error(nullptr, w[0], nullptr, 7);
        }
    }
    if (!w[first])
        return script_report_command_error(nullptr, w[0], nullptr, 0);
    // Noted before parsing so that the outgoing request can put the quotes back around the name.
    int quoted = w[first][0] == '"';
    char name[BUF_PATH];
    // Returns the index of the last word the file name used, or a negative value when it cannot be
    // read. For a quoted name spread over words 1 and 2 it is 2, and the message text starts at
    // word 3.
    int last = script_get_quoted_param(w, first, name, BUF_PATH_CAP, 0);
    if (last < 0)
        return script_report_command_error(nullptr, w[0], nullptr, 3);
    char path[BUF_PATH], name_part[BUF_PATH], ext[BUF_PATH];
    // The sound search is tried first and delivers path, name and extension apart. Only when it
    // finds nothing is the name taken as a path of its own.
    if (!sound_find_file(name, path, 1, name_part, ext, conn)) {
        if (!path_full_file(name, path))
            return script_report_command_error(nullptr, w[0], nullptr, 3);
        if (!file_exists(path, FILE_EXISTS_FILE))
            return script_report_command_error(nullptr, w[0], name, 1);
        // Only the part after the last backslash is sent, so the local folder stays out of the
        // request: "C:\snd\ding.wav" gives "ding.wav". It already includes the extension, hence
        // the empty ext.
        const char *slash = strrchr(path, '\\');
        buf_copy(name_part, slash ? slash + 1 : path);
        ext[0] = 0;
    }
    char text[BUF_LINE];
    msg_join(last + 1, text, w);
    if (!sound_play(path, 0, conn))
        return msg_error(STR_SOUND_CANNOT_PLAY, name);
    const char *q = quoted ? "\"" : "";
    char request[BUF_LINE];
    // Name and extension are joined with nothing between them, inside the restored quotes, and the
    // space is added only when text follows, as in "my ding.wav" hello with the quotes kept round
    // the name.
    snprintf(request, sizeof request, "%s%s%s%s%s%s", q, name_part, ext, q, text[0] ? " " : "", text);
    if (chat) {
        // Tested again because the lookup may have returned a chat in another non-zero state, and
        // finding and playing the file happened in between.
        if (!dcc_chat_is_valid(chat) || chat->state != 3)
            return script_report_command_error(nullptr, w[0], nullptr, 7);
        char line[BUF_LINE + 16];
        snprintf(line, sizeof line, "\001SOUND %s\001\n", request);
        dcc_chat_send_line(chat, line);
        conn = chat->conn;
    } else {
        if (!msg_is_connected(conn))
            return script_report_command_error(nullptr, w[0], nullptr, 12);
        irc_send_cut_line(conn, cmd->send_class, "PRIVMSG %s :\001SOUND %s\001", target, request);
    }
    if (!cmd->show || !conn_is_valid(conn))
        return 1;
    char line[MSG_LINE];
    // A request without text is shown in the CTCP colour. Text turns the echo into an action line,
    // so it takes the action colour instead.
    uint32_t colour = colour_ref(COLOUR_CTCP);
    Window *echo_window = win_find_by_hwnd(echo);
    if (text[0]) {
        colour = msg_action_colour(0);
        Window *named_window = named ? win_find_by_name(target, conn) : nullptr;
        // The short form "* me hi" is used when the line appears in the target's own window,
        // either because no target was typed or because the named one is the echo window.
        // Elsewhere the line has to name the target: "-> *bob* hi".
        if (!named || (named_window && named_window->hwnd == echo))
            snprintf(line, sizeof line, "* %s %s", nicklist_decorate_nick(named ? named_window : echo_window, 2,
                                                                          conn_nick(conn), conn), text);
        else
            snprintf(line, sizeof line, "-> *%s* %s", nicklist_decorate_nick(nullptr, 1, target, conn), text);
    } else if (!named) {
        // Without text the line only records the request: "[SOUND]" for the current window, or "->
        // [bob] SOUND" for a named target.
        snprintf(line, sizeof line, "[SOUND]");
    } else {
        snprintf(line, sizeof line, "-> [%s] SOUND", target);
    }
    char out[BUF_LINE];
    buf_copy(out, line);
    msg_echo_options(0, conn);
    script_add_line(echo, out, colour);
    return 1;
}

namespace {

// One line of targets gathered for a text: "PRIVMSG a,b,c" and its count.
struct MsgTargets {
    char line[BUF_LINE];
    // Equals strlen(line) after each start and append, so adding a name does not have to scan what
    // is already there.
    size_t length;
    // Targets waiting in line, back to 0 after each flush. It also decides whether a comma is
    // needed.
    int count;
    // Set by the first flush that has targets and not reset by msg_targets_start, so at the end it
    // tells whether anything was sent at all. It relies on the struct being created as "MsgTargets
    // t{}".
    int sent;
};

// The trailing space is part of the line, so "PRIVMSG" starts with a length of 8 and the first
// name follows directly.
void msg_targets_start(MsgTargets &t, const char *command)
{
    snprintf(t.line, sizeof t.line, "%s ", command);
    t.length = strlen(t.line);
    t.count = 0;
}

// Within the line's usable length. The bounded helpers would clear the whole buffer's tail
// on every name, which /amsg over hundreds of channels cannot afford.
void msg_targets_append(MsgTargets &t, const char *text)
{
    // A name is cut to the room that is left. length therefore never passes BUF_LINE_CAP, and the
    // unsigned subtraction cannot wrap round.
    size_t n = strnlen(text, (size_t)BUF_LINE_CAP - t.length);
    memcpy(t.line + t.length, text, n);
    t.length += n;
    t.line[t.length] = 0;
}

// Flushes the gathered targets with the text: 0 when the link is lost afterwards.
int msg_targets_flush(MsgTargets &t, const char *command, int action, const char *text, int send_class,
                      ServerConnection *conn)
{
    // With nothing gathered no line is sent, which lets callers flush once more at the end without
    // checking.
    if (t.count) {
        irc_send_text(conn, send_class, t.line, text, action);
        t.sent = 1;
    }
    msg_targets_start(t, command);
    return conn_can_send(conn);
}

// Places a target, flushing before it when the line would grow past 400 characters and
// after it when the server's target limit is reached. 0 when the link is lost.
int msg_targets_add(MsgTargets &t, const char *name, int limit, const char *command, int action, const char *text,
                    int send_class, ServerConnection *conn)
{
    // The count test lets a first target in whatever its length; otherwise an empty line would be
    // flushed. With "PRIVMSG #a,#b" (13 characters), a name of 5 and a text of 383 the sum is 401,
    // so the two waiting targets go out and the new name starts the next line.
    if (t.count && t.length + strlen(name) + strlen(text) > 400 &&
        !msg_targets_flush(t, command, action, text, send_class, conn))
        return 0;
    if (t.count)
        msg_targets_append(t, ",");
    msg_targets_append(t, name);
    t.count++;
    return 1;
}

// Asked by the callers after each add. Bit 128 of the server type makes every target go out in a
// line of its own; a limit of 0 means no limit, and with a limit of 4 the fourth target triggers
// the flush.
int msg_targets_full(const MsgTargets &t, int limit, ServerConnection *conn)
{
    return (conn->server_type_bits & 128) || (limit && t.count >= limit);
}

}  // namespace

// Sends one text to many windows of the connection. The selector is a set of bits: 1 takes
// channels, 4 takes queries, and either bit in 10 (2 or 8) makes the text an action. So 1 is a
// message to channels, 3 an action to channels and 12 an action to queries.
int cmd_amsg(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    int selector = cmd->selector;
    if (!msg_is_connected(conn))
        return script_report_command_error(nullptr, words[0], nullptr, 12);
    char text[BUF_LINE];
    msg_join(1, text, words);
    if (!text[0])
        return script_report_command_error(nullptr, words[0], nullptr, 0);
    int action = (selector & 10) != 0;
    // The argument is inverted because the helper asks whether this is a message, not an action.
    uint32_t colour = msg_action_colour(!action);
    MsgTargets t{};
    msg_targets_start(t, "PRIVMSG");
    // Sending runs no script and closes nothing: the list holds still while the walk goes on,
    // and a lost link ends it.
    for (Window *w = win_list; w; w = w->next) {
        if (w->connection != conn)
            continue;
        // Channels with a non-zero channelState or a pending part are passed over. For queries the
        // subtype test keeps out chat windows and the others that have no nick to send to on the
        // server.
        int channel = (selector & 1) && w->kind == WIN_KIND_CHANNEL && w->channelState == 0 && !w->partPending;
        int query = (selector & 4) && w->kind == WIN_KIND_QUERY && w->subtype == 1;
        if (!channel && !query)
            continue;
        // May first flush the targets gathered earlier. The new window's name then waits in the
        // fresh line.
        if (!msg_targets_add(t, w->name, conn->max_privmsg_targets, "PRIVMSG", action, text, cmd->send_class, conn))
            break;
        // The echo is written as soon as the target is gathered, which can be before the line that
        // carries it is sent.
        if (cmd->show) {
            char line[MSG_LINE];
            if (action)
                snprintf(line, sizeof line, "* %s %s", nicklist_decorate_nick(w, 2, conn_nick(conn), conn), text);
            else
                msg_own_prefix(line, sizeof line, w, conn);
            // One line's usable length, as the bounded helpers would cut it.
            char out[BUF_LINE];
            snprintf(out, BUF_LINE_CAP + 1, "%s%s", line, action ? "" : text);
            msg_echo_options(action ? 0 : -1, conn);
            script_add_line(w->hwnd, out, colour);
        }
        if (msg_targets_full(t, conn->max_privmsg_targets, conn) &&
            !msg_targets_flush(t, "PRIVMSG", action, text, cmd->send_class, conn))
            break;
    }
    // Sends the last batch, which reached neither the length nor the target limit. After a lost
    // link it is dropped.
    if (conn_can_send(conn))
        msg_targets_flush(t, "PRIVMSG", action, text, cmd->send_class, conn);
    // Nothing was flushed, so the user is told that no channel, or no query, was there to take the
    // text.
    if (!t.sent)
        msg_info(cmd->window, (selector & 1) ? STR_AMSG_NO_CHANNEL : STR_AMSG_NO_QUERY, words[0]);
    return 1;
}

// Sends to a channel's ops, either in one "@#channel" line where the server supports it or by
// gathering their nicks from the nick list. The sender must be an IRC operator or pass the same
// level test that picks the recipients.
int cmd_omsg(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    const char *command = words[0];
    // Only "omsg" sends a PRIVMSG; the other names that reach this command send a NOTICE.
    int notice = strcasecmp(command, "omsg") != 0;
    if (!msg_is_connected(conn))
        return script_report_command_error(nullptr, command, nullptr, 12);
    if (!words[1])
        return script_report_command_error(nullptr, command, nullptr, 0);
    int first = 1;
    Window *w = win_find_by_hwnd(cmd->window);
    // A channel as first word replaces the current window and moves the text to word 2. If no
    // window is open for it, w becomes null and the next check reports that.
    if (irc_is_channel_name(words[1], conn)) {
        w = win_find_by_name(words[1], conn);
        first = 2;
    }
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return msg_error(STR_OMSG_NO_CHANNEL, command);
    char channel[BUF_NAME];
    buf_copy(channel, w->name);
    if (!irc_is_oper(conn) && !irc_nick_has_level(conn_nick(conn), w, 0))
        return msg_error(STR_OMSG_NOT_OP, command, channel);
    char text[BUF_LINE];
    msg_join(first, text, words);
    if (!text[0])
        return script_report_command_error(nullptr, command, nullptr, 0);
    const char *verb = notice ? "NOTICE" : "PRIVMSG";
    int bits = conn->server_type_bits;
    // A NOTICE may use the server form when the server announced wallchops or has type bit 2, 16
    // or 128. A PRIVMSG needs bit 2 or 128, so on the same server the two commands can take
    // different routes.
    int server_form = notice ? (conn->wallchops || (bits & (2 | 16 | 128))) : (bits & (2 | 128));
    if (server_form) {
        char head[BUF_NAME + 16];
        snprintf(head, sizeof head, "@%s", channel);
        msg_send_text(conn, cmd->send_class, verb, head, text, 0);
    } else {
        int limit = notice ? conn->max_notice_targets : conn->max_privmsg_targets;
        MsgTargets t{};
        msg_targets_start(t, verb);
        // The nick list is read as it stands: sending runs no script.
        for (TextLine *n = (TextLine *)w->nickList; n; n = n->next) {
            // Entries without text, the own nick and nicks below the level are left out, so the
            // sender gets no copy.
            if (!n->text || text_equal_nocase(n->text, conn_nick(conn)) || !irc_nick_has_level(n->text, w, 0))
                continue;
            if (!msg_targets_add(t, n->text, limit, verb, 0, text, cmd->send_class, conn))
                break;
            if (msg_targets_full(t, limit, conn) && !msg_targets_flush(t, verb, 0, text, cmd->send_class, conn))
                break;
        }
        if (conn_can_send(conn))
            msg_targets_flush(t, verb, 0, text, cmd->send_class, conn);
        // With no other op there is nothing to echo. The information line takes the echo's place
        // and the command still succeeds.
        if (!t.sent) {
            msg_info(cmd->window, STR_OMSG_NO_OPS, command, channel);
            return 1;
        }
    }
    // Both routes share this single echo, so the user cannot tell from it which one was taken.
    if (cmd->show) {
        char line[MSG_LINE];
        snprintf(line, sizeof line, "-> Ops %s: %s", channel, text);
        char out[BUF_LINE];
        buf_copy(out, line);
        msg_echo_options(-1, conn);
        script_print(cmd->window, out, colour_ref(COLOUR_OWN));
    }
    return 1;
}

namespace {

// Common body of /ctcp and /ctcpreply. reply selects NOTICE instead of PRIVMSG and turns off the
// changes made to a request's text.
int msg_ctcp(CommandContext *cmd, int reply)
{
    ServerConnection *conn = cmd->conn;
    MsgTargetText m;
    if (!msg_prologue(cmd, m))
        return 0;
    const char *target = m.target;
    char *text = m.text;
    if (!reply) {
        // A DCC request is refused here, with a message that points to the DCC command.
        if (strcasecmp(cmd->words[2], "dcc") == 0)
            return msg_error(STR_CTCP_USE_DCC);
        // The request word goes out in capitals; the text starts with it.
        size_t request = strnlen(cmd->words[2], strlen(text));
        // The count is limited to the length of the joined text, so the loop stays inside it.
        // "version" goes out as "VERSION", while the words after the request keep their case.
        for (size_t k = 0; k < request; k++)
            text[k] = (char)toupper((unsigned char)text[k]);
        // A ping carries the current time in seconds, and whatever the user typed after the word
        // is replaced. The length test keeps longer words that merely begin with PING out.
        if (request == 4 && strncmp(text, "PING", 4) == 0)
            snprintf(text, sizeof m.text, "PING %lld", (long long)time(nullptr));
    }
    // A line that was refused or not sent ends the command with 0 and shows no echo.
    if (!script_send_line(cmd->words[0], conn, cmd->send_class,
                          reply ? "NOTICE %s :\001%s\001" : "PRIVMSG %s :\001%s\001", target, text))
        return 0;
    if (cmd->show) {
        char line[MSG_LINE];
        // The time inside a ping request is hidden, so the user sees "-> [bob] PING". A reply is
        // shown with its full text.
        snprintf(line, sizeof line, "-> [%s] %s", target, strncmp(text, "PING ", 5) == 0 && !reply ? "PING" : text);
        char out[BUF_LINE];
        buf_copy(out, line);
        msg_echo_options(-1, conn);
        script_print(cmd->window, out, colour_ref(COLOUR_CTCP));
    }
    return 1;
}

}  // namespace

int cmd_ctcp(CommandContext *cmd)
{
    return msg_ctcp(cmd, 0);
}

// A reply goes out as typed: its first word is not capitalised, a PING gets no time, and "dcc" is
// not refused.
int cmd_ctcpreply(CommandContext *cmd)
{
    return msg_ctcp(cmd, 1);
}

// Sends a line to the server as typed and keeps the client's own records in step with it. Under
// the name "raw" it also switches or reports the remote option, which works offline because the
// link is checked only afterwards.
int cmd_quote(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    int raw = strcmp(words[0], "raw") == 0;
    // The switch needs "on" or "off" as the sole word after /raw. "/raw on x" and "/quote on" are
    // sent to the server instead.
    if (raw && words[1] && !words[2] && (strcasecmp(words[1], "on") == 0 || strcasecmp(words[1], "off") == 0)) {
        option_set(OPT_REMOTE_ON, strcasecmp(words[1], "on") == 0);
        // The settings layer reports a failed write itself.
        settings_save_options();
        if (cmd->show)
            msg_info(cmd->window, option_get(OPT_REMOTE_ON) ? STR_RAW_ON : STR_RAW_OFF);
        toolbar_sync_remote_button();
        return 1;
    }
    // Without words /raw reports the present state, even when cmd->show is off, and /quote is an
    // error.
    if (!words[1]) {
        if (!raw)
            return script_report_command_error(nullptr, words[0], nullptr, 0);
        msg_info(cmd->window, option_get(OPT_REMOTE_ON) ? STR_RAW_ON : STR_RAW_OFF);
        return 1;
    }
    int first = 1, quiet = 0;
    // "-q" hides the echo only. Sending and bookkeeping stay the same.
    if (strcasecmp(words[1], "-q") == 0) {
        quiet = 1;
        first = 2;
    }
    if (!msg_is_connected(conn))
        return script_report_command_error(nullptr, words[0], nullptr, 12);
    if (!words[first])
        return script_report_command_error(nullptr, words[0], nullptr, 0);
    char line[BUF_LINE];
    msg_join(first, line, words);
    // "LIST stop" is not sent as typed. It passes through the echo below and is then carried out
    // by chanlist_send_stop.
    int list_stop = strcasecmp(line, "LIST stop") == 0;
    // The bookkeeping follows a line the server will get (a refused one changes nothing).
    if (!list_stop && !script_send_line(words[0], conn, cmd->send_class, "%s", line))
        return 0;
    // The send may have ended the connection, and the steps below write to its record.
    if (!conn_is_valid(conn))
        return 1;
    const char *verb = words[first];
    const char *second = words[first + 1];
    // The third word is read only when the second exists, since the word list ends at its first
    // null.
    const char *third = second ? words[first + 2] : nullptr;
    if (strcasecmp(verb, "who") == 0 && second) {
        // Bookkeeping for the replies to come: /who is noted with its mask and options, and whois
        // and whowas are tied to the window the command came from.
        irc_pending_list_add(second, third, conn);
    } else if ((strcasecmp(verb, "whois") == 0 || strcasecmp(verb, "whowas") == 0) && second) {
        irc_route_add(win_find_by_hwnd(cmd->window), second, third, conn);
    } else if (strcasecmp(verb, "away") == 0) {
        irc_store_away_text(words, first + 1, conn, 1);
    } else if (strcasecmp(verb, "links") == 0) {
        // An open links window is emptied so that the new answer does not follow the old rows. A
        // window without a list control of its own is cleared through its main handle.
        if (Window *lw = conn->links_window ? win_find_by_hwnd(conn->links_window) : nullptr)
            script_clear_list_box(lw->listHwnd ? lw->listHwnd : lw->hwnd);
    } else if (strcasecmp(verb, "userhost") == 0) {
        // Counted, not flagged, because several requests may be waiting for answers at once.
        conn->userhost_expected++;
    } else if (strcasecmp(verb, "quit") == 0) {
        // Marks the coming disconnect as one the user asked for.
        conn->quitting = 1;
    }
    if (cmd->show && !quiet) {
        char shown[MSG_LINE];
        snprintf(shown, sizeof shown, "-> Server: %s", line);
        char out[BUF_LINE];
        buf_copy(out, shown);
        msg_echo_options(-1, conn);
        script_print(cmd->window, out, colour_ref(COLOUR_OWN));
    }
    // Done last, after the echo, so that the shown line comes before whatever stopping the list
    // prints.
    if (list_stop)
        chanlist_send_stop(conn);
    return 1;
}
