// Per-window options: keys, loaders, setters and the resolution of "use the global option".
#include "app/winopts.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "app/app.h"
#include "win/window.h"

// Eight event switches in the order win_load_events_option unpacks them: joins, parts, quits,
// modes, topics, ctcps, nicks, kicks. win_load_default_events fills them, and
// win_save_events_option stores them when called with a null window.
int win_default_events[8];

namespace {

const char *opts_main_file()
{
    return settings_main_file;
}

// An empty key means the window has no stored setting. The lookup is then skipped and out stays
// cleared, so callers can parse it without testing the result.
int read_key(const char *section, const char *key, char (&out)[BUF_NAME])
{
    buf_clear(out);
    if (!key[0])
        return 0;
    return ini_read(section, key, "", out, (int)sizeof(out), opts_main_file());
}

// An empty key is ignored, so setters may call this for window kinds that store nothing. The flush
// follows each write directly, since callers do not flush themselves.
void write_key(const char *section, const char *key, const char *value)
{
    if (key[0]) {
        ini_write(section, key, value, opts_main_file());
        ini_flush(opts_main_file());
    }
}

// A query-family window's key: the message window's own, for subtypes 3 and 4 the text
// after the first blank of the name (the whole name without one), else the name.
void query_key(const Window *w, const char *message, char (&out)[BUF_NAME])
{
    if (w->subtype == 2) {
        buf_copy(out, message);
    } else if (w->subtype == 3 || w->subtype == 4) {
        // Splits at the first blank, so "Chat Some Name" gives "Some Name". winopt_tracking_key
        // splits at the last blank instead.
        const char *blank = strchr(w->name, ' ');
        buf_copy(out, blank ? blank + 1 : w->name);
    } else {
        buf_copy(out, w->name);
    }
}

// Decides both whether winopt_timestamp_key yields a key and whether the stored value is loaded,
// so the two stay in step.
int has_stamp_items(const Window *w)
{
    return w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY;
}

#ifndef _WIN32
void check_none(HWND, const int *, int, int) {}
int checked_none(HWND, int) { return -1; }
void topmost_none(HWND, int) {}
int ask_no(HWND, const char *, const char *) { return 0; }
void font_none(Window *) {}

const WinOptionsSeam winopts_host_seam = {check_none, checked_none, topmost_none, ask_no, font_none};
#endif

const WinOptionsSeam &opts_sys()
{
    return seam_in_force(winopt_system_seam);
}

// "off" 0, "on" 1, anything else 2.
int on_off_value(const char *text)
{
    if (text_equal_nocase(text, "off"))
        return 0;
    if (text_equal_nocase(text, "on"))
        return 1;
    return 2;
}

// Folds every value but 0 and 1 into 2, the "use the global option" state that effective_switch
// resolves.
int three_way(int value)
{
    return value == 0 || value == 1 ? value : 2;
}

}  // namespace

#ifndef _WIN32
const WinOptionsSeam *winopt_system_seam()
{
    return &winopts_host_seam;
}
#endif

void winopt_set_seam(const WinOptionsSeam *seam)
{
    seam_put(seam);
}

// Picks the ini key for a window: the channel's own name, a query's key from query_key, or a fixed
// name from the table for the other listed kinds. A null window, an unlisted kind, or a custom
// window without custom_by_name leaves out empty, which read_key and write_key take as nothing to
// store.
void winopt_kind_key(const Window *w, const WinKeyNames &names, char (&out)[BUF_NAME])
{
    buf_clear(out);
    if (!w)
        return;
    switch (w->kind) {
    case WIN_KIND_STATUS: buf_copy(out, names.status); break;
    case WIN_KIND_CHANNEL: buf_copy(out, w->name); break;
    case WIN_KIND_CUSTOM:
        if (names.custom_by_name)
            buf_copy(out, w->name);
        break;
    case WIN_KIND_QUERY: query_key(w, names.message, out); break;
    case WIN_KIND_DCC: buf_copy(out, w->subtype == 2 ? names.dcc_get : names.dcc_send); break;
    case WIN_KIND_CHANLIST: buf_copy(out, names.list); break;
    case WIN_KIND_FINGER: buf_copy(out, names.finger); break;
    case WIN_KIND_URLS: buf_copy(out, names.urls); break;
    case WIN_KIND_NOTIFY: buf_copy(out, names.notify); break;
    case WIN_KIND_LINKS: buf_copy(out, names.links); break;
    default: break;
    }
}

