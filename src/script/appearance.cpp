// /background, /color, /strip, /timestamp, /titlebar, /setlayer and /log: the handlers parse,
// choose the target and store the settings; the display and logging services do the work.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/log.h"
#include "display/services.h"
#include "display/window_services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/appearance.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "app/winopts.h"
#include "win/window.h"

// Turns the words of the display and logging commands into stored settings and calls on windows.
// The handlers read the switches, find the window meant by them or by a name, and act on it; for a
// window that is not open, most write the choice to the main settings file. Reports depend on
// cmd->show, while errors go to script_report_command_error with a code. Where a call may end a
// window record, the code keeps the handle and looks the record up again. appearance_ops holds the
// frame, title and layer calls that cmd_titlebar and cmd_setlayer go through.
AppearanceOps appearance_ops = appearance_system_ops();

namespace {

constexpr int APPEAR_STR_BACKGROUND_LOAD_FAILED = 714;
constexpr int APPEAR_STR_LOG_CLOSED_ON = 834;
constexpr int APPEAR_STR_LOG_CLOSED_OFF = 835;
constexpr int APPEAR_STR_LOG_ON = 836;
constexpr int APPEAR_STR_LOG_OFF = 837;
constexpr int APPEAR_STR_LOG_CLOSED_DEFAULT = 848;
constexpr int APPEAR_STR_STRIP_OFF = 946;
constexpr int APPEAR_STR_STRIP_ON = 947;
// First of four consecutive ids. cmd_strip adds a bit number from 0 to 3 to it, so these table
// entries must stay together and in bit order.
constexpr int APPEAR_STR_STRIP_BOLD = 948;
constexpr int APPEAR_STR_STAMP_WINDOW_ON = 952;
constexpr int APPEAR_STR_STAMP_WINDOW_OFF = 953;
constexpr int APPEAR_STR_STAMP_ON = 954;
constexpr int APPEAR_STR_STAMP_OFF = 955;
constexpr int APPEAR_STR_STAMP_FORMAT = 965;
constexpr int APPEAR_STR_LOGSTAMP_FORMAT = 972;
constexpr int APPEARANCE_TEXT_MAX = 1024;
constexpr int APPEARANCE_STAMP_MAX = 256;
// Stands in when /timestamp -f or -g comes without a format.
constexpr const char APPEARANCE_DEFAULT_STAMP[] = "[HH:nn]";

void appearance_print(CommandContext *cmd, HWND window, const char *text)
{
    if (cmd->show)
        script_print(window, text, colour_ref(COLOUR_INFO));
}

// A message with one text argument, printed only when the command shows its output.
void appearance_say(CommandContext *cmd, HWND window, int id, const char *arg)
{
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    res_format(text, id, arg);
    script_print(window, text, colour_ref(COLOUR_INFO));
}

// A file parameter (double-quoted or one word) made a full path: its word index, or -1 with
// error 3 reported.
int appearance_file_param(char **w, int index, const char *command, char *full)
{
    // The error is reported here, so callers just return 0 on a negative result. Device names are
    // refused because a name such as con opens a device and not a file. Whether the file exists is
    // left to the caller.
    char word[BUF_PATH];
    int last = script_get_quoted_param(w, index, word, APPEARANCE_TEXT_MAX, 0);
    if (last < 0 || !path_full_file(word, full) || file_is_device(full)) {
        script_report_command_error(nullptr, command, nullptr, 3);
        return -1;
    }
    return last;
}

int appearance_load_failed(const char *file)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(APPEAR_STR_BACKGROUND_LOAD_FAILED, format);
    snprintf(text, sizeof text, format, file);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// ---- /background ------------------------------------------------------------------------

int appearance_bg_is_message_window(const Window *w)
{
    // The message window is a query window by kind and is told apart by subtype 2. cmd_background
    // gives it a settings key of its own, which is why the kind defaults below leave it out.
    return w->kind == WIN_KIND_QUERY && w->subtype == 2;
}

// Channel and query-family windows other than the message window follow their kind's picture.
int appearance_bg_has_kind_default(const Window *w)
{
    return w->kind == WIN_KIND_CHANNEL || (w->kind == WIN_KIND_QUERY && !appearance_bg_is_message_window(w));
}

// Decides which windows appearance_bg_open_window accepts; the others end in error 7. The main
// area is recognised by its pointer first, so its kind plays no part.
int appearance_bg_takes_picture(const Window *w)
{
    if (w == background_main)
        return 1;
    switch (w->kind) {
    case WIN_KIND_STATUS:
    case WIN_KIND_CHANNEL:
    case WIN_KIND_QUERY:
    case WIN_KIND_FINGER: return 1;
    case WIN_KIND_CUSTOM: return !w->isPicture && w->subtype != 1;
    default: return 0;
    }
}

// The window a name parameter names: "=nick" a chat, a quoted name, else the word. Fills
// name; returns the last word index used, or -1 after reporting error 3.
int appearance_bg_window_param(CommandContext *cmd, int i, char *name, Window **found)
{
    char **w = cmd->words;
    *found = nullptr;
    // A chat is looked up in the chat list and its window found by handle; *found stays null if
    // there is no such chat. name keeps the leading =, and can later serve as the settings key.
    if (w[i][0] == '=') {
        buf_copy(name, BUF_NAME, w[i]);
        if (DccChatSession *chat = script_find_chat(cmd, w[i]))
            *found = win_find_by_hwnd(chat->hwnd);
        return i;
    }
    if (strchr(w[i], '"')) {
        char text[BUF_PATH];
        int last = script_get_quoted_param(w, i, text, BUF_NAME_CAP, 0);
        if (last < 0) {
            script_report_command_error(nullptr, "background", nullptr, 3);
            return -1;
        }
        // Repeated blanks become one before the lookup. A quoted name that starts with @ then ends
        // at its first blank: "@notes extra" looks for @notes.
        text_collapse_char(text, ' ');
        if (text[0] == '@')
            if (char *blank = strchr(text, ' '))
                *blank = 0;
        buf_copy(name, BUF_NAME, text);
        *found = win_find_by_name(name, cmd->conn);
        return last;
    }
    buf_copy(name, BUF_NAME, w[i]);
    *found = win_find_by_name(name, cmd->conn);
    return i;
}

// A bar's picture is set or cleared on its BarBackground, with no window involved and no display
// method passed. x is tested first, so clearing needs no file parameter.
int appearance_bg_bar(CommandContext *cmd, BarBackground *bar, int x, int i)
{
    char **w = cmd->words;
    if (x) {
        bar_clear_background(bar, 1);
        return 1;
    }
    if (!w[i])
        return script_report_command_error(nullptr, "background", nullptr, 0);
    char full[BUF_PATH];
    if (appearance_file_param(w, i, "background", full) < 0)
        return 0;
    if (!file_exists(full, FILE_EXISTS_FILE))
        return script_report_command_error(nullptr, "background", full, 1);
    if (!bar_set_background(bar, full, 1))
        return appearance_load_failed(full);
    return 1;
}

// A window that is not open: its key gets the file and method, or loses its value.
int appearance_bg_store_closed(CommandContext *cmd, int i, const char *key, int method, int x)
{
    // The file is parsed before the key is tested, so an unusable file name is reported even if
    // there is no key. An empty key, left when neither a switch nor a name points to a window,
    // changes nothing and still counts as success.
    char full[BUF_PATH] = "";
    if (cmd->words[i] && appearance_file_param(cmd->words, i, "background", full) < 0)
        return 0;
    if (!key[0])
        return 1;
    // Leaving out the file has the same effect as -x: the null value removes the setting.
    if (x || !full[0]) {
        ini_write("background", key, nullptr, settings_main_file);
    } else {
        char value[BUF_LINE];
        // The stored form is file,method. With -t, which is method 4, a file whose relative form
        // is pics\a.jpg is stored as pics\a.jpg,4.
        snprintf(value, sizeof value, "%s,%d", path_make_relative(full), method);
        ini_write("background", key, value, settings_main_file);
    }
    ini_flush(settings_main_file);
    return 1;
}

// There are three ways through: -x resets the window, a file sets a picture, and a method switch
// without a file changes the method alone. With none of these a parameter is missing, error 0.
// kind_default is 1 when -e is used on a window whose kind has a shared picture; the save mode is
// then the kind's, 2 or 3, in place of the window's own, 1.
int appearance_bg_open_window(CommandContext *cmd, Window *win, int i, int method, int has_method, int x, int e)
{
    char **w = cmd->words;
    if (!appearance_bg_takes_picture(win))
        return script_report_command_error(nullptr, "background", nullptr, 7);
    HWND hwnd = win->hwnd;
    const int is_main = win == background_main;
    const int kind_default = e && !is_main && appearance_bg_has_kind_default(win);
    if (x) {
        background_reset(hwnd);
        if (kind_default && win_is_live_record(win))
            background_save_setting(win, 2);
        return 1;
    }
    if (w[i]) {
        char full[BUF_PATH];
        if (appearance_file_param(w, i, "background", full) < 0)
            return 0;
        // The method goes into the record before the picture is set, so it is in place when the
        // picture is loaded and first drawn.
        win->bgMode = method;
        if (!file_exists(full, FILE_EXISTS_FILE))
            return script_report_command_error(nullptr, "background", full, 1);
        // The main area is passed as a null handle here and to background_set_method, though its
        // record has an hwnd field like the others.
        if (!background_set_picture(is_main ? nullptr : hwnd, full))
            return appearance_load_failed(full);
        // The main area's record is not a listed window.
        if (!is_main && !win_is_live_record(win))
            return 1;
        if (is_main)
            background_blit_main();
        else
            win_repaint(win, 1);
        background_save_setting(win, kind_default ? 2 : 1);
        background_apply_type_default(win);
        background_update_menu(win);
        return 1;
    }
    if (!has_method)
        return script_report_command_error(nullptr, "background", nullptr, 0);
    background_set_method(is_main ? nullptr : hwnd, method);
    if (kind_default && win_is_live_record(win))
        background_save_setting(win, 3);
    return 1;
}

}  // namespace

