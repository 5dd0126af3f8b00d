// Menus from popup definitions: items, ids, blocks, styles, submenus, separators, the
// merging of "menu" sections, $submenu, and hostile definitions. The menus are read back
// through the platform's menu calls (real menus under Windows).
#include "events/events_fixture.h"
#include "display/print.h"

#include <functional>

#include "events/popups.h"
#include "script/selected.h"
#include "support/fake_listbox.h"

namespace events_test {
namespace {

// A menu as text: entries blank-separated; "Text#id", "-" for a separator, "Text>[...]" for
// a submenu; "!" after an entry marks it greyed, "*" checked.
std::string dump(HMENU menu)
{
    std::string out;
    int n = popup_menu_ops->count(menu);
    for (int i = 0; i < n; i++) {
        PopupEntry e{};
        if (!popup_menu_ops->get(menu, i, &e))
            return out + "?";
        if (!out.empty())
            out += " ";
        if (e.separator) {
            out += "-";
            continue;
        }
        out += e.text;
        if (e.submenu)
            out += ">[" + dump(e.submenu) + "]";
        else
            out += "#" + std::to_string(e.id);
        if (e.flags & POPUP_MF_GRAYED)
            out += "!";
        if (e.flags & POPUP_MF_CHECKED)
            out += "*";
    }
    return out;
}

int depth_of(HMENU menu)
{
    int deepest = 0;
    for (int i = 0, n = popup_menu_ops->count(menu); i < n; i++) {
        PopupEntry e{};
        // A greyed empty submenu is a caption, not a level.
        if (popup_menu_ops->get(menu, i, &e) && e.submenu && popup_menu_ops->count(e.submenu) > 0)
            deepest = std::max(deepest, 1 + depth_of(e.submenu));
    }
    return deepest;
}

std::string lines(std::initializer_list<const char *> l)
{
    std::string s;
    for (const char *x : l)
        s += std::string(x) + "\n";
    return s;
}

struct PopupBuild : EventsTest {
    void SetUp() override
    {
        EventsTest::SetUp();
        script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
    }
    void TearDown() override
    {
        popup_destroy_current();
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        popup_free_all_files();
        EventsTest::TearDown();
    }
    // Loads text as the popup file of a kind.
    void popups(int kind, const std::string &text)
    {
        std::string name = "p" + std::to_string(kind) + ".txt";
        ASSERT_NE(nullptr, popup_load_file(file(name, text).c_str(), kind));
    }
    std::string channel_popup(MenuContext *hotlink = nullptr)
    {
        if (!popup_make_channel(channel->hwnd, 0, "channel", hotlink))
            return "(none)";
        return dump(popup_state.menu);
    }
};

TEST_F(PopupBuild, ItemsSubmenusBlocksAndSeparatorsGetTheirIds)
{
    const struct {
        std::string text;
        std::string menu;
    } cases[] = {
        {lines({"Join:/join #a", "Tools", ".Op:/mode # +o $1", ".Deop:/mode # -o $1", "-", "Part:/part #"}),
         "Join#7000 Tools>[Op#7002 Deop#7003] - Part#7005"},
        {"Join : /join #a\n", "Join#7000"},
        {lines({":x", "Join:", "A:/a"}), "A#7002"},
        {"Say {hi}:/say hi\n", "Say {hi}#7000"},
        {lines({"Info {", "  echo -s a", "  echo -s b", "}", "After:/x"}), "Info#7000 After#7004"},
        {"$style(3) Away:/away\n", "Away#7000!*"},
        {"$style(1 x:/y\n", "$style(1 x#7000*"},
        {"$STYLE(2)   Off:/o\n", "Off#7000!"},
        {lines({"-", "A:/a", "-", "-", "B:/b", "-"}), "A#7001 - B#7004"},
        {lines({"%unset", ".Child:/c", "Keep:/k"}), "Keep#7002"},
        {lines({"Tools", ".%unset:/c"}), "Tools>[]!"},
        {lines({"Plain words", "A:/a"}), "Plain words>[]! A#7001"},
        {lines({"; a comment", "A:/a", "", "B:/b"}), "A#7001 B#7002"},
        {lines({"Top", ".Mid", "..Deep:/d", ".Back:/b", "Out:/o"}), "Top>[Mid>[Deep#7002] Back#7003] Out#7004"},
        {lines({"Top", "...Far:/f"}), "Top>[Far#7001]"},
    };
    for (const auto &c : cases) {
        popups(1, c.text);
        EXPECT_EQ(c.menu, channel_popup()) << c.text;
    }
}

TEST_F(PopupBuild, TheEditorPreviewBuildsTheFileAloneAndKeepsItsItemIds)
{
    // A "menu" section that the channel popup would take in stays out of the preview.
    script("m.qbs", lines({"menu channel,menubar {", "  Extra:/e", "}"}));
    struct Case {
        const char *what;
        int kind;
        std::string text;
        const char *menu;
    } cases[] = {
        {"channel file", 1, lines({"Join:/join #a", "Tools", ".Op:/mode # +o $1", "$menutype:/x"}),
         "Join#7000 Tools>[Op#7002] editor#7003"},
        {"menu bar title skipped", 4, lines({"Scripts", "Run:/run", "Other", ".X:/x"}), "Run#7000 Other>[X#7002]"},
        {"menu bar first line that is an item", 4, lines({"Run:/run", "Stop:/stop"}), "Run#7000 Stop#7001"},
        {"nothing but the title", 4, "Scripts\n", "(none)"},
        // The title is the one the menu bar takes: found past comments, told by its command.
        {"menu bar title after a comment", 4, lines({"; mine", "Scripts", "Run:/run"}), "Run#7000"},
        {"menu bar title with a brace that is no command", 4, lines({"My {menu}", "Run:/run"}), "Run#7000"},
        {"menu bar first line opening a submenu", 4, lines({"Tools", ".X:/x"}), "Tools>[X#7001]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        popups(c.kind, c.text);
        ScriptFile *f = popup_lines_owner(c.kind);
        ASSERT_NE(nullptr, f);
        HMENU menu = popup_make_preview(f, channel->hwnd);
        EXPECT_EQ(c.menu, menu ? dump(menu) : "(none)");
        if (menu)
            popup_menu_ops->destroy(menu);
    }
    // The lines carry the ids the editor finds them by.
    popups(1, lines({"Join:/join #a", "Tools", ".Op:/mode # +o $1"}));
    HMENU menu = popup_make_preview(popup_lines_owner(1), channel->hwnd);
    ASSERT_NE(nullptr, menu);
    std::vector<int> ids;
    for (TextLine *l = popup_lines_owner(1)->lines; l; l = l->next)
        ids.push_back((int)pline_item_id(l));
    EXPECT_EQ((std::vector<int>{7000, 0, 7002}), ids);
    popup_menu_ops->destroy(menu);
    EXPECT_EQ(nullptr, popup_make_preview(nullptr, channel->hwnd));
}

TEST_F(PopupBuild, ItemDataCarriesTheBuildSerialAndStyleAndTheSerialWraps)
{
    popups(1, "$style(3) Away:/away\nTools\n.A:/a\n");
    popup_state.serial = 9998;
    channel_popup();
    PopupEntry e{};
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, 0, &e));
    EXPECT_EQ((uintptr_t(9999) << 16) | 3, e.data);
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, 1, &e));
    EXPECT_EQ(uintptr_t(9999) << 16, e.data);
    channel_popup();
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, 0, &e));
    EXPECT_EQ((uintptr_t(1) << 16) | 3, e.data);
}

