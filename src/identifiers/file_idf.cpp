// File and path identifiers: sizes, times and attributes, existence, parts of paths, line
// counts, safe file names, the program's folders, the running script, the file pickers, drives
// and the sections and items of INI files.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "extensions/binvar.h"
#include "extensions/textfiles.h"
#include "display/log.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "identifiers/file_idf.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/app.h"
#include "win/window.h"

namespace {

// Answers file, path, drive, script and INI queries by leaving text in call->value. Handlers that
// take arguments first ask idf_args_ready and return its answer when it says no; they then usually
// copy the first argument unquoted into a path buffer, make it full, and finish through
// idf_answer, fidf_number or idf_fail. The selector lets one handler serve several names. Where a
// number picks an entry by position, zero asks for the count. The pickers share dlg_file_folder
// and dlg_file_name with the dialog code: filled before the dialog, read after it.
int fidf_number(IdfCall *call, unsigned long long n)
{
    // The largest 64-bit value has 20 digits, so 32 bytes hold it with its terminator.
    snprintf(call->value, 32, "%llu", n);
    return idf_done(call);
}

// A path that cannot be made full: the call fails as invalid.
int fidf_invalid_path(IdfCall *call)
{
    // The call is closed before the error is raised; the out of memory exit of idf_ini keeps the
    // same order.
    idf_done(call);
    return idf_fail(call, IDF_ERR_INVALID);
}

// The argument unquoted into out (a path buffer).
void fidf_path_arg(IdfCall *call, int index, char *out)
{
    // The quotes are stripped in the copy, so the argument text itself stays as it was given.
    buf_copy(out, BUF_PATH, idf_arg_text(call, index));
    text_unquote(out);
}

// The text written directly after the identifier's name ("$quibdirscripts" -> "scripts").
const char *fidf_after_name(IdfCall *call, const char *name)
{
    const char *text = call->ident->text ? call->ident->text : "";
    size_t n = strlen(name);
    // The first match at any position counts, without regard to case, so a '$' or a prefix before
    // the name is skipped. The result points into the token's text and must not be freed.
    for (const char *p = text; *p; p++)
        if (strncasecmp(p, name, n) == 0)
            return p + n;
    // No match gives an empty text, so callers can append the result without a test.
    return "";
}

// A leading slash of either kind or a colon in second place makes a path not relative: "\a" and
// "C:a" both answer 0, "a\b" and an empty text answer 1.
int fidf_is_relative(const char *path)
{
    return path[0] != '\\' && path[0] != '/' && !(path[0] && path[1] == ':');
}

// The attribute letters of the system's bits, in their fixed order.
void fidf_attribute_letters(uint32_t a, char *out)
{
    // The order of the rows is the order of the letters: 0x23 gives "ahr". Bits without a row are
    // dropped. The 14 letters and the terminator must fit the caller's buffer of 32.
    static const struct {
        uint32_t bit;
        char letter;
    } letters[] = {{0x20, 'a'},  {0x800, 'c'},  {0x40, 'v'},  {0x10, 'd'}, {0x4000, 'e'}, {0x2, 'h'}, {0x80, 'n'},
                   {0x2000, 'x'}, {0x1000, 'o'}, {0x1, 'r'},  {0x400, 't'}, {0x200, 'p'},  {0x4, 's'}, {0x100, 'y'}};
    int k = 0;
    for (const auto &l : letters)
        if (a & l.bit)
            out[k++] = l.letter;
    out[k] = 0;
}

}  // namespace

