// The switchbar's decisions apart from drawing: which windows get buttons, their captions,
// blinking and colours, and where the buttons go.
#include "app/switchbar.h"

#include <cstring>

#include "core/options.h"
#include "core/text.h"
#include "irc/services.h"
#include "app/services.h"
#include "win/window.h"

HWND switchbar_hwnd = nullptr;
int bars_paint_deferred = 0;
int switchbar_blinking = 0;
void (*switchbar_redraw_observer)(Window *window);
void (*switchbar_blink_start_observer)();

// A value out of range becomes 0 and not the nearest limit: 9 stays 9, but 12 gives 0.
int switchbar_extra_rows_read(int value) { return value >= 0 && value <= 9 ? value : 0; }

// Gives the filled pixels of a progress bar. With inner 100, 50 percent gives 50; 0.2 percent is
// raised to 1 so that a start is visible; a pressed button at 100 percent works out at 101 and is
// cut back to 100.
int switchbar_progress_width(int inner, int pressed, double percent)
{
    // Written as a negated comparison so that a NaN percentage also ends here and not in the
    // conversion to int.
    if (inner <= 0 || !(percent > 0))
        return 0;
    double width = (inner + (pressed ? 1 : 0)) * percent / 100.0;
    if (width < 1)
        width = 1;
    if (width > inner)
        width = inner;
    return (int)width;
}

// ---- Layout ---------------------------------------------------------------------------------

// The width a button would get with rows extra rows, before the 16-pixel floor.
static int switchbar_width_for(int usable, int n, int rows, int fixed)
{
    // Buttons per row, rounded up: 10 buttons with 2 extra rows give 12 / 3 = 4. The floor of 1
    // prevents a division by zero when there are no buttons.
    int k = rows <= 0 ? n : (n + rows) / (rows + 1);
    if (k < 1)
        k = 1;
    // Each button costs 7 pixels besides its width: 800 usable pixels and 10 buttons give 730 / 10
    // - 1 = 72. The result can be small or negative, and the row search relies on seeing that.
    int bw = (usable - 7 * k) / k - 1;
    if (fixed && bw > 115)
        bw = 115;
    return bw;
}

// Marks where a gap goes before a button and counts the gaps. Unbound buttons get one at the first
// of them and at each change of kind; bound ones only where the connection changes, so the first
// bound button has none. The two runs are tracked apart: an unbound button between two of the same
// connection does not split that connection's group. Items before from are left untouched.
static void switchbar_mark_separators(SwitchbarItem *items, int from, int count, int *separators)
{
    int have_unbound = 0, unbound_kind = 0, have_bound = 0;
    const void *bound_conn = nullptr;
    *separators = 0;
    for (int i = from; i < count; i++) {
        SwitchbarItem &it = items[i];
        it.separator = 0;
        if (it.unbound) {
            if (!have_unbound || it.kind != unbound_kind)
                it.separator = 1;
            have_unbound = 1;
            unbound_kind = it.kind;
        } else {
            if (have_bound && it.connection != bound_conn)
                it.separator = 1;
            have_bound = 1;
            bound_conn = it.connection;
        }
        *separators += it.separator;
    }
}

