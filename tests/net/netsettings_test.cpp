// The [socks], [ident], [dccserver] and [trusted] settings: what a file gives when read, and
// what the savers leave on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "net/netsettings.h"
#include "net/services.h"

namespace fs = std::filesystem;

namespace {

// Turns every forward slash of the path into a backslash, so "/tmp/a/quib.ini" becomes
// "\tmp\a\quib.ini". Only settings_main_file is given this form; write() and file() reach the same
// file through root.
std::string netsettings_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Gives each test its own folder, named after the process and the test, and points
// settings_main_file at a quib.ini inside it. Loaders and savers work on program-wide variables,
// so SetUp keeps copies of them and TearDown puts them back. identd_system and identd_port are not
// among the copies: a test that changes them has to bring them back itself.
struct NetSettings : ::testing::Test {
    fs::path root;
    char saved_main[BUF_PATH];
    // What the loaders set, put back so that later tests of the program do not meet a proxy,
    // an ident server or a DCC server these tests switched on.
    ProxySettings saved_proxy;
    DccServerSettings saved_dcc_server;
    int saved_identd = 0, saved_dcc_server_on = 0;
    char saved_user_id[BUF_NAME];

    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("netsettings_" + std::to_string(fsys_process_id()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, netsettings_path(root / "quib.ini").c_str());
        saved_proxy = proxy_settings;
        // The struct copy takes over only the pointer to the mask list. TearDown frees the live
        // list, so the copy must not keep a pointer that could be put back after that.
        saved_proxy.masks = nullptr;
        saved_dcc_server = dcc_server_settings;
        saved_identd = identd_enabled;
        saved_dcc_server_on = dcc_server_enabled;
        buf_copy(saved_user_id, identd_user_id);
    }
    void TearDown() override
    {
        ini_cache_drop_all();
        list_free(&dcc_trusted_list);
        // Has to come before proxy_settings is overwritten, because the saved copy holds a null
        // list and the masks a test loaded could no longer be reached.
        list_free(&proxy_settings.masks);
        proxy_settings = saved_proxy;
        dcc_server_settings = saved_dcc_server;
        identd_enabled = saved_identd;
        dcc_server_enabled = saved_dcc_server_on;
        buf_copy(identd_user_id, saved_user_id);
        buf_copy(settings_main_file, saved_main);
        // Undoes the option_set calls of the file type filter test.
        options_reset_defaults();
        std::error_code ec;
        // With an error code passed in, a folder that cannot be removed does not throw out of
        // TearDown.
        fs::remove_all(root, ec);
    }
    void write(const std::string &text)
    {
        // Without this a loader could answer from the text of an earlier write(). The stream below
        // is a temporary, so the file is closed before the statement ends.
        ini_cache_drop_all();
        std::ofstream(root / "quib.ini") << text;
    }
    // Reads the copy on disk, so a test sees what a saver really left there. Dropping the cache
    // also makes a load_all() after it a true round trip through the file.
    std::string file()
    {
        ini_cache_drop_all();
        std::ifstream in(root / "quib.ini");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void load_all()
    {
        proxy_settings_load();
        identd_settings_load();
        dcc_server_settings_load();
        dcc_trusted_load();
    }
};

TEST_F(NetSettings, MissingKeysGiveTheDefaults)
{
    write("[other]\nx=1\n");
    load_all();
    EXPECT_EQ(proxy_settings.enabled, 0);
    EXPECT_EQ(proxy_settings.method, 0);
    EXPECT_EQ(proxy_settings.port, 1080);
    EXPECT_EQ(proxy_settings.dccs, 0);
    EXPECT_EQ(proxy_settings.use_ip, 1);
    EXPECT_EQ(proxy_settings.masks, nullptr);
    EXPECT_EQ(identd_enabled, 0);
    EXPECT_STREQ(identd_system, "UNIX");
    EXPECT_EQ(identd_port, 113);
    EXPECT_EQ(dcc_server_enabled, 0);
    EXPECT_EQ(dcc_server_port_setting(), 59);
    // Four flags that are 1 each by default, checked through their sum.
    EXPECT_EQ(dcc_server_settings.accept_files + dcc_server_settings.accept_chats +
                  dcc_server_settings.accept_fserve + dcc_server_settings.resolve,
              4);
    EXPECT_EQ(dcc_trusted_list, nullptr);
}

TEST_F(NetSettings, ValuesAreReadAsTheFileGivesThem)
{
    // "Yup" counts as on, hostname and userid keep their first word, port 0 falls back to 1080 and
    // the empty entry between the two commas is dropped, which leaves two masks. In n0 the switch
    // comes first, then the port.
    write("[socks]\nenabled=Yup\nhostname=fw.example extra\nport=0\nuserid=me you\nmethod=PROXY\n"
          "dccs=yes\nuseip=no\nmasks=*.lan,,irc.*\n"
          "[ident]\nactive=yes\nuserid=joe smith\nsystem=WIN32\nport=1113\n"
          "[dccserver]\nn0=1,6000\n"
          "[trusted]\nn0=*!*@a.example\nn1=friends\n");
    load_all();
    EXPECT_EQ(proxy_settings.enabled, 1);
    EXPECT_STREQ(proxy_settings.host, "fw.example");
    EXPECT_EQ(proxy_settings.port, 1080);
    EXPECT_STREQ(proxy_settings.user, "me");
    EXPECT_EQ(proxy_settings.method, 2);
    EXPECT_EQ(proxy_settings.dccs, 1);
    EXPECT_EQ(proxy_settings.use_ip, 0);
    ASSERT_EQ(list_count(proxy_settings.masks), 2);
    EXPECT_STREQ(proxy_settings.masks->next->text, "irc.*");
    EXPECT_EQ(identd_enabled, 1);
    EXPECT_STREQ(identd_user_id, "joe");
    EXPECT_STREQ(identd_system, "WIN32");
    EXPECT_EQ(identd_port, 1113);
    EXPECT_EQ(dcc_server_enabled, 1);
    EXPECT_EQ(dcc_server_port_setting(), 6000);
    EXPECT_EQ(dcc_server_settings.accept_chats, 1);  // missing positions keep their defaults
    ASSERT_EQ(list_count(dcc_trusted_list), 2);
    EXPECT_STREQ(dcc_trusted_list->next->text, "friends");

    // Without a user id ident cannot answer: it reads as off.
    write("[ident]\nactive=yes\nuserid=\n");
    identd_settings_load();
    EXPECT_EQ(identd_enabled, 0);
    // No password stored: none read.
    write("[socks]\npw=\n");
    proxy_settings_load();
    EXPECT_STREQ(proxy_settings.password, "");
}

TEST_F(NetSettings, SaversWriteWhatTheLoadersRead)
{
    write("");
    load_all();
    proxy_settings.enabled = 1;
    proxy_settings.method = 1;
    buf_copy(proxy_settings.host, "127.0.0.1");
    proxy_settings.port = 1081;
    buf_copy(proxy_settings.user, "user");
    buf_copy(proxy_settings.password, "secret");
    // Masks beyond 1024 characters end the list.
    std::string long_mask(600, 'm');
    proxy_settings.masks = list_append(proxy_settings.masks, "a.*", 0);
    proxy_settings.masks = list_append(proxy_settings.masks, long_mask.c_str(), 0);
    // "a.*", a comma and the first long mask take 3 + 1 + 600 = 604 characters. Another comma and
    // 600 more would make 1205, over the limit, so this third mask is left out whole and not cut.
    proxy_settings.masks = list_append(proxy_settings.masks, long_mask.c_str(), 0);
    EXPECT_EQ(proxy_settings_save(), 1);
    identd_enabled = 1;
    // Needed for the round trip: with an empty user id the loader would give identd_enabled back
    // as 0.
    buf_copy(identd_user_id, "quib");
    EXPECT_EQ(identd_settings_save(), 1);
    dcc_server_enabled = 1;
    dcc_server_settings = {59, 1, 0, 0, 1};
    EXPECT_EQ(dcc_server_settings_save(), 1);
    dcc_trusted_list = list_append(dcc_trusted_list, "1.2.3.4", 0);
    EXPECT_EQ(dcc_trusted_save(), 1);

    const std::string text = file();
    // The password is read back further down, so the file does hold it, but not as plain text.
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("n0=1,59,1,0,0,1"), std::string::npos);
    // The file has its own word for the method: 1 in memory is written as 5.
    EXPECT_NE(text.find("method=5"), std::string::npos);
    const size_t masks = text.find("masks=a.*," + long_mask);
    ASSERT_NE(masks, std::string::npos);
    // "masks=a.*," is 10 characters long, so this index is the first one after the long mask. A
    // comma there would mean that a third mask followed.
    EXPECT_NE(text[masks + 10 + long_mask.size()], ',');

