// Channel and connection commands: /join and /hop, /part, /partall, /quit, /disconnect, the
// /nick family, /fullname and /emailaddr, /list, /ban, /pop and /pvoice, /updatenl.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "irc/banlist.h"
#include "irc/chanlist.h"
#include "irc/channel.h"
#include "irc/conn_settings.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

// The system's way of bringing a window forward (chancmds_win.cpp; nothing natively).
void chancmd_bring_forward_system(HWND window, int how);
// A replaceable pointer rather than a direct call. cmd_join passes its show mode as how: 0 for no
// wish, 1 for -n, 2 for -x.
void (*script_bring_forward)(HWND window, int how) = chancmd_bring_forward_system;

namespace {

constexpr int CHANCMD_MSG_NO_INVITE = 824;
constexpr int CHANCMD_MSG_LIST_RUNNING = 825;
constexpr int CHANCMD_MSG_NICK = 844;
constexpr int CHANCMD_MSG_ANICK = 845;
constexpr int CHANCMD_MSG_FULLNAME = 816;
constexpr int CHANCMD_MSG_EMAIL = 817;
constexpr int CHANCMD_MSG_CLOSED_ALL = 901;
constexpr int CHANCMD_MSG_LEFT_ALL = 902;
constexpr int CHANCMD_MSG_NOT_OP = 907;
constexpr int CHANCMD_MSG_REJOINING = 3513;
// Compared with the length of "PART ", the comma-joined names and the message taken together when
// cmd_partall packs its lines.
constexpr int CHANCMD_PART_LINE_MAX = 400;

// A connection that is no longer valid becomes null, so the handlers have one case to test. Some
// of them pass that null straight to conn_is_connected.
ServerConnection *chancmd_conn(CommandContext *cmd)
{
    return conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
}

// Handlers return this result as their own. The codes used here are 12 without a usable
// connection, 0 for missing words and 3 when /ban finds no channel window.
int chancmd_error(CommandContext *cmd, int code)
{
    return script_report_command_error(nullptr, cmd->words[0], nullptr, code);
}

// Takes a null window too, so the result of a lookup can be passed in untested. A channel window
// of another connection also gives null.
Window *chancmd_channel_window(Window *w, ServerConnection *conn)
{
    return w && w->kind == WIN_KIND_CHANNEL && w->connection == conn ? w : nullptr;
}

// A null name gives null, which lets callers hand over a command word that may be absent.
Window *chancmd_named_channel(const char *name, ServerConnection *conn)
{
    return name ? chancmd_channel_window(win_find_by_name(name, conn), conn) : nullptr;
}

// The user is in the channel: no join under way and not left behind by a kick.
int chancmd_in_channel(const Window *w)
{
    return w->channelState == 0 && !w->partPending;
}

void chancmd_info(HWND window, const char *text)
{
    // print_opts is shared between prints, so the column is set here instead of being inherited
    // from whichever print came before.
    print_opts.wrap_column = 0;
    script_print(window, text, colour_ref(COLOUR_INFO));
}


// A number word of a command, saturating instead of overflowing.
long long chancmd_number(const char *text)
{
    long long v = 0;
    const char *p = text;
    int negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Once v reaches 1000000000, further digits are passed over without being added, so v cannot
    // overflow: "12345678901" gives 1234567890. Reading stops at the first character that is not a
    // digit.
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 1000000000LL)
            v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

// 0 when the line was too long for the server (reported, nothing sent).
int chancmd_part_line(CommandContext *cmd, ServerConnection *conn, const char *channel, const char *message)
{
    // An empty message counts as none, so callers can pass the result of script_words_from without
    // checking whether words were left.
    if (message && message[0])
        return script_send_line(cmd->words[0], conn, cmd->send_class, "PART %s :%s", channel, message);
    return script_send_line(cmd->words[0], conn, cmd->send_class, "PART %s", channel);
}

// Leaves and joins a channel window again.
int chancmd_hop_window(CommandContext *cmd, Window *w, const char *message, int show_mode)
{
    ServerConnection *conn = chancmd_conn(cmd);
    // State 1 is what this function sets after its own JOIN, so a second hop while the first is
    // under way sends nothing and still counts as handled.
    if (w->channelState == 1 || w->channelState == 3)
        return 1;
    // Name and key are copied because sending the PART can cost the window its record, and the
    // JOIN below still needs both.
    char name[BUF_NAME], key[BUF_NAME];
    buf_copy(name, w->name);
    buf_copy(key, w->key);
    // Someone who is not in the channel has nothing to part from: state 2 and a pending window go
    // straight to the JOIN.
    if (w->channelState != 2 && !w->partPending && !chancmd_part_line(cmd, conn, name, message))
        return 0;
    // A link lost with the PART gets no JOIN.
    if (!conn_can_send(conn) || !win_is_live_record(w))
        return 1;
    // The key stored with the window is sent again, otherwise a hop could not get back into a
    // channel that asks for one.
    int sent = key[0] ? script_send_line(cmd->words[0], conn, cmd->send_class, "JOIN %s %s", name, key)
                      : script_send_line(cmd->words[0], conn, cmd->send_class, "JOIN %s", name);
    if (!sent)
        return 0;
    w->channelState = 1;
    if (!win_is_live_record(w))
        return 1;
    w->topic[0] = 0;
    if (cmd->show) {
        char text[BUF_LINE];
        res_string(CHANCMD_MSG_REJOINING, text);
        print_opts.wrap_column = 0;
        print_opts.add_timestamp = 1;
        script_add_line(w->hwnd, text, colour_ref(COLOUR_INFO));
    }
    // Registered only once the JOIN has been accepted for sending, so a line that was refused
    // leaves no show mode behind.
    if (show_mode && conn_is_valid(conn))
        irc_join_show_add(name, show_mode, conn);
    return 1;
}

}  // namespace

