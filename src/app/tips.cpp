// Tips: small notification popups that stack in a corner of the screen, count down and
// disappear by themselves. Records, creation with merging, layout, countdown, stacking and
// the mouse; the windows themselves are app/attention_win.cpp's.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/options.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/attention.h"
#include "app/services.h"
#include "win/window.h"

// Keeps every tip in one linked list, oldest first, whose order gives both a tip's number and its
// place in the stack. tip_create fills a record, lays it out, then either merges it into the tip
// just before it or gives it a window. Each timer call takes time off one tip, and the call for
// the head of the list also runs tips_arrange, which moves, shows, hides and finally frees tips.
// tip_free is the one way out of the list, so a TipRecord pointer is stale after any call that may
// close tips. Window work goes through the table from attention_seam().
TipRecord *tip_list = nullptr;

// ---- Decisions -------------------------------------------------------------------------------

int tip_duration(int delay, int text_length)
{
    // Without a positive delay the base is 10 seconds, and each full 50 characters add one: delay
    // 0 with 120 characters gives 10 + 2 = 12. The sum is then held between 3 and 60.
    int seconds = (delay > 0 ? delay : 10) + text_length / 50;
    if (seconds < 3)
        seconds = 3;
    if (seconds > 60)
        seconds = 60;
    return seconds;
}

// Milliseconds taken off per timer call: 100 for the first tip, then 50, 33, and 25 from the
// fourth on, so tips further down the list last longer and speed up as older ones close.
int tip_tick_amount(int number)
{
    int divisor = number < 1 ? 1 : number > 4 ? 4 : number;
    int amount = 100 / divisor;
    return amount < 1 ? 1 : amount;
}

// A cut tip takes no more text, since its layout already lacks lines, and a closing one is on its
// way out. The length test leaves out the four joining bytes, which tip_merge_text counts itself.
int tip_can_merge(const TipRecord *p, const TipRecord *n)
{
    // Names too: script tips of two names stay two tips that $tip can find by name.
    return p && n && !p->cut && !p->closing && p->kind == n->kind && p->connection_id == n->connection_id &&
           p->window_id == n->window_id && p->window_hwnd == n->window_hwnd && strcasecmp(p->name, n->name) == 0 && strcasecmp(p->title, n->title) == 0 &&
           strcasecmp(p->subtitle, n->subtitle) == 0 && strcasecmp(p->command, n->command) == 0 &&
           std::strlen(p->text) + std::strlen(n->text) <= BUF_LINE_CAP;
}

// Returns 0 with previous untouched when the joined text would not fit. The doubled plain code
// stands only at joints, because tip_create collapses such runs in the text it is given.
int tip_merge_text(char *previous, int size, const char *next)
{
    size_t old_length = std::strlen(previous), add = std::strlen(next);
    if (old_length + add > (size_t)BUF_LINE_CAP || old_length + 4 + add >= (size_t)size)
        return 0;
    std::memcpy(previous + old_length, "\r\n\x0f\x0f", 4);
    std::memcpy(previous + old_length + 4, next, add + 1);
    return 1;
}

// A wrapped line's tag packs its height in the upper 16 bits and its width in the lower 16.
static int tip_line_height(const TextLine *line)
{
    return (int)((line->tag >> 16) & 0xFFFF);
}

// Drops lines from the end until the height fits the limit or one line is left, so a single tall
// line can still exceed it. The head's prev link leads to the last line. Returns 1 if anything was
// dropped.
int tip_cut_lines(TextLine **lines, int *height, int limit)
{
    int cut = 0;
    while (*height > limit && *lines && (*lines)->next) {
        TextLine *last = (*lines)->prev;
        *height -= tip_line_height(last);
        *lines = list_pop_back(*lines);
        TextLine *end = (*lines)->prev;
        char text[BUF_LINE];
        buf_copy(text, end->text ? end->text : "");
        size_t length = std::strlen(text);
        // The dots replace the last three bytes, keeping the length; a line of one or two bytes
        // gets them appended instead. Each new last line is marked in turn, as the loop may stop
        // at any of them.
        if (length > 2)
            text[length - 3] = 0;
        buf_append(text, "...");
        if (char *copy = strdup(text)) {
            std::free(end->text);
            end->text = copy;
        }
        cut = 1;
    }
    return cut;
}

