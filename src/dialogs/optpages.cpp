// The working copies of the Display and Other groups, their value rules, the window-order
// list and the [styles] and [order] sections. Everything here is plain data: the pages and
// dialogs that show it live in optpages_win.cpp and optdialogs_win.cpp.
#include "dialogs/optpages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ini.h"
#include "core/lock.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "dialogs/optdialogs.h"
#include "dialogs/services.h"
#include "display/marker.h"
#include "extensions/services.h"
#include "app/winlayout.h"

// The values being edited for these pages. options_pages_working_load fills it from the live
// settings, and the style and lock commits copy their parts back. The channel list in its lock
// part is the one piece that must be freed.
OptionsPagesWorking options_pages_working;
// The live window order, one entry per line of text; order_assign_kinds derives tag and num1 of
// each entry from that text.
TextLine *window_order_list = nullptr;

// Each row is a control id, its option and a flag that is 1 when the box shows the opposite of the
// option. A row's position is also its index in the working values, so load and commit must use
// the same table.
const OptionControl keys_controls[KEYS_COUNT] = {
    {101, OPT_ESC_MINIMISES, 0},       {102, OPT_CTRL_K_POPUP, 0},    {103, OPT_HOTLINKS_ON, 1},
    {104, OPT_LISTBOX_RIGHT_SELECT, 0}, {105, OPT_ROLLUP_RIGHT_CLICK, 0}, {106, OPT_CTRL_TAB_CYCLES, 0},
    {107, OPT_SWAP_TAB_KEYS, 0},       {108, OPT_KEY_COMMAND_176, 0},
};

// The position, not the control id, gives the index: control 101 comes after 112 and has index 11.
const OptionControl confirm_controls[CONFIRM_COUNT] = {
    {102, OPT_CLOSE_STATUS_ASK_CHANNELS, 0}, {103, OPT_CLOSE_STATUS_ASK_QUERIES, 0},
    {104, OPT_CLOSE_STATUS_ASK_CONNECTED, 0}, {105, OPT_CLOSE_STATUS_ASK_ALWAYS, 0},
    {106, OPT_EXIT_ASK_CHANNELS, 0},         {107, OPT_EXIT_ASK_QUERIES, 0},
    {108, OPT_EXIT_ASK_CONNECTED, 0},        {109, OPT_EXIT_ASK_ALWAYS, 0},
    {110, OPT_EXIT_ASK_DCC_CHATS, 0},        {111, OPT_EXIT_ASK_DCC_SENDS, 0},
    {112, OPT_EXIT_ASK_SONG, 0},             {101, OPT_TOOLBAR_CONFIRM_CONNECT, 0},
    {113, OPT_CONFIRM_PASTE, 0},
};

// A checked kind opens on the desktop; the setting says "inside the main window".
const OptionControl desktop_controls[DESKTOP_COUNT] = {
    {102, OPT_STATUS_IN_FRAME, 1},  {103, OPT_QUERY_IN_FRAME, 1},    {104, OPT_DCC_CHAT_IN_FRAME, 1},
    {105, OPT_CHANNEL_IN_FRAME, 1}, {106, OPT_DCC_IN_FRAME, 1},      {107, OPT_FSERVE_IN_FRAME, 1},
    {108, OPT_FINGER_IN_FRAME, 1},  {109, OPT_LINKS_IN_FRAME, 1},    {110, OPT_CHANLIST_IN_FRAME, 1},
    {111, OPT_URLS_IN_FRAME, 1},    {112, OPT_NOTIFY_IN_FRAME, 1},   {113, OPT_WINDOWS_ON_TOP, 0},
    {114, OPT_MAIN_ON_TOP, 0},      {115, OPT_HIDE_MINIMISED_DESKTOP, 0}, {116, OPT_SYSTEM_MENU_SWITCH, 0},
};

const OptionControl tray_controls[TRAY_COUNT] = {
    {101, OPT_MINIMISE_TO_TRAY, 0}, {102, OPT_TRAY_ALWAYS, 0},        {103, OPT_START_IN_TRAY, 0},
    {107, OPT_TRAY_LIGHTS, 0},      {108, OPT_TRAY_SINGLE_CLICK, 0},
};

