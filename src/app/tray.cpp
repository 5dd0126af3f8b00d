// The notification-area (tray) icon: the connection state with two activity lights, the
// attention icon while the frame flashes, hiding and restoring the frame, and its popup.
#include <cstdio>
#include <cstring>

#include "core/random.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "events/popups.h"
#include "events/services.h"
#include "irc/services.h"
#include "app/attention.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/winservices.h"

// Keeps one notification-area icon in step with the connection, the activity lights and the
// flashing of the frame. Changes go through tray_set_icon, which turns an operation number into a
// shell call; the normal picture is worked out from options, connection and lights, and an update
// equal to what the shell holds is dropped. Clicks arrive in tray_on_notify, which minimises or
// restores the frame or opens the popup menu. tray_shown and tray_attention decide what an
// operation does, and the busy flags keep a click or menu from starting inside another.
int tray_removal_pending = 0;
int tray_light_sent = 0;
int tray_light_received = 0;
int tray_animation = 0;
static int tray_shown;
static int tray_attention;
static int tray_popup_busy;
static int tray_click_busy;

int tray_icon_shown()
{
    return tray_shown;
}

void tray_tip_text(const char *caption, char *out)
{
    char tip[64];
    std::snprintf(tip, sizeof tip, "%s", caption ? caption : "");
    // A longer caption becomes 54 characters plus the dots, 57 in all, which fits the 64 bytes of
    // tip with its terminator.
    if (std::strlen(tip) > 54)
        std::strcpy(tip + 54, "...");
    buf_copy(out, BUF_NAME, tip);
}

// Frames 1 to 4 of the state strip stand for not registered and 5 to 8 for registered; within a
// group the light bits are the offset, 1 for sent and 2 for received. Registered with both lights
// on gives 5 + 3 = 8.
TrayIconChoice tray_icon_choice(int lights_option, int animation, int conn_state, int lights)
{
    if (!lights_option)
        return {TRAY_STRIP_STATE, 1};
    // The connecting strip goes before the lights; a counter outside 1 to 11 falls back to frame
    // 1.
    if (animation && conn_state == 1)
        return {TRAY_STRIP_CONNECTING, animation >= 1 && animation <= 11 ? animation : 1};
    int frame = conn_state == 2 ? 5 : 1;
    if ((lights & 3) == 1)
        frame += 1;
    else if ((lights & 3) == 2)
        frame += 2;
    else if ((lights & 3) == 3)
        frame += 3;
    return {TRAY_STRIP_STATE, frame};
}

// 0 no connection or not connected, 1 connecting or not yet registered, 2 registered.
static int tray_conn_state()
{
    ServerConnection *conn = conn_get_current();
    if (!conn)
        return 0;
    if (conn_is_connecting(conn))
        return 1;
    if (!conn_is_connected(conn))
        return 0;
    return conn->registration ? 2 : 1;
}

// The picture the normal icon would show now: the custom file's, else the strip frame.
struct TrayPicture {
    char file[BUF_PATH];   // empty: the strip
    int index;
    TrayIconChoice choice;
};

static TrayPicture tray_current_picture()
{
    TrayPicture p{};
    if (settings_tray_icon_file[0]) {
        buf_copy(p.file, settings_tray_icon_file);
        p.index = option_get(OPT_TRAY_ICON_INDEX);
    }
    // The strip frame is chosen even with a custom file, because tray_picture_icon falls back on
    // it when the file yields no icon.
    int state = tray_conn_state();
    int lights = (tray_light_sent ? 1 : 0) | (tray_light_received ? 2 : 0);
    p.choice = tray_icon_choice(option_get(OPT_TRAY_LIGHTS), tray_animation, state, lights);
    // The wrapped frame goes back into the counter, so 12 becomes 1 and the animation starts over.
    if (p.choice.strip == TRAY_STRIP_CONNECTING && tray_animation != p.choice.frame)
        tray_animation = p.choice.frame;
    return p;
}

