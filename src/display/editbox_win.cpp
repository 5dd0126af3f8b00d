// Edit boxes of the windows: submitting typed text, history recall, saving and clearing the
// text buffer, and the channel's second edit box settings.
#include "display/editbox.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/lock.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/editctl.h"
#include "display/input.h"
#include "display/log.h"
#include "display/marker.h"
#include "display/print.h"
#include "display/services.h"
#include "display/tabcomp.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "win/desktop.h"
#include "win/textsel_state.h"
#include "win/window.h"

namespace {

// Owned heap copy, null until a first line has been submitted; editbox_submit relies on that null
// to beep when there is nothing to recall.
char *last_line = nullptr;

// Copies before freeing, so the text may be the stored line itself, and when memory runs out the
// earlier line stays in place.
void set_last_line(const char *text)
{
    char *copy = strdup(text ? text : "");
    if (!copy)
        return;
    std::free(last_line);
    last_line = copy;
}

// The history of the edit box that has the focus, with that box.
TextLine **focused_history(Window *w, HWND *edit)
{
    // The choice goes by keyboard focus alone. The focused control is handed back through edit
    // even when the result is null, so callers must test the list before using the box.
    HWND focus = GetFocus();
    if (edit)
        *edit = focus;
    // A box that does not exist has a null handle, so without the focus test a null focus would
    // match it and pick a history.
    if (focus && focus == w->editHwnd)
        return &w->history;
    if (focus && focus == w->edit2Hwnd)
        return &w->history2;
    return nullptr;
}

// Replaces the whole text and leaves the caret behind its last character, ready for more typing.
void show_text(Window *w, HWND edit, const char *text)
{
    edit_set_text(edit, w->editRich, text);
    edit_set_selection(edit, w->editRich, EDIT_POS_END, EDIT_POS_END);
}

// The buffer must hold at least BUF_LINE characters; the last write ends the text even when the
// control held more than fits.
void read_box(Window *w, HWND edit, char *out)
{
    edit_get_text(edit, w->editRich, out, BUF_LINE);
    out[BUF_LINE_CAP] = 0;
}

// Used after anything that can run a script, since a script may close the window or drop the
// connection. The handle comes in separately so that the record need not be read to test it.
bool still_there(Window *w, HWND hwnd, ServerConnection *conn)
{
    return win_is_live_record(w) && IsWindow(hwnd) && conn_is_valid(conn);
}

}  // namespace

// Clearing the pointer as well keeps editbox_last_line and a later submit working after this call.
void editbox_free_last_line()
{
    std::free(last_line);
    last_line = nullptr;
}

// The pointer belongs to this module and goes stale as soon as the next line is submitted, so
// callers must not keep or free it.
const char *editbox_last_line()
{
    return last_line ? last_line : "";
}

