// Who is on which channel: JOIN, PART, KICK, QUIT and NICK, for the own nick and others.
#include <cstdio>
#include <cstring>

#include "core/sysutil.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "dialogs/services.h"
#include "display/ansi.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/tabcomp.h"
#include "irc/banlist.h"
#include "irc/channel.h"
#include "irc/conn_settings.h"
#include "irc/helpers.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// " (text^O)" for a non-empty message, appended to out.
void memb_append_reason(char *out, int size, const char *text)
{
    // Callers can pass an optional reason without testing it: null or empty text leaves out as it
    // was.
    if (!text || !*text)
        return;
    size_t n = strlen(out);
    // The new text starts on the old terminator and gets only the room left. With size 100 and 10
    // characters already in out, at most 89 more fit before the terminator, so a long reason is
    // cut and not written past the end. out must hold a terminated string on entry.
    snprintf(out + n, (size_t)size - n, " (%s%c)", text, CODE_PLAIN);
}

// Builds one protocol line from a fixed format with one or two %s. Formats with a single %s leave
// b at its default, since printf ignores surplus arguments. Words from the network go in only as
// arguments, never as the format.
void memb_send(ServerConnection *conn, const char *format, const char *a, const char *b = nullptr)
{
    char out[BUF_LINE];
    snprintf(out, sizeof out, format, a, b);
    irc_send_line(out, 0, conn);
}

// A nick seen on or gone from IRC, for the notify list: 0 when the connection went meanwhile
// (the list's own handling may run script).
int memb_presence(const char *nick, const char *address, int online, ServerConnection *conn)
{
    notify_set_presence(nick, address, 0, online, online, 0, conn);
    // A 0 tells the caller to return at once without reading conn again. Window pointers found
    // before the call are no longer reliable either, so the handlers look the window up
    // afterwards.
    return conn_is_valid(conn);
}

// Speech and a tip of an event shown in the channel window (target 0) or the status window.
void memb_offer(ServerLine *line, int kind, Window *w, int target, ServerConnection *conn)
{
    // w is dereferenced when target is 0, so it must be a live window then. With another target it
    // is only passed along, and the status window's handle is used.
    irc_speak_and_tip(line, kind, w, target == 0 ? w->hwnd : conn->status_window, conn);
}

// Prints to the channel window for target 0 and to the status window for target 1; any other value
// prints nothing. The print options are reset first, as before the other prints in these handlers,
// so that settings from an earlier line don't carry over.
void memb_print(Window *w, int target, ServerConnection *conn, const char *text, int colour)
{
    irc_print_opts_default();
    if (target == 0 && w)
        irc_seam()->print_line(w->hwnd, text, colour_ref(colour));
    else if (target == 1)
        irc_seam()->print_line(conn->status_window, text, colour_ref(colour));
}

// Runs a step for every channel window of the connection (and its query-family windows
// when asked). The steps print and change nick lists but run no script, so the window list
// holds still during the walk.
template <typename Step>
void memb_each_window(ServerConnection *conn, int with_queries, Step step)
{
    // The next pointer is read after the step has run, so a step must not free or close the window
    // it is given.
    for (Window *w = win_list; w; w = w->next)
        if (w->connection == conn && (w->kind == WIN_KIND_CHANNEL || (with_queries && w->kind == WIN_KIND_QUERY)))
            step(w);
}

// Empties a window's nick list, keeping the list box in step.
void memb_clear_nicks(Window *w)
{
    while (w->nickList) {
        char nick[BUF_NAME];
        // Removal works by name, and the name is held by the entry being removed, so it is copied
        // out first.
        buf_copy(nick, w->nickList->text);
        // A 0 means the nick was not removed. The head of the list would then stay the same and
        // the loop would never end, so the rest of the list is freed in one go instead.
        if (!nicklist_update(nick, w, NICK_REMOVE, 0)) {
            nicklist_free_all(w);
            break;
        }
    }
}

