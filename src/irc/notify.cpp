// The notify list of each connection: its entries and their settings lines, polling with
// ISON or WATCH, presence changes with their lines, sounds and events, and the rows of the
// "Notify List" window.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

// Learns which listed nicks are online, either by asking in ISON cycles or by leaving the nicks
// with the server through WATCH, and turns the differences into lines, sounds and script events.
// notify_tick drives notify_poll, which queues ISON lines; each matching 303 releases the next
// queued line, and the last answer settles the whole cycle in notify_finish_cycle. WATCH numerics
// and answers to other ISONs go nick by nick through notify_set_presence. A fired event is treated
// as able to remove the connection or an entry, so both are looked up again afterwards. The window
// rows are shared by all connections and rebuilt from scratch on each refresh.
char notify_default_online_sound[BUF_PATH];
char notify_default_offline_sound[BUF_PATH];
// Rows of all connections in window order. The tag gives the kind: 0 a connection header, 1 an
// online entry, 2 the offline heading, 3 an offline entry. num1 holds the entry pointer and num2
// the connection pointer, neither of them owned by the row.
TextLine *notify_rows = nullptr;

namespace {

// Set while the settings lines are read: the additions are not written back one by one.
int notify_loading = 0;

// Copies what stands before the first "!": "bob!*@host" gives "bob", and a text without "!" is
// copied whole. The out buffer must hold BUF_NAME bytes.
void notify_nick_part(const char *text, char *out)
{
    buf_copy(out, BUF_NAME, text ? text : "");
    out[strcspn(out, "!")] = 0;
}

void notify_clean_text(char *text)
{
    text_collapse_char(text, ' ');
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
}

// Inserts the entry in case-insensitive order of its text. An entry with an equal text goes after
// those already there, because the walk passes over equal ones too.
void notify_link(ServerConnection *conn, NotifyEntry *e)
{
    NotifyEntry *prev = nullptr, *at = conn->notify_list;
    while (at && strcasecmp(at->text, e->text) <= 0) {
        prev = at;
        at = at->next;
    }
    e->next = at;
    if (prev)
        prev->next = e;
    else
        conn->notify_list = e;
    // The head's previous link points at the tail.
    NotifyEntry *tail = conn->notify_list;
    // The previous links are rebuilt over the whole list rather than patched. Forward walks still
    // end at null, since only the head's previous link wraps round.
    NotifyEntry *before = nullptr;
    for (NotifyEntry *n = conn->notify_list; n; n = n->next) {
        n->prev = before;
        before = n;
        tail = n;
    }
    conn->notify_list->prev = tail;
}

// Takes the entry out of the list without freeing it; the caller frees it. An entry that is not in
// the list leaves everything untouched.
void notify_unlink(ServerConnection *conn, NotifyEntry *e)
{
    NotifyEntry **at = &conn->notify_list;
    while (*at && *at != e)
        at = &(*at)->next;
    if (!*at)
        return;
    *at = e->next;
    // Removing the head or the tail changes what the head's previous link must point at, so all
    // previous links are set again. An emptied list has no head to fix.
    NotifyEntry *before = nullptr, *tail = nullptr;
    for (NotifyEntry *n = conn->notify_list; n; n = n->next) {
        n->prev = before;
        before = n;
        tail = n;
    }
    if (conn->notify_list)
        conn->notify_list->prev = tail;
}

int notify_entry_count(ServerConnection *conn)
{
    int n = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        n++;
    return n;
}

void notify_match_address(NotifyEntry *e, const char *address)
{
    const char *bang = strchr(e->text, '!');
    if (!bang)
        e->address_match = 1;
    else if (address && address[0]) {
        char full[BUF_LINE];
        snprintf(full, sizeof full, "%s!%s", e->last_nick[0] ? e->last_nick : e->nick, address);
        e->address_match = text_match_wild(e->text, full, 0) ? 1 : 2;
    } else {
        e->address_match = 2;
    }
}

// A positive watch_limit selects WATCH for the connection; with zero the code polls with ISON.
int notify_watch_mode(ServerConnection *conn)
{
    return conn->watch_limit > 0;
}

// Phase 1 is fired before the lines are shown and phase 0 after them. The connection may be gone
// once this returns, so callers test it again before touching it.
void notify_fire(ServerConnection *conn, const char *name, int number, int phase, int *halted)
{
    if (!conn_is_valid(conn) || !option_get(OPT_EVENTS_ON))
        return;
    irc_seam()->event_fire(conn, nullptr, nullptr, name, number, phase, halted, nullptr);
}

// "beep" counts as a sound without a file behind it; any other name needs an existing file. An
// empty name is never usable.
int notify_sound_usable(const char *sound)
{
    return sound[0] && (!strcasecmp(sound, "beep") || file_exists(sound, FILE_EXISTS_FILE));
}

// The "user@host" the address list knows for the nick, or 0.
int notify_ial_address(const char *nick, char *out, ServerConnection *conn)
{
    char full[BUF_LINE];
    out[0] = 0;
    if (!ial_get_address(nick, full, conn))
        return 0;
    const char *bang = strchr(full, '!');
    buf_copy(out, BUF_NAME, bang ? bang + 1 : full);
    return out[0] != 0;
}

// The sound of an entry for its state, or "" when none applies.
const char *notify_sound_of(const NotifyEntry *e, int online)
{
    // The entry's own sound comes first. The shared default is a fallback that applies only when
    // the entry has default_sounds set and its own sound is empty or its file is missing.
    const char *own = online ? e->online_sound : e->offline_sound;
    if (notify_sound_usable(own))
        return own;
    const char *def = online ? notify_default_online_sound : notify_default_offline_sound;
    if (e->default_sounds && notify_sound_usable(def))
        return def;
    return "";
}

// Plays the sound of an entry unless an earlier entry in the list with the same display state,
// online flag and sound has already stood for the group. If three entries come online in one cycle
// with the same sound, only the first in list order plays it. This relies on callers showing
// changes in list order.
void notify_play(ServerConnection *conn, NotifyEntry *entry)
{
    const char *sound = notify_sound_of(entry, entry->online);
    if (!sound[0])
        return;
    // One sound for a group of entries that change together.
    for (NotifyEntry *e = conn->notify_list; e && e != entry; e = e->next)
        if (e->display_state == entry->display_state && e->online == entry->online &&
            !strcasecmp(notify_sound_of(e, e->online), sound))
            return;
    if (!strcasecmp(sound, "beep"))
        irc_seam()->event_sound(1, 21, conn);
    else
        sound_play(sound, 2, conn);
}

// Builds the line for the entry's current state and prints it, then plays the sound. The option
// and the show flag suppress the line alone; the sound is still played. The online flag, last_nick
// and address must still describe the change when this runs.
void notify_show_presence(NotifyEntry *e, int separators, ServerConnection *conn)
{
    if (!option_get(OPT_NOTIFY_PRESENCE_SWITCH) && e->show) {
        char line[BUF_LINE], part[BUF_LINE], format[BUF_LINE];
        snprintf(line, sizeof line, "* %s", e->last_nick[0] ? e->last_nick : e->nick);
        if (option_get(OPT_NOTIFY_DISPLAY_SWITCH_1) && e->address[0]) {
            snprintf(part, sizeof part, " [%s]", e->address);
            buf_append(line, BUF_LINE, part);
        }
        if (e->online) {
            if (option_get(OPT_NOTIFY_DISPLAY_SWITCH_2) && e->seconds_online > 0) {
                res_string(4201, format);
                // The resource text is itself the format and receives the duration as its one
                // argument. It is used only with a known online time; otherwise the plain text
                // 4202 is taken.
                snprintf(part, sizeof part, format, duration_format_short(nullptr, e->seconds_online, 2));
            } else {
                res_string(4202, part);
            }
            buf_append(line, BUF_LINE, part);
            if (e->note[0]) {
                snprintf(part, sizeof part, " (%s)", e->note);
                buf_append(line, BUF_LINE, part);
            }
        } else {
            res_string(4203, part);
            buf_append(line, BUF_LINE, part);
        }
        uint32_t colour = colour_ref(COLOUR_NOTIFY);
        HWND targets[2] = {conn->status_window, nullptr};
        // The active window gets a copy when it is a channel or query of this same connection. The
        // handle comparison keeps the line from being printed twice in one window.
        if (option_get(OPT_NOTIFY_PRESENCE_SWITCH_2)) {
            Window *active = win_find_by_hwnd(win_active);
            if (active && active->connection == conn &&
                (active->kind == WIN_KIND_CHANNEL || active->kind == WIN_KIND_QUERY) && active->hwnd != targets[0])
                targets[1] = active->hwnd;
        }
        for (HWND target : targets) {
            if (!target)
                continue;
            irc_print_opts_default();
            if (separators)
                irc_seam()->print_line(target, line, colour);
            else
                irc_seam()->add_line(target, line, colour);
        }
    }
    notify_play(conn, e);
}

// The entries that came (state 2) or left (state 3) in this change: their lines in list
// order, WHOIS for those that asked for it.
void notify_show_changes(ServerConnection *conn, int *shown)
{
    TextLine *whois = nullptr;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        if (e->display_state != 2 && e->display_state != 3)
            continue;
        // The separator goes in once, before the first change. The shown flag is handed back so
        // that the caller can close the block with a second separator.
        if (!*shown && !option_get(OPT_NOTIFY_PRESENCE_SWITCH))
            win_add_separator(conn->status_window, colour_ref(COLOUR_NOTIFY));
        *shown = 1;
        notify_show_presence(e, 0, conn);
        // Nicks are collected here and asked about together after the loop, so a cycle with many
        // arrivals does not send a WHOIS from inside the list walk.
        if (e->display_state == 2 && e->whois)
            if (TextLine *h = list_append(whois, e->last_nick[0] ? e->last_nick : e->nick, 0))
                whois = h;
    }
    if (whois) {
        char scratch[BUF_LINE];
        irc_send_whois_batch(&whois, scratch, conn);
        list_free(&whois);
    }
}