TEST_F(PopupBuild, CaptionsAreEvaluatedWithTheHotlinkWordAsTheirParameters)
{
    popups(2, "Whois $1:/whois $1\nAll $1-:/x\n$iif($2,Two,):/y\n");
    MenuContext hot{};
    buf_copy(hot.text, "carol dave");
    hot.hwnd = channel->hwnd;
    ASSERT_EQ(1, popup_make_query(channel->hwnd, "query hotlink", &hot));
    EXPECT_EQ("Whois carol#7000 All carol dave#7001 Two#7002", dump(popup_state.menu));
    EXPECT_STREQ("query", popup_state_name());
    EXPECT_STREQ("query hotlink", popup_state_menu_text());
    popup_destroy_current();
    EXPECT_STREQ("", popup_state_name());
    EXPECT_EQ(-1, popup_state.kind);
    EXPECT_EQ(nullptr, popup_state.menu);
}

TEST_F(PopupBuild, MenuSectionsMergeIntoTheirPopupsAfterASeparator)
{
    popups(1, lines({"Tools", ".A:/a", "Tools", ".Second:/s", "Own:/o"}));
    script("m.qbs", lines({"on *:TEXT:*:#:/x", "menu channel {", "  Tools", "  .B:/b", "  Extra:/e", "}",
                           "menu channel,query {", "  Both:/both", "}", "menu channel { x", "  Never:/n", "}",
                           "menu other {", "  No:/no", "}"}));
    // The file's two Tools stay two; the section's Tools joins the first after a separator.
    // Section items number on after the file's lines.
    EXPECT_EQ("Tools>[A#7001 - B#7006] Tools>[Second#7003] Own#7004 - Extra#7007 Both#7008", channel_popup());
    popups(2, "Q:/q\n");
    ASSERT_EQ(1, popup_make_query(channel->hwnd, "query", nullptr));
    EXPECT_EQ("Q#7000 - Both#7001", dump(popup_state.menu));
    // A name list matches as wildcards too.
    script("w.qbs", lines({"menu @chat* {", "  Room:/r", "}"}));
    HMENU menu = popup_menu_ops->create();
    popup_state.item_number = 0;
    popup_add_script_menus(menu, "@chatroom", 0, nullptr, nullptr, channel->hwnd);
    EXPECT_EQ("Room#7000", dump(menu));
    EXPECT_EQ(1, popup_add_script_menus(nullptr, "@chatroom", 2, nullptr, nullptr, channel->hwnd));
    EXPECT_EQ(0, popup_add_script_menus(nullptr, "@other", 2, nullptr, nullptr, channel->hwnd));
    popup_menu_ops->destroy(menu);
}

