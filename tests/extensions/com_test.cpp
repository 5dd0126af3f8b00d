// The parts of script COM objects that need no COM library: type words, the truth of a bool
// argument, the names .errortext gives, object numbers; and the native build, where no object
// ever opens.
#include <gtest/gtest.h>

#include <string>

#include "core/lock.h"
#include "extensions/com.h"
#include "extensions/data_fixture.h"

namespace com_tests {
namespace {

// Checks the helpers that turn script text and numbers into what a COM call needs, and back into
// names. A type text is split into a type, a by-reference mark, a wrapper mark and a name, and the
// other helpers each map a single value. The native fixture at the end then runs the commands
// themselves, with and without the options lock.
TEST(ComTypes, WordsMarksAndNames)
{
    // A star counts wherever it stands in the type word, so "dis*patch kid" is dispatch by
    // reference. A leading "variant" sets the wrapper and the next word gives the type. All that
    // follows the type is the name, spaces included, as in "x y".
    struct {
        const char *text;
        int vartype, byref, wrapper;
        const char *name;
    } cases[] = {
        {"bstr", COM_VT_BSTR, 0, 0, ""},
        {"BSTR", COM_VT_BSTR, 0, 0, ""},
        {"i4* n", COM_VT_I4, 1, 0, "n"},
        {"*long", COM_VT_I4, 1, 0, ""},
        {"dis*patch kid", COM_VT_DISPATCH, 1, 0, "kid"},
        {"variant bool", COM_VT_BOOL, 0, 1, ""},
        {"variant* i2 v", COM_VT_I2, 1, 1, "v"},
        {"char", COM_VT_I1, 0, 0, ""},
        {"byte", COM_VT_UI1, 0, 0, ""},
        {"currency", COM_VT_CY, 0, 0, ""},
        {"integer", COM_VT_I2, 0, 0, ""},
        {"string x y", COM_VT_BSTR, 0, 0, "x y"},
        {"boolean", COM_VT_BOOL, 0, 0, ""},
        {"unknown u", COM_VT_UNKNOWN, 0, 0, "u"},
    };
    for (const auto &c : cases) {
        ComType t;
        ASSERT_EQ(1, com_parse_type(c.text, &t)) << c.text;
        EXPECT_EQ(c.vartype, t.vartype) << c.text;
        EXPECT_EQ(c.byref, t.byref) << c.text;
        EXPECT_EQ(c.wrapper, t.wrapper) << c.text;
        EXPECT_STREQ(c.name, t.name) << c.text;
    }
}

TEST(ComTypes, OtherWordsAreRefused)
{
    // A name may have 256 characters: 257 are refused here and 256 pass below.
    const std::string long_name = "bstr " + std::string(257, 'n');
    const char *refused[] = {"", " bstr", "text", "variant", "variant variant", "variant nope x", "*",
                             "i4x", long_name.c_str()};
    for (const char *text : refused) {
        ComType t;
        EXPECT_EQ(0, com_parse_type(text, &t)) << text;
    }
    ComType t;
    EXPECT_EQ(1, com_parse_type(("bstr " + std::string(256, 'n')).c_str(), &t));
}

TEST(ComTypes, TruthOfABoolArgument)
{
    // Only the whole part of a number counts, so 0.7 is false and 2.5 is true. Empty text is true,
    // as is a word other than false or $false.
    struct {
        const char *text;
        int want;
    } cases[] = {{"yes", 1}, {"0", 0}, {"0.7", 0}, {"$false", 0}, {"FALSE", 0}, {"false", 0},
                 {"$true", 1}, {"true", 1}, {"1", 1}, {"-2", 1}, {"", 1}, {"00", 0}, {"2.5", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(c.want, com_text_is_true(c.text)) << c.text;
}

TEST(ComTypes, ErrorNamesAndObjectNumbers)
{
    EXPECT_STREQ("DISP_E_UNKNOWNNAME", com_error_name((long)0x80020006));
    EXPECT_STREQ("DISP_E_EXCEPTION", com_error_name((long)0x80020009));
    EXPECT_STREQ("DISP_E_NOTACOLLECTION", com_error_name((long)0x80020011));
    EXPECT_STREQ("", com_error_name((long)0x8002000B));  // DISP_E_BADINDEX has no name here
    EXPECT_STREQ("", com_error_name((long)0x80004005));
    EXPECT_STREQ("", com_error_name(0));
    // Object numbers are held within 0 and 9998, so 10000 becomes 9998 and -5 becomes 0.
    EXPECT_EQ(9998, com_object_number(10000));
    EXPECT_EQ(9998, com_object_number(9998));
    EXPECT_EQ(0, com_object_number(-5));
    EXPECT_EQ(3, com_object_number(3));
}

#ifndef _WIN32
struct ComNative : data_test::ScriptData {
    void TearDown() override
    {
        // Both are globals that the test changes, so they are cleared for the tests after it.
        lock_flags = 0;
        com_last_error = 0;
        ScriptData::TearDown();
    }
};

TEST_F(ComNative, NothingOpensAndTheLockRefuses)
{
    // The command succeeds even though nothing opens, and a script learns of the failure from
    // $comerr.
    EXPECT_EQ(1, run("comopen d Scripting.Dictionary"));
    EXPECT_EQ("1", echo("echo -s $comerr"));
    EXPECT_EQ("0", echo("echo -s $com(0)"));
    EXPECT_EQ("0", echo("echo -s $len($com(d))"));
    // With this lock bit set, the command and even the plain count are refused instead of giving a
    // result.
    lock_flags = 0x200;
    EXPECT_EQ(0, run("comopen d Scripting.Dictionary"));
    EXPECT_NE(std::string::npos, last_error().find("/comopen: locked")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $com(0)"));
}
#endif

}  // namespace
}  // namespace com_tests
