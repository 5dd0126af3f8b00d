// Script dialog records and their tables: finding a table among the remote scripts and
// reading its lines into the record, with the table messages.
#include "extensions/sdialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/match.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"

// New records are appended by sdialog_new and unlinked by sdialog_free, and the lookups below walk
// this list from its head, so with duplicate names or windows the oldest record is found.
ScriptDialog *script_dialogs = nullptr;

static void sdialog_default_units(int *bx, int *by)
{
#ifdef _WIN32
    // GetDialogBaseUnits packs both values into one long, the horizontal unit in the low word and
    // the vertical in the high word.
    long units = GetDialogBaseUnits();
    *bx = LOWORD(units);
    *by = HIWORD(units);
#else
    *bx = 8;
    *by = 16;
#endif
}
// sdialog_dbu converts through this pointer, so a replacement has to be in place before a table
// with the dbu option is read; values already converted stay as they are.
void (*sdialog_base_units)(int *bx, int *by) = sdialog_default_units;

ScriptDialog *sdialog_new()
{
    // calloc leaves the pointers null and the flags, ids and strings empty, so only fields whose
    // starting value is not zero are set below.
    ScriptDialog *d = (ScriptDialog *)calloc(1, sizeof(ScriptDialog));
    if (!d)
        return nullptr;
    d->modal = 1;
    d->first_show = 1;
    d->x = d->y = d->width = d->height = -1;
    d->press_x = d->press_y = d->mouse_x = d->mouse_y = -1;
    ScriptDialog **tail = &script_dialogs;
    while (*tail)
        tail = &(*tail)->next;
    *tail = d;
    return d;
}

// Only compares addresses and does not read through the argument, so a pointer kept from a record
// that has since been freed can be passed here.
int sdialog_is_valid(const ScriptDialog *dialog)
{
    if (!dialog)
        return 0;
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d == dialog)
            return 1;
    return 0;
}

ScriptDialog *sdialog_find_by_name(const char *name)
{
    if (!name || !*name)
        return nullptr;
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (strcasecmp(d->name, name) == 0)
            return d;
    return nullptr;
}

ScriptDialog *sdialog_find_by_window(HWND window)
{
    if (!window)
        return nullptr;
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d->hwnd == window)
            return d;
    return nullptr;
}

// Gives null both for a window that belongs to no script dialog and for a script dialog opened
// without an owner.
HWND sdialog_registered_parent(HWND dialog)
{
    ScriptDialog *d = sdialog_find_by_window(dialog);
    return d ? d->parent : nullptr;
}

// Resets what a table read fills in, except x, y, width, height and the icon index, which keep
// their old values. The dialog's file is kept too, so a rebuild searches the same script first.
void sdialog_clear_table(ScriptDialog *d)
{
    while (d->items) {
        SdialogItem *next = d->items->next;
        free(d->items);
        d->items = next;
    }
    list_free(&d->bindings);
    d->has_size = d->tab_count = 0;
    d->ok_id = d->cancel_id = d->result_id = d->default_id = 0;
    d->title[0] = d->icon_file[0] = 0;
    d->dbu = d->no_theme = 0;
}

// A pointer that is not in the list matches nothing and nothing is freed. The window-side state
// goes first, while the items are still linked to the record.
void sdialog_free(ScriptDialog *dialog)
{
    for (ScriptDialog **p = &script_dialogs; *p; p = &(*p)->next)
        if (*p == dialog) {
            *p = dialog->next;
            sdialog_runtime_free(dialog);
            sdialog_clear_table(dialog);
            free(dialog);
            return;
        }
}

SdialogItem *sdialog_item_by_id(const ScriptDialog *dialog, int script_id)
{
    // A menu without an id is stored with id 0, so zero must match nothing here; otherwise looking
    // up "no parent" would return such a menu.
    if (script_id <= 0)
        return nullptr;
    for (SdialogItem *it = dialog->items; it; it = it->next)
        if (it->id == script_id)
            return it;
    return nullptr;
}

