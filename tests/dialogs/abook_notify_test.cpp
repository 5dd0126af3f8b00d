// The Notify page's row texts and the rebuild of the connections' notify lists from the rows
// at the address book's OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "dialogs/abook_notify.h"
#include "irc/engine_fixture.h"

namespace {

// Points the settings folder and main file into a temporary folder around a connected engine, so
// that saving the notify list writes there. The old paths are kept in the fixture and put back in
// TearDown.
struct AbookNotify : EngineTest {
    IniTemp t{"abook_notify"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    void SetUp() override
    {
        EngineTest::SetUp();
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        option_set(OPT_NOTIFY_ON, 1);
        connected();
        // The 303 reply fed in by the rebuild test is addressed to this nick.
        buf_copy(conn->nick, "alice");
    }
    void TearDown() override
    {
        // Dropped while the paths still name the temporary files, so that no cached text of theirs
        // lasts into the next test.
        ini_cache_drop_all();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        EngineTest::TearDown();
    }
    AbookNotifyRow row(const char *nick)
    {
        AbookNotifyRow r{};
        buf_copy(r.nick, nick);
        return r;
    }
    // Flattens the connection's list, in order, to text|note|online sound|networks with a leading
    // + for whois, as in "+carol|hi|beep|". The offline sound and the default-sounds flag are not
    // part of it.
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (NotifyEntry *e = conn->notify_list; e; e = e->next)
            out.push_back(std::string(e->whois ? "+" : "") + e->text + "|" + e->note + "|" + e->online_sound + "|" +
                          e->networks);
        return out;
    }
};

TEST_F(AbookNotify, RowTextFromTheEntryDialog)
{
    // Only the first word of the nick field counts: leading blanks and "extra" are dropped. The
    // capital BEEP given below is stored as "beep".
    AbookNotifyRow carol = row("  carol extra");
    carol.whois = 1;
    buf_copy(carol.note, "hi");
    buf_copy(carol.online, "beep");
    buf_copy(carol.offline, "BEEP");
    carol.default_sounds = 1;
    buf_copy(carol.networks, " a  b,,c");
    char out[BUF_LINE];
    ASSERT_EQ(1, abook_notify_row_text(&carol, out, sizeof out));
    EXPECT_STREQ("+carolNOTE:hiWAVE:beepWAVE2:beepDEFSNDS:1NETWORK:a,b,c", out);

    // A sound inside the settings folder is kept relative; the note marker is always there.
    AbookNotifyRow dave = row("dave");
    buf_copy(dave.online, (t.folder + "sounds\\on.wav").c_str());
    buf_copy(dave.offline, "D:\\x\\off.wav");
    // The offline sound lies outside the settings folder and keeps its full path. DEFSNDS and
    // NETWORK are left out because their fields are zero and empty.
    ASSERT_EQ(1, abook_notify_row_text(&dave, out, sizeof out));
    EXPECT_STREQ("daveNOTE:WAVE:sounds\\on.wavWAVE2:D:\\x\\off.wav", out);

    AbookNotifyRow empty = row("   ");
    EXPECT_EQ(0, abook_notify_row_text(&empty, out, sizeof out));
    EXPECT_STREQ("", out);
}

TEST(AbookNotifyNetworks, BlanksAndCommasBecomeSingleCommas)
{
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {" a  b,,c", "a,b,c"}, {",, a", "a"}, {"a, b", "a,b"}, {"a,", "a,"}, {"", ""}, {"  ", ""},
    };
    // Leading separators vanish and each run between names becomes one comma, but a trailing comma
    // stays: "a," comes back unchanged.
    for (const auto &c : cases) {
        char out[BUF_NAME];
        abook_notify_networks(c.typed, out, sizeof out);
        EXPECT_STREQ(c.stored, out) << "[" << c.typed << "]";
    }
}

