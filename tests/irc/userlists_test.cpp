// Users-list edits and level lists; the auto-op, auto-voice and protect list edits; the
// USERHOST actions that finish through them.
#include "irc/channel_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "core/temp_name.h"
#include "events/services.h"
#include "events/scripts.h"
#include "irc/helpers.h"

namespace {

// Each text begins with its own id, so a comparison shows which message was chosen as well as what
// was filled in. Ids not listed go to channel_strings. Text 5803 takes two strings, the nick and
// then the mask; the others take one.
int userlists_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 401: text = "401 aop channels %s"; break;
    case 402: text = "402 aop updated %s"; break;
    case 403: text = "403 aop added %s"; break;
    case 404: text = "404 aop removed %s"; break;
    case 405: text = "405 aop none %s"; break;
    case 4501: text = "4501 protect updated %s"; break;
    case 4502: text = "4502 protect added %s"; break;
    case 4503: text = "4503 protect removed %s"; break;
    case 4504: text = "4504 protect none %s"; break;
    case 5951: text = "5951 avoice channels %s"; break;
    case 5952: text = "5952 avoice updated %s"; break;
    case 5953: text = "5953 avoice added %s"; break;
    case 5954: text = "5954 avoice removed %s"; break;
    case 5955: text = "5955 avoice none %s"; break;
    case 5801: text = "5801 levels added %s"; break;
    case 5802: text = "5802 added %s"; break;
    case 5803: text = "5803 added %s as %s"; break;
    case 5804: text = "5804 levels removed %s"; break;
    case 5805: text = "5805 removed %s"; break;
    case 5806: text = "5806 nobody %s"; break;
    case 5807: text = "5807 info %s"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Gives a test empty auto-op, auto-voice and protect lists and a settings folder of its own, since
// all of these are globals. The users file is loaded just by tests that call users(); until then
// users_file is null.
struct UserLists : ChannelTest {
    std::filesystem::path folder;
    char saved_folder[BUF_PATH];
    TextLine *saved[3] = {};
    ScriptFile *users_file = nullptr;
    HWND status_hwnd = nullptr;

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(userlists_strings);
        buf_copy(saved_folder, settings_folder);
        // The unique name keeps runs that overlap in time from sharing or deleting each other's
        // files.
        folder = std::filesystem::temp_directory_path() / temp_unique_name("ulists");
        std::filesystem::create_directories(folder);
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        // The array holds the addresses of the list heads, so the loop can empty the globals
        // themselves. TearDown must name the lists in the same order, because saved[i] is matched
        // to them by index.
        TextLine **lists[3] = {&aop_list, &avoice_list, &protect_list};
        for (int i = 0; i < 3; i++) {
            saved[i] = *lists[i];
            *lists[i] = nullptr;
        }
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status_hwnd = status->hwnd;
        buf_copy(conn->nick, "alice");
    }
    void TearDown() override
    {
        // The file is unloaded while its folder and the test's settings path are still in place; a
        // test that never called users() has nothing to unload.
        if (users_file)
            remote_unload_file(users_file, 1);
        TextLine **lists[3] = {&aop_list, &avoice_list, &protect_list};
        for (int i = 0; i < 3; i++) {
            // The test's entries are freed before the saved head is put back, otherwise the saved
            // list would be the one freed.
            list_free(lists[i]);
            *lists[i] = saved[i];
        }
        buf_copy(settings_folder, saved_folder);
        std::error_code ec;
        // The error_code form reports a failed delete without throwing, so the base TearDown still
        // runs.
        std::filesystem::remove_all(folder, ec);
        ChannelTest::TearDown();
    }
    void users(const std::string &text)
    {
        std::filesystem::path p = folder / "users.txt";
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before it is loaded.
        std::ofstream(p) << text;
        users_file = remote_load_file(p.string().c_str(), 0, 9999, nullptr);
        // A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_NE(nullptr, users_file);
    }
    // Needs users() to have succeeded, as it reads through users_file. It shows the lines in
    // memory, while on_disk() shows what was saved.
    std::vector<std::string> user_lines()
    {
        std::vector<std::string> out;
        for (TextLine *l = users_file->lines; l; l = l->next)
            out.push_back(l->text);
        return out;
    }
    // Carriage returns are removed so that expected texts can use "\n" alone, whatever line ends
    // the file was written with.
    std::string on_disk()
    {
        std::ifstream in(folder / "users.txt");
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }
    static std::vector<std::string> texts(TextLine *list)
    {
        std::vector<std::string> out;
        for (TextLine *e = list; e; e = e->next)
            out.push_back(e->text);
        return out;
    }
    // Prints are recorded as the window handle, a "|" and the text. Lines of other windows are
    // skipped, and so are lines with nothing after the bar.
    std::vector<std::string> status_prints()
    {
        std::vector<std::string> out;
        std::string prefix = std::to_string((uintptr_t)status_hwnd) + "|";
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0 && p.size() > prefix.size())
                out.push_back(p.substr(prefix.size()));
        return out;
    }
};