// Handles both commands, told apart by words[0]. A hop either ends in chancmd_hop_window, which
// parts and rejoins one window, or parts the current channel and falls through to the JOIN code it
// shares with /join.
int cmd_join(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn)
        return chancmd_error(cmd, 12);
    const int hop = strcmp(w[0], "hop") == 0;
    int c = 0, invited = 0, minimised = 0, maximised = 0;
    int p = 1;
    // Switches are letters in one word, as in "-cn", and unknown letters are ignored. p then
    // points to the first word after them.
    if (w[1] && w[1][0] == '-') {
        for (const char *s = w[1] + 1; *s; s++) {
            switch (tolower((unsigned char)*s)) {
            case 'c': c = 1; break;
            // /hop accepts the letter but does not act on it, so the code below can rely on
            // invited and hop not both being set.
            case 'i': invited = !hop; break;
            case 'n': minimised = 1; break;
            case 'x': maximised = 1; break;
            default: break;
            }
        }
        p = 2;
    }
    // With both -n and -x given, -n wins.
    const int show_mode = minimised ? 1 : maximised ? 2 : 0;
    char channel[BUF_LINE];
    channel[0] = 0;
    if (invited) {
        if (!conn->last_invite_channel[0]) {
            char text[BUF_LINE];
            res_string(CHANCMD_MSG_NO_INVITE, text);
            chancmd_info(cmd->window, text);
            return 1;
        }
        // The invitation is copied and then cleared, so it serves one join; a second -i without a
        // new invitation gets the notice above.
        buf_copy(channel, conn->last_invite_channel);
        conn->last_invite_channel[0] = 0;
    }
    const int connected = conn_is_connected(conn);
    if (hop) {
        if (!connected)
            return chancmd_error(cmd, 12);
        const char *param = w[p];
        char message[BUF_LINE];
        Window *current = chancmd_channel_window(win_find_by_hwnd(cmd->window), conn);
        if (current) {
            // Hopping to another channel. In #a, "/hop #b bye" sends PART #a with "bye" and then
            // joins #b. "/hop -c #b bye" with #b open parts and rejoins #b and leaves #a alone; if
            // #b has no window, it is simply joined.
            if (param && irc_is_channel_name(param, conn) && !text_equal_nocase(param, current->name)) {
                script_words_from(w, p + 1, message);
                if (c) {
                    if (Window *other = chancmd_named_channel(param, conn))
                        return chancmd_hop_window(cmd, other, message, show_mode);
                } else if (chancmd_in_channel(current)) {
                    if (!chancmd_part_line(cmd, conn, current->name, message))
                        return 0;
                    // Lost with the PART: no JOIN for the old session.
                    if (!conn_can_send(conn))
                        return 1;
                }
                // Joins the named channel below.
            } else {
                // A first word naming the current channel is skipped; any other word already
                // belongs to the part message. In #a, "/hop #a bye" gives "bye" and "/hop bye all"
                // gives "bye all".
                int from = param && text_equal_nocase(param, current->name) ? p + 1 : p;
                script_words_from(w, from, message);
                return chancmd_hop_window(cmd, current, message, show_mode);
            }
        } else if (Window *other = chancmd_named_channel(param, conn)) {
            // Reached from a window that is not a channel of this connection. A named channel that
            // has a window is hopped; one without falls through to a plain join.
            script_words_from(w, p + 1, message);
            return chancmd_hop_window(cmd, other, message, show_mode);
        }
    }
    if (!invited) {
        if (!w[p])
            return chancmd_error(cmd, 0);
        // Joining the invited channel by name uses up the invitation as well, so a later -i does
        // not join it again.
        if (text_equal_nocase(conn->last_invite_channel, w[p]))
            conn->last_invite_channel[0] = 0;
        // Just the first word for now, because the window lookup needs the bare name. For /join
        // the full text, keys included, replaces it further down.
        buf_copy(channel, w[p]);
    }
    Window *win = win_find_by_name(channel, conn);
    Window *chan = chancmd_channel_window(win, conn);
    // Already in the channel, so its window is brought forward and no JOIN is sent. A hop that has
    // just parted another channel can end here too.
    if (connected && chan && chancmd_in_channel(chan)) {
        script_bring_forward(chan->hwnd, show_mode);
        return 1;
    }
    // A hop joins only the channel: the words after it were its part message, not keys.
    if (!invited && !hop)
        script_words_from(w, p, channel);
    // A refused channel ends the command as handled. A window left behind by a kick is closed
    // then, as no join will bring it back to life; its record is tested first because chan was
    // looked up before this call.
    if (!lock_channel_allowed(channel, 1, conn)) {
        if (chan && win_is_live_record(chan) && chan->partPending)
            irc_seam()->close_window(chan->hwnd);
        return 1;
    }
    if (!conn_is_valid(conn))
        return 1;
    // Anything that is not a channel name is offered to the channel folder first, and a nonzero
    // answer ends the command. Otherwise the text goes out in the JOIN as typed.
    if (!irc_is_channel_name(channel, conn)) {
        if (!conn_is_connected(conn))
            return chancmd_error(cmd, 12);
        if (chanfolder_join_folder(channel, conn, 0))
            return 1;
        if (!conn_is_valid(conn))
            return 1;
    }
    if (!conn_is_connected(conn))
        return chancmd_error(cmd, 12);
    // The calls since the lookup may have closed the window, so the pointer is dropped before the
    // code below reads from it.
    if (chan && !win_is_live_record(chan))
        chan = nullptr;
    if (!script_send_line(cmd->words[0], conn, cmd->send_class, "JOIN %s", channel))
        return 0;
    if (chan && chan->channelState == 0)
        chan->channelState = 1;
    if (show_mode && conn_is_valid(conn))
        irc_join_show_add(channel, show_mode, conn);
    return 1;
}

