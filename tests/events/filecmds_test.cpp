// The script-file commands typed or run by scripts: what they print, what they do to the
// loaded files and what reaches the disk.
#include "events/events_fixture.h"

#include "core/ini.h"
#include "display/print.h"
#include "events/popups.h"

namespace events_test {
namespace {

int filecmd_strings(int source, int id, char *out, int size)
{
    const char *t = nullptr;
    switch (id) {
    case 703: t = "703 %s"; break;
    case 704: t = "704 %s"; break;
    case 705: t = "705 %s"; break;
    case 706: t = "706 %s"; break;
    case 707: t = "707 %s"; break;
    case 708: t = "708 %s"; break;
    case 727: t = "727"; break;
    case 728: t = "728"; break;
    case 749: t = "749"; break;
    case 750: t = "750"; break;
    case 751: t = "751"; break;
    case 752: t = "752 %s"; break;
    case 753: t = "753"; break;
    case 754: t = "754"; break;
    case 773: t = "773 %s %d %s"; break;
    case 814: t = "814 %s"; break;
    case 815: t = "815"; break;
    case 828: t = "828 %s"; break;
    case 830: t = "830 %s"; break;
    case 831: t = "831 %s"; break;
    case 827: t = "827 %s"; break;
    case 832: t = "832"; break;
    case 912: t = "912"; break;
    case 913: t = "913"; break;
    case 923: t = "923 %s"; break;
    case 925: t = "925"; break;
    case 959: t = "959 %s"; break;
    case 960: t = "960"; break;
    case 2805: t = "2805 halted"; break;
    case 2202: t = "* /%s: file not found"; break;
    case 2203: t = "* /%s: error allocating memory"; break;
    case 2206: t = "* /%s: invalid parameters"; break;
    case 2207: t = "* /%s: unable to open file"; break;
    case 2231: t = "2231 %d %s %d"; break;
    default: return strings(source, id, out, size);
    }
    if (source != 1)
        return 0;
    snprintf(out, size, "%s", t);
    return (int)strlen(out);
}

struct FileCmds : EventsTest {
    void SetUp() override
    {
        EventsTest::SetUp();
        res_set_string_loader(filecmd_strings);
        g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = 0;
        // Lines and separators land with the printed messages, in order.
        script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
        script_add_separator = [](HWND, uint32_t) { printed().push_back("--"); };
    }
    void TearDown() override
    {
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        EventsTest::TearDown();
    }
    // Typed (mode 0) unless a script mode is given.
    int run(const char *line, int mode = 0)
    {
        return script_run_command(status->hwnd, line, nullptr, mode, nullptr, nullptr, &conn);
    }
    std::string all_printed()
    {
        std::string s;
        for (auto &p : printed())
            s += p + "\n";
        return s;
    }
    int printed_count(const std::string &part)
    {
        int n = 0;
        for (auto &p : printed())
            n += p.find(part) != std::string::npos;
        return n;
    }
    std::string rfile(const char *key)
    {
        char out[BUF_PATH];
        ini_read("rfiles", key, "", out, BUF_PATH, settings_main_file);
        return out;
    }
};

// ---- /alias -----------------------------------------------------------------------------------

TEST_F(FileCmds, AliasAddsReplacesInPlaceAndRemovesOneLineDefinitions)
{
    std::string path = file("aliases.ini", "[aliases]\nn0=first echo -s 1\nn1=multi {\nn2=  echo -s m\nn3=}\nn4=last echo -s 3\n");
    ASSERT_NE(nullptr, alias_load_file(path.c_str()));

    EXPECT_EQ(1, run("/alias greet echo -s hi"));
    EXPECT_EQ(1, printed_count("708 greet"));
    printed().clear();
    run("/greet");
    EXPECT_EQ(1, printed_count("hi"));

    // A replacement keeps its line; the rest of the file is as it was.
    run("/alias first echo -s one   two");
    EXPECT_EQ(1, printed_count("707 first"));
    EXPECT_EQ("[aliases]\r\nn0=first echo -s one two\r\nn1=multi {\r\nn2=  echo -s m\r\nn3=}\r\nn4=last echo -s 3\r\n"
              "n5=greet echo -s hi\r\n",
              temp.read("aliases.ini"));

    // A multi-line alias is refused with its place, and the file stays.
    std::string before = temp.read("aliases.ini");
    printed().clear();
    EXPECT_EQ(0, run("/alias multi echo -s x"));
    EXPECT_EQ(1, printed_count("773 multi 2 aliases.ini")) << all_printed();
    EXPECT_EQ(0, run("/alias multi"));
    EXPECT_EQ(2, printed_count("773 multi 2 aliases.ini"));
    EXPECT_EQ(before, temp.read("aliases.ini"));

    // Typed removal reports as an ordinary message and succeeds.
    printed().clear();
    EXPECT_EQ(1, run("/alias greet"));
    EXPECT_EQ(1, printed_count("703 greet"));
    EXPECT_EQ(std::string::npos, temp.read("aliases.ini").find("greet"));
    printed().clear();
    run("/greet");
    EXPECT_EQ(0, printed_count("hi"));

    EXPECT_EQ(0, run("/alias nosuch"));
    EXPECT_EQ(1, printed_count("705 nosuch"));
    EXPECT_EQ(0, run("/alias"));
}

TEST_F(FileCmds, AliasRemovalReachesEveryFileAndIsSilentInScripts)
{
    std::string a = file("a.ini", "[aliases]\nn0=twice echo -s a\nn1=\nn2= \nn3=keep echo -s k\n");
    std::string b = file("b.ini", "[aliases]\nn0=twice echo -s b\n");
    alias_load_file(a.c_str());
    alias_load_file(b.c_str());
    printed().clear();
    EXPECT_EQ(1, run("alias twice", 1));
    EXPECT_TRUE(printed().empty()) << all_printed();
    // The blank lines after a removed definition go with it.
    EXPECT_EQ("[aliases]\r\nn0=keep echo -s k\r\n", temp.read("a.ini"));
    EXPECT_EQ("[aliases]\r\n", temp.read("b.ini"));
    EXPECT_EQ(1, run("alias nothing", 1));
    EXPECT_TRUE(printed().empty());
    // A first word that names a loaded alias file is the target.
    EXPECT_EQ(1, run("/alias b.ini there echo -s b"));
    EXPECT_NE(std::string::npos, temp.read("b.ini").find("there echo -s b"));
    EXPECT_EQ(std::string::npos, temp.read("a.ini").find("there"));
}

// An alias that removes or redefines its own line while it runs: the statements already
// split from the line carry on, and the next call finds the new state.
TEST_F(FileCmds, AliasChangingItsOwnLineWhileRunning)
{
    std::string path = file("aliases.ini", "[aliases]\nn0=self alias self | echo -s after\nn1=redo alias redo echo -s new | echo -s still\n");
    alias_load_file(path.c_str());
    run("/self");
    EXPECT_EQ(1, printed_count("after"));
    EXPECT_EQ(std::string::npos, temp.read("aliases.ini").find("self"));
    printed().clear();
    run("/redo");
    EXPECT_EQ(1, printed_count("still"));
    printed().clear();
    run("/redo");
    EXPECT_EQ(1, printed_count("new"));
}

// ---- /load, /reload, /unload, /save -------------------------------------------------------------

TEST_F(FileCmds, LoadRunsLoadAndStartReloadDoesNotUnloadRunsUnload)
{
    file("t.qbs", "on *:LOAD:echo -s loaded\non *:START:echo -s started\non *:UNLOAD:echo -s bye\n");
    ASSERT_EQ(1, run("/load -rs t.qbs"));
    std::string full = temp.path("t.qbs");
    EXPECT_EQ((std::vector<std::string>{"831 " + full, "loaded", "started"}), printed());
    printed().clear();
    ASSERT_EQ(1, run("/reload -rs t.qbs"));
    EXPECT_EQ((std::vector<std::string>{"830 " + full}), printed());
    printed().clear();
    ASSERT_EQ(1, run("/unload -rs t.qbs"));
    EXPECT_EQ((std::vector<std::string>{"bye", "959 " + full}), printed());
    EXPECT_EQ(nullptr, remote_find_file(full.c_str(), 2));
    run("/load -rs t.qbs");
    printed().clear();
    ASSERT_EQ(1, run("/unload -nrs t.qbs"));
    EXPECT_EQ((std::vector<std::string>{"959 " + full}), printed());
    EXPECT_EQ(nullptr, remote_find_file(full.c_str(), 2));
}

TEST_F(FileCmds, AnUnloadBodyThatUnloadsOrLoadsItsOwnFileChangesNothing)
{
    file("u.qbs", "on *:UNLOAD:{\n  unload -rs u.qbs\n  load -rs u.qbs\n  reload -rs u.qbs\n  echo -s inside\n}\n");
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(1, run("/load -rs u.qbs"));
        printed().clear();
        ASSERT_EQ(1, run("/unload -rs u.qbs"));
        EXPECT_EQ(1, printed_count("inside"));
        EXPECT_EQ(nullptr, remote_find_file(temp.path("u.qbs").c_str(), 2));
    }
}

TEST_F(FileCmds, LoadWithAPositionPutsTheScriptFirstAmongRemoteScripts)
{
    users("10:bob\n");
    file("t.qbs", "on *:TEXT:x:#:echo -s t\n");
    file("u.qbs", "on *:TEXT:x:#:echo -s u\n");
    run("/load -rs t.qbs");
    run("/load -rs1 u.qbs");
    EXPECT_EQ("u.qbs", rfile("n2"));
    EXPECT_EQ("t.qbs", rfile("n3"));
    EXPECT_EQ("users.txt", rfile("n0"));
    printed().clear();
    fire(":peer!p@h PRIVMSG #t :x", "TEXT", 67);
    EXPECT_EQ((std::vector<std::string>{"u", "t"}), printed());
}

TEST_F(FileCmds, BadSwitchesMissingFilesAndUnwritablePathsAreErrors)
{
    file("t.qbs", "on *:LOAD:echo -s loaded\n");
    users("10:bob\n");
    std::string nofolder = temp.path("nofolder\\o.ini");
    const struct {
        std::string line;
        int result;
        std::string shown;
    } cases[] = {
        {"/load -rx t.qbs", 0, "832"},
        {"/load -x t.qbs", 0, "832"},
        {"/load -px t.qbs", 0, "832"},
        {"/load -rs missing.qbs", 0, "* /load: file not found '" + temp.path("missing.qbs") + "'"},
        {"/load t.qbs", 0, "* /load: insufficient parameters"},
        {"/load -rs", 0, "* /load: insufficient parameters"},
        {"/load - t.qbs", 0, "* /load: invalid parameters"},
        {"/load -rs \"t.qbs", 0, "* /load: invalid parameters"},
        {"/load -ps t.qbs", 1, "827 " + temp.path("t.qbs")},
        {"/unload -rs other.qbs", 0, "* /unload: file not found 'other.qbs'"},
        {"/unload -x t.qbs", 0, "960"},
        {"/unload t.qbs", 0, "* /unload: insufficient parameters"},
        {"/save -px o.ini", 0, "925"},
        {"/save -rx o.ini", 1, "925"},
        {"/save -ru " + nofolder, 0, "* /save: unable to open file '" + nofolder + "'"},
        {"/save o.ini", 0, "* /save: insufficient parameters"},
        {"/save -ru", 0, "* /save: invalid parameters"},
    };
    for (const auto &c : cases) {
        printed().clear();
        EXPECT_EQ(c.result, run(c.line.c_str())) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), printed()) << c.line;
    }
    EXPECT_EQ(nullptr, remote_find_file(temp.path("t.qbs").c_str(), 2));
    // A refused switch leaves no file behind.
    EXPECT_FALSE(file_exists(temp.path("o.ini").c_str(), FILE_EXISTS_FILE));
}