TEST_F(PopupBuild, SubmenusOfOneNameFromSeveralScriptsJoinAtEveryLevel)
{
    popups(1, lines({"Tools", ".Sub", "..A:/a", "Mine:/m", "Tools", ".Other:/o"}));
    script("b.qbs", lines({"menu channel {", "  Tools", "  .Sub", "  ..B:/b", "  .-", "  Top", "  .T1:/t", "}"}));
    script("c.qbs", lines({"menu channel {", "  Top", "  .T2:/t", "  Tools", "  .Sub", "  ..C:/c", "  .X:/x",
                           "  -", "}"}));
    // Each script's Tools and Top join the first of their name, their Subs join one another,
    // and the file's own second Tools stays apart.
    EXPECT_EQ("Tools>[Sub>[A#7002 - B#7008 - C#7016] - X#7017] Mine#7003 Tools>[Other#7005] - "
              "Top>[T1#7011 - T2#7013]",
              channel_popup());
}

TEST_F(PopupBuild, APreferredScriptsSectionsComeFirst)
{
    ScriptFile *b = script("b.qbs", lines({"menu @chat {", "  FromB:/b", "}"}));
    ScriptFile *a = script("a.qbs", lines({"menu @chat {", "  FromA:/a", "}"}));
    ASSERT_TRUE(a && b);
    HMENU menu = popup_menu_ops->create();
    popup_state.item_number = 0;
    popup_add_script_menus(menu, "@chat", 0, a, nullptr, channel->hwnd);
    menu_clean(menu);
    EXPECT_EQ("FromA#7000 FromB#7001", dump(menu));
    popup_menu_ops->destroy(menu);
}

