// Popup files (one per popup kind) and the portable reading of popup definition lines: the
// item/command split, $style prefixes, nesting by dots, "menu" section headers and the
// custom-window event items. Menus are made through PopupMenuOps, so that the whole builder
// also runs natively and under the fuzzer.
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "events/services.h"
#include "irc/services.h"

// Kinds: 0 status, 1 channel, 2 query, 3 nick list, 4 menu bar, 5 a custom window's own file.
constexpr int POPUP_KIND_COUNT = 6;
const char *popup_kind_header(int kind);

// Popup-file lines carry the item id they got in the last build.
inline intptr_t &pline_item_id(TextLine *l) { return l->num12; }

ScriptFile *popup_lines_owner(int kind);
TextLine *popup_lines_of_kind(int kind);
void popup_unload_kind(int kind);
void popup_prepare_lines(ScriptFile *file);
void popup_reload_flagged_files();

// --- Definition lines ----------------------------------------------------------------------

// Flags of entries, with the values Windows gives them.
constexpr unsigned POPUP_MF_GRAYED = 0x1;
constexpr unsigned POPUP_MF_DISABLED = 0x2;
constexpr unsigned POPUP_MF_CHECKED = 0x8;
constexpr unsigned POPUP_MF_POPUP = 0x10;

// Deepest nesting a build follows; lines with more dots are read at this level.
constexpr int POPUP_MAX_LEVEL = 32;

// Where the command of a definition text starts (':' or a "{" on its own), or null.
const char *popup_find_command_start(const char *text);
// Where the items of a menu bar file start: its first line that says anything (not blank, not
// a comment), or the line after it when that line is the title: a line without a command whose
// next line is no submenu item (title set, else null). Null when no item is left.
TextLine *popup_menubar_items(TextLine *lines, TextLine **title);
// Cuts text at its command start: the text keeps the caption (blanks before the command
// removed) and the command (leading blanks skipped) is returned, pointing into text; null
// when the line has no command.
char *popup_split_item(char *text);
// Applies a leading "$style(N)" to text in place: the flags with checked and greyed as N
// asks; *style gets N (0 when there is no prefix).
unsigned popup_parse_style(char *text, unsigned flags, int *style);
// The number of leading dots of a text (after blanks).
int popup_count_dots(const char *text);
// 1 when a "menu" line names the popup: one of its comma-separated names (or the whole list)
// equals the name ignoring case or matches it as a wildcard; only "{" may follow the names.
int popup_menu_header_matches(const char *line, const char *name);
// The event code of a custom-window event item ("sclick:..." 3, "mouse {" 4 ...), 0 when
// the line is an ordinary one. *command gets where its ':' command or '{' starts.
int popup_event_item_code(const char *text, const char **command);

// --- The builder ---------------------------------------------------------------------------

// One entry of a menu as the builder reads it back.
struct PopupEntry {
    int separator;
    HMENU submenu;
    unsigned flags;      // POPUP_MF_*
    uintptr_t data;      // build serial << 16 | style
    int id;
    char text[BUF_NAME];
};

// How the builder makes and reads menus: real ones on Windows, records in tests.
struct PopupMenuOps {
    HMENU (*create)();
    void (*destroy)(HMENU menu);
    int (*count)(HMENU menu);
    int (*get)(HMENU menu, int position, PopupEntry *out);
    int (*append_item)(HMENU menu, int id, const char *text, unsigned flags, uintptr_t data);
    int (*append_submenu)(HMENU menu, HMENU sub, const char *text, unsigned flags, uintptr_t data);
    int (*append_separator)(HMENU menu);
    // Removes an entry without destroying its submenu.
    int (*remove)(HMENU menu, int position);
    int (*set_flags)(HMENU menu, int position, unsigned flags);
};
extern const PopupMenuOps *popup_menu_ops;
// The ops of this platform (Win32 menus; on the host the record menus).
const PopupMenuOps *popup_platform_menu_ops();