// Sends PART when connected and leaves the window alone. Where no PART is needed, because the link
// is down or a kick has already ended the membership, the window is closed instead.
int cmd_part(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn_is_connected(conn)) {
        // Without a name this takes the active window, not the one the command ran in. The kind
        // test below keeps other windows that a lookup returns from being closed.
        Window *target = w[1] ? win_find_by_name(w[1], conn) : win_find_by_hwnd(win_get_active_hwnd());
        if (target && target->kind == WIN_KIND_CHANNEL)
            irc_seam()->close_window(target->hwnd);
        return 1;
    }
    if (w[1]) {
        Window *target = chancmd_named_channel(w[1], conn);
        // State 0 with partPending marks a window the user was kicked from: the server has nothing
        // to part, so closing it is all that remains.
        if (target && target->channelState == 0 && target->partPending) {
            irc_seam()->close_window(target->hwnd);
            return 1;
        }
        char message[BUF_LINE];
        script_words_from(w, 2, message);
        return chancmd_part_line(cmd, conn, w[1], message);
    }
    Window *current = win_find_by_hwnd(cmd->window);
    if (!current || current->kind != WIN_KIND_CHANNEL)
        return chancmd_error(cmd, 0);
    return chancmd_part_line(cmd, conn, current->name, nullptr);
}