// Handles our own JOIN in one of two ways. An existing channel window (w not null) is reused, and
// goes through the whole join sequence only if it was waiting for a join. Otherwise a new window
// is created. Script may run at several points, so the connection and window are tested again
// after each.
void memb_own_join(ServerLine *line, Window *w, ServerConnection *conn)
{
    char **words = line->words;
    const char *channel = words[2];
    char scratch[BUF_LINE];
    if (w) {
        buf_copy(w->joinNetwork, conn->network);
        w->namesExpected = 1;
    }
    // The prefix of our own JOIN shows the user and host the server knows us by, so it is kept on
    // the connection.
    if (line->user_host)
        buf_copy(conn->own_user_host, line->user_host);
    // The server has already put us on the channel when this line arrives. A channel refused here
    // is therefore left again with PART, after closing any window it had.
    if (!irc_is_channel_name(channel, conn) || !lock_channel_allowed(channel, 1, conn)) {
        if (w)
            irc_close_window_quietly(w);
        memb_send(conn, "PART %s\n", channel);
        return;
    }
    int halted = 0;
    if (w) {
        int show = irc_join_show_take(channel, conn);
        // Bans and nick colours left from an earlier stay may no longer hold, so they are dropped
        // before the list fills again.
        banlist_free_all(w);
        nicklist_clear_item_colours(w);
        // A window that waited for this join (the automatic one, or after a kick or a refused
        // join) comes forward, unless the join asked to open minimised or maximised.
        if (!show && (w->channelState == 3 || w->partPending)) {
            irc_seam()->activate_window(w->hwnd, 0);
            if (!conn_is_valid(conn) || !win_is_live_record(w))
                return;
        }
        w->kicked = 0;
        // Only a window marked as waiting gets the mode request, events and join text. For a
        // window with both fields at 0, a JOIN just refreshes nick colours and title. Both marks
        // are cleared before the events fire, so script sees the window as joined.
        if (w->channelState || w->partPending) {
            w->channelState = 0;
            w->partPending = 0;
            if (!show && irc_seam()->program_active() && win_get_active_hwnd() == w->hwnd)
                irc_seam()->focus_edit(w);
            ial_prune_window_nicks(w, scratch);
            nicklist_update(conn_nick(conn), w, NICK_ADD, 1);
            if (line->user_host)
                ial_update_from_prefix(conn_nick(conn), line->user_host, scratch, 0, conn);
            // Channels starting with '+' have no modes on IRC, so none are asked for. For the
            // others modeReplies goes up by one for each query sent, before it is sent.
            if (channel[0] != '+') {
                w->modeReplies++;
                memb_send(conn, "MODE %s\n", channel);
            }
            // The firings may close the window or end the connection: both are looked up
            // again after each, the window by its id too.
            const int wid = w->id;
            // The record test comes first so that the id is never read from a freed window. The id
            // then tells this window from a new one that happens to use the same address.
            auto live = [&] { return win_is_live_record(w) && w->id == wid; };
            // The argument 1 marks the phase before display, and 0 the one after it. Script can
            // set halted in the first phase, which drops the sound, tip and text, but the second
            // phase fires all the same.
            chan_fire(conn, w, line, "JOIN", 32, 1, &halted);
            if (!conn_is_valid(conn))
                return;
            if (!halted && live()) {
                irc_seam()->event_sound(option_get(OPT_JOIN_SOUND), 9, conn);
                if (!conn_is_valid(conn) || !live())
                    return;
                memb_offer(line, 10, w, 0, conn);
                if (!conn_is_valid(conn) || !live())
                    return;
                char text[BUF_LINE];
                chan_format(text, sizeof text, 3503, channel);
                irc_print_opts_default();
                irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_JOIN));
            }
            if (!conn_is_valid(conn))
                return;
            // If the window has gone by now, the event still fires, with a null window.
            chan_fire(conn, live() ? w : nullptr, line, "JOIN", 32, 0, &halted);
            if (!conn_is_valid(conn))
                return;
            if (!live())
                w = nullptr;
        }
        nicklist_recolour_nick(conn_nick(conn));
        irc_update_window_title(w, line);
        return;
    }
    // Only reached when no window exists yet: a name over 256 characters gets no window, and the
    // channel is left again.
    if (strlen(channel) > 256) {
        memb_send(conn, "PART %s\n", channel);
        return;
    }
    // Creating the window can end the connection, so conn is tested before w. A null w on a live
    // connection means that no window could be made, and we leave the channel instead of staying
    // on it unseen.
    w = irc_create_window(channel, WIN_KIND_CHANNEL, 0, conn);
    if (!conn_is_valid(conn))
        return;
    if (!w) {
        memb_send(conn, "PART %s\n", channel);
        return;
    }
    buf_copy(w->joinNetwork, conn->network);
    w->ialState = 2;
    w->namesExpected = 1;
    if (channel[0] != '+') {
        w->modeReplies++;
        memb_send(conn, "MODE %s\n", channel);
    }
    // Our own nick goes on the list before the events fire, so that script already finds us on the
    // channel.
    nicklist_update(conn_nick(conn), w, NICK_ADD, 1);
    if (line->user_host)
        ial_update_from_prefix(conn_nick(conn), line->user_host, scratch, 0, conn);
    const int wid = w->id;
    auto live = [&] { return win_is_live_record(w) && w->id == wid; };
    chan_fire(conn, w, line, "JOIN", 32, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted && live()) {
        irc_seam()->event_sound(option_get(OPT_JOIN_SOUND), 9, conn);
        if (!conn_is_valid(conn) || !live())
            return;
        // A new window is offered as kind 9 with text 3504, a reused one as kind 10 with text
        // 3503. Otherwise the display steps are the same in both branches.
        memb_offer(line, 9, w, 0, conn);
        if (!conn_is_valid(conn) || !live())
            return;
        char text[BUF_LINE];
        chan_format(text, sizeof text, 3504, channel);
        irc_print_opts_default();
        irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_JOIN));
    }
    if (!conn_is_valid(conn))
        return;
    chan_fire(conn, live() ? w : nullptr, line, "JOIN", 32, 0, &halted);
    if (!conn_is_valid(conn))
        return;
    nicklist_recolour_nick(conn_nick(conn));
    if (live())
        irc_update_window_title(w, line);
}

