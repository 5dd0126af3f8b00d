// Actions that wait for a user's address: the USERHOST requests a command queued, the 302
// reply that answers them, and the report of those the server could not answer.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/match.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "irc/banlist.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "net/services.h"
#include "win/window.h"

namespace {

Window *uh_channel_window(const char *channel, ServerConnection *conn)
{
    Window *w = channel[0] ? win_find_by_name(channel, conn) : nullptr;
    return w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// The finger target of kind 5 (user@host without the user's leading marks) or 6 (@host).
void uh_finger_target(const char *address, int kind, char *out)
{
    const char *t = address;
    if (kind == 5) {
        const char *bang = strchr(address, '!');
        t = bang ? bang + 1 : address;
        // Skips every leading character that is not a letter: bob!~bob@host gives bob@host, while
        // kind 6 gives @host. The cast keeps isalpha within its defined range for bytes above 127.
        while (*t && !isalpha((unsigned char)*t))
            t++;
    } else if (const char *at = strchr(address, '@')) {
        t = at;
    }
    buf_copy(out, BUF_NAME, t);
}

// Runs the action stored in a request that irc_userhost_apply has already unlinked; the caller
// still owns r and frees it. item has the form nick!user@host.
void uh_run(UserhostRequest *r, const char *item, ServerConnection *conn)
{
    // Most kinds use the request's mask type; the lookups and the own address want it whole.
    int whole = r->kind == 4 || r->kind == 5 || r->kind == 6 || r->kind == 10;
    char mask[BUF_LINE];
    buf_copy(mask, item);
    if (!mask_from_address(mask, whole ? 5 : r->mask_type, conn))
        buf_copy(mask, item);
    switch (r->kind) {
    case 0: ulist_add_user(r->nick, r->text, r->operation, r->window, mask, r->info, r->show); break;
    case 1: ulist_remove_user(mask, r->text, r->window, r->show); break;
    case 2: {
        Window *chan = uh_channel_window(r->channel, conn);
        // The channel window may have been closed while the reply was awaited; then neither ban,
        // kick nor timer follows.
        if (!chan)
            break;
        int member = nicklist_find(chan, r->nick, nullptr) != nullptr;
        irc_send_cut_line(conn, 0, "MODE %s +b %s", r->channel, mask);
        // A ban lost with the link gets no kick and no unban timer.
        if (r->operation && member && conn_can_send(conn))
            irc_send_cut_line(conn, 0, "KICK %s %s :%s", r->channel, r->nick, r->text);
        if (r->seconds >= 1 && conn_can_send(conn)) {
            // The old timer for this mask goes first, so a repeated ban runs on the new time
            // alone.
            ban_timer_remove(r->channel, mask, conn);
            ban_timer_add(r->channel, mask, r->seconds, conn);
        }
        break;
    }
    case 3: ignore_edit(r->window, r->operation, mask, r->text, r->seconds, r->show, conn); break;
    case 4: dns_lookup_start(r->window, r->nick, mask, r->show, 1); break;
    case 5:
    case 6:
        // finger_start receives only the connection, so the target must be in the shared
        // finger_target before the call.
        uh_finger_target(mask, r->kind, finger_target);
        finger_start(conn);
        break;
    case 7: aop_edit(r->window, r->operation, mask, r->text, r->show, conn); break;
    case 9: avoice_edit(r->window, r->operation, mask, r->text, r->show, conn); break;
    case 11: protect_edit(r->window, r->operation, mask, r->text, r->show, conn); break;
    case 8:
        if (uh_channel_window(r->channel, conn))
            irc_send_cut_line(conn, 0, "MODE %s -b %s", r->channel, mask);
        break;
    case 10: irc_learn_local_address(mask, 0, r->show, conn); break;
    default: break;
    }
}

const char *uh_label(int kind)
{
    switch (kind) {
    case 0: return "* /guser";
    case 1: return "* /ruser";
    case 2:
    case 8: return "* /ban";
    case 3: return "* /ignore";
    case 5:
    case 6: return "* /finger";
    case 7: return "* /aop";
    case 9: return "* /avoice";
    case 10: return "* /localinfo";
    case 11: return "* /protect";
    default: return "*";
    }
}

void uh_free_list(UserhostRequest *r)
{
    while (r) {
        UserhostRequest *next = r->next;
        free(r);
        r = next;
    }
}

}  // namespace

// Returns 1 once the request is queued and its line handed over for sending, and 0 when the window
// has no valid connection, the nick is null or too long, or memory runs out. Null texts are stored
// as empty strings.
int irc_queue_userhost(const char *nick, const char *text, const char *info, const char *channel, int mask_type,
                       int seconds, HWND window, int operation, int kind, int send_flags, int show)
{
    Window *w = win_find_by_hwnd(window);
    ServerConnection *conn = w ? w->connection : nullptr;
    if (!conn_is_valid(conn) || !nick || strlen(nick) >= BUF_NAME_CAP)
        return 0;
    auto *r = static_cast<UserhostRequest *>(calloc(1, sizeof(UserhostRequest)));
    if (!r)
        return 0;
    buf_copy(r->nick, nick);
    // A line break in the nick would end the USERHOST line early and start another command.
    r->nick[strcspn(r->nick, "\r\n")] = 0;
    buf_copy(r->text, text ? text : "");
    buf_copy(r->info, info ? info : "");
    buf_copy(r->channel, channel ? channel : "");
    r->mask_type = mask_type;
    r->seconds = seconds;
    r->window = window;
    r->operation = operation;
    r->kind = kind;
    r->show = show;
    // Appended at the end, so that of two requests with the same nick irc_userhost_apply finds the
    // older first. calloc left r->next null, which ends the list.
    UserhostRequest **tail = &conn->userhost_requests;
    while (*tail)
        tail = &(*tail)->next;
    *tail = r;
    // One reply is expected for each request; irc_on_userhost_reply counts down, and
    // irc_userhost_fail sets the count back to 0 when it gives up on the queue.
    conn->userhost_expected++;
    char line[BUF_LINE];
    snprintf(line, sizeof line, "USERHOST %s\n", r->nick);
    irc_send_line(line, send_flags, conn);
    return 1;
}

// Expects nick!user@host in line->out2, as irc_on_userhost_reply leaves it. Returns 1 when a
// waiting request was taken, even if its action did nothing, and 0 when none fits the nick.
int irc_userhost_apply(ServerLine *line)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    if (!conn_is_valid(conn))
        return 0;
    const char *item = line->out2;
    size_t nick_length = strcspn(item, "!");
    char nick[BUF_LINE];
    snprintf(nick, sizeof nick, "%.*s", (int)nick_length, item);
    UserhostRequest **link = &conn->userhost_requests;
    while (*link && !text_equal_nocase((*link)->nick, nick))
        link = &(*link)->next;
    UserhostRequest *r = *link;
    if (!r)
        return 0;
    // Unlinked before it runs: the action may queue, answer or free other requests.
    *link = r->next;
    r->next = nullptr;
    if (item[nick_length] == '!') {
        char address[BUF_LINE];
        buf_copy(address, item);
        uh_run(r, address, conn);
    }
    free(r);
    return 1;
}

