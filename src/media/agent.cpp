/*
 * Keeps the list of speech characters and works out from their pending requests when each one's
 * AGENT event is due. A request's id is entered in the character's lists, its countdown is marked
 * started and run down by the timer step, and completion removes the id from every character. A
 * character that thereby loses its last entry is marked, and agent_fire_due_events later fires the
 * event. All of this shares agent_list, and event handlers or stop callbacks may change that list,
 * so code that calls out must look a record up again before using it. The rest reads command
 * switches and balloon words, fits sizes and positions, and walks the folder of character files.
 */
#include "media/agent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <vector>

#include "core/files.h"
#include "core/match.h"
#include "core/text.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "script/services.h"

// Records stand in the order they were made, since new ones go to the tail; searches that take the
// first fit therefore favour the oldest.
AgentCharacter *agent_list = nullptr;
int agent_server_usable = 0;
long agent_last_request = 0;
int agent_queue_requests = 1;

AgentCharacter *agent_find(const char *name)
{
    if (!name || !*name)
        return nullptr;
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (!c->unload_due && !strcasecmp(c->name, name))
            return c;
    return nullptr;
}

// Unlike agent_find this also returns a record that is due for unloading. Records not yet loaded
// all carry -1, so that id must not match.
AgentCharacter *agent_find_by_id(long character_id)
{
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (c->character_id == character_id && character_id != -1)
            return c;
    return nullptr;
}

// The name is not checked against the list, so the caller has to make sure it is not in use. The
// zeroed memory gives the record empty lists and an idle event state.
AgentCharacter *agent_record_new(const char *name, const char *file, ServerConnection *conn)
{
    if (!name || !*name)
        return nullptr;
    AgentCharacter *c = (AgentCharacter *)calloc(1, sizeof(AgentCharacter));
    if (!c)
        return nullptr;
    snprintf(c->name, 257, "%s", name);
    snprintf(c->file, 1025, "%s", file ? file : "");
    static unsigned long last_serial = 0;
    c->serial = ++last_serial;
    c->character_id = -1;
    c->conn = conn;
    AgentCharacter **at = &agent_list;
    while (*at)
        at = &(*at)->next;
    *at = c;
    return c;
}

void agent_record_free(AgentCharacter *c)
{
    // at is the address of the link leading to the record, which lets the head and a later record
    // be unlinked the same way.
    for (AgentCharacter **at = &agent_list; *at; at = &(*at)->next)
        if (*at == c) {
            *at = c->next;
            list_free(&c->speech);
            list_free(&c->timed);
            list_free(&c->lines);
            free(c);
            return;
        }
}

int agent_count()
{
    int n = 0;
    for (AgentCharacter *c = agent_list; c; c = c->next)
        n++;
    return n;
}

int agent_pending(const AgentCharacter *c)
{
    return c->speech || c->timed || c->lines;
}

void agent_note_request(AgentCharacter *c, long id)
{
    c->request_id = id;
    agent_last_request = id;
}

// Each spoken text has an entry in speech and one in lines under the same id. Both are made or
// neither: if the second fails, the first is taken out again.
int agent_add_speech(AgentCharacter *c, long id, const char *text)
{
    TextLine *s = list_append(c->speech, "", 0);
    if (!s)
        return 0;
    c->speech = s;
    // list_append returns the head, and the head's prev is the tail, which is the entry just
    // added.
    s->prev->num1 = id;
    TextLine *l = list_append(c->lines, text ? text : "", 0);
    if (!l) {
        c->speech = list_remove(c->speech, c->speech->prev);
        return 0;
    }
    c->lines = l;
    l->prev->num1 = id;
    return 1;
}

int agent_add_timed(AgentCharacter *c, long id, int countdown)
{
    TextLine *t = list_append(c->timed, "", 0);
    if (!t)
        return 0;
    c->timed = t;
    t->prev->num1 = id;
    // A negative countdown is stored as 0, which means none: agent_timed_tick passes such an entry
    // over, and it waits for its completion.
    t->prev->num2 = countdown > 0 ? countdown : 0;
    return 1;
}

int agent_requests_start(long id)
{
    int needs_timer = 0;
    for (AgentCharacter *c = agent_list; c; c = c->next)
        for (TextLine *t = c->timed; t; t = t->next)
            if (t->num1 == id) {
                t->num3 = 1;
                needs_timer |= t->num2 != 0;
                // Ends the search in this character's list only; the other characters are still
                // looked through for the same id.
                break;
            }
    return needs_timer;
}

namespace {

// Removes the entries with the id; 1 when any went.
int agent_drop_id(TextLine **list, long id)
{
    int dropped = 0;
    for (TextLine *t = *list, *next; t; t = next) {
        // Read before the entry can be removed, since t may not be used after that.
        next = t->next;
        if (t->num1 == id) {
            *list = list_remove(*list, t);
            dropped = 1;
        }
    }
    return dropped;
}

} // namespace

