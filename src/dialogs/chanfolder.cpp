// The channels-folder entries: their fields, the [chanfolder] list, and the joins they make.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/sysutil.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "script/services.h"
#include "win/window.h"

// Parses, edits and stores channel entries, single lines of up to seven comma-separated fields,
// and turns them into join commands. Readers go through chanfolder_field, which leaves an empty
// string for a bad or missing field, so many callers ignore its result. Entries live in the
// settings file; chanfolder_load returns a fresh sorted copy that its caller frees, while the open
// folder dialog works on one shared list, addressed by serial and written back only by
// chanfolder_dialog_finish. Joins pass through a replaceable command runner. Since a command may
// end a connection, the loops over entries check it again before going on.
int chanfolder_field(const char *entry, int field, char *out)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!entry || field < 1 || field > 7)
        return 0;
    const char *p = entry;
    const char *start = nullptr, *end = nullptr;
    for (int n = 1; n <= field; n++) {
        while (*p == ' ')
            p++;
        // A quoted field may hold commas: in #a,"x, y",k field 2 is x, y and field 3 is k. Text
        // between the closing quote and the next comma is skipped.
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            // An unclosed quote ends the entry: this field and all after it are empty.
            if (!close)
                return 0;
            start = p + 1;
            end = close;
            p = close + 1;
            p += strcspn(p, ",");
        } else {
            start = p;
            p += strcspn(p, ",");
            end = p;
        }
        // A field past the end of the entry gives 0, while one that is present but empty gives 1
        // with an empty string. In #a,, field 3 exists and is empty; in #a field 2 is missing.
        if (n < field) {
            if (*p != ',')
                return 0;
            p++;
        }
    }
    size_t length = (size_t)(end - start);
    // A quote inside an unquoted field ends its text there, so ab"cd reads as ab.
    if (const void *quote = memchr(start, '"', length))
        length = (size_t)((const char *)quote - start);
    // Channel and key are single words, so the rest after a blank is dropped. Leading blanks were
    // skipped above and cannot empty them.
    if (field == 1 || field == 3)
        if (const void *blank = memchr(start, ' ', length))
            length = (size_t)((const char *)blank - start);
    if (field == 7)
        if (const void *slash = memchr(start, '\\', length))
            length = (size_t)((const char *)slash - start);
    // Blanks at both ends go, inner runs collapse to one.
    size_t o = 0;
    // A blank is copied only after a non-blank, so at most one can be left at the end, and the
    // bound keeps room for the terminator.
    for (size_t i = 0; i < length && o + 1 < BUF_LINE; i++) {
        if (start[i] == ' ' && (o == 0 || out[o - 1] == ' '))
            continue;
        out[o++] = start[i];
    }
    while (o && out[o - 1] == ' ')
        o--;
    out[o] = 0;
    return 1;
}

// ---- Order of entries (sort type 10) ----

int chanfolder_compare_lines(const TextLine *x, const TextLine *y, void *)
{
    const char *a = x->text, *b = y->text;
    char folder_a[BUF_LINE] = "", folder_b[BUF_LINE] = "";
    chanfolder_field(a, 7, folder_a);
    chanfolder_field(b, 7, folder_b);
    // Entries with a folder come before those without one: folders Work, none and alpha sort as
    // alpha, Work, none.
    if (!folder_a[0] != !folder_b[0])
        return folder_a[0] ? -1 : 1;
    if (int r = sort_nocase(folder_a, folder_b))
        return r;
    // Within one folder the channel name decides, again without regard to case.
    char chan_a[BUF_LINE] = "", chan_b[BUF_LINE] = "";
    chanfolder_field(a, 1, chan_a);
    chanfolder_field(b, 1, chan_b);
    return sort_nocase(chan_a, chan_b);
}

