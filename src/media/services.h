// Services of media, speech and desktop integration that the core, the shell and the
// display call, with the records they read.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct Window;
struct ServerConnection;
struct ServerLine;
struct ScriptFile;

// One /play job of a connection's queue (ServerConnection::play_queue; the head plays, the
// others wait). /play creates it; play_stop, play_stop_target and play_remove_request free
// it, and any of them may run from a line the job itself sent (a -c line, an end event), so
// whoever ran script keeps the connection and looks the job up again (play_is_request)
// before touching it. Its timer id is avoided by the timer-id allocator.
struct PlayRequest {
    HWND window;            // where messages about the job go (the status window when gone)
    int timer_id;           // while current and running, else 0
    int flags;              // PLAY_AS_COMMANDS, PLAY_ECHO, PLAY_NOTICE
    int interrupted;        // another job was put in front of it
    char target[BUF_NAME];
    char file[BUF_PATH];
    char topic[BUF_NAME];   // "[name]" for the topic kind
    int total_lines;
    int position;           // number of the next line to send, from 1
    int chosen_line;        // start line, line number, or the random line drawn
    int kind;               // PLAY_WHOLE_FILE, PLAY_RANDOM_LINE, PLAY_ONE_LINE, PLAY_TOPIC
    int delay;              // ms between lines
    int show;               // messages about the job are printed
    int delete_after;       // the file is a clipboard copy
    TextLine *lines;        // the lines still to send
    char alias[BUF_NAME];   // lines go out through this alias, empty when none
    ScriptFile *script;     // the script that issued /play
    PlayRequest *next;
};
enum { PLAY_AS_COMMANDS = 1, PLAY_ECHO = 2, PLAY_NOTICE = 4 };
enum { PLAY_WHOLE_FILE = 0, PLAY_RANDOM_LINE = 1, PLAY_ONE_LINE = 2, PLAY_TOPIC = 3 };

// The target of the connection's current /play request, or empty.
const char *play_current_target(ServerConnection *conn);

// One row of the URL prefix table.
struct UrlPrefixRule {
    const char *prefix;
    int kind;               // 1 scheme, 2 host prefix, 4 address sign
    int flags;              // URL_ROW_* (media/urls.h)
};

// The background picture of a bar: `picture` as loaded, `tiled` that picture repeated to the
// bar's size.
struct BarBackground {
    HWND hwnd;
    char name[BUF_NAME];    // "toolbar", "toolbuttons", ...
    char file[BUF_PATH];
    int width;
    int height;
    HBITMAP picture;
    HBITMAP tiled;
};

// The background records of the bars (the tool-buttons record holds the toolbar's window).
extern BarBackground bar_background_toolbar;
extern BarBackground bar_background_toolbuttons;
extern BarBackground bar_background_switchbar;
extern BarBackground bar_background_treebar;

// The URL prefix table, in matching order.
extern const UrlPrefixRule url_prefix_rules[];
extern const int url_prefix_rule_count;
// The URL list (items containing "URL:"), loaded with the settings.
extern TextLine *url_list;
// 1 when the speech agent server was found usable at start-up.
extern int agent_server_usable;
// The speech settings list ([lexicon]).
extern TextLine *agent_lexicon;
// The /play dialog and the play-control dialog while open, else 0.
extern HWND play_dialog_hwnd;
extern HWND playctl_dialog_hwnd;

// 1 when a /play request of any connection holds the timer id.
int play_timer_id_in_use(int id);