int sdialog_did_operation(const char *sw)
{
    int op = SDID_NONE;
    // The letters are tried in the order of this string, not in the order the user typed them.
    // Check letters come after select letters, so both "cs" and "sc" give SDID_CHECK; letters
    // without a branch leave the operation alone.
    for (const char *p = "gtfrebvhmnzcusljkadio"; *p; p++) {
        if (!strchr(sw, *p))
            continue;
        if (*p == 'c' || *p == 'u')
            op = SDID_SELECT;
        else if (*p == 's' || *p == 'l')
            op = SDID_CHECK;
    }
    // These four override whatever the loop chose, and the first one present wins: "ca" ends as
    // SDID_ADD, and "od" as SDID_DELETE.
    if (strchr(sw, 'a'))
        op = SDID_ADD;
    else if (strchr(sw, 'd'))
        op = SDID_DELETE;
    else if (strchr(sw, 'i'))
        op = SDID_INSERT;
    else if (strchr(sw, 'o'))
        op = SDID_OVERWRITE;
    return op;
}

// A run of digits as a number held to 0-99999: the position after it, or null for none.
static const char *sdialog_id_number(const char *p, const char *end, int *value)
{
    if (p >= end || !isdigit((unsigned char)*p))
        return nullptr;
    // The value stops growing once it reaches 99999, which keeps v from overflowing, but the
    // remaining digits are still skipped so the returned position is past the whole run. "123456"
    // grows to 123456 and is then held to 99999.
    long v = 0;
    for (; p < end && isdigit((unsigned char)*p); p++)
        if (v < 99999)
            v = v * 10 + (*p - '0');
    *value = v > 99999 ? 99999 : (int)v;
    return p;
}

int sdialog_id_list_next(const char **cursor, int *first, int *last)
{
    const char *p = *cursor;
    if (!p || !*p)
        return 0;
    // The cursor moves past this element before it is parsed, so a caller that goes on after -1
    // gets the next element instead of the same one again. For "3-7,9" it is left at "9".
    const char *end = p + strcspn(p, ",");
    *cursor = *end ? end + 1 : end;
    const char *q = sdialog_id_number(p, end, first);
    if (!q)
        return -1;
    *last = *first;
    if (q < end) {
        // The order of these tests matters: q is replaced by the second number's end, or null,
        // before it is compared with the element's end. "5-" fails on the null, and "5-7x" because
        // text is left over.
        if (*q != '-' || !(q = sdialog_id_number(q + 1, end, last)) || q != end)
            return -1;
        // A backward range shrinks to its start: "7-3" gives 7 to 7.
        if (*last < *first)
            *last = *first;
    }
    return 1;
}

int sdialog_check_rule(int kind, int action, int item, int count, int *states, const unsigned char *selected)
{
    if (item < 0 || item >= count || (kind != 1 && kind != 2))
        return 0;
    int changed = 0;
    // Writes through this helper only count as a change when the value differs, so the result is 0
    // for an action that leaves the list as it was.
    auto set = [&](int i, int v) {
        if (states[i] != v) {
            states[i] = v;
            changed = 1;
        }
    };
    // Action 0 clears just the named item. A click or the space key on the item already checked
    // therefore changes nothing, since neither can uncheck it.
    if (kind == 2) {
        // A radio list has at most one checked item; only checking moves it.
        int on = action == 0 ? 0 : 1;
        if (on)
            for (int i = 0; i < count; i++)
                if (i != item)
                    set(i, 0);
        set(item, on);
        return changed;
    }
    if (action == -1) {
        set(item, states[item] ? 0 : 1);
    } else if (action == -2) {
        // The item's own state picks one target for the whole selection, so a mixed selection ends
        // up uniform. With states 1 0 1, item 0 and all three selected, the target is 0 and all
        // become 0. An item outside the given selection only supplies the target and keeps its
        // state.
        int to = states[item] ? 0 : 1;
        for (int i = 0; i < count; i++)
            if (selected && selected[i])
                set(i, to);
        if (!selected)
            set(item, to);
    } else {
        set(item, action ? 1 : 0);
    }
    return changed;
}

// ---- Finding the table ------------------------------------------------------------------