TEST_F(PopupBuild, EventItemsOfASectionAreNotShownAndAClickFindsItsCommand)
{
    script("pic.qbs", lines({"menu @pic {", "  sclick:/echo s", "  mouse {", "    echo m", "  }", "  Clear:/clear",
                             "}"}));
    HMENU menu = popup_menu_ops->create();
    popup_state.item_number = 0;
    popup_add_script_menus(menu, "@pic", 0, nullptr, nullptr, channel->hwnd);
    EXPECT_EQ("Clear#7000", dump(menu));
    popup_menu_ops->destroy(menu);
    int counter = 1;
    EXPECT_EQ(0, popup_add_script_menus(nullptr, "@pic", 3, nullptr, &counter, channel->hwnd));
    ASSERT_NE(nullptr, popup_state.commands);
    EXPECT_STREQ("/echo s", popup_state.commands->text);
    EXPECT_EQ(nullptr, popup_state.commands->next);
    counter = 1;
    popup_add_script_menus(nullptr, "@pic", 4, nullptr, &counter, channel->hwnd);
    std::string block;
    for (TextLine *l = popup_state.commands; l; l = l->next)
        block += std::string(l->text + strspn(l->text, " ")) + "|";
    EXPECT_EQ("{|echo m|}|", block);
    // A section of event items only adds nothing, not even a separator.
    script("only.qbs", lines({"menu @pic2 {", "  sclick:/echo s", "}"}));
    menu = popup_menu_ops->create();
    popup_menu_ops->append_item(menu, 1, "Mine", 0, 0);
    popup_add_script_menus(menu, "@pic2", 0, nullptr, nullptr, channel->hwnd);
    EXPECT_EQ("Mine#1", dump(menu));
    popup_menu_ops->destroy(menu);
}

TEST_F(PopupBuild, SubmenuAliasItemsAreNumberedAfterTheirLineAndRun)
{
    alias_load_file(file("aliases.ini", "[aliases]\nn0=sm if ($1 isnum 1-3) return Item $1:/echo -s got $1\n").c_str());
    popups(1, lines({"First:/f", "$submenu($sm($1))", "Last:/l"}));
    EXPECT_EQ("First#7000 Item 1#7002 Item 2#7003 Item 3#7004 Last#7005", channel_popup());
    popup_state.kind = 1;
    printed().clear();
    ASSERT_EQ(1, popup_on_command(7003));
    EXPECT_EQ((std::vector<std::string>{"got 2"}), printed());
    // Choosing ends the popup and frees the generated lines.
    EXPECT_EQ(nullptr, popup_state.generated);
    EXPECT_EQ(-1, popup_state.kind);
    // Inside a section's submenu the items stay there.
    popups(1, "");
    script("m.qbs", lines({"menu channel {", "  Tools", "  .$submenu($sm($1))", "}"}));
    EXPECT_EQ("Tools>[Item 1#7002 Item 2#7003 Item 3#7004]", channel_popup());
}

TEST_F(PopupBuild, ChosenItemsRunWithTheirBlocksAndUnknownIdsSignal)
{
    popups(1, lines({"Info {", "  echo -s a", "  echo -s b", "}", "Tools", ".Say $1:/echo -s said $1-"}));
    script("m.qbs", lines({"menu channel {", "  Sec {", "    echo -s one", "    echo -s two", "  }", "}"}));
    EXPECT_EQ("Info#7000 Tools>[Say#7005] - Sec#7006", channel_popup());
    const struct {
        int id;
        std::vector<std::string> printed;
    } cases[] = {{7000, {"a", "b"}}, {7005, {"said"}}, {7006, {"one", "two"}}};
    for (const auto &c : cases) {
        channel_popup();
        popup_state.kind = 1;
        printed().clear();
        EXPECT_EQ(1, popup_on_command(c.id)) << c.id;
        EXPECT_EQ(c.printed, printed()) << c.id;
    }
    // A system-menu command is not a popup item, and nothing runs for it.
    channel_popup();
    popup_state.kind = 1;
    EXPECT_EQ(0, popup_on_command(261));
    EXPECT_EQ(1, popup_state.kind);
    // Without a popup nothing answers.
    popup_destroy_current();
    EXPECT_EQ(0, popup_on_command(7000));
}

// A chosen item comes a turn of the message loop after its popup was built: when the popup's
// connection is gone by then, nothing runs, even where another connection now has its record.
TEST_F(PopupBuild, AChosenItemOfAGoneConnectionRunsNothing)
{
    popups(1, lines({"Info:/echo -s ran"}));
    EXPECT_EQ("Info#7000", channel_popup());
    popup_state.kind = 1;
    // Another connection at the record's address.
    conn.generation += 1;
    printed().clear();
    EXPECT_EQ(0, popup_on_command(7000));
    EXPECT_TRUE(printed().empty());
    conn.generation -= 1;
}