// Returns 0 when the window, connection or box does not fit, memory runs out, or a line break is
// asked for in an empty box; 2 when a line break went in; 1 otherwise, including an empty or
// dropped submit.
int editbox_submit(HWND hwnd, HWND edit, int flags, int key_state)
{
    Window *w = win_find_by_hwnd(hwnd);
    if (w && textsel_drag_window == w)
        textsel_end();
    if (!w || !conn_is_valid(w->connection) || !edit || (edit != w->editHwnd && edit != w->edit2Hwnd))
        return 0;
    const int kind = w->editRich;
    ServerConnection *conn = w->connection;

    // The line break request is settled completely here and always returns, so flag 2 overrides
    // the submit and join flags.
    if (flags & 2) {
        if (w->editMultiline == 0)
            return 1;
        int end = 0, length = 0;
        edit_get_selection(edit, kind, nullptr, &end);
        edit_get_text_length(edit, kind, &length, 1);  // in the control's own positions
        // Collapsing the selection to its end keeps selected text from being replaced. With "hello
        // world" and 0 to 5 selected, end is 5 and length 11, so the break goes in after "hello"
        // and nothing is lost.
        if (end < length) {
            edit_set_selection(edit, kind, end, end);
            edit_replace_selection(edit, kind, "\r\n");
            return 2;
        }
        if (length > 0) {
            edit_set_selection(edit, kind, EDIT_POS_END, EDIT_POS_END);
            edit_replace_selection(edit, kind, "\r\n");
            edit_set_selection(edit, kind, EDIT_POS_END, EDIT_POS_END);
            return 2;
        }
        return 0;
    }

    const bool second = edit == w->edit2Hwnd;
    // Text configured for the second box turns each typed line into a command built from both;
    // without it the second box behaves like the first.
    const bool second_with_command = second && w->edit2Text[0];
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    int length = 0;
    edit_get_text_length(edit, kind, &length, 1);
    int result = 1;
    char *text = nullptr;
    const bool ctrl = (key_state & 2) != 0;

    if (length > 0) {
        // The length counts the control's positions while the buffer counts bytes, hence the
        // generous factor: 100 positions give 5 * 110 = 550 bytes before the minimum below is
        // applied.
        size_t size = 5 * ((size_t)length + 10);
        if (second_with_command)
            size += 5 * (std::strlen(w->edit2Text) + 10);
        if (size < (size_t)BUF_LINE_CAP)
            size = BUF_LINE_CAP;
        text = (char *)std::calloc(1, size);
        if (!text)
            return 0;
        edit_get_text(edit, kind, text, (int)size);
        {
            // The box is emptied before any command runs, so text a script puts there survives
            // unless the refill below replaces it. The guard marks the change as the program's
            // own, and its scope ends here so that it does not cover the scripts.
            EditGuard guard;
            edit_set_text(edit, kind, "");
            // Otherwise Undo could bring the submitted text back.
            SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
            UpdateWindow(edit);
        }
    } else {
        sound_error_beep(0);
    }

    if (text) {
        if ((IsIconic(hwnd) || !IsWindowVisible(hwnd)) && !(flags & 8)) {
            // Dropped: a hidden window takes no typing.
        } else if (lock_locked_value[0] && !(flags & 8)) {
            // The box has already been emptied, and this path also skips the refill, whereas the
            // hidden window case above falls through to it.
            std::free(text);
            return 1;
        } else {
            tabcomp_reset(conn);
            bool refill = true;
            // Joining applies only where the box shows a single line: multi-line off, or setting 2
            // with at most one line. Elsewhere each line runs as its own command in the loop
            // below.
            if ((flags & 4) && (w->editMultiline == 0 || (w->editMultiline == 2 && w->editLines <= 1))) {
                input_join_lines(text);
                if (!text[0]) {
                    sound_error_beep(0);
                    refill = false;
                }
            }
            if (text[0]) {
                conn->idle_seconds = 0;
                // Judged once on the whole text, so all lines of a multi-line submit share the
                // answer.
                const int is_command = input_is_command(text, settings_command_char[0]);
                // No key press in key_state means the submit came from a paste.
                editbox_in_paste = (key_state & 1) ? 0 : 1;
                editbox_in_command_box = second ? 1 : 0;
                int special = 0;
                // Holding Ctrl also turns off the special recall texts, so such a text is then
                // sent as typed.
                if (ctrl)
                    editbox_ctrl_enter = 1;
                else
                    special = input_special_text(text);
                if (special == 1) {
                    // The stash must come before the step back, which replaces what the box shows.
                    // Refill is switched off so that the prefix does not overwrite the recalled
                    // line.
                    editbox_history_stash(hwnd);
                    editbox_history_prev(hwnd);
                    refill = false;
                } else if (special == 2) {
                    if (last_line) {
                        // Cut in a local copy, so the stored last line stays whole.
                        char line[BUF_LINE];
                        buf_copy(line, last_line);
                        input_cut_at_break(line);
                        show_text(w, edit, line);
                    } else {
                        sound_error_beep(0);
                    }
                    refill = false;
                } else {
                    // If either allocation fails the loop does not start, and freeing a null
                    // pointer afterwards is harmless.
                    char *line = (char *)std::malloc(BUF_LINE);
                    char *command = (char *)std::malloc(2 * BUF_LINE);
                    const char *p = text;
                    while (line && command && p) {
                        p = input_next_line(p, line, BUF_LINE);
                        // Empty lines are neither recorded nor run, but the loop goes on to the
                        // next one.
                        if (!line[0])
                            continue;
                        // Recorded before the event and the command, so both can already see this
                        // line, and a line that a script halts can still be recalled.
                        set_last_line(line);
                        editbox_history_add(hwnd, line);
                        if (second_with_command)
                            input_second_box_command(line, w->edit2Text, ctrl, is_command, command, 2 * BUF_LINE);
                        else
                            buf_copy(command, 2 * BUF_LINE, line);
                        // With second-box text the Ctrl state has already gone into building the
                        // command, so only the plain case passes it on as mode 3.
                        const int mode = second_with_command ? 0 : ctrl ? 3 : 0;
                        int halted = 0;
                        if (remote_events_on) {
                            int bang = 0, show = 0;
                            bool fire = true;
                            if (is_command && !ctrl) {
                                // The command was copied from the line earlier, so whatever
                                // happens to the line here changes only what the event sees. When
                                // bang is set, the INPUT event is skipped and no script can halt
                                // the command.
                                script_strip_prefix(line, &bang, &show);
                                fire = !bang;
                            }
                            if (fire) {
                                EventExtra extra;
                                std::memset(&extra, 0, sizeof extra);
                                extra.window = w;
                                extra.text = line;
                                // A zero result stops the command just as a handler setting halted
                                // does.
                                if (!event_fire(conn, w, nullptr, "INPUT", EVENT_INPUT, 0, &halted, &extra))
                                    halted = 1;
                            }
                        }
                        // The event may have destroyed the window or connection, and the command
                        // needs both. Leaving by break still frees the buffers and resets the
                        // script flags.
                        if (!still_there(w, hwnd, conn))
                            break;
                        if (!halted) {
                            script_run_command(hwnd, command, nullptr, mode, nullptr, nullptr, conn);
                            if (!still_there(w, hwnd, conn))
                                break;
                        }
                    }
                    std::free(line);
                    std::free(command);
                }
            }
            // The box already shows what it should, or is meant to stay empty, so this exit
            // repeats the cleanup but skips the refill.
            if (!refill) {
                std::free(text);
                editbox_ctrl_enter = 0;
                editbox_in_paste = 0;
                editbox_in_command_box = 0;
                return result;
            }
        }
        std::free(text);
    }

    // Refill
    if (win_is_live_record(w) && IsWindow(edit)) {
        // The handle is compared with the record's current ones, so a box that was re-created by a
        // command meanwhile is not refilled through its old handle.
        if (edit == w->editHwnd && w->editPrefix[0]) {
            show_text(w, edit, w->editPrefix);
        } else if (edit == w->edit2Hwnd && w->edit2Text[0] && w->edit2InsertText) {
            // The space parts the configured text from what is typed next: "/say" is shown as
            // "/say " with the caret at the end.
            std::string t = std::string(w->edit2Text) + " ";
            show_text(w, edit, t.c_str());
        }
    }
    editbox_ctrl_enter = 0;
    editbox_in_paste = 0;
    editbox_in_command_box = 0;
    return result;
}

