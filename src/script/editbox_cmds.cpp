// /editbox fills or drives a window's edit box, /flash draws attention to the program or a
// window, /findtext searches the active window: nothing is sent to a server.
#include <climits>
#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/editbox_cmds.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/services.h"
#include "app/childwin.h"
#include "app/services.h"
#include "win/window.h"

// Fills or drives edit boxes, flashes windows and searches text. /editbox and /flash first turn
// their switch word into a plain struct, then find a window and use the remaining words as text,
// while /findtext reads its single switch directly. Edit box and search work goes through the
// replaceable editbox_command_ops table; flashing goes through the shared flash entry that
// flash_start sets up. Calls that may remake or focus windows are followed by a new lookup before
// the window is used again.
EditboxCommandOps editbox_command_ops = editbox_command_system_ops();

namespace {

constexpr int EDITBOX_CMD_END = 512000;
constexpr int EDITBOX_CMD_FIND_MAX = 256;
constexpr int EDITBOX_CMD_CAPTION_MAX = 256;
constexpr int STR_EDITBOX_NO_CHAT = 748;

// The digits right after a switch letter, saturating; -1 when there are none. *p is left on
// the last character read.
int editbox_cmd_number(const char *&p)
{
    if (p[1] < '0' || p[1] > '9')
        return -1;
    long long n = 0;
    while (p[1] >= '0' && p[1] <= '9') {
        // Stops growing once past INT_MAX but keeps consuming digits, so none is later taken for a
        // switch. The result is capped at INT_MAX - 1, which lets callers add 1 without overflow.
        if (n < INT_MAX)
            n = n * 10 + (p[1] - '0');
        p++;
    }
    return n > INT_MAX - 1 ? INT_MAX - 1 : (int)n;
}

ServerConnection *editbox_cmd_conn(CommandContext *cmd)
{
    return conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
}

}  // namespace

void editbox_parse_switches(const char *word, EditboxSwitches *out)
{
    std::memset(out, 0, sizeof *out);
    // Positions not given by -b or -e stay at this default, and second_mode -1 means the second
    // box is left as it is.
    out->start = out->end = EDITBOX_CMD_END;
    out->second_mode = -1;
    if (!word || word[0] != '-')
        return;
    for (const char *p = word + 1; *p; p++) {
        switch (*p) {
        case 's': out->status = 1; break;
        case 'a': out->active = 1; break;
        case 'n': out->submit = 1; break;
        case 'p': out->pad = 1; break;
        case 'o': out->second = 1; break;
        case 'f': out->focus = 1; break;
        case 'v': out->keep_text = 1; break;
        case 'b': {
            int n = editbox_cmd_number(p);
            // Users count from 1 and the box from 0: "-b3e7" gives start 2 and end 6. A zero or
            // missing number keeps the default.
            if (n >= 1)
                out->start = n - 1;
            break;
        }
        case 'e': {
            int n = editbox_cmd_number(p);
            if (n >= 1)
                out->end = n - 1;
            break;
        }
        case 'q': {
            int n = editbox_cmd_number(p);
            // Accepts 0 for off, 1 for on and 2 for toggle; a bare q or a larger number changes
            // nothing.
            out->second_mode = n >= 0 && n <= 2 ? n : -1;
            break;
        }
        default: break;
        }
    }
    // Only after every letter: "-e2b5" ends at the start it gives.
    if (out->end < out->start)
        out->end = out->start;
}

void flash_parse_switches(const char *word, FlashSwitches *out)
{
    std::memset(out, 0, sizeof *out);
    if (!word || word[0] != '-')
        return;
    for (const char *p = word + 1; *p; p++) {
        switch (*p) {
        case 'b':
        case 'w': {
            // w takes precedence over b in either order, so "-bw" and "-wb" both give mode 2.
            if (*p == 'w')
                out->mode = 2;
            else if (out->mode != 2)
                out->mode = 1;
            int n = editbox_cmd_number(p);
            // The stored count is one more than asked, except that 0 stays 0: "-b3" stores 4.
            // Without digits the count is left alone.
            if (n >= 0)
                out->sound_count = n + 1 > 1 ? n + 1 : 0;
            break;
        }
        case 'r': {
            // An r that ends the word keeps cycles at 0 and still flashes, while "-r5" stores 6.
            if (!p[1]) {
                out->cycles = 0;
                break;
            }
            int n = editbox_cmd_number(p);
            // "-r0", "-r-2" or "-rx": no flashing at all.
            if (n < 1) {
                out->nothing = 1;
                // Later letters no longer matter, because cmd_flash returns on this flag before it
                // starts anything.
                return;
            }
            out->cycles = n + 1;
            break;
        }
        default: break;
        }
    }
}

