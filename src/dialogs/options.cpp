// The options dialog's category list and working copies, apart from its window code. The
// list is rebuilt whole whenever a group folds or unfolds; entries are found again by their
// table row, since their index in the list moves.
#include "dialogs/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/optdialogs.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/ports.h"
#include "net/tls.h"

// The rows are read by tools/check-pages too: keep one row per line in this form.
const OptionsCategory options_categories[OPTIONS_CATEGORY_COUNT] = {
    {4305, 190, 120, 170, -1},  // Connect
    {4330, 760, 140, 170, 0},   // Servers
    {4306, 200, 175, 160, 0},   // Options
    {4307, 580, 160, 590, 0},   // Local Info
    {4308, 540, 195, 470, 0},   // Identd
    {4309, 450, 210, 390, 0},   // Firewall
    {4310, 550, 230, 520, -1},  // IRC
    {4361, 551, 260, 540, 6},   // Options
    {4313, 630, 480, 630, 6},   // Messages
    {4315, 90, 350, 100, 6},    // Catcher
    {4316, 610, 395, 610, 6},   // Logging
    {4317, 460, 310, 400, 6},   // Flood
    {4318, 770, 280, 1250, -1}, // Sounds
    {4319, 730, 335, 1240, 12}, // Requests
    {4360, 80, 623, 50, 12},    // Speech
    {4320, 645, 375, 660, -1},  // Mouse
    {4321, 300, 300, 330, 15},  // Drag-drop
    {4322, 240, 500, 240, -1},  // DCC
    {4323, 260, 533, 240, 17},  // Options
    {4324, 261, 563, 240, 17},  // Folders
    {4329, 263, 573, 240, 17},  // Ignore
    {4325, 262, 518, 240, 17},  // Fserve
    {4326, 264, 588, 240, 17},  // Server
    {4327, 275, 460, 300, -1},  // Display
    {4328, 280, 420, 310, 23},  // Options
    {4331, 500, 440, 1070, -1}, // Other
    {4343, 590, 598, 600, 25},  // Lock
};

// These are the template ids of options_categories, each present once but not in table order: 200
// comes before 760 and 80 before 730. A page added to the table needs its id here too, and both
// count constants raised.
const int options_clone_order[OPTIONS_CLONE_COUNT] = {190, 200, 760, 580, 540, 450, 550, 551, 630,
                                                      90,  610, 460, 770, 80,  730, 645, 300, 240,
                                                      260, 261, 263, 262, 264, 275, 280, 500, 590};

OptionsList options_list;
OptionsWorking options_working;
// Null means the dialog is closed. options_category_flags tests it before trusting options_list.
HWND options_dialog_hwnd = nullptr;
ServerConnection *options_conn = nullptr;
ServerConnection *options_replaced_conn = nullptr;
int options_new_conn_made = 0;
int options_invisible_touched = 0;
int options_redisplay_flags = 0;
int options_opened_at_startup = 0;
int options_start_page = 0;

int options_category_flags(int index)
{
    // A closed dialog or an index outside the list answers 0, the same as an entry with no flags
    // set.
    if (!options_dialog_hwnd || index < 0 || index >= options_list.count)
        return 0;
    return (int)options_list.pages[index].flags;
}

OptionKey options_group_state_key(int row)
{
    // Meant for group rows only. A child row would fall through to the Display key, so callers
    // test group < 0 first.
    switch (row) {
    case OPTIONS_ROW_CONNECT: return OPT_OPTIONS_CONNECT_OPEN;
    case OPTIONS_ROW_IRC: return OPT_OPTIONS_IRC_OPEN;
    case 25: return OPT_OPTIONS_OTHER_OPEN;
    case 15: return OPT_OPTIONS_MOUSE_OPEN;
    case 12: return OPT_OPTIONS_SOUNDS_OPEN;
    case OPTIONS_ROW_DCC: return OPT_OPTIONS_DCC_OPEN;
    default: return OPT_OPTIONS_DISPLAY_OPEN;
    }
}

