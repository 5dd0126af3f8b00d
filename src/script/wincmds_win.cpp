// /window and /renwin on real windows, and the list-box calls of the window-content commands.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/sort.h"
#include "core/text.h"
#include "display/editbox.h"
#include "display/editctl.h"
#include "events/event.h"
#include "events/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/wincmds.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "app/winopts.h"
#include "app/winpos.h"
#include "win/window.h"

namespace {

constexpr int STR_RENWIN_TAKEN = 919;

// ---- List boxes ----------------------------------------------------------------------------------

int wincmds_win_count(HWND list)
{
    // A null list counts as empty, and so does an error, which the list box reports as a negative
    // number.
    LRESULT n = list ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    return n < 0 ? 0 : (int)n;
}

std::string wincmds_win_text(HWND list, int index)
{
    // LB_GETTEXTLEN leaves out the ending NUL, so one more byte is reserved. It may also report
    // more than the text really holds, so the string is cut at its first NUL afterwards.
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, (WPARAM)index, 0);
    if (len < 0)
        return std::string();
    std::string text((size_t)len + 1, '\0');
    SendMessageA(list, LB_GETTEXT, (WPARAM)index, (LPARAM)&text[0]);
    text.resize(strlen(text.c_str()));
    return text;
}

// The list box's own search ignores case: each hit is compared exactly.
int wincmds_win_find(HWND list, const char *text)
{
    // Starting at -1 searches from the top. Each later search starts after the last hit and wraps
    // round, so coming back to the first hit means that all candidates were compared. With the
    // items "Bob" and "bob", looking for "bob" hits 0, which differs, then 1, which is returned.
    LRESULT first = SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    for (LRESULT at = first; at != LB_ERR;) {
        if (wincmds_win_text(list, (int)at) == text)
            return (int)at;
        at = SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)at, (LPARAM)text);
        if (at == first || at == LB_ERR)
            break;
    }
    return -1;
}

int wincmds_win_add(HWND list, int index, const char *text, intptr_t colour)
{
    // LB_ADDSTRING lets a sorted list choose the place, while LB_INSERTSTRING puts the item at
    // index without sorting. The colour must therefore go to the index the list box returned, not
    // to the one asked for.
    LRESULT at = index < 0 ? SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text)
                           : SendMessageA(list, LB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
    if (at == LB_ERR || at == LB_ERRSPACE)
        return -1;
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)at, (LPARAM)colour);
    return (int)at;
}

int wincmds_win_remove(HWND list, int index)
{
    LRESULT left = SendMessageA(list, LB_DELETESTRING, (WPARAM)index, 0);
    return left == LB_ERR ? -1 : (int)left;
}

void wincmds_win_set_data(HWND list, int index, intptr_t colour)
{
    SendMessageA(list, LB_SETITEMDATA, (WPARAM)index, (LPARAM)colour);
    RECT r;
    if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)index, (LPARAM)&r) != LB_ERR)
        InvalidateRect(list, &r, TRUE);
}