// The one popup being built, shown or run.
struct PopupState {
    HMENU menu;
    HMENU second_menu;
    int kind;                 // -1 when no popup is open
    int serial;               // 1..9999
    TextLine *cursor;
    TextLine *generated;
    TextLine *commands;
    int merge_mode;           // 0 popup file, 1 "menu" section, 2 section ended
    int menubar_mode;         // 0 off, 1 first call, 2 inside
    int block_depth;
    int item_number;
    HMENU root;
    char name[BUF_NAME];
    char menu_type[BUF_NAME];
    char args[BUF_LINE];
    char hotlink_word[BUF_LINE];
    HWND hotlink_window;
    HWND target;
    ConnHold conn;            // the menu bar's command comes a turn of the loop after it was built
    ScriptFile *file;
    HMENU script_menu;
    int dispatching;
    // Lines a $submenu call appends while it runs (owned by pending_owner's commands), then
    // taken into generated.
    TextLine *pending;
    ScriptFile *pending_owner;
    int in_submenu;
    int section_depth;        // brace depth inside the "menu" section being merged
    int building;             // a build is running: no other popup may start
};
extern PopupState popup_state;

// Clears the item ids of every popup-file and remote-script line.
void popup_clear_item_ids();
HMENU popup_build(int level);
// Evaluates a caption (4200-byte buffer) in the popup's context, 0 when it comes out empty;
// the fuzzer puts in its own.
extern int (*popup_eval_hook)(char *text, ScriptFile *file);
void popup_free_generated();
// Removes trailing separators and merges same-named submenus of different builds, at
// every level.
void menu_clean(HMENU menu);
void menu_append_items_of(HMENU target, HMENU source);
// Passes over the custom-window event items from first and returns the first ordinary
// line (null when none). With a code, that item's command lines go into
// popup_state.commands (block depth before each line) and *status becomes 1.
TextLine *popup_find_window_event_item(ScriptFile *file, TextLine *first, int code, int *status);

// $style(N[,x]) and $submenu(text).
struct IdfCall;
int idf_style(IdfCall *call);
int idf_submenu(IdfCall *call);

// --- Makers and running (popuprun.cpp) -----------------------------------------------------

// The scripts editor's preview of a popup file: its items as the popup of its kind builds them
// (menu type "editor", no "menu" sections of remote scripts), for the target window; a menu
// bar file's title line is left out as the menu bar leaves it. The lines keep the item ids
// of the build. Null for a file without items or while another popup is being built.
HMENU popup_make_preview(ScriptFile *file, HWND target);
// The context popup of a popup-file kind with the "menu" sections of the name: 1 when made.
// The hotlink (its text the word, its hwnd the window it was clicked in) may be null.
int popup_make_script_popup(int file_kind, const char *name, const char *menu_type, HWND window,
                            const MenuContext *hotlink);
TextLine *popup_find_command_lines(int id, ScriptFile **file);
int popup_run_script_item(HWND window, int file_kind, int id, const char *nick, ServerConnection *conn);
int menu_is_system_command(HWND window, int id);
int popup_on_list_command(int kind, HWND target, int command, ServerConnection *conn);

// --- List-box rows (popuplists_win.cpp; kept in memory in the native build) ------------------

int lbox_count(HWND box);
// The row's text into out (size bytes): 1, or 0 with out empty.
int lbox_text(HWND box, int index, char *out, int size);
// The selected rows in order (at most max); a single-selection box gives its current row.
int lbox_selected(HWND box, int *rows, int max);
// The caret row, or -1.
int lbox_caret(HWND box);
// Inserts a row at index (-1 at the end) with its item data: the row's index, or -1.
int lbox_insert(HWND box, int index, const char *text, uintptr_t data);
void lbox_delete(HWND box, int index);
void lbox_set_selected(HWND box, int index, int selected);
// Activates a child window (nothing in the native build).
void popup_activate_window(HWND window);

// Splits a URL list window row " m\tdescription\tURL:address" into its mark (2 bytes), its
// description and its address (BUF_LINE each): 1, or 0 when the row has no address part.
int popup_url_row_fields(const char *row, char *mark, char *description, char *address);