TEST_F(UserLists, LevelListOperations)
{
    // Op 0 adds, 1 removes, 2 asks whether a level is held, and 3 and 4 compare the leading
    // number: 10 passes op 3 against 20 but not against 5, and passes op 4 against 5. Adding
    // "50,friend" to "10,=op" puts 50 first and turns the old 10 into "=10". For op 0 the result
    // is 0 when the list stays as it was; folding a doubled "=op" counts as a change.
    struct Case {
        const char *a, *b;
        int op, result;
        const char *out;
    } cases[] = {
        {"10,=op", "50,friend", 0, 1, "50,=10,=op,=friend"},
        {"10,=op", "10", 0, 0, "10,=op"},
        {"10,=op", "op", 0, 0, "10,=op"},
        {"10,=op,=op", "", 0, 1, "10,=op"},
        {"", "10,op", 0, 1, "10,=op"},
        {"10,=50", "50", 0, 1, "50,=10"},  // the new first level is not listed twice
        {"10,=op,=friend", "op", 1, 1, "10,=friend"},
        {"10,=op,=friend", "10,op,friend", 1, 1, ""},
        {"10,=op", "friend", 1, 0, "10,=op"},
        {"", "op", 1, 1, ""},
        {"10,=op", "=OP", 2, 1, ""},
        {"10,=op", "friend", 2, 0, ""},
        {"10,=op", "20", 3, 1, ""},
        {"10,=op", "5", 3, 0, ""},
        {"10,=op", "5", 4, 1, ""},
        {"op", "5", 4, 0, ""},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE] = "";
        EXPECT_EQ(c.result, ulist_levels_op(c.a, c.b, out, c.op)) << c.a << " / " << c.b << " op " << c.op;
        // Ops 2 to 4 answer through the result alone, so their out text is not compared.
        if (c.op <= 1) {
            EXPECT_STREQ(c.out, out) << c.a << " / " << c.b << " op " << c.op;
        }
    }
    // Only 41 items of a list take part.
    std::string many;
    // Builds "1,=x0,=x1" and so on up to "=x44", 46 items in all. Since the leading 1 is the first
    // item, x39 is the 41st and still found, while x43 is the 45th and out of reach.
    for (int i = 0; i < 45; i++)
        many += (i ? ",=x" : "1,=x") + std::to_string(i);
    char out[BUF_LINE];
    EXPECT_EQ(0, ulist_levels_op(many.c_str(), "x43", out, 2));
    EXPECT_EQ(1, ulist_levels_op(many.c_str(), "x39", out, 2));
}