// The commands run from inside the file they change: an alias with a loop and a label open,
// an alias of an alias file, an event body, and an alias that another file's event calls. The
// run stops there with the halt message; nothing after the command runs, the outer caller
// included. Many rounds in the sanitizer build, so that a freed record whose address comes
// back, a freed line read or a line leaked shows.
TEST_F(FileCmds, CommandsInsideTheFileTheyChangeStopItsRun)
{
    users("10:bob\n");
    const std::vector<const char *> remote_commands = {"reload -rs t.qbs", "unload -rs t.qbs", "load -rs t.qbs"};
    const std::vector<const char *> alias_commands = {"unload -a aliases.ini", "load -a aliases.ini"};
    struct Place {
        const char *name;
        int alias_file;  // 1: the command stands in aliases.ini, else in t.qbs
        std::string (*text)(const std::string &command);
        const char *start;  // a line typed, or "text:<word>" for bob's message
    };
    const Place places[] = {
        {"loop and label", 0,
         [](const std::string &c) {
             return "alias looping {\n  var %i = 0\n  :again\n  while (%i < 2) {\n    inc %i\n    " + c +
                    "\n    echo -s after\n  }\n  if (%i < 3) { inc %i | goto again }\n  echo -s after\n}\n";
         },
         "/looping"},
        {"alias file", 1,
         [](const std::string &c) { return "[aliases]\nn0=afile {\nn1=  " + c + "\nn2=  echo -s after\nn3=}\n"; },
         "/afile | echo -s after"},
        {"event", 0, [](const std::string &c) { return "on *:TEXT:go:#:{\n  " + c + "\n  echo -s after\n}\n"; },
         "text:go"},
        {"called by another file", 0,
         [](const std::string &c) { return "alias inner {\n  " + c + "\n  echo -s after\n}\n"; }, "text:call"},
    };
    file("o.qbs", "on *:TEXT:call:#:{\n  inner\n  echo -s after\n}\n");
#ifdef QUIB_HOST
    const int rounds = 100;
#else
    const int rounds = 5;
#endif
    for (int round = 0; round < rounds; round++)
        for (const Place &p : places)
            for (const char *command : p.alias_file ? alias_commands : remote_commands) {
                remote_free_all_files();
                alias_free_all_files();
                users("10:bob\n");
                std::string text = p.text(command);
                if (p.alias_file) {
                    alias_load_file(file("aliases.ini", text).c_str());
                } else {
                    file("t.qbs", text);
                    ASSERT_EQ(1, run("/load -rs t.qbs"));
                    ASSERT_EQ(1, run("/load -rs o.qbs"));
                }
                printed().clear();
                if (strncmp(p.start, "text:", 5) == 0) {
                    std::string raw = std::string(":bob!b@127.0.0.1 PRIVMSG #t :") + (p.start + 5);
                    fire(raw.c_str(), "TEXT", 67);
                } else {
                    run(p.start);
                }
                const std::string where = std::string(p.name) + ": " + command;
                EXPECT_EQ(0, printed_count("after")) << where << "\n" << all_printed();
                EXPECT_EQ(1, printed_count("2805 halted")) << where << "\n" << all_printed();
                if (round)
                    continue;
                // The command itself did its work.
                const int gone = strncmp(command, "unload", 6) == 0;
                if (p.alias_file)
                    EXPECT_EQ(gone, alias_find_file(temp.path("aliases.ini").c_str()) == nullptr) << where;
                else
                    EXPECT_EQ(gone, remote_find_file(temp.path("t.qbs").c_str(), 2) == nullptr) << where;
            }
}

