// Drawing the user's attention: window flashing, the tray icon and notification tips with
// their options. The decisions are portable; what they ask of the window system goes
// through AttentionSeam (app/attention_win.cpp in the program, a test's own in tests).
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct Window;
struct ServerConnection;
struct ServerLine;
struct EventExtra;
struct IdfCall;
struct CommandContext;

// ---- Flashing ------------------------------------------------------------------------------

// What one flash tick does to an entry at its current phase (before the phase advances).
struct FlashTick {
    int flash_button;   // flash the taskbar button
    int caption;        // frame: show the entry's caption and the attention icon
    int normal;         // frame: show the normal title and icon
    int sound;          // 1 beep, 2 play the sound file, 0 none
    int expired;        // the entry is done: stop it after the walk
};
struct FlashEntry;
// Counts an entry's phase 3 and reads what its phase asks; the phase then advances.
void flash_tick_step(FlashEntry *entry, int is_frame, FlashTick *out);
// The sound repeats and cycles left of a request's count n: n + 1 each, 0 for none.
int flash_count_for_request(int n);

// ---- Tray ----------------------------------------------------------------------------------

// Strip icons and single icons the tray uses.
constexpr int TRAY_STRIP_CONNECTING = 36;   // 11 frames
constexpr int TRAY_STRIP_STATE = 37;        // 8 frames
constexpr int TRAY_ICON_ATTENTION = 16;
constexpr int TRAY_ICON_OTHER_INSTANCE = 33;
constexpr int TRAY_CALLBACK = 0x8041;
constexpr int TRAY_ICON_ID = 5;
// Ids of the tray popup's window items: from the first, below the recent-servers submenu.
constexpr int TRAY_ITEM_FIRST_WINDOW = 2010;
constexpr int TRAY_ITEM_LIMIT = 6999;

// The tip text of the icon from the frame's title text: "Quib" alone, or "Quib title", at
// most 63 characters, a text over 54 cut to 54 and "...". out holds BUF_NAME.
void tray_tip_text(const char *title_text, char *out);
// Which picture the icon shows: strip 36 or 37 with a frame number, from the lights (bits 1
// sent, 2 received), the animation counter and the current connection's state (0 none or
// not connected, 1 connecting or connected but not registered, 2 registered).
struct TrayIconChoice {
    int strip;
    int frame;
};
TrayIconChoice tray_icon_choice(int lights_option, int animation, int conn_state, int lights);

HICON tray_current_icon();
// 1 when the frame went to the tray or was minimised with the icon shown; 0 the caller
// minimises it itself.
int tray_minimize();
// Builds and shows the tray popup; 1 when shown.
int tray_popup_menu();

// ---- Tips ----------------------------------------------------------------------------------

struct TipRecord {
    char name[BUF_NAME];
    char title[BUF_NAME];
    char subtitle[BUF_NAME];
    char text[BUF_LINE];
    TextLine *lines;            // tag: height << 16 | width
    int32_t total;              // ms
    int32_t remaining;          // ms
    char icon_file[BUF_PATH];
    int32_t icon_index;
    HICON icon;
    char command[BUF_LINE];
    // The window and connection it was made for, by id: a tip outlives both, and a new
    // record may take a closed one's address. The handle tells a reused id apart.
    int32_t window_id;
    HWND window_hwnd;
    int32_t connection_id;
    void *extra;
    int32_t kind;               // 0 script tip, else the event type
    HWND hwnd;
    int32_t target_x, target_y, width, height;
    int32_t x, y, shown_width, shown_height;   // where the window is now
    int32_t visible;
    RECT close_box;
    int32_t over_close;
    int32_t closing;
    RECT bar_area;
    RECT bar_rect;
    int32_t placed;
    int32_t bar_shown;
    int32_t cut;
    TipRecord *next;
};
extern TipRecord *tip_list;

// The countdown of a text in seconds: (the delay when above 0, else 10) + length / 50, held
// within 3..60.
int tip_duration(int delay, int text_length);
// What a tick takes off a tip's countdown at a place in the stack (1 the first).
int tip_tick_amount(int number);
// 1 when a new tip may join the one before it (texts compared without regard to case).
int tip_can_merge(const TipRecord *previous, const TipRecord *next);
// Joins the texts: previous CR LF, two plain codes, next. 0 (nothing changed) when the joined
// text would pass 4,150 characters.
int tip_merge_text(char *previous, int size, const char *next);
// Cuts wrapped lines (tag height << 16 | width) until height fits limit: the last line left
// loses its last three characters (when it has more than two) and takes "...". *height is
// updated; returns 1 when something was cut.
int tip_cut_lines(TextLine **lines, int *height, int limit);

// Tip layout inputs: the measures of the headings (bold) and the work area's size.
struct TipMeasure {
    int (*heading_width)(void *context, const char *text);
    void *context;
    const char *font_face;
    int font_height;
};
// Lays the tip out into its lines, width and height: 1 done, 0 when a cut was needed and not
// allowed (nothing changed).
int tip_layout_compute(TipRecord *tip, int allow_cut, int work_width, int work_height, const TipMeasure *measure);

// Creates a tip (see the header of app/tips.cpp): its number, 0 failure, -1 bad name,
// title, text or command, -2 an icon that cannot be read.
int tip_create(Window *window, const char *name, const char *title, const char *text, int delay,
               const char *icon_file, int icon_index, const char *command, int kind, void *extra);
