// Channel central: the list request and its countdown, and the lines the dialogs send.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/seam.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "display/nicklist.h"
#include "irc/banlist.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "win/window.h"

// Turns channel central's choices into server lines and decides when its dialog opens or
// refreshes. A pending request lives in the connection: the window it is for, the list kind, the
// collected entries, the countdown and the channel name whose list end is to be swallowed. The end
// of a list goes through chancentral_list_end, which either refreshes the open dialog or posts the
// message to open one, and chancentral_open then clears the request once the dialog has closed.
// The sending functions build TOPIC and MODE lines and check the connection again between lines.
HWND chancentral_dialog = nullptr;

void chancentral_set_ui(const ChanCentralUi *ui)
{
    seam_put(ui);
}

static const ChanCentralUi &chancentral_ui()
{
    return seam_in_force(chancentral_system_ui);
}

// Each call takes one off the wait, and a wait of 0 or less means there is nothing to expire. The
// call that finds 1 drops the request.
void chancentral_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || conn->chancentral_wait <= 0)
        return;
    // The request is forgotten; its pending name stays, so a late end is still swallowed.
    if (--conn->chancentral_wait == 0) {
        conn->chancentral_window = nullptr;
        list_free(&conn->chancentral_list);
        conn->chancentral_list_kind = 0;
    }
}

// An open dialog gets the list message directly and refills itself; with none open, a posted
// message asks for one to be opened.
static void chancentral_notify(ServerConnection *conn)
{
    if (chancentral_dialog)
        irc_seam()->window_message(chancentral_dialog, MSG_CHANCENTRAL_LIST, 0, (LPARAM)conn, 0);
    else
        irc_seam()->post(MSG_CHANCENTRAL_OPEN, (WPARAM)conn->id, (LPARAM)conn);
}

// Returns 1 when the end belongs to channel central and is used up here. A window must be the one
// requested; otherwise a name must match the pending name, which still works after the countdown
// has dropped the window. With neither, the pending name is cleared and the dialog is told, yet
// the result is 0.
int chancentral_list_end(Window *channel, const char *name, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    if (channel && channel == conn->chancentral_window) {
        conn->chancentral_quiet_channel[0] = 0;
        chancentral_notify(conn);
        return 1;
    }
    if (name) {
        if (!conn->chancentral_quiet_channel[0] || !text_equal_nocase(name, conn->chancentral_quiet_channel))
            return 0;
        conn->chancentral_quiet_channel[0] = 0;
        return 1;
    }
    if (!channel) {
        conn->chancentral_quiet_channel[0] = 0;
        chancentral_notify(conn);
    }
    return 0;
}

// Works on the window and kind already stored in the connection, so both must be set before the
// call. If the channel has gone, it beeps and closes the dialog.
void chancentral_request_list(HWND dialog, ServerConnection *conn)
{
    Window *channel = conn_is_valid(conn) ? conn->chancentral_window : nullptr;
    if (!channel || !win_is_live_record(channel)) {
        sound_error_beep(0);
        if (dialog)
            chancentral_ui().end(dialog, 0);
        return;
    }
    // The list buttons stay off until the reply arrives; filling the list turns them on again.
    if (dialog)
        chancentral_ui().list_buttons(dialog, 0);
    list_free(&conn->chancentral_list);
    buf_copy(conn->chancentral_quiet_channel, channel->name);
    static const char *const forms[3] = {"MODE %s +b", "MODE %s +e", "MODE %s +I"};
    int kind = conn->chancentral_list_kind;
    char line[BUF_LINE];
    // A kind outside 0 to 2 falls back to bans, which also keeps the index inside the table.
    snprintf(line, sizeof line, forms[kind >= 0 && kind <= 2 ? kind : 0], channel->name);
    irc_send_line(line, 0, conn);
}