TEST_F(FileCmds, UsersAndVariablesLoadAndSaveUnderANewName)
{
    users("10:bob\n");
    file("users2.ini", "[users]\nn0=20:carol\n");
    printed().clear();
    EXPECT_EQ(1, run("/load -ru users2.ini"));
    EXPECT_EQ(1, printed_count("828 " + temp.path("users2.ini")));
    ScriptFile *u = remote_find_file_of_type(0);
    ASSERT_NE(nullptr, u);
    EXPECT_STREQ("20:carol", u->lines->text);
    EXPECT_EQ(1, run("/save -ru out.ini"));
    EXPECT_EQ(1, printed_count("923 " + temp.path("out.ini")));
    EXPECT_NE(std::string::npos, temp.read("out.ini").find("20:carol"));
    EXPECT_EQ("out.ini", rfile("n0"));
}

// ---- Saving under a new name -------------------------------------------------------------------

// One file of each kind, saved once under its own name and then changed in memory.
struct SavedKind {
    const char *name;
    const char *file;
    const char *text;
    const char *section, *key;  // where the settings name the file
    ScriptFile *(*load)(const char *path);
    int (*save)(const char *path, ScriptFile *f);
};

const SavedKind saved_kinds[] = {
    {"aliases", "a.ini", "[aliases]\nn0=one return 1\n", "afiles", "n0", [](const char *p) { return alias_load_file(p); },
     alias_save_file},
    {"popups", "p.ini", "[cpopup]\nn0=One:/one\n", "pfiles", "n1",
     [](const char *p) { return popup_load_file(p, 1); },
     [](const char *p, ScriptFile *f) { return popup_save_kind_file(p, f->popup_kind); }},
    {"users", "u.ini", "[users]\nn0=10:bob\n", "rfiles", "n0",
     [](const char *p) { return remote_load_file(p, 0, 9999, nullptr); }, remote_save_file},
    {"remote script", "r.qbs", "on *:TEXT:x:#:echo -s r\n", "rfiles", "n2",
     [](const char *p) { return remote_load_file(p, 2, 9999, nullptr); }, remote_save_file},
};