// Handles another user's JOIN. w must be a live channel window; irc_on_join drops the line when
// there is none. The nick is listed and any automatic op or voice queued before the first event,
// so halting the event does not undo them.
void memb_other_join(ServerLine *line, Window *w, ServerConnection *conn)
{
    char **words = line->words;
    const char *nick = words[0];
    char scratch[BUF_LINE];
    buf_copy(w->joinNetwork, conn->network);
    nicklist_update(nick, w, NICK_ADD, 1);
    if (line->user_host) {
        char address[BUF_LINE];
        // The list lookups match against a full address, so the nick is joined to the host part:
        // nick "ann" with "a@host" gives "ann!a@host".
        snprintf(address, sizeof address, "%s!%s", nick, line->user_host);
        int delay = option_get(OPT_DELAY_AUTO_OP) ? 7 : 0;
        // Op is tried first and voice only if op fails one of its tests, so a nick on both lists
        // is queued once. If we lack the level needed to give op, the voice test can still
        // succeed. The fourth queue argument is 0 for op and 1 for voice.
        if (option_get(OPT_AUTO_OP_ON) && irc_nick_has_level(conn_nick(conn), w, 0) &&
            aop_find_entry_for_channel(address, w->name, nullptr, conn))
            irc_autoop_queue_add(delay, w->name, nick, 0, conn);
        else if (option_get(OPT_AUTO_VOICE_ON) && irc_nick_has_level(conn_nick(conn), w, 2) &&
                 avoice_find_entry_for_channel(address, w->name, nullptr, conn))
            irc_autoop_queue_add(delay, w->name, nick, 1, conn);
        ial_update_from_prefix(nick, line->user_host, scratch, 0, conn);
    }
    int halted = 0;
    chan_fire(conn, w, line, "JOIN", 32, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    // A window the pre-phase closed shows nothing, but the post-phase still fires.
    if (!win_is_live_record(w)) {
        chan_fire(conn, nullptr, line, "JOIN", 32, 0, &halted);
        return;
    }
    // A negative target means the event is not shown at all.
    int target = chan_display_target(w, 0);
    if (!halted && target >= 0) {
        char text[BUF_LINE];
        int with_address = option_get(OPT_SHOW_ADDRESSES) && line->user_host;
        const char *uh = line->user_host ? line->user_host : "";
        // The argument order has to match each string. Strings 3509 and 3510, used for the status
        // window, take the channel name first; the others take the nick first.
        if (option_get(OPT_JOIN_PART_QUIT_SWITCH)) {
            if (target == 0)
                with_address ? chan_format(text, sizeof text, 3507, nick, uh, w->name)
                             : chan_format(text, sizeof text, 3508, nick, w->name);
            else
                with_address ? chan_format(text, sizeof text, 3509, w->name, nick, uh)
                             : chan_format(text, sizeof text, 3510, w->name, nick);
        } else {
            with_address ? chan_format(text, sizeof text, 3505, nick, uh, w->name)
                         : chan_format(text, sizeof text, 3506, nick, w->name);
        }
        memb_offer(line, 11, w, target, conn);
        memb_print(w, target, conn, text, COLOUR_JOIN);
    }
    chan_fire(conn, w, line, "JOIN", 32, 0, &halted);
    if (!conn_is_valid(conn))
        return;
    nicklist_recolour_nick(nick);
    if (win_is_live_record(w))
        irc_update_window_title(w, line);
}

}  // namespace

