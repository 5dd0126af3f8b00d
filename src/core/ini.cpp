#include "core/ini.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "core/hooks.h"
#include "core/sysutil.h"
#include "core/text.h"

namespace {

int lower_char(char c) { return std::tolower((unsigned char)c); }

int compare_nocase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        int d = lower_char(a[i]) - lower_char(b[i]);
        if (d || !a[i])
            return d;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// Sanitising

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim_blanks(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a]))
        a++;
    while (b > a && is_blank(s[b - 1]))
        b--;
    return s.substr(a, b - a);
}

std::string lower(const std::string &s)
{
    std::string r = s;
    for (char &c : r)
        c = (char)std::tolower((unsigned char)c);
    return r;
}

// Section and key names: codes removed, then the characters that could start a section,
// end a line or (in keys) split key from value become '~'. Blanks at the ends are trimmed
// because the reader trims them too.
std::string sanitize_name(const char *text, bool is_key)
{
    static char buf[BUF_LINE];
    buf_copy(buf, text);
    text_strip_codes(buf, 15);
    for (char *p = buf; *p; p++) {
        if (*p == '[' || *p == ']' || *p == '\r' || *p == '\n' || (is_key && *p == '='))
            *p = '~';
    }
    return trim_blanks(buf);
}

// Values: codes removed, CR and LF become '~'. Returns false when nothing is left.
bool sanitize_value(const char *text, std::string *out)
{
    static char buf[BUF_LINE];
    buf_copy(buf, text);
    text_strip_codes(buf, 15);
    if (!buf[0])
        return false;
    for (char *p = buf; *p; p++) {
        if (*p == '\r' || *p == '\n')
            *p = '~';
    }
    *out = trim_blanks(buf);
    return true;
}

// ---------------------------------------------------------------------------------------
// The cached copy of one file

struct Entry {
    std::string raw;    // the line as it stands in the file (without line end)
    std::string key;    // key lines only
    std::string value;  // key lines only, blanks trimmed
    bool is_key = false;
    bool dead = false;
};

struct Section {
    std::string name;  // trimmed; empty for the lines before the first header
    std::string lname;
    bool has_header = false;
    std::string header_raw;
    std::vector<Entry> lines;
    int trailing_blanks = 0;  // blank lines after the last line, kept apart so keys go before them
    bool dead = false;
    std::unordered_map<std::string, size_t> keys;  // lower-case key -> first live entry
};

enum OpKind { OP_SET, OP_DELETE_KEY, OP_DELETE_SECTION };

struct Op {
    OpKind kind;
    std::string section;
    std::string key;
    std::string value;
};

struct CachedFile {
    std::string path;
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> index;  // lower-case name -> first live section
    IniFileState state{};
    bool dirty = false;
    bool failed = false;      // the last flush could not write the changes
    bool reported = false;    // that failure has been shown to the user
    std::vector<Op> pending;  // writes not yet on disk, replayed over an outside change
    unsigned long long last_use = 0;
};

bool same_state(const IniFileState &a, const IniFileState &b)
{
    return a.exists == b.exists && a.size == b.size && a.mtime == b.mtime;
}

void split_trailing_blanks(Section &s)
{
    while (!s.lines.empty() && !s.lines.back().is_key && trim_blanks(s.lines.back().raw).empty()) {
        s.lines.pop_back();
        s.trailing_blanks++;
    }
}

void rebuild_index(CachedFile &f)
{
    f.index.clear();
    for (size_t i = 0; i < f.sections.size(); i++) {
        Section &s = f.sections[i];
        if (s.dead || !s.has_header)
            continue;
        f.index.emplace(s.lname, i);
    }
}

void parse(CachedFile &f, const std::string &data)
{
    f.sections.clear();
    f.sections.emplace_back();  // lines before the first header
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = trim_blanks(line);
        if (!t.empty() && t[0] == '[') {
            split_trailing_blanks(f.sections.back());
            Section s;
            size_t close = t.find(']');
            s.name = trim_blanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            s.lname = lower(s.name);
            s.has_header = true;
            s.header_raw = line;
            f.sections.push_back(std::move(s));
            continue;
        }
        Section &cur = f.sections.back();
        Entry e;
        e.raw = line;
        size_t eq = t.find('=');
        if (cur.has_header && eq != std::string::npos) {
            std::string key = trim_blanks(t.substr(0, eq));
            if (!key.empty()) {
                e.is_key = true;
                e.key = key;
                e.value = trim_blanks(t.substr(eq + 1));
                cur.keys.emplace(lower(key), cur.lines.size());
            }
        }
        cur.lines.push_back(std::move(e));
    }
    split_trailing_blanks(f.sections.back());
    rebuild_index(f);
}

