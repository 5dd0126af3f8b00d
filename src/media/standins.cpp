// Stand-ins for the services of media, speech and desktop integration: each answers the
// neutral value its callers accept and notes its call.
#include "core/ini.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/standin.h"
#include "core/text.h"
#include "core/textline.h"
#include "media/services.h"
#include "shell/window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

int agent_server_usable = 0;
TextLine *agent_lexicon = nullptr;
HWND play_dialog_hwnd = nullptr;
HWND playctl_dialog_hwnd = nullptr;

int agent_get_window_speak(Window *window)
{
    standin_called("agent_get_window_speak");
    return 0;
}

void agent_set_window_speak(HWND window, int value)
{
    standin_note("agent_set_window_speak", std::to_string(value).c_str());
}

void agent_on_timer(int which)
{
    standin_called("agent_on_timer");
}

void agent_save_settings()
{
    standin_called("agent_save_settings");
}

void agent_sync_visibility(int probe)
{
    char detail[32];
    snprintf(detail, sizeof detail, "%d", probe);
    standin_note("agent_sync_visibility", detail);
}

void agent_unload(const char *name, int all)
{
    standin_called("agent_unload");
}

void dragdrop_attach(Window *window, int attach)
{
    char detail[96];
    snprintf(detail, sizeof(detail), "%p %p %d", (void *)window, window ? (void *)window->hwnd : nullptr, attach);
    standin_note("dragdrop_attach", detail);
}

int kbd_vkey_to_char(int vkey)
{
    standin_called("kbd_vkey_to_char");
    return 0;
}

// The kind by the extension already, so that the sound identifiers find their folders.
int sound_file_kind(const char *path)
{
    standin_called("sound_file_kind");
    static const char *const ext[] = {".wav", ".mid", ".mp3", ".wma", ".ogg"};
    size_t n = path ? strlen(path) : 0;
    for (int i = 0; i < 5; i++)
        if (n >= 4 && strcasecmp(path + n - 4, ext[i]) == 0)
            return i + 1;
    return 0;
}

int sound_queue_is_paused(int tag)
{
    standin_called("sound_queue_is_paused");
    return 0;
}

TextLine *dragdrop_rules = nullptr;
TextLine *dragdrop_shift_rules = nullptr;

// The event files live here, in memory only, until the event-sound store is written.
static char standin_event_files[14][BUF_PATH];

const char *sound_get_event_file(int event, char *dst)
{
    standin_called("sound_get_event_file");
    const char *file = event >= 0 && event < 14 ? standin_event_files[event] : "";
    if (dst)
        buf_copy(dst, BUF_PATH, file);
    return file;
}

void sound_set_event_file(int event, const char *path)
{
    char detail[BUF_PATH + 16];
    snprintf(detail, sizeof detail, "%d %s", event, path ? path : "");
    standin_note("sound_set_event_file", detail);
    if (event >= 0 && event < 14)
        buf_copy(standin_event_files[event], BUF_PATH, path ? path : "");
}

// Answers what a test primes under "sound_device_is_open:<alias>".
int sound_device_is_open(const char *alias)
{
    return standin_answer((std::string("sound_device_is_open:") + (alias ? alias : "")).c_str());
}

void sound_device_close(const char *alias)
{
    standin_note("sound_device_close", alias ? alias : "");
}

int sound_play(const char *path, int mode, ServerConnection *conn)
{
    std::string detail = std::string(path ? path : "") + "\t" + std::to_string(mode);
    standin_note("sound_play", detail.c_str());
    return 0;
}

void sound_play_next(int kind)
{
    standin_called("sound_play_next");
}

int sound_queue_find(int kind, char *dst)
{
    standin_called("sound_queue_find");
    if (dst) dst[0] = 0;
    return 0;
}

ServerConnection *sound_queue_take(int kind)
{
    standin_called("sound_queue_take");
    return nullptr;
}

void sound_queue_free_all()
{
    standin_called("sound_queue_free_all");
}

void sound_read_settings()
{
    standin_called("sound_read_settings");
}