// Finds the narrowest width, in steps of 50, at which the text wraps to one line, or stops near
// the upper limit. The measuring functions come in through m, so nothing here touches the screen.
// Returns 0 only when the text needs cutting and allow_cut is 0.
int tip_layout_compute(TipRecord *tip, int allow_cut, int work_width, int work_height, const TipMeasure *m)
{
    int quarter = work_width / 4;
    // Never below 100. A work area 1920 wide gives 480 - 16 = 464, and the 16 added at the end
    // brings the widest tip back to 480, a quarter of the area.
    int most = quarter > 115 ? quarter - 16 : 100;
    int width = 100, height = 0, broadest = 0;
    TextWrapRecord wrap;
    std::memset(&wrap, 0, sizeof wrap);
    buf_copy(wrap.text, tip->text);
    buf_copy(wrap.font_face, m->font_face ? m->font_face : "");
    wrap.font_height = m->font_height;
    wrap.encoding = 1;  // measured as it is drawn: UTF-8 allowed
    wrap.word_wrap = 1;
    for (;;) {
        int heading = m->heading_width(m->context, tip->title) + 58;
        if (width < heading)
            width = heading;
        if (tip->subtitle[0]) {
            heading = m->heading_width(m->context, tip->subtitle) + 58;
            if (width < heading)
                width = heading;
            height = 40;
        } else {
            // Height is set afresh on each pass, so lines measured at a narrower width don't add
            // up.
            height = 24;
        }
        if (width < 100)
            width = 100;
        if (width > most)
            width = most;
        height += 5;
        wrap.weight = 400;
        wrap.width_limit = width;
        int count = text_wrap_lines(&wrap);
        broadest = heading;
        for (TextLine *l = wrap.lines; l; l = l->next) {
            height += tip_line_height(l);
            int w = (int)(l->tag & 0xFFFF);
            if (w > broadest)
                broadest = w;
        }
        // With a limit of 464 and short headings the widths tried are 100, 150 and so on to 450,
        // which ends the search because it is at least 414.
        if (count < 2 || width >= most - 50)
            break;
        // The lines of a rejected width are released before the next wrap; those of the last pass
        // stay for the tip.
        list_free(&wrap.lines);
        width = width + 50 > most ? most : width + 50;
    }
    height += 8;
    if (broadest < 100)
        broadest = 100;
    int cut = 0;
    if (height > work_height / 2)
        cut = tip_cut_lines(&wrap.lines, &height, work_height / 2);
    // Leaves before the tip's lines, size or cut flag change. tip_create relies on this to keep
    // the previous tip's layout when a merge is refused.
    if (cut && !allow_cut) {
        list_free(&wrap.lines);
        return 0;
    }
    if (cut)
        tip->cut = 1;
    list_free(&tip->lines);
    tip->lines = wrap.lines;
    tip->width = (most < broadest ? most : broadest) + 16;
    tip->height = height;
    return 1;
}

// ---- Records ---------------------------------------------------------------------------------

TipRecord *tip_new()
{
    TipRecord *tip = (TipRecord *)std::calloc(1, sizeof(TipRecord));
    if (!tip)
        return nullptr;
    TipRecord **link = &tip_list;
    while (*link)
        link = &(*link)->next;
    *link = tip;
    return tip;
}

// Does nothing for a pointer that is not in the list, null included. The search compares addresses
// only and doesn't read through the argument.
void tip_free(TipRecord *tip)
{
    TipRecord **link = &tip_list;
    while (*link && *link != tip)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = tip->next;
    const AttentionSeam *seam = attention_seam();
    if (tip->icon)
        seam->destroy_icon(tip->icon);
    list_free(&tip->lines);
    // Copied out because the record is gone by the time its window is destroyed.
    HWND window = tip->hwnd;
    std::free(tip);
    // Last: the window's final messages find no record.
    if (window)
        seam->tip_window_destroy(window);
}

void tips_close_all()
{
    while (tip_list)
        tip_free(tip_list);
}

TipRecord *tip_find_by_hwnd(HWND window)
{
    // A tip still being created has a null handle, and a null argument would otherwise match it.
    if (!window)
        return nullptr;
    for (TipRecord *t = tip_list; t; t = t->next)
        if (t->hwnd == window)
            return t;
    return nullptr;
}

