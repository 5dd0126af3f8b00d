// /window and /renwin making and changing real custom windows, and the line, buffer, clear and
// close commands on their list boxes and on a channel's nick list.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/trace.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "events/event.h"
#include "net/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "script/wincmds.h"
#include "app/child_fixture.h"
#include "app/winlayout.h"
#include "support/screenshot_win.h"

// Declared by hand for the last test, so this signature has to stay in step with the definition or
// the link fails.
void conn_release_windows(ServerConnection *conn);

namespace {

using WinLines = std::vector<std::string>;

// Fixture that sends command lines through the script engine as if typed in a status window, then
// inspects the windows that result. Each test gets its own temporary folder and a list of the
// messages printed by the last command.
class WindowCommands : public ChildFrame {
protected:
    WindowCommands() : ChildFrame("WindowCmdTestFrame", "windowcmd") {}
    Window *status = nullptr;
    std::string folder;
    std::vector<std::string> errors;
    // The print hook installed in SetUp is a lambda without captures, so it reaches the running
    // fixture through this static pointer.
    inline static WindowCommands *self = nullptr;

    void before_frame() override
    {
        // Writes straight through conn, so the connection must exist by the time this hook runs.
        std::strcpy(conn->nick, "me");
        buf_copy(conn->chantypes_text, "#&");
    }
    void SetUp() override
    {
        ChildFrame::SetUp();
        res_set_string_loader(nullptr);
        // Set before the print hook is installed, so the hook has a fixture to write to from its
        // first call.
        self = this;
        status = create("Status Window", WIN_KIND_STATUS);
        ASSERT_TRUE(status);
        conn->status_window = status->hwnd;
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // GetTempPathA returns a path ending in a backslash, and another is added here, so tests
        // build file names with plain folder + name.
        folder = std::string(temp) + temp_unique_name("wincmds") + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        // Replaces the script's output with a collector. The window and colour arguments are
        // dropped and the text is kept in printing order.
        script_print = [](HWND, const char *t, uint32_t) { self->errors.push_back(t); };
    }
    void TearDown() override
    {
        ChildFrame::TearDown();
        // A set-up that stopped early leaves no folder: "*" alone would empty the current one.
        if (folder.empty())
            return;
        // The search also returns "." and "..", on which DeleteFileA simply fails. Subfolders are
        // not emptied, so a test should write plain files here or RemoveDirectoryA will leave the
        // folder behind.
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((folder + found.cFileName).c_str());
            while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }
    // Runs one command to its end: old errors are dropped first, so error() speaks about this
    // command alone, and the message queue is pumped afterwards, so posted work and painting are
    // done before the caller looks. Tests about what happens before the queue is idle must call
    // script_run_command directly.
    int run(const std::string &line, Window *in = nullptr)
    {
        errors.clear();
        int r = script_run_command((in ? in : status)->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, conn);
        pump();
        return r;
    }
    // Gives the last message printed since the latest run(), or an empty string when the command
    // printed nothing.
    std::string error() const { return errors.empty() ? "" : errors.back(); }
    Window *named(const char *name) { return win_find_by_name(name, conn); }
    void write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(folder + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &name)
    {
        // Binary mode keeps "\r\n" as two characters, so line endings can be compared exactly. A
        // file that can't be opened reads as an empty string.
        std::ifstream in(folder + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string title(HWND h)
    {
        char text[BUF_LINE] = "";
        GetWindowTextA(h, text, sizeof text);
        return text;
    }
    static RECT place(HWND h)
    {
        RECT r;
        GetWindowRect(h, &r);
        // The RECT is passed as two points, which turns both corners from screen coordinates into
        // those of the MDI client area, the ones /window positions are checked against.
        MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
        return r;
    }
    static WinLines items(HWND list)
    {
        WinLines out;
        int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            // LB_GETTEXTLEN doesn't count the closing null, hence the extra byte. The length may
            // also be larger than the real text, so the string is cut at its null after the copy.
            std::string t((size_t)SendMessageA(list, LB_GETTEXTLEN, i, 0) + 1, '\0');
            SendMessageA(list, LB_GETTEXT, i, (LPARAM)&t[0]);
            t.resize(strlen(t.c_str()));
            out.push_back(t);
        }
        return out;
    }
    static std::vector<int> selected(HWND list)
    {
        std::vector<int> out;
        int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        // LB_GETSEL gives a positive value for a selected row, 0 for an unselected one and -1 on
        // error, so "> 0" keeps errors out of the result. Indexes count from 0, while the line
        // commands count from 1.
        for (int i = 0; i < n; i++)
            if (SendMessageA(list, LB_GETSEL, i, 0) > 0)
                out.push_back(i);
        return out;
    }
    int count_named(const char *name)
    {
        // Walks the window list itself, because a lookup by name returns one window and would hide
        // a duplicate. Names are compared without regard to case.
        int n = 0;
        for (Window *w = win_list; w; w = w->next)
            if (!strcasecmp(w->name, name))
                n++;
        return n;
    }
    // A 16x16 icon of 32 bits per pixel.
    void write_icon(const std::string &name)
    {
        std::string ico;
        // Low byte first, as icon files require. put32 builds on it: the size 1128 (0x468) is
        // written as 68 04 00 00.
        auto put16 = [&ico](int v) { ico += (char)(v & 255), ico += (char)(v >> 8 & 255); };
        auto put32 = [&put16](int v) { put16(v & 0xFFFF), put16(v >> 16 & 0xFFFF); };
        // The colour data is 16 * 16 * 4 = 1024 bytes. A mask row needs 16 bits but is padded to 4
        // bytes, so the mask takes 64. With the 40-byte header the image is 1128 bytes.
        const int pixels = 16 * 16 * 4, mask = 16 * 4, size = 40 + pixels + mask;
        put16(0), put16(1), put16(1);
        ico += (char)16, ico += (char)16, ico += (char)0, ico += (char)0;
        // The image starts at offset 22: 6 bytes of file header plus this 16-byte directory entry.
        put16(1), put16(32), put32(size), put32(22);
        // The height is given as 32, not 16, because an icon's bitmap header counts the colour
        // rows and the mask rows together.
        put32(40), put32(16), put32(32), put16(1), put16(32), put32(0), put32(pixels + mask), put32(0), put32(0),
            put32(0), put32(0);
        // Each pixel is stored blue, green, red, alpha; the alpha of FF makes the icon opaque. The
        // explicit length fixes four bytes per pixel.
        for (int i = 0; i < 16 * 16; i++)
            ico += std::string("\x20\x40\xC0\xFF", 4);
        ico += std::string(mask, '\0');
        write(name, ico);
    }
};

TEST_F(WindowCommands, WindowMakesCustomWindowsOnce)
{
    ASSERT_EQ(1, run("/window @a"));
    Window *a = named("@a");
    ASSERT_TRUE(a);
    char cls[64];
    GetClassNameA(a->hwnd, cls, sizeof cls);
    EXPECT_STREQ("Quib_Custom", cls);
    EXPECT_EQ("@a", title(a->hwnd));
    EXPECT_EQ(1, a->beepOption);
    // The handle is kept to show that a second /window for the same name reuses the existing
    // window: the count stays 1 and the handle doesn't change.
    HWND first = a->hwnd;
    ASSERT_EQ(1, run("/window @a"));
    EXPECT_EQ(1, count_named("@a"));
    EXPECT_EQ(first, named("@a")->hwnd);
    // Names that must be refused: one without the leading "@", and two that have the "@" but are
    // still not accepted as window names.
    for (const char *line : {"/window a", "/window @mdi", "/window @9999"}) {
        EXPECT_EQ(0, run(line)) << line;
        EXPECT_EQ("* /window: invalid parameters", error()) << line;
    }
    // Closing a custom window that doesn't exist counts as success: it returns 1, prints nothing
    // and must not create the window on the way.
    EXPECT_EQ(1, run("/window -c @nosuch"));
    EXPECT_EQ("", error());
    EXPECT_FALSE(named("@nosuch"));
    Window *chan = create("#test", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan);
    // The -c switch closes custom windows. For a channel the command still succeeds but leaves the
    // window open.
    EXPECT_EQ(1, run("/window -c #test"));
    EXPECT_TRUE(named("#test"));
    EXPECT_EQ(1, run("/window -c @a"));
    EXPECT_FALSE(named("@a"));
}

TEST_F(WindowCommands, KindsStopsAndStyles)
{
    // In the expected values, subtype 0 has no list box, 1 comes from -l without a width, and 2
    // comes from -l with a width, which is a text window with a list at its side.
    struct Case {
        const char *line, *name;
        int subtype, picture;
    } const cases[] = {
        {"/window -l @list", "@list", 1, 0},
        {"/window -l20 @t", "@t", 2, 0},
        {"/window -lp @x", "@x", 1, 0},
        {"/window -p @p", "@p", 0, 1},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, run(c.line)) << c.line;
        Window *w = named(c.name);
        ASSERT_TRUE(w) << c.line;
        EXPECT_EQ(c.subtype, w->subtype) << c.line;
        EXPECT_EQ(c.picture, w->isPicture) << c.line;
        // A list box must exist exactly when the subtype is not 0, so the picture window must have
        // none.
        EXPECT_EQ(c.subtype != 0, w->listHwnd != nullptr) << c.line;
    }
    EXPECT_EQ(20, named("@t")->listWidthChars);
    // Tab stops must rise. The 5 after 10 is not larger, so it becomes 10 + 1 = 11; 30 already
    // exceeds 11 and stays, and a 0 ends the list.
    ASSERT_EQ(1, run("/window -t10,5,30 @w"));
    Window *w = named("@w");
    ASSERT_TRUE(w);
    EXPECT_EQ((std::vector<int>{10, 11, 30, 0}), std::vector<int>(w->tabStops, w->tabStops + 4));
    // On an existing window the stops follow the name. The 0 ends the list, so 12 is dropped, and
    // the 30 left from the first command must be gone too.
    ASSERT_EQ(1, run("/window -t @w 4 8 0 12"));
    EXPECT_EQ((std::vector<int>{4, 8, 0, 0}), std::vector<int>(w->tabStops, w->tabStops + 4));
    ASSERT_EQ(1, run("/window +tb @s"));
    // WS_CAPTION is made of two bits, so the whole mask is compared; testing for non-zero would
    // also accept a window with just a border.
    LONG style = GetWindowLongA(named("@s")->hwnd, GWL_STYLE);
    EXPECT_EQ(WS_CAPTION, style & WS_CAPTION);
    EXPECT_EQ(0, style & WS_THICKFRAME);
    // With -d the window stands outside the MDI client, while @w, made without it, is an MDI
    // child.
    ASSERT_EQ(1, run("/window -d @d"));
    EXPECT_FALSE(win_is_mdi_child(named("@d")->hwnd));
    EXPECT_TRUE(win_is_mdi_child(w->hwnd));
    // The digit 0 turns a switch off: -n0 opens the window normally, while a bare -n opens it
    // minimised.
    ASSERT_EQ(1, run("/window -n0 @n"));
    EXPECT_FALSE(IsIconic(named("@n")->hwnd));
    ASSERT_EQ(1, run("/window -n @n2"));
    EXPECT_TRUE(IsIconic(named("@n2")->hwnd));
}

TEST_F(WindowCommands, GeometryTitleEditTextIconPopupAndFont)
{
    ASSERT_EQ(1, run("/window @w 20 30 300 200"));
    Window *w = named("@w");
    ASSERT_TRUE(w);
    RECT before = place(w->hwnd);
    EXPECT_EQ(20, before.left);
    EXPECT_EQ(300, before.right - before.left);
    // Two numbers move the window and leave its size alone, so width and height are compared with
    // those taken before the move.
    ASSERT_EQ(1, run("/window @w 10 10"));
    RECT moved = place(w->hwnd);
    EXPECT_EQ(10, moved.left);
    EXPECT_EQ(10, moved.top);
    EXPECT_EQ(before.right - before.left, moved.right - moved.left);
    EXPECT_EQ(before.bottom - before.top, moved.bottom - moved.top);
    // A -1 means "keep this value": the window stays at the left edge 10 set above while its size
    // becomes 200 by 100.
    ASSERT_EQ(1, run("/window @w -1 -1 200 100"));
    RECT sized = place(w->hwnd);
    EXPECT_EQ(10, sized.left);
    EXPECT_EQ(200, sized.right - sized.left);
    EXPECT_EQ(100, sized.bottom - sized.top);
    // The -k switch controls the "@" in the title: bare -k and -k0 hide it and -k1 shows it. The
    // name itself doesn't change, since each line still finds @w.
    struct Case {
        const char *line, *title;
    } const titles[] = {{"/window -k @w", "w"}, {"/window -k1 @w", "@w"}, {"/window -k0 @w", "w"}};
    for (const auto &c : titles) {
        ASSERT_EQ(1, run(c.line));
        EXPECT_EQ(c.title, title(w->hwnd)) << c.line;
    }
    ASSERT_EQ(1, run("/window -e @e"));
    Window *e = named("@e");
    ASSERT_TRUE(e && e->editHwnd);
    // On a window with an edit box, the text after the name is put into that box with a space
    // added, ready for the user to type on.
    ASSERT_EQ(1, run("/window @e /say"));
    char text[BUF_LINE] = "";
    GetWindowTextA(e->editHwnd, text, sizeof text);
    EXPECT_STREQ("/say ", text);
    write_icon("q.ico");
    // The quotes keep the path one argument even if the temporary folder's name has spaces in it.
    ASSERT_EQ(1, run("/window @w \"" + folder + "q.ico\""));
    EXPECT_TRUE(w->icon);
    // The icon must also have been handed to the window itself, not just stored in the record, so
    // Windows is asked for it.
    EXPECT_EQ((LRESULT)w->icon, SendMessageA(w->hwnd, WM_GETICON, ICON_BIG, 0));
    write("my pop.txt", "Item:echo hi\r\n");
    // After the geometry come a popup file and a font with its size. The file name contains a
    // space, so this also checks that the quotes hold the path together and are removed before it
    // is stored.
    ASSERT_EQ(1, run("/window @f 0 0 200 100 \"" + folder + "my pop.txt\" Arial 10"));
    Window *f = named("@f");
    ASSERT_TRUE(f);
    EXPECT_EQ(folder + "my pop.txt", f->popupFile);
    EXPECT_STREQ("Arial,10", f->request.font);
    EXPECT_STREQ("Arial", f->fontName);
    EXPECT_EQ(10, f->fontSize);
}

TEST_F(WindowCommands, RenameCustomWindows)
{
    ASSERT_EQ(1, run("/window @a"));
    HWND h = named("@a")->hwnd;
    // The text after the new name goes into the title without its leading control code. The "t"
    // isn't a hex digit, so it ends the \x02 escape.
    ASSERT_EQ(1, run("/renwin @a @b \x02text"));
    EXPECT_EQ("@b text", title(h));
    // Renaming without a text keeps the old one: " text" moves along behind the new name.
    ASSERT_EQ(1, run("/renwin @b @c"));
    EXPECT_EQ("@c text", title(h));
    // A change of case alone is allowed, although a lookup of the new name finds this very window.
    ASSERT_EQ(1, run("/renwin @c @C"));
    EXPECT_EQ("@C text", title(h));
    ASSERT_EQ(1, run("/window @x"));
    create("#test", WIN_KIND_CHANNEL);
    struct Case {
        const char *line, *error;
    } const cases[] = {
        {"/renwin @c @x", "* /renwin: window @x already exists"},
        {"/renwin #test @y", "* /renwin: invalid window"},
        {"/renwin @c x", "* /renwin: invalid parameters"},
        {"/renwin @c @", "* /renwin: invalid parameters"},
        {"/renwin @c", "* /renwin: insufficient parameters"},
    };
    // These lines write @c while the window is now @C, so they also rely on names being matched
    // without regard to case. A refused rename must leave the window as it was, which the last
    // check confirms.
    for (const auto &c : cases) {
        EXPECT_EQ(0, run(c.line)) << c.line;
        EXPECT_EQ(c.error, error()) << c.line;
    }
    EXPECT_EQ(h, named("@C")->hwnd);
}

TEST_F(WindowCommands, ListWindowLines)
{
    ASSERT_EQ(1, run("/window -l @l"));
    Window *l = named("@l");
    ASSERT_TRUE(l && l->listHwnd);
    HWND box = l->listHwnd;
    for (const char *item : {"one", "two", "three"})
        ASSERT_EQ(1, run(std::string("/aline @l ") + item));
    // With -n a line is added unless the same text is already there. The comparison respects case:
    // "two" is dropped and "TWO" becomes the fourth row.
    ASSERT_EQ(1, run("/aline -n @l two"));
    ASSERT_EQ(1, run("/aline -n @l TWO"));
    EXPECT_EQ((WinLines{"one", "two", "three", "TWO"}), items(box));
    ASSERT_EQ(1, run("/aline 7 @l seven"));
    // A list window keeps the resolved colour value as the row's item data, not the number 7
    // itself. Index 4 is the fifth row, just added.
    EXPECT_EQ((LRESULT)colour_resolve(7), SendMessageA(box, LB_GETITEMDATA, 4, 0));
    ASSERT_EQ(1, run("/sline @l 2"));
    EXPECT_EQ(std::vector<int>{1}, selected(box));
    ASSERT_EQ(1, run("/sline -a @l 3"));
    EXPECT_EQ((std::vector<int>{1, 2}), selected(box));
    ASSERT_EQ(1, run("/sline -r @l"));
    EXPECT_TRUE(selected(box).empty());
    ASSERT_EQ(1, run("/iline @l 1 zero"));
    ASSERT_EQ(1, run("/rline @l 2 uno"));
    ASSERT_EQ(1, run("/dline @l 4-5"));
    EXPECT_EQ((WinLines{"zero", "uno", "two", "seven"}), items(box));
    ASSERT_EQ(1, run("/savebuf @l " + folder + "out.txt"));
    EXPECT_EQ("zero\r\nuno\r\ntwo\r\nseven\r\n", read("out.txt"));
    // The number asks for the last 2 lines of the file, and they are added after the rows already
    // there instead of replacing them.
    ASSERT_EQ(1, run("/loadbuf 2 @l " + folder + "out.txt"));
    EXPECT_EQ((WinLines{"zero", "uno", "two", "seven", "two", "seven"}), items(box));
    ASSERT_EQ(1, run("/clear @l"));
    EXPECT_TRUE(items(box).empty());
    // A text window's side list takes lines only with -l.
    ASSERT_EQ(1, run("/window -l10 @t"));
    Window *t = named("@t");
    ASSERT_EQ(1, run("/aline -l @t side"));
    ASSERT_EQ(1, run("/aline @t text"));
    EXPECT_EQ((WinLines{"side"}), items(t->listHwnd));
    // A line added without -l goes to the text pane, so it must turn up in the window's own line
    // list and not in the side list checked above.
    ASSERT_TRUE(t->lines);
    EXPECT_STREQ("text", t->lines->text);
}

// Ranges of rows go with the list box's drawing suspended; it draws again afterwards.
TEST_F(WindowCommands, ListRangeDeletions)
{
    ASSERT_EQ(1, run("/window -l @r"));
    HWND box = named("@r")->listHwnd;
    ASSERT_TRUE(box);
    // Six rows a to f are the start of each case. An open end or one past the last row runs to the
    // end ("1-99" empties the box), while a start past the end ("7-") or a reversed range ("5-3")
    // deletes nothing.
    const struct {
        const char *range;
        WinLines left;
    } cases[] = {
        {"1-", {}},
        {"1-99", {}},
        {"1-6", {}},
        {"2-", {"a"}},
        {"3-4", {"a", "b", "e", "f"}},
        {"6-", {"a", "b", "c", "d", "e"}},
        {"7-", {"a", "b", "c", "d", "e", "f"}},
        {"5-3", {"a", "b", "c", "d", "e", "f"}},
        {"2", {"a", "c", "d", "e", "f"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, run("/clear @r"));
        for (const char *item : {"a", "b", "c", "d", "e", "f"})
            ASSERT_EQ(1, run(std::string("/aline @r ") + item));
        ASSERT_EQ(1, run(std::string("/dline @r ") + c.range));
        EXPECT_EQ(c.left, items(box)) << c.range;
        // Clears the pending update area, so that an area found after the insert can have come
        // from the insert alone. A list box whose drawing is still off would not mark anything.
        ValidateRect(box, nullptr);
        SendMessageA(box, LB_INSERTSTRING, 0, (LPARAM) "new");
        EXPECT_TRUE(GetUpdateRect(box, nullptr, FALSE)) << c.range << ": drawing left off";
    }
}

// Line commands only invalidate: a burst of them is painted once when the queue is idle.
int burst_paints;
// The pane's own window procedure, saved while the counting one is in place. It sits outside the
// test because a window procedure is a plain function and can't capture locals.
WNDPROC burst_pane_proc;

LRESULT CALLBACK burst_count_paints(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT)
        burst_paints++;
    // Passing the paint on matters for the count too: a window that isn't validated keeps getting
    // WM_PAINT, and the pump would not come to rest.
    return CallWindowProcA(burst_pane_proc, h, m, wp, lp);
}

TEST_F(WindowCommands, LineBurstPaintsOnce)
{
    ASSERT_EQ(1, run("/window @p"));
    Window *p = named("@p");
    ASSERT_TRUE(p && p->paneHwnd);
    int &paints = burst_paints;
    paints = 0;
    burst_pane_proc = (WNDPROC)SetWindowLongPtrA(p->paneHwnd, GWLP_WNDPROC, (LONG_PTR)burst_count_paints);
    // Lets the paints still owed from creating the window happen first, then resets the counter so
    // that just the burst is measured.
    pump();
    paints = 0;
    // Calls the engine directly instead of run(), which would pump after each line and give every
    // command its own paint.
    for (const char *line : {"/aline @p one", "/aline @p two", "/iline @p 1 zero", "/rline @p 2 uno", "/cline 4 @p 1",
                             "/sline @p 2", "/dline @p 3", "/aline @p three"})
        ASSERT_EQ(1, script_run_command(status->hwnd, line, nullptr, 1, nullptr, nullptr, conn)) << line;
    EXPECT_EQ(0, paints);
    pump();
    EXPECT_EQ(1, paints);
    // Puts the original procedure back before the fixture takes the window down.
    SetWindowLongPtrA(p->paneHwnd, GWLP_WNDPROC, (LONG_PTR)burst_pane_proc);
}

// The pixels of a whole list box as the screen shows them, its scroll bar too.
std::vector<COLORREF> list_pixels(HWND box)
{
    return screen_pixels(box, true);
}

// Rows added by a script draw nothing while it runs; once the queue is idle the box shows
// every row and its scroll bar as a full repaint draws them.
TEST_F(WindowCommands, ListRowsOfABurstAreDrawnWhenTheQueueIsIdle)
{
    ASSERT_EQ(1, run("/window -l @b 0 0 260 200"));
    HWND box = named("@b")->listHwnd;
    ASSERT_TRUE(box);
    // A picture of the box before any row is added, used below to show that the screen doesn't
    // change while the commands run.
    const std::vector<COLORREF> empty = list_pixels(box);
    // Sixty rows don't fit in a window 200 pixels high, so the box needs its scroll bar and that
    // gets compared as well.
    for (int i = 0; i < 60; i++) {
        std::string line = "/aline 4 @b row " + std::to_string(i);
        ASSERT_EQ(1, script_run_command(status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, conn)) << line;
    }
    EXPECT_EQ(60u, items(box).size());
    // Compared inside EXPECT_TRUE so that a failure prints the short message instead of two whole
    // pixel arrays.
    EXPECT_TRUE(empty == list_pixels(box)) << "drawn while the script ran";
    pump();
    const std::vector<COLORREF> shown = list_pixels(box);
    // Forces a complete repaint as the reference. RDW_FRAME includes the scroll bar, which is
    // outside the client area, and RDW_UPDATENOW paints before the call returns.
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_TRUE(shown == list_pixels(box)) << "not drawn as a full repaint draws it";
    // The rows are drawn in their colour (the DIB holds blue-green-red).
    const COLORREF red = colour_rgb((uint32_t)SendMessageA(box, LB_GETITEMDATA, 0, 0));
    const COLORREF dib_red = RGB(GetBValue(red), GetGValue(red), GetRValue(red));
    EXPECT_NE(std::count(shown.begin(), shown.end(), dib_red), 0);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(box, SB_VERT, &si));
    // The range counts from 0, so 60 rows give a maximum of 59. A lower value would mean the bar
    // was not updated for the last rows.
    EXPECT_EQ(59, si.nMax);
    // Drawing is on again: a row added by hand shows at once.
    ValidateRect(box, nullptr);
    SendMessageA(box, LB_INSERTSTRING, 0, (LPARAM) "new");
    EXPECT_TRUE(GetUpdateRect(box, nullptr, FALSE));
}