// Returns 1 if requests were waiting, which ends the handling of the reply, and 0 if there were
// none, so that the reply can be shown.
int irc_userhost_fail(ServerLine *line)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    if (!conn_is_valid(conn))
        return 0;
    conn->userhost_expected = 0;
    UserhostRequest *list = conn->userhost_requests;
    // Detached before the loop, so requests queued or freed on the connection meanwhile do not
    // touch the list being walked.
    conn->userhost_requests = nullptr;
    if (!list)
        return 0;
    char none[BUF_LINE];
    res_string(3542, none);
    for (UserhostRequest *r = list; r; r = r->next) {
        // The connection can go away during the loop; the remaining requests are then dropped
        // without a report but still freed below.
        if (!conn_is_valid(conn))
            break;
        if (r->kind == 4) {
            dns_lookup_start(r->window, r->nick, "piggywig", r->show, 0);
            continue;
        }
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%s%s%s%s", uh_label(r->kind), none, r->nick[0] ? " " : "", r->nick);
        print_opts.add_timestamp = 1;
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
    }
    uh_free_list(list);
    return 1;
}

void irc_free_userhost_queue(ServerConnection *conn)
{
    if (!conn)
        return;
    // A finger request dropped here will not run, so the shared target is cleared.
    for (UserhostRequest *r = conn->userhost_requests; r; r = r->next)
        if (r->kind == 5 || r->kind == 6)
            finger_target[0] = 0;
    uh_free_list(conn->userhost_requests);
    conn->userhost_requests = nullptr;
    conn->userhost_expected = 0;
}

void irc_on_userhost_reply(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (conn->userhost_expected > 0)
        conn->userhost_expected--;
    const char *replies = line->words[3] ? line->words[3] : "";
    const char *p = replies;
    for (;;) {
        while (*p == ' ')
            p++;
        size_t length = strcspn(p, " ");
        const char *eq = (const char *)memchr(p, '=', length);
        if (!length || !eq)
            break;
        char nick[BUF_NAME];
        snprintf(nick, sizeof nick, "%.*s", (int)(eq - p), p);
        // The server marks an operator with * after the nick and the away state with + or - before
        // the address: bob*=+~bob@host becomes bob!~bob@host in line->out2.
        nick[strcspn(nick, "*")] = 0;
        const char *address = eq + 1;
        if (*address == '+' || *address == '-')
            address++;
        size_t address_length = strcspn(address, " ");
        if (!address_length)
            break;
        char host[BUF_LINE];
        snprintf(host, sizeof host, "%.*s", (int)address_length, address);
        snprintf(line->out2, sizeof line->out2, "%s!%s", nick, host);
        // The first address that serves a request ends the handling: nothing after it is read, and
        // the reply is not shown.
        if (conn->userhost_requests && irc_userhost_apply(line))
            return;
        if (!conn_is_valid(conn))
            return;
        // An address that answers no request is still of use: it updates the known address of a
        // nick that is on channels.
        if (irc_is_nick_on_channels(nick, conn)) {
            char scratch[BUF_LINE];
            ial_update_from_prefix(nick, host, scratch, 0, conn);
        }
        p = address + address_length;
    }
    // With two requests waiting, a first empty reply lowers the count from 2 to 1 and reports
    // nothing; a second brings it to 0 and both are given up. A reply that comes with no requests
    // waiting goes on to be shown.
    if (conn->userhost_expected < 1 && irc_userhost_fail(line))
        return;
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    char text[BUF_LINE] = "userhost:";
    char words[BUF_LINE];
    words[0] = 0;
    if (line->words[3])
        for (int i = 3; line->words[i]; i++) {
            if (words[0])
                buf_append(words, BUF_LINE, " ");
            buf_append(words, BUF_LINE, line->words[i]);
        }
    // An empty reply shows a resource text in place of the addresses.
    if (!words[0])
        res_string(3543, words);
    buf_append(text, BUF_LINE, " ");
    buf_append(text, BUF_LINE, words);
    uint32_t colour = colour_ref(COLOUR_NORMAL);
    win_add_separator(conn->status_window, colour);
    irc_seam()->add_line(conn->status_window, text, colour);
    win_add_separator(conn->status_window, colour);
}