// The folder order reads two fields of each entry: they are read once per entry here, not
// twice per comparison. Stable, as the merge sort is, so the order is the same.
TextLine *chanfolder_sort_lines(TextLine *head, void *)
{
    // The keys are copies, but node points into the caller's list: sorting moves these records and
    // leaves the lines themselves in place.
    struct Keyed {
        std::string folder, channel;
        TextLine *node;
    };
    std::vector<Keyed> items;
    char folder[BUF_LINE], channel[BUF_LINE];
    for (TextLine *n = head; n; n = n->next) {
        chanfolder_field(n->text, 7, folder);
        chanfolder_field(n->text, 1, channel);
        items.push_back({folder, channel, n});
    }
    // This is the same order as chanfolder_compare_lines, written as a less-than test. A change to
    // one has to be made in the other, or the two paths sort differently.
    std::stable_sort(items.begin(), items.end(), [](const Keyed &a, const Keyed &b) {
        if (a.folder.empty() != b.folder.empty())
            return !a.folder.empty();
        if (int r = sort_nocase(a.folder.c_str(), b.folder.c_str()))
            return r < 0;
        return sort_nocase(a.channel.c_str(), b.channel.c_str()) < 0;
    });
    // The existing nodes are relinked in their new order and the last one is ended with null.
    for (size_t i = 0; i < items.size(); i++)
        items[i].node->next = i + 1 < items.size() ? items[i + 1].node : nullptr;
    return items[0].node;
}

// Reads the entries into a new list that the caller must release with list_free. Serials are given
// before the sort, so a tag tells the place in the list as read, counted from 1, and not the
// sorted place.
TextLine *chanfolder_load()
{
    TextLine *list = ini_read_numbered_list("chanfolder", "n", nullptr, settings_main_file, 0);
    intptr_t serial = 1;
    for (TextLine *l = list; l; l = l->next)
        l->tag = serial++;
    return list_sort_lines(list, 10, nullptr);
}

// Declared ahead because chanfolder_join_typed uses it before its definition in the joining part.
static int chanfolder_run(const char *command, ServerConnection *conn);

// ---- Changing entries ----------------------------------------------------------------------

// The raw fields of an entry as they stand (quotes kept): their number, at most 7.
static int chanfolder_split_raw(const char *entry, char fields[7][BUF_LINE])
{
    // Fields are cut at commas outside quotes, and their quotes and blanks stay. A trailing comma
    // yields one more empty field, so "#a," gives two, and an empty entry gives one. Text after
    // the seventh field is not kept.
    int n = 0;
    const char *p = entry;
    while (n < 7) {
        const char *start = p;
        while (*p == ' ')
            p++;
        if (*p == '"') {
            const char *close = strchr(p + 1, '"');
            // Without a closing quote the rest of the entry belongs to this field, so rewriting
            // the entry does not lose it.
            p = close ? close + 1 : p + strlen(p);
        }
        p += strcspn(p, ",");
        size_t length = (size_t)(p - start);
        if (length > (size_t)BUF_LINE_CAP)
            length = BUF_LINE_CAP;
        memcpy(fields[n], start, length);
        fields[n][length] = 0;
        n++;
        if (*p != ',')
            break;
        p++;
    }
    return n;
}

// Rewrites one field in place and keeps the others raw. The entry must be a buffer of BUF_LINE
// characters, since it can grow: setting field 5 of #a,,k to 1 gives #a,,k,,1. Setting field 2 to
// hi gives #a,"hi",k. Null or empty text empties the field but leaves its comma.
void chanfolder_set_field(char *entry, int field, const char *text)
{
    if (!entry || field < 1 || field > 7)
        return;
    // One static work area serves every call, so its contents last only until the next call.
    static char fields[7][BUF_LINE];
    int n = chanfolder_split_raw(entry, fields);
    char out[BUF_LINE] = "";
    // The loop runs to the larger of the two numbers: later fields survive a change in the middle,
    // and missing ones before the target become bare commas.
    int last = n > field ? n : field;
    for (int i = 1; i <= last; i++) {
        if (i > 1)
            buf_append(out, ",");
        if (i == field) {
            // Quoted in place of a field that was there; after added empty ones, plain.
            if (field <= n && text && *text) {
                buf_append(out, "\"");
                buf_append(out, text);
                buf_append(out, "\"");
            } else if (text) {
                buf_append(out, text);
            }
        } else if (i <= n) {
            buf_append(out, fields[i - 1]);
        }
    }
    text_collapse_char(out, ' ');
    buf_copy(entry, BUF_LINE, out);
}

// The text with the characters of the set turned into blanks, runs of blanks collapsed.
static void chanfolder_blank_out(char *text, const char *set)
{
    // The loop ends before the terminator, which strchr would otherwise find in any set.
    for (char *p = text; *p; p++)
        if (strchr(set, *p))
            *p = ' ';
    text_collapse_char(text, ' ');
}

