// /toolbar, $toolbar and toolbar.ini: scripts add, change, move and remove buttons, query
// them, and save the bar to its file and load it again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "script/deskcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/toolbar.h"
#include "app/toolbarcmd.h"

// Runs the scripting side of the toolbar. cmd_toolbar parses the switches, does the restore, clear
// and file steps first, then finds a button by name or position, reads its arguments and adds,
// moves, deletes or changes a record in the ToolbarData that toolbar_ops.data() returns. Picture
// loading and repainting go through the toolbar_ops table. Saving writes one line per button, and
// loading turns those lines back into script commands instead of filling records directly.
// idf_toolbar reads the same records, and the sync functions at the end find built-in buttons by
// command id and flip their state bits through toolbar_set_state.
ToolbarOps toolbar_ops = toolbar_system_ops();

// Resource string ids. The first two are said as the command's answer; the 54xx ones go through
// res_format in toolbar_fail_text, which passes a button name for the text to use.
constexpr int TOOLBAR_STR_ON = 870;
constexpr int TOOLBAR_STR_OFF = 871;
constexpr int TOOLBAR_STR_TOO_MANY = 5401;
constexpr int TOOLBAR_STR_BAD_SIZE = 5402;
constexpr int TOOLBAR_STR_IN_USE = 5403;
constexpr int TOOLBAR_STR_NOT_FOUND = 5404;
constexpr int TOOLBAR_MENU_TOGGLE = 111;

// ---- Errors --------------------------------------------------------------------------------------

static int toolbar_fail(int code, const char *second = nullptr)
{
    // The callers use the codes this way: 0 for a missing argument, 1 for a file that does not
    // exist, 2 for a picture or insert that failed, 3 for a malformed argument, 7 for a window
    // whose picture lookup came back negative. The result is returned directly as the command's
    // failure value.
    return script_report_command_error(nullptr, "toolbar", second, code);
}

