// /speak, /dde and /ddeserver: thin layers over the DDE client and server, given to the
// interpreter's command table at start-up.
#include "extensions/ddecmds.h"

#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "script/progcmds.h"
#include "script/records.h"
#include "script/services.h"

namespace {

constexpr int STR_DDESERVER_FAILED = 732;
constexpr int STR_DDESERVER_ON = 733;
constexpr int STR_DDESERVER_OFF = 734;

// Set once TASSDDE has answered in cmd_speak and cleared by speak_reset alone, so the preference
// holds from one /speak to the next. An answer from MONOLOG leaves it as it is.
int speak_tassdde_first;

}  // namespace

const char *speak_first_server()
{
    return speak_tassdde_first ? "TASSDDE" : "MONOLOG";
}

void speak_reset()
{
    speak_tassdde_first = 0;
}

// Speaks through the first of the two servers that answers. When neither does, the text is dropped
// without a message and the command still returns 1.
int cmd_speak(CommandContext *cmd)
{
    char text[BUF_LINE];
    script_words_from(cmd->words, 1, text);
    if (!text[0])
        return script_report_command_error(nullptr, "speak", nullptr, 0);
    // The order is fixed before the loop, so setting the flag inside it affects the next /speak,
    // not this one.
    const char *order[2] = {speak_first_server(), speak_tassdde_first ? "MONOLOG" : "TASSDDE"};
    for (const char *service : order) {
        if (!dde_service_answers(service, "TALK"))
            continue;
        if (!strcmp(service, "TASSDDE"))
            speak_tassdde_first = 1;
        dde_queue_request(service, "TALK", "ITEM", text, 0);
        break;
    }
    return 1;
}

int cmd_dde(CommandContext *cmd)
{
    char **w = cmd->words;
    int found;
    int i = 1 + progcmd_switches(w, "re", &found);
    // The first bit outranks the second: found 3 or 1 gives kind 2, found 2 gives kind 1 and found
    // 0 gives kind 0.
    int kind = (found & 1) ? 2 : (found & 2) ? 1 : 0;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, "dde", nullptr, 0);
    const char *service = w[i], *topic = w[i + 1];
    char item[BUF_LINE], data[BUF_LINE];
    item[0] = data[0] = 0;
    // Kind 2 sends no data: the remaining words together form the item, which may be empty.
    if (kind == 2) {
        script_words_from(w, i + 2, item);
    } else if (kind == 1) {
        if (!w[i + 2])
            return script_report_command_error(nullptr, "dde", nullptr, 0);
        buf_copy(item, BUF_LINE, "ITEM");
        script_words_from(w, i + 2, data);
    } else if (w[i + 2]) {
        // In the plain form one word is the item and the rest is data: "svc top it some text"
        // gives item "it" and data "some text".
        buf_copy(item, BUF_LINE, w[i + 2]);
        script_words_from(w, i + 3, data);
    } else {
        buf_copy(item, BUF_LINE, "ITEM");
    }
    ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
    if (conn)
        conn->in_dde_call = 1;
    dde_queue_request(service, topic, item, data, kind);
    // The connection is looked up again because it may have gone during the call; writing the flag
    // through a stale pointer would touch freed memory.
    if (conn_is_valid(conn))
        conn->in_dde_call = 0;
    return 1;
}

int cmd_ddeserver(CommandContext *cmd)
{
    char **w = cmd->words;
    char text[BUF_LINE];
    if (w[1]) {
        if (!strcasecmp(w[1], "on")) {
            char name[BUF_NAME];
            buf_copy(name, BUF_NAME, w[2] ? w[2] : dde_service_name());
            buf_truncate(name, 255);
            // On failure the server is switched off before the settings are written.
            if (!dde_server_set(cmd->window, name, 1)) {
                dde_server_set(nullptr, nullptr, 0);
                dde_write_settings();
                if (cmd->show) {
                    res_string(STR_DDESERVER_FAILED, text);
                    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
                }
                return 1;
            }
        } else if (!strcasecmp(w[1], "off")) {
            dde_server_set(nullptr, nullptr, 0);
        }
        // A first word other than "on" or "off" changes nothing here, but the settings are still
        // written and the state shown.
        dde_write_settings();
    }
    if (cmd->show) {
        if (dde_server_running())
            res_format(text, STR_DDESERVER_ON, dde_service_name());
        else
            res_string(STR_DDESERVER_OFF, text);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}