// The end of the first cycle: the nobody-online line.
void notify_first_cycle_done(ServerConnection *conn)
{
    int any = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        any |= e->online;
    if (!any) {
        char text[BUF_LINE];
        res_string(3540, text);
        uint32_t colour = colour_ref(COLOUR_INFO);
        win_add_separator(conn->status_window, colour);
        irc_print_opts_default();
        irc_seam()->add_line(conn->status_window, text, colour);
    }
    // Cleared whether or not the line was printed. From here on presence changes are announced one
    // by one instead of being only recorded.
    conn->notify_first_cycle = 0;
}

void notify_free_queue(ServerConnection *conn)
{
    list_free(&conn->ison_queue);
}

// A queue node's tag runs 0 waiting, 1 sent, 2 answered. The wait counter starts at zero here and
// is raised by notify_tick.
void notify_send_node(TextLine *node, ServerConnection *conn)
{
    node->tag = 1;
    node->num1 = 0;  // intervals waited for the answer
    irc_send_line(node->text, 0, conn);
}

// The answered cycle: presence from the nick lists of the answered lines.
void notify_finish_cycle(ServerConnection *conn)
{
    // Kept in a local because the flag decides the level of each change below: entries found
    // during the first cycle do not get level 3.
    int first = conn->notify_first_cycle;
    int came = 0, left = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        // State 1 means polled with no change. The branches below raise it to 2 for an arrival or
        // 3 for a departure, and notify_show_changes picks out just those two.
        e->display_state = 1;
        e->changed = 1;
        const char *found = nullptr;
        char spelled[BUF_NAME] = "";
        // Each answered node now carries the reply text in place of the ISON line, so its words
        // are the nicks that are online. All nodes are searched, since an entry's nick may have
        // been asked about in any of the lines.
        for (TextLine *n = conn->ison_queue; n && !found; n = n->next) {
            char list[BUF_LINE];
            buf_copy(list, n->text);
            char *save = nullptr;
            for (char *w = strtok_r(list, " ", &save); w; w = strtok_r(nullptr, " ", &save))
                if (!strcasecmp(w, e->nick)) {
                    // The server's spelling is kept: an entry "bob" answered as "Bob" is displayed
                    // as "Bob".
                    buf_copy(spelled, w);
                    found = spelled;
                    break;
                }
        }
        // An entry that was online and is missing from all the replies has left. Its last_nick and
        // address are cleared at once, so the departure line falls back to the entry's own nick.
        if (e->online && !found) {
            e->online = 0;
            e->address_match = 0;
            e->display_state = 3;
            e->last_nick[0] = 0;
            e->address[0] = 0;
            if (!first)
                e->level = 3;
            left = 1;
        } else if (!e->online && found) {
            e->online = 1;
            e->display_state = 2;
            // ISON gives no address, so an entry with a mask starts at 2, unconfirmed. The address
            // list may correct that a few lines further down.
            e->address_match = strchr(e->text, '!') ? 2 : 1;
            if (!first)
                e->level = 3;
            came = 1;
        }
        if (found)
            buf_copy(e->last_nick, found);
        char known[BUF_NAME];
        if (e->online && notify_ial_address(e->last_nick[0] ? e->last_nick : e->nick, known, conn)) {
            buf_copy(e->address, known);
            notify_match_address(e, e->address);
        }
    }
    // Freed before any event is fired, so that a poll started from a handler finds no cycle in
    // progress.
    notify_free_queue(conn);
    // Set before the phase 1 event and read after it by notify_show_presence, so a value changed
    // in between decides whether the line appears.
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        e->show = 1;
    // One event stands for all arrivals of the cycle and one for all departures, not one per
    // entry; the entries concerned are those in display state 2 or 3.
    if (came)
        notify_fire(conn, "NOTIFY", 43, 1, nullptr);
    if (left && conn_is_valid(conn))
        notify_fire(conn, "UNOTIFY", 73, 1, nullptr);
    if (!conn_is_valid(conn))
        return;
    int shown = 0;
    notify_show_changes(conn, &shown);
    notify_refresh_window();
    if (!conn_is_valid(conn))
        return;
    // The flag is read again instead of using the earlier copy, because the events above may have
    // changed it.
    if (conn->notify_first_cycle) {
        speech_speak_event(nullptr, 44, conn, nullptr);
        notify_first_cycle_done(conn);
    }
    if (shown && !option_get(OPT_NOTIFY_PRESENCE_SWITCH))
        win_add_separator(conn->status_window, colour_ref(COLOUR_NOTIFY));
    if (came)
        notify_fire(conn, "NOTIFY", 43, 0, nullptr);
    if (left && conn_is_valid(conn))
        notify_fire(conn, "UNOTIFY", 73, 0, nullptr);
}