TEST_F(UserLists, AddingMergesLevelsAndReachesTheDisk)
{
    // The comment line is kept as a line of the file, so bob's entry has index 1 and carol's index
    // 2.
    users("; users\n10,=op:*!*bob@127.0.0.* pal\n5:carol\n");
    EXPECT_EQ(1, ulist_add_user("bob", "50,friend", 0, status_hwnd, "*!*bob@127.0.0.*", "", 1));
    EXPECT_EQ("50,=10,=op,=friend:*!*bob@127.0.0.* pal", user_lines()[1]);
    EXPECT_NE(std::string::npos, on_disk().find("50,=10,=op,=friend:*!*bob@127.0.0.* pal"));
    EXPECT_EQ(std::vector<std::string>{"5801 levels added bob (*!*bob@127.0.0.*)"}, status_prints());

    // Nothing new: the line is written as it was.
    EXPECT_EQ(1, ulist_add_user("carol", "5", 0, status_hwnd, "carol", "", 0));
    EXPECT_EQ("5:carol", user_lines()[2]);

    // Mode 1 replaces the line and moves it to the end; mode 2 sets the info only.
    fake().prints.clear();
    // The info passed is empty, yet "pal" survives the replacement; in mode 2 below, an empty info
    // does erase the old one.
    EXPECT_EQ(1, ulist_add_user("bob", "20", 1, status_hwnd, "*!*bob@127.0.0.*", "", 1));
    EXPECT_EQ("20:*!*bob@127.0.0.* pal", user_lines().back());
    EXPECT_EQ(3u, user_lines().size());
    // The address is found regardless of case. The line keeps its own spelling, bob, while the
    // printed message repeats the spelling asked for, BOB.
    EXPECT_EQ(1, ulist_add_user("bob", "", 2, status_hwnd, "*!*BOB@127.0.0.*", "new friend", 1));
    EXPECT_EQ("20:*!*bob@127.0.0.* new friend", user_lines().back());
    EXPECT_EQ(1, ulist_add_user("", "", 2, status_hwnd, "*!*bob@127.0.0.*", "", 0));
    EXPECT_EQ("20:*!*bob@127.0.0.*", user_lines().back());
    EXPECT_EQ(0, ulist_add_user("", "", 2, status_hwnd, "nobody", "x", 1));
    // Two messages for four calls: the one whose last argument is 0 stays quiet, and so does the
    // one for "nobody", which finds no line and returns 0.
    EXPECT_EQ((std::vector<std::string>{"5803 added bob as *!*bob@127.0.0.*", "5807 info *!*BOB@127.0.0.*"}),
              status_prints());

    // A new address gets its own line; empty levels add nothing.
    EXPECT_EQ(1, ulist_add_user("dan", "friend,friend", 0, status_hwnd, "dan", "", 0));
    EXPECT_EQ("friend:dan", user_lines().back());
    EXPECT_EQ(0, ulist_add_user("eve", "", 0, status_hwnd, "eve", "", 0));
    EXPECT_EQ(4u, user_lines().size());
}

TEST_F(UserLists, RemovingLevelsOrLinesByAddressOrNick)
{
    users("10,=op,=friend:bob!*@a pal\n5,=op:bob!*@b\n7:bobby!*@c\n3:bob\n");
    fake().prints.clear();
    // "bob!" stands for all lines whose address starts with that nick and the "!". Taking op away
    // turns "5,=op" into "5" and "10,=op,=friend" into "10,=friend".
    EXPECT_EQ(1, ulist_remove_user("bob!", "op", status_hwnd, 1));
    // Every line of the nick keeps its own address; other nicks and the bare nick
    // without "!" are not touched.
    EXPECT_EQ((std::vector<std::string>{"10,=friend:bob!*@a pal", "5:bob!*@b", "7:bobby!*@c", "3:bob"}),
              user_lines());
    EXPECT_EQ(std::vector<std::string>{"5804 levels removed bob!"}, status_prints());

    // Both remaining levels are named here, and a line left without levels is removed whole. The
    // address matches in spite of its different case.
    EXPECT_EQ(1, ulist_remove_user("BOB!*@A", "10,friend", status_hwnd, 0));
    EXPECT_EQ((std::vector<std::string>{"5:bob!*@b", "7:bobby!*@c", "3:bob"}), user_lines());
    // Levels the lines do not hold change nothing and say nothing.
    fake().prints.clear();
    EXPECT_EQ(0, ulist_remove_user("bob!*@b", "friend", status_hwnd, 1));
    EXPECT_TRUE(status_prints().empty());
    // Empty levels mean the whole line goes. The plain "bob" matches the line "3:bob" but not
    // "bob!*@b", which is still on disk at the end.
    EXPECT_EQ(1, ulist_remove_user("bob", "", status_hwnd, 1));
    EXPECT_EQ(0, ulist_remove_user("zed", "", status_hwnd, 1));
    EXPECT_EQ((std::vector<std::string>{"5805 removed bob", "5806 nobody zed"}), status_prints());
    EXPECT_EQ("5:bob!*@b\n7:bobby!*@c\n", on_disk());
}

