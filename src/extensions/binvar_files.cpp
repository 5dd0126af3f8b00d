// /bread, /bwrite and /btrunc: binary variables to and from files at byte offsets.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/resstr.h"
#include "core/text.h"
#include "extensions/binvar.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

enum {
    STR_BREAD_ACCESS = 4701,
    STR_BREAD_READ = 4702,
    STR_BWRITE_ACCESS = 4703,
    STR_BTRUNC_FAILED = 4704,
};

// Room the truncation guard leaves on the system drive.
constexpr int64_t BTRUNC_RESERVE = 10240000;

static int bfile_error(const char *name, int code, const char *file = nullptr)
{
    return script_report_command_error(nullptr, name, file, code);
}

// The prepared message of a failed file step, reported as the command's whole error.
static int bfile_message(int id, const char *file)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, file);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// The switch word (skipped) and the file name: the index after the name, 0 when it is not
// a file name (the full path is then empty), -1 when there is no name at all.
static int bfile_take_path(char **w, char *path, int *text_mode)
{
    int i = 1;
    if (text_mode)
        *text_mode = 0;
    if (w[i] && w[i][0] == '-') {
        if (text_mode && (strchr(w[i], 't') || strchr(w[i], 'T')))
            *text_mode = 1;
        i++;
    }
    if (!w[i])
        return -1;
    char name[BUF_PATH];
    int last = script_get_quoted_param(w, i, name, BUF_PATH_CAP, 0);
    if (last < 0 || !path_full_file(name, path))
        return 0;
    return last + 1;
}

int cmd_bread(CommandContext *cmd)
{
    char **w = cmd->words;
    char path[BUF_PATH];
    int text_mode;
    int i = bfile_take_path(w, path, &text_mode);
    if (i < 0)
        return bfile_error("bread", 0);
    if (i == 0)
        return bfile_error("bread", 3);
    if (!w[i] || !w[i + 1] || !w[i + 2])
        return bfile_error("bread", 0);
    int64_t start = strtoll(w[i], nullptr, 10);
    int64_t count = strtoll(w[i + 1], nullptr, 10);
    const char *name = w[i + 2];
    if (count <= 0 || count > INT32_MAX - 4096 || !binvar_valid_name(name))
        return bfile_error("bread", 3);
    if (file_is_device(path))
        return bfile_error("bread", 4, path);
    FILE *f = binvar_os_open(path, "rb");
    if (!f)
        return bfile_error("bread", 4, path);
    if (start < 0 || !binvar_os_seek(f, start, SEEK_SET)) {
        fclose(f);
        return bfile_message(STR_BREAD_ACCESS, path);
    }
    TextLine *var = binvar_create(name, (int)count, cmd->invocation);
    if (!var) {
        fclose(f);
        return bfile_error("bread", 2);
    }
    size_t got = fread(binvar_data(var), 1, (size_t)count, f);
    int failed = ferror(f);
    // Every path closes the file: a failed read leaves nothing open behind it.
    fclose(f);
    binvar_length(var) = (intptr_t)got;
    binvar_data(var)[got] = 0;
    if (text_mode) {
        char *d = binvar_data(var);
        if (char *lf = (char *)memchr(d, '\n', got))
            *lf = 0;
        if (char *cr = strchr(d, '\r'))
            *cr = 0;
        binvar_length(var) = (intptr_t)strlen(d);
    }
    if (failed)
        return bfile_message(STR_BREAD_READ, path);
    return 1;
}