// A 303 answers the cycle only when it names nothing but nicks of the line marked sent.
TextLine *notify_answered_node(ServerLine *line, ServerConnection *conn)
{
    // One line is outstanding at a time, so the first node with tag 1 is the one that can be
    // answered.
    TextLine *sent = nullptr;
    for (TextLine *n = conn->ison_queue; n; n = n->next)
        if (n->tag == 1) {
            sent = n;
            break;
        }
    if (!sent)
        return nullptr;
    const char *reply = line->words[3] ? line->words[3] : "";
    char list[BUF_LINE];
    buf_copy(list, reply);
    char *save = nullptr;
    // An empty reply has no words to reject and therefore counts as an answer: none of the asked
    // nicks is online. After "ISON amy bob\n" the reply "amy" is accepted, while "amy zoe" is not,
    // because zoe was not asked about.
    for (char *w = strtok_r(list, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
        char asked[BUF_LINE];
        buf_copy(asked, sent->text);
        int found = 0;
        char *save2 = nullptr;
        // The sent line is "ISON a b c\n": its first word is the command.
        for (char *a = strtok_r(asked, " \n", &save2); a && !found; a = strtok_r(nullptr, " \n", &save2))
            found = !strcasecmp(a, w);
        if (!found)
            return nullptr;
    }
    return sent;
}

// Routes a 303 either to the waiting cycle or, when it does not fit the sent line, to a display of
// its own. Such a reply still marks the nicks it names as online.
void notify_ison_reply(ServerLine *line, ServerConnection *conn)
{
    TextLine *node = notify_answered_node(line, conn);
    if (!node) {
        // Somebody's own ISON.
        const char *reply = line->words[3] ? line->words[3] : "";
        char list[BUF_LINE];
        buf_copy(list, reply);
        char *save = nullptr;
        for (char *w = strtok_r(list, " ", &save); w; w = strtok_r(nullptr, " ", &save))
            notify_set_presence(w, nullptr, 0, 1, 0, 1, conn);
        // The connection is tested on both sides of chan_raw_event, since the presence calls
        // before it and the call itself can run scripts. A zero result means that nothing is
        // printed.
        if (!conn_is_valid(conn) || !chan_raw_event(line) || !conn_is_valid(conn))
            return;
        char text[BUF_LINE];
        if (reply[0]) {
            res_string(3541, text);
            buf_append(text, BUF_LINE, " ");
            buf_append(text, BUF_LINE, reply);
        } else {
            res_string(3574, text);
        }
        irc_print_opts_default();
        irc_seam()->print_line(conn->status_window, text, colour_ref(COLOUR_NORMAL));
        return;
    }
    // The node changes its meaning here: it stays in the queue, but its text is replaced by the
    // nicks that answered, which notify_finish_cycle reads later.
    node->tag = 2;
    const char *reply = line->words[3] ? line->words[3] : "";
    char *copy = strdup(reply);
    if (copy) {
        free(node->text);
        node->text = copy;
    }
    // Sends the next waiting line and leaves; the cycle is settled only once no node with tag 0
    // remains. Presence thus changes for the whole list together, not line by line.
    for (TextLine *n = conn->ison_queue; n; n = n->next)
        if (n->tag == 0) {
            notify_send_node(n, conn);
            return;
        }
    notify_finish_cycle(conn);
}

// Closes the first WATCH round. The replies before it were recorded without a word by
// notify_set_presence, so here the online entries are marked as arrivals and announced in one
// block, with one event before and one after.
void notify_watch_list_end(ServerConnection *conn)
{
    int any = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        e->display_state = e->online ? 2 : 1;
        e->changed = 1;
        e->show = 1;
        any |= e->online;
    }
    if (any)
        notify_fire(conn, "NOTIFY", 43, 1, nullptr);
    if (!conn_is_valid(conn))
        return;
    int shown = 0;
    notify_show_changes(conn, &shown);
    if (!conn_is_valid(conn))
        return;
    notify_first_cycle_done(conn);
    if (shown && !option_get(OPT_NOTIFY_PRESENCE_SWITCH))
        win_add_separator(conn->status_window, colour_ref(COLOUR_NOTIFY));
    notify_refresh_window();
    if (any)
        notify_fire(conn, "NOTIFY", 43, 0, nullptr);
}

void notify_show_numeric(ServerLine *line, int first, int separators)
{
    ServerConnection *conn = line->conn;
    if (!chan_raw_event(line) || !conn_is_valid(conn))
        return;
    irc_print_words(line, first, conn->status_window, separators, separators, colour_ref(COLOUR_NORMAL));
}

// list_append hands back the head, whose previous link is the row just added; that is why the
// pointers are stored through h->prev. A failed append leaves the rows as they were.
void notify_row_add(const char *text, int kind, NotifyEntry *e, ServerConnection *conn)
{
    if (TextLine *h = list_append(notify_rows, text, kind)) {
        notify_rows = h;
        h->prev->num1 = reinterpret_cast<intptr_t>(e);
        h->prev->num2 = reinterpret_cast<intptr_t>(conn);
    }
}

