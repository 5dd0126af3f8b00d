// Channel central's lines and list request, and the channels folder's entries and joins,
// against the engine's recording doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/chantools.h"
#include "dialogs/lock.h"
#include "dialogs/services.h"
#include "display/nicklist.h"
#include "irc/banlist.h"
#include "irc/engine_fixture.h"
#include "support/beep_count.h"
#include "support/env.h"

namespace {

// The lines sent since the last call, without their line ends.
std::vector<std::string> take_sent()
{
    // Every complete line comes back in order, and text after the last newline is dropped by the
    // clear. Because the shared buffer is emptied, a call whose result is ignored serves to
    // discard what earlier steps sent.
    std::vector<std::string> out;
    std::string &s = fake().sent;
    size_t at = 0;
    for (size_t lf; (lf = s.find('\n', at)) != std::string::npos; at = lf + 1)
        out.push_back(s.substr(at, lf - at));
    s.clear();
    return out;
}

// Builds the list in the order of the texts, each entry with tag 0. The caller owns the result and
// frees it with list_free; no texts give a null head.
TextLine *entries_of(const std::vector<std::string> &texts)
{
    TextLine *head = nullptr;
    for (const std::string &t : texts)
        head = list_append(head, t.c_str(), 0);
    return head;
}

// The order matters: the C library takes up a changed TZ through tzset, so the environment is set
// first, and time_zone_init runs last to work from the new zone.
void chantools_zone(const char *tz)
{
    set_env("TZ", tz);
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    time_zone_init();
}

// One connected server with a status window and the channel #cc. The tests set the dialog's state
// on the connection directly and feed server lines through the ordinary dispatcher.
struct ChanCentral : EngineTest {
    Window *cc = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        connected();
        fake_window_record("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd = conn->status_window;
        cc = fake_window_record("#cc", WIN_KIND_CHANNEL, 0, conn);
    }
    // The dialog's function table and window handle are globals that outlive a test, so they are
    // reset here before the base fixture goes; otherwise the next test would start with a dialog
    // that seems open.
    void TearDown() override
    {
        chancentral_set_ui(nullptr);
        chancentral_dialog = nullptr;
        EngineTest::TearDown();
    }
    // The dispatcher takes a writable buffer, so it gets a copy and the caller's text stays as it
    // was.
    void line(const std::string &text)
    {
        std::string copy = text;
        irc_dispatch_line(copy.data(), conn);
    }
    // A fresh feature set from one 005 line (an empty text announces nothing).
    void features(const char *tokens)
    {
        // Back to no announced MODES, three modes a line and no network name, so that one case's
        // 005 line can't influence the next.
        conn->modes_seen = 0;
        conn->max_modes = 3;
        conn->network[0] = 0;
        if (*tokens)
            line(std::string(":srv 005 alice ") + tokens + " :are supported by this server");
        // Whatever the 005 line displayed is dropped, so later checks on prints start from none.
        fake().prints.clear();
    }
};

// How many masks share a MODE line comes from the announced MODES, capped at 15, or else from the
// network's name, compared without case. MODES wins over the name: MODES=20 on EFNet gives 15, not
// 4. MODES=0 counts as no usable figure and leaves 3, so five masks go out as three and two.
TEST_F(ChanCentral, RemovalLinesFollowTheServersModesOrTheNetwork)
{
    struct Case {
        const char *tokens;
        int per_line;
        std::vector<std::string> lines;
    } cases[] = {
        {"NETWORK=TestNet", 3, {"MODE #cc -bbb m1 m2 m3", "MODE #cc -bb m4 m5"}},
        {"NETWORK=EFNet", 4, {"MODE #cc -bbbb m1 m2 m3 m4", "MODE #cc -b m5"}},
        {"NETWORK=dalnet", 6, {"MODE #cc -bbbbb m1 m2 m3 m4 m5"}},
        {"NETWORK=UnderNet", 6, {"MODE #cc -bbbbb m1 m2 m3 m4 m5"}},
        {"MODES=20 NETWORK=EFNet", 15, {"MODE #cc -bbbbb m1 m2 m3 m4 m5"}},
        {"MODES=0", 3, {"MODE #cc -bbb m1 m2 m3", "MODE #cc -bb m4 m5"}},
        {"MODES=4", 4, {"MODE #cc -bbbb m1 m2 m3 m4", "MODE #cc -b m5"}},
    };
    // An entry is the mask, then optionally a tab with the setter and time. Only the part before
    // the tab may reach the server; m3 has no tab and must be sent whole.
    TextLine *five = entries_of({"m1\tbob 1", "m2\tbob 2", "m3", "m4\tx", "m5\ty 5"});
    for (const Case &c : cases) {
        features(c.tokens);
        take_sent();
        // The return value is the number of lines sent, not of masks. The same list serves each
        // case, so the call has to leave it intact.
        EXPECT_EQ((int)c.lines.size(), chancentral_send_removals("#cc", 0, five, conn)) << c.tokens;
        EXPECT_EQ(c.lines, take_sent()) << c.tokens;
        EXPECT_EQ(c.per_line, conn->chancentral_modes_per_line) << c.tokens;
    }
    list_free(&five);

    // Exactly a line's worth sends one line; exceptions and invitations use their letters.
    features("");
    TextLine *three = entries_of({"a!*@*", "b!*@*", "c!*@*"});
    // The second argument picks the list: 0 for bans (b), 1 for exceptions (e), 2 for invitations
    // (I). With three modes a line, three masks fill the line exactly and no empty second one may
    // follow.
    EXPECT_EQ(1, chancentral_send_removals("#cc", 1, three, conn));
    EXPECT_EQ(std::vector<std::string>{"MODE #cc -eee a!*@* b!*@* c!*@*"}, take_sent());
    EXPECT_EQ(1, chancentral_send_removals("#cc", 2, three, conn));
    EXPECT_EQ(std::vector<std::string>{"MODE #cc -III a!*@* b!*@* c!*@*"}, take_sent());
    list_free(&three);
}

// MODES=15 would allow all the masks on one line, but fifteen masks of 60 characters are 900
// before any blanks. The length has to split them: the ten characters before the letters plus 62
// for each mask and its letter leave room for eight at most, 10 + 8 * 62 = 506.
TEST_F(ChanCentral, LongMasksStartANewLineBeforeTheProtocolLimit)
{
    features("MODES=15");
    std::vector<std::string> masks;
    for (int i = 0; i < 15; i++) {
        char mask[80];
        // Two digits and 58 equal letters make 60 characters. The number makes each mask distinct,
        // so a lost or swapped one shows in the comparison at the end.
        snprintf(mask, sizeof mask, "%02d%s", i, std::string(58, 'a' + i).c_str());
        masks.push_back(std::string(mask) + "\tsetter 100");
    }
    TextLine *list = entries_of(masks);
    take_sent();
    int sent = chancentral_send_removals("#cc", 0, list, conn);
    std::vector<std::string> lines = take_sent();
    EXPECT_EQ((int)lines.size(), sent);
    EXPECT_GT(lines.size(), 1u);
    std::string carried;
    for (const std::string &l : lines) {
        // IRC allows 512 bytes with CR and LF, so 510 without them. The one added here is the
        // newline that take_sent cut off.
        EXPECT_LE(l.size() + 1, 510u) << l;
        ASSERT_EQ(0u, l.find("MODE #cc -b"));
        // "MODE #cc -" is ten characters, so the mode letters start at offset 10 and run to the
        // next blank. The assertion above has to hold first, or these offsets would mean nothing.
        size_t blank = l.find(' ', 10);
        std::string letters = l.substr(10, blank - 10);
        std::string rest = l.substr(blank + 1);
        // As many letters as masks.
        EXPECT_EQ(letters, std::string(std::count(rest.begin(), rest.end(), ' ') + 1, 'b'));
        carried += (carried.empty() ? "" : " ") + rest;
    }
    // The masks of all lines joined together must equal the masks put in, so nothing is lost,
    // repeated or reordered where one line ends and the next begins.
    std::string all;
    for (const std::string &m : masks)
        all += (all.empty() ? "" : " ") + m.substr(0, m.find('\t'));
    EXPECT_EQ(all, carried);
    list_free(&list);
}

// The form is compared with the channel's known state and only the differences go out. Added modes
// come before removed ones: from +nt to n and m gives +m-t. Replacing a key takes two lines, the
// old one off and then the new one on.
TEST_F(ChanCentral, OkSendsWhatTheFormChanged)
{
    struct Case {
        const char *modes, *key;
        // The channel's state before OK: its mode text, key, limit and topic. A limit of 0 means
        // that none is set.
        int limit;
        const char *topic;
        // In order: the right to edit, topic touched, the topic, the six mode boxes, then key box
        // and key, limit box and limit. Members left out of an initialiser are zero or empty, so a
        // short row has both boxes unticked.
        ChanCentralForm form;
        std::vector<std::string> lines;
    } cases[] = {
        // n t i m p s
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 0, 0, 1, 0, 0}}, {"MODE #cc +m-t"}},
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 1, "secret", 1, "10"}, {"MODE #cc +lk 10 secret"}},
        {"[+ntk secret]", "secret", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 1, "new"},
         {"MODE #cc -k secret", "MODE #cc +k new"}},
        {"[+ntlk 10 new]", "new", 10, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 0, "new", 0, "10"}, {"MODE #cc -lk new"}},
        // A limit of 0 or a non-number, an unchanged limit and key: nothing.
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 0, "", 1, "0"}, {}},
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 0, "", 1, "abc"}, {}},
        {"[+ntlk 10 k]", "k", 10, "hi", {1, 1, "hi", {1, 1, 0, 0, 0, 0}, 1, "k", 1, "10"}, {}},
        {"[+ntl 10]", "", 10, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 0, "", 1, "12"}, {"MODE #cc +l 12"}},
        // The key is cut at its first blank; an emptied key box sets none.
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 1, "two words"}, {"MODE #cc +k two"}},
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {1, 1, 0, 0, 0, 0}, 1, ""}, {}},
        // The topic: sent when touched and changed; a channel without one counts as touched.
        {"[+nt]", "", 0, "hi", {1, 1, "hi", {1, 1, 0, 0, 0, 0}}, {}},
        {"[+nt]", "", 0, "hi", {1, 0, "new", {1, 1, 0, 0, 0, 0}}, {}},
        {"[+nt]", "", 0, "hi", {1, 1, "new", {1, 1, 0, 0, 0, 0}}, {"TOPIC #cc :new"}},
        {"[+nt]", "", 0, "", {1, 0, "", {1, 1, 0, 0, 0, 0}}, {}},
        {"[+nt]", "", 0, "", {1, 0, "fresh", {1, 1, 0, 0, 0, 0}}, {"TOPIC #cc :fresh"}},
        // Without the right to edit: the topic only, and only without +t.
        {"[+n]", "", 0, "", {0, 1, "x", {1, 0, 0, 1, 0, 0}, 1, "k", 1, "5"}, {"TOPIC #cc :x"}},
        {"[+nt]", "", 0, "old", {0, 1, "x", {1, 1, 0, 0, 0, 0}}, {}},
        {"[+nt]", "", 0, "hi", {1, 0, "hi", {0, 0, 1, 1, 1, 1}}, {"MODE #cc +imps-nt"}},
    };
    for (const Case &c : cases) {
        // The state is written straight into the window record, with no MODE or TOPIC line from a
        // server. All four fields are set for each case because the same window is used
        // throughout.
        buf_copy(cc->modes, c.modes);
        buf_copy(cc->key, c.key);
        cc->channelLimit = c.limit;
        buf_copy(cc->topic, c.topic);
        take_sent();
        // The count returned must match the lines that really went out, including 0 when nothing
        // changed.
        int sent = chancentral_send_changes(cc, &c.form, conn);
        std::vector<std::string> lines = take_sent();
        EXPECT_EQ(c.lines, lines) << c.modes << " / " << c.form.topic;
        EXPECT_EQ((int)c.lines.size(), sent) << c.modes;
    }
}

