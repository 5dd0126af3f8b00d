// A channel window with a recorded list box, PREFIX @%+ and a settings file, for the nick
// list and coloured-nick tests.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/hashtable.h"
#include "core/options.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "display_fixture.h"

// Keeps the state of the list boxes in memory and counts the calls a test wants to check. The seam
// takes plain function pointers, so its functions are static and reach the object through current,
// which allows only one such object at a time.
struct FakeListBox {
    struct Item {
        std::string text;
        intptr_t data;
        int sel;
    };
    inline static FakeListBox *current = nullptr;
    static constexpr intptr_t MAIN = 0x9000;
    std::vector<Item> items;                  // the first channel's list box
    std::map<HWND, std::vector<Item>> others; // any other channel's
    // The scroll position, the caret and the counters below exist once and are shared by all
    // boxes; only the rows are kept for each box.
    int top = 0, caret = 0;
    int redraw_off = 0;
    int redraw_ons = 0;        // times drawing was turned on
    int removed_drawing = 0;   // rows removed while drawing was on
    int invalidated = 0;
    int shown = 1;
    int layouts = 0;
    int timer_starts = 0;
    int pointer_flags = 0;
    int mouse_x = 0, mouse_y = 0;
    int client_width = 400, list_width = 100, list_height = 300;
    // The nick list is handed the address of this member, so it must live for as long as the seam
    // is installed.
    NickListSeam seam{};

    // A handle not seen before gets an empty list of rows on first use.
    static std::vector<Item> &of(HWND box)
    {
        return (intptr_t)box == MAIN ? current->items : current->others[box];
    }
    // An index outside the rows, such as -1, appends. The return value is the place the row really
    // took.
    static int insert(HWND box, int index, const char *text, intptr_t data)
    {
        auto &v = of(box);
        if (index < 0 || index > (int)v.size())
            index = (int)v.size();
        v.insert(v.begin() + index, Item{text, data, 0});
        return index;
    }
    static void remove(HWND box, int index)
    {
        auto &v = of(box);
        if (index >= 0 && index < (int)v.size())
            v.erase(v.begin() + index);
        if (!current->redraw_off)
            current->removed_drawing++;
    }
    static int count(HWND box) { return (int)of(box).size(); }
    static int get_top(HWND) { return current->top; }
    static int get_caret(HWND) { return current->caret; }
    // A negative value leaves that part of the view as it is.
    static void restore(Window *, int top, int caret)
    {
        if (top >= 0)
            current->top = top;
        if (caret >= 0)
            current->caret = caret;
    }
    static int get_sel(HWND box, int i) { return valid(box, i) ? of(box)[i].sel : 0; }
    static void set_sel(HWND box, int i, int on)
    {
        if (valid(box, i))
            of(box)[i].sel = on;
    }
    // A missing row answers 99, because 0 to 15 are colours that tests store in rows.
    static intptr_t get_data(HWND box, int i) { return valid(box, i) ? of(box)[i].data : 99; }
    static void set_data(HWND box, int i, intptr_t d)
    {
        if (valid(box, i))
            of(box)[i].data = d;
    }
    static void redraw(HWND, int on)
    {
        current->redraw_off = !on;
        current->redraw_ons += on ? 1 : 0;
    }
    static void invalidate_item(HWND, int) { current->invalidated++; }
    static void end_drag(Window *) {}
    static void show_panel(Window *, int show)
    {
        current->shown = show;
        current->layouts++;
    }
    static int panel_visible(Window *) { return current->shown; }
    static int text_width(Window *, const char *text) { return 7 * (int)strlen(text); }
    static void start_timer() { current->timer_starts++; }
    static int pointer(Window *, int *x, int *y)
    {
        *x = current->mouse_x;
        *y = current->mouse_y;
        return current->pointer_flags;
    }
    static void geometry(Window *, int *cw, int *lw, int *lh)
    {
        *cw = current->client_width;
        *lw = current->list_width;
        *lh = current->list_height;
    }
    static bool valid(HWND box, int i) { return i >= 0 && i < (int)of(box).size(); }
    // Replaces all rows at once. Each value is the address of a row's text and is also kept as the
    // row's data. The selection survives only on a row whose data equals that of the last selected
    // one, with 0 counting as no selection.
    static void set_rows(HWND box, const intptr_t *data, int count)
    {
        auto &v = of(box);
        intptr_t selected = 0;
        for (const Item &i : v)
            if (i.sel)
                selected = i.data;
        v.clear();
        for (int i = 0; i < count; i++)
            v.push_back(Item{(const char *)data[i], data[i], selected && data[i] == selected});
    }

