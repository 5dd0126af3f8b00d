/*
 * Keeps one marker per window in its list of text lines, either as an inserted blank line or as a
 * bare pointer to an ordinary line, and scrolls to it and back. Here marker_place does the
 * inserting, removing and moving, while marker_jump changes markerOption and calls it in mode 1 to
 * switch between the two forms. The walks rely on the list's shape: the head's prev is the newest
 * line, and the newest line's next is null. The settings are globals that marker_load_settings
 * fills from the ini file and marker_save_settings writes back.
 */
#include "display/marker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/print.h"
#include "app/services.h"
#include "win/window.h"

int marker_show = 1;
int marker_size = 1;
int marker_colour = 15;
int marker_method = 1;
// An absolute path once loaded; the ini file is given a relative one.
char marker_picture[BUF_PATH] = "";

namespace {

const char *const MARKER_SECTION = "marker";

// A missing or empty key gives the fallback, but text that is not a number gives 0 through atoi,
// so callers check the range afterwards.
int read_int(const char *key, int fallback)
{
    char text[BUF_NAME];
    ini_read(MARKER_SECTION, key, "", text, sizeof text, settings_main_file);
    return text[0] ? std::atoi(text) : fallback;
}

void marker_write_int(const char *key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    ini_write(MARKER_SECTION, key, text, settings_main_file);
}

bool takes_marker(const Window *w)
{
    switch (w->kind) {
    case WIN_KIND_STATUS:
    case WIN_KIND_CHANNEL:
    case WIN_KIND_QUERY:
        return true;
    case WIN_KIND_CUSTOM:
        return !w->isPicture && w->subtype != 1;
    default:
        return false;
    }
}

bool is_separator(const TextLine *n)
{
    const char *sep = print_separator_text();
    // An empty separator text must match nothing, or blank lines, the marker's own included, would
    // count as separators.
    return n && sep[0] && n->text && strcasecmp(n->text, sep) == 0;
}

// Compares addresses only, so a pointer to a line already dropped from the buffer can be tested
// without being read.
bool in_list(const Window *w, const TextLine *node)
{
    if (!w->lines || !node)
        return false;
    // From the newest line backwards: the marker is nearly always near the end.
    const TextLine *n = w->lines->prev;
    while (true) {
        if (n == node)
            return true;
        if (n == w->lines)
            return false;
        n = n->prev;
    }
}

int index_of(const Window *w, const TextLine *node)
{
    int i = 0;
    for (const TextLine *n = w->lines; n; n = n->next, i++)
        if (n == node)
            return i;
    return -1;
}

TextLine *node_at(const Window *w, int index)
{
    int i = 0;
    for (TextLine *n = w->lines; n; n = n->next, i++)
        if (i == index)
            return n;
    return nullptr;
}

int lines_per_pane(const Window *w)
{
    int step = w->lineHeight > 0 ? w->lineHeight : 1;
    int spacing = w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
    // With spacing 1 a row takes twice the line height less one: a height of 16 gives 31, so a 310
    // pixel pane holds 10 rows.
    if (spacing == 1)
        step = 2 * step - 1;
    int height = w->textRect.bottom - w->textRect.top;
    int n = height / (step > 0 ? step : 1);
    return n > 0 ? n : 1;
}

void scroll_to(Window *w, int position)
{
    if (position < 0)
        position = 0;
    if (position > w->scrollMax)
        position = w->scrollMax;
    w->scrollPos = position;
    win_update_scroll_range(w, 2);
    RECT area;
    if (win_get_text_rect(w->hwnd, &area, 0))
        print_seam()->paint(w, nullptr, &area);
}

// Moves towards the target in shrinking steps, painting each.
void scroll_in_steps(Window *w, int target)
{
    for (int guard = 0; w->scrollPos != target && guard < 10000; guard++) {
        int remaining = target - w->scrollPos;
        int distance = remaining < 0 ? -remaining : remaining;
        // Far away the distance halves, and near the target the steps are fixed: from 40 rows off
        // they are 20, then five of 2, then ten of 1.
        int step = distance / 2;
        if (distance - step <= 5)
            step = 1;
        else if (distance - step <= 15)
            step = 2;
        if (step < 1)
            step = 1;
        int before = w->scrollPos;
        scroll_to(w, w->scrollPos + (remaining < 0 ? -step : step));
        // Clamping in scroll_to can keep the target out of reach; without this the loop would
        // repaint until the guard runs out.
        if (w->scrollPos == before)
            break;
    }
}

void repaint(Window *w)
{
    RECT area;
    if (win_get_text_rect(w->hwnd, &area, 0))
        print_seam()->paint(w, nullptr, &area);
}

}  // namespace

