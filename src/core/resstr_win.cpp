/*
 * Carries out on Windows what the string, sound and help code asks for through function pointers:
 * string resources, wave playback, MCI commands, frame timers and the two help viewers. A static
 * record after each group of functions ties them to their seam. HTML Help is loaded on first use,
 * and its library then stays in app_libraries until clean-up. The timer calls need the frame
 * window, so they do nothing before it exists.
 */
#include <windows.h>
#include <mmsystem.h>

#include "core/files.h"
#include "core/hooks.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"

int res_load_string_system(int source, int id, char *out, int size)
{
    // Without a language module source 0 stores nothing and returns 0, which sends res_string on
    // to source 1.
    HMODULE module = source == 0 ? res_language_module : GetModuleHandleA(nullptr);
    if (!module || id < 0 || id > 0xFFFF) return 0;
    int n = LoadStringA(module, (UINT)id, out, size);
    return n > 0 ? n : 0;
}

// ---- Sounds -------------------------------------------------------------------------

static void system_sound()
{
    MessageBeep(MB_OK);
}

static void speaker_beep()
{
    MessageBeep(0xFFFFFFFF);
}

static const void *find_wave(int id)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(module, res);
    // Resource memory belongs to the module and is never freed here, so the pointer can be cached
    // while the program runs.
    return data ? LockResource(data) : nullptr;
}

static int play_wave(const void *wave)
{
    // A sound that is already playing wins; the new one is dropped.
    return sndPlaySoundA((LPCSTR)wave, SND_ASYNC | SND_MEMORY | SND_NODEFAULT | SND_NOSTOP) ? 1 : 0;
}

static uintptr_t set_timer(unsigned id, unsigned ms)
{
    HWND frame = app_frame_window();
    if (!frame) return 0;
    // With no callback, the ticks reach the frame as WM_TIMER messages carrying id.
    return (uintptr_t)SetTimer(frame, id, ms, nullptr);
}

static void kill_timer(unsigned id)
{
    HWND frame = app_frame_window();
    if (frame) KillTimer(frame, id);
}

static unsigned mci_send(const char *command, char *answer, int size, int notify)
{
    // The frame receives MM_MCINOTIFY when the command string itself asks for notify.
    HWND frame = notify ? app_frame_window() : nullptr;
    return (unsigned)mciSendStringA(command, answer, answer ? (UINT)size : 0, frame);
}

static unsigned mci_device_id(const char *alias)
{
    return (unsigned)mciGetDeviceIDA(alias);
}

static int mci_error_text(unsigned error, char *out, int size)
{
    return mciGetErrorStringA((MCIERROR)error, out, (UINT)size) && out[0] ? 1 : 0;
}

static int play_file(const char *path, int no_stop)
{
    UINT flags = SND_ASYNC | SND_NODEFAULT | (no_stop ? SND_NOSTOP : 0);
    return sndPlaySoundA(path, flags) ? 1 : 0;
}

static const SoundSeam sound_system_record = {system_sound, speaker_beep, find_wave, play_wave, set_timer,
                                              kill_timer, mci_send, mci_device_id, mci_error_text, play_file};

const SoundSeam *sound_system_seam()
{
    return &sound_system_record;
}

// ---- Help ---------------------------------------------------------------------------

namespace {
// The keyword lookup record of HTML Help.
struct HelpKeywordLink {
    // The order and types of the fields must match HTML Help's own record, since the viewer reads
    // it by address; cbStruct tells it the size.
    int cbStruct;
    BOOL fReserved;
    LPCSTR pszKeywords;
    LPCSTR pszUrl;
    LPCSTR pszMsgText;
    LPCSTR pszMsgTitle;
    LPCSTR pszWindow;
    BOOL fIndexOnFail;
};
typedef HWND(WINAPI *HtmlHelpFn)(HWND, LPCSTR, UINT, DWORD_PTR);
}

static HtmlHelpFn html_help_entry()
{
    // One attempt per process: a missing viewer stays missing.
    static int tried = 0;
    static HtmlHelpFn entry = nullptr;
    if (!tried) {
        tried = 1;
        if (HMODULE lib = load_system_library("HHCTRL.OCX")) {
            entry = (HtmlHelpFn)(void *)GetProcAddress(lib, "HtmlHelpA");
            // The library is kept only with its entry, since the function pointer is valid just as
            // long as the library stays loaded.
            if (entry)
                app_libraries[LIB_HHCTRL] = lib;  // freed with the other libraries at clean-up
            else
                FreeLibrary(lib);
        }
    }
    return entry;
}

static int system_html_help(const char *file, int op, int context, const char *keyword)
{
    HtmlHelpFn entry = html_help_entry();
    if (!entry) return 0;
    HWND owner = GetDesktopWindow();
    if (op == HELP_OP_CONTENTS) {
        entry(owner, file, 0 /* HH_DISPLAY_TOPIC */, 0);
    } else if (op == HELP_OP_CONTEXT) {
        // The cast through unsigned stops sign extension on 64-bit: -5 goes over as 0xFFFFFFFB,
        // not 0xFFFFFFFFFFFFFFFB.
        entry(owner, file, 15 /* HH_HELP_CONTEXT */, (DWORD_PTR)(unsigned)context);
    } else {
        HelpKeywordLink link = {};
        link.cbStruct = sizeof link;
        link.pszKeywords = keyword ? keyword : "";
        link.fIndexOnFail = TRUE;
        entry(owner, file, 13 /* HH_KEYWORD_LOOKUP */, (DWORD_PTR)&link);
    }
    // Says that the viewer was there, not that it opened the page: the window handle from entry is
    // not looked at.
    return 1;
}

static void system_win_help(const char *file, int op, int context, const char *keyword)
{
    HWND owner = app_frame_window();
    if (op == HELP_OP_CONTENTS)
        WinHelpA(owner, file, HELP_CONTENTS, 0);
    else if (op == HELP_OP_CONTEXT)
        WinHelpA(owner, file, HELP_CONTEXT, (ULONG_PTR)(unsigned)context);
    else
        WinHelpA(owner, file, HELP_PARTIALKEY, (ULONG_PTR)(keyword ? keyword : ""));
}

static const HelpSeam system_help = {system_html_help, system_win_help};

const HelpSeam *help_system_seam()
{
    return &system_help;
}

// ---- Frame title --------------------------------------------------------------------

void mainwin_update_title()
{
    static char caption[BUF_LINE];
    mainwin_title_text(settings_app_title, caption);
    window_set_text_if_changed(app_frame_window(), caption);
    // Called on each update, even when the caption text is the same as before.
    core_hooks.caption_changed();
}
