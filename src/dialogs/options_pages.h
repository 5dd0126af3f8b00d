// The IRC, Sounds and Mouse groups of the options dialog apart from their window code: the
// rules their fields are stored by and the working copies the Sounds and Drag-drop pages edit
// while the dialog is open.
#pragma once

#include <string>

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

// A check box shown checked while its option is non-zero and storing 1 or 0.
struct OptionsPageSwitch {
    int id;
    OptionKey key;
};

// ---- Stored forms of typed fields ----------------------------------------------------------

int options_clamp(int value, int low, int high);
// A time-stamp format as stored: blanks trimmed and inner runs collapsed, at most 256
// characters; empty becomes "[HH:nn]". out is a name buffer.
void options_stamp_format(const char *typed, char (&out)[BUF_NAME]);
// The automatic-logging item shown (0 none, 1 channels, 2 chats, 3 both) and the switches an
// item sets (anything but 1-3: both off).
int options_autolog_item(int channels, int chats);
void options_autolog_switches(int item, int *channels, int *chats);
// What a sound button's caption means: 0 no sound, 1 beep (either caption without case),
// 2 a file.
int options_sound_kind(const char *caption, const char *no_sound, const char *beep);

// ---- Event sounds --------------------------------------------------------------------------

struct OptionsSoundEvent {
    int caption_id;  // the event's name in the list
    int slot;        // its slot in the event-sound store
    OptionKey kind;  // 0 no sound, 1 beep, 2 the file
};
constexpr int OPTIONS_SOUND_EVENTS = 13;
extern const OptionsSoundEvent options_sound_events[OPTIONS_SOUND_EVENTS];
// The event whose caption equals the text without case, -1 for none.
int options_sound_event_of_caption(const char *text);

// ---- Drop rules ----------------------------------------------------------------------------

// The rules typed in the box: one per line (CR LF, LF or CR), each cut to 4150 characters,
// blanks trimmed and inner runs collapsed, empty lines dropped. Null for none.
TextLine *options_drop_rules_parse(const char *text);
// The defaults of a list left empty: shift 0 the no-key list, 1 the Shift list.
TextLine *options_drop_rules_default(int shift);
// The box text of a list: each rule followed by CR LF.
void options_drop_rules_text(const TextLine *rules, std::string &out);

// ---- Working copies ------------------------------------------------------------------------

constexpr int OPTIONS_SOUND_FOLDERS = 5;
constexpr int OPTIONS_DROP_PLAIN = 302;
constexpr int OPTIONS_DROP_SHIFT = 303;
struct OptionsSoundWorking {
    int kinds[OPTIONS_SOUND_EVENTS];       // by table row
    TextLine *drop_plain;                  // radio 302
    TextLine *drop_shift;                  // radio 303
    char folders[OPTIONS_SOUND_FOLDERS][BUF_PATH];  // waves, midis, mp3s, wmas, oggs
    // The values the Sounds page applies at once, as they were at opening.
    int beep_count, beep_delay, beep_builtin, beep_speaker;
};
extern OptionsSoundWorking options_sound_working;
// Kept for the program's run: the event shown, the drop list being edited, the folder kind.
extern int options_sound_event_shown;
extern int options_drop_radio;
extern int options_sound_folder_kind;
// The sound folders' live settings in the order of the folder combo.
char *options_sound_folder_setting(int kind);

// Loads the copies from the live settings (the drop lists from the live rule lists).
void options_sound_working_load();
// The drop list of a radio id, null for another id.
TextLine **options_drop_list(int radio);
// Replaces a radio's working list with the rules of the text, refilled with the defaults when
// empty: 0 for a radio other than 302 and 303 (nothing kept).
int options_drop_store(int radio, const char *text);
// The working copies into the live settings: kinds, drop lists (copied; the dialog keeps its
// own), sound folders.
void options_sound_commit_kinds();
void options_drop_commit();
void options_sound_commit_folders();

// ---- Window side ---------------------------------------------------------------------------

// The IRC group's pages: filled at opening, their commands (1 when taken).
void options_irc_pages_init(HWND dialog);
int options_irc_pages_command(HWND dialog, int id, int code);
// The Mouse page's commands stored and [clicks] written.
void options_apply_mouse_page(HWND dialog);