TEST_F(ChanCentral, TheListRequestCountsDownAndItsEndOpensTheDialog)
{
    // Static, because the callbacks below are plain function pointers and can't capture a local.
    // It is cleared first since it keeps its content if the test runs more than once in a process.
    static std::vector<std::string> ui;
    ui.clear();
    static const ChanCentralUi recording = {
        [](Window *w, ServerConnection *) -> INT_PTR {
            ui.push_back(std::string("run ") + w->name);
            return 1;
        },
        [](HWND, int enable) { ui.push_back("buttons " + std::to_string(enable)); },
        [](HWND, int result) { ui.push_back("end " + std::to_string(result)); }};
    chancentral_set_ui(&recording);
    BeepCount beeps;

    conn->chancentral_window = cc;
    // A request needs the window it is for and a countdown. With a null dialog, the end of the
    // list opens a new dialog; with a handle, it is reported to that dialog.
    conn->chancentral_wait = 10;
    chancentral_request_list(nullptr, conn);
    EXPECT_EQ(std::vector<std::string>{"MODE #cc +b"}, take_sent());
    // While this name is set, the list replies for that channel are taken by the dialog instead of
    // being displayed. The end of the list clears it.
    EXPECT_STREQ("#cc", conn->chancentral_quiet_channel);
    // The entries go to the list, the end of the list opens the dialog; neither is shown.
    line(":srv 367 alice #cc m1 bob!b@h 1797233951");
    line(":srv 368 alice #cc :End of Channel Ban List");
    EXPECT_TRUE(fake().prints.empty());
    ASSERT_EQ(1u, fake().posts.size());
    // A posted message is recorded as its number, the connection's id and the connection pointer.
    // Nothing delivers it here, so the test calls chancentral_open itself afterwards.
    EXPECT_EQ((std::vector<intptr_t>{(intptr_t)MSG_CHANCENTRAL_OPEN, conn->id, (intptr_t)conn}), fake().posts[0]);
    ASSERT_NE(nullptr, conn->chancentral_list);
    // The setter's nick!user@host is stored as "nick (user@host)", after the tab that ends the
    // mask and before the time.
    EXPECT_STREQ("m1\tbob (b@h) 1797233951", conn->chancentral_list->text);
    EXPECT_STREQ("", conn->chancentral_quiet_channel);
    chancentral_open(conn);
    EXPECT_EQ(std::vector<std::string>{"run #cc"}, ui);
    // Once the dialog has run, the request is over: the window pointer and the collected list are
    // both gone, so a later open finds nothing to show.
    EXPECT_EQ(nullptr, conn->chancentral_window);
    EXPECT_EQ(nullptr, conn->chancentral_list);

    // A list kind asked from the open dialog: its buttons wait; the end goes to the dialog.
    ui.clear();
    fake().posts.clear();
    // A handle that is not null is enough to count as an open dialog; the recording functions
    // never use it as a window.
    chancentral_dialog = (HWND)(uintptr_t)0x1001;
    conn->chancentral_window = cc;
    conn->chancentral_list_kind = 2;
    chancentral_request_list(chancentral_dialog, conn);
    EXPECT_EQ(std::vector<std::string>{"buttons 0"}, ui);
    EXPECT_EQ(std::vector<std::string>{"MODE #cc +I"}, take_sent());
    line(":srv 347 alice #cc :End of Channel Invite List");
    // With a dialog open, the end of the list goes to its window as a message rather than as the
    // post that opens a new one. Kind 2 ends with numeric 347, where bans end with 368.
    ASSERT_EQ(1u, fake().window_messages.size());
    EXPECT_EQ((std::vector<intptr_t>{0x1001, (intptr_t)MSG_CHANCENTRAL_LIST, 0, (intptr_t)conn, 0}),
              fake().window_messages[0]);
    chancentral_open(conn);  // a second dialog never opens
    // Still just the "buttons 0" from the request, so the open call ran nothing.
    EXPECT_EQ(1u, ui.size());
    chancentral_dialog = nullptr;

    // No live channel: the error signal, and the given dialog ends.
    conn->chancentral_window = nullptr;
    chancentral_request_list((HWND)(uintptr_t)0x1001, conn);
    EXPECT_EQ(1, beeps());
    EXPECT_EQ("end 0", ui.back());
    EXPECT_TRUE(take_sent().empty());
}