// markerLine may also point at an ordinary line, so the stamp is what tells an inserted marker
// line from a remembered one.
int marker_is_marker_line(const Window *window, const TextLine *node)
{
    return window && node && node == window->markerLine && node->num6 == TEXTLINE_MARKER_STAMP ? 1 : 0;
}

void marker_load_settings()
{
    char text[BUF_PATH];
    ini_read(MARKER_SECTION, "show", "on", text, sizeof text, settings_main_file);
    marker_show = strcasecmp(text, "on") == 0 ? 1 : 0;
    marker_size = read_int("size", 1);
    if (marker_size < 1 || marker_size > 20)
        marker_size = 1;
    marker_colour = read_int("colour", 15);
    if (marker_colour < 0 || marker_colour > 15)
        marker_colour = 15;
    // A missing key gives 1, while a number out of range, such as 2, gives 0.
    marker_method = read_int("method", 1);
    if (marker_method < 0 || marker_method > 1)
        marker_method = 0;
    ini_read(MARKER_SECTION, "picture", "", marker_picture, sizeof marker_picture, settings_main_file);
    if (marker_picture[0]) {
        path_make_absolute(marker_picture);
        // When the file is gone the name is cleared, so the bar is drawn in its plain colour and a
        // later save passes null for the key.
        if (!file_exists(marker_picture, 1))
            buf_clear(marker_picture);
    }
    marker_load_picture();
}

void marker_save_settings()
{
    ini_write(MARKER_SECTION, "show", marker_show ? "on" : "off", settings_main_file);
    marker_write_int("size", marker_size);
    marker_write_int("colour", marker_colour);
    marker_write_int("method", marker_method);
    char picture[BUF_PATH];
    // path_make_relative gets a copy, so marker_picture stays absolute for the running program.
    buf_copy(picture, marker_picture);
    ini_write(MARKER_SECTION, "picture", picture[0] ? path_make_relative(picture) : nullptr, settings_main_file);
    ini_flush(settings_main_file);
}