namespace {

int options_row_exists(int row)
{
    return row != OPTIONS_SPEECH_ROW || agent_server_usable;
}

// The table row a requested-page code asks for, -1 for none.
int options_requested_row(int requested)
{
    switch (requested) {
    case 1: return OPTIONS_ROW_CONNECT;
    case 2: return OPTIONS_ROW_LOCAL_INFO;
    case 3: return OPTIONS_ROW_IDENTD;
    case 4: return OPTIONS_ROW_CATCHER;
    case 5: return OPTIONS_ROW_DCC;
    case 6: return OPTIONS_ROW_DISPLAY;
    case 7: return OPTIONS_ROW_DCC_IGNORE;
    case 8: return OPTIONS_ROW_SERVERS;
    }
    return -1;
}

// Fills the records from the group states (indexed by table row) and returns their count.
int options_fill(OptionsList *list, HWND window, const int *open)
{
    int n = 0;
    for (int row = 0; row < OPTIONS_CATEGORY_COUNT && n < TAB_PAGES_MAX; row++) {
        const OptionsCategory &c = options_categories[row];
        // A row skipped here takes no entry, so from this point on entry indices and table rows
        // drift apart; list->rows records the link.
        if (!options_row_exists(row))
            continue;
        // open is indexed by the group's row, so folding row 6 drops rows 7 to 11.
        if (c.group >= 0 && !open[c.group])
            continue;
        TabPage &p = list->pages[n];
        memset(&p, 0, sizeof p);
        char caption[BUF_LINE];
        buf_copy(p.caption, res_string(c.caption_id, caption));
        p.window = window;
        p.first_id = c.first_id;
        p.help_topic = c.help_topic;
        if (c.group >= 0) {
            p.flags = TAB_CATEGORY_CHILD;
        } else {
            // The scan stops at the first row of another group, so a group's children must
            // directly follow it in the table. Children that don't exist are not counted, and a
            // group left with none gets neither the expanded nor the collapsed flag.
            bool has_children = false;
            for (int r = row + 1; r < OPTIONS_CATEGORY_COUNT && options_categories[r].group == row; r++)
                has_children = has_children || options_row_exists(r);
            if (has_children)
                p.flags = open[row] ? TAB_CATEGORY_EXPANDED : TAB_CATEGORY_COLLAPSED;
        }
        list->rows[n++] = row;
    }
    for (int i = 0; i < n; i++) {
        list->pages[i].custom_tabs = 0;
        list->pages[i].pages_active = 1;
        list->pages[i].first_visible = 0;
    }
    // Added with OR, because the last entry may already carry a child or fold flag.
    if (n > 0)
        list->pages[n - 1].flags |= TAB_LAST;
    // The zeroed record ends the list with a null window. pages has one slot more than
    // TAB_PAGES_MAX, so this fits even when the list is full.
    memset(&list->pages[n], 0, sizeof list->pages[n]);
    list->count = n;
    return n;
}

}  // namespace

int options_entry_of_row(const OptionsList *list, int row)
{
    for (int i = 0; i < list->count; i++)
        if (list->rows[i] == row)
            return i;
    return -1;
}

int options_group_entry(const OptionsList *list, int index)
{
    if (index < 0 || index >= list->count)
        return -1;
    // A listed child always has its group listed as well, since options_fill emits children only
    // under an open group.
    const int group = options_categories[list->rows[index]].group;
    return group < 0 ? index : options_entry_of_row(list, group);
}

void options_build_entries(OptionsList *list, HWND window, int mode, int requested, int toggle)
{
    // Indexed by table row; only the group rows' slots carry a state.
    int open[OPTIONS_CATEGORY_COUNT] = {};
    for (int row = 0; row < OPTIONS_CATEGORY_COUNT; row++)
        if (options_categories[row].group < 0)
            open[row] = option_get(options_group_state_key(row)) != 0;
    const int wanted = mode == 1 ? options_requested_row(requested) : -1;
    int current_row = -1;
    if (mode == 1) {
        // The requested page needs an entry to be selected. Code 4 gives row 9, whose group is 6,
        // so open[6] is set.
        if (wanted >= 0 && options_categories[wanted].group >= 0)
            open[options_categories[wanted].group] = 1;
    } else {
        // toggle and current index the old list, so both are turned into table rows before
        // options_fill overwrites list->rows. A toggle that names a child entry or lies out of
        // range changes nothing.
        if (toggle >= 0 && toggle < list->count && options_categories[list->rows[toggle]].group < 0)
            open[list->rows[toggle]] = !open[list->rows[toggle]];
        if (list->current >= 0 && list->current < list->count)
            current_row = list->rows[list->current];
    }
    // This also stores a group opened only because a page in it was requested.
    for (int row = 0; row < OPTIONS_CATEGORY_COUNT; row++)
        if (options_categories[row].group < 0)
            option_set(options_group_state_key(row), open[row]);
    // The remembered index names an entry of the list as it was left, which the remembered
    // states rebuild.
    const int remembered = option_get(OPT_OPTIONS_PAGE);
    // Despite its name this is still an entry index; it becomes a table row only after the list is
    // rebuilt.
    const int remembered_row =
        remembered >= 0 && remembered < TAB_PAGES_MAX ? remembered : 0;
    const int n = options_fill(list, window, open);
    if (mode == 1) {
        // The index still fits the rebuilt list where it is used: with no wanted row, or with code
        // 5, whose row is itself a group, no group was forced open. An index past the end gives
        // -1.
        int keep_row = remembered_row < n ? list->rows[remembered_row] : -1;
        // A DCC request keeps the remembered page when it is already one of the DCC children,
        // instead of moving to the group's own page.
        if (requested == 5 && keep_row >= 0 && options_categories[keep_row].group == OPTIONS_ROW_DCC)
            current_row = keep_row;
        else if (wanted >= 0)
            current_row = wanted;
        else
            current_row = keep_row;
    } else if (current_row >= 0 && options_entry_of_row(list, current_row) < 0) {
        // The shown page was folded away, so its group takes over: with row 20 current, folding
        // DCC selects row 17.
        current_row = options_categories[current_row].group;
    }
    // When no row was chosen or the row has no entry, the first entry becomes current.
    const int current = current_row >= 0 ? options_entry_of_row(list, current_row) : -1;
    list->current = current >= 0 ? current : 0;
}

