// The browser lookup through the shell's open commands, and the irc: link class: what is
// written, and which older entries are removed, on a registry held in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/valuestore.h"
#include "media/browser.h"
#include "media/services.h"
#include "support/registry_fake.h"

namespace fs = std::filesystem;

namespace {

// Names such as "b r/br.exe" bring forward slashes into the path. The results are compared as
// text, so all separators are made backslashes first.
std::string browser_win_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// The process id in the folder name keeps test programs running at the same time apart. The
// subfolder "b r" has a space so that quoted commands are tested with one.
struct BrowserFiles {
    fs::path dir = fs::temp_directory_path() / ("quib_browser_" + std::to_string(fsys_process_id()));
    BrowserFiles() { fs::create_directories(dir / "b r"); }
    ~BrowserFiles() { fs::remove_all(dir); }
    std::string make(const std::string &name)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is on disk
        // before its path is returned.
        std::ofstream(dir / name) << "x";
        return browser_win_path(dir / name);
    }
    // Builds a path in the same form as make() but creates nothing, for programs that must not be
    // found.
    std::string missing(const std::string &name) { return browser_win_path(dir / name); }
};

TEST(Browser, ProgramPathFromAnOpenCommand)
{
    BrowserFiles files;
    std::string quoted = files.make("b r/br.exe"), plain = files.make("plain.EXE");
    struct {
        std::string command;
        std::string path;
    } cases[] = {
        {"\"" + quoted + "\" -url \"%1\"", quoted},
        {plain + " %1", plain},
        {plain, plain},
        {"\"" + quoted, quoted},
        {files.missing("missing.exe") + " %1", ""},
        {"\"" + quoted + "x\" %1", ""},
        {"rundll32 url.dll,FileProtocolHandler %1", ""},
        {"", ""},
    };
    // A quoted path is taken whole, even if the closing quote is missing. With an x added before
    // the quote it must not be cut back to the existing br.exe. The rundll32 command names no
    // program file that can be found, so it gives an empty path and 0.
    for (const auto &c : cases) {
        char out[BUF_PATH] = "";
        EXPECT_EQ(c.path.empty() ? 0 : 1, browser_path_from_command(c.command.c_str(), out)) << c.command;
        EXPECT_EQ(c.path, out) << c.command;
    }
}

TEST(Browser, LookupTakesTheFirstSourceWhoseProgramExists)
{
    BrowserFiles files;
    RegistryFake reg;
    std::string chosen = files.make("chosen.exe"), http = files.make("http.exe"), html = files.make("html.exe");
    int saved_vista = os_vista;
    // Forced on so that the association is asked whatever system runs the test; it is set to 0
    // further down to skip that source.
    os_vista = 1;
    reg.handler = "ChosenURL";
    reg.set(REG_ROOT_CLASSES, "ChosenURL\\shell\\open\\command", "", "\"" + chosen + "\" -osint -url \"%1\"");
    reg.set(REG_ROOT_CLASSES, "ChosenURL\\shell\\open\\ddeexec\\Application", "", "CHOSEN");
    // This source has no ddeexec entry on purpose, to show that the name found for an earlier
    // browser is not kept.
    reg.set(REG_ROOT_USER, "Software\\Classes\\http\\shell\\open\\command", "", http + " %1");
    reg.set(REG_ROOT_CLASSES, "htmlfile\\shell\\open\\command", "", html);
    reg.set(REG_ROOT_CLASSES, "htmlfile\\shell\\open\\ddeexec\\Application", "", "HTML");
    // An old value that the lookup must overwrite.
    buf_copy(shell_browser_dde, "stale");
    shell_find_browser();
    EXPECT_STREQ(chosen.c_str(), shell_browser_path);
    EXPECT_STREQ("CHOSEN", shell_browser_dde);
    // Before Vista the association is not asked; a source without a DDE name leaves it empty.
    os_vista = 0;
    shell_find_browser();
    EXPECT_STREQ(http.c_str(), shell_browser_path);
    EXPECT_STREQ("", shell_browser_dde);
    // A program that is gone sends the lookup on.
    fs::remove(files.dir / "http.exe");
    shell_find_browser();
    EXPECT_STREQ(html.c_str(), shell_browser_path);
    EXPECT_STREQ("HTML", shell_browser_dde);
    fs::remove(files.dir / "html.exe");
    // Neither remaining program exists now, so path and DDE name are both emptied. The
    // association's chosen.exe is still there but is not consulted with os_vista at 0.
    shell_find_browser();
    EXPECT_STREQ("", shell_browser_path);
    EXPECT_STREQ("", shell_browser_dde);
    os_vista = saved_vista;
}

struct IrcRegistration : ::testing::Test {
    BrowserFiles files;
    RegistryFake reg;
    void SetUp() override
    {
        // The program path is a real file because registration at startup writes nothing when the
        // file is missing, as a later test shows.
        reg.exe = files.make("quib.exe");
        store_registry_off = 0;
    }
    void TearDown() override { store_registry_off = 0; }
};