// Puts # before a name that starts with none of the connection's channel prefixes, so news becomes
// #news. Without a valid connection, or one that lists its prefixes, # and & are accepted. The
// buffer must hold BUF_NAME characters.
static void chanfolder_channel_name(char *channel, ServerConnection *conn)
{
    if (!channel[0])
        return;
    const char *types = conn_is_valid(conn) && conn->chantypes_text[0] ? conn->chantypes_text : "#&";
    if (!strchr(types, channel[0])) {
        char with[BUF_NAME] = "#";
        buf_append(with, channel);
        buf_copy(channel, BUF_NAME, with);
    }
}

// ",\"text\"" onto an entry; an empty field leaves only its comma.
static void chanfolder_append_quoted(char *out, const char *text)
{
    buf_append(out, BUF_LINE, ",");
    if (text[0]) {
        buf_append(out, BUF_LINE, "\"");
        buf_append(out, BUF_LINE, text);
        buf_append(out, BUF_LINE, "\"");
    }
}

// Writes the seven fields in the order the readers expect. Channel news, description Daily,
// networks NetA and NetB, join on, minimised off and folder Work give
// #news,"Daily",,"NetA,NetB",1,,"Work". It returns 0 with an empty out when the form or the
// channel word is missing; out must hold BUF_LINE characters.
int chanfolder_build_entry(const ChanFolderForm *form, char *out, ServerConnection *conn)
{
    out[0] = 0;
    if (!form)
        return 0;
    char channel[BUF_NAME];
    buf_copy(channel, form->channel);
    buf_truncate(channel, BUF_NAME_CAP);
    // The channel is stored without quotes, so a comma in it would start the next field. As a
    // blank it ends the word instead, and only the first word is kept.
    chanfolder_blank_out(channel, ",");
    text_first_word(channel);
    if (!channel[0])
        return 0;
    chanfolder_channel_name(channel, conn);
    buf_copy(out, BUF_LINE, channel);

    char text[BUF_LINE];
    buf_copy(text, form->description);
    // Commas may stay because the field is quoted; only a quote would end it early.
    chanfolder_blank_out(text, "\"");
    chanfolder_append_quoted(out, text);

    buf_copy(text, form->key);
    // The key is written unquoted, so it is cut at its first comma.
    text[strcspn(text, ",")] = 0;
    text_collapse_char(text, ' ');
    buf_append(out, BUF_LINE, ",");
    buf_append(out, BUF_LINE, text);
    buf_append(out, BUF_LINE, ",");

    char all[BUF_LINE];
    // A row equal to this resource string is skipped below. If no other name is given, field 4
    // stays empty, which chanfolder_entry_on_network takes as any network.
    res_string(1918, all);
    int opened = 0;
    for (const TextLine *n = form->networks; n; n = n->next) {
        if (!n->text || !n->text[0] || !strcmp(n->text, all))
            continue;
        char name[BUF_NAME];
        buf_copy(name, n->text);
        name[strcspn(name, ",")] = 0;
        if (!name[0])
            continue;
        // The entry stays within 512 characters, its closing quote included.
        if (strlen(out) + strlen(name) + 3 > 512)
            break;
        buf_append(out, BUF_LINE, opened ? "," : "\"");
        buf_append(out, BUF_LINE, name);
        opened = 1;
    }
    if (opened)
        buf_append(out, BUF_LINE, "\"");

    buf_append(out, BUF_LINE, form->join ? ",1" : ",");
    buf_append(out, BUF_LINE, form->minimised ? ",1" : ",");

    buf_copy(text, form->folder);
    // Besides quotes and commas the backslash goes too, because chanfolder_field cuts field 7
    // there: Work\Old is stored as Work Old and not read back as Work.
    chanfolder_blank_out(text, "\",\\");
    chanfolder_append_quoted(out, text);
    // Empty fields at the end need no commas, since a missing field reads as empty. An entry with
    // only a channel is just its name.
    text_trim_right_char(out, ',');
    return 1;
}

// Makes an entry from a line of text: the first word is the channel and the rest its description.
// For "#a My channel" on a connection to NetA the result is #a,"My channel",,NetA; when not
// connected the network is left out. The channel gets no prefix here.
int chanfolder_outside_entry(const char *text, char *out, ServerConnection *conn)
{
    out[0] = 0;
    if (!text)
        return 0;
    char work[BUF_LINE];
    buf_copy(work, text);
    text_strip_codes(work, 31);
    text_collapse_char(work, ' ');
    char *description = strchr(work, ' ');
    if (description)
        *description++ = 0;
    if (!work[0])
        return 0;
    // A double quote would close the quoted description early, so it becomes an apostrophe.
    if (description)
        for (char *p = description; *p; p++)
            if (*p == '"')
                *p = '\'';
    if (conn_is_connected(conn)) {
        if (description)
            snprintf(out, BUF_LINE, "%s,\"%s\",,%s", work, description, conn->network);
        else
            snprintf(out, BUF_LINE, "%s,,,%s", work, conn->network);
    } else {
        if (description)
            snprintf(out, BUF_LINE, "%s,\"%s\"", work, description);
        else
            snprintf(out, BUF_LINE, "%s", work);
    }
    text_trim_right_char(out, ',');
    return 1;
}

