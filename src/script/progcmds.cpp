// /exit, /saveini, /flushini, /help, /winhelp, /copy, /mkdir, /rmdir, /remove, /rename, /run,
// /resetidle, /speak, /dde and /ddeserver: thin layers over the settings savers, the file
// helpers, the shell and the DDE client and server.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/marker.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/conn_settings.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/progcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "shell/services.h"

ProgramCommandOps program_command_ops = program_command_system_ops();

namespace {

constexpr int STR_COPY_EXISTS = 719;
constexpr int STR_COPY_DONE = 720;
constexpr int STR_COPY_FAILED = 721;
constexpr int STR_COPY_SAME = 722;
constexpr int STR_DDESERVER_FAILED = 732;
constexpr int STR_DDESERVER_ON = 733;
constexpr int STR_DDESERVER_OFF = 734;
constexpr int STR_MKDIR_FAILED = 840;
constexpr int STR_RMDIR_FAILED = 841;
constexpr int STR_REMOVE_DONE = 914;
constexpr int STR_REMOVE_FAILED = 915;
constexpr int STR_REMOVE_MISSING = 916;
constexpr int STR_RENAME_DONE = 917;
constexpr int STR_RENAME_FAILED = 918;
constexpr int HELP_START_TOPIC = 510;

int progcmd_report(const char *text)
{
    return script_report_command_error(nullptr, text, nullptr, 6);
}

void progcmd_info(CommandContext *cmd, const char *text)
{
    if (cmd->show)
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

// The switch word's index (1 when the first word begins with '-', else 0 for none).
int progcmd_switches(char **w, const char *letters, int *found)
{
    *found = 0;
    if (!w[1] || w[1][0] != '-')
        return 0;
    for (const char *p = w[1] + 1; *p; p++)
        if (const char *at = strchr(letters, *p))
            *found |= 1 << (at - letters);
    return 1;
}

// A file or folder word, plain or in double quotes, made a full path (with a file part
// when need_file). The index after it, or -1 (bad quote, unusable path, DOS device).
int progcmd_path_word(char **w, int index, char *full, int need_file)
{
    char word[BUF_PATH];
    int last = script_get_quoted_param(w, index, word, BUF_PATH_CAP, 0);
    if (last < 0)
        return -1;
    if (!(need_file ? path_full_file(word, full) : path_full(word, full)))
        return -1;
    // A device is no file: copying, renaming or deleting "nul" or "com1" must not happen.
    if (file_is_device(full))
        return -1;
    return last + 1;
}

int progcmd_has_wildcard(const char *text)
{
    return strpbrk(text, "*?") != nullptr;
}

struct CopyWalk {
    CommandContext *cmd;
    const char *folder;       // the source folder with its '\'
    const char *target;       // the target path
    int target_is_folder;
    int flags;
    int copied;
    int failed;               // 1 when an error was reported
};

int copy_one(const char *name, int is_folder, uint64_t, void *ctx)
{
    CopyWalk *walk = static_cast<CopyWalk *>(ctx);
    if (is_folder)
        return 1;
    char source[BUF_PATH], target[BUF_PATH];
    buf_copy(source, BUF_PATH, walk->folder);
    buf_append(source, BUF_PATH, name);
    buf_copy(target, BUF_PATH, walk->target);
    if (walk->target_is_folder) {
        path_add_trailing_slash(target);
        buf_append(target, BUF_PATH, name);
    }
    char text[BUF_LINE];
    switch (file_copy(source, target, walk->flags)) {
    case 0:
        walk->copied++;
        if (walk->cmd->show) {
            res_format(text, STR_COPY_DONE, source, target);
            script_add_line(walk->cmd->window, text, colour_ref(COLOUR_INFO));
        }
        return 1;
    case 1:
        script_report_command_error(nullptr, "copy", source, 4);
        break;
    case 2:
        res_format(text, STR_COPY_EXISTS, target);
        progcmd_report(text);
        break;
    case 3:
        script_report_command_error(nullptr, "copy", target, 4);
        break;
    case 5:
        res_format(text, STR_COPY_SAME, source, target);
        progcmd_report(text);
        break;
    default:
        res_format(text, STR_COPY_FAILED, source, target);
        progcmd_report(text);
        break;
    }
    walk->failed = 1;
    return 0;
}

// Steps of /saveini whose savers take no connection.
template <void (*F)()>
void saveini_plain(ServerConnection *)
{
    F();
}
template <int (*F)()>
void saveini_int(ServerConnection *)
{
    F();
}

void saveini_main_window(ServerConnection *) { settings_save_main_window(); }
void saveini_user(ServerConnection *conn) { settings_save_user(0, conn); }
void saveini_local(ServerConnection *conn) { settings_save_local(conn); }
void saveini_controls(ServerConnection *) { control_ini_save(0); }
void saveini_aliases(ServerConnection *) { alias_save_files(1); }
void saveini_popups(ServerConnection *) { popup_save_files(1); }
void saveini_remotes(ServerConnection *) { remote_save_file_list(1); }
void saveini_notify(ServerConnection *conn)
{
    if (conn_is_valid(conn))
        notify_save(conn);
}
void saveini_urls(ServerConnection *) { urls_save(0); }

const SaveiniStep saveini_table[] = {
    {"main window", saveini_main_window},
    {"user", saveini_user},
    {"local", saveini_local},
    {"colours", saveini_plain<colour_save_all>},
    {"options", saveini_int<settings_save_options>},
    {"clicks", saveini_plain<clicks_save>},
    {"dcc nicks", saveini_plain<dcc_nick_history_save>},
    {"sounds", saveini_plain<event_sounds_save>},
    {"channels list", saveini_plain<chanlist_save_settings>},
    {"proxy", saveini_int<proxy_settings_save>},
    {"perform", saveini_int<perform_save>},
    {"drag and drop", saveini_plain<dragdrop_write_settings>},
    {"dcc rules", saveini_plain<dcc_rules_save>},
    {"dcc server", saveini_int<dcc_server_settings_save>},
    {"highlight", saveini_plain<highlight_save>},
    {"marker", saveini_plain<marker_save_settings>},
    {"nick colours", saveini_plain<cnick_save_all>},
    {"control lists", saveini_controls},
    {"agent", saveini_plain<agent_save_settings>},
    {"dcc trusted", saveini_int<dcc_trusted_save>},
    {"styles", saveini_plain<styles_write_settings>},
    {"window order", saveini_plain<order_write_settings>},
    {"aliases", saveini_aliases},
    {"popups", saveini_popups},
    {"remotes", saveini_remotes},
    {"folders", saveini_int<settings_save_dirs>},
    {"dde", saveini_plain<dde_write_settings>},
    {"notify", saveini_notify},
    {"urls", saveini_urls},
};

int speak_tassdde_first;

// The words from index on, joined with single spaces.
void progcmd_join(char **w, int index, char *out)
{
    out[0] = 0;
    int n = 0;
    while (w[n])
        n++;
    if (index < n)
        script_join_words(index, out, w);
}

}  // namespace

const SaveiniStep *saveini_steps(int *count)
{
    *count = (int)(sizeof saveini_table / sizeof saveini_table[0]);
    return saveini_table;
}

int cmd_exit(CommandContext *cmd)
{
    int found;
    int flags = 0;
    if (progcmd_switches(cmd->words, "nr", &found))
        flags = found;
    program_command_ops.post_close(flags);
    return 1;
}

int cmd_saveini(CommandContext *cmd)
{
    int count;
    const SaveiniStep *steps = saveini_steps(&count);
    for (int i = 0; i < count; i++)
        steps[i].save(conn_is_valid(cmd->conn) ? cmd->conn : nullptr);
    return 1;
}

int cmd_flushini(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "flushini", nullptr, 0);
    char full[BUF_PATH];
    if (progcmd_path_word(w, 1, full, 1) < 0)
        return script_report_command_error(nullptr, "flushini", nullptr, 3);
    ini_write(nullptr, nullptr, nullptr, full);
    return 1;
}