void editbox_history_add(HWND hwnd, const char *text)
{
    // The line goes to the history of the focused box; with the focus elsewhere nothing is stored.
    Window *w = win_find_by_hwnd(hwnd);
    if (!w || !text || !*text)
        return;
    if (TextLine **list = focused_history(w, nullptr))
        input_history_add(list, text);
}

void editbox_history_stash(HWND hwnd)
{
    Window *w = win_find_by_hwnd(hwnd);
    HWND edit = nullptr;
    TextLine **list = w ? focused_history(w, &edit) : nullptr;
    // A list that is already marked is left alone, so repeated calls do not stash again.
    if (!list || input_history_marked(*list))
        return;
    char text[BUF_LINE];
    read_box(w, edit, text);
    input_history_stash(list, text);
}

void editbox_history_prev(HWND hwnd)
{
    Window *w = win_find_by_hwnd(hwnd);
    if (!w)
        return;
    // Reset even when there turns out to be no line to show.
    if (conn_is_valid(w->connection))
        w->connection->tab_channel_index = 0;
    HWND edit = nullptr;
    TextLine **list = focused_history(w, &edit);
    // Without a focused box or an earlier line the box keeps its text and only the beep is heard.
    TextLine *shown = list ? input_history_prev(*list) : nullptr;
    if (!shown) {
        sound_error_beep(0);
        return;
    }
    show_text(w, edit, shown->text);
}

void editbox_history_next(HWND hwnd)
{
    Window *w = win_find_by_hwnd(hwnd);
    if (!w)
        return;
    if (conn_is_valid(w->connection))
        w->connection->tab_channel_index = 0;
    HWND edit = nullptr;
    TextLine **list = focused_history(w, &edit);
    if (!list)
        return;
    char text[BUF_LINE];
    // Read first, because the history step takes the current text and each outcome below
    // overwrites the box.
    read_box(w, edit, text);
    TextLine *shown = nullptr;
    // Only INPUT_DOWN_SHOW may use shown. The other outcomes empty the box, and the error differs
    // from the default just by its beep.
    switch (input_history_next(list, text, &shown)) {
    case INPUT_DOWN_SHOW: show_text(w, edit, shown->text); break;
    case INPUT_DOWN_ERROR:
        sound_error_beep(0);
        show_text(w, edit, "");
        break;
    default: show_text(w, edit, ""); break;
    }
}