// What a list window shows after a burst of row commands is what it showed when each row was
// drawn at once: rows, colours, selection, scroll position, $line and $sline, and pixels.
TEST_F(WindowCommands, ListRowBurstsEndAsRowByRowDrawing)
{
    // One scenario: a starting box, an optional scroll and removal, and the burst under test. Each
    // is played twice on a fresh window and the two end states must match.
    struct Case {
        const char *name;
        int rows;              // "/aline @h row N" first, one by one
        int top;               // then scrolled to this top row (-1 not)
        WinLines removed;      // then these line commands, one by one
        WinLines burst;        // the commands of one script
    };
    auto numbered = [](const char *command, int count) {
        WinLines out;
        for (int i = 0; i < count; i++)
            out.push_back(std::string(command) + " row " + std::to_string(i));
        return out;
    };
    const Case cases[] = {
        {"rows into an empty box", 0, -1, {}, numbered("/aline @h", 30)},
        {"each row selected", 0, -1, {}, numbered("/aline -s @h", 30)},
        {"coloured rows, one kept out", 0, -1, {},
         {"/aline 4 @h a", "/aline -n @h a", "/aline 12 @h b", "/aline -s 3 @h c"}},
        {"inserted and replaced in a scrolled box", 30, 10, {},
         {"/iline @h 1 top", "/iline @h 15 middle", "/rline @h 3 three", "/aline @h end", "/rline 4 @h 20 twenty"}},
        {"selected in a scrolled box", 30, 10, {}, {"/aline @h end", "/iline -s @h 2 second", "/aline -s @h last"}},
        // Turning drawing on again would pull this box up to a full page: drawn at once.
        {"scrolled past its last row", 30, 29, {"/dline @h 30", "/dline @h 29"}, {"/aline @h one more"}},
    };
    // Everything a user or script can observe of the box after the burst. A new visible property
    // of list windows belongs here and in the comparison below, or a difference in it would go
    // unnoticed.
    struct Seen {
        WinLines rows;
        std::vector<LRESULT> colours;
        std::vector<int> selection;
        LRESULT top = 0, caret = 0;
        int pos = 0, max = 0;
        std::string idents;
        std::vector<COLORREF> pixels;
        bool operator==(const Seen &o) const
        {
            return rows == o.rows && colours == o.colours && selection == o.selection && top == o.top &&
                   caret == o.caret && pos == o.pos && max == o.max && idents == o.idents && pixels == o.pixels;
        }
    };
    // A copy of the real operations, put back before each pass and after each case, because the
    // row-by-row pass overwrites one entry of the shared table.
    const WinContentOps system_ops = wincmd_ops;
    for (const Case &c : cases) {
        Seen seen[2];
        // Pass 0 replaces the hold operation with one that does nothing, so rows are drawn as they
        // come; pass 1 uses the real one. The results land in seen[0] and seen[1].
        for (int held = 0; held < 2; held++) {
            // The row-by-row drawing the commands did before a burst was held.
            wincmd_ops = system_ops;
            if (!held)
                wincmd_ops.hold = [](HWND) {};
            ASSERT_EQ(1, run("/window -l @h 0 0 260 200"));
            HWND box = named("@h")->listHwnd;
            for (int i = 0; i < c.rows; i++)
                ASSERT_EQ(1, run("/aline @h row " + std::to_string(i)));
            if (c.top >= 0) {
                SendMessageA(box, LB_SETTOPINDEX, (WPARAM)c.top, 0);
                pump();
            }
            // These go through run(), so each removal is fully drawn before the burst starts and
            // both passes begin from the same settled box.
            for (const std::string &line : c.removed)
                ASSERT_EQ(1, run(line)) << line;
            for (const std::string &line : c.burst)
                ASSERT_EQ(1, script_run_command(status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, conn))
                    << line;
            pump();
            Seen &s = seen[held];
            s.rows = items(box);
            for (int i = 0; i < (int)s.rows.size(); i++)
                s.colours.push_back(SendMessageA(box, LB_GETITEMDATA, i, 0));
            s.selection = selected(box);
            s.top = SendMessageA(box, LB_GETTOPINDEX, 0, 0);
            s.caret = SendMessageA(box, LB_GETCARETINDEX, 0, 0);
            SCROLLINFO si = {sizeof si, SIF_ALL};
            GetScrollInfo(box, SB_VERT, &si);
            s.pos = si.nPos;
            s.max = si.nMax;
            // The buffer is evaluated in place: the identifiers are replaced by their values, so
            // afterwards it holds what a script would read about the rows and the selection.
            char text[BUF_LINE] = "$line(@h,0) $line(@h,2) $sline(@h,0) $sline(@h,1) $sline(@h,1).ln";
            ASSERT_TRUE(script_eval_text(status->hwnd, text, nullptr, nullptr, 0, 0, 0, nullptr, conn));
            s.idents = text;
            s.pixels = list_pixels(box);
            // Closing the window makes the next pass create a new @h, with no rows, selection or
            // scroll position carried over.
            ASSERT_EQ(1, run("/window -c @h"));
        }
        wincmd_ops = system_ops;
        EXPECT_TRUE(seen[0] == seen[1]) << c.name << ": rows " << seen[0].rows.size() << "/" << seen[1].rows.size()
                                        << ", top " << seen[0].top << "/" << seen[1].top << ", scroll " << seen[0].pos
                                        << "/" << seen[1].pos << ", " << seen[0].idents << " / " << seen[1].idents;
    }
}

