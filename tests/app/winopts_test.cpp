/*
 * Checks how a window's options travel between its fields, the ini file and the menus. A key
 * function first turns the window's kind, subtype and name into an ini key. The setters take a
 * window handle and change the field, the stored value and the menu check, while the loaders read
 * the stored value back. WindowFixture supplies the windows and the ini file, and FakeMenus stands
 * in for the menus and the yes/no question, so it must exist before a setter is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_fixture.h"
#include "app/winopts.h"

namespace {

// Records which menu items got the check mark and answers the yes/no question.
struct FakeMenus {
    // The lambdas below capture nothing and find the current object here, so two FakeMenus must
    // not be alive together.
    static FakeMenus *now;
    std::vector<int> checked;  // last check of each group call
    // What the yes/no question returns: 1 for yes, 0 for no.
    int answer = 1;
    int asked = 0;
    int track_checked = 0;
    WinOptionsSeam seam{};
    FakeMenus()
    {
        now = this;
        seam.check_items = [](HWND, const int *, int, int item) {
            now->checked.push_back(item);
            if (item == WINOPT_ITEM_TRACK_URLS)
                now->track_checked = 1;
        };
        seam.item_checked = [](HWND, int item) { return item == WINOPT_ITEM_TRACK_URLS ? now->track_checked : 0; };
        seam.set_topmost = [](HWND, int) {};
        seam.ask_yes_no = [](HWND, const char *, const char *) {
            ++now->asked;
            return now->answer;
        };
        seam.apply_font = [](Window *) {};
        winopt_set_seam(&seam);
    }
    ~FakeMenus() { winopt_set_seam(nullptr); }
};
FakeMenus *FakeMenus::now = nullptr;

TEST(WindowOptions, KeysByKind)
{
    WindowFixture fx;
    const struct {
        int kind, subtype;
        const char *name;
        // An empty key means that nothing is stored for that option. Send, Get and list windows
        // share one key per type, whatever their name, while chats and file servers use the bare
        // nickname and so share with a query to the same person.
        const char *on_top, *stamp, *spacing, *name_key;
    } cases[] = {
        {0, 0, "Status Window", "ostatus", "ostatus", "sstatus", "Status Window"},
        {1, 0, "#chan", "#chan", "#chan", "#chan", "#chan"},
        {2, 1, "bob", "bob", "bob", "bob", "bob"},
        {2, 2, "Message Window", "omessage", "omessage", "smessage", "wmessage"},
        {2, 3, "Chat bob", "bob", "bob", "bob", "bob"},
        {2, 4, "Serve bob", "bob", "bob", "bob", "bob"},
        {3, 1, "Send bob file.txt", "odccs", "", "sdccs", "Send bob file.txt"},
        {3, 2, "Get bob file.txt", "odccg", "", "sdccg", "Get bob file.txt"},
        {4, 0, "Channels List", "olist", "", "slist", "Channels List"},
        {5, 0, "Finger Window", "ofinger", "", "sfinger", "Finger Window"},
        {6, 0, "Urls List", "ourl", "", "surl", "Urls List"},
        {7, 0, "Notify List", "onotify", "", "snotify", "Notify List"},
        {8, 0, "Links List", "olinks", "", "slinks", "Links List"},
        {9, 0, "@mine", "", "", "", "@mine"},
    };
    for (const auto &c : cases) {
        Window *w = fx.make(c.kind, c.subtype, c.name);
        // One buffer serves all four calls, so a function without a key must write an empty string
        // or the previous key would still be there.
        char key[BUF_NAME];
        winopt_on_top_key(w, key);
        EXPECT_STREQ(c.on_top, key) << c.name;
        winopt_timestamp_key(w, key);
        EXPECT_STREQ(c.stamp, key) << c.name;
        winopt_spacing_key(w, key);
        EXPECT_STREQ(c.spacing, key) << c.name;
        winopt_name_key(w, key);
        EXPECT_STREQ(c.name_key, key) << c.name;
    }
}

TEST(WindowOptions, TrackingKeyFromTheNameAlone)
{
    const struct {
        const char *name, *key;
    } cases[] = {
        {"Message Window", "wmessage"}, {"MESSAGE window", "wmessage"}, {"#chan", "#chan"}, {"bob", "bob"},
        {"Chat bob", "bob"},            {"Serve =bob", "bob"},          {"=bob", "bob"},    {"a b ", "a b "},
        {"", ""},
    };
    for (const auto &c : cases) {
        char key[BUF_NAME];
        // Only the title is known here, with no kind to go by. A leading "Chat ", "Serve " or "="
        // is dropped, the message window is matched without regard to case, and other names pass
        // through with their blanks kept.
        winopt_tracking_key(c.name, key);
        EXPECT_STREQ(c.key, key) << c.name;
    }
}

TEST(WindowOptions, EventListsParseByField)
{
    const struct {
        const char *text;
        // A blank or non-numeric field counts as 0 but keeps its place, so "1,,3" puts 3 in the
        // third field. Fields after the eighth are ignored, and a number too long for an int stops
        // at 999999999.
        int v[8];
    } cases[] = {
        {"1,2", {1, 2, 0, 0, 0, 0, 0, 0}},
        {"1,,3", {1, 0, 3, 0, 0, 0, 0, 0}},
        {"", {0}},
        {"1,2,3,1,2,1,1,2,9,9", {1, 2, 3, 1, 2, 1, 1, 2}},
        {"x,2", {0, 2, 0, 0, 0, 0, 0, 0}},
        {"99999999999999,1", {999999999, 1, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // Left uninitialised on purpose of the check: the parser has to fill all eight fields,
        // even for an empty text.
        int v[8];
        winopt_parse_events(c.text, v);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(c.v[i], v[i]) << c.text << " field " << i;
    }
}

TEST(WindowOptions, EventSettingsLoadAndSave)
{
    WindowFixture fx;
    fx.write_ini("[events]\ndefault=1,,3\n#chan=0,2\n");
    win_load_default_events();
    EXPECT_EQ(1, win_default_events[0]);
    EXPECT_EQ(0, win_default_events[1]);
    EXPECT_EQ(3, win_default_events[2]);
    Window *w = fx.make(WIN_KIND_CHANNEL, 0, "#chan");
    win_load_events_option(w);
    EXPECT_EQ(0, w->showJoins);
    EXPECT_EQ(2, w->showParts);
    EXPECT_EQ(0, w->showKicks);

    // showKicks is the last of the eight fields, as the saved text shows.
    w->showKicks = 3;
    win_save_events_option(w->hwnd);
    EXPECT_EQ("0,2,0,0,0,0,0,3", fx.key("events", "#chan"));
    // All eight 0: the key goes.
    w->showParts = 0;
    w->showKicks = 0;
    win_save_events_option(w->hwnd);
    EXPECT_EQ("", fx.key("events", "#chan"));
    // The defaults are written even when all are 0.
    for (int &d : win_default_events)
        d = 0;
    // A null window selects the defaults in win_default_events instead of one window's settings.
    win_save_events_option(nullptr);
    EXPECT_EQ("0,0,0,0,0,0,0,0", fx.key("events", "default"));
}

TEST(WindowOptions, BeepSevenStoresTwoAndDeletesTheKey)
{
    WindowFixture fx;
    FakeMenus menus;
    Window *q = fx.make(WIN_KIND_QUERY, 1, "bob");
    win_set_beep_option(q->hwnd, 0);
    EXPECT_EQ("off", fx.key("beeping", "bob"));
    EXPECT_EQ(0, q->beepOption);
    EXPECT_EQ(WINOPT_ITEM_BEEP_OFF, menus.checked.back());
    // 7 is the menu's choice for the default. The field becomes 2, which means following the
    // general setting, and the key is removed so that nothing overrides it.
    win_set_beep_option(q->hwnd, 7);
    EXPECT_EQ(2, q->beepOption);
    EXPECT_EQ(WINOPT_ITEM_BEEP_DEFAULT, menus.checked.back());
    // The raw text is searched too, because reading a key back does not tell a removed one from a
    // blank one.
    EXPECT_EQ(std::string::npos, fx.read_ini().find("[beeping]\nbob"));
    EXPECT_EQ("", fx.key("beeping", "bob"));
    win_set_flash_option(q->hwnd, 1);
    EXPECT_EQ("on", fx.key("flashing", "bob"));
    EXPECT_EQ(WINOPT_ITEM_FLASH_ON, menus.checked.back());
}

TEST(WindowOptions, ChatAndQueryShareBeepAndTracking)
{
    WindowFixture fx;
    FakeMenus menus;
    Window *chat = fx.make(WIN_KIND_QUERY, 3, "Chat bob");
    win_set_beep_option(chat->hwnd, 0);
    Window *query = fx.make(WIN_KIND_QUERY, 1, "bob");
    // "Chat bob" and "bob" both reduce to the key bob, so the query picks up the 0 stored through
    // the chat.
    EXPECT_EQ(0, win_load_beep_option(query));
    win_toggle_url_tracking(query->hwnd);
    EXPECT_EQ(1, menus.asked);
    EXPECT_EQ(1, query->urlTracking);
    EXPECT_EQ(1, win_load_tracking_option("Chat bob"));
    // Switching off asks nothing.
    win_toggle_url_tracking(query->hwnd);
    EXPECT_EQ(1, menus.asked);
    EXPECT_EQ(0, query->urlTracking);
    EXPECT_EQ(0, win_load_tracking_option("bob"));
    // A No leaves it off.
    menus.answer = 0;
    win_toggle_url_tracking(query->hwnd);
    EXPECT_EQ(0, query->urlTracking);
    EXPECT_EQ("", fx.key("tracking", "bob"));
}

TEST(WindowOptions, OnTopOfDccSendWritesOdccsAndNeverATimestampKey)
{
    WindowFixture fx;
    FakeMenus menus;
    Window *send = fx.make(WIN_KIND_DCC, 1, "Send bob file.txt");
    win_set_on_top(send->hwnd, 1);
    EXPECT_EQ("on", fx.key("ontop", "odccs"));
    EXPECT_EQ(1, win_load_on_top_option(send));
    // The field changes for this window while it is open, but with an empty key there is nowhere
    // to store it, so a later load gives 0.
    win_set_timestamp_option(send->hwnd, 1);
    EXPECT_EQ(1, send->timestampOption);
    EXPECT_EQ(std::string::npos, fx.read_ini().find("[timestamp]"));
    EXPECT_EQ(0, win_load_timestamp_option(send));
    win_set_on_top(send->hwnd, 0);
    // Switching off leaves no value behind, unlike beeping, which stores "off".
    EXPECT_EQ("", fx.key("ontop", "odccs"));
    // A custom window can be on top, but nothing is stored.
    Window *custom = fx.make(WIN_KIND_CUSTOM, 0, "@mine");
    win_set_on_top(custom->hwnd, 1);
    EXPECT_EQ(std::string::npos, fx.read_ini().find("[ontop]\n@mine"));
    EXPECT_EQ(0, win_load_on_top_option(custom));
}

TEST(WindowOptions, TimestampAndSpacingValues)
{
    WindowFixture fx;
    FakeMenus menus;
    Window *status = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    win_set_timestamp_option(status->hwnd, 0);
    EXPECT_EQ("off", fx.key("timestamp", "ostatus"));
    EXPECT_EQ(0, win_load_timestamp_option(status));
    // A value other than 0 or 1 is taken as 2, the default.
    win_set_timestamp_option(status->hwnd, 5);
    EXPECT_EQ(2, win_load_timestamp_option(status));

    const struct {
        int value;
        const char *stored;
        int loaded;
    } cases[] = {{0, "0", 0}, {1, "1", 1}, {3, "3", 3}, {2, "", 2}, {-4, "", 2}};
    for (const auto &c : cases) {
        win_set_spacing_option(status->hwnd, c.value);
        EXPECT_EQ(c.stored, fx.key("spacing", "sstatus")) << c.value;
        EXPECT_EQ(c.loaded, win_load_spacing_option(status)) << c.value;
    }
    // A 2 written by hand is still accepted, although the setter does not write one.
    fx.write_ini("[spacing]\nsstatus=2\nsmessage=x\n");
    EXPECT_EQ(2, win_load_spacing_option(status));
}

TEST(WindowOptions, EffectiveBeepAndFlash)
{
    WindowFixture fx;
    // For each kind the beep and flash defaults are opposite, so a mix-up between the two, or
    // between channel and query, changes a result.
    option_set(OPT_CHANNEL_BEEP_DEFAULT, 1);
    option_set(OPT_QUERY_BEEP_DEFAULT, 0);
    option_set(OPT_DCC_CHAT_BEEP_DEFAULT, 1);
    option_set(OPT_CHANNEL_FLASH_DEFAULT, 0);
    option_set(OPT_QUERY_FLASH_DEFAULT, 1);
    option_set(OPT_DCC_CHAT_FLASH_DEFAULT, 0);
    const struct {
        // An own value of 2 asks the kind's default, and 0 or 1 overrides it. The message window
        // follows the query defaults, a file server window has no default and gives 0, and a
        // status window gives 0 even with its own value at 1.
        int kind, subtype, own, beep, flash;
    } cases[] = {
        {1, 0, 2, 1, 0}, {2, 1, 2, 0, 1}, {2, 2, 2, 0, 1}, {2, 3, 2, 1, 0},
        {2, 4, 2, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 1, 1, 1}, {0, 0, 1, 0, 0},
    };
    for (const auto &c : cases) {
        Window *w = fx.make(c.kind, c.subtype, "x");
        w->beepOption = c.own;
        w->flashOption = c.own;
        EXPECT_EQ(c.beep, win_get_beep_option(w)) << c.kind << "/" << c.subtype << " own " << c.own;
        EXPECT_EQ(c.flash, win_get_flash_option(w)) << c.kind << "/" << c.subtype << " own " << c.own;
    }
    Window loose{};
    loose.kind = WIN_KIND_CHANNEL;
    loose.beepOption = 1;
    // This window was not made through the fixture, and it gives 0 although its own value is 1.
    EXPECT_EQ(0, win_get_beep_option(&loose));
    EXPECT_EQ(0, win_get_beep_option(nullptr));
}

}  // namespace