// ---- Saving and clearing the buffer -----------------------------------------------------------

namespace {

// The resource pattern receives the name first and the time second, so its placeholders must keep
// that order. If the time cannot be formatted an empty string takes its place, and a long result
// is cut to size.
void format_with_time(int id, const char *name, char *out, int size)
{
    char pattern[BUF_LINE];
    res_string(id, pattern);
    char when[128];
    time_t now = time(nullptr);
    struct tm *t = localtime(&now);
    if (!t || !strftime(when, sizeof when, "%a %b %d %X %Y", t))
        when[0] = 0;
    std::snprintf(out, size, pattern, name, when);
}

}  // namespace

void win_save_buffer(HWND hwnd)
{
    Window *w = win_find_by_hwnd(hwnd);
    if (!w || !conn_is_valid(w->connection) || !w->lines) {
        sound_error_beep(0);
        return;
    }
    ServerConnection *conn = w->connection;
    char name[BUF_PATH];
    log_base_name(w->name, name, conn);
    file_avoid_device(name);
    // The dialog's shared folder and name buffers are filled with the suggestion first; after a
    // successful return the same buffers are read for the choice.
    buf_copy(dlg_file_folder, settings_dir_logs);
    buf_copy(dlg_file_name, name);
    char title[BUF_LINE];
    res_string(5103, title);
    if (!dlg_choose_file(hwnd, 3, title, nullptr, 0))
        return;
    // Messages are still handled while the dialog is open, so the window may be gone by now. It is
    // found again by handle instead of trusting the old pointer.
    w = win_find_by_hwnd(hwnd);
    if (!w || !conn_is_valid(conn))
        return;
    std::string path = std::string(dlg_file_folder) + dlg_file_name;
    // A name without a dot gets the extension: "notes" becomes "notes.log", while "notes.txt"
    // stays. Folder and name are simply joined, so the folder must already end in a separator.
    if (!std::strchr(dlg_file_name, '.'))
        path += ".log";
    // Appended, and cut back to its old length when a write fails.
    FileSave save;
    FILE *f = file_save_open(&save, path.c_str(), 1);
    // From here on ok carries the first failure: later writes are skipped, and the close is told
    // to undo what was appended.
    bool ok = f != nullptr;
    if (f) {
        char line[BUF_LINE];
        format_with_time(3708, w->name, line, sizeof line);
        ok = std::fprintf(f, "\r\n%s\r\n", line) >= 0;
        char title[BUF_PATH] = "";
        GetWindowTextA(w->hwnd, title, BUF_PATH_CAP + 1);
        // A query's title holding an "@" is written out as an extra labelled line; other windows
        // and titles skip it.
        if (ok && w->kind == WIN_KIND_QUERY && std::strchr(title, '@')) {
            char label[BUF_LINE];
            res_string(3709, label);
            ok = std::fprintf(f, "%s %s\r\n", label, title) >= 0;
        }
        // The buffer may have been cleared while the dialog was open; then the loop does nothing
        // and just the opening and closing lines are written.
        for (TextLine *n = w->lines; ok && n; n = n->next) {
            if (marker_is_marker_line(w, n))
                continue;
            ok = std::fprintf(f, "%s\r\n", n->text ? n->text : "") >= 0;
        }
        if (ok) {
            format_with_time(3710, w->name, line, sizeof line);
            ok = std::fprintf(f, "%s\r\n", line) >= 0;
        }
        // Closing can fail too, so its result replaces the earlier one before a message is chosen.
        ok = file_save_close(&save, ok) != 0;
    }
    char pattern[BUF_LINE], message[BUF_LINE + BUF_PATH];
    // The success pattern takes the window name and then the path, the failure pattern the path
    // alone.
    if (ok) {
        res_string(3712, pattern);
        std::snprintf(message, sizeof message, pattern, w->name, path.c_str());
    } else {
        res_string(3711, pattern);
        std::snprintf(message, sizeof message, pattern, path.c_str());
    }
    if (conn->status_window)
        win_print_line(conn->status_window, message, colour_ref(COLOUR_INFO2));
}