// Reads a decimal number with an optional sign and holds it within the range of int. It returns 1
// if the text was nothing but the number. Null, empty text, a lone sign, blanks and trailing
// characters give 0 and leave *value untouched, so "12a" fails where atoi would return 12.
int appearance_whole(const char *text, int *value)
{
    if (!text)
        return 0;
    const char *p = text;
    int negative = *p == '-';
    if (*p == '+' || *p == '-')
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    long long n = 0;
    // Once n is above INT_MAX + 1, further digits are read but not added, so n cannot overflow.
    // For 99999999999 it stops at 9999999999 after ten digits and is cut to INT_MAX below; with a
    // minus sign it would become INT_MIN.
    for (; *p >= '0' && *p <= '9'; p++)
        if (n <= (long long)INT_MAX + 1)
            n = n * 10 + (*p - '0');
    if (*p)
        return 0;
    if (negative)
        n = -n;
    *value = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : (int)n;
    return 1;
}

// Works in stages: switches, then bars, then the window a target letter means, then a window given
// by name. An open window goes to appearance_bg_open_window, a closed one to
// appearance_bg_store_closed. i moves along with the stages, so it ends on the file parameter, if
// there is one.
int cmd_background(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "background", nullptr, 0);
    int i = 1, method = 0, has_method = 0, x = 0, e = 0;
    char target = 0;
    BarBackground *bar = nullptr;
    if (w[1][0] == '-') {
        const char *sw = w[1] + 1;
        // A letter's position is its method number, c being 0 and t being 4. These numbers are
        // written to the settings file, so reordering the string would change the meaning of
        // stored entries. The search follows this string and not the switch word, so -tc gives
        // method 0.
        static const char methods[] = "cfnrtp";
        for (int m = 0; methods[m] && !has_method; m++)
            if (strchr(sw, methods[m])) {
                method = m;
                has_method = 1;
            }
        x = strchr(sw, 'x') != nullptr;
        e = strchr(sw, 'e') != nullptr;
        // Here too the order of the string decides between several letters, so -ma means a. A
        // target letter also keeps the bars out of it: -al sets no bar.
        for (const char *t = "asgmd"; *t && !target; t++)
            if (strchr(sw, *t))
                target = *t;
        if (!target) {
            if (strchr(sw, 'l'))
                bar = &bar_background_toolbar;
            else if (strchr(sw, 'u'))
                bar = &bar_background_toolbuttons;
            else if (strchr(sw, 'h'))
                bar = &bar_background_switchbar;
            else if (strchr(sw, 'b'))
                bar = &bar_background_treebar;
        }
        i = 2;
    }
    if (bar)
        return appearance_bg_bar(cmd, bar, x, i);

    ServerConnection *conn = cmd->conn;
    // The connection is tested before its fields are read, since the command may carry one that is
    // no longer valid. status is null in that case, as it is when the window is not found.
    Window *status = conn_is_valid(conn) ? win_find_by_hwnd(conn->status_window) : nullptr;
    Window *win = nullptr;
    const char *kind_key = "";
    switch (target) {
    case 'a':
        // The command's own window is used as long as some window is active; otherwise, or if it
        // cannot be found, the status window takes its place.
        win = win_active ? win_find_by_hwnd(cmd->window) : nullptr;
        if (!win)
            win = status;
        break;
    case 's':
        win = status;
        // The key is needed when the window is not open: it is then where
        // appearance_bg_store_closed puts the setting. An open window makes no use of it.
        kind_key = "status";
        break;
    case 'g':
        win = win_find_by_kind(WIN_KIND_FINGER, nullptr);
        kind_key = "wfinger";
        break;
    case 'm':
        win = background_main;
        kind_key = "@mdi";
        break;
    case 'd':
        win = conn_is_valid(conn) ? win_find_by_hwnd(conn->message_window) : nullptr;
        kind_key = "wmessage";
        break;
    default: break;
    }
    char name[BUF_NAME] = "";
    // The message and finger windows are rarely open: what follows their switch is the file.
    if (!win && target != 'd' && target != 'g' && w[i]) {
        // With no window so far, the next word names one and the file comes after it. A negative
        // index means that the error has been reported already; otherwise i moves past the last
        // word of the name.
        i = appearance_bg_window_param(cmd, i, name, &win);
        if (i < 0)
            return 0;
        i++;
    }
    if (win)
        return appearance_bg_open_window(cmd, win, i, method, has_method, x, e);
    // The key is chosen from the most definite source down: the key of the target switch, then
    // with -e the shared key of the kind, then the name itself. With -e a channel name gives
    // wchannel, and other names, as well as no name, give wquery.
    char key[BUF_NAME];
    if (kind_key[0])
        buf_copy(key, kind_key);
    else if (e)
        buf_copy(key, name[0] && irc_is_channel_name(name, conn) ? "wchannel" : "wquery");
    else
        buf_copy(key, name);
    return appearance_bg_store_closed(cmd, i, key, method, x);
}