int agent_requests_complete(long id)
{
    // Forgets the finished request, so that no new request is made to wait for it.
    if (id == agent_last_request)
        agent_last_request = 0;
    int counting = 0;
    for (AgentCharacter *c = agent_list; c; c = c->next) {
        int lost = agent_drop_id(&c->lines, id);
        // |= evaluates its right side every time, so all three lists are cleared of the id; a
        // short-circuiting || would stop at the first hit. With speech 7 and animation 8 pending,
        // finishing 7 leaves the animation and no event, and finishing 8 then makes the event due.
        lost |= agent_drop_id(&c->speech, id);
        lost |= agent_drop_id(&c->timed, id);
        for (TextLine *t = c->timed; t; t = t->next)
            counting |= t->num2 > 0;
        if (lost && !agent_pending(c))
            c->event_state = 1;
    }
    return counting;
}

int agent_timed_tick(void (*stop)(AgentCharacter *c, long id))
{
    int running = 0;
    // Ids are gathered first: stop may complete requests and change the lists.
    struct Expired {
        AgentCharacter *c;
        long id;
    };
    // An entry can expire at most once in a step, so the number of timed entries is room enough.
    int total = 0;
    for (AgentCharacter *c = agent_list; c; c = c->next)
        total += list_count(c->timed);
    Expired *expired = total ? (Expired *)calloc((size_t)total, sizeof(Expired)) : nullptr;
    int n = 0;
    for (AgentCharacter *c = agent_list; c; c = c->next)
        for (TextLine *t = c->timed; t; t = t->next) {
            // Entries not started do not count down. One that has expired stays at 0 or below, so
            // it is not stopped a second time while its completion is awaited.
            if (!t->num3 || t->num2 <= 0)
                continue;
            // Time goes in whole steps: a countdown of 1200 runs 700, 200, -300 and so expires on
            // the third step, after about 1500 ms.
            t->num2 -= AGENT_TIMER_STEP;
            if (t->num2 > 0) {
                running = 1;
                continue;
            }
            // Alone means that this is the character's one timed entry, it has no speech waiting,
            // and no other character has speech or a timed entry, started or not.
            int alone = t == c->timed && !t->next && !c->speech;
            for (AgentCharacter *o = agent_list; alone && o; o = o->next)
                if (o != c && (o->speech || o->timed))
                    alone = 0;
            if (alone) {
                // Nothing else waits: the animation goes on.
                t->num2 = AGENT_TIMER_STEP;
                running = 1;
            } else if (expired) {
                expired[n++] = {c, (long)t->num1};
            }
        }
    for (int i = 0; i < n; i++) {
        // An earlier stop may have unloaded this character. The pointer is only compared with
        // those in the list, not followed, until it has been found there.
        int alive = 0;
        for (AgentCharacter *c = agent_list; c; c = c->next)
            alive |= c == expired[i].c;
        if (alive && stop)
            stop(expired[i].c, expired[i].id);
    }
    free(expired);
    return running;
}

// The height is scaled first and the width follows from the proportions: 50 percent of 200 by 100
// gives 100 by 50. If either falls below 10 both become 10, so 5 percent of the same size gives 10
// by 10 and not 10 by 5. A height of 0 also ends at 10 by 10.
void agent_fit_size(int percent, long width, long height, long *out_width, long *out_height)
{
    long h = (long)percent * height / 100;
    long w = height > 0 ? (long)(h * ((double)width / (double)height)) : 0;
    if (w < 10 || h < 10)
        w = h = 10;
    *out_width = w;
    *out_height = h;
}

// The right and bottom edges are applied before the lower limit of 0, so a character larger than
// the desktop keeps its top left corner visible. With right 1024, x 900 and width 200 give 824,
// while width 1200 gives -176 and then 0.
void agent_fit_position(long x, long y, long width, long height, long right, long bottom, long *out_x, long *out_y)
{
    if (x + width > right)
        x = right - width;
    if (y + height > bottom)
        y = bottom - height;
    *out_x = x < 0 ? 0 : x;
    *out_y = y < 0 ? 0 : y;
}

// Text that does not start with a number reads as 0, not as the default; the 1000 applies only to
// missing or empty text.
long agent_move_speed(const char *text)
{
    if (!text || !*text)
        return 1000;
    long speed = atol(text);
    return speed < 0 ? 0 : speed > 5000 ? 5000 : speed;
}