// Tells whether one of the entry's networks is the connection's network or server group.
// any_network is the answer for a field 4 that is present but empty; an entry that ends before
// field 4 gives 0.
int chanfolder_entry_on_network(const char *entry, int any_network, ServerConnection *conn)
{
    char networks[BUF_LINE];
    if (!chanfolder_field(entry, 4, networks))
        return 0;
    if (!networks[0])
        return any_network;
    if (!conn_is_valid(conn))
        return 0;
    for (char *item = strtok(networks, ","); item; item = strtok(nullptr, ",")) {
        text_collapse_char(item, ' ');
        if (!item[0])
            continue;
        if ((conn->network[0] && text_equal_nocase(item, conn->network)) ||
            (conn->server_group[0] && text_equal_nocase(item, conn->server_group)))
            return 1;
    }
    return 0;
}

// Sorts and writes the whole list. The caller's pointer is updated because sorting can change the
// head.
void chanfolder_save(TextLine **list)
{
    if (!list)
        return;
    *list = list_sort_lines(*list, 10, nullptr);
    ini_write_numbered_list(*list, "chanfolder", "n", 0, settings_main_file);
    ini_flush(settings_main_file);
}

// Counts up from n0 to the first key that is missing or empty, so gaps are filled: with n0, n1 and
// n3 in use it returns 2.
int chanfolder_first_free_key()
{
    char key[32], value[BUF_LINE];
    for (int i = 0;; i++) {
        snprintf(key, sizeof key, "n%d", i);
        if (!ini_read("chanfolder", key, "", value, sizeof value, settings_main_file) || !value[0])
            return i;
    }
}

// Adds one entry straight to the settings file without sorting it in; chanfolder_load restores the
// order when it reads.
int chanfolder_append_entry(const char *entry)
{
    if (!entry || !entry[0])
        return 0;
    char key[32];
    snprintf(key, sizeof key, "n%d", chanfolder_first_free_key());
    if (!ini_write("chanfolder", key, entry, settings_main_file))
        return 0;
    ini_flush(settings_main_file);
    return 1;
}

void chanfolder_set_ui(const ChanFolderUi *ui)
{
    seam_put(ui);
}

// The ui in force; a partial one (a test's) falls back to the system's for what it leaves out.
static ChanFolderUi chanfolder_ui()
{
    // This is a copy, so the fallbacks filled in below do not alter the installed ui.
    ChanFolderUi ui = seam_in_force(chanfolder_system_ui);
    const ChanFolderUi *system = chanfolder_system_ui();
    if (!ui.entry)
        ui.entry = system->entry;
    if (!ui.rename)
        ui.rename = system->rename;
    if (!ui.folder)
        ui.folder = system->folder;
    if (!ui.edit)
        ui.edit = system->edit;
    if (!ui.store)
        ui.store = system->store;
    return ui;
}

// Tells whether an entry lies in the folder of this name, ignoring case. A folder equal to except
// does not count, which lets a caller leave out the folder being renamed.
int chanfolder_folder_used(const char *name, const char *except)
{
    // The open dialog's list holds the folders as the user has left them so far.
    const int own = chanfolder_dialog_hwnd != nullptr;
    TextLine *list = own ? chanfolder_dialog_list : chanfolder_load();
    int used = 0;
    char folder[BUF_LINE];
    for (TextLine *n = list; n && !used; n = n->next)
        if (chanfolder_field(n->text, 7, folder) && folder[0] && text_equal_nocase(folder, name) &&
            !(except && text_equal_nocase(folder, except)))
            used = 1;
    // Only a list loaded here is released; the dialog's list stays with the dialog.
    if (!own)
        list_free(&list);
    return used;
}