int cmd_help(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *name = cmd->selector ? "winhelp" : "help";
    char file[BUF_PATH] = "";
    int next = 1;
    if (cmd->selector) {
        if (!w[1])
            return script_report_command_error(nullptr, name, nullptr, 0);
        next = progcmd_path_word(w, 1, file, 1);
        if (next < 0)
            return script_report_command_error(nullptr, name, nullptr, 3);
    }
    char keyword[BUF_LINE];
    progcmd_join(w, next, keyword);
    if (keyword[0])
        help_open(file, keyword, 0);
    else
        help_open(file, nullptr, cmd->selector ? -1 : HELP_START_TOPIC);
    return 1;
}

int cmd_copy(CommandContext *cmd)
{
    char **w = cmd->words;
    int found;
    int i = 1 + progcmd_switches(w, "oa", &found);
    int flags = (found & 2) ? 4 : (found & 1) ? 2 : 1;
    if (!w[i])
        return script_report_command_error(nullptr, "copy", nullptr, 0);
    char source[BUF_PATH];
    i = progcmd_path_word(w, i, source, 1);
    if (i < 0)
        return script_report_command_error(nullptr, "copy", nullptr, 3);
    if (!w[i])
        return script_report_command_error(nullptr, "copy", nullptr, 0);
    char word[BUF_PATH], target[BUF_PATH];
    if (script_get_quoted_param(w, i, word, BUF_PATH_CAP, 0) < 0 || progcmd_has_wildcard(word) ||
        !path_full(word, target) || file_is_device(target))
        return script_report_command_error(nullptr, "copy", nullptr, 3);

    char folder[BUF_PATH], pattern[BUF_PATH];
    if (fsys_kind(source) == 2) {
        path_trim_trailing(source);
        buf_copy(folder, BUF_PATH, source);
        buf_append(folder, BUF_PATH, "\\");
        buf_copy(pattern, BUF_PATH, "*.*");
    } else {
        path_folder_of(source, folder);
        buf_copy(pattern, BUF_PATH, source + strlen(folder));
    }
    CopyWalk walk = {cmd, folder, target, fsys_kind(target) == 2, flags, 0, 0};
    fsys_list(folder, pattern, copy_one, &walk);
    if (walk.failed)
        return 0;
    if (!walk.copied) {
        char text[BUF_LINE];
        res_format(text, STR_COPY_FAILED, source, target);
        return progcmd_report(text);
    }
    if (cmd->show)
        script_add_separator(cmd->window, colour_ref(COLOUR_INFO));
    return 1;
}