TEST_F(PopupBuild, HostileDefinitionsBuildBoundedMenusWithoutFault)
{
    std::string dots(4150, '.');
    std::string stair;
    for (int i = 0; i < 100; i++)
        stair += std::string((size_t)i, '.') + "H" + std::to_string(i) + "\n";
    stair += std::string(100, '.') + "Leaf:/x\n";
    alias_load_file(file("aliases.txt", lines({"colon return :", "dash return -", "long return $str(x,4150)",
                                               "forever return I $1:/x $1", "bad return $1:"}))
                        .c_str());
    const std::string cases[] = {
        "Top\n" + dots + "Deep:/x\n",
        dots + "\n" + dots + ":" + dots + "\n",
        stair,
        "Open {\n  echo -s a\n  {\nAfter:/x\n",
        "$style(\n$style()\n$style(99999999999999999999) A:/a\n$style(-1) B:/b\n$style(3\n",
        "$submenu($colon($1))\n$submenu($dash($1))\n$submenu($long($1))\n$submenu($forever($1))\n",
        "$submenu($bad($1))\n$submenu()\n$submenu(a,b)\n$submenu\n",
        "{\n}\n:\n-\n.\n..\n. :\n",
    };
    for (const std::string &text : cases) {
        popups(1, text);
        channel_popup();
        if (popup_state.menu) {
            EXPECT_LE(depth_of(popup_state.menu), POPUP_MAX_LEVEL) << text.substr(0, 80);
        }
    }
    // A hundred headers each a dot deeper nest as deep as the cap (the window system refuses
    // such depth before it: the part it refuses is left out).
    popups(1, stair);
    channel_popup();
#ifdef _WIN32
    EXPECT_LE(depth_of(popup_state.menu), POPUP_MAX_LEVEL);
#else
    EXPECT_EQ(POPUP_MAX_LEVEL, depth_of(popup_state.menu));
#endif
    // The 250 numbers of a never-ending alias all become items after its "begin" line,
    // without an "end" call.
    popups(1, "$submenu($forever($1))\n");
    channel_popup();
    EXPECT_EQ(251, popup_menu_ops->count(popup_state.menu));
    PopupEntry e{};
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, 250, &e));
    EXPECT_STREQ("I 250", e.text);
}

TEST_F(PopupBuild, NickListItemsTakeEverySelectedNickWithoutItsModeSymbols)
{
    strcpy(conn.prefix_symbols, "@+");
    nicklist_set_seam(&fake_listbox::seam);
    fake_listbox::clear();
    TextLine *nicks = nullptr;
    for (const char *n : {"@op", "+v", "plain", "other"}) {
        nicks = list_append(nicks, n, 0);
        fake_listbox::insert(nullptr, -1, n, 0);
    }
    for (int i = 0; i < 3; i++)
        fake_listbox::items[(size_t)i].sel = 1;
    channel->nickList = static_cast<NickEntry *>(nicks);
    channel->listHwnd = (HWND)0x77;
    popups(3, "Msg:/echo -s $1-\n");
    ASSERT_EQ(1, popup_make_nicklist(channel->hwnd, "nicklist", nullptr));
    popup_state.kind = 3;
    printed().clear();
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<std::string>{"op v plain"}), printed());
    // A nick-list hotlink names its own nick instead.
    MenuContext hot{};
    buf_copy(hot.text, "carol");
    hot.hwnd = channel->hwnd;
    popups(2, "W:/echo -s $1-\n");
    ASSERT_EQ(1, popup_make_query(channel->hwnd, "query hotlink", &hot));
    popup_state.kind = 2;
    printed().clear();
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<std::string>{"carol"}), printed());
    channel->nickList = nullptr;
    channel->listHwnd = nullptr;
    list_free(&nicks);
    nicklist_set_seam(nullptr);
    fake_listbox::clear();
}