TEST_F(AbookNotify, RowTextsSplitFromTheBack)
{
    const std::string folder = t.folder;
    const struct {
        const char *text;
        int whois, has_note, defsnds;
        const char *nick, *note, *online, *offline, *networks;
    } cases[] = {
        {"+carolNOTE:hiWAVE:beepWAVE2:beepDEFSNDS:1NETWORK:a,b,c", 1, 1, 1, "carol", "hi", "beep", "beep", "a,b,c"},
        {"bob!*@*.netNOTE:", 0, 1, 0, "bob!*@*.net", "", "", "", ""},
        {"bob", 0, 0, 0, "bob", "", "", "", ""},
        {"bobNOTE:see NOTE: thisWAVE:  beepDEFSNDS:0", 0, 1, 0, "bobNOTE:see ", " this", "beep", "", ""},
    };
    // Splitting from the back makes the last NOTE: count, so "bobNOTE:see NOTE: this" gives the
    // nick "bobNOTE:see " and the note " this". Blanks before a sound name are dropped, while the
    // note keeps its own. has_note tells an empty note from a text with no marker at all.
    for (const auto &c : cases) {
        AbookNotifyRow r;
        abook_notify_split(c.text, &r);
        EXPECT_EQ(c.whois, r.whois) << c.text;
        EXPECT_EQ(c.has_note, r.has_note) << c.text;
        EXPECT_EQ(c.defsnds, r.default_sounds) << c.text;
        EXPECT_STREQ(c.nick, r.nick) << c.text;
        EXPECT_STREQ(c.note, r.note) << c.text;
        EXPECT_STREQ(c.online, r.online) << c.text;
        EXPECT_STREQ(c.offline, r.offline) << c.text;
        EXPECT_STREQ(c.networks, r.networks) << c.text;
    }
    // A relative sound comes back whole.
    AbookNotifyRow r;
    // The offline marker is recognised even with no NOTE: or WAVE: before it.
    abook_notify_split("daveWAVE2:sounds\\off.wav", &r);
    EXPECT_EQ(folder + "sounds\\off.wav", r.offline);
}

TEST_F(AbookNotify, ModifiedRowsRebuildEveryListAndAskTheServer)
{
    // zed is in none of the rows below, so its absence afterwards shows that the list is replaced
    // and not added to.
    notify_add_entry("zed", "", "", "", 0, "", conn);
    NotifyEntry entry{};
    buf_copy(entry.text, "erin");
    buf_copy(entry.note, "n");
    entry.whois = 1;
    char text[BUF_LINE];
    // An entry's text differs from the row text the dialog builds, which writes NOTE: even when
    // the note is empty.
    abook_notify_entry_text(&entry, text, sizeof text);
    EXPECT_STREQ("+erinNOTE:n", text);
    buf_copy(entry.note, "");
    entry.whois = 0;
    abook_notify_entry_text(&entry, text, sizeof text);
    EXPECT_STREQ("erin", text);  // no note: no marker

    const char *rows[] = {"+carolNOTE:hiWAVE:beep", "", "erinNOTE:NETWORK:a,b", "daveNOTE:"};
    fake().sent.clear();
    // The last two arguments say that the rows were modified and that the switch was not. The
    // blank row is skipped, and erin, tied to networks a and b, lands behind dave although its row
    // comes first.
    abook_notify_apply_rows(rows, 4, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"+carol|hi|beep|", "dave|||", "erin|||a,b"}), entries());
    EXPECT_NE(std::string::npos, fake().sent.find("ISON")) << fake().sent;
    EXPECT_NE(std::string::npos, fake().sent.find("dave")) << fake().sent;
    EXPECT_EQ(std::string::npos, fake().sent.find("erin")) << fake().sent;  // another network's
    char saved[BUF_LINE];
    // The file follows the rebuilt list and not the rows: by row order, n1 would be the blank row
    // or erin.
    ini_read("notify", "n1", "", saved, sizeof saved, settings_main_file);
    EXPECT_NE(std::string::npos, std::string(saved).find("dave")) << saved;
    // The server answers the cycle, so that the next one may start.
    char answer[] = ":srv 303 alice :";
    irc_dispatch_line(answer, conn);

    // Only the switch changed: the list is asked for again, not rebuilt.
    const char *other[] = {"frankNOTE:"};
    fake().sent.clear();
    // frank is passed in, but with the modified flag at 0 the rows are ignored and the three
    // entries stay.
    abook_notify_apply_rows(other, 1, 0, 1);
    EXPECT_EQ((std::vector<std::string>{"+carol|hi|beep|", "dave|||", "erin|||a,b"}), entries());
    EXPECT_NE(std::string::npos, fake().sent.find("ISON")) << fake().sent;
    // Nothing changed: nothing is sent.
    fake().sent.clear();
    abook_notify_apply_rows(other, 1, 0, 0);
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(3u, entries().size());
}

}  // namespace
