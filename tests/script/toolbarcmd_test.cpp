// /toolbar typed into a status window, $toolbar, toolbar.ini and the synchronised built-in
// buttons, on a bar held by the test with the window system's operations recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "display/print.h"
#include "irc/services.h"
#include "script/deskcmds.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "app/services.h"
#include "app/toolbar.h"
#include "app/toolbarcmd.h"
#include "win/window.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the shared fixture's loader with the texts /toolbar needs. An id not listed, or a
// source other than 1, gives 0. The text for 2202 has no place for a file name, so the quoted name
// the tests expect after it is added by the command.
int toolbarcmd_strings(int source, int id, char *out, int size)
{
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {870, "870 toolbar on"},
        {871, "871 toolbar off"},
        {2201, "* /%s: insufficient parameters"},
        {2202, "* /%s: file not found"},
        {2203, "* /%s: error allocating memory"},
        {2206, "* /%s: invalid parameters"},
        {2210, "* /%s: invalid window"},
        {5301, "Connect"},
        {5302, "Disconnect"},
        {5401, "* /toolbar: too many buttons"},
        {5402, "* /toolbar: invalid picture size"},
        {5403, "* /toolbar: the name '%s' is in use"},
        {5404, "* /toolbar: button '%s' not found"},
    };
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id)
            return snprintf(out, size, "%s", t.text);
    return 0;
}

// The bar that the commands under test work on. It is at file level, like the records below,
// because the operations in tbc_test_ops() capture nothing. SetUp fills it and TearDown frees its
// data.
ToolbarData tbc_bar;
// Nonzero makes ops.data return null, as if there were no toolbar.
int tbc_bar_missing = 0;
std::vector<std::string> tbc_calls;
std::vector<std::string> tbc_printed;
// Picture files by base name: width and height.
std::map<std::string, std::pair<int, int>> tbc_picture_sizes;
// Counts up with each pretend icon or bitmap and is not reset between tests, so handles stay
// distinct. The numbers refer to no real system object.
uintptr_t tbc_next_handle = 0x5000;

