// /hload and /hsave: hash tables to and from text, binary and INI files.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "display/colour.h"
#include "extensions/binvar.h"
#include "extensions/htable.h"
#include "script/records.h"
#include "script/services.h"

enum {
    STR_HT_NO_TABLE_F = 2952,
    STR_HT_LOADED = 2959,
    STR_HT_SAVED = 2960,
    STR_HT_LOAD_FAILED = 2961,
    STR_HT_SAVE_FAILED = 2962,
};

// Longest lines of a text table file: a name line and a data line.
constexpr size_t HTF_NAME_LINE = 4149;
constexpr size_t HTF_DATA_LINE = 4199;
// Longest name of a binary record, and longest data kept as a text.
constexpr size_t HTF_NAME_MAX = 4150;
constexpr size_t HTF_TEXT_MAX = 4150;
constexpr size_t HTF_INI_NAMES = 32778;

// Ctrl+Z becomes a blank, trailing CR and LF go, any other CR or LF becomes a blank.
static size_t htf_clean(char *text, size_t n)
{
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        n--;
    for (size_t i = 0; i < n; i++)
        if (text[i] == 26 || text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    text[n] = 0;
    return n;
}

int htable_read_text(const unsigned char *bytes, size_t size, int data_only, HtableStore store, void *ctx)
{
    std::string name, line;
    int have_name = 0;
    long long number = 0;
    size_t at = 0;
    while (at < size) {
        const unsigned char *lf = (const unsigned char *)memchr(bytes + at, '\n', size - at);
        size_t end = lf ? (size_t)(lf - bytes) + 1 : size;
        size_t limit = !data_only && !have_name ? HTF_NAME_LINE : HTF_DATA_LINE;
        // A line over its limit is cut and the rest of it skipped, so names and data stay paired.
        size_t n = end - at < limit ? end - at : limit;
        line.assign((const char *)bytes + at, n);
        line.resize(htf_clean(&line[0], n));
        // A line is a text: it ends at a NUL.
        line.resize(strlen(line.c_str()));
        at = end;
        if (!data_only && !have_name) {
            name = line;
            have_name = 1;
            continue;
        }
        have_name = 0;
        char numbered[32];
        const char *item = name.c_str();
        if (data_only) {
            snprintf(numbered, sizeof numbered, "%lld", ++number);
            item = numbered;
        } else if (name.empty()) {
            continue;
        }
        if (!store(ctx, item, line.data(), line.size(), 1))
            return 2;
    }
    return 0;
}

static unsigned htf_u16(const unsigned char *p)
{
    return p[0] | (unsigned)p[1] << 8;
}

int htable_read_binary(const unsigned char *bytes, size_t size, int data_only, HtableStore store, void *ctx)
{
    size_t at = 0;
    long long number = 0;
    std::string name;
    while (at < size) {
        if (!data_only) {
            if (size - at < 2)
                return 0;
            size_t n = htf_u16(bytes + at);
            at += 2;
            if (n > HTF_NAME_MAX)
                return 1;
            if (size - at < n)
                return 0;
            name.assign((const char *)bytes + at, n);
            // A name stops at a NUL, as any text does.
            name.resize(strlen(name.c_str()));
            at += n;
        }
        if (size - at < 2)
            return 0;
        size_t n = htf_u16(bytes + at);
        at += 2;
        if (size - at < n)
            return 0;
        const unsigned char *data = bytes + at;
        at += n;
        char numbered[32];
        const char *item = name.c_str();
        if (data_only) {
            snprintf(numbered, sizeof numbered, "%lld", ++number);
            item = numbered;
        } else if (name.empty()) {
            continue;
        }
        // Data holding a NUL stays binary whatever its length, so that a save and a load keep it.
        int text = n <= HTF_TEXT_MAX && !memchr(data, 0, n);
        if (!store(ctx, item, data, n, text))
            return 2;
    }
    return 0;
}

struct HtfLoad {
    ScriptHashTable *table;
};

static int htf_store(void *ctx, const char *name, const void *data, size_t length, int text)
{
    ScriptHashTable *t = ((HtfLoad *)ctx)->table;
    if (!htable_store(t, name, data, length, text))
        return 0;
    char key[BUF_LINE];
    snprintf(key, sizeof key, "%s %s", t->name, name);
    htable_timed_items(key, 2);
    return 1;
}

static int htf_message(int id, const char *command, const char *table, const char *path)
{
    char format[BUF_LINE], text[BUF_LINE], rel[BUF_PATH];
    buf_copy(rel, path);
    res_string(id, format);
    snprintf(text, sizeof text, format, command, table, path_make_relative(rel));
    return script_report_command_error(nullptr, text, nullptr, 6);
}

static void htf_show(HWND window, int id, const char *table, const char *path)
{
    char format[BUF_LINE], text[BUF_LINE], rel[BUF_PATH];
    buf_copy(rel, path);
    res_string(id, format);
    snprintf(text, sizeof text, format, table, path_make_relative(rel));
    script_print(window, text, colour_ref(COLOUR_NORMAL));
}

struct HtfArgs {
    int s, b, n, i, a, u;
    ScriptHashTable *table;
    char path[BUF_PATH];
    char section[BUF_LINE];
};

// Switches, table, file name and section. 1 ready; else the command's result (0).
static int htf_args(CommandContext *cmd, const char *cname, HtfArgs *out)
{
    char **w = cmd->words;
    *out = HtfArgs{};
    int i = 1;
    if (w[i] && w[i][0] == '-') {
        for (const char *p = w[i] + 1; *p; p++) {
            switch (tolower((unsigned char)*p)) {
            case 's': out->s = 1; break;
            case 'b': out->b = 1; break;
            case 'n': out->n = 1; break;
            case 'i': out->i = 1; break;
            case 'a': out->a = 1; break;
            case 'u': out->u = 1; break;
            }
        }
        i++;
    }
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, cname, nullptr, 0);
    char name[BUF_NAME];
    snprintf(name, sizeof name, "%.256s", w[i]);
    out->table = htable_find(name);
    if (!out->table) {
        char format[BUF_LINE], text[BUF_LINE];
        res_string(STR_HT_NO_TABLE_F, format);
        snprintf(text, sizeof text, format, cname, name);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    char file[BUF_PATH];
    int last = script_get_quoted_param(w, i + 1, file, BUF_PATH_CAP, 0);
    if (last < 0 || !path_full_file(file, out->path))
        return script_report_command_error(nullptr, cname, nullptr, 3);
    buf_copy(out->section, BUF_LINE, w[last + 1] ? w[last + 1] : "hashtable");
    return 1;
}

static int htf_read_file(const char *path, std::vector<unsigned char> *bytes)
{
    FILE *f = binvar_os_open(path, "rb");
    if (!f)
        return 0;
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes->insert(bytes->end(), chunk, chunk + got);
    int ok = !ferror(f);
    fclose(f);
    return ok ? 1 : -1;
}

int cmd_hload(CommandContext *cmd)
{
    HtfArgs a;
    if (htf_args(cmd, "hload", &a) != 1)
        return 0;
    HtfLoad load{a.table};
    int result = 0;
    if (a.i) {
        std::vector<char> names(HTF_INI_NAMES + 2);
        ini_read(a.section, nullptr, "", names.data(), (int)HTF_INI_NAMES, a.path);
        char value[BUF_LINE];
        long long number = 0;
        for (const char *k = names.data(); *k; k += strlen(k) + 1) {
            ini_read(a.section, k, "", value, BUF_LINE_CAP + 1, a.path);
            char item[BUF_PATH];
            if (a.n)
                snprintf(item, sizeof item, "%lld", ++number);
            else
                snprintf(item, sizeof item, "%.1024s", k);
            if (!htf_store(&load, item, value, strlen(value), 1))
                return script_report_command_error(nullptr, "hload", nullptr, 2);
        }
    } else {
        if (file_is_device(a.path))
            return script_report_command_error(nullptr, "hload", a.path, 4);
        std::vector<unsigned char> bytes;
        int read = htf_read_file(a.path, &bytes);
        if (read == 0)
            return script_report_command_error(nullptr, "hload", a.path, 4);
        result = a.b ? htable_read_binary(bytes.data(), bytes.size(), a.n, htf_store, &load)
                     : htable_read_text(bytes.data(), bytes.size(), a.n, htf_store, &load);
        if (read < 0 && result == 0)
            result = 3;
    }
    if (result != 0)
        return htf_message(STR_HT_LOAD_FAILED, "hload", a.table->name, a.path);
    if (a.s && cmd->show)
        htf_show(cmd->window, STR_HT_LOADED, a.table->name, a.path);
    return 1;
}

// A line of a text or INI file: the text up to its first NUL, at most 4,150 bytes, cleaned.
static size_t htf_line(char *out, const char *text)
{
    size_t n = strnlen(text, HTF_TEXT_MAX);
    memcpy(out, text, n);
    return htf_clean(out, n);
}

static int htf_put_u16(FILE *f, size_t n)
{
    unsigned char b[2] = {(unsigned char)(n & 0xFF), (unsigned char)(n >> 8)};
    return fwrite(b, 1, 2, f) == 2;
}

// Items with a timed node are left out unless -u.
static int htf_saved(const HtfArgs &a, HashItem *it)
{
    if (a.u || !htable_timed_list)
        return 1;
    char key[BUF_LINE];
    snprintf(key, sizeof key, "%s %s", a.table->name, it->key);
    return !htable_timed_items(key, 3);
}

static size_t htf_length(const HashItem *it)
{
    return it->length < 0 ? strlen((const char *)it->data) : (size_t)it->length;
}

int cmd_hsave(CommandContext *cmd)
{
    HtfArgs a;
    if (htf_args(cmd, "hsave", &a) != 1)
        return 0;
    ScriptHashTable *t = a.table;
    if (file_is_device(a.path))
        return script_report_command_error(nullptr, "hsave", a.path, 4);
    // A length that does not fit its 16-bit field fails the save before the file is touched;
    // it is never wrapped.
    if (a.b && !a.i)
        for (uint32_t b = 0; b < t->table.count; b++)
            for (HashItem *it = t->table.buckets[b]; it; it = it->next)
                if (htf_saved(a, it) && htf_length(it) > 0xFFFF)
                    return htf_message(STR_HT_SAVE_FAILED, "hsave", t->name, a.path);
    // The file is written whole through a temporary file (or appended to and cut back), so a
    // failed save keeps the previous one.
    FileSave save;
    FILE *f = nullptr;
    int ok = 1;
    if (a.i) {
        // The settings layer keeps what it could not write for a later flush; every item goes
        // in, so that what reaches the disk is never a part of the table.
        ok = ini_write(a.section, nullptr, nullptr, a.path);
    } else {
        f = file_save_open(&save, a.path, a.a);
        if (!f)
            return script_report_command_error(nullptr, "hsave", a.path, 4);
        setvbuf(f, nullptr, _IOFBF, 1 << 16);
    }
    long long number = 0;
    char name[BUF_LINE], data[BUF_LINE];
    for (uint32_t b = 0; (ok || a.i) && b < t->table.count; b++) {
        for (HashItem *it = t->table.buckets[b]; (ok || a.i) && it; it = it->next) {
            if (!htf_saved(a, it))
                continue;
            if (a.i) {
                if (a.n)
                    snprintf(name, sizeof name, "n%lld", number++);
                else
                    htf_line(name, it->key);
                htf_line(data, (const char *)it->data);
                if (!ini_write(a.section, name, data, a.path))
                    ok = 0;
            } else if (a.b) {
                size_t length = htf_length(it);
                size_t nlen = strlen(it->key);
                if (!a.n)
                    ok = htf_put_u16(f, nlen) && fwrite(it->key, 1, nlen, f) == nlen;
                ok = ok && htf_put_u16(f, length) && fwrite(it->data, 1, length, f) == length;
            } else {
                if (!a.n) {
                    size_t n = htf_line(name, it->key);
                    name[n] = '\n';
                    ok = fwrite(name, 1, n + 1, f) == n + 1;
                }
                size_t n = htf_line(data, (const char *)it->data);
                data[n] = '\n';
                ok = ok && fwrite(data, 1, n + 1, f) == n + 1;
            }
        }
    }
    if (f && !file_save_close(&save, ok))
        ok = 0;
    if (a.i && !ini_flush(a.path))
        ok = 0;
    if (!ok)
        return htf_message(STR_HT_SAVE_FAILED, "hsave", t->name, a.path);
    if (a.s && cmd->show)
        htf_show(cmd->window, STR_HT_SAVED, t->name, a.path);
    return 1;
}