void irc_on_join(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    // A JOIN that names no channel is ignored: nothing is sent and no window opens.
    if (!conn_is_valid(conn) || !words[1] || !words[2] || !words[2][0])
        return;
    // Some servers append the modes a user gets on joining, after a character 7: "#chan", 7, "o".
    // The word is cut there in place, so the window lookup and the events all see the bare
    // "#chan".
    if (char *bell = strchr(words[2], 7))
        *bell = 0;
    if (!memb_presence(words[0], line->user_host, 1, conn))
        return;
    Window *w = win_find_by_name(words[2], conn);
    // A window of another kind with this name is treated as no window, so it is never filled as a
    // channel.
    if (w && w->kind != WIN_KIND_CHANNEL)
        w = nullptr;
    irc_autoop_queue_due(words[0], conn);
    if (text_equal_nocase(words[0], conn_nick(conn)))
        memb_own_join(line, w, conn);
    else if (w)
        memb_other_join(line, w, conn);
}

void irc_on_part(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    // This lookup only tests that a window exists. Its result is not kept because the presence
    // call below may run script that closes the window; the lookup after that call is the one that
    // counts.
    if (!conn_is_valid(conn) || !words[1] || !words[2] || !win_find_by_name(words[2], conn))
        return;
    if (!memb_presence(words[0], line->user_host, 1, conn))
        return;
    Window *w = win_find_by_name(words[2], conn);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    const char *nick = words[0];
    char scratch[BUF_LINE];
    irc_autoop_queue_due(nick, conn);
    irc_convert_word(line, 3);
    int halted = 0;
    if (!text_equal_nocase(nick, conn_nick(conn))) {
        // The nick is only marked as leaving here and stays on the list while the events and the
        // display run. It is taken off after the second phase, so script can still find it.
        nicklist_update(nick, w, NICK_DEPART, 1);
        chan_fire(conn, nullptr, line, "PART", 47, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        // A window the pre-phase closed shows nothing, but the post-phase still fires.
        if (!win_is_live_record(w)) {
            chan_fire(conn, nullptr, line, "PART", 47, 0, &halted);
            return;
        }
        int target = chan_display_target(w, 1);
        if (!halted && target >= 0) {
            char text[BUF_LINE];
            const char *shown = nicklist_decorate_nick(w, 2, nick, conn);
            char decorated[BUF_NAME + 8];
            buf_copy(decorated, shown);
            int with_address = option_get(OPT_SHOW_ADDRESSES) && line->user_host;
            const char *uh = line->user_host ? line->user_host : "";
            if (option_get(OPT_JOIN_PART_QUIT_SWITCH)) {
                if (target == 0)
                    with_address ? chan_format(text, sizeof text, 3525, decorated, uh, w->name)
                                 : chan_format(text, sizeof text, 3526, decorated, w->name);
                else
                    with_address ? chan_format(text, sizeof text, 3527, w->name, decorated, uh)
                                 : chan_format(text, sizeof text, 3528, w->name, decorated);
            } else {
                with_address ? chan_format(text, sizeof text, 3523, decorated, uh, w->name)
                             : chan_format(text, sizeof text, 3524, decorated, w->name);
            }
            // The message starts at word 3 and may be several words long, so they are joined
            // before being added. An empty first word adds no brackets.
            if (words[3] && words[3][0]) {
                char tail[BUF_LINE];
                tail[0] = 0;
                script_join_words(3, tail, words);
                memb_append_reason(text, sizeof text, tail);
            }
            memb_offer(line, 13, w, target, conn);
            memb_print(w, target, conn, text, COLOUR_PART);
        }
        chan_fire(conn, nullptr, line, "PART", 47, 0, &halted);
        if (!conn_is_valid(conn) || !win_is_live_record(w))
            return;
        nicklist_update(nick, w, NICK_REMOVE, 0);
        ial_remove_nick(nullptr, nick, scratch, 0, conn);
        irc_update_window_title(w, line);
        return;
    }
    // Our own PART marks the nick with 2, where another user's gets 1.
    nicklist_update(nick, w, NICK_DEPART, 2);
    chan_fire(conn, nullptr, line, "PART", 47, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    // Our own part prints no text, it only gives a sound and a tip. The sound may run script, so
    // the window is tested again before the tip.
    if (!halted) {
        irc_seam()->event_sound(option_get(OPT_PART_SOUND), 10, conn);
        if (!conn_is_valid(conn))
            return;
        if (win_is_live_record(w))
            memb_offer(line, 12, w, 0, conn);
    }
    chan_fire(conn, nullptr, line, "PART", 47, 0, &halted);
    if (!conn_is_valid(conn) || !win_is_live_record(w))
        return;
    nicklist_update(nick, w, NICK_REMOVE, 0);
    // This call can also cost us the window, so it is tested once more before its fields are read.
    ial_remove_nick(w, nick, scratch, 0, conn);
    if (!win_is_live_record(w))
        return;
    // These fields are read after the last event, so they include what script did meanwhile. The
    // window closes only if no close is under way and it is not waiting for a join. With
    // channelState at 1, for example, it stays open and is merely emptied.
    if (w->closeState == 0 && !w->channelState && !w->partPending) {
        irc_close_window_quietly(w);
        return;
    }
    w->ialState = 0;
    memb_clear_nicks(w);
    irc_update_window_title(w, line);
}

void irc_on_kick(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2] || !words[3] || !win_find_by_name(words[2], conn))
        return;
    if (!memb_presence(words[0], line->user_host, 1, conn))
        return;
    Window *w = win_find_by_name(words[2], conn);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    // Cut in place, so the events below see the same shortened nick as the rest of this handler.
    if (strlen(words[3]) > 256)
        words[3][256] = 0;
    const char *kicker = words[0];
    const char *kicked = words[3];
    // This points at the connection's own nick buffer, the one irc_on_nick writes to, and not at a
    // copy. It must not be read once conn_is_valid has returned 0.
    const char *own = conn_nick(conn);
    char scratch[BUF_LINE];
    char tail[BUF_LINE];
    tail[0] = 0;
    irc_autoop_queue_due(kicked, conn);
    irc_convert_word(line, 4);
    if (words[4]) {
        tail[0] = 0;
        script_join_words(4, tail, words);
    }
    int halted = 0;
    if (!text_equal_nocase(kicked, own)) {
        nicklist_update(kicked, w, NICK_DEPART, 1);
        // Kicks back whoever kicked a protected nick. It needs us to hold op, and it leaves out
        // kicks done by ourselves and users who kicked themselves. It is sent before the first
        // event, so halting that event does not stop it.
        if (option_get(OPT_PROTECT_ON) && !text_equal_nocase(kicker, own) && !text_equal_nocase(kicker, kicked) &&
            irc_nick_has_level(own, w, 0) && protect_find_entry_for_channel(kicked, w->name, nullptr, conn))
            memb_send(conn, "KICK %s %s\n", w->name, kicker);
        // The kicker's address is recorded only if that nick is on the channel's list, as a kick
        // can also come from a server or from someone outside the channel.
        if (line->user_host && !text_equal_nocase(kicker, kicked) && nicklist_update(kicker, w, NICK_QUERY, 0))
            ial_update_from_prefix(kicker, line->user_host, scratch, 0, conn);
        chan_fire(conn, nullptr, line, "KICK", 35, 1, &halted);
        // Unlike for JOIN and PART, a window closed during the first phase ends the handling here,
        // with no second phase.
        if (!conn_is_valid(conn) || !win_is_live_record(w))
            return;
        int target = chan_display_target(w, 7);
        if (!halted && target >= 0) {
            char text[BUF_LINE];
            chan_format(text, sizeof text, 3514, kicked, kicker);
            memb_append_reason(text, sizeof text, tail);
            memb_offer(line, 15, w, target, conn);
            memb_print(w, target, conn, text, COLOUR_KICK);
        }
        chan_fire(conn, nullptr, line, "KICK", 35, 0, &halted);
        if (!conn_is_valid(conn) || !win_is_live_record(w))
            return;
        nicklist_update(kicked, w, NICK_REMOVE, 0);
        ial_remove_nick(nullptr, kicked, scratch, 0, conn);
        irc_update_window_title(w, line);
        return;
    }

    // Not in the channel any more: the window may stay, but a /part or a close sends nothing.
    w->partPending = 1;
    // The kicked mark stays until memb_own_join clears it. With partPending set above, our next
    // JOIN treats this window as waiting and runs the full join sequence in it.
    w->kicked = 1;
    // We have lost sight of the whole channel, so all nicks on the list are marked, not just our
    // own.
    for (TextLine *t = w->nickList; t; t = t->next)
        t->num5 = 2;
    int close_it = 0;
    char channel[BUF_NAME];
    // The status line below still needs the name after script may have closed the window, so it is
    // copied while w is known to be live.
    buf_copy(channel, w->name);
    char text[BUF_LINE];
    // One of three outcomes: rejoin, keep the window, or close it. Kicking ourselves never
    // rejoins; it falls through to the other two.
    if (option_get(OPT_KICK_SWITCH) && !text_equal_nocase(kicker, own)) {
        // Marks the window as waiting before the join is sent, so that the reply finds it in that
        // state.
        w->channelState = 1;
        // Channel and key come from the network: they are arguments, never script text.
        char args[BUF_LINE];
        irc_join_arguments(args, w->name, w->key);
        irc_seam()->run_command(conn->status_window, "/join $1-", args, conn);
        if (!conn_is_valid(conn))
            return;
        chan_fire(conn, nullptr, line, "KICK", 35, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(w)) {
            chan_format(text, sizeof text, 3511, kicker);
            memb_append_reason(text, sizeof text, tail);
            irc_print_opts_default();
            irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_KICK));
            chan_format(text, sizeof text, 3513, channel);
            irc_print_opts_default();
            irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_INFO));
        }
    } else if (option_get(OPT_KEEP_CHANNEL_WINDOWS)) {
        chan_fire(conn, nullptr, line, "KICK", 35, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(w)) {
            chan_format(text, sizeof text, 3512, channel, kicker);
            memb_append_reason(text, sizeof text, tail);
            irc_print_opts_default();
            irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_KICK));
        }
    } else {
        chan_fire(conn, nullptr, line, "KICK", 35, 1, &halted);
        if (!conn_is_valid(conn))
            return;
        if (!halted && win_is_live_record(w)) {
            chan_format(text, sizeof text, 3511, kicker);
            memb_append_reason(text, sizeof text, tail);
            irc_print_opts_default();
            irc_seam()->add_line(w->hwnd, text, colour_ref(COLOUR_KICK));
            // The close is only noted here and done after the second phase, so the window is still
            // there for the events. A closeState other than 0 means that a close is already under
            // way.
            close_it = w->closeState == 0;
        }
        // Halting the event hides the text but does not keep the window open.
        if (halted && win_is_live_record(w))
            close_it = w->closeState == 0;
    }
    // Unless halted, our own kick is also shown in the status window, whatever became of the
    // channel window. w may be gone by now, so null is passed for it and the text uses the copied
    // name.
    if (!halted) {
        irc_seam()->event_sound(option_get(OPT_KICK_SOUND), 11, conn);
        if (!conn_is_valid(conn))
            return;
        irc_speak_and_tip(line, 14, win_is_live_record(w) ? w : nullptr, conn->status_window, conn);
        chan_format(text, sizeof text, 3512, channel, kicker);
        memb_append_reason(text, sizeof text, tail);
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_KICK));
    }
    chan_fire(conn, nullptr, line, "KICK", 35, 0, &halted);
    if (!conn_is_valid(conn))
        return;
    if (close_it && win_is_live_record(w)) {
        irc_close_window_quietly(w);
        return;
    }
    if (win_is_live_record(w)) {
        // Our own entry is dropped first. That call may take the window with it, hence the second
        // test before the list is emptied.
        ial_remove_nick(w, own, scratch, 0, conn);
        if (win_is_live_record(w)) {
            memb_clear_nicks(w);
            irc_update_window_title(w, line);
        }
    }
}

