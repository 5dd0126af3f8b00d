// Window positions: [windows] keys and entries, loading with the area checks, writing,
// cascading new windows, clamping, and the transparency percentage.
#include "app/winpos.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "irc/services.h"
#include "app/app.h"
#include "app/winopts.h"
#include "win/window.h"

// Keeps window places as seven-number entries in the [windows] section and works out places for
// new windows. An entry is stored under a base key and, when the connection has a usable network
// or group name, under a variant of that key as well; loading prefers the variant. A stored
// position of -1, -1 means that only the size is remembered, and loading turns it into
// WINPOS_DEFAULT, the mark that winpos_cascade replaces with a real place. Screen and frame
// geometry come through pos_sys, so they can be replaced. The two cascade counters persist between
// calls, one for the frame and one for the desktop.
int winpos_cascade_frame = 0;
// -1 means not started: the first desktop cascade works out a starting value from the height of
// the area.
int winpos_cascade_desktop = -1;

namespace {

#ifndef _WIN32
void host_monitor(HWND, const POINT *, RECT *work, RECT *monitor)
{
    RECT r = {0, 0, 1920, 1080};
    if (work)
        *work = r;
    if (monitor)
        *monitor = r;
}
// Reports no frame area, so winpos_load checks against the monitor instead and a cascade inside
// the frame leaves the place unchanged.
int host_mdi(RECT *) { return 0; }
void host_child_corners(std::vector<POINT> *) {}
int host_step() { return 20; }
const WinPosSeam winpos_host_seam = {host_monitor, host_mdi, host_child_corners, host_step};
#endif

const WinPosSeam &pos_sys()
{
    return seam_in_force(winpos_system_seam);
}

void own_key(const Window *w, char (&out)[BUF_NAME])
{
    static const WinKeyNames names = {"status",  "wmessage", "wdccg",   "wdccs",  "wlist",
                                      "wfinger", "wwwwlist", "wnotify", "wlinks", 1};
    winopt_kind_key(w, names, out);
}

// "-network", or "-group" when the group is a name; empty when there is no variant.
void network_suffix(ServerConnection *conn, char (&out)[BUF_NAME])
{
    buf_clear(out);
    // The connection is checked for validity before its fields are read.
    if (!conn || !conn_is_valid(conn))
        return;
    const char *name = conn->network;
    if (!name[0]) {
        name = conn->server_group;
        int digits_only = 1;
        for (const char *p = name; *p; ++p)
            if (*p < '0' || *p > '9')
                digits_only = 0;
        // A group made only of digits does not count as a name: with no network, "Work" gives
        // "-Work" but "12" gives nothing.
        if (!name[0] || digits_only)
            return;
    }
    buf_copy(out, "-");
    buf_append(out, name);
}

int is_size_only_key(const char *key)
{
    // winpos_write stores -1, -1 as the position under these keys, so only the size is kept.
    static const char *const keys[] = {"wstatus", "wchannel", "wquery", "wchat", "wserv"};
    for (const char *k : keys)
        if (text_equal_nocase(key, k))
            return 1;
    return 0;
}

}  // namespace

#ifndef _WIN32
const WinPosSeam *winpos_system_seam()
{
    return &winpos_host_seam;
}
#endif

void winpos_set_seam(const WinPosSeam *seam)
{
    seam_put(seam);
}

