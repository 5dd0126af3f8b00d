// The ask box: the program's one message and input box (template 545), reached by program
// code through dlg_ask and by scripts through $input.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

constexpr int ASK_TEMPLATE = 545;
// Its controls: the prompt, the hidden edit box that wraps it, the edit box (or list) and
// the No button of the Yes/No/Cancel set.
constexpr int ASK_PROMPT = 180;
constexpr int ASK_WRAP = 181;
constexpr int ASK_EDIT = 182;
constexpr int ASK_NO = 7;
// The time-out's one-second timer.
constexpr unsigned ASK_TIMER = 130;

// Flags of a request; the same bits are $input's options given as a number.
enum : uint32_t {
    ASKF_EDIT = 1,
    ASKF_PASSWORD = 2,
    ASKF_OK = 4,
    ASKF_YES_NO = 8,
    ASKF_YES_NO_CANCEL = 0x10,
    ASKF_WORDS = 0x20,
    ASKF_INFO = 0x40,
    ASKF_QUESTION = 0x80,
    ASKF_WARNING = 0x100,
    ASKF_ERROR = 0x200,
    ASKF_WINDOW = 0x400,
    ASKF_FOREGROUND = 0x800,
    ASKF_PROGRAM_ICON = 0x1000,
    ASKF_RETRY = 0x2000,
    ASKF_RIGHT = 0x4000,
    ASKF_SHELL_ICON = 0x8000,
    ASKF_SOUND = 0x10000,
    ASKF_LIST = 0x20000,
};

// One question, filled by the caller and read and written by the dialog.
struct AskRequest {
    char title[BUF_LINE];
    char prompt[BUF_LINE];
    char text[BUF_LINE];     // the edit box's or list's first text
    char result[BUF_PATH];   // the edit box's text on OK, 1024 usable
    uint32_t flags;
    TextLine *choices;       // the list's items, or none
    uint32_t placement;      // 1 centred on the active window, else on the parent
    uint32_t icon;           // set by the dialog
    int32_t icon_x, icon_y;
    int32_t timeout;         // seconds; -1 once it ran out
};

// $input's options: the flags, the time-out (k) and whether the active window becomes
// the parent (u).
struct AskOptions {
    uint32_t flags;
    int32_t timeout;
    int active_parent;
};
void ask_parse_options(const char *text, AskOptions *out);
// The value of $input for a result of the ask box (result -1 gives the empty text): the
// edit box's text, or a button word. out is a line buffer.
void ask_input_value(const AskRequest *request, int result, char prefix, const char *chantypes, char *out);

// The button set, its system sound alias and the icon of a request's flags.
enum { ASK_BUTTONS_OK_CANCEL, ASK_BUTTONS_OK, ASK_BUTTONS_YES_NO, ASK_BUTTONS_YES_NO_CANCEL, ASK_BUTTONS_RETRY };
int ask_button_set(uint32_t flags);
// The first icon flag set (tested in the fixed order), 0 for none; the sound alias into
// *sound ("" for none).
uint32_t ask_icon_flag(uint32_t flags, const char **sound);

INT_PTR QUIB_CALLBACK dlg_input_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The ask box while one is open and active (its edit box then takes the keys that insert
// formatting codes), else null.
extern HWND ask_box_hwnd;

// What the ask box asks of the system besides its window: the icon's sound and the shell's
// question icon. Tests install a recording one.
struct AskSeam {
    void (*play_sound)(const char *alias);  // asynchronous, no default sound
    HICON (*shell_icon)();                  // icon 31 of the shell, or null
};
// Null restores the system's.
void ask_set_seam(const AskSeam *seam);