std::string serialize(const CachedFile &f)
{
    std::string out;
    for (const Section &s : f.sections) {
        if (s.dead)
            continue;
        if (s.has_header)
            out += s.header_raw + "\r\n";
        for (const Entry &e : s.lines) {
            if (e.dead)
                continue;
            out += e.raw + "\r\n";
        }
        for (int i = 0; i < s.trailing_blanks; i++)
            out += "\r\n";
    }
    return out;
}

Section *find_section(CachedFile &f, const std::string &lname)
{
    auto it = f.index.find(lname);
    return it == f.index.end() ? nullptr : &f.sections[it->second];
}

const Entry *find_entry(CachedFile &f, const std::string &section, const std::string &key)
{
    Section *s = find_section(f, lower(section));
    if (!s)
        return nullptr;
    auto it = s->keys.find(lower(key));
    return it == s->keys.end() ? nullptr : &s->lines[it->second];
}

bool file_has_content(const CachedFile &f)
{
    for (const Section &s : f.sections) {
        if (s.dead)
            continue;
        if (s.has_header || s.trailing_blanks)
            return true;
        for (const Entry &e : s.lines)
            if (!e.dead)
                return true;
    }
    return false;
}

void apply(CachedFile &f, const Op &op)
{
    std::string ls = lower(op.section);
    if (op.kind == OP_DELETE_SECTION) {
        for (Section &s : f.sections)
            if (s.has_header && !s.dead && s.lname == ls)
                s.dead = true;
        f.index.erase(ls);
        return;
    }
    std::string lk = lower(op.key);
    if (op.kind == OP_DELETE_KEY) {
        // Every copy of the key goes, so that no duplicate shows through afterwards.
        for (Section &s : f.sections) {
            if (!s.has_header || s.dead || s.lname != ls)
                continue;
            for (Entry &e : s.lines)
                if (e.is_key && !e.dead && lower(e.key) == lk)
                    e.dead = true;
            s.keys.erase(lk);
        }
        return;
    }
    Section *s = find_section(f, ls);
    if (!s) {
        // A new section goes at the end, one blank line after what is there.
        bool content = file_has_content(f);
        for (size_t i = f.sections.size(); i-- > 0;) {
            Section &last = f.sections[i];
            if (last.dead)
                continue;
            if (content && last.trailing_blanks == 0)
                last.trailing_blanks = 1;
            break;
        }
        Section ns;
        ns.name = op.section;
        ns.lname = ls;
        ns.has_header = true;
        ns.header_raw = "[" + op.section + "]";
        f.sections.push_back(std::move(ns));
        f.index[ls] = f.sections.size() - 1;
        s = &f.sections.back();
    }
    auto it = s->keys.find(lk);
    if (it != s->keys.end()) {
        Entry &e = s->lines[it->second];
        e.value = op.value;
        e.raw = e.key + "=" + op.value;
        return;
    }
    Entry e;
    e.is_key = true;
    e.key = op.key;
    e.value = op.value;
    e.raw = op.key + "=" + op.value;
    s->keys[lk] = s->lines.size();
    s->lines.push_back(std::move(e));
}

// ---------------------------------------------------------------------------------------
// Reading and writing whole files

bool read_file(const std::string &path, std::string *data)
{
    data->clear();
    FILE *fp = ini_os_fopen(path.c_str(), "rb");
    if (!fp)
        return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        data->append(chunk, n);
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    return ok;
}

// Writes data to a temporary file beside path and swaps it in: true when path now holds it.
bool replace_file_contents(const std::string &path, const std::string &data)
{
    FileSave save;
    FILE *fp = file_save_open(&save, path.c_str(), 0);
    if (!fp)
        return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    return file_save_close(&save, ok) != 0;
}

// ---------------------------------------------------------------------------------------
// The cache

constexpr size_t CACHE_MAX_FILES = 32;

struct Cache {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<CachedFile>> files;
    unsigned long long clock = 0;
    ~Cache();
};