void irc_on_quit(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1])
        return;
    const char *nick = words[0];
    char scratch[BUF_LINE];
    if (!memb_presence(nick, nullptr, 0, conn))
        return;
    irc_autoop_queue_due(nick, conn);
    tabcomp_remove_target(nick, conn);
    int own = text_equal_nocase(nick, conn_nick(conn));
    irc_convert_word(line, 2);
    char tail[BUF_LINE];
    tail[0] = 0;
    script_join_words(2, tail, words);
    // The nick is marked on all channels before the event fires but stays listed, which the
    // NICK_QUERY below relies on to find the channels it was on.
    memb_each_window(conn, 0, [nick](Window *w) { nicklist_update(nick, w, NICK_DEPART, 1); });
    int halted = 0;
    chan_fire(conn, nullptr, line, "QUIT", 51, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    int on_any = 0, to_status = 0;
    int with_address = option_get(OPT_SHOW_ADDRESSES) && line->user_host && line->user_host[0];
    // Once a QUIT, and never for the own nick.
    int offered = own;
    if (!halted) {
        memb_each_window(conn, 0, [&](Window *w) {
            if (!nicklist_update(nick, w, NICK_QUERY, 0))
                return;
            // Set before the target is looked at, so a channel that hides quits still counts as
            // one the nick was on.
            on_any = 1;
            int target = chan_display_target(w, 2);
            // Target 0 is the channel only, 1 the status window only and 2 both; a negative value
            // is neither.
            if (target == 1 || target == 2)
                to_status = 1;
            if (target != 0 && target != 2)
                return;
            char decorated[BUF_NAME + 8];
            buf_copy(decorated, nicklist_decorate_nick(w, 2, nick, conn));
            char text[BUF_LINE];
            if (option_get(OPT_JOIN_PART_QUIT_SWITCH)) {
                chan_format(text, sizeof text, 3532, decorated);
                if (with_address)
                    memb_append_reason(text, sizeof text, line->user_host);
            } else if (with_address) {
                chan_format(text, sizeof text, 3533, decorated, line->user_host);
            } else {
                chan_format(text, sizeof text, 3531, decorated);
            }
            memb_append_reason(text, sizeof text, tail);
            // For another user on three channels offered goes 0, 1, 2, so only the first window
            // shown makes the offer. For our own nick it starts at 1 and the test never succeeds.
            if (!offered++)
                memb_offer(line, 39, w, 0, conn);
            irc_print_opts_default();
            irc_seam()->print_line(w->hwnd, text, colour_ref(COLOUR_QUIT));
        });
        // One status line at most, however many channels ask for it. It is printed for our own
        // quit, if a channel sends quits there, or if the nick was on none of our channels. A nick
        // on two channels that both have target 0 gets none.
        if (own || to_status || !on_any) {
            char text[BUF_LINE];
            if (line->user_host && line->user_host[0])
                chan_format(text, sizeof text, 3533, nick, line->user_host);
            else
                chan_format(text, sizeof text, 3531, nick);
            memb_append_reason(text, sizeof text, tail);
            if (!offered++)
                irc_speak_and_tip(line, 39, nullptr, conn->status_window, conn);
            irc_print_opts_default();
            irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_QUIT));
        }
    }
    chan_fire(conn, nullptr, line, "QUIT", 51, 0, &halted);
    if (!conn_is_valid(conn))
        return;
    // Now that the last event is over the nick really leaves the lists. Titles are redone only for
    // windows that had it.
    memb_each_window(conn, 0, [nick, line](Window *w) {
        if (nicklist_update(nick, w, NICK_REMOVE, 0))
            irc_update_window_title(w, line);
    });
    ial_remove_nick(nullptr, nick, scratch, 1, conn);
}