// The ids run downwards, so index 0 belongs to control 108 and index 3 to control 105.
const OptionControl multiserver_controls[MULTISERVER_COUNT] = {
    {108, OPT_NETWORK_IN_TITLES_1, 0}, {107, OPT_NETWORK_IN_TITLES_2, 0},
    {106, OPT_CAPTION_NETWORK, 0},     {105, OPT_CAPTION_NICK, 0},
};

const OptionControl winsettings_controls[WINSETTINGS_COUNT] = {
    {101, OPT_ARRANGE_BY_CONNECTION, 0},  {102, OPT_ARRANGE_Z_ORDER, 0},   {103, OPT_RAISE_ACTIVE_CONNECTION, 0},
    {104, OPT_FOLLOW_ACTIVE_CONNECTION, 0}, {108, OPT_AUTO_ARRANGE_ICONS, 0},
};

// Copies the options as they are stored, without applying the inversion flag. For a row marked 1
// the value 1 therefore means an unchecked box.
void option_controls_load(const OptionControl *table, int count, int *values)
{
    for (int i = 0; i < count; i++)
        values[i] = option_get(table[i].key);
}

// Writes every option of the table, changed or not, in the stored sense that option_controls_load
// uses.
void option_controls_commit(const OptionControl *table, int count, const int *values)
{
    for (int i = 0; i < count; i++)
        option_set(table[i].key, values[i]);
}

// ---- Visual style ----------------------------------------------------------------------------

void style_copy_load(StyleCopy *copy)
{
    // Values out of range are replaced, not clamped: a border of 7 becomes 1 and a gap of 0
    // becomes 2.
    copy->thin = win_style_border >= 0 && win_style_border <= 3 ? win_style_border : 1;
    copy->size = win_style_gap >= 1 && win_style_gap <= 5 ? win_style_gap : 2;
    copy->font = styles_font;
    copy->buttons = styles_buttons;
    // 0xFFFFFFFF marks the default colour. The copy keeps that as a separate flag with colour 0,
    // so colour means something only when the flag is off.
    copy->colour_default = win_style_gap_colour == 0xFFFFFFFFu;
    copy->colour = copy->colour_default ? 0 : win_style_gap_colour;
}

// Compares the copy with the live style before overwriting it and returns what changed: 4 for
// sizes, font, buttons or a switch to or from the default colour, 1 for a different colour. Going
// from one custom colour to another gives 1; from the default to a nonzero colour gives 5.
int style_copy_commit(const StyleCopy *copy)
{
    StyleCopy live;
    style_copy_load(&live);
    int flags = 0;
    if (live.thin != copy->thin || live.size != copy->size || live.font != copy->font ||
        live.buttons != copy->buttons || live.colour_default != copy->colour_default)
        flags |= 4;
    if (!copy->colour_default && live.colour != copy->colour)
        flags |= 1;
    win_style_border = copy->thin;
    // Two variables hold the gap size and have to stay equal.
    win_style_gap = styles_size = copy->size;
    styles_font = copy->font;
    styles_buttons = copy->buttons;
    // The mask keeps 24 bits, so a chosen colour can never equal the default marker.
    win_style_gap_colour = copy->colour_default ? 0xFFFFFFFFu : (copy->colour & 0xFFFFFF);
    return flags;
}

// Writes the live values and not a working copy, so a commit has to come first for new choices to
// reach the file. The colour is stored as the word default or as an unsigned decimal number.
void styles_write_settings()
{
    char value[BUF_NAME];
    auto put = [&](const char *key, int n) {
        snprintf(value, sizeof value, "%d", n);
        ini_write("styles", key, value, settings_main_file);
    };
    put("thin", win_style_border);
    put("font", styles_font);
    if (win_style_gap_colour == 0xFFFFFFFFu)
        buf_copy(value, "default");
    else
        snprintf(value, sizeof value, "%u", (unsigned)win_style_gap_colour);
    ini_write("styles", "color", value, settings_main_file);
    put("size", win_style_gap);
    put("buttons", styles_buttons);
}

