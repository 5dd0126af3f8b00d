/*
 * Checks how the language switches get their values from stored settings, an older section or the
 * system's code page. Each test pairs a temporary settings file with a fake system, reads the
 * settings, then looks at the globals or at what was written back.
 */
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "display/language_options.h"

namespace {

// The seam functions take no arguments, so the faked answers are static, and only one instance may
// live at a time. The globals are saved before the constructor body runs and restored at the end.
struct FakeSystem {
    inline static int dbcs = 0;
    inline static int codepage = 1252;
    static int dbcs_enabled() { return dbcs; }
    static int ansi_codepage() { return codepage; }
    LanguageSeam seam{dbcs_enabled, ansi_codepage};
    int saved[5] = {g_lang_sjis, g_lang_multibyte, g_lang_mbed, g_lang_utf, g_lang_linking};
    FakeSystem(int d, int cp)
    {
        dbcs = d;
        codepage = cp;
        language_set_seam(&seam);
    }
    ~FakeSystem()
    {
        language_set_seam(nullptr);
        g_lang_sjis = saved[0];
        g_lang_multibyte = saved[1];
        g_lang_mbed = saved[2];
        g_lang_utf = saved[3];
        g_lang_linking = saved[4];
    }
};

std::string switches(SettingsFile &f)
{
    std::string out;
    for (const char *k : {"sjis", "multibyte", "mbed", "utf", "linking"})
        out += std::string(k) + "=" + f.get("language", k) + " ";
    return out;
}

// Only code page 932 turns sjis on; multibyte follows the DBCS answer, so 936 gives 0 and 1.
TEST(LanguageSwitches, FreshSettingsDetectAndWriteBack)
{
    struct Case {
        int dbcs, codepage;
        const char *expect;
    } cases[] = {
        {0, 1252, "sjis=0 multibyte=0 mbed=1 utf=1 linking=1 "},
        {1, 932, "sjis=1 multibyte=1 mbed=1 utf=1 linking=1 "},
        {1, 936, "sjis=0 multibyte=1 mbed=1 utf=1 linking=1 "},
    };
    for (const Case &c : cases) {
        SettingsFile f;
        FakeSystem sys(c.dbcs, c.codepage);
        encoding_read_settings();
        encoding_write_settings();
        EXPECT_EQ(switches(f), c.expect) << c.codepage;
    }
}

// The fake system reports no DBCS, so a 1 here can only come from the old value.
TEST(LanguageSwitches, OldSjisSectionMovesOverAndGoes)
{
    FakeSystem sys(0, 1252);
    for (const char *value : {"yes", "YES", "no"}) {
        SettingsFile f;
        f.put("sjis", "enabled", value);
        encoding_read_settings();
        encoding_write_settings();
        std::string on = std::string(value) == "no" ? "0" : "1";
        EXPECT_EQ(switches(f), "sjis=" + on + " multibyte=" + on + " mbed=1 utf=1 linking=1 ") << value;
        EXPECT_EQ(f.get("sjis", "enabled"), "");
        EXPECT_EQ(f.file().find("[sjis]"), std::string::npos);
    }
}

// Code page 932 would detect sjis as 1; the stored 0 must win.
TEST(LanguageSwitches, StoredValuesAreKept)
{
    SettingsFile f;
    FakeSystem sys(1, 932);
    f.put("language", "sjis", "0");
    f.put("language", "utf", "0");
    f.put("language", "linking", "0");
    encoding_read_settings();
    EXPECT_EQ(g_lang_sjis, 0);       // not detected over
    EXPECT_EQ(g_lang_multibyte, 1);  // detected
    EXPECT_EQ(g_lang_utf, 0);
    EXPECT_EQ(g_lang_linking, 0);
}

}  // namespace