void dragdrop_read_settings()
{
    standin_called("dragdrop_read_settings");
}

void agent_load_settings()
{
    standin_called("agent_load_settings");
}

void update_check_start(int forced)
{
    standin_called("update_check_start");
}

void update_check_tick()
{
    standin_called("update_check_tick");
}

int update_take_verified_path(char *out, int size)
{
    standin_called("update_take_verified_path");
    // No update code yet, so no download can have passed the check.
    if (out && size > 0) out[0] = 0;
    return 0;
}

char url_dlg_description[URL_DLG_TEXT];
char url_dlg_address[URL_DLG_TEXT];
char url_dlg_mark[URL_DLG_TEXT];

// Notes "mark|description|address"; answers "url_dlg_edit_run" (1 OK, else cancelled), its
// text "mark<TAB>description<TAB>address" replacing the non-empty fields.
int url_dlg_edit_run(HWND parent)
{
    char note[URL_DLG_TEXT * 3 + 4];
    snprintf(note, sizeof note, "%s|%s|%s", url_dlg_mark, url_dlg_description, url_dlg_address);
    standin_note("url_dlg_edit_run", note);
    if (standin_answer("url_dlg_edit_run") != 1)
        return 0;
    char *fields[] = {url_dlg_mark, url_dlg_description, url_dlg_address};
    const char *p = standin_answer_text("url_dlg_edit_run");
    for (char *field : fields) {
        size_t n = strcspn(p, "\t");
        if (n)
            snprintf(field, URL_DLG_TEXT, "%.*s", (int)n, p);
        p += n;
        if (*p)
            p++;
    }
    return 1;
}

// Answers "url_dlg_find_run": 1 OK with its text as the filter, else cancelled.
int url_dlg_find_run(HWND parent, char *text)
{
    standin_called("url_dlg_find_run");
    if (standin_answer("url_dlg_find_run") != 1)
        return 0;
    snprintf(text, URL_DLG_TEXT, "%s", standin_answer_text("url_dlg_find_run"));
    return 1;
}

void urls_open_window()
{
    standin_called("urls_open_window");
}

int urls_fill_window(const char *filter)
{
    standin_note("urls_fill_window", filter ? filter : "");
    return 0;
}

void urls_set_title()
{
    standin_called("urls_set_title");
}

void urls_window_remove(TextLine *entry)
{
    standin_note("urls_window_remove", entry && entry->text ? entry->text : "");
}

void urls_window_insert(TextLine *entry, int position)
{
    standin_note("urls_window_insert", entry && entry->text ? entry->text : "");
}

void vcmd_release()
{
    standin_called("vcmd_release");
}

void vcmd_track_focus()
{
    standin_called("vcmd_track_focus");
}

int vstore_check_startup()
{
    standin_called("vstore_check_startup");
    return 1;
}

void play_stop(int mode, ServerConnection *conn)
{
    standin_called("play_stop");
}

void play_stop_target(const char *target, ServerConnection *conn)
{
    standin_note("play_stop_target", target ? target : "");
}

void speech_strip_tags(char *text)
{
    standin_called("speech_strip_tags");
    (void)text;
}

int sound_find_file(const char *name, char *path, int mode, char *name_part, char *extension, ServerConnection *conn)
{
    standin_note("sound_find_file", name ? name : "");
    if (path)
        path[0] = 0;
    return 0;
}

int sound_serve_request(HWND window, const char *nick, const char *text, ServerConnection *conn)
{
    standin_called("sound_serve_request");
    return 0;
}

const char *play_current_target(ServerConnection *conn)
{
    standin_called("play_current_target");
    return standin_answer_text("play_current_target");
}

int speech_enabled_for_window(Window *window)
{
    standin_called("speech_enabled_for_window");
    return standin_answer("speech_enabled_for_window");
}

void speech_speak_event(ServerLine *line, int kind, ServerConnection *conn, void *record)
{
    standin_note("speech_speak_event", std::to_string(kind).c_str());
}

void event_sounds_save()
{
    standin_called("event_sounds_save");
}

void sound_stop_all()
{
    standin_called("sound_stop_all");
}