TEST_F(UserLists, WithoutAUsersFileNothingIsDone)
{
    // Messages are asked for with the last argument, yet none appears. user_lines() cannot be used
    // in this test, because users_file is null.
    EXPECT_EQ(0, ulist_add_user("bob", "10", 0, status_hwnd, "bob", "", 1));
    EXPECT_EQ(0, ulist_remove_user("bob", "", status_hwnd, 1));
    EXPECT_TRUE(status_prints().empty());
}

TEST_F(UserLists, ChannelEditsKeepTheEntrysNetwork)
{
    TextLine *list = nullptr;
    // Channels go between the mask and the quoted network, which stays last. An entry's own
    // network wins over one passed in, as with "Other"; a new entry takes the one passed. Adding
    // "#a,#b" to "#A" drops the old spelling and appends the new. An empty out means no entry is
    // to remain.
    struct Case {
        const char *existing, *channels;
        int add;
        const char *out;
    } cases[] = {
        {"*!*@h,#a,\"Net\"", "#b", 1, "*!*@h,#a,#b,\"Net\""},
        {"*!*@h,#A,\"Net\"", "#a,#b", 1, "*!*@h,#a,#b,\"Net\""},
        {"*!*@h,\"Net\"", "#a", 1, "*!*@h,#a,\"Net\""},
        {"*!*@h,\"Net\"", "#a,\"Other\"", 1, "*!*@h,#a,\"Net\""},
        {"*!*@h,#a,#b,\"Net\"", "#a", 0, "*!*@h,#b,\"Net\""},
        {"*!*@h,#a", "#a", 0, ""},
        {"*!*@h", "#a", 0, ""},
        {nullptr, "#a,\"Net\"", 1, "*!*@h,#a,\"Net\""},
        {nullptr, "#a", 0, ""},
    };
    for (const Case &c : cases) {
        // Each round starts with an empty list, so a row with a null entry tests a mask that is
        // not listed yet.
        list_free(&list);
        if (c.existing)
            list = list_append(list, c.existing, 0);
        char out[BUF_LINE];
        ulist_edit_channels(list, "*!*@h", c.channels, c.add, out);
        EXPECT_STREQ(c.out, out) << (c.existing ? c.existing : "-") << " " << c.channels;
    }
    list_free(&list);
}