int agent_parse_switches(const char *word, AgentSwitches *out)
{
    memset(out, 0, sizeof *out);
    out->talk_mode = 1;
    if (!word || word[0] != '-')
        return 0;
    const char *letters = word + 1;
    auto has = [letters](char l) { return strchr(letters, l) != nullptr; };
    // When several of these letters are given, t wins over k and k over w.
    out->talk_mode = has('t') ? 1 : has('k') ? 2 : has('w') ? 3 : 1;
    // The order of this list decides, not the order in the word: "-hb" gives option 'b', while
    // hide is still set below because h is looked up on its own.
    for (char l : {'b', 'i', 'e', 'n', 'h'})
        if (has(l)) {
            out->option = l;
            break;
        }
    out->current = has('c');
    out->hide = has('h');
    out->lexicon = has('l');
    out->user = has('u');
    return 1;
}

// "off" counts only as the first word; it clears the lowest bit, keeps the others and ignores what
// follows. Other words are applied from left to right, and unknown ones are skipped: style 5 with
// "size nohide" becomes 7 and then 3.
int agent_balloon_apply(int style, const char *values)
{
    // strtok_r writes into the text it splits, so it works on a copy; values beyond the copy's
    // size are cut off.
    char copy[1100];
    snprintf(copy, sizeof copy, "%s", values ? values : "");
    char *save = nullptr;
    char *w = strtok_r(copy, " ", &save);
    if (w && !strcasecmp(w, "off"))
        return style & ~1;
    static const struct {
        const char *word;
        int add, remove;
    } words[] = {{"on", 1, 0}, {"size", 2, 0}, {"pace", 8, 0}, {"hide", 4, 0},
                 {"nosize", 0, 2}, {"nopace", 0, 8}, {"nohide", 0, 4}};
    for (; w; w = strtok_r(nullptr, " ", &save))
        for (const auto &k : words)
            if (!strcasecmp(w, k.word))
                style = (style | k.add) & ~k.remove;
    return style;
}

// The words come in a fixed order that is not the order of the bits: style 11 (1, 2 and 8) gives
// "on size pace".
void agent_balloon_words(int style, char *out, int size)
{
    snprintf(out, size, "%s%s%s%s", style & 1 ? "on" : "off", style & 2 ? " size" : "", style & 8 ? " pace" : "",
             style & 4 ? " hide" : "");
}

int agent_waiting_lines(AgentCharacter *c)
{
    return c ? list_count(c->lines) : 0;
}

// Takes the oldest character not due for unloading. With none there, it loads the configured file
// under the name "quib" and shows it.
AgentCharacter *agent_default_speaker(ServerConnection *conn)
{
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (!c->unload_due)
            return c;
    if (agent_load("quib", agent_settings.character, conn)) {
        agent_show(agent_find("quib"), 1);
        // Look the record up again rather than trust the pointer across a server call.
        if (AgentCharacter *c = agent_find("quib"))
            return c;
    }
    // Reached when loading failed or the new record had gone again by the second lookup; the
    // feature is then switched off in the settings.
    agent_settings.enable = 0;
    return nullptr;
}

namespace {

// each returns 0 to end the walk. count includes the file at which it was ended.
struct AgentFileWalk {
    int (*each)(const char *name, void *ctx);
    void *ctx;
    int count;
};

struct AgentFolderEntry {
    std::string name;
    int is_folder;
};

int agent_folder_entry(const char *name, int is_folder, uint64_t, void *ctx)
{
    ((std::vector<AgentFolderEntry> *)ctx)->push_back({name, is_folder});
    return 1;
}

// The folder's character files in listing order, then each sub-folder's the same way, as the
// file finder walks, 999 levels deep: one order for counting, naming the N-th and finding a
// name. 0 when the callback stopped the walk.
int agent_walk_folder(char *folder, int depth, AgentFileWalk *walk)
{
    // The folder is read completely before anything is visited: its files can then come before its
    // sub-folders however the listing mixes them, and folder is free to be changed during the
    // descent.
    std::vector<AgentFolderEntry> entries;
    fsys_list(folder, "*", agent_folder_entry, &entries);
    for (const AgentFolderEntry &e : entries) {
        if (e.is_folder || !text_match_wild("*.acs", e.name.c_str(), 0))
            continue;
        walk->count++;
        if (!walk->each(e.name.c_str(), walk->ctx))
            return 0;
    }
    if (depth < 2)
        return 1;
    size_t base = strlen(folder);
    for (const AgentFolderEntry &e : entries) {
        // A sub-folder whose path, with its backslash and terminator, would not fit the buffer is
        // left out rather than entered under a shortened name.
        if (!e.is_folder || base + e.name.size() + 2 >= (size_t)BUF_PATH)
            continue;
        snprintf(folder + base, (size_t)BUF_PATH - base, "%s\\", e.name.c_str());
        int go_on = agent_walk_folder(folder, depth - 1, walk);
        // One buffer serves the whole recursion, so it is cut back to this folder's path before
        // the next sub-folder is added. Names are appended directly, hence the path passed in must
        // end with a backslash.
        folder[base] = 0;
        if (!go_on)
            return 0;
    }
    return 1;
}

struct AgentFileFind {
    const char *name;  // looked for by name when set, else by place
    int n;             // the place looked for
    int at, found;
    char *out;
    int size;
};

int agent_file_find(const char *name, void *ctx)
{
    AgentFileFind *find = (AgentFileFind *)ctx;
    // Places count from 1. In a search for place 3 the first two calls return 1 to go on, and the
    // third stores the name and returns 0 to stop. found stays 0 if nothing fits.
    find->at++;
    if (find->name ? strcasecmp(name, find->name) != 0 : find->at != find->n)
        return 1;
    find->found = find->at;
    if (find->out && find->size > 0)
        snprintf(find->out, (size_t)find->size, "%s", name);
    return 0;
}

int agent_count_file(const char *, void *) { return 1; }

} // namespace