// Picks the name shown for a connection: the network, else the server group with the host in
// brackets, else the host alone. A group that starts with a digit is passed over.
void notify_header_of(ServerConnection *conn, char *out)
{
    if (conn->network[0])
        buf_copy(out, BUF_NAME, conn->network);
    else if (conn->server_group[0] && !isdigit((unsigned char)conn->server_group[0]))
        snprintf(out, BUF_NAME, "%s (%s)", conn->server_group, conn->server_host);
    else
        buf_copy(out, BUF_NAME, conn->server_host);
}

Window *notify_window()
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_NOTIFY)
            return w;
    return nullptr;
}

}  // namespace

// ---- Entries ---------------------------------------------------------------------------------

int notify_add_entry(const char *text_in, const char *note, const char *online_sound, const char *offline_sound,
                     int default_sounds, const char *networks, ServerConnection *conn)
{
    // Returns 0 for a bad connection, a null text or a failed allocation. An empty text returns 1
    // although nothing is added.
    if (!conn_is_valid(conn) || !text_in)
        return 0;
    char text[BUF_LINE];
    const char *from = text_in;
    int whois = 0;
    // A leading "+" asks for a WHOIS on arrival and is kept as a flag, not in the text: "+
    // bob!*@host" gives whois 1 and the text "bob!*@host".
    if (*from == '+') {
        whois = 1;
        from++;
        while (*from == ' ')
            from++;
    }
    buf_copy(text, from);
    // Everything after the first space is dropped, so the stored text is a single word.
    text[strcspn(text, " ")] = 0;
    // Adding replaces. An entry with the same text goes, and so does one that shares just the nick
    // part, so "bob!*@*.net" takes the place of a plain "bob".
    notify_remove_entry(text, conn);
    const char *t = text;
    if (!*t)
        return 1;
    auto *e = static_cast<NotifyEntry *>(calloc(1, sizeof(NotifyEntry)));
    if (!e) {
        script_report_command_error(nullptr, "notify", nullptr, 2);
        return 0;
    }
    buf_copy(e->text, t);
    notify_nick_part(e->text, e->nick);
    buf_copy(e->note, note ? note : "");
    notify_clean_text(e->note);
    buf_copy(e->online_sound, online_sound ? online_sound : "");
    notify_clean_text(e->online_sound);
    buf_copy(e->offline_sound, offline_sound ? offline_sound : "");
    notify_clean_text(e->offline_sound);
    // Sounds are held as absolute paths and made relative again when saved. The word "beep" is not
    // a path and must not be turned into one.
    for (char *sound : {e->online_sound, e->offline_sound})
        if (sound[0] && strcasecmp(sound, "beep") != 0)
            path_make_absolute(sound);
    const char *n = networks ? networks : "";
    while (*n == ' ')
        n++;
    buf_copy(e->networks, n);
    // The list ends at its first space, so names have to be joined by commas alone: "NetA,NetB" is
    // kept whole.
    e->networks[strcspn(e->networks, " ")] = 0;
    e->whois = whois;
    e->default_sounds = default_sounds ? 1 : 0;
    e->show = 1;
    // The id lets code find the entry again after an event, when the pointer itself may no longer
    // be valid.
    e->id = id_alloc();
    notify_link(conn, e);
    if (!notify_loading)
        notify_save(conn);
    return 1;
}

// Removes each entry that matches by text or by nick part, then saves and rebuilds the rows once.
// Nothing is written or redrawn when no entry matched.
void notify_remove_entry(const char *nick_in, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !nick_in)
        return;
    // The nick may be an entry's own text, freed below.
    char nick[BUF_NAME];
    // Without this copy the second search of the loop would read memory that the first pass had
    // freed.
    buf_copy(nick, nick_in);
    int removed = 0;
    while (NotifyEntry *e = notify_find_entry(nick, 1, conn)) {
        notify_unlink(conn, e);
        free(e);
        removed = 1;
    }
    if (removed) {
        if (!notify_loading)
            notify_save(conn);
        notify_refresh_window();
    }
}

// Looks for the full text first, so an exact entry wins over one that merely shares the nick. Mode
// 1 adds the second search by nick part; other modes stop after the first. A leading "+" in the
// argument is ignored, and networks play no part here.
NotifyEntry *notify_find_entry(const char *nick, int mode, ServerConnection *conn)
{
    if (!nick || !conn_is_valid(conn))
        return nullptr;
    if (*nick == '+')
        nick++;
    if (!*nick)
        return nullptr;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        if (!strcasecmp(e->text, nick))
            return e;
    if (mode != 1)
        return nullptr;
    char want[BUF_NAME];
    notify_nick_part(nick, want);
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        if (!strcasecmp(e->nick, want))
            return e;
    return nullptr;
}

// Orders by nick, whereas notify_link orders by full text. The returned head replaces the one
// passed in.
NotifyEntry *notify_list_sort(NotifyEntry *head)
{
    return sort_merge(head, [](const NotifyEntry *a, const NotifyEntry *b) { return sort_nocase(a->nick, b->nick); });
}

// An empty list means every network. Otherwise one item must equal the connection's network, its
// server group or its host, without regard to case. Blanks around items and empty items are
// skipped, so "NetA,,NetB" works like "NetA,NetB".
int notify_network_matches(const char *networks, ServerConnection *conn)
{
    if (!networks || !networks[0])
        return 1;
    if (!conn_is_valid(conn))
        return 0;
    char list[BUF_NAME];
    // strtok_r writes into its input, so the entry's own string is copied first.
    buf_copy(list, networks);
    char *save = nullptr;
    for (char *item = strtok_r(list, ",", &save); item; item = strtok_r(nullptr, ",", &save)) {
        while (*item == ' ')
            item++;
        text_trim_right_char(item, ' ');
        if (!*item)
            continue;
        if ((conn->network[0] && !strcasecmp(item, conn->network)) ||
            (conn->server_group[0] && !isdigit((unsigned char)conn->server_group[0]) &&
             !strcasecmp(item, conn->server_group)) ||
            (conn->server_host[0] && !strcasecmp(item, conn->server_host)))
            return 1;
    }
    return 0;
}

// Returns the first entry for the nick that applies to this connection's network, and updates its
// address_match on the way. An address that fails the mask does not hide the entry: it is still
// returned, with address_match 2.
NotifyEntry *notify_find_by_nick(const char *nick, const char *address, ServerConnection *conn)
{
    if (!nick || !nick[0] || !conn_is_valid(conn))
        return nullptr;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        if (strcasecmp(e->nick, nick) != 0 || !notify_network_matches(e->networks, conn))
            continue;
        const char *bang = strchr(e->text, '!');
        if (!bang)
            e->address_match = 1;
        else if (address && address[0]) {
            char full[BUF_LINE];
            snprintf(full, sizeof full, "%s!%s", nick, address);
            e->address_match = text_match_wild(e->text, full, 0) ? 1 : 2;
        } else {
            e->address_match = 2;
        }
        return e;
    }
    return nullptr;
}