TEST_F(IrcRegistration, WritesTheProtocolClassWithTheLinkAsOneArgument)
{
    shell_register_irc_url();
    const std::string irc = "Software\\Classes\\irc";
    EXPECT_EQ("URL:IRC Protocol", reg.get(REG_ROOT_USER, irc));
    EXPECT_EQ("02000000", reg.get(REG_ROOT_USER, irc, "EditFlags"));
    // Windows recognises a link class by the presence of this value; its text stays empty.
    EXPECT_EQ("", reg.get(REG_ROOT_USER, irc, "URL Protocol"));
    EXPECT_EQ("\"" + reg.exe + "\"", reg.get(REG_ROOT_USER, irc + "\\DefaultIcon"));
    // The quotes around %1 keep a link with spaces together as one argument, and those around the
    // program do the same for its path.
    EXPECT_EQ("\"" + reg.exe + "\" \"%1\"", reg.get(REG_ROOT_USER, irc + "\\Shell\\open\\command"));
    EXPECT_FALSE(reg.has_key(REG_ROOT_MACHINE, irc));
    // Registering again replaces our own class.
    reg.calls.clear();
    shell_register_irc_url();
    // The calls were cleared above, so this covers the second registration alone: it deletes the
    // class key once and then writes it anew.
    EXPECT_EQ(std::vector<std::string>{"0 Software\\Classes\\irc"}, reg.calls_of("delete"));
    EXPECT_EQ("\"" + reg.exe + "\" \"%1\"", reg.get(REG_ROOT_USER, irc + "\\Shell\\open\\command"));
}

TEST_F(IrcRegistration, MachineRootWhenTheUserSoftwareKeyIsClosedAndNothingWithoutTheRegistry)
{
    // When the user's Software key cannot be used, the class goes to the machine root under the
    // same path.
    reg.user_software = 0;
    shell_register_irc_url();
    EXPECT_EQ("URL:IRC Protocol", reg.get(REG_ROOT_MACHINE, "Software\\Classes\\irc"));
    reg.keys.clear();
    reg.calls.clear();
    reg.user_software = 1;
    store_registry_off = 1;
    // The option asks for registration, so only store_registry_off can be what holds all three
    // functions back. They may not even read.
    option_set(OPT_IRC_LINKS_REGISTER, 1);
    shell_register_irc_url_at_startup();
    shell_register_irc_url();
    shell_remove_old_associations();
    EXPECT_TRUE(reg.calls.empty());
    store_registry_off = 0;
    // The opposite case: the registry is available but the option is off, and startup again makes
    // no calls.
    option_set(OPT_IRC_LINKS_REGISTER, 0);
    shell_register_irc_url_at_startup();
    EXPECT_TRUE(reg.calls.empty());
    option_set(OPT_IRC_LINKS_REGISTER, 1);
    reg.exe = files.missing("gone.exe");
    shell_register_irc_url_at_startup();
    // Only writes are checked here, since startup may look into the registry before it finds the
    // program missing.
    EXPECT_TRUE(reg.calls_of("write").empty());
}

TEST_F(IrcRegistration, OnlyOurOwnOldEntriesAreRemoved)
{
    // Upper case and a folder unlike that of reg.exe: an entry counts as ours by the program's
    // file name, not by its full path.
    const std::string ours = "\"C:\\Program Files\\Quib\\QUIB.EXE\" %1";
    struct {
        int root;
        const char *key;
        std::string command;  // the open command, or the class an extension names
        bool removed;
    } cases[] = {
        {REG_ROOT_MACHINE, "irc", ours, true},
        {REG_ROOT_USER, "irc", "\"C:\\other\\client.exe\" \"%1\"", false},
        {REG_ROOT_USER, "ChatFile", "C:\\q\\quib.exe %1", true},
        {REG_ROOT_MACHINE, "chat_auto_file", "C:\\q\\notquib.exe %1", false},
        {REG_ROOT_USER, ".cha", "ChatFile", true},
        {REG_ROOT_USER, ".chat", "OtherChat", false},
        {REG_ROOT_MACHINE, ".chat", "chat_auto_file", false},
    };
    // The irc class is in both roots with different commands, and each is judged by its own.
    // "notquib.exe" ends like our name but must stay, so the whole file name has to match.
    for (const auto &c : cases) {
        std::string key = std::string("Software\\Classes\\") + c.key;
        if (c.key[0] == '.')
            reg.set(c.root, key, "", c.command);
        else
            reg.set(c.root, key + "\\shell\\open\\command", "", c.command);
    }
    // OtherChat opens with our program, yet the .chat entry naming it must stay: the command
    // behind a class is not enough to claim an extension.
    reg.set(REG_ROOT_USER, "Software\\Classes\\OtherChat\\shell\\open\\command", "", ours);
    shell_remove_old_associations();
    // Both the class key and its command key are looked up, because the setup above wrote only the
    // deeper one for classes. A removed entry must have neither.
    for (const auto &c : cases)
        EXPECT_EQ(!c.removed, reg.has_key(c.root, std::string("Software\\Classes\\") + c.key) ||
                                  reg.has_key(c.root, std::string("Software\\Classes\\") + c.key + "\\shell\\open\\command"))
            << c.root << " " << c.key;
}

}  // namespace