// The request and the quiet channel name have different lifetimes. Ten ticks drop the window and
// the entries gathered so far, but the name stays, so that a late end of list is still kept off
// the screen.
TEST_F(ChanCentral, AListThatNeverEndsIsForgottenAfterTenTicks)
{
    conn->chancentral_window = cc;
    conn->chancentral_wait = 10;
    chancentral_request_list(nullptr, conn);
    line(":srv 367 alice #cc m1 bob!b@h 1797233951");
    for (int i = 0; i < 9; i++)
        chancentral_tick(conn);
    // Nine ticks take the countdown from 10 to 1 and the request still stands; the tenth ends it.
    EXPECT_EQ(cc, conn->chancentral_window);
    chancentral_tick(conn);
    EXPECT_EQ(nullptr, conn->chancentral_window);
    EXPECT_EQ(nullptr, conn->chancentral_list);
    EXPECT_EQ(0, conn->chancentral_wait);
    chancentral_tick(conn);  // idle: stays so
    EXPECT_EQ(0, conn->chancentral_wait);
    // An end for another channel meanwhile is shown; the late one is swallowed, opening nothing.
    fake().prints.clear();
    line(":srv 368 alice #other :End of Channel Ban List");
    EXPECT_EQ(1u, fake().prints.size());
    line(":srv 368 alice #cc :End of Channel Ban List");
    EXPECT_EQ(1u, fake().prints.size());
    EXPECT_TRUE(fake().posts.empty());
    EXPECT_STREQ("", conn->chancentral_quiet_channel);
    // Once swallowed, the next end of that channel is shown again.
    line(":srv 368 alice #cc :End of Channel Ban List");
    EXPECT_EQ(2u, fake().prints.size());
}

// The number at the end of an entry is shown as a date if it is a positive time. With 0, a
// negative number or a word the entry stays as it is, and an entry without a tab is just its mask.
TEST_F(ChanCentral, EntriesShowTheirTimeAndTheTimedUnban)
{
    const char *saved = getenv("TZ");
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    // Afterwards that pointer only tells whether TZ was set at all.
    std::string saved_tz = saved ? saved : "";
    chantools_zone("UTC");
    // 90 seconds appear as "1min 30secs". The timer belongs to the ban on m1: the same mask in the
    // exceptions list (kind 1) shows no unban, nor does m2.
    ban_timer_add("#cc", "m1", 90, conn);
    struct Case {
        const char *text;
        int kind;
        const char *shown;
    } cases[] = {
        {"m1\tbob!b@h 1797233951", 1, "m1\tbob!b@h Dec 14th 7:39am"},
        {"m2\tbob!b@h 1797233951", 0, "m2\tbob!b@h Dec 14th 7:39am"},
        {"m1\tbob!b@h 1797233951", 0, "m1\tbob!b@h Dec 14th 7:39am [Auto-unban in 1min 30secs]"},
        {"m2\tbob!b@h 0", 0, "m2\tbob!b@h 0"},
        {"m2\tbob!b@h -5", 0, "m2\tbob!b@h -5"},
        {"m2\tbob!b@h abc", 0, "m2\tbob!b@h abc"},
        {"m2", 0, "m2"},
    };
    char out[BUF_LINE];
    for (const Case &c : cases) {
        TextLine *e = list_append(nullptr, c.text, 0);
        chancentral_format_entry(e, out, "#cc", c.kind, conn);
        EXPECT_STREQ(c.shown, out) << c.text;
        list_free(&e);
    }
    // The zone applies to the whole process, so it is put back for the tests that follow.
    chantools_zone(saved ? saved_tz.c_str() : nullptr);
}

