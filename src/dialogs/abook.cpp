// The address-book file. Sections are named by nick, compared without case; keys may come
// in any order and case, and any key that begins with "note" is a notes line. Saving builds
// the whole new file (the old sections without the nick's, then the nick's at the end) in a
// temporary file beside the old one, which replaces it in one step: a save that fails half
// way leaves the book as it was.
#include "dialogs/abook.h"

#include <cstring>
#include <string>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "dialogs/services.h"

char abook_picture_start[BUF_PATH];
char abook_picture_type[8] = "bmp";
int (*abook_save_finish)(FileSave *save, int ok) = file_save_close;
FILE *(*abook_open_book)(const char *path, const char *mode) = ini_os_fopen;

namespace {

// The book's text, read whole (it is read afresh for every listing and lookup), and the
// place of the next line. Lines are found by their lengths: a NUL is a byte of its line like
// any other, and a line of any length is one line.
struct AbookText {
    std::string data;
    size_t at = 0;
};

// Reads the rest of the file: false on a read error.
bool abook_read_all(FILE *fp, AbookText *book)
{
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, fp)) > 0)
        book->data.append(block, n);
    return !std::ferror(fp);
}

// The next line as the file holds it, without its LF or CR LF: false at the end.
bool abook_raw_line(AbookText *book, std::string *line)
{
    if (book->at >= book->data.size())
        return false;
    size_t end = book->data.find('\n', book->at);
    if (end == std::string::npos)
        end = book->data.size();
    size_t stop = end;
    if (stop > book->at && book->data[stop - 1] == '\r')
        stop--;
    line->assign(book->data, book->at, stop - book->at);
    book->at = end + 1;
    return true;
}

// The next line as the entries are read: CRs dropped, cut to 4150 characters (a NUL ends its
// text there). 0 at the end of the file.
int abook_next_line(AbookText *book, char (&line)[BUF_LINE], std::string *raw)
{
    if (!abook_raw_line(book, raw))
        return 0;
    size_t n = 0;
    for (char c : *raw) {
        if (n == (size_t)BUF_LINE_CAP)
            break;
        if (c != '\r')
            line[n++] = c;
    }
    line[n] = 0;
    return 1;
}

// A line that holds nothing but line-end characters.
bool abook_blank(const std::string &raw)
{
    return raw.find_first_not_of('\r') == std::string::npos;
}

// The section name of a line (leading blanks skipped) into name, or 0 for no section line.
int abook_section_name(const char *line, char *name, int size)
{
    while (*line == ' ')
        line++;
    if (!ini_is_section_line(line))
        return 0;
    const char *close = std::strrchr(line, ']');
    int n = (int)(close - line - 1);
    if (n > buf_capacity_known(size))
        n = buf_capacity_known(size);
    std::memcpy(name, line + 1, (size_t)n);
    name[n] = 0;
    return 1;
}

int abook_key_tag(const char *key, size_t n)
{
    static const struct {
        const char *name;
        int tag;
    } keys[] = {{"name", ABOOK_NAME},
                {"email", ABOOK_EMAIL},
                {"website", ABOOK_WEBSITE},
                {"ipaddr", ABOOK_IPADDR},
                {"picture", ABOOK_PICTURE}};
    if (n >= 4 && text_equal_nocase_n(key, "note", 4))
        return ABOOK_NOTE;
    for (const auto &k : keys)
        if (std::strlen(k.name) == n && text_equal_nocase_n(key, k.name, n))
            return k.tag;
    return -1;
}

// The book's text read whole: 1, 0 when there is no book (yet), -1 when there is one that cannot
// be opened or read.
int abook_load(AbookText *book)
{
    if (!settings_addrbk_file[0])
        return 0;
    FILE *fp = abook_open_book(settings_addrbk_file, "rb");
    if (!fp)
        return fsys_kind(settings_addrbk_file) ? -1 : 0;
    const bool ok = abook_read_all(fp, book);
    std::fclose(fp);
    return ok ? 1 : -1;
}

