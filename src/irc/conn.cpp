// The connection records: creation and destruction, the program-wide list with its lookups
// and state tests, the current connection, the once-a-second upkeep with the lag check,
// recent channels and the autojoin list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature. The Clang test
// is nested because a preprocessor without __has_feature cannot parse a call to it on the same
// line.
#define QUIB_CONN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIB_CONN_ASAN 1
#endif
#endif
#ifdef QUIB_CONN_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "core/hashtable.h"
#include "core/ids.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "extensions/sdialog.h"
#include "extensions/services.h"
#include "irc/banlist.h"
#include "irc/ctcp.h"
#include "display/print.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "media/agent.h"
#include "media/services.h"
#include "net/services.h"
#include "app/frame.h"
#include "app/services.h"

// Head of a singly linked list that conn_create extends at the tail, so it runs in order of
// creation. Being on this list is what makes a record valid: conn_is_valid looks nowhere else.
ServerConnection *conn_list = nullptr;
// Counts records taken off the list by conn_destroy. It goes up when a record is retired, which is
// before its memory is released.
unsigned conn_records_freed;
// Optional replacement for calloc. It must hand back zeroed memory, because conn_create writes
// only the fields whose starting value is not zero. Memory from here has to suit conn_record_free,
// or plain free when that hook is null.
void *(*conn_record_alloc)(size_t size) = nullptr;
void (*conn_record_free)(void *record) = nullptr;

namespace {

// Remembered between calls and possibly out of date, so read it through conn_get_current, which
// checks it against the list first.
ServerConnection *current_conn = nullptr;
HWND current_window = nullptr;
// Rises by one for each channel recorded and is stored as the tag of its entry, so a higher tag
// means a more recent join.
intptr_t recent_counter = 0;
// Holds what set_timer returned for timer 132, used as a yes or no: zero means the timer is not
// running.
int activity_timer_running = 0;
// Last generation handed out. It only goes up, so two records can be told apart even when the
// later one has the same address and id.
uint64_t generation_last = 0;

// Destroyed records whose memory waits for the message loop's turn to end (see the record's
// lifetime in irc/services.h). Under the address sanitizer the memory is poisoned meanwhile,
// so a touch of a destroyed record is still reported. The list is never destroyed: records
// still waiting at exit stay reachable.
std::vector<ServerConnection *> &conn_retired()
{
    static std::vector<ServerConnection *> *records = new std::vector<ServerConnection *>;
    return *records;
}

// The pointer goes into the list before the poisoning. From here until conn_release_retired nobody
// may read or write the record's fields; comparing its address is still fine.
void conn_retire(ServerConnection *conn)
{
    conn_retired().push_back(conn);
#ifdef QUIB_CONN_ASAN
    ASAN_POISON_MEMORY_REGION(conn, sizeof *conn);
#endif
}

// Copies the saved settings only, not the live state of the other connection.
void copy_saved_from(ServerConnection *conn, const ServerConnection *from)
{
    buf_copy(conn->saved_full_name, from->saved_full_name);
    buf_copy(conn->saved_email, from->saved_email);
    buf_copy(conn->saved_nick, from->saved_nick);
    buf_copy(conn->saved_alt_nick, from->saved_alt_nick);
    buf_copy(conn->saved_third_nick, from->saved_third_nick);
    buf_copy(conn->saved_host, from->saved_host);
    buf_copy(conn->saved_description, from->saved_description);
    buf_copy(conn->saved_group, from->saved_group);
    buf_copy(conn->saved_password, from->saved_password);
    buf_copy(conn->saved_port, from->saved_port);
    // The live server name starts out as the saved host. conn_copy_recent_channels compares server
    // names, so a new record can already match an existing connection before it has connected.
    buf_copy(conn->server_name, from->saved_host);
    buf_copy(conn->saved_local_host, from->saved_local_host);
    buf_copy(conn->saved_local_ip_text, from->saved_local_ip_text);
    conn->saved_local_ip = from->saved_local_ip;
}

// The first word of a recent-channels text (the channel), trimmed.
void first_word(const char *text, char *out)
{
    // Only blanks count as separators. For "  #quib key" the result is "#quib"; text of blanks
    // alone gives an empty string. The output must have room for BUF_NAME bytes, and a longer word
    // is cut to BUF_NAME - 1.
    while (*text == ' ')
        text++;
    size_t n = strcspn(text, " ");
    if (n >= BUF_NAME)
        n = BUF_NAME - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

// Two empty names do not count as equal. Without that test all connections with no known network
// would be treated as one network and share their recent channels.
int same_nonempty(const char *a, const char *b)
{
    return a[0] && text_equal_nocase(a, b);
}

// New entries are pushed at the front, so popping from the back drops the oldest ones until 20
// remain.
void recent_trim(ServerConnection *conn)
{
    while (list_count(conn->recent_channels) > 20)
        conn->recent_channels = list_pop_back(conn->recent_channels);
}

}  // namespace

// Returns the buffer inside the record, not a copy, so it lives as long as the record and writing
// through it changes the nick. Any index other than 1 or 2 selects the main nick.
char *conn_nick(ServerConnection *conn)
{
    switch (conn->nick_index) {
    case 1: return conn->alt_nick;
    case 2: return conn->third_nick;
    default: return conn->nick;
    }
}

// ---- Creation and destruction -------------------------------------------------------------

ServerConnection *conn_create(ServerConnection *templ)
{
    ServerConnection *conn = static_cast<ServerConnection *>(
        conn_record_alloc ? conn_record_alloc(sizeof(ServerConnection)) : calloc(1, sizeof(ServerConnection)));
    if (!conn)
        return nullptr;
    // Zero could be a real socket value, so "no socket" is -1 and has to be set by hand after the
    // zeroed allocation.
    conn->socket = -1;
    conn->id = id_alloc();
    // The increment comes first, so the first record gets generation 1 and a zeroed generation
    // belongs to no record.
    conn->generation = ++generation_last;
    conn->close_reported = 1;
    conn->ident_peer_ip = 0xffffffffu;
    conn->server_ip = 0xffffffffu;
    conn->lag_countdown = LAG_COUNTDOWN_FULL;
    buf_copy(conn->user_modes_text, "[+]");
    conn->registered_nick_ok = 1;
    conn->next_nick_index = -1;
    conn->chanlist_file = -1;
    conn->ial_enabled = option_get(OPT_IAL_ON) != 0;
    conn->max_modes = 3;
    conn->casemapping = 1;
    conn->debug_colour = colour_ref(COLOUR_NORMAL);
    // Test seam until /debug exists: the raw traffic file of every connection.
    if (const char *target = getenv("QUIB_DEBUG_TARGET"))
        buf_copy(conn->debug_target, target);
    // The first record has no other to inherit from, so it becomes the head of the list and skips
    // the copying of settings, notify entries, filters and recent channels.
    if (!conn_list) {
        conn_list = conn;
        conn_reset_mode_tables(conn);
        ial_create(conn);
        return conn;
    }
    // A null or stale template falls back to the first record. This is settled before the new
    // record is linked, so the new record can never be its own source.
    const ServerConnection *from = conn_is_valid(templ) ? templ : conn_list;
    copy_saved_from(conn, from);
    ServerConnection *tail = conn_list;
    while (tail->next)
        tail = tail->next;
    // Linking must come before the copying below: conn_copy_recent_channels returns at once for a
    // record that is not on the list.
    tail->next = conn;
    conn_copy_identity(0, conn);
    conn_reset_mode_tables(conn);
    ial_create(conn);
    notify_load(conn);
    chanlist_sync_filters(0, conn);
    // Depends on the server name set by copy_saved_from, since that is one of the three names it
    // matches on.
    conn_copy_recent_channels(conn);
    return conn;
}

// Returns a record that has its status window, or null. After null the caller has nothing to clean
// up: the record is either already gone or destroyed here.
ServerConnection *conn_create_with_status(ServerConnection *templ)
{
    ServerConnection *conn = conn_create(templ);
    if (!conn)
        return nullptr;
    HWND window = irc_seam()->create_status_window(conn);
    // Creating the window can run other code that destroys the record. The list is searched by
    // address, so this test reads nothing from a record that may be gone.
    if (!conn_is_valid(conn))
        return nullptr;
    if (!window) {
        conn_destroy(conn);
        return nullptr;
    }
    conn->status_window = window;
    irc_update_status_title(conn);
    return conn;
}

// The replacement is the first other record on the list, or null when this is the last one. It
// expects the record still to be listed or at least readable, so conn_destroy calls it before
// unlinking.
void conn_move_dependants(ServerConnection *conn)
{
    ServerConnection *replacement = nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c != conn) {
            replacement = c;
            break;
        }
    timer_free_by_mode(4, conn, replacement);
    agent_replace_connection(conn, replacement);
    conn_rebind_dependants(conn, replacement);
}

