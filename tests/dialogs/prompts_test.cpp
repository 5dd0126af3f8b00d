// The prompt launchers without windows: which dialog each asks for and what follows its
// answer, the check of an irc: link's fields and the commands built from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/prompts.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "app/frame.h"
#include "support/beep_count.h"

namespace prompts_tests {
namespace {

// One entry for each dialog the runner is asked to show, kept in order, so a test can check both
// which templates came up and that nothing else did.
struct Asked {
    int template_id;
    std::string text;  // the buffer a link warning hands over
};
std::vector<Asked> asked;
// The value record_run gives back as the dialog's result. The tests use -1 for a dialog that could
// not be shown, which the callers must tell apart from an answer of 0.
INT_PTR answer = -1;
// When set, this text is written over the link warning's buffer, as if the user had changed the
// address before answering.
const char *edited_url = nullptr;

// Replaces the modal dialog call: it notes the request and returns at once with the answer the
// test has chosen, so no window is needed and no test waits for input.
INT_PTR record_run(HMODULE, HWND, int template_id, DLGPROC, LPARAM param)
{
    Asked a{template_id, ""};
    // Only template 805 is known here to pass a text buffer. For other templates param is not
    // read, because it need not be a pointer to text.
    if (template_id == 805) {
        // The text is copied before edited_url overwrites the same buffer, so the record holds the
        // address as it was offered and the caller's buffer holds the edited one.
        a.text = (const char *)param;
        if (edited_url)
            strcpy((char *)param, edited_url);
    }
    asked.push_back(a);
    return answer;
}
HMODULE no_module() { return nullptr; }
INT_PTR QUIB_CALLBACK some_proc(HWND, UINT, WPARAM, LPARAM) { return 0; }
// The runner refuses a template that has no procedure, so each id gets one here. Without it a
// request would end in the error signal and never reach record_run.
DLGPROC every_template_has_a_proc(int) { return some_proc; }
const RunnerSeam recording_runner = {record_run, no_module};

std::vector<UINT> posted;
void no_timer(UINT, UINT) {}
void no_kill(UINT) {}
// Keeps the message number and delivers nothing. A test that wants the message handled passes it
// to frame_on_private itself.
void record_post(UINT m, WPARAM, LPARAM) { posted.push_back(m); }
LRESULT no_send(UINT, WPARAM, LPARAM) { return 0; }
void no_top() {}
int not_in_front() { return 0; }
int shown(HWND) { return 1; }
void no_send_window(HWND, UINT, WPARAM, LPARAM) {}
void no_title() {}
// The entries are matched to the seam's fields by position, so they must stay in the order in
// which FrameSeam declares them.
const FrameSeam recording_frame = {no_timer,     no_kill, record_post,    no_send, no_top,
                                   not_in_front, shown,   no_send_window, no_title};

// Supplies the failure texts the connection tips quote. An unknown id returns 0 and leaves out
// untouched; a known one returns the length of its whole text, whatever size is.
int prompt_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 6007: text = "* Unable to get the local host name"; break;
    // The uneven blanks are deliberate: the tip made from this text must read 'Unable to resolve
    // the local host', with the leading star gone and each run of blanks squeezed to one.
    case 6008: text = "*  Unable  to resolve   the local host "; break;
    // Nothing is left once the star and blank are removed, so kind 3 has no failure to quote and
    // must show no dialog.
    case 6009: text = "* "; break;
    case 6011: text = "* Connection closed by an error"; break;
    case 6012: text = "* Unable to connect to server"; break;
    default: return 0;
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Points the settings file, the runner, the frame and the string loader at test versions for one
// test. All of these are globals, so whatever SetUp changes has to be put back in TearDown or it
// leaks into the next test.
struct PromptsTest : ::testing::Test {
    IniTemp temp{"prompts"};
    char saved_main[BUF_PATH];
    // Made after the options are reset, which would turn its beep option off again.
    std::optional<BeepCount> beep_count;
    // The counter exists only between SetUp and TearDown; calling this outside that span would
    // read an empty optional.
    int beeps() const { return (*beep_count)(); }

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        // From here on the settings are read from and written to the temporary folder, so a test
        // that stores bits cannot change a real settings file.
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        runner_set_seam(&recording_runner);
        prompts_proc_for_template = every_template_has_a_proc;
        frame_set_seam(&recording_frame);
        res_set_string_loader(prompt_strings);
        options_reset_defaults();
        beep_count.emplace();
        asked.clear();
        posted.clear();
        answer = -1;
        edited_url = nullptr;
        settings_wizard_warning = 0;
        settings_warn_link = 1;
        link_pending = PendingLink{};
    }
    void TearDown() override
    {
        // The cached contents belong to the temporary file, so they are dropped while
        // settings_main_file still names it.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        runner_set_seam(nullptr);
        prompts_proc_for_template = dlg_proc_for_template;
        beep_count.reset();
        frame_set_seam(nullptr);
        res_set_string_loader(nullptr);
        options_reset_defaults();
        settings_wizard_warning = 0;
        link_pending = PendingLink{};
    }
    static std::vector<int> templates()
    {
        std::vector<int> out;
        for (const Asked &a : asked)
            out.push_back(a.template_id);
        return out;
    }
    // Reads the stored bits back from the file. The cache is dropped first, so a value that was
    // only held in memory does not count. A missing key gives "", which the tables use for
    // "nothing stored".
    std::string wizard_setting()
    {
        ini_cache_drop_all();
        char text[64] = "";
        ini_read("wizard", "warning", "", text, sizeof text, settings_main_file);
        return text;
    }
};

PendingLink link_of(const char *server, const char *port, const char *password, const char *channels)
{
    // The braces zero the whole struct, so a field this helper does not fill is empty and not left
    // over from the stack.
    PendingLink link{};
    buf_copy(link.server, server);
    buf_copy(link.port, port);
    buf_copy(link.password, password);
    buf_copy(link.channels, channels);
    return link;
}

// A link's fields are data from a web page: any field that could be read as a second word, a
// switch or a control sequence refuses the whole link.
TEST_F(PromptsTest, PendingLinkCheck)
{
    // Server and port go together: both or neither. A port is digits with an optional leading
    // plus, so "+" alone fails. Channels may be followed by one blank and a key list: "#a,&b
    // k1,k2" passes, while "#a k1 k2" and "#a " fail. An empty link passes here, and the later
    // steps find nothing to do. Literals such as "\x03" "4example.org" are split because a hex
    // escape takes in all hex digits that follow it, so unsplit it would also swallow the 4 and
    // the e.
    const struct {
        PendingLink link;
        int ok;
    } cases[] = {
        {link_of("irc.example.org", "6667", "", "#a"), 1},
        {link_of("irc.example.org", "+6697", "pw", "#a,&b k1,k2"), 1},
        {link_of("127.0.0.1", "6667", "", ""), 1},
        {link_of("", "", "", "#only"), 1},
        {link_of("", "", "", ""), 1},
        {link_of("irc.example.org", "6667 -r x", "", "#a"), 0},
        {link_of("irc.example.org", "66a7", "", ""), 0},
        {link_of("irc.example.org", "+", "", ""), 0},
        {link_of("irc.example.org", "", "", ""), 0},
        {link_of("-m", "6667", "", ""), 0},
        {link_of("irc.example.org -m", "6667", "", ""), 0},
        {link_of("irc.example.org", "6667", "-x", ""), 0},
        {link_of("irc.example.org", "6667", "a b", ""), 0},
        {link_of("", "6667", "", "#a"), 0},
        {link_of("irc.example.org", "6667", "", "linktest"), 0},
        {link_of("irc.example.org", "6667", "", "#a,linktest"), 0},
        {link_of("irc.example.org", "6667", "", "#a,,#b"), 0},
        {link_of("irc.example.org", "6667", "", "#a,-#b"), 0},
        {link_of("irc.example.org", "6667", "", "#a -x"), 0},
        {link_of("irc.example.org", "6667", "", "#a,#b k1,-x"), 0},
        {link_of("irc.example.org", "6667", "", "#a k1 k2"), 0},
        {link_of("irc.example.org", "6667", "", "#a "), 0},
        {link_of("irc.\x03" "4example.org", "6667", "", ""), 0},
        {link_of("irc.example.org", "66\x02" "67", "", ""), 0},
        {link_of("irc.example.org", "6667", "p\x0fw", ""), 0},
        {link_of("irc.example.org", "6667", "", "#a\r\nQUIT"), 0},
        {link_of("irc.example.org", "6667", "", "#a k\x7f"), 0},
    };
    for (const auto &c : cases) {
        // The rows have no names, so a failure is reported with the four fields of its link.
        SCOPED_TRACE(std::string(c.link.server) + "|" + c.link.port + "|" + c.link.password + "|" + c.link.channels);
        EXPECT_EQ(c.ok, link_pending_check(&c.link));
    }
}

TEST_F(PromptsTest, CommandsBuiltForEachAnswer)
{
    // The parts come in a fixed order: -m for a new connection, then server, port and password,
    // then -l if there is a server, then -j with the channels. The channels come last because
    // their keys follow after a blank, as in "-j #a,#b k". Joining here uses the channels alone,
    // so a link without any gives no command, and neither does a cancelled or failed dialog.
    const struct {
        PendingLink link;
        int answer;
        const char *command;  // null: none
    } cases[] = {
        {link_of("127.0.0.1", "6667", "", "#linktest"), LINK_SWITCH, "/!.server 127.0.0.1 6667 -l -j #linktest"},
        {link_of("h", "+6697", "pw", "#a,#b k"), LINK_SWITCH, "/!.server h +6697 pw -l -j #a,#b k"},
        {link_of("", "", "", "#a"), LINK_SWITCH, "/!.server -j #a"},
        {link_of("h", "6667", "", ""), LINK_SWITCH, "/!.server h 6667 -l"},
        {link_of("h", "6667", "", "#a"), LINK_NEW_CONNECTION, "/!.server -m h 6667 -l -j #a"},
        {link_of("h", "6667", "pw", "#a"), LINK_NEW_CONNECTION, "/!.server -m h 6667 pw -l -j #a"},
        {link_of("", "", "", "#a"), LINK_NEW_CONNECTION, "/!.server -m -j #a"},
        {link_of("h", "6667", "", "#a,#b"), LINK_JOIN_HERE, "/join #a,#b"},
        {link_of("h", "6667", "", ""), LINK_JOIN_HERE, nullptr},
        {link_of("h", "6667", "", "#a"), LINK_CANCEL, nullptr},
        {link_of("h", "6667", "", "#a"), -1, nullptr},
        {link_of("", "", "", ""), LINK_SWITCH, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Filled beforehand so that the rows without a command also prove that the buffer is
        // emptied, not merely left alone.
        char out[BUF_LINE * 2] = "junk";
        EXPECT_EQ(c.command ? 1 : 0, link_build_command(&c.link, c.answer, out, sizeof out));
        EXPECT_EQ(c.command ? c.command : "", std::string(out));
    }
}

// A refused link asks nothing and gives the error signal; a good one asks with the dialog
// that fits it, once the frame's message arrives.
TEST_F(PromptsTest, LinkRequestAsksOnlyForAGoodLink)
{
    // Template 585 is expected when the link names channels, with or without a server, and 586
    // when it names only a server. The entirely empty link is not an error: it shows nothing and
    // makes no sound.
    const struct {
        PendingLink link;
        std::vector<int> templates;
        int beeps;
    } cases[] = {
        {link_of("127.0.0.1", "6667 -r x", "", "#a"), {}, 1},
        {link_of("-m", "6667", "", ""), {}, 1},
        {link_of("127.0.0.1", "6667", "", "linktest"), {}, 1},
        {link_of("127.0.0.1", "6667", "", "#a -x"), {}, 1},
        {link_of("127.0.0.1", "6667", "", "#a\x03" "4"), {}, 1},
        {link_of("127.0.0.1", "6667", "", "#linktest"), {585}, 0},
        {link_of("", "", "", "#linktest"), {585}, 0},
        {link_of("127.0.0.1", "6667", "", ""), {586}, 0},
        {link_of("", "", "", ""), {}, 0},
    };
    answer = LINK_CANCEL;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.link.server) + "|" + c.link.port + "|" + c.link.channels);
        asked.clear();
        beep_count->reset();
        // The message carries no link, as both its parameters are 0; the handler finds it in
        // link_pending, which therefore has to be set first.
        link_pending = c.link;
        LRESULT result = -1;
        EXPECT_EQ(1, frame_on_private(0x804D, 0, 0, &result));
        EXPECT_EQ(c.templates, templates());
        EXPECT_EQ(c.beeps, beeps());
        // No dialog may still be noted as open once the request has been answered or refused.
        EXPECT_EQ(nullptr, link_request_dialog);
    }
}