// ---- /color -------------------------------------------------------------------------------

namespace {

// The current scheme takes the colours in use, then everything repaints and is saved.
void appearance_color_store()
{
    char name[BUF_NAME] = "";
    TextLine *current = colour_scheme_find(colour_schemes, name, 1);
    if (current) {
        // The replacement is built before the old entry is taken out, so if none can be made the
        // list stays as it was. The sort comes after the splice because the new entry goes in
        // without regard to order.
        if (TextLine *fresh = colour_scheme_from_current(name, 1)) {
            colour_schemes = list_remove(colour_schemes, current);
            colour_schemes = colour_schemes_sort(list_splice(colour_schemes, nullptr, fresh));
            // The tag is set on the new entry and cleared on the others, so exactly one scheme in
            // the list carries it afterwards.
            for (TextLine *n = colour_schemes; n; n = n->next)
                n->tag = n == fresh;
        }
    }
    // Repainting and saving also happen if no scheme was replaced, because the callers have
    // already changed the palette or an item.
    colour_repaint_all();
    colour_save_all();
}

}  // namespace

// Has four uses, tried in this order: -l loads the stored colours, -s applies a named scheme, a
// leading number sets or resets a palette entry, and other text names a display item that is given
// a palette index. The last two finish through appearance_color_store, which also updates the
// current scheme.
int cmd_color(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "color", nullptr, 0);
    int i = 1, reset = 0, scheme = 0;
    if (w[1][0] == '-') {
        const char *sw = w[1] + 1;
        i = 2;
        // -l is complete on its own. If more words follow, the colours are loaded first and the
        // rest of the command then works on them.
        if (strchr(sw, 'l')) {
            colour_load_all();
            if (!w[i])
                return 1;
        }
        scheme = strchr(sw, 's') != nullptr;
        reset = strchr(sw, 'r') != nullptr;
        if (!w[i])
            return script_report_command_error(nullptr, "color", nullptr, 0);
    }
    if (scheme) {
        char name[BUF_LINE] = "";
        // A quoted name ends at its closing quote, whereas a name without quotes takes in all the
        // words that follow and may so contain blanks.
        if (strchr(w[i], '"')) {
            if (script_get_quoted_param(w, i, name, APPEARANCE_TEXT_MAX, 0) < 0)
                return script_report_command_error(nullptr, "color", nullptr, 3);
        } else {
            script_join_words(i, name, w);
        }
        if (!name[0])
            return script_report_command_error(nullptr, "color", nullptr, 0);
        char wanted[BUF_NAME];
        buf_copy(wanted, name);
        TextLine *found = colour_scheme_find(colour_schemes, wanted, 0);
        if (!found)
            return script_report_command_error(nullptr, "color", nullptr, 3);
        // Repainting and saving are called directly and not through appearance_color_store: the
        // colours have just come from a scheme, so no scheme has to be rebuilt from them.
        colour_scheme_apply(colour_schemes, found, 1);
        colour_repaint_all();
        colour_save_all();
        return 1;
    }
    int index;
    if (num_is_integer(w[i]) && appearance_whole(w[i], &index)) {
        // The number is used directly as an index into colour_palette, so it has to lie between 0
        // and COLOUR_PALETTE_SIZE - 1.
        if (index < 0 || index >= COLOUR_PALETTE_SIZE)
            return script_report_command_error(nullptr, "color", nullptr, 3);
        if (reset) {
            colour_palette[index] = colour_default_rgb(index);
        } else {
            int rgb;
            if (!w[i + 1])
                return script_report_command_error(nullptr, "color", nullptr, 0);
            // Text that is no whole number is an error, but a number out of range is moved to the
            // nearer end: -1 becomes 0 and 16777216 becomes 0xFFFFFF.
            if (!appearance_whole(w[i + 1], &rgb))
                return script_report_command_error(nullptr, "color", nullptr, 3);
            // Only the three colour bytes: a higher byte would make it a palette reference.
            COLORREF value = (COLORREF)(rgb < 0 ? 0 : rgb > 0xFFFFFF ? 0xFFFFFF : rgb);
            colour_palette[index] = colour_nearest_or(value, value);
        }
        appearance_color_store();
        return 1;
    }
    char all[BUF_LINE] = "";
    script_join_words(i, all, w);
    text_collapse_char(all, ' ');
    std::string text = all, item, rest;
    // Item names may contain blanks, so the split is made from the right. Some item 4 divides at
    // its last blank into Some item and 4; in quotes, the last quote ends the name and the index
    // follows it.
    if (!text.empty() && text[0] == '"') {
        size_t close = text.rfind('"');
        // The last quote being at position 0 means that it is the opening one and no closing quote
        // was given.
        if (close == 0)
            return script_report_command_error(nullptr, "color", nullptr, 0);
        item = text.substr(1, close - 1);
        rest = text.substr(close + 1);
    } else {
        size_t blank = text.rfind(' ');
        if (blank == std::string::npos)
            return script_report_command_error(nullptr, "color", nullptr, 0);
        item = text.substr(0, blank);
        rest = text.substr(blank + 1);
    }
    while (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    while (!rest.empty() && rest.back() == ' ')
        rest.pop_back();
    if (rest.empty())
        return script_report_command_error(nullptr, "color", nullptr, 0);
    int value;
    // The value is an index into the palette, not an RGB colour, so it has the same limits as the
    // number in the other form.
    if (!appearance_whole(rest.c_str(), &value) || value < 0 || value >= COLOUR_PALETTE_SIZE)
        return script_report_command_error(nullptr, "color", nullptr, 3);
    char key[BUF_NAME];
    buf_copy(key, item.c_str());
    text_collapse_char(key, ' ');
    // An empty name, as from "" 4, is not searched for; it becomes -1 and ends in the same error
    // as an unknown item.
    int n = key[0] ? colour_item_find(key) : -1;
    if (n < 0)
        return script_report_command_error(nullptr, "color", nullptr, 3);
    colour_items[n].current = value;
    appearance_color_store();
    return 1;
}

