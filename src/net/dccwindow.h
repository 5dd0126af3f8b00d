// The parts of a transfer window that need no window system: the shown speed and its
// smoothing, the time left, the bytes-done text, the progress bar's geometry and the
// question whether a received file may be opened without a warning.
#pragma once

#include <cstdint>

#include "net/services.h"

// The rate of the five one-second samples: bytes over seconds of every neighbouring pair
// that moved forward from a non-empty older sample; 0 when nothing counts. The older of two
// neighbours is the one taken earlier, so the array may be filled from either end.
double dcc_rate_from_samples(const DccRateSample rate[5]);
// The next shown speed: a new rate that differs by more than a tenth jumps, a closer one
// is approached by a thirtieth of the difference.
double dcc_speed_smooth(double shown, double rate);
// Moves the samples one place towards the front (the oldest, [0], is dropped) and puts the
// newest at [4].
void dcc_rate_push(DccRateSample rate[5], double bytes, int64_t ms);

// Seconds left for what remains at the speed: at least 1.
double dcc_time_left(double size, double done, double speed);

// The bytes-done field: the count with its unit, then " in " and the elapsed time in words
// when at least a second has passed (elapsed below 1: none). out is a line buffer.
void dcc_bytes_done_text(double bytes, int64_t elapsed, char *out);
// The speed field: the whole bytes per second with their unit and "/Sec" (a name buffer).
void dcc_speed_text(double speed, char *out);

// The filled parts of a progress bar of one of the five styles (0 plain two-part, 1
// coloured, 2 coloured and red when empty, 3 coloured and white when empty, 4 moving block).
// Colours are 0x00bbggrr, or one of the system colours below.
constexpr uint32_t BAR_SYSTEM = 0x80000000u;
constexpr uint32_t BAR_FACE = BAR_SYSTEM | 1, BAR_SHADOW = BAR_SYSTEM | 2, BAR_HIGHLIGHT = BAR_SYSTEM | 3;
constexpr uint32_t BAR_DARK_BLUE = 0x00963200u;  // (0, 50, 150)
constexpr uint32_t BAR_BLUE = 0x00C86400u;       // (0, 100, 200)
constexpr uint32_t BAR_GREEN = 0x0032C832u;      // (50, 200, 50)
constexpr uint32_t BAR_ORANGE = 0x000096FAu;     // (250, 150, 0)
constexpr uint32_t BAR_RED = 0x000000FAu;        // (250, 0, 0)
constexpr uint32_t BAR_PURE_RED = 0x000000FFu;   // (255, 0, 0)
constexpr uint32_t BAR_WHITE = 0x00FFFFFFu;
struct BarFill {
    int left, top, right, bottom;  // right and bottom are outside
    uint32_t colour;
};
struct BarPlan {
    uint32_t lower_pen;  // the frame's right and bottom edge; top and left are the shadow
    int fills;
    BarFill fill[4];
};
// themed: visual styles are active (the coloured styles keep a wider right margin then).
void dcc_bar_plan(int left, int top, int right, int bottom, double first, double second, int style, int themed,
                  BarPlan *out);

// The built-in list of file types that may carry programs or macros.
extern const char DCC_DANGEROUS_TYPES[];
// 1 when opening a received file of that name should be confirmed first: it is not among
// the accepted types, or the user's ignored types or the built-in list refuse it. The
// file-type filter's mode and ignore list are borrowed for the test and put back; refuses
// is the filter's test (null: dcc_ignore_test).
int dcc_open_needs_warning(const char *name, int (*refuses)(const char *name));
