/*
 * Moves the language switches between the main settings file and their globals, with one table
 * driving both directions. Reading first carries over an old [sjis] section, then loads the table,
 * then asks the language seam to settle the switches that are still negative.
 */
#include "display/language_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/seam.h"
#include "core/settings_folder.h"
#include "core/text.h"

#ifdef _WIN32
const LanguageSeam *language_system_seam();  // language_options_win.cpp
#else
static int no_dbcs()
{
    return 0;
}
static int western_codepage()
{
    return 1252;
}
// With no double-byte support reported, detection here gives 0 for sjis and multibyte, whatever
// the code page.
static const LanguageSeam language_options_host_seam = {no_dbcs, western_codepage};
static const LanguageSeam *language_system_seam()
{
    return &language_options_host_seam;
}
#endif

void language_set_seam(const LanguageSeam *seam)
{
    seam_put(seam);
}

static const LanguageSeam *language_seam()
{
    return &seam_in_force(language_system_seam);
}

namespace {

const char *const SECTION = "language";

// Ties a key to the global it sets; fallback is used when the key is missing or empty, and a
// negative value means detect.
struct Switch {
    const char *key;
    int *value;
    int fallback;
};

const Switch switches[] = {
    {"sjis", &g_lang_sjis, -1},
    {"multibyte", &g_lang_multibyte, -1},
    {"mbed", &g_lang_mbed, -1},
    {"utf", &g_lang_utf, 1},
    {"linking", &g_lang_linking, 1},
};

void write_int(const char *key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    ini_write(SECTION, key, text, settings_main_file);
}

}  // namespace

void encoding_read_settings()
{
    char text[BUF_NAME];
    ini_read("sjis", "enabled", "", text, sizeof text, settings_main_file);
    if (text[0]) {
        int on = strcasecmp(text, "yes") == 0 ? 1 : 0;
        // The old section goes once its value is taken, so that it cannot override [language] on
        // the next read.
        ini_write("sjis", nullptr, nullptr, settings_main_file);
        write_int("sjis", on);
        write_int("multibyte", on);
    }

    for (const Switch &s : switches) {
        ini_read(SECTION, s.key, "", text, sizeof text, settings_main_file);
        *s.value = text[0] ? std::atoi(text) : s.fallback;
    }

    // Only the switches that read as "detect" are decided here, so a value the user (or the
    // move from [sjis]) set stays as it is.
    if (g_lang_sjis < 0 || g_lang_multibyte < 0 || g_lang_mbed < 0) {
        const LanguageSeam *sys = language_seam();
        int dbcs = sys->dbcs_enabled();
        // A double-byte system with code page 932 gets sjis 1 and multibyte 1; one with 949 gets 0
        // and 1.
        if (g_lang_sjis < 0)
            g_lang_sjis = dbcs && sys->ansi_codepage() == 932 ? 1 : 0;
        if (g_lang_multibyte < 0)
            g_lang_multibyte = dbcs ? 1 : 0;
        if (g_lang_mbed < 0)
            g_lang_mbed = 1;
    }
}

// Detected values are stored as decided, so a later read does not detect them again.
void encoding_write_settings()
{
    for (const Switch &s : switches)
        write_int(s.key, *s.value);
    ini_flush(settings_main_file);
}