// ---- /strip -------------------------------------------------------------------------------

int cmd_strip(CommandContext *cmd)
{
    char **w = cmd->words;
    // The bits are 1 for b, 2 for u, 4 for r and 8 for c. The mask of 15 keeps these four and
    // drops anything else the option may hold.
    int flags = option_get(OPT_STRIP_FLAGS) & 15;
    if (w[1]) {
        // The words replace the stored set and do not edit it, so the flags start again at 0 with
        // adding switched on. For +bc-b they go through 1, 9 and 8, which leaves c alone. The sign
        // stays in force from one word to the next.
        flags = 0;
        int adding = 1;
        for (int i = 1; w[i]; i++)
            for (const char *p = w[i]; *p; p++) {
                int bit = 0;
                switch (*p) {
                case '+': adding = 1; break;
                case '-': adding = 0; break;
                case 'b': bit = 1; break;
                case 'u': bit = 2; break;
                case 'r': bit = 4; break;
                case 'c': bit = 8; break;
                default: break;
                }
                // Signs and unknown letters arrive here with bit 0, which changes nothing whether
                // adding or removing.
                flags = adding ? flags | bit : flags & ~bit;
            }
        option_set(OPT_STRIP_FLAGS, flags);
        settings_save_options();
    }
    if (!cmd->show)
        return 1;
    char text[BUF_LINE], name[BUF_LINE];
    res_string(flags ? APPEAR_STR_STRIP_ON : APPEAR_STR_STRIP_OFF, text);
    // The names come out in bit order and not as typed. Flags of 9 append the entries for bits 0
    // and 3, ids 948 and 951, with a blank before the first and a comma between them.
    for (int bit = 0, first = 1; bit < 4; bit++)
        if (flags & (1 << bit)) {
            buf_append(text, first ? " " : ", ");
            buf_append(text, res_string(APPEAR_STR_STRIP_BOLD + bit, name));
            first = 0;
        }
    appearance_print(cmd, cmd->window, text);
    return 1;
}

