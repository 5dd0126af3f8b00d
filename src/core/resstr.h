// String-table texts, the error signal, built-in sounds, the event-beep series, opening
// help files and the frame title.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/wintypes.h"

// Resource ids of the built-in sounds (raw WAV data).
constexpr int RES_WAVE_ERROR = 60;
constexpr int RES_WAVE_CLICK = 62;

// "Unable to save settings to %s": a settings file whose changes cannot be written.
constexpr int RES_SETTINGS_WRITE_FAILED = 617;

// Frame timer of the event-beep series.
constexpr unsigned TIMER_EVENT_BEEP = 121;

// The text of string id, at most 4150 characters, into out (at least 4200 bytes) or, with
// out null, into the next of five rotating buffers. The language module is asked first,
// then the program. A missing id gives an empty text.
char *res_string(int id, char *out);
// A string-table message with its placeholders filled in, into out (a line buffer): the
// arguments are data, the format is ours.
void res_format(char *out, int id, ...);
void res_vformat(char *out, int id, va_list ap);

// The language module (resources only), or null; set by start-up.
extern HMODULE res_language_module;

// Where the texts come from: source 0 the language module, 1 the program. Returns the
// characters stored (0 when the id is missing there). Tests install their own.
typedef int (*ResStringLoader)(int source, int id, char *out, int size);
// Null restores the system's loader.
void res_set_string_loader(ResStringLoader loader);

// The error signal: mode 0 when the sounds option is on, mode 1 always, others nothing.
void sound_error_beep(int mode);
// The click sound of opened hotlinks and caught URLs.
void sound_play_builtin();
// Event beep series: op 0 start when sounds are on, 1 start regardless, 2 the timer's
// tick, anything else stop.
void sound_event_beep(int op);
// A series of count forced beeps, interval ms apart, replacing a running one.
void sound_beep_series(int count, unsigned interval);

// Shared with the /beep command: the series' timer (non-zero while it runs) and the beeps
// still to sound.
extern uintptr_t sound_beep_timer;
extern int sound_beep_remaining;

// Everything the sounds do to the system. Tests install a recording seam.
struct SoundSeam {
    void (*system_sound)();                 // the default system sound (OK beep)
    void (*speaker_beep)();                 // the simple speaker beep
    const void *(*find_wave)(int id);       // a built-in WAV resource, or null
    int (*play_wave)(const void *wave);     // asynchronous, no default sound, never interrupts
    uintptr_t (*set_timer)(unsigned id, unsigned ms);  // a frame timer; 0 on failure
    void (*kill_timer)(unsigned id);
    // The multimedia string commands. A record that leaves these null has no sound device:
    // every command fails, no device is open, nothing is described or played.
    // A command (notify: its end reported to the frame window): 0 done, else the MCI error;
    // answer (when not null) gets the reply.
    unsigned (*mci_send)(const char *command, char *answer, int size, int notify);
    // The device id of an open alias, 0 when none.
    unsigned (*mci_device_id)(const char *alias);
    // 1 with the error's description in out, 0 when it has none.
    int (*mci_error_text)(unsigned error, char *out, int size);
    // A wave file played asynchronously without a default sound; no_stop leaves a sound
    // that already plays alone. 1 started.
    int (*play_file)(const char *path, int no_stop);
};
// The calls above through the record in force, failing when it has no such member.
unsigned sound_mci_send(const char *command, char *answer, int size, int notify);
unsigned sound_mci_device_id(const char *alias);
int sound_mci_error_text(unsigned error, char *out, int size);
int sound_play_file_system(const char *path, int no_stop);
// A frame timer: 1 set, 0 failed.
int sound_set_timer(unsigned id, unsigned ms);
void sound_kill_timer(unsigned id);
// Null restores the system's.
void sound_set_seam(const SoundSeam *seam);
const SoundSeam *sound_system_seam();
// Forgets the cached sound resources (tests).
void sound_reset_cache();

// Opens help: file null or empty for the program's own help file; keyword null for none;
// context -1 contents, 0 keyword search, any other a topic id.
void help_open(const char *file, const char *keyword, int context);
// The topic F1 opens while a dialog that has one is active, else 0. A dialog enters its
// topic when it becomes active and leaves it when it is left or ends; leaving clears only a
// topic that is still its own.
extern int help_current_context;
void help_current_context_enter(int topic);
void help_current_context_leave(int topic);
// WM_ACTIVATE of a dialog with a topic: enters it when active, leaves it when not.
void help_current_context_activate(int active, int topic);

// What help_open asks of the help viewers: op 0 contents, 1 topic id, 2 keyword.
enum { HELP_OP_CONTENTS = 0, HELP_OP_CONTEXT = 1, HELP_OP_KEYWORD = 2 };
struct HelpSeam {
    // HTML Help for ".chm" files: 0 when its library or entry is missing.
    int (*html_help)(const char *file, int op, int context, const char *keyword);
    void (*win_help)(const char *file, int op, int context, const char *keyword);
};
void help_set_seam(const HelpSeam *seam);

// The frame caption for a title text: "Quib", or "Quib <text>" with formatting codes
// removed. out is a line buffer.
char *mainwin_title_text(const char *title, char *out);
// Rebuilds the frame window's caption from the [text] aptitle setting.
void mainwin_update_title();