Cache &cache()
{
    static Cache c;
    return c;
}

std::string cache_key(const char *path)
{
    std::string k = path;
#ifdef _WIN32
    for (char &c : k) {
        if (c == '/')
            c = '\\';
        c = (char)std::tolower((unsigned char)c);
    }
#endif
    return k;
}

void load(CachedFile &f)
{
    ini_os_state(f.path.c_str(), &f.state);
    std::string data;
    if (f.state.exists)
        read_file(f.path, &data);
    parse(f, data);
}

bool write_out(CachedFile &f)
{
    IniFileState st{};
    ini_os_state(f.path.c_str(), &st);
    if (st.exists && st.readonly)
        return false;
    if (!same_state(st, f.state)) {
        load(f);
        for (const Op &op : f.pending)
            apply(f, op);
    }
    return replace_file_contents(f.path, serialize(f));
}

// Files whose first failed flush is still to be reported. The report prints a line, and
// printing may run code that uses settings again, so it waits until the cache is no longer
// being walked (the entry points report on their way out, without the lock).
std::vector<std::string> failures_to_report;

CachedFile *find_cached_path(const std::string &path);

struct ReportOnExit {
    ~ReportOnExit()
    {
        std::vector<std::string> now;
        {
            std::lock_guard<std::recursive_mutex> guard(cache().lock);
            now.swap(failures_to_report);
        }
        for (const std::string &path : now) {
            if (core_hooks.write_failed(path.c_str()))
                continue;
            // Nowhere to show it yet: the next failure tries again.
            std::lock_guard<std::recursive_mutex> guard(cache().lock);
            if (CachedFile *f = find_cached_path(path))
                f->reported = false;
        }
    }
};

// Writes the file's changes out. A failure keeps them in memory for the next try and is
// reported once, until a later flush succeeds.
bool flush_file(CachedFile &f, bool report = true)
{
    if (!f.dirty)
        return true;
    if (!write_out(f)) {
        if (report && !f.reported) {
            f.reported = true;
            failures_to_report.push_back(f.path);
        }
        f.failed = true;
        return false;
    }
    f.dirty = false;
    f.failed = false;
    f.reported = false;
    f.pending.clear();
    ini_os_state(f.path.c_str(), &f.state);
    return true;
}

// Shutdown flushes explicitly; this only catches a process that ends some other way.
Cache::~Cache()
{
    for (auto &f : files)
        flush_file(*f, false);
}

CachedFile *find_cached(const std::string &key)
{
    for (auto &f : cache().files)
        if (cache_key(f->path.c_str()) == key)
            return f.get();
    return nullptr;
}

CachedFile *find_cached_path(const std::string &path) { return find_cached(cache_key(path.c_str())); }

// Makes room by writing out and dropping the least recently used copies.
void evict()
{
    Cache &c = cache();
    while (c.files.size() >= CACHE_MAX_FILES) {
        size_t oldest = c.files.size();
        for (size_t i = 0; i < c.files.size(); i++) {
            if (c.files[i]->dirty && !flush_file(*c.files[i]))
                continue;  // cannot be written now: keep its changes
            if (oldest == c.files.size() || c.files[i]->last_use < c.files[oldest]->last_use)
                oldest = i;
        }
        if (oldest == c.files.size())
            return;
        c.files.erase(c.files.begin() + (long)oldest);
    }
}

// The cached copy of a file, up to date with the disk (plus the pending writes).
CachedFile *open_cached(const char *path)
{
    Cache &c = cache();
    std::string key = cache_key(path);
    CachedFile *f = find_cached(key);
    if (f) {
        IniFileState st{};
        ini_os_state(f->path.c_str(), &st);
        if (!same_state(st, f->state)) {
            load(*f);
            for (const Op &op : f->pending)
                apply(*f, op);
        }
        f->state.readonly = st.readonly;  // marking a file read-only leaves its time alone
    } else {
        evict();
        auto nf = std::make_unique<CachedFile>();
        nf->path = path;
        load(*nf);
        f = nf.get();
        c.files.push_back(std::move(nf));
    }
    f->last_use = ++c.clock;
    return f;
}

void cache_forget_path(const char *path);