void winpos_parse_entry(const char *text, WinPosEntry *out)
{
    int v[7];
    // Width comes before y in the text: "10,300,20,200" gives x 10, w 300, y 20, h 200 and zero
    // for the three missing fields.
    winopt_parse_ints(text, v, 7);
    *out = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

void winpos_format_entry(const WinPosEntry &e, char *out, int size)
{
    snprintf(out, size, "%d,%d,%d,%d,%d,%d,%d", e.x, e.w, e.y, e.h, e.state, e.in_frame, e.on_top);
}

const char *winpos_key(const Window *w, const char *key, ServerConnection *conn)
{
    // The result lives in one static buffer that the next call overwrites, so callers copy it at
    // once.
    static char result[BUF_NAME];
    if (key && key[0])
        buf_copy(result, key);
    else
        own_key(w, result);
    char suffix[BUF_NAME];
    network_suffix(conn, suffix);
    // A window without a key stays without one; a suffix alone would make a false key.
    if (result[0] && suffix[0])
        buf_append(result, suffix);
    return result;
}

int winpos_load(HWND window, const char *key, int *x, int *width, int *y, int *height, int *state, int *in_frame,
                int *on_top, ServerConnection *conn)
{
    int scratch[7];
    int *outs[] = {x, width, y, height, state, in_frame, on_top};
    for (int i = 0; i < 7; ++i) {
        // Outputs the caller does not want are pointed at scratch space, so the code below can
        // write all seven without testing.
        if (!outs[i])
            outs[i] = &scratch[i];
        *outs[i] = 0;
    }
    Window *w = win_find_by_hwnd(window);
    char base[BUF_NAME];
    buf_copy(base, winpos_key(w, key, nullptr));
    // Only the part after the first blank is kept, so "ab cd" is looked up as "cd". It goes
    // through a second buffer because source and target overlap.
    if (const char *blank = strchr(base, ' ')) {
        char tail[BUF_NAME];
        buf_copy(tail, blank + 1);
        buf_copy(base, tail);
    }
    char value[BUF_NAME] = "";
    if (base[0]) {
        ini_read("windows", base, "", value, (int)sizeof(value), settings_main_file);
        char suffix[BUF_NAME];
        network_suffix(conn, suffix);
        if (suffix[0]) {
            char variant_key[BUF_NAME], variant[BUF_NAME];
            buf_copy(variant_key, base);
            buf_append(variant_key, suffix);
            // The variant replaces the base value only when it holds text; otherwise the base
            // entry stays in force.
            if (ini_read("windows", variant_key, "", variant, (int)sizeof(variant), settings_main_file) > 0 &&
                variant[0])
                buf_copy(value, variant);
        }
    }
    WinPosEntry e;
    // With nothing stored, everything is 0 except in_frame, which is 1.
    winpos_parse_entry(value[0] ? value : "0,0,0,0,0,1,0", &e);
    if (settings_compact_mode)
        e.in_frame = 0;
    *outs[0] = e.x;
    *outs[1] = e.w;
    *outs[2] = e.y;
    *outs[3] = e.h;
    *outs[4] = e.state;
    *outs[5] = e.in_frame;
    *outs[6] = e.on_top;
    // No place is known, but state, in_frame and on_top have already been handed out and remain
    // usable.
    if (!e.x && !e.w && !e.y && !e.h)
        return 0;
    if (e.x == -1 && e.y == -1) {
        *outs[0] = WINPOS_DEFAULT;
        *outs[2] = WINPOS_DEFAULT;
        return 1;
    }
    RECT area = {0, 0, 0, 0};
    // The frame's client area is used only for in-frame entries, and only if it can be had;
    // otherwise the monitor for the stored point is.
    if (!(e.in_frame == 1 && pos_sys().mdi_client_rect(&area))) {
        POINT pt = {e.x, e.y};
        pos_sys().monitor_rects(nullptr, &pt, &area, nullptr);
    }
    // A place off its area is pulled back to the area's own origin (0, 0 inside the frame,
    // the monitor's work-area corner on the desktop).
    if (area.right - area.left > 0 && (e.x < area.left - 10 || e.x >= area.right - 10))
        *outs[0] = area.left;
    // Ten pixels of slack: in an area from 0 to 1000, -10 and 989 are kept while -11 and 990 go
    // back to the top. An empty area skips the check.
    if (area.bottom - area.top > 0 && (e.y < area.top - 10 || e.y >= area.bottom - 10))
        *outs[2] = area.top;
    return 1;
}

int winpos_write(Window *w, const char *key, int mode, WinPosEntry e)
{
    if (!w)
        return 0;
    // Only status, channel and query windows remember their state.
    if (w->kind != WIN_KIND_STATUS && w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY)
        e.state = 0;
    // Mode 1 writes the shared default entry for channels and queries, leaving the key of other
    // kinds alone; mode 2 keeps the size but drops the position.
    if (mode == 1) {
        if (w->kind == WIN_KIND_CHANNEL)
            key = "wdchannel";
        else if (w->kind == WIN_KIND_QUERY)
            key = "wdquery";
    } else if (mode == 2) {
        e.x = -1;
        e.y = -1;
    }
    char base[BUF_NAME];
    buf_copy(base, winpos_key(w, key, nullptr));
    if (!base[0])
        return 0;
    if (is_size_only_key(base)) {
        e.x = -1;
        e.y = -1;
    }
    char value[BUF_NAME];
    winpos_format_entry(e, value, (int)sizeof(value));
    // The base entry is written in both cases, so it holds the latest place whatever the network.
    // With a variant, the result returned is that of the second write only.
    int result = ini_write("windows", base, value, settings_main_file);
    char suffix[BUF_NAME];
    network_suffix(w->connection, suffix);
    if (suffix[0]) {
        char variant[BUF_NAME];
        buf_copy(variant, base);
        buf_append(variant, suffix);
        result = ini_write("windows", variant, value, settings_main_file);
    }
    return result;
}

void winpos_delete(HWND window, int with_default)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    const char *key = nullptr;
    // With 1, the shared default entry of channels or queries is removed instead of the window's
    // own.
    if (with_default == 1) {
        if (w->kind == WIN_KIND_CHANNEL)
            key = "wdchannel";
        else if (w->kind == WIN_KIND_QUERY)
            key = "wdquery";
    }
    char base[BUF_NAME];
    buf_copy(base, winpos_key(w, key, nullptr));
    if (!base[0])
        return;
    ini_write("windows", base, nullptr, settings_main_file);
    char suffix[BUF_NAME];
    network_suffix(w->connection, suffix);
    if (suffix[0]) {
        // Base is turned into the variant key here, so the plain entry has to be removed first.
        buf_append(base, suffix);
        ini_write("windows", base, nullptr, settings_main_file);
    }
}

