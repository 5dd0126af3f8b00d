// Window records: allocation with their defaults, the window list, lookups by handle, id
// and script name, freeing, closing everything at shutdown, and the registry of places
// that hold a window handle.
#include "win/window.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/ids.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/sort.h"
#include "core/process.h"
#include "core/sysutil.h"
#include "win/hooks.h"

Window *win_list = nullptr;
unsigned win_records_freed;
HWND win_active = nullptr;
int64_t win_serial_next = 0;

namespace {

// Every message a window handles looks its record up by handle, and most steps check that a
// record still lives: with 500 windows open, opening one more walked the whole list some five
// thousand times. Kept instead: the records listed and not yet freed, those of them in the
// list as it stands (the list was last read starting at indexed_head: a list swapped or
// reordered under a new head is read again), and the record last found for each handle and
// for each id, believed only while it lives and still holds that handle or id. A record
// linked into the list by other means is found by the walk.
std::unordered_set<const Window *> records_made;
std::unordered_set<const Window *> records_live;
std::unordered_map<HWND, Window *> records_by_handle;
std::unordered_map<int, Window *> records_by_id;
const Window *indexed_head = nullptr;

void index_in_step()
{
    if (win_list == indexed_head)
        return;
    records_live.clear();
    records_by_handle.clear();
    records_by_id.clear();
    for (Window *w = win_list; w; w = w->next)
        if (records_made.count(w))
            records_live.insert(w);
    indexed_head = win_list;
}

// Forgets the handle's record when it is the given one (any record for null).
void index_forget(HWND handle, const Window *record)
{
    auto entry = records_by_handle.find(handle);
    if (entry != records_by_handle.end() && (!record || entry->second == record))
        records_by_handle.erase(entry);
}

#ifndef _WIN32
void release_nothing(Window *) {}
HWND no_handle() { return nullptr; }
void close_nothing(HWND) {}
HWND no_parent(HWND) { return nullptr; }
HWND no_item(HWND, int) { return nullptr; }
int never(HWND) { return 0; }
void paint_nothing(HWND, int) {}
void invalidate_nothing(HWND) {}

const WindowSystemSeam window_host_seam = {release_nothing, no_handle, close_nothing, no_parent,
                                    no_item,         never,     never,         paint_nothing,
                                    invalidate_nothing};
#endif

const WindowSystemSeam &sys()
{
    return seam_in_force(window_system_seam);
}

}  // namespace

#ifndef _WIN32
const WindowSystemSeam *window_system_seam()
{
    return &window_host_seam;
}
#endif

void window_set_seam(const WindowSystemSeam *seam)
{
    seam_put(seam);
}

Window *win_alloc_record(int listed)
{
    Window *w = (Window *)calloc(1, sizeof(Window));
    if (!w)
        return nullptr;
    if (listed) {
        w->id = id_alloc();
        if (!w->id) {
            free(w);
            return nullptr;
        }
    }
    w->logFile = -1;
    w->markerStale = 1;
    w->timestampOption = 2;
    w->spacingOption = 2;
    w->speakOption = 2;
    w->tipsOption = 2;
    w->splitPercent = option_get(OPT_EDITBOX_SPLIT_PERCENT);
    for (int i = 0; i < 50; ++i)
        w->tabStops[i] = 8 * (i + 1);
    w->textRect = {-1, -1, -1, -1};
    w->layoutRect = {0, 0, 500, 500};
    buf_copy(w->edit2Prefixes, "@");
    buf_copy(w->fontName, "FixedSys");
    w->fontSize = 12;
    w->fontWeight = 400;
    w->barFlags = 3;
    w->barGroupOpen = 1;
    w->treeExpanded = -1;
    w->serial = win_serial_next++;
    w->selRect2 = {-1, -1, -1, -1};
    w->showOnCreate = 1;
    w->frameSaved1 = -1;
    w->frameSaved2 = -1;
    if (listed) {
        Window **tail = &win_list;
        while (*tail)
            tail = &(*tail)->next;
        index_in_step();
        *tail = w;
        records_made.insert(w);
        records_live.insert(w);
        indexed_head = win_list;
    }
    return w;
}

void win_free_text(Window *w)
{
    list_free(&w->lines);
    w->lineCount = 0;
    linebuf_changes++;
    w->markerLine = nullptr;
    w->markerScratch = nullptr;
    w->paintTail = nullptr;
    w->scrollPos = 0;
}

