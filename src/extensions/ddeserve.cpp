// The DDE server's topics. Every answer reads the current connection record, connected or
// not; "no connection" means that no record exists.
#include "extensions/ddeserve.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "display/nicklist.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Bounds both directions: the lists built by ddeserve_append, and the text taken in by EVALUATE,
// COMMAND and CONNECT.
constexpr size_t DDE_DATA_MAX = 4150;

// An index of 1 or 2 picks the alternative or third nick; any other value falls back to the main
// one.
const char *ddeserve_nick(ServerConnection *c)
{
    return c->nick_index == 1 ? c->alt_nick : c->nick_index == 2 ? c->third_nick : c->nick;
}

// The saved host stands in while server_host is empty, so a record that is not connected can still
// give an answer. ddeserve_port works the same way.
const char *ddeserve_host(ServerConnection *c)
{
    return c->server_host[0] ? c->server_host : c->saved_host;
}

const char *ddeserve_port(ServerConnection *c)
{
    return c->server_port[0] ? c->server_port : c->saved_port;
}

// Appends " word" (or the word alone at the start) while it fits whole.
void ddeserve_append(char *out, const char *prefix, const char *word)
{
    // The separating space counts only when out already holds text: "#a" plus prefix "*" and word
    // "#bc" needs 2 + 5 = 7 characters, giving "#a *#bc".
    size_t have = strlen(out), add = strlen(prefix) + strlen(word) + (have ? 1 : 0);
    // A word that does not fit is left out whole, but a shorter one after it may still be added.
    if (have + add > DDE_DATA_MAX)
        return;
    snprintf(out + have, BUF_LINE - have, "%s%s%s", have ? " " : "", prefix, word);
}

// Walks every window in win_list whatever its connection, so the answer needs no current
// connection and is empty when no channel is open.
void ddeserve_channels(char *out)
{
    out[0] = 0;
    HWND active = win_get_active_hwnd();
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_CHANNEL)
            ddeserve_append(out, w->hwnd == active ? "*" : "", w->name);
}

int ddeserve_users(ServerConnection *conn, const char *channel, char *out)
{
    if (!channel || !irc_is_channel_name(channel, conn))
        return 0;
    Window *w = win_find_by_name(channel, conn);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return 0;
    // The answer opens with the channel's name as the window holds it, not as the peer typed it.
    // Members follow, each with its prefix symbols joined to the nick.
    buf_copy(out, BUF_LINE, w->name);
    for (int i = 0; i < w->nickCount; i++) {
        TextLine *member = nicklist_at(w, i);
        if (!member || !member->text)
            continue;
        char symbols[BUF_NAME] = "";
        irc_prefix_symbols_of_bits(symbols, (int)member->tag, conn);
        ddeserve_append(out, symbols, member->text);
    }
    return 1;
}

}  // namespace

// The same defaults that dde_settings_read falls back on when the keys are missing.
DdeSettings dde_server_settings = {1, "Quib", 0};
int dde_server_registered;

// An empty configured name is replaced only in what is returned; the stored setting stays empty
// and is written back that way.
const char *dde_service_name()
{
    return dde_server_settings.name[0] ? dde_server_settings.name : "Quib";
}

int dde_server_running()
{
    return dde_server_registered;
}

void dde_write_settings()
{
    dde_settings_write(&dde_server_settings);
}

// A missing ServerStatus key reads as on, but a key with any value other than "on" reads as off.
void dde_settings_read(DdeSettings *out)
{
    char text[BUF_NAME];
    ini_read("dde", "ServerStatus", "on", text, sizeof text, settings_main_file);
    out->on = text_equal_nocase(text, "on");
    ini_read("dde", "ServiceName", "Quib", out->name, sizeof out->name, settings_main_file);
    ini_read("dde", "CheckName", "off", text, sizeof text, settings_main_file);
    out->check_name = text_equal_nocase(text, "on");
}

void dde_settings_write(const DdeSettings *s)
{
    ini_write("dde", "ServerStatus", s->on ? "on" : "off", settings_main_file);
    ini_write("dde", "ServiceName", s->name, settings_main_file);
    ini_write("dde", "CheckName", s->check_name ? "on" : "off", settings_main_file);
}

