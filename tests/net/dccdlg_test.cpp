// What the DCC prompts decide apart from their windows: the recent nicks an OK leaves, the
// text a file offer is accepted with (and the texts it refuses without touching the get),
// what the existing-file question shows, and the warning switches written to the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "net/dccchat.h"
#include "net/dccdlg.h"
#include "net/dccrules.h"
#include "net/services.h"

namespace {

struct DccDialogLogic : ::testing::Test {
    IniTemp temp{"dccdlglogic"};
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];
    TextLine *saved_rules = nullptr;
    DccGet *get = nullptr;

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        std::filesystem::create_directories(temp.native("in"));
        saved_rules = dcc_rules;
        dcc_rules = nullptr;
        dcc_rules = list_append(dcc_rules, ("defaultEXTDIR:" + temp.path("in\\")).c_str(), 0);
        list_free(&dcc_nicks);
        get = dcc_get_create();
        buf_copy(get->nick, "dave");
        buf_copy(get->address, "~dave@127.0.0.1");
        buf_copy(get->file, "offered.txt");
        buf_copy(get->folder, "unchanged\\");
    }
    void TearDown() override
    {
        dcc_records_free_all();
        list_free(&dcc_nicks);
        list_free(&dcc_rules);
        dcc_rules = saved_rules;
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        settings_warn_dcc = settings_warn_fserve = 1;
    }
    std::string key(const char *section, const char *name)
    {
        ini_cache_drop_all();
        char text[BUF_LINE] = "";
        ini_read(section, name, "", text, sizeof text, settings_main_file);
        return text;
    }
};

TEST_F(DccDialogLogic, NickListTakesTheEntriesWithTheEnteredNickFirst)
{
    const struct {
        const char *edit;
        int answer;
        const char *nick, *saved;
    } cases[] = {
        {"  Bob  ", 1, "Bob", "Bob amy cat"},  // an equal entry further down goes
        {"dan", 1, "dan", "dan amy bob cat"},
        {"", 0, "", "amy bob cat"},
        {"    ", 0, "", "amy bob cat"},
    };
    for (const auto &c : cases) {
        TextLine *entries = nullptr;
        for (const char *n : {"amy", "bob", "cat"})
            entries = list_append(entries, n, 0);
        char nick[BUF_NAME] = "x";
        EXPECT_EQ(c.answer, dcc_nick_dialog_commit(entries, c.edit, nick)) << c.edit;
        EXPECT_STREQ(c.nick, nick);
        std::string saved;
        for (int i = 0; i < 5; i++) {
            std::string v = key("dccnicks", ("n" + std::to_string(i)).c_str());
            if (!v.empty())
                saved += (saved.empty() ? "" : " ") + v;
        }
        EXPECT_EQ(c.saved, saved) << c.edit;
    }
}

TEST_F(DccDialogLogic, AcceptRefusesTextsWithoutANameOrAnExistingAbsoluteFolder)
{
    const std::string long_path = temp.folder + std::string(2000, 'a') + "\\x.txt";
    const std::string refused[] = {
        "",
        "     ",
        temp.path("in\\"),              // a folder without a name
        "C:",                           // a drive without a name
        temp.path("missing\\x.txt"),    // no such folder
        "relative\\x.txt",              // not from a drive on
        long_path,                      // longer than a path
    };
    for (const std::string &text : refused) {
        EXPECT_EQ(0, dcc_get_dialog_accept(get, text.c_str())) << text;
        EXPECT_STREQ("offered.txt", get->file) << text;
        EXPECT_STREQ("unchanged\\", get->folder) << text;
    }
}

#ifdef _WIN32
// Folders from a drive on exist only on the Windows side.
TEST_F(DccDialogLogic, AcceptTakesTheNameAndTheGivenOrTheRulesFolder)
{
    const std::string in = temp.path("in\\");
    const struct {
        std::string text, file, folder;
    } cases[] = {
        {in + "a.txt", "a.txt", in},
        {"  b.txt  ", "b.txt", in},  // the rule's folder
        {temp.folder + "in/c.txt", "c.txt", in},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1, dcc_get_dialog_accept(get, c.text.c_str())) << c.text;
        EXPECT_EQ(c.file, get->file);
        EXPECT_EQ(c.folder, get->folder);
        EXPECT_EQ(0, get->folder_chosen);
    }
}
#endif

TEST_F(DccDialogLogic, ExistingFileShowsItsSizeAndTheOfferedOneWhenKnown)
{
    temp.write("song.mp3", std::string(900, 'x'));
    DccExistsView view;
    get->size = -1;
    EXPECT_EQ(1, dcc_get_exists_view(get, temp.path("song.mp3").c_str(), &view));
    EXPECT_EQ(900, view.existing);
    EXPECT_STREQ("900 B", view.size);
    EXPECT_STREQ("song.mp3", view.name);
    EXPECT_STREQ("dave (~dave@127.0.0.1)", view.who);
    get->size = 3000;
    EXPECT_EQ(1, dcc_get_exists_view(get, temp.path("song.mp3").c_str(), &view));
    EXPECT_STREQ("900 B (of 2.93 KB)", view.size);
    // Nothing to read: no size, no resume.
    EXPECT_EQ(0, dcc_get_exists_view(get, temp.path("none.mp3").c_str(), &view));
    EXPECT_EQ(0, view.readable);
    EXPECT_EQ(0, view.existing);
    // An overwrite that was cut left its partial file beside it: a resume continues that.
    temp.write("song.mp3.part", std::string(2000, 'y'));
    EXPECT_EQ(1, dcc_get_exists_view(get, temp.path("song.mp3").c_str(), &view));
    EXPECT_EQ(2000, view.existing);
}

TEST_F(DccDialogLogic, WarningSwitchesAreWrittenOnOrOff)
{
    EXPECT_EQ(1, dcc_warn_store("fserve", 0));
    EXPECT_EQ(1, dcc_warn_store("dcc", 0));
    EXPECT_EQ("off", key("warn", "fserve"));
    EXPECT_EQ("off", key("warn", "dcc"));
    EXPECT_EQ(0, settings_warn_fserve);
    EXPECT_EQ(0, settings_warn_dcc);
    EXPECT_EQ(1, dcc_warn_store("dcc", 1));
    EXPECT_EQ("on", key("warn", "dcc"));
    EXPECT_EQ(1, settings_warn_dcc);
    // An unknown switch is neither kept nor written.
    EXPECT_EQ(0, dcc_warn_store("link", 0));
    EXPECT_EQ("", key("warn", "link"));
}

}  // namespace
