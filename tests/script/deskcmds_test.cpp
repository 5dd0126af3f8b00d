// /tray, /showquib, /menubar, /mdi, /clipboard, /url and /channel typed into a status or
// channel window, with the frame's operations recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "irc/engine.h"
#include "support/attention_record.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/trace.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "events/popups.h"
#include "display/print.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "script/commands.h"
#include "script/deskcmds.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "win/window.h"
#include "support/url_open_record.h"

namespace fs = std::filesystem;

namespace {

// Types /tray, /showquib, /url and the other desktop commands through script_run_command, then
// checks the options, printed lines, files and lists they leave. SetUp builds three windows on one
// connection, points the settings at a temporary folder and swaps entries of desktop_command_ops
// for recorders that append to ops. run clears printed before each command but leaves ops alone,
// so a test clears ops itself when it wants one command's calls. Message texts come from a small
// table in which each line starts with its own id, which lets an expectation name the exact
// string. TearDown puts the saved globals back.
int deskcmds_strings(int source, int id, char *out, int size)
{
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {716, "716 not on a channel"}, {717, "717 waiting %d"}, {718, "718 requested %s"},
        {772, "772 no window %s"},     {868, "868 menu on"},    {869, "869 menu off"},
        {872, "872 switchbar on"},     {873, "873 switchbar off"},
        {874, "874 treebar on"},       {875, "875 treebar off"},
        {962, "962 catcher on"},       {963, "963 catcher off"},
        {2201, "* /%s: insufficient parameters"}, {2202, "* /%s: file not found"},
        {2206, "* /%s: invalid parameters"}, {2225, "* /%s: not connected to a server"},
        {2237, "* /%s: cannot be used in an event or from outside"},
    };
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id) {
            // Copied through "%s" so that placeholders inside the text survive for the caller to
            // fill: "717 waiting %d" leaves here unchanged and is printed later as "717 waiting
            // 7".
            snprintf(out, size, "%s", t.text);
            // Measured on out, not on the table text, so the result is the length really stored
            // when size cuts the text short.
            return (int)strlen(out);
        }
    return 0;
}

// The recorders in SetUp are lambdas that capture nothing, so whatever they write to has to live
// at namespace scope. ops keeps the calls in the order they were made, and the tests compare that
// order.
std::vector<std::string> ops;
std::vector<std::string> printed;
std::string clipboard;
// What the lock_passed recorder answers: 1 lets the command go on, 0 makes it stop after the
// "lock" entry.
int lock_answer = 1;

// Expected paths are compared with backslashes, while the build host's temporary path has forward
// ones: "/tmp/x.ico" becomes "\tmp\x.ico".
std::string win_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

using script_test::notes_of;

// Copies the texts in list order, so the result can still be compared after url_list has been
// sorted again or freed.
std::vector<std::string> url_texts()
{
    std::vector<std::string> out;
    for (TextLine *e = url_list; e; e = e->next)
        out.push_back(e->text);
    return out;
}