TEST_F(PopupBuild, ChannelHotlinkActsOnlyInItsWindowAndNeverEvaluatesTheName)
{
    // The commands as aliases show the words they were given.
    alias_load_file(file("aliases.txt", lines({"join echo -s join $1-", "names echo -s names $1-",
                                               "topic echo -s topic $1-"}))
                        .c_str());
    MenuContext hot{};
    buf_copy(hot.text, "#x$me|y");
    hot.hwnd = channel->hwnd;
    for (int id : {7000, 7001, 7002}) {
        ASSERT_EQ(1, popup_make_channel(channel->hwnd, 1, "channel hotlink", &hot));
        EXPECT_EQ(3, popup_menu_ops->count(popup_state.menu));
        popup_state.kind = 20;
        printed().clear();
        EXPECT_EQ(1, popup_on_command(id));
        const char *verb = id == 7000 ? "join" : id == 7001 ? "names" : "topic";
        EXPECT_EQ((std::vector<std::string>{std::string(verb) + " #x$me|y"}), printed());
    }
    // Chosen for another window, the item does nothing.
    ASSERT_EQ(1, popup_make_channel(channel->hwnd, 1, "channel hotlink", &hot));
    popup_state.kind = 20;
    popup_state.target = status->hwnd;
    printed().clear();
    popup_on_command(7001);
    EXPECT_TRUE(printed().empty());
}

TEST_F(PopupBuild, CustomWindowsShowTheirSectionsOrTheirOwnFile)
{
    ScriptFile *b = script("b.qbs", lines({"menu @chat {", "  FromB:/echo -s b", "}"}));
    ScriptFile *a = script("a.qbs", lines({"menu @chat {", "  FromA:/echo -s a", "}"}));
    Window *chat = add_window(WIN_KIND_CUSTOM, "@chat", 0x5201);
    chat->scriptFile = a;
    chat->scriptFileId = a->id;
    ASSERT_TRUE(a && b);
    ASSERT_EQ(1, popup_make_custom(chat->hwnd, "custom"));
    EXPECT_EQ("FromA#7000 FromB#7001", dump(popup_state.menu));
    EXPECT_STREQ("@chat", popup_state_name());
    popup_state.kind = 9;
    printed().clear();
    EXPECT_EQ(1, popup_on_command(7001));
    EXPECT_EQ((std::vector<std::string>{"b"}), printed());
    // A window with its own popup file: its mouse items are passed over, the file is loaded
    // for the popup and unloaded once the command ran.
    file("p.txt", lines({"sclick:/echo -s s", "mouse {", "  echo -s m", "}", "Clear:/echo -s cleared"}));
    Window *own = add_window(WIN_KIND_CUSTOM, "@own", 0x5202);
    buf_copy(own->popupFile, "p.txt");
    ASSERT_EQ(1, popup_make_custom(own->hwnd, "custom"));
    EXPECT_EQ("Clear#7000", dump(popup_state.menu));
    EXPECT_STREQ("custom", popup_state_name());
    ScriptFile *loaded = popup_lines_owner(5);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(temp.path("p.txt"), loaded->path);
    popup_state.kind = 9;
    printed().clear();
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ((std::vector<std::string>{"cleared"}), printed());
    EXPECT_EQ(nullptr, popup_lines_owner(5));
    // A file of mouse items only makes no popup and keeps nothing loaded.
    file("q.txt", lines({"sclick:/echo -s s"}));
    buf_copy(own->popupFile, "q.txt");
    EXPECT_EQ(0, popup_make_custom(own->hwnd, "custom"));
    EXPECT_EQ(nullptr, popup_lines_owner(5));
    // A script's window whose script was unloaded forgets it.
    remote_unload_file(a, 0);
    ASSERT_EQ(1, popup_make_custom(chat->hwnd, "custom"));
    EXPECT_EQ(nullptr, chat->scriptFile);
    EXPECT_EQ("FromB#7000", dump(popup_state.menu));
    popup_destroy_current();
    // A file made anew where the window's file was is another file: it is not taken first.
    ScriptFile *c = script("c.qbs", lines({"menu @chat {", "  FromC:/echo -s c", "}"}));
    chat->scriptFile = c;
    chat->scriptFileId = c->id + 1;
    ASSERT_EQ(1, popup_make_custom(chat->hwnd, "custom"));
    EXPECT_EQ(nullptr, chat->scriptFile);
    EXPECT_EQ("FromB#7000 FromC#7001", dump(popup_state.menu));
    popup_destroy_current();
    remove_window(own);
    remove_window(chat);
}