// Connected, it packs the channel names into as few PART lines as the length limit allows in list
// order; otherwise it closes the windows. A line that cannot be sent returns 0 at once, without
// the closing report.
int cmd_partall(CommandContext *cmd)
{
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn)
        return chancmd_error(cmd, 12);
    // The windows are collected first because closing one changes win_list, which could not then
    // be walked.
    std::vector<Window *> channels;
    for (Window *w = win_list; w; w = w->next)
        if (chancmd_channel_window(w, conn))
            channels.push_back(w);
    // When the command ran in one of the channels being left, the report goes to the status
    // window, since that channel's window may be gone by then.
    HWND out = cmd->window;
    for (Window *w : channels)
        if (w->hwnd == out)
            out = conn->status_window;
    int id;
    if (conn_is_connected(conn)) {
        char message[BUF_LINE], line[BUF_LINE];
        script_words_from(cmd->words, 1, message);
        // Every PART line repeats the whole message, so its length counts against each batch.
        const int message_length = (int)strlen(message);
        line[0] = 0;
        for (Window *w : channels) {
            // Closing a window runs scripts: the snapshot is checked.
            if (!conn_can_send(conn))
                break;
            if (!win_is_live_record(w))
                continue;
            if (w->channelState == 0 && w->partPending) {
                irc_seam()->close_window(w->hwnd);
                continue;
            }
            const int name_length = (int)strlen(w->name);
            // The comma counts too: no line passes 400 characters with its message.
            if (line[0] && (int)strlen(line) + 1 + name_length + message_length > CHANCMD_PART_LINE_MAX) {
                // The 5 skips "PART ", which chancmd_part_line writes itself: from "PART #a,#b" it
                // receives "#a,#b". The prefix stays in the buffer so that it is part of the
                // measured length.
                if (!chancmd_part_line(cmd, conn, line + 5, message))
                    return 0;
                // The window that did not fit starts the next batch. Link and record are tested
                // again because the send just made may have ended either.
                line[0] = 0;
                if (!conn_can_send(conn))
                    break;
                if (!win_is_live_record(w))
                    continue;
            }
            if (!line[0]) {
                buf_copy(line, "PART ");
                buf_append(line, w->name);
            } else {
                buf_append(line, ",");
                buf_append(line, w->name);
            }
        }
        // Sends the last batch. The line is empty when there were no channels or all of them were
        // only closed.
        if (line[0] && conn_can_send(conn) && !chancmd_part_line(cmd, conn, line + 5, message))
            return 0;
        id = CHANCMD_MSG_LEFT_ALL;
    } else {
        for (Window *w : channels)
            if (win_is_live_record(w))
                irc_seam()->close_window(w->hwnd);
        id = CHANCMD_MSG_CLOSED_ALL;
    }
    if (cmd->show) {
        char text[BUF_LINE];
        res_string(id, text);
        // The chosen window may have been closed along the way. The status window stands in for
        // it, or null when the connection is gone too.
        if (!win_find_by_hwnd(out))
            out = conn_is_valid(conn) ? conn->status_window : nullptr;
        chancmd_info(out, text);
    }
    return 1;
}

// While a connection is still being made there is no session to send QUIT to, so the attempt is
// ended through cmd_disconnect.
int cmd_quit(CommandContext *cmd)
{
    ServerConnection *conn = chancmd_conn(cmd);
    if (conn_is_connecting(conn) && !conn_is_connected(conn))
        return cmd_disconnect(cmd);
    if (!conn_is_connected(conn))
        return chancmd_error(cmd, 12);
    if (cmd->words[1]) {
        char message[BUF_LINE];
        script_words_from(cmd->words, 1, message);
        // A quit message too long for the server is cut: the quit itself must go out.
        irc_send_cut_line(conn, cmd->send_class, "QUIT :%s", message);
        // Sending can end the connection, so it is tested again before its record is written to.
        if (conn_is_valid(conn))
            conn->quitting = 1;
    } else {
        irc_send_quit(conn);
    }
    return 1;
}