void winopt_on_top_key(const Window *w, char (&out)[BUF_NAME])
{
    // The closing 0 is custom_by_name, so custom windows get no key here and their on top state is
    // not written to the ini file.
    static const WinKeyNames names = {"ostatus", "omessage", "odccg", "odccs",   "olist",
                                      "ofinger", "ourl",     "onotify", "olinks", 0};
    winopt_kind_key(w, names, out);
}

// Reuses the on top keys, so a status window is "ostatus" here too. The entries do not collide
// because they live in the "timestamp" section, not in "ontop".
void winopt_timestamp_key(const Window *w, char (&out)[BUF_NAME])
{
    buf_clear(out);
    if (w && has_stamp_items(w))
        winopt_on_top_key(w, out);
}

void winopt_spacing_key(const Window *w, char (&out)[BUF_NAME])
{
    static const WinKeyNames names = {"sstatus", "smessage", "sdccg", "sdccs",   "slist",
                                      "sfinger", "surl",     "snotify", "slinks", 0};
    winopt_kind_key(w, names, out);
}

// Unlike winopt_kind_key, every kind other than a query uses its window name, so there is no kind
// without a key unless the name is empty.
void winopt_name_key(const Window *w, char (&out)[BUF_NAME])
{
    buf_clear(out);
    if (!w)
        return;
    if (w->kind == WIN_KIND_QUERY)
        query_key(w, "wmessage", out);
    else
        buf_copy(out, w->name);
}

// Works from a name alone, without a Window record. The last word is the key, less one leading
// '=': "Chat =abc" gives "abc". A name ending in a blank has no last word and is used whole.
void winopt_tracking_key(const char *name, char (&out)[BUF_NAME])
{
    buf_clear(out);
    if (!name)
        return;
    if (text_equal_nocase(name, "Message Window")) {
        buf_copy(out, "wmessage");
        return;
    }
    const char *blank = strrchr(name, ' ');
    const char *tail = blank && blank[1] ? blank + 1 : name;
    if (*tail == '=')
        ++tail;
    buf_copy(out, tail);
}