std::string listed(const SavedKind &k)
{
    char out[BUF_PATH];
    ini_read(k.section, k.key, "", out, BUF_PATH, settings_main_file);
    return out;
}

// A failed write under the new name must not take the file over to that name: later saves
// would go where nothing was ever written and the old file would be forgotten.
TEST_F(FileCmds, ASaveUnderANewNameThatCannotBeWrittenKeepsTheOldNameAndFile)
{
    std::filesystem::create_directories(temp.native("dir.ini"));
    file("plain.txt", "not a folder\n");
    const struct {
        const char *what;
        std::string target;
    } failures[] = {
        {"a folder in the way", temp.path("dir.ini")},
        {"a file where its folder should be", temp.path("plain.txt\\new.ini")},
        {"a missing folder", temp.path("missing\\new.ini")},
        {"a device name", temp.path("nul.ini")},
        {"a path too long", temp.path(std::string(BUF_PATH, 'n') + ".ini")},
    };
    for (const SavedKind &k : saved_kinds)
        for (const auto &c : failures) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.what);
            remote_free_all_files();
            alias_free_all_files();
            popup_free_all_files();
            ScriptFile *f = k.load(file(k.file, k.text).c_str());
            ASSERT_NE(nullptr, f);
            ASSERT_EQ(1, k.save(nullptr, f));
            const std::string old_path = f->path, old_disk = temp.read(k.file);
            ASSERT_EQ(k.file, listed(k));
            // Same length in place: the indexes keep pointing into the line.
            char *text = f->lines->text;
            text[strlen(text) - 1] = 'Z';
            f->modified = 1;
            const int entries = temp.count_entries();
            // An option changed since is not written by a save that wrote nothing.
            const std::string old_settings = temp.read("quib.ini");
            g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] ^= 1;

            EXPECT_EQ(0, k.save(c.target.c_str(), f));
            EXPECT_EQ(old_path, f->path);
            EXPECT_EQ(old_disk, temp.read(k.file));
            EXPECT_EQ(k.file, listed(k));
            EXPECT_TRUE(old_settings == temp.read("quib.ini")) << "the settings were written";
            EXPECT_EQ(1, f->modified);
            EXPECT_EQ(entries, temp.count_entries()) << "left behind";

            // The change is still there for the next save, which goes to the old file.
            EXPECT_EQ(1, k.save(nullptr, f));
            EXPECT_NE(std::string::npos, temp.read(k.file).find(std::string(text))) << temp.read(k.file);
        }
}

