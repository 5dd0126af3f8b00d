// Script dialogs: the record of one open dialog, its table (read into plain control
// records here, turned into windows by sdialog_win.cpp) and the dialog list.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct ScriptFile;
struct ServerConnection;

// Control kinds of a table line.
enum {
    SDC_TEXT = 1, SDC_LINK, SDC_EDIT, SDC_BUTTON, SDC_CHECK, SDC_RADIO, SDC_BOX, SDC_SCROLL, SDC_LIST, SDC_COMBO,
    SDC_ICON, SDC_TAB, SDC_MENU, SDC_ITEM,
};

// One control, menu or menu item read from the table, in table order.
struct SdialogItem {
    int kind;                // SDC_*
    int id;                  // script id (0 for a menu without one)
    int x, y, w, h;          // pixels (dialog units already converted)
    char text[BUF_LINE];
    char styles[BUF_LINE];   // lower-cased style words
    char file[BUF_PATH];     // icon controls: the picture, empty for none
    int icon_index;
    int tab;                 // script id of the tab page it belongs to, 0 none
    int parent;              // menu: parent menu's script id; item: its menu's script id (0 none)
    int range_min, range_max;  // scroll bars
    int limit;               // edit and combo: text limit, 0 none
    int list_kind;           // list: 0 plain, 1 check list, 2 radio list
    void *submenu;           // menu: its HMENU once made
    SdialogItem *next;
};

// One open script dialog.
struct ScriptDialog {
    HWND hwnd;
    ServerConnection *connection;  // evaluation context of the dialog's code and events
    int follow_active;             // the connection follows the active connection
    ScriptDialog *next;
    char name[BUF_NAME];
    char table[BUF_NAME];
    char title[BUF_LINE];
    HWND parent;
    int x, y, width, height;       // -1: centred / the template's
    int ok_id, cancel_id, result_id, default_id;  // window ids (script id + 6000), 0 none
    char *result;                  // a modal dialog's result (a line buffer), or none
    char event_word[308];
    int event_id;
    int modal;
    int no_theme;
    int close_mode;                // 0 normal, 1 clicking ok/cancel for /dialog, 2 closing silently
    int quiet;
    int in_init;
    int first_show;
    int dbu;
    int has_size;
    int tab_count;
    int current_tab;
    int press_x, press_y;
    int mouse_x, mouse_y;
    char icon_file[BUF_PATH];
    int icon_index;
    ScriptFile *file;              // the script whose table built it
    SdialogItem *items;            // the table's controls and menu entries
    TextLine *bindings;            // text: %variable, num1: window id
    void *menu_bar;                // HMENU while it has one
    void *runtime;                 // window-side state, owned by sdialog_win.cpp
};

extern ScriptDialog *script_dialogs;

ScriptDialog *sdialog_new();
// 1 when the pointer is a record of the dialog list.
int sdialog_is_valid(const ScriptDialog *dialog);
ScriptDialog *sdialog_find_by_name(const char *name);
ScriptDialog *sdialog_find_by_window(HWND window);
// The owner window a script dialog was opened with, else null.
HWND sdialog_registered_parent(HWND dialog);
// Unlinks and frees the record and what it holds (not its window).
void sdialog_free(ScriptDialog *dialog);
// Frees the window-side state of links, pictures, tab pages and check lists.
void sdialog_runtime_free(ScriptDialog *dialog);
// The table's parsed lines and bindings, dropped before a rebuild.
void sdialog_clear_table(ScriptDialog *dialog);
SdialogItem *sdialog_item_by_id(const ScriptDialog *dialog, int script_id);

// The table's header line for the dialog: the first that counts (own file first), or null.
// Sets the dialog's file when it had none.
TextLine *sdialog_find_table(ScriptDialog *dialog);
// Reads the table into the record (title, size, options, items, ids, bindings): 1, or 0 with
// the message in the pending error ("* $dialog: ...").
int sdialog_read_table(ScriptDialog *dialog);
// Evaluates the text up to its first comma and reads x y w h: the rest after the comma (or
// the end), or null.
const char *sdialog_parse_geometry(ScriptDialog *dialog, const char *text, int *geometry);
// The operation /did's switch letters choose: later letters replace earlier ones, and add,
// delete, insert and overwrite rank in that order.
enum { SDID_NONE, SDID_SELECT, SDID_CHECK, SDID_ADD, SDID_DELETE, SDID_INSERT, SDID_OVERWRITE };
int sdialog_did_operation(const char *switches);
// The next element of a /did id list ("5", "3-7", comma separated) from *cursor: 1 with
// first and last (a range whose end is not above its start is its start alone), 0 at the
// end, -1 for an element that is neither an id nor a range. Numbers are held to 0-99999.
int sdialog_id_list_next(const char **cursor, int *first, int *last);
// Check and radio lists: the new check states after an action on item (0-based) of a list
// of count items: action -1 a click, -2 the space key (selected marks the selected items),
// 1 check, 0 uncheck. kind 1 check list, 2 radio list. 1 when a state changed.
int sdialog_check_rule(int kind, int action, int item, int count, int *states, const unsigned char *selected);
// The picture file of a dialog: tried in the defining script's folder first, then as given
// (made full); the found path in out. 0 when neither exists.
int sdialog_picture_path(ScriptDialog *dialog, const char *file, char *out);
// Dialog base units for the dbu option (x, y); the platform's unless replaced.
extern void (*sdialog_base_units)(int *bx, int *by);

// Makes the dialog's window: modal, the modal loop's result (1 closed, 0 the build failed,
// -1 no window); modeless, 1 when it stands and is shown.
int sdialog_create_window(ScriptDialog *dialog);
struct CommandContext;
int cmd_dialog(CommandContext *cmd);
// /did (selector 0) and /didtok (1).
int cmd_did(CommandContext *cmd);
struct IdfCall;
// $did (selector 0), $didwm (1), $didtok (2), $didreg (3).
int idf_did(IdfCall *call);
// $dialog: a modal dialog's result, or facts about an open one.
int idf_dialog(IdfCall *call);
