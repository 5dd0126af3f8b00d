// Script timers: /timer and /timers, the one-second and millisecond runs, the shared
// high-resolution timer, $ctimer and $ltimer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wintypes.h"
#include "extensions/services.h"

struct CommandContext;
struct IdfCall;

// What the timers need of the system; tests put their own in place.
struct TimerSeam {
    uint64_t (*now_ms)();                         // time_ticks_ms
    void (*local_time)(int *hour, int *minute, int *second);  // the wall clock
    int (*window_timer_set)(int id, int ms);      // a frame window timer calling timer_on_wm_timer: 1 ok
    void (*window_timer_kill)(int id);
    // The multimedia timer: its period limits (0 when absent), the process resolution, and
    // one periodic timer posting the frame message 0x804B.
    int (*mm_caps)(int *min_period, int *max_period);
    int (*mm_begin_period)(int resolution);
    void (*mm_end_period)(int resolution);
    uintptr_t (*mm_start)(int period, int resolution);
    void (*mm_kill)(uintptr_t handle);
};
// Null restores the system's.
void timer_set_seam(const TimerSeam *seam);
const TimerSeam *timer_system_seam();

// The name of the last created timer.
extern char timer_last_name[BUF_NAME];
// 1 while the shared multimedia timer has posted a tick not handled yet (its callback tests it).
int timer_mm_take_post();
// A post that could not be made is given up, so that the next tick posts again.
void timer_on_mm_post_failed();

// format with its one "%s" filled in by name, exactly as snprintf(out, size, format, name)
// writes it; a format with other conversions goes through snprintf.
void timer_format_name(char *out, size_t size, const char *format, const char *name);

int cmd_timer(CommandContext *cmd);
// A start time "HH:MM" (hour 0-23, minute 0-59, both given): 1, else 0.
int timer_parse_clock(const char *word, int *hour, int *minute);
int idf_ctimer(IdfCall *call);
int idf_ltimer(IdfCall *call);
int idf_timer(IdfCall *call);

void timer_free(ScriptTimer *timer);
int timer_is_valid(const ScriptTimer *timer);
// The timers that `from`'s code made belong to `to` from now on (to none when it goes).
void timer_retarget_file(const ScriptFile *from, ScriptFile *to);
void timer_on_wm_timer(int id);
// The greatest common period of the high-resolution timers, 0 when there are none.
int timer_mm_period();
void timer_mm_update();