// A dialog keeps working, a transfer or chat goes on and a lookup or socket still reports,
// on the connection that stays: none of them is left naming a record that is gone.
void conn_rebind_dependants(ServerConnection *conn, ServerConnection *replacement)
{
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d->connection == conn)
            d->connection = replacement;
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (c->conn == conn)
            c->conn = replacement;
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->conn == conn)
            g->conn = replacement;
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->conn == conn)
            s->conn = replacement;
    // Cancelled requests are walked as well as queued ones, because they still carry a connection
    // pointer that would otherwise be left dangling.
    for (DnsRequest *list : {dns_queue, dns_cancelled})
        for (DnsRequest *r = list; r; r = r->next)
            if (r->connection == conn)
                r->connection = replacement;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->connection == conn)
            s->connection = replacement;
}

// Empties the record of windows: some kinds are handed to another connection, the rest are asked
// to close. With no other connection the replacement is null, which still detaches the window.
void conn_release_windows(ServerConnection *conn)
{
    ServerConnection *replacement = nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c != conn) {
            replacement = c;
            break;
        }
    // The search restarts from the head for every window, because a close can change the window
    // list and make a saved next pointer useless. Each round takes one window away from this
    // connection, and the counter bounds the loop in any case.
    for (int guard = 0; guard < 100000; guard++) {
        Window *w = win_list;
        while (w && w->connection != conn)
            w = w->next;
        if (!w)
            return;
        int kind = w->kind;
        // These kinds survive their connection. Query subtypes 3 and 4 move while 1 and 2 close,
        // matching win_answers_to_name, where only 1 and 2 are tied to one connection. A custom
        // window moves unless it has closeWithConnection set.
        int moves = kind == WIN_KIND_DCC || kind == WIN_KIND_FINGER || kind == WIN_KIND_URLS ||
                    kind == WIN_KIND_NOTIFY || (kind == WIN_KIND_QUERY && (w->subtype == 3 || w->subtype == 4)) ||
                    (kind == WIN_KIND_CUSTOM && !w->closeWithConnection);
        // A record without a window handle cannot be sent a close, so rebinding is the only way to
        // get it out of this search.
        if (moves || !w->hwnd) {
            // The treebar puts it under another status window: whether its branch was open
            // is remembered first.
            if (w->hwnd)
                treebar_track_state(w, 0);
            // A custom window that was not asked to stay bound sorts with the unbound ones.
            if (kind == WIN_KIND_CUSTOM && w->hwnd && !w->request.keepBound)
                w->unbound = 1;
            w->connection = replacement;
            continue;
        }
        // The handle is copied first because the close may free the window record; afterwards w is
        // looked at only once win_is_live_record has confirmed it.
        HWND hwnd = w->hwnd;
        seam_in_force(window_system_seam).send_close(hwnd);
        // A window that refused to close goes to the replacement so that the walk ends.
        if (win_is_live_record(w) && w->connection == conn)
            w->connection = replacement;
    }
}