TEST_F(WindowCommands, NickColoursInAChannel)
{
    conn->connected = 1;
    Window *chan = create("#test", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && chan->listHwnd);
    for (const char *nick : {"alice", "bob", "carol"})
        ASSERT_TRUE(nicklist_update(nick, chan, NICK_ADD, 1)) << nick;
    int index = -1;
    NickEntry *bob = nicklist_find(chan, "bob", &index);
    ASSERT_TRUE(bob);
    // In a nick list the row's data holds the colour number as given, here 4, unlike the resolved
    // value in a custom list window. The nick's num6 becomes 1 with -c and 2 with -mc.
    ASSERT_EQ(1, run("/cline -c4 #test bob"));
    EXPECT_EQ(1, bob->num6);
    EXPECT_EQ(4, SendMessageA(chan->listHwnd, LB_GETITEMDATA, index, 0));
    // Without a colour the command undoes the earlier one: num6 returns to 0 and the row's data to
    // 99.
    ASSERT_EQ(1, run("/cline #test bob"));
    EXPECT_EQ(0, bob->num6);
    EXPECT_EQ(99, SendMessageA(chan->listHwnd, LB_GETITEMDATA, index, 0));
    ASSERT_EQ(1, run("/cline -mc5 #test 2"));
    EXPECT_EQ(2, bob->num6);
    ASSERT_EQ(1, run("/sline #test carol"));
    EXPECT_GT(SendMessageA(chan->listHwnd, LB_GETSEL, 2, 0), 0);
    // Selecting carol must leave the state set on bob untouched.
    EXPECT_EQ(2, bob->num6);
    // A channel's list holds its nicks, so adding a free line to it is refused.
    EXPECT_EQ(0, run("/aline #test x"));
    EXPECT_EQ("* /aline: invalid parameters", error());
}

