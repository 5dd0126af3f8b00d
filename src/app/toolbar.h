// The toolbar: picture buttons docked to an edge of the frame. The records, the table of the
// built-in buttons, the bookkeeping of the button array, the layout in rows or columns, and
// the reading of /toolbar switches and toolbar.ini lines. The window is toolbar_win.cpp.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

// State bits.
constexpr int TB_CHECKED = 1;
constexpr int TB_PRESSED = 2;
constexpr int TB_ENABLED = 4;
constexpr int TB_HIDDEN = 8;
constexpr int TB_INDETERMINATE = 16;
// Style bits.
constexpr int TB_SEPARATOR = 1;
constexpr int TB_CHECK = 2;
constexpr int TB_GROUP = 4;

constexpr int TOOLBAR_BUILTIN_COUNT = 34;
constexpr int TOOLBAR_FIRST_ID = 1000;
constexpr int TOOLBAR_ABOUT_ID = 1033;
// Extra length of a wide button.
constexpr int TOOLBAR_WIDE = 6;
// /toolbar refuses to add to a bar holding more buttons than this.
constexpr int TOOLBAR_MAX_BUTTONS = 512;
// The picture strip of the built-in buttons (16 pixels a picture).
constexpr int TOOLBAR_STRIP_ID = 41;
constexpr int TOOLBAR_CONTROL_ID = 32948;

struct ToolbarButton {
    int image;            // built-in picture index; -1 for a separator
    int command;          // the id sent when clicked
    uint8_t state;        // TB_CHECKED ...
    uint8_t style;        // TB_SEPARATOR ...
    RECT rect;            // place in the bar's client area; empty when hidden
    int wide;             // 0 or TOOLBAR_WIDE
    char name[BUF_NAME];
    char tip[BUF_PATH];
    int image_width, image_height;
    int strip_offset;     // x of the picture in the tool-buttons picture
    char image_text[BUF_PATH];  // a built-in number, a file name or "@" and a window name
    int icon_index;
    int icon_size;        // flags given to icon_load
    int crop[4];          // x, y, width, height; all 0 for the whole picture
    HBITMAP bitmap;       // own picture, owned by the button
    HICON icon;           // own icon, owned by the button
    char command_text[BUF_PATH];  // run on a click ("/..."), empty for none
    char popup[BUF_PATH];         // popup file or "@" and a window name, empty for none
    int row;              // row (column of a vertical bar) the layout put it in
    char script_file[BUF_PATH];
    int alpha;            // fade level 0..255
};

// One add-pictures request, kept for bookkeeping only.
struct ToolbarPictureList {
    int count;
    HMODULE module;
    int resource_id;
    HANDLE handle;
};

struct ToolbarData {
    int pressed;          // command id held down with the left button, 0 none
    int hot;              // command id under the pointer, 0 none
    HWND owner;
    int picture_list_count;
    ToolbarPictureList *picture_lists;
    int count;
    int capacity;
    ToolbarButton *buttons;
};

// ---- Built-in buttons -------------------------------------------------------------------------

struct ToolbarBuiltin {
    const char *name;     // null for a separator
    int tip;              // string id, 0 for none
    int hidden;           // stored hidden until a synchronisation shows it
    int wide;
    int command, lparam;  // the frame command of a click (0: special, see the window)
    int menu_kind;        // the right-click menu's kind, 0 for none
};
extern const ToolbarBuiltin toolbar_builtins[TOOLBAR_BUILTIN_COUNT];

// The built-in name of index 0..33 into out (a name buffer); a separator and any index above
// 33 are named "sep" and the separator number.
void toolbar_button_name(int index, int separator_number, char *out);
// Fills the record of built-in index (0..33) with its separator number; the tip is read from
// the string table.
void toolbar_builtin_record(int index, int separator_number, ToolbarButton *out);
// The built-in index whose name equals name (case ignored, separators named "sep0"), or -1.
int toolbar_builtin_by_name(const char *name);