struct DeskCmds : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr, *chan = nullptr, *query = nullptr;
    fs::path root;
    // Room for the global settings paths that SetUp redirects and TearDown copies back.
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_urls[BUF_PATH], saved_icon[BUF_PATH];
    DesktopCommandOps saved_ops;
    int saved_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

    // Links a zeroed window in at the head of win_list, so the newest window is found first. The
    // hwnd is only a number used as an identity. Whoever adds a window has to unlink it before
    // freeing it.
    Window *add(uintptr_t hwnd, int kind, const char *name)
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->hwnd = (HWND)hwnd;
        w->kind = kind;
        w->connection = &conn;
        strcpy(w->name, name);
        w->next = win_list;
        win_list = w;
        return w;
    }
    void SetUp() override
    {
        script_test::reset();
        res_set_string_loader(deskcmds_strings);
        ops.clear();
        printed.clear();
        clipboard.clear();
        lock_answer = 1;
        // The whole option table is saved because the tests set options freely and the commands
        // under test change more of them.
        memcpy(saved_options, g_options, sizeof saved_options);
        // Keeps the text alone; the window and the colour of a printed line are dropped, so these
        // tests say nothing about them.
        script_print = [](HWND, const char *t, uint32_t) { printed.push_back(t); };
        status = add(0x921, WIN_KIND_STATUS, "Status Window");
        chan = add(0x922, WIN_KIND_CHANNEL, "#test");
        query = add(0x923, WIN_KIND_QUERY, "#odd");  // a query whose name reads as a channel
        conn.status_window = status->hwnd;
        conn.connected = 1;
        conn.socket = 7;
        strcpy(conn.nick, "alice");
        strcpy(conn.chantypes_text, "#&");
        // Pushed at the head of conn_list. TearDown removes it with conn_list = conn.next, which
        // is right only while conn is still the head.
        conn.next = conn_list;
        conn_list = &conn;

        // The process id and the test name together keep runs side by side, and tests within one
        // run, out of each other's folders.
        root = fs::temp_directory_path() / ("deskcmds_" + std::to_string(fsys_process_id()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A folder left by an earlier run with the same process id would bring old ini files into
        // this test.
        fs::remove_all(root);
        fs::create_directories(root);
        // The four paths have to be saved before the lines below overwrite them.
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_urls, settings_urls_file);
        buf_copy(saved_icon, settings_tray_icon_file);
        // Relative names in the commands are looked up below this folder: "icons\x.ico" is
        // expected to come back as the root path followed by it.
        buf_copy(settings_folder, (win_path(root) + "\\").c_str());
        buf_copy(settings_main_file, win_path(root / "quib.ini").c_str());
        buf_copy(settings_urls_file, win_path(root / "urls.ini").c_str());
        // The URL list and its changed flag are global, so both are emptied here and again in
        // TearDown.
        urls_free();
        urls_changed = 0;

        // Saved as a whole first; entries that are not replaced below keep their usual function.
        saved_ops = desktop_command_ops;
        desktop_command_ops.show_frame = [](char how) { ops.push_back(std::string("show ") + how); };
        desktop_command_ops.set_on_top = [](int on) { ops.push_back("top " + std::to_string(on)); };
        desktop_command_ops.lock_passed = [] {
            ops.push_back("lock");
            return lock_answer;
        };
        // Also flips the matching option, because the bar commands leave the switching to the menu
        // command and read the option to learn the state. Without the flip, a second "/menubar
        // OFF" would still find the bar shown and send the menu command again.
        desktop_command_ops.menu_command = [](int id) {
            ops.push_back("menu " + std::to_string(id));
            if (id == MENU_CMD_MENUBAR)
                option_set(OPT_MENUBAR_SHOWN, !option_get(OPT_MENUBAR_SHOWN));
            if (id == MENU_CMD_SWITCHBAR)
                option_set(OPT_SWITCHBAR_SHOWN, !option_get(OPT_SWITCHBAR_SHOWN));
            if (id == MENU_CMD_TREEBAR)
                option_set(OPT_TREEBAR_SHOWN, !option_get(OPT_TREEBAR_SHOWN));
        };
        desktop_command_ops.tray_page_notify = [](const char *f, int i) {
            ops.push_back("page " + std::to_string(i) + " " + f);
        };
        desktop_command_ops.chancentral_notify = [](ServerConnection *) { ops.push_back("chancentral"); };
        desktop_command_ops.show_window = [](HWND) { ops.push_back("show window"); };
        desktop_command_ops.close_window = [](HWND) { ops.push_back("close window"); };
        // Mimics replace and append on a plain string: with "a" held, appending "more\r\n" gives
        // "amore\r\n". It reports success by returning 1.
        desktop_command_ops.set_clipboard = [](Window *, const char *text, int append) {
            clipboard = append ? clipboard + text : std::string(text);
            return 1;
        };
    }
    void TearDown() override
    {
        desktop_command_ops = saved_ops;
        memcpy(g_options, saved_options, sizeof saved_options);
        urls_free();
        list_free(&conn.chancentral_list);
        // Has to come before the loop that frees chan, since the list hangs off that window.
        list_free(&chan->banList);
        urls_changed = 0;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_urls_file, saved_urls);
        buf_copy(settings_tray_icon_file, saved_icon);
        // Takes conn out of the global list before the fixture object that holds it is destroyed.
        conn_list = conn.next;
        for (Window *w : {query, chan, status}) {
            // Walks the links rather than the windows, so removing the head and removing one in
            // the middle are the same assignment. The window is freed only once no link leads to
            // it.
            for (Window **p = &win_list; *p; p = &(*p)->next)
                if (*p == w) {
                    *p = w->next;
                    break;
                }
            free(w);
        }
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        std::error_code ec;
        // The error_code form reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(root, ec);
    }
    // Runs one line as if typed and returns the command's result. A null window means the status
    // window; mode is passed on, and 2 and 5 are the values used for an event body and for a call
    // from outside.
    int run(const char *text, HWND window = nullptr, int mode = 0)
    {
        printed.clear();
        return script_run_command(window ? window : status->hwnd, text, nullptr, mode, nullptr, nullptr, &conn);
    }
};