// One of the toolbar's own messages as the command's whole error: 0.
static int toolbar_fail_text(int id, const char *name = "")
{
    char text[BUF_LINE];
    res_format(text, id, name);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// ---- Pictures made for a command ---------------------------------------------------------------

namespace {

// What toolbar_read_picture found, held apart from any button until the command is known to
// succeed. It owns its handle until that is copied into a button, so an error exit after loading
// must call toolbar_picture_free.
struct ToolbarPicture {
    int given;             // a picture argument was read
    int builtin;           // the built-in number, -1 for none
    char text[BUF_PATH];   // the image text as it is stored
    // A load fills one of these two: built-in numbers and icon files give an icon, windows and
    // picture files give a bitmap.
    HBITMAP bitmap;
    HICON icon;
    int width, height;
    // Left, top, width and height; stays all zero when the whole picture is used.
    int crop[4];
};

// Borrows a temporary button so that handles are released by the same routine that releases a
// button's own. The fields are cleared afterwards, so a second call has nothing left to release.
void toolbar_picture_free(ToolbarPicture &p)
{
    ToolbarButton holder{};
    holder.bitmap = p.bitmap;
    holder.icon = p.icon;
    toolbar_free_pictures(&holder);
    p.bitmap = nullptr;
    p.icon = nullptr;
}

// Decides between the picture loader and the icon loader for a file. The match ignores case, so
// "A.PNG" counts as a picture.
int toolbar_has_picture_extension(const char *path)
{
    const char *dot = strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a folder: "pics.png\tool" has no
    // extension of its own.
    if (!dot || strpbrk(dot, "\\/"))
        return 0;
    static const char *const kinds[] = {".bmp", ".png", ".jpg", ".jpeg", ".gif"};
    for (const char *k : kinds)
        if (!strcasecmp(dot, k))
            return 1;
    return 0;
}

// The argument at *at (a word or a quoted text over words) into out: 1 read, 0 missing, -1
// unclosed, too long or holding a quote.
int toolbar_read_arg(char **words, int *at, char *out)
{
    out[0] = 0;
    if (!words[*at])
        return 0;
    // Gives the index of the last word used, so a quoted text spread over words 3 to 5 moves *at
    // to 6. On an error *at stays where it was.
    int last = script_get_quoted_param(words, *at, out, BUF_PATH_CAP, 0);
    if (last < 0 || strchr(out, '"'))
        return -1;
    *at = last + 1;
    return 1;
}

int toolbar_word_count(char **words, int from)
{
    int n = 0;
    while (words[from + n])
        n++;
    return n;
}

// Reads the picture argument and loads it: 1, or 0 after reporting the error.
// Whether the four words from at are all there and all numbers.
int toolbar_four_numbers(char **words, int at)
{
    // Checking the count first keeps the loop from reading beyond the null that ends the word
    // array.
    if (toolbar_word_count(words, at) < 4)
        return 0;
    for (int i = 0; i < 4; i++)
        if (!num_is_number(words[at + i]))
            return 0;
    return 1;
}

// The form of the argument picks the source: a number is a built-in icon, "@" and a name is a
// window's picture, and the rest is a file path. On success *at stands after the picture and its
// crop numbers, and p holds the handle and final size. On failure p may already hold a handle,
// which the caller releases.
int toolbar_read_picture(char **words, int *at, const ToolbarSwitches &sw, ToolbarPicture &p)
{
    char arg[BUF_PATH];
    int r = toolbar_read_arg(words, at, arg);
    if (r == 0)
        return toolbar_fail(0);
    if (r < 0 || !arg[0])
        return toolbar_fail(3);
    p.given = 1;
    p.builtin = -1;
    buf_copy(p.text, arg);
    if (num_is_number(arg)) {
        p.builtin = atoi(arg);
        // The crop numbers a saved built-in picture carries are skipped; other words (a
        // quoted command of four words) are the arguments that follow.
        if (toolbar_four_numbers(words, *at))
            *at += 4;
        if (!toolbar_ops.load_builtin_icon(p.builtin, &p.icon))
            return toolbar_fail(2);
        p.width = p.height = 16;
        return 1;
    }
    if (arg[0] == '@') {
        int got = toolbar_ops.window_picture(arg + 1, &p.bitmap, &p.width, &p.height);
        if (got < 0)
            return toolbar_fail(7, arg + 1);
        if (!got)
            return toolbar_fail(2);
        return 1;
    }
    char path[BUF_PATH];
    buf_copy(path, arg);
    settings_make_absolute(path);
    // The length is checked again because making the path absolute can lengthen it past what a
    // button stores.
    if (!path[0] || strlen(path) > (size_t)BUF_PATH_CAP - 1)
        return toolbar_fail(3);
    if (!file_exists(path, 1))
        return toolbar_fail(1, arg);
    // The absolute path replaces the typed one, so the stored text no longer depends on the folder
    // it was resolved against.
    buf_copy(p.text, path);
    if (toolbar_has_picture_extension(path)) {
        if (!toolbar_ops.load_picture(path, &p.bitmap, &p.width, &p.height))
            return toolbar_fail(2);
        if (toolbar_four_numbers(words, *at)) {
            int c[4];
            for (int i = 0; i < 4; i++)
                c[i] = atoi(words[*at + i]);
            *at += 4;
            // Numbers that cover the whole picture are no crop. For a 64 by 32 picture, "0 0 64
            // 32" leaves crop at zero, while "16 0 16 16" cuts out a square and makes the size 16
            // by 16, which is what the caller's size check then sees.
            if (!(c[0] == 0 && c[1] == 0 && c[2] == p.width && c[3] == p.height)) {
                if (!toolbar_ops.crop(&p.bitmap, c[0], c[1], c[2], c[3]))
                    return toolbar_fail(2);
                memcpy(p.crop, c, sizeof c);
                p.width = c[2];
                p.height = c[3];
            }
        }
    } else {
        // The same mapping of 3 to 4 is applied where icon_size is stored in the button, so the
        // record matches the flags the icon was loaded with.
        int flags = sw.icon_size == 3 ? 4 : sw.icon_size;
        if (!toolbar_ops.load_icon(path, sw.icon_index, flags, &p.icon, &p.width, &p.height))
            return toolbar_fail(2);
    }
    return 1;
}

// A popup argument: "@" and a name as it is, else a file that must exist. 1, or 0 after
// reporting the error.
int toolbar_read_popup(char **words, int *at, int required, char *out)
{
    int r = toolbar_read_arg(words, at, out);
    if (r == 0)
        return required ? toolbar_fail(0) : 1;
    if (r < 0)
        return toolbar_fail(3);
    // An empty quoted text is accepted and gives an empty popup, which is how a change can clear
    // one.
    if (!out[0] || out[0] == '@')
        return 1;
    // Works on a copy so that the error for a missing file shows the path as it was typed.
    char path[BUF_PATH];
    buf_copy(path, out);
    settings_make_absolute(path);
    if (strlen(path) > (size_t)BUF_PATH_CAP - 1)
        return toolbar_fail(3);
    if (!file_exists(path, 1))
        return toolbar_fail(1, out);
    buf_copy(out, BUF_PATH, path);
    return 1;
}

// Picks an id from 1034 to 1933 that no button of the bar uses. A random value of 1850 gives 1850
// % 900 = 50, so id 1084. If the random tries keep hitting used ids, a plain scan of the range
// finds a free one.
int toolbar_new_command_id(const ToolbarData *data)
{
    for (int tries = 0; tries < 100000; tries++) {
        int id = 1034 + (int)((long long)rand_next() % 900);
        if (toolbar_command_to_index(data, id) < 0)
            return id;
    }
    for (int id = 1034; id < 1934; id++)
        if (toolbar_command_to_index(data, id) < 0)
            return id;
    return 1034;
}

// Handles the load, save and remaining file switch on toolbar.ini, resolved by
// settings_make_absolute. Loading runs its commands on the connection the command came from, or on
// the current one if it has none. The update asked for by the u switch is done even when the step
// itself failed.
int toolbar_file_step(CommandContext *cmd, const ToolbarSwitches &sw)
{
    char path[BUF_PATH];
    buf_copy(path, "toolbar.ini");
    settings_make_absolute(path);
    if (!path[0])
        return toolbar_fail(3);
    int ok = 1;
    if (sw.file == 'l') {
        if (!file_exists(path, 1))
            return toolbar_fail(1, path);
        ok = toolbar_load_file(path, "toolbar", cmd->conn ? cmd->conn : conn_get_current());
    } else if (sw.file == 's') {
        ok = toolbar_save_file(path, "toolbar");
    } else {
        ini_write("toolbar", nullptr, nullptr, path);
        ok = ini_flush(path);
    }
    if (sw.u)
        toolbar_ops.update();
    return ok ? 1 : 0;
}

}  // namespace

// ---- /toolbar ------------------------------------------------------------------------------------

int toolbar_set_state(ToolbarData *data, int index, int bit, int on)
{
    // An index of -1 from a failed lookup ends here with 0, so callers can pass lookup results
    // without checking them.
    if (!data || index < 0 || index >= data->count)
        return 0;
    ToolbarButton &b = data->buttons[index];
    // Both sides are reduced to true or false, since the masked bit can be any power of two and on
    // any non-zero value. A bit that already has the wanted value counts as success and causes no
    // repaint.
    if (((b.state & bit) != 0) == (on != 0))
        return 1;
    if (on)
        b.state |= (uint8_t)bit;
    else
        b.state &= (uint8_t)~bit;
    // Hiding or showing a button shifts the ones after it, so the whole bar is repainted instead
    // of one rectangle.
    if (bit == TB_HIDDEN) {
        toolbar_ops.invalidate(-1);
        return 1;
    }
    toolbar_ops.invalidate(index);
    // Checking a button in a group unchecks another one; its index comes back so that it is
    // repainted too.
    if (bit == TB_CHECKED && on) {
        int other = toolbar_group_uncheck(data, index);
        if (other >= 0)
            toolbar_ops.invalidate(other);
    }
    return 1;
}

// Returns 1 on success and 0 on failure. The numbered steps depend on their order: restore and
// clear come before the file step, the name is resolved before arguments are read, and from the
// moment a picture is loaded each exit must either release it or hand it to a button.
int cmd_toolbar(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1]) {
        script_say(cmd, option_get(OPT_TOOLBAR_SHOWN) ? TOOLBAR_STR_ON : TOOLBAR_STR_OFF, colour_ref(COLOUR_INFO2));
        return 1;
    }
    if (!strcasecmp(w[1], "on") || !strcasecmp(w[1], "off")) {
        int on = !strcasecmp(w[1], "on");
        // The menu command toggles, so it is sent only when the present state differs from the
        // wanted one.
        if ((option_get(OPT_TOOLBAR_SHOWN) != 0) != on)
            desktop_command_ops.menu_command(TOOLBAR_MENU_TOGGLE);
        script_say(cmd, on ? TOOLBAR_STR_ON : TOOLBAR_STR_OFF, colour_ref(COLOUR_INFO2));
        settings_save_options();
        return 1;
    }
    ToolbarData *data = toolbar_ops.data();
    // A first word without a dash is a question: the command succeeds if a button of that name
    // exists.
    if (w[1][0] != '-') {
        if (toolbar_name_to_index(data, w[1]) < 0)
            return toolbar_fail_text(TOOLBAR_STR_NOT_FOUND, w[1]);
        return 1;
    }
    ToolbarSwitches sw;
    if (!toolbar_parse_switches(w[1], &sw))
        return toolbar_fail(3);
    if (!data)
        return 0;
    // 1. Restore, 2. clear.
    if (sw.r) {
        toolbar_ops.init_builtin(1);
        // Fetched again so that the steps below work on the rebuilt bar.
        data = toolbar_ops.data();
        toolbar_ops.invalidate(-1);
    }
    if (sw.c) {
        toolbar_delete_all(data);
        toolbar_ops.invalidate(-1);
    }
    if (sw.file)
        return toolbar_file_step(cmd, sw);
    // Restore and clear may stand alone; with more words the command goes on to add or change a
    // button on the new bar.
    if ((sw.r || sw.c) && !w[2]) {
        if (sw.u)
            toolbar_ops.update();
        return 1;
    }
    int adding = sw.a || sw.i;
    // 3. The bar is full.
    if (adding && data->count > TOOLBAR_MAX_BUTTONS)
        return toolbar_fail_text(TOOLBAR_STR_TOO_MANY);
    // 4. The name and the position.
    int at = 2, position = -1;
    char name[BUF_LINE] = "";
    // These switches accept a position in place of, or ahead of, a name. Without them the first
    // word must be a name, and a number is refused.
    int by_position = sw.i || sw.m || sw.d || sw.e || sw.b || sw.w || sw.h;
    if (!by_position || (sw.a && !sw.i && !sw.m && !sw.d && !sw.e && !sw.b && !sw.w && !sw.h)) {
        if (!w[at])
            return toolbar_fail(0);
        if (num_is_number(w[at]))
            return toolbar_fail(3);
        buf_copy(name, BUF_LINE, w[at++]);
    } else {
        if (!w[at])
            return toolbar_fail(0);
        if (num_is_number(w[at])) {
            long long n = atoll(w[at]);
            if (n < 1)
                return toolbar_fail(3);
            // Scripts count from 1 and the array from 0, so "3" becomes 2. Huge values are capped
            // before the cast to int. A name given here instead leaves position at -1.
            position = n > 100000 ? 100000 : (int)n - 1;
            at++;
            // These act on an existing button, so the position must exist and its name stands in
            // for the typed one. Insert and move take the button from the next word instead.
            if (sw.d || sw.e || sw.b || sw.w || sw.h) {
                if (position >= data->count)
                    return toolbar_fail(3);
                buf_copy(name, BUF_LINE, data->buttons[position].name);
            }
        } else {
            buf_copy(name, BUF_LINE, w[at++]);
        }
        if (!name[0]) {
            if (!w[at])
                return toolbar_fail(0);
            // For a move the second word may also be a position: "-m 1 4" takes the name of the
            // fourth button and a target index of 0. An insert needs a real name here.
            if (num_is_number(w[at])) {
                if (!sw.m)
                    return toolbar_fail(3);
                long long n = atoll(w[at]);
                if (n < 1 || n > data->count)
                    return toolbar_fail(3);
                buf_copy(name, BUF_LINE, data->buttons[n - 1].name);
            } else {
                buf_copy(name, BUF_LINE, w[at]);
            }
            at++;
        }
    }
    // Cut before the lookup, so that the text compared with the existing names is the same as the
    // text stored in a new button.
    buf_truncate(name, BUF_LINE, BUF_NAME_CAP);
    if (strchr(name, '"'))
        return toolbar_fail(3);
    int index = toolbar_name_to_index(data, name);
    // 5. Delete, move.
    if (sw.d) {
        if (index < 0)
            return toolbar_fail(3);
        toolbar_delete(data, index);
        toolbar_ops.invalidate(-1);
        if (sw.u)
            toolbar_ops.update();
        return 1;
    }
    if (sw.m) {
        // A move needs a target number; "-m" with a name first leaves position at -1 and fails
        // here.
        if (index < 0 || position < 0 || toolbar_move(data, index, position) < 0)
            return toolbar_fail(3);
        toolbar_ops.invalidate(-1);
        if (sw.u)
            toolbar_ops.update();
        return 1;
    }
    // 6. The arguments that follow.
    char tip[BUF_PATH] = "", command[BUF_PATH] = "", popup[BUF_PATH] = "";
    ToolbarPicture pic{};
    pic.builtin = -1;
    // Arguments come in the fixed order tip, picture, command, popup. A change reads the ones
    // whose switches are given; an addition reads them all, but command and popup may be missing.
    // In "-a play Play play.png /play" the tip is "Play", the command "/play" and the popup stays
    // empty. Separators take no arguments.
    if (!sw.s) {
        if (sw.t || adding) {
            int r = toolbar_read_arg(w, &at, tip);
            if (r == 0)
                return toolbar_fail(0);
            if (r < 0)
                return toolbar_fail(3);
        }
        if (sw.p || adding) {
            if (!toolbar_read_picture(w, &at, sw, pic)) {
                toolbar_picture_free(pic);
                return 0;
            }
            // Tests the size after cropping, and both 16 and 256 are allowed.
            if (pic.width < 16 || pic.width > 256 || pic.height < 16 || pic.height > 256) {
                toolbar_picture_free(pic);
                return toolbar_fail_text(TOOLBAR_STR_BAD_SIZE);
            }
        }
        if (sw.l || adding) {
            int r = toolbar_read_arg(w, &at, command);
            // An empty command is allowed; any other must start with a slash.
            if (r < 0 || (r > 0 && command[0] && command[0] != '/')) {
                toolbar_picture_free(pic);
                return toolbar_fail(3);
            }
            if (r == 0 && sw.l) {
                toolbar_picture_free(pic);
                return toolbar_fail(0);
            }
        }
        if (sw.o || adding) {
            if (!toolbar_read_popup(w, &at, sw.o && !adding, popup)) {
                toolbar_picture_free(pic);
                return 0;
            }
        }
    }
    if (adding) {
        // 7, 8. The new button.
        if (index >= 0) {
            toolbar_picture_free(pic);
            return toolbar_fail_text(TOOLBAR_STR_IN_USE, name);
        }
        if (!sw.s && !pic.given) {
            toolbar_picture_free(pic);
            return toolbar_fail(0);
        }
        if (sw.s)
            toolbar_picture_free(pic);
        ToolbarButton b{};
        b.command = toolbar_new_command_id(data);
        // A built-in number as picture, or a built-in name, gives the button the built-in command
        // id. The sync functions below look buttons up by that id, so a built-in button added
        // again by a script follows the program's state once more.
        int builtin = pic.builtin >= 0 ? pic.builtin : toolbar_builtin_by_name(name);
        if (builtin >= 0) {
            b.command = TOOLBAR_FIRST_ID + builtin;
            b.image = builtin;
        } else {
            b.image = b.command;
        }
        if (sw.s)
            b.image = -1;
        // A new button is enabled unless the b switch is given, and shown unless the h switch is.
        b.state = (uint8_t)((sw.h ? TB_HIDDEN : 0) | (sw.b ? 0 : TB_ENABLED));
        b.style = (uint8_t)(sw.s ? TB_SEPARATOR : sw.k ? TB_CHECK : 0);
        if (!sw.s && sw.k && sw.checked)
            b.state |= TB_CHECKED;
        buf_copy(b.name, name);
        buf_copy(b.tip, tip);
        if (sw.s) {
            b.image_width = b.image_height = 16;
        } else {
            b.image_width = pic.width;
            b.image_height = pic.height;
            buf_copy(b.image_text, pic.text);
            // The handles pass to the new button here, so pic is not released after this point.
            b.bitmap = pic.bitmap;
            b.icon = pic.icon;
            memcpy(b.crop, pic.crop, sizeof b.crop);
            b.icon_index = sw.icon_index;
            b.icon_size = sw.icon_size == 3 ? 4 : sw.icon_size;
            buf_copy(b.command_text, command);
            buf_copy(b.popup, popup);
        }
        // Records the script the command came from; the field stays empty when there is no valid
        // script file.
        if (cmd->file && scriptfile_is_valid(cmd->file))
            buf_copy(b.script_file, cmd->file->path);
        b.alpha = sw.alpha;
        b.wide = sw.x ? TOOLBAR_WIDE : 0;
        // An insert without a number and a plain add both pass -1. If the insert fails the bar did
        // not take the button, so its handles are released here.
        if (!toolbar_insert(data, sw.i ? position : -1, &b)) {
            toolbar_free_pictures(&b);
            return toolbar_fail(2);
        }
        toolbar_ops.invalidate(-1);
        if (sw.u)
            toolbar_ops.update();
        return 1;
    }
    // 9. A change.
    if (index < 0) {
        toolbar_picture_free(pic);
        return toolbar_fail_text(TOOLBAR_STR_NOT_FOUND, name);
    }
    ToolbarButton &b = data->buttons[index];
    // Set when the layout changes, by a new picture size or by visibility; then the whole bar is
    // repainted at the end rather than one button.
    int whole = 0;
    if (!(b.style & TB_SEPARATOR)) {
        if (sw.t)
            buf_copy(b.tip, tip);
        if (sw.l)
            buf_copy(b.command_text, command);
        if (sw.o)
            buf_copy(b.popup, popup);
        if (sw.p && pic.given) {
            // The old picture goes first, then the new handles move over and pic is cleared, which
            // leaves the button as their one owner. The sizes are compared before the new ones
            // overwrite them.
            toolbar_free_pictures(&b);
            whole = b.image_width != pic.width || b.image_height != pic.height;
            b.bitmap = pic.bitmap;
            b.icon = pic.icon;
            pic.bitmap = nullptr;
            pic.icon = nullptr;
            b.image_width = pic.width;
            b.image_height = pic.height;
            buf_copy(b.image_text, pic.text);
            memcpy(b.crop, pic.crop, sizeof b.crop);
            b.icon_index = sw.icon_index;
            b.icon_size = sw.icon_size == 3 ? 4 : sw.icon_size;
            b.strip_offset = 0;
            if (pic.builtin >= 0)
                b.image = pic.builtin;
        }
        // Zero means no value was given, so it leaves the button's alpha as it is.
        if (sw.alpha)
            b.alpha = sw.alpha;
        // The check switch has no effect on a button that was not created as a check button.
        if (sw.k && (b.style & TB_CHECK))
            toolbar_set_state(data, index, TB_CHECKED, sw.checked);
    } else {
        // A separator ignores tip, picture, command and popup, so a picture loaded for it is
        // released.
        toolbar_picture_free(pic);
    }
    // These two pairs apply to separators as well. If both switches of a pair are given, disabling
    // wins over enabling and hiding over showing.
    if (sw.e || sw.b)
        toolbar_set_state(data, index, TB_ENABLED, !sw.b);
    if (sw.w || sw.h) {
        toolbar_set_state(data, index, TB_HIDDEN, sw.h);
        whole = 1;
    }
    toolbar_ops.invalidate(whole ? -1 : index);
    if (sw.u)
        toolbar_ops.update();
    return 1;
}