int cmd_mkdir(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *name = cmd->selector ? "rmdir" : "mkdir";
    if (!w[1])
        return script_report_command_error(nullptr, name, nullptr, 0);
    // Trailing separators go before the path is completed: "sub\" names the folder sub.
    char word[BUF_PATH], folder[BUF_PATH];
    if (script_get_quoted_param(w, 1, word, BUF_PATH_CAP, 0) < 0)
        return script_report_command_error(nullptr, name, nullptr, 3);
    path_trim_trailing(word);
    if (!path_full_file(word, folder) || file_is_device(folder))
        return script_report_command_error(nullptr, name, nullptr, 3);
    char text[BUF_LINE];
    if (!cmd->selector) {
        if (!dir_create(folder)) {
            res_format(text, STR_MKDIR_FAILED, folder);
            return progcmd_report(text);
        }
        return 1;
    }
    // A folder that is the process's current folder cannot go: step out of it first.
    char current[BUF_PATH];
    if (program_command_ops.get_current_folder(current)) {
        path_trim_trailing(current);
        if (path_equal(current, folder)) {
            char parent[BUF_PATH];
            path_folder_of(folder, parent);
            if (parent[0])
                program_command_ops.set_current_folder(parent);
        }
    }
    fsys_rmdir(folder);
    if (fsys_kind(folder) == 2) {
        res_format(text, STR_RMDIR_FAILED, folder);
        return progcmd_report(text);
    }
    return 1;
}

int cmd_remove(CommandContext *cmd)
{
    char **w = cmd->words;
    int found;
    int i = 1 + progcmd_switches(w, "b", &found);
    if (!w[i])
        return script_report_command_error(nullptr, "remove", nullptr, 0);
    char path[BUF_PATH], text[BUF_LINE];
    if (progcmd_path_word(w, i, path, 1) < 0)
        return script_report_command_error(nullptr, "remove", nullptr, 3);
    if (!file_exists(path, FILE_EXISTS_FILE)) {
        res_format(text, STR_REMOVE_MISSING, path);
        progcmd_info(cmd, text);
        return 1;
    }
    file_delete_or_recycle(path, (found & 1) ? 1 : 0);
    if (file_exists(path, FILE_EXISTS_FILE)) {
        res_format(text, STR_REMOVE_FAILED, path);
        return progcmd_report(text);
    }
    res_format(text, STR_REMOVE_DONE, path);
    progcmd_info(cmd, text);
    return 1;
}

int cmd_rename(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "rename", nullptr, 0);
    char source[BUF_PATH], target[BUF_PATH], word[BUF_PATH], text[BUF_LINE];
    int i = 1;
    for (int k = 0; k < 2; k++) {
        char *out = k ? target : source;
        if (!w[i])
            return script_report_command_error(nullptr, "rename", nullptr, 0);
        int last = script_get_quoted_param(w, i, word, BUF_PATH_CAP, 0);
        if (last < 0 || progcmd_has_wildcard(word) || !path_full(word, out) || file_is_device(out))
            return script_report_command_error(nullptr, "rename", nullptr, 3);
        i = last + 1;
    }
    path_trim_trailing(source);
    if (!fsys_kind(source))
        return script_report_command_error(nullptr, "rename", source, 1);
    if (fsys_kind(target) == 2) {
        path_add_trailing_slash(target);
        const char *slash = strrchr(source, '\\');
        buf_append(target, BUF_PATH, slash ? slash + 1 : source);
    }
    if (file_move(source, target, 1) != 0) {
        res_format(text, STR_RENAME_FAILED, source, target);
        return progcmd_report(text);
    }
    res_format(text, STR_RENAME_DONE, source, target);
    progcmd_info(cmd, text);
    return 1;
}

