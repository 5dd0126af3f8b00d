// Creating windows of every kind inside the frame or on the desktop, showing them, closing
// them with what each kind needs, and moving a window between the frame and the desktop.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "display/colour.h"
#include "display/editctl.h"
#include "display/font.h"
#include "display/marker.h"
#include "display/print.h"
#include "display/window_services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/chanlist.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/winlayout.h"
#include "app/winopts.h"
#include "app/winpos.h"
#include "app/winservices.h"
#include "win/window.h"

// Shared by the steps of one creation: win_create resets it, the creator fills in title, place and
// style, win_create_window reads those and leaves show_flags, and win_show_created acts on the
// flags. It describes a single creation at a time, which is why win_create refuses to nest.
WinCreateParams win_create_params;
// A caller that wants a custom window fills this before win_create, which copies it into the new
// record. Other kinds ignore it.
WindowRequest win_pending_request;
// One-shot flags: the creator that honours one sets it back to 0, so that the next window opens
// normally.
int win_next_status_minimised = 0;
int win_next_query_minimised = 0;
// Is -1 outside a move between frame and desktop. During one, win_set_desktop sets it to 1 for the
// frame or 0 for the desktop, and that value overrides the placement the creator chose.
int win_recreate_target = -1;
// These three handles are registered in register_own_holders, so they follow the window when it is
// re-created, and win_on_close clears them.
HWND win_finger_hwnd = nullptr;
HWND win_urls_hwnd = nullptr;
HWND win_notify_hwnd = nullptr;

namespace {

// Nonzero while win_create is at work. A creation started from inside another one, by a script for
// example, finds it set and gets no window.
int creation_running = 0;
// The active window and the focus as they were before the creation. win_create_window looks here
// for a maximised child, and win_show_created gives the focus back from here.
HWND created_prev_active = nullptr;
HWND created_prev_focus = nullptr;
// The placement a re-creation carries over (screen or MDI-client coordinates).
struct {
    // win_set_desktop fills these in and win_create_window uses them in place of the creator's
    // values while win_recreate_target is not -1.
    int x, y, w, h;
    int minimised;
    unsigned long style;
    int has_style;
} recreate_place;

int create_bars_shown()
{
    return option_get(OPT_SWITCHBAR_SHOWN) || option_get(OPT_TREEBAR_SHOWN);
}

HWND create_top_mdi_child()
{
    return app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
}

int top_child_maximised()
{
    HWND top = create_top_mdi_child();
    return top && IsZoomed(top);
}

void refresh_frame_if_needed()
{
    if (!top_child_maximised())
        mdi_refresh_maximized();
}

// Where a kind's window goes and how big, from [windows].
struct Placement {
    // INT32_MIN in x, y, w or h means not set. state is 0 for normal, 1 for minimised and 2 for
    // maximised.
    int x, y, w, h, state, in_frame, on_top;
};

// Tries the kind's keys in order and takes the first entry that loads. If there is none, it takes
// the size alone from the size key, and failing that the kind's built-in size. What is still unset
// at the end is left to win_create_window, which cascades the window.
Placement load_placement(Window *w)
{
    Placement p = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, win_kind_in_frame(w->kind, w->subtype), 0};
    const char *keys[4];
    const char *size_key = nullptr;
    int dw = 0, dh = 0;
    int n = win_kind_position_keys(w->kind, w->subtype, keys, 4, &size_key, &dw, &dh);
    int found = 0;
    for (int i = 0; i < n && !found; ++i) {
        char key[BUF_NAME];
        // An empty key means there is nothing to look up for this window, so the loop goes on to
        // the next candidate.
        buf_copy(key, winpos_key(w, keys[i], nullptr));
        if (!key[0])
            continue;
        int x, y, ww, hh, state, in_frame, on_top;
        // The arguments run x, width, y, height, not x, y, width, height. The same order holds at
        // the other winpos_load calls here.
        if (!winpos_load(nullptr, key, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection))
            continue;
        found = 1;
        p.x = x;
        p.y = y;
        p.w = ww;
        p.h = hh;
        p.state = state;
        p.on_top = on_top;
        // A size-only entry keeps the kind's placement default.
        if (!(x == INT32_MIN && y == INT32_MIN))
            p.in_frame = in_frame;
    }
    // From the size key just width and height are taken. Position, state and placement keep their
    // defaults even if the entry holds them.
    if (!found && size_key) {
        int x, y, ww, hh, state, in_frame, on_top;
        if (winpos_load(nullptr, size_key, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection)) {
            found = 1;
            p.w = ww;
            p.h = hh;
        }
    }
    if (!found && dw) {
        p.w = dw;
        p.h = dh;
    }
    // Compact mode puts the windows on the desktop, whatever the entry or the option says, so this
    // comes after both have been read.
    if (settings_compact_mode)
        p.in_frame = 0;
    return p;
}

// The state becomes a style bit that win_create_window later reads. The bits are added to the
// style already there, so a creator with a style of its own has to set it before this call.
void apply_placement(const Placement &p)
{
    win_create_params.x = p.x;
    win_create_params.y = p.y;
    win_create_params.width = p.w;
    win_create_params.height = p.h;
    if (p.state == 1)
        win_create_params.style |= WS_MINIMIZE;
    else if (p.state == 2)
        win_create_params.style |= WS_MAXIMIZE;
}

// The rows are owner-drawn at a fixed height, and LBS_NOINTEGRALHEIGHT keeps Windows from
// shrinking the box to whole rows, so it fills the height the layout gives it. Creators add the
// bits for strings, sorting and selection.
unsigned long list_style_base()
{
    return WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
           LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT;
}

// Destroys a half-made window; win_create then frees the record.
int fail_creation(Window *w)
{
    // The handle leaves the record before the window is destroyed, so the record no longer points
    // at a window that is going away, and a second call finds nothing to do. An MDI child has to
    // go through WM_MDIDESTROY for the MDI client to keep its own state right. The 0 returned lets
    // creators pass the failure straight on.
    if (w->hwnd) {
        HWND h = w->hwnd;
        win_set_hwnd(w, nullptr);
        if (win_is_mdi_child(h))
            SendMessageA(app_mdi_client_hwnd, WM_MDIDESTROY, (WPARAM)h, 0);
        else
            DestroyWindow(h);
    }
    return 0;
}

// A re-created window keeps the log session of the record it moves into: the temporary
// record of a re-creation opens none.
void restore_logging(Window *w, int last)
{
    // The record is checked because win_show_created ran just before and the window may be gone by
    // now.
    if (win_recreate_target == -1 && win_is_live_record(w))
        log_toggle_for_window(w->hwnd, 0, 0, 0, nullptr, 6, last);
}

// What every creator does once its window and controls stand.
void finish_creation(Window *w, HWND *out, int log_last)
{
    // The caller's handle is set before the window is laid out and shown, so code that runs during
    // those steps can already use it. If the creation fails after this, win_create sets it back to
    // null.
    if (out)
        *out = w->hwnd;
    win_list = window_list_sort(win_list);
    win_layout_children(w->hwnd, WIN_LAYOUT_FIRST);
    win_show_created(w, 1);
    restore_logging(w, log_last);
}

// The window, its border and pane, and the edit box: edit 0 none, 1 one, 2 one after
// reading the window's edit box settings.
int create_text_parts(Window *w, const Placement &p, int edit)
{
    // The placement goes in first because win_create_window reads it from win_create_params. The
    // border, pane and edit box need the window, so they follow.
    apply_placement(p);
    w->markerOption = marker_show;
    w->editMultiline = option_get(OPT_EDITBOX_MODE);
    // No handle is in the record yet when this fails, so a plain 0 is enough. From here on a
    // failure has a window to destroy and goes through fail_creation.
    if (!win_create_window(w, p.in_frame))
        return 0;
    win_set_border_style(w);
    if (!win_create_pane(w))
        return fail_creation(w);
    if (edit == 2)
        editbox_read_settings(w);
    if (edit && !win_create_editbox(w, 0))
        return fail_creation(w);
    return 1;
}