TEST_F(DeskCmds, TraySetsItsOptionsAndSyncsOnlyOnAChange)
{
    // The rows below run in order and each starts from the state the one before left. From always
    // 1, the first "-m0" is a change and syncs, while the second finds 0 already there and does
    // not.
    option_set(OPT_TRAY_ALWAYS, 1);
    option_set(OPT_TRAY_SINGLE_CLICK, 0);
    // Any nonzero number counts as 1, so "-m5" stores 1. "-c1m0" sets two options in one word, but
    // both already hold those values, so no sync follows. A word without a dash changes nothing.
    const struct {
        const char *line;
        int always, single;
        int synced;
    } cases[] = {
        {"/tray -m0", 0, 0, 1},
        {"/tray -m0", 0, 0, 0},
        {"/tray -m5", 1, 0, 1},
        {"/tray -m", 0, 0, 1},   // no digits: 0
        {"/tray -c1", 0, 1, 1},
        {"/tray -c1m0", 0, 1, 0},
        {"/tray nothing", 0, 1, 0},
    };
    AttentionRecord tray;
    for (const auto &c : cases) {
        // Reset for each row, since a count above zero is the sign that this command brought the
        // tray icon up to date.
        tray.frame_state_reads = 0;
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(option_get(OPT_TRAY_ALWAYS), c.always) << c.line;
        EXPECT_EQ(option_get(OPT_TRAY_SINGLE_CLICK), c.single) << c.line;
        EXPECT_EQ(tray.frame_state_reads > 0, c.synced != 0) << c.line;
        // Always shown: the icon is there.
        if (c.always) {
            EXPECT_EQ(tray_icon_shown(), 1) << c.line;
        }
    }
    tray_set_icon(6);
    // With no parameters at all the command fails with a message, unlike "/tray nothing" above,
    // which returns 1.
    EXPECT_EQ(run("/tray"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /tray: insufficient parameters"});
}

TEST_F(DeskCmds, TrayIconFileAndIndex)
{
    fs::create_directories(root / "icons");
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before the command looks for it.
    std::ofstream(root / "icons" / "x.ico") << "icon";
    AttentionRecord tray;
    tray_set_icon(1);
    // Drops the calls made by setting the icon, so that calls[0] below belongs to the /tray
    // command.
    tray.calls.clear();
    // The switch counts icons from 1 and the option from 0, so "-i3" is stored as 2. The quotes
    // are removed, and the relative name is stored as a full path.
    EXPECT_EQ(run("/tray -i3 \"icons\\x.ico\""), 1);
    EXPECT_EQ(settings_tray_icon_file, win_path(root / "icons" / "x.ico"));
    EXPECT_EQ(option_get(OPT_TRAY_ICON_INDEX), 2);
    // The shown icon takes the file's icon at once.
    ASSERT_FALSE(tray.calls.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the recorded call is left open.
    EXPECT_EQ(tray.calls[0].rfind("notify modify 6 icon 9002 ", 0), 0u) << tray.calls[0];
    EXPECT_EQ(ops, std::vector<std::string>{"page 2 " + win_path(root / "icons" / "x.ico")});

    // Digits end at the next letter: "-i2m1" reads as i with 2, stored as index 1, and m with 1.
    EXPECT_EQ(run("/tray -i2m1 icons\\x.ico"), 1);
    EXPECT_EQ(option_get(OPT_TRAY_ICON_INDEX), 1);
    EXPECT_EQ(option_get(OPT_TRAY_ALWAYS), 1);

    // Without a number or a file name the custom icon is given up: the path becomes empty and the
    // index 0.
    EXPECT_EQ(run("/tray -i"), 1);
    EXPECT_STREQ(settings_tray_icon_file, "");
    EXPECT_EQ(option_get(OPT_TRAY_ICON_INDEX), 0);

    // A missing file fails the command, and the message shows the resolved path, not the name as
    // typed.
    EXPECT_EQ(run("/tray -i2 icons\\missing.ico"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /tray: file not found '" + win_path(root / "icons" / "missing.ico") + "'"});
    // An opening quote without its partner is a parameter error, so the file is not even reported
    // as missing.
    EXPECT_EQ(run("/tray -i2 \"open.ico"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /tray: invalid parameters"});
    tray_set_icon(6);
}

TEST_F(DeskCmds, ShowquibActsOnTheFrame)
{
    // This option decides what "-m" means: with 1 the frame is shown with 't', with 0 further down
    // it gets 'n'.
    option_set(OPT_MINIMISE_TO_TRAY, 1);
    // The order within a row matters: "-ox" sets on-top before it shows the frame, and "-tl" asks
    // the lock before hiding. With "-rn" only r takes effect. "x" without a dash does nothing, and
    // "-p" turns on-top off without showing anything.
    const struct {
        const char *line;
        int mode;
        std::vector<std::string> ops;
    } cases[] = {
        {"/showquib -ox", 0, {"top 1", "show x"}},
        {"/showquib x", 0, {}},
        {"/showquib -p", 0, {"top 0"}},
        {"/showquib -m", 0, {"show t"}},
        {"/showquib -rn", 0, {"show r"}},
        {"/showquib -tl", 0, {"lock", "show t"}},
        {"/showquib -xl", 2, {"show x"}},  // the lock guards only hiding
    };
    for (const auto &c : cases) {
        ops.clear();
        EXPECT_EQ(run(c.line, nullptr, c.mode), 1) << c.line;
        EXPECT_EQ(ops, c.ops) << c.line;
    }
    option_set(OPT_MINIMISE_TO_TRAY, 0);
    ops.clear();
    run("/showquib -m");
    EXPECT_EQ(ops, std::vector<std::string>{"show n"});

    // A refused lock still counts as a handled command, so the result stays 1, but no show call
    // follows the "lock" entry.
    lock_answer = 0;
    ops.clear();
    EXPECT_EQ(run("/showquib -nl"), 1);
    EXPECT_EQ(ops, std::vector<std::string>{"lock"});
    // From an event body or from outside: refused without asking.
    for (int mode : {2, 5}) {
        ops.clear();
        EXPECT_EQ(run("/showquib -tl", nullptr, mode), 0);
        EXPECT_TRUE(ops.empty());
    }
}

TEST_F(DeskCmds, MenubarMdiAndClipboard)
{
    // Starts from shown, so the first "off" is a real switch. The second, in capitals, finds the
    // bar off already: ops keeps a single menu call, yet the state is printed again.
    option_set(OPT_MENUBAR_SHOWN, 1);
    EXPECT_EQ(run("/menubar off"), 1);
    EXPECT_EQ(run("/menubar OFF"), 1);
    EXPECT_EQ(ops, std::vector<std::string>{"menu 110"});
    EXPECT_EQ(option_get(OPT_MENUBAR_SHOWN), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"869 menu off"});
    // The dot before the name switches the bar but keeps the message back.
    EXPECT_EQ(run("/.menubar on"), 1);
    EXPECT_TRUE(printed.empty());
    // Without a parameter the command only reports, here the "on" that the silent command before
    // it set.
    EXPECT_EQ(run("/menubar"), 1);
    EXPECT_EQ(printed, std::vector<std::string>{"868 menu on"});
    ops.clear();
    run("/menubar maybe");
    EXPECT_TRUE(ops.empty());

    // The switchbar and the treebar switch the same way, and the state reaches the disk.
    const struct {
        const char *command;
        OptionKey shown;
        int menu;
        const char *on, *off;
        const char *vector;
        int position;
    } bars[] = {
        {"switchbar", OPT_SWITCHBAR_SHOWN, MENU_CMD_SWITCHBAR, "872 switchbar on", "873 switchbar off", "n5", 22},
        {"treebar", OPT_TREEBAR_SHOWN, MENU_CMD_TREEBAR, "874 treebar on", "875 treebar off", "n8", 2},
    };
    for (const auto &bar : bars) {
        SCOPED_TRACE(bar.command);
        std::string name = std::string("/") + bar.command;
        // Forced on, so that "off" below is a change for both bars, whatever state the option was
        // in before.
        option_set(bar.shown, 1);
        ops.clear();
        // An unknown word is accepted with result 1 but switches nothing and prints nothing.
        EXPECT_EQ(run((name + " foo").c_str()), 1);
        EXPECT_TRUE(printed.empty());
        EXPECT_TRUE(ops.empty());
        EXPECT_EQ(option_get(bar.shown), 1);
        EXPECT_EQ(run((name + " off").c_str()), 1);
        EXPECT_EQ(ops, std::vector<std::string>{"menu " + std::to_string(bar.menu)});
        EXPECT_EQ(printed, std::vector<std::string>{bar.off});
        EXPECT_EQ(option_get(bar.shown), 0);
        // Has to precede the read, so that a change still held in memory is in the file when it is
        // checked.
        ini_flush_all();
        char saved[BUF_LINE];
        ini_read("options", bar.vector, "", saved, sizeof saved, settings_main_file);
        std::vector<std::string> values;
        std::stringstream split(saved);
        for (std::string v; std::getline(split, v, ',');)
            values.push_back(v);
        // Ends the test if the value has too few fields; otherwise the next line would index past
        // the end of the vector.
        ASSERT_GT(values.size(), (size_t)bar.position);
        EXPECT_EQ(values[bar.position], "0");
        // Off again: no menu command, the state is printed again.
        ops.clear();
        EXPECT_EQ(run((name + " off").c_str()), 1);
        EXPECT_TRUE(ops.empty());
        EXPECT_EQ(printed, std::vector<std::string>{bar.off});
        EXPECT_EQ(run(name.c_str()), 1);
        EXPECT_EQ(printed, std::vector<std::string>{bar.off});
        EXPECT_EQ(run((name + " ON").c_str()), 1);
        EXPECT_EQ(printed, std::vector<std::string>{bar.on});
        EXPECT_EQ(option_get(bar.shown), 1);
    }

    // Of the letters c, v and t one layout is chosen, so "-ct" gives only 172. The a is
    // independent and comes after the layout: "-va" sends 171, then 173.
    const struct {
        const char *line;
        std::vector<std::string> ops;
    } mdi[] = {
        {"/mdi -ct", {"menu 172"}},
        {"/mdi -va", {"menu 171", "menu 173"}},
        {"/mdi -t", {"menu 170"}},
        {"/mdi -a", {"menu 173"}},
        {"/mdi ct", {}},
    };
    for (const auto &c : mdi) {
        ops.clear();
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(ops, c.ops) << c.line;
    }

    // The three steps build on each other: "a" replaces the content, then "-an" appends "more"
    // with a line end. Next, plain text replaces it all, with its two spaces folded into one, and
    // the bare command empties the clipboard.
    run("/clipboard a");
    run("/clipboard -an more");
    EXPECT_EQ(clipboard, "amore\r\n");
    run("/clipboard two  words");
    EXPECT_EQ(clipboard, "two words");
    run("/clipboard");
    EXPECT_EQ(clipboard, "");
}

// An entry is one string, tag:descriptionURL:address, so a description with a "URL:" of its own
// could be mistaken for the start of the address.
TEST_F(DeskCmds, AUrlInTheDescriptionNeverTakesThePlaceOfTheAddress)
{
    EXPECT_EQ(run("/url add x http://a.example/page see URL:http://b.example/other"), 1);
    // Checked with ASSERT because the next line reads url_list, which is null when the list is
    // empty.
    ASSERT_EQ(url_texts().size(), 1u);
    EXPECT_STREQ(urls_entry_address(url_list), "http://a.example/page");
    EXPECT_EQ(urls_find("http://b.example/other", 0), nullptr);
    // Added again, the address finds its entry: still one.
    EXPECT_EQ(run("/url add x http://a.example/page plain"), 1);
    // The second add replaced the description in place. Had the address been taken from the first
    // description, this add would have made a second entry.
    EXPECT_EQ(url_texts(), std::vector<std::string>{"x:plainURL:http://a.example/page"});
    // An address holding "URL:" is its own description and stays whole.
    EXPECT_EQ(run("/url add y http://c.example/?q=URL:x"), 1);
    EXPECT_STREQ(urls_entry_address(urls_find("http://c.example/?q=URL:x", 0)), "http://c.example/?q=URL:x");
}

// The URL window's list box: a real one under Windows, in-memory rows on the build host.
HWND deskcmds_url_box()
{
#ifdef _WIN32
    // Made without the sorting style, so rows stay where they are inserted and their order can be
    // compared with the list.
    return CreateWindowExA(0, "LISTBOX", "", LBS_HASSTRINGS, 0, 0, 300, 300, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
#else
    return (HWND)(uintptr_t)0x5921;
#endif
}

// A row whose text cannot be read still yields an empty string, which keeps the number of results
// equal to the number of rows.
std::vector<std::string> deskcmds_rows(HWND box)
{
    std::vector<std::string> out;
    char text[BUF_LINE];
    for (int i = 0; i < lbox_count(box); i++)
        out.push_back(lbox_text(box, i, text, sizeof text) ? text : "");
    return out;
}

// Empties the box row by row before letting it go. On the build host each box has the same handle
// number, so rows left behind would turn up in the next test that uses it.
void deskcmds_drop_box(HWND box)
{
    while (lbox_count(box))
        lbox_delete(box, 0);
#ifdef _WIN32
    DestroyWindow(box);
#endif
}

TEST_F(DeskCmds, UrlAddKeepsOneEntryPerAddressAndSaves)
{
    // The same line twice leaves one entry. The "-i" form takes a tag and an address, and with no
    // description the address is used for it. The entry tagged b then sorts before x although it
    // was added last.
    EXPECT_EQ(run("/url add x http://a.example desc"), 1);
    EXPECT_EQ(run("/url add x http://a.example desc"), 1);
    EXPECT_EQ(run("/url -i b http://b.example"), 1);
    EXPECT_EQ(url_texts(), (std::vector<std::string>{"b:http://b.exampleURL:http://b.example",
                                                    "x:descURL:http://a.example"}));
    EXPECT_EQ(run("/url save"), 1);
    // Opened in binary mode so that the \r\n line ends are compared as written, without
    // translation.
    std::ifstream in(root / "urls.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[urls]\r\nn0=b:http://b.exampleURL:http://b.example\r\nn1=x:descURL:http://a.example\r\n");
    // Saving clears the flag that marks the list as changed.
    EXPECT_EQ(urls_changed, 0);

    // Read back from the file; the window is refilled.
    urls_free();
    Window *urls = add(0x924, WIN_KIND_URLS, "Urls List");
    urls->listHwnd = deskcmds_url_box();
    EXPECT_EQ(run("/url load"), 1);
    EXPECT_EQ(url_texts().size(), 2u);
    // A row is a space, the tag, the description and "URL:" with the address, parted by tabs, in
    // the order of the list.
    EXPECT_EQ(deskcmds_rows(urls->listHwnd), (std::vector<std::string>{" b\thttp://b.example\tURL:http://b.example",
                                                                       " x\tdesc\tURL:http://a.example"}));
    deskcmds_drop_box(urls->listHwnd);
    // The box is gone, so the window must not go on pointing at it.
    urls->listHwnd = nullptr;

    // A tag without an address is too little for add, as is delete without a number or tag. A
    // failed load names the full path it looked for.
    EXPECT_EQ(run("/url add x"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /url: insufficient parameters"});
    EXPECT_EQ(run("/url delete"), 0);
    EXPECT_EQ(run("/url load missing.ini"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /url: file not found '" + win_path(root / "missing.ini") + "'"});
    EXPECT_EQ(run("/url save \"open.ini"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /url: invalid parameters"});
}

TEST_F(DeskCmds, UrlAddKeepsTheListSortedAsAFullSortWould)
{
    // Seven lines but six entries, as the address ending in 1.example comes twice. "m" and "M"
    // differ only in case, which tests that placing one entry agrees with the full sort on
    // near-equal tags.
    const char *lines[] = {"/url add m http://1.example", "/url add a http://2.example", "/url add z http://3.example",
                           "/url add M http://4.example", "/url add b http://5.example", "/url add m http://1.example",
                           "/url add 0 http://6.example"};
    for (const char *line : lines)
        run(line);
    std::vector<std::string> placed = url_texts();
    // The order made by the single inserts is kept in placed, then the list is sorted in full;
    // equal results mean each insert found the right place. The head may change, so url_list takes
    // the returned pointer.
    url_list = list_sort_lines(url_list, SORT_URLS, nullptr);
    EXPECT_EQ(placed, url_texts());
    EXPECT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed.front()[0], '0');
    EXPECT_EQ(placed.back()[0], 'z');
    // An unsorted list (as caught entries leave it) is sorted whole.
    urls_free();
    // Appended directly, past the command, to get the order z, a. Slipping m into such a list at
    // one place could not put z behind a.
    url_list = list_append(url_list, "z:zURL:http://z.example", 0);
    url_list = list_append(url_list, "a:aURL:http://a.example", 0);
    run("/url add m http://m.example");
    EXPECT_EQ(url_texts(), (std::vector<std::string>{"a:aURL:http://a.example", "m:http://m.exampleURL:http://m.example",
                                                    "z:zURL:http://z.example"}));
}

TEST_F(DeskCmds, UrlDeleteByNumberAndTag)
{
    for (const char *line : {"/url add a http://1.example", "/url add b http://2.example", "/url add x http://3.example",
                             "/url add x http://4.example", "/url add y http://5.example"})
        run(line);
    // The numbers are applied one after the other to the shrinking list: the first 1 removes a, b
    // then becomes the first entry, and the second 1 removes it. Three entries remain: x, x and y.
    EXPECT_EQ(run("/url delete 1 1"), 1);
    EXPECT_EQ(url_texts().size(), 3u);
    EXPECT_EQ(url_texts()[0][0], 'x');
    // The tag removes both entries that carry it, and the number without an entry does not stop
    // that.
    EXPECT_EQ(run("/url delete 9 x"), 1);  // no ninth entry: nothing for it
    EXPECT_EQ(url_texts(), std::vector<std::string>{"y:http://5.exampleURL:http://5.example"});
    // With the window open its lines go too.
    Window *urls = add(0x924, WIN_KIND_URLS, "Urls List");
    urls->listHwnd = deskcmds_url_box();
    urls_fill_window(nullptr);
    EXPECT_EQ(deskcmds_rows(urls->listHwnd), std::vector<std::string>{" y\thttp://5.example\tURL:http://5.example"});
    run("/url delete y");
    EXPECT_TRUE(deskcmds_rows(urls->listHwnd).empty());
    // Added z first and a second, so the row for a has to be inserted above an existing one for
    // the box to match the list.
    run("/url add z http://6.example");
    run("/url add a http://7.example first");
    EXPECT_EQ(deskcmds_rows(urls->listHwnd), (std::vector<std::string>{" a\tfirst\tURL:http://7.example",
                                                                       " z\thttp://6.example\tURL:http://6.example"}));
    deskcmds_drop_box(urls->listHwnd);
    urls->listHwnd = nullptr;
    ops.clear();
    run("/url hide");
    EXPECT_EQ(ops, std::vector<std::string>{"close window"});
    // Enough to unlink the window because it was added last and so is the head of win_list.
    win_list = urls->next;
    free(urls);
}

TEST_F(DeskCmds, UrlOpensWithTheOpenerSwitchesForOneCall)
{
    // Known starting values, so that the check near the end can tell whether a switch given in a
    // command leaked into the options.
    option_set(OPT_URL_OPEN_SWITCH_1, 0);
    option_set(OPT_URL_OPEN_SWITCH_2, 1);
    UrlOpenRecord opened;
    opened.serve_browser();
    // Only this call carries 0x0 as its third argument; the plain one and the "-a" one send
    // 0xFFFFFFFF. With "-n" and no address the browser is only activated.
    run("/url -n http://a.example");
    run("/url http://b.example");
    run("/url -a http://c.example");
    run("/url -n");
    EXPECT_EQ(UrlOpenRecord::dde(),
              (std::vector<std::string>{"WWW_OpenURL \"http://a.example\",\"\",0x0,0x4,\"\",\"\",\"\"",
                                        "WWW_OpenURL \"http://b.example\",\"\",0xFFFFFFFF,0x4,\"\",\"\",\"\"",
                                        "WWW_OpenURL \"http://c.example\",\"\",0xFFFFFFFF,0x4,\"\",\"\",\"\"",
                                        "WWW_Activate 0xFFFFFFFF,0x0"}));
    EXPECT_TRUE(opened.shell.empty());
    EXPECT_TRUE(opened.warned.empty());
    // The switches held for their own command alone: both options are as they were set at the
    // start.
    EXPECT_EQ(option_get(OPT_URL_OPEN_SWITCH_1), 0);
    EXPECT_EQ(option_get(OPT_URL_OPEN_SWITCH_2), 1);

    EXPECT_EQ(run("/url on"), 1);
    EXPECT_EQ(option_get(OPT_URL_CATCHER_ON), 1);
    EXPECT_EQ(printed, std::vector<std::string>{"962 catcher on"});
    run("/url OFF");
    EXPECT_EQ(option_get(OPT_URL_CATCHER_ON), 0);
}

TEST_F(DeskCmds, ChannelAsksChannelCentralOnce)
{
    // Static, so the recorder can reach it without a capture. It outlives one run of the test,
    // hence the clear.
    static std::string sent;
    sent.clear();
    // A copy of the system's seam with only send replaced; returning the full length tells the
    // caller that everything went out.
    IrcSeam recording = *irc_system_seam();
    recording.send = [](intptr_t, const char *data, int length) {
        sent.append(data, (size_t)length);
        return length;
    };
    irc_set_seam(&recording);
    EXPECT_EQ(run("/channel #test"), 1);
    // recording is a local, so the seam must stop pointing at it before the test ends.
    irc_set_seam(nullptr);
    EXPECT_EQ(printed, std::vector<std::string>{"718 requested #test"});
    // The ban list is not known yet, so it is asked from the server, and the connection remembers
    // the channel, its window and a wait count that starts at 10.
    EXPECT_EQ(sent, "MODE #test +b\n");
    EXPECT_STREQ(conn.chancentral_quiet_channel, "#test");
    EXPECT_EQ(conn.chancentral_window, chan);
    EXPECT_EQ(conn.chancentral_wait, 10);
    // Changed by hand to show that the number in the message is read from this field. "#other" has
    // no window, yet the answer is the waiting one, so an open request is noticed before the
    // channel is looked up.
    conn.chancentral_wait = 7;
    EXPECT_EQ(run("/channel #other"), 1);
    EXPECT_EQ(printed, std::vector<std::string>{"717 waiting 7"});

    // Ends the open request; otherwise the lines below would get the waiting answer instead of
    // their own errors.
    conn.chancentral_window = nullptr;
    // Typed into the status window, so the bare command has no channel to fall back on. "bob" does
    // not start with one of the channel prefixes "#&", which makes it a bad parameter rather than
    // a missing window.
    const struct {
        const char *line;
        HWND window;
        const char *error;
    } cases[] = {
        {"/channel #nosuch", nullptr, "772 no window #nosuch"},
        {"/channel", nullptr, "716 not on a channel"},
        {"/channel bob", nullptr, "* /channel: invalid parameters"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line, c.window), 0) << c.line;
        EXPECT_EQ(printed, std::vector<std::string>{c.error}) << c.line;
    }
    // A complete ban list goes to channel central at once, from the channel window itself.
    chan->banList = list_append(nullptr, "*!*@bad", 0);
    // State 2 marks the list as complete, so no request is needed and channel central is told
    // straight away.
    chan->banListState = 2;
    ops.clear();
    EXPECT_EQ(run("/channel", chan->hwnd), 1);
    EXPECT_EQ(ops, std::vector<std::string>{"chancentral"});
    ASSERT_NE(conn.chancentral_list, nullptr);
    EXPECT_STREQ(conn.chancentral_list->text, "*!*@bad");

    conn.chancentral_window = nullptr;
    // The channel has a window and no request is open, so the lost connection is the only thing
    // left to refuse the command.
    conn.connected = 0;
    EXPECT_EQ(run("/channel #test"), 0);
    EXPECT_EQ(printed, std::vector<std::string>{"* /channel: not connected to a server"});
}

}  // namespace