int cmd_bwrite(CommandContext *cmd)
{
    char **w = cmd->words;
    char path[BUF_PATH];
    int i = bfile_take_path(w, path, nullptr);
    if (i < 0)
        return bfile_error("bwrite", 0);
    if (i == 0)
        return bfile_error("bwrite", 3);
    if (!w[i] || !w[i + 1])
        return bfile_error("bwrite", 0);
    int64_t start = strtoll(w[i], nullptr, 10);
    i++;
    int64_t count = -1;
    if (strcmp(w[i], "-1") == 0) {
        i++;
    } else if (isdigit((unsigned char)w[i][0])) {
        count = strtoll(w[i], nullptr, 10);
        if (count < 1)
            return 1;
        i++;
    }
    if (!w[i])
        return bfile_error("bwrite", 0);
    const char *data;
    int64_t length;
    char work[BUF_LINE];
    if (w[i][0] == '&') {
        TextLine *var = binvar_find(w[i], work);
        if (!var)
            return bfile_error("bwrite", 3);
        data = binvar_data(var);
        length = binvar_length(var);
    } else if (w[i][0] == '%') {
        if (!var_get(w[i], cmd->buf1, cmd->locals))
            return bfile_error("bwrite", 3);
        data = cmd->buf1;
        length = (int64_t)strlen(cmd->buf1);
    } else {
        cmd->buf1[0] = 0;
        script_join_words(i, cmd->buf1, w);
        data = cmd->buf1;
        length = (int64_t)strlen(cmd->buf1);
    }
    if (count < 0 || length < count)
        count = length;
    if (file_is_device(path))
        return bfile_error("bwrite", 4, path);
    FILE *f = binvar_os_open(path, "r+b");
    const int created = !f;
    if (!f)
        f = binvar_os_open(path, "w+b");
    if (!f)
        return bfile_error("bwrite", 4, path);
    if (count < 1) {
        fclose(f);
        return 1;
    }
    // Unbuffered: nothing of a failed write is left to reach the file after it is put back.
    setvbuf(f, nullptr, _IONBF, 0);
    // The bytes the write covers and the old length are kept: a write that fails half-way
    // (a full disk) puts them back, so the file is left as it was.
    int64_t old_size = 0;
    int ok = binvar_os_seek(f, 0, SEEK_END) && binvar_os_tell(f, &old_size);
    const int64_t at = start < 0 ? old_size : start;
    std::string before;
    if (ok && at < old_size) {
        before.resize((size_t)(count < old_size - at ? count : old_size - at));
        ok = binvar_os_seek(f, at, SEEK_SET) && fread(&before[0], 1, before.size(), f) == before.size();
    }
    if (ok)
        ok = binvar_os_seek(f, at, SEEK_SET) && fwrite(data, 1, (size_t)count, f) == (size_t)count && fflush(f) == 0;
    if (!ok) {
        clearerr(f);
        if (!before.empty() && binvar_os_seek(f, at, SEEK_SET))
            fwrite(before.data(), 1, before.size(), f);
        binvar_os_set_length(f, old_size);
    }
    if (fclose(f) != 0)
        ok = 0;
    if (!ok && created)
        fsys_remove(path);
    return ok ? 1 : bfile_message(STR_BWRITE_ACCESS, path);
}

int cmd_btrunc(CommandContext *cmd)
{
    char **w = cmd->words;
    char path[BUF_PATH];
    int i = bfile_take_path(w, path, nullptr);
    if (i < 0)
        return bfile_error("btrunc", 0);
    if (i == 0)
        return bfile_error("btrunc", 3);
    if (!w[i])
        return bfile_error("btrunc", 0);
    // Digits past the 64-bit range saturate: such a length is refused below like any huge one.
    int64_t length = strtoll(w[i], nullptr, 10);
    if (length < 0)
        return bfile_error("btrunc", 3);
    char drive[8];
    binvar_os_system_drive(drive, sizeof drive);
    if (drive[0] && strncasecmp(path, drive, strlen(drive)) == 0) {
        char root[8];
        snprintf(root, sizeof root, "%s\\", drive);
        if (disk_space(root, 1)) {
            uint32_t lo = 0, hi = 0;
            uint64_t size = file_size64(path, &lo, &hi) ? ((uint64_t)hi << 32 | lo) : 0;
            int64_t limit = (int64_t)(disk_space(root, 0) + size) - BTRUNC_RESERVE;
            if (length >= limit)
                return bfile_message(STR_BTRUNC_FAILED, path);
        }
    }
    if (file_is_device(path))
        return bfile_error("btrunc", 4, path);
    FILE *f = binvar_os_open(path, "r+b");
    if (!f)
        f = binvar_os_open(path, "w+b");
    if (!f)
        return bfile_error("btrunc", 4, path);
    int ok = binvar_os_set_length(f, length);
    fclose(f);
    return ok ? 1 : bfile_message(STR_BTRUNC_FAILED, path);
}