void chancentral_open(ServerConnection *conn)
{
    if (chancentral_dialog || !conn_is_valid(conn))
        return;
    // Stops the countdown, so that chancentral_tick can't clear the window and list while the
    // dialog uses them.
    conn->chancentral_wait = 0;
    Window *channel = conn->chancentral_window;
    if (channel && win_is_live_record(channel) && channel->kind == WIN_KIND_CHANNEL)
        chancentral_ui().run(channel, conn);
    chancentral_dialog = nullptr;
    // The connection may have gone while the dialog was open, so it is checked again before its
    // fields are reset.
    if (!conn_is_valid(conn))
        return;
    conn->chancentral_window = nullptr;
    list_free(&conn->chancentral_list);
    conn->chancentral_wait = 0;
    conn->chancentral_list_kind = 0;
}

// The server's own limit wins over the network's name. A max_modes of 20 gives 15, one of 0 gives
// 3, and a network not named here gives 3 when no limit was seen.
int chancentral_modes_per_line(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 3;
    int n = 3;
    if (conn->modes_seen) {
        n = conn->max_modes;
    } else if (text_equal_nocase(conn->network, "efnet")) {
        n = 4;
    } else {
        static const char *const six[] = {"undernet", "dalnet", "starchat"};
        for (const char *name : six)
            if (text_equal_nocase(conn->network, name))
                n = 6;
    }
    if (n < 1)
        n = 3;
    if (n > 15)
        n = 15;
    conn->chancentral_modes_per_line = n;
    return n;
}

// Packs the masks into as few lines as the mode count and line length allow, and returns the
// number of lines sent. With 3 modes per line, masks a, b, c and d go out as "MODE #x -bbb a b c"
// and "MODE #x -b d", which returns 2.
int chancentral_send_removals(const char *channel, int kind, const TextLine *entries, ServerConnection *conn)
{
    if (!channel || !conn_is_valid(conn))
        return 0;
    const int per_line = chancentral_modes_per_line(conn);
    const char letter = "beI"[kind >= 0 && kind <= 2 ? kind : 0];
    char head[BUF_LINE], masks[BUF_LINE], line[BUF_LINE];
    snprintf(head, sizeof head, "MODE %s -", channel);
    const size_t head_base = strlen(head);
    masks[0] = 0;
    int count = 0, sent = 0;
    auto flush = [&]() {
        if (!count)
            return;
        snprintf(line, sizeof line, "%s %s", head, masks);
        irc_send_line(line, 0, conn);
        sent++;
        // Cuts back to "MODE #x -", so the next batch starts without the letters just sent.
        head[head_base] = 0;
        masks[0] = 0;
        count = 0;
    };
    for (const TextLine *e = entries; e; e = e->next) {
        if (!e->text)
            continue;
        char mask[BUF_LINE];
        buf_copy(mask, e->text);
        // An entry can carry more text after a tab; only the mask before it belongs in the line.
        mask[strcspn(mask, "\t")] = 0;
        if (!mask[0])
            continue;
        // The line with this mask added, and its LF, must stay within the protocol's limit.
        size_t with = strlen(head) + 1 + 1 + strlen(masks) + (count ? 1 : 0) + strlen(mask) + 1;
        // The sum counts the new letter, the space before the masks, a space between masks and the
        // LF. Testing count lets a single long mask go out on its own instead of flushing an empty
        // batch.
        if (count && with > (size_t)IRC_LINE_BYTES)
            flush();
        // The flush may have ended the connection; the lines sent so far are still reported.
        if (!conn_is_valid(conn))
            return sent;
        size_t h = strlen(head);
        // One letter is added per mask, so letters and parameters stay paired.
        head[h] = letter;
        head[h + 1] = 0;
        if (count)
            buf_append(masks, " ");
        buf_append(masks, mask);
        if (++count >= per_line)
            flush();
    }
    flush();
    return sent;
}

// The zero character is ruled out first because strchr would find the string's terminator and give
// 6, one past the last box.
int chancentral_box_of(char letter)
{
    const char *at = letter ? strchr("ntimps", letter) : nullptr;
    return at ? (int)(at - "ntimps") : -1;
}