// ---- Options lock ----------------------------------------------------------------------------

int lock_copy_locked(const LockCopy *copy)
{
    // Either form is enough: a nonempty record or a nonzero old_hash.
    return copy->record[0] || copy->old_hash;
}

// Takes the first word, ending at a space, a comma or the length limit: "  #one,#two" gives
// "#one". Null or blank input gives an empty string.
void lock_channel_word(const char *typed, char *out)
{
    const char *p = typed ? typed : "";
    while (*p == ' ')
        ++p;
    int n = 0;
    while (*p && *p != ' ' && *p != ',' && n < BUF_NAME_CAP)
        out[n++] = *p++;
    out[n] = 0;
}

// Returns 0 when no channel was typed, 1 when it is not in the list and 2 when it is. Both sides
// are cut to their first word and compared without regard to case, so text after a listed channel
// does not matter.
int lock_copy_channel_state(const LockCopy *copy, const char *typed)
{
    char word[BUF_NAME];
    lock_channel_word(typed, word);
    if (!word[0])
        return 0;
    for (const TextLine *c = copy->channels; c; c = c->next) {
        char listed[BUF_NAME];
        lock_channel_word(c->text, listed);
        if (!strcasecmp(listed, word))
            return 2;
    }
    return 1;
}

// Each argument can set only the bits of its own mask; stray bits in either are dropped.
int lock_page_flags(int boxes, int list_bits)
{
    return (boxes & LOCK_BOX_BITS) | (list_bits & LOCK_LIST_BITS);
}

// Order and letter case count here, and both lists must end together.
static int lock_lists_equal(const TextLine *a, const TextLine *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (strcmp(a->text, b->text))
            return 0;
    return !a && !b;
}

// Returns 0 without saving when nothing differs. The channel lists are compared only when the copy
// is marked as changed.
int lock_copy_commit(LockCopy *copy)
{
    const int changed = strcmp(copy->record, lock_password_record) || copy->old_hash != lock_old_hash ||
                        copy->flags != lock_flags ||
                        (copy->channels_changed && !lock_lists_equal(copy->channels, lock_channels));
    if (!changed)
        return 0;
    buf_copy(lock_password_record, LOCK_RECORD_SIZE, copy->record);
    buf_copy(lock_options_hash, LOCK_RECORD_SIZE, copy->record);
    lock_old_hash = copy->old_hash;
    lock_flags = copy->flags;
    if (copy->channels_changed) {
        list_free(&lock_channels);
        // A clone, so the copy still owns its own list and can be freed separately later.
        lock_channels = list_clone(copy->channels);
    }
    lock_save();
    return 1;
}

// ---- Loading the copies ----------------------------------------------------------------------

static void dde_copy_load(DdeCopy *copy)
{
    char value[BUF_NAME];
    ini_read("DDE", "ServerStatus", "on", value, (int)sizeof value, settings_main_file);
    // Anything but "on", in any case, counts as off; a missing key takes the default given in the
    // read, which is on here and off for CheckName.
    copy->server_on = !strcasecmp(value, "on");
    ini_read("DDE", "CheckName", "off", value, (int)sizeof value, settings_main_file);
    copy->check_name = !strcasecmp(value, "on");
    const char *name = dde_service_name();
    buf_copy(copy->name, name && *name ? name : "Quib");
    copy->interval = option_get(OPT_DDE_QUEUE_INTERVAL);
    copy->switch_touched = 0;
}

void options_pages_working_free()
{
    list_free(&options_pages_working.lock.channels);
}

void options_display_other_working_free()
{
    options_pages_working_free();
}