// A file with a line that could not be read whole (longer than a line, or holding a NUL) is
// never written over with what was kept of it: every save of it fails with a message naming
// the line, and the file keeps every byte. Lines ended by a bare CR are lines of their own,
// and a save keeps each of them.
TEST_F(FileCmds, AFileNotReadWholeIsNeverWrittenOverAndBareCrEndsALine)
{
    const struct {
        const char *what;
        std::string line;
    } cuts[] = {
        {"a long line", "; " + std::string(6000, 'x') + "END"},
        {"a NUL inside", std::string("; a\0b", 5)},
        {"a NUL first", std::string("\0; b", 4)},
    };
    g_options[OPT_SCRIPT_BACKUP.vector][OPT_SCRIPT_BACKUP.position] = 1;
    for (const SavedKind &k : saved_kinds)
        for (const auto &c : cuts) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.what);
            remote_free_all_files();
            alias_free_all_files();
            popup_free_all_files();
            const bool ini = strstr(k.file, ".ini") != nullptr;
            const std::string text = std::string(k.text) + (ini ? "n1=" : "") + c.line + "\r\n" + (ini ? "n2=" : "") + "; after\r\n";
            ScriptFile *f = k.load(file(k.file, text).c_str());
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(2, f->read_cut_line);
            EXPECT_EQ(3, list_count(f->lines));
            f->modified = 1;
            const int entries = temp.count_entries();
            script_clear_error();
            EXPECT_EQ(0, k.save(nullptr, f));
            EXPECT_EQ("2231 2 " + temp.path(k.file) + " 4150", std::string(script_error_text));
            EXPECT_EQ(text, temp.read(k.file));
            EXPECT_EQ(entries, temp.count_entries()) << "a backup or a new file";
            EXPECT_EQ(0, k.save(temp.path("elsewhere.ini").c_str(), f));
            EXPECT_EQ(entries, temp.count_entries());
            EXPECT_EQ(1, f->modified);
            script_clear_error();
        }
    g_options[OPT_SCRIPT_BACKUP.vector][OPT_SCRIPT_BACKUP.position] = 0;

    // /save says so and writes nothing.
    remote_free_all_files();
    const std::string cut_users = "[users]\r\nn0=10:bob\r\nn1=20:" + std::string(5000, 'c') + "\r\n";
    ASSERT_NE(nullptr, remote_load_file(file("u.ini", cut_users).c_str(), 0, 9999, nullptr));
    printed().clear();
    EXPECT_EQ(0, run("/save -ru u.ini"));
    EXPECT_EQ(1, printed_count("2231 2 " + temp.path("u.ini") + " 4150")) << all_printed();
    EXPECT_EQ(cut_users, temp.read("u.ini"));
    EXPECT_EQ(0, run("/save -ru new.ini"));
    EXPECT_FALSE(std::filesystem::exists(temp.native("new.ini")));

    // Bare CRs: every line is read, and a save writes each back.
    for (const SavedKind &k : saved_kinds) {
        SCOPED_TRACE(std::string(k.name) + ", bare CRs");
        remote_free_all_files();
        alias_free_all_files();
        popup_free_all_files();
        const bool ini = strstr(k.file, ".ini") != nullptr;
        std::string text = k.text;
        for (char &ch : text)
            if (ch == '\n')
                ch = '\r';
        text += std::string(ini ? "n1=" : "") + "; second\r" + (ini ? "n2=" : "") + "; third\r";
        ScriptFile *f = k.load(file(k.file, text).c_str());
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(0, f->read_cut_line);
        ASSERT_EQ(3, list_count(f->lines));
        EXPECT_STREQ("; third", f->lines->prev->text);
        EXPECT_EQ(1, k.save(nullptr, f));
        const std::string written = temp.read(k.file);
        EXPECT_NE(std::string::npos, written.find("; second\r\n")) << written;
        EXPECT_NE(std::string::npos, written.find("; third\r\n")) << written;
    }
}