// Name lookups: each gets a buffer of its own. A cancelled lookup may still be answered (the
// cancel races the answer on Windows and does nothing under Wine), and the system then writes
// into its buffer, so a cancelled buffer is parked until that answer arrives (the oldest freed
// once there are many). A retry's new lookup never shares the old one's buffer.
namespace {
// A cancelled lookup, identified by its task handle, together with the buffer it owns until the
// answer arrives or the entry is pushed out.
struct ParkedLookup {
    ParkedLookup *next;
    HANDLE task;
    char *buffer;
};
// Newest first, which is what lets the trimming in conn_lookup_cancel find the oldest entries at
// the end.
ParkedLookup *parked_lookups = nullptr;
constexpr int PARKED_LOOKUPS_MAX = 32;
}  // namespace

// A connection has at most one lookup in progress, so any earlier one is cancelled first. On a
// null return the record is left with no task and no buffer, and the earlier lookup is cancelled
// all the same.
HANDLE conn_lookup_start(ServerConnection *conn, UINT message, const char *host)
{
    conn_lookup_cancel(conn);
    char *buffer = static_cast<char *>(calloc(1, CONN_LOOKUP_BUFFER));
    if (!buffer)
        return nullptr;
    HANDLE task = irc_seam()->lookup_start(message, host, buffer, CONN_LOOKUP_BUFFER);
    // No task means no lookup was started, so this buffer can be freed at once instead of being
    // parked.
    if (!task) {
        free(buffer);
        return nullptr;
    }
    conn->lookup_task = task;
    conn->lookup_buffer = buffer;
    return task;
}

// Leaves the record with neither task nor buffer in every case. With no lookup running there is no
// pending answer, so the buffer is simply freed.
void conn_lookup_cancel(ServerConnection *conn)
{
    if (!conn->lookup_task) {
        free(conn->lookup_buffer);
        conn->lookup_buffer = nullptr;
        return;
    }
    irc_seam()->lookup_cancel(conn->lookup_task);
    ParkedLookup *parked = static_cast<ParkedLookup *>(calloc(1, sizeof(ParkedLookup)));
    if (parked) {
        parked->task = conn->lookup_task;
        parked->buffer = conn->lookup_buffer;
        parked->next = parked_lookups;
        parked_lookups = parked;
        int n = 0;
        // The walk holds the address of each link, so an entry can be cut out without tracking its
        // predecessor. With 32 already parked, the new one at the front moves the oldest to
        // position 33, where the count exceeds the limit and it is freed.
        for (ParkedLookup **p = &parked_lookups; *p;) {
            if (++n > PARKED_LOOKUPS_MAX) {
                ParkedLookup *old = *p;
                *p = old->next;
                free(old->buffer);
                free(old);
                continue;
            }
            p = &(*p)->next;
        }
    }
    // Without room to park it the buffer is left behind rather than freed under the system.
    conn->lookup_task = nullptr;
    conn->lookup_buffer = nullptr;
}

// After the answer has been read: nothing writes into the buffer any more.
void conn_lookup_finish(ServerConnection *conn)
{
    // The task is forgotten so that conn_find_by_lookup no longer matches it and a later
    // conn_lookup_cancel does not try to cancel a lookup that has ended.
    conn->lookup_task = nullptr;
    free(conn->lookup_buffer);
    conn->lookup_buffer = nullptr;
}

// Returns 1 when the answer belonged to a cancelled lookup, whose buffer is then freed unread.
// Zero means the task is not parked, so it may be the live lookup of a connection.
int conn_lookup_release_parked(HANDLE task)
{
    if (!task)
        return 0;
    for (ParkedLookup **p = &parked_lookups; *p; p = &(*p)->next)
        if ((*p)->task == task) {
            ParkedLookup *parked = *p;
            *p = parked->next;
            free(parked->buffer);
            free(parked);
            return 1;
        }
    return 0;
}

int conn_lookups_parked()
{
    int n = 0;
    for (ParkedLookup *p = parked_lookups; p; p = p->next)
        n++;
    return n;
}

// Takes the record apart in stages: outside resources first, then its lists, then whatever still
// points at it, and last the list entry. A pointer that is not on the list, null included, is
// ignored.
void conn_destroy(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    const IrcSeam *seam = irc_seam();
    conn_lookup_cancel(conn);
    if (conn->connect_timer) {
        seam->kill_timer(conn->connect_timer);
        conn->connect_timer = 0;
    }
    // The SSL side is closed while the socket is still open, and the field goes back to -1 so that
    // later steps see the record as not connected.
    if (conn->socket != -1) {
        ssl_close_socket((uintptr_t)conn->socket);
        seam->close(conn->socket);
        conn->socket = -1;
    }
    list_free(&conn->group_rotation);
    list_free(&conn->other_addresses);
    list_free(&conn->send_queue);
    list_free(&conn->autojoin_list);
    list_free(&conn->flood_queue);
    list_free(&conn->recent_channels);
    list_free(&conn->reply_routes);
    list_free(&conn->pending_lists);
    list_free(&conn->delayed_modes);
    list_free(&conn->join_show);
    list_free(&conn->recent_senders);
    irc_free_userhost_queue(conn);
    list_free(&conn->links_lines);
    list_free(&conn->ctcp_guard);
    list_free(&conn->ison_queue);
    list_free(&conn->timed_unbans);
    list_free(&conn->chancentral_list);
    list_free(&conn->recent_targets[0]);
    list_free(&conn->recent_targets[1]);
    list_free(&conn->after_send);
    ial_clear(1, conn);
    notify_free_all(conn);
    chanlist_close_file(conn, 0);
    play_stop(5, conn);
    timer_free_by_mode(3, conn, nullptr);
    // Both calls need the record still on the list. Timers, dialogs, transfers and sockets are
    // moved before the windows close, so code that runs during a close finds them on the
    // connection that stays.
    conn_move_dependants(conn);
    conn_release_windows(conn);
    ServerConnection **link = &conn_list;
    while (*link && *link != conn)
        link = &(*link)->next;
    // Code run by the steps above could have destroyed this same record already. It is then off
    // the list and retired, and retiring it again would free its memory twice.
    if (!*link)
        return;
    *link = conn->next;
    // A later record might be allocated at the same address and would then pass for the current
    // connection, so the remembered pointer is cleared now.
    if (current_conn == conn) {
        current_conn = nullptr;
        current_window = nullptr;
    }
    hash_clear(&conn->ial_index, 1);
    conn_records_freed++;
    // The memory is not freed yet, so callers further up the stack can still test their pointer
    // with conn_is_valid, and no new record can take the address in the meantime.
    conn_retire(conn);
    notify_refresh_window();
}