// Ops 0 and 1 go to the ui's edit handler. Op 2 turns the text into an entry, shows it through the
// ui, and stores it only if that returns 1. Any other op, or a connection that is not valid, beeps
// and gives 0.
int chanfolder_command(HWND dialog, int op, const char *text, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || op < 0 || op > 2) {
        sound_error_beep(0);
        return 0;
    }
    // Adding and editing inside the folder dialog work on its tree.
    if (op != 2)
        return chanfolder_ui().edit(dialog, op, conn);
    char entry[BUF_LINE];
    if (!chanfolder_outside_entry(text, entry, conn)) {
        sound_error_beep(0);
        return 0;
    }
    if (chanfolder_ui().entry(dialog, CHANFOLDER_ENTRY_OUTSIDE, entry, conn) != 1)
        return 0;
    // The open folder dialog takes it into its list (written with the rest when it closes).
    if (chanfolder_dialog_hwnd)
        return chanfolder_ui().store(chanfolder_dialog_hwnd, entry, chanfolder_next_slot(), 1);
    return chanfolder_append_entry(entry);
}

// ---- The folder dialog's list ----------------------------------------------------------------

HWND chanfolder_dialog_hwnd = nullptr;
ServerConnection *chanfolder_dialog_conn = nullptr;
// Owned here: chanfolder_dialog_load replaces it, and it is released when the dialog finishes or
// chanfolder_open_dialog returns.
TextLine *chanfolder_dialog_list = nullptr;
// Non-zero makes chanfolder_dialog_finish write the list; otherwise the changes are dropped with
// it.
int chanfolder_modified = 0;
TextLine *chanfolder_tree_state = nullptr;
// The highest serial given out in the dialog's list. It belongs to that list alone: the menus
// and completion load their own copies while the dialog is open.
static int chanfolder_serial = 0;

// Fills the dialog's list afresh and drops entries without a channel. The settings file keeps
// those until the list is next saved.
void chanfolder_dialog_load()
{
    list_free(&chanfolder_dialog_list);
    TextLine *list = chanfolder_load();
    chanfolder_serial = 0;
    char channel[BUF_LINE];
    for (TextLine *n = list, *next; n; n = next) {
        // The next node is taken first because n may be removed from the list below.
        next = n->next;
        if (!chanfolder_field(n->text, 1, channel) || !channel[0]) {
            list = list_remove(list, n);
            continue;
        }
        if ((int)n->tag > chanfolder_serial)
            chanfolder_serial = (int)n->tag;
    }
    chanfolder_dialog_list = list;
}

TextLine *chanfolder_entry_by_serial(int serial)
{
    // Serials start at 1, so 0 and below stand for no entry.
    if (serial < 1)
        return nullptr;
    for (TextLine *n = chanfolder_dialog_list; n; n = n->next)
        if ((int)n->tag == serial)
            return n;
    return nullptr;
}

// Removes every line with this serial, not just the first, and tells whether there was one.
int chanfolder_list_remove(int serial)
{
    int removed = 0;
    while (TextLine *n = chanfolder_entry_by_serial(serial)) {
        chanfolder_dialog_list = list_remove(chanfolder_dialog_list, n);
        removed = 1;
    }
    return removed;
}

// Adds an entry under a serial, replacing what had it. The channel is checked before the removal,
// so an entry without one leaves the old line alone. New lines go to the end; the sort comes with
// the save.
int chanfolder_list_put(const char *entry, int serial)
{
    char channel[BUF_LINE];
    if (serial < 1 || !chanfolder_field(entry, 1, channel) || !channel[0])
        return 0;
    chanfolder_list_remove(serial);
    TextLine *head = list_append(chanfolder_dialog_list, entry, serial);
    if (!head)
        return 0;
    chanfolder_dialog_list = head;
    if (serial > chanfolder_serial)
        chanfolder_serial = serial;
    return 1;
}

// The number has two meanings. With the dialog open it is a new serial, up to 14999, and 0 means
// none is left. Otherwise it is a free settings key, where 0 is valid, and nothing is reserved:
// asking twice without writing gives the same number.
int chanfolder_next_slot()
{
    if (chanfolder_dialog_hwnd) {
        // Tree keys of entries stop below the folders' range.
        if (chanfolder_serial + 1 >= 15000)
            return 0;
        return ++chanfolder_serial;
    }
    return chanfolder_first_free_key();
}

// Saving has to come before the release, as it works on the same list.
void chanfolder_dialog_finish()
{
    if (chanfolder_modified)
        chanfolder_save(&chanfolder_dialog_list);
    chanfolder_modified = 0;
    list_free(&chanfolder_dialog_list);
}

