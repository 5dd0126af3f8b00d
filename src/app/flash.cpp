// Window flashing: the taskbar button of a window in the background flashes every 500 ms and
// the frame's caption alternates with a message-waiting text, optionally with a sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/attention.h"
#include "app/frame.h"
#include "app/services.h"

FlashEntry *flash_list = nullptr;
void (*attention_observer)(const char *call) = nullptr;
static int flash_timer_armed;

// The window that flashes for a window: MDI children and hidden windows flash the frame.
static HWND flash_target(HWND window)
{
    HWND frame = app_frame_window();
    if (!window || window == frame)
        return frame;
    if (attention_seam()->needs_frame(window))
        return frame;
    return window;
}

FlashEntry *flash_find(HWND window)
{
    HWND target = flash_target(window);
    for (FlashEntry *f = flash_list; f; f = f->next)
        if (f->window == target)
            return f;
    return nullptr;
}

int flash_count_for_request(int n)
{
    return n > 0 ? n + 1 : 0;
}

void flash_free(FlashEntry *entry)
{
    FlashEntry **link = &flash_list;
    while (*link && *link != entry)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = entry->next;
    std::free(entry);
}

void flash_start(HWND window, FlashRequest *request)
{
    HWND frame = app_frame_window();
    if (!frame)
        return;
    HWND target = window ? window : frame;
    if (target != frame) {
        if (!win_is_in_background(target))
            return;
        target = flash_target(target);
    }
    // The program's own front needs no flashing of the frame; a desktop window of ours
    // flashes only while it is listed.
    if (target == frame) {
        if (app_active_hwnd)
            return;
    } else if (!win_find_by_hwnd(target)) {
        return;
    }
    if (FlashEntry *old = flash_find(target)) {
        if (!request)
            return;
        flash_free(old);
    }
    FlashEntry *entry = (FlashEntry *)std::calloc(1, sizeof(FlashEntry));
    if (!entry)
        return;
    entry->window = target;
    entry->sound_mode = option_get(OPT_FLASH_SOUND_MODE);
    char file[BUF_PATH] = "";
    sound_get_event_file(6, file);
    buf_copy(entry->sound_file, file);
    // Formatted once: the caption is shown as it stands at every tick.
    char caption[BUF_LINE];
    res_format(caption, 4601, "Quib");
    buf_copy(entry->caption, caption);
    if (request) {
        if (request->caption[0]) {
            std::snprintf(caption, sizeof caption, "%s %s", "Quib", request->caption);
            buf_copy(entry->caption, caption);
        }
        entry->sound_mode = request->sound_mode;
        buf_copy(entry->sound_file, request->sound_file);
        entry->sound_repeats = flash_count_for_request(request->repeat);
        entry->cycles_left = flash_count_for_request(request->repeat);
    }
    if (app_active_hwnd)
        entry->sound_repeats = 2;
    FlashEntry **link = &flash_list;
    while (*link)
        link = &(*link)->next;
    *link = entry;
    if (!flash_timer_armed) {
        flash_timer_armed = 1;
        frame_seam()->set_timer(TIMER_FLASH, 500);
    }
}

static void flash_stop_entry(FlashEntry *entry);

// The connection whose sound device plays a window's flash sound.
static ServerConnection *flash_connection(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    return w ? w->connection : conn_get_current();
}

void flash_tick_step(FlashEntry *e, int is_frame, FlashTick *out)
{
    std::memset(out, 0, sizeof *out);
    if (e->cycles_left == -1) {
        out->expired = 1;
        e->phase = (e->phase + 1) & 3;
        return;
    }
    if (e->phase == 3) {
        if (e->cycles_left > 1 && --e->cycles_left == 1)
            e->cycles_left = -1;
        if (e->sound_repeats > 1 && --e->sound_repeats == 1)
            e->sound_mode = 0;
    }
    int even = e->phase == 0 || e->phase == 2;
    out->flash_button = even;
    if (is_frame) {
        out->normal = even;
        out->caption = !even;
    }
    if (e->phase == 0)
        out->sound = e->sound_mode == 1 || e->sound_mode == 2 ? e->sound_mode : 0;
    out->expired = e->cycles_left == -1;
    e->phase = (e->phase + 1) & 3;
}

void flash_on_timer()
{
    const AttentionSeam *seam = attention_seam();
    if (!flash_list) {
        frame_seam()->kill_timer(TIMER_FLASH);
        flash_timer_armed = 0;
        return;
    }
    HWND frame = app_frame_window();
    // A sound may run script-free code only, but keep to a snapshot of the windows: entries
    // are only removed after the walk.
    for (FlashEntry *e = flash_list; e; e = e->next) {
        FlashTick tick;
        int was_expired = e->cycles_left == -1;
        flash_tick_step(e, e->window == frame, &tick);
        if (was_expired)
            continue;
        if (tick.flash_button)
            seam->flash_window(e->window);
        if (tick.normal) {
            frame_seam()->update_title();
            tray_set_icon(4);
        }
        if (tick.caption) {
            seam->set_text(frame, e->caption);
            tray_set_icon(3);
        }
        if (tick.sound == 1)
            sound_error_beep(0);
        else if (tick.sound == 2)
            sound_play(e->sound_file, 1, flash_connection(e->window));
    }
    FlashEntry *e = flash_list;
    while (e) {
        FlashEntry *next = e->next;
        if (e->cycles_left == -1)
            flash_stop_entry(e);
        e = next;
    }
    if (!flash_list)
        tray_set_icon(4);
}

static void flash_stop_entry(FlashEntry *entry)
{
    HWND target = entry->window;
    flash_free(entry);
    const AttentionSeam *seam = attention_seam();
    if (target == app_frame_window()) {
        frame_seam()->update_title();
        tray_set_icon(4);
    } else {
        // Setting the caption again ends the button's flash state.
        char text[BUF_LINE] = "";
        seam->get_text(target, text, sizeof text);
        seam->set_text(target, text);
    }
}

void flash_stop(HWND window)
{
    if (attention_observer)
        attention_observer("flash_stop");
    if (FlashEntry *entry = flash_find(window))
        flash_stop_entry(entry);
}

// ---- The seam of the attention code --------------------------------------------------------

static AttentionSeam attention_current;
static int attention_current_set;

void attention_set_seam(const AttentionSeam *seam)
{
    attention_current = seam ? *seam : *attention_system_seam();
    attention_current_set = 1;
}

const AttentionSeam *attention_seam()
{
    if (!attention_current_set)
        attention_set_seam(nullptr);
    return &attention_current;
}