#ifndef _WIN32
// Where no procedure shows the link dialogs (the native build) the runner refuses them: the
// error signal, and no command.
TEST_F(PromptsTest, LinkRequestWithoutItsDialogGivesTheErrorSignalOnly)
{
    // Puts back the real lookup, which SetUp had replaced with one that accepts every template.
    prompts_proc_for_template = dlg_proc_for_template;
    link_pending = link_of("127.0.0.1", "6667", "", "#linktest");
    // An answer that would lead to a command if the dialog were reached, so a request that slipped
    // past the refusal would not look like a cancelled one.
    answer = LINK_SWITCH;
    link_request_connect();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(1, beeps());
}
#endif

TEST_F(PromptsTest, ConnectionHelpKindsShareTheirBits)
{
    // Kinds 1 and 2 share bit 1, kind 4 has bit 2 and kind 5 has bit 4. Answer 0 adds the kind's
    // bit to those already set: kind 4 with bits 1 stores 1 + 2 = 3, and kind 5 with bits 3 stores
    // 3 + 4 = 7. Answers 1 and -1 store nothing.
    const struct {
        int kind, bits_before;
        INT_PTR answer;
        const char *tip;  // null: no dialog
        int topic;
        const char *stored;
    } cases[] = {
        {1, 0, 1, "'Unable to get the local host name'", 590, ""},
        {2, 0, 0, "'Unable to resolve the local host'", 590, "1"},
        {2, 1, 0, nullptr, 0, ""},          // kind 1 dismissed: kind 2 shares its bit
        {4, 1, 0, "'Unable to connect to server'", 180, "3"},
        {4, 2, 0, nullptr, 0, ""},
        {1, 2, 1, "'Unable to get the local host name'", 590, ""},
        {5, 3, 0, "'Connection closed by an error'", 180, "7"},
        {3, 0, 0, nullptr, 0, ""},          // a text of only "* " shows nothing
        {4, 0, -1, "'Unable to connect to server'", 180, ""},  // no dialog: nothing stored
        {6, 0, 0, nullptr, 0, ""},
        {0, 0, 0, nullptr, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " bits " << c.bits_before);
        asked.clear();
        // A null key removes the whole section, and the flush carries that to the file. Both are
        // needed because wizard_setting reads the file, where the previous row's bits would
        // otherwise still be found.
        ini_write("wizard", nullptr, nullptr, settings_main_file);
        ini_flush(settings_main_file);
        settings_wizard_warning = c.bits_before;
        // Cleared so that a tip left by the previous row cannot satisfy the comparison below.
        wizard_tip_text[0] = 0;
        answer = c.answer;
        beep_count->reset();
        LRESULT result = -1;
        EXPECT_EQ(1, frame_on_private(0x8056, (WPARAM)c.kind, 9, &result));
        if (c.tip) {
            EXPECT_EQ(std::vector<int>{880}, templates());
            EXPECT_STREQ(c.tip, wizard_tip_text);
            EXPECT_EQ(c.topic, wizard_tip_topic);
            // Only a lower limit: a shown tip must be heard, but how many signals it gives is not
            // fixed here.
            EXPECT_LE(1, beeps());
        } else {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(0, beeps());
        }
        EXPECT_EQ(c.stored, wizard_setting());
    }
}