// Frees the previous channel list first, so loading twice does not leak it. The lock's channels
// are cloned, so edits leave the live list alone until lock_copy_commit.
void options_pages_working_load()
{
    options_pages_working_free();
    OptionsPagesWorking &w = options_pages_working;
    option_controls_load(keys_controls, KEYS_COUNT, w.keys);
    option_controls_load(confirm_controls, CONFIRM_COUNT, w.confirm);
    w.confirm_lines = option_get(OPT_CONFIRM_PASTE_LINES);
    option_controls_load(desktop_controls, DESKTOP_COUNT, w.desktop);
    w.transparency = option_get(OPT_TRANSPARENCY);
    option_controls_load(tray_controls, TRAY_COUNT, w.tray);
    w.tray_index = option_get(OPT_TRAY_ICON_INDEX);
    buf_copy(w.tray_file, settings_tray_icon_file);
    option_controls_load(multiserver_controls, MULTISERVER_COUNT, w.multiserver);
    w.finger_on = option_get(OPT_FINGER_SERVER_ON);
    w.finger_show = option_get(OPT_FINGER_SERVER_SWITCH);
    buf_copy(w.finger_file, settings_finger_file);
    style_copy_load(&w.style);
    w.marker.show = marker_show;
    w.marker.colour = marker_colour;
    w.marker.size = marker_size;
    w.marker.method = marker_method;
    buf_copy(w.marker.picture, marker_picture);
    dde_copy_load(&w.dde);
    buf_copy(w.lock.record, LOCK_RECORD_SIZE, lock_password_record);
    w.lock.old_hash = lock_old_hash;
    w.lock.flags = lock_flags;
    w.lock.channels = list_clone(lock_channels);
    w.lock.channels_changed = 0;
}

// ---- Page value rules ------------------------------------------------------------------------

int display_button_size_item(int stored)
{
    // Only 33 and 37 have items of their own. A stored 30 shows as item 0, which
    // display_button_size_value turns into 29.
    return stored == 33 ? 1 : stored == 37 ? 2 : 0;
}

int display_button_size_value(int item)
{
    return item == 1 ? 33 : item == 2 ? 37 : 29;
}

// Accepts the seventeen values 0 to 16; anything else gives the fallback.
int display_colour_item(int stored, int fallback)
{
    return stored >= 0 && stored <= 16 ? stored : fallback;
}

// Keeps the result within 500 to 30000. Text that is not a number reads as 0 and so gives 500,
// while "1200 lines" gives 1200.
int other_buffer_lines(const char *typed)
{
    long n = typed ? strtol(typed, nullptr, 10) : 0;
    if (n < 500)
        return 500;
    return n > 30000 ? 30000 : (int)n;
}

// Uses the first character that is not a space, or a slash when there is none: "  !x" gives "!".
// The output needs room for two characters.
void other_command_char(const char *typed, char *out)
{
    const char *p = typed ? typed : "";
    while (*p == ' ')
        ++p;
    out[0] = *p ? *p : '/';
    out[1] = 0;
}

// ---- Window order ----------------------------------------------------------------------------

namespace {

// name is the fixed text that order_assign_kinds matches, and string_id the text shown in its
// place. Kind alone does not tell all types apart: chat, fserve, message and query windows share
// kind 2 and differ by subtype.
struct OrderType {
    const char *name;
    int string_id;
    int kind;
    int subtype;
};

const OrderType order_types[ORDER_TYPE_COUNT] = {
    {"Channel Windows", 6202, 1, 0}, {"Channels List", 6203, 4, 0}, {"Chat Windows", 6204, 2, 3},
    {"Custom Windows", 6205, 9, 0},  {"Fserve Windows", 6207, 2, 4}, {"Get Windows", 6208, 3, 2},
    {"Links List", 6209, 8, 0},      {"Message Window", 6210, 2, 2}, {"Query Windows", 6212, 2, 1},
    {"Send Windows", 6213, 3, 1},    {"Notify List", 6211, 7, 0},   {"Urls List", 6214, 6, 0},
};

}  // namespace

// Has the same names in the same order as order_types; a change to one must be made in both.
const char *const order_type_names[ORDER_TYPE_COUNT] = {
    "Channel Windows", "Channels List", "Chat Windows", "Custom Windows", "Fserve Windows", "Get Windows",
    "Links List",      "Message Window", "Query Windows", "Send Windows", "Notify List",    "Urls List",
};

