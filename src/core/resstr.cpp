/*
 * Fetches message texts and turns sound, help and title requests into calls on replaceable back
 * ends. A text comes from the language module when its conversions match the program's own, else
 * from the program, and res_vformat uses it as a format. Sounds and help go through seam records,
 * looked up at each use rather than kept. The beep series lives in sound_beep_timer and
 * sound_beep_remaining: a start sets both, and each timer tick must come back through
 * sound_event_beep. The static buffers have no lock, so calls must not overlap across threads.
 */
#include "core/resstr.h"

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/hooks.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/sysutil.h"
#include "core/text.h"

// ---- String table -------------------------------------------------------------------

HMODULE res_language_module = nullptr;

#ifdef _WIN32
int res_load_string_system(int source, int id, char *out, int size);  // resstr_win.cpp
static ResStringLoader string_loader = res_load_string_system;
#else
static ResStringLoader string_loader = nullptr;  // no resources in the native build
#endif

void res_set_string_loader(ResStringLoader loader)
{
#ifdef _WIN32
    string_loader = loader ? loader : res_load_string_system;
#else
    string_loader = loader;
#endif
}

static char rotating[5][BUF_LINE];
// The slot for the next call with a null out; the fifth later such call overwrites a returned
// text, so copy what must last longer.
static int32_t rotating_next = 0;

// The arguments a text takes when it is used as a format: one letter per conversion (with
// its length letters before it), in order. 0 when a conversion is unfinished or not one a
// message of ours may use (%n, positions, unknown letters).
static int res_conversions(const char *text, char *kinds, int size)
{
    int n = 0;
    auto put = [&](char c) {
        if (n < size - 1)
            kinds[n++] = c;
    };
    // For example, "%-*.3ld of %s" skips the flag, gives i for the star, l for the length and i
    // for d, then s, so kinds is "ilis"; "%%" adds nothing.
    for (const char *p = text; *p; p++) {
        if (*p != '%')
            continue;
        if (*++p == '%')
            continue;
        // A width or precision: digits, or '*' taking an int argument.
        auto count = [&] {
            if (*p == '*') {
                put('i');
                p++;
            }
            while (*p >= '0' && *p <= '9')
                p++;
        };
        // strchr also finds the terminating zero, so without the test of *p the loop would run
        // past the end of the text.
        while (*p && strchr("-+ #0", *p))
            p++;
        count();
        if (*p == '.') {
            p++;
            count();
        }
        // Length letters count as part of the kind because %d and %lld take arguments of different
        // sizes.
        while (*p && strchr("hlLjzt", *p))
            put(*p++);
        if (!*p)
            return 0;
        // Integer conversions share one letter, since a translation may swap %d for %x without
        // changing what is read; %s and %p stay apart because only %s follows the pointer.
        if (strchr("diuxXoc", *p))
            put('i');
        else if (strchr("feEgGaA", *p))
            put('f');
        else if (*p == 's' || *p == 'p')
            put(*p);
        else
            return 0;
    }
    kinds[n] = 0;
    return 1;
}

// Callers use message texts as formats: a translated text is taken only when it asks for
// the same arguments as the program's own, so that a stray '%' in it never reads an argument
// that is not there. Otherwise the program's own text stands.
static int res_translation_fits(int id, const char *translated, char *own)
{
    char want[64], have[64];
    own[0] = 0;
    // own is filled even when the verdict is no, because res_string falls back on it.
    const int own_found = string_loader(1, id, own, BUF_LINE_CAP + 1) > 0;
    if (!own_found)
        own[0] = 0;
    if (!res_conversions(translated, have, sizeof have))
        return 0;
    // With no text of the program to compare against, only a translation that takes no arguments
    // passes.
    if (!own_found)
        return !have[0];
    return res_conversions(own, want, sizeof want) && strcmp(want, have) == 0;
}

char *res_string(int id, char *out)
{
    char *dst = out;
    if (!dst) {
        int32_t index = rotating_next;
        if (index < 0 || index > 4) index = 0;
        dst = rotating[index];
        memset(dst, 0, BUF_LINE);
        rotating_next = index + 1;
    }
    static char work[BUF_LINE];
    memset(work, 0, sizeof work);
    int found = 0;
    if (string_loader) {
        found = string_loader(0, id, work, BUF_LINE_CAP + 1) > 0;
        if (found) {
            static char own[BUF_LINE];
            if (!res_translation_fits(id, work, own)) {
                memset(work, 0, sizeof work);
                buf_copy(work, BUF_LINE, own);
                found = own[0] != 0;
            }
        } else {
            memset(work, 0, sizeof work);
            found = string_loader(1, id, work, BUF_LINE_CAP + 1) > 0;
        }
    }
    if (found)
        buf_copy(dst, BUF_LINE, work);
    else
        memset(dst, 0, 10);
    return dst;
}