TEST_F(WindowCommands, CloseAndClear)
{
    for (const char *name : {"@a1", "@a2", "@b1", "@c1"})
        ASSERT_EQ(1, run(std::string("/window ") + name));
    ASSERT_EQ(1, run("/aline @c1 text"));
    // Several wildcard patterns can follow the switch, and each closes every window it matches.
    // @c1 matches neither and has to stay open with its closeState at 0.
    ASSERT_EQ(1, run("/close -@ @a* @b*"));
    EXPECT_FALSE(named("@a1"));
    EXPECT_FALSE(named("@a2"));
    EXPECT_FALSE(named("@b1"));
    Window *c1 = named("@c1");
    ASSERT_TRUE(c1);
    EXPECT_EQ(0, c1->closeState);
    // Without a name, /clear works on the window the command was run in, so that window is passed
    // to run().
    ASSERT_EQ(1, run("/clear", c1));
    EXPECT_FALSE(c1->lines);
    EXPECT_EQ(0, run("/close x"));
    create("nick1", WIN_KIND_QUERY, 1);
    create("nick2", WIN_KIND_QUERY, 1);
    // /closemsg takes one nick; the second word is ignored and its window stays open.
    ASSERT_EQ(1, run("/closemsg nick1 nick2"));
    EXPECT_FALSE(named("nick1"));
    EXPECT_TRUE(named("nick2"));
}