// Takes out the old marker line, noting the line below it, then sets the marker again. Mode 0 puts
// it above the newest line; mode 1 puts it back above the noted line and stops early if the old
// marker was not in the list.
void marker_place(Window *w, int mode)
{
    if (!w || !takes_marker(w))
        return;
    if (w->kind == WIN_KIND_CUSTOM && w->markerOption == 2) {
        w->markerLine = nullptr;
        return;
    }
    if (mode == 0 && !(w->markerStale || !w->markerLine))
        return;
    if (mode == 0 && !print_seam()->in_background(w))
        return;

    // Taken before lines go in or out, so that a view at the end can be told apart from one
    // scrolled back.
    bool at_end = w->scrollPos == w->scrollMax;
    bool found = false;
    TextLine *follower = nullptr;
    if (w->markerLine && in_list(w, w->markerLine)) {
        found = true;
        TextLine *old = w->markerLine;
        if (old->num6 == TEXTLINE_MARKER_STAMP && !old->text[0]) {
            follower = old->next;
            // The head's prev is the newest line, not a predecessor, so a marker at the head has
            // nothing before it.
            TextLine *before = old == w->lines ? nullptr : old->prev;
            w->lines = list_remove(w->lines, old);
            w->lineCount--;
            linebuf_changes++;
            w->paintTail = nullptr;  // rows above it moved: the pane is painted whole next
            // Two separators left side by side become one.
            if (before && follower && is_separator(before) && is_separator(follower)) {
                w->lines = list_remove(w->lines, before);
                w->lineCount--;
            }
            if (mode == 1)
                win_update_scroll_range(w, at_end ? 1 : 0);
        } else {
            // An ordinary line was only remembered: it stays in the buffer and the marker goes
            // above it.
            follower = old;
        }
    }
    // Cleared before the early returns below, so no pointer to a removed line is left behind.
    w->markerLine = nullptr;

    if (!w->lines || (mode == 1 && !found))
        return;
    TextLine *newest = w->lines->prev;
    TextLine *before = mode == 1 ? follower : newest;
    if (w->markerOption == 1) {
        TextLine *node = list_append(nullptr, "", (intptr_t)colour_ref(COLOUR_BACKGROUND));
        if (!node)
            return;
        node->num6 = TEXTLINE_MARKER_STAMP;
        node->num1 = (before ? before->num1 : last_line_id) + 100;
        w->lines = list_splice(w->lines, before, node);
        w->lineCount++;
        linebuf_changes++;
        w->markerLine = node;
        w->markerStale = 0;
        if (mode == 1)
            win_update_scroll_range(w, at_end ? 1 : 0);
    } else {
        // Nothing is inserted; the pointer alone holds the place, so marker_jump can still find
        // it.
        w->markerLine = before ? before : newest;
        w->markerStale = 0;
    }
}

int marker_jump(Window *w)
{
    if (!w || !w->paneHwnd || !w->lines || !w->markerLine || !in_list(w, w->markerLine)) {
        if (w)
            w->markerScratch = nullptr;
        sound_error_beep(0);
        return 0;
    }
    win_relayout_lines(w);
    win_update_scroll_range(w, 2);
    int bottom = w->scrollPos;
    // markerScratch is the line to return to. It is dropped once it has left the buffer or is no
    // longer below the bottom row.
    if (w->markerScratch) {
        int back = index_of(w, w->markerScratch);
        if (back < 0 || back <= bottom)
            w->markerScratch = nullptr;
    }
    int marker = index_of(w, w->markerLine);
    int pane = lines_per_pane(w);
    // scrollPos is the index of the bottom row: with bottom 99 and a pane of 20, rows 80 to 99 are
    // visible.
    bool visible = marker <= bottom && marker > bottom - pane;

    if (!visible) {
        // Aims for the middle of the pane: marker 50 with a pane of 20 gives target 60, which
        // shows rows 41 to 60.
        int target = marker + pane / 2;
        if (target > w->scrollMax)
            target = w->scrollMax;
        TextLine *bottom_line = node_at(w, bottom);
        int before = w->scrollPos;
        scroll_in_steps(w, target);
        if (w->scrollPos != before) {
            // A return line still held from an earlier jump wins over the present position.
            if (!w->markerScratch)
                w->markerScratch = bottom_line;
            if (!marker_is_marker_line(w, w->markerLine) && w->markerOption != 2) {
                w->markerOption = 1;
                marker_place(w, 1);
                repaint(w);
            }
            return 1;
        }
    }

    if (marker_method == 1 && w->markerScratch) {
        int back = index_of(w, w->markerScratch);
        scroll_to(w, back >= 0 ? back : w->scrollMax);
        w->markerScratch = nullptr;
    } else {
        // Switches forms in place: a drawn marker becomes a remembered line, and a remembered line
        // gets a blank line above it.
        w->markerOption = marker_is_marker_line(w, w->markerLine) ? 0 : 1;
        marker_place(w, 1);
    }
    repaint(w);
    return 1;
}

#ifndef _WIN32
// Without a window system there is no picture to load and nothing to draw.
void marker_load_picture() {}
void marker_free_objects() {}
void marker_draw(Window *, HDC, const RECT *, int) {}
#endif