static HICON tray_picture_icon(const TrayPicture &p)
{
    const AttentionSeam *seam = attention_seam();
    if (p.file[0]) {
        if (HICON icon = seam->file_icon(p.file, p.index))
            return icon;
    }
    if (HICON icon = seam->strip_icon(p.choice.strip, p.choice.frame))
        return icon;
    return seam->resource_icon(1);
}

HICON tray_current_icon()
{
    return tray_picture_icon(tray_current_picture());
}

// The tip: the frame's caption while it flashes, else the program name and title text.
static void tray_current_tip(char *out)
{
    HWND frame = app_frame_window();
    char caption[BUF_LINE] = "";
    if (frame && flash_find(frame))
        attention_seam()->get_text(frame, caption, sizeof caption);
    else
        mainwin_title_text(settings_app_title, caption);
    tray_tip_text(caption, out);
}

enum { NOTIFY_ADD = 0, NOTIFY_MODIFY = 1, NOTIFY_DELETE = 2 };
enum { NOTIFY_MESSAGE = 1, NOTIFY_ICON = 2, NOTIFY_TIP = 4 };

// The normal icon and tip the shell holds, so that showing the same again sends nothing:
// every received burst lights the lights, and each update makes the shell a new icon.
static bool tray_held_valid;
static TrayPicture tray_held_picture;
static char tray_held_tip[BUF_NAME];

static bool tray_picture_equal(const TrayPicture &a, const TrayPicture &b)
{
    return strcmp(a.file, b.file) == 0 && a.index == b.index && a.choice.strip == b.choice.strip &&
           a.choice.frame == b.choice.frame;
}

// Takes over the icon it is given and destroys it whether or not the call succeeds, so a caller
// must not use it afterwards.
static int tray_notify(int message, int flags, HICON icon)
{
    const AttentionSeam *seam = attention_seam();
    char tip[BUF_NAME] = "";
    if (flags & NOTIFY_TIP)
        tray_current_tip(tip);
    int ok = seam->notify_icon(message, flags, icon, tip);
    if (icon)
        seam->destroy_icon(icon);
    // Any other picture, or a call that failed, leaves the shell's icon unknown.
    tray_held_valid = false;
    return ok;
}

// Shows the normal icon with its tip (add or modify); a modify that would show what the shell
// already holds is not sent.
static int tray_notify_normal(int message, int flags)
{
    TrayPicture picture = tray_current_picture();
    char tip[BUF_NAME];
    tray_current_tip(tip);
    // Only a modify can be skipped; an add has to reach the shell even with an unchanged picture.
    if (message == NOTIFY_MODIFY && tray_held_valid && tray_picture_equal(picture, tray_held_picture) &&
        strcmp(tip, tray_held_tip) == 0)
        return 1;
    HICON icon = tray_picture_icon(picture);
    int ok = attention_seam()->notify_icon(message, flags, icon, tip);
    if (icon)
        attention_seam()->destroy_icon(icon);
    // After a failed call the next update is sent even if nothing has changed.
    tray_held_valid = ok != 0;
    tray_held_picture = picture;
    buf_copy(tray_held_tip, tip);
    return ok;
}