TEST_F(WindowCommands, CloseTakesTheNthMatchingTransfer)
{
    std::vector<HWND> windows;
    // The nick that doesn't match stands between the others on purpose: counting matches of bob*
    // gives bob1 then bob2, so "the second" is index 2 and not index 1.
    for (const char *nick : {"bob1", "alice", "bob2", "bob3"}) {
        DccSend *s = dcc_send_create();
        ASSERT_TRUE(s);
        buf_copy(s->nick, nick);
        Window *w = create(nick, WIN_KIND_DCC, 1);
        ASSERT_TRUE(w);
        // Ties the transfer record to its window.
        s->hwnd = w->hwnd;
        windows.push_back(w->hwnd);
    }
    ASSERT_EQ(1, run("/close -s2 bob*"));
    EXPECT_TRUE(win_find_by_hwnd(windows[0]));
    EXPECT_TRUE(win_find_by_hwnd(windows[1]));
    EXPECT_FALSE(win_find_by_hwnd(windows[2]));
    EXPECT_TRUE(win_find_by_hwnd(windows[3]));
    dcc_records_free_all();
}

// "=nick" is the running event's chat when it has that nick, else the first chat with it.
TEST_F(WindowCommands, ChatNameTakesTheRunningEventsChatFirst)
{
    DccChatSession *chats[2];
    // Both chats have the same nick and the same window name, so a lookup by name can't tell them
    // apart and the event has to decide.
    for (DccChatSession *&c : chats) {
        c = dcc_chat_create();
        ASSERT_TRUE(c);
        buf_copy(c->nick, "bob");
        c->conn = conn;
        c->state = 3;
        Window *w = create("=bob", WIN_KIND_QUERY, 3);
        ASSERT_TRUE(w);
        c->hwnd = w->hwnd;
    }
    EventContext event{};
    // The event points at the second chat because the first is what a plain search of the list
    // finds; a command that ignored the event would minimise the wrong window.
    event.dcc_chat = chats[1];
    // Like run(), but with an event passed along and without clearing the earlier errors.
    auto in_event = [&](const char *line, EventContext *ctx) {
        int r = script_run_command(status->hwnd, line, nullptr, 1, ctx, nullptr, conn);
        pump();
        return r;
    };
    // The nick is written in capitals to show that the match with the event's chat ignores case as
    // well.
    ASSERT_EQ(1, in_event("/window -n =BOB", &event));
    EXPECT_FALSE(IsIconic(chats[0]->hwnd));
    EXPECT_TRUE(IsIconic(chats[1]->hwnd));
    // Another nick in the event, or none: the list's first.
    buf_copy(chats[1]->nick, "carol");
    ASSERT_EQ(1, in_event("/window -n =bob", &event));
    EXPECT_TRUE(IsIconic(chats[0]->hwnd));
    // With no event and no chat of that nick there is nothing to fall back on, so the command
    // fails.
    EXPECT_EQ(0, in_event("/window -n =dave", nullptr));
    EXPECT_EQ("* /window: invalid parameters", error());
    dcc_records_free_all();
}