// Call it only when no function further up the stack still uses a destroyed record, because the
// memory is really freed here.
void conn_release_retired()
{
    if (conn_retired().empty())
        return;
    std::vector<ServerConnection *> records;
    // The swap leaves the shared list empty before anything is freed, so a record retired during
    // the loop waits for the next call instead of changing the vector being walked.
    records.swap(conn_retired());
    for (ServerConnection *conn : records) {
#ifdef QUIB_CONN_ASAN
        // Must come before the release, since a free hook may touch the memory and that would be
        // reported as an error.
        ASAN_UNPOISON_MEMORY_REGION(conn, sizeof *conn);
#endif
        if (conn_record_free)
            conn_record_free(conn);
        else
            free(conn);
    }
}

// ---- Lookups ------------------------------------------------------------------------------

int conn_is_valid(const void *pointer)
{
    if (!pointer)
        return 0;
    // Only addresses are compared and nothing is read through the pointer, so the question may be
    // asked about a record that has been destroyed.
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c == pointer)
            return 1;
    return 0;
}

// Remembers a record across code that might destroy it. Test the hold with conn_is_valid before
// using the pointer again.
ConnHold::ConnHold(ServerConnection *record)
{
    conn = record;
    // No record has a negative id: a hold of something not listed never becomes valid.
    id = -1;
    if (conn_is_valid(record)) {
        id = record->id;
        generation = record->generation;
    }
}

// The address must be listed before its fields are read. Id and generation then catch the case
// where the old record was freed and a new one was allocated at the same address.
int conn_is_valid(const ConnHold &held)
{
    return conn_is_valid(held.conn) && held.conn->id == held.id && held.conn->generation == held.generation;
}

// Records without a socket hold -1, so searching for -1 would return the first unconnected record;
// it is refused instead.
ServerConnection *conn_find_by_socket(intptr_t sock)
{
    if (sock == -1)
        return nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->socket == sock)
            return c;
    return nullptr;
}

// Every idle record has a null task, so a null handle must not be searched for. A lookup that was
// cancelled is no longer found here but among the parked ones.
ServerConnection *conn_find_by_lookup(HANDLE task)
{
    if (!task)
        return nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->lookup_task == task)
            return c;
    return nullptr;
}

// Zero means no timer is set, so it has to be refused or it would match any record without one.
ServerConnection *conn_find_by_timer(UINT_PTR timer_id)
{
    if (!timer_id)
        return nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->connect_timer == timer_id)
            return c;
    return nullptr;
}

// Connections and their notify entries draw on the same numbers, so both must be searched before
// an id counts as free.
int conn_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (c->id == id) return 1;
        for (NotifyEntry *n = c->notify_list; n; n = n->next)
            if (n->id == id) return 1;
    }
    return 0;
}

int conn_timer_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->timer_id == id) return 1;
    return 0;
}

// The window's own connection pointer is checked against the list, so the result is null rather
// than a record that is gone.
ServerConnection *conn_of_window(HWND window)
{
    Window *w = window ? win_find_by_hwnd(window) : nullptr;
    return w && conn_is_valid(w->connection) ? w->connection : nullptr;
}

// The last active child window decides. If it belongs to no connection the previous choice stands,
// and if that has been destroyed the first record takes over. The result is null only when there
// are no connections.
ServerConnection *conn_get_current()
{
    HWND active = app_last_active_child;
    ServerConnection *of_active = active ? conn_of_window(active) : nullptr;
    if (of_active) {
        current_conn = of_active;
        current_window = active;
    } else if (!conn_is_valid(current_conn)) {
        current_conn = conn_list;
        current_window = nullptr;
    }
    if (current_conn) {
        Window *w = current_window ? win_find_by_hwnd(current_window) : nullptr;
        // The remembered window may have closed or moved to another connection; the connection's
        // status window then takes its place.
        if (!w || w->connection != current_conn)
            current_window = current_conn->status_window;
    }
    return current_conn;
}

// The window is both input and output. It is left alone when it leads to a connection; otherwise
// it is overwritten with the current window, which is read only after conn_get_current has
// refreshed it.
ServerConnection *conn_get_current_with_window(HWND *window)
{
    ServerConnection *conn = window && *window ? conn_of_window(*window) : nullptr;
    if (conn)
        return conn;
    conn = conn_get_current();
    if (window)
        *window = current_window;
    return conn;
}

HWND conn_status_window(HWND window)
{
    ServerConnection *conn = conn_of_window(window);
    if (!conn)
        conn = conn_get_current();
    return conn ? conn->status_window : nullptr;
}

// Replaces a stale pointer in place. A zero return means the caller passed no pointer or there is
// no connection at all, in which case the pointer is now null.
int conn_validate_or_current(ServerConnection **conn)
{
    if (!conn)
        return 0;
    if (!conn_is_valid(*conn))
        *conn = conn_get_current();
    return *conn != nullptr;
}

ServerConnection *conn_first_connected()
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (conn_is_connected(c))
            return c;
    return nullptr;
}

// Appends to the text already in the buffer, which must be a terminated string with room for
// BUF_NAME bytes. The return value says whether the buffer holds any text, so an earlier prefix
// alone also gives 1.
int conn_get_network_name(char *out, ServerConnection *conn)
{
    if (!out)
        return 0;
    if (!conn_is_valid(conn) || (!conn_is_connected(conn) && !conn_is_connecting(conn)))
        return out[0] != 0;
    // Falls from the most to the least descriptive name: the network, then the group unless it is
    // only a number, then the server name.
    if (conn->network[0])
        buf_append(out, BUF_NAME, conn->network);
    else if (conn->server_group[0] && !num_is_integer(conn->server_group))
        buf_append(out, BUF_NAME, conn->server_group);
    else
        buf_append(out, BUF_NAME, conn->server_name);
    return out[0] != 0;
}