// Covers an established link and an attempt under way, which is why cmd_quit can hand its
// connecting case over. In the else branch conn may be null.
int cmd_disconnect(CommandContext *cmd)
{
    ServerConnection *conn = chancmd_conn(cmd);
    if (conn_is_connected(conn) || conn_is_connecting(conn))
        conn_disconnect("", 15, conn);
    else
        conn_warn_not_connected(cmd->window, conn);
    return 1;
}

// Picks a nick slot from words[0] and then takes one of two routes: store the nick without telling
// the server, or send NICK and note which slot it is for.
int cmd_nick(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!w[1])
        return chancmd_error(cmd, 0);
    if (!conn)
        return chancmd_error(cmd, 12);
    // Slot 0 is the main nick, 1 the alternative and 2 the third. Plain /nick gives -1, meaning no
    // slot was asked for.
    int slot = strcmp(w[0], "mnick") == 0 ? 0 : strcmp(w[0], "anick") == 0 ? 1 : strcmp(w[0], "tnick") == 0 ? 2 : -1;
    const int connected = conn_is_connected(conn);
    if (!connected) {
        // Offline there is no session to change, so /tnick fails, while plain /nick edits the main
        // nick.
        if (slot == 2)
            return chancmd_error(cmd, 12);
        if (slot < 0)
            slot = 0;
    }
    char nick[BUF_NAME];
    buf_copy(nick, w[1]);
    // Cut at a line break, which would otherwise end the NICK line early and start another one.
    nick[strcspn(nick, "\r\n")] = 0;
    // Both arrays are indexed by slot and must keep the same order, since the working nick and its
    // saved copy are written together.
    char *working[3] = {conn->nick, conn->alt_nick, conn->third_nick};
    char *saved[3] = {conn->saved_nick, conn->saved_alt_nick, conn->saved_third_nick};
    // Store only: offline, or /mnick and /anick for a slot not in use. With nick_index 0, "/anick
    // Bob" changes the alternative nick and its saved copy and sends nothing. The slot is 0 or 1
    // here, which the choice of message below relies on.
    if (!connected || (slot >= 0 && slot < 2 && slot != conn->nick_index)) {
        buf_copy(working[slot], BUF_NAME, nick);
        buf_copy(saved[slot], BUF_NAME, nick);
        if (cmd->show) {
            char text[BUF_LINE];
            chan_format(text, sizeof text, slot == 0 ? CHANCMD_MSG_NICK : CHANCMD_MSG_ANICK, nick);
            uint32_t colour = colour_ref(COLOUR_INFO2);
            script_add_separator(cmd->window, colour);
            script_add_line(cmd->window, text, colour);
            script_add_separator(cmd->window, colour);
        }
        irc_update_status_title(conn);
        settings_save_user(2, conn);
        return 1;
    }
    // With this option a plain /nick goes to the third slot, so the main and alternative nicks
    // keep their values.
    const int session_nick = option_get(OPT_NICK_SWITCH) != 0;
    // During a nick retry the new nick is written into its slot at once. Otherwise the working
    // nicks stay as they are and a change of slot is only noted in next_nick_index.
    if (conn->nick_retry_active) {
        if (conn->nick_retry_given_up) {
            conn->nick_retry_given_up = 0;
            conn->nick_index = session_nick ? 2 : 1;
        }
        int target = slot;
        if (slot < 0) {
            if (session_nick)
                conn->nick_index = 2;
            target = conn->nick_index;
        }
        // nick_index is used as an array index below, so a value outside 0 to 2 falls back to the
        // main nick.
        if (target < 0 || target > 2)
            target = 0;
        buf_copy(working[target], BUF_NAME, nick);
        irc_update_status_title(conn);
    } else if (slot < 0) {
        if (session_nick && conn->nick_index != 2)
            conn->next_nick_index = 2;
    } else if (slot != conn->nick_index) {
        // Only /tnick gets here: slots 0 and 1 that differ from nick_index have already returned
        // after being stored.
        conn->next_nick_index = slot;
    }
    // A second word goes out behind the nick: "/nick Bob abc" sends "NICK :Bob abc".
    int sent = w[2] ? script_send_line(w[0], conn, cmd->send_class, "NICK :%s %s", nick, w[2])
                    : script_send_line(w[0], conn, cmd->send_class, "NICK :%s", nick);
    if (!sent)
        return 0;
    if (conn_is_valid(conn))
        settings_save_user(2, conn);
    switchbar_redraw(nullptr);
    return 1;
}