int run_parse_line(char **w, RunLine *out, int *error)
{
    memset(out, 0, sizeof *out);
    out->show_mode = 5;
    int found;
    int i = 1 + progcmd_switches(w, "nhp", &found);
    if (found & 2)
        out->show_mode = 0;
    else if (found & 1)
        out->show_mode = 7;
    out->own_folder = (found & 4) != 0;
    if (!w[i]) {
        *error = 0;
        return 0;
    }
    if (w[i][0] == '"') {
        int last = script_get_quoted_param(w, i, out->file, BUF_PATH_CAP, 0);
        if (last < 0) {
            *error = 3;
            return 0;
        }
        i = last + 1;
    } else {
        // An unquoted name may hold spaces: it ends at a program extension, at a name
        // that has a program, or before a word with a ':' (the next path).
        for (;;) {
            if (out->file[0])
                buf_append(out->file, BUF_PATH, " ");
            buf_append(out->file, BUF_PATH, w[i]);
            size_t n = strlen(w[i]);
            const char *ext = n >= 4 ? w[i] + n - 4 : "";
            i++;
            if (!strcasecmp(ext, ".exe") || !strcasecmp(ext, ".com") || !strcasecmp(ext, ".bat"))
                break;
            if (!w[i] || strchr(w[i], ':'))
                break;
            if (strlen(out->file) > 1 && program_command_ops.has_program(out->file))
                break;
        }
    }
    progcmd_join(w, i, out->params);
    if (!out->file[0] && out->params[0]) {
        buf_copy(out->file, BUF_PATH, out->params);
        out->params[0] = 0;
    }
    if (!out->file[0]) {
        *error = 0;
        return 0;
    }
    // A device name is never started as a program or opened as a document.
    if (file_is_device(out->file)) {
        *error = 3;
        return 0;
    }
    return 1;
}

int cmd_run(CommandContext *cmd)
{
    if (lock_flags & LOCK_NO_RUN)
        return script_report_command_error(nullptr, "run", nullptr, 11);
    RunLine line;
    int error = 0;
    if (!run_parse_line(cmd->words, &line, &error))
        return script_report_command_error(nullptr, "run", nullptr, error);
    char folder[BUF_PATH] = "";
    if (line.own_folder) {
        char full[BUF_PATH];
        if (path_full(line.file, full))
            path_folder_of(full, folder);
    }
    if (!folder[0])
        buf_copy(folder, BUF_PATH, settings_folder);
    if (program_command_ops.execute(line.file, line.params, folder, line.show_mode) <= 32)
        return script_report_command_error(nullptr, "run", line.file, 4);
    return 1;
}

int cmd_resetidle(CommandContext *cmd)
{
    if (conn_is_valid(cmd->conn))
        cmd->conn->idle_seconds = cmd->words[1] ? atoi(cmd->words[1]) : 0;
    return 1;
}

const char *speak_first_server()
{
    return speak_tassdde_first ? "TASSDDE" : "MONOLOG";
}

void speak_reset()
{
    speak_tassdde_first = 0;
}

int cmd_speak(CommandContext *cmd)
{
    char text[BUF_LINE];
    progcmd_join(cmd->words, 1, text);
    if (!text[0])
        return script_report_command_error(nullptr, "speak", nullptr, 0);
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
    int kind = (found & 1) ? 2 : (found & 2) ? 1 : 0;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, "dde", nullptr, 0);
    const char *service = w[i], *topic = w[i + 1];
    char item[BUF_LINE], data[BUF_LINE];
    item[0] = data[0] = 0;
    if (kind == 2) {
        progcmd_join(w, i + 2, item);
    } else if (kind == 1) {
        if (!w[i + 2])
            return script_report_command_error(nullptr, "dde", nullptr, 0);
        buf_copy(item, BUF_LINE, "ITEM");
        progcmd_join(w, i + 2, data);
    } else if (w[i + 2]) {
        buf_copy(item, BUF_LINE, w[i + 2]);
        progcmd_join(w, i + 3, data);
    } else {
        buf_copy(item, BUF_LINE, "ITEM");
    }
    ServerConnection *conn = conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
    if (conn)
        conn->in_dde_call = 1;
    dde_queue_request(service, topic, item, data, kind);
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