// Works in a fixed order: find the window, switch its second box, pick the box, focus it, set the
// text, select, and press Enter last, so that Enter acts on the finished contents.
int cmd_editbox(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "editbox", nullptr, 0);
    ServerConnection *conn = editbox_cmd_conn(cmd);
    EditboxSwitches sw;
    int i = 1;
    editbox_parse_switches(w[1], &sw);
    if (w[1][0] == '-')
        i = 2;
    HWND target = cmd->window;
    if (sw.status || sw.active) {
        // With -s or -a no window name is looked for, so every remaining word is text. -a wins
        // when both are given.
        target = sw.active ? win_get_active_hwnd() : conn ? conn->status_window : nullptr;
    } else if (w[i]) {
        const char *word = w[i];
        HWND found = nullptr;
        // A word starting with "=" must name an open chat session, otherwise an error is reported.
        // Any other word that matches no window simply stays part of the text.
        if (word[0] == '=') {
            if (!word[1])
                return script_report_command_error(nullptr, "editbox", nullptr, 3);
            DccChatSession *chat = script_find_chat(cmd, word);
            if (!chat) {
                char text[BUF_LINE];
                res_string(STR_EDITBOX_NO_CHAT, text);
                // The nick takes the place of the text's one %s, never read as a format.
                if (char *at = std::strstr(text, "%s")) {
                    char rest[BUF_LINE];
                    buf_copy(rest, sizeof rest, at + 2);
                    *at = 0;
                    buf_append(text, BUF_LINE, word + 1);
                    buf_append(text, BUF_LINE, rest);
                }
                return script_report_command_error(nullptr, text, nullptr, 6);
            }
            found = chat->hwnd;
        } else if (HWND byid = win_resolve_name(word, 0x10)) {
            if (Window *win = win_find_by_hwnd(byid))
                found = win->hwnd;
        } else if (conn) {
            if (Window *win = win_find_by_name(word, conn))
                found = win->hwnd;
        }
        if (found) {
            target = found;
            i++;
        }
    }
    if (!target && conn)
        target = conn->status_window;
    Window *win = target ? win_find_by_hwnd(target) : nullptr;
    if (!win)
        return script_report_command_error(nullptr, "editbox", nullptr, 7);

    if (sw.second_mode >= 0) {
        // Mode 2 becomes the opposite of the current state, and the box is remade only when the
        // state really changes. This runs before the box is picked, so "-q1o" can fill a second
        // box that was just created.
        int want = sw.second_mode == 2 ? !win->edit2Enabled : sw.second_mode;
        if (want != (win->edit2Enabled ? 1 : 0)) {
            win->edit2Enabled = want;
            editbox_command_ops.remake_second_box(win);
            // Remaking the box may have side effects on the window, so the old pointer is dropped
            // and the window looked up again by handle.
            win = win_find_by_hwnd(target);
            if (!win)
                return 1;
        }
    }
    HWND edit = sw.second ? win->edit2Hwnd : win->editHwnd;
    if (!edit)
        return script_report_command_error(nullptr, "editbox", nullptr, 7);
    const int kind = win->editRich;
    if (sw.focus) {
        editbox_command_ops.activate_and_focus(target, edit);
        win = win_find_by_hwnd(target);
        // Activating can run other handlers. Continue only if the window is still known and the
        // chosen handle is still one of its two boxes.
        if (!win || (edit != win->editHwnd && edit != win->edit2Hwnd))
            return 1;
    }

    int submit = sw.submit;
    int changed = 0;
    if (!sw.keep_text) {
        char *text = cmd->buf1;
        char own[BUF_LINE];
        if (!text)
            text = own;
        text[0] = 0;
        script_join_words(i, text, w);
        // A line break in the text counts as a request to submit even without -n, and then no
        // padding space is added. "one", break, "two" submits just "one".
        if (std::strchr(text, '\n') || std::strchr(text, '\r'))
            submit = 1;
        else if (sw.pad)
            buf_append(text, BUF_LINE, " ");
        // One line only: what follows a break never reaches the box.
        text[std::strcspn(text, "\n")] = 0;
        text[std::strcspn(text, "\r")] = 0;
        char current[BUF_LINE];
        current[0] = 0;
        editbox_command_ops.get_text(edit, kind, current, BUF_LINE_CAP + 1);
        // Unchanged text is not written again, which leaves the box untouched; changed then
        // decides whether the caret must be brought into view below.
        if (std::strcmp(current, text) != 0) {
            editbox_command_ops.set_text(edit, kind, text);
            changed = 1;
        }
    }
    int start = 0, end = 0;
    editbox_command_ops.get_selection(edit, kind, &start, &end);
    // Selects only when the range differs from the wanted one. If it already matches, new text
    // still needs the caret shown.
    if (start != sw.start || end != sw.end)
        editbox_command_ops.select(edit, kind, sw.start, sw.end);
    else if (changed)
        editbox_command_ops.show_caret(edit);
    if (submit)
        editbox_command_ops.press_enter(target, sw.second ? 1 : 0);
    return 1;
}

