// /vcmd, /vcadd, /vcrem and $vcmd where the voice-command service is missing (the build host;
// under Wine too, where nothing answers for its class): the phrases are kept and listed, every
// change says the menu could not be updated, and voice commands never come on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/print.h"
#include "identifiers/services.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// At namespace scope because the print and separator lambdas that fill it capture nothing.
std::vector<std::string> vcmd_printed;

// Replaces the resource strings with texts that carry their id, so an expected line shows which
// string was picked. An unknown id or a source other than 1 returns 0.
int vcmd_strings(int source, int id, char *out, int size)
{
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {5921, "5921 on"},         {5922, "5922 off"},       {5923, "* /vcmd: 5923 failed"},
        {5924, "5924 asleep"},     {5926, "5926 not updated"}, {5927, "5927 updated"},
        {5928, "5928 unchanged"},  {5929, "5929 list"},      {5930, "5930 empty"},
        {2203, "* /%s: error allocating memory"}, {2217, "* Invalid parameters: "},
    };
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id) {
            // Copied through "%s" so that the %s inside text 2203 survives for the caller to fill
            // in. The length is taken from out because snprintf would return the untruncated
            // length.
            std::snprintf(out, size, "%s", t.text);
            return (int)std::strlen(out);
        }
    return 0;
}

// Runs commands and evaluates identifiers in an opened scene. The phrases and the print hooks
// outlive a test, so both ends release the voice-command state and TearDown puts the hooks back.
struct VcmdCommands : ::testing::Test {
    script_test::Scene scene;
    void (*saved_separator)(HWND, uint32_t) = nullptr;

    void SetUp() override
    {
        script_test::reset();
        res_set_string_loader(vcmd_strings);
        scene.open(0x7c1);
        vcmd_printed.clear();
        script_print = [](HWND, const char *t, uint32_t) { vcmd_printed.push_back(t); };
        saved_separator = script_add_separator;
        script_add_separator = [](HWND, uint32_t) { vcmd_printed.push_back("----"); };
        // Drops phrases and state an earlier test may have left, so counts start from 0.
        vcmd_release();
    }
    void TearDown() override
    {
        vcmd_release();
        script_add_separator = saved_separator;
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        scene.close();
        script_clear_error();
    }
    // Clears the captured lines first, so afterwards vcmd_printed holds the output of this one
    // command. The result is the command's own: 0 for a failed start, 1 for the other lines tested
    // here.
    int run(const char *line)
    {
        vcmd_printed.clear();
        return script_run_command(scene.status->hwnd, line, nullptr, 0, nullptr, nullptr, scene.conn);
    }
    // Evaluation rewrites the buffer in place. A null result becomes "<failed>", which keeps an
    // error apart from a valid empty value such as that of $vcmd(3).
    std::string eval(const char *text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text);
        char *r = script_eval_text(scene.status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, scene.conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};

TEST_F(VcmdCommands, VoiceCommandsDoNotStartWithoutTheService)
{
    EXPECT_EQ(0, run("/vcmd on"));
    EXPECT_EQ(std::vector<std::string>{"* /vcmd: 5923 failed"}, vcmd_printed);
    EXPECT_EQ("0", eval("$vcmdstat"));
    EXPECT_EQ("0", eval("$vcmdver"));
    // A failed start forgets the phrases, as switching off does.
    run("/.vcadd kept");
    run("/vcmd on");
    EXPECT_EQ("0", eval("$vcmd(0)"));
    const struct {
        const char *line;
        std::vector<std::string> said;
    } quiet[] = {
        {"/vcmd", {"5922 off"}},
        {"/.vcmd", {}},
        {"/vcmd sleep", {"5924 asleep"}},
        {"/vcmd off", {"5922 off"}},
        {"/vcmd 2", {}},  // an engine number counts only while on
    };
    for (const auto &k : quiet) {
        EXPECT_EQ(1, run(k.line)) << k.line;
        EXPECT_EQ(k.said, vcmd_printed) << k.line;
    }
}

// The steps build on each other, so their order matters. Phrases are split at commas and trimmed,
// with empty and repeated ones dropped: "hello, good bye,, hello" leaves 2. Comparison ignores
// case, so HELLO adds nothing and later removes hello. Text after -a may hold spaces, -ar removes,
// and -al adds before it lists.
TEST_F(VcmdCommands, PhrasesAreEditedListedAndForgottenWhenSwitchedOff)
{
    const std::vector<std::string> empty;
    const struct {
        const char *line;
        std::vector<std::string> said;
        // The phrase count expected after the step, read back through $vcmd(0).
        const char *count;
    } steps[] = {
        // Without a menu every change fails to reach it, and says so even when silent.
        {"/.vcadd hello, good bye,, hello", {"5926 not updated"}, "2"},
        {"/vcadd HELLO", {"5928 unchanged"}, "2"},
        {"/.vcadd   ,  ,", empty, "2"},
        {"/.vcmd -l", {"----", "5929 list", "hello", "good bye", "----"}, "2"},
        {"/vcrem HELLO", {"5926 not updated"}, "1"},
        {"/vcmd -a third one", {"5926 not updated"}, "2"},
        {"/vcmd -ar third one", {"5926 not updated"}, "1"},
        {"/.vcmd -c", empty, "0"},
        {"/.vcmd -l", {"5930 empty"}, "0"},
        {"/.vcmd -al again", {"5926 not updated", "----", "5929 list", "again", "----"}, "1"},
        {"/vcmd off", {"5922 off"}, "0"},
    };
    for (const auto &k : steps) {
        EXPECT_EQ(1, run(k.line)) << k.line;
        EXPECT_EQ(k.said, vcmd_printed) << k.line;
        EXPECT_EQ(k.count, eval("$vcmd(0)")) << k.line;
    }
}

// Phrases are numbered from 1 in the order added. Zero, a negative number or text that is no
// number gives the count, a number past the end gives an empty value, and a second argument makes
// the evaluation fail.
TEST_F(VcmdCommands, PhrasesAreReadByNumber)
{
    run("/.vcadd hello, good bye");
    const struct {
        const char *text, *want;
    } cases[] = {
        {"$vcmd(0)", "2"}, {"$vcmd(-4)", "2"}, {"$vcmd(abc)", "2"}, {"$vcmd(1)", "hello"},
        {"$vcmd(2)", "good bye"}, {"$vcmd(3)", ""},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.want, eval(k.text)) << k.text;
    EXPECT_EQ("<failed>", eval("$vcmd(1,2)"));
}

}  // namespace
