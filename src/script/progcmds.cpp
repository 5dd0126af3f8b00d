// /exit, /flushini, /help, /winhelp, /copy, /mkdir, /rmdir, /remove, /rename, /run,
// /resetidle: thin layers over the settings savers, the file helpers and the shell.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/lock.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/marker.h"
#include "display/services.h"
#include "irc/conn_settings.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/progcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"

ProgramCommandOps program_command_ops = program_command_system_ops();

namespace {

// Text numbers for res_format, whose arguments follow the number: the done, failed and same texts
// of a copy get source and target, the exists text only the target.
constexpr int STR_COPY_EXISTS = 719;
constexpr int STR_COPY_DONE = 720;
constexpr int STR_COPY_FAILED = 721;
constexpr int STR_COPY_SAME = 722;
constexpr int STR_MKDIR_FAILED = 840;
constexpr int STR_RMDIR_FAILED = 841;
constexpr int STR_REMOVE_DONE = 914;
constexpr int STR_REMOVE_FAILED = 915;
constexpr int STR_REMOVE_MISSING = 916;
constexpr int STR_RENAME_DONE = 917;
constexpr int STR_RENAME_FAILED = 918;
constexpr int HELP_START_TOPIC = 510;

// The finished text goes where other reports pass the command's name. Handlers return this result
// as their own.
int progcmd_report(const char *text)
{
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// For notes only: they stay silent when the command's show is 0. Error reports bypass this test.
void progcmd_info(CommandContext *cmd, const char *text)
{
    if (cmd->show)
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

// A file or folder word, plain or in double quotes, made a full path (with a file part
// when need_file). The index after it, or -1 (bad quote, unusable path, DOS device).
int progcmd_path_word(char **w, int index, char *full, int need_file)
{
    char word[BUF_PATH];
    // A quoted path can span several words, so the result is the index of its last one: with "my
    // file.txt" in words 1 and 2, last is 2 and the caller goes on at word 3.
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

// Copy refuses wildcards in its target and rename in both names; a copy source may hold them,
// since it becomes the search pattern.
int progcmd_has_wildcard(const char *text)
{
    return strpbrk(text, "*?") != nullptr;
}

// State that cmd_copy hands to copy_one through the listing's ctx pointer. The two path pointers
// refer to cmd_copy's local buffers, so the struct must not outlive that call.
struct CopyWalk {
    CommandContext *cmd;
    const char *folder;       // the source folder with its '\'
    const char *target;       // the target path
    int target_is_folder;
    // 1 with no switch, 2 for -o, 4 for -a; handed to file_copy unchanged.
    int flags;
    int copied;
    int failed;               // 1 when an error was reported
};

// Called for each entry that fsys_list finds. Gives 1 for a copied file or a passed-over folder,
// and 0 once an error has been reported.
int copy_one(const char *name, int is_folder, uint64_t, void *ctx)
{
    CopyWalk *walk = static_cast<CopyWalk *>(ctx);
    // Folders are passed over without being counted, so a copy does not descend, and a match on
    // folders alone ends as "nothing copied" in cmd_copy.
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
        // Result 1 is reported against the source path, result 3 further down against the target
        // path.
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
    // Every result but 0 ends here with its message already shown; the mark keeps cmd_copy from
    // reporting a second time.
    walk->failed = 1;
    return 0;
}

// The words from index on, joined with single spaces.
void progcmd_join(char **w, int index, char *out)
{
    out[0] = 0;
    // The words are counted first because index may lie past the end of the list, for example when
    // nothing follows a file name. Then out stays an empty string.
    int n = 0;
    while (w[n])
        n++;
    if (index < n)
        script_join_words(index, out, w);
}

}  // namespace

// The switch word's index (1 when the first word begins with '-', else 0 for none).
int progcmd_switches(char **w, const char *letters, int *found)
{
    *found = 0;
    if (!w[1] || w[1][0] != '-')
        return 0;
    // A letter's place in letters gives its bit: with "nhp", the word "-np" gives 1 + 4 = 5.
    // Unknown letters are ignored, and a lone "-" still counts as a switch word with no bits set.
    for (const char *p = w[1] + 1; *p; p++)
        if (const char *at = strchr(letters, *p))
            *found |= 1 << (at - letters);
    return 1;
}

int cmd_exit(CommandContext *cmd)
{
    int found;
    int flags = 0;
    // The order "nr" matters: n becomes bit 1 and r bit 2, just the flags that post_close takes,
    // so found is passed on without translation.
    if (progcmd_switches(cmd->words, "nr", &found))
        flags = found;
    program_command_ops.post_close(flags);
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
    // No section, key or value, only the file: the form in which the Win32 profile calls flush
    // their cached copy of a file.
    ini_write(nullptr, nullptr, nullptr, full);
    return 1;
}

int cmd_help(CommandContext *cmd)
{
    char **w = cmd->words;
    // One handler serves both commands: a nonzero selector means /winhelp, which requires a help
    // file as its first parameter, while /help leaves file empty and takes all its words as the
    // keyword.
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
    // A keyword takes precedence over a topic number. Without one, /help asks for its start topic
    // and /winhelp passes -1.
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
    // The helper gives 0 or 1, so i is the first word after the optional switch word: 1 or 2.
    int i = 1 + progcmd_switches(w, "oa", &found);
    // Bit 1 is o and bit 2 is a. The a is tested first and wins when both are given: "-oa" makes
    // found 3 and flags 4.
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
    // The target is a single file or folder, so a wildcard in it is refused before the path is
    // completed.
    if (script_get_quoted_param(w, i, word, BUF_PATH_CAP, 0) < 0 || progcmd_has_wildcard(word) ||
        !path_full(word, target) || file_is_device(target))
        return script_report_command_error(nullptr, "copy", nullptr, 3);

    char folder[BUF_PATH], pattern[BUF_PATH];
    // Kind 2 is a folder: naming one as source means all the files in it. Trimming first and then
    // adding one separator leaves exactly one before the file names that copy_one appends.
    if (fsys_kind(source) == 2) {
        path_trim_trailing(source);
        buf_copy(folder, BUF_PATH, source);
        buf_append(folder, BUF_PATH, "\\");
        buf_copy(pattern, BUF_PATH, "*.*");
    } else {
        path_folder_of(source, folder);
        buf_copy(pattern, BUF_PATH, source + strlen(folder));
    }
    // The kind of the target is settled once, before the first file is written, so all matches are
    // treated alike.
    CopyWalk walk = {cmd, folder, target, fsys_kind(target) == 2, flags, 0, 0};
    fsys_list(folder, pattern, copy_one, &walk);
    if (walk.failed)
        return 0;
    // No error and no copy means that no file matched, which is reported as a failed copy.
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
    // A nonzero selector makes this handler /rmdir; both commands share the parsing and the path
    // checks.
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
        // The trailing separator was trimmed from both paths, so the comparison is between like
        // forms. The parent is used only if it is not empty.
        if (path_equal(current, folder)) {
            char parent[BUF_PATH];
            path_folder_of(folder, parent);
            if (parent[0])
                program_command_ops.set_current_folder(parent);
        }
    }
    fsys_rmdir(folder);
    // Success is judged by whether the folder is still there, not by a result of the removal. A
    // folder that never existed therefore counts as removed.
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
    // A missing file is only a note and the command still succeeds, so a script can remove a file
    // without testing for it first.
    if (!file_exists(path, FILE_EXISTS_FILE)) {
        res_format(text, STR_REMOVE_MISSING, path);
        progcmd_info(cmd, text);
        return 1;
    }
    file_delete_or_recycle(path, (found & 1) ? 1 : 0);
    // The outcome is read from the disk: a file that is still present means failure, whatever the
    // call above did.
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
    // The first pass fills source and the second target. Since i moves past all words of a quoted
    // name, the target is found wherever the source ends.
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
    // An existing folder as target means moving into it under the old name: C:\a\x.txt with D:\b
    // becomes D:\b\x.txt.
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
    // The zeroed file must start as an empty string, because the loop for unquoted names appends
    // to it and tests its first character.
    memset(out, 0, sizeof *out);
    out->show_mode = 5;
    int found;
    int i = 1 + progcmd_switches(w, "nhp", &found);
    // Hidden wins over minimised: "-nh" sets bits 1 and 2, and the show mode becomes 0.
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
            // For the words my, app.exe and /x, the first pass yields "my", which goes on unless
            // it has a program. The second yields "my app.exe" and stops at the extension, leaving
            // /x for the parameters.
            if (out->file[0])
                buf_append(out->file, BUF_PATH, " ");
            buf_append(out->file, BUF_PATH, w[i]);
            size_t n = strlen(w[i]);
            // The length test keeps the pointer from starting before a word shorter than four
            // characters.
            const char *ext = n >= 4 ? w[i] + n - 4 : "";
            i++;
            if (!strcasecmp(ext, ".exe") || !strcasecmp(ext, ".com") || !strcasecmp(ext, ".bat"))
                break;
            // This must come before the next pass, which reads w[i] without a test of its own.
            if (!w[i] || strchr(w[i], ':'))
                break;
            // The lookup is made for the whole name so far, not for the last word, and a name of
            // one character is not looked up.
            if (strlen(out->file) > 1 && program_command_ops.has_program(out->file))
                break;
        }
    }
    progcmd_join(w, i, out->params);
    // If the name came out empty but words follow, those words become the file and no parameters
    // remain.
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
    // The lock is tested before anything is parsed, so a locked /run gives error 11 even when its
    // line is faulty.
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
    // The settings folder is the start folder without -p, and also when -p yields no folder.
    if (!folder[0])
        buf_copy(folder, BUF_PATH, settings_folder);
    // ShellExecute reports errors as values up to 32; anything greater is success.
    if (program_command_ops.execute(line.file, line.params, folder, line.show_mode) <= 32)
        return script_report_command_error(nullptr, "run", line.file, 4);
    return 1;
}

int cmd_resetidle(CommandContext *cmd)
{
    // Without a parameter the count restarts at 0; "/resetidle 60" sets it to 60 seconds. With no
    // valid connection nothing changes, and the command still succeeds.
    if (conn_is_valid(cmd->conn))
        cmd->conn->idle_seconds = cmd->words[1] ? atoi(cmd->words[1]) : 0;
    return 1;
}