bool write_op(CachedFile &f, Op op)
{
    apply(f, op);
    f.pending.push_back(std::move(op));
    f.dirty = true;
    // A file that does not exist yet is created at once, which also tells the caller
    // whether it can be created at all; one that cannot be is not kept.
    if (!f.state.exists) {
        if (write_out(f)) {
            f.dirty = false;
            f.pending.clear();
            ini_os_state(f.path.c_str(), &f.state);
            return true;
        }
        f.dirty = false;
        cache_forget_path(f.path.c_str());
        return false;
    }
    // The change stays in memory; the caller learns that it cannot reach the disk now.
    return !(f.state.readonly || f.failed);
}

// Writes out the cached copy of a file before it is read or rewritten directly, and
// forgets it afterwards so that the next single-key access reads the new contents.
void cache_flush_path(const char *path)
{
    CachedFile *f = find_cached(cache_key(path));
    if (f)
        flush_file(*f);
}

void cache_forget_path(const char *path)
{
    Cache &c = cache();
    std::string key = cache_key(path);
    for (size_t i = 0; i < c.files.size(); i++) {
        if (cache_key(c.files[i]->path.c_str()) == key && !c.files[i]->dirty) {
            c.files.erase(c.files.begin() + (long)i);
            return;
        }
    }
}

// Copies a list of names into out as NUL-separated texts ending in a second NUL.
int copy_name_list(const std::vector<std::string> &names, char *out, int size)
{
    int cap = buf_capacity(out, size);
    if (size > 0 && size <= BUF_UNKNOWN_SIZE)
        cap = 1 << 30;  // unknown size: the caller guarantees room
    int used = 0;
    for (const std::string &n : names) {
        int len = (int)n.size();
        if (used + len + 2 > cap + 1)
            break;
        std::memcpy(out + used, n.c_str(), (size_t)len + 1);
        used += len + 1;
    }
    if (cap > 0)
        out[used] = 0;
    return used;
}

}  // namespace

// -------------------------------------------------------------------------------------------
// Single keys

int ini_read(const char *section, const char *key, const char *def, char *out, int size, const char *file)
{
    ReportOnExit report_failures;
    if (!out)
        return 0;
    buf_clear(out, size);
    if (!file || !*file)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    if (!section) {
        CachedFile *f = open_cached(file);
        std::vector<std::string> names;
        for (size_t i = 0; i < f->sections.size(); i++) {
            auto it = f->index.find(f->sections[i].lname);
            if (it != f->index.end() && it->second == i)
                names.push_back(f->sections[i].name);
        }
        return copy_name_list(names, out, size);
    }
    std::string sec = sanitize_name(section, false);
    if (sec.empty())
        return 0;
    if (!key) {
        CachedFile *f = open_cached(file);
        std::vector<std::string> names;
        Section *s = find_section(*f, lower(sec));
        if (s)
            for (const Entry &e : s->lines)
                if (e.is_key && !e.dead)
                    names.push_back(e.key);
        return copy_name_list(names, out, size);
    }
    std::string k = sanitize_name(key, true);
    if (k.empty())
        return 0;
    CachedFile *f = open_cached(file);
    const Entry *e = find_entry(*f, sec, k);
    buf_copy(out, size, e ? e->value.c_str() : (def ? def : ""));
    return (int)std::strlen(out);
}

int ini_write(const char *section, const char *key, const char *value, const char *file)
{
    ReportOnExit report_failures;
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    if (!section && !key && !value)
        return file ? ini_flush(file) : ini_flush_all();
    if (!file || !*file || !section)
        return 0;
    std::string sec = sanitize_name(section, false);
    if (sec.empty())
        return 1;
    if (!key) {
        if (value)
            return 0;
        CachedFile *f = open_cached(file);
        Section *s = find_section(*f, lower(sec));
        if (!s)
            return 1;
        return write_op(*f, Op{OP_DELETE_SECTION, sec, "", ""}) ? 1 : 0;
    }
    std::string k = sanitize_name(key, true);
    if (k.empty())
        return 1;
    CachedFile *f = open_cached(file);
    const Entry *cur = find_entry(*f, sec, k);
    if (!value || !*value) {
        if (!cur || cur->value.empty())
            return 1;
        return write_op(*f, Op{OP_DELETE_KEY, sec, k, ""}) ? 1 : 0;
    }
    std::string v;
    if (!sanitize_value(value, &v))
        return 1;
    if (cur && cur->value == v)
        return 1;
    return write_op(*f, Op{OP_SET, sec, k, v}) ? 1 : 0;
}