// 1 when the header line names the table (and, for a local table, belongs to the file).
static int sdialog_header_serves(const char *line, const char *table, int local_ok)
{
    const char *p = line + strspn(line, " ");
    if (strncasecmp(p, "dialog ", 7) != 0)
        return 0;
    p += 7;
    p += strspn(p, " ");
    // The local switch must be in lower case and followed by a space. A local table is refused
    // unless the caller says the line is in the dialog's own file.
    if (strncmp(p, "-l ", 3) == 0) {
        if (!local_ok)
            return 0;
        p += 3;
        p += strspn(p, " ");
    }
    // The names form one word without spaces, separated by commas. Refusing a word of BUF_NAME
    // characters or more here is what lets both buffers below hold it with its terminator.
    size_t n = strcspn(p, " ");
    if (!n || n >= BUF_NAME)
        return 0;
    char names[BUF_NAME];
    memcpy(names, p, n);
    names[n] = 0;
    p += n;
    p += strspn(p, " ");
    // Only spaces may follow the opening brace, so a header with table text on the same line does
    // not count.
    if (*p != '{' || p[1 + strspn(p + 1, " ")] != 0)
        return 0;
    for (char *name = names; *name;) {
        size_t len = strcspn(name, ",");
        char one[BUF_NAME];
        memcpy(one, name, len);
        one[len] = 0;
        // Plain comparison comes first and the wildcard match second. Empty names, as in "a,,b",
        // are skipped so they are not tried as patterns.
        if (one[0] && (strcasecmp(one, table) == 0 || text_match_wild(one, table, 0)))
            return 1;
        name += len;
        if (*name)
            name++;
    }
    return 0;
}

// Walks the script entries in list order and returns the first header that serves. A non-null only
// restricts the search to one file, and a non-null skip leaves one out; disabled entries and
// commented lines are passed over.
static TextLine *sdialog_scan(ScriptDialog *d, ScriptFile *only, ScriptFile *skip)
{
    for (TextLine *e = event_lists[4]; e; e = e->next) {
        ScriptFile *f = line_owner(e);
        if ((only && f != only) || (skip && f == skip) || !ientry_enabled(e))
            continue;
        TextLine *line = ientry_source(e);
        if (!line || line_comment_class(line) != 0)
            continue;
        if (sdialog_header_serves(line->text, d->table, f == d->file))
            return line;
    }
    return nullptr;
}

TextLine *sdialog_find_table(ScriptDialog *d)
{
    // The dialog's own file is searched first, so its table wins over one of the same name
    // elsewhere, and it is then left out of the second pass. Without a file the first pass is
    // skipped and the second covers all scripts.
    TextLine *line = d->file ? sdialog_scan(d, d->file, nullptr) : nullptr;
    if (!line)
        line = sdialog_scan(d, nullptr, d->file);
    if (line && !d->file)
        d->file = line_owner(line);
    return line;
}

// ---- Reading the table ------------------------------------------------------------------

struct SdialogRead {
    ScriptDialog *d;
    const char *keyword;  // of the line being read, or null
    int id;               // its script id once read, else 0
    int tab_x, tab_y, tab_w, tab_h;
    int current_menu;     // script id + 1 of the current menu (1 for a menu without an id), 0 none
};

// A table error: message 1655 with the line's keyword and id, or the message given.
static int sdialog_fail(SdialogRead *r, int message, const char *arg)
{
    // The message numbers differ in their arguments: 1652 takes the id from the read state, so
    // r->id has to be set before failing with it. The result is 0 in each case, which lets callers
    // return this call directly.
    char text[BUF_LINE];
    if (message == 1651 || message == 1653 || message == 1654) {
        res_format(text, message, r->d->table, arg);
    } else if (message == 1652) {
        res_format(text, message, r->d->table, r->id);
    } else {
        res_format(text, 1655, r->d->table);
        if (message == 1656) {
            buf_append(text, BUF_LINE, res_string(1656, nullptr));
        } else if (r->keyword) {
            char more[BUF_LINE];
            res_format(more, 1667, r->keyword);
            buf_append(text, BUF_LINE, more);
            if (r->id) {
                snprintf(more, sizeof more, " %d", r->id);
                buf_append(text, BUF_LINE, more);
            }
        }
    }
    script_report_command_error(nullptr, text, nullptr, 6);
    return 0;
}

// Evaluates the text in place, so callers go on to use the same buffer. It runs in the dialog's
// script and connection, and gives 1 on success and 0 on failure.
static int sdialog_eval(ScriptDialog *d, char *text)
{
    script_clear_error();
    return script_eval_text(nullptr, text, nullptr, nullptr, 0, 1, 0, d->file, d->connection) != nullptr;
}

static void sdialog_trim(char *text)
{
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
    size_t lead = strspn(text, " ");
    // The moved length includes the terminator: "  ab " first loses its last space, leaving 4
    // characters, then 3 bytes move down to give "ab".
    if (lead)
        memmove(text, text + lead, n - lead + 1);
}

