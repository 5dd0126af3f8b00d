/*
 * Checks how window positions are stored, read back, pulled onto the screen and chosen for new
 * windows, and how transparency settings are converted. Saving goes from a window and a
 * WinPosEntry to one or two lines in the ini file's windows section; loading parses such a line
 * and corrects places that are off the monitor or the MDI client. New windows without a stored
 * place go through the cascade, whose two counters are global. FakeScreen supplies fixed monitors,
 * client area and taken corners, so the expected numbers do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "app/window_fixture.h"
#include "app/winpos.h"

namespace {

// One 1920x1080 monitor with a 40-pixel taskbar at the bottom, or a second monitor to the
// right of it; an MDI client of 1000x700; children at chosen corners.
struct FakeScreen {
    static FakeScreen *now;
    bool two_monitors = false;
    bool has_mdi = true;
    // Top left corners already in use, which the cascade has to skip.
    std::set<std::pair<int, int>> children;
    WinPosSeam seam{};
    FakeScreen()
    {
        now = this;
        seam.monitor_rects = [](HWND, const POINT *pt, RECT *work, RECT *monitor) {
            RECT full = {0, 0, 1920, 1080}, area = {0, 0, 1920, 1040};
            // A point beyond the second monitor, such as x = 5000, still gets that monitor, as the
            // nearest one. A null point gets the first.
            if (now->two_monitors && pt && pt->x >= 1920) {
                full = {1920, 0, 3200, 1024};
                area = {1920, 30, 3200, 1024};
            }
            if (work)
                *work = area;
            if (monitor)
                *monitor = full;
        };
        seam.mdi_client_rect = [](RECT *out) {
            if (!now->has_mdi)
                return 0;
            *out = {0, 0, 1000, 700};
            return 1;
        };
        seam.child_corners = [](std::vector<POINT> *out) {
            for (const auto &c : now->children)
                out->push_back(POINT{c.first, c.second});
        };
        seam.cascade_step = []() { return 20; };
        winpos_set_seam(&seam);
        // These counters are globals and outlive a test, so each fake starts them afresh. -1 marks
        // the desktop counter as not started.
        winpos_cascade_frame = 0;
        winpos_cascade_desktop = -1;
    }
    ~FakeScreen() { winpos_set_seam(nullptr); }
};
FakeScreen *FakeScreen::now = nullptr;

// The order is that of the ini text, with the width before the top: x, w, y, h, state, in_frame,
// on_top.
struct Loaded {
    int found, x, w, y, h, state, in_frame, on_top;
};

// Loads by key without a window. A connection makes the entry for its network come first.
Loaded load(const char *key, ServerConnection *conn = nullptr)
{
    Loaded l{};
    l.found = winpos_load(nullptr, key, &l.x, &l.w, &l.y, &l.h, &l.state, &l.in_frame, &l.on_top, conn);
    return l;
}

TEST(WindowPositions, EntriesLoad)
{
    WindowFixture fx;
    FakeScreen screen;
    screen.two_monitors = true;
    fx.write_ini("[windows]\n"
                 "sizeonly=-1,500,-1,300,0,1,0\n"
                 "zeros=0,0,0,0,2,1,1\n"
                 "far=5000,400,100,300,0,1,0\n"
                 "fardesk=5000,400,100,300,0,0,0\n"
                 "edge=-8,400,-8,300,0,0,0\n"
                 "left=-11,400,5,300,0,0,0\n"
                 "second=5000,400,2000,300,1,0,1\n"
                 "short=10,20\n"
                 "bad=x,y\n");
    const struct {
        const char *key;
        // Fields missing from a short entry read as 0, but an entry that is missing altogether
        // loads with in_frame at 1. A position of -8 is kept as a slight overhang, while -11 is
        // pulled back to the edge. Each axis is corrected by itself: in "far" x becomes 0 and y
        // stays 100.
        Loaded l;
    } cases[] = {
        {"sizeonly", {1, WINPOS_DEFAULT, 500, WINPOS_DEFAULT, 300, 0, 1, 0}},
        // The first four at 0 count as no entry, whatever follows.
        {"zeros", {0, 0, 0, 0, 0, 2, 1, 1}},
        // Inside the frame the area is the MDI client: 5000 is off it.
        {"far", {1, 0, 400, 100, 300, 0, 1, 0}},
        // On the desktop x=5000 is off the one monitor nearest (the second ends at 3200).
        {"fardesk", {1, 1920, 400, 100, 300, 0, 0, 0}},
        {"edge", {1, -8, 400, -8, 300, 0, 0, 0}},
        {"left", {1, 0, 400, 5, 300, 0, 0, 0}},
        {"short", {1, 10, 20, 0, 0, 0, 0, 0}},
        {"bad", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"missing", {0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        Loaded l = load(c.key);
        EXPECT_EQ(c.l.found, l.found) << c.key;
        EXPECT_EQ(c.l.x, l.x) << c.key;
        EXPECT_EQ(c.l.w, l.w) << c.key;
        EXPECT_EQ(c.l.y, l.y) << c.key;
        EXPECT_EQ(c.l.h, l.h) << c.key;
        EXPECT_EQ(c.l.state, l.state) << c.key;
        EXPECT_EQ(c.l.in_frame, l.in_frame) << c.key;
        EXPECT_EQ(c.l.on_top, l.on_top) << c.key;
    }
}

TEST(WindowPositions, OffMonitorFallsBackToThatMonitorsWorkAreaOrigin)
{
    WindowFixture fx;
    FakeScreen screen;
    screen.two_monitors = true;
    // y=2000 is below the second monitor: pulled to its work area's top (30), not 0.
    fx.write_ini("[windows]\nsecond=2500,400,2000,300,0,0,0\nwide=3190,400,100,300,0,0,0\n");
    Loaded l = load("second");
    EXPECT_EQ(2500, l.x);
    EXPECT_EQ(30, l.y);
    // 3190 is still on the second monitor, but only 10 pixels from its right edge at 3200, so x
    // goes back to 1920 while y is kept.
    l = load("wide");
    EXPECT_EQ(1920, l.x);
    EXPECT_EQ(100, l.y);
}

TEST(WindowPositions, SingleMonitorFarRightLoadsAsZero)
{
    WindowFixture fx;
    FakeScreen screen;
    fx.write_ini("[windows]\nw=5000,400,100,300,0,0,0\n");
    // With one monitor the work area starts at 0, so the same x that gave 1920 above gives 0.
    EXPECT_EQ(0, load("w").x);
}

TEST(WindowPositions, NetworkVariantWinsAndSavesGoToBoth)
{
    WindowFixture fx;
    FakeScreen screen;
    buf_copy(fx.conn.network, "Net");
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#chan");
    WinPosEntry e = {10, 400, 20, 300, 2, 1, 0};
    // A null key means the window's own. The entry goes to the plain key and to the one with the
    // network name, so the plain key holds the latest save from whichever network.
    winpos_write(chan, nullptr, 0, e);
    EXPECT_EQ("10,400,20,300,2,1,0", fx.key("windows", "#chan"));
    EXPECT_EQ("10,400,20,300,2,1,0", fx.key("windows", "#chan-Net"));
    // A save on another network changes the plain key and that network's only.
    buf_copy(fx.conn.network, "Other");
    e.x = 50;
    winpos_write(chan, nullptr, 0, e);
    EXPECT_EQ("50,400,20,300,2,1,0", fx.key("windows", "#chan"));
    EXPECT_EQ("10,400,20,300,2,1,0", fx.key("windows", "#chan-Net"));
    EXPECT_EQ("50,400,20,300,2,1,0", fx.key("windows", "#chan-Other"));
    buf_copy(fx.conn.network, "Net");
    // Loading with the connection finds the entry of its network. Without one the plain key
    // answers, which the save on the other network has set to 50.
    EXPECT_EQ(10, load("#chan", &fx.conn).x);
    EXPECT_EQ(50, load("#chan").x);

    // Without a network the group stands in, unless it is digits only.
    buf_clear(fx.conn.network);
    buf_copy(fx.conn.server_group, "Group");
    EXPECT_STREQ("k-Group", winpos_key(nullptr, "k", &fx.conn));
    buf_copy(fx.conn.server_group, "123");
    EXPECT_STREQ("k", winpos_key(nullptr, "k", &fx.conn));

    // The connection now has no network and a group of digits only, so its key is the plain one;
    // the entry stored for Net has to survive.
    winpos_delete(chan->hwnd, 0);
    EXPECT_EQ("", fx.key("windows", "#chan"));
    EXPECT_EQ("10,400,20,300,2,1,0", fx.key("windows", "#chan-Net"));
}

TEST(WindowPositions, KeysByKind)
{
    WindowFixture fx;
    const struct {
        int kind, subtype;
        const char *name, *key;
    } cases[] = {
        {WIN_KIND_STATUS, 0, "Status Window", "status"},
        {WIN_KIND_CHANNEL, 0, "#chan", "#chan"},
        {WIN_KIND_QUERY, 1, "bob", "bob"},
        {WIN_KIND_QUERY, 2, "Message Window", "wmessage"},
        {WIN_KIND_QUERY, 3, "Chat bob", "bob"},
        {WIN_KIND_DCC, 1, "Send bob file.txt", "wdccs"},
        {WIN_KIND_DCC, 2, "Get bob file.txt", "wdccg"},
        {WIN_KIND_CHANLIST, 0, "Channels List", "wlist"},
        {WIN_KIND_FINGER, 0, "Finger Window", "wfinger"},
        {WIN_KIND_URLS, 0, "Urls List", "wwwwlist"},
        {WIN_KIND_NOTIFY, 0, "Notify List", "wnotify"},
        {WIN_KIND_LINKS, 0, "Links List", "wlinks"},
        {WIN_KIND_CUSTOM, 0, "@mine", "@mine"},  // unlike the option keys, custom windows have one
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.key, winpos_key(fx.make(c.kind, c.subtype, c.name), nullptr, nullptr)) << c.name;
    // With neither a window nor a key the result is an empty string, not null.
    EXPECT_STREQ("", winpos_key(nullptr, nullptr, nullptr));
}

TEST(WindowPositions, SizeOnlyKeysAndKindDefaults)
{
    WindowFixture fx;
    FakeScreen screen;
    Window *status = fx.make(WIN_KIND_STATUS, 0, "Status Window");
    Window *chat = fx.make(WIN_KIND_QUERY, 3, "Chat bob");
    Window *finger = fx.make(WIN_KIND_FINGER, 0, "Finger Window");
    WinPosEntry e = {10, 400, 20, 300, 1, 1, 1};
    // This key stores the size alone: x and y are written as -1, which loads as WINPOS_DEFAULT.
    winpos_write(status, "wstatus", 0, e);
    EXPECT_EQ("-1,400,-1,300,1,1,1", fx.key("windows", "wstatus"));
    winpos_write(status, nullptr, 0, e);
    EXPECT_EQ("10,400,20,300,1,1,1", fx.key("windows", "status"));
    // Mode 1 writes to the default key for the window's kind instead of its own. Mode 2 below
    // writes to its own key but leaves the position out.
    winpos_write(chat, nullptr, 1, e);
    EXPECT_EQ("10,400,20,300,1,1,1", fx.key("windows", "wdquery"));
    winpos_write(chat, nullptr, 2, e);
    EXPECT_EQ("-1,400,-1,300,1,1,1", fx.key("windows", "bob"));
    // Only status, channel and query-family windows keep a show state.
    winpos_write(finger, nullptr, 0, e);
    EXPECT_EQ("10,400,20,300,0,1,1", fx.key("windows", "wfinger"));
}

TEST(WindowPositions, Clamp)
{
    const struct {
        int x, y, w, h;
        // The expected place and size. A window past the right edge moves back, 950 to 900 for a
        // width of 100; one larger than the area shrinks to it, and one smaller than 10 by 10
        // grows to that.
        int ex, ey, ew, eh;
    } cases[] = {
        {10, 10, 100, 100, 10, 10, 100, 100},
        {950, 650, 100, 100, 900, 600, 100, 100},
        {-50, -50, 100, 100, 0, 0, 100, 100},
        {0, 0, 2000, 900, 0, 0, 1000, 700},
        {5, 5, 3, 2, 5, 5, 10, 10},
    };
    for (const auto &c : cases) {
        int x = c.x, y = c.y, w = c.w, h = c.h;
        winpos_clamp(&x, &y, &w, &h, 0, 0, 1000, 700);
        EXPECT_EQ(c.ex, x) << c.x << "," << c.y;
        EXPECT_EQ(c.ey, y) << c.x << "," << c.y;
        EXPECT_EQ(c.ew, w) << c.x << "," << c.y;
        EXPECT_EQ(c.eh, h) << c.x << "," << c.y;
    }
}

TEST(WindowPositions, CascadeSteps)
{
    WindowFixture fx;
    FakeScreen screen;
    int x = WINPOS_DEFAULT, y = WINPOS_DEFAULT, w = WINPOS_DEFAULT, h = WINPOS_DEFAULT;
    RECT area;
    // The last argument picks the MDI client, here 1000 by 700, over the desktop. Default sizes
    // come from whole-number divisions: 333 + 500 = 833 wide and 175 + 350 = 525 high.
    winpos_cascade(&x, &y, &w, &h, &area, 1);
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    EXPECT_EQ(1000 / 3 + 1000 / 2, w);
    EXPECT_EQ(700 / 4 + 700 / 2, h);
    EXPECT_EQ(1000, area.right);
    // The next window one step further; a taken place is skipped.
    screen.children.insert({20, 20});
    x = y = WINPOS_DEFAULT;
    w = 500;
    h = 300;
    winpos_cascade(&x, &y, &w, &h, &area, 1);
    EXPECT_EQ(40, x);
    EXPECT_EQ(40, y);
    // Given coordinates stay.
    x = 100;
    y = 120;
    winpos_cascade(&x, &y, &w, &h, &area, 1);
    EXPECT_EQ(100, x);
    EXPECT_EQ(120, y);
}

TEST(WindowPositions, FiftiethAttemptTakesTheEdgeEvenWhenTaken)
{
    WindowFixture fx;
    FakeScreen screen;
    // Every place of the cascade is taken.
    for (int i = 0; i < 40; ++i)
        screen.children.insert({i * 20, i * 20});
    // A window of 900 by 600 leaves 100 pixels of room each way, and the corners from 0 to 780 are
    // in use. The search must still end, with a place inside the area.
    int x = WINPOS_DEFAULT, y = WINPOS_DEFAULT, w = 900, h = 600;
    RECT area;
    winpos_cascade(&x, &y, &w, &h, &area, 1);
    EXPECT_GE(x, 0);
    EXPECT_LE(x + w, 1000);
    EXPECT_LE(y + h, 700);
}

TEST(WindowPositions, DesktopCounterStartsAThirdDown)
{
    WindowFixture fx;
    FakeScreen screen;
    int x = WINPOS_DEFAULT, y = WINPOS_DEFAULT, w = 400, h = 300;
    RECT area;
    winpos_cascade(&x, &y, &w, &h, &area, 0);
    // The work area is 1040 high, which makes 52 steps of 20. A third of that is 17, so the window
    // lands at 340 and the counter is left at 18.
    EXPECT_EQ(1040 / 20 / 3 * 20, x);
    EXPECT_EQ(x, y);
    EXPECT_EQ(1040 / 20 / 3 + 1, winpos_cascade_desktop);
}

TEST(WindowTransparency, PercentToAlpha)
{
    const struct {
        // The percentage is how much shows through, so alpha is 255 * (100 - percent) / 100
        // rounded down: 1 gives 252. Values are held between 0 and 75, which is why 100 gives the
        // same 63 as 75 and a window never vanishes.
        int percent, alpha;
    } cases[] = {{75, 63}, {1, 252}, {50, 127}, {0, 255}, {100, 63}, {-10, 255}};
    for (const auto &c : cases)
        EXPECT_EQ(c.alpha, winpos_alpha_of_percent(c.percent)) << c.percent;
}

TEST(WindowTransparency, LayersImportOnce)
{
    WindowFixture fx;
    const struct {
        const char *ini;
        int percent;
        // Whether the section is still in the file afterwards. An import removes it, so the next
        // start finds nothing to import; without the enable key nothing is imported and it stays.
        bool section_left;
    } cases[] = {
        {"[layers]\nenable=1\nothers=90\n", 0, false},
        {"[layers]\nenable=1\nothers=40\n", 40, false},
        {"[layers]\nenable=yes\nothers=-5\n", 0, false},
        {"[layers]\nothers=40\n", 33, true},
    };
    for (const auto &c : cases) {
        // 33 appears in none of the ini texts, so finding it afterwards proves that the option was
        // left alone. A value of 90 becomes 0 instead of being cut to a maximum.
        option_set(OPT_TRANSPARENCY, 33);
        fx.write_ini(c.ini);
        win_import_layers_setting();
        EXPECT_EQ(c.percent, option_get(OPT_TRANSPARENCY)) << c.ini;
        EXPECT_EQ(c.section_left, fx.read_ini().find("[layers]") != std::string::npos) << c.ini;
    }
}

}  // namespace