int ini_flush(const char *file)
{
    ReportOnExit report_failures;
    if (!file || !*file)
        return ini_flush_all();
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    CachedFile *f = find_cached(cache_key(file));
    return !f || flush_file(*f) ? 1 : 0;
}

int ini_flush_all()
{
    ReportOnExit report_failures;
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    int ok = 1;
    for (auto &f : cache().files)
        if (!flush_file(*f))
            ok = 0;
    return ok;
}

int ini_unsaved_files(char *out, int size)
{
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    std::vector<std::string> names;
    for (auto &f : cache().files)
        if (f->dirty)
            names.push_back(f->path);
    buf_clear(out, size);
    for (size_t i = 0; i < names.size(); i++) {
        if (i)
            buf_append(out, size, ", ");
        buf_append(out, size, names[i].c_str());
    }
    return (int)names.size();
}

void ini_cache_drop_all()
{
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    ini_flush_all();
    cache().files.clear();
}

int ini_is_section_line(const char *line)
{
    if (!line || line[0] != '[')
        return 0;
    const char *close = nullptr;
    const char *end = line;
    while (*end && *end != '\r' && *end != '\n')
        end++;
    for (const char *p = line; p < end; p++)
        if (*p == ']')
            close = p;
    if (!close)
        return 0;
    for (const char *p = close + 1; p < end; p++)
        if (!is_blank(*p))
            return 0;
    return 1;
}

// -------------------------------------------------------------------------------------------
// Numbered lists

TextLine *ini_read_numbered_list(const char *section, const char *prefix, TextLine **old, const char *file, int mode)
{
    if (old)
        list_free(old);
    if (!section || !prefix)
        return nullptr;
    TextLine *head = nullptr;
    static char item[BUF_LINE];
    static char conv[BUF_LINE];
    char key[BUF_NAME];
    for (int i = 0;; i++) {
        std::snprintf(key, sizeof key, "%s%d", prefix, i);
        if (ini_read(section, key, "", item, sizeof item, file) == 0)
            break;
        const char *text = item;
        if (mode == 1 && !std::strstr(item, "SERVER:")) {
            char *colon = std::strchr(item, ':');
            if (!colon || !colon[1])
                continue;
            *colon = 0;
            std::snprintf(conv, sizeof conv, "%sSERVER:%s:%s", item, item, colon + 1);
            text = conv;
        } else if (mode == 2 && !std::strstr(item, "URL:")) {
            continue;
        } else if (mode == 3 && !std::strstr(item, " : ")) {
            continue;
        }
        TextLine *h = list_append(head, text, 0);
        if (h)
            head = h;
    }
    return head;
}

void ini_delete_numbered_from(const char *section, const char *prefix, int first, const char *file)
{
    if (!section || !prefix || first < 0)
        return;
    char key[BUF_NAME];
    char probe[16];  // above the unknown-size limit, so the copy is bounded
    for (int i = first;; i++) {
        std::snprintf(key, sizeof key, "%s%d", prefix, i);
        if (ini_read(section, key, "", probe, sizeof probe, file) == 0)
            break;
        ini_write(section, key, nullptr, file);
    }
}

void ini_write_numbered_list(TextLine *list, const char *section, const char *prefix, int max, const char *file)
{
    if (!section || !prefix)
        return;
    char key[BUF_NAME];
    int i = 0;
    for (TextLine *n = list; n; n = n->next) {
        if (max > 0 && i > max)
            break;
        // An item that would be stored empty would end the list when read back.
        std::string v;
        if (!n->text || !sanitize_value(n->text, &v) || v.empty())
            continue;
        std::snprintf(key, sizeof key, "%s%d", prefix, i);
        ini_write(section, key, n->text, file);
        i++;
    }
    ini_delete_numbered_from(section, prefix, i, file);
}

// -------------------------------------------------------------------------------------------
// Direct-file road

namespace {

// One line without its line end, whole: a line ends at LF, at CR LF, or at a CR alone (an
// editor's old line ends; read as one line, such a file came back as one cut line). false at
// the end of the file.
bool read_line(FILE *fp, std::string *line)
{
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = std::fgetc(fp);
            if (next != '\n' && next != EOF)
                std::ungetc(next, fp);
            break;
        }
        line->push_back((char)c);
    }
    return any;
}