// Joins a channel typed by the user. Returns 0 for an empty name or invalid connection, 1 when the
// channel lock refuses it, 2 when the join command was run, 3 when it was queued on an unconnected
// connection, and 4 when queueing failed.
int chanfolder_join_typed(const char *text, ServerConnection *conn)
{
    char channel[BUF_LINE];
    buf_copy(channel, text ? text : "");
    buf_truncate(channel, 256);
    text_collapse_char(channel, ' ');
    if (!channel[0] || !conn_is_valid(conn)) {
        sound_error_beep(0);
        return 0;
    }
    const char *types = conn->chantypes_text[0] ? conn->chantypes_text : "#&";
    if (!strchr(types, channel[0])) {
        char with[BUF_LINE] = "#";
        buf_append(with, channel);
        buf_copy(channel, with);
    }
    if (!lock_channel_allowed(channel, 3, conn))
        return 1;
    if (conn_is_connected(conn)) {
        char command[BUF_LINE];
        snprintf(command, sizeof command, "/join %s", channel);
        chanfolder_run(command, conn);
        return 2;
    }
    // Cleared first, joined again after a reconnect, and ahead of the command line's.
    if (!conn_autojoin_add(channel, 1 | 2 | 4, conn)) {
        sound_error_beep(0);
        return 4;
    }
    irc_seam()->post(0x8054, 0, (LPARAM)conn);
    return 3;
}

// Joins the entries of a folder as the dialog's list has them, saved or not. The counters are only
// added to, so the caller sets their start values. If the connection goes away midway, the
// remaining entries are counted in neither.
int chanfolder_join_list_folder(const char *name, ServerConnection *conn, int *joined, int *missed)
{
    if (!name || !*name || !conn_is_valid(conn))
        return 0;
    // The entries are copied out first: the joins run commands.
    TextLine *entries = nullptr;
    char folder[BUF_LINE];
    for (TextLine *n = chanfolder_dialog_list; n; n = n->next)
        if (chanfolder_field(n->text, 7, folder) && text_equal_nocase(folder, name))
            if (TextLine *h = list_append(entries, n->text, n->tag))
                entries = h;
    int found = entries != nullptr;
    for (TextLine *e = entries; e && conn_is_valid(conn); e = e->next) {
        int r = chanfolder_join_entry(e->text, conn, 1);
        if (r == 2)
            ++*joined;
        else
            ++*missed;
    }
    list_free(&entries);
    return found;
}

void chanfolder_open_dialog(ServerConnection *conn, int reason)
{
    // The dialog's state is global, so only one can be open at a time.
    if (chanfolder_dialog_hwnd)
        return;
    if (!conn_validate_or_current(&conn)) {
        sound_error_beep(0);
        return;
    }
    // Everything below runs as soon as folder returns, so it must not return while the dialog
    // still uses the list.
    chanfolder_ui().folder(conn, reason);
    chanfolder_dialog_hwnd = nullptr;
    chanfolder_dialog_conn = nullptr;
    chanfolder_modified = 0;
    list_free(&chanfolder_dialog_list);
}

// Finds the stored key of a channel, preferring entries that name the connection's network. With
// #a,,k1 and #a,,k2,NetA the key is k2 on NetA and k1 elsewhere. The key buffer must hold BUF_NAME
// characters.
int chanfolder_find_key(const char *channel, char *key, ServerConnection *conn)
{
    if (!key)
        return 0;
    key[0] = 0;
    if (!channel || !*channel)
        return 0;
    TextLine *entries = chanfolder_load();
    char name[BUF_LINE], networks[BUF_LINE];
    // Entries for the connection's network first, then those for any network.
    for (int pass = 0; pass < 2 && !key[0]; pass++) {
        for (TextLine *e = entries; e; e = e->next) {
            if (!chanfolder_field(e->text, 1, name) || !text_equal_nocase(name, channel))
                continue;
            chanfolder_field(e->text, 4, networks);
            if (pass == 0 ? !(networks[0] && chanfolder_entry_on_network(e->text, 0, conn)) : networks[0] != 0)
                continue;
            char found[BUF_LINE];
            chanfolder_field(e->text, 3, found);
            buf_copy(key, BUF_NAME, found);
            // The first matching entry settles the pass even if it has no key; an empty key after
            // the first pass lets the second one run.
            break;
        }
    }
    list_free(&entries);
    return key[0] != 0;
}

// ---- Joining ---------------------------------------------------------------------------------

