// The [styles] section: the frame style, border colour and size that the window layout uses,
// and the two switchbar switches.
#include <cstdlib>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "app/winlayout.h"

int styles_buttons = 0;
int styles_font = 1;
int styles_size = 2;
void (*styles_read_observer)() = nullptr;

// An empty value reads as the default; anything else as its number.
static int styles_read_number(const char *key, int empty)
{
    char value[BUF_NAME];
    ini_read("styles", key, "", value, (int)sizeof value, settings_main_file);
    return value[0] ? std::atoi(value) : empty;
}

void styles_read_settings()
{
    if (styles_read_observer)
        styles_read_observer();
    // The frame style, border size and colour are the window layout's own reading.
    win_load_styles();
    styles_size = win_style_gap;
    styles_font = styles_read_number("font", 1);
    styles_buttons = styles_read_number("buttons", 0);
}