    // Emptied in memory, so that the values found after load_all() can only come from the file.
    buf_copy(proxy_settings.password, "");
    list_free(&proxy_settings.masks);
    list_free(&dcc_trusted_list);
    identd_enabled = 0;
    load_all();
    EXPECT_STREQ(proxy_settings.password, "secret");
    EXPECT_STREQ(proxy_settings.host, "127.0.0.1");
    EXPECT_EQ(proxy_settings.port, 1081);
    EXPECT_EQ(list_count(proxy_settings.masks), 2);
    EXPECT_EQ(identd_enabled, 1);
    EXPECT_STREQ(identd_user_id, "quib");
    EXPECT_EQ(dcc_server_settings.accept_chats, 0);
    ASSERT_EQ(list_count(dcc_trusted_list), 1);
}

TEST_F(NetSettings, AWriteThatCannotReachTheDiskIsReported)
{
    write("[keep]\nk=1\n");
    fs::permissions(root / "quib.ini", fs::perms::owner_write, fs::perm_options::remove);
    identd_port = 1113;
    EXPECT_EQ(proxy_settings_save(), 0);
    EXPECT_EQ(identd_settings_save(), 0);
    EXPECT_EQ(dcc_server_settings_save(), 0);
    EXPECT_EQ(dcc_trusted_save(), 0);
    char unsaved[BUF_LINE];
    // The savers above failed on one and the same file, so a single waiting file is enough. The
    // buffer receives its name.
    EXPECT_GE(ini_unsaved_files(unsaved, sizeof unsaved), 1);
    EXPECT_NE(std::string(unsaved).find("quib.ini"), std::string::npos);
    // Kept in memory and written once the file can be written again.
    fs::permissions(root / "quib.ini", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(ini_flush_all(), 1);
    EXPECT_NE(file().find("port=1113"), std::string::npos);
    // The fixture keeps no copy of the port, so the default is put back by hand.
    identd_port = 113;
}

TEST_F(NetSettings, FileTypeFilterRemembersTheModeItWasSwitchedOffFrom)
{
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    option_set(OPT_DCC_IGNORE_MODE, 0);
    // The result is the mode in force before the call: 2 here, then 0 because the filter is
    // already off, and 0 again for the call with 7.
    EXPECT_EQ(dcc_ignore_set_mode(0), 2);
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_MODE), 2);
    EXPECT_EQ(dcc_ignore_set_mode(0), 0);
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_MODE), 2);  // switching off again keeps it
    EXPECT_EQ(dcc_ignore_set_mode(7), 0);            // out of range: accept only
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_OPTION), 1);
    // Switching the filter on clears the remembered mode, so the 2 from before is gone.
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_MODE), 0);
}

}  // namespace