// Returns the number of fields read and leaves the rest of out at 0. For example "-5x,,7" with a
// count of 8 stores -5, 0, 7 and returns 3: the x is skipped up to the comma, and the empty field
// counts as 0.
int winopt_parse_ints(const char *text, int *out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    if (!text)
        return 0;
    const char *p = text;
    int i = 0;
    while (i < count && *p) {
        // A field runs up to the next separator; an empty or odd field stays 0.
        int sign = 1, value = 0;
        if (*p == '-') {
            sign = -1;
            ++p;
        }
        while (*p >= '0' && *p <= '9') {
            // Digits are taken only while value is below 100000000, so the largest result is
            // 99999999 * 10 + 9 = 999999999, which fits a 32-bit int. Further digits are passed
            // over without being added.
            if (value < 100000000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        out[i++] = sign * value;
        while (*p && *p != ',')
            ++p;
        if (!*p)
            break;
        // Steps over the comma. After a trailing comma the loop ends at the terminator, so "1,"
        // yields one field, not two.
        ++p;
    }
    return i;
}

void winopt_parse_events(const char *text, int out[8])
{
    winopt_parse_ints(text, out, 8);
}

// ---- On top -----------------------------------------------------------------------------

void win_set_on_top(HWND window, int mode)
{
    static const int item[] = {WINOPT_ITEM_ON_TOP};
    // The main frame is handled apart: its state is a global option saved with the others, not a
    // key in the "ontop" section.
    if (window && window == app_frame_hwnd) {
        int on = mode != 0;
        option_set(OPT_MAIN_ON_TOP, on);
        opts_sys().check_items(window, item, 1, on ? WINOPT_ITEM_ON_TOP : 0);
        settings_save_options();
        opts_sys().set_topmost(window, on);
        return;
    }
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    int on = mode;
    // A negative mode toggles, taking the menu's check mark as the current state: checked (1)
    // turns it off, any other answer turns it on.
    if (mode < 0)
        on = opts_sys().item_checked(window, WINOPT_ITEM_ON_TOP) != 1;
    char key[BUF_NAME];
    winopt_on_top_key(w, key);
    // Off must be passed as null, not as "off", because win_load_on_top_option takes any non-empty
    // text as on.
    write_key("ontop", key, on ? "on" : nullptr);
    opts_sys().check_items(window, item, 1, on ? WINOPT_ITEM_ON_TOP : 0);
    opts_sys().set_topmost(window, on);
}

// A null window or one without a key gives 0, since the key and then the value stay empty.
int win_load_on_top_option(const Window *w)
{
    char key[BUF_NAME], value[BUF_NAME];
    winopt_on_top_key(w, key);
    return read_key("ontop", key, value) > 0 && value[0] ? 1 : 0;
}

// ---- Events -----------------------------------------------------------------------------

void win_load_default_events()
{
    char value[BUF_NAME];
    read_key("events", "default", value);
    winopt_parse_events(value, win_default_events);
}

// Only channels keep event switches. A missing entry parses as eight zeros; win_default_events is
// not consulted here.
void win_load_events_option(Window *w)
{
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    char value[BUF_NAME];
    read_key("events", w->name, value);
    int v[8];
    winopt_parse_events(value, v);
    w->showJoins = v[0];
    w->showParts = v[1];
    w->showQuits = v[2];
    w->showModes = v[3];
    w->showTopics = v[4];
    w->showCtcps = v[5];
    w->showNicks = v[6];
    w->showKicks = v[7];
}

// A null window saves the defaults instead of a channel's switches. The defaults are written even
// when all are 0.
void win_save_events_option(HWND window)
{
    char value[BUF_NAME];
    if (!window) {
        const int *d = win_default_events;
        snprintf(value, sizeof(value), "%d,%d,%d,%d,%d,%d,%d,%d", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        write_key("events", "default", value);
        return;
    }
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    // The order must match win_load_events_option, because the stored row holds bare numbers
    // without names.
    int v[8] = {w->showJoins, w->showParts, w->showQuits, w->showModes,
                w->showTopics, w->showCtcps, w->showNicks, w->showKicks};
    int any = 0;
    for (int x : v)
        any |= x != 0;
    snprintf(value, sizeof(value), "%d,%d,%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    // Eight zeros need no stored row, since an empty value loads as eight zeros as well.
    write_key("events", w->name, any ? value : nullptr);
}

// ---- Beep and flash ---------------------------------------------------------------------

namespace {

// Shared by beep and flash: the member pointer selects which field of the window changes. The
// record, the menu marks and the ini entry are all updated from the same folded value, so they
// agree.
void set_switch(HWND window, int value, const char *section, int item_default, int item_on, int item_off,
                int Window::*field)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    value = three_way(value);
    w->*field = value;
    const int items[] = {item_default, item_on, item_off};
    opts_sys().check_items(window, items, 3, value == 1 ? item_on : value == 0 ? item_off : item_default);
    char key[BUF_NAME];
    winopt_name_key(w, key);
    // The default state has no text of its own; load_switch reads an absent entry as 2 through
    // on_off_value.
    write_key(section, key, value == 1 ? "on" : value == 0 ? "off" : nullptr);
}

int load_switch(const Window *w, const char *section)
{
    char key[BUF_NAME], value[BUF_NAME];
    winopt_name_key(w, key);
    read_key(section, key, value);
    return on_off_value(value);
}

// Resolves a switch in order: windows other than channels and queries answer 0 whatever their own
// setting, then an own value other than 2 wins, then the global option for the kind applies. A
// query of subtype 4 has no global option and answers 0.
int effective_switch(Window *w, int own, OptionKey channel, OptionKey query, OptionKey chat)
{
    if (!win_is_live_record(w))
        return 0;
    if (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY)
        return 0;
    if (own != 2)
        return own;
    if (w->kind == WIN_KIND_CHANNEL)
        return option_get(channel);
    if (w->subtype == 3)
        return option_get(chat);
    if (w->subtype == 4)
        return 0;
    return option_get(query);
}

}  // namespace

void win_set_beep_option(HWND window, int value)
{
    set_switch(window, value, "beeping", WINOPT_ITEM_BEEP_DEFAULT, WINOPT_ITEM_BEEP_ON, WINOPT_ITEM_BEEP_OFF,
               &Window::beepOption);
}

void win_set_flash_option(HWND window, int value)
{
    set_switch(window, value, "flashing", WINOPT_ITEM_FLASH_DEFAULT, WINOPT_ITEM_FLASH_ON, WINOPT_ITEM_FLASH_OFF,
               &Window::flashOption);
}

// Without a window the answer is 2, use the global option, whereas win_get_beep_option answers 0
// because it must give a final state.
int win_load_beep_option(const Window *w)
{
    return w ? load_switch(w, "beeping") : 2;
}

int win_load_flash_option(const Window *w)
{
    return w ? load_switch(w, "flashing") : 2;
}

int win_get_beep_option(Window *w)
{
    return w ? effective_switch(w, w->beepOption, OPT_CHANNEL_BEEP_DEFAULT, OPT_QUERY_BEEP_DEFAULT,
                                OPT_DCC_CHAT_BEEP_DEFAULT)
             : 0;
}

int win_get_flash_option(Window *w)
{
    return w ? effective_switch(w, w->flashOption, OPT_CHANNEL_FLASH_DEFAULT, OPT_QUERY_FLASH_DEFAULT,
                                OPT_DCC_CHAT_FLASH_DEFAULT)
             : 0;
}

// ---- Time stamp and spacing ---------------------------------------------------------------

void win_set_timestamp_option(HWND window, int value)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    value = three_way(value);
    w->timestampOption = value;
    const int items[] = {WINOPT_ITEM_STAMP_DEFAULT, WINOPT_ITEM_STAMP_ON, WINOPT_ITEM_STAMP_OFF};
    opts_sys().check_items(window, items, 3,
                      value == 1 ? WINOPT_ITEM_STAMP_ON : value == 0 ? WINOPT_ITEM_STAMP_OFF : WINOPT_ITEM_STAMP_DEFAULT);
    char key[BUF_NAME];
    // For windows without stamp items the key is empty, so the choice reaches the record and the
    // menu call but is not stored.
    winopt_timestamp_key(w, key);
    write_key("timestamp", key, value == 1 ? "on" : value == 0 ? "off" : nullptr);
}

// Kinds without stamp items load as 0, not 2. For the others a missing entry gives 2.
int win_load_timestamp_option(const Window *w)
{
    if (!w || !has_stamp_items(w))
        return 0;
    char key[BUF_NAME], value[BUF_NAME];
    winopt_timestamp_key(w, key);
    read_key("timestamp", key, value);
    return on_off_value(value);
}

int win_set_spacing_option(HWND window, int value)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    // Values outside 0 to 3 become 2, the default. This also keeps items[value] below within its
    // four entries.
    if (value != 0 && value != 1 && value != 3)
        value = 2;
    w->spacingOption = value;
    // The order is the meaning of value: 0 single, 1 double, 2 default, 3 paragraph. Reordering
    // the list would check the wrong item.
    const int items[] = {WINOPT_ITEM_SPACING_SINGLE, WINOPT_ITEM_SPACING_DOUBLE, WINOPT_ITEM_SPACING_DEFAULT,
                         WINOPT_ITEM_SPACING_PARAGRAPH};
    opts_sys().check_items(window, items, 4, items[value]);
    char key[BUF_NAME], text[16];
    winopt_spacing_key(w, key);
    snprintf(text, sizeof(text), "%d", value);
    write_key("spacing", key, value == 2 ? nullptr : text);
    opts_sys().apply_font(w);
    return 1;
}

// Only the exact texts "0", "1" and "3" count; anything else, including no key or no entry, is 2.
// That matches the setter, which passes no text for 2.
int win_load_spacing_option(const Window *w)
{
    char key[BUF_NAME], value[BUF_NAME];
    winopt_spacing_key(w, key);
    if (!key[0])
        return 2;
    read_key("spacing", key, value);
    if (!strcmp(value, "0"))
        return 0;
    if (!strcmp(value, "1"))
        return 1;
    if (!strcmp(value, "3"))
        return 3;
    return 2;
}

// ---- URL tracking -------------------------------------------------------------------------

void win_toggle_url_tracking(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    static const int item[] = {WINOPT_ITEM_TRACK_URLS};
    char key[BUF_NAME];
    winopt_name_key(w, key);
    // Turning tracking off needs no confirmation; only turning it on asks first. The menu's check
    // mark, not urlTracking, decides which way the toggle goes.
    if (opts_sys().item_checked(window, WINOPT_ITEM_TRACK_URLS) == 1) {
        opts_sys().check_items(window, item, 1, 0);
        write_key("tracking", key, nullptr);
        w->urlTracking = 0;
        return;
    }
    char title[BUF_LINE], text[BUF_LINE];
    res_string(6168, title);
    res_string(6169, text);
    int yes = opts_sys().ask_yes_no(window, title, text);
    // The question ran a modal loop: the window may have closed meanwhile.
    if (!yes || !win_is_live_record(w))
        return;
    opts_sys().check_items(window, item, 1, WINOPT_ITEM_TRACK_URLS);
    write_key("tracking", key, "on");
    w->urlTracking = 1;
}

// Takes a name rather than a window and answers 1 only for a stored "on" in either case. A missing
// entry reads as "off", and a name that leaves no key, such as null or a lone "=", gives 0.
int win_load_tracking_option(const char *name)
{
    char key[BUF_NAME], value[BUF_NAME];
    winopt_tracking_key(name, key);
    if (!key[0])
        return 0;
    ini_read("tracking", key, "off", value, (int)sizeof(value), opts_main_file());
    return text_equal_nocase(value, "on");
}