TEST_F(WindowCommands, StateSwitchesOnAnExistingWindow)
{
    ASSERT_EQ(1, run("/window @w"));
    ASSERT_EQ(1, run("/window @v"));
    Window *w = named("@w");
    ASSERT_TRUE(w);
    HWND h = w->hwnd;
    ASSERT_EQ(1, run("/window -n @w"));
    EXPECT_TRUE(IsIconic(h));
    // A minimised window keeps its state and gets the geometry as its restored place; r
    // restores it there.
    ASSERT_EQ(1, run("/window @w 5 6 210 110"));
    EXPECT_TRUE(IsIconic(h));
    // The two -1 values keep the position, so the window must come back at the 5, 6 given while it
    // was minimised.
    ASSERT_EQ(1, run("/window -r @w -1 -1"));
    EXPECT_FALSE(IsIconic(h));
    RECT r = place(h);
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(6, r.top);
    EXPECT_EQ(210, r.right - r.left);
    ASSERT_EQ(1, run("/window -x @w"));
    EXPECT_TRUE(IsZoomed(h));
    ASSERT_EQ(1, run("/window -a @w"));
    EXPECT_EQ(h, win_active);
    // Activating the other window shows that the previous check followed the switch and was not
    // merely the last created window being active.
    ASSERT_EQ(1, run("/window -a @v"));
    EXPECT_NE(h, win_active);
    ASSERT_EQ(1, run("/window -vz @w"));
    EXPECT_EQ(1, w->closeWithConnection);
    EXPECT_EQ(1, w->unbound);
    // Each letter takes its own digit, so one switch word can turn v and z off and set w to 2.
    ASSERT_EQ(1, run("/window -v0z0w2 @w"));
    EXPECT_EQ(0, w->closeWithConnection);
    EXPECT_EQ(0, w->unbound);
    EXPECT_EQ(2, w->barFlags);
    ASSERT_EQ(1, run("/window -g2 @w"));
    EXPECT_EQ(2, w->activity);
}