TipRecord *tip_new();
void tip_free(TipRecord *tip);
TipRecord *tip_find_by_hwnd(HWND window);
int tip_number(const TipRecord *tip);
int tip_count();
TipRecord *tip_by_number(int number);
TipRecord *tip_by_name(const char *name);
// The tip's window while it is listed, else (the window closed) its connection's status
// window, which the tip then keeps; null when both are gone.
Window *tip_resolve_window(TipRecord *tip);
int tips_foreground_state();
// One 100 ms tick of a tip's timer.
void tip_on_timer(TipRecord *tip);
// Moves every tip towards its place in the stack.
void tips_arrange();
// The mouse: a left-button release (at the close box or with Shift) and a double click.
int tip_layout(TipRecord *tip, int allow_cut);
void tip_compute_boxes(TipRecord *tip, int width, int height);
void tip_bar_rect(const TipRecord *tip, RECT *out);
void tip_on_button_up(TipRecord *tip, int on_close_box, int shift);
void tip_on_double_click(TipRecord *tip, int on_close_box);

// ---- Tip options ---------------------------------------------------------------------------

constexpr int TIPOPT_COUNT = 24;
constexpr int TIPOPT_ON = 0;
constexpr int TIPOPT_MAXIMUM = 21;
constexpr int TIPOPT_DELAY = 22;
constexpr int TIPOPT_FULLSCREEN = 23;
extern int tip_options[TIPOPT_COUNT];
extern int tip_options_dialog[TIPOPT_COUNT];
// Reads an "options" text into values with defaults and clamps (text may be null).
void tipopts_parse(const char *text, int *values);
// The saved form: "%d" and then ",%d" for each further value. out holds BUF_LINE.
void tipopts_format(const int *values, char *out);
void tips_save_options();
void tips_apply_options(int apply);
// The [tips] key of a window into key (BUF_NAME): 0 for windows without one.
int tips_option_key(const Window *window, char *key);
int win_read_tips_option(const Window *window);
void win_set_tips_option(HWND window, int setting);
// The tip-option switch an event type is raised under (caller_switch wins where a type
// has two); -1 for a type without one.
int tip_event_switch(int type, ServerLine *line, Window *window);
// Heading string and text of an event tip into out (BUF_LINE): the heading id, 0 for a type
// that makes no tip here.
int tip_event_allowed(int type, ServerLine *line, Window *window);
int tip_event_text(ServerLine *line, int type, ServerConnection *conn, EventExtra *extra, Window *window,
                   char *out);

// The tip options dialog (template 790) on tip_options_dialog.
INT_PTR QUIB_CALLBACK tipopts_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

int idf_tip(IdfCall *call);
int cmd_tip(CommandContext *cmd);

// Called on entry to flash_stop and tray_set_icon with their names (tests see when and in
// what order they were asked); null by default.
extern void (*attention_observer)(const char *call);

// ---- The window system ---------------------------------------------------------------------

struct AttentionSeam {
    // Flashing.
    void (*flash_window)(HWND window);
    void (*set_text)(HWND window, const char *text);
    void (*get_text)(HWND window, char *out, int size);
    int (*needs_frame)(HWND window);           // an MDI child or hidden window
    // Tray: the shell's notify call (0 add, 1 modify, 2 delete; flags 1 message, 2 icon,
    // 4 tip): its success.
    int (*notify_icon)(int message, int flags, HICON icon, const char *tip);
    HICON (*strip_icon)(int strip, int frame);
    HICON (*resource_icon)(int id);
    HICON (*file_icon)(const char *file, int index);
    void (*destroy_icon)(HICON icon);
    int (*frame_state)();                       // 0 normal, 1 minimised, 2 hidden
    void (*frame_show)(int command);            // SW_ values
    void (*frame_activate)();                   // top, active, foreground, focus inside
    int (*key_down)(int vkey);
    int (*frame_uncovered)();
    void (*bring_to_front)(HWND window);        // the foreground window
    int (*desktop_shown)(HWND window);          // a visible, not minimised desktop window
    // Tips.
    HWND (*tip_window_create)(TipRecord *tip);
    void (*tip_window_destroy)(HWND window);
    void (*tip_window_place)(TipRecord *tip, int show, const RECT *region);
    void (*tip_repaint)(TipRecord *tip, int bar_only);
    void (*work_area)(RECT *work);
    int (*taskbar_edge)();
    int (*fullscreen)();
    int (*right_button_over_tip)();
    int (*foreground_state)();
    int (*heading_width)(void *context, const char *text);
    int (*font)(char *face, int *height);       // the status-bar font: 1 when read
    int (*tip_class_ready)();                   // registers the tip class once: 1 ready
    int (*is_tip_class)(HWND window);
    HWND (*foreground)();
    void (*check_tips_item)(HWND window, int item);   // the checked item of the tips submenu
    void (*activate_window)(HWND window);       // a window of ours to the front, the program too
    void (*minimize_window)(HWND window);       // a desktop window minimised
};
// Null restores the system's.
void attention_set_seam(const AttentionSeam *seam);
const AttentionSeam *attention_seam();
const AttentionSeam *attention_system_seam();