// A device name passes the command's open check, but nothing can be saved there: the command
// reports it, the file keeps its name and no empty file is left behind.
TEST_F(FileCmds, SaveThatCannotWriteReportsItAndKeepsTheName)
{
    ScriptFile *u = users("10:bob\n");
    ASSERT_NE(nullptr, u);
    file("popups.ini", "[cpopup]\nn0=One:/one\n");
    ASSERT_NE(nullptr, popup_load_file(temp.path("popups.ini").c_str(), 1));
    ASSERT_EQ(1, remote_save_file_list(0));
    ASSERT_EQ(1, popup_save_files(0));
    for (const std::string name : {"nul.ini", "NUL.txt"})
        for (const char *sw : {"-ru", "-pc"}) {
            SCOPED_TRACE(name + " " + sw);
            ScriptFile *f = sw[1] == 'r' ? remote_find_file_of_type(0) : popup_lines_owner(1);
            const std::string old_path = f->path, target = temp.path(name);
            const int entries = temp.count_entries();
            printed().clear();
            EXPECT_EQ(0, run(("/save " + std::string(sw) + " " + target).c_str()));
            EXPECT_EQ((std::vector<std::string>{"* /save: unable to open file '" + target + "'"}), printed());
            EXPECT_EQ(old_path, f->path);
            EXPECT_EQ(entries, temp.count_entries());
        }
    EXPECT_EQ("users.txt", rfile("n0"));
}