static void switchbar_layout_across(const SwitchbarLayoutInput &in, SwitchbarItem *items, int count,
                                    SwitchbarLayoutResult &out)
{
    int separators;
    switchbar_mark_separators(items, 0, count, &separators);
    int m = in.locked ? 0 : 8;
    int usable = in.client_width - 10 - 10 * separators;
    int rows = out.extra_rows;
    int bw = switchbar_width_for(usable, count, rows, in.fixed_size);
    if (in.auto_rows && count > 0) {
        // Below 58 pixels rows are added until the buttons are wide enough. With 400 usable pixels
        // and 10 buttons the width is 32; one extra row leaves 5 per row and gives 72, which ends
        // the search. A row that does not change the width is taken back.
        if (bw < 58) {
            // Widths below the floor still tell whether a row helps: compared unclamped, rows
            // keep coming while they fit more buttons.
            while (bw < 58 && rows < 9) {
                int before = bw;
                rows++;
                bw = switchbar_width_for(usable, count, rows, in.fixed_size);
                if (bw == before) {
                    rows--;
                    break;
                }
            }
        } else {
            // Rows are dropped only while the buttons would still be at least 58 wide with one row
            // fewer.
            while (rows > 0) {
                int fewer = switchbar_width_for(usable, count, rows - 1, in.fixed_size);
                if (fewer < 58)
                    break;
                rows--;
                bw = fewer;
            }
        }
    }
    // The floor comes after the search, so the buttons may need more room than was reckoned; the
    // placement below then wraps by real positions and can use more rows than extra_rows says.
    if (bw < 16)
        bw = 16;
    out.extra_rows = rows;
    out.button_width = bw;
    int top = in.side == 0 ? 4 : 2;
    int bottom = in.side == 0 ? in.row_height - 4 : in.row_height - 6;
    int x = m + 1, row = 0, in_row = 0, order = 0;
    for (int i = 0; i < count; i++) {
        SwitchbarItem &it = items[i];
        if (it.separator)
            x += 9;
        // A button too wide for the bar still takes its place when it is first in a row; without
        // the in_row test it would leave an empty row before it. A separator's gap is repeated at
        // the start of the new row.
        if (x + bw + 4 >= in.client_width - 2 && in_row > 0) {
            row++;
            x = m + 1 + (it.separator ? 9 : 0);
            in_row = 0;
        }
        int shift = row * (in.row_height - 2);
        // Rows from the eleventh on are placed below the client area, out of sight: row 10 is
        // shifted by client_height + row_height.
        if (row >= 10)
            shift = in.client_height + in.row_height * (row - 9);
        it.rect.left = x;
        it.rect.right = x + bw + 4;
        it.rect.top = top + shift;
        it.rect.bottom = bottom + shift;
        it.order = ++order;
        in_row++;
        x = it.rect.right + 4;
    }
}

// One pass along a vertical bar from the offset; the slot count.
static int switchbar_place_along(const SwitchbarLayoutInput &in, SwitchbarItem *items, int count, int offset,
                                 int *pitch)
{
    // A bar that has no width yet is laid out as if it were 115 pixels wide.
    int cw = in.client_width <= 0 ? 115 : in.client_width;
    int m = in.locked ? 0 : 5;
    int left, right;
    if (in.side == 2) {
        left = in.treebar_same_side ? 0 : (in.themed && !in.toolbar_same_side ? 4 : 1);
        right = cw - 5;
    } else {
        left = 4;
        right = in.treebar_same_side ? cw - 1 : (in.themed && !in.toolbar_same_side ? cw - 5 : cw - 2);
    }
    int separators;
    switchbar_mark_separators(items, offset, count, &separators);
    // Only the buttons from the offset on share the height, and the separators are counted from
    // there too.
    int n = count - offset;
    int usable = in.client_height - 7 - 10 * separators;
    int p;
    if (in.fixed_size) {
        p = in.row_height - 3;
    } else {
        // Buttons stretch to fill the bar but do not shrink below the fixed pitch. With 400 usable
        // pixels, 4 buttons and a row height of 24, the share is 101 and the pitch 99; with 40
        // buttons the share is 11, so the floor of 23 applies and the pitch is 21.
        int share = n > 0 ? usable / n + 1 : usable + 1;
        p = (share > in.row_height - 1 ? share : in.row_height - 1) - 2;
    }
    // The slot loop at the end moves on by p - 1, so this floor is also what makes it finish.
    if (p < 4)
        p = 4;
    *pitch = p;
    // Buttons scrolled past are parked above the bar as empty rectangles, with order 0; shown ones
    // are numbered from 1.
    for (int i = 0; i < offset && i < count; i++) {
        items[i].order = 0;
        items[i].separator = 0;
        items[i].rect = {0, -p, 0, -p};
    }
    int y = m + 4, slots = 0, order = 0;
    for (int i = offset; i < count; i++) {
        SwitchbarItem &it = items[i];
        if (it.separator)
            y += 8;
        if (y >= in.client_height) {
            it.rect = {left, in.client_height + 1, left, in.client_height + 1};
        } else {
            it.rect = {left, y, right, y + p - 4};
            // A button cut off by the bottom edge keeps its rectangle but is no slot, so slots
            // counts only whole buttons.
            if (it.rect.bottom + 2 <= in.client_height)
                slots++;
        }
        it.order = ++order;
        y += p;
    }
    // Room left after the last button counts as further slots. The caller needs this to see that
    // the offset is larger than necessary.
    while (y + p - 5 + 2 <= in.client_height) {
        slots++;
        y += p - 1;
    }
    return slots;
}