// Operation 1 adds the icon, 2 removes it unless the option keeps it, 3 shows the attention
// picture, 4 returns to the normal one, 5 refreshes the normal one, 6 removes the icon whatever
// the option says, 7 renews the tip and 8 the message setting. With no icon shown, 4 and 5 return
// 0, while 2, 3, 6 and 7 count as done.
int tray_set_icon(int op)
{
    if (attention_observer)
        attention_observer("tray_set_icon");
    HWND frame = app_frame_window();
    // Attention ends with the flash: once the frame no longer flashes, the flag is dropped before
    // an operation looks at it.
    if (!frame || !flash_find(frame))
        tray_attention = 0;
    switch (op) {
    case 1:
        if (tray_shown || tray_attention)
            return 1;
        if (!tray_notify_normal(NOTIFY_ADD, NOTIFY_MESSAGE | NOTIFY_ICON | NOTIFY_TIP))
            return 0;
        tray_shown = 1;
        return 1;
    case 2:
        if (!tray_shown || option_get(OPT_TRAY_ALWAYS))
            return 1;
        tray_notify(NOTIFY_DELETE, 0, nullptr);
        tray_shown = 0;
        return 1;
    case 3:
        if (!tray_shown)
            return 1;
        tray_attention = 1;
        return tray_notify(NOTIFY_MODIFY, NOTIFY_ICON | NOTIFY_TIP, attention_seam()->resource_icon(TRAY_ICON_ATTENTION));
    case 4:
        if (!tray_shown)
            return 0;
        tray_attention = 0;
        return tray_notify_normal(NOTIFY_MODIFY, NOTIFY_ICON | NOTIFY_TIP);
    case 5:
        if (!tray_shown)
            return 0;
        // A refresh must not replace the attention picture while the frame flashes; operation 4
        // does that.
        if (tray_attention)
            return 1;
        return tray_notify_normal(NOTIFY_MODIFY, NOTIFY_ICON | NOTIFY_TIP);
    case 6:
        if (!tray_shown)
            return 1;
        tray_notify(NOTIFY_DELETE, 0, nullptr);
        tray_shown = 0;
        return 1;
    case 7:
        if (!tray_shown)
            return 1;
        return tray_notify(NOTIFY_MODIFY, NOTIFY_TIP, nullptr);
    case 8: return tray_notify(NOTIFY_MODIFY, NOTIFY_MESSAGE, nullptr);
    default: return 0;
    }
}

void tray_indicate(int kind)
{
    const FrameSeam *frame = frame_seam();
    // Gives 300 to 449 ms: a draw of 0.5 makes 375, and the clamp below catches a draw of 1.
    int wait = 300 + (int)(rand_next_unit() * 150);
    if (wait > 449)
        wait = 449;
    // A light that is already on keeps its running timer, so further traffic does not extend it.
    if (kind == 1 && !tray_light_sent) {
        tray_light_sent = 1;
        frame->set_timer(TIMER_TRAY_SENT, (UINT)wait);
    } else if (kind == 2 && !tray_light_received) {
        tray_light_received = 1;
        frame->set_timer(TIMER_TRAY_RECEIVED, (UINT)wait);
    }
    if (option_get(OPT_TRAY_LIGHTS) && !tray_animation)
        tray_set_icon(5);
}

enum { TRAY_SW_HIDE = 0, TRAY_SW_RESTORE = 9, TRAY_SW_SHOW = 5, TRAY_SW_MINIMIZE = 6, TRAY_SW_SHOWMINNOACTIVE = 7 };

void tray_restore_frame(int delay)
{
    const AttentionSeam *seam = attention_seam();
    frame_seam()->kill_timer(TIMER_TRAY_RESTORE);
    tray_removal_pending = 0;
    if (tray_shown) {
        // With a delay the icon stays for now, and tray_removal_pending keeps tray_on_notify from
        // taking a click in that time as a wish to minimise.
        if (delay) {
            tray_removal_pending = (int)TIMER_TRAY_RESTORE;
            frame_seam()->set_timer(TIMER_TRAY_RESTORE, 100);
        } else {
            tray_set_icon(2);
        }
    }
    int state = seam->frame_state();
    // Bit 2 is answered by a plain show and bit 1 by a restore; a state of 3 gets both, the show
    // first.
    if (state & 2)
        seam->frame_show(TRAY_SW_SHOW);
    if (state & 1)
        seam->frame_show(TRAY_SW_RESTORE);
    // An open options dialog is not pushed behind by activating the frame.
    if (!options_dialog_hwnd)
        seam->frame_activate();
}