// Settings that cannot be written after the file was: the command fails naming the settings,
// and the file it wrote stays on disk under its new name.
TEST_F(FileCmds, SaveWhoseSettingsCannotBeWrittenKeepsTheFileItWrote)
{
    users("10:bob\n");
    file("popups.ini", "[cpopup]\nn0=One:/one\n");
    ASSERT_NE(nullptr, popup_load_file(temp.path("popups.ini").c_str(), 1));
    ASSERT_EQ(1, popup_save_files(0));
    namespace fs = std::filesystem;
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const struct {
        const char *sw, *name, *content;
        ScriptFile *(*owner)();
    } cases[] = {
        {"-pc", "new_popups.ini", "n0=One:/one", [] { return popup_lines_owner(1); }},
        {"-ru", "new_users.ini", "n0=10:bob", [] { return remote_find_file_of_type(0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sw);
        fs::permissions(temp.native("quib.ini"), writable, fs::perm_options::remove);
        const std::string target = temp.path(c.name);
        printed().clear();
        EXPECT_EQ(0, run(("/save " + std::string(c.sw) + " " + target).c_str()));
        EXPECT_EQ(1, printed_count("* /save: unable to open file '" + std::string(settings_main_file) + "'"))
            << all_printed();
        EXPECT_EQ(0, printed_count(target)) << all_printed();
        EXPECT_NE(std::string::npos, temp.read(c.name).find(c.content)) << temp.read(c.name);
        EXPECT_EQ(target, c.owner()->path);
        fs::permissions(temp.native("quib.ini"), writable, fs::perm_options::add);
        ASSERT_EQ(1, ini_flush(settings_main_file));
    }
}

// With backups on, a save to a new name has no old file to back up: a backup of that name
// from before stays as it was.
TEST_F(FileCmds, SaveToANewNameLeavesAnOlderBackupOfThatNameAlone)
{
    file("popups.ini", "[cpopup]\nn0=One:/one\n");
    ASSERT_NE(nullptr, popup_load_file(temp.path("popups.ini").c_str(), 1));
    file("fresh.bak", "precious backup");
    const int backup = option_get(OPT_SCRIPT_BACKUP);
    option_set(OPT_SCRIPT_BACKUP, 1);
    EXPECT_EQ(1, run(("/save -pc " + temp.path("fresh.ini")).c_str())) << all_printed();
    option_set(OPT_SCRIPT_BACKUP, backup);
    EXPECT_EQ("precious backup", temp.read("fresh.bak"));
    EXPECT_NE(std::string::npos, temp.read("fresh.ini").find("n0=One:/one"));
}

// ---- /remote, /events, /ctcps, groups -----------------------------------------------------------

TEST_F(FileCmds, RemoteAndEventsSwitchesReportAndPersist)
{
    const struct {
        const char *line;
        const char *shown;
    } cases[] = {
        {"/remote on", "913 (Ctcps,Events,Raw)"},
        {"/ctcps off", "728"},
        {"/remote", "913 (Events,Raw)"},
        {"/events off", "754"},
        {"/remote", "913 (Raw)"},
        {"/remote off", "912"},
        {"/remote maybe", "912"},
        {"/events on", "753"},
        {"/events", "753"},
    };
    for (const auto &c : cases) {
        printed().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), printed()) << c.line;
    }
    EXPECT_EQ(0, option_get(OPT_CTCPS_ON));
    EXPECT_EQ(0, option_get(OPT_REMOTE_ON));
    EXPECT_EQ(1, option_get(OPT_EVENTS_ON));
    char n2[BUF_LINE];
    ini_read("options", "n2", "", n2, BUF_LINE, settings_main_file);
    EXPECT_NE("", std::string(n2));
}

