// The Display and Other groups of the options dialog and the small dialogs they open: the
// working copies those dialogs edit (loaded when the options dialog opens, made live only by
// its OK), the value rules of the pages, the window-order list and the [styles] writer.
// Dialogs opened from the frame menu (window settings, window order, events, online timer)
// act on the live settings and write them at their own OK.
#pragma once

#include <cstdint>

#include "core/options.h"
#include "core/text.h"
#include "core/wintypes.h"
#include "dialogs/lock.h"

struct TextLine;
struct Window;

// A check box (or other control) bound to an option position; inverted boxes show and store
// the opposite value.
struct OptionControl {
    int id;
    OptionKey key;
    int inverted;
};

// Copies of the option positions a table names, in table order.
void option_controls_load(const OptionControl *table, int count, int *values);
void option_controls_commit(const OptionControl *table, int count, const int *values);

// The tables of the sub-dialogs (the control ids are the dialogs' own).
constexpr int KEYS_COUNT = 8;
extern const OptionControl keys_controls[KEYS_COUNT];
constexpr int CONFIRM_COUNT = 13;  // the switches; the line limit (114) apart
extern const OptionControl confirm_controls[CONFIRM_COUNT];
constexpr int DESKTOP_COUNT = 15;  // the window kinds and four switches; transparency apart
extern const OptionControl desktop_controls[DESKTOP_COUNT];
constexpr int TRAY_COUNT = 5;      // the switches; the icon index apart
extern const OptionControl tray_controls[TRAY_COUNT];
constexpr int MULTISERVER_COUNT = 4;
extern const OptionControl multiserver_controls[MULTISERVER_COUNT];
constexpr int WINSETTINGS_COUNT = 5;  // 860 besides its tile and cascade boxes
extern const OptionControl winsettings_controls[WINSETTINGS_COUNT];

struct StyleCopy {
    int thin;            // frame style 0-3
    int font;
    int buttons;
    int size;            // border size 1-5
    uint32_t colour;     // the border colour when not the default
    int colour_default;  // 1: the button-face colour
};

struct MarkerCopy {
    int show;
    int colour;
    int size;
    int method;
    char picture[BUF_PATH];
};

struct DdeCopy {
    int server_on;
    int check_name;
    int switch_touched;  // the server switch was clicked in the dialog
    int interval;        // milliseconds, at least 0
    char name[BUF_NAME];
};

// The options lock as the Lock page edits it: a password record (empty: no lock, unless an
// old 32-bit hash still stands for one), the flags and the allowed channels.
struct LockCopy {
    char record[LOCK_RECORD_SIZE];
    uint32_t old_hash;
    int flags;
    TextLine *channels;
    int channels_changed;
};

struct OptionsPagesWorking {
    int keys[KEYS_COUNT];
    int confirm[CONFIRM_COUNT];
    int confirm_lines;
    int desktop[DESKTOP_COUNT];
    int transparency;
    int tray[TRAY_COUNT];
    int tray_index;
    char tray_file[BUF_PATH];
    int multiserver[MULTISERVER_COUNT];
    int finger_on;
    int finger_show;
    char finger_file[BUF_PATH];
    StyleCopy style;
    MarkerCopy marker;
    DdeCopy dde;
    LockCopy lock;
};
extern OptionsPagesWorking options_pages_working;

// Loads every copy from the live settings; frees what a previous load left.
void options_pages_working_load();
void options_pages_working_free();

// The live visual style, and the style as it would be made live (1 when any value differs).
void style_copy_load(StyleCopy *copy);
// Makes the copy live: redisplay flags (4 for the first five values, 1 for the colour's).
int style_copy_commit(const StyleCopy *copy);

// The lock page: 1 while the copy holds a lock.
int lock_copy_locked(const LockCopy *copy);
// The channel field's state: 0 empty, 1 its first word can be added, 2 it is listed.
int lock_copy_channel_state(const LockCopy *copy, const char *typed);
// The first word of a typed channel, cut at its first comma.
void lock_channel_word(const char *typed, char *out);
// The flags of the page's boxes and check list: only the known bits are taken.
int lock_page_flags(int boxes, int list_bits);
constexpr int LOCK_LIST_BITS = 0x200 | 0x400 | 0x800 | 0x1000;
constexpr int LOCK_BOX_BITS = 1 | 2 | 4 | 8 | 16 | 32 | 256 | 8192;
// Makes the copy live and writes the lock when record, flags or list changed: 1 when it did.
int lock_copy_commit(LockCopy *copy);

// ---- Page value rules ----------------------------------------------------------------------

// Switchbar button size: item 0-2 <-> 29, 33, 37 (other stored sizes show item 0).
int display_button_size_item(int stored);
int display_button_size_value(int item);
// Activity colour lists: the item shown for a stored value (out of 0-16: the default).
int display_colour_item(int stored, int fallback);
// The window buffer typed: clamped to 500-30000.
int other_buffer_lines(const char *typed);
// The command character typed: its first character, "/" when empty.
void other_command_char(const char *typed, char *out);

// ---- Window order ----------------------------------------------------------------------------

constexpr int ORDER_TYPE_COUNT = 12;
// The stored type names, in the order the combo offers them.
extern const char *const order_type_names[ORDER_TYPE_COUNT];
// Direction 0: a stored type name to its display string; 1: a display string back to its
// type name; other texts pass unchanged (into out, a name buffer).
void order_display_name(const char *text, int direction, char *out);
// Kind (tag) and subtype (num1) of every entry from its text.
void order_assign_kinds(TextLine *list);

// ---- Events dialog ---------------------------------------------------------------------------

// The setting behind item `item` of list `which` (0 joins ... 7 nicks in the dialog's order)
// and back; channel: the list starts with "default".
int events_item_value(int which, int item, int channel);
int events_value_item(int which, int value, int channel);
// Strings of the items of one list, in order, ending with 0.
void events_item_strings(int which, int channel, int *out);