bool has_ini_extension(const char *path)
{
    return text_find_nocase_suffix(path, ".ini") != nullptr;
}

// Resolves a file argument of the direct road: false for an empty, unusable or device name.
bool direct_path(const char *file, char (&full)[BUF_PATH])
{
    buf_clear(full);
    if (!file || !*file)
        return false;
    if (!path_full_file(file, full))
        return false;
    if (file_is_device(full))
        return false;
    return true;
}

std::string escape_line_breaks(const char *text)
{
    std::string s = text ? text : "";
    for (char &c : s)
        if (c == '\r' || c == '\n')
            c = '~';
    return s;
}

// Copies the file without the sections whose header lines start with one of the prefixes
// into out. Returns the blank-line state, or -1 when the file could not be read (missing
// counts as empty).
int copy_without_sections(const char *path, const char *const *prefixes, int count, std::string *out)
{
    out->clear();
    FILE *fp = ini_os_fopen(path, "rb");
    if (!fp) {
        IniFileState st{};
        ini_os_state(path, &st);
        return st.exists ? -1 : 1;
    }
    int blank = 1;
    bool first_written = true;
    bool skipping = false;
    std::string line;
    while (read_line(fp, &line)) {
        if (skipping) {
            if (line.find('[') != std::string::npos && line.find('=') == std::string::npos)
                skipping = false;
            else
                continue;
        }
        for (int i = 0; i < count && !skipping; i++) {
            const size_t plen = std::strlen(prefixes[i]);
            skipping = plen && line.size() >= plen && compare_nocase(line.c_str(), prefixes[i], plen) == 0;
        }
        if (skipping)
            continue;
        if (line.empty()) {
            blank = 1;
            continue;
        }
        if (first_written) {
            first_written = false;
        } else if (blank) {
            *out += "\r\n";
        }
        blank = 0;
        *out += line + "\r\n";
    }
    bool err = std::ferror(fp) != 0;
    std::fclose(fp);
    return err ? -1 : blank;
}

int copy_without_section(const char *path, const char *header_prefix, std::string *out)
{
    return copy_without_sections(path, &header_prefix, 1, out);
}

// The list as numbered lines n0=, n1=, ...
void append_numbered(std::string *data, TextLine *list)
{
    int i = 0;
    char num[32];
    for (TextLine *n = list; n; n = n->next) {
        std::snprintf(num, sizeof num, "n%d=", i++);
        *data += num + escape_line_breaks(n->text) + "\r\n";
    }
}

// The section's header and numbered lines, appended to data after the copy's blank state.
void append_section(std::string *data, int blank, const char *header, TextLine *list)
{
    if (!blank)
        *data += "\r\n";
    *data += std::string(header) + "\r\n";
    append_numbered(data, list);
}

}  // namespace

TextLine *ini_file_read_section(const char *file, const char *header, int mode, int keep_key, int *cut)
{
    ReportOnExit report_failures;
    if (cut)
        *cut = 0;
    char full[BUF_PATH];
    if (!direct_path(file, full))
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(cache().lock);
        cache_flush_path(full);
    }
    FILE *fp = ini_os_fopen(full, "rb");
    if (!fp)
        return nullptr;
    bool ini = has_ini_extension(full);
    std::string line;
    if (ini && header && *header) {
        std::string lh = lower(header);
        bool found = false;
        while (read_line(fp, &line)) {
            std::string ll = lower(line);
            if (ll.find(lh) != std::string::npos && ll.find('=') == std::string::npos) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::fclose(fp);
            return nullptr;
        }
    }
    TextLine *head = nullptr;
    int count = 0;
    while (read_line(fp, &line)) {
        std::string item;
        if (ini) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) {
                if (line.find('[') != std::string::npos)
                    break;
                continue;
            }
            if (eq + 1 >= line.size())
                continue;
            item = keep_key ? line : line.substr(eq + 1);
        } else {
            item = line;
        }
        if (mode == 2 && item.find("URL:") == std::string::npos)
            continue;
        if (item.empty() && mode != 1)
            continue;
        count++;
        if (cut && !*cut && (item.size() > (size_t)TEXTLINE_MAX || item.find('\0') != std::string::npos))
            *cut = count;
        TextLine *h = list_append(head, item.c_str(), 0);
        if (!h) {
            list_free(&head);
            std::fclose(fp);
            core_hooks.ini_error("file");
            return nullptr;
        }
        head = h;
    }
    std::fclose(fp);
    while (head && head->prev->text && !head->prev->text[0])
        head = list_pop_back(head);
    return head;
}

