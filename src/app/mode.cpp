// The saved layouts of the two display modes.
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "app/app.h"
#include "app/menu.h"
#include "win/window.h"

namespace {

// Turns a display mode's saved layout into fifteen integers and back: left, top, width, height,
// maximised flag, then ten bar and menu options. Capture fills the array from the frame and the
// current options, format writes it as comma-separated text, parse reads it back with defaults per
// mode, and apply puts the option part into effect. The first-frame and in-frame functions stand
// apart and answer where a new frame goes and whether a window kind opens inside it.
struct Field {
    OptionKey key;       // fields 6 to 15
    int compact_default;
    int normal_default;
};

// The order of the rows is the saved format: row i is field 5 + i, so OPT_TOOLBAR_SIDE in row 2 is
// field 7. Moving or inserting a row would make stored layouts load into the wrong options.
const Field bar_fields[] = {
    {OPT_TREEBAR_SIDE, 1, 2},      {OPT_SWITCHBAR_SIDE, 0, 1},  {OPT_TOOLBAR_SIDE, 2, 1},
    {OPT_TREEBAR_SHOWN, 1, 1},     {OPT_SWITCHBAR_SHOWN, 0, 1}, {OPT_TOOLBAR_SHOWN, 1, 1},
    {OPT_MENUBAR_SHOWN, 1, 1},     {OPT_FAVOURITES_MENU, 1, 1}, {OPT_SYSTEM_MENU_SWITCH, 1, 0},
    {OPT_HIDE_MINIMISED_DESKTOP, 1, 0},
};

}  // namespace

void mode_layout_capture(const RECT &restored, int maximised, int (&fields)[MODE_FIELDS])
{
    fields[0] = restored.left;
    fields[1] = restored.top;
    fields[2] = restored.right - restored.left;
    fields[3] = restored.bottom - restored.top;
    fields[4] = maximised ? 1 : 0;
    for (int i = 0; i < 10; i++)
        fields[5 + i] = option_get(bar_fields[i].key);
}

void mode_layout_format(const int (&f)[MODE_FIELDS], char (&out)[BUF_NAME])
{
    snprintf(out, sizeof out, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", f[0], f[1], f[2], f[3], f[4], f[5],
             f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]);
}

void mode_layout_parse(const char *text, int compact, int (&fields)[MODE_FIELDS])
{
    // Parsing runs on a local copy, so the caller's text is left alone. Null text is treated as an
    // empty string.
    char work[BUF_LINE];
    buf_copy(work, text ? text : "");
    options_parse_begin(work);
    // The frame numbers are read with -1 as the fallback, whereas the option fields below fall
    // back to the defaults of the mode asked for.
    for (int i = 0; i < 4; i++)
        fields[i] = options_next_int(-1);
    fields[4] = options_next_int(0);
    for (int i = 0; i < 10; i++)
        fields[5 + i] = options_next_int(compact ? bar_fields[i].compact_default : bar_fields[i].normal_default);
}

// Only the ten options are set here; fields 0 to 4, the frame's place and maximised flag, are left
// to the caller.
void mode_layout_apply(const int (&fields)[MODE_FIELDS], int compact)
{
    for (int i = 0; i < 10; i++)
        option_set(bar_fields[i].key, fields[5 + i]);
    // Compact mode overrides what was just set, so this must come after the loop: the treebar is
    // shown on side 1 even if the saved layout says otherwise.
    if (compact) {
        option_set(OPT_TREEBAR_SHOWN, 1);
        option_set(OPT_TREEBAR_SIDE, 1);
    }
}

RECT mode_first_frame(int compact, const RECT &work)
{
    RECT r;
    // The compact frame is 260 by 400, centred by taking half of each from the middle. A work area
    // of 0,0 to 1920,1040 gives left 960 - 130 = 830, top 520 - 200 = 320, right 1090 and bottom
    // 720.
    if (compact) {
        r.left = work.left + (work.right - work.left) / 2 - 130;
        r.top = work.top + (work.bottom - work.top) / 2 - 200;
        r.right = r.left + 260;
        r.bottom = r.top + 400;
        return r;
    }
    // The default frame is sized from the work area's extent and placed inside it: on a
    // second monitor the area starts far from 0,0.
    int x, y, w, h;
    frame_default_geometry(work.right - work.left, work.bottom - work.top, &x, &y, &w, &h);
    x += work.left;
    y += work.top;
    r.left = x;
    r.top = y;
    r.right = x + w;
    r.bottom = y + h;
    return r;
}

int mode_in_frame_default(int kind, int subtype)
{
    switch (kind) {
    case WIN_KIND_STATUS: return option_get(OPT_STATUS_IN_FRAME);
    case WIN_KIND_CHANNEL: return option_get(OPT_CHANNEL_IN_FRAME);
    // Query windows share one kind, so the subtype picks the option: 3 reads the DCC chat one, 4
    // the fserve one, and other values the plain query one.
    case WIN_KIND_QUERY:
        if (subtype == 3)
            return option_get(OPT_DCC_CHAT_IN_FRAME);
        if (subtype == 4)
            return option_get(OPT_FSERVE_IN_FRAME);
        return option_get(OPT_QUERY_IN_FRAME);
    case WIN_KIND_DCC: return option_get(OPT_DCC_IN_FRAME);
    case WIN_KIND_CHANLIST: return option_get(OPT_CHANLIST_IN_FRAME);
    case WIN_KIND_FINGER: return option_get(OPT_FINGER_IN_FRAME);
    case WIN_KIND_URLS: return option_get(OPT_URLS_IN_FRAME);
    case WIN_KIND_NOTIFY: return option_get(OPT_NOTIFY_IN_FRAME);
    case WIN_KIND_LINKS: return option_get(OPT_LINKS_IN_FRAME);
    default: return 1;
    }
}