void winpos_clamp(int *x, int *y, int *w, int *h, int left, int top, int right, int bottom)
{
    // Moving comes before shrinking, and the left and top edges win. Between 0 and 1000, x 900
    // with width 300 moves to 700; width 1200 ends at x 0 with width 1000. The minimum of 10 is
    // applied last and may reach past a tiny area.
    if (*x + *w >= right)
        *x = right - *w;
    if (*y + *h >= bottom)
        *y = bottom - *h;
    if (*x < left)
        *x = left;
    if (*y < top)
        *y = top;
    if (*x + *w >= right)
        *w = right - *x;
    if (*y + *h >= bottom)
        *h = bottom - *y;
    if (*w < 10)
        *w = 10;
    if (*h < 10)
        *h = 10;
}

void winpos_cascade(int *x, int *y, int *w, int *h, RECT *area_out, int in_frame)
{
    const int step = pos_sys().cascade_step();
    RECT area = {0, 0, 0, 0};
    int counter;
    if (in_frame) {
        pos_sys().mdi_client_rect(&area);
        counter = winpos_cascade_frame;
    } else {
        POINT pt = {*x == WINPOS_DEFAULT ? 0 : *x, *y == WINPOS_DEFAULT ? 0 : *y};
        pos_sys().monitor_rects(nullptr, &pt, &area, nullptr);
        // Starts a third of the way down: height 1080 with step 20 gives 54 steps and a counter of
        // 18. The step test prevents a division by zero.
        if (winpos_cascade_desktop == -1 && step > 0)
            winpos_cascade_desktop = (area.bottom - area.top) / step / 3;
        if (winpos_cascade_desktop < 0)
            winpos_cascade_desktop = 0;
        counter = winpos_cascade_desktop;
    }
    if (area_out)
        *area_out = area;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width > 0 && height > 0) {
        // Sizes are settled before the loop, whose edge tests need them: an area of 1200 by 800
        // gives 1000 by 600.
        if (*w == WINPOS_DEFAULT)
            *w = width / 3 + width / 2;
        if (*h == WINPOS_DEFAULT)
            *h = height / 4 + height / 2;
        int attempts = 0;
        // The children's corners are read once: probing the windows at every attempt made
        // each new window cost as much as all the open ones together, fifty times over.
        std::vector<POINT> corners;
        bool corners_read = false;
        auto child_at = [&](int cx, int cy) {
            if (!corners_read) {
                pos_sys().child_corners(&corners);
                corners_read = true;
            }
            for (const POINT &c : corners)
                if (c.x == cx && c.y == cy)
                    return true;
            return false;
        };
        // If either coordinate is open, both are taken from the counter. Setting one back to
        // WINPOS_DEFAULT before continue is what makes the loop run again.
        while (*x == WINPOS_DEFAULT || *y == WINPOS_DEFAULT) {
            *x = area.left + counter * step;
            *y = area.top + counter * step;
            if (*x < area.left)
                *x = area.left;
            if (*y < area.top)
                *y = area.top;
            ++counter;
            // Reaching the right edge restarts the diagonal at counter 0. After 50 failed
            // attempts, counted together with the other tests, the window is set against the edge
            // instead, so the loop ends.
            if (*x + *w >= area.right) {
                counter = 0;
                ++attempts;
                if (attempts < 50) {
                    *x = WINPOS_DEFAULT;
                    continue;
                }
                *x = area.right - *w;
            }
            if (*y + *h >= area.bottom) {
                counter = 0;
                ++attempts;
                if (attempts < 50) {
                    *y = WINPOS_DEFAULT;
                    continue;
                }
                *y = area.bottom - *h;
            }
            // Setting a window larger than the area against the far edge can push it past the near
            // one, so this is checked again.
            if (*x < area.left)
                *x = area.left;
            if (*y < area.top)
                *y = area.top;
            // Only frame children are tested for a taken corner. The counter has already moved on,
            // so the next attempt lies one step further.
            if (in_frame && attempts < 50 && child_at(*x, *y)) {
                ++attempts;
                *x = WINPOS_DEFAULT;
                *y = WINPOS_DEFAULT;
                continue;
            }
            break;
        }
        // Also applies when the caller gave both coordinates and the loop did not run.
        winpos_clamp(x, y, w, h, area.left, area.top, area.right, area.bottom);
    }
    if (in_frame)
        winpos_cascade_frame = counter;
    else
        winpos_cascade_desktop = counter;
}