// Position in the list counted from 1, or 0 if the tip is not listed. It drops whenever an older
// tip closes, so it should not be kept across calls that may free tips.
int tip_number(const TipRecord *tip)
{
    int n = 1;
    for (TipRecord *t = tip_list; t; t = t->next, n++)
        if (t == tip)
            return n;
    return 0;
}

int tip_count()
{
    int n = 0;
    for (TipRecord *t = tip_list; t; t = t->next)
        n++;
    return n;
}

// Any number below 2 gives the first tip; one beyond the end gives null.
TipRecord *tip_by_number(int number)
{
    TipRecord *t = tip_list;
    while (t && --number > 0)
        t = t->next;
    return t;
}

TipRecord *tip_by_name(const char *name)
{
    for (TipRecord *t = tip_list; t; t = t->next)
        if (strcasecmp(t->name, name) == 0)
            return t;
    return nullptr;
}

// The tip's window while the same window is listed under its id.
static Window *tip_window(const TipRecord *tip)
{
    Window *w = win_find_by_id(tip->window_id);
    return w && w->hwnd == tip->window_hwnd ? w : nullptr;
}

static void tip_set_window(TipRecord *tip, Window *w)
{
    tip->window_id = w ? w->id : 0;
    tip->window_hwnd = w ? w->hwnd : nullptr;
}

// Falls back to the connection's status window when the tip's own window is gone, and stores that
// choice in the tip. If neither exists the tip is left with id 0 and a null handle.
Window *tip_resolve_window(TipRecord *tip)
{
    if (Window *w = tip_window(tip))
        return w;
    ServerConnection *conn = conn_find_by_id(tip->connection_id);
    Window *status = conn ? win_find_by_hwnd(conn->status_window) : nullptr;
    tip_set_window(tip, status);
    return status;
}

int tip_is_window(HWND window)
{
    // The class test also covers a window whose record is already unlinked, as happens while
    // tip_free destroys it.
    return window && (tip_find_by_hwnd(window) || attention_seam()->is_tip_class(window));
}

int tips_foreground_state()
{
    return attention_seam()->foreground_state();
}

static int tips_locked()
{
    return (lock_flags & 0x2000) != 0;
}

// Tips whose window has gone are closed whatever their kind. Of the rest, only those with a
// non-zero kind close: all of them in state 1, and in state 2 just those belonging to the
// foreground window.
void tips_close_for_activation(HWND window)
{
    int state = tips_foreground_state();
    if (!state)
        return;
    if (window != app_frame_window() && !win_find_by_hwnd(window))
        return;
    HWND front = attention_seam()->foreground();
    TipRecord *t = tip_list;
    while (t) {
        // Read before the tip may be freed.
        TipRecord *next = t->next;
        Window *w = tip_window(t);
        if (!w)
            tip_free(t);
        else if (t->kind && (state == 1 || (state == 2 && w->hwnd == front)))
            tip_free(t);
        t = next;
    }
}

// ---- Creation --------------------------------------------------------------------------------

