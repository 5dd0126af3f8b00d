// The launchers of the small prompts. Each runs its dialog through the one modal runner,
// which beeps when no module can show it; the launcher then goes on as if nothing was
// answered. The re-entry guards matter: every dialog pumps messages.
//
// An irc: link comes from a web page: its fields become a /server command, so they are
// checked word by word first and the command runs as one statement, never evaluated.
#include "dialogs/prompts.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/frame.h"
#include "app/winservices.h"
#include "win/window.h"

PendingLink link_pending;
DLGPROC (*prompts_proc_for_template)(int template_id) = dlg_proc_for_template;
HWND link_request_dialog = nullptr;
ServerConnection *link_request_target = nullptr;
char wizard_tip_text[BUF_LINE];
int wizard_tip_topic = 0;

namespace {

// Channel-type characters a link may name: the link may lead to a server not met yet.
constexpr const char *LINK_CHANNEL_TYPES = "#&!+";

int wizard_showing = 0;
int link_request_busy = 0;
int dcc_type_warning_showing = 0;

int prompts_has_control_code(const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (*p < 32 || *p == 127)
            return 1;
    return 0;
}

// One word of a command: nothing that ends it early or reads as a switch.
int prompts_plain_word(const char *text)
{
    return text[0] != '-' && !strchr(text, ' ') && !prompts_has_control_code(text);
}

int prompts_port_ok(const char *port)
{
    return port[0] != '-' && text_is_whole(port);
}

// A comma list whose every piece is non-empty, does not begin with '-' and, with a set of
// first characters, begins with one of them.
int prompts_comma_list_ok(const char *list, size_t length, const char *first_chars)
{
    const char *p = list, *end = list + length;
    while (p <= end) {
        const char *comma = (const char *)memchr(p, ',', (size_t)(end - p));
        const char *piece_end = comma ? comma : end;
        if (piece_end == p || *p == '-' || (first_chars && !strchr(first_chars, *p)))
            return 0;
        if (!comma)
            break;
        p = comma + 1;
    }
    return 1;
}

int prompts_run_link_dialog(int template_id)
{
    INT_PTR answer =
        dlg_run_modal(app_frame_window(), template_id, prompts_proc_for_template(template_id), (LPARAM)&link_pending);
    return (int)answer;
}

}  // namespace

int link_pending_check(const PendingLink *link)
{
    if (link->server[0]) {
        if (!prompts_plain_word(link->server) || !prompts_port_ok(link->port))
            return 0;
    } else if (link->port[0] || link->password[0]) {
        return 0;
    }
    if (link->password[0] && !prompts_plain_word(link->password))
        return 0;
    const char *channels = link->channels;
    if (!channels[0])
        return 1;
    if (prompts_has_control_code(channels))
        return 0;
    const char *blank = strchr(channels, ' ');
    size_t names = blank ? (size_t)(blank - channels) : strlen(channels);
    if (!prompts_comma_list_ok(channels, names, LINK_CHANNEL_TYPES))
        return 0;
    if (!blank)
        return 1;
    const char *keys = blank + 1;
    return !strchr(keys, ' ') && prompts_comma_list_ok(keys, strlen(keys), nullptr);
}

int link_build_command(const PendingLink *link, int answer, char *out, int size)
{
    out[0] = 0;
    const char *channels = link->channels;
    if (answer == LINK_JOIN_HERE) {
        if (!channels[0])
            return 0;
        snprintf(out, (size_t)size, "/join %s", channels);
        return 1;
    }
    if (answer != LINK_SWITCH && answer != LINK_NEW_CONNECTION)
        return 0;
    const char *head = answer == LINK_SWITCH ? "/!.server" : "/!.server -m";
    char joins[BUF_LINE + 8] = "";
    if (channels[0])
        snprintf(joins, sizeof joins, " -j %s", channels);
    if (!link->server[0]) {
        if (!joins[0])
            return 0;
        snprintf(out, (size_t)size, "%s%s", head, joins);
    } else if (link->password[0]) {
        snprintf(out, (size_t)size, "%s %s %s %s -l%s", head, link->server, link->port, link->password, joins);
    } else {
        snprintf(out, (size_t)size, "%s %s %s -l%s", head, link->server, link->port, joins);
    }
    return 1;
}