    FakeListBox()
    {
        current = this;
        // The entries are matched by position alone. Several share a signature, such as count,
        // get_top and get_caret, so swapping two of them would still compile.
        seam = {insert,  remove,          count,    get_top,    get_caret,     restore,    get_sel,
                set_sel, get_data,        set_data, redraw,     invalidate_item, end_drag, show_panel,
                panel_visible, text_width, start_timer, pointer, geometry, set_rows};
        nicklist_set_seam(&seam);
    }
    ~FakeListBox()
    {
        // The seam goes first, because its functions use current.
        nicklist_set_seam(nullptr);
        current = nullptr;
    }
    std::string rows() const
    {
        std::string out;
        for (auto &i : items)
            out += (out.empty() ? "" : " ") + i.text;
        return out;
    }
};

// Saves and restores the options and rules a test changes.
struct OptionsGuard {
    int saved[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];
    OptionsGuard() { memcpy(saved, g_options, sizeof saved); }
    ~OptionsGuard()
    {
        memcpy(g_options, saved, sizeof saved);
        // Rules for coloured nicks are global like the options, so those a test added are dropped
        // here.
        cnick_free_all();
        nicklist_recolour_pending = 0;
    }
};

// The order of the members matters: the options are saved before the constructor changes them. The
// destructor's body runs before any member is destroyed, so the nick lists are freed while the
// windows and the list box still exist.
struct ChannelFixture {
    SettingsFile settings;
    OptionsGuard options;
    TestWindows windows;
    FakeListBox box;
    Window *chan;
    // The first channel gets the handle MAIN and so the rows in items; later ones count up from it
    // and land in others.
    int next_box = 0;

    ChannelFixture()
    {
        // In the tests' rank numbers 1 is plain membership, 2 adds +, 4 adds % and 8 adds @, so 9
        // shows as @ and 3 as +.
        strcpy(windows.conn.prefix_symbols, "@%+");
        memset(windows.conn.prefix_bits, 0, sizeof windows.conn.prefix_bits);
        strcpy(windows.conn.network, "Net");
        chan = channel("#c");
        option_set(OPT_NICKLIST_SHOW_PREFIX, 1);
        option_set(OPT_CNICK_ON, 0);
    }
    Window *channel(const char *name)
    {
        Window *w = windows.make(WIN_KIND_CHANNEL);
        strcpy(w->name, name);
        w->listHwnd = (HWND)(intptr_t)(FakeListBox::MAIN + next_box++);
        hash_init(&w->nickHash, 99);
        w->listWidthChars = 11;
        return w;
    }
    ~ChannelFixture()
    {
        for (auto &w : windows.windows) {
            nicklist_free_all(w.get());
            list_free(&w->namesPending);
            hash_clear(&w->nickHash, 1);
        }
    }
    int add(const char *nick, int value) { return nicklist_update(nick, chan, NICK_ADD, value); }
    // The list, the list box and the hash hold the same nicks in the same order.
    bool in_step(Window *w = nullptr) const
    {
        w = w ? w : chan;
        // Members of a burst wait outside the list box, so they are put in place before the
        // comparison. The rows compared are those of the first channel's box, whichever window is
        // passed.
        nicklist_settle(w);
        int i = 0;
        for (TextLine *t = w->nickList; t; t = t->next, i++) {
            if (i >= (int)box.items.size())
                return false;
            std::string shown = box.items[i].text;
            // A row may carry one rank symbol in front of the nick.
            if (shown != t->text && shown.substr(1) != t->text)
                return false;
            if (hash_find(t->text, nullptr, &w->nickHash) != t)
                return false;
        }
        // The walk above cannot notice a hash entry whose nick has left the list, so the entries
        // are counted as well.
        uint32_t in_hash = 0;
        for (uint32_t b = 0; b < w->nickHash.count; b++)
            for (HashItem *h = w->nickHash.buckets[b]; h; h = h->next)
                in_hash++;
        return i == (int)box.items.size() && in_hash == (uint32_t)i;
    }
};