// ---- /timestamp ---------------------------------------------------------------------------

namespace {

// "off" 0, "on" 1, "default" 2, anything else -1.
int appearance_stamp_word(const char *word)
{
    // A missing word also gives -1, so callers can pass w[i] without testing it. cmd_log takes its
    // action from the same three numbers.
    if (!word)
        return -1;
    if (text_equal_nocase(word, "off"))
        return 0;
    if (text_equal_nocase(word, "on"))
        return 1;
    if (text_equal_nocase(word, "default"))
        return 2;
    return -1;
}

// Says which windows can have a timestamp setting of their own. appearance_stamp_window passes
// over the others without a message.
int appearance_stamp_has_items(const Window *w)
{
    return w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY;
}

void appearance_stamp_report(CommandContext *cmd, HWND where, const char *name, int option)
{
    // Option 2 means that the window follows the general default, so it is resolved here and the
    // message tells what is in effect, not merely that the default applies.
    const int on = option == 1 || (option == 2 && option_get(OPT_TIMESTAMP_DEFAULT));
    appearance_say(cmd, where, on ? APPEAR_STR_STAMP_WINDOW_ON : APPEAR_STR_STAMP_WINDOW_OFF, name);
}

void appearance_stamp_window(CommandContext *cmd, Window *w, const char *word)
{
    const int value = appearance_stamp_word(word);
    if (!appearance_stamp_has_items(w) || value < 0)
        return;
    // The handle and the name are copied before win_set_timestamp_option runs, because w may no
    // longer be valid afterwards. The window is then found again by handle, and its stored option
    // is reported; if it is gone, nothing is said.
    HWND hwnd = w->hwnd;
    char name[BUF_NAME];
    buf_copy(name, w->name);
    win_set_timestamp_option(hwnd, value);
    if (Window *again = win_find_by_hwnd(hwnd))
        appearance_stamp_report(cmd, hwnd, name, again->timestampOption);
}

}  // namespace