void win_clear_buffer(HWND hwnd, int side_list, int repaint)
{
    Window *w = win_find_by_hwnd(hwnd);
    if (!w)
        return;
    w->activity = 0;
    switchbar_redraw(nullptr);
    if (w->kind == WIN_KIND_CUSTOM) {
        if (w->isPicture) {
            // Picture windows have their own clearing, the one place where the caller's repaint
            // choice counts.
            picwin_clear(w, repaint);
            return;
        }
        // Subtype 1 empties its list box and goes on to clear the text. Subtype 2 clears either
        // the list box or the text, depending on side_list, never both in one call.
        if (w->subtype == 1 && w->listHwnd)
            SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
        if (w->subtype == 2 && side_list) {
            if (w->listHwnd)
                SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
            return;
        }
    }
    switch (w->kind) {
    case WIN_KIND_STATUS: case WIN_KIND_CHANNEL: case WIN_KIND_QUERY: case WIN_KIND_FINGER: case WIN_KIND_CUSTOM:
        break;
    default: return;
    }
    // The lines are freed first, then the count, marker pointers and scroll position are reset
    // before the scroll range and repaint use them, so no freed line is reached while drawing.
    list_free(&w->lines);
    w->lineCount = 0;
    w->markerLine = nullptr;
    w->markerScratch = nullptr;
    w->scrollPos = 0;
    win_update_scroll_range(w, 0);
    // The repaint flag is for picture windows: cleared text must not stay on screen.
    win_repaint(w, 1);
}

// ---- Second edit box settings ------------------------------------------------------------------

void editbox_read_settings(Window *w)
{
    if (!w)
        return;
    char value[BUF_LINE];
    // The channel's own entry wins, and an empty one counts as absent and falls back to "default".
    // This only fills the record; editbox_apply_layout makes the controls match.
    ini_read("editbox", w->name, "", value, sizeof value, settings_main_file);
    if (!value[0])
        ini_read("editbox", "default", "", value, sizeof value, settings_main_file);
    EditboxSetting s;
    editbox_setting_parse(value, &s);
    w->edit2Enabled = s.enabled;
    w->edit2Condition = s.condition;
    buf_copy(w->edit2Prefixes, s.prefixes);
    buf_copy(w->edit2Text, s.text);
    w->edit2InsertText = s.insert;
}

void editbox_apply_layout(Window *w, int flags)
{
    if (!w || !win_is_live_record(w))
        return;
    // Noted before the boxes are re-created, because the focused control may be destroyed then.
    // The focus is put back only if it was inside this window, so another window never loses it,
    // and it goes to the first box.
    HWND focus = GetFocus();
    const bool had_focus = focus && (focus == w->hwnd || IsChild(w->hwnd, focus));
    win_create_editbox(w, flags);
    // Creating controls can run other code, so the record is tested again before its handle is
    // used.
    if (!win_is_live_record(w))
        return;
    win_layout_children(w->hwnd, 0);
    if (had_focus && w->editHwnd)
        SetFocus(w->editHwnd);
}

void editbox_follow_own_modes(Window *w)
{
    if (!w || !win_is_live_record(w) || w->kind != WIN_KIND_CHANNEL || !w->edit2Enabled ||
        w->edit2Condition != 1 || !w->connection || !w->editHwnd)
        return;
    const bool wanted = irc_nick_has_any_prefix(conn_nick(w->connection), w, w->edit2Prefixes) != 0;
    // Re-creates the box only when the wanted state differs from whether it exists now, so mode
    // changes that do not matter leave the box and its typed text alone.
    if (wanted != (w->edit2Hwnd != nullptr))
        editbox_apply_layout(w, 2);
}

void editbox_reload_all_channels()
{
    // A snapshot of handles: re-creating controls may run code that changes the list.
    std::vector<HWND> channels;
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_CHANNEL)
            channels.push_back(w->hwnd);
    for (HWND h : channels) {
        // Looked up afresh because a layout done for an earlier channel may have closed this one.
        Window *w = win_find_by_hwnd(h);
        if (!w)
            continue;
        editbox_read_settings(w);
        editbox_apply_layout(w, 2);
    }
}