// Answers the size when no property is given, otherwise the named property. A path that is empty,
// a device or not present answers empty text instead of an error.
int idf_file(IdfCall *call)
{
    int answer;
    // On 0 the handler must return at once with the code left in answer; the arguments may not be
    // read yet.
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH], full[BUF_PATH];
    fidf_path_arg(call, 0, path);
    // The order matters: full is filled by path_full before the later tests read it, and the first
    // failing test stops the rest.
    if (!path[0] || !path_full(path, full) || file_is_device(full) || !fsys_kind(full))
        return idf_answer(call, "");
    // Selector 1 ignores any property and so always takes the size branch.
    const char *prop = call->selector == 1 ? "" : idf_property(call);
    if (!*prop || strcasecmp(prop, "size") == 0) {
        uint64_t size = 0;
        // The size is read for kind 1 alone; any other kind that exists answers 0.
        if (fsys_kind(full) == 1 && !fsys_size64(full, &size))
            return idf_answer(call, "");
        return fidf_number(call, size);
    }
    if (strcasecmp(prop, "shortfn") == 0) {
        if (!path_get_short(full))
            return idf_answer(call, "");
        return idf_answer(call, full);
    }
    if (strcasecmp(prop, "longfn") == 0) {
        // Unlike the short name, the result is not tested: full is answered as it stands after the
        // call.
        path_get_long(full);
        return idf_answer(call, full);
    }
    FsysFileInfo info{};
    int read = fsys_file_info(full, &info);
    if (strcasecmp(prop, "attr") == 0) {
        char letters[32];
        // Emptied first, so a failed read answers empty text.
        letters[0] = 0;
        if (read)
            fidf_attribute_letters(info.attributes, letters);
        return idf_answer(call, letters);
    }
    // Points at the matching time inside info, or is null for an unknown property, which the next
    // test catches before it is read.
    const int64_t *t = strcasecmp(prop, "atime") == 0   ? &info.atime
                       : strcasecmp(prop, "mtime") == 0 ? &info.mtime
                       : strcasecmp(prop, "ctime") == 0 ? &info.ctime
                                                        : nullptr;
    if (!t || !read)
        return idf_answer(call, "");
    snprintf(call->value, 32, "%lld", (long long)*t);
    return idf_done(call);
}

// An empty path is false without a look at the disk.
int idf_exists(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH];
    fidf_path_arg(call, 0, path);
    if (!path[0])
        return idf_answer_bool(call, 0);
    // The path is made absolute before the slash is added, so the check does not depend on how a
    // relative name is resolved later.
    if (fidf_is_relative(path))
        path_make_absolute(path);
    int flags = call->selector == 0 ? 1 : call->selector == 1 ? 2 : 3;
    if (call->selector == 1)
        path_add_trailing_slash(path);
    return idf_answer_bool(call, file_exists(path, flags));
}

// Works on the text alone, so the file need not exist. The last separator is kept: "C:\a\b.txt"
// gives "C:\a\", while "b.txt" gives an empty text.
int idf_nofile(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH];
    fidf_path_arg(call, 0, path);
    char *cut = nullptr;
    for (char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            cut = p;
    if (!cut)
        return idf_answer(call, "");
    // The byte after the separator is at worst the terminator, so this write stays inside the
    // text.
    cut[1] = 0;
    return idf_answer(call, path);
}

// Keeps what follows the last separator. A colon counts just in second place, so "C:b.txt" gives
// "b.txt" but "a\b:c" gives "b:c". A path ending in a separator gives an empty text.
int idf_nopath(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH];
    fidf_path_arg(call, 0, path);
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1))
            name = p + 1;
    return idf_answer(call, name);
}

// Selector 1 asks for the short form, any other for the long one. A path that cannot be made full
// is an error, but a short name that cannot be had is an empty answer.
int idf_longfn(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH], full[BUF_PATH];
    fidf_path_arg(call, 0, path);
    if (!path[0])
        return idf_answer(call, "");
    if (!path_full(path, full)) {
        return fidf_invalid_path(call);
    }
    if (call->selector == 1) {
        if (!path_get_short(full))
            return idf_answer(call, "");
    } else {
        path_get_long(full);
    }
    return idf_answer(call, full);
}