// Copies the text up to the first of stops (or the end) into out: the stop's position.
static const char *sdialog_cut(const char *text, const char *stops, char *out)
{
    size_t n = strcspn(text, stops);
    if (n >= BUF_LINE)
        n = BUF_LINE - 1;
    memcpy(out, text, n);
    out[n] = 0;
    // The position is measured on the full text, so when an overlong part is shortened in out,
    // parsing still goes on at the real stop.
    return text + strcspn(text, stops);
}

// For "10 20 100 50, limit 5" the four values are 10, 20, 100 and 50 and the result points at "
// limit 5". Only the part before the comma is evaluated; the rest is returned untouched.
const char *sdialog_parse_geometry(ScriptDialog *d, const char *text, int *g)
{
    char part[BUF_LINE];
    const char *end = sdialog_cut(text, ",", part);
    if (!sdialog_eval(d, part))
        return nullptr;
    char *p = part;
    for (int i = 0; i < 4; i++) {
        while (*p == ' ')
            p++;
        char *stop;
        long v = strtol(p, &stop, 10);
        // strtol stopping where it began means no number was there, so fewer than four values fail
        // the line. Text after the fourth is ignored.
        if (stop == p)
            return nullptr;
        g[i] = (int)v;
        p = stop;
    }
    return *end == ',' ? end + 1 : end;
}

// The number after a style word found in the styles, in *value: 1 when there is one.
static int sdialog_style_number(const char *styles, const char *word, int *value)
{
    // This is a substring search, and only the first occurrence is looked at. "tab 12" and "tab12"
    // both give 12; when no number follows, *value is left untouched.
    const char *p = strstr(styles, word);
    if (!p)
        return 0;
    p += strlen(word);
    while (*p == ' ')
        p++;
    if (!isdigit((unsigned char)*p) && !((*p == '-' || *p == '+') && isdigit((unsigned char)p[1])))
        return 0;
    *value = atoi(p);
    return 1;
}

// Does nothing unless the dbu option is on. A null pointer skips that value, which lets the size
// line convert width and height separately.
static void sdialog_dbu(ScriptDialog *d, int *x, int *y, int *w, int *h)
{
    if (!d->dbu)
        return;
    int bx, by;
    sdialog_base_units(&bx, &by);
    // Four horizontal units make one base width and eight vertical units one base height. With
    // base units 8 and 16, a width of 40 becomes 40 * 8 / 4 = 80 and a height of 20 becomes 20 *
    // 16 / 8 = 40.
    if (x) *x = *x * bx / 4;
    if (y) *y = *y * by / 8;
    if (w) *w = *w * bx / 4;
    if (h) *h = *h * by / 8;
}

// Matched without regard to case, after sdialog_read_line has dealt with title, size, option and
// the dialog's own icon.
static const struct {
    const char *word;
    int kind;
} sdialog_keywords[] = {
    {"text", SDC_TEXT},   {"link", SDC_LINK}, {"edit", SDC_EDIT}, {"button", SDC_BUTTON}, {"check", SDC_CHECK},
    {"radio", SDC_RADIO}, {"box", SDC_BOX},   {"scroll", SDC_SCROLL}, {"list", SDC_LIST}, {"combo", SDC_COMBO},
    {"icon", SDC_ICON},   {"tab", SDC_TAB},   {"menu", SDC_MENU}, {"item", SDC_ITEM},
};

static int sdialog_id_in_use(ScriptDialog *d, int id)
{
    return sdialog_item_by_id(d, id) != nullptr;
}

int sdialog_picture_path(ScriptDialog *d, const char *file, char *out)
{
    char name[BUF_PATH];
    buf_copy(name, file);
    text_unquote(name);
    out[0] = 0;
    if (!name[0])
        return 0;
    // A script that was unloaded since no longer lends its folder.
    if (d->file && !scriptfile_is_valid(d->file))
        d->file = nullptr;
    // A leading slash or backslash, or a colon anywhere, rules out the script's folder, and the
    // name goes straight to the second try.
    int absolute = name[0] == '\\' || name[0] == '/' || strchr(name, ':');
    if (d->file && !absolute) {
        char path[BUF_PATH];
        path_folder_of(d->file->path, path);
        path_add_trailing_slash(path);
        buf_append(path, name);
        if (file_exists(path, 1)) {
            buf_copy_known(out, BUF_PATH, path);
            return 1;
        }
    }
    char path[BUF_PATH];
    if (!path_full_file(name, path) || !file_exists(path, 1))
        return 0;
    buf_copy_known(out, BUF_PATH, path);
    return 1;
}

