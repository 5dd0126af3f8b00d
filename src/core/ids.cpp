/*
 * Hands out object and timer ids by stepping a counter and asking the registered probes whether a
 * candidate is held. Nothing is reserved here: an id counts as taken once an owner's record holds
 * it, so probes must be registered before ids are allocated. The remaining functions hash text,
 * choose a shell verb, list folders recursively through one shared path buffer, and create
 * folders.
 */
#include "core/ids.h"

#include <climits>
#include <cstring>

#include "core/files.h"
#include "core/text.h"

int id_last = 0;
int timer_id_next = 0;

static IdInUseProbe object_probe = nullptr;
static IdInUseProbe timer_probe = nullptr;

void id_set_in_use_probes(IdInUseProbe objects, IdInUseProbe timers)
{
    object_probe = objects;
    timer_probe = timers;
}

// ---- Owners ------------------------------------------------------------------------

namespace {

constexpr int ID_KINDS = 2;
constexpr int OWNERS_MAX = 16;

struct IdOwners {
    IdInUseProbe probes[OWNERS_MAX];
    int count;
};

IdOwners id_owners[ID_KINDS];

int owners_held(const IdOwners &owners, int id)
{
    for (int i = 0; i < owners.count; i++)
        if (owners.probes[i](id)) return 1;
    return 0;
}

}  // namespace

int ids_register_owner(int kind, IdInUseProbe probe)
{
    if (kind < 0 || kind >= ID_KINDS || !probe) return 0;
    IdOwners &owners = id_owners[kind];
    // Looked for before the full check, so registering a listed probe again succeeds even when the
    // list is full.
    for (int i = 0; i < owners.count; i++)
        if (owners.probes[i] == probe) return 1;
    if (owners.count == OWNERS_MAX) return 0;
    owners.probes[owners.count++] = probe;
    return 1;
}

int ids_unregister_owner(int kind, IdInUseProbe probe)
{
    if (kind < 0 || kind >= ID_KINDS) return 0;
    IdOwners &owners = id_owners[kind];
    for (int i = 0; i < owners.count; i++) {
        if (owners.probes[i] != probe) continue;
        // Moves the later probes down one place, which keeps the order in which they are asked.
        for (int j = i + 1; j < owners.count; j++) owners.probes[j - 1] = owners.probes[j];
        owners.count--;
        return 1;
    }
    return 0;
}

int ids_owner_count(int kind)
{
    return kind < 0 || kind >= ID_KINDS ? -1 : id_owners[kind].count;
}

int id_in_use(int id)
{
    // A probe set here answers alone; the registered owners are not asked.
    if (object_probe) return object_probe(id);
    return owners_held(id_owners[ID_OBJECT], id);
}

int timer_id_in_use(int id)
{
    if (timer_probe) return timer_probe(id);
    return owners_held(id_owners[ID_TIMER], id);
}

int id_alloc()
{
    // One full cycle at most: when every id is held the caller gets 0.
    for (int tries = 0; tries < ID_LAST; tries++) {
        // Steps before testing, so a freed id is not reused until the cycle comes round: 14998
        // gives 14999, then 1.
        id_last = (id_last < ID_FIRST || id_last >= ID_LAST) ? ID_FIRST : id_last + 1;
        if (!id_in_use(id_last)) return id_last;
    }
    return 0;
}

int id_alloc_from_200()
{
    if (timer_id_next < TIMER_ID_FIRST) timer_id_next = TIMER_ID_FIRST;
    while (timer_id_in_use(timer_id_next))
        timer_id_next = timer_id_next == INT_MAX ? TIMER_ID_FIRST : timer_id_next + 1;
    return timer_id_next;
}

uint32_t text_hash_bits(const char *text, int bits)
{
    uint32_t h = 0;
    if (bits < 0) bits = 0;
    if (bits > 32) bits = 32;
    // The top byte is added back in before the shift pushes it out, so early characters still
    // count in long texts.
    for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; p++)
        h = (uint32_t)(*p + h + (h >> 24)) << 8;
    // Each halving rounds up, so "a" at 8 bits goes from 24832 to 1. Rounding can also reach 256,
    // which the mask below turns into 0. 32 bits skips the mask, as shifting by 32 is undefined.
    for (int i = 0; i < 32 - bits; i++) h = h / 2 + (h % 2);
    return bits == 32 ? h : h & ((1u << bits) - 1);
}

const char *shell_execute_verb(int elevate, int is_9x, int is_vista, int is_admin)
{
    // From Vista on, even an administrator gets the verb; before it, only other users do.
    if (elevate == 1 && !is_9x && (is_vista || !is_admin)) return "runas";
    return nullptr;
}

namespace {
struct CollectState {
    TextLine **files;
    TextLine **folders;
    char *folder;
    int full_path;
    const char *pattern;
    int depth;
};
}

static void append_entry(TextLine **list, const char *text, uint64_t write_time)
{
    TextLine *head = list_append(*list, text, 0);
    if (!head) return;
    *list = head;
    // The new node is reached as the head's prev, so the head must point back at the tail.
    TextLine *node = head->prev;
    node->num4 = (intptr_t)(uint32_t)(write_time >> 32);
    node->num5 = (intptr_t)(uint32_t)write_time;
}

static int collect_file(const char *name, int is_folder, uint64_t write_time, void *ctx)
{
    CollectState *s = (CollectState *)ctx;
    if (is_folder || !s->files) return 1;
    char entry[BUF_PATH];
    buf_copy(entry, s->full_path ? s->folder : "");
    buf_append(entry, name);
    append_entry(s->files, entry, write_time);
    return 1;
}

static int collect_folder(const char *name, int is_folder, uint64_t write_time, void *ctx)
{
    CollectState *s = (CollectState *)ctx;
    if (!is_folder || name[0] == '.') return 1;
    // The one path buffer is extended for the sub-folder and cut back after it: "C:\logs\" (keep
    // 8) records "C:\logs\old", searches "C:\logs\old\", then is "C:\logs\" again for the next
    // name.
    size_t keep = strlen(s->folder);
    buf_append(s->folder, BUF_PATH, name);
    if (s->folders) append_entry(s->folders, s->folder, write_time);
    buf_append(s->folder, BUF_PATH, "\\");
    file_collect_recursive(s->folder, s->pattern, s->files, s->folders, 1, s->depth - 1);
    s->folder[keep] = 0;
    return 1;
}

void file_collect_recursive(char *folder, const char *pattern, TextLine **files, TextLine **folders,
                            int full_path, int depth)
{
    if (depth <= 0 || !folder) return;
    char saved[BUF_PATH];
    buf_copy(saved, folder);
    if (!pattern || !*pattern) pattern = "*.*";
    CollectState s = {files, folders, folder, full_path, pattern, depth};
    fsys_list(folder, pattern, collect_file, &s);
    // Folders are listed apart with "*.*", since their names need not match the file pattern.
    fsys_list(folder, "*.*", collect_folder, &s);
    buf_copy(folder, BUF_PATH, saved);
}

int dir_create(const char *path)
{
    if (!path || !*path) return 0;
    if (file_exists(path, FILE_EXISTS_FOLDER)) return 1;
    char trimmed[BUF_PATH];
    buf_copy(trimmed, path);
    path_trim_trailing(trimmed);
    if (!*trimmed) return 0;
    if (fsys_mkdir(trimmed)) return 1;
    // A failed creation still counts as success if the folder is there by now.
    return file_exists(trimmed, FILE_EXISTS_FOLDER);
}