TEST_F(WindowCommands, TextWindowScrolling)
{
    ASSERT_EQ(1, run("/window @w 0 0 300 120"));
    Window *w = named("@w");
    ASSERT_TRUE(w);
    // Forty lines are more than a window 120 pixels high can show, so there is something to
    // scroll. While the window is at its end, each new line keeps it there.
    for (int i = 1; i <= 40; i++)
        ASSERT_EQ(1, run("/aline @w line " + std::to_string(i)));
    EXPECT_EQ(w->scrollMax, w->scrollPos);
    ASSERT_EQ(1, run("/sline @w 3"));
    int page = w->scrollPos - 2 + 1;
    EXPECT_GT(page, 0);
    EXPECT_LT(w->scrollPos, w->scrollMax);
    // Not at the bottom: a new line keeps the place; with s the window goes to the end.
    int kept = w->scrollPos;
    ASSERT_EQ(1, run("/aline @w more"));
    EXPECT_EQ(kept, w->scrollPos);
    ASSERT_EQ(1, run("/aline -s @w end"));
    EXPECT_EQ(w->scrollMax, w->scrollPos);
    // The window has 42 lines by now, so 999 is past the end and the position stops at the
    // maximum.
    ASSERT_EQ(1, run("/sline @w 999"));
    EXPECT_EQ(w->scrollMax, w->scrollPos);
}