// ---- Sounds -------------------------------------------------------------------------

uintptr_t sound_beep_timer = 0;
int sound_beep_remaining = 0;

#ifndef _WIN32
static void quiet() {}
static const void *no_wave(int)
{
    return nullptr;
}
static int no_play(const void *)
{
    return 0;
}
static uintptr_t no_timer(unsigned, unsigned)
{
    return 0;
}
static void no_kill(unsigned) {}
// The multimedia members are left out and so are null, which the wrappers below test for before
// calling.
static const SoundSeam quiet_seam = {quiet, quiet, no_wave, no_play, no_timer, no_kill};
const SoundSeam *sound_system_seam()
{
    return &quiet_seam;
}
#endif

static const SoundSeam *sounds()
{
    return &seam_in_force(sound_system_seam);
}

void sound_set_seam(const SoundSeam *seam)
{
    seam_put(seam);
}

unsigned sound_mci_send(const char *command, char *answer, int size, int notify)
{
    if (answer && size > 0)
        answer[0] = 0;
    const SoundSeam *s = sounds();
    return s->mci_send ? s->mci_send(command, answer, size, notify) : 1;
}

unsigned sound_mci_device_id(const char *alias)
{
    const SoundSeam *s = sounds();
    return s->mci_device_id ? s->mci_device_id(alias) : 0;
}

int sound_mci_error_text(unsigned error, char *out, int size)
{
    if (out && size > 0)
        out[0] = 0;
    const SoundSeam *s = sounds();
    return s->mci_error_text ? s->mci_error_text(error, out, size) : 0;
}

int sound_set_timer(unsigned id, unsigned ms)
{
    return sounds()->set_timer(id, ms) != 0;
}

void sound_kill_timer(unsigned id)
{
    sounds()->kill_timer(id);
}

int sound_play_file_system(const char *path, int no_stop)
{
    const SoundSeam *s = sounds();
    return s->play_file ? s->play_file(path, no_stop) : 0;
}

// Located on first use and kept; a failed lookup is tried again next time.
static const void *wave_cache[2];

// Needed after a change of seam, as the cached pointers came from the earlier record's find_wave.
void sound_reset_cache()
{
    wave_cache[0] = wave_cache[1] = nullptr;
}

static const void *builtin_wave(int id)
{
    // Any id but RES_WAVE_ERROR shares slot 1, so a third sound would need a slot of its own.
    int slot = id == RES_WAVE_ERROR ? 0 : 1;
    if (!wave_cache[slot]) wave_cache[slot] = sounds()->find_wave(id);
    return wave_cache[slot];
}

void sound_error_beep(int mode)
{
    if (mode != 1 && !(mode == 0 && option_get(OPT_BEEP_ON))) return;
    const SoundSeam *s = sounds();
    int builtin = option_get(OPT_BEEP_BUILTIN_SOUND);
    int speaker = option_get(OPT_BEEP_PC_SPEAKER);
    // The speaker option wins over the built-in sound, and a missing wave resource falls back to
    // the system sound.
    if (speaker) {
        s->speaker_beep();
        return;
    }
    if (!builtin) {
        s->system_sound();
        return;
    }
    const void *wave = builtin_wave(RES_WAVE_ERROR);
    if (wave)
        s->play_wave(wave);
    else
        s->system_sound();
}

void sound_play_builtin()
{
    // Both options must be on; a missing click resource means silence, with no fallback sound.
    if (!option_get(OPT_BEEP_ON) || !option_get(OPT_CLICK_SOUND)) return;
    const void *wave = builtin_wave(RES_WAVE_CLICK);
    if (wave) sounds()->play_wave(wave);
}

static void event_beep_stop()
{
    if (!sound_beep_timer) return;
    sounds()->kill_timer(TIMER_EVENT_BEEP);
    sound_beep_timer = 0;
}