// Sends only differences, in this order: topic, plain modes, removal of a replaced key, then limit
// and key together. Returns the number of lines sent.
int chancentral_send_changes(Window *channel, const ChanCentralForm *form, ServerConnection *conn)
{
    if (!channel || !form || !conn_is_valid(conn))
        return 0;
    int sent = 0;
    char line[BUF_LINE];
    char letters[BUF_NAME];
    buf_copy(letters, channel->modes);
    // Only the letters before the first space are kept; otherwise a key such as "simple" in "+ntk
    // simple" would look like modes s, i, m and p.
    letters[strcspn(letters, " ")] = 0;

    // A channel without a topic takes whatever the combo holds.
    int touched = form->topic_touched || !channel->topic[0];
    // Without the right to edit, the topic is still sent when the t box is clear.
    if (touched && (form->may_edit || !form->boxes[chancentral_box_of('t')]) &&
        strcmp(form->topic, channel->topic) != 0) {
        snprintf(line, sizeof line, "TOPIC %s :%s", channel->name, form->topic);
        irc_send_line(line, 0, conn);
        sent++;
    }
    if (!form->may_edit || !conn_is_valid(conn))
        return sent;

    // With modes "+nt" and only n and m ticked, plus becomes "m" and minus "t", giving "+m-t".
    char plus[16] = "", minus[16] = "";
    for (const char *p = "ntimps"; *p; p++) {
        int on = form->boxes[chancentral_box_of(*p)];
        int has = strchr(letters, *p) != nullptr;
        char one[2] = {*p, 0};
        if (on && !has)
            buf_append(plus, one);
        else if (!on && has)
            buf_append(minus, one);
    }
    if (plus[0] || minus[0]) {
        snprintf(line, sizeof line, "MODE %s %s%s%s%s", channel->name, plus[0] ? "+" : "", plus, minus[0] ? "-" : "",
                 minus);
        irc_send_line(line, 0, conn);
        sent++;
    }

    char params[BUF_LINE] = "";
    plus[0] = minus[0] = 0;
    const int has_l = strchr(letters, 'l') != nullptr;
    const int has_k = strchr(letters, 'k') != nullptr;
    if (form->limit_on) {
        char number[BUF_NAME];
        buf_copy(number, form->limit);
        buf_truncate(number, BUF_NAME_CAP);
        long limit = strtol(number, nullptr, 10);
        // A limit that is zero, negative or unchanged sends nothing, so a bad number leaves the
        // present limit alone.
        if (limit > 0 && (!has_l || limit != channel->channelLimit)) {
            snprintf(params, sizeof params, "%ld", limit);
            buf_append(plus, "l");
        }
    } else if (has_l) {
        buf_append(minus, "l");
    }
    char key[BUF_NAME];
    buf_copy(key, form->key);
    buf_truncate(key, BUF_NAME_CAP);
    // A space would split the key into two parameters.
    key[strcspn(key, " ")] = 0;
    // Parameters must be added in the order their letters appear in the line. A new limit of 25
    // with the key switched off gives "+l-k 25 oldkey".
    auto add_param = [&](const char *text) {
        if (params[0])
            buf_append(params, " ");
        buf_append(params, text);
    };
    if (form->key_on && !has_k) {
        if (key[0]) {
            add_param(key);
            buf_append(plus, "k");
        }
    } else if (form->key_on) {
        if (strcmp(key, channel->key) != 0) {
            // The old key must go in a line of its own before the new one is set.
            snprintf(line, sizeof line, "MODE %s -k %s", channel->name, channel->key);
            irc_send_line(line, 0, conn);
            sent++;
            if (!conn_is_valid(conn))
                return sent;
            // An emptied key with its box still ticked only removes the old one.
            if (key[0]) {
                add_param(key);
                buf_append(plus, "k");
            }
        }
    } else if (has_k) {
        add_param(channel->key);
        buf_append(minus, "k");
    }
    if (plus[0] || minus[0]) {
        snprintf(line, sizeof line, "MODE %s %s%s%s%s%s%s", channel->name, plus[0] ? "+" : "", plus, minus[0] ? "-" : "",
                 minus, params[0] ? " " : "", params);
        irc_send_line(line, 0, conn);
        sent++;
    }
    return sent;
}