// Selector 1 looks up the folder for the file named in its argument. Otherwise no arguments are
// asked for and the lookup runs with an empty name.
int idf_getdir(IdfCall *call)
{
    char name[BUF_PATH], out[BUF_PATH];
    name[0] = 0;
    if (call->selector == 1) {
        int answer;
        if (!idf_args_ready(call, 1, 1, 1, &answer))
            return answer;
        fidf_path_arg(call, 0, name);
    }
    out[0] = 0;
    dcc_rule_for_file(name, out);
    // Text written on to the name is joined to the folder, so "$getdirabc" answers the folder
    // followed by "abc".
    if (call->selector == 0)
        buf_append(out, BUF_PATH, fidf_after_name(call, "getdir"));
    return idf_answer(call, out);
}

// A path that cannot be made full is an error; a device, a file that is not there or one that does
// not open answers 0.
int idf_lines(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char path[BUF_PATH], full[BUF_PATH];
    fidf_path_arg(call, 0, path);
    if (!path[0])
        return idf_answer(call, "");
    if (!path_full_file(path, full)) {
        return fidf_invalid_path(call);
    }
    // Tested before the open, so a device is never opened for counting.
    if (file_is_device(full) || fsys_kind(full) != 1)
        return fidf_number(call, 0);
    FILE *f = binvar_os_open(full, "rb");
    long long lines = f ? file_count_lines(f) : 0;
    if (f)
        fclose(f);
    return fidf_number(call, (unsigned long long)lines);
}

// Turns the argument into a drive root first, from a position, a network path, a folder or a drive
// letter, and then answers the property for that root.
int idf_disk(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char arg[BUF_PATH], root[BUF_PATH];
    fidf_path_arg(call, 0, arg);
    if (!arg[0])
        return idf_answer(call, "");
    root[0] = 0;
    if (num_is_number(arg)) {
        long long n = idf_read_int(arg);
        char roots[4096];
        int count = fsys_drive_roots(roots, sizeof roots);
        // Zero or less answers the number of drives, and a property is not looked at.
        if (n <= 0)
            return fidf_number(call, (unsigned long long)count);
        // The roots lie one after another, each with its own terminator, and an empty one ends the
        // list. Position 3 takes two steps from the start.
        const char *r = roots;
        for (long long i = 1; i < n && *r; i++)
            r += strlen(r) + 1;
        // A position past the last drive leaves root empty.
        if (n <= count)
            buf_copy(root, BUF_PATH, r);
    } else if (arg[0] == '\\' && arg[1] == '\\') {
        // \\server\share\ of a network path.
        const char *p = arg + 2;
        const char *server_end = strchr(p, '\\');
        if (server_end) {
            const char *share_end = strchr(server_end + 1, '\\');
            // For "\\srv\pub\a.txt" the third separator is at offset 9, so nine characters are
            // kept and root becomes "\\srv\pub\". Without a third separator the whole text is the
            // share.
            size_t n = share_end ? (size_t)(share_end - arg) : strlen(arg);
            snprintf(root, BUF_PATH, "%.*s\\", (int)n, arg);
        } else {
            snprintf(root, BUF_PATH, "%s\\", arg);
        }
    } else if (fsys_kind(arg) == 2) {
        buf_copy(root, BUF_PATH, arg);
        path_add_trailing_slash(root);
    } else {
        // What is left is read by its first character: "d" and a "d:\none" that does not exist
        // both give "d:\".
        snprintf(root, BUF_PATH, "%c:\\", arg[0]);
    }
    int type = fsys_drive_type(root);
    // This range also keeps the index into names below within its seven entries.
    int known = type >= 2 && type <= 6;
    const char *prop = idf_property(call);
    // Without a property the drive counts as ready when either of its two space figures is above
    // zero.
    if (!*prop)
        return idf_answer_bool(call, known && (fsys_disk_space(root, 0) > 0 || fsys_disk_space(root, 1) > 0));
    if (!known)
        return idf_answer(call, "");
    if (strcasecmp(prop, "type") == 0) {
        static const char *const names[] = {"unknown", "unknown", "removable", "fixed", "remote", "cdrom", "ramdisk"};
        return idf_answer(call, names[type]);
    }
    // The second argument is 1 for size and 0 for free.
    if (strcasecmp(prop, "free") == 0 || strcasecmp(prop, "size") == 0)
        return fidf_number(call, disk_space(root, strcasecmp(prop, "size") == 0));
    if (strcasecmp(prop, "label") == 0) {
        char label[BUF_PATH];
        fsys_volume_label(root, label, BUF_PATH_CAP);
        return idf_answer(call, label);
    }
    if (strcasecmp(prop, "path") == 0)
        return idf_answer(call, root);
    // .unc: the network path of a mapped drive; a local drive has none.
    char unc[BUF_PATH] = "";
    path_drive_to_unc(unc, root);
    return idf_answer(call, unc);
}