// A bound word's number: the digits after its prefix, or -1 when there are none.
int chancmd_list_bound(const char *word, size_t prefix)
{
    const char *digits = word + prefix;
    // A sign is not a digit, so "<-5" gives -1 just as a bare "<" does, and the caller keeps its
    // default.
    if (!isdigit((unsigned char)*digits))
        return -1;
    return (int)strtol(digits, nullptr, 10);
}

// Fills the shared chanlist_filters from the words, clamps them and sends the request. Bounds must
// come before the search word, because the first word that is not a bound ends the parsing.
int cmd_list(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn_is_connected(conn) || !(conn->registration & 1))
        return chancmd_error(cmd, 12);
    // While a list is running, "stop" is the one word acted on; anything else is reported. With no
    // list running, "stop" has no special meaning and becomes match text.
    if (conn->chanlist_state != 0) {
        if (w[1] && strcasecmp(w[1], "stop") == 0) {
            chanlist_send_stop(conn);
            return 1;
        }
        char text[BUF_LINE];
        res_format(text, CHANCMD_MSG_LIST_RUNNING);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // The filters are shared and outlive the command, so they are reset first. The smallest value
    // a bound word can give is -1, from "C<0", so -9 cannot be mistaken for one.
    ChanlistFilters &f = chanlist_filters;
    f.min_users = 0;
    f.max_users = 9999;
    f.created_min = f.created_max = f.topic_min = f.topic_max = -9;
    f.match_text[0] = 0;
    const char *own_match = nullptr;
    for (int i = 1; w[i]; i++) {
        const char *word = w[i];
        if (strcasecmp(word, "-min") == 0 || strcasecmp(word, "-max") == 0) {
            if (!w[i + 1])
                break;
            // The third character tells the two apart, 'i' in "-min" and 'a' in "-max". These
            // limits are stored as given, while the signs below exclude their number.
            int n = (int)strtol(w[++i], nullptr, 10);
            (word[2] == 'i' || word[2] == 'I' ? f.min_users : f.max_users) = n;
            continue;
        }
        // The step turns an exclusive bound into an inclusive one: ">10" stores 11 as min_users
        // and "<10" stores 9 as max_users.
        struct {
            const char *prefix;
            int32_t *bound;
            int step;
        } const bounds[] = {{">", &f.min_users, 1},    {"<", &f.max_users, -1},  {"C>", &f.created_min, 1},
                            {"C<", &f.created_max, -1}, {"T>", &f.topic_min, 1}, {"T<", &f.topic_max, -1}};
        bool bound_word = false;
        for (const auto &b : bounds) {
            size_t len = strlen(b.prefix);
            if (strncasecmp(word, b.prefix, len) != 0)
                continue;
            int n = chancmd_list_bound(word, len);
            // A bound without digits keeps its default but still counts as a bound word, so it
            // does not end up as match text.
            if (n >= 0)
                *b.bound = n + b.step;
            bound_word = true;
            break;
        }
        if (bound_word)
            continue;
        // A word starting with # is not stored in the filters but handed to chanlist_send_request
        // as its own match.
        if (word[0] == '#') {
            own_match = word;
        } else if (conn->elist_seen) {
            buf_copy(f.match_text, BUF_NAME, word);
        } else {
            // Without elist_seen one outer * is removed from each end and the following words are
            // joined on while they fit: "*foo*" and "bar" give "foo bar". A lone "*" becomes
            // empty, takes no further words and leaves match_text empty.
            std::string text(word);
            if (!text.empty() && text.front() == '*')
                text.erase(0, 1);
            if (!text.empty() && text.back() == '*')
                text.pop_back();
            for (int j = i + 1; !text.empty() && w[j] && text.size() + 1 + strlen(w[j]) < BUF_NAME_CAP; j++)
                text += std::string(" ") + w[j];
            if (!text.empty())
                buf_copy(f.match_text, BUF_NAME, text.c_str());
        }
        break;
    }
    chanlist_clamp_filters(nullptr);
    chanlist_send_request(own_match, conn);
    return 1;
}