static int chanfolder_system_run(HWND window, const char *command, ServerConnection *conn)
{
    return script_run_command(window, command, nullptr, 0, nullptr, nullptr, conn);
}

static const ChanFolderSeam *chanfolder_system_seam()
{
    static const ChanFolderSeam seam = {chanfolder_system_run};
    return &seam;
}

void chanfolder_set_seam(const ChanFolderSeam *seam)
{
    seam_put(seam);
}

// Commands go through the seam in force, so a replacement can catch them, and run in the
// connection's status window. An invalid connection gives 0 and runs nothing.
static int chanfolder_run(const char *command, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    return seam_in_force(chanfolder_system_seam).run(conn->status_window, command, conn);
}

int chanfolder_run_command(const char *command, ServerConnection *conn)
{
    return chanfolder_run(command, conn);
}

// The field is switched on: it begins with the digit 1.
static int chanfolder_switch(const char *entry, int field)
{
    char text[BUF_LINE];
    return chanfolder_field(entry, field, text) && text[0] == '1';
}

// An empty network name matches nothing, and empty connection fields are not compared, so two
// blanks never count as the same network.
static int chanfolder_network_matches(const char *network, ServerConnection *conn)
{
    return network[0] && conn_is_valid(conn) &&
           ((conn->network[0] && text_equal_nocase(network, conn->network)) ||
            (conn->server_group[0] && text_equal_nocase(network, conn->server_group)));
}

// A join on a connection of the entry's network: 1 when it acted.
static int chanfolder_join_on(ServerConnection *conn, const char *network, const char *join, int minimised,
                              int may_connect)
{
    char command[BUF_LINE];
    if (conn_is_connected(conn)) {
        snprintf(command, sizeof command, minimised ? "/join -n %s" : "/join %s", join);
        chanfolder_run(command, conn);
        return 1;
    }
    if (conn_is_connecting(conn)) {
        // Still connecting, so the channel is queued for later instead of being sent; 8 is added
        // to the flags for a minimised join.
        conn_autojoin_add(join, 2 | (minimised ? 8 : 0), conn);
        return 1;
    }
    if (!may_connect)
        return 0;
    // With this key down the server command also gets -m. The minimised switch turns -j into -jn.
    int shift = irc_seam()->key_down(0x10);
    snprintf(command, sizeof command, shift ? (minimised ? "/!.server -m %s -jn %s" : "/!.server -m %s -j %s")
                                            : (minimised ? "/!.server %s -jn %s" : "/!.server %s -j %s"),
             network, join);
    chanfolder_run(command, conn);
    return 1;
}

// Returns 2 when a join was run or queued or a connection was started, 3 when the channel lock
// refuses it, and 1 when nothing was done. With may_connect 0 only the given connection is used,
// and only if it is connected or connecting.
int chanfolder_join_entry(const char *entry, ServerConnection *conn, int may_connect)
{
    char channel[BUF_LINE], key[BUF_LINE], networks[BUF_LINE];
    if (!chanfolder_field(entry, 1, channel) || !channel[0])
        return 1;
    if (!conn_is_valid(conn))
        return 1;
    if (!lock_channel_allowed(channel, 1, conn))
        return 3;
    chanfolder_field(entry, 3, key);
    chanfolder_field(entry, 4, networks);
    const int minimised = chanfolder_switch(entry, 6);
    char join[BUF_LINE];
    // With a key the text is "#a k", without one just "#a"; snprintf ignores the spare argument.
    snprintf(join, sizeof join, key[0] ? "%s %s" : "%s", channel, key);

    // An entry without networks, or key 0x11 held down, uses the given connection whatever its
    // network. If that is neither connected nor connecting, the steps below still apply.
    if (!networks[0] || irc_seam()->key_down(0x11)) {
        if (conn_is_connected(conn) || conn_is_connecting(conn)) {
            chanfolder_join_on(conn, "", join, minimised, 0);
            return 2;
        }
    }
    // The networks in list order: on the given connection, then on every other one.
    TextLine *names = nullptr;
    // The names are copied to a list before any command runs: strtok keeps a single shared
    // position, and the names are gone through more than once.
    for (char *item = strtok(networks, ","); item; item = strtok(nullptr, ",")) {
        text_collapse_char(item, ' ');
        if (item[0])
            if (TextLine *h = list_append(names, item, 0))
                names = h;
    }
    int acted = 0;
    // The given connection is tried against all names first, so it wins over another connection
    // whose network stands earlier in the entry.
    for (TextLine *n = names; n && !acted; n = n->next)
        if (chanfolder_network_matches(n->text, conn))
            acted = chanfolder_join_on(conn, n->text, join, minimised, may_connect);
    if (!acted && may_connect)
        for (TextLine *n = names; n && !acted; n = n->next)
            for (ServerConnection *c = conn_list; c && !acted; c = c->next)
                if (c != conn && chanfolder_network_matches(n->text, c))
                    acted = chanfolder_join_on(c, n->text, join, minimised, 1);
    if (!acted && may_connect && conn_is_valid(conn)) {
        // Nothing on the network: the given connection goes there (an entry without
        // networks reconnects it with no server named).
        char command[BUF_LINE];
        const char *network = names ? names->text : "";
        int fresh = irc_seam()->key_down(0x10) || conn_is_connecting(conn);
        snprintf(command, sizeof command,
                 fresh ? (minimised ? "/!.server -m %s -jn %s" : "/!.server -m %s -j %s")
                       : (minimised ? "/!.server %s -jn %s" : "/!.server %s -j %s"),
                 network, join);
        chanfolder_run(command, conn);
        acted = 1;
    }
    list_free(&names);
    return acted ? 2 : 1;
}