// Returning 1 with an empty out is a valid answer, distinct from 0, which means no data. EVALUATE
// and USERS return 0 without a connection, while VERSION, INIFILE, EXENAME and CHANNELS do not use
// one.
int dde_server_request(const char *topic, const char *item, char *out)
{
    out[0] = 0;
    if (!topic)
        return 0;
    ServerConnection *conn = conn_get_current();
    if (text_equal_nocase(topic, "EVALUATE")) {
        if (!conn || !item || !item[0] || strlen(item) > DDE_DATA_MAX)
            return 0;
        // The text is evaluated in place in out. A failed evaluation clears it, so the peer gets
        // an empty answer and not half-evaluated text.
        buf_copy(out, BUF_LINE, item);
        if (!script_eval_text(conn->status_window, out, nullptr, nullptr, 0, 0, script_new_invocation_id(), nullptr,
                              conn))
            out[0] = 0;
        return 1;
    }
    if (text_equal_nocase(topic, "VERSION")) {
        snprintf(out, BUF_LINE, "Quib %s", app_version_text);
        return 1;
    }
    if (text_equal_nocase(topic, "INIFILE")) {
        buf_copy(out, BUF_LINE, settings_main_file);
        return 1;
    }
    if (text_equal_nocase(topic, "EXENAME")) {
        char exe[BUF_PATH] = "";
        const SettingsFolderSeam *seam = settings_folder_system_seam();
        // Cleared on failure, so that whatever exe_path may have left in the buffer is not sent.
        if (seam && seam->exe_path && !seam->exe_path(exe))
            exe[0] = 0;
        buf_copy(out, BUF_LINE, exe);
        return 1;
    }
    if (text_equal_nocase(topic, "CHANNELS")) {
        ddeserve_channels(out);
        return 1;
    }
    if (text_equal_nocase(topic, "USERS"))
        return conn ? ddeserve_users(conn, item, out) : 0;
    const int is_nick = text_equal_nocase(topic, "NICKNAME"), is_both = text_equal_nocase(topic, "SERVERPORT"),
              is_server = text_equal_nocase(topic, "SERVER"), is_port = text_equal_nocase(topic, "PORT"),
              is_state = text_equal_nocase(topic, "CONNECTED");
    // This test has to come before the connection test below; otherwise an unknown topic would be
    // acknowledged with empty text whenever no connection exists.
    if (!is_nick && !is_both && !is_server && !is_port && !is_state)
        return 0;
    if (!conn)
        return 1;
    if (is_nick)
        buf_copy(out, BUF_LINE, ddeserve_nick(conn));
    else if (is_both)
        snprintf(out, BUF_LINE, "%s:%s", ddeserve_host(conn), ddeserve_port(conn));
    else if (is_server)
        buf_copy(out, BUF_LINE, ddeserve_host(conn));
    else if (is_port)
        buf_copy(out, BUF_LINE, ddeserve_port(conn));
    else
        buf_copy(out, BUF_LINE,
                 conn_is_connected(conn) ? "connected" : conn_is_connecting(conn) ? "connecting" : "not connected");
    return 1;
}

// The return value depends on the topic alone. Once COMMAND or CONNECT is recognised the answer is
// 1, even if the data is ignored or no connection is there to run it.
int dde_server_execute(const char *topic, const char *data, size_t length)
{
    const int command = topic && text_equal_nocase(topic, "COMMAND");
    if (!command && !(topic && text_equal_nocase(topic, "CONNECT")))
        return 0;
    if (!data || length == 0 || length > DDE_DATA_MAX)
        return 1;
    char text[BUF_LINE];
    // The data may lack a terminator, so it is copied by length and closed here. Bytes after an
    // embedded NUL are ignored, and a leading NUL makes the text empty.
    memcpy(text, data, length);
    text[length] = 0;
    if (!text[0])
        return 1;
    if (!command) {
        irclink_open(text, 0);
        return 1;
    }
    // Commands run in the status window of the current connection; without one the text is
    // dropped.
    if (ServerConnection *conn = conn_get_current())
        script_run_command(conn->status_window, text, nullptr, 4, nullptr, nullptr, conn);
    return 1;
}
