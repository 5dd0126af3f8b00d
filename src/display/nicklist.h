// Channel nick lists: the NickEntry list, the list box and the nick hash of a channel kept
// in step; nicks decorated for lines; the panel's side, width, auto-hide and splitter.
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// One member of a channel: a text-line node. text the nick, num2 its first character
// lower-cased, num3 idle seconds, num5 departure mark, tag rank bits (1 member), num6
// colour source (0 rules, 1 fixed, 2 fixed and used in lines), num8 recolour mark.
struct NickEntry : TextLine {};

constexpr int NICK_MAX = 256;
constexpr intptr_t NICK_NO_COLOUR = 99;

enum { NICK_REMOVE = 0, NICK_ADD = 1, NICK_QUERY = 2, NICK_DEPART = 3 };

// The operations above on a channel window's list; see each for its answer. 0 for an empty
// or over-long nick, a record that is not a live channel or a gone connection.
int nicklist_update(const char *nick, Window *window, int op, int value);
// The entry of a nick and its index in the list (list box), or null.
NickEntry *nicklist_find(Window *window, const char *nick, int *index);
// The member at a list-box position (null beyond the list), and the position of a member
// (-1 when it is not in the list box).
TextLine *nicklist_at(Window *window, int index);
int nicklist_index_of(Window *window, TextLine *entry);
// A fresh NAMES listing: the list moves aside (each keeps its item colour) and members are
// added as they arrive; the end frees what was not taken back.
void nicklist_names_begin(Window *window);
void nicklist_names_end(Window *window);
// A member named by a NAMES reply: during a listing it joins the list's end and waits for
// nicklist_settle; otherwise it is an ordinary add.
int nicklist_names_add(const char *nick, Window *window, int bits);
// Members that joined during a NAMES listing reach their sorted places and the list box
// here (null: whichever channel has such members); anything that needs positions does it.
void nicklist_settle(Window *window);
// A member still waiting for its list-box item takes this colour there: 1, else 0.
int nicklist_waiting_colour(NickEntry *entry, intptr_t colour);
void nicklist_free_all(Window *window);
// Counts the changes of any channel's list (a member added, removed, re-ranked or moved):
// what is worked out from a list holds while the count is unchanged.
extern unsigned nicklist_changes;
// Every member's list-box item (and those still waiting for one) goes back to no colour.
void nicklist_clear_item_colours(Window *window);

// Rank bit of the i-th PREFIX symbol; the top symbol of a set of bits (0 when none) and
// its bit (1 when none).
int nicklist_prefix_bit(ServerConnection *conn, int i);
char nicklist_top_symbol(ServerConnection *conn, int bits, int *top_bit);

// The nick as shown in a line: type 1 messages, 2 rank symbol only, 0 colour always
// considered. The nick itself or a static buffer reused by the next call.
const char *nicklist_decorate_nick(Window *window, int type, const char *nick, ServerConnection *conn);

// Colour of a list item: its data, recomputed first when it is marked; -1 outside the list.
uint32_t nicklist_item_colour(Window *window, int item);

// Panel: [nicklist] field 0 side (0 right, 1 left, 2 off), 1 width, 2 auto-hide,
// 3 show-on-Tab.
int nicklist_read_setting(HWND window, int field);
void nicklist_calc_width(HWND window);
int nicklist_panel_layout(Window *window, int mode);
int nicklist_hotzone_test(Window *window);
// The hot-zone decision: side, the window's client width, the list box's width and
// height, the mouse in window client coordinates.
int nicklist_hotzone_hit(int side, int client_width, int list_width, int list_height, int x, int y);
// Width of a splitter drag from the new edge; side 0 right, 1 left.
int nicklist_splitter_width(int side, int client_left, int client_right, int border, int edge);
// After an applied drag: with more than three moves, writes side and width (keeping the
// key's other fields). 1 when written.
int nicklist_splitter_save(Window *window, int moves);
int nicklist_splitter_track(Window *window, int keys, POINT mouse, int mode);
// The outcome of dialog 650 (its flags, 0 or less for Cancel) for the channel window.
void nicklist_options_apply(Window *window, int flags);
void nicklist_options_dialog(HWND window);
// Side word of a side number.
const char *nicklist_side_word(int side);

// What the list box and the panel need of the system. Tests install their own.
struct NickListSeam {
    int (*insert)(HWND box, int index, const char *text, intptr_t data);  // index or -1
    void (*remove)(HWND box, int index);
    int (*count)(HWND box);
    int (*get_top)(HWND box);
    int (*get_caret)(HWND box);
    // Sets top and caret (each -1 to leave), clamped to visible rows by the system.
    void (*restore)(Window *window, int top, int caret);
    int (*get_sel)(HWND box, int index);
    void (*set_sel)(HWND box, int index, int on);
    intptr_t (*get_data)(HWND box, int index);
    void (*set_data)(HWND box, int index, intptr_t data);
    void (*redraw)(HWND box, int on);        // on: back on and invalidated
    void (*invalidate_item)(HWND box, int index);
    void (*end_drag)(Window *window);        // ends a mouse drag held in the list box
    // Panel: show (1) or hide (0) the list box, lay the window out again.
    void (*show_panel)(Window *window, int show);
    int (*panel_visible)(Window *window);
    int (*text_width)(Window *window, const char *text);  // pixels in the window font
    void (*start_timer)();                   // the frame's 100 ms panel timer
    // The mouse in window client coordinates and flags: 1 over the window or its list box,
    // 2 the program and this window active and no capture, 4 over an edit box or the text
    // pane left of its scroll bar.
    int (*pointer)(Window *window, int *x, int *y);
    // Client width of the window, width and height of the list box.
    void (*geometry)(Window *window, int *client_width, int *list_width, int *list_height);
    // Replaces every row of a box at once (data in order), the selected row kept selected and
    // the top row where it was; null in seams that have no such call.
    void (*set_rows)(HWND box, const intptr_t *data, int count);
};
void nicklist_set_seam(const NickListSeam *seam);
// Boxes made with LBS_NODATA hold only a count: the program keeps their item data, answers
// LB_GETITEMDATA and follows the calls that add or remove rows. The box's subclass passes each
// message here first: 1 when it was answered (result set).
int listbox_rows_message(HWND box, UINT message, WPARAM wparam, LPARAM lparam, WNDPROC proc, LRESULT *result);
// The item data of a row of such a box (0 out of range); owner drawing gets none from the box.
intptr_t listbox_row_data(HWND box, int index);
// Every row's item data of such a box and their count; null for any other box. Valid until the
// box's rows next change.
const intptr_t *listbox_rows(HWND box, int *count);
// The list-box calls in use: the one a test installed, else the system's (never null).
const NickListSeam *nicklist_seam();

// Program-wide values carried across a removal and re-adding (see nicklist_update).
extern intptr_t nicklist_carry_colour;
extern intptr_t nicklist_carry_num6;