// Selector 0 builds a whole log path from the name, selector 1 makes a plain file name, and any
// other leaves the cleaning to path_sanitize_filename.
int idf_mklogfn(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char name[BUF_PATH];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    if (!name[0])
        return idf_answer(call, "");
    if (call->selector == 0) {
        char out[BUF_PATH];
        log_base_name(name, out, call->conn);
        log_build_path(out, WIN_KIND_CHANNEL, 1, 0, call->conn);
        if (file_is_device(out))
            return idf_answer(call, "");
        return idf_answer(call, out);
    }
    if (call->selector == 1) {
        // Cuts at the first blank: "ab cd" goes on as "ab".
        name[strcspn(name, " ")] = 0;
        for (char *p = name; *p; p++) {
            // The unsigned value keeps isalnum within its allowed range and lets bytes from 128 up
            // pass the last test unchanged. "#a.b" becomes "_a_b".
            unsigned char c = (unsigned char)*p;
            if (!isalnum(c) && !strchr("[]^_{}()`-", c) && c < 128)
                *p = '_';
        }
    } else {
        path_sanitize_filename(name, call->conn);
    }
    if (!file_avoid_device(name))
        return idf_answer(call, "");
    return idf_answer(call, name);
}

// The names array and the switch must keep the same order, since which indexes one and selects in
// the other. A selector outside 0 to 3 is treated as 0.
int idf_quibdir(IdfCall *call)
{
    static const char *const names[] = {"quibdir", "quibexe", "quibini", "logdir"};
    int which = call->selector >= 0 && call->selector <= 3 ? call->selector : 0;
    char out[BUF_LINE];
    switch (which) {
    case 1: {
        char exe[BUF_PATH];
        exe[0] = 0;
        const SettingsFolderSeam *seam = settings_folder_system_seam();
        // Emptied again on failure, because the call may have written part of a path.
        if (!seam || !seam->exe_path || !seam->exe_path(exe))
            exe[0] = 0;
        buf_copy(out, BUF_LINE, exe);
        break;
    }
    case 2: buf_copy(out, BUF_LINE, settings_main_file); break;
    case 3: buf_copy(out, BUF_LINE, settings_dir_logs); break;
    default: buf_copy(out, BUF_LINE, settings_folder); break;
    }
    // Text after the name is appended unchanged, so "$logdirx.log" answers the log folder followed
    // by "x.log".
    buf_append(out, BUF_LINE, fidf_after_name(call, names[which]));
    return idf_answer(call, out);
}

// A number picks a loaded file by position or, at zero or below, answers their count; other text
// is looked up by remote_find_file.
int idf_script(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return idf_answer(call, "");
    if (num_is_number(arg)) {
        long long n = idf_read_int(arg);
        if (n > 9998)
            n = 9998;
        long long k = 0;
        // Files of another kind take no position: with kinds 1, 2, 2 in the list, position 2 is
        // the third file. For n of zero or less the loop runs to the end and k is the count.
        for (ScriptFile *f = remote_files; f; f = f->next) {
            if (f->kind != 2)
                continue;
            if (++k == n && n > 0)
                return idf_answer(call, f->path);
        }
        return n <= 0 ? fidf_number(call, (unsigned long long)k) : idf_answer(call, "");
    }
    ScriptFile *f = remote_find_file(arg, -1);
    return idf_answer(call, f ? f->path : "");
}