// Finds the owner by comparing addresses, so the entry itself is never read. A null connection
// searches them all; otherwise only that one is searched.
ServerConnection *conn_of_notify_entry(NotifyEntry *entry, ServerConnection *conn)
{
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (conn && c != conn)
            continue;
        for (NotifyEntry *n = c->notify_list; n; n = n->next)
            if (n == entry)
                return c;
    }
    return nullptr;
}

ServerConnection *conn_find_ident_pending(int kind)
{
    // Kind 0 asks for any connection still being set up, or one logging on with a nonzero ident
    // state. Other kinds must match the ident state exactly.
    if (kind == 0) {
        for (ServerConnection *c = conn_list; c; c = c->next)
            if (c->connecting || c->retry_pending || c->connect_timer || (c->logon_phase && c->ident_state))
                return c;
        return nullptr;
    }
    // The first pass insists that the peer address matches, so the right connection wins when
    // several are logging on. Only when none matches does the second pass accept the first one in
    // the right state.
    for (int pass = 0; pass < 2; pass++)
        for (ServerConnection *c = conn_list; c; c = c->next)
            if (c->logon_phase && c->ident_state == kind && (pass == 1 || c->ident_peer_ip == identd_peer_ip()))
                return c;
    return nullptr;
}

// Decides whether a window may be found by its name at all, and for which connection. Windows tied
// to a connection answer only to their own, unless conn is null, which accepts any; the other
// kinds ignore conn.
int win_answers_to_name(const Window *w, ServerConnection *conn)
{
    if (!w->hwnd || !w->name[0] || w->kind < 0 || w->kind > 9)
        return 0;
    if (w->kind == WIN_KIND_QUERY && (w->subtype < 1 || w->subtype > 4))
        return 0;
    int per_connection = w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL ||
                         w->kind == WIN_KIND_CHANLIST || w->kind == WIN_KIND_LINKS ||
                         (w->kind == WIN_KIND_QUERY && (w->subtype == 1 || w->subtype == 2));
    return !(per_connection && conn && w->connection != conn);
}

Window *win_find_by_name(const char *name, ServerConnection *conn)
{
    if (!name || !name[0])
        return nullptr;
    for (Window *w = win_list; w; w = w->next)
        if (win_answers_to_name(w, conn) && text_equal_nocase(w->name, name))
            return w;
    return nullptr;
}

// Server names are tried over the whole list first, so an exact server match on a late record
// beats a network or group match on an early one. After that comes the group that
// server_find_by_host gives for the name.
ServerConnection *conn_find_by_network(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (text_equal_nocase(c->server_name, name))
            return c;
    char group[BUF_NAME];
    server_find_by_host(name, group);
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (same_nonempty(c->network, name) || same_nonempty(c->server_group, name) ||
            (group[0] && same_nonempty(c->server_group, group)))
            return c;
    return nullptr;
}

// ---- State tests --------------------------------------------------------------------------

int conn_is_connected(ServerConnection *conn)
{
    // Both parts are required: a record whose socket has been closed does not count as connected
    // even if the flag is still set.
    return conn_is_valid(conn) && conn->connected && conn->socket != -1;
}

ServerConnection *conn_find_by_id(int id)
{
    if (id <= 0)
        return nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

// For messages that carry a record's address and id. The record may be destroyed before the
// message arrives, so the address is looked up first and the id then rejects a different record at
// that address.
ServerConnection *conn_posted(WPARAM id, LPARAM record)
{
    ServerConnection *conn = (ServerConnection *)(uintptr_t)record;
    return conn_is_valid(conn) && (WPARAM)conn->id == id ? conn : nullptr;
}

// Stricter than conn_is_connected: after the link is lost the socket may remain open until the
// posted close is handled, and nothing should be sent in between.
int conn_can_send(ServerConnection *conn)
{
    return conn_is_connected(conn) && !conn->link_lost;
}

// Covers a wait before a retry and a running connect timer as well as an attempt in progress.
int conn_is_connecting(ServerConnection *conn)
{
    return conn_is_valid(conn) && (conn->connecting || conn->retry_pending || conn->connect_timer);
}

int conn_current_state()
{
    ServerConnection *conn = conn_get_current();
    if (conn_is_connected(conn))
        return 1;
    if (conn_is_connecting(conn))
        return 2;
    return 0;
}

int conn_any_reading()
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->reading || c->in_dde_call)
            return 1;
    return 0;
}

// Returns 1 when it has printed the warning, so a caller can use it as a guard and stop. The line
// goes to the given window if it still exists, otherwise to the connection's status window.
int conn_warn_not_connected(HWND window, ServerConnection *conn)
{
    if (conn_is_connected(conn))
        return 0;
    HWND target = window && win_find_by_hwnd(window) ? window : (conn_is_valid(conn) ? conn->status_window : nullptr);
    irc_seam()->print_line(target, res_string(601, nullptr), colour_ref(COLOUR_INFO));
    return 1;
}

int conn_warn_no_local_address(HWND window, ServerConnection *conn)
{
    if (conn_is_valid(conn) && conn->local_ip)
        return 0;
    HWND target = window && win_find_by_hwnd(window) ? window : (conn_is_valid(conn) ? conn->status_window : nullptr);
    // Chooses one message while the local address is still being looked up and another when no
    // lookup is running.
    int pending = conn_is_valid(conn) && conn->local_lookup_pending;
    irc_seam()->print_line(target, res_string(pending ? 602 : 603, nullptr), colour_ref(COLOUR_INFO2));
    return 1;
}

int conn_has_local_address(ServerConnection *conn)
{
    return conn_is_valid(conn) && conn->local_ip != 0;
}