// Selector 0 works on the full name, any other on the email address. Without text nothing is
// changed or saved, and the current value is shown if cmd->show is set.
int cmd_fullname(CommandContext *cmd)
{
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn)
        return chancmd_error(cmd, 12);
    char text[BUF_LINE];
    script_words_from(cmd->words, 1, text);
    if (text[0]) {
        if (cmd->selector == 0) {
            buf_copy(conn->full_name, text);
        } else {
            // An address has no spaces, so words after the first are dropped; a full name keeps
            // them all.
            text_first_word(text);
            buf_copy(conn->email, text);
        }
        conn_copy_identity(1, conn);
        settings_save_user(1, conn);
    }
    if (cmd->show) {
        char line[BUF_LINE];
        if (cmd->selector == 0)
            chan_format(line, sizeof line, CHANCMD_MSG_FULLNAME, conn->full_name);
        else
            chan_format(line, sizeof line, CHANCMD_MSG_EMAIL, conn->email);
        chancmd_info(cmd->window, line);
    }
    return 1;
}

// Reads switches, an optional channel, the target, an optional mask type and the kick reason, then
// builds the mask. A nick whose address is unknown goes to the userhost queue; otherwise the MODE
// line goes out here, followed by kick and timer.
int cmd_ban(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn_is_connected(conn))
        return chancmd_error(cmd, 12);
    if (!w[1])
        return chancmd_error(cmd, 0);
    int i = 1, kick = 0, remove = 0, seconds = 0;
    if (w[1][0] == '-') {
        for (const char *s = w[1] + 1; *s; s++) {
            switch (tolower((unsigned char)*s)) {
            case 'k': kick = 1; break;
            case 'r': remove = 1; break;
            case 'u':
                // Digits after u are the seconds: "-ku30" kicks and sets 30, a bare "-u" sets 60
                // and "-u0" is raised to 1. The loop stops on the last digit, so letters after the
                // number, as in "-u30k", are still read.
                if (s[1] >= '0' && s[1] <= '9') {
                    long long v = chancmd_number(s + 1);
                    while (s[1] >= '0' && s[1] <= '9')
                        s++;
                    seconds = v < 1 ? 1 : (int)v;
                } else {
                    seconds = 60;
                }
                break;
            default: break;
            }
        }
        i = 2;
    }
    // The channel word is consumed only if it is a channel name; otherwise the command's own
    // window is used. The test below covers both cases, including a name without a window.
    Window *chan;
    if (w[i] && irc_is_channel_name(w[i], conn))
        chan = win_find_by_name(w[i++], conn);
    else
        chan = win_find_by_hwnd(cmd->window);
    if (!chancmd_channel_window(chan, conn))
        return chancmd_error(cmd, 3);
    if (!w[i])
        return chancmd_error(cmd, 0);
    char target[BUF_NAME];
    buf_copy(target, w[i++]);
    target[strcspn(target, "\r\n")] = 0;
    int type = 6;
    // A number right after the target is taken as the mask type, even if a reason was meant to
    // start with it: "/ban -k Bob 3 strikes" gives type 3 and the reason "strikes".
    if (w[i] && num_is_number(w[i]))
        type = (int)chancmd_number(w[i++]);
    char reason[BUF_LINE];
    reason[0] = 0;
    if (kick)
        script_words_from(w, i, reason);
    char channel[BUF_NAME];
    // Copied because the kick and the timer still need the name after the MODE line, when the
    // window may no longer exist.
    buf_copy(channel, chan->name);
    char mask[BUF_PATH];
    // One of these characters marks the target as an address rather than a nick. If the completed
    // address holds a *, it is used as the mask unchanged, and the type has no effect.
    if (strpbrk(target, "@!.")) {
        buf_copy(mask, target);
        mask_complete_address(mask);
        if (!strchr(mask, '*'))
            mask_from_address(mask, type, conn);
    } else {
        if (!ial_get_address(target, mask, conn)) {
            // The ban waits for the server to tell the address.
            return irc_queue_userhost(target, reason, nullptr, channel, type, seconds, cmd->window, kick,
                                      remove ? 8 : 2, cmd->send_class, cmd->show)
                       ? 1
                       : 0;
        }
        mask_from_address(mask, type, conn);
    }
    // Once the mask is known, removal is a single line; -k and -u are not looked at.
    if (remove)
        return script_send_line(w[0], conn, cmd->send_class, "MODE %s -b %s", channel, mask);
    if (!script_send_line(w[0], conn, cmd->send_class, "MODE %s +b %s", channel, mask))
        return 0;
    // The ban never went out when the link was lost: no kick, no removal timer.
    if (!conn_can_send(conn))
        return 1;
    if (kick && !script_send_line(w[0], conn, cmd->send_class, "KICK %s %s :%s", channel, target, reason))
        return 0;
    if (seconds > 0 && conn_is_valid(conn)) {
        // An earlier timer for the same mask is taken out first, so that a repeated ban runs for
        // its new time.
        ban_timer_remove(channel, mask, conn);
        ban_timer_add(channel, mask, seconds, conn);
    }
    return 1;
}