void place_on_top(Window *w, const Placement &p)
{
    // Applies to desktop windows only, since a child inside the frame cannot be topmost.
    // SWP_NOACTIVATE keeps the focus where it is.
    if (p.on_top && !win_is_mdi_child(w->hwnd))
        SetWindowPos(w->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int create_text_window(Window *w, const Placement &p, HWND *out, int with_edit)
{
    if (!create_text_parts(w, p, with_edit))
        return 0;
    place_on_top(w, p);
    return 1;
}

int create_list_window(Window *w, const Placement &p, HWND *out, unsigned long style)
{
    // Same order as in create_text_parts: placement, window, border, then the control. The
    // caller's bits are joined to the common list style.
    apply_placement(p);
    if (!win_create_window(w, p.in_frame))
        return 0;
    win_set_border_style(w);
    if (!win_create_listbox(w, list_style_base() | style))
        return fail_creation(w);
    return 1;
}

}  // namespace

// ---- Creators -----------------------------------------------------------------------------

static int win_create_status(Window *w, HWND *out)
{
    Placement p = load_placement(w);
    buf_copy(win_create_params.title, "Status");
    // The request to open minimised overrides the saved state and is used up here.
    if (win_next_status_minimised) {
        p.state = 1;
        win_next_status_minimised = 0;
    }
    if (!create_text_window(w, p, out, 1))
        return 0;
    finish_creation(w, out, 0);
    return 1;
}

static int win_create_channel(Window *w, HWND *out)
{
    Placement p = load_placement(w);
    ServerConnection *c = w->connection;
    // A join that was asked to open minimised is matched by name without regard to case and then
    // forgotten, so a later join of the same channel opens normally. Otherwise join_show may
    // supply a state for this channel, where 1 is minimised, 2 is maximised and other values leave
    // the saved state alone.
    if (c && c->minimised_join[0] && !strcasecmp(c->minimised_join, w->name)) {
        p.state = 1;
        buf_clear(c->minimised_join);
    } else if (c && c->join_show) {
        int show = irc_join_show_take(w->name, c);
        if (show == 1 || show == 2)
            p.state = show;
    }
    w->listWidthChars = 11;
    // The nick table has to stand before the window does. No window exists at this point, so 0 is
    // returned directly and win_create frees the record.
    if (!hash_init_growing(&w->nickHash, 99) || !w->nickHash.count)
        return 0;
    if (!create_text_parts(w, p, 2))
        return 0;
    if (!win_create_listbox(w, list_style_base() | LBS_HASSTRINGS | LBS_EXTENDEDSEL))
        return fail_creation(w);
    // These settings are read through the window's handle, so they have to wait until the window
    // exists.
    w->nickListSide = nicklist_read_setting(w->hwnd, 0);
    w->nickListOpt1 = nicklist_read_setting(w->hwnd, 2);
    w->nickListOpt2 = nicklist_read_setting(w->hwnd, 3);
    // A list that is not to be seen is still created. It is hidden and also disabled, so that it
    // cannot take the focus or input, and later code can show it without building it again.
    if (w->nickListOpt1 || w->nickListSide == 2) {
        ShowWindow(w->listHwnd, SW_HIDE);
        EnableWindow(w->listHwnd, FALSE);
    } else {
        EnableWindow(w->listHwnd, TRUE);
        ShowWindow(w->listHwnd, SW_SHOWNOACTIVATE);
    }
    win_load_events_option(w);
    w->beepOption = win_load_beep_option(w);
    w->flashOption = win_load_flash_option(w);
    // Comes before finish_creation, so the window is already topmost when it is first shown.
    place_on_top(w, p);
    finish_creation(w, out, 1);
    return 1;
}

static int win_create_query(Window *w, HWND *out)
{
    Placement p = load_placement(w);
    // Subtypes 1 and 2 follow the option for minimised queries. The others, chat and file server
    // windows, follow the DCC chat request options and the one-shot flag below.
    if (w->subtype == 1 || w->subtype == 2) {
        if (w->subtype == 2)
            buf_copy(win_create_params.title, "Messages");
        else
            w->bgMode = 5;
        if (option_get(OPT_QUERY_MINIMISED))
            p.state = 1;
    } else {
        w->bgMode = 5;
        // The value 5 asks for a normal opening and overrides the chat request options. It is
        // turned into 0 because win_show_created later takes a nonzero openBehind as a window that
        // stays in the background.
        if (w->openBehind == 5) {
            w->openBehind = 0;
        } else if (w->openBehind ||
                   (option_get(OPT_DCC_CHAT_REQUESTS) == 1 && option_get(OPT_DCC_CHAT_REQUESTS_MIN))) {
            p.state = 1;
        }
        // Tested apart from openBehind, so the one-shot flag minimises even a window that came in
        // with 5.
        if (win_next_query_minimised) {
            p.state = 1;
            win_next_query_minimised = 0;
        }
    }
    if (!create_text_window(w, p, out, 1))
        return 0;
    w->beepOption = win_load_beep_option(w);
    w->flashOption = win_load_flash_option(w);
    finish_creation(w, out, 1);
    // Showing the window can run scripts that close it, and then w must not be touched. The result
    // is still 1, because win_create checks the record itself.
    if (!win_is_live_record(w))
        return 1;
    if (w->subtype == 1 && option_get(OPT_QUERY_TO_MESSAGE_WINDOW))
        irc_echo_to_message_window(w, w->connection);
    if (w->subtype == 2) {
        // The message window starts with a ready command. The prefix is five characters long, so
        // selecting from 5 to 5 puts the caret right behind it.
        buf_copy(w->editPrefix, "/msg ");
        SetWindowTextA(w->editHwnd, w->editPrefix);
        SendMessageA(w->editHwnd, EM_SETSEL, 5, 5);
    }
    return 1;
}

static int win_create_dcc(Window *w, HWND *out)
{
    Placement p = load_placement(w);
    // Either reason minimises the window. The one-shot flag is cleared in both cases.
    if (win_next_query_minimised || w->openBehind) {
        p.state = 1;
        win_next_query_minimised = 0;
    }
    // Without bar buttons for DCC windows a minimised one could not be reached from the bars. With
    // keepVisible set, win_show_created leaves it minimised in view instead of calling
    // win_minimize.
    if (!option_get(OPT_DCC_WINDOW_BUTTONS))
        w->keepVisible = 1;
    apply_placement(p);
    if (!win_create_window(w, p.in_frame))
        return 0;
    win_set_border_style(w);
    if (!dcc_window_create_controls(w))
        return fail_creation(w);
    finish_creation(w, out, 0);
    // The record may have gone while the window was shown, so the layout below needs this check.
    if (!win_is_live_record(w))
        return 1;
    dcc_window_layout(w, 0);
    // A window that opens minimised or hidden goes to the bottom of the order, so it does not lie
    // in front of the one in use.
    if (IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd))
        SetWindowPos(w->hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 1;
}

static int win_create_list_kind(Window *w, HWND *out, unsigned long style, const char *title)
{
    Placement p = load_placement(w);
    // For the links window the connection can dictate the state. Its values 1 and 2 mean the same
    // as in Placement, so they are copied straight over, and other values leave the saved state.
    if (w->kind == WIN_KIND_LINKS && w->connection &&
        (w->connection->links_show_mode == 1 || w->connection->links_show_mode == 2))
        p.state = w->connection->links_show_mode;
    // These two kinds are not tied to the connection they were opened on, so both marks are set
    // before the window is made.
    if (w->kind == WIN_KIND_URLS || w->kind == WIN_KIND_NOTIFY) {
        w->unbound = 1;
        w->followsActive = 1;
    }
    if (title)
        buf_copy(win_create_params.title, title);
    if (!create_list_window(w, p, out, style))
        return 0;
    finish_creation(w, out, 0);
    return 1;
}

// LBS_NODATA makes the list box keep a row count and no row data. Windows allows it only together
// with LBS_OWNERDRAWFIXED and without LBS_HASSTRINGS and LBS_SORT, so neither of those may be
// added here.
static int win_create_chanlist(Window *w, HWND *out)
{
    // The rows come sorted from the channels list, which keeps their order itself.
    return win_create_list_kind(w, out, WS_HSCROLL | WS_TABSTOP | LBS_NODATA | LBS_USETABSTOPS, nullptr);
}

// LBS_EXTENDEDSEL lets several addresses be selected at once, which the other kinds that use
// win_create_list_kind do not offer.
static int win_create_urls(Window *w, HWND *out)
{
    return win_create_list_kind(w, out, WS_HSCROLL | WS_TABSTOP | LBS_HASSTRINGS | LBS_USETABSTOPS | LBS_EXTENDEDSEL,
                                nullptr);
}

static int win_create_notify(Window *w, HWND *out)
{
    return win_create_list_kind(w, out, WS_HSCROLL | WS_TABSTOP | LBS_HASSTRINGS, nullptr);
}

static int win_create_links(Window *w, HWND *out)
{
    return win_create_list_kind(w, out, WS_HSCROLL | WS_TABSTOP | LBS_HASSTRINGS | LBS_USETABSTOPS, nullptr);
}

// A text window without an edit box, hence the 0 passed to create_text_window.
static int win_create_finger(Window *w, HWND *out)
{
    Placement p = load_placement(w);
    w->unbound = 1;
    w->followsActive = 1;
    buf_copy(win_create_params.title, "Finger");
    if (!create_text_window(w, p, out, 0))
        return 0;
    finish_creation(w, out, 0);
    return 1;
}

// Works from the request that win_create copied into the record. The order is: settle placement
// and state, copy the settings, work out the style, build the window and its controls, correct
// size and position, then show it. rq refers to the record's own copy, so changes made to it here
// stay with the window.
static int win_create_custom(Window *w, HWND *out)
{
    WindowRequest &rq = w->request;
    Placement p = {rq.x, rq.y, rq.width, rq.height, 0, win_kind_in_frame(WIN_KIND_CUSTOM, 0), 0};
    // If even one of the four values is unset, a saved entry replaces them all. A request of 10,
    // 10, 300 wide with no height and a saved 50, 60, 400 by 200 opens at 50, 60, 400 by 200.
    if (rq.x == WIN_REQUEST_UNSET || rq.y == WIN_REQUEST_UNSET || rq.width == WIN_REQUEST_UNSET ||
        rq.height == WIN_REQUEST_UNSET) {
        int x, y, ww, hh, state, in_frame, on_top;
        if (winpos_load(nullptr, w->name, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection)) {
            p.x = x;
            p.y = y;
            p.w = ww;
            p.h = hh;
            p.state = state;
        }
    }
    // The request alone decides between frame and desktop, not the saved entry, except that
    // compact mode forces the desktop.
    p.in_frame = !rq.desktop;
    if (settings_compact_mode) {
        p.in_frame = 0;
        // The request is changed along with the placement because the topmost test further down
        // reads rq.desktop.
        rq.desktop = 1;
    }
    // Bit 1 stands for sorted lines and bit 2 for a sorted side list, so with both requested the
    // value is 3. The list style below picks the bit that fits the subtype.
    w->customTextFlags = (rq.sortLines ? 1 : 0) + 2 * (rq.sortList ? 1 : 0);
    // The request outranks the saved state, and minimised outranks maximised when both are asked
    // for.
    if (rq.minimised)
        p.state = 1;
    else if (rq.maximised)
        p.state = 2;
    // The request's stops as they stand: a first stop of 0 means a list without tab stops.
    memcpy(w->tabStops, rq.tabStops, sizeof(w->tabStops));
    w->tabsGiven = rq.tabsGiven;
    w->listWidthChars = rq.listWidth ? rq.listWidth : 10;
    // The subtype passed to win_create is replaced here: 0 is a window without a list, 1 a list
    // with no text pane, and 2 a text pane with a list beside it. A list width in the request is
    // what makes the difference between 1 and 2.
    w->subtype = rq.hasList ? (rq.listWidth ? 2 : 1) : 0;
    if (w->subtype) {
        w->nickListOpt1 = rq.listHidden;
        w->nickListOpt2 = rq.listOpt2;
    }
    w->isPicture = rq.picture;
    w->showOnCreate = rq.showOnCreate;
    w->barFlags = rq.barFlags;
    w->closeWithConnection = rq.closeWithConnection;
    w->unbound = rq.unbound;
    w->followsActive = rq.followsActive;

    // The style is built from the request's bits. If none of the low six bits nor 0x200 is set,
    // custom_style stays 0 and win_create_window adds the usual overlapped style. The extended
    // bits are passed on in either case.
    unsigned long style = 0, ex = 0;
    const int bits = rq.styleBits;
    if (bits & 0x01) style |= WS_CAPTION;
    if (bits & 0x02) style |= WS_DLGFRAME;
    if (bits & 0x04) style |= WS_MINIMIZEBOX;
    if (bits & 0x08) style |= WS_MAXIMIZEBOX;
    if (bits & 0x10) style |= WS_THICKFRAME;
    if (bits & 0x20) style |= WS_BORDER;
    if (bits & 0x40) ex |= WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    if (bits & 0x80) ex |= WS_EX_TOOLWINDOW;
    const unsigned long base = (p.in_frame ? WS_CHILD : WS_POPUP) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU;
    // This bit takes away the caption and the thin frames but leaves a sizing border and the
    // boxes. With 0x211 the caption bit is set first and removed here, while WS_THICKFRAME stays.
    if (bits & 0x200) {
        style &= ~(WS_CAPTION | WS_DLGFRAME | WS_BORDER);
        style |= base;
        win_create_params.custom_style = 1;
    } else if (bits & 0x3F) {
        style |= base;
        // If just the minimise or maximise box was asked for, as with 0x0C, nothing would draw an
        // edge, so a dialog frame is added.
        if (!(bits & (0x01 | 0x02 | 0x10 | 0x20)))
            style |= WS_DLGFRAME;
        win_create_params.custom_style = 1;
    }
    win_create_params.style = style;
    win_create_params.ex_style = ex;
    // In a re-creation win_create_window replaces the style with the one in recreate_place. It is
    // stored here before apply_placement adds the state bits, and the minimised state travels
    // separately in recreate_place.minimised.
    if (win_recreate_target != -1 && win_create_params.custom_style) {
        recreate_place.style = style;
        recreate_place.has_style = 1;
    }
    w->hideAtSign = rq.hideAtSign;
    // Hides the leading sign in the title alone. The record's name keeps it, and lookups by name
    // depend on that.
    if (w->hideAtSign && w->name[0] == '@')
        buf_copy(win_create_params.title, w->name + 1);
    w->markerOption = rq.useMarker ? marker_show : 2;

    apply_placement(p);
    if (!win_create_window(w, p.in_frame))
        return 0;
    if (rq.desktop && rq.desktopOnTop)
        SetWindowPos(w->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    win_set_border_style(w);
    // Subtype 1 is filled by its list and gets no text pane.
    if (w->subtype != 1 && !win_create_pane(w))
        return fail_creation(w);
    if (rq.editMode) {
        // Modes 1, 2 and 3 of the request become 0, 1 and 2 in the record. Another nonzero value
        // takes the general edit box option, and 0 means no edit box at all.
        static const int modes[] = {0, 0, 1, 2};
        w->editMultiline = rq.editMode >= 1 && rq.editMode <= 3 ? modes[rq.editMode] : option_get(OPT_EDITBOX_MODE);
        if (!win_create_editbox(w, 0))
            return fail_creation(w);
    }
    if (w->subtype) {
        unsigned long ls = list_style_base() | WS_HSCROLL | WS_TABSTOP | LBS_HASSTRINGS | LBS_EXTENDEDSEL;
        if (w->tabStops[0])
            ls |= LBS_USETABSTOPS;
        // In a list-only window the rows are the lines, so bit 1 decides on sorting. Beside a text
        // pane bit 2 decides. A window of subtype 2 with a value of 1 therefore gets an unsorted
        // list.
        if ((w->subtype == 1 && (w->customTextFlags & 1)) || (w->subtype == 2 && (w->customTextFlags & 2)))
            ls |= LBS_SORT;
        if (!win_create_listbox(w, ls))
            return fail_creation(w);
        // Only a side list can start hidden. In a list-only window nothing else would be left to
        // show.
        if (w->subtype == 2 && w->nickListOpt1) {
            ShowWindow(w->listHwnd, SW_HIDE);
            EnableWindow(w->listHwnd, FALSE);
        } else {
            EnableWindow(w->listHwnd, TRUE);
            ShowWindow(w->listHwnd, SW_SHOWNOACTIVATE);
        }
    }
    // The steps of finish_creation are spelled out here because size, centring and the picture
    // have to come between the layout and the showing.
    if (out)
        *out = w->hwnd;
    win_list = window_list_sort(win_list);
    win_layout_children(w->hwnd, WIN_LAYOUT_FIRST);
    // The requested size is meant for the text area, so the window grows by what that area lacks.
    // With 400 by 300 requested and a text area of 380 by 250 after the first layout, the window
    // becomes 20 wider and 50 higher.
    if (rq.clientSize && rq.width != WIN_REQUEST_UNSET && rq.height != WIN_REQUEST_UNSET) {
        RECT text, wr;
        win_get_text_rect(w->hwnd, &text, 0);
        GetWindowRect(w->hwnd, &wr);
        int dw = rq.width - (text.right - text.left), dh = rq.height - (text.bottom - text.top);
        SetWindowPos(w->hwnd, nullptr, 0, 0, wr.right - wr.left + dw, wr.bottom - wr.top + dh,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Centring follows the size correction because it needs the final size. A 400 by 300 child in
    // a 1000 by 700 MDI client lands at 300, 200.
    if (rq.centre) {
        RECT area, wr;
        if (win_is_mdi_child(w->hwnd))
            GetClientRect(app_mdi_client_hwnd, &area);
        else
            ui_get_work_area(&area);
        GetWindowRect(w->hwnd, &wr);
        int ww = wr.right - wr.left, hh = wr.bottom - wr.top;
        SetWindowPos(w->hwnd, nullptr, ((area.right - area.left) - ww) / 2, ((area.bottom - area.top) - hh) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The bitmap is made after the last change of size, so it matches the text area. Each side is
    // at least 1, since an empty text area would otherwise ask for a bitmap of zero size.
    if (w->isPicture) {
        RECT text;
        win_get_text_rect(w->hwnd, &text, 0);
        HDC dc = GetDC(w->hwnd);
        w->pictureBitmap = CreateCompatibleBitmap(dc, text.right > 0 ? text.right : 1, text.bottom > 0 ? text.bottom : 1);
        ReleaseDC(w->hwnd, dc);
        picwin_clear(w, 1);
    }
    win_show_created(w, 1);
    restore_logging(w, 0);
    return 1;
}

// ---- The entry ------------------------------------------------------------------------------

HWND win_create(const char *name, int kind, int subtype, int open_behind, ServerConnection *conn, HWND *out)
{
    // The caller's handle is null from the start, so no stale value is left on any path that
    // fails.
    if (out)
        *out = nullptr;
    Window *w = nullptr;
    // The creation, the activation and the focus each ask the bars for a redraw.
    BarsPaintDeferral deferral;
    // The state on entry is remembered. A nested call makes no record, falls through to the
    // message at the end and returns null, leaving the outer creation undisturbed.
    const int nested = creation_running;
    if (!nested && conn_is_valid(conn) && kind >= 0 && kind <= 9)
        w = win_alloc_record(1);
    if (w) {
        creation_running = 1;
        buf_copy(w->name, name ? name : "");
        w->kind = kind;
        w->subtype = subtype;
        w->openBehind = open_behind;
        w->connection = conn;
        // In compact mode a record that stands at the head of the list is created without being
        // shown.
        if (settings_compact_mode && w == win_list)
            w->showOnCreate = 0;
        memset(&win_create_params, 0, sizeof(win_create_params));
        // Zero is a valid coordinate, so INT32_MIN marks the values as unset after the memset. A
        // creator that fills in nothing gets a cascaded window.
        win_create_params.x = win_create_params.y = INT32_MIN;
        win_create_params.width = win_create_params.height = INT32_MIN;
        win_create_params.class_name = win_kind_class(kind, subtype);
        buf_copy(win_create_params.title, w->name);
        // Taken before the creator runs, because the new window may change both.
        created_prev_active = win_active;
        created_prev_focus = GetFocus();
        // win_create_window switches both options off for a window that opens minimised, so that
        // its arrival does not rearrange the others. They are put back after the creator returns,
        // whether it worked or not.
        const int auto_tile = option_get(OPT_AUTO_TILE), auto_cascade = option_get(OPT_AUTO_CASCADE);
        // A custom window's request comes in through the pending request.
        if (kind == WIN_KIND_CUSTOM)
            w->request = win_pending_request;
        int ok = 0;
        switch (kind) {
        case WIN_KIND_STATUS: ok = win_create_status(w, out); break;
        case WIN_KIND_CHANNEL: ok = win_create_channel(w, out); break;
        case WIN_KIND_QUERY: ok = win_create_query(w, out); break;
        case WIN_KIND_DCC: ok = win_create_dcc(w, out); break;
        case WIN_KIND_CHANLIST: ok = win_create_chanlist(w, out); break;
        case WIN_KIND_FINGER: ok = win_create_finger(w, out); break;
        case WIN_KIND_URLS: ok = win_create_urls(w, out); break;
        case WIN_KIND_NOTIFY: ok = win_create_notify(w, out); break;
        case WIN_KIND_LINKS: ok = win_create_links(w, out); break;
        case WIN_KIND_CUSTOM: ok = win_create_custom(w, out); break;
        }
        option_set(OPT_AUTO_TILE, auto_tile);
        option_set(OPT_AUTO_CASCADE, auto_cascade);
        // Scripts run by the creation may have closed the window already.
        if (ok && win_is_live_record(w) && w->hwnd && IsWindow(w->hwnd)) {
            // If showing the window did not make it active and no window is active, this one takes
            // the role.
            if (!win_active)
                win_active = w->hwnd;
            win_update_state_icon(w);
            switchbar_redraw(nullptr);
            treebar_sync(w->hwnd, 2);
            UpdateWindow(w->hwnd);
            creation_running = 0;
            return w->hwnd;
        }
        // The creator may have failed with the window still standing, or the record may already be
        // gone. The window is destroyed first and the record freed after it, and neither happens
        // for a dead record.
        if (win_is_live_record(w)) {
            if (w->hwnd)
                fail_creation(w);
            win_free_record(w);
        }
        // finish_creation may have stored a handle before the window was lost.
        if (out)
            *out = nullptr;
    }
    ServerConnection *report = conn;
    // The failure is reported in the status window of the given connection, or of the current one
    // when that is no longer valid. Without a status window nothing is printed.
    if (conn_validate_or_current(&report) && report && report->status_window) {
        char text[BUF_LINE];
        win_print_line(report->status_window, res_string(6133, text), colour_ref(COLOUR_INFO));
    }
    // The outermost call alone clears the mark. If a nested call cleared it, the next one could
    // start in the middle of the outer creation and overwrite win_create_params.
    if (!nested)
        creation_running = 0;
    return nullptr;
}

// Creates the bare window from win_create_params, without showing it, and puts the handle into the
// record. On the way it turns the requested state into show_flags for win_show_created. Returns
// null, with the record's handle still unset, if Windows refuses.
HWND win_create_window(Window *w, int in_frame)
{
    WinCreateParams &cp = win_create_params;
    // A moved window keeps its old place and state, whatever the creator loaded, and goes to the
    // side win_set_desktop chose.
    if (win_recreate_target != -1) {
        cp.x = recreate_place.x;
        cp.y = recreate_place.y;
        cp.width = recreate_place.w;
        cp.height = recreate_place.h;
        if (recreate_place.has_style)
            cp.style = recreate_place.style;
        if (recreate_place.minimised)
            cp.style |= WS_MINIMIZE;
        in_frame = win_recreate_target;
    }
    // One unset value is enough to bring in the cascade. A size-only entry gets here, since it
    // gives width and height but no position.
    if (cp.x == INT32_MIN || cp.y == INT32_MIN || cp.width == INT32_MIN || cp.height == INT32_MIN) {
        RECT area;
        winpos_cascade(&cp.x, &cp.y, &cp.width, &cp.height, &area, in_frame);
    }
    // Bits for win_show_created: 1 opens the window minimised or in the background, 4 opens it
    // maximised, and 8 next to 1 shows it at normal size without activating it. Bit 2 next to 1
    // also gives the focus back to where it was.
    int flags = 0;
    // The bit is taken out of the style, so the window is created at its normal size and is
    // minimised when it is shown.
    if (cp.style & WS_MINIMIZE) {
        cp.style &= ~WS_MINIMIZE;
        flags = 1;
    }
    HWND created = nullptr;
    if (in_frame && app_mdi_client_hwnd) {
        // The value 9 is bits 1 and 8: a new notify window appears without becoming active.
        if (win_recreate_target == -1 && w->kind == WIN_KIND_NOTIFY)
            flags |= 9;
        // While the editor is in use a new child opens minimised, so it does not take over from
        // it.
        if (editor_is_active())
            flags |= 1;
        if (cp.style & WS_MAXIMIZE) {
            cp.style &= ~WS_MAXIMIZE;
            // If the child that was active before is maximised, the new one opens maximised as
            // well, unless it is to be minimised. The handle is checked first because it may be a
            // desktop window.
            flags |= 4;
        } else if (!(flags & 1) && created_prev_active && win_is_mdi_child(created_prev_active) &&
                   IsZoomed(created_prev_active)) {
            flags |= 4;
        }
        if (!cp.custom_style)
            cp.style |= WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
        // A plain opening gets bit 2 alone. For others bit 2 is added just in the listed cases: a
        // minimised query opens with 1 while a bar is shown and with 3 when both bars are hidden.
        if (!flags) {
            flags = 2;
        } else if (win_recreate_target == -1 &&
                   (!create_bars_shown() || (w->kind == WIN_KIND_DCC && !option_get(OPT_DCC_WINDOW_BUTTONS)) ||
                    w->kind == WIN_KIND_URLS || w->kind == WIN_KIND_NOTIFY)) {
            flags |= 2;
        }
        // win_create saved these options and restores them. A window with bit 8 takes up room in
        // the frame, so tiling stays on for it.
        if ((flags & 1) && !(flags & 8)) {
            option_set(OPT_AUTO_TILE, 0);
            option_set(OPT_AUTO_CASCADE, 0);
        }
        // WS_EX_MDICHILD with the MDI client as parent does the work of WM_MDICREATE. WS_VISIBLE
        // is held back so that nothing is seen before the controls and the layout are ready.
        created = CreateWindowExA(cp.ex_style | WS_EX_MDICHILD, cp.class_name, cp.title, cp.style & ~WS_VISIBLE,
                                  cp.x, cp.y, cp.width, cp.height, app_mdi_client_hwnd, nullptr, app_instance_handle,
                                  nullptr);
    } else {
        flags |= 2;
        if (!cp.custom_style)
            cp.style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
        // If the focus is in a window of this process that is neither the MDI client, a bar nor
        // part of a recorded window, such as a dialog, the new desktop window opens minimised and
        // does not cover it. A custom window that asks to keep the focus skips this test.
        if (!(w->kind == WIN_KIND_CUSTOM && w->request.keepFocus)) {
            HWND focus = GetFocus();
            DWORD pid = 0;
            if (focus)
                GetWindowThreadProcessId(focus, &pid);
            if (focus && pid == GetCurrentProcessId() && focus != app_mdi_client_hwnd && focus != toolbar_hwnd &&
                focus != switchbar_hwnd && focus != treebar_hwnd && !win_find_owner(focus))
                flags |= 1;
        }
        created = CreateWindowExA(cp.ex_style, cp.class_name, cp.title, cp.style & ~WS_VISIBLE, cp.x, cp.y,
                                  cp.width, cp.height, nullptr, nullptr, app_instance_handle, nullptr);
    }
    cp.show_flags = flags;
    if (!created)
        return nullptr;
    // The handle goes in first because the calls below work through the record or the handle. The
    // font settings are loaded before the font is made from them, and the nick list width is
    // worked out after the font exists.
    win_set_hwnd(w, created);
    w->spacingOption = win_load_spacing_option(w);
    font_load_window_settings(w);
    font_create_for_window(w, w->fontName, w->fontSize, w->fontWeight, w->fontCharset);
    nicklist_calc_width(created);
    win_update_system_menu(created);
    return created;
}

// Shows a window according to show_flags. Creators call it for a new window, and win_set_desktop
// calls it for the kept record, with build_menu 0.
void win_show_created(Window *w, int build_menu)
{
    if (!win_is_live_record(w))
        return;
    HWND h = w->hwnd;
    if (build_menu)
        win_build_system_menu(w);
    win_get_text_rect(h, nullptr, 0);
    if (w->scrollHwnd)
        win_update_scroll_range(w, 0);
    if (option_get(OPT_TRANSPARENCY))
        win_apply_transparency(h, 0);
    if (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY || w->kind == WIN_KIND_NOTIFY)
        dragdrop_attach(w, 1);
    // Skipped for the temporary record of a move. win_set_desktop resets the target before it
    // shows the kept record, so that record does get its background.
    if (win_recreate_target == -1) {
        background_load_for_window(w, 1);
        char title[BUF_NAME];
        GetWindowTextA(h, title, sizeof(title));
        SetWindowTextA(h, title);
    }
    // Animation is off just for the ShowWindow calls and is put back at the end, so no path
    // between the two may return early.
    win_animation_off();
    const int flags = win_create_params.show_flags;
    if (win_is_mdi_child(h)) {
        if ((flags & 1) && (flags & 2)) {
            // With both bars hidden there would be no button to bring back a window that
            // win_minimize put away, so it stays visible as a minimised child. Bit 8 shows it at
            // normal size instead.
            if (!create_bars_shown()) {
                ShowWindow(h, (flags & 8) ? SW_SHOWNOACTIVATE : SW_SHOWMINNOACTIVE);
                if (!w->openBehind)
                    refresh_frame_if_needed();
            } else if (flags & 8) {
                ShowWindow(h, SW_SHOWNOACTIVATE);
                if (!w->openBehind)
                    refresh_frame_if_needed();
            } else if (w->keepVisible) {
                ShowWindow(h, SW_SHOWMINNOACTIVE);
            } else {
                win_minimize(h, 0);
            }
            // The focus goes back to the control that had it, or to the earlier active window if
            // that control is gone. This happens only while the frame is in the foreground, so
            // that another program is not disturbed.
            if (GetForegroundWindow() == app_frame_hwnd && !editor_is_active()) {
                HWND back = created_prev_focus && IsWindow(created_prev_focus) ? created_prev_focus : created_prev_active;
                if (back && IsWindow(back))
                    SetFocus(back);
            }
        } else if (flags & 1) {
            if (!create_bars_shown())
                ShowWindow(h, SW_SHOWMINNOACTIVE);
            else if (w->keepVisible)
                ShowWindow(h, SW_SHOWNOACTIVATE);
            else
                win_minimize(h, 0);
        } else if (w->showOnCreate) {
            if (flags & 4) {
                ShowWindow(h, SW_SHOWMAXIMIZED);
            } else if (top_child_maximised()) {
                ShowWindow(h, SW_SHOWNORMAL);
            } else {
                ShowWindow(h, SW_SHOWNOACTIVATE);
            }
            // The MDI client always has an active child: the first one takes it.
            if (!create_top_mdi_child())
                SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)h, 0);
            win_activate(h);
        }
    } else {
        if ((flags & 1) && w->showOnCreate) {
            ShowWindow(h, SW_SHOWMINNOACTIVE);
            // An option hides minimised desktop windows, but subtypes 1 to 3 of a query stay
            // visible so that a new conversation is noticed. The window is minimised before it is
            // hidden, so it is still minimised when it is shown again.
            const int keeps = w->kind == WIN_KIND_QUERY && w->subtype >= 1 && w->subtype <= 3;
            if (option_get(OPT_HIDE_MINIMISED_DESKTOP) && !keeps)
                ShowWindow(h, SW_HIDE);
        } else if (w->showOnCreate) {
            // For a desktop window win_create_window leaves WS_MAXIMIZE in the style, so the
            // window itself tells which way to show it.
            ShowWindow(h, (GetWindowLongPtrA(h, GWL_STYLE) & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
            win_activate(h);
        }
    }
    UpdateWindow(h);
    win_animation_back();
}

// ---- Closing ---------------------------------------------------------------------------------

namespace {

// Accepts an entry that holds just a size. win_on_close uses it for kinds with a shared size key,
// where such an entry is enough.
int has_own_entry(Window *w)
{
    int x, ww, y, hh, state, in_frame, on_top;
    char key[BUF_NAME];
    buf_copy(key, winpos_key(w, nullptr, nullptr));
    return key[0] && winpos_load(nullptr, key, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection);
}

// Stricter than has_own_entry: an entry with both x and y at INT32_MIN holds a size alone and does
// not count as placed.
int has_placed_entry(Window *w)
{
    int x, ww, y, hh, state, in_frame, on_top;
    char key[BUF_NAME];
    buf_copy(key, winpos_key(w, nullptr, nullptr));
    return key[0] && winpos_load(nullptr, key, &x, &ww, &y, &hh, &state, &in_frame, &on_top, w->connection) &&
           !(x == INT32_MIN && y == INT32_MIN);
}

void save_size_only(Window *w, const char *key, int in_frame)
{
    winpos_save(w->hwnd, key, in_frame, 2);
}

}  // namespace

// Fires CLOSE in two passes, with 1 and then with 0 as the pass argument. Scripts can end the
// window or its chat in either pass, so both are checked after each one. A result of 0 tells that
// something is gone or that there was nothing to fire for.
int win_fire_close_event(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || !conn_is_valid(w->connection))
        return 0;
    DccChatSession *chat = dcc_chat_find_by_window(window);
    int halted = 0;
    EventExtra extra;
    memset(&extra, 0, sizeof(extra));
    extra.dcc = chat;
    event_fire(w->connection, w, nullptr, "CLOSE", EVENT_CLOSE, 1, &halted, &extra);
    if (!win_is_live_record(w) || (chat && !dcc_chat_is_valid(chat)))
        return 0;
    memset(&extra, 0, sizeof(extra));
    extra.dcc = chat;
    event_fire(w->connection, w, nullptr, "CLOSE", EVENT_CLOSE, 0, &halted, &extra);
    return win_is_live_record(w) && (!chat || dcc_chat_is_valid(chat));
}

// Returns 1 when the closing is done and the window may go, and 0 when it is refused or already
// under way. It saves the size if needed, fires the event, detaches the window from its connection
// or transfer, picks the next active window and frees the record.
int win_on_close(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 1;
    // The value 2 marks a close in progress. A script run by the CLOSE event may close the same
    // window again, and that inner call stops here.
    if (w->closeState == 2)
        return 0;
    // Read before the mark is set: a nonzero state on entry means the close is to run without the
    // CLOSE event, and for a channel without sending PART.
    const int quiet = w->closeState != 0;
    w->closeState = 2;
    const int exiting = app_exit_mode != EXIT_RUNNING;
    // Kept in locals because the record may be freed by a script before the last steps use them.
    ServerConnection *conn = w->connection;
    const int kind = w->kind;

    switch (kind) {
    case WIN_KIND_STATUS: {
        // The last status window cannot be closed while the program runs. The state goes back to 0
        // so that a later attempt is not taken for one in progress.
        int others = 0;
        for (Window *o = win_list; o; o = o->next)
            if (o != w && o->kind == WIN_KIND_STATUS)
                ++others;
        if (!exiting && !others) {
            sound_error_beep(0);
            w->closeState = 0;
            return 0;
        }
        // The size is saved under the shared key while the window still exists, and only if the
        // window has no entry of its own to remember it.
        if (!has_own_entry(w))
            save_size_only(w, "wstatus", win_kind_in_frame(kind, 0));
        if (conn_is_valid(conn)) {
            // Marked before the disconnect, so code that runs during it can see that the window is
            // going.
            conn->status_closing = 1;
            if (conn->connected || conn_is_connecting(conn))
                conn_disconnect("", 7, conn);
            if (!quiet)
                win_fire_close_event(window);
            if (win_is_live_record(w) && conn_is_valid(conn))
                conn->status_window = nullptr;
        }
        break;
    }
    case WIN_KIND_CHANNEL:
        if (!has_own_entry(w))
            save_size_only(w, "wchannel", win_kind_in_frame(kind, 0));
        // The user's part is first dispatched locally in the form of a server line, such as
        // ":nick!user@host PART #chan", while the window still exists, and then sent to the
        // server. It is left out when the program exits, when a part is already pending or when
        // the connection is not registered.
        if (!exiting && !quiet && w->channelState != 2 && !w->partPending && conn_is_valid(conn) && conn->connected &&
            (conn->registration & 1)) {
            char line[BUF_LINE];
            snprintf(line, sizeof(line), ":%s!%s PART %s", conn_nick(conn), conn->own_user_host, w->name);
            irc_dispatch_line(line, conn);
            // Dispatching the line can run scripts, so the record and the connection are checked
            // again before anything is sent.
            if (win_is_live_record(w) && conn_is_valid(conn)) {
                snprintf(line, sizeof(line), "PART %s\n", w->name);
                irc_send_line(line, 0, conn);
            }
        }
        if (win_is_live_record(w) && conn_is_valid(conn)) {
            // An open channel dialog for this channel is cancelled, because the channel it shows
            // is going away.
            if (conn->chandlg_hwnd && !strcasecmp(conn->chandlg_channel, w->name)) {
                SendMessageA(conn->chandlg_hwnd, WM_COMMAND, IDCANCEL, 0);
                conn->chandlg_hwnd = nullptr;
                buf_clear(conn->chandlg_channel);
            }
            char scratch[BUF_LINE];
            ial_prune_window_nicks(w, scratch);
        }
        break;
    case WIN_KIND_QUERY:
        if (w->subtype == 1 || w->subtype == 2) {
            if (!has_own_entry(w))
                save_size_only(w, "wquery", win_kind_in_frame(kind, w->subtype));
            if (w->subtype == 1 && !quiet)
                win_fire_close_event(window);
            if (w->subtype == 2 && conn_is_valid(conn) && conn->message_window == window)
                conn->message_window = nullptr;
        } else {
            if (!has_own_entry(w))
                save_size_only(w, w->subtype == 3 ? "wchat" : "wserv", win_kind_in_frame(kind, w->subtype));
            DccChatSession *chat = dcc_chat_find_by_window(window);
            if (chat) {
                // The event is fired for a chat in state 3 only. A script may end the chat
                // meanwhile, so it is checked again before it is closed.
                if (!quiet && chat->state == 3)
                    win_fire_close_event(window);
                if (dcc_chat_is_valid(chat))
                    dcc_chat_close(chat, 0);
            }
        }
        break;
    case WIN_KIND_DCC:
        if (!has_placed_entry(w))
            save_size_only(w, nullptr, win_kind_in_frame(kind, w->subtype));
        // Subtype 1 is a send and the others are gets. The transfer is found through the window's
        // handle, so this has to happen while the handle is still registered with it.
        if (w->subtype == 1) {
            if (DccSend *s = dcc_send_find_by_window(window))
                dcc_send_close(s, 0);
        } else if (DccGet *g = dcc_get_find_by_window(window)) {
            dcc_get_close(g, 0);
        }
        break;
    case WIN_KIND_CHANLIST:
        // While a channel list is arriving its window stays open, unless the program is exiting.
        // As with the last status window, the state goes back to 0.
        if (!exiting && conn_is_valid(conn) && conn->chanlist_state) {
            sound_error_beep(0);
            w->closeState = 0;
            return 0;
        }
        if (!has_placed_entry(w))
            save_size_only(w, nullptr, win_kind_in_frame(kind, 0));
        if (conn_is_valid(conn) && conn->chanlist_window == window)
            conn->chanlist_window = nullptr;
        chanlist_forget_window(w->id);
        break;
    case WIN_KIND_FINGER:
    case WIN_KIND_URLS:
    case WIN_KIND_NOTIFY:
    case WIN_KIND_LINKS:
        if (!has_placed_entry(w))
            save_size_only(w, nullptr, win_kind_in_frame(kind, 0));
        // The shared handles are cleared only if they still name this window, so a newer window of
        // the same kind is left alone.
        if (kind == WIN_KIND_FINGER) {
            finger_close("");
            if (win_finger_hwnd == window)
                win_finger_hwnd = nullptr;
        } else if (kind == WIN_KIND_URLS && win_urls_hwnd == window) {
            win_urls_hwnd = nullptr;
        } else if (kind == WIN_KIND_NOTIFY && win_notify_hwnd == window) {
            win_notify_hwnd = nullptr;
        } else if (kind == WIN_KIND_LINKS && conn_is_valid(conn) && conn->links_window == window) {
            conn->links_window = nullptr;
        }
        break;
    case WIN_KIND_CUSTOM:
        if (!quiet)
            win_fire_close_event(window);
        // Debug output sent to this window is switched off, as its target disappears.
        if (win_is_live_record(w) && conn_is_valid(conn) && conn->debug_target[0] == '@' &&
            !strcasecmp(conn->debug_target, w->name)) {
            buf_clear(conn->debug_target);
            conn->debug_colour = 0;
        }
        break;
    default:
        break;
    }

    // The active window moves on to the connection's status window, another status window,
    // or the head of the list.
    if (win_active == window) {
        HWND next = nullptr;
        if (conn_is_valid(conn) && conn->status_window && conn->status_window != window && win_find_by_hwnd(conn->status_window))
            next = conn->status_window;
        for (Window *o = win_list; !next && o; o = o->next)
            if (o->kind == WIN_KIND_STATUS && o->hwnd != window)
                next = o->hwnd;
        // If no other window qualifies, next stays null and no window is active afterwards.
        if (!next && win_list && win_list->hwnd != window)
            next = win_list->hwnd;
        win_active = next;
    }
    // Scripts may have freed the record already. The drop target is released first, because that
    // needs the record.
    if (win_is_live_record(w)) {
        dragdrop_attach(w, 0);
        win_free_record(w);
    }
    // The connection goes after the record, which still referred to it until then.
    if (kind == WIN_KIND_STATUS && conn_is_valid(conn))
        conn_destroy(conn);
    win_list = window_list_sort(win_list);
    switchbar_redraw(nullptr);
    // The counter follows the messages actually posted, so it is raised only when PostMessageA
    // succeeds.
    if (create_bars_shown() && app_frame_hwnd)
        if (PostMessageA(app_frame_hwnd, MSG_BAR_REFRESH, 0, 0))
            bar_refresh_counter++;
    return 1;
}

// ---- Between frame and desktop -----------------------------------------------------------------

namespace {

// The shell's own handle holders and the connections' replacer.
void register_own_holders()
{
    // Has to run before win_holders_replace, or these handles would keep naming the destroyed
    // window after a move.
    win_holder_add_slot(&win_finger_hwnd);
    win_holder_add_slot(&win_urls_hwnd);
    win_holder_add_slot(&win_notify_hwnd);
    win_holder_add_replacer(conn_replace_window_handle);
}

}  // namespace

// Moves a window by creating a second one on the other side and putting it into the old record, so
// that text, settings and pointers to the record survive. target is 1 for the frame, 0 for the
// desktop and -1 for the other side. Returns the new handle, the old one if nothing moved, or null
// if the record was lost on the way.
HWND win_set_desktop(HWND window, int target)
{
    register_own_holders();
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return window;
    const int in_frame = win_is_mdi_child(window);
    if (target == -1)
        target = in_frame ? 0 : 1;
    if (target == in_frame)
        return window;
    if (settings_compact_mode && target == 1)
        return window;

    // From here on win_create works in re-creation mode. Each way out below has to go through
    // put_back, or later windows would be created with this one's place.
    win_recreate_target = target;
    dragdrop_attach(w, 0);
    WINDOWPLACEMENT wp;
    wp.length = sizeof(wp);
    // The placement gives the restored rectangle even if the window is minimised or maximised,
    // where GetWindowRect would give the current one. Windows requires length to be set first.
    GetWindowPlacement(window, &wp);
    RECT r = wp.rcNormalPosition;
    if (in_frame) {
        // MDI-client coordinates to the screen.
        MapWindowPoints(app_mdi_client_hwnd, nullptr, (POINT *)&r, 2);
    } else {
        // A desktop window's placement is relative to its monitor's work area.
        RECT work, monitor;
        POINT pt = {r.left, r.top};
        monitor_get_rects(window, &pt, &work, &monitor);
        // Tool windows are the exception: Windows keeps their placement in screen coordinates, so
        // the style is passed along.
        win_placement_to_screen(&r, (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0, work, monitor);
        MapWindowPoints(nullptr, app_mdi_client_hwnd, (POINT *)&r, 2);
    }
    recreate_place.x = r.left;
    recreate_place.y = r.top;
    recreate_place.w = r.right - r.left;
    recreate_place.h = r.bottom - r.top;
    // A hidden window counts as minimised too, since win_show_created may hide a minimised desktop
    // window.
    recreate_place.minimised = IsIconic(window) || !IsWindowVisible(window);
    // Cleared so that the style of a custom window moved earlier is not reused. win_create_custom
    // sets it again when it has a style of its own.
    recreate_place.has_style = 0;

    // The typed text is kept now, because the edit boxes are replaced below and die with the old
    // window.
    EditKept edit_kept[2];
    HWND edits[2] = {w->editHwnd, w->edit2Hwnd};
    for (int i = 0; i < 2; ++i)
        edit_keep(edits[i], w->editRich, &edit_kept[i]);
    // With both options off the bars count as hidden during the creation, so the temporary window
    // does not go through win_minimize. put_back restores them.
    const int switchbar = option_get(OPT_SWITCHBAR_SHOWN), treebar = option_get(OPT_TREEBAR_SHOWN);
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 0);
    auto put_back = [&]() {
        option_set(OPT_SWITCHBAR_SHOWN, switchbar);
        option_set(OPT_TREEBAR_SHOWN, treebar);
        win_recreate_target = -1;
    };

    w->showOnCreate = settings_compact_mode ? 0 : 1;
    if (w->kind == WIN_KIND_CUSTOM) {
        // The original request is the basis, brought up to date with what has changed since.
        // Centring is off, as it would move the window away from the place it should keep.
        win_pending_request = w->request;
        win_pending_request.desktop = target == 0;
        win_pending_request.showOnCreate = 1;
        win_pending_request.barFlags = w->barFlags;
        win_pending_request.centre = 0;
        win_pending_request.minimised = recreate_place.minimised;
        win_pending_request.maximised = !recreate_place.minimised && IsZoomed(window);
        // The stops the window has now, not those it was created with.
        memcpy(win_pending_request.tabStops, w->tabStops, sizeof(w->tabStops));
        win_pending_request.tabsGiven = w->tabsGiven;
    }
    char name[BUF_NAME];
    // A copy is passed on, so the argument does not point into a record that a script could free
    // during the creation.
    buf_copy(name, w->name);
    HWND fresh = win_create(name, w->kind, w->subtype, 0, w->connection, nullptr);
    Window *n = win_find_by_hwnd(fresh);
    // If no new window came about, the old one stays as it was and its handle is returned,
    // provided its record survived.
    if (!fresh || !n || !win_is_live_record(w)) {
        put_back();
        return win_is_live_record(w) ? w->hwnd : nullptr;
    }

    // The new window goes into the old record; the temporary record goes.
    HWND old_handle = w->hwnd;
    // Kept before the record takes the new controls: the rows are copied from this list box
    // further down.
    HWND old_list = w->listHwnd;
    const int had_pane_subclass = w->paneProc != nullptr;
    win_set_hwnd(w, fresh);
    // The font changes owner. The old one is deleted, and the temporary record's pointer is
    // cleared so that the font is not freed along with it.
    if (w->font)
        DeleteObject(w->font);
    w->font = n->font;
    n->font = nullptr;
    buf_copy(w->fontName, n->fontName);
    w->fontSize = n->fontSize;
    w->fontWeight = n->fontWeight;
    w->charWidth = n->charWidth;
    w->lineHeight = n->lineHeight;
    w->spacingOption = n->spacingOption;
    HWND *old_controls[4] = {&w->listHwnd, &w->edit2Hwnd, &w->editHwnd, &w->paneHwnd};
    WNDPROC *old_procs[4] = {&w->listProc, &w->edit2Proc, &w->editProc, &w->paneProc};
    // The old controls get their original procedures back while the record still holds them. After
    // the next lines it holds those of the new controls, which must not be applied to the old
    // ones.
    for (int i = 0; i < 4; ++i)
        if (*old_controls[i] && *old_procs[i])
            SetWindowLongPtrA(*old_controls[i], GWLP_WNDPROC, (LONG_PTR)*old_procs[i]);
    w->paneHwnd = n->paneHwnd;
    w->scrollHwnd = n->scrollHwnd;
    w->editHwnd = n->editHwnd;
    w->edit2Hwnd = n->edit2Hwnd;
    w->listHwnd = n->listHwnd;
    w->paneProc = n->paneProc;
    w->editProc = n->editProc;
    w->edit2Proc = n->edit2Proc;
    w->listProc = n->listProc;
    w->editSpare = n->editSpare;
    w->editBorder = n->editBorder;
    w->editRich = n->editRich;
    w->editMultiline = n->editMultiline;
    // It could still name a control of the old window.
    w->lastFocus = nullptr;
    // The kept record owns these controls now, so the temporary record must not name them when it
    // is freed.
    n->paneHwnd = n->scrollHwnd = n->editHwnd = n->edit2Hwnd = n->listHwnd = nullptr;
    n->paneProc = n->editProc = n->edit2Proc = n->listProc = nullptr;
    // The new window was registered as a drop target of the temporary record; the kept
    // record registers it again when it is shown.
    dragdrop_attach(n, 0);
    // With kind, handle, connection and log cleared, freeing the temporary record has no hold on
    // the window, connection or log that the kept record goes on using.
    n->kind = -1;
    win_set_hwnd(n, nullptr);
    n->connection = nullptr;
    n->logOn = 0;
    win_free_record(n);
    // The rows live in the old window's list box, which dies with it.
    if (old_list && w->listHwnd)
        listbox_copy_items(w, old_list);
    // If the old pane was subclassed, the new one has to be as well. The procedure just replaced
    // is stored only if none is there yet, so an earlier one is not lost.
    if (had_pane_subclass && w->paneHwnd &&
        (WNDPROC)GetWindowLongPtrA(w->paneHwnd, GWLP_WNDPROC) != pane_subclass_proc) {
        WNDPROC previous = (WNDPROC)SetWindowLongPtrA(w->paneHwnd, GWLP_WNDPROC, (LONG_PTR)pane_subclass_proc);
        if (!w->paneProc)
            w->paneProc = previous;
    }
    win_update_state_icon(w);
    char title[BUF_NAME];
    // Taken from the old window, which still exists, because its title may have changed since it
    // was created.
    GetWindowTextA(old_handle, title, sizeof(title));
    SetWindowTextA(fresh, title);

    const int k = w->kind;
    // For these kinds the move also becomes the default for the next window. Moving a channel, a
    // query, a chat, a DCC window or a custom window affects that window alone.
    if (k == WIN_KIND_STATUS || (k == WIN_KIND_QUERY && w->subtype == 2) || k == WIN_KIND_CHANLIST ||
        k == WIN_KIND_FINGER || k == WIN_KIND_URLS || k == WIN_KIND_NOTIFY || k == WIN_KIND_LINKS)
        win_kind_set_in_frame(k, w->subtype, target);
    if (k == WIN_KIND_DCC) {
        char text[BUF_LINE];
        // This control's text lives in the window and not in the record, so it is carried over
        // before the old window is destroyed.
        GetDlgItemTextA(old_handle, 118, text, sizeof(text));
        SetDlgItemTextA(fresh, 118, text);
    }
    // Every holder of the old handle follows: connections, dialogs, DCC, sockets, timers.
    win_holders_replace(old_handle, fresh);

    // The old window goes without its close handling: its record lives on.
    Window *keep = w;
    keep->closeState = 0;
    HWND dying = old_handle;
    if (win_is_mdi_child(dying))
        SendMessageA(app_mdi_client_hwnd, WM_MDIDESTROY, (WPARAM)dying, 0);
    else
        DestroyWindow(dying);
    // Destroying the window sends messages, so the record is checked again before it is used.
    if (!win_is_live_record(keep)) {
        put_back();
        return nullptr;
    }
    win_create_editbox(keep, 2);
    if (keep->kind == WIN_KIND_DCC) {
        // The transfer is looked up by the new handle, which works only after win_holders_replace
        // has run.
        if (keep->subtype == 1) {
            if (DccSend *s = dcc_send_find_by_window(fresh))
                dcc_window_send_buttons(s);
        } else if (DccGet *g = dcc_get_find_by_window(fresh)) {
            dcc_window_get_buttons(g);
        }
    }
    for (int i = 0; i < 2; ++i) {
        HWND e = i ? keep->edit2Hwnd : keep->editHwnd;
        // Boxes that were empty, or that the new window does not have, are skipped.
        if (e && !edit_kept[i].text.empty())
            edit_restore(e, keep->editRich, edit_kept[i]);
    }
    win_layout_children(fresh, WIN_LAYOUT_AGAIN);
    win_repaint(keep, 1);
    // Comes before the window is shown, so that win_show_created sees the real state of the bars
    // and treats this as an ordinary window.
    put_back();
    if (target == 1) {
        BringWindowToTop(app_frame_hwnd);
        SetForegroundWindow(app_frame_hwnd);
    }
    // With bit 2 alone the window is shown at normal size and activated if showOnCreate is set.
    // The flags left by the temporary window would otherwise apply.
    win_create_params.show_flags = 2;
    win_show_created(keep, 0);
    // The rows were copied from another list box, so the horizontal extent is worked out anew for
    // this one.
    if (keep->listExtent)
        listbox_update_extent(fresh, WIN_ID_LIST, 0);
    RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    switchbar_redraw(nullptr);
    return fresh;
}
