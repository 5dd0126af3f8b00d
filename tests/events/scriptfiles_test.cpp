// Script files: the remote list and [rfiles], the line classifier, alias files, [afiles]
// and the alias index.
#include "events/events_fixture.h"

namespace events_test {
namespace {

struct ScriptFiles : EventsTest {
    // Reads from the main settings file with "" as the default, so a key that was deleted and one
    // that is empty look the same to the tests.
    std::string key(const char *section, const char *k)
    {
        char out[BUF_PATH];
        ini_read(section, k, "", out, BUF_PATH, settings_main_file);
        return out;
    }
};

TEST_F(ScriptFiles, GroupsDisableTheirLinesAndNestedSwitchesAreBodyLines)
{
    ScriptFile *f = script("groups.txt",
                           "#grp off\n"
                           "on *:TEXT:a:#:/x\n"
                           "#x on\n"
                           "on *:TEXT:b:#:/x\n"
                           "#grp end\n"
                           "on *:TEXT:c:#:/x\n");
    ASSERT_NE(nullptr, f);
    std::vector<int> kinds, enabled;
    // Both results are collected per line in file order, so one comparison covers the whole file
    // and shows which line differs.
    for (TextLine *l = f->lines; l; l = l->next) {
        kinds.push_back((int)rline_kind(l));
        enabled.push_back((int)rline_enabled(l));
    }
    // The third line, "#x on", is a body line because the group #grp is still open; only the outer
    // opening and closing lines get group kinds.
    EXPECT_EQ((std::vector<int>{RKIND_GROUP_OFF, RKIND_ON, RKIND_BODY, RKIND_ON, RKIND_GROUP_END, RKIND_ON}), kinds);
    // The opening line keeps the state before it; the second "#x on" re-enables what follows.
    EXPECT_EQ((std::vector<int>{1, 0, 0, 1, 1, 1}), enabled);
}

TEST_F(ScriptFiles, OnLinesInsideABlockAreBodyAndPrePhaseLinesGetTheirKey)
{
    ScriptFile *f = script("block.txt",
                           "alias tool {\n"
                           "  on *:TEXT:*:#:/x\n"
                           "}\n"
                           "on me:^5:JOIN:#:/x\n"
                           "\xEF\xBB\xBF" "raw 332:*:/x\n");
    ASSERT_NE(nullptr, f);
    TextLine *l = f->lines;
    EXPECT_EQ(RKIND_ALIAS, rline_kind(l));
    EXPECT_EQ(RKIND_BODY, rline_kind(l->next));
    // Three steps from the alias line: the line inside the block, the closing brace, then "on me".
    TextLine *join = l->next->next->next;
    EXPECT_EQ(RKIND_ON, rline_kind(join));
    // The ^ before the level marks the line as pre-phase, and the key is the first letter of its
    // event, J for JOIN.
    EXPECT_EQ(1, rline_pre(join));
    EXPECT_EQ('J', rline_key(join));
    // The next definition after the alias is the join line: the block's body and its brace are
    // stepped over.
    EXPECT_EQ(join, rline_next_def(l));
    // Only a mark at the start of the file is dropped; one in the middle is text.
    EXPECT_EQ(RKIND_OTHER, rline_kind(join->next));
}

TEST_F(ScriptFiles, AByteOrderMarkIsNotReadOrWrittenBack)
{
    std::string path = file("bom.txt", "\xEF\xBB\xBF" "on *:TEXT:*:#:/x\n");
    ScriptFile *f = remote_load_file(path.c_str(), 2, 9999, nullptr);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(RKIND_ON, rline_kind(f->lines));
    // With no path given, the file is saved to the path it already has.
    ASSERT_EQ(1, remote_save_file(nullptr, f));
    // The first 16 characters are exactly the script line, so the line ending is left out of the
    // comparison. A mark written back would shift the text by three bytes and fail it.
    EXPECT_EQ("on *:TEXT:*:#:/x", temp.read("bom.txt").substr(0, 16));
}

TEST_F(ScriptFiles, RfilesSkipsScriptsMissingOnDiskAndNumbersTheRestUp)
{
    // The users and variables files take n0 and n1; the scripts are numbered from n2.
    remote_load_file(file("users.ini", "[users]\n").c_str(), 0, 9999, nullptr);
    remote_load_file(file("vars.ini", "[variables]\n").c_str(), 1, 9999, nullptr);
    script("one.txt", "on *:TEXT:*:#:/x\n");
    ScriptFile *gone = script("two.txt", "on *:TEXT:*:#:/x\n");
    script("three.txt", "on *:TEXT:*:#:/x\n");
    // Two keys left over from a longer list; saving must delete them and not only overwrite the
    // lower ones.
    ini_write("rfiles", "n4", "stale.txt", settings_main_file);
    ini_write("rfiles", "n5", "stale.txt", settings_main_file);
    ASSERT_NE(nullptr, gone);
    // The file goes from disk while its record stays loaded, so the save itself has to notice that
    // it is missing.
    std::filesystem::remove(temp.native("two.txt"));
    ASSERT_EQ(1, remote_save_file_list(2));
    EXPECT_EQ("users.ini", key("rfiles", "n0"));
    EXPECT_EQ("vars.ini", key("rfiles", "n1"));
    EXPECT_EQ("one.txt", key("rfiles", "n2"));
    // With two.txt left out, three.txt moves from what would be n4 to n3, leaving no gap in the
    // numbers.
    EXPECT_EQ("three.txt", key("rfiles", "n3"));
    EXPECT_EQ("", key("rfiles", "n4"));
    EXPECT_EQ("", key("rfiles", "n5"));
}

TEST_F(ScriptFiles, StartUpReadsRfilesAgainstTheSettingsFolder)
{
    // Only written to disk, not loaded: the start-up call has to find it through the n3 entry.
    file("mine.txt", "on *:TEXT:*:#:/x\n");
    ini_write("rfiles", "n2", "missing.txt", settings_main_file);
    ini_write("rfiles", "n3", "mine.txt", settings_main_file);
    ini_flush(settings_main_file);
    remote_load_startup_files();
    // No n0 or n1 was written, yet the users and variables files must exist after start-up.
    ASSERT_NE(nullptr, remote_find_file_of_type(0));
    ASSERT_NE(nullptr, remote_find_file_of_type(1));
    EXPECT_EQ(temp.path("vars.ini"), remote_find_file_of_type(1)->path);
    ScriptFile *s = remote_find_file_of_type(2);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(temp.path("mine.txt"), s->path);
    // The first script is also the last record of the list, so missing.txt left nothing behind.
    EXPECT_EQ(nullptr, s->next);
}

TEST_F(ScriptFiles, GlobalsSetDuringTheRunReachVarsIniAtExit)
{
    // A settings folder with no script file on disk keeps its scripts in "scripts".
    remote_load_startup_files();
    var_set_global(nullptr, "%greeting", "hello there", nullptr, 0, 1, 0, 0, nullptr, 0);
    ASSERT_EQ(1, remote_save_file_list(2));
    std::string text = temp.read("scripts/vars.ini");
    // The search text starts at the equals sign, so the test does not depend on the number of the
    // key in front of the variable.
    EXPECT_NE(std::string::npos, text.find("[variables]")) << text;
    EXPECT_NE(std::string::npos, text.find("=%greeting hello there")) << text;
    // And the next start reads it back.
    remote_load_startup_files();
    char value[BUF_LINE];
    // The value can now come from the file, as the start-up call has loaded the lists again.
    ASSERT_NE(nullptr, var_get("%greeting", value, nullptr));
    EXPECT_STREQ("hello there", value);
}

// --- Relocation into the scripts folder ---------------------------------------------------

TEST_F(ScriptFiles, AFolderWithNoScriptFilesOnDiskGetsThemInItsScriptsFolder)
{
    alias_load_all_files();
    remote_load_startup_files();
    ASSERT_TRUE(std::filesystem::is_directory(temp.native("scripts")));
    // The entries are stored relative to the settings folder, with the subfolder in front.
    EXPECT_EQ("scripts\\users.ini", key("rfiles", "n0"));
    EXPECT_EQ("scripts\\vars.ini", key("rfiles", "n1"));
    ASSERT_NE(nullptr, remote_find_file_of_type(2));
    EXPECT_EQ(temp.path("scripts\\remote.ini"), remote_find_file_of_type(2)->path);
    EXPECT_EQ(nullptr, remote_find_file_of_type(2)->next);
    // A missing alias file recorded there falls back to aliases.ini of the settings folder.
    ASSERT_NE(nullptr, alias_files);
    EXPECT_EQ(temp.path("aliases.ini"), alias_files->path);
    EXPECT_EQ("aliases.ini", key("afiles", "n0"));

    // What is saved now lands in the scripts folder and is read from there at the next start.
    ScriptFile *remote = remote_find_file_of_type(2);
    // The record has no file on disk yet. One line is put into it in memory, and saving is what
    // creates the file.
    remote->lines = list_append(nullptr, "on *:TEXT:*moved*:#:/moved", 0);
    ASSERT_EQ(1, remote_save_file(nullptr, remote));
    EXPECT_TRUE(temp.exists("scripts/remote.ini"));
    EXPECT_FALSE(temp.exists("remote.ini"));
    alias_load_all_files();
    remote_load_startup_files();
    ASSERT_NE(nullptr, remote_find_file_of_type(2));
    EXPECT_EQ(temp.path("scripts\\remote.ini"), remote_find_file_of_type(2)->path);
    // The incoming message matches *moved*, and the command of that line shows up in sent()
    // without its slash. This proves that the line was read back from the scripts folder and runs.
    fire(":peer!p@127.0.0.1 PRIVMSG #t :moved here", "TEXT", 67);
    EXPECT_EQ(std::vector<std::string>{"moved"}, sent());
}

TEST_F(ScriptFiles, FilesOnDiskOrAFolderThatCannotBeMadeKeepEveryPathAsItIs)
{
    // A null text means that this file does not exist in the case. Either condition alone must
    // stop the relocation.
    struct Case {
        const char *what, *alias_text, *scripts_file;
    } cases[] = {
        {"an alias file exists", "[aliases]\nn0=a /x\n", nullptr},
        {"\"scripts\" is a file", nullptr, "not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same state: remove_all takes "scripts" away whether the last
        // case left a file or a folder.
        std::filesystem::remove_all(temp.native("scripts"));
        std::filesystem::remove(temp.native("aliases.ini"));
        if (c.alias_text)
            temp.write("aliases.ini", c.alias_text);
        if (c.scripts_file)
            temp.write("scripts", c.scripts_file);
        // A null key clears the whole section, so no entry of the case before decides the paths.
        ini_write("rfiles", nullptr, nullptr, settings_main_file);
        ini_write("afiles", nullptr, nullptr, settings_main_file);
        alias_load_all_files();
        remote_load_startup_files();
        // Only the second case has a file called "scripts", and it must still be a regular file
        // after start-up.
        EXPECT_EQ(c.scripts_file != nullptr, std::filesystem::is_regular_file(temp.native("scripts")));
        if (c.alias_text) {
            EXPECT_FALSE(std::filesystem::exists(temp.native("scripts")));
        }
        ASSERT_NE(nullptr, remote_find_file_of_type(1));
        EXPECT_EQ(temp.path("vars.ini"), remote_find_file_of_type(1)->path);
        EXPECT_EQ(temp.path("aliases.ini"), alias_files->path);
        EXPECT_EQ(temp.path("remote.ini"), remote_find_file_of_type(2)->path);
        EXPECT_EQ("", key("rfiles", "n1"));  // nothing moved, nothing rewritten
        // The alias records of this case are dropped before the next one changes the folder.
        alias_free_all_files();
    }
}

TEST_F(ScriptFiles, APlainFileCannotBeUsersAndVariablesAtOnce)
{
    std::string path = file("both.txt", "%a 1\n");
    ScriptFile *vars = remote_load_file(path.c_str(), 1, 9999, nullptr);
    ASSERT_NE(nullptr, vars);
    // The second load asks for the same path as a users file. It gives back the variables record
    // already loaded instead of making another, and that record is the current file.
    ScriptFile *got = remote_load_file(path.c_str(), 0, 9999, nullptr);
    EXPECT_EQ(vars, got);
    EXPECT_EQ(nullptr, remote_find_file_of_type(0));
    EXPECT_EQ(vars, remote_get_current_file());
}

TEST_F(ScriptFiles, ReloadKeepsPlaceCurrentFlagAndEditorPosition)
{
    script("a.txt", "on *:TEXT:*:#:/a\n");
    ScriptFile *b = script("b.txt", "on *:TEXT:*:#:/b\n");
    script("c.txt", "on *:TEXT:*:#:/c\n");
    // Values set by hand, so that finding them in the new record shows they were carried over.
    b->editor_current = 1;
    b->editor_first_line = 7;
    ScriptFile *replaced = nullptr;
    // Loading a path that is already in the list is a reload. Position 0 is passed, yet the file
    // must stay second, and the old record is reported through the last argument.
    ScriptFile *again = remote_load_file(temp.path("b.txt").c_str(), 2, 0, &replaced);
    ASSERT_NE(nullptr, again);
    // The old pointer is only compared here, not followed.
    EXPECT_EQ(b, replaced);
    std::vector<std::string> order;
    for (ScriptFile *f = remote_files; f; f = f->next)
        order.push_back(f->path);
    EXPECT_EQ((std::vector<std::string>{temp.path("a.txt"), temp.path("b.txt"), temp.path("c.txt")}), order);
    EXPECT_EQ(1, again->editor_current);
    EXPECT_EQ(7, again->editor_first_line);
}

TEST_F(ScriptFiles, UnloadingTheLastScriptLeavesAnEmptyPlaceholder)
{
    ScriptFile *only = script("s.txt", "on *:TEXT:*:#:/a\n");
    // With script1.txt taken on disk, the first free name for the placeholder is script2.txt.
    temp.write("script1.txt", "");
    ScriptFile *made = remote_unload_file(only, 0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(temp.path("script2.txt"), made->path);
    // Loading a real script makes the placeholder unnecessary: it has no lines and no file on
    // disk, so it leaves the list.
    script("real.txt", "on *:TEXT:*:#:/a\n");
    EXPECT_EQ(nullptr, remote_find_file(temp.path("script2.txt").c_str(), 2));
}

// A loaded file is found by the short form of its path too, and only by that of the path it
// has now: a save under another name that failed leaves that path, a save that worked moves it.
TEST_F(ScriptFiles, AFileIsFoundByTheShortFormOfItsPresentPathOnly)
{
    // The name is long and has spaces, so its short form differs from it wherever the volume keeps
    // short names.
    ScriptFile *f = script("a long script name.txt", "on *:TEXT:*:#:/a\n");
    ASSERT_NE(nullptr, f);
    char first[BUF_PATH];
    buf_copy(first, f->path);
    // Short names can be turned off on a volume; then there is nothing to tell apart and the test
    // is skipped.
    if (!path_get_short(first) || strcasecmp(first, f->path) == 0)
        GTEST_SKIP() << "no short names on this system";
    EXPECT_EQ(f, remote_find_file(first, 2));
    EXPECT_EQ(f, remote_find_file(scriptfile_base_name(first), 2));
    // The folder does not exist, so the save fails. The record must keep its old path, and the old
    // short form must still find it.
    EXPECT_EQ(0, remote_save_file(temp.path("no such folder\\another long name.txt").c_str(), f));
    // Clears the error left by the failed save before the test goes on.
    script_clear_error();
    EXPECT_EQ(f, remote_find_file(first, 2));
    EXPECT_EQ(f, remote_find_file(scriptfile_base_name(first), 2));
    // Saved for real under a new name, the new name's short form finds it.
    ASSERT_EQ(1, remote_save_file(temp.path("another long name.txt").c_str(), f));
    char second[BUF_PATH];
    // The path now holds the new name, so the short form is derived from that one.
    buf_copy(second, f->path);
    ASSERT_EQ(1, path_get_short(second));
    EXPECT_STRNE(first, second);
    EXPECT_EQ(f, remote_find_file(second, 2));
    // The first file is still on disk, but the record has moved on, so its old short form must no
    // longer match.
    EXPECT_EQ(nullptr, remote_find_file(first, 2));
}

// A record asked about twice running is still checked against the lists: once it leaves them
// it is no file, remote or alias.
TEST_F(ScriptFiles, AFileStopsBeingValidTheMomentItLeavesItsList)
{
    ScriptFile *a = script("a.txt", "on *:TEXT:*:#:/a\n");
    ScriptFile *b = script("b.txt", "on *:TEXT:*:#:/b\n");
    EXPECT_EQ(1, scriptfile_is_valid(a));
    // Asked twice on purpose: the repeated question is the one that a remembered answer could get
    // wrong after the unload.
    EXPECT_EQ(1, scriptfile_is_valid(a));
    remote_unload_file(a, 0);
    // The pointer is passed on as a value to look for in the lists; the test itself does not read
    // the record.
    EXPECT_EQ(0, scriptfile_is_valid(a));
    EXPECT_EQ(1, scriptfile_is_valid(b));
    ScriptFile *al = alias_load_file(file("al.ini", "[aliases]\nn0=x /x\n").c_str());
    ASSERT_NE(nullptr, al);
    EXPECT_EQ(1, scriptfile_is_valid(al));
    EXPECT_EQ(1, scriptfile_is_valid(al));
    alias_unload_file(al, 2);
    EXPECT_EQ(0, scriptfile_is_valid(al));
    // Removing an alias file must not disturb the answer for a remote file.
    EXPECT_EQ(1, scriptfile_is_valid(b));
    EXPECT_EQ(0, scriptfile_is_valid(nullptr));
}

// A timer runs as the script whose code made it: after a reload as the file read again, after
// an unload as no file, so that a script loaded later (perhaps into the freed record's place)
// never lends it its local aliases.
TEST_F(ScriptFiles, ATimerFollowsItsScriptThroughAReloadAndForgetsItOnUnload)
{
    // Runs a line as if typed in the status window, with no script as its origin, so local aliases
    // are not reachable from the line itself.
    auto run = [this](const char *line) {
        return script_run_command(status->hwnd, line, nullptr, 1, nullptr, nullptr, &conn);
    };
    // The timer is made inside alias mk, which makes a.txt its script. Its delay is long, so it
    // runs only when the test asks for it with -e.
    script("a.txt", "alias mk .timerz 0 60 mine\nalias -l mine from-a\n");
    ASSERT_EQ(1, run("mk"));
    ASSERT_NE(nullptr, remote_load_file(temp.path("a.txt").c_str(), 2, 0, nullptr));
    sent().clear();
    run("timerz -e");
    // "mine" is resolved through the local alias of the file read again. The command from-a is no
    // alias, so it reaches sent() as it is.
    EXPECT_EQ(std::vector<std::string>{"from-a"}, sent());

    // The record is looked up again because the reload may have replaced the one from the first
    // load.
    remote_unload_file(remote_find_file(temp.path("a.txt").c_str(), 2), 0);
    script("b.txt", "alias -l mine from-b\n");
    sent().clear();
    run("timerz -e");
    // The command arrives as "mine" itself, so no alias was applied, although b.txt has a local
    // one of that name.
    EXPECT_EQ(std::vector<std::string>{"mine"}, sent());
    // The timer is stopped so that it does not outlive the test.
    run("timerz off");
}

// --- Alias files ---------------------------------------------------------------------------

struct AliasFiles : ScriptFiles {
    std::string found(const char *statement, ScriptFile *preferred = nullptr)
    {
        char name[BUF_LINE];
        TextLine *def = alias_find(statement, name, preferred);
        return def ? def->text : "<none>";
    }
};

TEST_F(AliasFiles, StartUpSkipsMissingFilesOrFallsBackToAliasesIni)
{
    file("two.ini", "[aliases]\nn0=op /mode # +o $1\n");
    // The missing file comes first, so the file after it has to become the head of the list.
    ini_write("afiles", "n0", "missing.ini", settings_main_file);
    ini_write("afiles", "n1", "two.ini", settings_main_file);
    alias_load_all_files();
    ASSERT_NE(nullptr, alias_files);
    EXPECT_EQ(temp.path("two.ini"), alias_files->path);
    EXPECT_EQ(nullptr, alias_files->next);
    EXPECT_EQ("op /mode # +o $1", found("op"));

    // The section is cleared before the second half, so that the missing file is the only entry
    // and the fallback applies.
    ini_write("afiles", nullptr, nullptr, settings_main_file);
    ini_write("afiles", "n0", "missing.ini", settings_main_file);
    alias_load_all_files();
    ASSERT_NE(nullptr, alias_files);
    EXPECT_EQ(temp.path("aliases.ini"), alias_files->path);
    EXPECT_EQ("aliases.ini", key("afiles", "n0"));
    EXPECT_EQ("", key("afiles", "n1"));
}

TEST_F(AliasFiles, SavingFewerFilesDeletesTheHigherKeys)
{
    // Five old keys, n0 to n4, against three files loaded below: n0 to n2 are rewritten, n3 and n4
    // have to go.
    for (const char *k : {"n0", "n1", "n2", "n3", "n4"})
        ini_write("afiles", k, "old.ini", settings_main_file);
    alias_load_file(file("a.ini", "[aliases]\nn0=a /x\n").c_str());
    alias_load_file(file("b.ini", "[aliases]\nn0=b /x\n").c_str());
    alias_load_file(file("c.ini", "[aliases]\nn0=c /x\n").c_str());
    ASSERT_EQ(1, alias_save_files(2));
    EXPECT_EQ("c.ini", key("afiles", "n2"));
    EXPECT_EQ("", key("afiles", "n3"));
    EXPECT_EQ("", key("afiles", "n4"));
}

TEST_F(AliasFiles, FirstLoadedAnswersUntilItIsUnloaded)
{
    ScriptFile *first = alias_load_file(file("one.ini", "[aliases]\nn0=op /first\n").c_str());
    alias_load_file(file("two.ini", "[aliases]\nn0=op /second\n").c_str());
    EXPECT_EQ("op /first", found("op"));
    // The index must forget the unloaded file at once, and the definition it was hiding comes
    // forward.
    alias_unload_file(first, 0);
    EXPECT_EQ("op /second", found("op"));
}

TEST_F(AliasFiles, LocalAliasesAnswerOnlyInTheirOwnScript)
{
    alias_load_file(file("a.ini", "[aliases]\nn0=tool /from-file\nn1=j /file-j\n").c_str());
    ScriptFile *remote = script("r.txt", "alias -l tool /local\nalias j /remote-j\n");
    // Asked from its own script, the local alias comes before the one in the alias file; without a
    // preferred script it is not seen at all.
    EXPECT_EQ("alias -l tool /local", found("tool", remote));
    EXPECT_EQ("tool /from-file", found("tool"));
    // The alias j is not local, yet the order is the same: the asking script answers first, and
    // otherwise the alias file comes before the script.
    EXPECT_EQ("alias j /remote-j", found("j", remote));
    EXPECT_EQ("j /file-j", found("j"));
}

TEST_F(AliasFiles, NamesAreFoundWhateverTheirPrefixAndCase)
{
    // A plain text alias file has no section and no numbered keys; each line is a definition.
    // Inside braces lines are body, so neither "bar" nor the brace may be found as a name.
    alias_load_file(file("a.txt", "J /join $1\n_x /under\n9lives /nine\nfoo {\n  bar\n}\n").c_str());
    // Leading slashes and the dot are stripped, case is ignored and the parameters after the name
    // are cut off, so all five forms reach the same line.
    for (const char *s : {"/j", "/J", "//j", "/.j", "j #chan"})
        EXPECT_EQ("J /join $1", found(s)) << s;
    EXPECT_EQ("_x /under", found("_x"));
    EXPECT_EQ("9lives /nine", found("9lives"));
    EXPECT_EQ("foo {", found("foo"));
    EXPECT_EQ("<none>", found("bar"));
    EXPECT_EQ("<none>", found("}"));
    EXPECT_EQ("<none>", found(""));
}

TEST_F(AliasFiles, EveryNameOfAManyNamedFileIsFoundAsAWholeName)
{
    // Names that share first letters, prefixes and case: each is found as itself only.
    std::string text;
    // Three thousand names, a0 to a2999, put many entries with shared beginnings into the index.
    for (int i = 0; i < 3000; i++)
        text += "a" + std::to_string(i) + " /n" + std::to_string(i) + "\n";
    text += "AB /upper\nabc /three\n";
    alias_load_file(file("many.txt", text).c_str());
    // Every seventh name is tried. The added " x" shows that parameters do not become part of the
    // name.
    for (int i = 0; i < 3000; i += 7) {
        std::string name = "a" + std::to_string(i);
        EXPECT_EQ(name + " /n" + std::to_string(i), found((name + " x").c_str())) << name;
    }
    EXPECT_EQ("AB /upper", found("ab"));
    EXPECT_EQ("abc /three", found("ABC"));
    // "a" is only the beginning of many names, while "a30000" and "abcd" go on past names that
    // exist, so neither direction may match in part.
    EXPECT_EQ("<none>", found("a"));
    EXPECT_EQ("<none>", found("a30000"));
    EXPECT_EQ("<none>", found("abcd"));
}

TEST_F(AliasFiles, AliasLinesInAGroupThatIsOffWaitForTheGroup)
{
    script("g.txt", "#tools off\nalias hidden /x\n#tools end\n");
    EXPECT_EQ("<none>", found("hidden"));
    // The result 1 says that the group was found; the index has to take the alias in without the
    // file being loaded again.
    EXPECT_EQ(1, remote_set_group("#tools", 1));
    EXPECT_EQ("alias hidden /x", found("hidden"));
}

TEST_F(AliasFiles, UnloadingTheOnlyFileMakesTheNextFreePlaceholder)
{
    ScriptFile *only = alias_load_file(file("aliases.ini", "[aliases]\nn0=a /x\n").c_str());
    // aliases.ini and aliases1.ini both exist on disk, so the placeholder gets the next number, 2.
    temp.write("aliases1.ini", "");
    ScriptFile *made = alias_unload_file(only, 0);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(temp.path("aliases2.ini"), made->path);
    EXPECT_EQ(nullptr, made->lines);
    alias_load_file(file("real.ini", "[aliases]\nn0=b /x\n").c_str());
    // The placeholder leaves as soon as real.ini is loaded, which makes real.ini the only record.
    EXPECT_EQ(nullptr, alias_find_file(temp.path("aliases2.ini").c_str()));
    ASSERT_NE(nullptr, alias_files);
    EXPECT_EQ(nullptr, alias_files->next);
}

TEST_F(AliasFiles, ReloadKeepsPlaceAndCurrentFlag)
{
    alias_load_file(file("a.ini", "[aliases]\nn0=a /x\n").c_str());
    ScriptFile *b = alias_load_file(file("b.ini", "[aliases]\nn0=b /x\n").c_str());
    alias_load_file(file("c.ini", "[aliases]\nn0=c /x\n").c_str());
    b->editor_current = 1;
    b->editor_first_line = 3;
    // The text on disk changes before the file is loaded again, so the last check shows that the
    // index follows the new text.
    temp.write("b.ini", "[aliases]\nn0=b /changed\n");
    ScriptFile *again = alias_load_file(temp.path("b.ini").c_str());
    // The head's next record is the second place, where b.ini stood before.
    ASSERT_EQ(again, alias_files->next);
    EXPECT_EQ(1, again->editor_current);
    EXPECT_EQ(3, again->editor_first_line);
    EXPECT_EQ("b /changed", found("b"));
}

// Both lists share the placeholder and flagged-reload walks: each kind's own step runs.
TEST_F(AliasFiles, FlaggedFilesAreReadAgainAndPlaceholdersGoInBothLists)
{
    ScriptFile *al = alias_load_file(file("a.ini", "[aliases]\nn0=a /old\n").c_str());
    ASSERT_NE(nullptr, alias_load_file(file("o.ini", "[aliases]\nn0=o /x\n").c_str()));
    ScriptFile *rs = script("r.txt", "on *:TEXT:*old*:#:/old\n");
    ScriptFile *users_file = users("5:*!*@127.0.0.1\n");
    // All four files change on disk, but only three are flagged below; o.ini is the control.
    temp.write("a.ini", "[aliases]\nn0=a /new\n");
    temp.write("r.txt", "on *:TEXT:*new*:#:/new\n");
    temp.write("users.txt", "7:*!*@127.0.0.1\n");
    temp.write("o.ini", "[aliases]\nn0=o /changed\n");
    al->reload_pending = rs->reload_pending = users_file->reload_pending = 1;
    alias_reload_flagged_files();
    remote_reload_flagged_files();
    EXPECT_EQ("a /new", found("a"));
    EXPECT_EQ("o /x", found("o"));  // not flagged: not read again
    // The flags are read through the pointers taken before the reload, so this relies on a flagged
    // reload filling the same records again.
    EXPECT_EQ(0, al->reload_pending + rs->reload_pending + users_file->reload_pending);
    char levels[BUF_PATH];
    // Level 7 is in the new users file and 5 was in the old one, so the answer shows which text is
    // in use.
    EXPECT_EQ(7, ulist_get_levels("bob", "u@127.0.0.1", levels, nullptr, nullptr));
    // The message holds both words. Had the old line survived, sent() would hold a second entry.
    fire(":peer!p@127.0.0.1 PRIVMSG #t :new and old", "TEXT", 67);
    EXPECT_EQ(std::vector<std::string>{"new"}, sent());

    // An empty file missing on disk is a placeholder: dropped once another file is loaded,
    // never the one being kept, and never the last of its kind.
    struct Case {
        const char *what;
        ScriptFile *(*load)(const std::string &);
        ScriptFile *const *head;
        // The remote list also holds the users file, so its counter takes only records of kind 2.
        int (*count)();
    };
    static ScriptFiles *self;
    self = this;
    const Case cases[] = {
        {"alias", [](const std::string &p) { return alias_load_file(p.c_str()); }, &alias_files,
         [] { int n = 0; for (ScriptFile *f = alias_files; f; f = f->next) n++; return n; }},
        {"remote", [](const std::string &p) { return remote_load_file(p.c_str(), 2, 9999, nullptr); }, &remote_files,
         [] { int n = 0; for (ScriptFile *f = remote_files; f; f = f->next) n += f->kind == 2; return n; }},
    };
    for (const Case &c : cases) {
        int before = c.count();
        // Nothing is written to disk under this name, which makes the new record an empty
        // placeholder.
        ScriptFile *ghost = c.load(temp.path(std::string("ghost-") + c.what + ".txt"));
        ASSERT_NE(nullptr, ghost) << c.what;
        // Loading a file keeps it, even as a placeholder.
        EXPECT_EQ(before + 1, c.count()) << c.what;
        c.load(self->file(std::string("real-") + c.what + ".txt", c.what[0] == 'a' ? "[aliases]\nn0=r /x\n"
                                                                              : "on *:TEXT:r:#:/r\n"));
        // The count does not change: the real file adds one and the placeholder goes.
        EXPECT_EQ(before + 1, c.count()) << c.what;
        for (ScriptFile *f = *c.head; f; f = f->next)
            EXPECT_STRNE(temp.path(std::string("ghost-") + c.what + ".txt").c_str(), f->path) << c.what;
    }
}

// Group lines at every position of a file, with and without an "end" line (a group then runs
// to the end of the file), one or two of them: loading, switching and the alias index all
// finish, and each alias answers exactly while no group that is off holds it.
TEST_F(AliasFiles, GroupLinesInEveryPositionWithOrWithoutAnEnd)
{
    // The aliases are at indexes 0 and 2, which is why alias k is compared with body[k * 2]
    // further down.
    const char *body[] = {"alias a1 /x", "on *:TEXT:t:#:/y", "alias a2 /z"};
    const int n = 3;
    for (int at = 0; at <= n; at++) {
        // -1 stands for no end line. With ends before the opening line skipped, the positions give
        // 14 layouts, each tried with off and on.
        for (int end_at = -1; end_at <= n; end_at++) {
            if (end_at >= 0 && end_at < at)
                continue;
            for (const char *state : {"off", "on"}) {
                // Lines: the body with "#g state" before body[at] and "#g end" before body[end_at].
                std::string text;
                std::vector<int> grouped;  // per alias line: inside the group
                // Runs one step past the last body line, so that a group line can also stand at
                // the very end of the file.
                for (int i = 0; i <= n; i++) {
                    if (i == at)
                        text += std::string("#g ") + state + "\n";
                    if (i == end_at)
                        text += "#g end\n";
                    if (i < n)
                        text += std::string(body[i]) + "\n";
                    // With at = 1 and end_at = 2, for example, only the middle line is in the
                    // group, so both aliases are recorded as outside it. Equal positions give an
                    // empty group.
                    if (i < n && body[i][0] == 'a')
                        grouped.push_back(i >= at && (end_at < 0 || i < end_at));
                }
                std::string label = text;
                ASSERT_NE(nullptr, script("grp.txt", text)) << label;
                // As loaded, then switched on, then off.
                for (int phase = 0; phase < 3; phase++) {
                    // Phase 0 takes the state written in the file, phase 1 is on and phase 2 is
                    // off.
                    int on = phase == 0 ? strcmp(state, "on") == 0 : phase == 1;
                    if (phase) {
                        EXPECT_EQ(1, remote_set_group("#g", on)) << label;
                    }
                    for (int k = 0; k < 2; k++) {
                        // An alias is hidden only when it is in the group and the group is off;
                        // the event line between the two must not affect either.
                        std::string want = grouped[k] && !on ? "<none>" : body[k * 2];
                        EXPECT_EQ(want, found(k ? "a2" : "a1")) << label << " phase " << phase;
                    }
                }
                // Frees the records, so that the next layout is loaded as a new file and not as a
                // reload of grp.txt.
                remote_free_all_files();
            }
        }
    }
    // Two groups, the second with no end, the first line one of them.
    ASSERT_NE(nullptr, script("two.txt", "#one off\nalias b1 /x\n#one end\n#two off\nalias b2 /x\n"));
    EXPECT_EQ("<none>", found("b1"));
    EXPECT_EQ("<none>", found("b2"));
    EXPECT_EQ(1, remote_set_group("#two", 1));
    // Switching #two on must not reach b1, whose own group is still off.
    EXPECT_EQ("<none>", found("b1"));
    EXPECT_EQ("alias b2 /x", found("b2"));
    EXPECT_EQ(1, remote_set_group("#one", 1));
    EXPECT_EQ("alias b1 /x", found("b1"));
    // A name that no loaded file has gives 0.
    EXPECT_EQ(0, remote_set_group("#none", 1));
}

}  // namespace
}  // namespace events_test