// ---- The button array ----------------------------------------------------------------------------

// Index of the first button with the command id, -1 for none.
int toolbar_command_to_index(const ToolbarData *data, int command);
// Index of the first button whose name equals name (case ignored), -1 for none or no data.
int toolbar_name_to_index(const ToolbarData *data, const char *name);
// Inserts a copy at index (past the end appends); a separator's picture index becomes -1.
// 1 done, 0 out of memory.
int toolbar_insert(ToolbarData *data, int index, const ToolbarButton *button);
// Frees the button's pictures and removes it: 1, or 0 when the index is out of range.
int toolbar_delete(ToolbarData *data, int index);
// Deletes every button.
void toolbar_delete_all(ToolbarData *data);
// Moves the record from one index to another, shifting those between: the new index, or -1
// when either index is out of range.
int toolbar_move(ToolbarData *data, int from, int to);
// A group is the run of consecutive group buttons around index: the first other checked
// button of that run is unchecked and its index returned; -1 when none.
int toolbar_group_uncheck(ToolbarData *data, int index);
// The add-pictures bookkeeping: the first image index of the entry, -1 out of memory.
int toolbar_add_pictures(ToolbarData *data, int count, HMODULE module, int resource_id);
// Frees the button array and the picture lists (with the pictures) and clears the record.
void toolbar_free_data(ToolbarData *data);
// Frees the button's own bitmap and icon (nothing natively) and clears them.
void toolbar_free_pictures(ToolbarButton *button);

// ---- Layout ------------------------------------------------------------------------------------

struct ToolbarLayoutInput {
    int client_width, client_height;
    int side;             // 0 bottom, 1 top, 2 left, 3 right
    int multi_row;        // several rows allowed
    int locked;           // bars locked: no room for the grip
};
// Places every button (rect, row); the row counter at the end.
int toolbar_layout_compute(ToolbarButton *buttons, int count, const ToolbarLayoutInput &in);
// The bar's thickness across its edge: at least 27.
int toolbar_thickness_compute(const ToolbarButton *buttons, int count, int side);
// Index of the first shown button (not a separator) whose rectangle less its outermost
// pixels holds the point, -1 for none.
int toolbar_hit_test(const ToolbarData *data, int x, int y);
// Right-click outside a button: 1 when no shown entry lies in the point's row band at or
// beyond it (the bar's options menu then opens), 0 between buttons.
int toolbar_past_last(const ToolbarData *data, int x, int y, int side);

// ---- toolbar.ini and /toolbar words ------------------------------------------------------------

// Field n (from 1) of a comma-separated line into out (a line buffer): blanks before a
// field are skipped; a quoted field runs to the next quote and the rest up to the comma is
// ignored; others run to the comma, less trailing blanks. 0 when the line has fewer fields
// or the quote is not closed.
int csv_get_field(const char *line, char *out, int n);

// The switch letters of a /toolbar word ("-a...").
struct ToolbarSwitches {
    int a, i, d, m, e, b, w, h, s, x, k, t, p, l, o, u, c, r;
    int checked;          // with k: a non-zero number followed
    int icon_index;       // n (0 without)
    int icon_size;        // z: 1 small, 2 large, 3 the file's default size, else 0
    int alpha;            // y: 1..255, 0 without
    char file;            // f: 'l', 's', 'd', or 0
};
// Reads the letters after the hyphen: 1, or 0 when f is followed by anything but l, s or d.
int toolbar_parse_switches(const char *word, ToolbarSwitches *out);

// Turns one toolbar.ini button line into the /toolbar command that re-creates it (out a line
// buffer): 1, or 0 when the line is to be skipped (fewer than 18 fields, a kind outside 0..2,
// a name that no /toolbar word can hold, or a command that would not fit).
int toolbar_ini_line_to_command(const char *line, char *out);
// The toolbar.ini line of a button (out a line buffer).
void toolbar_button_to_ini_line(const ToolbarButton *button, char *out);