// The book's text: false when there is none or it cannot be read.
bool abook_open_read(AbookText *book)
{
    return abook_load(book) == 1;
}

// The folder of the first stored picture that names a folder, for the picker.
void abook_find_picture_start(AbookText *book)
{
    char line[BUF_LINE], name[BUF_NAME];
    std::string raw;
    while (abook_next_line(book, line, &raw)) {
        const char *p = line;
        while (*p == ' ')
            p++;
        if (abook_section_name(p, name, sizeof name))
            continue;
        const char *eq = std::strchr(p, '=');
        if (!eq || abook_key_tag(p, (size_t)(eq - p)) != ABOOK_PICTURE)
            continue;
        const char *value = eq + 1;
        while (*value == ' ')
            value++;
        if (!*value || !std::strchr(value, '\\'))
            continue;
        char path[BUF_PATH];
        buf_copy(path, value);
        path_make_absolute(path);
        abook_picture_start[0] = 0;
        if (file_exists(path, 1)) {
            buf_copy(abook_picture_start, path);
            if (char *slash = std::strrchr(abook_picture_start, '\\'))
                slash[1] = 0;
            abook_note_picture_type(path);
        }
        return;
    }
}

// The old file without the nick's section, runs of empty lines made one and none at the end.
// Every other line is copied as it stands, whatever its length or bytes. False when there is a
// book that cannot be read: what would be written in its place would lose its other entries.
bool abook_rest_of_file(const char *nick, std::string *out)
{
    out->clear();
    AbookText book;
    if (abook_load(&book) < 0)
        return false;
    char line[BUF_LINE], name[BUF_NAME];
    std::string raw;
    bool skipping = false, blank = false;
    while (abook_next_line(&book, line, &raw)) {
        if (abook_section_name(line, name, sizeof name))
            skipping = text_equal_nocase(name, nick) != 0;
        if (skipping)
            continue;
        if (abook_blank(raw)) {
            blank = true;
            continue;
        }
        if (blank && !out->empty())
            *out += "\r\n";
        blank = false;
        *out += raw;
        *out += "\r\n";
    }
    return true;
}

void abook_put(std::string &out, const char *key, const char *value)
{
    if (!value || !*value)
        return;
    out += key;
    out += '=';
    out += value;
    out += "\r\n";
}

// The entry's section as it is written: its header and keys, each line ended by CR LF.
void abook_section_text(const AbookEntry *entry, std::string *data)
{
    *data += "[";
    *data += entry->nick;
    *data += "]\r\n";
    abook_put(*data, "name", entry->name);
    abook_put(*data, "email", entry->email);
    abook_put(*data, "website", entry->website);
    abook_put(*data, "ipaddr", entry->ipaddr);
    if (entry->picture[0]) {
        char path[BUF_PATH];
        buf_copy(path, entry->picture);
        abook_put(*data, "picture", path_make_relative(path));
    }
    // One key per line of the notes; an empty last line is not written, empty lines before
    // it keep their numbers.
    const char *p = entry->notes ? entry->notes : "";
    for (int i = 1; *p; i++) {
        const char *end = std::strchr(p, '\n');
        std::string text(p, end ? (size_t)(end - p) : std::strlen(p));
        size_t cr = text.find('\r');
        if (cr != std::string::npos)
            text.resize(cr);
        if (text.size() > (size_t)BUF_LINE_CAP)
            text.resize(BUF_LINE_CAP);
        if (!end && text.empty())
            break;
        *data += "note" + std::to_string(i) + "=" + text + "\r\n";
        if (!end)
            break;
        p = end + 1;
    }
}

}  // namespace

void abook_note_picture_type(const char *path)
{
    const char *dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot)
        return;
    if (text_equal_nocase(dot, ".png"))
        buf_copy(abook_picture_type, "png");
    else if (text_equal_nocase(dot, ".jpg") || text_equal_nocase(dot, ".jpeg"))
        buf_copy(abook_picture_type, "jpg");
    else if (text_equal_nocase(dot, ".gif"))
        buf_copy(abook_picture_type, "gif");
    else if (text_equal_nocase(dot, ".bmp"))
        buf_copy(abook_picture_type, "bmp");
}