// ---- $toolbar ------------------------------------------------------------------------------------

int idf_toolbar(IdfCall *call)
{
    // Answers $toolbar from the live records. A number or name selects the button; without a
    // property the answer is its position from 1, so a name can be turned into a position. An
    // unknown button or property gives an empty text.
    int answer;
    if (!idf_args_ready(call, 99, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    const char *prop = idf_property(call);
    ToolbarData *data = toolbar_ops.data();
    if (!*arg || !data)
        return idf_answer(call, "");
    int index;
    if (num_is_number(arg)) {
        long long n = atoll(arg);
        // Zero asks for the number of buttons. With five buttons "5" gives index 4, and "6" gives
        // -1 and an empty answer.
        if (n <= 0)
            return idf_answer_number(call, data->count);
        index = n > data->count ? -1 : (int)n - 1;
    } else {
        index = toolbar_name_to_index(data, arg);
    }
    if (index < 0)
        return idf_answer(call, "");
    const ToolbarButton &b = data->buttons[index];
    if (!*prop)
        return idf_answer_number(call, index + 1);
    auto flag = [&](int on) { return idf_answer(call, on ? "$true" : "$false"); };
    if (!strcasecmp(prop, "enabled"))
        return flag(b.state & TB_ENABLED);
    if (!strcasecmp(prop, "visible"))
        return flag(!(b.state & TB_HIDDEN));
    // The separator bit is tested first, so it decides the type even if the check bit is set too.
    if (!strcasecmp(prop, "type"))
        return idf_answer(call, b.style & TB_SEPARATOR ? "separator" : b.style & TB_CHECK ? "check" : "button");
    if (!strcasecmp(prop, "wide"))
        return flag(b.wide != 0);
    if (!strcasecmp(prop, "name"))
        return idf_answer(call, b.name);
    if (!strcasecmp(prop, "tip"))
        return idf_answer(call, b.tip);
    if (!strcasecmp(prop, "width"))
        return idf_answer_number(call, b.image_width);
    if (!strcasecmp(prop, "height"))
        return idf_answer_number(call, b.image_height);
    if (!strcasecmp(prop, "alias"))
        return idf_answer(call, b.command_text);
    if (!strcasecmp(prop, "popup"))
        return idf_answer(call, b.popup);
    if (!strcasecmp(prop, "alpha"))
        return idf_answer_number(call, b.alpha);
    // Needs both the check style and the checked state, so a plain button answers $false.
    if (!strcasecmp(prop, "checked"))
        return flag((b.style & TB_CHECK) && (b.state & TB_CHECKED));
    return idf_answer(call, "");
}

// ---- toolbar.ini ----------------------------------------------------------------------------------

int toolbar_save_file(const char *path, const char *section)
{
    // Builds the whole section in memory before touching the file: the button count first, then
    // one line per button in bar order. If a line cannot be added, the list is freed and nothing
    // is written.
    ToolbarData *data = toolbar_ops.data();
    if (!data || !path || !path[0] || !section || !section[0])
        return 0;
    char file[BUF_PATH];
    buf_copy(file, path);
    settings_make_absolute(file);
    if (!file[0])
        return 0;
    char line[BUF_LINE];
    snprintf(line, sizeof line, "%d", data->count);
    TextLine *list = list_append(nullptr, line, 0);
    if (!list)
        return 0;
    for (int i = 0; i < data->count; i++) {
        toolbar_button_to_ini_line(&data->buttons[i], line);
        if (!list_append(list, line, 0)) {
            list_free(&list);
            return 0;
        }
    }
    char header[BUF_NAME];
    snprintf(header, sizeof header, "[%s]", section);
    int ok = ini_file_write_section(file, header, list);
    list_free(&list);
    return ok;
}

int toolbar_load_file(const char *path, const char *section, ServerConnection *conn)
{
    // A valid connection is required because the saved lines are run as commands on it.
    if (!toolbar_ops.data() || !path || !path[0] || !section || !section[0] || !conn_is_valid(conn))
        return 0;
    char file[BUF_PATH];
    buf_copy(file, path);
    settings_make_absolute(file);
    if (!file[0] || !file_exists(file, 1))
        return 0;
    char header[BUF_NAME];
    snprintf(header, sizeof header, "[%s]", section);
    // Lowers the ASCII letters of the header before the search, so "[Toolbar]" is looked for as
    // "[toolbar]".
    for (char *p = header; *p; p++)
        *p = (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    TextLine *list = ini_file_read_section(file, header, 0, 0);
    // The section is read before the bar is cleared, so a file that gives no list leaves the
    // present buttons in place.
    if (!list)
        return 0;
    HWND status = conn->status_window;
    int ok = script_run_command(status, "/!.toolbar -c", nullptr, 0, nullptr, nullptr, conn) != 0;
    char command[BUF_LINE];
    // Starts at the second entry, since saving puts the count ahead of the buttons. Lines that
    // cannot be turned into a command are skipped; the first command that fails stops the load,
    // and the buttons added before it stay.
    for (TextLine *l = list->next; ok && l; l = l->next) {
        if (!toolbar_ini_line_to_command(l->text ? l->text : "", command))
            continue;
        // Running a command can end the connection, so it is checked again before each use. If it
        // has gone, the loop stops and the result so far is returned.
        if (!conn_is_valid(conn))
            break;
        if (!script_run_command(status, command, nullptr, 0, nullptr, nullptr, conn))
            ok = 0;
    }
    list_free(&list);
    return ok;
}

// ---- Built-in buttons that follow the program's state ----------------------------------------

static int toolbar_notify_state, toolbar_urls_state;
// When set, it is given the function's name at the start of each sync function below, before the
// check for a toolbar.
void (*toolbar_sync_observer)(const char *name);

// Hides and disables built-in buttons c and b, then enables and shows a.
static void toolbar_show_one_of(int a, int b, int c)
{
    ToolbarData *data = toolbar_ops.data();
    if (!data)
        return;
    // The outgoing buttons are switched off before the new one is shown. For a pair the caller
    // passes the same number as b and c; the second round finds the bits already set and does
    // nothing. Buttons a script has removed give -1 and are ignored.
    for (int off : {c, b}) {
        int index = toolbar_command_to_index(data, TOOLBAR_FIRST_ID + off);
        toolbar_set_state(data, index, TB_HIDDEN, 1);
        toolbar_set_state(data, index, TB_ENABLED, 0);
    }
    int index = toolbar_command_to_index(data, TOOLBAR_FIRST_ID + a);
    toolbar_set_state(data, index, TB_ENABLED, 1);
    toolbar_set_state(data, index, TB_HIDDEN, 0);
    toolbar_ops.update();
}

// Shows button 1 while the connection state is not 0 and button 0 otherwise; button 2 is hidden
// either way.
void toolbar_sync_connect_button()
{
    if (toolbar_sync_observer)
        toolbar_sync_observer("toolbar_sync_connect_button");
    if (conn_current_state() != 0)
        toolbar_show_one_of(1, 0, 2);
    else
        toolbar_show_one_of(0, 1, 2);
}

// Any one of the three options is enough to show button 10; with all of them off, button 9 takes
// its place.
void toolbar_sync_remote_button()
{
    if (toolbar_sync_observer)
        toolbar_sync_observer("toolbar_sync_remote_button");
    if (option_get(OPT_REMOTE_ON) || option_get(OPT_EVENTS_ON) || option_get(OPT_CTCPS_ON))
        toolbar_show_one_of(10, 9, 9);
    else
        toolbar_show_one_of(9, 10, 10);
}

void toolbar_sync_builtin_buttons()
{
    if (toolbar_sync_observer)
        toolbar_sync_observer("toolbar_sync_builtin_buttons");
    ToolbarData *data = toolbar_ops.data();
    if (!data)
        return;
    // Compact mode hides and disables all five buttons of the loop. Button 1031 also goes when the
    // switchbar or treebar is shown together with the DCC window buttons option: with compact mode
    // off and both of those on, 1027 to 1030 stay and 1031 disappears.
    int compact = settings_compact_mode != 0;
    for (int id = 1027; id <= 1031; id++) {
        int off = compact;
        if (id == 1031)
            off = compact || ((option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN)) &&
                              option_get(OPT_DCC_WINDOW_BUTTONS));
        int index = toolbar_command_to_index(data, id);
        toolbar_set_state(data, index, TB_ENABLED, !off);
        toolbar_set_state(data, index, TB_HIDDEN, off);
    }
    toolbar_ops.update();
}

// Swaps a plain and a lit button: 1 shows the lit one, 2 repeats the last state, and other values
// show the plain one. Repeating lets a caller put the right button back after the bar was rebuilt.
// Without a toolbar it returns 0 and does not remember the state.
static int toolbar_indicator(int state, int *last, int plain, int lit)
{
    if (!toolbar_ops.data())
        return 0;
    if (state == 2)
        state = *last;
    // Compared after 2 has been replaced, so *last holds just 0 or 1 and a repeated state never
    // refers to itself.
    if (state == 1)
        toolbar_show_one_of(lit, plain, plain);
    else
        toolbar_show_one_of(plain, lit, lit);
    *last = state == 1;
    return 1;
}

int toolbar_set_notify_indicator(int state)
{
    return toolbar_indicator(state, &toolbar_notify_state, 23, 24);
}

int toolbar_set_urls_indicator(int state)
{
    return toolbar_indicator(state, &toolbar_urls_state, 25, 26);
}