// Searches the lists of all connections, so the entry may belong to a different one than the
// caller has in mind; conn_out names the owner, or is set to null when nothing is found.
NotifyEntry *notify_find_by_id(int id, ServerConnection **conn_out)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        for (NotifyEntry *e = c->notify_list; e; e = e->next)
            if (e->id == id) {
                if (conn_out)
                    *conn_out = c;
                return e;
            }
    if (conn_out)
        *conn_out = nullptr;
    return nullptr;
}

// Compares pointers without following the one passed in, so it can be asked about an entry that
// has already been freed.
int notify_entry_is_valid(const NotifyEntry *entry)
{
    if (!entry)
        return 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        for (NotifyEntry *e = c->notify_list; e; e = e->next)
            if (e == entry)
                return 1;
    return 0;
}

// Frees the entries and the pending ISON lines without saving or redrawing. Only null is refused;
// the connection is not looked up in conn_list.
void notify_free_all(ServerConnection *conn)
{
    if (!conn)
        return;
    while (NotifyEntry *e = conn->notify_list) {
        conn->notify_list = e->next;
        free(e);
    }
    notify_free_queue(conn);
    // Rows of the window may point at the freed entries.
    for (TextLine *r = notify_rows; r; r = r->next)
        if (reinterpret_cast<ServerConnection *>(r->num2) == conn)
            r->num1 = 0;
}

// ---- Settings lines --------------------------------------------------------------------------

void notify_load(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    notify_free_all(conn);
    // Were each addition saved, the first one would write n0 and drop the higher numbers before
    // they had been read.
    notify_loading = 1;
    char key[16], value[BUF_LINE];
    for (int i = 0;; i++) {
        snprintf(key, sizeof key, "n%d", i);
        // Reading stops at the first missing or empty key, so the numbers have to run from n0
        // without a gap.
        if (ini_read("notify", key, "", value, sizeof value, settings_main_file) <= 0 || !value[0])
            break;
        char parts[5][BUF_LINE];
        // The markers stand in the reverse of the order in which notify_format_setting writes
        // them. Each field runs to the end of the text and is cut off before the next search, so
        // the last field has to be taken first. "+bobNOTE:palWAVE:beepDEFSNDS:1" yields "1", then
        // "beep", then "pal", and leaves "+bob".
        static const char *const markers[5] = {"NETWORK:", "DEFSNDS:", "WAVE2:", "WAVE:", "NOTE:"};
        for (int m = 0; m < 5; m++) {
            parts[m][0] = 0;
            if (char *at = strstr(value, markers[m])) {
                buf_copy(parts[m], at + strlen(markers[m]));
                *at = 0;
            }
        }
        notify_add_entry(value, parts[4], parts[3], parts[2], parts[1][0] == '1', parts[0], conn);
    }
    notify_loading = 0;
}

// The fields are joined without a separator, and their order is part of the format: notify_load
// cuts them off from the end. Empty fields are left out. The out buffer must hold BUF_LINE bytes.
void notify_format_setting(const NotifyEntry *e, char *out)
{
    snprintf(out, BUF_LINE, "%s%s", e->whois ? "+" : "", e->text);
    char part[BUF_LINE];
    if (e->note[0]) {
        snprintf(part, sizeof part, "NOTE:%s", e->note);
        buf_append(out, BUF_LINE, part);
    }
    const char *labels[2] = {"WAVE:", "WAVE2:"};
    const char *sounds[2] = {e->online_sound, e->offline_sound};
    for (int i = 0; i < 2; i++) {
        if (!sounds[i][0])
            continue;
        char path[BUF_PATH];
        buf_copy(path, sounds[i]);
        const char *stored = strcasecmp(path, "beep") != 0 ? path_make_relative(path) : path;
        snprintf(part, sizeof part, "%s%s", labels[i], stored);
        buf_append(out, BUF_LINE, part);
    }
    if (e->default_sounds)
        buf_append(out, BUF_LINE, "DEFSNDS:1");
    if (e->networks[0]) {
        snprintf(part, sizeof part, "NETWORK:%s", e->networks);
        buf_append(out, BUF_LINE, part);
    }
}

// Writes one connection's list over the shared "notify" section; the keys say nothing of which
// connection they came from. A connection that is no longer valid is replaced by the first in
// conn_list.
void notify_save(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        conn = conn_list;
    if (!conn || !settings_main_file[0])
        return;
    int i = 0;
    char key[16], value[BUF_LINE];
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        snprintf(key, sizeof key, "n%d", i++);
        notify_format_setting(e, value);
        ini_write("notify", key, value, settings_main_file);
    }
    // After a removal the old file has more numbers than the list. With three entries left, n0 to
    // n2 are written and the keys from n3 on are dropped.
    ini_delete_numbered_from("notify", "n", i, settings_main_file);
}

// These two keys start at n1, unlike the entries, which start at n0: n1 is the online sound and n2
// the offline one.
void notify_load_sounds()
{
    char *sounds[2] = {notify_default_online_sound, notify_default_offline_sound};
    const char *keys[2] = {"n1", "n2"};
    for (int i = 0; i < 2; i++) {
        ini_read("notifyopts", keys[i], "", sounds[i], BUF_PATH, settings_main_file);
        if (sounds[i][0] && strcasecmp(sounds[i], "beep") != 0)
            path_make_absolute(sounds[i]);
    }
}

void notify_save_sounds()
{
    const char *sounds[2] = {notify_default_online_sound, notify_default_offline_sound};
    const char *keys[2] = {"n1", "n2"};
    for (int i = 0; i < 2; i++) {
        char path[BUF_PATH];
        buf_copy(path, sounds[i]);
        const char *stored = path[0] && strcasecmp(path, "beep") != 0 ? path_make_relative(path) : path;
        ini_write("notifyopts", keys[i], stored, settings_main_file);
    }
}

// ---- Polling ---------------------------------------------------------------------------------

