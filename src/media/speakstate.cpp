// The speech settings of the main settings file, and the per-window speech states: 0 off,
// 1 on, 2 follow the global switch. Channels and the query family keep theirs in the
// [speak] section.
#include "media/speechtext.h"

#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "media/services.h"
#include "core/textline.h"
#include "win/window.h"

// Moves the speech settings and the lexicon between memory and the main settings file, and decides
// whether a window's events are spoken. A window's state is held twice: in speakOption, which
// speech_enabled_for_window reads, and in [speak] under the key from agent_speak_key.
// agent_store_window_speak updates both, so change a state through it.
TextLine *agent_lexicon = nullptr;

void agent_load_settings()
{
    agent_settings_read(&agent_settings, &agent_lexicon, settings_main_file, agent_system_lang());
}

void agent_save_settings()
{
    agent_settings_write(&agent_settings, agent_lexicon, settings_main_file);
}

int agent_speak_key(const Window *window, char *out, int size)
{
    buf_clear(out, size);
    if (!window)
        return 0;
    if (window->kind == WIN_KIND_CHANNEL || (window->kind == WIN_KIND_QUERY && window->subtype == 1)) {
        buf_copy(out, size, window->name);
    } else if (window->kind == WIN_KIND_QUERY && window->subtype == 2) {
        // Queries of subtype 2 share this one entry whatever their names, so a state stored for
        // one is read for the others.
        buf_copy(out, size, "omessage");
    } else if (window->kind == WIN_KIND_QUERY && (window->subtype == 3 || window->subtype == 4)) {
        // "Chat bob", "Fserve bob": the peer's nick.
        const char *blank = std::strchr(window->name, ' ');
        buf_copy(out, size, blank ? blank + 1 : "");
    } else {
        return 0;
    }
    return out[0] != 0;
}

// Any stored text other than on or off, or none at all, reads as 2; a window without a key reads
// as 0.
int agent_get_window_speak(Window *window)
{
    char key[BUF_NAME], value[16];
    if (!agent_speak_key(window, key, sizeof key))
        return 0;
    ini_read("speak", key, "", value, sizeof value, settings_main_file);
    if (!strcasecmp(value, "off"))
        return 0;
    if (!strcasecmp(value, "on"))
        return 1;
    return 2;
}

int agent_store_window_speak(Window *window, int state)
{
    if (!window)
        return 2;
    if (state != 0 && state != 1)
        state = 2;
    window->speakOption = state;
    char key[BUF_NAME];
    if (agent_speak_key(window, key, sizeof key))
        ini_write("speak", key, state == 0 ? "off" : state == 1 ? "on" : nullptr, settings_main_file);
    return state;
}

int speech_enabled_for_window(Window *window)
{
    // speakOption is read only once the pointer has passed as a live record; otherwise the global
    // switch decides.
    if (!window || !win_is_live_record(window))
        return agent_settings.enable != 0;
    if (window->speakOption == 0)
        return 0;
    if (window->speakOption == 1)
        return 1;
    return agent_settings.enable != 0;
}