void sound_event_beep(int op)
{
    if (op == 1 || (op == 0 && option_get(OPT_BEEP_ON))) {
        if (sound_beep_timer) return;  // a running series keeps its count
        sound_beep_remaining = option_get(OPT_EVENT_BEEP_COUNT);
        // A failed timer gives 0, which reads as no series running, so a later start tries again.
        sound_beep_timer = sounds()->set_timer(TIMER_EVENT_BEEP, (unsigned)option_get(OPT_EVENT_BEEP_DELAY));
        return;
    }
    // With a count of 3, ticks one and two beep and return with 2 and 1 left; the third beeps,
    // reaches 0 and stops the timer. A count of 0 stops at the first tick without a beep.
    if (op == 2 && sound_beep_remaining > 0) {
        sound_error_beep(1);
        if (--sound_beep_remaining > 0) return;
    }
    event_beep_stop();
}

void sound_beep_series(int count, unsigned interval)
{
    event_beep_stop();
    sound_beep_remaining = count;
    sound_beep_timer = sounds()->set_timer(TIMER_EVENT_BEEP, interval);
}

// ---- Help ---------------------------------------------------------------------------

#ifdef _WIN32
const HelpSeam *help_system_seam();  // resstr_win.cpp
#else
static int no_html(const char *, int, int, const char *)
{
    return 0;
}
static void no_winhelp(const char *, int, int, const char *) {}
static const HelpSeam no_help = {no_html, no_winhelp};
static const HelpSeam *help_system_seam()
{
    return &no_help;
}
#endif

void help_set_seam(const HelpSeam *seam)
{
    seam_put(seam);
}

int help_current_context = 0;

void help_current_context_enter(int topic)
{
    help_current_context = topic;
}

void help_current_context_leave(int topic)
{
    if (help_current_context == topic)
        help_current_context = 0;
}

void help_current_context_activate(int active, int topic)
{
    if (active)
        help_current_context_enter(topic);
    else
        help_current_context_leave(topic);
}

void help_open(const char *file, const char *keyword, int context)
{
    const HelpSeam *h = &seam_in_force(help_system_seam);
    static char path[BUF_PATH];
    if (file && *file) {
        buf_copy(path, file);
        path_make_absolute(path);
    } else {
        buf_copy(path, "quib.chm");
        path_make_absolute(path);
        if (!file_exists(path, FILE_EXISTS_FILE)) {
            // The first attempt rewrote path, so the bare name is copied in again before the other
            // location is tried.
            buf_copy(path, "quib.chm");
            path_make_absolute_exe(path);
        }
    }
    int chm = text_find_nocase_suffix(path, ".chm") != nullptr;
    // Only ".chm" files are checked here; any other name goes to win_help even if there is no such
    // file.
    if (chm && !file_exists(path, FILE_EXISTS_FILE)) {
        core_hooks.ask_warning(res_string(613, nullptr), res_string(614, nullptr));
        return;
    }
    if (!keyword) keyword = "";
    int op = context == -1 ? HELP_OP_CONTENTS : context == 0 ? HELP_OP_KEYWORD : HELP_OP_CONTEXT;
    if (!chm) {
        h->win_help(path, op, context, keyword);
        return;
    }
    // A keyword search opens the viewer at its contents first.
    if (op == HELP_OP_KEYWORD) {
        if (h->html_help(path, HELP_OP_CONTENTS, 0, nullptr)) h->html_help(path, HELP_OP_KEYWORD, 0, keyword);
        return;
    }
    h->html_help(path, op, context, keyword);
}

// ---- Frame title --------------------------------------------------------------------

char *mainwin_title_text(const char *title, char *out)
{
    static char stripped[BUF_LINE];
    buf_copy(stripped, title ? title : "");
    text_strip_codes(stripped, 15);
    buf_copy(out, BUF_LINE, "Quib");
    // Tested after stripping, so a title that strips to nothing gives plain "Quib" with no
    // trailing blank.
    if (stripped[0]) {
        buf_append(out, BUF_LINE, " ");
        buf_append(out, BUF_LINE, stripped);
    }
    return out;
}

// The caller's arguments must suit the program's own text, against which translations are checked;
// ap is used up, and the caller still has to end it.
void res_vformat(char *out, int id, va_list ap)
{
    // A separate buffer leaves the rotating ones alone, so arguments may point to texts from
    // res_string with a null out. The result is cut at BUF_LINE - 1 characters.
    char format[BUF_LINE];
    res_string(id, format);
    vsnprintf(out, BUF_LINE, format, ap);
}

void res_format(char *out, int id, ...)
{
    va_list ap;
    va_start(ap, id);
    res_vformat(out, id, ap);
    va_end(ap);
}