void notify_poll(int resend, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // Everything is cleared before the tests, so switching the list off or losing the connection
    // also stops the timer in notify_tick.
    conn->notify_poll_seconds = 0;
    conn->notify_poll_interval = 0;
    conn->notify_deferred = 0;
    if (!option_get(OPT_NOTIFY_ON) || !conn_is_connected(conn))
        return;
    if (conn->chanlist_state) {
        // The postponed call is remembered for notify_tick: 1 stands for a full resend, 2 for a
        // plain poll.
        conn->notify_deferred = resend ? 1 : 2;
        return;
    }
    char line[BUF_LINE];
    if (notify_watch_mode(conn)) {
        if (!resend)
            return;
        // "C" empties the server's list first, so nicks removed since the last time are no longer
        // watched. For two entries the whole line is "WATCH C +amy +bob S\n".
        buf_copy(line, "WATCH C");
        // The server refuses entries past its limit.
        int count = 0;
        for (NotifyEntry *e = conn->notify_list; e && count < conn->watch_limit; e = e->next) {
            if (!notify_network_matches(e->networks, conn))
                continue;
            count++;
            // The 2 covers the " +" before the nick. With 395 characters in the line and a nick of
            // 4 the sum is 401, so the line is sent and a new one begins with this nick.
            if (strlen(line) + strlen(e->nick) + 2 > 400) {
                buf_append(line, BUF_LINE, "\n");
                irc_send_line(line, 0, conn);
                if (!conn_is_valid(conn))
                    return;
                snprintf(line, sizeof line, "WATCH +%s", e->nick);
                continue;
            }
            buf_append(line, BUF_LINE, " +");
            buf_append(line, BUF_LINE, e->nick);
        }
        buf_append(line, BUF_LINE, " S\n");
        irc_send_line(line, 0, conn);
        return;
    }
    int count = notify_entry_count(conn);
    // Set before the test for a running cycle: with an interval of zero notify_tick would return
    // early and never notice a lost answer. A list of 45 entries is polled every 60 ticks, one of
    // 90 every 90.
    conn->notify_poll_interval = count > 60 ? count : 60;
    if (conn->ison_queue) {
        // A cycle still waits for its answers.
        conn->notify_deferred = resend ? 1 : 2;
        return;
    }
    int ircx = conn_server_is_ircx(conn);
    line[0] = 0;
    int in_line = 0;
    // Closes the line being built and queues it with tag 0. It does nothing on an empty line, so
    // the final call after the loop is harmless for an empty list.
    auto queue_line = [&] {
        if (!in_line)
            return;
        buf_append(line, BUF_LINE, "\n");
        if (TextLine *h = list_append(conn->ison_queue, line, 0))
            conn->ison_queue = h;
        line[0] = 0;
        in_line = 0;
    };
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        e->display_state = 0;
        if (strcasecmp(e->last_nick, e->text) != 0)
            e->last_nick[0] = 0;
        e->seconds_online = 0;
        if (!notify_network_matches(e->networks, conn))
            continue;
        // The line is closed before the nick that would take it past 400 characters. For an IRCX
        // server it is also closed at 26 nicks, so the 27th opens a new line.
        if (in_line && (strlen(line) + 1 + strlen(e->nick) > 400 || (ircx && in_line >= 26)))
            queue_line();
        if (!in_line)
            buf_copy(line, "ISON ");
        else
            buf_append(line, BUF_LINE, " ");
        buf_append(line, BUF_LINE, e->nick);
        in_line++;
    }
    queue_line();
    // Only the first line goes out; notify_ison_reply sends the others as the answers arrive. With
    // no entry for this network nothing is queued or sent.
    if (conn->ison_queue)
        notify_send_node(conn->ison_queue, conn);
    if (conn_is_valid(conn))
        conn->notify_poll_seconds = 0;
}

// Postponed work comes first and does not wait for the interval, but it does wait until the ISON
// queue is empty. After that the tick counter decides when the next poll is due.
void notify_tick(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    if (conn->notify_deferred == 1 && !conn->ison_queue) {
        notify_reset(3, conn);
        notify_refresh_window();
        return;
    }
    if (conn->notify_deferred == 2 && !conn->ison_queue) {
        notify_poll(0, conn);
        notify_refresh_window();
        return;
    }
    if (conn->notify_poll_interval <= 0)
        return;
    if (++conn->notify_poll_seconds < conn->notify_poll_interval)
        return;
    conn->notify_poll_seconds = 0;
    if (conn->ison_queue) {
        // A line unanswered for two intervals is taken as lost: a new cycle starts.
        int lost = 0;
        // With an interval of 60, the first line sent by a poll has its counter at 1 after 60
        // ticks and at 2 after 120, and is then given up. The queue must be freed before polling
        // again, or notify_poll would merely postpone itself.
        for (TextLine *n = conn->ison_queue; n; n = n->next)
            if (n->tag == 1 && ++n->num1 >= 2)
                lost = 1;
        if (!lost)
            return;
        notify_free_queue(conn);
    }
    if (conn->notify_deferred == 1)
        notify_reset(3, conn);
    else
        notify_poll(0, conn);
    notify_refresh_window();
}

// Forgets the presence of all entries without firing events or printing departures, then acts by
// mode: 1 prepares a first cycle, 2 polls and opens the window, 3 begins a first cycle at once, 4
// ends polling, 5 clears the server's WATCH list.
void notify_reset(int mode, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        e->online = 0;
        e->last_nick[0] = 0;
        e->address[0] = 0;
        e->seconds_online = 0;
        e->display_state = 0;
        e->address_match = 0;
        e->level = 0;
    }
    conn->notify_deferred = 0;
    switch (mode) {
    case 1: {
        conn->notify_first_cycle = 1;
        notify_free_queue(conn);
        char network[BUF_NAME];
        notify_header_of(conn, network);
        // The tree is expanded again only when the connection now shows a different network name
        // than it did at the last reset of this mode.
        if (strcasecmp(network, conn->notify_network) != 0)
            conn->notify_tree_expanded = 1;
        buf_copy(conn->notify_network, network);
        notify_refresh_window();
        break;
    }
    case 2:
        notify_poll(1, conn);
        notify_refresh_window();
        notify_open_window(2);
        break;
    case 3:
        // Marked as a first cycle, so that all entries found online are reported again as a block.
        conn->notify_first_cycle = 1;
        notify_poll(1, conn);
        break;
    case 4:
        conn->notify_first_cycle = 0;
        notify_free_queue(conn);
        notify_refresh_window();
        break;
    case 5:
        if (notify_watch_mode(conn) && conn_is_connected(conn))
            irc_send_line("WATCH C\n", 0, conn);
        break;
    default:
        break;
    }
}

// ---- Presence --------------------------------------------------------------------------------