int options_type_ahead(const OptionsList *list, int current, int ch)
{
    // The range test comes first because isalpha is undefined for values outside unsigned char,
    // EOF aside.
    if (ch < 0 || ch > 255 || !isalpha(ch))
        return -1;
    const int letter = tolower(ch);
    // The last step lands on current itself, so a sole match returns the same entry. With 5
    // entries and current 3 the order is 4, 0, 1, 2, 3. A negative current starts at entry 0, and
    // an empty list never reaches the modulo.
    for (int step = 1; step <= list->count; step++) {
        const int i = ((current < 0 ? -1 : current) + step) % list->count;
        if (tolower((unsigned char)list->pages[i].caption[0]) == letter)
            return i;
    }
    return -1;
}

// ---- Working copies --------------------------------------------------------------------------

void options_working_load()
{
    OptionsWorking &w = options_working;
    reconnect_copy_load(&w.reconnect);
    local_ports_copy_load(&w.ports);
    tls_files_copy_load(&w.tls);
    // Freed before loading so that a list left from an earlier load is released rather than
    // overwritten.
    perform_copy_free(&w.perform);
    perform_copy_load(&w.perform);
}

void options_working_commit_connection()
{
    const OptionsWorking &w = options_working;
    reconnect_copy_commit(&w.reconnect);
    local_ports_copy_commit(&w.ports);
    // Saving follows the commit, so the ports written are the ones just applied.
    net_ports_save();
    tls_files_copy_commit(&w.tls);
    ssl_settings_save();
}

// A failed commit is signalled only by the beep; the caller gets no result.
void options_working_commit_perform()
{
    // A copy: the dialog may stay open and apply its own list again.
    if (!perform_copy_commit(&options_working.perform))
        sound_error_beep(0);
}

void options_working_free()
{
    perform_copy_free(&options_working.perform);
    options_irc_sound_working_free();
    options_display_other_working_free();
}

// ---- Connect pages' text rules ---------------------------------------------------------------

void options_default_port(const char *typed, char *out, int size)
{
    char text[BUF_NAME];
    buf_copy(text, typed ? typed : "");
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    text_collapse_char(text, ' ');
    // The plus is set aside for parsing and put back on output, so "+6697" stays "+6697".
    const char *digits = text[0] == '+' ? text + 1 : text;
    long number = 0;
    // Requiring a digit first keeps out signs and blanks that strtol would accept: "-5", "++7" and
    // "+ 7000" all end as "6667". Trailing text is ignored, so "7000abc" gives 7000.
    if (*digits >= '0' && *digits <= '9') {
        number = strtol(digits, nullptr, 10);
        // This also catches overflow, where strtol returns LONG_MAX. Zero selects the fallback,
        // which drops the plus: "+70000" gives "6667".
        if (number > 65535)
            number = 0;
    }
    if (number > 0)
        snprintf(out, (size_t)size, text[0] == '+' ? "+%ld" : "%ld", number);
    else
        snprintf(out, (size_t)size, "6667");
}

// The server switch counts 1 and the DCC switch 2, so both together give 3.
// options_firewall_switches is the inverse and clears both for any type outside 1 to 3.
int options_firewall_type(int server, int dcc)
{
    return server ? (dcc ? 3 : 1) : (dcc ? 2 : 0);
}

void options_firewall_switches(int type, int *server, int *dcc)
{
    *server = type == 1 || type == 3;
    *dcc = type == 2 || type == 3;
}

// A null text counts as empty. The word is cut before the codes are stripped, and the result is
// truncated to size.
void options_email_word(const char *typed, char *out, int size)
{
    char text[BUF_NAME];
    buf_copy(text, typed ? typed : "");
    text_first_word(text);
    text_strip_codes(text, 15);
    snprintf(out, (size_t)size, "%s", text);
}