// The result tells what was done: 0 nothing, 1 the timed unban alone, 2 a new mask sent to the
// server.
TEST_F(ChanCentral, TheEntryDialogReplacesTheMaskOrOnlyItsTimedUnban)
{
    ban_timer_add("#cc", "m1", 90, conn);
    // 90 seconds are given as 2 minutes, rounded up. That is why the text "2" in the next step
    // counts as unchanged.
    EXPECT_EQ(2, chancentral_unban_minutes("#cc", "m1", conn));
    take_sent();
    // The same mask and minutes: nothing.
    EXPECT_EQ(0, chancentral_apply_entry("#cc", 0, "m1", "M1", 1, "2", conn));
    // Only the minutes: the timed unban is replaced, nothing goes out.
    EXPECT_EQ(1, chancentral_apply_entry("#cc", 0, "m1", "m1", 1, "5", conn));
    EXPECT_EQ(300, ban_timer_get("#cc", "m1", conn));
    // The unticked box decides, not the number beside it: "5" is still in the field, yet the timer
    // is removed.
    EXPECT_EQ(1, chancentral_apply_entry("#cc", 0, "m1", "m1", 0, "5", conn));
    EXPECT_EQ(0, ban_timer_get("#cc", "m1", conn));
    EXPECT_TRUE(take_sent().empty());
    // A new mask is sent as one replacement.
    EXPECT_EQ(2, chancentral_apply_entry("#cc", 0, "m1", "m9", 0, "0", conn));
    EXPECT_EQ(std::vector<std::string>{"MODE #cc -b+b m1 m9"}, take_sent());
    EXPECT_EQ(2, chancentral_apply_entry("#cc", 1, "e1", "e2", 1, "5", conn));
    EXPECT_EQ(std::vector<std::string>{"MODE #cc -e+e e1 e2"}, take_sent());
    EXPECT_EQ(0, ban_timer_get("#cc", "e2", conn));  // exceptions have no timed removal
    // An invitation that differs only in case is unchanged, and the minutes asked for don't make
    // it a change, since this list has no timer either.
    EXPECT_EQ(0, chancentral_apply_entry("#cc", 2, "i1", "I1", 1, "5", conn));
}

TEST_F(ChanCentral, HalfOperatorsAndAboveMayEdit)
{
    // The symbols are turned into bits by the connection's own prefix list, so this line has to
    // arrive before irc_prefix_bits_of_symbols is used below.
    line(":srv 005 alice PREFIX=(qohv)~@%+ :are supported");
    nicklist_update("alice", cc, NICK_ADD, 1);
    struct Case {
        const char *symbols;
        int may;
    } cases[] = {{"", 0}, {"+", 0}, {"%", 1}, {"@", 1}, {"~", 1}, {"%+", 1}};
    for (const Case &c : cases) {
        NickEntry *me = nicklist_find(cc, "alice", nullptr);
        ASSERT_NE(nullptr, me);
        // Bit 1 is kept from when the nick was added and the status bits are put on top. With
        // several symbols one sufficient status is enough, as "%+" shows.
        me->tag = 1 | irc_prefix_bits_of_symbols(c.symbols, conn);
        EXPECT_EQ(c.may, chancentral_may_edit(cc, conn)) << c.symbols;
    }
    // Without any channel status, the user mode o alone gives the right to edit.
    nicklist_find(cc, "alice", nullptr)->tag = 1;
    buf_copy(conn->user_modes_text, "[+o]");
    EXPECT_EQ(1, chancentral_may_edit(cc, conn));
    nicklist_free_all(cc);
}

// ---- Channels folder ---------------------------------------------------------------------------

struct RanCommand {
    std::string conn, text;
    // Needed to compare whole vectors of commands; the stream operator below lets a failed check
    // print them readably.
    bool operator==(const RanCommand &o) const { return conn == o.conn && text == o.text; }
};
std::ostream &operator<<(std::ostream &o, const RanCommand &r)
{
    return o << r.conn << ": " << r.text;
}
// Reached through a function since the seam's callback can't capture anything. It outlives a test,
// so SetUp clears it.
std::vector<RanCommand> &ran()
{
    static std::vector<RanCommand> r;
    return r;
}

int chanfolder_strings(int, int id, char *out, int size)
{
    // Only the "All Networks" text is supplied here, as the entry builder has to recognise it;
    // other ids go to the fixture's own strings. As there, the length is returned.
    if (id != 1918)
        return fixture_strings(0, id, out, size);
    buf_copy(out, size, "All Networks");
    return (int)strlen(out);
}

// Runs against a settings file in a temporary place, records commands instead of running them, and
// lets a test hold down Shift or Ctrl.
struct ChanFolder : EngineTest {
    IniTemp temp{"chanfolder"};
    char saved_main[BUF_PATH];
    // irc_set_seam is given this object's address, so the copy is a member and lasts as long as
    // the test.
    IrcSeam keys;
    static int &ctrl()
    {
        static int down = 0;
        return down;
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        // The path is a global buffer. It is saved before being pointed at the temporary file, so
        // TearDown can put it back.
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        res_set_string_loader(chanfolder_strings);
        static const ChanFolderSeam seam = {[](HWND window, const char *command, ServerConnection *c) {
            std::string who = c && c->network[0] ? c->network : "-";
            // A command run in a window other than the connection's status window gets a "?" after
            // the network name. Each comparison with a plain name therefore checks the window too.
            if (window != c->status_window)
                who += "?";
            ran().push_back({who, command});
            return 1;
        }};
        chanfolder_set_seam(&seam);
        ran().clear();
        keys = *fake_seam();
        // 0x10 and 0x11 are the Windows virtual key codes for Shift and Ctrl. Other keys read as
        // up, whatever the keyboard is doing.
        keys.key_down = [](int key) { return key == 0x10 ? fake().shift : key == 0x11 ? ctrl() : 0; };
        irc_set_seam(&keys);
        ctrl() = 0;
    }
    void TearDown() override
    {
        chanfolder_set_seam(nullptr);
        buf_copy(settings_main_file, saved_main);
        EngineTest::TearDown();
    }
    void folder(const std::string &lines)
    {
        temp.write("quib.ini", "[chanfolder]\n" + lines);
        // The file was rewritten directly, so cached settings have to go or the next read could
        // return the previous content.
        ini_cache_drop_all();
    }
    // A connection on a network in a state: 0 idle, 1 connecting, 2 connected.
    ServerConnection *on(const char *network, int state, ServerConnection *c = nullptr)
    {
        // Given a connection, it is moved to another network or state; otherwise a new one is
        // created. The tests use this to turn one connection into several situations in turn.
        if (!c)
            c = conn_create(nullptr);
        buf_copy(c->network, network);
        // The handle is derived from the id, so each connection has its own and the seam can tell
        // a wrong window from the right one.
        c->status_window = (HWND)(uintptr_t)(0x5200 + c->id);
        c->connected = state == 2;
        c->connecting = state == 1;
        if (state == 2 && c->socket == -1)
            c->socket = 77;
        return c;
    }
};