int notify_set_presence(const char *nick, const char *address, int seconds, int online, int whois_allowed, int quiet,
                        ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !option_get(OPT_NOTIFY_ON) || !nick || !nick[0])
        return 0;
    // In WATCH mode the state comes from numerics that carry an address, so a nick from an
    // ordinary ISON reply is ignored.
    if (notify_watch_mode(conn) && !(address && address[0]))
        return 0;
    // An ISON typed by the user must not anticipate the first cycle, which would then find the
    // entry already online and not announce it.
    if (quiet && conn->notify_first_cycle)
        return 0;
    char known[BUF_NAME] = "";
    if (!(address && address[0])) {
        notify_ial_address(nick, known, conn);
        address = known;
    }
    NotifyEntry *e = notify_find_by_nick(nick, address, conn);
    if (!e)
        return 0;
    buf_copy(e->last_nick, nick);
    if (address[0])
        buf_copy(e->address, address);
    e->seconds_online = seconds;
    int first = conn->notify_first_cycle;
    if (online && !e->online) {
        e->online = 1;
        if (!first) {
            e->level = 3;
            // The other entries lose their state so that this change stands alone. An older
            // arrival still marked 2 would otherwise silence this one's sound in notify_play.
            for (NotifyEntry *o = conn->notify_list; o; o = o->next)
                o->display_state = 0;
            e->display_state = 2;
            e->show = 1;
            int id = e->id;
            notify_fire(conn, "NOTIFY", 43, 1, nullptr);
            // The handler may have removed this entry or the whole connection, so the pointer is
            // fetched anew by id. A lost entry still returns 1, because a match had been found.
            if (!conn_is_valid(conn) || !(e = notify_find_by_id(id, nullptr)))
                return 1;
            notify_show_presence(e, 1, conn);
            speech_speak_event(nullptr, 21, conn, e);
            notify_fire(conn, "NOTIFY", 43, 0, nullptr);
            if (!conn_is_valid(conn) || !(e = notify_find_by_id(id, nullptr)))
                return 1;
            // Reached after the phase 0 event, and only for arrivals that the caller marked; 600
            // does so, while 604 and ISON replies do not.
            if (whois_allowed && e->whois) {
                char line[BUF_LINE];
                snprintf(line, sizeof line, "WHOIS %s\n", e->last_nick);
                irc_send_line(line, 0, conn);
            }
        }
    } else if (!online && e->online) {
        e->online = 0;
        e->address_match = 0;
        e->display_state = 0;
        e->seconds_online = 0;
        if (!first) {
            e->level = 3;
            for (NotifyEntry *o = conn->notify_list; o; o = o->next)
                o->display_state = 0;
            e->display_state = 3;
            e->show = 1;
            int id = e->id;
            notify_fire(conn, "UNOTIFY", 73, 1, nullptr);
            if (!conn_is_valid(conn) || !(e = notify_find_by_id(id, nullptr)))
                return 1;
            notify_show_presence(e, 1, conn);
            speech_speak_event(nullptr, 21, conn, e);
            notify_fire(conn, "UNOTIFY", 73, 0, nullptr);
            if (!conn_is_valid(conn) || !(e = notify_find_by_id(id, nullptr)))
                return 1;
        }
        // Cleared only now, so the events and the departure line above could still use the nick
        // and address.
        e->last_nick[0] = 0;
        e->address[0] = 0;
    }
    notify_refresh_window();
    return 1;
}

// Takes over addresses that the address list has learned or lost since the last look; a null nick
// checks all entries. It does not apply in WATCH mode, where the numerics bring the address.
void notify_check_addresses(const char *nick, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || notify_watch_mode(conn))
        return;
    int changed = 0;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
        if (nick && strcasecmp(e->nick, nick) != 0)
            continue;
        char address[BUF_NAME];
        if (notify_ial_address(e->last_nick[0] ? e->last_nick : e->nick, address, conn)) {
            if (strcmp(address, e->address) != 0) {
                buf_copy(e->address, address);
                notify_match_address(e, e->address);
                changed = 1;
            }
        } else if (e->address[0]) {
            // With no address left to test, a masked entry goes back to 2, while a plain nick
            // still counts as matched.
            e->address[0] = 0;
            e->address_match = strchr(e->text, '!') ? 2 : 1;
            changed = 1;
        }
    }
    if (changed)
        notify_refresh_window();
}

// Dispatches the ISON and WATCH numerics. When the list is off or WATCH is not in use, the WATCH
// replies are only displayed, as they then answer a command from elsewhere.
void irc_on_notify_reply(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (!conn_is_valid(conn))
        return;
    int n = line->numeric;
    int words = line->last_word + 1;
    if (n == 303) {
        notify_ison_reply(line, conn);
        return;
    }
    int watching = option_get(OPT_NOTIFY_ON) && notify_watch_mode(conn);
    if (n == 512 || n == 901) {
        // On 901 the recorded presence is dropped and no first cycle is awaited any longer. A 512
        // is displayed without touching any state.
        if (n == 901 && watching) {
            for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
                e->online = 0;
                e->display_state = 0;
                e->address[0] = 0;
            }
            conn->notify_first_cycle = 0;
            notify_free_queue(conn);
            notify_refresh_window();
        }
        notify_show_numeric(line, 3, 1);
        return;
    }
    // Short lines are dropped before words 3 to 5, the nick, user and host, are read. In ":srv 600
    // me bob ident host 0" these are "bob", "ident" and "host".
    if (((n == 600 || n == 601 || n == 602 || n == 604 || n == 605) && words < 6) || (n == 603 && words < 4))
        return;
    if (!watching) {
        notify_show_numeric(line, 3, n <= 605);
        return;
    }
    char address[BUF_LINE];
    switch (n) {
    case 600:
    case 604:
    case 601:
        snprintf(address, sizeof address, "%s@%s", line->words[4], line->words[5]);
        if (n != 601) {
            char *when = line->words[6];
            // Word 6 is optional: a missing or non-numeric time gives 0 seconds, which
            // notify_show_presence treats as an unknown duration.
            int seconds = when && isdigit((unsigned char)*when) ? (int)time_seconds_since(when, 0) : 0;
            // A 600 reports a fresh arrival and may trigger the WHOIS; a 604 reports a nick that
            // was online already and may not.
            notify_set_presence(line->words[3], address, seconds, 1, n == 600, 0, conn);
        } else {
            notify_set_presence(line->words[3], address, 0, 0, 0, 0, conn);
        }
        if (conn_is_valid(conn))
            chan_raw_event(line);
        return;
    case 605:
        // Offline: presence needs an address in this mode, so the entry is set directly.
        if (NotifyEntry *e = notify_find_by_nick(line->words[3], nullptr, conn)) {
            // The "*" gets the call past the test for an empty address in notify_set_presence. An
            // entry that is already offline needs no change.
            if (e->online)
                notify_set_presence(line->words[3], "*", 0, 0, 0, 0, conn);
        }
        if (conn_is_valid(conn))
            chan_raw_event(line);
        return;
    case 607:
        // During the first cycle 607 ends the list that the "S" in notify_poll asked for, so the
        // collected presence is announced now. Later ones go only to the raw event.
        if (conn->notify_first_cycle) {
            notify_watch_list_end(conn);
            if (conn_is_valid(conn))
                chan_raw_event(line);
            return;
        }
        chan_raw_event(line);
        return;
    case 608: {
        const char *text = line->words[line->last_word] ? line->words[line->last_word] : "";
        // A 608 that mentions the watch list is passed to the raw event without being printed; any
        // other wording is displayed.
        if (text_find_nocase(line->raw, "watch list") || text_find_nocase(text, "watch list"))
            chan_raw_event(line);
        else
            notify_show_numeric(line, 3, 0);
        return;
    }
    default:
        chan_raw_event(line);
        return;
    }
}

