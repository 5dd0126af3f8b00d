// Per-window speech states: the [speak] key each kind of window uses, states written and
// read back, and which windows speak under the global switch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../core/ini_temp.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "media/services.h"
#include "media/speechtext.h"
#include "support/fake_window.h"

namespace {

// Points the program's main settings file at a temporary quib.ini for each test. The enable switch
// is saved by its member initialiser, which runs before SetUp and before the test body can change
// it.
struct SpeakState : ::testing::Test {
    IniTemp t{"speak"};
    char saved_main[BUF_PATH];
    int saved_enable = agent_settings.enable;
    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
    }
    void TearDown() override
    {
        // Dropped while the temporary file is still the main file, so that the next test does not
        // meet values cached from this one.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        agent_settings.enable = saved_enable;
        // The loop ends only because win_free_record takes the record off win_list.
        while (win_list)
            win_free_record(win_list);
    }
    // Written keys can still sit in the ini cache, so they are flushed before the file is read
    // from disk.
    std::string file()
    {
        ini_flush(settings_main_file);
        return t.read("quib.ini");
    }
};

}  // namespace

TEST_F(SpeakState, EachWindowKindHasItsKey)
{
    // Chat and Fserve windows (subtypes 3 and 4) use the nick after the first word, so "Chat bob"
    // and a query with bob share the key "bob". A bare "Chat" has no nick and so no key. Subtype 2
    // has a fixed key whatever its title.
    struct Case {
        const char *name;
        int kind, subtype;
        const char *key;
    } cases[] = {
        {"#help", WIN_KIND_CHANNEL, 0, "#help"},
        {"bob", WIN_KIND_QUERY, 1, "bob"},
        {"Message Window", WIN_KIND_QUERY, 2, "omessage"},
        {"Chat bob", WIN_KIND_QUERY, 3, "bob"},
        {"Fserve carl", WIN_KIND_QUERY, 4, "carl"},
        {"Chat", WIN_KIND_QUERY, 3, ""},
        {"Status Window", WIN_KIND_STATUS, 0, ""},
        {"@custom", WIN_KIND_CUSTOM, 0, ""},
    };
    for (const Case &c : cases) {
        Window *w = fake_window_record(c.name, c.kind, c.subtype, nullptr);
        char key[BUF_NAME];
        EXPECT_EQ(agent_speak_key(w, key, sizeof key), c.key[0] != 0) << c.name;
        // The buffer is uninitialised before the call, so this also requires an empty string to be
        // written when there is no key.
        EXPECT_STREQ(key, c.key) << c.name;
    }
}

TEST_F(SpeakState, StatesAreWrittenReadBackAndDefaultDeletesTheKey)
{
    Window *help = fake_window_record("#help", WIN_KIND_CHANNEL, 0, nullptr);
    Window *msg = fake_window_record("Message Window", WIN_KIND_QUERY, 2, nullptr);
    Window *chat = fake_window_record("Chat bob", WIN_KIND_QUERY, 3, nullptr);
    Window *status = fake_window_record("Status Window", WIN_KIND_STATUS, 0, nullptr);
    EXPECT_EQ(agent_store_window_speak(help, 1), 1);
    EXPECT_EQ(agent_store_window_speak(msg, 0), 0);
    EXPECT_EQ(agent_store_window_speak(chat, 1), 1);
    EXPECT_EQ(agent_store_window_speak(status, 1), 1);  // kept in the window only
    EXPECT_EQ(status->speakOption, 1);
    EXPECT_EQ(file(), "[speak]\r\n#help=on\r\nomessage=off\r\nbob=on\r\n");
    EXPECT_EQ(agent_get_window_speak(help), 1);
    EXPECT_EQ(agent_get_window_speak(msg), 0);
    EXPECT_EQ(agent_get_window_speak(chat), 1);
    // The state is looked up by key and not taken from speakOption, which is 1 here. A window
    // without a key answers 0, while a channel whose key is absent answers 2, the default.
    EXPECT_EQ(agent_get_window_speak(status), 0);

    // A state out of range counts as 2, the default, which is stored by deleting the key: #help is
    // gone from the file below.
    EXPECT_EQ(agent_store_window_speak(help, 7), 2);
    EXPECT_EQ(help->speakOption, 2);
    EXPECT_EQ(agent_get_window_speak(help), 2);
    EXPECT_EQ(file(), "[speak]\r\nomessage=off\r\nbob=on\r\n");

    // Values are read case-insensitively; anything else is the default.
    ini_write("speak", "#help", "OFF", settings_main_file);
    EXPECT_EQ(agent_get_window_speak(help), 0);
    ini_write("speak", "#help", "maybe", settings_main_file);
    EXPECT_EQ(agent_get_window_speak(help), 2);
}