int tray_minimize()
{
    const AttentionSeam *seam = attention_seam();
    frame_seam()->kill_timer(TIMER_TRAY_RESTORE);
    tray_removal_pending = 0;
    // Key 0x11 is Ctrl: it asks for the lock, or brings an open lock window forward.
    if (seam->key_down(0x11)) {
        if (lock_window) {
            seam->bring_to_front(lock_window);
            return 1;
        }
        frame_seam()->send(MSG_LOCK_REQUEST, 0, 1);
        return lock_locked_value[0] ? 0 : 1;
    }
    int shift = seam->key_down(0x10) ? 1 : 0;
    // Shift (0x10) turns the option round for this one call: with the option on and Shift held, 1
    // != 1 gives 0 and the frame is not hidden.
    int wanted = (option_get(OPT_MINIMISE_TO_TRAY) ? 1 : 0) != shift;
    if (!wanted && !option_get(OPT_TRAY_ALWAYS))
        return 0;
    // The icon comes before hiding; if it cannot be added, the frame is left as it was, since a
    // hidden frame needs an icon to click.
    if (!tray_set_icon(1))
        return 0;
    seam->frame_show(TRAY_SW_MINIMIZE);
    if (wanted)
        seam->frame_show(TRAY_SW_HIDE);
    // Desktop windows do not vanish with the frame, so while the program is locked they are
    // minimised one by one.
    if (lock_locked_value[0])
        for (Window *w = win_list; w; w = w->next)
            if (w->hwnd && seam->desktop_shown(w->hwnd))
                seam->minimize_window(w->hwnd);
    return 1;
}

// Brings the icon and the frame into line with the present options. A frame state of 0 means that
// nothing has to be undone by showing or restoring.
void tray_sync()
{
    const AttentionSeam *seam = attention_seam();
    if (option_get(OPT_TRAY_ALWAYS)) {
        if (tray_shown)
            tray_set_icon(5);
        else
            tray_set_icon(1);
    }
    int state = seam->frame_state();
    if (option_get(OPT_MINIMISE_TO_TRAY)) {
        if (!state) {
            if (!tray_shown)
                return;
            tray_set_icon(2);
            tray_restore_frame(0);
            return;
        }
        // The frame is hidden only once the icon is there; otherwise it is just minimised and
        // stays within reach on the taskbar.
        if (tray_set_icon(1)) {
            if (!(state & 1))
                seam->frame_show(TRAY_SW_SHOWMINNOACTIVE);
            seam->frame_show(TRAY_SW_HIDE);
        } else {
            seam->frame_show(TRAY_SW_SHOWMINNOACTIVE);
        }
        return;
    }
    if (!tray_shown)
        return;
    if (!state) {
        tray_set_icon(2);
        return;
    }
    // Hiding is no longer wanted: the icon goes unless the option keeps it, and the frame returns
    // minimised, without being activated.
    tray_set_icon(2);
    seam->frame_show(TRAY_SW_SHOWMINNOACTIVE);
}

void tray_on_notify(LPARAM mouse_message)
{
    const AttentionSeam *seam = attention_seam();
    if (lock_window) {
        seam->bring_to_front(lock_window);
        return;
    }
    if (tray_click_busy)
        return;
    int single = option_get(OPT_TRAY_SINGLE_CLICK);
    // The low byte tells the mouse messages apart: WM_LBUTTONUP 0x202 gives 2, WM_LBUTTONDBLCLK
    // 0x203 gives 3 and WM_RBUTTONUP 0x205 gives 5.
    switch (mouse_message & 0xFF) {
    case 2:
        if (!single)
            return;
        break;
    case 3:
        if (single)
            return;
        break;
    case 5: tray_popup_menu(); return;
    default: return;
    }
    tray_click_busy = 1;
    int done = 0;
    // Only an open, uncovered frame with no removal pending is minimised; otherwise the click
    // brings it back.
    if (!tray_removal_pending && !seam->frame_state() && seam->frame_uncovered())
        done = tray_minimize();
    // While locked, the frame is restored only if the lock request returns nonzero.
    if (!done && (!lock_locked_value[0] || frame_seam()->send(MSG_LOCK_REQUEST, 0, 2)))
        tray_restore_frame(1);
    tray_click_busy = 0;
}

