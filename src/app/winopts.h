// Per-window options remembered in the main settings file: on top, beep, flash, time
// stamp, line spacing, URL tracking and the channel event display settings; and the two
// list-box services windows share.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct Window;

// System-menu items of the options.
enum {
    WINOPT_ITEM_ON_TOP = 261,
    WINOPT_ITEM_STAMP_DEFAULT = 262,
    WINOPT_ITEM_STAMP_ON = 263,
    WINOPT_ITEM_STAMP_OFF = 264,
    WINOPT_ITEM_TRACK_URLS = 279,
    WINOPT_ITEM_SPACING_SINGLE = 280,
    WINOPT_ITEM_SPACING_DOUBLE = 281,
    WINOPT_ITEM_SPACING_DEFAULT = 282,
    WINOPT_ITEM_SPACING_PARAGRAPH = 283,
    WINOPT_ITEM_BEEP_DEFAULT = 297,
    WINOPT_ITEM_BEEP_ON = 298,
    WINOPT_ITEM_BEEP_OFF = 299,
    WINOPT_ITEM_FLASH_DEFAULT = 300,
    WINOPT_ITEM_FLASH_ON = 301,
    WINOPT_ITEM_FLASH_OFF = 302,
};

// The default event display settings: joins, parts, quits, modes, topics, ctcps, nicks,
// kicks; each the index of a choice of the events dialog.
extern int win_default_events[8];

// Keys of a window's options: the o-key ([ontop]; [timestamp] only for status, channel
// and query-family windows), the s-key ([spacing]) and the name key ([beeping],
// [flashing], [tracking]). Empty when the window has none.
void winopt_on_top_key(const Window *window, char (&out)[BUF_NAME]);
void winopt_timestamp_key(const Window *window, char (&out)[BUF_NAME]);
void winopt_spacing_key(const Window *window, char (&out)[BUF_NAME]);
void winopt_name_key(const Window *window, char (&out)[BUF_NAME]);
// The [tracking] key read back from a window name alone.
void winopt_tracking_key(const char *name, char (&out)[BUF_NAME]);

// The names one family of per-window keys gives the windows that are not keyed by their
// own name. Channels, and query-family windows other than the message window, use the name.
struct WinKeyNames {
    const char *status;
    const char *message;   // the message window (query subtype 2)
    const char *dcc_get;   // DCC subtype 2
    const char *dcc_send;  // other DCC windows
    const char *list;
    const char *finger;
    const char *urls;
    const char *notify;
    const char *links;
    int custom_by_name;  // 1: custom windows use their name; 0: they have no key
};
// The key of a window in that family; empty for none.
void winopt_kind_key(const Window *window, const WinKeyNames &names, char (&out)[BUF_NAME]);

// Parses up to count comma-separated decimal integers into out; a missing or empty field
// is 0. Returns the number of fields seen.
int winopt_parse_ints(const char *text, int *out, int count);
// Parses up to eight decimal integers, each after one separator character; fields not
// present stay 0.
void winopt_parse_events(const char *text, int out[8]);

void win_set_on_top(HWND window, int mode);
int win_load_on_top_option(const Window *window);
void win_load_default_events();
void win_load_events_option(Window *window);
void win_save_events_option(HWND window);
void win_set_beep_option(HWND window, int value);
void win_set_flash_option(HWND window, int value);
int win_load_beep_option(const Window *window);
int win_load_flash_option(const Window *window);
int win_get_beep_option(Window *window);
int win_get_flash_option(Window *window);
void win_set_timestamp_option(HWND window, int value);
int win_load_timestamp_option(const Window *window);
int win_set_spacing_option(HWND window, int value);
int win_load_spacing_option(const Window *window);
void win_toggle_url_tracking(HWND window);
int win_load_tracking_option(const char *name);

// What the setters need of the window system. Tests install their own.
struct WinOptionsSeam {
    // Checks `checked` among the items of a group of the window's system menu (the frame's
    // when window is the frame).
    void (*check_items)(HWND window, const int *items, int count, int checked);
    int (*item_checked)(HWND window, int item);  // -1 when the menu lacks the item
    void (*set_topmost)(HWND window, int on);    // no move, size or activation; frame redrawn
    // Yes/no question with a title and a text over the window: 1 yes.
    int (*ask_yes_no)(HWND window, const char *title, const char *text);
    void (*apply_font)(Window *window);          // font and line height again (spacing)
};
void winopt_set_seam(const WinOptionsSeam *seam);
const WinOptionsSeam *winopt_system_seam();

// Copies the source list box into the window's own; -1 when the source cannot be read.
int listbox_copy_items(Window *window, HWND source);
// Sets a list or combo box's horizontal extent to its widest item (mode 6: coloured-nick
// rules); 0 when the control is missing or of another class.
int listbox_update_extent(HWND window, int control_id, int mode);
// The widest nick (a row's text up to its first blank) of the notify list's entry rows, in
// pixels in the window's font; 0 without rows.
int listbox_nick_column_width(Window *w);