// Takes a delay, an optional channel and a nick, and queues the op or voice for later instead of
// sending it at once.
int cmd_pop(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn_is_connected(conn))
        return chancmd_error(cmd, 12);
    if (!w[1] || !isdigit((unsigned char)w[1][0]) || !w[2])
        return chancmd_error(cmd, 0);
    long long delay = chancmd_number(w[1]);
    if (delay < 0)
        delay = 1;
    // Limited before the cast to int: "/pop 60 Bob" queues with 15, while 0 stays 0.
    if (delay > 15)
        delay = 15;
    Window *chan;
    const char *nick;
    if (irc_is_channel_name(w[2], conn)) {
        chan = chancmd_named_channel(w[2], conn);
        nick = w[3];
    } else {
        chan = chancmd_channel_window(win_find_by_hwnd(cmd->window), conn);
        nick = w[2];
    }
    // Catches a named channel without a window here and a channel given with no nick after it.
    if (!chan || !nick)
        return chancmd_error(cmd, 0);
    char who[BUF_NAME];
    buf_copy(who, nick);
    who[strcspn(who, "\r\n")] = 0;
    const int voice = cmd->selector == 1;
    // Voice asks for level 2 and op for level 0, so the test depends on which command was run.
    if (irc_nick_has_level(conn_nick(conn), chan, voice ? 2 : 0)) {
        irc_autoop_queue_add((int)delay, chan->name, who, voice, conn);
        return 1;
    }
    // Not an operator here: an error of the run, reported where the run reports its errors,
    // and the run goes on.
    char text[BUF_LINE];
    chan_format(text, sizeof text, CHANCMD_MSG_NOT_OP, chan->name);
    script_report_command_error(nullptr, text, nullptr, 6);
    return 1;
}

// Clears the nick list entries marked by a nonzero num5 from each channel of the connection, then
// refreshes the window title.
int cmd_updatenl(CommandContext *cmd)
{
    ServerConnection *conn = chancmd_conn(cmd);
    if (!conn)
        return 1;
    std::vector<Window *> channels;
    for (Window *w = win_list; w; w = w->next)
        if (chancmd_channel_window(w, conn))
            channels.push_back(w);
    char scratch[BUF_LINE];
    for (Window *w : channels) {
        if (!win_is_live_record(w) || !conn_is_valid(conn))
            continue;
        // The names are copied out first because nicklist_update removes lines from the very list
        // being walked.
        std::vector<std::pair<std::string, int>> departed;
        for (TextLine *t = w->nickList; t; t = t->next)
            if (t->num5)
                departed.emplace_back(t->text, (int)t->num5);
        for (const auto &d : departed) {
            if (!win_is_live_record(w))
                break;
            nicklist_update(d.first.c_str(), w, NICK_REMOVE, 0);
            // A mark of 2 passes this window along; other marks pass null.
            ial_remove_nick(d.second == 2 ? w : nullptr, d.first.c_str(), scratch, 0, conn);
        }
        // Runs for each channel still open, even when no name was removed from it.
        if (win_is_live_record(w))
            irc_update_window_title(w, nullptr);
    }
    return 1;
}