void irc_on_nick(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **words = line->words;
    if (!conn_is_valid(conn) || !words[1] || !words[2])
        return;
    if (strlen(words[2]) > 256)
        words[2][256] = 0;
    char old_nick[BUF_NAME], new_nick[BUF_NAME];
    buf_copy(old_nick, words[0]);
    buf_copy(new_nick, words[2]);
    // A change such as "Bob" to "bob" is still the same nick, so it must not be reported as gone
    // further down.
    int case_only = text_equal_nocase(old_nick, new_nick);
    tabcomp_rename_target(old_nick, new_nick, conn);
    irc_autoop_queue_rename(old_nick, new_nick, conn);
    // Worked out now, because the connection's nick is overwritten later in this handler.
    int own = text_equal_nocase(old_nick, conn_nick(conn));
    char scratch[BUF_LINE];

    Window *query = nullptr;
    if (!case_only)
        query = win_find_by_name(new_nick, conn);
    // At most one query window is renamed. One already open under the new nick is preferred: if
    // "ann" becomes "bob" and both have queries, the "bob" window is used and the "ann" window
    // keeps its name. For a change of case only, the search goes straight to the old nick.
    if (query && query->kind == WIN_KIND_QUERY && query->subtype == 1) {
        buf_copy(query->name, new_nick);
        irc_update_window_title(query, nullptr);
    } else {
        query = win_find_by_name(old_nick, conn);
        if (query && query->kind == WIN_KIND_QUERY && query->subtype == 1) {
            buf_copy(query->name, new_nick);
            irc_update_window_title(query, line);
        }
    }

    int shares = 0;
    memb_each_window(conn, 0, [&](Window *w) {
        conn->nicklist_keep_selection = 2;
        // Removal returns 0 if the nick was not on this list. Otherwise the value is handed on to
        // the add, so what it says about the nick survives the change.
        int value = nicklist_update(old_nick, w, NICK_REMOVE, 0);
        if (value) {
            nicklist_update(new_nick, w, NICK_ADD, value);
            shares = 1;
        }
        conn->nicklist_keep_selection = 0;
    });
    // With the 1 flag the second argument is the new nick, not a user and host. This is done only
    // if the nick was on at least one of our channels.
    if (shares)
        ial_update_from_prefix(old_nick, new_nick, scratch, 1, conn);

    int halted = 0;
    chan_fire(conn, nullptr, line, "NICK", 40, 1, &halted);
    if (!conn_is_valid(conn))
        return;
    if (!halted) {
        char text[BUF_LINE];
        // Once a NICK; the own change is offered with the status window's line.
        int offered = 0;
        memb_each_window(conn, 0, [&](Window *w) {
            // The lists were renamed above, so the search is for the new nick. Only channels with
            // target 0 show the change.
            if (!nicklist_update(new_nick, w, NICK_QUERY, 0) || chan_display_target(w, 6) != 0)
                return;
            if (!own && !offered++)
                memb_offer(line, 17, w, 0, conn);
            chan_format(text, sizeof text, 3519, old_nick, new_nick);
            irc_print_opts_default();
            irc_seam()->print_line(w->hwnd, text, colour_ref(COLOUR_NICK));
        });
        if (own) {
            irc_speak_and_tip(line, 17, nullptr, conn->status_window, conn);
            chan_format(text, sizeof text, 3520, new_nick);
            irc_print_opts_default();
            irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_NICK));
        }
    }
    chan_fire(conn, nullptr, line, "NICK", 40, 0, &halted);
    if (!conn_is_valid(conn))
        return;
    // This comes after both events, so during them the connection still has the old nick.
    if (own) {
        // A pending choice from 0 to 2 is used once and then reset to -1. Without one, the index
        // follows the name: with nick "ann", alternative "ann_" and index 0, a change to "ann_"
        // gives index 1, and a change back gives 0. strcmp is used, so case has to match too. Any
        // other name leaves the index alone.
        if (conn->next_nick_index >= 0 && conn->next_nick_index <= 2) {
            conn->nick_index = conn->next_nick_index;
            conn->next_nick_index = -1;
        } else if (conn->nick_index == 0 && strcmp(new_nick, conn->nick) != 0 && strcmp(new_nick, conn->alt_nick) == 0) {
            conn->nick_index = 1;
        } else if (conn->nick_index == 1 && strcmp(new_nick, conn->alt_nick) != 0 && strcmp(new_nick, conn->nick) == 0) {
            conn->nick_index = 0;
        }
        buf_copy(conn_nick(conn), BUF_NAME, new_nick);
        // The saved names are brought up to date before the settings are written.
        buf_copy(conn->saved_nick, conn->nick);
        buf_copy(conn->saved_alt_nick, conn->alt_nick);
        buf_copy(conn->saved_third_nick, conn->third_nick);
        irc_update_status_title(conn);
        settings_save_user(2, conn);
    }
    // The old nick goes offline first, then the new one comes online. Either call may end the
    // connection, which stops the handler.
    if (!case_only && !memb_presence(old_nick, nullptr, 0, conn))
        return;
    if (!memb_presence(new_nick, line->user_host, 1, conn))
        return;
    nicklist_recolour_nick(new_nick);
    // Sorting can change which window comes first, so the head is assigned again. This has to stay
    // outside any walk of the list.
    win_list = window_list_sort(win_list);
    memb_each_window(conn, 1, [](Window *w) { irc_update_window_title(w, nullptr); });
}