// Fields count from 1 and are separated by commas outside quotes. An unclosed quote makes its
// field and those after it empty, a channel ends at its first blank, a folder at its first
// backslash, and runs of blanks in a description become one.
TEST_F(ChanFolder, FieldsAreReadAndReplaced)
{
    struct Case {
        const char *entry;
        int field;
        const char *text;
    } cases[] = {
        {"#cf,\"a, b\",k,\"LocalNet\",1", 1, "#cf"},
        {"#cf,\"a, b\",k,\"LocalNet\",1", 2, "a, b"},
        {"#cf,\"a, b\",k,\"LocalNet\",1", 3, "k"},
        {"#cf,\"a, b\",k,\"LocalNet\",1", 4, "LocalNet"},
        {"#cf,\"a, b\",k,\"LocalNet\",1", 5, "1"},
        {"#cf,\"a, b\",k,\"LocalNet\",1", 6, ""},
        {"#x,\"unclosed,k", 1, "#x"},
        {"#x,\"unclosed,k", 2, ""},
        {"#x,\"unclosed,k", 3, ""},
        {"#x,,,,,,Top\\Sub", 7, "Top"},
        {"  #a b  ,  \"  two   words  \"", 1, "#a"},
        {"  #a b  ,  \"  two   words  \"", 2, "two words"},
        {"#a,d\"q,k", 2, "d"},
    };
    char out[BUF_LINE];
    for (const Case &c : cases) {
        chanfolder_field(c.entry, c.field, out);
        EXPECT_STREQ(c.text, out) << c.entry << " " << c.field;
    }
    // Setting a field beyond the end adds the commas needed to reach it: field 7 of "#x" needs
    // six. A field that was quoted stays quoted, an unquoted one stays bare, and commas inside
    // other quoted fields don't shift the count.
    struct Set {
        const char *entry;
        int field;
        const char *text, *result;
    } sets[] = {
        {"#x", 7, "Fav", "#x,,,,,,Fav"},
        {"#x,\"d\",,,,,\"Old\"", 7, "New", "#x,\"d\",,,,,\"New\""},
        {"#x,\"a, b\",k,\"A,B\",1,,\"Old\"", 7, "New  Name", "#x,\"a, b\",k,\"A,B\",1,,\"New Name\""},
        {"#x,\"d\"", 4, "Net", "#x,\"d\",,Net"},
    };
    for (const Set &s : sets) {
        char entry[BUF_LINE];
        buf_copy(entry, s.entry);
        chanfolder_set_field(entry, s.field, s.text);
        EXPECT_STREQ(s.result, entry) << s.entry;
    }
}

TEST_F(ChanFolder, TheEntryDialogBuildsItsEntry)
{
    TextLine *nets = entries_of({"LocalNet"});
    // In order: channel, description, key, networks, join on connect, minimised, folder. The
    // channel gets a # when it has no channel prefix; "&local" below keeps its own.
    ChanFolderForm form{"cf", "a, b", "k", nets, 1, 0, ""};
    char out[BUF_LINE];
    ASSERT_EQ(1, chanfolder_build_entry(&form, out, conn));
    EXPECT_STREQ("#cf,\"a, b\",k,\"LocalNet\",1", out);
    form.minimised = 1;
    buf_copy(form.folder, "Fav");
    chanfolder_build_entry(&form, out, conn);
    // Empty fields at the end are left off, while empty ones before a filled field keep their
    // commas, so every field stays at its number.
    EXPECT_STREQ("#cf,\"a, b\",k,\"LocalNet\",1,1,\"Fav\"", out);
    list_free(&nets);

    // Commas end the channel; quotes leave the description, commas and backslashes the folder;
    // "All Networks" is no network.
    nets = entries_of({"All Networks", "A,x", "B"});
    ChanFolderForm odd{"c,f", "say \"hi\"", "k1,k2", nets, 0, 0, "a\\b,c"};
    chanfolder_build_entry(&odd, out, conn);
    EXPECT_STREQ("#c,\"say hi\",k1,\"A,B\",,,\"a b c\"", out);
    list_free(&nets);
    ChanFolderForm bare{"&local"};
    chanfolder_build_entry(&bare, out, conn);
    EXPECT_STREQ("&local", out);
    ChanFolderForm empty{" , "};
    // Nothing is left before the comma, and an entry without a channel is refused with 0.
    EXPECT_EQ(0, chanfolder_build_entry(&empty, out, conn));

    // The networks stop before the entry passes 512 characters.
    std::vector<std::string> many;
    // Sixty names with their commas come to 589 characters, so they can't all fit. Names are kept
    // from the front of the list.
    for (int i = 0; i < 60; i++)
        many.push_back("network" + std::to_string(i));
    nets = entries_of(many);
    ChanFolderForm wide{"#w"};
    wide.networks = nets;
    chanfolder_build_entry(&wide, out, conn);
    EXPECT_LE(strlen(out), 512u);
    char field[BUF_LINE];
    chanfolder_field(out, 4, field);
    EXPECT_EQ(0u, std::string(field).find("network0,network1,"));
    list_free(&nets);
}

TEST_F(ChanFolder, AddingFromOutsideWritesOneEntryUnderTheFirstFreeKey)
{
    char out[BUF_LINE];
    // The \002 characters are IRC's bold codes and are taken out. Double quotes would end the
    // quoted description early, so they become single ones.
    ASSERT_EQ(1, chanfolder_outside_entry("\002#chat\002  Welcome  \"all\"", out, conn));
    EXPECT_STREQ("#chat,\"Welcome 'all'\"", out);
    // Once the connection is on a named network, that network goes into field 4, and an absent
    // description or key leaves its place empty.
    on("LocalNet", 2, conn);
    chanfolder_outside_entry("#chat", out, conn);
    EXPECT_STREQ("#chat,,,LocalNet", out);
    chanfolder_outside_entry("#chat hello", out, conn);
    EXPECT_STREQ("#chat,\"hello\",,LocalNet", out);
    EXPECT_EQ(0, chanfolder_outside_entry("  ", out, conn));

    folder("n0=#a\nn1=#b\nn3=#d\n");
    // n2 is the gap between n1 and n3, so it is used before n4. The new line still goes to the end
    // of the section, because the number and not the position identifies an entry.
    EXPECT_EQ(2, chanfolder_first_free_key());
    ASSERT_EQ(1, chanfolder_append_entry("#new"));
    EXPECT_EQ("[chanfolder]\r\nn0=#a\r\nn1=#b\r\nn3=#d\r\nn2=#new\r\n", temp.read("quib.ini"));

    // The whole list is written sorted, and keys beyond it go.
    folder("n0=#b\nn1=#a,,,,,,Fav\nn2=#c\nn3=#z\n");
    TextLine *list = chanfolder_load();
    TextLine *z = list;
    while (z && strcmp(z->text, "#z"))
        z = z->next;
    ASSERT_NE(nullptr, z);
    // list_remove returns the new head, which has to be kept in case the first entry was the one
    // removed.
    list = list_remove(list, z);
    chanfolder_save(&list);
    // Sorting puts #a first although it was n1. The three entries are renumbered from n0, and the
    // old n3 has to be deleted or #z would come back at the next load.
    EXPECT_EQ("[chanfolder]\r\nn0=#a,,,,,,Fav\r\nn1=#b\r\nn2=#c\r\n", temp.read("quib.ini"));
    list_free(&list);
}

