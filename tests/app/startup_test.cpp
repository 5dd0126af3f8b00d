/*
 * Runs the settings loader on files written to a temporary folder, then checks the globals it
 * filled, the calls it made and what the savers write back. SettingsRun points the global folder,
 * main file and connection list at its own copies and restores them when it goes, so it has to
 * exist before a test writes an ini file or loads. The usual path is to write quib.ini, call
 * startup_load_settings(), look at the globals, save, and read the result through key(). Globals
 * that SettingsRun does not restore are put back by the tests that change them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/conn_settings.h"
#include "irc/services.h"
#include "app/clicks.h"
#include "app/startup.h"
#include "app/startup_scripts.h"

namespace fs = std::filesystem;

namespace {

// A settings folder in a temporary folder, a first connection, and everything put back.
struct SettingsRun {
    // As a member the temporary folder is removed after the destructor body has run, so the script
    // files and the ini cache are released while it still exists.
    IniTemp t{"set"};
    ServerConnection first{};
    ServerConnection *saved_conns;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    // The old paths are copied out before being overwritten. The call and step records are emptied
    // last, so they hold just what the test itself causes.
    SettingsRun()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        saved_conns = conn_list;
        conn_list = &first;
        settings_cmdline_nick = 0;
        options_reset_defaults();
        trace_calls_clear();
        app_steps_clear();
    }
    ~SettingsRun()
    {
        startup_scripts_free();
        // Cached ini contents belong to the temporary folder and must not be carried into the next
        // test.
        ini_cache_drop_all();
        conn_list = saved_conns;
        settings_cmdline_nick = 0;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        options_reset_defaults();
        buf_copy(settings_default_port, "6667");
    }
    std::string key(const char *section, const char *k, const std::string &file = "quib.ini")
    {
        char out[BUF_LINE];
        ini_read(section, k, "<none>", out, sizeof out, t.path(file).c_str());
        return out;
    }
    void save_all()
    {
        settings_save_user(0, &first);
        settings_save_dirs();
        settings_save_text();
        settings_save_options();
        settings_save_local(&first);
        control_ini_save(0);
        ini_flush_all();
    }
};

std::vector<std::string> settings_texts(const TextLine *list)
{
    std::vector<std::string> v;
    for (; list; list = list->next)
        v.push_back(list->text);
    return v;
}

}  // namespace

// With no quib.ini to read, the values saved afterwards are the built-in defaults, so the table
// pins both the defaults and the form in which they are written. Folders inside the settings
// folder are stored relative to it, as in "logs\".
TEST(SettingsLoad, FirstStartOnAnEmptyFolderThenEverySaver)
{
    SettingsRun r;
    startup_load_settings();
    r.save_all();
    for (const char *folder : {"logs", "sounds", "channels"})
        EXPECT_TRUE(fs::is_directory(r.t.native(folder))) << folder;

    struct Case {
        const char *section, *key, *want;
    } cases[] = {
        {"text", "defport", "6667"},
        {"text", "commandchar", "/"},
        {"text", "linesep", "-"},
        {"text", "timestamp", "[HH:nn]"},
        {"text", "logstamp", "[HH:nn]"},
        {"text", "accept", "*.jpg,*.gif,*.png,*.bmp,*.txt,*.log,*.wav,*.mid,*.mp3,*.wma,*.ogg,*.zip"},
        {"text", "ignore", "*.exe,*.com,*.bat,*.dll,*.ini,*.qbs,*.vbs,*.js,*.pif,*.scr,*.lnk,*.pl,*.shs,*.htm,*.html,*.wmf"},
        {"files", "servers", "servers.ini"},
        {"files", "urls", "urls.ini"},
        {"files", "addrbk", "addrbk.ini"},
        {"dirs", "logdir", "logs\\"},
        {"dirs", "waves", "sounds\\"},
        {"dirs", "oggs", "sounds\\"},
        {"dirs", "chans", "<none>"},  // read only
        {"options", "n3", "5000,1,0,0,1,0,1,1,0,1,0,1,0,0,1,1,1,1,1,1,0,0,0,0,1,0,0,0,0,0,1,3,180,0,0,1,0"},
        {"options", "n8", "1,2,1,168,1,1,1,2,0,0,1,1,0,0,1,1,1,0,0,0,0,0,168,1,0,1"},
        {"about", "version", settings_version_text},
        {"local", "longip", "<none>"},  // no local address known
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.key(c.section, c.key), c.want) << "[" << c.section << "] " << c.key;
    // The savers must write each options vector, from n0 up to the last, even when nothing was
    // changed.
    for (int v = 0; v < OPT_VECTOR_COUNT; v++)
        EXPECT_NE(r.key("options", ("n" + std::to_string(v)).c_str()), "<none>") << v;
}

// Checks the order in two ways. The call record is compared only for the loaders that show up in
// it, while the step record must contain the complete list.
TEST(SettingsLoad, LoadersRunInTheirFixedOrder)
{
    SettingsRun r;
    // Built loaders join the record of calls to show their place.
    styles_read_observer = [] { trace_call("styles_read_settings"); };
    startup_load_settings();
    styles_read_observer = nullptr;
    const std::vector<std::string> order = {
        "net_ports_load",           "encoding_read_settings", "colour_load_all",
        "notify_load",              "notify_load_sounds",      "identd_settings_load",   "win_load_default_events",
        "clicks_load",              "dcc_nick_history_load",   "sound_read_settings",    "chanlist_load_settings",
        "proxy_settings_load",      "perform_load",            "dragdrop_read_settings", "dcc_rules_load",
        "dcc_server_settings_load", "highlight_load",          "marker_load_settings",   "cnick_load_all",
        "agent_load_settings",      "dcc_trusted_load",        "styles_read_settings",   "order_read_settings",
        "win_import_layers_setting", "tips_load_options",      "conn_copy_identity",     "servers_pick_random",
        "chanlist_sync_filters",    "alias_load_all_files",    "popup_load_all_files",   "remote_load_startup_files",
    };
    // Loaders already built no longer show in the record; the rest keep this order. A new
    // settings folder gets its script files moved into "scripts" and loaded again from there,
    // so the script loaders' first calls count.
    std::vector<std::string> seen;
    // Keeps the first call of each listed loader and skips the rest, so a second round of script
    // loading does not disturb the order.
    for (const std::string &call : trace_calls())
        if (std::find(order.begin(), order.end(), call) != order.end() &&
            std::find(seen.begin(), seen.end(), call) == seen.end())
            seen.push_back(call);
    std::vector<std::string> expected;
    // The expected list is reduced to the loaders that were called. A loader missing from the
    // record is therefore not an error here; only a wrong relative order is.
    for (const std::string &name : order)
        if (trace_was_called(name.c_str()))
            expected.push_back(name);
    EXPECT_EQ(seen, expected);
    // The features' loaders, built or not, note themselves as steps: all of them, in order.
    const std::vector<std::string> loaders = {
        "encoding_read_settings", "colour_load_all",         "notify_load",          "notify_load_sounds",
        "options_load_vectors",   "identd_settings_load",    "win_load_default_events", "clicks_load",
        "dcc_nick_history_load",  "sound_read_settings",     "chanlist_load_settings", "proxy_settings_load",
        "perform_load",           "dragdrop_read_settings",  "dcc_rules_load",       "dcc_server_settings_load",
        "highlight_load",         "marker_load_settings",    "cnick_load_all",       "control_ini_load",
        "agent_load_settings",    "dcc_trusted_load",        "styles_read_settings", "order_read_settings",
        "win_import_layers_setting", "tips_load_options",
    };
    std::vector<std::string> steps;
    // Steps are plain C strings, but the lists hold std::string, so the searches compare contents
    // and not addresses.
    for (const char *step : app_steps())
        if (std::find(loaders.begin(), loaders.end(), step) != loaders.end() &&
            std::find(steps.begin(), steps.end(), step) == steps.end())
            steps.push_back(step);
    EXPECT_EQ(steps, loaders);
}

TEST(SettingsLoad, TextValuesAndTheirConversions)
{
    // The value column holds the addresses of the settings buffers, not their present text. The
    // table can thus be built once, and each load fills the buffers before they are compared.
    struct Case {
        const char *file_text;
        const char *value;
        const char *want;
    } cases[] = {
        {"defport=0", settings_default_port, "6667"},
        {"defport=abc", settings_default_port, "6667"},
        {"defport=7000", settings_default_port, "7000"},
        {"linesep=none", settings_line_separator, ""},
        {"linesep=space", settings_line_separator, " "},
        {"timestamp=  [HH:nn]   x  ", settings_timestamp_format, "[HH:nn] x"},
        {"timestamp=<HH>\r\nlogstamp=", settings_logstamp_format, "<HH>"},
        {"commandchar=", settings_command_char, "/"},
    };
    for (const Case &c : cases) {
        // A fresh run for each case resets the options and gives it an empty folder, so no value
        // is left over from the case before.
        SettingsRun r;
        r.t.write("quib.ini", std::string("[text]\r\n") + c.file_text + "\r\n");
        startup_load_settings();
        EXPECT_STREQ(c.value, c.want) << c.file_text;
    }
    // Separator words survive a save.
    for (const char *word : {"none", "space"}) {
        SettingsRun r;
        r.t.write("quib.ini", std::string("[text]\r\nlinesep=") + word + "\r\n");
        startup_load_settings();
        // In memory the separator is "" or " ", so the saver has to turn it back into the word
        // "none" or "space".
        settings_save_text();
        EXPECT_EQ(r.key("text", "linesep"), word);
    }
}

// A command without a key in the file, here the one for channels, has its default after loading.
TEST(SettingsLoad, DoubleClickCommandsAreReadWithTheSettings)
{
    SettingsRun r;
    r.t.write("quib.ini", "[clicks]\r\nstatus=/motd\r\n");
    startup_load_settings();
    EXPECT_STREQ(clicks_status, "/motd");
    EXPECT_STREQ(clicks_channel, "/channel");
}

TEST(SettingsLoad, FastTextSwitchComesFromTheOptionsAndIsWrittenBackOff)
{
    // The switch is the 14th field of n5, after thirteen zeros. Values other than 0 count as on,
    // so 7 gives 1. Saving writes 0 whatever the switch is now.
    for (const char *value : {"1", "7", "0"}) {
        SettingsRun r;
        fast_text = 0;
        r.t.write("quib.ini", std::string("[options]\r\nn5=0,0,0,0,0,0,0,0,0,0,0,0,0,") + value + "\r\n");
        startup_load_settings();
        EXPECT_EQ(fast_text, value[0] != '0' ? 1 : 0) << value;
        settings_save_options();
        ini_flush_all();
        std::string n5 = r.key("options", "n5");
        size_t at = 0;
        // Each step moves past one comma, so after thirteen of them the position is the start of
        // the 14th field. Comparing two characters with "0," also makes sure that the field is
        // exactly 0.
        for (int field = 0; field < 13 && at != std::string::npos; field++)
            at = n5.find(',', at) + 1;
        EXPECT_EQ(n5.substr(at, 2), "0,") << n5;
        fast_text = 0;
    }
}

// Loading alone moves the old entries: no saver is called here. The file server warning goes to
// [warn], the whole [quiblink] section disappears, and the autoop and ignore lists move to
// control.ini, where autoop becomes [op]. The voice list already stored there must survive that
// rewrite.
TEST(SettingsLoad, Migrations)
{
    SettingsRun r;
    r.t.write("quib.ini",
              "[fileserver]\r\nwarning=off\r\n\r\n"
              "[autoop]\r\nn0=*!*@a.com,#x\r\nn1=*!*@b.com\r\n\r\n"
              "[ignore]\r\nn0=bad!*@*\r\n\r\n"
              "[quiblink]\r\nexe=old.exe\r\nother=1\r\n\r\n"
              "[options]\r\nn5=1,1,1,1,1,1,1,1,1,1,6697\r\n");
    r.t.write("control.ini", "[voice]\r\nn0=v!*@*\r\n");
    startup_load_settings();
    EXPECT_EQ(settings_warn_fserve, 0);
    EXPECT_EQ(r.key("warn", "fserve"), "off");
    EXPECT_EQ(r.key("fileserver", "warning"), "<none>");
    EXPECT_EQ(r.key("quiblink", "other"), "<none>");
    // The port is the eleventh field of n5, behind ten ones.
    EXPECT_STREQ(settings_default_port, "6697");  // an old port in the options vector
    EXPECT_EQ(settings_texts(aop_list), (std::vector<std::string>{"*!*@a.com,#x", "*!*@b.com"}));
    EXPECT_EQ(settings_texts(ignore_list), (std::vector<std::string>{"bad!*@*"}));
    EXPECT_EQ(settings_texts(avoice_list), (std::vector<std::string>{"v!*@*"}));
    EXPECT_EQ(r.key("autoop", "n0"), "<none>");
    EXPECT_EQ(r.key("ignore", "n0"), "<none>");
    EXPECT_EQ(r.key("op", "n1", "control.ini"), "*!*@b.com");
    EXPECT_EQ(r.key("ignore", "n0", "control.ini"), "bad!*@*");
    EXPECT_EQ(r.key("voice", "n0", "control.ini"), "v!*@*");
}

TEST(SettingsLoad, OldListStaysWhenControlIniCannotBeWritten)
{
    SettingsRun r;
    r.t.write("quib.ini", "[autoop]\r\nn0=*!*@a.com\r\n");
    // A folder of that name makes writing the file fail. The old section may be deleted only after
    // the list is stored in its new place, or the entries would be lost; the list in memory is
    // filled all the same.
    fs::create_directories(r.t.native("control.ini"));  // a folder where the file should be
    startup_load_settings();
    EXPECT_EQ(settings_texts(aop_list), (std::vector<std::string>{"*!*@a.com"}));
    EXPECT_EQ(r.key("autoop", "n0"), "*!*@a.com");
}

TEST(SettingsLoad, NickFromTheCommandLineIsNotOverwritten)
{
    SettingsRun r;
    r.t.write("quib.ini", "[quib]\r\nnick=filenick\r\nanick=filealt\r\nuser=u\r\n");
    // The nick and the flag are set before loading, as the command line would. The flag holds back
    // the alternative nick from the file too, which stays empty, while the user value is still
    // read.
    buf_copy(r.first.saved_nick, "cmdnick");
    settings_cmdline_nick = 1;
    startup_load_settings();
    EXPECT_STREQ(r.first.saved_nick, "cmdnick");
    EXPECT_STREQ(r.first.saved_alt_nick, "");
    EXPECT_STREQ(r.first.saved_full_name, "u");
}

// A missing folder has its own fallback by setting: logs go to "logs\" in the settings folder,
// while sent files use the settings folder itself. An existing relative folder such as "snd"
// becomes a full path with a closing backslash.
TEST(SettingsLoad, MissingFolderFallsBackForThisRunAndKeepsTheStoredText)
{
    SettingsRun r;
    r.t.write("quib.ini", "[dirs]\r\nlogdir=Q:\\gone\\logs\\\r\nsenddir=nowhere\r\nwaves=snd\r\n");
    fs::create_directories(r.t.native("snd"));
    startup_load_settings();
    EXPECT_EQ(std::string(settings_dir_logs), r.t.path("logs\\"));
    EXPECT_EQ(std::string(settings_dir_send), r.t.folder);
    EXPECT_EQ(std::string(settings_dir_waves), r.t.path("snd\\"));
    EXPECT_EQ(std::string(settings_dir_midis), r.t.path("snd\\"));  // empty: the waves folder
    // Saving must write the text from the file, not the fallback, so a drive that is absent for
    // one run does not lose its setting. Folders that were found are written in their cleaned
    // form, "snd\".
    settings_save_dirs();
    EXPECT_EQ(r.key("dirs", "logdir"), "Q:\\gone\\logs\\");
    EXPECT_EQ(r.key("dirs", "senddir"), "nowhere");
    EXPECT_EQ(r.key("dirs", "waves"), "snd\\");
    // A folder the user chooses replaces the stored text.
    buf_copy(settings_dir_logs, r.t.path("snd\\").c_str());
    settings_save_dirs();
    EXPECT_EQ(r.key("dirs", "logdir"), "snd\\");
}

TEST(SettingsSave, ServerEntryAndLocalAddress)
{
    struct Case {
        const char *password, *group, *want;
    } cases[] = {
        {"", "", "NetSERVER:irc.x.net:6667"},
        {"pw", "", "NetSERVER:irc.x.net:6667:pw"},
        {"", "Grp", "NetSERVER:irc.x.net:6667GROUP:Grp"},
        {"pw", "Grp", "NetSERVER:irc.x.net:6667:pwGROUP:Grp"},
    };
    // Password and group are left out together with their markers, ":" and "GROUP:", when empty,
    // so four combinations cover the format.
    for (const Case &c : cases) {
        SettingsRun r;
        buf_copy(r.first.saved_description, "Net");
        buf_copy(r.first.saved_host, "irc.x.net");
        buf_copy(r.first.saved_port, "6667");
        buf_copy(r.first.saved_password, c.password);
        buf_copy(r.first.saved_group, c.group);
        settings_save_user(4, &r.first);
        EXPECT_EQ(r.key("quib", "host"), c.want);
        EXPECT_EQ(r.key("quib", "nick"), "<none>");  // flag 4 writes the host only
    }
    SettingsRun r;
    r.t.write("quib.ini", "[quib]\r\nhost=old\r\n");
    settings_save_user(4, nullptr);  // no description: the key goes
    EXPECT_EQ(r.key("quib", "host"), "<none>");
    // This number is above 2147483647, so it would come out negative if it were written as a
    // signed 32-bit value.
    r.first.local_ip = 3232235777u;
    buf_copy(r.first.local_host, "me.local");
    settings_save_local(&r.first);
    EXPECT_EQ(r.key("local", "longip"), "3232235777");
    // With no local address the host key is removed as well, although local_host still holds a
    // name.
    r.first.local_ip = 0;
    settings_save_local(&r.first);
    EXPECT_EQ(r.key("local", "local"), "<none>");
}

TEST(SettingsSave, LongAcceptListStopsAfterTheItemCrossing1024)
{
    SettingsRun r;
    std::string accept;
    // An item is seven characters and a comma. 128 items joined give 1023 characters, still below
    // the limit, so the 129th is added and the saved text is 1031 long. The bounds below allow no
    // other whole number of items.
    for (int i = 0; i < 200; i++)
        accept += (i ? "," : "") + std::string("*.e") + std::to_string(1000 + i);  // 8 characters each
    r.t.write("quib.ini", "[text]\r\naccept=" + accept + "\r\n");
    startup_load_settings();
    settings_save_text();
    std::string saved = r.key("text", "accept");
    EXPECT_GE(saved.size(), 1024u);
    EXPECT_LT(saved.size(), 1024u + 9);
    // What is saved must be the unchanged beginning of the list, with no item cut or reordered.
    EXPECT_EQ(accept.compare(0, saved.size(), saved), 0);
}

namespace {

// The word is matched ignoring case, and other or empty states leave the mode off. In compact mode
// both treebar options read 1, even though n8 in the file starts with zeros.
TEST(SettingsLoad, CompactModeShowsTheTreebarOnTheRight)
{
    const struct {
        const char *state;
        int compact;
    } cases[] = {{"compact", 1}, {"COMPACT", 1}, {"normal", 0}, {"", 0}};
    for (const auto &c : cases) {
        SettingsRun r;
        r.t.write("quib.ini", std::string("[options]\r\nn8=0,0,0\r\n[mode]\r\nstate=") + c.state + "\r\n");
        startup_load_settings();
        EXPECT_EQ(settings_compact_mode, c.compact) << c.state;
        EXPECT_EQ(option_get(OPT_TREEBAR_SIDE), c.compact) << c.state;
        EXPECT_EQ(option_get(OPT_TREEBAR_SHOWN), c.compact) << c.state;
    }
    // SettingsRun does not restore this global, so it is cleared by hand.
    settings_compact_mode = 0;
}

// The flags 2 and 8 together select the op and protect lists. Sections that were not selected keep
// their text in the file, even though their lists in memory differ.
TEST(SettingsSave, ControlIniWritesOnlyTheFlaggedLists)
{
    SettingsRun r;
    r.t.write("control.ini", "[ignore]\r\nn0=old-ignore\r\n\r\n[op]\r\nn0=old-op\r\n\r\n[voice]\r\nn0=old-voice\r\n");
    // The four lists are global, so their heads are kept here and put back once the test's own
    // lists are freed.
    TextLine *saved[] = {ignore_list, aop_list, avoice_list, protect_list};
    ignore_list = list_append(nullptr, "new-ignore", 0);
    aop_list = list_append(nullptr, "new-op", 0);
    avoice_list = list_append(nullptr, "new-voice", 0);
    protect_list = list_append(nullptr, "new-protect", 0);
    EXPECT_EQ(control_ini_save(2 | 8), 1);
    std::string text = r.t.read("control.ini");
    for (const char *kept : {"old-ignore", "new-op", "old-voice", "new-protect"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    for (const char *gone : {"new-ignore", "old-op", "new-voice"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
    for (TextLine **l : {&ignore_list, &aop_list, &avoice_list, &protect_list})
        list_free(l);
    ignore_list = saved[0];
    aop_list = saved[1];
    avoice_list = saved[2];
    protect_list = saved[3];
}

}  // namespace