int agent_get_window_speak(Window *window);
// Speech of a window: 2 default, 1 on, 0 off.
void agent_set_window_speak(HWND window, int value);
// The system-menu items of the speech states, by state (0 off, 1 on, 2 default).
inline constexpr int agent_speak_items[3] = {288, 287, 286};
inline int agent_speak_item(int state) { return agent_speak_items[state == 0 || state == 1 ? state : 2]; }
// The state a menu item stands for; -1 for any other id.
inline int agent_speak_item_state(int id)
{
    for (int state = 0; state < 3; state++)
        if (agent_speak_items[state] == id)
            return state;
    return -1;
}
void agent_on_timer(int which);
void agent_save_settings();
void agent_sync_visibility(int probe);
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void media_register_messages();
// name is a character name, or null with all set.
void agent_unload(const char *name, int all);
// Loads the picture and tiles it to the bar (media/barbg.cpp); save writes the [background]
// key and repaints. 0 when the picture does not load (the bar is left as it was) or the bar
// has no window yet.
int bar_set_background(BarBackground *bar, const char *path, int save);
// Empties the name; a bar with a picture loses it and its key and is repainted, redraw 2
// repaints even without one.
void bar_clear_background(BarBackground *bar, int redraw);
// Grows `tiled` to the bar's size (the tool buttons keep the picture's); a failure drops
// the picture with the error beep and keeps the key.
int bar_tile_background(BarBackground *bar, int width, int height);
// Registers the window's drop target (attach 1) or revokes it (0); 0 for a record that is
// not a live window or a registration the system refused.
int dragdrop_attach(Window *window, int attach);
// The rules for files dropped on windows ("mask:command"): with no key held, and with Shift.
extern TextLine *dragdrop_rules;
extern TextLine *dragdrop_shift_rules;
// Pictures. A packed DIB is one block from malloc holding a bitmap-info header (40 bytes;
// the 12-byte core form is accepted when reading), its colour table and then the pixel rows;
// whoever receives one frees it with free().
// 1 when the name ends, in any case, in .bmp, .png, .jpg, .jpeg or .gif.
int image_is_picture_name(const char *name);
// Decodes a picture chosen by its file name's extension into a new bitmap, or leaves *bitmap
// null. fill is drawn where a GIF is transparent. device_dependent 1 gives a bitmap of the
// screen's format, 0 a DIB section. 1 loaded; 0 no picture; -1 memory ran short, so the
// same file may load once some is freed.
int image_load(const char *path, HBITMAP *bitmap, COLORREF fill, int device_dependent);
void image_load_bmp(const char *path, HBITMAP *bitmap, int device_dependent);
// A new compatible bitmap holding that part of the bitmap.
HBITMAP image_crop_bitmap(HBITMAP bitmap, int x, int y, int width, int height);
// A new compatible bitmap with the whole bitmap stretched into it: flag 1 keeps the bitmap's
// own width, 2 its own height (else the rectangle's), 4 never lets either grow past its own.
HBITMAP image_scale_bitmap(HBITMAP bitmap, const RECT *area, int flags);
// Writes a packed DIB as a .bmp file: 1 ok, 0 when dib is null or the file cannot be written.
int image_write_bmp(const char *path, const unsigned char *dib);
// The bitmap as a packed DIB of that compression and depth (bits 0: the bitmap's own), or null.
unsigned char *image_bitmap_to_dib(HBITMAP bitmap, int compression, int bits);
HBITMAP image_dib_to_bitmap(const unsigned char *dib, int device_dependent);
// Fits a picture into the area with x, y, w, h (in/out) starting as the area: scaled down
// keeping its aspect when too large (result 1), centred, clipped to the area, then moved by
// the align flags (1 left, 2 right, 4 top, 8 bottom) where it is smaller than the room left.
int image_fit_rect(int image_width, int image_height, const RECT *area, int *x, int *y, int *w, int *h, int align);
// Draws a picture over a dialog control: fill mode 1 fills the area with the background
// first, 2 only fills it; frame 1 adds a sunken frame; alpha above 0 blends at that alpha.
// 0 when the control id is 0 or no DC is had, else 1.
int dlg_draw_picture(HWND dialog, int control_id, HBITMAP bitmap, int fill_mode, int frame, int align,
                     COLORREF background, int alpha);