// The last argument says whether a connection may be made or switched to. The result is 1 when
// nothing was done and 2 when a join was run, sent along with a connect, or kept for later.
TEST_F(ChanFolder, JoiningAnEntryPicksTheConnectionOfItsNetwork)
{
    ServerConnection *c = on("C", 2, conn);
    ServerConnection *a = on("A", 2);
    ServerConnection *b = on("B", 0);
    (void)a;
    const char *x = "#x,,,\"A,B\"";
    // On either network of the entry the given connection joins.
    EXPECT_EQ(2, chanfolder_join_entry(x, on("B", 2, c), 0));
    EXPECT_EQ((std::vector<RanCommand>{{"B", "/join #x"}}), ran());
    ran().clear();
    // Elsewhere, only when it may connect: a connection on the first network found.
    on("C", 2, c);
    EXPECT_EQ(1, chanfolder_join_entry(x, c, 0));
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(2, chanfolder_join_entry(x, c, 1));
    EXPECT_EQ((std::vector<RanCommand>{{"A", "/join #x"}}), ran());
    ran().clear();
    // No connection on either: the given one goes to the first network.
    on("Z", 0, a);
    on("Z", 0, b);
    EXPECT_EQ(1, chanfolder_join_entry(x, c, 0));
    EXPECT_EQ(2, chanfolder_join_entry(x, c, 1));
    fake().shift = 1;
    EXPECT_EQ(2, chanfolder_join_entry(x, c, 1));
    fake().shift = 0;
    // The first network of the entry is the one connected to. Holding Shift adds -m to the same
    // command.
    EXPECT_EQ((std::vector<RanCommand>{{"C", "/!.server A -j #x"}, {"C", "/!.server -m A -j #x"}}), ran());
    ran().clear();
    // An idle connection on the network connects there; a key and minimising show in the join.
    on("B", 0, b);
    // The idle connection on B is preferred to sending the given one to A. In the switch -jn, the
    // n stands for the minimised field, and the key follows the channel.
    EXPECT_EQ(2, chanfolder_join_entry("#x,,key,\"A,B\",,1", c, 1));
    EXPECT_EQ((std::vector<RanCommand>{{"B", "/!.server B -jn #x key"}}), ran());
    ran().clear();
    on("A", 2, c);
    EXPECT_EQ(2, chanfolder_join_entry("#x,,,\"A,B\",,1", c, 0));
    EXPECT_EQ((std::vector<RanCommand>{{"A", "/join -n #x"}}), ran());
    ran().clear();
    // A connecting one keeps the join for after its logon.
    on("A", 1, c);
    EXPECT_EQ(2, chanfolder_join_entry("#x,,k,\"A\",,1", c, 0));
    EXPECT_TRUE(ran().empty());
    ASSERT_NE(nullptr, c->autojoin_list);
    EXPECT_STREQ("#x k", c->autojoin_list->text);
    // The tag carries the minimised field along with the queued join. skip_folder_join is set
    // beside it.
    EXPECT_EQ(1, c->autojoin_list->tag);
    EXPECT_EQ(1, c->skip_folder_join);
    list_free(&c->autojoin_list);
}

// With no networks named, the entry joins on the given connection whichever network that is on.
// When that one is idle, the last argument decides between doing nothing and reconnecting.
TEST_F(ChanFolder, AnEntryWithoutNetworksJoinsWhereItIsAsked)
{
    ServerConnection *c = on("C", 2, conn);
    EXPECT_EQ(2, chanfolder_join_entry("#any", c, 0));
    on("C", 0, c);
    EXPECT_EQ(1, chanfolder_join_entry("#any", c, 0));
    // Kept as it stands: an idle connection reconnects with no server named.
    EXPECT_EQ(2, chanfolder_join_entry("#any", c, 1));
    // Ctrl joins on the given connection whatever the networks say.
    on("C", 2, c);
    ctrl() = 1;
    EXPECT_EQ(2, chanfolder_join_entry("#y,,,\"Other\"", c, 0));
    ctrl() = 0;
    EXPECT_EQ((std::vector<RanCommand>{{"C", "/join #any"}, {"C", "/!.server  -j #any"}, {"C", "/join #y"}}), ran());
    // There is no channel before the comma, so nothing is done even though connecting is allowed.
    EXPECT_EQ(1, chanfolder_join_entry(",desc", c, 1));
}

TEST_F(ChanFolder, TheLockRefusesAChannel)
{
    // The lock's flags and channel list are globals. They are saved here and put back at the end,
    // after the list made for the test is freed.
    int saved_flags = lock_flags;
    TextLine *saved = lock_channels;
    lock_channels = entries_of({"#ok"});
    lock_flags |= 2;
    on("C", 2, conn);
    // 3 means refused by the lock, distinct from the 1 for not being allowed to connect. With bit
    // 2 set, only channels in lock_channels may be joined.
    EXPECT_EQ(3, chanfolder_join_entry("#x", conn, 1));
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(2, chanfolder_join_entry("#ok", conn, 1));
    // On connect a refused channel is left out of the gathered line, not the line refused.
    ran().clear();
    folder("n0=#a,,,,1\nn1=#ok,,,,1\nn2=#z,,,,1\n");
    chanfolder_autojoin(conn);
    EXPECT_EQ((std::vector<RanCommand>{{"C", "/join #ok"}}), ran());
    list_free(&lock_channels);
    lock_channels = saved;
    lock_flags = saved_flags;
}

