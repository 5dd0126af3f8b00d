// The [styles] section as start-up reads it.
#include <gtest/gtest.h>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "app/winlayout.h"

namespace {

TEST(Styles, ValuesOutsideTheirRangesReadAsTheDefaults)
{
    // Sizes 1 and 5 are accepted, while 0 and 6 give 2. For thin, 0 and 3 are accepted, while -1
    // and 4 give 1. An empty value counts as a missing one, so "font=" gives 1.
    const struct {
        const char *section;
        int size, font, buttons, border;
    } cases[] = {
        {"", 2, 1, 0, 1},
        {"size=0\r\nfont=\r\nbuttons=\r\nthin=4\r\n", 2, 1, 0, 1},
        {"size=6\r\nthin=-1\r\n", 2, 1, 0, 1},
        {"size=5\r\nfont=0\r\nbuttons=1\r\nthin=3\r\n", 5, 0, 1, 3},
        {"size=1\r\nfont=1\r\nbuttons=0\r\nthin=0\r\n", 1, 1, 0, 0},
    };
    char saved[BUF_PATH];
    buf_copy(saved, settings_main_file);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        IniTemp t{"styles"};
        t.write("quib.ini", std::string("[styles]\r\n") + c.section);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        // The settings path changes with each case, so what is cached from the case before must go
        // first.
        ini_cache_drop_all();
        // No case expects -9, so a variable that the read leaves untouched fails its comparison.
        styles_size = styles_font = styles_buttons = -9;
        styles_read_settings();
        EXPECT_EQ(styles_size, c.size);
        EXPECT_EQ(styles_font, c.font);
        EXPECT_EQ(styles_buttons, c.buttons);
        // The window layout reads the same section, once.
        EXPECT_EQ(win_style_gap, c.size);
        EXPECT_EQ(win_style_border, c.border);
    }
    buf_copy(settings_main_file, saved);
    ini_cache_drop_all();
}

}  // namespace