// A null or stale connection skips the userhost test, but the DNS queue is still checked, since
// those requests are asked for by kind and not by connection.
int conn_local_info_pending(ServerConnection *conn)
{
    if (conn_is_valid(conn))
        for (UserhostRequest *r = conn->userhost_requests; r; r = r->next)
            if (r->kind == 10)
                return 1;
    return dns_request_queued(5) || dns_request_queued(51) || dns_request_queued(52);
}

// ---- Program-wide actions -----------------------------------------------------------------

void conn_replace_window_handle(HWND old_window, HWND new_window)
{
    // The tests are independent because one window may serve in several of these roles, and every
    // connection is checked.
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (c->status_window == old_window)
            c->status_window = new_window;
        if (c->chanlist_window == old_window)
            c->chanlist_window = new_window;
        if (c->links_window == old_window)
            c->links_window = new_window;
        if (c->message_window == old_window)
            c->message_window = new_window;
    }
}

void conn_refresh_all()
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        irc_update_status_title(c);
}

// Sends a quit to each connected record and closes all of them. The marks set here let the walk
// start again from the head without handling a record twice.
void conn_quit_all()
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        c->walk_mark = 1;
    ServerConnection *c = conn_list;
    while (c) {
        if (!c->walk_mark) {
            c = c->next;
            continue;
        }
        c->walk_mark = 0;
        if (conn_is_connected(c))
            irc_send_quit(c);
        // Sending the quit can destroy the record. If it survives, the retry state is cleared
        // before the close so that no reconnect is left waiting.
        if (conn_is_valid(c)) {
            c->retry_count = 0;
            c->connect_seconds = 0;
            c->retry_pending = 0;
            conn_close("", c);
        }
        // The next pointer of a destroyed record cannot be used, so the walk restarts at the head
        // and skips unmarked records. A connection created meanwhile has a zero mark and is
        // skipped too.
        c = conn_is_valid(c) ? c->next : conn_list;
    }
}

// Keeps the fast timer running only while some connection is connecting or has not finished
// registering, and stops it when none is.
void conn_update_timers(int kind)
{
    int needs_fast = 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if ((conn_is_connected(c) && !(c->registration & 1)) || conn_is_connecting(c))
            needs_fast = 1;
    const IrcSeam *seam = irc_seam();
    if (needs_fast) {
        // The result is stored as the running flag, so if the timer could not be set the next call
        // tries again.
        if (!activity_timer_running)
            activity_timer_running = seam->set_timer(132, 200, 0);
    } else if (activity_timer_running) {
        seam->kill_timer(132);
        activity_timer_running = 0;
    }
    // The tray owns the send and receive blinks (timers 130 and 131).
    if (kind == 1 || kind == 2)
        tray_indicate(kind);
    if (!needs_fast)
        tray_set_icon(5);
}

void ctcp_guard_prune()
{
    int replies_off = !option_get(OPT_FLOOD_CTCP_SWITCH);
    int whois_off = !option_get(OPT_AUTO_WHOIS_GUARD);
    for (ServerConnection *c = conn_list; c; c = c->next)
        for (TextLine *t = c->ctcp_guard; t;) {
            // The next entry is read before the removal, because list_remove may free the current
            // one.
            TextLine *next = t->next;
            if ((replies_off && t->tag >= 1 && t->tag <= 4) || (whois_off && t->tag == 5))
                c->ctcp_guard = list_remove(c->ctcp_guard, t);
            t = next;
        }
}

// Moves timers that follow the active connection onto the current one. A timer without the offline
// setting needs a live link, so it goes to the first connected record when the current one is not
// connected.
void conn_rebind_timers()
{
    ServerConnection *current = conn_get_current();
    if (!current)
        return;
    for (ScriptTimer *t = script_timers; t; t = t->next) {
        if (!t->follow_active)
            continue;
        ServerConnection *to = current;
        if (!t->offline && !conn_is_connected(current))
            to = conn_first_connected();
        if (!to) {
            // Nowhere to run: the timer is finished and goes at the next clean-up.
            t->repetitions = -1;
            continue;
        }
        t->connection = to;
        t->window = to->status_window;
    }
}

// Returns the current connection, or null when there is none, in which case the dialogs keep the
// connection they had.
ServerConnection *conn_rebind_dialogs()
{
    ServerConnection *current = conn_get_current();
    if (current)
        for (ScriptDialog *d = script_dialogs; d; d = d->next)
            if (d->follow_active)
                d->connection = current;
    return current;
}

// ---- Lag check and the one-second upkeep ---------------------------------------------------

int conn_lag_check(ServerLine *line, ServerConnection *conn)
{
    // The function has two uses. Given a line, it only asks whether this is the answer to our own
    // ping, restarts the countdown if so, and returns 1. Without a line it advances the countdown
    // by one tick.
    if (line) {
        if (line->words[1] && line->words[2] && line->words[3] && strcmp(line->words[3], "TIMEOUTCHECK") == 0) {
            if (conn_is_valid(line->conn))
                line->conn->lag_countdown = LAG_COUNTDOWN_FULL;
            return 1;
        }
        return 0;
    }
    if (!conn_is_valid(conn) || !option_get(OPT_LAG_CHECK_ON))
        return 0;
    // The value before the step is kept to detect the end. Going from 121 to 120 sends the ping;
    // if no answer resets the count, the step from 1 to 0 comes 120 ticks later and gives the link
    // up.
    int before = conn->lag_countdown;
    conn->lag_countdown--;
    // A count outside its range starts over, so a value that has drifted below zero cannot end the
    // connection.
    if (conn->lag_countdown < 0 || conn->lag_countdown > LAG_COUNTDOWN_FULL)
        conn->lag_countdown = LAG_COUNTDOWN_FULL;
    if (conn->lag_countdown == 120) {
        irc_send_line("PING :TIMEOUTCHECK\n", SEND_LAG_PING, conn);
    } else if (before == 1 && conn_is_valid(conn)) {
        conn->lag_countdown = LAG_COUNTDOWN_FULL;
        // The close is posted rather than carried out here, so the record is not taken apart in
        // the middle of its own tick. The event sits in the low word and the error in the high
        // word, as in a Winsock socket message.
        irc_seam()->post(MSG_CONN_SOCKET, (WPARAM)conn->socket, (LPARAM)((WSA_DISCON << 16) | SOCK_EV_CLOSE));
    }
    return 0;
}