int agent_each_character_file(ServerConnection *conn, int (*each)(const char *name, void *ctx), void *ctx)
{
    char folder[BUF_PATH];
    if (!conn_validate_or_current(&conn) || !agent_chars_folder(folder, sizeof folder))
        return 0;
    AgentFileWalk walk = {each, ctx, 0};
    agent_walk_folder(folder, 999, &walk);
    return walk.count;
}

int agent_list_character_files(char *out, int size, const char *find, int n, ServerConnection *conn)
{
    if (out && size > 0)
        out[0] = 0;
    if (n < 0 || n > 9999)
        return 0;
    if (n == 0)
        return agent_each_character_file(conn, agent_count_file, nullptr);
    // 9999 asks for a name's place, so the highest place that can be asked for is 9998. A null
    // find gives 0 without a walk.
    if (n == 9999) {
        AgentFileFind by_name = {find ? find : "", 0, 0, 0, nullptr, 0};
        if (find)
            agent_each_character_file(conn, agent_file_find, &by_name);
        return by_name.found;
    }
    // The N-th file's name, empty when there are fewer; the result is N either way, 0 only
    // without a folder or connection.
    char folder[BUF_PATH];
    // agent_each_character_file makes the same check, but its 0 would not tell a missing folder
    // from one without character files.
    if (!conn_validate_or_current(&conn) || !agent_chars_folder(folder, sizeof folder))
        return 0;
    AgentFileFind by_place = {nullptr, n, 0, 0, out, size};
    agent_each_character_file(conn, agent_file_find, &by_place);
    return n;
}

int agent_get_active_name(char *out, int size)
{
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (c->event_state == 2) {
            snprintf(out, size, "%s", c->name);
            return 1;
        }
    if (out && size > 0)
        out[0] = 0;
    return 0;
}

void agent_replace_connection(ServerConnection *old, ServerConnection *replacement)
{
    for (AgentCharacter *c = agent_list; c; c = c->next)
        if (c->conn == old)
            c->conn = replacement;
}

// A single name that is unknown, or whose record is already due for unloading, changes nothing;
// agent_fire_due_events deals with the latter.
void agent_unload(const char *name, int all)
{
    if (!all) {
        if (AgentCharacter *c = agent_find(name))
            agent_unload_record(c);
        return;
    }
    // Ends because agent_unload_record takes the record out of the list. The server may be
    // released only once the list is empty.
    while (agent_list)
        agent_unload_record(agent_list);
    agent_release_server();
}

void agent_fire_due_events()
{
    for (AgentCharacter *c = agent_list; c;) {
        if (c->unload_due) {
            agent_unload_record(c);
            // The record is gone and so is its next pointer, so the walk starts again at the head.
            c = agent_list;
        } else {
            c = c->next;
        }
    }
    // Read once, so a handler that switches events on or off does not affect the rest of this run.
    int enabled = remote_events_on;
    // Each round searches from the head, because a handler may have changed the list. Characters
    // that become due during a handler are served in the same run.
    for (;;) {
        AgentCharacter *c = agent_list;
        while (c && c->event_state != 1)
            c = c->next;
        if (!c)
            return;
        if (!enabled) {
            // With events off the mark is cleared without firing; otherwise the search would find
            // this record again without end.
            c->event_state = 0;
            continue;
        }
        // Set before firing: agent_get_active_name finds the character by this state during the
        // handler, and the search above no longer picks it.
        c->event_state = 2;
        // The connection the character was bound to may have closed since, so the event then goes
        // to the current one.
        if (!conn_is_valid(c->conn))
            c->conn = conn_get_current();
        // Copied now, since c must not be read once the handler has run.
        const unsigned long serial = c->serial;
        event_fire(c->conn, nullptr, nullptr, "AGENT", 8, 0, nullptr, nullptr);
        // The handler may have unloaded it, and a new record may have taken its address.
        for (AgentCharacter *o = agent_list; o; o = o->next)
            if (o->serial == serial)
                o->event_state = 0;
    }
}