// ---- The "Notify List" window ----------------------------------------------------------------

void notify_format_row(NotifyEntry *e, char *out, int mode)
{
    if (!e) {
        out[0] = 0;
        return;
    }
    buf_copy(out, BUF_LINE, e->last_nick[0] ? e->last_nick : e->nick);
    if (mode == 1)
        return;
    const char *extra = "";
    if (e->online)
        extra = option_get(OPT_NOTIFY_DISPLAY_SWITCH_1) ? e->address : "";
    else if (const char *bang = strchr(e->text, '!'))
        extra = bang + 1;
    if (extra[0]) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, extra);
    }
    if (e->note[0]) {
        char part[BUF_LINE];
        snprintf(part, sizeof part, " (%s)", e->note);
        buf_append(out, BUF_LINE, out[0] ? part : part + 1);
    }
}

// Turns a visible row number, counted from 0, into its entry. Header rows return null, as do rows
// whose entry or connection has gone since the rows were built.
NotifyEntry *notify_entry_of_row(int row, ServerConnection **conn_out)
{
    if (conn_out)
        *conn_out = nullptr;
    int i = 0;
    for (TextLine *r = notify_rows; r; r = r->next) {
        // Hidden offline rows must not be counted, or the number would no longer agree with what
        // the window shows.
        if (!option_get(OPT_NOTIFY_WINDOW_SWITCH) && r->tag >= 2)
            continue;
        if (i++ != row)
            continue;
        auto *e = reinterpret_cast<NotifyEntry *>(r->num1);
        auto *c = reinterpret_cast<ServerConnection *>(r->num2);
        if (!e || !conn_is_valid(c) || !notify_entry_is_valid(e))
            return nullptr;
        if (conn_out)
            *conn_out = c;
        return e;
    }
    return nullptr;
}

void notify_update_caption()
{
    Window *w = notify_window();
    if (!w)
        return;
    int total = conn_list ? notify_entry_count(conn_list) : 0;
    int offline = 0;
    for (TextLine *r = notify_rows; r; r = r->next)
        offline += r->tag == 3;
    char caption[BUF_NAME];
    // With 5 entries and 2 offline rows the caption reads "Notify List (3/5)".
    snprintf(caption, sizeof caption, "Notify List (%d/%d)", total - offline, total);
    irc_seam()->set_caption(w, caption);
}

// Rebuilds the shared rows even when the window is closed, then passes them to it if it is open.
// Online rows go in under their connection, while offline ones are gathered apart and joined on at
// the end under one heading.
void notify_refresh_window()
{
    list_free(&notify_rows);
    TextLine *offline = nullptr;
    char text[BUF_LINE];
    for (ServerConnection *c = conn_list; c; c = c->next) {
        int connected = conn_is_connected(c);
        if (connected) {
            notify_header_of(c, text);
            notify_row_add(text, 0, nullptr, c);
        }
        for (NotifyEntry *e = c->notify_list; e; e = e->next) {
            notify_format_row(e, text, 0);
            if (connected && e->online) {
                notify_row_add(text, 1, e, c);
                continue;
            }
            int dup = 0;
            // The same offline entry on several connections gives one row, which keeps the
            // pointers of the first connection that had it.
            for (TextLine *o = offline; o && !dup; o = o->next)
                dup = !strcasecmp(o->text, text);
            if (dup)
                continue;
            if (TextLine *h = list_append(offline, text, 3)) {
                offline = h;
                h->prev->num1 = reinterpret_cast<intptr_t>(e);
                h->prev->num2 = reinterpret_cast<intptr_t>(c);
            }
        }
    }
    // An offline row that is also online elsewhere is dropped.
    for (TextLine *o = offline; o;) {
        // Taken before the inner loop, since the row may be removed there; the break after the
        // removal likewise keeps it from being read again.
        TextLine *next = o->next;
        for (TextLine *r = notify_rows; r; r = r->next)
            if (r->tag == 1 && !strcasecmp(r->text, o->text)) {
                offline = list_remove(offline, o);
                break;
            }
        o = next;
    }
    if (offline) {
        res_string(4204, text);
        notify_row_add(text, 2, nullptr, nullptr);
        // The offline rows are moved into the shared list, not copied, so they are freed with it
        // at the next refresh.
        notify_rows = list_splice(notify_rows, nullptr, offline);
    }
    Window *w = notify_window();
    if (!w)
        return;
    if (irc_seam()->set_list_rows) {
        int show_offline = option_get(OPT_NOTIFY_WINDOW_SWITCH);
        // The last argument follows the row tags: 3 includes the offline rows, 1 stops at the
        // online ones. notify_entry_of_row applies the same option and has to stay in step.
        irc_seam()->set_list_rows(w, notify_rows, show_offline ? 3 : 1);
    }
    notify_measure_window();
    notify_update_caption();
}

// Flag 1 brings an open window to the front. Flag 2 marks an opening that depends on the options,
// and leaves an already open window where it is. A newly created window is activated for either
// flag.
void notify_open_window(int flags)
{
    ServerConnection *conn = conn_get_current();
    if (!conn) {
        irc_seam()->event_sound(1, 0, nullptr);
        return;
    }
    if ((flags & 2) && (!option_get(OPT_NOTIFY_ON) || !option_get(OPT_NOTIFY_WINDOW_SWITCH_2)))
        return;
    Window *w = notify_window();
    if (w) {
        notify_refresh_window();
        // The window is looked up again because the refresh calls out to the display code; the
        // earlier pointer is not relied on.
        if ((flags & 1) && (w = notify_window()))
            irc_seam()->activate_window(w->hwnd, 0);
        return;
    }
    w = irc_seam()->create_window("Notify List", WIN_KIND_NOTIFY, 0, conn);
    if (!w)
        return;
    notify_refresh_window();
    if ((w = notify_window()) && (flags & 3))
        irc_seam()->activate_window(w->hwnd, 0);
}

void notify_measure_window()
{
    if (Window *w = notify_window())
        irc_seam()->list_window_steps(w, LIST_WIN_NICK_COLUMN);
}