namespace {

// The work of one connection; 0 when the record went away.
int tick_one(ServerConnection *c, int elapsed)
{
    // A zero connect_seconds means no attempt is being timed, so the count never starts here, it
    // only continues.
    if (option_get(OPT_RETRY_ON) && conn_is_connecting(c) && c->connect_seconds) {
        c->connect_seconds++;
        irc_update_status_title(c);
        int limit = option_get(OPT_CONNECT_TIMEOUT);
        // Settings below 10 are replaced: 5 becomes 60, while 10 stays 10. The attempt is given up
        // once the count exceeds the limit, so with 60 that happens at 61.
        if (limit < 10)
            limit = 60;
        if (c->connect_seconds > limit) {
            res_string(4101, c->last_error);
            irc_format_connect_error(0, c);
            conn_schedule_retry(c);
            // Scheduling the retry may destroy the record, and so may the close, hence a test
            // after each.
            if (conn_is_valid(c))
                conn_close(c->last_error, c);
            if (!conn_is_valid(c))
                return 0;
        }
    }
    if (c->retry_pending && c->connect_delay_ms > 0) {
        // Takes off a full second per call whatever the elapsed argument says. A delay of 2500
        // goes to 1500, 500 and -500, and then stays there because only positive values are
        // counted down.
        c->connect_delay_ms -= 1000;
        irc_update_status_title(c);
    }
    c->idle_seconds++;
    if (c->chancentral_window || c->chancentral_wait)
        chancentral_tick(c);
    if (!conn_is_valid(c))
        return 0;
    irc_age_list_tick(c);
    ctcp_flood_tick(c);
    if (c->reply_routes || c->pending_lists)
        irc_route_free(c);
    // A lost link waits for its posted close: none of its steps may send or count on.
    if (!conn_can_send(c))
        return 1;
    nicklist_idle_tick(c);
    if (!conn_is_valid(c))
        return 0;
    // Reading was put on hold earlier; asking for the socket events again lets it resume, so a
    // hold lasts until the next tick at most while the link is up.
    if (c->read_held) {
        c->read_held = 0;
        irc_seam()->select(c->socket, MSG_CONN_SOCKET, SOCK_EV_READ | SOCK_EV_WRITE | SOCK_EV_CLOSE);
    }
    conn_lag_check(nullptr, c);
    // Any step below may send, and sending may lose the link or destroy the record, so this test
    // is repeated between steps. The return value tells conn_tick whether the record still exists.
    if (!conn_can_send(c))
        return conn_is_valid(c);
    if (c->delayed_modes)
        irc_autoop_queue_tick(c);
    if (!conn_can_send(c))
        return conn_is_valid(c);
    flood_tick(c);
    if (!conn_can_send(c))
        return conn_is_valid(c);
    flood_report_queue(c);
    if (c->timed_unbans)
        ban_timer_tick(c);
    if (!conn_can_send(c))
        return conn_is_valid(c);
    if (option_get(OPT_NOTIFY_ON) && !c->logon_phase) {
        notify_tick(c);
        if (!conn_can_send(c))
            return conn_is_valid(c);
    }
    time_online_add(elapsed, c);
    // Fires once, on the step from 1 to 0. The count stands still while the link is down, because
    // the function has returned before this point.
    if (c->autojoin_delay > 0 && --c->autojoin_delay == 0)
        conn_autojoin(c);
    return conn_is_valid(c);
}

}  // namespace

// Runs the upkeep for each connection once per call. As in conn_quit_all, marks let the walk
// restart after a record disappears without giving any connection a second tick.
void conn_tick(int elapsed)
{
    int any_connected = 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        c->walk_mark = 1;
    ServerConnection *c = conn_list;
    while (c) {
        if (!c->walk_mark) {
            c = c->next;
            continue;
        }
        c->walk_mark = 0;
        // Noted before the upkeep, so a link lost during this tick still counts towards the total
        // online time added below with a null connection.
        if (conn_is_connected(c))
            any_connected = 1;
        if (!tick_one(c, elapsed) || !conn_is_valid(c)) {
            c = conn_list;
            continue;
        }
        c = c->next;
    }
    if (any_connected)
        time_online_add(elapsed, nullptr);
    // A listing that pauses between bursts still shows what arrived.
    if (print_hold_paints == 0)
        chanlist_release_held(1);
}

// ---- Recent channels and autojoin ---------------------------------------------------------