// Channels without a key share comma-separated joins of limited length, while one with a key is
// sent alone. The order is that of the sorted list, not of the file: 15x is written after all
// thirty but joined right after 15. Entries for another network, without join on connect, or
// already open are left out.
TEST_F(ChanFolder, JoinOnConnectGathersKeylessChannelsInListOrder)
{
    std::string lines;
    int n = 0;
    for (int i = 0; i < 30; i++) {
        char entry[80];
        // Each name has 28 characters, 29 with its comma. Thirteen fit in a command of 401 (6 + 13
        // * 29 - 1 = 382), so thirty can't go out as one.
        snprintf(entry, sizeof entry, "#channel-with-a-long-name-%02d,,,,1", i);
        lines += "n" + std::to_string(n++) + "=" + entry + "\n";
    }
    lines += "n" + std::to_string(n++) + "=#channel-with-a-long-name-15x,,key,,1\n";
    lines += "n" + std::to_string(n++) + "=#elsewhere,,,\"Other\",1\n";
    lines += "n" + std::to_string(n++) + "=#here,,,\"LocalNet,Other\",1,1\n";
    lines += "n" + std::to_string(n++) + "=#notjoined,,,,\n";
    lines += "n" + std::to_string(n++) + "=#open,,,,1\n";
    folder(lines);
    on("LocalNet", 2, conn);
    // This channel already has a window on the connection, so its entry must not be joined again.
    fake_window_record("#open", WIN_KIND_CHANNEL, 0, conn);
    chanfolder_autojoin(conn);
    std::vector<std::string> order;
    for (const RanCommand &r : ran()) {
        EXPECT_EQ("LocalNet", r.conn);
        EXPECT_LE(r.text.size(), 401u) << r.text;
        ASSERT_EQ(0u, r.text.find("/join ")) << r.text;
        std::string rest = r.text.substr(6);
        // A blank after the channel means a key, and such a command holds one channel, so it is
        // recorded whole. A -n switch would land here too and fail the comparison, as #here is
        // expected bare.
        if (rest.find(' ') != std::string::npos) {
            order.push_back(rest);
            continue;
        }
        // The end of the text counts as a last comma, so the final name is taken as well; at then
        // passes the size and the loop stops.
        for (size_t at = 0, comma; at <= rest.size(); at = comma + 1) {
            comma = rest.find(',', at);
            if (comma == std::string::npos)
                comma = rest.size();
            order.push_back(rest.substr(at, comma - at));
        }
    }
    std::vector<std::string> want;
    for (int i = 0; i < 30; i++) {
        char name[80];
        snprintf(name, sizeof name, "#channel-with-a-long-name-%02d", i);
        want.push_back(name);
        if (i == 15)
            want.push_back("#channel-with-a-long-name-15x key");
    }
    want.push_back("#here");
    EXPECT_EQ(want, order);
    EXPECT_GT(ran().size(), 3u);
    // The keyed entry sent the gathered line first: the line before it ends at -15.
    for (size_t i = 1; i < ran().size(); i++)
        if (ran()[i].text == "/join #channel-with-a-long-name-15x key") {
            const std::string &before = ran()[i - 1].text;
            // The name is 28 characters long, so it must start exactly 28 before the end of the
            // line.
            EXPECT_EQ(before.size() - 28, before.rfind("#channel-with-a-long-name-15"));
        }
    // The minimised entry is recorded to open minimised.
    EXPECT_EQ(1, irc_join_show_take("#here", conn));
}

TEST_F(ChanFolder, KeysFoldersAndTheJoinOfAFolderName)
{
    folder("n0=#cf,,anykey\nn1=#cf,,netkey,\"LocalNet\"\nn2=#a,,,,,,\"Fav\"\nn3=#b,,kb,,,,Fav\\sub\nn4=#c,,,,,,Other\n");
    on("LocalNet", 2, conn);
    char key[BUF_NAME];
    // An entry that names the connection's network wins over one without networks, even though the
    // general one comes first. The channel is compared without case.
    EXPECT_EQ(1, chanfolder_find_key("#CF", key, conn));
    EXPECT_STREQ("netkey", key);
    on("Else", 2, conn);
    // No entry names this network, so the one without networks supplies the key.
    EXPECT_EQ(1, chanfolder_find_key("#cf", key, conn));
    EXPECT_STREQ("anykey", key);
    EXPECT_EQ(0, chanfolder_find_key("#none", key, conn));
    // A channel that isn't found empties the buffer, so the key from the lookup before can't be
    // mistaken for a result.
    EXPECT_STREQ("", key);

    // The folder name matches without case and includes its subfolders: #b is in "Fav\sub" and
    // joins with its key. A channel's name or an unknown folder gives 0 and runs nothing.
    EXPECT_EQ(1, chanfolder_join_folder("fav", conn, 0));
    EXPECT_EQ((std::vector<RanCommand>{{"Else", "/join #a"}, {"Else", "/join #b kb"}}), ran());
    EXPECT_EQ(0, chanfolder_join_folder("#a", conn, 0));
    EXPECT_EQ(0, chanfolder_join_folder("nothing", conn, 0));
    EXPECT_EQ(2u, ran().size());
}

// The folder dialog's own list: serials from the load, entries without a channel left out,
// serials handed out above the highest, and the list written only when it changed.
TEST_F(ChanFolder, TheDialogListKeepsSerialsAndIsWrittenOnlyWhenChanged)
{
    folder("n0=#b\nn1=,\"no channel\"\nn2=#a,,,,,,Fav\nn3=#c\n");
    HWND fake_dialog = (HWND)(uintptr_t)0x5601;
    // A handle that is not null marks the dialog as open, which makes chanfolder_next_slot hand
    // out serials instead of file keys.
    chanfolder_dialog_hwnd = fake_dialog;
    chanfolder_dialog_load();
    std::vector<std::string> texts;
    std::vector<int> serials;
    for (TextLine *n = chanfolder_dialog_list; n; n = n->next) {
        texts.push_back(n->text);
        serials.push_back((int)n->tag);
    }
    EXPECT_EQ((std::vector<std::string>{"#a,,,,,,Fav", "#b", "#c"}), texts);
    // A serial is the entry's key number plus one, so n0, n2 and n3 give 1, 3 and 4, and 0 stays
    // free to mean no entry. The skipped n1 leaves a gap, and sorting moves the entries but not
    // their serials.
    EXPECT_EQ((std::vector<int>{3, 1, 4}), serials);
    EXPECT_EQ(5, chanfolder_next_slot());
    // Each call uses up a number even if no entry is stored under it, so two additions in progress
    // can't receive the same serial.
    EXPECT_EQ(6, chanfolder_next_slot());

    // Replacing keeps one entry per serial; empty channels and serial 0 are refused.
    EXPECT_EQ(1, chanfolder_list_put("#b2,,,,,,Work", 1));
    EXPECT_EQ(0, chanfolder_list_put(",desc", 7));
    EXPECT_EQ(0, chanfolder_list_put("#z", 0));
    ASSERT_NE(nullptr, chanfolder_entry_by_serial(1));
    EXPECT_STREQ("#b2,,,,,,Work", chanfolder_entry_by_serial(1)->text);
    EXPECT_EQ(1, chanfolder_list_remove(4));
    EXPECT_EQ(0, chanfolder_list_remove(4));

    // The rename check reads the dialog's list, not the file.
    EXPECT_EQ(1, chanfolder_folder_used("work", nullptr));
    // The second argument is a folder name to leave out of the check, also compared without case,
    // so a folder doesn't clash with itself.
    EXPECT_EQ(0, chanfolder_folder_used("work", "WORK"));
    EXPECT_EQ(1, chanfolder_folder_used("fav", nullptr));

    // Unchanged: nothing written. Changed: sorted, whole, and later keys deleted.
    const std::string before = temp.read("quib.ini");
    // The list does differ from the file by now. The flag alone decides, so with 0 the changes are
    // dropped and the list is freed.
    chanfolder_modified = 0;
    chanfolder_dialog_finish();
    EXPECT_EQ(before, temp.read("quib.ini"));
    EXPECT_EQ(nullptr, chanfolder_dialog_list);

    // Loading again starts from the file, so #b and #c are back under serials 1 and 4.
    chanfolder_dialog_load();
    chanfolder_list_put("#b2,,,,,,Work", 1);
    chanfolder_list_remove(4);
    chanfolder_modified = 1;
    chanfolder_dialog_finish();
    EXPECT_EQ("[chanfolder]\r\nn0=#a,,,,,,Fav\r\nn1=#b2,,,,,,Work\r\n", temp.read("quib.ini"));
    EXPECT_EQ(0, chanfolder_modified);

    // Closed: the first free key of the file.
    chanfolder_dialog_hwnd = nullptr;
    // With no dialog open the number is a key in the file. n0 and n1 are taken, which leaves 2.
    EXPECT_EQ(2, chanfolder_next_slot());
}