TEST_F(PromptsTest, LinkWarningFollowsTheSettingAndTheAnswer)
{
    // With the setting off the link is allowed unasked. Answer 0 stops it, 1 allows it with the
    // address as edited, and -1, where no dialog could be shown, allows it unchanged.
    const struct {
        int setting;
        INT_PTR answer;
        const char *edited;
        int result;
        const char *url_after;
        bool asked;
    } cases[] = {
        {0, 0, nullptr, 1, "http://a.example/", false},
        {1, 0, nullptr, 0, "http://a.example/", true},
        {1, 1, "http://b.example/", 1, "http://b.example/", true},
        {1, -1, nullptr, 1, "http://a.example/", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.answer);
        asked.clear();
        settings_warn_link = c.setting;
        answer = c.answer;
        edited_url = c.edited;
        // The warning edits the address in place, so the array is much larger than the text it
        // starts with.
        char url[4200] = "http://a.example/";
        EXPECT_EQ(c.result, link_warn(url));
        EXPECT_STREQ(c.url_after, url);
        // This has to be an ASSERT: with an empty list the test must stop before asked[0] is read.
        ASSERT_EQ(c.asked ? 1u : 0u, asked.size());
        if (c.asked) {
            EXPECT_EQ(805, asked[0].template_id);
            EXPECT_EQ("http://a.example/", asked[0].text);
        }
    }
}

TEST_F(PromptsTest, FileTypeWarningPostsOrShowsWhileTheSettingIsOn)
{
    int flag = 0;
    // With the option off, neither form of the call, with a flag or with null, may post or show
    // anything.
    option_set(OPT_DCC_TYPE_WARNING, 0);
    dcc_warn_file_type(&flag);
    dcc_warn_file_type(nullptr);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(asked.empty());

    option_set(OPT_DCC_TYPE_WARNING, 1);
    // Given a flag, the call only posts 0x805B and shows no dialog itself; the dialog comes when
    // the frame handles that message.
    dcc_warn_file_type(&flag);
    EXPECT_EQ(std::vector<UINT>{0x805B}, posted);
    EXPECT_TRUE(asked.empty());
    // The posted message shows it.
    LRESULT result = -1;
    EXPECT_EQ(1, frame_on_private(0x805B, 0, 0, &result));
    EXPECT_EQ(std::vector<int>{825}, templates());
}

}  // namespace
}  // namespace prompts_tests