// While set, dlg_draw_picture on that dialog also keeps inside the region (none clears it).
void dlg_draw_picture_clip(HWND dialog, HRGN region);
// Saves a bitmap as a 24-bit JPEG of that quality (0-100): 1 ok, 0 on any failure.
int jpeg_save_bitmap(HBITMAP bitmap, const char *path, int quality);
int kbd_vkey_to_char(int vkey);
// The default web browser's program and DDE service name (empty when unknown), filled by
// shell_find_browser.
extern char shell_browser_path[BUF_PATH];
extern char shell_browser_dde[BUF_PATH];
void shell_find_browser();
void shell_register_irc_url_at_startup();
// Makes the program the handler of irc: links (old associations removed first).
void shell_register_irc_url();
// Removes the program's old chat-file and irc: associations.
void shell_remove_old_associations();
// 1 when the sound list's entry with the playing tag (6 wave, 7 MIDI, 8 song) is paused.
int sound_queue_is_paused(int tag);
// An MP3 file's tag or stream property (".title", ".bitrate" ...; tag names the frame of
// ".tag"): the value in out (BUF_LINE), empty when the file is not MPEG audio.
void mp3_get_property(const char *path, const char *property, char *out, const char *tag);
// Width and height from a picture file's header: 1 with both set, else 0 with both 0.
int image_read_bmp_size(const char *path, int *width, int *height);
int png_read_size(const char *path, int *width, int *height);
int jpeg_read_size(const char *path, int *width, int *height);
int gif_read_size(const char *path, int *width, int *height);
const char *sound_get_event_file(int event, char *dst);
// Replaces the event's sound file (empty: none).
void sound_set_event_file(int event, const char *path);
// 1 when the sound device of the alias ("quibwave", "quibmidi", "quibsong") is open.
int sound_device_is_open(const char *alias);
// Closes the device of the alias, ending its sound.
void sound_device_close(const char *alias);
int sound_play(const char *path, int mode, ServerConnection *conn);
// Looks a sound up (mode 1: the name as given first, then the sound folders; else the sound
// folders only); 1 when found, with the full path (BUF_PATH) and optionally its name part and
// extension.
int sound_find_file(const char *name, char *path, int mode, char *name_part, char *extension, ServerConnection *conn);
// 1 when the text was a "!nick file" sound request for the own nick (then served).
int sound_serve_request(HWND window, const char *nick, const char *text, ServerConnection *conn);
void sound_play_next(int kind);
int sound_queue_find(int kind, char *dst);
ServerConnection *sound_queue_take(int kind);
// Frees every queued sound request (shutdown).
void sound_queue_free_all();
void sound_read_settings();
// Stops every sound that plays (wave, MIDI and song devices).
void sound_stop_all();
void dragdrop_read_settings();
void agent_load_settings();
void update_check_start(int forced);
void update_check_tick();
// The downloaded update to start at exit: 1 and its path (at most size - 1 characters)
// only when the file passed the update's signature check; 0 otherwise.
int update_take_verified_path(char *out, int size);
// Catches the addresses of a printed line: flags 1 add new ones to the URL list, 2 put the
// first one found in place of the line (a line buffer), 4 queue those of the opening rows for
// opening. 1 when anything was caught (with 2: when the first found is not empty).
int url_catch_line(char *line, int flags);
// Opens an address (mode 0 a user's request, 1 a caught address; ask 1 runs the link
// warning first): 0 when refused or the opening failed.
int url_open(const char *url, int mode, int ask);
// The URL entry dialog's three shared texts (1,024 characters usable); a mark of "????" asks
// it to re-mark several entries at once.
constexpr int URL_DLG_TEXT = 1074;
extern char url_dlg_description[URL_DLG_TEXT];
extern char url_dlg_address[URL_DLG_TEXT];
extern char url_dlg_mark[URL_DLG_TEXT];
// Runs the URL entry dialog over the shared texts: 1 OK (texts updated), 0 cancelled.
int url_dlg_edit_run(HWND parent);
// Runs the URL find box: 1 OK with the text (URL_DLG_TEXT bytes) filled, 0 cancelled.
int url_dlg_find_run(HWND parent, char *text);
// The procedures of the URL entry dialog (70) and the find box (430, its parameter the text).
INT_PTR QUIB_CALLBACK url_dlg_edit(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK url_dlg_find(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// A dialog's static control drawn as a link: underlined, blue, word-wrapped.
void link_static_draw(HWND dialog, int id);
// 1 when the point (dialog client coordinates; null: the cursor) lies on the link's text: the
// hand cursor shows there, and the cursor it replaced comes back once the point leaves.
int link_static_hit(HWND dialog, int id, const POINT *point);
int link_static_hover(HWND dialog, int id);
void urls_open_window();
// Writes the URL list file when the list changed (media/urls.cpp).
void urls_save(int drop_caught);
// The URL list window: refilled with the entries whose text holds the filter (0 when the
// window is not open), its title set from the list file, one entry's line removed, or
// inserted at the entry's position in the list.
int urls_fill_window(const char *filter);
void urls_set_title();
void urls_window_remove(TextLine *entry);
void urls_window_insert(TextLine *entry, int position);
// Voice commands off: the service's objects released, the phrases forgotten.
void vcmd_release();
// Activates the voice-command menu for the window in front: 1 when voice commands are on.
int vcmd_track_focus();
int vstore_check_startup();

// Stops the connection's /play job (mode 5 quietly).
void play_stop(int mode, ServerConnection *conn);
// Stops the /play jobs of the connection aimed at the target (the current one and queued).
void play_stop_target(const char *target, ServerConnection *conn);

// Removes the speech control tags from a text, in place.
void speech_strip_tags(char *text);
// 1 when the events of the window (null: those of no window) are spoken.
int speech_enabled_for_window(Window *window);
// Speaks an event of a kind, with its server line and its record (a nick entry or a DCC
// record), each of them or none: 1 when anything was queued.
int speech_speak_event(ServerLine *line, int kind, ServerConnection *conn, void *record);
// Writes the event sounds.
void event_sounds_save();