void win_free_record(Window *w)
{
    if (!w)
        return;
    // Saved procedures, GDI objects and the icon belong to the system side.
    sys().release_handles(w);
    free(w->bgFile);
    w->bgFile = nullptr;
    if (w->logOn) {
        win_hooks.log_update_files(w, nullptr, 5);
        if (w->logOn)
            win_hooks.log_close(w, 1);
    }
    list_free(&w->topicHistory);
    win_hooks.nicklist_free_all(w);
    list_free(&w->namesPending);
    hash_clear(&w->nickHash, 1);
    list_free(&w->lines);
    linebuf_changes++;
    list_free(&w->listHeader);
    list_free(&w->clicks);
    list_free(&w->history);
    list_free(&w->history2);
    list_free(&w->banList);
    list_free(&w->exceptList);
    list_free(&w->inviteList);
    index_in_step();
    for (Window **p = &win_list; *p; p = &(*p)->next)
        if (*p == w) {
            *p = w->next;
            break;
        }
    records_made.erase(w);
    records_live.erase(w);
    index_forget(w->hwnd, w);
    auto by_id = records_by_id.find(w->id);
    if (by_id != records_by_id.end() && by_id->second == w)
        records_by_id.erase(by_id);
    indexed_head = win_list;
    win_records_freed++;
    if (w->hwnd && w->hwnd == win_active)
        win_active = nullptr;
    free(w);
}

Window *win_find_by_hwnd(HWND window)
{
    if (!window)
        return nullptr;
    index_in_step();
    auto entry = records_by_handle.find(window);
    if (entry != records_by_handle.end() && records_live.count(entry->second) && entry->second->hwnd == window)
        return entry->second;
    for (Window *w = win_list; w; w = w->next)
        if (w->hwnd == window) {
            records_by_handle[window] = w;
            return w;
        }
    if (entry != records_by_handle.end())
        records_by_handle.erase(entry);
    return nullptr;
}

void win_set_hwnd(Window *window, HWND handle)
{
    // Both handles are looked up afresh: while a handle moves, two records may hold it, and
    // the first in the list is the one found.
    index_forget(window->hwnd, window);
    index_forget(handle, nullptr);
    window->hwnd = handle;
}

Window *win_find_by_kind(int kind, ServerConnection *conn)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == kind && (!conn || w->connection == conn))
            return w;
    return nullptr;
}

Window *win_find_by_id(int id)
{
    if (id <= 0)
        return nullptr;
    index_in_step();
    auto entry = records_by_id.find(id);
    if (entry != records_by_id.end() && records_live.count(entry->second) && entry->second->id == id)
        return entry->second;
    for (Window *w = win_list; w; w = w->next)
        if (w->id == id) {
            records_by_id[id] = w;
            return w;
        }
    if (entry != records_by_id.end())
        records_by_id.erase(entry);
    return nullptr;
}

int win_id_in_use(int id)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->id == id) return 1;
    return 0;
}

int win_is_live_record(const Window *record)
{
    if (!record)
        return 0;
    index_in_step();
    if (records_live.count(record))
        return 1;
    for (Window *w = win_list; w; w = w->next)
        if (w == record)
            return 1;
    return 0;
}

HWND win_find_owner(HWND window)
{
    // Bounded: a parent chain never runs this deep.
    int depth = 0;
    for (HWND h = window; h && depth < 1000; h = sys().parent(h), ++depth)
        if (win_find_by_hwnd(h))
            return h;
    return nullptr;
}

HWND win_get_control(HWND window, int control_id)
{
    if (Window *w = win_find_by_hwnd(window)) {
        switch (control_id) {
        case 32918: return w->paneHwnd;
        case 32919: return w->scrollHwnd;
        case 32920: return w->listHwnd;
        case 32921: return w->editHwnd;
        case 32922: return w->edit2Hwnd;
        default: break;
        }
    }
    return window ? sys().dialog_item(window, control_id) : nullptr;
}

int win_repaint(Window *w, int erase)
{
    if (!w)
        return 0;
    sys().repaint(w->paneHwnd ? w->paneHwnd : w->hwnd, erase);
    return 1;
}

void win_invalidate(Window *w)
{
    if (w)
        sys().invalidate(w->paneHwnd ? w->paneHwnd : w->hwnd);
}

void win_repaint(HWND window)
{
    win_repaint(win_find_by_hwnd(window), 1);
}

int win_is_mdi_child(HWND window)
{
    return window && app_mdi_client_hwnd && sys().is_window(window) && sys().parent(window) == app_mdi_client_hwnd;
}

HWND win_get_active_hwnd()
{
    Window *w = win_find_by_hwnd(win_active);
    if (!w || sys().is_minimised(w->hwnd))
        return nullptr;
    return w->hwnd;
}