// Finds an icon's picture in place (the full path replaces the name): 1 when found.
static int sdialog_find_picture(ScriptDialog *d, char *file)
{
    char path[BUF_PATH];
    if (!sdialog_picture_path(d, file, path))
        return 0;
    buf_copy_known(file, BUF_PATH, path);
    return 1;
}

// Takes the arguments from left to right: text, id, then a menu for menus and items, or geometry,
// picture and styles for the rest. Tab pages, parent menus and item menus are looked up among the
// items read so far, so they must come earlier in the table.
static int sdialog_read_control(SdialogRead *r, int kind, const char *args)
{
    ScriptDialog *d = r->d;
    SdialogItem *it = (SdialogItem *)calloc(1, sizeof(SdialogItem));
    if (!it)
        return sdialog_fail(r, 1655, nullptr);
    // Linked at once so that every failure below frees it with the table.
    SdialogItem **tail = &d->items;
    while (*tail)
        tail = &(*tail)->next;
    *tail = it;
    it->kind = kind;
    // Only the first tab line carries a position and styles. Later ones hold just text and id, and
    // share the first one's rectangle.
    int later_tab = kind == SDC_TAB && d->tab_count > 0;
    int menu_like = kind == SDC_MENU || kind == SDC_ITEM;
    const char *p = args;
    char part[BUF_LINE];
    // Lists, combos and icons have no text argument, so their lines begin with the id.
    if (kind != SDC_LIST && kind != SDC_COMBO && kind != SDC_ICON) {
        // Quoted text is taken as it stands and may contain commas; unquoted text ends at the
        // first comma and is evaluated. Menus and items may end after the text, and the id rules
        // below then decide whether that is enough.
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            if (!close)
                return sdialog_fail(r, 1655, nullptr);
            size_t n = (size_t)(close - p - 1);
            if (n >= BUF_LINE)
                n = BUF_LINE - 1;
            memcpy(it->text, p + 1, n);
            it->text[n] = 0;
            p = close + 1;
            p += strspn(p, " ");
            if (*p == ',')
                p++;
            p += strspn(p, " ");
            if (!*p && !menu_like)
                return sdialog_fail(r, 1655, nullptr);
        } else {
            p = sdialog_cut(p, ",", it->text);
            if (*p == ',')
                p++;
            else if (!menu_like)
                return sdialog_fail(r, 1655, nullptr);
            if (!sdialog_eval(d, it->text))
                return sdialog_fail(r, 1655, nullptr);
        }
    }
    // The id.
    if (later_tab) {
        // Nothing follows the id on a later tab line, so the whole rest is evaluated, commas
        // included.
        buf_copy(part, p);
        p += strlen(p);
    } else {
        p = sdialog_cut(p, ",", part);
        if (*p == ',')
            p++;
    }
    sdialog_trim(part);
    if (!later_tab)
        part[strcspn(part, " ")] = 0;
    if (part[0] && !sdialog_eval(d, part))
        return sdialog_fail(r, 1655, nullptr);
    sdialog_trim(part);
    if (!part[0] && kind == SDC_MENU) {
        it->id = 0;
    } else {
        if (!part[0] && kind == SDC_ITEM)
            return sdialog_fail(r, 1655, nullptr);
        // Empty or non-numeric text gives 0 and fails the range test. Window ids are this id plus
        // 6000, so accepted ids map to 6001 through 9000.
        int id = atoi(part);
        if (id < 1 || id > 3000)
            return sdialog_fail(r, 1651, part);
        r->id = id;
        // The item is already linked, but its id is still 0, so this search cannot find the item
        // itself. Storing the id before the test would make each one look like a duplicate.
        if (sdialog_id_in_use(d, id))
            return sdialog_fail(r, 1652, nullptr);
        it->id = id;
    }
    if (menu_like) {
        p += strspn(p, " ");
        if (kind == SDC_MENU) {
            if (*p) {
                p = sdialog_cut(p, ",", part);
                if (!sdialog_eval(d, part))
                    return sdialog_fail(r, 1655, nullptr);
                sdialog_trim(part);
                it->parent = atoi(part);
                SdialogItem *parent = sdialog_item_by_id(d, it->parent);
                if (it->parent && (!parent || parent->kind != SDC_MENU))
                    return sdialog_fail(r, 1655, nullptr);
            }
            // Stored one higher so that a menu without an id, kept as 1, differs from no menu at
            // all, kept as 0. Items that name no menu of their own go into this one.
            r->current_menu = it->id + 1;
        } else {
            // With no menu read yet this is -1, which fails below unless the line names a menu.
            // After menu 5, current_menu is 6 and the item gets 5.
            int menu = r->current_menu ? r->current_menu - 1 : -1;
            if (isdigit((unsigned char)*p) || *p == '$' || *p == '%') {
                const char *next = sdialog_cut(p, ",", part);
                // The argument is consumed only if it evaluates to something starting with a
                // digit. Otherwise p stays put and the same text is read as the item's style word.
                if (sdialog_eval(d, part) && isdigit((unsigned char)part[strspn(part, " ")])) {
                    menu = atoi(part);
                    p = *next == ',' ? next + 1 : next;
                }
            }
            SdialogItem *owner = menu > 0 ? sdialog_item_by_id(d, menu) : nullptr;
            if (menu < 0 || (menu > 0 && (!owner || owner->kind != SDC_MENU)))
                return sdialog_fail(r, 1655, nullptr);
            it->parent = menu;
            char word[BUF_LINE];
            sdialog_cut(p + strspn(p, " "), " ,", word);
            if (strcasecmp(word, "ok") == 0)
                d->ok_id = it->id + 6000;
            else if (strcasecmp(word, "cancel") == 0)
                d->cancel_id = it->id + 6000;
        }
        return 1;
    }
    if (later_tab) {
        // The first tab sets the count to 1 and each later one adds 1, so a dialog holds at most
        // 50 pages.
        if (d->tab_count >= 50)
            return sdialog_fail(r, 1655, nullptr);
        // These are the first tab's values after conversion to pixels, so they must not go through
        // sdialog_dbu again.
        it->x = r->tab_x, it->y = r->tab_y, it->w = r->tab_w, it->h = r->tab_h;
        d->tab_count++;
        return 1;
    }
    int g[4];
    p = sdialog_parse_geometry(d, p, g);
    if (!p)
        return sdialog_fail(r, 1655, nullptr);
    it->x = g[0], it->y = g[1], it->w = g[2], it->h = g[3];
    // Conversion happens as the line is read, so a dbu or pixels option affects only the controls
    // below it in the table.
    sdialog_dbu(d, &it->x, &it->y, &it->w, &it->h);
    if (kind == SDC_TAB) {
        r->tab_x = it->x, r->tab_y = it->y, r->tab_w = it->w, r->tab_h = it->h;
        d->tab_count = 1;
    }
    if (kind == SDC_ICON) {
        p += strspn(p, " ");
        p = sdialog_cut(p, ",", it->file);
        if (*p == ',')
            p++;
        p += strspn(p, " ");
        // The index is optional. If the text does not evaluate to a number it is left in place for
        // the styles, and a negative index becomes 0.
        if (isdigit((unsigned char)*p) || *p == '-' || *p == '$' || *p == '%') {
            const char *next = sdialog_cut(p, ",", part);
            if (sdialog_eval(d, part) && (isdigit((unsigned char)part[strspn(part, " ")]) ||
                                          part[strspn(part, " ")] == '-')) {
                it->icon_index = atoi(part) < 0 ? 0 : atoi(part);
                p = *next == ',' ? next + 1 : next;
            }
        }
        sdialog_trim(it->file);
        if (it->file[0]) {
            if (!sdialog_eval(d, it->file))
                return sdialog_fail(r, 1655, nullptr);
            // Keeps the evaluated name for the error message, apart from the buffer the lookup may
            // rewrite.
            char shown[BUF_PATH];
            buf_copy(shown, it->file);
            if (!sdialog_find_picture(d, it->file))
                return sdialog_fail(r, 1653, shown);
        }
    }
    buf_copy(it->styles, p);
    for (char *s = it->styles; *s; s++)
        *s = (char)tolower((unsigned char)*s);
    const char *st = it->styles;
    int n = 0;
    // The word tab without a number is ignored, while one with a number must name a tab already
    // read. The limit style below is stricter and fails without its number.
    if (strstr(st, "tab") && sdialog_style_number(st, "tab", &n)) {
        SdialogItem *page = sdialog_item_by_id(d, n);
        if (!d->tab_count || !page || page->kind != SDC_TAB)
            return sdialog_fail(r, 1655, nullptr);
        it->tab = n;
    }
    if (strstr(st, "limit")) {
        if (!sdialog_style_number(st, "limit", &n))
            return sdialog_fail(r, 1655, nullptr);
        it->limit = n < 0 ? 0 : n;
    }
    if (kind == SDC_SCROLL && strstr(st, "range")) {
        const char *q = strstr(st, "range") + 5;
        int values[2], count = 0;
        while (count < 2) {
            q += strspn(q, " ");
            if (!isdigit((unsigned char)*q) && *q != '-' && *q != '+')
                break;
            char *stop;
            long v = strtol(q, &stop, 10);
            if (stop == q)
                break;
            // Values below 1 become 0. "range 1 10" sets 1 and 10, while a single number sets only
            // the maximum and leaves the minimum at 0.
            values[count++] = v < 1 ? 0 : (int)v;
            q = stop;
        }
        if (count == 1)
            it->range_max = values[0];
        else if (count == 2)
            it->range_min = values[0], it->range_max = values[1];
    }
    if (kind == SDC_LIST)
        it->list_kind = strstr(st, "check") ? 1 : strstr(st, "radio") ? 2 : 0;
    if (kind == SDC_BUTTON) {
        // The first default button keeps that role, whereas for ok and cancel the last button read
        // takes it. A button with both words counts as ok.
        if (strstr(st, "default") && !d->default_id)
            d->default_id = it->id + 6000;
        if (strstr(st, "ok"))
            d->ok_id = it->id + 6000;
        else if (strstr(st, "cancel"))
            d->cancel_id = it->id + 6000;
    }
    if (strstr(st, "result"))
        d->result_id = it->id + 6000;
    if (const char *pct = strchr(st, '%')) {
        // The name keeps its case: it is read again from the untouched argument text.
        size_t offset = (size_t)(pct - st);
        // Lower-casing did not change the length, so a position in the styles is the same position
        // in the argument text.
        const char *raw = p + offset;
        char name[BUF_NAME];
        size_t len = strcspn(raw, " ,");
        if (len >= BUF_NAME)
            len = BUF_NAME - 1;
        memcpy(name, raw, len);
        name[len] = 0;
        // A lone percent sign names no variable and adds no binding.
        if (len > 1) {
            TextLine *head = list_append(d->bindings, name, it->id + 6000);
            if (!head)
                return sdialog_fail(r, 1655, nullptr);
            d->bindings = head;
        }
    }
    return 1;
}