TEST_F(WindowCommands, DialogControlsLoadAndSave)
{
    // A plain top-level window takes the place of a script dialog; the commands need just its
    // record and its child controls.
    HWND dialog = CreateWindowExA(0, "STATIC", "d", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                  nullptr);
    HINSTANCE inst = GetModuleHandleA(nullptr);
    // Child ids are the script's control ids plus 6000, so 6001 is control 1 in the commands
    // below. The box has no LBS_SORT, so rows stay in the order they are loaded.
    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, dialog, (HMENU)6001,
                                inst, nullptr);
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 100, 100, dialog,
                                (HMENU)6002, inst, nullptr);
    // Control 4 exists but is a button, so the failing load below is about the kind of control and
    // not a missing id.
    CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 10, 10, dialog, (HMENU)6004, inst, nullptr);
    // The record lives on the stack and is linked in as the whole dialog list, so it has to be
    // unlinked before the test returns.
    ScriptDialog record{};
    record.hwnd = dialog;
    script_dialogs = &record;
    strcpy(record.name, "d");
    write("f.txt", "one\r\ntwo\r\nthree\r\n");
    // The 2 again picks the last two lines of the file; with -o the target is a dialog name and a
    // control id instead of a window.
    ASSERT_EQ(1, run("/loadbuf 2 -o d 1 " + folder + "f.txt")) << error();
    EXPECT_EQ((WinLines{"two", "three"}), items(list));
    ASSERT_EQ(1, run("/loadbuf -ro d 2 " + folder + "f.txt"));
    char text[BUF_LINE] = "";
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ("one\r\ntwo\r\nthree\r\n", text);
    ASSERT_EQ(1, run("/savebuf -o d 1 " + folder + "out.txt"));
    EXPECT_EQ("two\r\nthree\r\n", read("out.txt"));
    EXPECT_EQ(0, run("/loadbuf -o d 4 " + folder + "f.txt"));
    EXPECT_EQ("* /loadbuf: invalid parameters", error());
    EXPECT_EQ(0, run("/savebuf -o d"));
    EXPECT_EQ("* /savebuf: insufficient parameters", error());
    // Unlinked before the window is destroyed, so nothing can find the record through the list any
    // more. Destroying the dialog destroys its controls with it.
    script_dialogs = nullptr;
    DestroyWindow(dialog);
}

TEST_F(WindowCommands, ReleasedCustomWindowsStayBoundOnlyWhenAsked)
{
    // A second, zeroed connection at the head of the list. The three windows are made on its
    // behalf although the commands run in the first connection's status window.
    ServerConnection *other = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    other->next = conn_list;
    conn_list = other;
    ASSERT_EQ(1, script_run_command(status->hwnd, "/window -i @bound", nullptr, 1, nullptr, nullptr, other));
    ASSERT_EQ(1, script_run_command(status->hwnd, "/window @loose", nullptr, 1, nullptr, nullptr, other));
    ASSERT_EQ(1, script_run_command(status->hwnd, "/window -v @gone", nullptr, 1, nullptr, nullptr, other));
    // Releasing the connection treats the three differently: the -i window is handed to the
    // remaining connection and stays bound, the plain one stays open but unbound, and the -v one
    // is closed.
    conn_release_windows(other);
    pump();
    Window *bound = named("@bound"), *loose = named("@loose");
    ASSERT_TRUE(bound && loose);
    EXPECT_EQ(conn, bound->connection);
    EXPECT_EQ(0, bound->unbound);
    EXPECT_EQ(1, loose->unbound);
    EXPECT_FALSE(named("@gone"));
}

}  // namespace
