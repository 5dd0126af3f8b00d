// What a transfer window shows, worked out without the window system: the speed is smoothed
// so that it does not flicker with every burst of the socket, and a received file is opened
// without a question only when it is a type the user accepts and no ignore list (the user's
// or the built-in one of program and macro types) names it.
#include "net/dccwindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "script/services.h"

double dcc_rate_from_samples(const DccRateSample rate[5])
{
    double bytes = 0, seconds = 0;
    for (int i = 0; i < 4; ++i) {
        const DccRateSample *older = &rate[i], *newer = &rate[i + 1];
        if (newer->ms < older->ms) {
            older = &rate[i + 1];
            newer = &rate[i];
        }
        if (older->bytes == 0 || older->ms == 0)
            continue;
        const double db = newer->bytes - older->bytes;
        const double dt = (double)(newer->ms - older->ms) / 1000.0;
        if (db < 0 || dt < 0)
            continue;
        bytes += db;
        seconds += dt;
    }
    if (!(seconds > 0))
        return 0;
    const double r = std::floor(bytes / seconds);
    return r < 0 ? 0 : r;
}

double dcc_speed_smooth(double shown, double rate)
{
    const double diff = rate - shown;
    if (std::fabs(diff) > shown / 10)
        return rate;
    return shown + diff / 30;
}

void dcc_rate_push(DccRateSample rate[5], double bytes, int64_t ms)
{
    memmove(&rate[0], &rate[1], 4 * sizeof rate[0]);
    rate[4].bytes = bytes;
    rate[4].ms = ms;
}

double dcc_time_left(double size, double done, double speed)
{
    if (!(speed > 0))
        return 1;
    const double left = std::floor((size - done) / speed);
    return left < 1 ? 1 : left;
}

void dcc_bytes_done_text(double bytes, int64_t elapsed, char *out)
{
    num_format_bytes(bytes, out, 1, 1, 0, 0, 1);
    if (elapsed >= 1) {
        buf_append(out, BUF_LINE, " in ");
        buf_append(out, BUF_LINE, duration_format_short(nullptr, (double)elapsed, 3));
    }
}

void dcc_speed_text(double speed, char *out)
{
    char number[BUF_LINE];
    num_format_bytes(std::floor(speed), number, 1, 1, 0, 0, 1);
    snprintf(out, BUF_NAME, "%s/Sec", number);
}

namespace {

uint32_t dccwindow_level_colour(double value)
{
    if (value >= 67)
        return BAR_GREEN;
    if (value >= 33)
        return BAR_ORANGE;
    return BAR_RED;
}

void dccwindow_add_fill(BarPlan *out, int left, int top, int right, int bottom, uint32_t colour)
{
    if (right <= left || bottom <= top || out->fills >= 4)
        return;
    out->fill[out->fills++] = {left, top, right, bottom, colour};
}

double dccwindow_clamp_percent(double v)
{
    if (!(v > 0))
        return 0;
    return v > 100 ? 100 : v;
}

}  // namespace

void dcc_bar_plan(int left, int top, int right, int bottom, double first, double second, int style, int themed,
                  BarPlan *out)
{
    *out = BarPlan{};
    const bool coloured = style >= 1 && style <= 3;
    out->lower_pen = coloured ? BAR_FACE : BAR_HIGHLIGHT;
    int fill1 = 0, fill2 = 0;
    const int w = right - left;
    if (style != 4) {
        first = dccwindow_clamp_percent(first);
        second = dccwindow_clamp_percent(second);
        fill1 = (int)first * w / 100;
        fill2 = second != 0 ? (int)second * w / 100 : 0;
    }
    int il = left + 1, it = top + 2, ir = right - 1, ib = bottom - 1;
    if (coloured) {
        ir = right - 2;
        if (!themed)
            it = top + 1;
    }
    if (style == 4) {
        double offset = std::floor(first);
        if (offset < 0)
            offset = 0;
        const double room = (double)(ir - il);
        const int start = il + (int)(offset < room ? offset : room);
        const int end = start + 50 < ir ? start + 50 : ir;
        dccwindow_add_fill(out, il, it, start, ib, BAR_FACE);
        dccwindow_add_fill(out, start, it, end, ib, BAR_DARK_BLUE);
        dccwindow_add_fill(out, end, it, ir, ib, BAR_FACE);
        return;
    }
    if (fill1 > 0 || fill2 > 0) {
        int end1 = il + fill1;
        if (end1 > ir - 1)
            end1 = ir - 1;
        if (end1 < il + 1)
            end1 = il + 1;
        dccwindow_add_fill(out, il + 1, it, end1, ib, style == 0 ? BAR_DARK_BLUE : dccwindow_level_colour(first));
        int end = end1;
        if (fill2 > fill1) {
            end = end1 + (fill2 - fill1);
            if (end > ir)
                end = ir;
            dccwindow_add_fill(out, end1, it, end, ib, style == 0 ? BAR_BLUE : dccwindow_level_colour(second));
        }
        if (coloured)
            dccwindow_add_fill(out, end, it, ir, ib, BAR_WHITE);
        return;
    }
    if (style == 2 || style == 3)
        dccwindow_add_fill(out, il + 1, it, ir, ib, style == 2 ? BAR_PURE_RED : BAR_WHITE);
}

const char DCC_DANGEROUS_TYPES[] =
    "*.exe,*.com,*.bat,*.dll,*.ini,*.qbs,*.vbs,*.js,*.pif,*.scr,*.lnk,*.pl,*.shs,*.htm,*.html,*.wmf";

int dcc_open_needs_warning(const char *name, int (*refuses)(const char *name))
{
    if (!refuses)
        refuses = dcc_ignore_test;
    const int saved_mode = option_get(OPT_DCC_IGNORE_OPTION);
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    int refused = refuses(name);
    if (!refused) {
        char work[sizeof DCC_DANGEROUS_TYPES];
        buf_copy(work, DCC_DANGEROUS_TYPES);
        TextLine *builtin = script_tokenize(work, ',');
        TextLine *saved_list = settings_dcc_ignore;
        settings_dcc_ignore = builtin;
        refused = refuses(name);
        settings_dcc_ignore = saved_list;
        list_free(&builtin);
    }
    int accepted = 0;
    if (!refused) {
        option_set(OPT_DCC_IGNORE_OPTION, 1);
        accepted = !refuses(name);
    }
    option_set(OPT_DCC_IGNORE_OPTION, saved_mode);
    return refused || !accepted;
}