// Direction 0 turns a fixed name into the shown text and direction 1 turns it back. Text that
// matches no type is copied unchanged. The output must hold BUF_NAME characters.
void order_display_name(const char *text, int direction, char *out)
{
    const char *in = text ? text : "";
    for (const OrderType &t : order_types) {
        char shown[BUF_LINE];
        res_string(t.string_id, shown);
        if (direction == 0 && !strcasecmp(in, t.name)) {
            buf_copy(out, BUF_NAME, shown);
            return;
        }
        if (direction == 1 && !strcasecmp(in, shown)) {
            buf_copy(out, BUF_NAME, t.name);
            return;
        }
    }
    buf_copy(out, BUF_NAME, in);
}

// Both fields are cleared first, so an entry whose text matches no type ends with 0 and 0 and not
// with old values.
void order_assign_kinds(TextLine *list)
{
    for (TextLine *e = list; e; e = e->next) {
        e->tag = 0;
        e->num1 = 0;
        for (const OrderType &t : order_types)
            if (e->text && !strcasecmp(e->text, t.name)) {
                e->tag = t.kind;
                e->num1 = t.subtype;
            }
    }
}

void order_read_settings()
{
    window_order_list = ini_read_numbered_list("order", "n", &window_order_list, settings_main_file, 0);
    order_assign_kinds(window_order_list);
}

void order_write_settings()
{
    ini_write_numbered_list(window_order_list, "order", "n", 0, settings_main_file);
}

// ---- Events dialog ---------------------------------------------------------------------------

namespace {

// Lists in the dialog's order: joins, parts, quits, kicks, modes, topics, ctcps, nicks.
enum { EV_QUITS = 2, EV_CTCPS = 6, EV_NICKS = 7 };

// The values of the items after "default": channel 0, status 1, both 2, hide (2, or 3 for
// quits, where 2 is both). Nicks have no status item: their hide is 2 as well.
int events_values(int which, int *values)
{
    // The results are 0, 1, 2, 3 for quits, 0, 2 for nicks, 0, 1 for ctcps and 0, 1, 2 for the
    // rest, so the callers' arrays need four places.
    int n = 0;
    values[n++] = 0;
    if (which != EV_NICKS)
        values[n++] = 1;
    if (which == EV_QUITS)
        values[n++] = 2;
    if (which != EV_CTCPS)
        values[n++] = which == EV_QUITS ? 3 : 2;
    return n;
}

}  // namespace

// A channel's list begins with the default item, stored as 0, so its other values are stored one
// higher. For nicks, channel item 2 becomes index 1, whose value is 2, and 3 is returned. An item
// out of range gives 0.
int events_item_value(int which, int item, int channel)
{
    int values[4];
    const int n = events_values(which, values);
    if (channel) {
        if (item <= 0)
            return 0;
        item--;
    }
    if (item < 0 || item >= n)
        return 0;
    return values[item] + (channel ? 1 : 0);
}

// The reverse of events_item_value: a channel value of 3 for nicks becomes 2, found at index 1,
// which gives item 2. A value the list does not offer selects item 0.
int events_value_item(int which, int value, int channel)
{
    int values[4];
    const int n = events_values(which, values);
    if (channel) {
        if (value <= 0)
            return 0;
        value--;
    }
    for (int i = 0; i < n; i++)
        if (values[i] == value)
            return i + (channel ? 1 : 0);
    return 0;
}

// The conditions must match those in events_values, or an item's text and its value would no
// longer agree. The ids end with a 0; quits for a channel need the most room, five ids and the 0.
void events_item_strings(int which, int channel, int *out)
{
    int n = 0;
    if (channel)
        out[n++] = 1201;
    out[n++] = 1202;
    if (which != EV_NICKS)
        out[n++] = 1203;
    if (which == EV_QUITS)
        out[n++] = 1204;
    if (which != EV_CTCPS)
        out[n++] = 1205;
    out[n] = 0;
}