TextLine *abook_read_file(const char *nick, int mode)
{
    if (mode == 1 && (!nick || !*nick))
        return nullptr;
    AbookText book;
    if (!abook_open_read(&book))
        return nullptr;
    if (mode == 2) {
        abook_find_picture_start(&book);
        return nullptr;
    }
    TextLine *list = nullptr;
    bool inside = false, failed = false;
    char line[BUF_LINE], name[BUF_NAME];
    std::string raw;
    while (!failed && abook_next_line(&book, line, &raw)) {
        if (abook_section_name(line, name, sizeof name)) {
            if (mode == 0) {
                if (name[0] && !(list = list_append(list, (const char *)name, 0)))
                    failed = true;
                continue;
            }
            if (inside)
                break;
            if (text_equal_nocase(name, nick)) {
                inside = true;
                failed = !(list = list_append(list, (const char *)name, 0));
            }
            continue;
        }
        if (!inside)
            continue;
        char *p = line;
        while (*p == ' ')
            p++;
        char *eq = std::strchr(p, '=');
        if (!eq)
            continue;
        int tag = abook_key_tag(p, (size_t)(eq - p));
        if (tag < 0)
            continue;
        char *value = eq + 1;
        if (tag == ABOOK_PICTURE) {
            char path[BUF_PATH];
            buf_copy(path, value);
            path_make_absolute(path);
            if (!file_exists(path, 1))
                continue;
            failed = !list_append(list, (const char *)path, tag);
        } else {
            failed = !list_append(list, (const char *)value, tag);
        }
    }
    if (failed)
        list_free(&list);
    return list;
}

TextLine *abook_find_tag(TextLine *list, int tag, char *out, int size)
{
    for (TextLine *t = list; t; t = t->next)
        if (t->tag == tag) {
            if (out)
                buf_copy(out, size, t->text);
            return t;
        }
    if (out)
        out[0] = 0;
    return nullptr;
}

int abook_write_entry(const AbookEntry *entry)
{
    if (!entry || !entry->nick[0] || !settings_addrbk_file[0]) {
        sound_error_beep(0);
        return 0;
    }
    std::string data;
    if (!abook_rest_of_file(entry->nick, &data))
        return -1;
    data += "\r\n";
    abook_section_text(entry, &data);
    FileSave save;
    FILE *fp = file_save_open(&save, settings_addrbk_file, 0);
    int ok = fp && std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    if (!fp || !abook_save_finish(&save, ok)) {
        sound_error_beep(0);
        return 0;
    }
    return 1;
}

int abook_entry_is_stored(const AbookEntry *entry)
{
    if (!entry || !entry->nick[0])
        return 0;
    AbookText book;
    if (!abook_open_read(&book))
        return 0;
    // Every section of the nick, its lines as they stand: a second section of the same nick
    // differs from one written anew, and so does a line the entry holds only in part.
    std::string stored, raw;
    char line[BUF_LINE], name[BUF_NAME];
    bool inside = false;
    while (abook_next_line(&book, line, &raw)) {
        if (abook_section_name(line, name, sizeof name))
            inside = text_equal_nocase(name, entry->nick) != 0;
        if (inside && !abook_blank(raw)) {
            stored += raw;
            stored += "\r\n";
        }
    }
    std::string wanted;
    abook_section_text(entry, &wanted);
    return stored == wanted;
}

int abook_remove_entry(const char *nick)
{
    if (!nick || !*nick)
        return 0;
    // No book, nothing to take out; anything else of its name is read first.
    if (!fsys_kind(settings_addrbk_file))
        return 1;
    std::string data;
    if (!abook_rest_of_file(nick, &data))
        return -1;
    FileSave save;
    FILE *fp = file_save_open(&save, settings_addrbk_file, 0);
    int ok = fp && std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    return fp && abook_save_finish(&save, ok);
}