int wincmds_win_multi(HWND list)
{
    return (GetWindowLongA(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

void wincmds_win_select(HWND list, int index, int on, int keep)
{
    // LB_SETSEL works only on multiple-selection lists and LB_SETCURSEL only on single-selection
    // ones. In a single-selection list keep has no effect, and deselecting clears the selection
    // whatever index is.
    if (!wincmds_win_multi(list)) {
        SendMessageA(list, LB_SETCURSEL, on ? (WPARAM)index : (WPARAM)-1, 0);
        return;
    }
    if (!keep)
        SendMessageA(list, LB_SETSEL, FALSE, (LPARAM)-1);
    SendMessageA(list, LB_SETSEL, on ? TRUE : FALSE, (LPARAM)index);
    if (on)
        SendMessageA(list, LB_SETCARETINDEX, (WPARAM)index, FALSE);
}

void wincmds_win_deselect_all(HWND list)
{
    if (wincmds_win_multi(list))
        SendMessageA(list, LB_SETSEL, FALSE, (LPARAM)-1);
    else
        SendMessageA(list, LB_SETCURSEL, (WPARAM)-1, 0);
}

int wincmds_win_sorted(HWND list)
{
    return (GetWindowLongA(list, GWL_STYLE) & LBS_SORT) != 0;
}

void wincmds_win_reset(HWND list)
{
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
}

void wincmds_win_redraw(HWND list, int on)
{
    SendMessageA(list, WM_SETREDRAW, on ? TRUE : FALSE, 0);
    // WM_SETREDRAW does not paint what changed while drawing was off, so the hold is ended and the
    // whole list, frame included, is invalidated.
    if (on) {
        win_list_hold_end(list);
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    }
}

void wincmds_win_hold(HWND list)
{
    win_list_hold_drawing(list);
}

void wincmds_win_caret_top(HWND list)
{
    SendMessageA(list, LB_SETCARETINDEX, 0, 0);
}

// Counts the whole lines that fit the text area, never below 1: 300 pixels at a step of 16 give
// 18. A step of 0 or less counts as 1, which avoids a division by zero.
int wincmds_win_page(Window *w)
{
    RECT text;
    if (!win_get_text_rect(w->hwnd, &text, 0))
        return 1;
    int step = win_scroll_step(w);
    int page = (text.bottom - text.top) / (step > 0 ? step : 1);
    return page > 0 ? page : 1;
}

// ---- /window -------------------------------------------------------------------------------------

int wincmds_error(const char *command, int code)
{
    return script_report_command_error(nullptr, command, nullptr, code);
}

// The running event's chat when it is live and has the nick; else a chat of the connection,
// then any chat, with the nick.
DccChatSession *wincmds_find_chat(const char *nick, ServerConnection *conn, const EventContext *event)
{
    // The event may still point at a chat that has ended, so dcc_chat_is_valid comes before its
    // fields are read.
    if (event && event->dcc_chat && dcc_chat_is_valid(event->dcc_chat)) {
        DccChatSession *running = (DccChatSession *)event->dcc_chat;
        if (strcasecmp(running->nick, nick) == 0)
            return running;
    }
    for (int pass = 0; pass < 2; pass++)
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            if ((pass || c->conn == conn) && strcasecmp(c->nick, nick) == 0)
                return c;
    return nullptr;
}

// The title text after the first blank of the window's title (with that blank), or "".
std::string wincmds_title_rest(HWND h)
{
    char title[BUF_LINE] = "";
    GetWindowTextA(h, title, sizeof title);
    const char *blank = strchr(title, ' ');
    return blank ? std::string(blank) : std::string();
}

void wincmds_set_title(Window *w, const std::string &rest)
{
    const char *name = w->hideAtSign && w->name[0] == '@' ? w->name + 1 : w->name;
    std::string title = std::string(name) + rest;
    SetWindowTextA(w->hwnd, title.c_str());
}

// Geometry of an existing window: -1 and values not given keep the current ones.
void wincmds_move(Window *w, const WindowWords &ww, int text_size, int restore)
{
    HWND h = w->hwnd;
    const int *g = ww.geometry;
    // A window shown normally is moved directly. A minimised or maximised one has only its normal
    // placement changed, so the new geometry shows once it is restored.
    if (!IsIconic(h) && !IsZoomed(h)) {
        RECT r;
        GetWindowRect(h, &r);
        // GetWindowRect gives screen coordinates, but for an MDI child MoveWindow takes those of
        // the MDI client, so both corners are converted before kept values mix with given ones.
        if (win_is_mdi_child(h))
            MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
        int x = g[0] == -1 ? r.left : g[0], y = g[1] == -1 ? r.top : g[1];
        int width = ww.geometry_count < 4 || g[2] == -1 ? r.right - r.left : g[2];
        int height = ww.geometry_count < 4 || g[3] == -1 ? r.bottom - r.top : g[3];
        if (!win_is_mdi_child(h))
            monitor_translate_point(app_frame_hwnd, &x, &y);
        // The size asked for is that of the text area, so what surrounds it is added. With a
        // window 420 wide and its text 400, asking for 300 gives a window of 320. A size that was
        // kept already includes the surroundings.
        if (text_size) {
            RECT text;
            win_get_text_rect(h, &text, 0);
            if (ww.geometry_count == 4 && g[2] != -1)
                width += (r.right - r.left) - (text.right - text.left);
            if (ww.geometry_count == 4 && g[3] != -1)
                height += (r.bottom - r.top) - (text.bottom - text.top);
        }
        MoveWindow(h, x, y, width, height, TRUE);
        return;
    }
    WINDOWPLACEMENT wp;
    memset(&wp, 0, sizeof wp);
    wp.length = sizeof wp;
    GetWindowPlacement(h, &wp);
    RECT &r = wp.rcNormalPosition;
    // r refers into wp, so edits go straight to the placement. The size is taken before the corner
    // moves: left 100, right 500 and a new x of 50 give 50 to 450, not 50 to 500.
    int width = r.right - r.left, height = r.bottom - r.top;
    if (g[0] != -1)
        r.left = g[0];
    if (g[1] != -1)
        r.top = g[1];
    if (ww.geometry_count == 4 && g[2] != -1)
        width = g[2];
    if (ww.geometry_count == 4 && g[3] != -1)
        height = g[3];
    r.right = r.left + width;
    r.bottom = r.top + height;
    SetWindowPlacement(h, &wp);
    if (restore)
        win_activate_child(h, 8);
}

}  // namespace

WinContentOps wincmd_system_ops()
{
    return {wincmds_win_count,    wincmds_win_find,   wincmds_win_add,        wincmds_win_remove,
            wincmds_win_set_data, wincmds_win_select, wincmds_win_deselect_all, wincmds_win_sorted,
            wincmds_win_reset,    wincmds_win_redraw, wincmds_win_caret_top,  win_clear_buffer,
            wincmds_win_page,     wincmds_win_hold};
}

// Works in stages: read the words, find the window, create it when a usable "@" name has none,
// then apply the switches. Scripts can run during some of these steps and close the window, so the
// record is checked again before later fields are touched. Once the icon is loaded, each exit goes
// through finish.
int cmd_window(CommandContext *cmd)
{
    ServerConnection *conn = cmd->conn;
    if (!cmd->words[1])
        return wincmds_error("window", 0);
    WindowWords ww;
    // The program-wide record starts from its defaults at every command.
    const int read = window_read_command(cmd->words, &ww);
    win_pending_request = ww.request;
    if (!read)
        return wincmds_error("window", ww.error);
    const char *name = ww.name;
    Window *w = nullptr;
    if (name[0] == '=' && name[1]) {
        DccChatSession *chat = wincmds_find_chat(name + 1, conn, cmd->event);
        w = chat ? win_find_by_hwnd(chat->hwnd) : nullptr;
        if (!w)
            return wincmds_error("window", 3);
    } else {
        HWND by_id = name[0] == '@' ? win_resolve_name(name, 0x10) : nullptr;
        w = by_id ? win_find_by_hwnd(by_id) : win_find_by_name(name, conn);
        // Only an "@" name for which win_classify_name gives 0 may go on without a window and be
        // created below; any other unknown name is an error.
        if (!w && (name[0] != '@' || win_classify_name(name)))
            return wincmds_error("window", 3);
    }
    if (ww.stops_follow) {
        if (!w || w->kind != WIN_KIND_CUSTOM)
            return 1;
        memcpy(w->tabStops, ww.stop_values, sizeof w->tabStops);
        w->tabsGiven = 1;
        if (w->listHwnd)
            InvalidateRect(w->listHwnd, nullptr, TRUE);
        win_repaint(w, 1);
        return 1;
    }
    auto has = [&ww](char letter) { return strchr(ww.switches, letter) != nullptr; };
    WindowRequest &rq = ww.request;
    int created = 0;
    if (w) {
        treebar_track_state(w, 0);
    } else {
        // Closing a window that does not exist does nothing; without this test -c would go on to
        // create one.
        if (has('c'))
            return 1;
        // -1 means "keep" for an existing window, but a new one has nothing to keep, so it becomes
        // unset. The request is then stored again, because win_pending_request was copied before
        // these changes and win_create is given no geometry.
        rq.x = ww.geometry[0] == -1 ? WIN_REQUEST_UNSET : ww.geometry[0];
        rq.y = ww.geometry[1] == -1 ? WIN_REQUEST_UNSET : ww.geometry[1];
        rq.width = ww.geometry[2] == -1 ? WIN_REQUEST_UNSET : ww.geometry[2];
        rq.height = ww.geometry[3] == -1 ? WIN_REQUEST_UNSET : ww.geometry[3];
        rq.clientSize = ww.geometry_count == 4 && has('f');
        win_pending_request = rq;
        HWND h = win_create(name, WIN_KIND_CUSTOM, 0, 0, conn, nullptr);
        if (!h)
            return 0;
        // Scripts the creation ran may have closed it again.
        w = win_find_by_hwnd(h);
        if (!w)
            return 1;
        w->beepOption = 1;
        w->flashOption = 1;
        w->scriptFile = cmd->file;
        w->scriptFileId = cmd->file ? cmd->file->id : 0;
        created = 1;
    }
    HICON icon = nullptr;
    if (ww.has_icon) {
        icon = ExtractIconA(app_instance_handle, ww.icon, (UINT)ww.icon_index);
        // ExtractIconA returns 0 when the file has no icons and 1 when it is not a kind of file
        // that holds them; neither is a handle.
        if ((uintptr_t)icon <= 1)
            icon = nullptr;
    }
    // Captures icon by reference: if it was handed to the window it is null by now, otherwise it
    // is freed here. A closed window is skipped, so this may be called with a record that is no
    // longer live.
    auto finish = [&](Window *target) {
        if (icon)
            DestroyIcon(icon);
        if (win_is_live_record(target)) {
            switchbar_redraw(target);
            treebar_track_state(target, 1);
        }
        return 1;
    };
    if (w->kind == WIN_KIND_CUSTOM) {
        if (ww.has_edit) {
            char text[BUF_NAME];
            // The preset is kept with a blank after it. When it is the same as before, ignoring
            // case, the edit box is left alone, so repeating the command does not wipe what was
            // typed.
            snprintf(text, sizeof text, "%s ", ww.edit_text);
            if (!w->editPrefix[0] || strcasecmp(w->editPrefix, text) != 0) {
                buf_copy(w->editPrefix, text);
                if (w->editHwnd) {
                    edit_set_text(w->editHwnd, w->editRich, text);
                    edit_set_selection(w->editHwnd, w->editRich, EDIT_POS_END, EDIT_POS_END);
                }
            }
        }
        if (ww.has_popup == 1)
            buf_copy(w->popupFile, ww.popup);
        else if (ww.has_popup == 2)
            buf_clear(w->popupFile);
        if (icon) {
            if (w->icon)
                DestroyIcon(w->icon);
            w->icon = icon;
            // The window owns the icon from here on; clearing the local keeps finish from
            // destroying it.
            icon = nullptr;
            SendMessageA(w->hwnd, WM_SETICON, ICON_BIG, (LPARAM)w->icon);
        }
    }
    if (ww.activity >= 0 && win_needs_attention(w->hwnd)) {
        w->activity = ww.activity;
        if (ww.activity == 0)
            win_redraw_frame(w);
        else
            win_draw_attention_frames(w);
    }
    HWND h = w->hwnd;
    if (ww.switches[0]) {
        if (has('c')) {
            // closeState keeps a second close from being sent once one was. Channel windows are
            // not closed here, and the switches below are not applied once -c is seen.
            if (!w->closeState && w->kind != WIN_KIND_CHANNEL) {
                w->closeState = 1;
                seam_in_force(window_system_seam).send_close(h);
            }
            return finish(w);
        }
        if (has('k') && w->kind == WIN_KIND_CUSTOM) {
            std::string rest = wincmds_title_rest(h);
            w->hideAtSign = rq.hideAtSign;
            wincmds_set_title(w, rest);
        }
        if (has('b') && w->kind == WIN_KIND_CUSTOM && w->listHwnd)
            listbox_update_extent(h, WIN_ID_LIST, 0);
        if (has('R'))
            winpos_restore(h);
        if (has('h') || has('w'))
            w->barFlags = rq.barFlags;
        // A new window got its options through win_pending_request; an existing one has to be
        // changed now.
        if (!created) {
            if ((has('n') && rq.minimised) || has('h')) {
                if (has('h') && !win_is_mdi_child(h))
                    ShowWindow(h, SW_HIDE);
                else
                    win_minimize(h, 0);
            }
            if (has('x'))
                win_activate_child(h, 2 | 4 | (ww.activate ? 1 : 0));
        }
    }
    if (!win_is_live_record(w))
        return finish(w);
    if (!created && ww.geometry_count)
        wincmds_move(w, ww, has('f'), has('r'));
    if (has('o'))
        win_set_on_top(h, 1);
    else if (has('u'))
        win_set_on_top(h, 0);
    // Moving and activating windows can run scripts that close this one.
    if (!win_is_live_record(w))
        return finish(w);
    if (has('v'))
        w->closeWithConnection = rq.closeWithConnection;
    // The list is sorted again after unbound changes, and the sort returns the new head. A status
    // window keeps its value.
    if (has('z') && w->kind != WIN_KIND_STATUS && w->unbound != rq.unbound) {
        w->unbound = rq.unbound;
        win_list = window_list_sort(win_list);
    }
    if (ww.activate)
        win_activate_child(h, 1);
    else if (has('o'))
        win_activate_child(h, win_is_mdi_child(h) ? 1 : 4);
    return finish(w);
}

// ---- /renwin -------------------------------------------------------------------------------------

int cmd_renwin(CommandContext *cmd)
{
    char **words = cmd->words;
    if (!words[1] || !words[2])
        return wincmds_error("renwin", 0);
    char old_name[BUF_NAME], new_name[BUF_NAME];
    buf_copy(old_name, words[1]);
    buf_copy(new_name, words[2]);
    Window *w = win_find_by_name(old_name, cmd->conn);
    if (!w || w->kind != WIN_KIND_CUSTOM)
        return wincmds_error("renwin", 7);
    if (new_name[0] != '@' || !new_name[1] || win_classify_name(new_name))
        return wincmds_error("renwin", 3);
    Window *other = win_find_by_name(new_name, cmd->conn);
    // A name that differs from the old one only in letter case finds the window itself, so "@Log"
    // to "@log" is let through.
    if (other && strcasecmp(w->name, new_name) != 0) {
        char format[BUF_LINE], text[BUF_LINE];
        res_string(STR_RENWIN_TAKEN, format);
        snprintf(text, sizeof text, format, new_name);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // Read while the old title is still set; unless further words replace it, this text follows
    // the new name.
    std::string rest = wincmds_title_rest(w->hwnd);
    buf_copy(w->name, new_name);
    if (words[3]) {
        char text[BUF_LINE] = "";
        script_join_words(3, text, words);
        text_strip_codes(text, 15);
        rest = std::string(" ") + text;
    }
    wincmds_set_title(w, rest);
    win_list = window_list_sort(win_list);
    switchbar_redraw(nullptr);
    return 1;
}