void link_request_connect()
{
    if (link_request_busy)
        return;
    tray_restore_frame(0);
    PendingLink link = link_pending;
    if (!link_pending_check(&link)) {
        sound_error_beep(0);
        return;
    }
    ServerConnection *conn = conn_get_current();
    if (link.server[0])
        if (ServerConnection *named = conn_find_by_network(link.server))
            conn = named;
    int template_id = link.channels[0] ? 585 : link.server[0] ? 586 : 0;
    if (!template_id)
        return;
    link_request_busy = 1;
    link_request_target = conn;
    int answer = prompts_run_link_dialog(template_id);
    link_request_busy = 0;
    link_request_dialog = nullptr;
    link_request_target = nullptr;
    // The dialog pumped messages: the connection may be gone.
    if (!conn_is_valid(conn))
        return;
    char command[BUF_LINE * 2];
    if (link_build_command(&link, answer, command, sizeof command))
        script_run_command(conn->status_window, command, nullptr, 0, nullptr, nullptr, conn);
}

int link_warn(char *url)
{
    if (!settings_warn_link)
        return 1;
    char buffer[4200];
    buf_copy(buffer, url);
    HWND owner = win_get_active_hwnd();
    if (!owner)
        owner = app_frame_window();
    INT_PTR answer = dlg_run_modal(owner, 805, prompts_proc_for_template(805), (LPARAM)buffer);
    if (answer == 0)
        return 0;
    if (answer != -1)
        buf_copy(url, 4200, buffer);
    return 1;
}

void dcc_warn_file_type(int *post_flag)
{
    if (!option_get(OPT_DCC_TYPE_WARNING) || dcc_type_warning_showing)
        return;
    if (post_flag) {
        frame_seam()->post(MSG_DCC_TYPE_WARNING, 0, 0);
        return;
    }
    dcc_type_warning_showing = 1;
    dlg_run_modal(app_frame_window(), 825, prompts_proc_for_template(825), 0);
    dcc_type_warning_showing = 0;
}

void wizard_show_tip(int kind)
{
    if (wizard_showing)
        return;
    static const struct {
        int bit, text, topic;
    } kinds[] = {{1, 6007, 590}, {1, 6008, 590}, {2, 6009, 180}, {2, 6012, 180}, {4, 6011, 180}};
    if (kind < 1 || kind > 5)
        return;
    const auto &k = kinds[kind - 1];
    if (settings_wizard_warning & k.bit)
        return;
    char text[BUF_LINE];
    res_string(k.text, text);
    if (text[0] == '*' && text[1] == ' ')
        memmove(text, text + 2, strlen(text + 2) + 1);
    text_collapse_char(text, ' ');
    if (!text[0])
        return;
    snprintf(wizard_tip_text, sizeof wizard_tip_text, "'%s'", text);
    wizard_tip_topic = k.topic;
    sound_error_beep(0);
    wizard_showing = 1;
    INT_PTR answer = dlg_run_modal(app_frame_window(), 880, dlg_connection_help_proc, 0);
    wizard_showing = 0;
    if (answer != 0)
        return;
    settings_wizard_warning |= k.bit;
    char number[16];
    snprintf(number, sizeof number, "%d", settings_wizard_warning);
    ini_write("wizard", "warning", number, settings_main_file);
    ini_flush(settings_main_file);
}

#ifndef _WIN32
// The native build shows no dialogs: its runner never calls these.
INT_PTR dlg_connection_help_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
INT_PTR link_request_dialog_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
INT_PTR link_warning_dialog_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
#endif