static int sdialog_read_line(SdialogRead *r, const char *text)
{
    ScriptDialog *d = r->d;
    text += strspn(text, " ");
    char keyword[BUF_NAME];
    size_t n = strcspn(text, " ");
    // A blank line is accepted; a first word too long for the buffer is reported as an unknown
    // keyword.
    if (!n || n >= BUF_NAME)
        return n ? sdialog_fail(r, 1654, text) : 1;
    memcpy(keyword, text, n);
    keyword[n] = 0;
    const char *args = text + n;
    args += strspn(args, " ");
    // A word with nothing after it is skipped without checking whether it is a known keyword.
    if (!*args)
        return 1;
    r->keyword = keyword;
    r->id = 0;
    char value[BUF_LINE];
    if (strcasecmp(keyword, "title") == 0) {
        if (*args == '"') {
            buf_copy(value, args + 1);
            // The last quote closes the title, so quotes inside it are kept.
            char *close = strrchr(value, '"');
            if (close)
                *close = 0;
        } else {
            buf_copy(value, args);
            if (!sdialog_eval(d, value))
                return sdialog_fail(r, 1655, nullptr);
        }
        buf_copy(d->title, value[0] ? value : "Quib");
        return 1;
    }
    if (strcasecmp(keyword, "size") == 0) {
        int g[4];
        if (!sdialog_parse_geometry(d, args, g))
            return sdialog_fail(r, 1655, nullptr);
        d->x = g[0], d->y = g[1], d->width = g[2], d->height = g[3];
        // -1 is a marker rather than a measure and must not be converted: with a base width of 8
        // it would become -1 * 8 / 4 = -2 and lose its meaning. The position is stored
        // unconverted.
        if (d->width != -1)
            sdialog_dbu(d, nullptr, nullptr, &d->width, nullptr);
        if (d->height != -1)
            sdialog_dbu(d, nullptr, nullptr, nullptr, &d->height);
        d->has_size = 1;
        return 1;
    }
    if (strcasecmp(keyword, "option") == 0) {
        buf_copy(value, args);
        if (!sdialog_eval(d, value))
            return sdialog_fail(r, 1655, nullptr);
        for (char *s = value; *s; s++)
            *s = (char)tolower((unsigned char)*s);
        // A size read before this option is still in dialog units and is converted now; a size
        // read after it is converted on its own line. Testing that dbu is still off keeps a
        // repeated option from scaling the size twice.
        if (strstr(value, "dbu") && !d->dbu) {
            d->dbu = 1;
            if (d->has_size) {
                if (d->width != -1)
                    sdialog_dbu(d, nullptr, nullptr, &d->width, nullptr);
                if (d->height != -1)
                    sdialog_dbu(d, nullptr, nullptr, nullptr, &d->height);
            }
        }
        // Affects the lines that follow; a size already converted is not turned back.
        if (strstr(value, "pixels"))
            d->dbu = 0;
        if (strstr(value, "notheme"))
            d->no_theme = 1;
        return 1;
    }
    if (strcasecmp(keyword, "icon") == 0) {
        const char *rest;
        if (*args == '"') {
            const char *close = strchr(args + 1, '"');
            size_t len = close ? (size_t)(close - args - 1) : strlen(args + 1);
            if (len >= BUF_LINE)
                len = BUF_LINE - 1;
            memcpy(value, args + 1, len);
            value[len] = 0;
            rest = close ? close + 1 : args + strlen(args);
        } else {
            rest = sdialog_cut(args, ",", value);
            if (!sdialog_eval(d, value))
                return sdialog_fail(r, 1655, nullptr);
            sdialog_trim(value);
        }
        // The same keyword serves the dialog's icon and icon controls. A first argument that is a
        // whole number is taken as a control id, and the line falls through to the keyword table,
        // which reads the original arguments afresh.
        if (!text_is_whole(value)) {
            rest += strspn(rest, " ");
            int index = *rest == ',' ? atoi(rest + 1) : 0;
            char file[BUF_PATH];
            buf_copy(file, value);
            // A dialog icon that does not load is left out without a word.
            if (sdialog_find_picture(d, file)) {
                buf_copy(d->icon_file, file);
                d->icon_index = index < 0 ? 0 : index;
            }
            return 1;
        }
    }
    for (auto &k : sdialog_keywords)
        if (strcasecmp(keyword, k.word) == 0)
            return sdialog_read_control(r, k.kind, args);
    return sdialog_fail(r, 1654, keyword);
}

