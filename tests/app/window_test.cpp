/*
 * Checks the global window list and what is built on it: record defaults, freeing, lookups by
 * handle, id and address, reserved "@" names, control and owner lookups, closing everything, and
 * handle replacement. Records come mostly from WindowFixture. Tests that reach the window system
 * also declare a FakeSystem after the fixture, so its calls are uninstalled before the fixture is
 * destroyed. Shared globals such as win_list, id_last, win_active and the frame handles carry the
 * state, so the order of statements inside a test matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ids.h"
#include "app/app.h"
#include "app/window_fixture.h"

namespace {

// A window system in which closing frees the record (as the close handling does), except
// for the windows that refuse.
struct FakeSystem {
    // The seam's lambdas capture nothing, so they reach the running instance through this pointer;
    // one FakeSystem can be in use at a time.
    static FakeSystem *now;
    std::vector<HWND> closes;
    std::vector<HWND> refusing;
    std::map<HWND, HWND> parents;
    std::vector<std::pair<HWND, int>> item_lookups;
    std::vector<HWND> repaints;
    WindowSystemSeam seam{};

    FakeSystem()
    {
        now = this;
        seam.release_handles = [](Window *) {};
        seam.desktop_window = []() { return (HWND)(intptr_t)0xD0; };
        // The close is logged before the refusal check, so a refusing window still counts as
        // asked. Returning early leaves its record in win_list for the caller to deal with.
        seam.send_close = [](HWND h) {
            now->closes.push_back(h);
            for (HWND r : now->refusing)
                if (r == h)
                    return;
            // An unknown handle gives a null record here, which win_free_record accepts.
            win_free_record(win_find_by_hwnd(h));
        };
        // Uses find, not operator[], so asking for a parent adds no entry to the map. The null
        // result for an unmapped handle is what ends a climb through the parents.
        seam.parent = [](HWND h) {
            auto it = now->parents.find(h);
            return it == now->parents.end() ? (HWND) nullptr : it->second;
        };
        // The answer is the same for every window and id, so a result of 0x77 shows that a lookup
        // came through here.
        seam.dialog_item = [](HWND h, int id) {
            now->item_lookups.push_back({h, id});
            return (HWND)(intptr_t)0x77;
        };
        seam.is_minimised = [](HWND) { return 0; };
        seam.is_window = [](HWND h) { return h ? 1 : 0; };
        // Both redraw calls log into one list: a test can tell which window was redrawn and in
        // what order, but not by which of the two calls.
        seam.repaint = [](HWND h, int) { now->repaints.push_back(h); };
        seam.invalidate = [](HWND h) { now->repaints.push_back(h); };
        window_set_seam(&seam);
    }
    ~FakeSystem()
    {
        // The seam is taken out before the pointer is cleared, because the lambdas dereference it.
        window_set_seam(nullptr);
        now = nullptr;
    }
};
FakeSystem *FakeSystem::now = nullptr;

// Makes a handle value from a number. No window stands behind it; it serves only for comparison
// and as a key.
HWND handle(intptr_t n)
{
    return (HWND)n;
}

TEST(WindowRecord, DefaultsAfterAllocation)
{
    WindowFixture fx;
    option_set(OPT_EDITBOX_SPLIT_PERCENT, 70);
    // The argument 1 puts the record on win_list and gives it an id above 0; 0 leaves it off the
    // list with id 0.
    Window *w = win_alloc_record(1);
    ASSERT_TRUE(w);
    EXPECT_STREQ("FixedSys", w->fontName);
    EXPECT_EQ(12, w->fontSize);
    EXPECT_EQ(400, w->fontWeight);
    // Stops lie 8 apart starting at 8, not 0: index 0 holds 8 and index 49 holds 8 * 50 = 400.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(8 * (i + 1), w->tabStops[i]);
    EXPECT_EQ(400, w->tabStops[49]);
    EXPECT_EQ(70, w->splitPercent);
    EXPECT_EQ(-1, w->logFile);
    EXPECT_EQ(1, w->markerStale);
    EXPECT_EQ(2, w->timestampOption);
    EXPECT_EQ(2, w->spacingOption);
    EXPECT_EQ(2, w->speakOption);
    EXPECT_EQ(2, w->tipsOption);
    EXPECT_EQ(-1, w->textRect.left);
    EXPECT_EQ(-1, w->textRect.bottom);
    EXPECT_EQ(500, w->layoutRect.right);
    EXPECT_EQ(500, w->layoutRect.bottom);
    EXPECT_STREQ("@", w->edit2Prefixes);
    EXPECT_EQ(3, w->barFlags);
    EXPECT_EQ(1, w->barGroupOpen);
    EXPECT_EQ(-1, w->treeExpanded);
    EXPECT_EQ(-1, w->selRect2.top);
    EXPECT_EQ(1, w->showOnCreate);
    EXPECT_EQ(-1, w->frameSaved1);
    EXPECT_EQ(-1, w->frameSaved2);
    EXPECT_GT(w->id, 0);
    EXPECT_EQ(w, win_list);

    // The split follows the option in force at allocation.
    option_set(OPT_EDITBOX_SPLIT_PERCENT, 55);
    Window *later = win_alloc_record(1);
    EXPECT_EQ(55, later->splitPercent);
    EXPECT_EQ(later, win_list->next);
    EXPECT_NE(w->id, later->id);
}

TEST(WindowRecord, UnlistedRecordHasNoIdAndIsFoundByNoLookup)
{
    WindowFixture fx;
    Window *listed = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    int64_t serial = listed->serial;
    Window *loose = win_alloc_record(0);
    ASSERT_TRUE(loose);
    // A real-looking handle is needed here: with a null one the lookup below would miss anyway and
    // prove nothing about the list.
    loose->hwnd = handle(0x9999);
    EXPECT_EQ(0, loose->id);
    // The serial counts every record, listed or not.
    EXPECT_EQ(serial + 1, loose->serial);
    EXPECT_EQ(nullptr, win_find_by_hwnd(loose->hwnd));
    // The loose record does hold id 0, but 0 means "no id" and must not match.
    EXPECT_EQ(nullptr, win_find_by_id(0));
    EXPECT_EQ(0, win_is_live_record(loose));
    EXPECT_EQ(listed, win_list);
    EXPECT_EQ(nullptr, listed->next);
    win_free_record(loose);
    EXPECT_EQ(listed, win_list);
}

// Frees from a three-record list the middle one, then the tail, then the only one left, checking
// the links after each, and ends with null, which must be harmless.
TEST(WindowRecord, FreeingUnlinksFromAnyPlace)
{
    WindowFixture fx;
    Window *a = fx.make(WIN_KIND_STATUS);
    Window *b = fx.make(WIN_KIND_CHANNEL, 0, "#b");
    Window *c = fx.make(WIN_KIND_CHANNEL, 0, "#c");
    // The middle record gets text, history, a heap string and a hash table first, so the free runs
    // on a filled record.
    b->lines = list_append(nullptr, "text", 0);
    b->history = list_append(nullptr, "typed", 0);
    b->bgFile = strdup("x.bmp");
    hash_init(&b->nickHash, 99);
    win_free_record(b);
    EXPECT_EQ(a, win_list);
    EXPECT_EQ(c, a->next);
    // The record is gone by now, so only its address may be used: the check has to compare
    // pointers without reading through b.
    EXPECT_EQ(0, win_is_live_record(b));
    win_free_record(c);
    EXPECT_EQ(nullptr, a->next);
    win_free_record(a);
    EXPECT_EQ(nullptr, win_list);
    win_free_record(nullptr);
}

TEST(WindowRecord, LookupsByHandleIdAndNull)
{
    WindowFixture fx;
    Window *a = fx.make(WIN_KIND_STATUS);
    Window *b = fx.make(WIN_KIND_QUERY, 1, "nick");
    EXPECT_EQ(b, win_find_by_hwnd(b->hwnd));
    EXPECT_EQ(a, win_find_by_id(a->id));
    EXPECT_EQ(nullptr, win_find_by_hwnd(nullptr));
    EXPECT_EQ(nullptr, win_find_by_hwnd(handle(0x5)));
    EXPECT_EQ(nullptr, win_find_by_id(-3));
    EXPECT_EQ(0, win_is_live_record(nullptr));
    EXPECT_EQ(1, win_is_live_record(b));
}

// What the lookups answered before they kept an index: a walk of the list.
Window *walked_record(HWND h)
{
    // The null test keeps a null handle from matching a record whose own handle was cleared, as
    // one step below does. When two records share a handle, the earlier in the list wins.
    for (Window *w = win_list; h && w; w = w->next)
        if (w->hwnd == h)
            return w;
    return nullptr;
}

Window *walked_by_id(int id)
{
    // Ids of 0 and below match nothing, whatever the records hold.
    for (Window *w = win_list; id > 0 && w; w = w->next)
        if (w->id == id)
            return w;
    return nullptr;
}

int walked_live(const Window *record)
{
    // Compares addresses only, so a pointer to a freed record can be asked about.
    for (Window *w = win_list; record && w; w = w->next)
        if (w == record)
            return 1;
    return 0;
}

// The lookups by handle and by id and the liveness check answer as the walk does on the same
// list, whatever was done to it and to the records' handles and ids; each is asked twice, the
// first answer may fill the index and the second come from it.
TEST(WindowRecord, IndexedLookupsAnswerAsTheWalkOfTheList)
{
    WindowFixture fx;
    Window *a = fx.make(WIN_KIND_STATUS);
    Window *b = fx.make(WIN_KIND_CHANNEL, 0, "#b");
    Window *c = fx.make(WIN_KIND_CHANNEL, 0, "#c");
    // Copied up front because the records change or are freed during the steps, while the original
    // values are still asked for afterwards.
    const HWND a_handle = a->hwnd, b_handle = b->hwnd, c_handle = c->hwnd;
    const HWND spare = handle(0x4444), loose_handle = handle(0x5555);
    const int a_id = a->id, b_id = b->id, c_id = c->id, spare_id = 0x7ff0, loose_id = 0x7ff1;
    // Compared as pointers only: some are freed on the way.
    std::vector<const Window *> records = {a, b, c};
    // This record lives on the stack and is linked in by hand, so it must be out of the list again
    // before the test returns.
    Window loose{};
    loose.hwnd = loose_handle;
    loose.id = loose_id;
    records.push_back(&loose);
    Window *saved = nullptr, *inner = nullptr;
    // The steps run in order on one list, each starting from what the last one left. For example,
    // after the first record takes the third's handle both hold it, and the lookup must give the
    // first until the third lets go.
    const struct {
        const char *what;
        std::function<void()> step;
    } steps[] = {
        {"as made", [] {}},
        {"a handle written in place", [&] { b->hwnd = spare; }},
        {"a handle written back", [&] { b->hwnd = b_handle; }},
        {"an id written in place", [&] { c->id = spare_id; }},
        {"an id written back", [&] { c->id = c_id; }},
        {"a re-creation: the later record's handle given to the first", [&] { win_set_hwnd(a, c_handle); }},
        {"the later record lets go of it", [&] { win_set_hwnd(c, nullptr); }},
        {"the first record's handle back", [&] { win_set_hwnd(a, a_handle); }},
        {"a record freed", [&] { win_free_record(b); }},
        {"a record made with the freed one's handle",
         [&] {
             // An index entry left from the freed record would now lead to dead memory instead of
             // this one. Should the allocator reuse the old address, the comparison with the walk
             // still holds.
             Window *d = fx.make(WIN_KIND_QUERY, 1, "nick");
             d->hwnd = b_handle;
             d->id = b_id;
             records.push_back(d);
         }},
        {"the list reversed under a new head", win_list_reverse},
        {"a record linked in by hand behind the head",
         [&] {
             // Only the next pointers are written, so no list function is called that could
             // refresh an index.
             loose.next = win_list->next;
             win_list->next = &loose;
         }},
        {"the record linked in by hand unlinked", [&] { win_list->next = loose.next; }},
        {"the list swapped for an empty one",
         [&] {
             // The records stay allocated but are off the current list, so every lookup must miss
             // until something is added.
             saved = win_list;
             win_list = nullptr;
         }},
        {"a record made in the empty list",
         [&] {
             // Takes the handle and id of a record parked on the saved list; the lookups must give
             // this one, not the parked one.
             inner = fx.make(WIN_KIND_CHANNEL, 0, "#inner");
             inner->hwnd = a_handle;
             inner->id = a_id;
             records.push_back(inner);
         }},
        {"that record freed and the list put back",
         [&] {
             // Freed while its own list is current, and only then is the saved head restored.
             win_free_record(inner);
             win_list = saved;
         }},
        {"the list reversed again", win_list_reverse},
    };
    // Every value is asked for after every step, including those no record holds at the time, so a
    // stale hit shows as well as a miss.
    const HWND handles[] = {a_handle, b_handle, c_handle, spare, loose_handle};
    const int ids[] = {a_id, b_id, c_id, spare_id, loose_id};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        for (int round = 0; round < 2; round++) {
            for (HWND h : handles)
                EXPECT_EQ(walked_record(h), win_find_by_hwnd(h)) << h << " round " << round;
            for (int id : ids)
                EXPECT_EQ(walked_by_id(id), win_find_by_id(id)) << id << " round " << round;
            for (const Window *r : records)
                EXPECT_EQ(walked_live(r), win_is_live_record(r)) << r << " round " << round;
        }
    }
}

// Names match whole and in any letter case: "@mdix" and "@desktop1" give 0. After the "@", digits
// alone give 16, so "@12a", "@ 1" and "@-1" fail, while "@0" passes even though no record is found
// under id 0.
TEST(WindowNames, Classes)
{
    const struct {
        const char *name;
        int cls;
    } cases[] = {
        {"@", 8},           {"@12", 16},     {"@12a", 0}, {"@desktop1", 0}, {"@DESKTOP", 1}, {"@desktop", 1},
        {"@Quib", 2},       {"@MDI", 4},     {"@mdix", 0}, {"", 0},          {"desktop", 0},  {"#chan", 0},
        {"@0", 16},         {"@ 1", 0},      {"@-1", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.cls, win_classify_name(c.name)) << c.name;
    EXPECT_EQ(0, win_classify_name(nullptr));
}

TEST(WindowNames, Resolution)
{
    WindowFixture fx;
    FakeSystem sys;
    HWND saved_frame = app_frame_hwnd, saved_mdi = app_mdi_client_hwnd;
    app_frame_hwnd = handle(0xF0);
    app_mdi_client_hwnd = handle(0xF1);
    // Makes the next id 5, so the table can spell it out as "@5".
    id_last = 4;
    Window *w = fx.make(WIN_KIND_CUSTOM, 0, "@x");
    ASSERT_EQ(5, w->id);
    // The flags choose which forms are accepted: 0x10 for "@" with an id, 0x20 for the reserved
    // names, 0x40 for the negative numbers. So "@5" fails with 0x20 but resolves with 0x30, which
    // includes 0x10. The twenty-digit id exceeds 64 bits and must give null, not wrap round to
    // some record.
    const struct {
        const char *name;
        int flags;
        HWND result;
    } cases[] = {
        {"@5", 0x20, nullptr},          {"@5", 0x10, w->hwnd},          {"@5", 0x30, w->hwnd},
        {"@4999", 0x10, nullptr},       {"@desktop", 0x20, handle(0xD0)}, {"@desktop", 0x10, nullptr},
        {"@", 0x20, handle(0xF0)},      {"@QUIB", 0x20, handle(0xF0)}, {"@mdi", 0x20, handle(0xF1)},
        {"-1", 0x40, handle(0xD0)},     {"-2", 0x40, handle(0xF0)},    {"-3", 0x40, handle(0xF1)},
        {"-2", 0x20, nullptr},          {"-4", 0x40, nullptr},         {"#chan", 0x70, nullptr},
        {"@99999999999999999999", 0x10, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, win_resolve_name(c.name, c.flags)) << c.name << " " << c.flags;
    EXPECT_EQ(nullptr, win_resolve_name(nullptr, 0x70));
    app_frame_hwnd = saved_frame;
    app_mdi_client_hwnd = saved_mdi;
}

TEST(WindowLookups, ControlsOwnersAndRepaint)
{
    WindowFixture fx;
    FakeSystem sys;
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#c");
    chan->paneHwnd = handle(0x501);
    chan->scrollHwnd = handle(0x502);
    chan->listHwnd = handle(0x503);
    chan->editHwnd = handle(0x504);
    EXPECT_EQ(chan->paneHwnd, win_get_control(chan->hwnd, 32918));
    EXPECT_EQ(chan->scrollHwnd, win_get_control(chan->hwnd, 32919));
    EXPECT_EQ(chan->listHwnd, win_get_control(chan->hwnd, 32920));
    EXPECT_EQ(chan->editHwnd, win_get_control(chan->hwnd, 32921));
    // No second edit box: 0, and the system is not asked.
    EXPECT_EQ(nullptr, win_get_control(chan->hwnd, 32922));
    EXPECT_TRUE(sys.item_lookups.empty());
    // Other ids and unlisted windows go to the dialog-item lookup.
    EXPECT_EQ(handle(0x77), win_get_control(chan->hwnd, 100));
    // The id is the pane's, but no record has this handle, so the question goes to the system.
    EXPECT_EQ(handle(0x77), win_get_control(handle(0x4444), 32918));
    EXPECT_EQ(2u, sys.item_lookups.size());

    // The edit box inside the window leads to the window; a stray handle to nothing.
    sys.parents[chan->editHwnd] = chan->hwnd;
    // The scroll bar sits two levels down, scroll to pane to window, so the owner is found only by
    // climbing more than one parent.
    sys.parents[chan->scrollHwnd] = chan->paneHwnd;
    sys.parents[chan->paneHwnd] = chan->hwnd;
    EXPECT_EQ(chan->hwnd, win_find_owner(chan->editHwnd));
    EXPECT_EQ(chan->hwnd, win_find_owner(chan->scrollHwnd));
    EXPECT_EQ(chan->hwnd, win_find_owner(chan->hwnd));
    EXPECT_EQ(nullptr, win_find_owner(handle(0x999)));
    EXPECT_EQ(nullptr, win_find_owner(nullptr));

    EXPECT_EQ(1, win_repaint(chan, 1));
    Window *list = fx.make(WIN_KIND_URLS, 0, "Urls List");
    EXPECT_EQ(1, win_repaint(list, 0));
    EXPECT_EQ(0, win_repaint((Window *)nullptr, 1));
    // Stops the test here if the count is wrong, since the next lines index the list. The null
    // record added no entry.
    ASSERT_EQ(2u, sys.repaints.size());
    EXPECT_EQ(chan->paneHwnd, sys.repaints[0]);
    EXPECT_EQ(list->hwnd, sys.repaints[1]);  // no pane: the window itself
}

TEST(WindowCloseAll, StatusWindowsLastInListOrder)
{
    WindowFixture fx;
    FakeSystem sys;
    Window *s1 = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    Window *c1 = fx.make(WIN_KIND_CHANNEL, 0, "#a");
    Window *s2 = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    Window *q1 = fx.make(WIN_KIND_QUERY, 1, "nick");
    // The handles are copied before closing, because the records are freed by it. Creation order
    // s1, c1, s2, q1 becomes c1, q1, s1, s2: the others first, then the status windows, each group
    // in list order.
    std::vector<HWND> expected = {c1->hwnd, q1->hwnd, s1->hwnd, s2->hwnd};
    win_close_all();
    EXPECT_EQ(expected, sys.closes);
    EXPECT_EQ(nullptr, win_list);
}

TEST(WindowCloseAll, AWindowThatStaysIsPassedOverAndFreed)
{
    WindowFixture fx;
    FakeSystem sys;
    Window *s1 = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    Window *stuck = fx.make(WIN_KIND_CHANNEL, 0, "#stuck");
    Window *q = fx.make(WIN_KIND_QUERY, 1, "nick");
    Window *s2 = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    // One refusal in each group, a channel and a status window. After either, the closing must
    // move on rather than ask the same record again, which would loop forever.
    sys.refusing = {stuck->hwnd, s2->hwnd};
    std::vector<HWND> expected = {stuck->hwnd, q->hwnd, s1->hwnd, s2->hwnd};
    win_close_all();
    // Each window was asked once; what stayed is freed, and the call returned.
    EXPECT_EQ(expected, sys.closes);
    EXPECT_EQ(nullptr, win_list);
}

TEST(WindowHolders, OneCallRepointsEverySlotAndReplacer)
{
    WindowFixture fx;
    // Static so that the captureless replacer can reach it, and cleared because it outlives a
    // single run of the test.
    static std::vector<std::pair<HWND, HWND>> seen;
    seen.clear();
    HWND finger = handle(0x10), urls = handle(0x11), other = handle(0x12);
    WindowHandleReplacer replacer = [](HWND o, HWND n) { seen.push_back({o, n}); };
    EXPECT_EQ(1, win_holder_add_slot(&finger));
    EXPECT_EQ(1, win_holder_add_slot(&finger));  // once only
    EXPECT_EQ(1, win_holder_add_slot(&urls));
    EXPECT_EQ(1, win_holder_add_slot(&other));
    EXPECT_EQ(1, win_holder_add_replacer(replacer));
    EXPECT_EQ(0, win_holder_add_slot(nullptr));
    // Not registered by this test, yet the replacement must update it along with the slots.
    win_active = handle(0x10);
    // Only holders of the old value change: finger goes from 0x10 to 0x20, while 0x11 and 0x12
    // stay.
    win_holders_replace(handle(0x10), handle(0x20));
    EXPECT_EQ(handle(0x20), finger);
    EXPECT_EQ(handle(0x11), urls);
    EXPECT_EQ(handle(0x12), other);
    EXPECT_EQ(handle(0x20), win_active);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(handle(0x10), seen[0].first);
    EXPECT_EQ(handle(0x20), seen[0].second);
    // The slots are addresses of locals, so they have to be unregistered before the test returns.
    // One call can drop a slot and a replacer together; null leaves the replacer out.
    win_holder_remove(&finger, replacer);
    win_holder_remove(&urls, nullptr);
    win_holder_remove(&other, nullptr);
    // The old value is now the one finger holds, so a slot still registered, for instance by the
    // double add, would turn it into 0x30, and a replacer still registered would log a second
    // pair.
    win_holders_replace(handle(0x20), handle(0x30));
    EXPECT_EQ(handle(0x20), finger);
    EXPECT_EQ(1u, seen.size());
}

}  // namespace