int win_classify_name(const char *name)
{
    if (!name || name[0] != '@')
        return 0;
    const char *rest = name + 1;
    if (!*rest)
        return 8;
    if (text_equal_nocase(rest, "desktop"))
        return 1;
    if (text_equal_nocase(rest, "quib"))
        return 2;
    if (text_equal_nocase(rest, "mdi"))
        return 4;
    for (const char *p = rest; *p; ++p)
        if (*p < '0' || *p > '9')
            return 0;
    return 16;
}

HWND win_resolve_name(const char *name, int flags)
{
    if (!name)
        return nullptr;
    if (name[0] == '-' && (flags & 0x40)) {
        if (!strcmp(name, "-1"))
            return sys().desktop_window();
        if (!strcmp(name, "-2"))
            return app_frame_hwnd;
        if (!strcmp(name, "-3"))
            return app_mdi_client_hwnd;
        return nullptr;
    }
    if (name[0] != '@')
        return nullptr;
    int cls = win_classify_name(name);
    if (flags & 0x20) {
        if (cls == 1)
            return sys().desktop_window();
        if (cls == 2 || cls == 8)
            return app_frame_hwnd;
        if (cls == 4)
            return app_mdi_client_hwnd;
    }
    if ((flags & 0x10) && cls == 16) {
        // More digits than any id has cannot name a window.
        if (strlen(name + 1) > 9)
            return nullptr;
        Window *w = win_find_by_id(atoi(name + 1));
        return w ? w->hwnd : nullptr;
    }
    return nullptr;
}

void win_close_all()
{
    // A window that stays listed after its close request is passed over (and, once every
    // other window had its turn, freed directly), so shutdown always ends.
    const int limit = 100000;
    Window *refused[64];
    int refused_count = 0;
    auto was_refused = [&](Window *w) {
        for (int i = 0; i < refused_count; ++i)
            if (refused[i] == w)
                return true;
        return false;
    };
    for (int round = 0; round < limit; ++round) {
        Window *target = nullptr;
        for (Window *w = win_list; w; w = w->next)
            if (w->kind != WIN_KIND_STATUS && !was_refused(w)) {
                target = w;
                break;
            }
        if (!target)
            for (Window *w = win_list; w; w = w->next)
                if (!was_refused(w)) {
                    target = w;
                    break;
                }
        if (!target)
            break;
        sys().send_close(target->hwnd);
        if (win_is_live_record(target)) {
            if (refused_count < (int)(sizeof(refused) / sizeof(refused[0])))
                refused[refused_count++] = target;
            else
                win_free_record(target);
        }
    }
    // What refused to close is freed without its window.
    while (win_list)
        win_free_record(win_list);
}

// ---- Holders of window handles -----------------------------------------------------------

namespace {

constexpr int HOLDER_MAX = 64;
HWND *holder_slots[HOLDER_MAX];
int holder_slot_count = 0;
WindowHandleReplacer holder_replacers[HOLDER_MAX];
int holder_replacer_count = 0;

}  // namespace

int win_holder_add_slot(HWND *slot)
{
    if (!slot)
        return 0;
    for (int i = 0; i < holder_slot_count; ++i)
        if (holder_slots[i] == slot)
            return 1;
    if (holder_slot_count >= HOLDER_MAX)
        return 0;
    holder_slots[holder_slot_count++] = slot;
    return 1;
}

int win_holder_add_replacer(WindowHandleReplacer replacer)
{
    if (!replacer)
        return 0;
    for (int i = 0; i < holder_replacer_count; ++i)
        if (holder_replacers[i] == replacer)
            return 1;
    if (holder_replacer_count >= HOLDER_MAX)
        return 0;
    holder_replacers[holder_replacer_count++] = replacer;
    return 1;
}

void win_holder_remove(HWND *slot, WindowHandleReplacer replacer)
{
    for (int i = 0; i < holder_slot_count; ++i)
        if (holder_slots[i] == slot) {
            holder_slots[i] = holder_slots[--holder_slot_count];
            break;
        }
    for (int i = 0; i < holder_replacer_count; ++i)
        if (holder_replacers[i] == replacer) {
            holder_replacers[i] = holder_replacers[--holder_replacer_count];
            break;
        }
}

void win_holders_replace(HWND old_window, HWND new_window)
{
    if (!old_window || old_window == new_window)
        return;
    for (int i = 0; i < holder_slot_count; ++i)
        if (*holder_slots[i] == old_window)
            *holder_slots[i] = new_window;
    for (int i = 0; i < holder_replacer_count; ++i)
        holder_replacers[i](old_window, new_window);
    if (win_active == old_window)
        win_active = new_window;
}