// The results are 0 for a blank name, 1 for a refusal by the lock, 2 for a join run at once, and 3
// for one queued while the connection is made.
TEST_F(ChanFolder, TheTypedNameJoinsOrWaitsForTheConnection)
{
    BeepCount beeps;
    struct Case {
        const char *typed;
        int state;  // 0 idle, 2 connected
        int result;
        const char *ran;      // the command run, or ""
        const char *queued;   // the autojoin list afterwards, or ""
        int posted;           // 0x8054 posted
    } cases[] = {
        {"cc", 2, 2, "/join #cc", "", 0},
        {"  &local  ", 2, 2, "/join &local", "", 0},
        {"cc", 0, 3, "", "#cc", 1},
        {"   ", 2, 0, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        on("LocalNet", c.state, conn);
        list_free(&conn->autojoin_list);
        // An older queued join is planted so that the idle case can show it being replaced:
        // afterwards #cc is the sole entry.
        conn_autojoin_add("#old", 0, conn);
        ran().clear();
        fake().posts.clear();
        EXPECT_EQ(c.result, chanfolder_join_typed(c.typed, conn));
        std::vector<RanCommand> want;
        if (c.ran[0])
            want.push_back({"LocalNet", c.ran});
        EXPECT_EQ(want, ran());
        if (c.queued[0]) {
            // The list is cleared first and the entry rejoins after a reconnect.
            ASSERT_NE(nullptr, conn->autojoin_list);
            EXPECT_STREQ(c.queued, conn->autojoin_list->text);
            EXPECT_EQ(nullptr, conn->autojoin_list->next);
            EXPECT_EQ(1, conn->skip_folder_join);
        }
        int posted = 0;
        // Posts are matched by message number and connection, so other messages posted along the
        // way don't count.
        for (const auto &p : fake().posts)
            posted += p[0] == 0x8054 && p[2] == (intptr_t)conn;
        EXPECT_EQ(c.posted, posted);
    }
    // The blank name is the one case that beeps. The counter runs on, so the refusal below brings
    // it to 2.
    EXPECT_EQ(1, beeps.count());

    // The options lock: nothing joined or queued, its own refusal beeps.
    int saved_flags = lock_flags;
    TextLine *saved = lock_channels;
    lock_channels = entries_of({"#ok"});
    lock_flags |= 2;
    on("LocalNet", 2, conn);
    ran().clear();
    EXPECT_EQ(1, chanfolder_join_typed("cc", conn));
    EXPECT_TRUE(ran().empty());
    EXPECT_EQ(2, beeps.count());
    list_free(&lock_channels);
    lock_channels = saved;
    lock_flags = saved_flags;
}

// Opening: one dialog at a time, the current connection when none is given, and adding from
// outside goes into the open dialog's list under a new serial.
TEST_F(ChanFolder, OpeningAndAddingFromOutsideReachTheOpenDialog)
{
    struct Seen {
        std::vector<std::string> opened;
        std::vector<std::string> stored;
    };
    // Static for the callbacks' sake, and reset on entry so that a repeated run starts empty.
    static Seen seen;
    seen = Seen{};
    static ChanFolderUi ui = {};
    ui.entry = [](HWND, int, char *, ServerConnection *) { return 1; };
    // Takes the place of the dialog's whole run: what it does happens between the opening and the
    // closing. It sets the handle and loads the list itself, then adds a channel as a command from
    // outside would.
    ui.folder = [](ServerConnection *c, int placement) {
        seen.opened.push_back(std::to_string(c ? c->id : 0) + " " + std::to_string(placement));
        // While it runs, a second opening does nothing.
        chanfolder_dialog_hwnd = (HWND)(uintptr_t)0x5602;
        // Had this call got through, a second record with placement 9 would be in seen.opened.
        chanfolder_open_dialog(c, 9);
        chanfolder_dialog_load();
        chanfolder_command(nullptr, 2, "#new Hello there", c);
    };
    ui.store = [](HWND dialog, const char *entry, int serial, int refresh) {
        seen.stored.push_back(std::string(entry) + " " + std::to_string(serial) + " " + std::to_string(refresh) +
                              (dialog == chanfolder_dialog_hwnd ? "" : " elsewhere"));
        return 1;
    };
    chanfolder_set_ui(&ui);
    folder("n0=#a\nn1=#b\n");
    on("LocalNet", 2, conn);
    chanfolder_open_dialog(conn, 2);
    EXPECT_EQ(std::vector<std::string>{std::to_string(conn->id) + " 2"}, seen.opened);
    // The file's two entries have serials 1 and 2, so the new one gets 3. The missing "elsewhere"
    // shows that it went to the open dialog's handle.
    EXPECT_EQ(std::vector<std::string>{"#new,\"Hello there\",,LocalNet 3 1"}, seen.stored);
    // Closed again: handle, list and file as they were.
    EXPECT_EQ(nullptr, chanfolder_dialog_hwnd);
    EXPECT_EQ(nullptr, chanfolder_dialog_list);
    // The bare newlines from the setup are still there; a save would have written CR LF, so the
    // file wasn't written at all.
    EXPECT_EQ("[chanfolder]\nn0=#a\nn1=#b\n", temp.read("quib.ini"));

    // No connection given: the current one.
    seen.opened.clear();
    ServerConnection *current = conn_get_current();
    ASSERT_NE(nullptr, current);
    chanfolder_open_dialog(nullptr, 1);
    EXPECT_EQ(std::vector<std::string>{std::to_string(current->id) + " 1"}, seen.opened);
    chanfolder_set_ui(nullptr);
}

}  // namespace