// The uses are tried in this order: -f and -g set the stamp formats, -a and -s one window, -e the
// windows of this connection, two or more words a window by name, and a single word the general
// default. Without words the general default is reported.
int cmd_timestamp(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = cmd->conn;
    int i = 1, a = 0, s = 0, e = 0, f = 0, g = 0;
    if (w[1] && w[1][0] == '-') {
        const char *sw = w[1] + 1;
        a = strchr(sw, 'a') != nullptr;
        s = strchr(sw, 's') != nullptr;
        e = strchr(sw, 'e') != nullptr;
        f = strchr(sw, 'f') != nullptr;
        g = strchr(sw, 'g') != nullptr;
        i = 2;
    }
    HWND status = conn_is_valid(conn) ? conn->status_window : nullptr;
    if (f || g) {
        char text[BUF_LINE] = "";
        if (w[i])
            script_join_words(i, text, w);
        text_collapse_char(text, ' ');
        // The default replaces an empty format, which covers a missing one and one made of blanks
        // alone if these collapse to nothing.
        if (!text[0])
            buf_copy(text, APPEARANCE_DEFAULT_STAMP);
        buf_truncate(text, APPEARANCE_STAMP_MAX);
        // Together with -f or -g, -s does not choose a window to change; it moves the report to
        // the status window if there is one.
        HWND where = s && status ? status : cmd->window;
        // -f and -g can be given together, in which case both formats receive the same text and
        // both are reported.
        if (f) {
            buf_copy(settings_timestamp_format, text);
            appearance_say(cmd, where, APPEAR_STR_STAMP_FORMAT, settings_timestamp_format);
        }
        if (g) {
            buf_copy(settings_logstamp_format, text);
            appearance_say(cmd, where, APPEAR_STR_LOGSTAMP_FORMAT, settings_logstamp_format);
        }
        settings_save_text();
        return 1;
    }
    if (a || s) {
        // -a wins if both letters are given. If the window cannot be found, the command returns 0
        // without reporting an error.
        Window *target = win_find_by_hwnd(a ? cmd->window : status);
        if (!target)
            return 0;
        appearance_stamp_window(cmd, target, w[i]);
        return 1;
    }
    if (e) {
        if (appearance_stamp_word(w[i]) < 0)
            return 1;
        // Setting an option writes the settings: walk handles, not records.
        std::vector<HWND> handles;
        for (Window *x = win_list; x; x = x->next)
            if (x->connection == conn && appearance_stamp_has_items(x))
                handles.push_back(x->hwnd);
        for (HWND h : handles)
            if (Window *x = win_find_by_hwnd(h))
                appearance_stamp_window(cmd, x, w[i]);
        return 1;
    }
    if (w[i] && w[i + 1]) {
        const int value = appearance_stamp_word(w[i]);
        if (value < 0)
            return 1;
        char name[BUF_LINE] = "";
        // A window name may contain blanks, so it is put together from all the words after the
        // setting.
        script_join_words(i + 1, name, w);
        if (Window *target = win_find_by_name(name, conn)) {
            appearance_stamp_window(cmd, target, w[i]);
            return 1;
        }
        // The window is not open, so the choice is kept under its name in the settings file.
        // "default" passes null, which removes the entry, and the report then tells the general
        // default.
        ini_write("timestamp", name, value == 1 ? "on" : value == 0 ? "off" : nullptr, settings_main_file);
        ini_flush(settings_main_file);
        appearance_stamp_report(cmd, cmd->window, name, value);
        return 1;
    }
    if (w[i]) {
        const int value = appearance_stamp_word(w[i]);
        // "default" has no meaning for the general default itself. That word and unknown ones
        // change nothing, and the present state is still reported below.
        if (value == 0 || value == 1) {
            option_set(OPT_TIMESTAMP_DEFAULT, value);
            settings_save_options();
        }
    }
    if (cmd->show) {
        char text[BUF_LINE];
        res_string(option_get(OPT_TIMESTAMP_DEFAULT) ? APPEAR_STR_STAMP_ON : APPEAR_STR_STAMP_OFF, text);
        appearance_print(cmd, cmd->window, text);
    }
    return 1;
}

// ---- /titlebar and /setlayer --------------------------------------------------------------