static void tip_skip_leading_breaks(char *text)
{
    size_t skip = std::strspn(text, "\r\n ");
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

// Runs of the plain code become one.
static void tip_collapse_plain(char *text)
{
    // Works in place: out never gets ahead of p, so no unread character is overwritten.
    char *out = text;
    for (const char *p = text; *p; p++) {
        if (*p == 0x0f && out > text && out[-1] == 0x0f)
            continue;
        *out++ = *p;
    }
    *out = 0;
}

static int tip_heading_measure(void *context, const char *text)
{
    return attention_seam()->heading_width(context, text);
}

// Lays a tip out on the frame's work area in its font.
int tip_layout(TipRecord *tip, int allow_cut)
{
    const AttentionSeam *seam = attention_seam();
    RECT work;
    seam->work_area(&work);
    char face[BUF_NAME] = "";
    int height = 0;
    seam->font(face, &height);
    TipMeasure measure = {tip_heading_measure, tip, face, height};
    return tip_layout_compute(tip, allow_cut, work.right - work.left, work.bottom - work.top, &measure);
}

static int tip_fail(TipRecord *tip, int answer)
{
    tip_free(tip);
    return answer;
}

// Digits only, so an empty text or one with a sign is not an integer.
static int tip_is_integer(const char *text)
{
    if (!*text)
        return 0;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return 0;
    return 1;
}

// Returns the tip's number, or the number of the tip it was merged into. Failure gives -1 for an
// unusable name, title, text or command, -2 for an icon that can't be found or loaded, and 0 for
// the other failures. The record joins the list early, so every later failure must go through
// tip_fail to unlink it.
int tip_create(Window *window, const char *name, const char *title, const char *text, int delay,
               const char *icon_file, int icon_index, const char *command, int kind, void *extra)
{
    const AttentionSeam *seam = attention_seam();
    if (!win_is_live_record(window) || !conn_is_valid(window->connection))
        return 0;
    if (!seam->tip_class_ready())
        return 0;
    TipRecord *tip = tip_new();
    if (!tip)
        return 0;
    tip_set_window(tip, window);
    tip->connection_id = window->connection->id;
    tip->extra = extra;
    tip->kind = kind;
    buf_copy(tip->name, name ? name : "");
    if (!tip->name[0])
        return tip_fail(tip, -1);
    buf_copy(tip->title, title ? title : "");
    tip_skip_leading_breaks(tip->title);
    ServerConnection *conn = window->connection;
    // A non-zero kind takes its subtitle from the connection: network, then server group unless
    // that is just a number, then host. Kind 0 splits the title at its first line break, so
    // "News\r\nToday" becomes title "News" and subtitle "Today".
    if (kind) {
        if (conn->network[0])
            buf_copy(tip->subtitle, conn->network);
        else if (conn->server_group[0] && !tip_is_integer(conn->server_group))
            buf_copy(tip->subtitle, conn->server_group);
        else
            buf_copy(tip->subtitle, conn->server_host);
    } else if (char *brk = std::strstr(tip->title, "\r\n")) {
        *brk = 0;
        buf_copy(tip->subtitle, brk + 2);
        tip_skip_leading_breaks(tip->subtitle);
    }
    text_remove_chars(tip->title, "\r\n");
    text_remove_chars(tip->subtitle, "\r\n");
    if (!tip->title[0])
        return tip_fail(tip, -1);
    buf_copy(tip->text, text ? text : "");
    tip_collapse_plain(tip->text);
    if (!tip->text[0])
        return tip_fail(tip, -1);
    int seconds = tip_duration(delay, (int)std::strlen(tip->text));
    tip->total = tip->remaining = seconds * 1000;
    tip->bar_shown = 1;
    if (command && std::strlen(command) > (size_t)BUF_LINE_CAP)
        return tip_fail(tip, -1);
    buf_copy(tip->command, command ? command : "");
    buf_copy(tip->icon_file, icon_file ? icon_file : "");
    tip->icon_index = icon_index;
    if (tip->icon_file[0]) {
        text_unquote(tip->icon_file);
        char full[BUF_PATH];
        if (!path_full_file(tip->icon_file, full))
            return tip_fail(tip, -2);
        buf_copy(tip->icon_file, full);
        tip->icon = seam->file_icon(full, icon_index);
        if (!tip->icon)
            return tip_fail(tip, -2);
    }
    char face[BUF_NAME] = "";
    int font_height = 0;
    if (!seam->font(face, &font_height))
        return tip_fail(tip, 0);
    // A new tip may be cut to fit; the merged layout below may not.
    tip_layout(tip, 1);

    // The new tip is already last, so this finds the one just before it, the only candidate for
    // merging.
    TipRecord *previous = nullptr;
    for (TipRecord *t = tip_list; t && t != tip; t = t->next)
        previous = t;
    if (previous && tip_can_merge(previous, tip)) {
        // The text may join and the layout still refuse it, so the old text and flag are kept for
        // putting back.
        char saved[BUF_LINE];
        buf_copy(saved, previous->text);
        int saved_cut = previous->cut;
        if (tip_merge_text(previous->text, sizeof previous->text, tip->text) && tip_layout(previous, 0)) {
            // The longer remaining time wins. With 4000 left against a new 12000, both total and
            // remaining become 12000 and the bar starts full again; otherwise the older countdown
            // runs on.
            if (tip->remaining > previous->remaining) {
                previous->total = tip->total;
                previous->remaining = tip->remaining;
            }
            tip_free(tip);
            seam->tip_repaint(previous, 0);
            return tip_number(previous);
        }
        buf_copy(previous->text, saved);
        previous->cut = saved_cut;
    }
    tip->hwnd = seam->tip_window_create(tip);
    if (!tip->hwnd)
        return tip_fail(tip, 0);
    // Closes the oldest tips first but never the new one, even with a maximum of 0. The number is
    // taken afterwards: with a maximum of 3, a fourth tip pushes out the first and returns 3.
    while (tip_count() > tip_options[TIPOPT_MAXIMUM] && tip_list != tip)
        tip_free(tip_list);
    return tip_number(tip);
}

// ---- Countdown, stacking and the mouse --------------------------------------------------------

// The close box, the bar area and the bar of a tip of its current size.
void tip_compute_boxes(TipRecord *tip, int width, int height)
{
    // For a width of 200 the close box spans 176 to 192 and the bar area 160 to 176, both from 8
    // to 24 down.
    RECT content = {8, 8, width - 8, height - 6};
    tip->close_box = {content.right - 16, content.top, content.right, content.top + 16};
    tip->bar_area = {content.right - 32, content.top, content.right - 16, content.top + 16};
}

void tip_bar_rect(const TipRecord *tip, RECT *out)
{
    *out = {0, 0, 0, 0};
    if (!tip->bar_shown || tip->total <= 0)
        return;
    const RECT &a = tip->bar_area;
    int h = a.bottom - a.top;
    int y0 = a.top + 1;
    int centre = (a.left + a.right) / 2;
    // The bar's bottom stays put while its top sinks, rounded up. In a 16 high area it has 14
    // rows: at 6000 of 12000 left the top has moved 7, and at 0 left the bar is empty.
    long long done = (long long)(tip->total - tip->remaining) * (h - 2);
    int top = y0 + (int)((done + tip->total - 1) / tip->total);
    *out = {centre - 2, top, centre + 2, y0 + h - 2};
}

void tip_on_timer(TipRecord *tip)
{
    const AttentionSeam *seam = attention_seam();
    int paused = seam->right_button_over_tip();
    // Time runs only once tips_arrange has shown the whole tip inside the work area, so sliding in
    // costs none of it.
    if (tip->remaining > 0 && tip->placed) {
        if (tips_locked())
            tip->remaining = 0;
        else if (!paused)
            tip->remaining -= tip_tick_amount(tip_number(tip));
        if (tip->remaining <= 0) {
            // The tip is not freed here. With height 0 it shrinks over the next passes of
            // tips_arrange, which frees it when it has come to rest.
            tip->remaining = 0;
            tip->closing = 1;
            tip->height = 0;
        }
    }
    RECT bar;
    tip_bar_rect(tip, &bar);
    if (std::memcmp(&bar, &tip->bar_rect, sizeof bar) != 0) {
        tip->bar_rect = bar;
        seam->tip_repaint(tip, 1);
    }
    // Only the head's timer moves the stack, so the animation doesn't speed up with more tips.
    // This must stay last, as tips_arrange may free this very tip.
    if (tip == tip_list)
        tips_arrange();
}

// Covers half the distance per call, at least 10 and never past the target: from 0 to 100 it goes
// 50, 75, 87, 97, 100.
static int tip_approach(int now, int target)
{
    int distance = target - now;
    if (!distance)
        return now;
    int size = distance < 0 ? -distance : distance;
    int step = size / 2 < 10 ? 10 : size / 2;
    if (step > size)
        step = size;
    return now + (distance < 0 ? -step : step);
}

// The first loop sets targets for the whole stack, the second moves each tip one step and updates
// its window. Growing upward from a bottom of 1040, tips 80 and 60 high get targets 955 and 890.
void tips_arrange()
{
    const AttentionSeam *seam = attention_seam();
    RECT work;
    seam->work_area(&work);
    int edge = seam->taskbar_edge();
    int downward = edge == 1;
    int stack = downward ? work.top + 5 : work.bottom;
    for (TipRecord *t = tip_list; t; t = t->next) {
        int x = edge == 0 ? work.left + 5 : work.right - t->width - 5;
        int y = downward ? stack : stack - t->height - 5;
        // A fresh tip starts in its final column at full width and no height, so it unfolds from
        // the edge of the stack.
        if (!t->target_x && !t->target_y) {
            t->x = x;
            t->y = downward ? stack : stack - 5;
            t->shown_width = t->width;
            t->shown_height = 0;
            t->visible = 0;
        }
        t->target_x = x;
        t->target_y = y;
        stack = downward ? y + t->height + 5 : y;
    }
    int full = seam->fullscreen();
    // State 2 hides tips regardless of the option; state 1 does so only with it set.
    int hide_all = full == 2 || (full == 1 && tip_options[TIPOPT_FULLSCREEN]);
    TipRecord *t = tip_list;
    while (t) {
        TipRecord *next = t->next;
        // Taken before the step, so the pass that reaches the target still places the window, and
        // a closing tip is freed only on a later pass.
        int moved = t->x != t->target_x || t->y != t->target_y || t->shown_width != t->width ||
                    t->shown_height != t->height;
        t->x = tip_approach(t->x, t->target_x);
        t->y = tip_approach(t->y, t->target_y);
        t->shown_width = tip_approach(t->shown_width, t->width);
        t->shown_height = tip_approach(t->shown_height, t->height);
        if (t->closing && !moved) {
            tip_free(t);
            t = next;
            continue;
        }
        if ((!t->closing && ((!t->visible && !hide_all) || (t->visible && hide_all))) || moved) {
            RECT r = {t->x, t->y, t->x + t->shown_width, t->y + t->shown_height};
            RECT inside = {r.left > work.left ? r.left : work.left, r.top > work.top ? r.top : work.top,
                           r.right < work.right ? r.right : work.right, r.bottom < work.bottom ? r.bottom : work.bottom};
            int meets = inside.left < inside.right && inside.top < inside.bottom;
            if (hide_all) {
                t->visible = 0;
                seam->tip_window_place(t, 0, nullptr);
            } else if (meets) {
                t->visible = 1;
                // Set only when no side is clipped, which lets tip_on_timer begin the countdown.
                t->placed = inside.left == r.left && inside.top == r.top && inside.right == r.right &&
                            inside.bottom == r.bottom;
                tip_compute_boxes(t, t->shown_width, t->shown_height);
                // The visible part in the tip's own coordinates: a tip 60 high at 1000, with the
                // work area ending at 1040, shows its rows 0 to 40.
                RECT region = {inside.left - r.left, inside.top - r.top, inside.right - r.left, inside.bottom - r.top};
                seam->tip_window_place(t, 1, &region);
            } else {
                t->visible = 0;
                t->placed = 0;
                seam->tip_window_place(t, 0, nullptr);
            }
        }
        t = next;
    }
}

// With shift held a click anywhere closes the tip, which must not be used after this returns.
void tip_on_button_up(TipRecord *tip, int on_close_box, int shift)
{
    if (on_close_box || shift)
        tip_free(tip);
}

void tip_on_double_click(TipRecord *tip, int on_close_box)
{
    if (on_close_box)
        return;
    // Kept so the tip can be looked up again after the script has run, when the pointer may be
    // stale.
    HWND own = tip->hwnd;
    if (tip->command[0]) {
        Window *w = tip_resolve_window(tip);
        int number = tip_number(tip);
        if (w && conn_is_valid(w->connection) && number) {
            char command[BUF_LINE], args[16];
            buf_copy(command, tip->command);
            std::snprintf(args, sizeof args, "%d", number);
            script_run_command(w->hwnd, command, args, 1, nullptr, nullptr, w->connection);
        }
        // The command may have closed it already.
        if (TipRecord *again = tip_find_by_hwnd(own))
            tip_free(again);
        return;
    }
    Window *w = tip_window(tip);
    HWND target = w ? w->hwnd : nullptr;
    tip_free(tip);
    // Checked again because closing the tip comes first, and only a window still listed is
    // activated. Unlike the command case, there is no fallback to the status window.
    if (target && win_find_by_hwnd(target))
        attention_seam()->activate_window(target);
}
