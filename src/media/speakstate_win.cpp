// The speech code's system values (language, character classes) and a window's speech
// submenu.
#include <windows.h>

#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "win/window.h"

int agent_system_lang() { return GetSystemDefaultLangID(); }

static int speakstate_is_alpha(int c) { return IsCharAlphaA((CHAR)c) != 0; }
static int speakstate_is_alnum(int c) { return IsCharAlphaNumericA((CHAR)c) != 0; }
// CharLower takes a single character in the low word of its argument.
static int speakstate_to_lower(int c) { return (int)(unsigned char)(uintptr_t)CharLowerA((LPSTR)(uintptr_t)(unsigned char)c); }

const SpeechCharClass *speech_system_classes()
{
    static const SpeechCharClass classes = {speakstate_is_alpha, speakstate_is_alnum, speakstate_to_lower};
    return &classes;
}

void agent_set_window_speak(HWND window, int value)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return;
    int state = agent_store_window_speak(w, value);
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    for (int s = 0; s < 3; s++)
        CheckMenuItem(menu, (UINT)agent_speak_items[s], MF_BYCOMMAND | (s == state ? MF_CHECKED : MF_UNCHECKED));
}