int winpos_alpha_of_percent(int percent)
{
    // 0 percent gives 255 and 50 gives 127. From 75 upwards the value is held at 63.75, returned
    // as 63, so a window never fades out completely.
    double alpha = 255.0 - 255.0 * percent / 100.0;
    if (alpha < 63.75)
        alpha = 63.75;
    if (alpha > 255.0)
        alpha = 255.0;
    return (int)alpha;
}

void win_import_layers_setting()
{
    char value[BUF_NAME];
    if (ini_read("layers", "enable", "", value, (int)sizeof(value), settings_main_file) <= 0 || !value[0])
        return;
    ini_read("layers", "others", "", value, (int)sizeof(value), settings_main_file);
    int percent = 0, sign = 1;
    const char *p = value;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    // The limit stops the number from overflowing: "99999" is read as far as 9999.
    while (*p >= '0' && *p <= '9' && percent < 1000)
        percent = percent * 10 + (*p++ - '0');
    percent *= sign;
    // Values out of range become 0 rather than the nearest limit, so 80 and -5 both mean no
    // transparency.
    if (percent < 0 || percent > 75)
        percent = 0;
    option_set(OPT_TRANSPARENCY, percent);
    // The old section is dropped only after its value is in the option; without it the first test
    // fails and later calls change nothing.
    ini_write("layers", nullptr, nullptr, settings_main_file);
}

#ifndef _WIN32
// The native build has no frame window: saving its place only flushes the main settings file.
int settings_save_main_window()
{
    return ini_flush(settings_main_file);
}
#endif