TEST_F(PopupBuild, CustomListItemsTakeEverySelectedLine)
{
    // The list box read through the selection seam: the fake box's lines and selection.
    static const ListReadSeam seam = {
        [](HWND, char *out, int size) { return (int)(buf_copy(out, size, ""), 0); },
        [](HWND, char *out, int size) { return (int)(buf_copy(out, size, ""), 0); },
        [](HWND) { return -1; },
        [](HWND, int after) {
            for (int i = after + 1; i < (int)fake_listbox::items.size(); i++)
                if (fake_listbox::items[(size_t)i].sel)
                    return i;
            return -1;
        },
        [](HWND, int i, char *out, int size) {
            buf_copy(out, size, fake_listbox::valid(i) ? fake_listbox::items[(size_t)i].text.c_str() : "");
            return out[0] ? 1 : 0;
        }};
    script_set_list_seam(&seam);
    fake_listbox::clear();
    for (const char *line : {"a", "b", "c", "d"})
        fake_listbox::insert(nullptr, -1, line, 0);
    for (int i = 0; i < 3; i++)
        fake_listbox::items[(size_t)i].sel = 1;
    Window *list = add_window(WIN_KIND_CUSTOM, "@L", 0x5203);
    list->listHwnd = (HWND)0x5204;
    ScriptFile *menu = script("m.qbs", lines({"menu @L {", "  Show:/echo -s got: $1- :end", "}"}));
    ASSERT_TRUE(menu);
    // Through a "menu" section and through the window's own popup file alike.
    for (int own = 0; own < 2; own++) {
        if (own) {
            file("own.txt", lines({"Show:/echo -s got: $1- :end"}));
            buf_copy(list->popupFile, "own.txt");
        }
        ASSERT_EQ(1, popup_make_custom(list->hwnd, "custom"));
        popup_state.kind = 9;
        printed().clear();
        EXPECT_EQ(1, popup_on_command(7000));
        EXPECT_EQ((std::vector<std::string>{"got: a b c :end"}), printed()) << own;
    }
    remove_window(list);
    script_set_list_seam(nullptr);
    fake_listbox::clear();
}

TEST_F(PopupBuild, AChosenItemKillsTheTeardownTimerBeforeItRuns)
{
    static std::vector<std::string> *log;
    std::vector<std::string> steps;
    log = &steps;
    static const FrameSeam seam = {
        [](UINT, UINT) {}, [](UINT id) { log->push_back("kill " + std::to_string(id)); },
        [](UINT, WPARAM, LPARAM) {}, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, [] {}, [] { return 1; },
        [](HWND) { return 1; }, [](HWND, UINT, WPARAM, LPARAM) {}, [] {}};
    frame_set_seam(&seam);
    alias_load_file(file("aliases.txt", "note echo -s ran\n").c_str());
    script_add_line = [](HWND, const char *t, uint32_t) { log->push_back(t); };
    popups(1, "Go:/note\n");
    channel_popup();
    popup_state.kind = 1;
    steps.clear();
    EXPECT_EQ(1, popup_on_command(7000));
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ("kill 126", steps[0]);
    EXPECT_EQ("ran", steps[1]);
    frame_set_seam(nullptr);
}


TEST_F(PopupBuild, ACommandThatOpensAndChoosesASecondPopupIsRefused)
{
    static int nested = -1;
    static int runs = 0;
    nested = -1;
    runs = 0;
    // The echo of the chosen item opens the channel popup again and chooses its first item.
    script_add_line = [](HWND, const char *t, uint32_t) {
        printed().push_back(t);
        if (runs++ == 0) {
            popup_make_channel(win_find_by_hwnd((HWND)0x5102)->hwnd, 0, "channel", nullptr);
            popup_state.kind = 1;
            nested = popup_on_command(7000);
        }
    };
    popups(1, "Again:/echo -s again\n");
    channel_popup();
    popup_state.kind = 1;
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ(0, nested);
    EXPECT_EQ((std::vector<std::string>{"again"}), printed());
    // Once the first has ended, a popup can be chosen from again.
    channel_popup();
    popup_state.kind = 1;
    EXPECT_EQ(1, popup_on_command(7000));
    EXPECT_EQ(2u, printed().size());
}

}  // namespace
}  // namespace events_test
