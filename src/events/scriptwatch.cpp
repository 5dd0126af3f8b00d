// Keeping the folder watcher in step with the loaded script files, and what a reported change
// does: each changed file is offered once and reloaded with the line a user would type.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "events/scriptwatch.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"

TextLine *scriptwatch_folders = nullptr;
int scriptwatch_reload_init = 0;

namespace {

const ScriptWatchSeam *sw_seam_in_use = nullptr;
int sw_running = 0;

const ScriptWatchSeam *sw_seam()
{
    return sw_seam_in_use ? sw_seam_in_use : scriptwatch_system_seam();
}

// The drive and folder of a path, with its trailing '\'; empty when it has none.
std::string sw_folder_of(const char *path)
{
    const char *slash = strrchr(path, '\\');
    return slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
}

int sw_lists_equal(const TextLine *a, const TextLine *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (strcmp(a->text, b->text) != 0)
            return 0;
    // A folder added at the end is a difference too.
    return !a && !b;
}

char sw_popup_letter(int kind)
{
    static const char letters[] = "scqnm";
    return kind >= 0 && kind < 5 ? letters[kind] : 0;
}

// The connection whose status window runs a reload: the current one, else the first listed
// (a reload the user agreed to is never dropped).
ServerConnection *sw_reload_conn()
{
    ServerConnection *conn = conn_get_current();
    if (conn_is_valid(conn) && conn->status_window)
        return conn;
    for (conn = conn_list; conn; conn = conn->next)
        if (conn->status_window)
            return conn;
    return nullptr;
}

struct SwAnswer {
    std::string path;
    int yes;
};

SwAnswer *sw_answer_of(std::vector<SwAnswer> &answers, const char *path)
{
    for (SwAnswer &a : answers)
        if (strcasecmp(a.path.c_str(), path) == 0)
            return &a;
    return nullptr;
}

ScriptFile *sw_listed(ScriptFile *head, const ScriptFile *file)
{
    for (ScriptFile *f = head; f; f = f->next)
        if (f == file)
            return f;
    return nullptr;
}

}  // namespace

void scriptwatch_set_seam(const ScriptWatchSeam *seam)
{
    sw_seam_in_use = seam;
}

int scriptwatch_running()
{
    return sw_running;
}

TextLine *scriptwatch_list_folders()
{
    std::vector<std::string> folders;
    ScriptFile *lists[] = {alias_files, popup_files, remote_files};
    for (ScriptFile *head : lists)
        for (ScriptFile *f = head; f; f = f->next) {
            std::string folder = sw_folder_of(f->path);
            if (folder.empty())
                continue;
            auto same = [&](const std::string &s) { return strcasecmp(s.c_str(), folder.c_str()) == 0; };
            if (std::none_of(folders.begin(), folders.end(), same))
                folders.push_back(folder);
        }
    std::sort(folders.begin(), folders.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    TextLine *list = nullptr;
    for (const std::string &folder : folders)
        list = list_append(list, folder.c_str(), 0);
    return list;
}

void scriptwatch_stop()
{
    if (sw_running)
        sw_seam()->stop();
    sw_running = 0;
    list_free(&scriptwatch_folders);
}

void scriptwatch_update()
{
    if (!option_get(OPT_WATCH_SCRIPT_FOLDERS)) {
        if (sw_running)
            scriptwatch_stop();
        return;
    }
    // Only loading, saving and unloading change the folders, and they raise the flag.
    if (sw_running && !script_files_changed)
        return;
    script_files_changed = 0;
    TextLine *folders = scriptwatch_list_folders();
    if (sw_running) {
        if (sw_lists_equal(folders, scriptwatch_folders)) {
            list_free(&folders);
            return;
        }
        scriptwatch_stop();
    }
    if (!folders)
        return;
    scriptwatch_folders = folders;
    if (sw_seam()->start(scriptwatch_folders)) {
        sw_running = 1;
    } else {
        list_free(&scriptwatch_folders);
        // Tried again at the next change of the loaded files.
    }
}

int scriptwatch_reload_line(const ScriptFile *file, int load, char *out)
{
    char which[4] = {0};
    if (alias_is_file(file)) {
        which[0] = 'a';
    } else if (popup_is_file(file)) {
        which[0] = 'p';
        which[1] = sw_popup_letter(file->popup_kind);
    } else if (remote_is_file(file)) {
        which[0] = 'r';
        which[1] = file->kind == 0 ? 'u' : file->kind == 1 ? 'v' : file->kind == 2 ? 's' : 0;
    }
    out[0] = 0;
    if (!which[0] || (which[0] != 'a' && !which[1]))
        return 0;
    // Typed-input mode and a quoted path: '$' and '|' in a folder name stay plain text.
    snprintf(out, BUF_LINE, "/!.%s -%s \"%s\"", load ? "load" : "reload", which, file->path);
    return 1;
}

int scriptwatch_ask_reload(ScriptFile *file)
{
    return sw_seam()->ask(file);
}

void scriptwatch_on_armed()
{
    trace_note("scriptwatch", "armed");
}

void scriptwatch_on_change()
{
    static int handling = 0;
    if (handling)
        return;
    handling = 1;
    std::vector<SwAnswer> answers;
    // The reloads this run made (switch and path): a file that changes again after its reload
    // (its own LOAD lines writing it, say) is left for the next report, so the run ends.
    std::vector<std::string> reloaded;
    ScriptFile **heads[] = {&alias_files, &popup_files, &remote_files};
    for (;;) {
        int changed = 0, restart = 0;
        for (ScriptFile **head : heads) {
            ScriptFile *f = *head;
            while (f && !restart) {
                int64_t now = script_file_time(f->path);
                char key[BUF_LINE];
                if (!now || now == f->file_time || !scriptwatch_reload_line(f, 0, key) ||
                    std::find(reloaded.begin(), reloaded.end(), key) != reloaded.end()) {
                    f = f->next;
                    continue;
                }
                f->file_time = now;
                changed = 1;
                char path[BUF_PATH];
                buf_copy(path, f->path);
                SwAnswer *answer = sw_answer_of(answers, path);
                if (!answer) {
                    int yes = scriptwatch_ask_reload(f);
                    // The prompt served messages: the file may have gone from disk or list.
                    if (!script_file_time(path)) {
                        restart = 1;
                        break;
                    }
                    answers.push_back({path, yes});
                    answer = &answers.back();
                    if (!sw_listed(*head, f)) {
                        f = *head;
                        continue;
                    }
                }
                char line[BUF_LINE];
                ServerConnection *conn = answer->yes ? sw_reload_conn() : nullptr;
                if (!conn || !scriptwatch_reload_line(f, scriptwatch_reload_init, line)) {
                    f = f->next;
                    continue;
                }
                reloaded.push_back(key);
                script_run_command(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
                // The reload may have changed the list: it is visited again from its head.
                f = *head;
            }
            if (restart)
                break;
        }
        if (restart) {
            answers.clear();
            reloaded.clear();
            continue;
        }
        if (!changed)
            break;
    }
    handling = 0;
}