TEST_F(FileCmds, EventsOffStopsRemoteLines)
{
    script("t.qbs", "on *:TEXT:hello:#:echo -s fired\n");
    run("/events off");
    printed().clear();
    fire(":bob!b@h PRIVMSG #t :hello", "TEXT", 67);
    EXPECT_TRUE(printed().empty());
    run("/events on");
    printed().clear();
    fire(":bob!b@h PRIVMSG #t :hello", "TEXT", 67);
    EXPECT_EQ(1, printed_count("fired"));
}

TEST_F(FileCmds, EnableAndDisableSwitchGroupsByPatternAndWriteThem)
{
    script("g.qbs", "#grp off\non *:TEXT:hello:#:echo -s fired\n#grp end\n#other on\n#other end\n");
    script("none.qbs", "on *:TEXT:x:#:echo -s x\n");
    const struct {
        const char *line;
        const char *shown;
        int fires;
    } cases[] = {
        {"/enable #grp", "749", 1},    {"/enable #GRP", "751", 1}, {"/enable #none", "752 enable", 1},
        {"/disable #g*", "750", 0},    {"/disable #g* #o*", "750", 0}, {"/enable #*", "749", 1},
    };
    for (const auto &c : cases) {
        printed().clear();
        EXPECT_EQ(1, run(c.line)) << c.line;
        EXPECT_EQ((std::vector<std::string>{c.shown}), printed()) << c.line;
        printed().clear();
        fire(":bob!b@h PRIVMSG #t :hello", "TEXT", 67);
        EXPECT_EQ(c.fires, printed_count("fired")) << c.line;
    }
    EXPECT_EQ("#grp on\r\non *:TEXT:hello:#:echo -s fired\r\n#grp end\r\n#other on\r\n#other end\r\n",
              temp.read("g.qbs"));
    EXPECT_EQ(0, run("/enable"));

    run("/disable #other");
    printed().clear();
    run("/groups -e");
    EXPECT_EQ((std::vector<std::string>{"--", "814 g.qbs", " #grp on", "814 none.qbs", "815", "--"}), printed());
    printed().clear();
    run("/groups");
    EXPECT_EQ((std::vector<std::string>{"--", "814 g.qbs", " #grp on", " #other off", "814 none.qbs", "815", "--"}),
              printed());
    printed().clear();
    run("/groups -d");
    EXPECT_EQ((std::vector<std::string>{"--", "814 g.qbs", " #other off", "814 none.qbs", "815", "--"}), printed());
}

}  // namespace
}  // namespace events_test
