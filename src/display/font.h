// Window fonts: the [fonts] settings, the character-set table and code pages, making and
// applying a window's font, the font dialog and /font.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// A font setting as stored in [fonts]: "face,size,charset,encoding", the size carrying the
// weight in its hundreds (412 is weight 400, 12 pixels) and a negative size counting points.
struct FontSetting {
    char face[BUF_NAME];
    int size;       // pixels
    int weight;     // 400 or 700
    int charset;
    int encoding;   // 0 global UTF-8 setting, 1 show UTF-8, 2 show and send UTF-8
};

// Parses a [fonts] value; dpi turns points into pixels. A value without a comma stands for
// the default font ("FixedSys", 12 pixels, weight 400, charset 1).
void font_parse_setting(const char *value, int dpi, FontSetting *out);
// The value written for a font: "%s,%d,%d,%d" of face, size + weight, charset, encoding.
void font_format_setting(const char *face, int size, int weight, int charset, int encoding, char *out, int size_out);

// Makes the code page of the charset of the device's font (or of the given charset when dc
// is null) the current multibyte code page of the text helpers, or the ANSI code page when
// the charset is not in the table. Returns the code page in force before.
int text_set_codepage_for_dc(HDC dc, int charset);

// The per-window [fonts] key of a window ("f" + channel, nick or chat partner), empty when
// its kind has none; and the key of its kind with that key's default value.
void font_window_key(const Window *window, char (&key)[BUF_NAME]);
void font_kind_key(const Window *window, char (&key)[BUF_NAME], const char **default_value);

// Reads the window's font setting (per-window key, custom window font text, kind key) into
// its fontName, fontSize, fontWeight, fontCharset and encoding. Always 1.
int font_load_window_settings(Window *window);

// Stores a font setting by the scope rules of the window's kind (no window made or
// changed). name, kind and subtype describe the window. Returns 1.
int font_store_setting(const char *name, int kind, int subtype, const char *face, int size, int weight,
                       int charset, int encoding, int change_default, int use_default);

// Removes the per-window key of a window name ("f" + the text after its first blank, or
// the whole name).
void font_remove_own_key(const char *name);

// Changes a window's font and stores the setting: 1 done, 0 failed.
int font_set_window(HWND window, const char *face, int size, int weight, int charset, int encoding,
                    const char *name, int kind, int subtype, int change_default, int use_default);

// Metrics of the font selected into a device: character width (3/2 of the average when the
// maximum differs), line height (text height + 1) and mean width; 5 where not positive.
struct FontMetricsRaw {
    int ave_width;
    int max_width;
    int height;
};
void font_metrics_from_raw(const FontMetricsRaw &raw, int *char_width, int *line_height, int *mean_width);

// Reads the metrics of the font selected into dc (the rule above): 1, or 0 when they cannot
// be read.
int font_get_metrics(HDC dc, int *char_width, int *line_height, int *mean_width);
// A font of that face, pixel size, weight and charset, optionally underlined; null on failure.
HFONT font_make(const char *face, int size, int weight, int charset, int underline);
// The same font kept for the program's life and shared by every caller, who must not delete
// it; null when the cache is full (the caller then makes and deletes its own). Text is
// measured and drawn run by run, and making a font for each run was most of the cost.
HFONT font_shared(const char *face, int size, int weight, int charset, int underline);

// What is known of a face a setting may name: its pitch (FACE_PITCH_*) and, for a face drawn at
// a few fixed sizes only, the smallest of them in points (0 for a face that scales). 1 when the
// face is one of those; 0 leaves out unknown.
enum { FACE_PITCH_ANY = 0, FACE_PITCH_FIXED = 1, FACE_PITCH_VARIABLE = 2 };
struct FaceFacts {
    int pitch;
    int smallest_points;
};
int font_face_facts(const char *face, FaceFacts *out);
// A face the system has, as a stand-in for a missing one is chosen from them.
struct FaceCandidate {
    char name[32];
    int pitch;     // FACE_PITCH_FIXED or FACE_PITCH_VARIABLE
    int scalable;
};
// The index of the face that stands in for a missing face of the given pitch: a common face of
// that pitch first, then any scalable one, then any; never a vertical ("@") face. -1 when none.
int font_pick_substitute(const FaceCandidate *faces, int count, int pitch);

// The face a font named face is drawn in: face itself when the system has it, else an installed
// face of the same pitch (never a vertical one). Returns 1 when out stands in for a missing face.
int font_face_in_use(const char *face, char *out, int out_size);
// The pixel size a font of that face and size is drawn at: a missing face of fixed sizes is
// replaced at the smallest of them when a smaller one is asked, as the face itself would be.
int font_size_in_use(const char *face, int size);

// Makes the window's font from face, size, weight and charset and measures it: 1 when made.
int font_create_for_window(Window *window, const char *face, int size, int weight, int charset);
// Re-applies the window font to the window's controls and marks every line for re-wrap.
void font_apply_to_window(Window *window);
// Reads the settings of every window again and applies changed fonts.
void font_apply_all(int include_custom);
// The charset to use for a face: the wanted one when the face offers it, else the face's
// first, else the wanted one (1 when no screen DC can be had).
int font_face_exists(const char *face, int wanted_charset);
// A new font from the system's non-client metrics: 2 menu, 3 caption, 4 small caption,
// 5 status, others the message font; the default GUI font when that fails.
HFONT font_get_system(int kind);
// The character height (text height less internal leading) of a font on the status window
// of the current connection; a negative size counts points. The given size when no DC or
// font can be had.
int font_create_measure(Window *window, const char *face, int size, int weight, int charset);
// The system font chooser with the scope and encoding choices: nonzero when confirmed.
// With a scope mode of 0 or more the choice is stored and applied to the window.
int font_choose_dialog(HWND owner, char *face, int *size, int *weight, int *charset, int *encoding,
                       int scope_mode);
// The font dialog on a window's current font; beeps when the handle is not a window.
void font_dialog_for_window(HWND window);

// The code page of the window font's charset (0 when not in the table).
int win_font_codepage(Window *window);

// The words of /font, taken apart.
struct FontCommand {
    char target_switch;        // a s l u n k g m, or 0
    int bold;
    int change_default;        // -d
    int use_default;           // -e
    int reset;                 // -z
    int encoding;              // -f<n> (0-2), -1 when not given
    char target[BUF_NAME];     // the window named by the first word, when no switch names one
    int has_size;
    int size;                  // negative: points
    int has_face;
    char face[BUF_NAME];
    int has_charset;
    int charset;
};
// 1 ok; 0 when parameters are missing; 3 for a quoted face that is not closed.
int font_command_parse(char **words, FontCommand *out);

// /font (window, words, scratch 1, scratch 2, send class, connection): 1 done, 0 failed.
int cmd_font(HWND window, char **words, char *scratch1, char *scratch2, int send_class, ServerConnection *conn);

// What the font code asks of the system. Tests install their own.
struct FontSeam {
    int (*screen_dpi)();         // vertical dots per inch of the screen; 0 when unknown
    int (*dc_charset)(HDC dc);   // charset of the font selected into dc; -1 when unknown
    int (*ansi_codepage)();      // the system's ANSI code page
    // Charset of the window's font as a DC of the window sees it; -1 when it cannot tell.
    int (*window_charset)(Window *window);
};
void font_set_seam(const FontSeam *seam);
// MulDiv's rounding: value * numerator / denominator to the nearest integer.
int font_mul_div(int value, int numerator, int denominator);