// Serves the forms without arguments: the text after "script" decides between the line number, the
// folder and the path.
int idf_script_noargs(IdfCall *call)
{
    const char *rest = fidf_after_name(call, "script");
    EvalContext *ctx = call->ctx;
    ScriptFile *file = nullptr;
    int number = 0;
    // The file is found from the line being run, which also gives the line number.
    if (ctx && ctx->exec_line) {
        ExecLocation where{ctx->exec_line, nullptr, ctx->running_alias};
        TextLine *line = nullptr;
        file = script_find_line(&where, &line, &number);
        if (!file)
            number = 0;
    }
    // Answered before the fallback below, since a file taken from ctx->file has no line number;
    // without a running line the answer is 0.
    if (strncasecmp(rest, "line", 4) == 0)
        return fidf_number(call, (unsigned long long)(file ? number : 0));
    // The stored pointer is checked against the loaded files' validity hook before its path is
    // read.
    if (!file && ctx && ctx->file && script_hooks.scriptfile_is_valid(ctx->file))
        file = ctx->file;
    char out[BUF_LINE];
    if (strncasecmp(rest, "dir", 3) == 0) {
        if (file) {
            buf_copy(out, BUF_LINE, file->path);
            char *cut = strrchr(out, '\\');
            if (!cut)
                cut = strrchr(out, '/');
            if (cut)
                cut[1] = 0;
            else
                out[0] = 0;
        } else {
            // With no script file the folder of the main settings file stands in, or
            // settings_folder when that name has no separator.
            buf_copy(out, BUF_LINE, settings_main_file);
            char *cut = strrchr(out, '\\');
            if (!cut)
                cut = strrchr(out, '/');
            if (cut)
                cut[1] = 0;
            else
                buf_copy(out, BUF_LINE, settings_folder);
        }
        // Skips "dir", so "$scriptdirx.txt" answers the folder followed by "x.txt".
        buf_append(out, BUF_LINE, rest + 3);
        return idf_answer(call, out);
    }
    if (!file)
        return idf_answer(call, "");
    buf_copy(out, BUF_LINE, file->path);
    buf_append(out, BUF_LINE, rest);
    return idf_answer(call, out);
}