// Gives paths the backslashes that tbc_base_name() splits on, also where the file system uses
// forward slashes.
std::string tbc_win_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Takes what follows the last backslash: "a\b\pop.txt" gives "pop.txt", and a path without one
// comes back whole.
std::string tbc_base_name(const char *path)
{
    const char *slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void tbc_fill_builtins()
{
    // Emptying the bar first keeps a repeated fill, such as the one made by /toolbar -r, from
    // doubling the buttons.
    toolbar_delete_all(&tbc_bar);
    int separator = 0;
    for (int i = 0; i < TOOLBAR_BUILTIN_COUNT; i++) {
        ToolbarButton b;
        // Entries without a name are separators and are numbered from 1 in bar order, which is
        // where the tests' sep1 and sep2 come from; named buttons pass 0. The insert position -1
        // appends.
        toolbar_builtin_record(i, toolbar_builtins[i].name ? 0 : ++separator, &b);
        toolbar_insert(&tbc_bar, -1, &b);
    }
}

// Builds operations that record calls in tbc_calls, in order, and return made-up handles. The
// tests then check both the bar's contents and which redraws, icon loads and crops the command
// asked for.
ToolbarOps tbc_test_ops()
{
    ToolbarOps ops{};
    ops.data = [] { return tbc_bar_missing ? (ToolbarData *)nullptr : &tbc_bar; };
    ops.invalidate = [](int index) { tbc_calls.push_back("invalidate " + std::to_string(index)); };
    ops.update = [] { tbc_calls.push_back("update"); };
    ops.init_builtin = [](int reset) {
        tbc_calls.push_back("builtin " + std::to_string(reset));
        tbc_fill_builtins();
        return 1;
    };
    // Picture numbers 0 to 33 succeed; others give a null icon and result 0.
    ops.load_builtin_icon = [](int number, HICON *icon) -> int {
        *icon = number >= 0 && number < 34 ? (HICON)tbc_next_handle++ : nullptr;
        return *icon != nullptr;
    };
    // Looks up the size by base name and never opens the file. A name without an entry fails,
    // which is how broken.bmp, present on disk but not in the map, leads to the memory error.
    ops.load_picture = [](const char *path, HBITMAP *bitmap, int *w, int *h) {
        auto it = tbc_picture_sizes.find(tbc_base_name(path));
        if (it == tbc_picture_sizes.end())
            return 0;
        *bitmap = (HBITMAP)tbc_next_handle++;
        *w = it->second.first;
        *h = it->second.second;
        return 1;
    };
    // Succeeds for whatever path it is given and reports 32 by 32, so the icon tests rest on the
    // recorded name, index and flags.
    ops.load_icon = [](const char *path, int index, int flags, HICON *icon, int *w, int *h) {
        tbc_calls.push_back("icon " + tbc_base_name(path) + " " + std::to_string(index) + " " + std::to_string(flags));
        *icon = (HICON)tbc_next_handle++;
        *w = *h = 32;
        return 1;
    };
    // The request is recorded but the bitmap and its size stay as they are.
    ops.crop = [](HBITMAP *, int x, int y, int w, int h) {
        tbc_calls.push_back("crop " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                        std::to_string(h));
        return 1;
    };
    // strcmp is nonzero when the names differ, so each name but "pic" gives -1. The tests write
    // "@pic", so the command passes the name without its "@".
    ops.window_picture = [](const char *name, HBITMAP *bitmap, int *w, int *h) {
        if (strcmp(name, "pic"))
            return -1;
        *bitmap = (HBITMAP)tbc_next_handle++;
        *w = *h = 24;
        return 1;
    };
    return ops;
}

// Sets up a status window, a connection, a temporary settings folder and the pretend bar for each
// test. Options, folder paths and operation tables are global to the program, so SetUp saves them
// in the members and TearDown puts them back.
struct ToolbarCmd : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    fs::path root;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    ToolbarOps saved_ops;
    DesktopCommandOps saved_desktop;
    int saved_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

    void SetUp() override
    {
        script_test::reset();
        // Must follow reset(), which installs the shared fixture's own loader.
        res_set_string_loader(toolbarcmd_strings);
        // Taken before a test changes an option; TearDown copies the whole block back.
        memcpy(saved_options, g_options, sizeof saved_options);
        tbc_printed.clear();
        tbc_calls.clear();
        tbc_bar_missing = 0;
        // Both print hooks feed one record, so a test sees messages in the order they were made,
        // whichever hook carried them.
        script_print = [](HWND, const char *t, uint32_t) { tbc_printed.push_back(t); };
        script_add_line = [](HWND, const char *t, uint32_t) { tbc_printed.push_back(t); };
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)0x931;
        status->kind = WIN_KIND_STATUS;
        status->connection = &conn;
        strcpy(status->name, "Status Window");
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "alice");
        conn.next = conn_list;
        conn_list = &conn;

        // The process id and test name keep tests running at the same time apart. Removing the
        // folder first clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() /
               ("toolbarcmd_" + std::to_string(fsys_process_id()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        // The folder is stored with a trailing backslash, so that a file name can be put directly
        // after it.
        buf_copy(settings_folder, (tbc_win_path(root) + "\\").c_str());
        // Points the main settings file into the temporary folder as well, so /toolbar on and off
        // write their option there.
        buf_copy(settings_main_file, tbc_win_path(root / "quib.ini").c_str());
        // The sizes lie on both sides of the limits: 20 by 20 is accepted, while a side of 300, a
        // width of 15 and a height of 257 are refused.
        tbc_picture_sizes = {{"pic.bmp", {20, 20}}, {"big.bmp", {300, 300}}, {"small.bmp", {15, 20}},
                         {"tall.bmp", {16, 257}}, {"edge.bmp", {256, 16}}};
        // The contents do not matter, because the loaders above never read them; the files exist
        // so that a missing file can be told from one that fails to load.
        for (const char *f : {"pic.bmp", "big.bmp", "small.bmp", "tall.bmp", "edge.bmp", "check.ico", "pop.txt",
                               "broken.bmp"})
            std::ofstream(root / f) << "x";
        saved_ops = toolbar_ops;
        toolbar_ops = tbc_test_ops();
        saved_desktop = desktop_command_ops;
        // Command 111 flips the shown option, so a test can see /toolbar on or off take effect
        // through the menu; other ids are just recorded.
        desktop_command_ops.menu_command = [](int id) {
            tbc_calls.push_back("menu " + std::to_string(id));
            if (id == 111)
                option_set(OPT_TOOLBAR_SHOWN, !option_get(OPT_TOOLBAR_SHOWN));
        };
        tbc_fill_builtins();
        // A fixed seed makes the random draws the same in each run.
        rand_seed(1, 1);
    }
    void TearDown() override
    {
        // The saved tables go back before the bar is freed, so the program no longer reaches it
        // through ops.data.
        toolbar_ops = saved_ops;
        desktop_command_ops = saved_desktop;
        toolbar_free_data(&tbc_bar);
        memcpy(g_options, saved_options, sizeof saved_options);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        conn_list = conn.next;
        // Walks pointers to the links, so the window is unlinked wherever it stands and the head
        // needs no special case. The connection above is taken off on the assumption that it is
        // still first.
        for (Window **p = &win_list; *p; p = &(*p)->next)
            if (*p == status) {
                *p = status->next;
                break;
            }
        free(status);
        // The print hooks are set to the window functions, not to a saved value, so a hook set
        // before SetUp does not come back.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Clears the printed record first, so afterwards it holds this command's messages alone. The
    // result is 1 for a command that was carried out and 0 for one that was refused.
    int run(const std::string &text)
    {
        tbc_printed.clear();
        return script_run_command(status->hwnd, text.c_str(), nullptr, 0, nullptr, nullptr, &conn);
    }
    // The value of an identifier text, echoed.
    std::string eval(const std::string &text)
    {
        run("//echo -s = " + text);
        std::string out = tbc_printed.empty() ? "<none>" : tbc_printed.back();
        // The space after "=" stays when the value is empty, so it is trimmed; trailing spaces of
        // a real value are lost with it.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }
    // Joins the button names in bar order, so one comparison checks both which buttons exist and
    // where they stand.
    std::string names()
    {
        std::string out;
        for (int i = 0; i < tbc_bar.count; i++)
            out += (i ? " " : "") + std::string(tbc_bar.buttons[i].name);
        return out;
    }
    // Returns a pointer into the bar's array, or null when there is no such name. Look the button
    // up again after a command that adds, deletes or moves buttons.
    ToolbarButton *find(const char *name)
    {
        int i = toolbar_name_to_index(&tbc_bar, name);
        return i < 0 ? nullptr : &tbc_bar.buttons[i];
    }
    // A file that cannot be opened reads as an empty string.
    std::string file_text(const char *name)
    {
        std::ifstream in(root / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ToolbarCmd, AddingButtonsByPictureNumberTakeTheBuiltinIds)
{
    // Starts from an empty bar, so the positions checked below count only the buttons added here.
    ASSERT_EQ(run("/toolbar -c"), 1);
    EXPECT_EQ(tbc_bar.count, 0);
    ASSERT_EQ(run("/toolbar -a mybutton tip 5"), 1);
    ASSERT_EQ(run("/toolbar -a other \"two words\" 5"), 1);
    EXPECT_EQ(names(), "mybutton other");
    // Picture number 5 gives the id 1000 + 5. Two buttons may share an id, and the lookup by id
    // below then returns the first.
    EXPECT_EQ(tbc_bar.buttons[0].command, 1005);
    EXPECT_EQ(tbc_bar.buttons[1].command, 1005);
    EXPECT_EQ(tbc_bar.buttons[0].image, 5);
    EXPECT_STREQ(tbc_bar.buttons[0].image_text, "5");
    EXPECT_STREQ(tbc_bar.buttons[1].tip, "two words");
    EXPECT_EQ(toolbar_command_to_index(&tbc_bar, 1005), 0);
    // A built-in name takes its built-in id whatever the picture.
    ASSERT_EQ(run("/toolbar -a OPTIONS tip pic.bmp"), 1);
    // Built-in names are matched without regard to case: OPTIONS gets the id of options, although
    // its picture comes from a file.
    EXPECT_EQ(find("options")->command, 1004);
    EXPECT_EQ(find("options")->image_width, 20);
    // Other names draw an id from 1034-1933 that no button has.
    ASSERT_EQ(run("/toolbar -axy300 mine tip pic.bmp 2 3 16 16 \"/echo $1-\" \"@menu\""), 1);
    ToolbarButton *mine = find("mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_GE(mine->command, 1034);
    EXPECT_LE(mine->command, 1933);
    // A picture loaded from a file is filed under the button's own id, unlike a numbered picture,
    // whose image is that number.
    EXPECT_EQ(mine->image, mine->command);
    EXPECT_EQ(mine->wide, 6);
    // The 300 given with y is held to 255.
    EXPECT_EQ(mine->alpha, 255);
    // The width is that of the 16 by 16 piece cut at 2,3, not that of the 20 by 20 file.
    EXPECT_EQ(mine->image_width, 16);
    EXPECT_EQ(mine->crop[0], 2);
    EXPECT_STREQ(mine->command_text, "/echo $1-");
    EXPECT_STREQ(mine->popup, "@menu");
    EXPECT_EQ(mine->state, TB_ENABLED);
    EXPECT_NE(std::find(tbc_calls.begin(), tbc_calls.end(), "crop 2 3 16 16"), tbc_calls.end());
    // The whole picture is no crop.
    tbc_calls.clear();
    ASSERT_EQ(run("/toolbar -a whole tip pic.bmp 0 0 20 20"), 1);
    // A crop of 0 0 20 20 covers all of the 20 by 20 picture, so the stored crop stays zero and no
    // crop is asked for.
    EXPECT_EQ(find("whole")->crop[2], 0);
    EXPECT_EQ(std::find(tbc_calls.begin(), tbc_calls.end(), "crop 0 0 20 20"), tbc_calls.end());
    // Inserted at a position; a separator; a picture window's picture.
    ASSERT_EQ(run("/toolbar -i 2 second tip @pic"), 1);
    // Positions in commands count from 1, so -i 2 lands at index 1. The width of 24 comes from the
    // picture window "pic".
    EXPECT_EQ(tbc_bar.buttons[1].image_width, 24);
    EXPECT_STREQ(tbc_bar.buttons[1].name, "second");
    ASSERT_EQ(run("/toolbar -as gap"), 1);
    EXPECT_EQ(tbc_bar.buttons[tbc_bar.count - 1].style, TB_SEPARATOR);
    // A separator needs no picture argument, and its image is -1.
    EXPECT_EQ(tbc_bar.buttons[tbc_bar.count - 1].image, -1);
    // A check button; an icon with its index and size.
    ASSERT_EQ(run("/toolbar -ak1n3z3 chk tip check.ico"), 1);
    EXPECT_EQ(find("chk")->style, TB_CHECK);
    EXPECT_EQ(find("chk")->state, TB_ENABLED | TB_CHECKED);
    // n3 is passed on as icon index 3, while z3 is stored and passed as 4, one more than the
    // number typed.
    EXPECT_NE(std::find(tbc_calls.begin(), tbc_calls.end(), "icon check.ico 3 4"), tbc_calls.end());
    EXPECT_EQ(find("chk")->icon_size, 4);
    ASSERT_EQ(run("/toolbar -abh off tip 1"), 1);
    // b takes away the enabled flag and h adds the hidden one, so hidden is the only flag left.
    EXPECT_EQ(find("off")->state, TB_HIDDEN);
    // After a picture number the four crop numbers of a saved line are skipped, but four
    // words that are not all numbers are the command that follows.
    ASSERT_EQ(run("/toolbar -a long tip 4 \"/echo -s a b $1-\""), 1);
    EXPECT_STREQ(find("long")->command_text, "/echo -s a b $1-");
    // A saved line for picture 4 carries 64 0 16 16, where 64 is 4 times the 16-pixel width. These
    // are stepped over, and the next word becomes the command.
    ASSERT_EQ(run("/toolbar -a saved tip 4 64 0 16 16 \"/echo -s a b $1-\""), 1);
    EXPECT_STREQ(find("saved")->command_text, "/echo -s a b $1-");
    // The x breaks the run of four numbers, so 64 is not skipped as a crop value and the line is
    // refused.
    ASSERT_EQ(run("/toolbar -a mixed tip 4 64 0 16 x"), 0);
}

TEST_F(ToolbarCmd, RefusedCommandsReportAndLeaveTheBarAlone)
{
    // Covers bad names, pictures, quoting, positions and missing words. The bar starts with 34
    // buttons, so position 35 is just past the end, and 2147483648 is one more than a signed
    // 32-bit integer holds.
    struct Case {
        const char *command;
        const char *error;
    } cases[] = {
        {"/toolbar -a 7 tip 5", "* /toolbar: invalid parameters"},
        {"/toolbar -a b tip big.bmp", "* /toolbar: invalid picture size"},
        {"/toolbar -a b tip small.bmp", "* /toolbar: invalid picture size"},
        {"/toolbar -a b tip tall.bmp", "* /toolbar: invalid picture size"},
        {"/toolbar -a b tip missing.bmp", "* /toolbar: file not found 'missing.bmp'"},
        {"/toolbar -a b tip nul.bmp", "* /toolbar: file not found 'nul.bmp'"},
        {"/toolbar -a b tip broken.bmp", "* /toolbar: error allocating memory"},
        {"/toolbar -a b tip 5 echo hi", "* /toolbar: invalid parameters"},
        {"/toolbar -a b tip 5 /echo nopop.txt", "* /toolbar: file not found 'nopop.txt'"},
        {"/toolbar -a connect tip 5", "* /toolbar: the name 'connect' is in use"},
        {"/toolbar -t nosuch x", "* /toolbar: button 'nosuch' not found"},
        {"/toolbar nosuch", "* /toolbar: button 'nosuch' not found"},
        {"/toolbar -fx", "* /toolbar: invalid parameters"},
        {"/toolbar -a", "* /toolbar: insufficient parameters"},
        {"/toolbar -a b", "* /toolbar: insufficient parameters"},
        {"/toolbar -a b tip", "* /toolbar: insufficient parameters"},
        {"/toolbar -a b \"tip", "* /toolbar: invalid parameters"},
        {"/toolbar -a b\"q tip 5", "* /toolbar: invalid parameters"},
        {"/toolbar -a b tip \"\"", "* /toolbar: invalid parameters"},
        {"/toolbar -a b tip @nowin", "* /toolbar: invalid window"},
        {"/toolbar -d 0", "* /toolbar: invalid parameters"},
        {"/toolbar -d -1", "* /toolbar: invalid parameters"},
        {"/toolbar -d 2147483648", "* /toolbar: invalid parameters"},
        {"/toolbar -d nosuch", "* /toolbar: invalid parameters"},
        {"/toolbar -m 1 35", "* /toolbar: invalid parameters"},
        {"/toolbar -m 1 nosuch", "* /toolbar: invalid parameters"},
        {"/toolbar -l connect", "* /toolbar: insufficient parameters"},
        {"/toolbar -o connect", "* /toolbar: insufficient parameters"},
        {"/toolbar -e", "* /toolbar: insufficient parameters"},
    };
    for (const Case &c : cases) {
        std::string before;
        // The names, tips and states are strung together in bar order, so a changed, added,
        // deleted or moved button shows as a difference. Pictures and command texts are not part
        // of it.
        for (int i = 0; i < tbc_bar.count; i++)
            before += std::string(tbc_bar.buttons[i].name) + tbc_bar.buttons[i].tip + "," + std::to_string(tbc_bar.buttons[i].state);
        EXPECT_EQ(run(c.command), 0) << c.command;
        // Stops the test when nothing was printed, because back() on an empty vector is undefined.
        ASSERT_FALSE(tbc_printed.empty()) << c.command;
        EXPECT_EQ(tbc_printed.back(), c.error) << c.command;
        std::string after;
        for (int i = 0; i < tbc_bar.count; i++)
            after += std::string(tbc_bar.buttons[i].name) + tbc_bar.buttons[i].tip + "," + std::to_string(tbc_bar.buttons[i].state);
        EXPECT_EQ(before, after) << c.command;
    }
    // A name over 256 characters is cut there.
    std::string long_name(300, 'n');
    ASSERT_EQ(run("/toolbar -a " + long_name + " tip 5"), 1);
    EXPECT_EQ(strlen(tbc_bar.buttons[tbc_bar.count - 1].name), 256u);
}

TEST_F(ToolbarCmd, ABarHoldsAtMost513Buttons)
{
    run("/toolbar -c");
    // These 512 go in directly through toolbar_insert. The first -a below therefore makes button
    // 513 and succeeds, and the next one would be 514 and is refused.
    for (int i = 0; i < 512; i++) {
        ToolbarButton b{};
        snprintf(b.name, sizeof b.name, "b%d", i);
        b.state = TB_ENABLED;
        toolbar_insert(&tbc_bar, -1, &b);
    }
    EXPECT_EQ(run("/toolbar -a last tip 5"), 1);
    EXPECT_EQ(tbc_bar.count, 513);
    EXPECT_EQ(run("/toolbar -a more tip 5"), 0);
    EXPECT_EQ(tbc_printed.back(), "* /toolbar: too many buttons");
    EXPECT_EQ(tbc_bar.count, 513);
    // Changing one is still allowed.
    EXPECT_EQ(run("/toolbar -t last new"), 1);
}

TEST_F(ToolbarCmd, DeletingMovingAndChangingButtons)
{
    // Deletes the third button, so sep1 moves up from position 4 to 3, which is index 2.
    EXPECT_EQ(run("/toolbar -d 3"), 1);
    EXPECT_EQ(tbc_bar.count, 33);
    EXPECT_STREQ(tbc_bar.buttons[2].name, "sep1");
    // The first number is the target and the second the button moved. Button 5, which is sep2
    // after the deletion, goes to the front and pushes connect to second place.
    EXPECT_EQ(run("/toolbar -m 1 5"), 1);
    EXPECT_STREQ(tbc_bar.buttons[0].name, "sep2");
    EXPECT_STREQ(tbc_bar.buttons[1].name, "connect");
    EXPECT_EQ(run("/toolbar -d chanlist"), 1);
    EXPECT_EQ(toolbar_name_to_index(&tbc_bar, "chanlist"), -1);
    // The button to move may be named: about goes to position 2, index 1.
    EXPECT_EQ(run("/toolbar -m 2 about"), 1);
    EXPECT_STREQ(tbc_bar.buttons[1].name, "about");
    tbc_calls.clear();
    EXPECT_EQ(run("/toolbar -bh connect"), 1);
    // b and h act together: enabled is cleared and hidden is set, and the bar is redrawn as a
    // whole, recorded as -1.
    EXPECT_EQ(find("connect")->state, TB_HIDDEN);
    EXPECT_EQ(tbc_calls.back(), "invalidate -1");
    // e and w undo b and h. Position 2 is still about after the move above.
    EXPECT_EQ(run("/toolbar -ew 2"), 1);
    EXPECT_EQ(find("about")->state, TB_ENABLED);
    EXPECT_EQ(run("/toolbar -be connect"), 1);  // b wins over e
    EXPECT_FALSE(find("connect")->state & TB_ENABLED);
    // The words after the name are taken in the order tip, command, popup file.
    EXPECT_EQ(run("/toolbar -tlo options \"new tip\" /cmd pop.txt"), 1);
    EXPECT_STREQ(find("options")->tip, "new tip");
    EXPECT_STREQ(find("options")->command_text, "/cmd");
    EXPECT_EQ(tbc_base_name(find("options")->popup), "pop.txt");
    tbc_calls.clear();
    EXPECT_EQ(run("/toolbar -py50 options pic.bmp"), 1);
    EXPECT_EQ(find("options")->image_width, 20);
    EXPECT_EQ(find("options")->alpha, 50);
    EXPECT_EQ(tbc_calls.back(), "invalidate -1");  // the size changed
    tbc_calls.clear();
    EXPECT_EQ(run("/toolbar -t options again"), 1);
    // A new tip leaves the sizes alone, so just this button is redrawn, by its index.
    EXPECT_EQ(tbc_calls.back(), "invalidate " + std::to_string(toolbar_name_to_index(&tbc_bar, "options")));
    // A separator's tip is left; its state changes.
    EXPECT_EQ(run("/toolbar -th sep2 x"), 1);
    EXPECT_STREQ(find("sep2")->tip, "");
    EXPECT_TRUE(find("sep2")->state & TB_HIDDEN);
    // A check button is checked and unchecked; on another button k does nothing.
    EXPECT_EQ(run("/toolbar -ak chk tip check.ico"), 1);
    // k without a number makes a check button that starts unchecked.
    EXPECT_EQ(find("chk")->state, TB_ENABLED);
    // Any use of k on an existing button needs its number read as a truth value: 5 checks it here
    // and 0 unchecks it below.
    EXPECT_EQ(run("/toolbar -k5 chk"), 1);
    EXPECT_EQ(find("chk")->state, TB_ENABLED | TB_CHECKED);
    EXPECT_EQ(run("/toolbar -k0 chk"), 1);
    EXPECT_EQ(find("chk")->state, TB_ENABLED);
    EXPECT_EQ(run("/toolbar -k1 timer"), 1);
    EXPECT_EQ(find("timer")->state, TB_ENABLED);
    // Restoring and clearing.
    tbc_calls.clear();
    EXPECT_EQ(run("/toolbar -ru"), 1);
    EXPECT_EQ(tbc_bar.count, 34);
    // The order matters as well: the built-in buttons are restored first, then the whole bar is
    // redrawn, and the update asked for by u comes last.
    EXPECT_EQ((std::vector<std::string>{"builtin 1", "invalidate -1", "update"}), tbc_calls);
    EXPECT_EQ(run("/toolbar -c"), 1);
    EXPECT_EQ(tbc_bar.count, 0);
    // run() clears the record each time, so this speaks for the last command, -c, and not for the
    // whole test.
    EXPECT_TRUE(tbc_printed.empty());
}

TEST_F(ToolbarCmd, OnOffAndTheState)
{
    // The bar must start as shown, since /toolbar off does nothing to a bar that is already off.
    option_set(OPT_TOOLBAR_SHOWN, 1);
    EXPECT_EQ(run("/toolbar off"), 1);
    EXPECT_EQ((std::vector<std::string>{"871 toolbar off"}), tbc_printed);
    EXPECT_EQ(option_get(OPT_TOOLBAR_SHOWN), 0);
    EXPECT_EQ((std::vector<std::string>{"menu 111"}), tbc_calls);
    char vector[BUF_LINE];
    // Reads back the options line written to the settings file, to show that the change was saved
    // and not just held in memory.
    ini_read("options", "n3", "", vector, sizeof vector, settings_main_file);
    int value = -1;
    const char *p = vector;
    // Steps past seven commas to reach the eighth value: in "a,b,c,d,e,f,g,h" p ends at "h". With
    // fewer commas p turns null and the check below stops the test.
    for (int i = 0; i < 7 && p; i++)
        p = strchr(p, ',') ? strchr(p, ',') + 1 : nullptr;
    ASSERT_NE(p, nullptr);
    value = atoi(p);
    EXPECT_EQ(value, 0);
    // Without a parameter the command reports the present state and changes nothing.
    EXPECT_EQ(run("/toolbar"), 1);
    EXPECT_EQ((std::vector<std::string>{"871 toolbar off"}), tbc_printed);
    tbc_calls.clear();
    EXPECT_EQ(run("/toolbar off"), 1);
    // The bar was off already, so no menu command may be sent; a second one would switch it back
    // on.
    EXPECT_TRUE(tbc_calls.empty());
    EXPECT_EQ(run("/toolbar ON"), 1);
    EXPECT_EQ((std::vector<std::string>{"870 toolbar on"}), tbc_printed);
    // The dot after the slash runs the command silently, so its state message is not printed.
    EXPECT_EQ(run("/.toolbar off"), 1);
    EXPECT_TRUE(tbc_printed.empty());
    // A name with no switches succeeds without output when the button exists; the refusal test
    // covers a name that does not.
    EXPECT_EQ(run("/toolbar connect"), 1);
    EXPECT_TRUE(tbc_printed.empty());
}

TEST_F(ToolbarCmd, IdentifierValues)
{
    // Adds one check button to the 34 built-in ones, so the bar has 35: zero and negative numbers
    // give that count, 35 is the last valid position, and 36 gives an empty value.
    run("/toolbar -axk1 chk \"a tip\" check.ico /go");
    struct Case {
        const char *text, *value;
    } cases[] = {
        {"$toolbar(0)", "35"},
        {"$toolbar(-5)", "35"},
        {"$toolbar(connect)", "1"},
        {"$toolbar(CONNECT).type", "button"},
        {"$toolbar(sep1).type", "separator"},
        {"$toolbar(chk).type", "check"},
        {"$toolbar(connect2).visible", "$false"},
        {"$toolbar(connect).visible", "$true"},
        {"$toolbar(connect2).enabled", "$false"},
        {"$toolbar(connect).wide", "$true"},
        {"$toolbar(timer).wide", "$false"},
        {"$toolbar(4).name", "sep1"},
        {"$toolbar(1).tip", "Connect"},
        {"$toolbar(chk).checked", "$true"},
        {"$toolbar(connect).checked", "$false"},
        {"$toolbar(chk).alias", "/go"},
        {"$toolbar(chk).width", "32"},
        {"$toolbar(chk).height", "32"},
        {"$toolbar(chk).alpha", "0"},
        {"$toolbar(chk).nosuch", ""},
        {"$toolbar(35)", "35"},
        {"$toolbar(36)", ""},
        {"$toolbar(nosuch)", ""},
        {"$toolbar($null)", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.text), *c.value ? std::string("= ") + c.value : std::string("=")) << c.text;
    // Two parameters are wrong for this identifier, so the output is expected to mention $toolbar
    // instead of giving a value.
    run("//echo -s $toolbar(a,b)");
    EXPECT_NE(tbc_printed.back().find("$toolbar"), std::string::npos) << tbc_printed.back();
    // With no bar even the count is empty, not 0.
    tbc_bar_missing = 1;
    EXPECT_EQ(eval("$toolbar(0)"), "=");
}

TEST_F(ToolbarCmd, SavedFileLoadsBackTheSameBar)
{
    // The empty quoted command keeps its place, so pop.txt is read as the popup file. The $, % and
    // | in the tip must come through saving and loading unchanged.
    run("/toolbar -a pops \"tip $me %x | y\" pic.bmp \"\" pop.txt");
    run("/toolbar -axk1y9 chk tip check.ico \"/echo -s $1- | b\"");
    ASSERT_EQ(run("/toolbar -fs"), 1);
    std::string text = file_text("toolbar.ini");
    EXPECT_NE(text.find("[toolbar]"), std::string::npos);
    // The 34 built-in buttons and the two added above make 36.
    EXPECT_NE(text.find("n0=36"), std::string::npos);
    EXPECT_NE(text.find("n1=\"connect\",\"Connect\",1,\"0\",0,0,0,0,0,16,16,\"\",\"\",0,1,0,0,\"\""), std::string::npos)
        << text;
    // The picture's left edge is its number times 16, so 0 for connect and 16 here. Near the end,
    // 0,0,1 stand for the style, not enabled, and hidden; connect has 0,1,0.
    EXPECT_NE(text.find("n2=\"connect2\",\"Disconnect\",1,\"1\",0,0,0,16,0,16,16,\"\",\"\",0,0,1,0,\"\""),
              std::string::npos);
    // Paths inside the settings folder are kept relative.
    EXPECT_NE(text.find("\"pic.bmp\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"pop.txt\""), std::string::npos) << text;

    // Copies the records, because the next command empties the bar they came from.
    std::vector<ToolbarButton> before(tbc_bar.buttons, tbc_bar.buttons + tbc_bar.count);
    ASSERT_EQ(run("/toolbar -c"), 1);
    ASSERT_EQ(run("/toolbar -fl"), 1) << (tbc_printed.empty() ? "" : tbc_printed.back());
    ASSERT_EQ(tbc_bar.count, (int)before.size());
    for (int i = 0; i < tbc_bar.count; i++) {
        const ToolbarButton &a = before[i], &b = tbc_bar.buttons[i];
        EXPECT_STREQ(a.name, b.name);
        EXPECT_STREQ(a.tip, b.tip) << a.name;
        EXPECT_EQ(a.state, b.state) << a.name;
        EXPECT_EQ(a.style, b.style) << a.name;
        EXPECT_EQ(a.wide, b.wide) << a.name;
        EXPECT_EQ(a.alpha, b.alpha) << a.name;
        EXPECT_STREQ(a.command_text, b.command_text) << a.name;
        // Popup files are compared by base name, so a difference in the folder part of the two
        // paths does not matter.
        EXPECT_EQ(tbc_base_name(a.popup), tbc_base_name(b.popup)) << a.name;
        // Built-in ids come back; separators and script buttons draw new ones.
        if (a.command < 1034 && !(a.style & TB_SEPARATOR)) {
            EXPECT_EQ(a.command, b.command) << a.name;
        }
    }
    EXPECT_STREQ(find("pops")->command_text, "");

    // Deleting removes the section from the file, not necessarily the file itself, which is why it
    // is removed separately below.
    ASSERT_EQ(run("/toolbar -fd"), 1);
    EXPECT_EQ(file_text("toolbar.ini").find("[toolbar]"), std::string::npos);
    fs::remove(root / "toolbar.ini");
    EXPECT_EQ(run("/toolbar -fl"), 0);
    // rfind with position 0 tests whether the message starts with this text. The folder differs
    // from run to run, so the path is checked by its start and file name only.
    EXPECT_EQ(tbc_printed.back().rfind("* /toolbar: file not found '", 0), 0u) << tbc_printed.back();
    EXPECT_NE(tbc_printed.back().find("toolbar.ini"), std::string::npos);
}

TEST_F(ToolbarCmd, LoadingSkipsBadLinesAndStopsAtTheFirstFailure)
{
    // n2 lacks its last field and n3 has the unknown style 3, so both are passed over. n5 names a
    // picture that does not exist, which ends the load. n6 also lies beyond the count of 5 given
    // by n0.
    std::ofstream(root / "toolbar.ini") << "[toolbar]\n"
                                           "n0=5\n"
                                           "n1=\"one\",\"t\",0,\"1\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0,\"\"\n"
                                           "n2=\"short\",\"t\",0,\"1\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0\n"
                                           "n3=\"kind\",\"t\",0,\"1\",0,0,0,0,0,0,0,\"\",\"\",3,1,0,0,\"\"\n"
                                           "n4=\"two\",\"t\",0,\"2\",0,0,0,0,0,0,0,\"\",\"\",0,0,1,0,\"\"\n"
                                           "n5=\"bad\",\"t\",0,\"missing.bmp\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0,\"\"\n"
                                           "n6=\"three\",\"t\",0,\"3\",0,0,0,0,0,0,0,\"\",\"\",0,1,0,0,\"\"\n"
                                           "[other]\nn0=x\n";
    EXPECT_EQ(run("/toolbar -fl"), 0);
    // Buttons loaded before the failure stay on the bar, although the command returns 0.
    EXPECT_EQ(names(), "one two");
    EXPECT_EQ(find("two")->state, TB_HIDDEN);
    // Called directly, the loader also returns 0 for this file with a null connection, and for a
    // file that does not exist.
    EXPECT_EQ(toolbar_load_file(tbc_win_path(root / "toolbar.ini").c_str(), "toolbar", nullptr), 0);
    EXPECT_EQ(toolbar_load_file(tbc_win_path(root / "none.ini").c_str(), "toolbar", &conn), 0);
}

TEST_F(ToolbarCmd, SynchronisedBuiltinButtons)
{
    // The options and the compact mode are set outright, because the states checked below depend
    // on them and not on what the program started with.
    option_set(OPT_REMOTE_ON, 1);
    option_set(OPT_SWITCHBAR_SHOWN, 1);
    option_set(OPT_DCC_WINDOW_BUTTONS, 1);
    settings_compact_mode = 0;
    toolbar_sync_connect_button();
    toolbar_sync_remote_button();
    toolbar_sync_builtin_buttons();
    toolbar_set_notify_indicator(0);
    toolbar_set_urls_indicator(0);
    // Several built-in buttons share a place and show one at a time, such as 1023 with 1024 and
    // 1025 with 1026; the list holds those expected to be hidden under the settings above.
    const int hidden[] = {1001, 1002, 1009, 1024, 1026, 1031};
    for (int i = 0; i < tbc_bar.count; i++) {
        int is_hidden = std::find(std::begin(hidden), std::end(hidden), tbc_bar.buttons[i].command) != std::end(hidden);
        EXPECT_EQ(tbc_bar.buttons[i].state, is_hidden ? TB_HIDDEN : TB_ENABLED) << tbc_bar.buttons[i].name;
    }
    // The index is used unchecked, so the id must be on the bar; an unknown one would give -1.
    auto state = [&](int id) { return tbc_bar.buttons[toolbar_command_to_index(&tbc_bar, id)].state; };
    option_set(OPT_REMOTE_ON, 0);
    option_set(OPT_EVENTS_ON, 0);
    option_set(OPT_CTCPS_ON, 0);
    toolbar_sync_remote_button();
    // With remote, events and CTCPs all off, 1009 takes the place of 1010. Turning on CTCPs alone
    // below is enough to bring 1010 back.
    EXPECT_EQ(state(1009), TB_ENABLED);
    EXPECT_EQ(state(1010), TB_HIDDEN);
    option_set(OPT_CTCPS_ON, 1);
    toolbar_sync_remote_button();
    EXPECT_EQ(state(1010), TB_ENABLED);
    // Compact mode hides ids 1027 to 1031 even though the switchbar is still on.
    settings_compact_mode = 1;
    toolbar_sync_builtin_buttons();
    for (int id = 1027; id <= 1031; id++)
        EXPECT_EQ(state(id), TB_HIDDEN) << id;
    settings_compact_mode = 0;
    // With compact mode off and neither the switchbar nor the treebar shown, these five all
    // appear, including 1031, which was hidden while the switchbar was on.
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 0);
    toolbar_sync_builtin_buttons();
    for (int id = 1027; id <= 1031; id++)
        EXPECT_EQ(state(id), TB_ENABLED) << id;
    EXPECT_EQ(toolbar_set_notify_indicator(1), 1);
    EXPECT_EQ(state(1024), TB_ENABLED);
    EXPECT_EQ(state(1023), TB_HIDDEN);
    // The right-click's reset, then the remembered state again.
    toolbar_set_notify_indicator(0);
    EXPECT_EQ(state(1023), TB_ENABLED);
    toolbar_set_notify_indicator(1);
    // Changes the button behind the indicator's back, so the next call has something to repair.
    tbc_bar.buttons[toolbar_command_to_index(&tbc_bar, 1024)].state = TB_HIDDEN;
    // 2 is not a state of its own: it applies the last one set, here 1, so 1024 is shown again.
    toolbar_set_notify_indicator(2);
    EXPECT_EQ(state(1024), TB_ENABLED);
    toolbar_set_urls_indicator(1);
    EXPECT_EQ(state(1026), TB_ENABLED);
    EXPECT_EQ(state(1025), TB_HIDDEN);
    tbc_bar_missing = 1;
    // With no bar there is nothing to change, and the call gives 0 where it gave 1 above.
    EXPECT_EQ(toolbar_set_notify_indicator(1), 0);
}

}  // namespace