static void switchbar_layout_along(const SwitchbarLayoutInput &in, SwitchbarItem *items, int count,
                                   SwitchbarLayoutResult &out)
{
    int offset = in.offset < 0 ? 0 : in.offset;
    int pitch = 0;
    int slots = switchbar_place_along(in, items, count, offset > count ? count : offset, &pitch);
    int corrected = offset;
    // Pulls the offset back when there is room past the last button: 10 buttons, offset 8 and 4
    // slots leave 2 slots empty, so the offset becomes 6. The buttons are then placed again, as
    // the pitch depends on how many are shown.
    if (offset + slots > count)
        corrected = count - slots > 0 ? count - slots : 0;
    else if (offset >= count)
        corrected = count - 1 > 0 ? count - 1 : 0;
    if (corrected != offset) {
        offset = corrected;
        slots = switchbar_place_along(in, items, count, offset, &pitch);
    }
    // Stretched buttons with nothing hidden below mean there is height to spare, so earlier
    // buttons are brought back one at a time, with a new placement after each. The offset is at
    // most count here, so count + 1 passes are enough to reach 0 and set the down arrow for the
    // final placement.
    for (int guard = 0; guard < count + 1; guard++) {
        out.down_arrow = slots > 0 && offset + slots < count;
        int stretched = !in.fixed_size && pitch > in.row_height - 1;
        if (!out.down_arrow && slots > 0 && stretched && offset > 0) {
            offset--;
            slots = switchbar_place_along(in, items, count, offset, &pitch);
            continue;
        }
        break;
    }
    // A bar too short for one whole button has no slots and shows neither arrow.
    out.up_arrow = offset > 0 && slots > 0;
    out.offset = offset;
    out.slots = slots;
    out.button_width = 0;
}

void switchbar_layout_compute(const SwitchbarLayoutInput &in, SwitchbarItem *items, int count,
                              SwitchbarLayoutResult &out)
{
    std::memset(&out, 0, sizeof out);
    int start = switchbar_extra_rows_read(in.extra_rows);
    out.extra_rows = start;
    // The layout across the bar does not touch the offset, so the caller gets its own value back
    // there.
    out.offset = in.offset;
    if (in.side == 2 || in.side == 3)
        switchbar_layout_along(in, items, count, out);
    else
        switchbar_layout_across(in, items, count, out);
    // Only the number of rows counts as a change. The vertical layout leaves it alone, so changed
    // stays 0 for sides 2 and 3.
    out.changed = out.extra_rows != start;
}

// ---- Windows and their buttons ---------------------------------------------------------------

Window *switchbar_status_of(Window *window)
{
    if (!window)
        return nullptr;
    if (window->kind == WIN_KIND_STATUS)
        return window;
    return window->connection ? win_find_by_kind(WIN_KIND_STATUS, window->connection) : nullptr;
}

int switchbar_is_folded(Window *status) { return status && status->kind == WIN_KIND_STATUS && !status->barGroupOpen; }

int switchbar_has_button(Window *window)
{
    if (!window || !(window->barFlags & 1))
        return 0;
    if (window->kind == WIN_KIND_DCC && !option_get(OPT_DCC_WINDOW_BUTTONS))
        return 0;
    // The option first: asking the window system whether a window is an MDI child, for every
    // window on every layout, took a millisecond of each open with 500 windows.
    if (window->hwnd && !option_get(OPT_DESKTOP_SWITCHBAR_BUTTONS) && !win_is_mdi_child(window->hwnd))
        return 0;
    // From here on the window's group decides. Without a status window, a window has a button only
    // if it does not depend on one: it is unbound, orphaned, follows the active connection or has
    // no connection.
    Window *status = switchbar_status_of(window);
    if (!status)
        return window->unbound || window->orphaned || window->followsActive || !window->connection;
    if (status == window || status->barGroupOpen || window->orphaned || window->unbound || window->followsActive)
        return 1;
    // The group is closed, which hides its members' buttons except for these three kinds.
    return window->kind == WIN_KIND_FINGER || window->kind == WIN_KIND_URLS || window->kind == WIN_KIND_NOTIFY;
}