// Joins the folder's entries as saved in the settings file, not as in the open dialog. The flags
// are passed on as may_connect, and the result tells whether the folder had any entry.
int chanfolder_join_folder(const char *name, ServerConnection *conn, int flags)
{
    if (!name || !*name || !conn_is_valid(conn))
        return 0;
    TextLine *entries = chanfolder_load();
    int found = 0;
    char folder[BUF_LINE];
    for (TextLine *e = entries; e; e = e->next) {
        if (!chanfolder_field(e->text, 7, folder) || !text_equal_nocase(folder, name))
            continue;
        found = 1;
        chanfolder_join_entry(e->text, conn, flags);
        if (!conn_is_valid(conn))
            break;
    }
    list_free(&entries);
    return found;
}

// Joins the entries switched on for this connection. Channels without a key share one command, and
// each keyed one gets its own: #a, #b with key k, then #c give /join #a, /join #b k and /join #c.
void chanfolder_autojoin(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    TextLine *entries = chanfolder_load();
    // After a command the pointer can be valid and yet stand for another connection; comparing the
    // id catches that.
    int id = conn->id;
    char gathered[BUF_LINE] = "/join ";
    const size_t base = strlen(gathered);
    auto flush = [&]() {
        if (strlen(gathered) > base)
            chanfolder_run(gathered, conn);
        // Only the channels are cut off; the "/join " prefix stays for the next batch.
        gathered[base] = 0;
    };
    char channel[BUF_LINE], key[BUF_LINE];
    for (TextLine *e = entries; e; e = e->next) {
        if (!chanfolder_switch(e->text, 5) || !chanfolder_entry_on_network(e->text, 1, conn))
            continue;
        if (!chanfolder_field(e->text, 1, channel) || !channel[0])
            continue;
        // A channel whose window is already open is not joined again.
        Window *open = win_find_by_name(channel, conn);
        if (open && open->kind == WIN_KIND_CHANNEL)
            continue;
        // Refused here, one by one: in a gathered line it would stop every other channel.
        if (!lock_channel_allowed(channel, 1, conn))
            continue;
        // Minimised is noted per channel, because the shared line carries no -n and may mix both
        // kinds.
        if (chanfolder_switch(e->text, 6))
            irc_join_show_add(channel, 1, conn);
        chanfolder_field(e->text, 3, key);
        if (key[0]) {
            // The gathered channels go first, so the joins keep the list's order.
            flush();
            if (!conn_is_valid(conn) || conn->id != id)
                break;
            char command[BUF_LINE];
            snprintf(command, sizeof command, "/join %s %s", channel, key);
            chanfolder_run(command, conn);
        } else {
            // Keeps a batch near 400 characters, prefix included: at 390 a name of 11 starts a new
            // one, while a name of 10 still goes in. The first test lets a long name into an empty
            // batch.
            if (strlen(gathered) > base && strlen(gathered) + strlen(channel) > 400)
                flush();
            if (strlen(gathered) > base)
                buf_append(gathered, ",");
            buf_append(gathered, channel);
        }
        if (!conn_is_valid(conn) || conn->id != id)
            break;
    }
    // Sends the last batch, unless a command above ended the connection or put another in its
    // place.
    if (conn_is_valid(conn) && conn->id == id)
        flush();
    list_free(&entries);
}