INT_PTR CALLBACK editbox_options_dlgproc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_INITDIALOG stores the record, so code for earlier messages must not use it.
    Window *w = (Window *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG: {
        w = (Window *)lparam;
        SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)w);
        CheckDlgButton(dlg, 101, w->edit2Enabled ? BST_CHECKED : BST_UNCHECKED);
        // The order matters: index 0 is "Always" and index 1 "When mode", matching the values of
        // edit2Condition.
        SendDlgItemMessageA(dlg, 102, CB_ADDSTRING, 0, (LPARAM) "Always");
        SendDlgItemMessageA(dlg, 102, CB_ADDSTRING, 0, (LPARAM) "When mode");
        SendDlgItemMessageA(dlg, 102, CB_SETCURSEL, w->edit2Condition == 1 ? 1 : 0, 0);
        SetDlgItemTextA(dlg, 103, w->edit2Prefixes);
        EnableWindow(GetDlgItem(dlg, 103), w->edit2Condition == 1);
        SetDlgItemTextA(dlg, 104, w->edit2Text);
        CheckDlgButton(dlg, 105, w->edit2InsertText ? BST_CHECKED : BST_UNCHECKED);
        dlg_place(dlg, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == 102 && HIWORD(wparam) == CBN_SELCHANGE) {
            const bool when = SendDlgItemMessageA(dlg, 102, CB_GETCURSEL, 0, 0) == 1;
            HWND modes = GetDlgItem(dlg, 103);
            EnableWindow(modes, when);
            if (when) {
                SetFocus(modes);
                // Equal start and end past the text select nothing and put the caret at its end.
                SendMessageA(modes, EM_SETSEL, EDIT_PLAIN_CAP, EDIT_PLAIN_CAP);
            }
            return TRUE;
        }
        if (LOWORD(wparam) == IDOK) {
            // The channel window can go away while the dialog is open; OK then closes it without
            // saving.
            if (!win_is_live_record(w)) {
                EndDialog(dlg, IDCANCEL);
                return TRUE;
            }
            EditboxSetting s;
            // Starts from the defaults, then overwrites the fields that the dialog offers.
            editbox_setting_defaults(&s);
            s.enabled = IsDlgButtonChecked(dlg, 101) == BST_CHECKED;
            s.condition = SendDlgItemMessageA(dlg, 102, CB_GETCURSEL, 0, 0) == 1 ? 1 : 0;
            GetDlgItemTextA(dlg, 103, s.prefixes, BUF_NAME_CAP + 1);
            // Cleaned before the value is formatted for the settings file. Commas are removed from
            // the prefixes but may stay in the text; quotes are removed from both.
            editbox_clean_field(s.prefixes, ",\"");
            GetDlgItemTextA(dlg, 104, s.text, BUF_NAME_CAP + 1);
            editbox_clean_field(s.text, "\"");
            s.insert = IsDlgButtonChecked(dlg, 105) == BST_CHECKED;
            w->edit2Enabled = s.enabled;
            w->edit2Condition = s.condition;
            buf_copy(w->edit2Prefixes, s.prefixes);
            buf_copy(w->edit2Text, s.text);
            w->edit2InsertText = s.insert;
            char value[BUF_LINE];
            editbox_setting_format(&s, value, sizeof value);
            // Box 106 takes precedence over 107 when both are ticked, and the entry for this
            // channel alone is written only when neither is.
            if (IsDlgButtonChecked(dlg, 106) == BST_CHECKED) {
                ini_write("editbox", w->name, nullptr, settings_main_file);
                ini_write("editbox", "default", value, settings_main_file);
                EndDialog(dlg, IDOK);
                // EndDialog only marks the dialog for closing, so the reload still runs inside
                // this handler.
                editbox_reload_all_channels();
            } else if (IsDlgButtonChecked(dlg, 107) == BST_CHECKED) {
                ini_write("editbox", w->name, nullptr, settings_main_file);
                // Reading again replaces the values just copied from the dialog, so the channel
                // takes what the settings file gives.
                editbox_read_settings(w);
                EndDialog(dlg, IDOK);
            } else {
                ini_write("editbox", w->name, value, settings_main_file);
                EndDialog(dlg, IDOK);
            }
            // The reload above may have run code that closed the channel, so the record is tested
            // before the layout is applied.
            if (win_is_live_record(w))
                editbox_apply_layout(w, 2);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dlg, IDCANCEL); return TRUE;
    }
    return FALSE;
}

void editbox_options_dialog(Window *w)
{
    // Only channels have these settings. The record travels as the dialog parameter and must be
    // valid when the dialog starts, since its fields are read straight away.
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return;
    dlg_run_modal(w->hwnd, 305, editbox_options_dlgproc, (LPARAM)w);
}
