// Reading the update check's answer: attributes, versions, and when the next check is due.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "media/update.h"

namespace {

std::string attr(const char *answer, const char *name, size_t size = 64)
{
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%s", answer);
    update_normalise(text);
    char out[BUF_LINE] = "junk";
    int found = update_attr(text, name, out, size);
    return found ? out : (out[0] ? "(not emptied)" : "-");
}

TEST(UpdateAnswer, AttributesAfterABlankWithTheirQuotesAndLimits)
{
    const char *answer = " version=99.9 GET=http://127.0.0.1:8000/new.exe\r\ncrc=1a2B\n  news=\"http://x/n a\" "
                         "sig='QUJD+/==' next= empty=\"\" crc=ffff";
    struct {
        const char *name, *value;
    } cases[] = {
        {"version", "99.9"},
        {"get", "http://127.0.0.1:8000/new.exe"},  // names without case
        {"crc", "1a2B"},                           // the first occurrence
        {"news", "http://x/n a"},
        {"sig", "QUJD+/=="},
        {"next", "-"},   // empty: absent
        {"empty", "-"},
        {"missing", "-"},
        {"ver", "-"},    // a name is matched whole up to its '='
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value, attr(answer, c.name)) << c.name;
    // At the very start there is no blank before the name.
    EXPECT_EQ("-", attr("version=99.9 get=x", "version"));
    // An unclosed quote runs to the end; a value longer than the buffer is cut.
    EXPECT_EQ("abc def", attr(" a=\"abc def", "a"));
    EXPECT_EQ("abc", attr(" a=abcdefgh", "a", 4));
}

TEST(UpdateAnswer, NormalisingCollapsesBlanksAndLineEnds)
{
    char text[] = "\r\n  a=1 \r\n\r\n b=2   ";
    update_normalise(text);
    EXPECT_STREQ(" a=1 b=2", text);
    char plain[] = "a=1\r\nb=2";
    update_normalise(plain);
    EXPECT_STREQ("a=1 b=2", plain);
    char blank[] = " \r\n ";
    update_normalise(blank);
    EXPECT_STREQ("", blank);
}

TEST(UpdateVersion, MinorsBelowTenCountTenfold)
{
    struct {
        const char *announced, *running;
        int newer;
    } cases[] = {
        {"6.21", "6.3", 0}, {"6.4", "6.35", 1}, {"7.0", "6.99", 1}, {"6.3", "6.3", 0},
        {"6.30", "6.3", 0}, {"99.9", "6.35", 1}, {"6", "0.1", 0},  {"6.", "0.0", 0},
        {"0.1", "6", 1},    {"", "6.35", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.newer, update_version_newer(c.announced, c.running)) << c.announced << " vs " << c.running;
}

TEST(UpdateSchedule, DueTimesAndTheAnswersNextDays)
{
    const int64_t now = 1800000000, day = 86400;
    EXPECT_TRUE(update_check_due(now, now));
    EXPECT_TRUE(update_check_due(now, 0));
    EXPECT_FALSE(update_check_due(now, now + day));
    EXPECT_FALSE(update_check_due(now, now + 30 * day));
    EXPECT_TRUE(update_check_due(now, now + 30 * day + 1));  // a clock set back
    EXPECT_TRUE(update_check_due(now, now + 40 * day));

    EXPECT_EQ(now + 3 * day, update_next_from_days(now, "3"));
    EXPECT_EQ(now + 30 * day, update_next_from_days(now, "30"));
    for (const char *ignored : {"0", "31", "45", "-2", "3x", "", " 3"})
        EXPECT_EQ(-1, update_next_from_days(now, ignored)) << ignored;
}

}  // namespace

namespace {

TEST(UpdateAnswer, TheRunningVersionsFieldsReplaceThePlainAttributes)
{
    struct {
        const char *value;
        const char *version, *get;
        uint32_t crc;
        const char *news;
    } cases[] = {
        {"1234, 6.4 , http://h/q.exe, 1A2b3C4d ,http://h/n", "6.4", "http://h/q.exe", 0x1a2b3c4d, "http://h/n"},
        {"x,6.5", "6.5", "", 0, ""},
        {"x,6.5,g,zz,n", "6.5", "g", 0, "n"},          // not a number
        {"x,6.5,g,ff,n,more", "6.5", "g", 0xff, "n"},  // the news ends at the next comma
        {"", "", "", 0, ""},
    };
    for (const auto &c : cases) {
        char version[64] = "old", get[64] = "old", news[64] = "old";
        uint32_t crc = 7;
        update_version_fields(c.value, version, get, &crc, news, sizeof version);
        EXPECT_STREQ(c.version, version) << c.value;
        EXPECT_STREQ(c.get, get) << c.value;
        EXPECT_EQ(c.crc, crc) << c.value;
        EXPECT_STREQ(c.news, news) << c.value;
    }
    // Bounded by the buffers.
    char version[4], get[4], news[4];
    uint32_t crc;
    update_version_fields("x,123456,abcdef,1,uvwxyz", version, get, &crc, news, sizeof version);
    EXPECT_STREQ("123", version);
    EXPECT_STREQ("abc", get);
    EXPECT_STREQ("uvw", news);
}

}  // namespace