int cmd_titlebar(CommandContext *cmd)
{
    char **w = cmd->words;
    // A first word starting with @ names the window to be titled, and an unknown one is error 7.
    // Anything else is text for the program's own title.
    if (w[1] && w[1][0] == '@') {
        Window *target = win_find_by_name(w[1], cmd->conn);
        if (!target)
            return script_report_command_error(nullptr, "titlebar", nullptr, 7);
        char title[BUF_LINE];
        // With hideAtSign set, the title starts after the @, so @notes is shown as notes. The name
        // in the record is not changed.
        buf_copy(title, target->hideAtSign && target->name[0] == '@' ? target->name + 1 : target->name);
        if (w[2]) {
            char text[BUF_LINE] = "";
            script_join_words(2, text, w);
            buf_append(title, " ");
            buf_append(title, text);
        }
        // Codes and line breaks are removed after the name and the text are joined, so both parts
        // are covered.
        text_strip_codes(title, 15);
        text_remove_chars(title, "\r\n");
        appearance_ops.set_title(target->hwnd, title);
        return 1;
    }
    // -m is skipped if it is exactly the first word; in any other form it is part of the title.
    // Without text the stored title becomes empty.
    int i = w[1] && strcmp(w[1], "-m") == 0 ? 2 : 1;
    char text[BUF_LINE] = "";
    if (w[i])
        script_join_words(i, text, w);
    text_remove_chars(text, "\r\n");
    buf_truncate(text, APPEARANCE_TEXT_MAX);
    buf_copy(settings_app_title, text);
    settings_save_text();
    HWND frame = appearance_ops.frame();
    // The frame's title is left alone while flash_find has an entry for it. The new text is
    // already in settings_app_title by then, so it is not lost.
    if (!frame || !flash_find(frame))
        appearance_ops.update_frame_title();
    return 1;
}

int cmd_setlayer(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "setlayer", nullptr, 0);
    // The number the parameter begins with, as atoi reads it, kept within 0 and the 32-bit top.
    char digits[32] = "";
    const char *p = w[1];
    size_t n = 0;
    // The sign is kept so that appearance_whole sees it. "200x" gives 200, "-5" gives -5 and then
    // 0, and "x" leaves the buffer empty, which that function refuses, so the result is 0.
    if (*p == '+' || *p == '-')
        digits[n++] = *p++;
    // One place is held back for the closing null: the sign and the digits fill at most 31 of the
    // 32.
    for (; *p >= '0' && *p <= '9' && n < sizeof digits - 1; p++)
        digits[n++] = *p;
    int alpha = 0;
    if (!appearance_whole(digits, &alpha))
        alpha = 0;
    if (*p >= '0' && *p <= '9')
        alpha = digits[0] == '-' ? 0 : INT_MAX;  // more digits than fit: saturated
    if (alpha < 0)
        alpha = 0;
    // The frame is the target as long as no name is given.
    HWND target = appearance_ops.frame();
    if (w[2]) {
        char name[BUF_LINE] = "";
        script_join_words(2, name, w);
        text_remove_double_ctrl_o(name);
        // win_resolve_name is tried first, then the window names of this connection. If neither
        // knows the name, the command ends quietly and does not fall back on the frame, which
        // would change the wrong window.
        target = win_resolve_name(name, 0x10);
        if (!target)
            if (Window *x = win_find_by_name(name, cmd->conn))
                target = x->hwnd;
        if (!target)
            return 1;
    }
    appearance_ops.set_alpha(target, alpha);
    return 1;
}

// ---- /log ---------------------------------------------------------------------------------

namespace {

// The kinds that can have a log: those with a timestamp setting, and also custom windows unless
// they are picture windows.
int appearance_log_has_items(const Window *w)
{
    return w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
           (w->kind == WIN_KIND_CUSTOM && !w->isPicture);
}

// The log file of a window that is not open: the name part of the given file with ".log"
// (without a file, the window's log name), placed in the given folder or the log folder.
// 0 when no path results.
int appearance_log_path(const char *given, int is_file, char *full, ServerConnection *conn)
{
    std::string text = given;
    for (char &c : text)
        if (c == '/')
            c = '\\';
    size_t cut = is_file ? text.find_last_of("\\:") : std::string::npos;
    std::string folder = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? text : text.substr(cut + 1);
    char name[BUF_PATH];
    if (is_file) {
        // Never cut at a blank, as the log names of query windows are.
        size_t dot = base.rfind('.');
        // The last dot begins the ending that .log replaces, so a.b.txt becomes a.b.log. A name
        // such as .txt leaves nothing and gives 0. The name is shortened before .log is added, so
        // that the ending is not cut off.
        buf_copy(name, base.substr(0, dot == std::string::npos ? base.size() : dot).c_str());
        buf_truncate(name, BUF_NAME_CAP);
        if (!name[0])
            return 0;
        buf_append(name, ".log");
        path_sanitize_filename(name, conn);
    } else {
        log_base_name(base.c_str(), name, conn);
    }
    // Device names (con, nul, ...) never become log files.
    if (!file_avoid_device(name))
        return 0;
    std::string place = folder.empty() ? std::string(settings_dir_logs) : folder;
    if (!place.empty() && place.back() != '\\' && place.back() != ':')
        place += '\\';
    return path_full_file((place + name).c_str(), full);
}

}  // namespace