void conn_recent_channel_add(const char *text, ServerConnection *conn)
{
    // Records the channels of a join line in the list of this connection and of those on the same
    // network, group or server, so they all offer the same recent channels.
    if (!text || !conn_is_valid(conn))
        return;
    char line[BUF_LINE];
    buf_copy(line, text);
    text_remove_chars(line, "\r\n");
    text_collapse_char(line, ' ');
    // "JOIN #a,#b k1,k2": channels and keys pair by position.
    char channels[BUF_LINE], keys[BUF_LINE];
    char *blank = strchr(line, ' ');
    if (blank) {
        *blank = 0;
        buf_copy(keys, blank + 1);
        char *more = strchr(keys, ' ');
        if (more)
            *more = 0;
    } else {
        keys[0] = 0;
    }
    buf_copy(channels, line);
    // Two separate strtok_r states let the channel and key lists be walked side by side; a single
    // shared state would mix them up.
    char *chan_save = nullptr, *key_save = nullptr;
    char *key = keys[0] ? strtok_r(keys, ",", &key_save) : nullptr;
    for (char *chan = strtok_r(channels, ",", &chan_save); chan; chan = strtok_r(nullptr, ",", &chan_save)) {
        char piece[BUF_LINE];
        buf_copy(piece, chan);
        text_collapse_char(piece, ' ');
        const char *this_key = key;
        // The key moves on before the channel is tested, so a rejected name still uses up its key.
        // With "#a,x,#b k1,k2,k3", where x is no channel name, #b correctly gets k3.
        key = key ? strtok_r(nullptr, ",", &key_save) : nullptr;
        if (!irc_is_channel_name(piece, conn))
            continue;
        if (this_key && *this_key) {
            buf_append(piece, " ");
            buf_append(piece, this_key);
        }
        char channel[BUF_NAME];
        first_word(piece, channel);
        recent_counter++;
        for (ServerConnection *c = conn_list; c; c = c->next) {
            if (c != conn && !same_nonempty(c->network, conn->network) &&
                !same_nonempty(c->server_group, conn->server_group) && !same_nonempty(c->server_name, conn->server_name))
                continue;
            // Notes which network, group and server the list belongs to.
            // conn_recent_channels_reset compares these later to decide whether the list still
            // applies.
            if (c == conn) {
                buf_copy(conn->recent_network, conn->network);
                buf_copy(conn->recent_group, conn->server_group);
                buf_copy(conn->recent_server, conn->server_name);
            }
            for (TextLine *n = c->recent_channels; n;) {
                TextLine *next = n->next;
                char word[BUF_NAME];
                first_word(n->text, word);
                // Compares the channel alone, without its key. The old entry goes before the new
                // one is pushed, so a rejoin moves the channel to the front and replaces its key,
                // or drops it if none was given.
                if (text_equal_nocase(word, channel))
                    c->recent_channels = list_remove(c->recent_channels, n);
                n = next;
            }
            TextLine *head = list_push_front(c->recent_channels, piece, 0, recent_counter);
            if (head)
                c->recent_channels = head;
        }
    }
    for (ServerConnection *c = conn_list; c; c = c->next)
        recent_trim(c);
}

// Ignores any key on either side. The result is the entry inside the connection's list, so it is
// good only until that list changes.
TextLine *conn_recent_channel_find(const char *channel, ServerConnection *conn)
{
    if (!channel || !conn_is_valid(conn))
        return nullptr;
    char want[BUF_NAME];
    first_word(channel, want);
    for (TextLine *n = conn->recent_channels; n; n = n->next) {
        char word[BUF_NAME];
        first_word(n->text, word);
        if (text_equal_nocase(word, want))
            return n;
    }
    return nullptr;
}

// Builds a new list of bare channel names without their keys, each with its original tag. The
// connection's own list is not changed or reordered.
TextLine *conn_recent_channels_sorted(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return nullptr;
    TextLine *out = nullptr;
    for (TextLine *n = conn->recent_channels; n; n = n->next) {
        char word[BUF_NAME];
        first_word(n->text, word);
        if (!word[0])
            continue;
        // Duplicates are skipped, so the entry nearest the front, which is the most recent,
        // supplies the tag.
        int seen = 0;
        for (TextLine *o = out; o && !seen; o = o->next)
            seen = text_equal_nocase(o->text, word);
        if (!seen) {
            TextLine *head = list_append(out, word, n->tag);
            if (head)
                out = head;
        }
    }
    return list_sort_lines(out, 9, conn);
}

void conn_recent_channels_reset(int mode, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // Mode 1 keeps the list when the connection is still on the network, group or server it was
    // recorded for; a single match is enough. Other modes always clear.
    if (mode == 1 && (same_nonempty(conn->recent_network, conn->network) ||
                      same_nonempty(conn->recent_group, conn->server_group) ||
                      same_nonempty(conn->recent_server, conn->server_name)))
        return;
    list_free(&conn->recent_channels);
    conn->recent_network[0] = conn->recent_group[0] = conn->recent_server[0] = 0;
    // Connections that share the network or group held the same channels, so their lists are
    // cleared too. A shared server name alone does not count here.
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c != conn && (same_nonempty(c->network, conn->network) || same_nonempty(c->server_group, conn->server_group)))
            list_free(&c->recent_channels);
}

void conn_copy_recent_channels(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    for (ServerConnection *c = conn_list; c; c = c->next) {
        if (c == conn)
            continue;
        // The first related connection supplies a copy of its list and the names it was recorded
        // for. The old list is freed only once a match is found, so without one the record keeps
        // what it had.
        if (same_nonempty(c->network, conn->network) || same_nonempty(c->server_group, conn->server_group) ||
            same_nonempty(c->server_name, conn->server_name)) {
            list_free(&conn->recent_channels);
            conn->recent_channels = list_clone(c->recent_channels);
            buf_copy(conn->recent_network, c->recent_network);
            buf_copy(conn->recent_group, c->recent_group);
            buf_copy(conn->recent_server, c->recent_server);
            return;
        }
    }
}

// Returns 1 once the text is on the list. The flag bits act independently: 1 empties the list
// first, 2 skips the folder dialog and join, 4 clears the command-line channels, and 8 tags the
// entry with 1.
int conn_autojoin_add(const char *text, int flags, ServerConnection *conn)
{
    if (!text || !conn_is_valid(conn))
        return 0;
    char trimmed[BUF_LINE];
    buf_copy(trimmed, text);
    text_collapse_char(trimmed, ' ');
    if (!trimmed[0])
        return 0;
    // Comes after the test for empty text, so a call with nothing to add does not wipe the
    // existing list.
    if (flags & 1)
        list_free(&conn->autojoin_list);
    if (flags & 2) {
        conn->skip_folder_dialog = 1;
        conn->skip_folder_join = 1;
    }
    TextLine *head = list_append(conn->autojoin_list, trimmed, (flags & 8) ? 1 : 0);
    if (!head)
        return 0;
    conn->autojoin_list = head;
    // Cleared only after the entry has been stored, so a failed append does not lose the channels
    // given on the command line.
    if (flags & 4)
        cmdline_channels[0] = 0;
    return 1;
}