TEST_F(SpeakState, DefaultStateFollowsTheGlobalSwitch)
{
    Window *w = fake_window_record("#help", WIN_KIND_CHANNEL, 0, nullptr);
    // State 2 follows the switch, 1 speaks even when it is off, and 0 is silent even when it is
    // on.
    struct Case {
        int state, enable, speaks;
    } cases[] = {
        {2, 1, 1}, {2, 0, 0}, {1, 0, 1}, {0, 1, 0},
    };
    for (const Case &c : cases) {
        w->speakOption = c.state;
        agent_settings.enable = c.enable;
        EXPECT_EQ(speech_enabled_for_window(w), c.speaks) << c.state << " " << c.enable;
    }
    // No window, or a record that is gone, asks the global switch.
    w->speakOption = 0;
    agent_settings.enable = 1;
    EXPECT_EQ(speech_enabled_for_window(nullptr), 1);
    win_free_record(w);
    // The pointer dangles here and serves only as a value to look for, never to read through.
    EXPECT_EQ(speech_enabled_for_window(w), 1);
    agent_settings.enable = 0;
    EXPECT_EQ(speech_enabled_for_window(w), 0);
}

TEST_F(SpeakState, TheProgramsSettingsRoundTripThroughTheMainFile)
{
    AgentSettings saved = agent_settings;
    TextLine *saved_lexicon = agent_lexicon;
    // Set aside before loading, so that neither the load nor the list_free calls below touch the
    // list that was there before.
    agent_lexicon = nullptr;
    // Written in the form the program writes: loading and saving again changes no byte.
    const std::string canonical =
        "[agent]\r\nenable=1\r\nchar=merlin.acs\r\nlang=0x0407\r\noptions=1,0,1,55,1\r\n"
        "speech=200,70,80,0,190,12,40,1,0,1,1,40,0\r\nchannel=1,0,1,1,1,1,1,1,0\r\nprivate=1,1,0,1\r\n"
        "other=1,1,0,1,1,1,1,1\r\npos=300,40\r\n[lexicon]\r\nn0=brb,be right back\r\nn1=lol,\r\n";
    t.write("quib.ini", canonical);
    // The file was written behind the cache's back, so the cache must go before the settings are
    // loaded.
    ini_cache_drop_all();
    agent_load_settings();
    EXPECT_EQ(agent_settings.enable, 1);
    EXPECT_EQ(agent_settings.lang, 0x0407);
    EXPECT_EQ(agent_settings.options[AGENT_OPT_SIZE], 55);
    EXPECT_EQ(agent_settings.speech[SPEECH_MAX_QUEUED], 40);
    ASSERT_TRUE(agent_lexicon && agent_lexicon->next);
    // An entry with nothing after its comma is kept, comma included.
    EXPECT_STREQ(agent_lexicon->next->text, "lol,");
    agent_save_settings();
    EXPECT_EQ(file(), canonical);

    // A bad language falls back to the system's; the cleared switch and a shorter lexicon
    // are written back, the lexicon's old keys deleted.
    ini_write("agent", "lang", "zz", settings_main_file);
    agent_load_settings();
    EXPECT_EQ(agent_settings.lang, agent_system_lang());
    agent_settings.enable = 0;
    list_free(&agent_lexicon);
    agent_lexicon = list_append(nullptr, "afk,away", 0);
    agent_save_settings();
    const std::string after = file();
    // The language depends on the machine, so this part looks for single lines and does not
    // compare the whole file.
    EXPECT_NE(after.find("enable=0\r\n"), std::string::npos);
    char lang[32];
    std::snprintf(lang, sizeof lang, "lang=0x%04x\r\n", agent_system_lang());
    EXPECT_NE(after.find(lang), std::string::npos);
    EXPECT_NE(after.find("[lexicon]\r\nn0=afk,away\r\n"), std::string::npos);
    EXPECT_EQ(after.find("n1="), std::string::npos);
    list_free(&agent_lexicon);
    agent_lexicon = saved_lexicon;
    // TearDown puts back only the enable switch, so the rest of the settings is restored here.
    agent_settings = saved;
}