// Without words the state of the current window is reported. Otherwise the first word is the
// action, and the rest is divided into a window name and an optional -f file. An open window is
// switched through log_toggle_for_window; for a closed one the choice is written to the logging
// section of the settings file.
int cmd_log(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = cmd->conn;
    if (!w[1]) {
        Window *x = win_find_by_hwnd(cmd->window);
        if (!x || !appearance_log_has_items(x))
            return script_report_command_error(nullptr, "log", nullptr, 7);
        appearance_say(cmd, cmd->window, x->logOn ? APPEAR_STR_LOG_ON : APPEAR_STR_LOG_OFF, x->name);
        return 1;
    }
    const int action = appearance_stamp_word(w[1]);
    if (action < 0)
        return script_report_command_error(nullptr, "log", nullptr, 3);

    std::string rest;
    if (w[2]) {
        char joined[BUF_LINE] = "";
        script_join_words(2, joined, w);
        // The added blank lets the search for " -" also find a -f that is the first word, when no
        // window name is given.
        rest = std::string(" ") + joined;
    }
    std::string file;
    // -f counts if the text ends there or a blank or quote follows, so a name like -foo is left
    // whole. For " #chan -f my.log" the match is at 6, the file becomes " my.log" and the rest "
    // #chan"; the blanks are trimmed below. If the text ends right after the dash, rest[at + 2] is
    // the string's closing null and does not match.
    for (size_t at = 0; (at = rest.find(" -", at)) != std::string::npos; at++) {
        if (rest[at + 2] == 'f' || rest[at + 2] == 'F') {
            size_t after = at + 3;
            if (after < rest.size() && rest[after] != ' ' && rest[after] != '"')
                continue;
            file = rest.substr(after);
            rest.erase(at);
            break;
        }
    }
    auto trim = [](std::string &t) {
        while (!t.empty() && t[0] == ' ')
            t.erase(0, 1);
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
    };
    trim(file);
    // The file runs from the first quote to the next, and what follows is dropped. If the closing
    // quote is missing, the text is taken to its end.
    if (!file.empty() && file[0] == '"') {
        size_t close = file.find('"', 1);
        file = file.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        trim(file);
    }
    trim(rest);
    // Texts that are too long are refused and not cut, so no setting is stored under a shortened
    // name.
    if (rest.size() > BUF_NAME_CAP || file.size() > APPEARANCE_TEXT_MAX)
        return script_report_command_error(nullptr, "log", nullptr, 3);

    Window *target = nullptr;
    if (rest.empty()) {
        target = win_find_by_hwnd(cmd->window);
        if (!target)
            return script_report_command_error(nullptr, "log", nullptr, 7);
    } else {
        // If no window has this name, the open chats are searched by nick, and a leading = is left
        // out of the comparison. Both =nick and nick can therefore reach a chat window.
        target = win_find_by_name(rest.c_str(), conn);
        if (!target) {
            const char *nick = rest[0] == '=' ? rest.c_str() + 1 : rest.c_str();
            for (DccChatSession *c = dcc_chats; c && !target; c = c->next)
                if (text_equal_nocase(c->nick, nick))
                    target = win_find_by_hwnd(c->hwnd);
        }
    }

    if (!target) {
        // For a closed window nothing is opened here; the choice is written for later. The key
        // comes from the given name: "off" is stored as that word, "default" removes the entry,
        // and "on" stores the log file's path.
        const char *key = log_ini_key(rest.c_str(), 0);
        if (action == 0) {
            ini_write("logging", key, "off", settings_main_file);
            appearance_say(cmd, cmd->window, APPEAR_STR_LOG_CLOSED_OFF, rest.c_str());
        } else if (action == 2) {
            ini_write("logging", key, nullptr, settings_main_file);
            appearance_say(cmd, cmd->window, APPEAR_STR_LOG_CLOSED_DEFAULT, rest.c_str());
        } else {
            char full[BUF_PATH];
            const int is_file = !file.empty();
            // Without -f the path is made from the window's name, and is_file tells
            // appearance_log_path which of the two rules to use. Nothing has been written yet if
            // it fails.
            if (!appearance_log_path(is_file ? file.c_str() : rest.c_str(), is_file, full, conn))
                return script_report_command_error(nullptr, "log", nullptr, 3);
            const char *relative = path_make_relative(full);
            // This message takes two texts, the name and the path, so it is built here;
            // appearance_say has room for just one.
            if (cmd->show) {
                char format[BUF_LINE], text[BUF_LINE];
                res_string(APPEAR_STR_LOG_CLOSED_ON, format);
                snprintf(text, sizeof text, format, rest.c_str(), relative);
                appearance_print(cmd, cmd->window, text);
            }
            ini_write("logging", key, relative, settings_main_file);
        }
        ini_flush(settings_main_file);
        return 1;
    }

    if (!appearance_log_has_items(target))
        return script_report_command_error(nullptr, "log", nullptr, 7);
    HWND hwnd = target->hwnd;
    if (action == 1) {
        // A window that is already logging is first switched off without a message, so that the
        // call below starts its log anew, with the -f file if one was given.
        if (target->logOn)
            log_toggle_for_window(hwnd, 0, 0, 0, nullptr, 3, 0);
        // The word "on" is passed in place of a file name when -f was not given.
        log_toggle_for_window(hwnd, cmd->show, 1, 0, file.empty() ? "on" : file.c_str(), 2, 0);
    } else {
        // "default" goes back to the kind's default and forgets the window's own choice.
        log_toggle_for_window(hwnd, cmd->show, 1, 0, nullptr, action == 0 ? 3 : 5, 0);
    }
    return 1;
}