TEST_F(UserLists, ControlListEdits)
{
    // Switched off first, so the checks below can tell that adding an entry switched them on.
    option_set(OPT_AUTO_OP_ON, 0);
    option_set(OPT_PROTECT_ON, 0);
    // The second argument picks the edit: 1 adds, 2 removes and 0 toggles. The channels may be
    // null for an entry without any, and the argument before conn asks for a message.
    aop_edit(status_hwnd, 1, "*!*@h", "#a", 1, conn);
    EXPECT_EQ(std::vector<std::string>{"*!*@h,#a"}, texts(aop_list));
    EXPECT_EQ(1, option_get(OPT_AUTO_OP_ON));
    aop_edit(status_hwnd, 1, "*!*@h", "#b", 1, conn);
    EXPECT_EQ(std::vector<std::string>{"*!*@h,#a,#b"}, texts(aop_list));
    aop_edit(status_hwnd, 2, "*!*@h", "#a", 1, conn);
    EXPECT_EQ(std::vector<std::string>{"*!*@h,#b"}, texts(aop_list));
    aop_edit(status_hwnd, 2, "*!*@h", "#b", 1, conn);  // the last channel: the entry goes
    EXPECT_TRUE(texts(aop_list).empty());
    aop_edit(status_hwnd, 2, "*!*@h", nullptr, 1, conn);
    // A bare nick becomes a full mask for auto-op; toggling removes what is there.
    aop_edit(status_hwnd, 0, "bob", nullptr, 0, conn);
    EXPECT_EQ(std::vector<std::string>{"bob!*@*"}, texts(aop_list));
    aop_edit(status_hwnd, 0, "bob", nullptr, 0, conn);
    EXPECT_TRUE(texts(aop_list).empty());
    // These five messages belong to the five calls that asked for one, in order: added, channels
    // changed twice, removed with its last channel, and nothing found. The two toggles of bob
    // passed 0 and left no trace.
    EXPECT_EQ((std::vector<std::string>{"403 aop added *!*@h", "401 aop channels *!*@h", "401 aop channels *!*@h",
                                        "404 aop removed *!*@h", "405 aop none *!*@h"}),
              status_prints());

    // Protect keeps a plain nick as it is, and its first entry turns protection on.
    protect_edit(status_hwnd, 1, "carol", nullptr, 0, conn);
    EXPECT_EQ(std::vector<std::string>{"carol"}, texts(protect_list));
    EXPECT_EQ(1, option_get(OPT_PROTECT_ON));
    // Commas are no part of a mask, and a blank ends it.
    avoice_edit(status_hwnd, 1, "d,an extra", nullptr, 0, conn);
    EXPECT_EQ(std::vector<std::string>{"dan!*@*"}, texts(avoice_list));
    // A lone blank leaves no mask at all, so the list still has one entry.
    avoice_edit(status_hwnd, 1, " ", nullptr, 0, conn);
    EXPECT_EQ(1u, texts(avoice_list).size());
    // The edits reach control.ini.
    std::ifstream in(folder / "control.ini");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(std::string::npos, s.str().find("dan!*@*")) << s.str();
    EXPECT_NE(std::string::npos, s.str().find("carol")) << s.str();
}

TEST_F(UserLists, PendingActionsFinishThroughTheEdits)
{
    users("; users\n");
    option_set(OPT_AUTO_OP_ON, 0);
    option_set(OPT_AUTO_VOICE_ON, 0);
    option_set(OPT_PROTECT_ON, 0);
    irc_queue_userhost("bob", "10,=op", "pal", "", 3, 0, status_hwnd, 0, 0, 0, 1);
    line(":srv 302 alice :bob=+~bob@127.0.0.1");
    EXPECT_EQ((std::vector<std::string>{"; users", "10,=op:*!*bob@127.0.0.* pal"}), user_lines());
    // Kind 1 removes the line. It uses type 3 again so that the reply yields the very mask stored
    // before.
    irc_queue_userhost("bob", "", "", "", 3, 0, status_hwnd, 0, 1, 0, 1);
    line(":srv 302 alice :bob=+~bob@127.0.0.1");
    EXPECT_EQ(std::vector<std::string>{"; users"}, user_lines());
    for (int kind : {7, 9, 11}) {
        irc_queue_userhost("bob", "#test", "", "", 2, 0, status_hwnd, 1, kind, 0, 1);
        line(":srv 302 alice :bob=+~bob@127.0.0.1");
    }
    EXPECT_EQ(std::vector<std::string>{"*!*@127.0.0.1,#test"}, texts(aop_list));
    EXPECT_EQ(std::vector<std::string>{"*!*@127.0.0.1,#test"}, texts(avoice_list));
    EXPECT_EQ(std::vector<std::string>{"*!*@127.0.0.1,#test"}, texts(protect_list));
    EXPECT_EQ(1, option_get(OPT_AUTO_OP_ON));
    EXPECT_EQ(1, option_get(OPT_AUTO_VOICE_ON));
    EXPECT_EQ(1, option_get(OPT_PROTECT_ON));
    // One message is expected from each of the five actions. They are counted in any order, and
    // other lines in the status window do not matter.
    int added = 0;
    for (const std::string &p : status_prints())
        added += p == "5803 added bob as *!*bob@127.0.0.*" || p == "5805 removed *!*bob@127.0.0.*" ||
                 p == "403 aop added *!*@127.0.0.1" || p == "5953 avoice added *!*@127.0.0.1" ||
                 p == "4502 protect added *!*@127.0.0.1";
    EXPECT_EQ(5, added);
}

}  // namespace