// Selector 1 picks a folder and answers it, 0 answers folder and file name joined, and 2 answers
// the picker's result number, after which the files are read back by position.
int idf_filedialog(IdfCall *call)
{
    int which = call->selector >= 0 && call->selector <= 2 ? call->selector : 0;
    int answer;
    if (!idf_args_ready(call, 99, 1, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    // With selector 2 a single number opens no dialog: it reads back a chosen file, or their count
    // at zero or below.
    if (which == 2 && argc == 1 && num_is_number(idf_arg_text(call, 0))) {
        long long n = idf_read_int(idf_arg_text(call, 0));
        char out[BUF_PATH];
        if (n <= 0)
            return fidf_number(call, (unsigned long long)dlg_get_chosen_file(0, out));
        if (!dlg_get_chosen_file((int)n, out))
            return idf_answer(call, "");
        return idf_answer(call, out);
    }
    char path[BUF_PATH], full[BUF_PATH], title[BUF_LINE], ok[BUF_LINE];
    fidf_path_arg(call, 0, path);
    if (which == 1)
        path_add_trailing_slash(path);
    if (!path_full(path, full)) {
        return fidf_invalid_path(call);
    }
    if (argc >= 2 && *idf_arg_text(call, 1))
        buf_copy(title, BUF_LINE, idf_arg_text(call, 1));
    else
        res_string(which == 1 ? 5102 : 5101, title);
    buf_copy(ok, BUF_LINE, argc >= 3 ? idf_arg_text(call, 2) : "");
    // Path, title and button text are copied by now, so nothing after this reads the arguments
    // again.
    idf_done(call);
    // The starting place: the folder, and for files the name in it.
    char *cut = strrchr(full, '\\');
    // "C:\a\b.txt" is split into "C:\a\" and "b.txt". The name must be copied first, because
    // cutting the folder overwrites its first character.
    if (cut) {
        buf_copy(dlg_file_name, BUF_PATH, cut + 1);
        cut[1] = 0;
        buf_copy(dlg_file_folder, BUF_PATH, full);
    } else {
        dlg_file_folder[0] = 0;
        buf_copy(dlg_file_name, BUF_PATH, full);
    }
    static const int modes[] = {14, 10, 114};
    // The picker runs a modal loop; the frame owns it.
    int chosen = dlg_choose_file(nullptr, modes[which], title, ok[0] ? ok : nullptr, 4);
    // idf_done has already run, so these exits fill value themselves and return IDF_VALUE.
    if (which == 2) {
        snprintf(call->value, 32, "%d", chosen);
        return IDF_VALUE;
    }
    if (chosen <= 0) {
        call->value[0] = 0;
        return IDF_VALUE;
    }
    buf_copy(call->value, BUF_LINE, dlg_file_folder);
    if (which == 0)
        buf_append(call->value, BUF_LINE, dlg_file_name);
    return IDF_VALUE;
}

// Compares a section line with a name: as written, and with every '~' read as ']' (the
// settings layer writes '[' and ']' in section names as '~').
static int fidf_section_is(const char *line, const char *name)
{
    // Room for a full line's name and the two brackets around it.
    char want[BUF_LINE + 4];
    snprintf(want, sizeof want, "[%s]", name);
    if (strcasecmp(line, want) == 0)
        return 1;
    char a[BUF_LINE + 4], b[BUF_LINE + 4];
    buf_copy(a, sizeof a, line);
    buf_copy(b, sizeof b, want);
    // Both sides are changed, so a line "[a~b]" matches the name "a]b", and a line "[a]b]" matches
    // the name "a~b".
    int tilde = strchr(a, '~') || strchr(b, '~');
    if (tilde) {
        for (char *p = a; *p; p++)
            if (*p == '~')
                *p = ']';
        for (char *p = b; *p; p++)
            if (*p == '~')
                *p = ']';
        if (strcasecmp(a, b) == 0)
            return 1;
    }
    // The name encoded as the settings layer writes it.
    snprintf(b, sizeof b, "[%s]", name);
    // Needed for '[': the name "a[b" becomes "[a~b]", which the comparison above cannot match. The
    // loop starts after the first bracket and stops before the last, so the outer pair stays.
    for (char *p = b + 1; p[1]; p++)
        if (*p == '[' || *p == ']')
            *p = '~';
    return strcasecmp(line, b) == 0;
}

// Reads the next line of at most a script line's length, CR and LF cut: 0 at the end.
static int fidf_read_line(FILE *f, char *out)
{
    int c, n = 0, any = 0;
    while ((c = fgetc(f)) != EOF) {
        // Tells a blank line, which returns 1 with empty text, from the end of the file. A last
        // line without a newline is still returned.
        any = 1;
        if (c == '\n')
            break;
        if (c == '\r' || c == 0)
            continue;
        // Characters beyond the limit are read but dropped, so the next call starts at the next
        // line and not in the middle of this one.
        if (n < BUF_LINE_CAP)
            out[n++] = (char)c;
    }
    out[n] = 0;
    return any;
}

// Reads the file once, front to back: the first loop stops at the wanted section, and the second
// goes on from there through its items.
int idf_ini(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    char path[BUF_PATH], full[BUF_PATH], section[BUF_LINE], item[BUF_LINE];
    fidf_path_arg(call, 0, path);
    buf_copy(section, BUF_LINE, idf_arg_text(call, 1));
    buf_copy(item, BUF_LINE, argc == 3 ? idf_arg_text(call, 2) : "");
    if (!path_full_file(path, full)) {
        return fidf_invalid_path(call);
    }
    // A section given as a whole number is taken as a position, even if a section of that name
    // exists. Negative numbers become 0.
    int sec_by_pos = num_is_integer(section);
    long long nsec = sec_by_pos ? idf_read_int(section) : 0;
    if (nsec < 0)
        nsec = 0;
    if (nsec > 9998)
        nsec = 9998;
    int counting = sec_by_pos && nsec == 0 && argc == 2;
    if (file_is_device(full))
        return idf_answer(call, counting ? "0" : "");
    size_t len = strlen(full);
    if (len >= 4 && strcasecmp(full + len - 4, ".ini") == 0)
        ini_write(nullptr, nullptr, nullptr, full);
    FILE *f = ini_os_fopen(full, "rb");
    if (!f)
        return idf_answer(call, counting ? "0" : "");
    // From here on each exit must free the line and close the file.
    char *line = (char *)malloc(BUF_LINE);
    if (!line) {
        fclose(f);
        idf_done(call);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    long long sections = 0, match = 0;
    char match_name[BUF_LINE];
    match_name[0] = 0;
    while (fidf_read_line(f, line)) {
        if (!ini_is_section_line(line))
            continue;
        sections++;
        // Position 0 never matches, as sections is at least 1 here, so the loop then counts the
        // whole file.
        if (sec_by_pos ? sections == nsec : fidf_section_is(line, section)) {
            match = sections;
            buf_copy(match_name, BUF_LINE, line + 1);
            // The last bracket ends the name, so "[a]b]" gives "a]b".
            char *close = strrchr(match_name, ']');
            if (close)
                *close = 0;
            break;
        }
    }
    // With two arguments a name answers its position, 0 if absent, and a position answers the
    // name, empty if there is none.
    if (argc == 2) {
        free(line);
        fclose(f);
        if (counting)
            return fidf_number(call, (unsigned long long)sections);
        if (!sec_by_pos)
            return fidf_number(call, (unsigned long long)match);
        return idf_answer(call, match ? match_name : "");
    }
    if (!match || (sec_by_pos && nsec == 0)) {
        free(line);
        fclose(f);
        return idf_answer(call, "");
    }
    int item_by_pos = num_is_integer(item);
    long long nitem = item_by_pos ? idf_read_int(item) : 0;
    if (nitem > 9998)
        nitem = 9998;
    char prefix[BUF_LINE + 2];
    // The '=' belongs to the prefix, so the item "ab" does not match a line "abc=1".
    snprintf(prefix, sizeof prefix, "%s=", item);
    size_t plen = strlen(prefix);
    long long items = 0;
    char found[BUF_LINE];
    found[0] = 0;
    int done = 0;
    while (!done && fidf_read_line(f, line)) {
        // The next section line ends the search, so items of later sections are not counted.
        if (ini_is_section_line(line))
            break;
        char *eq = strchr(line, '=');
        if (!eq)
            continue;
        // Lines without '=' take no position. For "a=1" and "b=2", item 2 answers "b" and item "b"
        // answers 2.
        items++;
        if (item_by_pos) {
            if (nitem >= 1 && items == nitem) {
                *eq = 0;
                buf_copy(found, BUF_LINE, line);
                done = 1;
            }
        } else if (strncasecmp(line, prefix, plen) == 0) {
            snprintf(found, sizeof found, "%lld", items);
            done = 1;
        }
    }
    free(line);
    fclose(f);
    // Position 0 or below never ends the loop early, so items is the full count of the section.
    if (item_by_pos && nitem <= 0)
        return fidf_number(call, (unsigned long long)items);
    return idf_answer(call, found);
}