// The caption sits in one static buffer, so the next call overwrites it and a caller that needs
// two captions must copy the first. The result is null for a record that is no longer live.
const char *switchbar_button_text(Window *window)
{
    // Copied without clearing the rest of the buffer: every layout and redraw asks for the
    // caption of every window.
    static char caption[BUF_LINE];
    if (!window || !win_is_live_record(window))
        return nullptr;
    // Keeps the previous window's caption from showing through if a branch writes nothing.
    caption[0] = 0;
    switch (window->kind) {
    case WIN_KIND_STATUS:
        irc_window_network_name(window, caption, 1);
        break;
    case WIN_KIND_QUERY:
        if (window->subtype == 2) {
            buf_copy_text(caption, "Messages");
        } else if (window->subtype == 3 || window->subtype == 4) {
            // These subtypes show what follows the first blank of the name: "Chat bob" gives
            // "bob". A name without a blank is shown whole.
            const char *blank = std::strchr(window->name, ' ');
            buf_copy_text(caption, blank ? blank + 1 : window->name);
        } else {
            buf_copy_text(caption, window->name);
        }
        break;
    case WIN_KIND_CHANLIST:
        buf_copy_text(caption, "Channels List");
        break;
    case WIN_KIND_FINGER:
        buf_copy_text(caption, "Finger");
        break;
    case WIN_KIND_URLS:
        buf_copy_text(caption, "Urls List");
        break;
    case WIN_KIND_NOTIFY:
        buf_copy_text(caption, "Notify List");
        break;
    case WIN_KIND_LINKS:
        buf_copy_text(caption, "Links List");
        break;
    case WIN_KIND_CUSTOM:
        // Drops the first character whatever it is, so "@tool" shows as "tool". The test for an
        // empty name keeps the pointer from passing the terminator.
        buf_copy_text(caption, window->hideAtSign && window->name[0] ? window->name + 1 : window->name);
        break;
    default:
        buf_copy_text(caption, window->name);
        break;
    }
    return caption;
}

static int switchbar_flashing(Window *window)
{
    for (FlashEntry *e = flash_list; e; e = e->next)
        if (e->window == window->hwnd)
            return 1;
    return 0;
}

// Channels and queries of subtype 2 blink only at activity 2, and subtype 4 not at all. Other
// queries blink at activity 1 or 2, or while they have an entry in flash_list; the remaining kinds
// do not blink.
int switchbar_blink_wanted(Window *window)
{
    if (!window || !option_get(OPT_SWITCHBAR_BLINK))
        return 0;
    if (window->kind == WIN_KIND_CHANNEL)
        return window->activity == 2;
    if (window->kind != WIN_KIND_QUERY || window->subtype == 4)
        return 0;
    if (window->subtype == 2)
        return window->activity == 2;
    return window->activity == 1 || window->activity == 2 || switchbar_flashing(window);
}

// The activity numbers are not in order of importance: 2 is strongest, then 1, then 3, then 0.
// Comparing them directly would let 3 win over 2.
static int switchbar_activity_strength(int activity)
{
    return activity == 2 ? 3 : activity == 1 ? 2 : activity == 3 ? 1 : 0;
}

// A folded status button also speaks for the windows of its connection that have no button. With
// the status at 0 and hidden members at 3 and 1, the result is 1. Members that still have a button
// are passed over, since they show their own activity.
int switchbar_shown_activity(Window *window)
{
    if (!window)
        return 0;
    if (!switchbar_is_folded(window))
        return window->activity;
    int best = window->activity;
    for (Window *w = win_list; w; w = w->next) {
        if (w == window || w->connection != window->connection || switchbar_has_button(w))
            continue;
        if (switchbar_activity_strength(w->activity) > switchbar_activity_strength(best))
            best = w->activity;
    }
    return best;
}

int switchbar_activity_colour(int activity)
{
    OptionKey key;
    if (activity == 1)
        key = OPT_ATTENTION_COLOUR_MESSAGE;
    else if (activity == 2)
        key = OPT_ATTENTION_COLOUR_HIGHLIGHT;
    else if (activity == 3)
        key = OPT_ATTENTION_COLOUR_EVENT;
    else
        return -1;
    // The option holds 1 to 16 and the result is an index from 0 to 15: 5 gives 4. Other values
    // give -1, the same answer as an activity without a colour.
    int value = option_get(key);
    return value >= 1 && value <= 16 ? value - 1 : -1;
}

// Fills out in the order of win_list and returns how many were stored. It stops at max without a
// sign that more exist, so a result equal to max may be incomplete. Unbound, orphaned and
// active-following windows are left out even when their connection matches.
int switchbar_group_members(Window *status, Window **out, int max)
{
    int n = 0;
    if (!status)
        return 0;
    for (Window *w = win_list; w && n < max; w = w->next)
        if (w != status && w->connection == status->connection && !w->unbound && !w->orphaned && !w->followsActive)
            out[n++] = w;
    return n;
}
