// Receive rules: what a settings file gives when the rules are loaded (first start, old
// settings, broken entries), where a file goes and what runs on it afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/hashtable.h"
#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "extensions/htable.h"
#include "irc/engine_fixture.h"
#include "net/dccrules.h"
#include "net/services.h"

namespace {

// Walks the loaded list in its own order, so a comparison checks the order of the rules as well as
// their texts. It shows what the loader holds in memory, while stored() below shows what the file
// holds; the two differ in form, since folders are absolute here and relative there.
std::vector<std::string> dccrules_texts()
{
    std::vector<std::string> out;
    for (TextLine *r = dcc_rules; r; r = r->next)
        out.push_back(r->text);
    return out;
}

// A settings folder of its own, with the sound folders of the settings pointing where a
// test says.
struct DccRulesFolder {
    // Declared first, so the temporary folder exists before the constructor body uses it and is
    // destroyed only after the destructor body has put the settings back.
    IniTemp t{"dccrules"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    // The order wav, mid, mp3, wma, ogg is also the order in which the tests expect the masks and
    // the rules made from these folders.
    char *sound_dirs[5] = {settings_dir_waves, settings_dir_midis, settings_dir_mp3s, settings_dir_wmas,
                           settings_dir_oggs};
    char saved_sounds[5][BUF_PATH];

    // The settings paths are globals shared by all tests, so each is saved before it is
    // overwritten. Every sound folder starts out as the settings folder itself, a value for which
    // the loader makes no rule; a test then changes just the ones it needs.
    DccRulesFolder()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        for (int i = 0; i < 5; i++) {
            buf_copy(saved_sounds[i], BUF_PATH, sound_dirs[i]);
            buf_copy(sound_dirs[i], BUF_PATH, settings_folder);
        }
    }
    // Undoes the constructor and also empties the global rule list, so rules loaded by one test
    // can't be seen by the next. Cache and list go first, while the paths still name the temporary
    // folder.
    ~DccRulesFolder()
    {
        ini_cache_drop_all();
        list_free(&dcc_rules);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        for (int i = 0; i < 5; i++)
            buf_copy(sound_dirs[i], BUF_PATH, saved_sounds[i]);
    }
    // Returns the path with a closing backslash, the form the folder settings and loaded rules
    // use. Asking twice for the same name is harmless, as an existing folder is no error for
    // create_directories.
    std::string dir(const std::string &name)
    {
        std::filesystem::create_directories(t.native(name));
        return t.path(name) + "\\";
    }
    // Replaces the whole settings file. The cache is dropped first, so the next read can't answer
    // from the text of an earlier file.
    void settings(const std::string &text)
    {
        ini_cache_drop_all();
        t.write("quib.ini", text);
    }
    std::string key(const char *section, const char *k)
    {
        ini_cache_drop_all();
        char out[BUF_LINE];
        ini_read(section, k, "<none>", out, sizeof out, settings_main_file);
        return out;
    }
    // The stored rules n0, n1, ... up to the first missing one.
    std::vector<std::string> stored()
    {
        std::vector<std::string> out;
        for (int i = 0;; i++) {
            std::string v = key("extensions", ("n" + std::to_string(i)).c_str());
            if (v == "<none>")
                return out;
            out.push_back(v);
        }
    }
};

TEST(DccRulesLoad, AFirstStartMakesTheDefaultFolderAndOneRuleForSharedSoundFolders)
{
    DccRulesFolder f;
    const std::string sounds = f.dir("sounds");
    for (char *d : f.sound_dirs)
        buf_copy(d, BUF_PATH, sounds.c_str());
    // An empty file has no list of rules at all, which is what makes the loader build the default
    // ones.
    f.settings("");
    dcc_rules_load();
    EXPECT_TRUE(f.t.exists("downloads"));
    EXPECT_FALSE(f.t.exists("download"));
    // Adjacent literals are joined by the compiler, so the first entry is
    // "defaultEXTDIR:downloads\". All five sound folders are the same here, hence a single rule
    // with five masks. The file keeps folders relative to the settings folder.
    const std::vector<std::string> want = {"default" "EXTDIR:downloads\\", "*.wav,*.mid,*.mp3,*.wma,*.ogg" "EXTDIR:sounds\\"};
    EXPECT_EQ(want, f.stored());
    EXPECT_EQ(std::vector<std::string>({"defaultEXTDIR:" + f.t.path("downloads\\"),
                                        "*.wav,*.mid,*.mp3,*.wma,*.oggEXTDIR:" + sounds}),
              dccrules_texts());

    // Loading again changes nothing: the list is no longer new.
    dcc_rules_load();
    EXPECT_EQ(want, f.stored());
    // A load replaces the list; if it appended, there would be four entries here.
    EXPECT_EQ(2u, dccrules_texts().size());
}

TEST(DccRulesLoad, AnExistingDownloadFolderIsUsedAndSoundFoldersGetARuleEach)
{
    DccRulesFolder f;
    f.dir("download");
    // waves and oggs share a folder, midis is the settings folder itself, mp3s is gone.
    buf_copy(settings_dir_waves, BUF_PATH, f.dir("a").c_str());
    buf_copy(settings_dir_oggs, BUF_PATH, f.dir("a").c_str());
    buf_copy(settings_dir_mp3s, BUF_PATH, f.t.path("gone\\").c_str());
    buf_copy(settings_dir_wmas, BUF_PATH, f.dir("b").c_str());
    // The file has content but no [extensions] section, and this counts as a first start too.
    f.settings("[other]\nx=1\n");
    dcc_rules_load();
    EXPECT_FALSE(f.t.exists("downloads"));
    // Waves and oggs share a folder but still get separate rules: the masks are joined only in the
    // test above, where all five folders agree. No rule appears for mid or mp3.
    const std::vector<std::string> want = {"defaultEXTDIR:download\\", "*.wavEXTDIR:a\\", "*.wmaEXTDIR:b\\",
                                           "*.oggEXTDIR:a\\"};
    EXPECT_EQ(want, f.stored());
}

TEST(DccRulesLoad, StoredRulesAreReadMigratedAndRepaired)
{
    // Each case gives the text of the settings file before the load and the n0, n1, ... entries
    // expected after it. Only "mine" exists on disk, so "lost" and "texts" are missing folders;
    // the loader repairs a missing folder for the default rule alone and leaves "texts\" as it
    // stands.
    struct Case {
        const char *name, *file;
        std::vector<std::string> stored;  // afterwards
        const char *getdir;               // [dirs] getdir afterwards
    } cases[] = {
        {"getdir moves into n0", "[dirs]\ngetdir=mine\n", {"defaultEXTDIR:mine\\"}, "<none>"},
        {"of two defaults the first stays",
         "[extensions]\nn0=defaultEXTDIR:mine\nn1=*.txtEXTDIR:texts\\\nn2=DEFAULTEXTDIR:other\\\n",
         {"defaultEXTDIR:mine\\", "*.txtEXTDIR:texts\\", "DEFAULTEXTDIR:other\\"}, "<none>"},
        {"a default after other rules goes first, and nothing stored is lost",
         "[extensions]\nn0=*.txtEXTDIR:texts\\EXTCOM:echo hi\nn1=defaultEXTDIR:mine\\EXTOPT:1\n",
         {"defaultEXTDIR:mine\\EXTOPT:1", "*.txtEXTDIR:texts\\EXTCOM:echo hi"}, "<none>"},
        {"entries that are no rules are skipped, the rest read to the first gap",
         "[extensions]\nn0=defaultEXTDIR:mine\\\nn1=not a rule\nn2=  *.gif,*.jpg tail EXTDIR:\nn4=*.zipEXTDIR:x\n",
         {"defaultEXTDIR:mine\\", "not a rule", "*.gif,*.jpg tail EXTDIR:", "<hole>", "*.zipEXTDIR:x"},
         "<none>"},
        {"the settings folder as default folder is repaired", "[extensions]\nn0=defaultEXTDIR:\n",
         {"defaultEXTDIR:downloads\\"}, "<none>"},
        {"a missing default folder is repaired", "[extensions]\nn0=defaultEXTDIR:lost\\\n",
         {"defaultEXTDIR:downloads\\"}, "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that neither the file nor the loaded list carries over.
        DccRulesFolder f;
        f.dir("mine");
        f.settings(c.file);
        dcc_rules_load();
        std::vector<std::string> got = f.stored();
        // A gap ends the stored list as the loader reads it; the keys after it stay.
        if (c.stored.size() > 3 && c.stored[3] == "<hole>") {
            got.push_back("<hole>");
            got.push_back(f.key("extensions", "n4"));
        }
        EXPECT_EQ(c.stored, got);
        EXPECT_EQ(c.getdir, f.key("dirs", "getdir"));
        ASSERT_NE(nullptr, dcc_rules);
        // Position 0 means the text begins with the default rule's masks, so the default rule
        // heads the loaded list wherever the file had it.
        EXPECT_EQ(0u, std::string(dcc_rules->text).find("defaultEXTDIR:"));
    }
}

// The rule n1 loses its leading blanks, the word "tail" and the empty EXTAPP: part when loaded,
// and its empty folder becomes the full path of the settings folder. Saving turns that path back
// into an empty one, so the rule stays valid relative to the settings folder.
TEST(DccRulesLoad, MasksAreTheFirstWordAndAnEmptyFolderIsTheSettingsFolder)
{
    DccRulesFolder f;
    f.dir("mine");
    f.settings("[extensions]\nn0=defaultEXTDIR:mine\\\nn1=  *.gif,*.jpg tail EXTDIR:EXTAPP:EXTOPT:2\n");
    dcc_rules_load();
    EXPECT_EQ(std::vector<std::string>({"defaultEXTDIR:" + f.t.path("mine\\"),
                                        "*.gif,*.jpgEXTDIR:" + f.t.folder + "EXTOPT:2"}),
              dccrules_texts());
    // Saving writes the list back in the file's form.
    dcc_rules_save();
    EXPECT_EQ(std::vector<std::string>({"defaultEXTDIR:mine\\", "*.gif,*.jpgEXTDIR:EXTOPT:2"}), f.stored());
}

TEST(DccRuleFields, EachFieldEndsAtTheNextMarker)
{
    // The parts in order are masks, folder, program, command and options. Blanks before the masks
    // and the word "more" after them belong to no field.
    const char *rule = "  *.a,*.b more EXTDIR:C:\\x\\EXTAPP:C:\\p.exeEXTCOM:echo $1-EXTOPT:1";
    EXPECT_STREQ("*.a,*.b", dcc_rule_field(rule, DCC_RULE_MASKS));
    EXPECT_STREQ("C:\\x\\", dcc_rule_field(rule, DCC_RULE_FOLDER));
    EXPECT_STREQ("C:\\p.exe", dcc_rule_field(rule, DCC_RULE_PROGRAM));
    EXPECT_STREQ("echo $1-", dcc_rule_field(rule, DCC_RULE_COMMAND));
    EXPECT_STREQ("1", dcc_rule_field(rule, DCC_RULE_OPTIONS));
    // Without EXTDIR: no rule, every field empty; an empty part is absent.
    EXPECT_STREQ("", dcc_rule_field("*.aEXTCOM:echo", DCC_RULE_MASKS));
    EXPECT_STREQ("", dcc_rule_field("*.aEXTCOM:echo", DCC_RULE_COMMAND));
    // The empty program part ends at once at EXTCOM:, so the command isn't taken for a program,
    // and the command is still found behind it.
    EXPECT_STREQ("", dcc_rule_field("*.aEXTDIR:xEXTAPP:EXTCOM:c", DCC_RULE_PROGRAM));
    EXPECT_STREQ("c", dcc_rule_field("*.aEXTDIR:xEXTAPP:EXTCOM:c", DCC_RULE_COMMAND));
    EXPECT_STREQ("", dcc_rule_field("*.aEXTDIR:x", 5));
    // The whole word must match, in either case of letters: "defaults" is an ordinary mask.
    EXPECT_TRUE(dcc_rule_is_default("DeFault"));
    EXPECT_FALSE(dcc_rule_is_default("defaults"));
    EXPECT_FALSE(dcc_rule_is_default(""));
}

// Loads seven rules for the lookup tests. The default rule is last in the file but moves to index
// 0 on loading, which puts the *.txt rule at index 1 and the others behind it in file order.
struct DccRulesLookup : ::testing::Test {
    DccRulesFolder f;
    void SetUp() override
    {
        const std::string dl = f.dir("dl"), pics = f.dir("pics"), zips = f.dir("zips");
        const char *rules[] = {
            "*.txtEXTDIR:gone\\",  // its folder was deleted
            "*.jpg,*.gifEXTDIR:pics\\",
            "*.zipEXTDIR:zips\\EXTOPT:1",
            "*.logEXTDIR:dl\\EXTCOM:echo got $1-",
            "*.exeEXTDIR:dl\\EXTAPP:tools\\run it.exe",
            "*.nopEXTDIR:dl\\",
            "defaultEXTDIR:dl\\EXTCOM:echo default $1-EXTOPT:0",
        };
        std::string text = "[extensions]\n";
        // The count must match the number of rules above; a rule left out would never reach the
        // file.
        for (int i = 0; i < 7; i++)
            text += "n" + std::to_string(i) + "=" + rules[i] + "\n";
        f.settings(text);
        dcc_rules_load();
    }
    // The value of what chooses the answer: 0 gives the folder for the file, 1 the action to run
    // on it, and 2 the default folder whatever the file is called.
    std::string lookup(const char *name, int what, int *options = nullptr)
    {
        char out[BUF_LINE];
        dcc_rule_lookup(name, out, what, options);
        return out;
    }
};

TEST_F(DccRulesLookup, FoldersCommandsAndOptionsByFileName)
{
    const std::string dl = f.t.path("dl\\"), pics = f.t.path("pics\\"), zips = f.t.path("zips\\");
    struct Case {
        const char *name;
        int what;
        std::string want;
        int options;
    } cases[] = {
        {"A.JPG", 0, pics, 0},
        {"b.gif", 0, pics, 0},
        {"c.txt", 0, dl, 0},  // the rule's folder is gone: the default folder
        {"d.bin", 0, dl, 0},
        {"", 0, dl, 0},
        {"z.zip", 0, zips, 1},
        {"z.zip", 2, dl, 0},
        {"x.log", 1, "/echo got $1-", 0},
        {"y.EXE", 1, f.t.path("tools\\run it.exe"), 0},
        {"n.nop", 1, "", 0},  // a matching rule without an action runs nothing
        {"d.bin", 1, "/echo default $1-", 0},
    };
    for (const Case &c : cases) {
        // Starts at -1, a value no case expects, so a lookup that leaves the options unset fails
        // the test.
        int options = -1;
        EXPECT_EQ(c.want, lookup(c.name, c.what, &options)) << c.name << " " << c.what;
        EXPECT_EQ(c.options, options) << c.name << " " << c.what;
    }
    char path[BUF_PATH];
    dcc_rule_for_file("A.JPG", path);
    EXPECT_EQ(pics, path);
    // Reads the rule as loaded, so the deleted folder is still named here although a lookup would
    // pass over it. Seven rules have the indexes 0 to 6, and 7 is therefore answered with 0.
    ASSERT_EQ(1, dcc_rule_get_field(1, DCC_RULE_FOLDER, path));
    EXPECT_EQ(f.t.path("gone\\"), path);
    EXPECT_EQ(0, dcc_rule_get_field(7, DCC_RULE_FOLDER, path));
}

TEST_F(DccRulesLookup, TheDefaultFolderFitsAPathBufferAndWritesNothingPastIt)
{
    // The pickers' folder buffers are path-sized, with other settings right after them.
    struct {
        char folder[BUF_PATH];
        char after[BUF_LINE];
    } buffers;
    // Filled with 'x' so that even a single terminating zero written past the folder buffer shows
    // up. The comparison below goes by size, since this array has no terminator.
    std::memset(buffers.after, 'x', sizeof buffers.after);
    dcc_rule_default_folder(buffers.folder);
    EXPECT_EQ(f.t.path("dl\\"), buffers.folder);
    EXPECT_EQ(std::string(sizeof buffers.after, 'x'), std::string(buffers.after, sizeof buffers.after));
}

TEST_F(DccRulesLookup, AMissingDefaultFolderFallsBackToDownloadOrDownloads)
{
    // The folder disappears after the rules were loaded, so the lookup itself has to find a
    // substitute. For c.txt this takes two steps: the rule's own folder is gone, then the default
    // one is too.
    std::filesystem::remove_all(f.t.native("dl"));
    EXPECT_EQ(f.t.path("downloads\\"), lookup("d.bin", 0));
    EXPECT_EQ(f.t.path("downloads\\"), lookup("c.txt", 0));
    f.dir("download");
    EXPECT_EQ(f.t.path("download\\"), lookup("", 0));
}

// The result is 1 when a subfolder for the nick is used and 0 when the rule's folder is used as it
// is; the path is written in both cases. Only the *.zip rule has the option set. In "d|v x" the
// bar becomes "_" and the text from the blank on is dropped, giving "d_v".
TEST_F(DccRulesLookup, ThePerNickOptionMakesASubfolderForTheSender)
{
    char out[BUF_PATH];
    ASSERT_EQ(1, dcc_rule_target_folder("z.zip", "dave", out));
    EXPECT_EQ(f.t.path("zips\\dave\\"), out);
    EXPECT_TRUE(std::filesystem::is_directory(f.t.native("zips/dave")));
    // The nick is cleaned as the DCC server cleans it; an unusable one leaves the folder.
    ASSERT_EQ(1, dcc_rule_target_folder("z.zip", "d|v x", out));
    EXPECT_EQ(f.t.path("zips\\d_v\\"), out);
    EXPECT_EQ(0, dcc_rule_target_folder("z.zip", "", out));
    EXPECT_EQ(f.t.path("zips\\"), out);
    EXPECT_EQ(0, dcc_rule_target_folder("A.JPG", "dave", out));
    EXPECT_EQ(f.t.path("pics\\"), out);
}

// What the shell was asked to start.
std::vector<std::string> &dccrules_started()
{
    static std::vector<std::string> v;
    return v;
}
// By the Windows convention a shell result above 32 means success, so 33 is the smallest good
// answer. The fixture doesn't reset it; a test that depends on the answer sets it first.
intptr_t dccrules_shell_answer = 33;
const ShellSeam dccrules_shell = {
    [](const char *verb, const char *file, const char *params, const char *folder) -> intptr_t {
        // Records a call as verb|file|params|folder. A null verb is written as "-", because a
        // string can't be built from a null pointer.
        dccrules_started().push_back(std::string(verb ? verb : "-") + "|" + file + "|" + params + "|" + folder);
        return dccrules_shell_answer;
    },
    nullptr, nullptr};

struct DccRulesRun : EngineTest {
    // A pointer, because the folder has to be made after the engine's SetUp and removed before its
    // TearDown; a plain member would be built before SetUp runs.
    DccRulesFolder *f = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        f = new DccRulesFolder;
        f->dir("dl");
        f->settings("[extensions]\nn0=defaultEXTDIR:dl\\\nn1=*.logEXTDIR:dl\\EXTCOM:hadd -m dccrules got $1-\n"
                    "n2=*.exeEXTDIR:dl\\EXTAPP:tools\\run it.exe\nn3=*.barEXTDIR:dl\\EXTCOM:echo\n");
        dcc_rules_load();
        dccrules_started().clear();
        shell_set_seam(&dccrules_shell);
    }
    void TearDown() override
    {
        // The seam is global, so it is taken out before anything else, and later tests don't reach
        // this recorder.
        shell_set_seam(nullptr);
        delete f;
        EngineTest::TearDown();
    }
};

TEST_F(DccRulesRun, AProgramGetsThePathAsOneQuotedArgument)
{
    const std::string path = f->t.path("dl\\my file.exe");
    char failed[BUF_PATH] = "";
    dccrules_shell_answer = 33;
    EXPECT_EQ(1, dcc_rule_run_after_get(conn->status_window, conn, path.c_str(), failed));
    ASSERT_EQ(1u, dccrules_started().size());
    // The blank in the program's path needs no quotes, as the program is passed apart from its
    // parameters. The file's path is quoted so that "my file.exe" stays one argument. The program
    // starts in the settings folder.
    EXPECT_EQ("open|" + f->t.path("tools\\run it.exe") + "|\"" + path + "\"|" + f->t.folder, dccrules_started()[0]);
    // A shell answer of 32 or less: the program is named for the caller's message.
    dccrules_shell_answer = 2;
    EXPECT_EQ(-1, dcc_rule_run_after_get(conn->status_window, conn, path.c_str(), failed));
    EXPECT_EQ(f->t.path("tools\\run it.exe"), failed);
    // No rule action: nothing runs.
    EXPECT_EQ(0, dcc_rule_run_after_get(conn->status_window, conn, f->t.path("dl\\a.bin").c_str(), failed));
    // Two calls in all, the good one and the refused one; a.bin falls to the default rule, which
    // has no action here.
    EXPECT_EQ(2u, dccrules_started().size());
}

TEST_F(DccRulesRun, ACommandGetsThePathAsItsParametersNeverEvaluated)
{
    // A file name that would be script if the command evaluated it.
    const std::string path = f->t.path("dl\\$me | hadd -m dccrules injected yes | x.log");
    EXPECT_EQ(1, dcc_rule_run_after_get(conn->status_window, conn, path.c_str(), nullptr));
    ScriptHashTable *t = htable_find("dccrules");
    ASSERT_NE(nullptr, t);
    const char *got = (const char *)hash_find("got", nullptr, &t->table);
    ASSERT_NE(nullptr, got);
    // The whole path must arrive, with its blanks, bars and "$me" unchanged. Had a bar ended the
    // command, the value would stop early and the "injected" item checked next would exist.
    EXPECT_EQ(path, got);
    EXPECT_EQ(nullptr, hash_find("injected", nullptr, &t->table));
    // The value read above belongs to the table, so it must not be used after this.
    htable_free_all();
    // A command stored without its "/" runs as a command all the same.
    char action[BUF_LINE];
    dcc_rule_lookup("x.bar", action, 1, nullptr);
    EXPECT_STREQ("/echo", action);
    // Commands run inside the engine and never reach the shell.
    EXPECT_TRUE(dccrules_started().empty());
}

}  // namespace