// One window item: its id as data (the window may close before the item is chosen),
// checked while it has activity.
static void tray_menu_window(HMENU menu, Window *w, const char *label, int *next_id)
{
    // Windows past the id range are left out of the menu, so their ids cannot run into others.
    if (*next_id >= TRAY_ITEM_LIMIT)
        return;
    popup_menu_ops->append_item(menu, (*next_id)++, label, w->activity ? POPUP_MF_CHECKED : 0, (uintptr_t)w->id);
}

int tray_popup_menu()
{
    if (tray_popup_busy)
        return 0;
    tray_popup_busy = 1;
    popup_destroy_current();
    PopupState &st = popup_state;
    // The builder leaves its menu as the current popup: it is taken out to become a submenu.
    int recent = popup_make_recent_servers(1);
    HMENU submenu = recent ? st.menu : nullptr;
    st.menu = popup_menu_ops->create();
    if (!st.menu) {
        // The submenu has no parent menu yet, so nothing else would destroy it.
        if (submenu)
            popup_menu_ops->destroy(submenu);
        tray_popup_busy = 0;
        return 0;
    }
    HMENU m = st.menu;
    const PopupMenuOps *ops = popup_menu_ops;
    char text[BUF_LINE];
    if (submenu)
        ops->append_submenu(m, submenu, res_string(5601, text), 0, 0);
    else
        ops->append_item(m, 2000, res_string(5602, text), 0, 0);
    ops->append_item(m, 2001, res_string(5603, text), conn_current_state() ? 0 : POPUP_MF_GRAYED, 0);
    ops->append_separator(m);
    ops->append_item(m, 2002, res_string(5604, text), 0, 0);
    ops->append_separator(m);
    ops->append_item(m, 2003, res_string(5605, text), 0, 0);
    ops->append_item(m, 2004, res_string(5606, text), 0, 0);
    ops->append_separator(m);
    ops->append_item(m, 2005, res_string(5607, text), 0, 0);
    ops->append_item(m, 2006, res_string(5608, text), 0, 0);
    ops->append_separator(m);
    ops->append_item(m, 2007, res_string(5609, text), 0, 0);
    ops->append_item(m, 2008, res_string(5610, text), 0, 0);
    ops->append_separator(m);
    int next_id = TRAY_ITEM_FIRST_WINDOW;
    // With this flag set only the status windows are listed, and channel and query names stay out
    // of the menu.
    int hide = (lock_flags & 0x100) != 0;
    for (ServerConnection *c = conn_list; c; c = c->next) {
        Window *status = c->status_window ? win_find_by_hwnd(c->status_window) : nullptr;
        if (!status)
            continue;
        char label[BUF_NAME];
        irc_window_network_name(status, label, 2);
        tray_menu_window(m, status, label, &next_id);
        if (!hide) {
            // Two passes over the window list put a connection's channels before its queries.
            for (int kind : {WIN_KIND_CHANNEL, WIN_KIND_QUERY})
                for (Window *w = win_list; w; w = w->next)
                    if (w->connection == c && w->kind == kind && (kind != WIN_KIND_QUERY || w->subtype == 1))
                        tray_menu_window(m, w, w->name, &next_id);
        }
        ops->append_separator(m);
    }
    ops->append_item(m, 2009, res_string(5611, text), 0, 0);
    st.conn = conn_get_current();
    st.target = app_frame_window();
    // Windows closes a popup menu on an outside click only when its owner is the foreground
    // window.
    attention_seam()->bring_to_front(app_frame_window());
    int shown = popup_show(app_frame_window(), 12, 0);
    tray_popup_busy = 0;
    return shown;
}