int ini_file_remove_section(const char *file, const char *header_prefix)
{
    ReportOnExit report_failures;
    char full[BUF_PATH];
    if (!header_prefix || !*header_prefix || !direct_path(file, full))
        return 1;
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    cache_flush_path(full);
    file_clear_readonly(full);
    std::string data;
    int blank = copy_without_section(full, header_prefix, &data);
    if (blank < 0)
        return 1;
    IniFileState st{};
    ini_os_state(full, &st);
    if (st.exists)
        replace_file_contents(full, data);
    cache_forget_path(full);
    return blank;
}

namespace {

// Rewrites a resolved file path under the cache's lock. With headers (an .ini file) the
// sections named are taken out and appended again in one rewrite; without, the file becomes
// lists[0] whole (numbered in an .ini file). The file is replaced once, and a failure leaves
// the old one whole.
int ini_rewrite(const char *full, const char *const *headers, TextLine *const *lists, int count)
{
    ReportOnExit report_failures;
    std::lock_guard<std::recursive_mutex> guard(cache().lock);
    cache_flush_path(full);
    file_clear_readonly(full);
    IniFileState st{};
    ini_os_state(full, &st);
    bool any = false;
    for (int i = 0; i < count; i++)
        any = any || lists[i];
    if (!any && !st.exists)
        return 1;
    if (file_is_device(full))
        return 0;
    std::string data;
    if (headers) {
        int blank = copy_without_sections(full, headers, count, &data);
        if (blank < 0)
            return 0;
        for (int i = 0; i < count; i++) {
            append_section(&data, blank, headers[i], lists[i]);
            blank = 0;
        }
    } else if (has_ini_extension(full)) {
        append_numbered(&data, lists[0]);
    } else {
        for (TextLine *n = lists[0]; n; n = n->next)
            data += std::string(n->text ? n->text : "") + "\r\n";
    }
    int ok = replace_file_contents(full, data) ? 1 : 0;
    cache_forget_path(full);
    return ok;
}

}  // namespace

int ini_file_write_section(const char *file, const char *header, TextLine *list)
{
    if (!file || !*file)
        return 0;
    char full[BUF_PATH];
    buf_clear(full);
    if (!path_full_file(file, full))
        return 0;
    if (header && *header && has_ini_extension(full))
        return ini_rewrite(full, &header, &list, 1);
    return ini_rewrite(full, nullptr, &list, 1);
}

int ini_file_write_sections(const char *file, const char *const *headers, TextLine *const *lists, int count)
{
    if (!file || !*file || count <= 0)
        return 0;
    char full[BUF_PATH];
    buf_clear(full);
    if (!path_full_file(file, full) || !has_ini_extension(full))
        return 0;
    return ini_rewrite(full, headers, lists, count);
}

// -------------------------------------------------------------------------------------------
// Perform list

void perform_list_rename_network(TextLine **list, const char *old_name, const char *new_name)
{
    if (!list || !old_name || !new_name)
        return;
    TextLine *n = *list;
    while (n) {
        TextLine *next = n->next;
        const char *comma = n->text ? std::strchr(n->text, ',') : nullptr;
        if (!comma) {
            *list = list_remove(*list, n);
            n = next;
            continue;
        }
        char net[BUF_LINE];
        buf_copy(net, n->text);
        net[comma - n->text] = 0;
        text_collapse_char(net, ' ');
        if (compare_nocase(net, old_name, (size_t)-1) == 0) {
            char line[BUF_LINE];
            std::snprintf(line, sizeof line, "%s,%s", new_name, comma + 1);
            buf_truncate(line, BUF_LINE_CAP);
            // Swap in a node with the new text at the same place.
            TextLine *fresh = list_append(nullptr, (const char *)line, n->tag);
            if (fresh) {
                TextLine keep = *n;
                keep.text = fresh->text;
                n->text2 = nullptr;  // moves to the new node
                keep.next = fresh->next;
                keep.prev = fresh->prev;
                *fresh = keep;
                *list = list_splice(*list, n, fresh);
                *list = list_remove(*list, n);
            }
        }
        n = next;
    }
}