// The caller's buffer must hold BUF_LINE characters. A last word that is a positive whole number
// is taken as a time in seconds and replaced by a date; bans with a running timer also get the
// time left.
void chancentral_format_entry(const TextLine *entry, char *out, const char *channel, int kind, ServerConnection *conn)
{
    out[0] = 0;
    if (!entry || !entry->text)
        return;
    buf_copy(out, BUF_LINE, entry->text);
    char *last = strrchr(out, ' ');
    if (last && text_is_whole(last + 1) && last[1] != '-' && last[1] != '+') {
        long long t = strtoll(last + 1, nullptr, 10);
        if (t >= 1) {
            // The buffer carries the format in and the formatted date out.
            char date[BUF_PATH] = "mmm doo h:nntt";
            *last = 0;
            if (time_format((int64_t)t, date, 0) && date[0]) {
                buf_append(out, BUF_LINE, " ");
                buf_append(out, BUF_LINE, date);
            }
        }
    }
    if (kind != 0 || !channel)
        return;
    char mask[BUF_LINE];
    buf_copy(mask, entry->text);
    mask[strcspn(mask, "\t")] = 0;
    int left = ban_timer_get(channel, mask, conn);
    if (left >= 1) {
        char tail[BUF_LINE];
        snprintf(tail, sizeof tail, " [Auto-unban in %s]", duration_format_short(nullptr, left, 0));
        buf_append(out, BUF_LINE, tail);
    }
}

// With prefix modes "ohv", v is at 2, so the bit at 1, that of h, is the least that may edit. If v
// comes first there is no rank above it and the answer is no.
int chancentral_may_edit(Window *channel, ServerConnection *conn)
{
    if (!channel || !conn_is_valid(conn))
        return 0;
    if (irc_is_oper(conn))
        return 1;
    NickEntry *me = nicklist_find(channel, conn_nick(conn), nullptr);
    if (!me)
        return 0;
    // The rank just above voice: the symbol before voice's in the server's order, or the
    // lowest rank when the server has no voice.
    int n = (int)strlen(conn->prefix_symbols);
    const char *voice = strchr(conn->prefix_modes, 'v');
    int at = voice ? (int)(voice - conn->prefix_modes) : n;
    if (at < 1 || at - 1 >= IRC_PREFIX_MAX)
        return 0;
    int needed = conn->prefix_bits[at - 1];
    return needed > 0 && (int)me->tag >= needed;
}

// Counts up so that a running timer never reads as 0, which means no timer: 59 seconds give 1, 60
// give 2.
int chancentral_unban_minutes(const char *channel, const char *mask, ServerConnection *conn)
{
    int left = ban_timer_get(channel, mask, conn);
    return left > 0 ? left / 60 + 1 : 0;
}

// Returns 0 if nothing changed, 1 if only the timer did, and 2 if a MODE line went out; the entry
// dialog chooses its refresh by this.
int chancentral_apply_entry(const char *channel, int kind, const char *old_mask, const char *new_mask, int timed_on,
                            const char *minutes, ServerConnection *conn)
{
    if (!channel || !old_mask || !new_mask || !conn_is_valid(conn))
        return 0;
    int changed = 0, wanted = 0;
    if (kind == 0) {
        if (timed_on && minutes) {
            long m = strtol(minutes, nullptr, 10);
            // The cap keeps the later product with 60 at 6,000,000 or less, well inside an int.
            wanted = m > 0 ? (int)(m > 100000 ? 100000 : m) : 0;
        }
        // Compares in the rounded minutes the dialog displays, so leaving the number alone usually
        // counts as no change.
        changed = wanted != chancentral_unban_minutes(channel, old_mask, conn);
    }
    const int same = text_equal_nocase(old_mask, new_mask);
    if (same && !changed)
        return 0;
    if (changed) {
        ban_timer_remove(channel, old_mask, conn);
        if (wanted > 0)
            ban_timer_add(channel, new_mask, wanted * 60, conn);
        if (same)
            return 1;
    }
    static const char *const forms[3] = {"MODE %s -b+b %s %s", "MODE %s -e+e %s %s", "MODE %s -I+I %s %s"};
    char line[BUF_LINE];
    snprintf(line, sizeof line, forms[kind >= 0 && kind <= 2 ? kind : 0], channel, old_mask, new_mask);
    irc_send_line(line, 0, conn);
    return 2;
}