int sdialog_read_table(ScriptDialog *d)
{
    // Starting from an empty table keeps items and bindings of an earlier read from mixing with
    // the new ones.
    sdialog_clear_table(d);
    SdialogRead r{};
    r.d = d;
    TextLine *header = sdialog_find_table(d);
    if (!header)
        return sdialog_fail(&r, 1655, nullptr);
    ScriptFile *file = line_owner(header);
    unsigned generation = file ? file->generation : 0;
    // The header's own brace is already open. The depth is updated before each line is read, so
    // the line that closes the table ends the loop without being taken as a control.
    int depth = 1;
    for (TextLine *l = header->next; l; l = l->next) {
        depth = script_update_brace_depth(l->text, depth, 0);
        if (depth <= 0) {
            // A table without a size line is an error even when all its other lines were read.
            if (!d->has_size)
                return sdialog_fail(&r, 1656, nullptr);
            return 1;
        }
        if (!sdialog_read_line(&r, l->text))
            return 0;
        // A line's evaluation may have reloaded the script under us.
        if (file && file->generation != generation)
            return sdialog_fail(&r, 1655, nullptr);
    }
    // Here the lines ran out before the closing brace, which is no single line's error, so the
    // message leaves out the last keyword.
    r.keyword = nullptr;
    return sdialog_fail(&r, d->has_size ? 1655 : 1656, nullptr);
}
