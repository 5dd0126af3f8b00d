// Voice-command phrases: the list edited from command text, the menu text and the block of
// command records built from it, read back field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/textline.h"
#include "media/vcmd.h"

namespace {

// The member initialiser takes the list head before SetUp clears it. Each test therefore starts
// with no phrases, TearDown frees just the nodes made during the test, and the earlier list is put
// back untouched.
struct Vcmd : ::testing::Test {
    TextLine *saved = vcmd_phrases;
    void SetUp() override { vcmd_phrases = nullptr; }
    void TearDown() override
    {
        list_free(&vcmd_phrases);
        vcmd_phrases = saved;
    }
    std::vector<std::string> phrases()
    {
        std::vector<std::string> out;
        for (TextLine *e = vcmd_phrases; e; e = e->next)
            out.push_back(e->text);
        return out;
    }
};

// Little-endian, assembled byte by byte so the address needs no alignment. The top byte is cast
// first because shifting it by 24 as an int could reach the sign bit.
uint32_t get32(const unsigned char *at) { return at[0] | at[1] << 8 | at[2] << 16 | (uint32_t)at[3] << 24; }

struct Record {
    uint32_t size, flags, id, action_size, action;
    std::string command, description, category, command_text;
};

// Steps from record to record by each one's own size. The offsets at 12, 16, 20 and 28 count from
// the start of their record, not of the block.
std::vector<Record> read_block(const unsigned char *block, size_t size, int count)
{
    std::vector<Record> out;
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        // Nine fields of four bytes take 36 bytes and the four-byte action 4 more, so no record
        // fits in less than 40.
        EXPECT_LE(at + 40, size);
        const unsigned char *r = block + at;
        Record rec;
        rec.size = get32(r);
        rec.flags = get32(r + 4);
        rec.id = get32(r + 8);
        rec.command = (const char *)r + get32(r + 12);
        rec.description = (const char *)r + get32(r + 16);
        rec.category = (const char *)r + get32(r + 20);
        // A zero offset here means no text, so it is turned into a marker instead of being
        // followed.
        rec.command_text = get32(r + 24) ? "<set>" : "";
        // Two reads: the field at 28 holds an offset, and the action number lies there.
        rec.action = get32(r + get32(r + 28));
        rec.action_size = get32(r + 32);
        EXPECT_LE(get32(r + 28) + 4, rec.size);
        out.push_back(rec);
        at += rec.size;
    }
    EXPECT_EQ(at, size);
    return out;
}

}  // namespace

TEST_F(Vcmd, PhrasesAreSplitAtCommasTrimmedAndUnique)
{
    // Mode 0 adds and mode 1 removes; the result tells whether the list changed. The empty piece
    // and the second "hello" are dropped.
    EXPECT_EQ(vcmd_edit_phrases("hello, good bye,, hello", 0), 1);
    EXPECT_EQ(phrases(), (std::vector<std::string>{"hello", "good bye"}));
    // Matching ignores case and outer blanks, so " HELLO " is already present and nothing changes.
    EXPECT_EQ(vcmd_edit_phrases(" HELLO ,  ,", 0), 0);
    EXPECT_EQ(vcmd_edit_phrases("HELLO", 1), 1);
    EXPECT_EQ(phrases(), std::vector<std::string>{"good bye"});
    EXPECT_EQ(vcmd_edit_phrases("nothing", 1), 0);
    EXPECT_EQ(vcmd_edit_phrases("", 0), 0);
    EXPECT_EQ(vcmd_edit_phrases(nullptr, 1), 0);
    EXPECT_EQ(phrases(), std::vector<std::string>{"good bye"});
}

TEST_F(Vcmd, TheMenuTextIsNeverEmpty)
{
    char *text = vcmd_menu_text();
    EXPECT_STREQ(text, "abcdefghijklmnopqrstuvwxyz\r\n");
    std::free(text);
    vcmd_edit_phrases("hello,good bye", 0);
    text = vcmd_menu_text();
    EXPECT_STREQ(text, "hello\r\ngood bye\r\n");
    std::free(text);
}

TEST_F(Vcmd, EachLineBecomesARecordWithItsNumberAsAction)
{
    int count = 0;
    size_t size = 0;
    unsigned char *block = vcmd_build_commands("hello\r\ngood bye\r\n", &count, &size);
    ASSERT_TRUE(block);
    ASSERT_EQ(count, 2);
    // Each size is 52 plus twice the text's room: "hello" needs 6 bytes, rounded to 8, giving 68;
    // "good bye" needs 9, rounded to 12, giving 76.
    EXPECT_EQ(size, 68u + 76u);
    std::vector<Record> r = read_block(block, size, count);
    std::free(block);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].size, 68u);
    EXPECT_EQ(r[1].size, 76u);
    for (size_t i = 0; i < r.size(); i++) {
        EXPECT_EQ(r[i].flags, 0u);
        EXPECT_EQ(r[i].id, 0u);
        EXPECT_EQ(r[i].command, i ? "good bye" : "hello");
        EXPECT_EQ(r[i].description, r[i].command);
        EXPECT_EQ(r[i].category, "Main");
        EXPECT_EQ(r[i].command_text, "");
        EXPECT_EQ(r[i].action, i + 1);
        EXPECT_EQ(r[i].action_size, 4u);
    }
    // Sizes by length: the text's room is rounded up to four with its end.
    const size_t sizes[][2] = {{1, 60}, {3, 60}, {4, 68}, {7, 68}, {26, 108}};
    for (const auto &s : sizes)
        EXPECT_EQ(vcmd_command_size(s[0]), s[1]) << s[0];
}

TEST_F(Vcmd, EmptyLinesAreSkippedAndNoLineGivesNoBlock)
{
    int count = 0;
    size_t size = 0;
    // "def" has no line end and still counts. Its action is 2 because blank lines take no number.
    unsigned char *block = vcmd_build_commands("\r\n\nabc\r\r\n\ndef", &count, &size);
    ASSERT_TRUE(block);
    std::vector<Record> r = read_block(block, size, count);
    std::free(block);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].command, "abc");
    EXPECT_EQ(r[1].command, "def");
    EXPECT_EQ(r[1].action, 2u);
    EXPECT_EQ(vcmd_build_commands("\r\n\r\n", &count, &size), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(vcmd_build_commands(nullptr, &count, &size), nullptr);
}

namespace {

TEST(VcmdModes, TheChosenModeFollowsTheNumberOrTheUsualMaker)
{
    // A number from 1 to the count picks that entry, so 2 gives index 1; 5 of 4 falls back to
    // index 0. Zero or less searches the makers, passing over the null one, and takes index 0 if
    // none matches. With no modes the answer is -1.
    const char *makers[] = {"Acme", "Big Microsoft Corp", nullptr, "microsoft"};
    const struct {
        int count, n, chosen;
    } cases[] = {
        {4, 2, 1},  {4, 4, 3},  {4, 5, 0},  {4, -1, 1}, {4, -2, 1},
        {1, -1, 0}, {4, 0, 1},  {4, -3, 1}, {0, 1, -1},
    };
    for (const auto &k : cases)
        EXPECT_EQ(k.chosen, vcmd_choose_mode(makers, k.count, k.n)) << k.count << " " << k.n;
}

}  // namespace