int cmd_flash(CommandContext *cmd)
{
    char **w = cmd->words;
    FlashSwitches sw;
    int i = 1;
    flash_parse_switches(w[1], &sw);
    if (w[1] && w[1][0] == '-') {
        if (sw.nothing)
            return 1;
        i = 2;
    }
    HWND target = app_frame_hwnd;
    Window *named = nullptr;
    ServerConnection *conn = editbox_cmd_conn(cmd);
    char name[BUF_NAME];
    buf_copy(name, sizeof name, "Quib");
    if (w[i] && conn) {
        // A name that matches no window is not skipped: the frame flashes instead and the word
        // becomes part of the caption.
        if ((named = win_find_by_name(w[i], conn)) != nullptr) {
            target = named->hwnd;
            buf_copy(name, sizeof name, named->name);
            i++;
        }
    }
    flash_start(target, nullptr);
    // flash_start sets up the entry, so the caption, counts and mode can only be filled in
    // afterwards; without an entry there is nothing to adjust.
    FlashEntry *entry = flash_find(target);
    if (!entry)
        return 1;
    if (w[i]) {
        char *text = cmd->buf2;
        char own[BUF_LINE];
        if (!text)
            text = own;
        text[0] = 0;
        script_join_words(i, text, w);
        char caption[BUF_LINE];
        buf_copy(caption, sizeof caption, name);
        buf_append(caption, sizeof caption, " ");
        buf_append(caption, sizeof caption, text);
        // Limits the window name, space and text together to 256 characters before the copy into
        // the entry.
        caption[EDITBOX_CMD_CAPTION_MAX] = 0;
        buf_copy(entry->caption, sizeof entry->caption, caption);
    }
    entry->sound_repeats = sw.sound_count;
    entry->cycles_left = sw.cycles;
    entry->sound_mode = sw.mode;
    return 1;
}

// Searches with direction 2, or 1 when the switch word contains n. Any word starting with "-" is
// taken as switches, the text is cut to 256 characters, and a search that returns zero sounds the
// error beep.
int cmd_findtext(CommandContext *cmd)
{
    char **w = cmd->words;
    int direction = 2, i = 1;
    if (w[1] && w[1][0] == '-') {
        if (std::strchr(w[1], 'n'))
            direction = 1;
        i = 2;
    }
    if (!w[i])
        return script_report_command_error(nullptr, "findtext", nullptr, 0);
    char *text = cmd->buf2;
    char own[BUF_LINE];
    if (!text)
        text = own;
    text[0] = 0;
    script_join_words(i, text, w);
    text[EDITBOX_CMD_FIND_MAX] = 0;
    if (!editbox_command_ops.find(text, direction))
        sound_error_beep(0);
    return 1;
}
