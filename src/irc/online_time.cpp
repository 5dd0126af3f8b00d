// Online time: each connection counts its own while it is connected, and the total kept
// across runs lives in the options. Whoever shows the counters hears of each tick through
// core's hooks; a whole minute refreshes the captions that show them.
#include "core/hooks.h"
#include "core/options.h"
#include "core/timefmt.h"
#include "irc/services.h"

void time_online_add(int seconds, ServerConnection *conn)
{
    if (!option_get(OPT_ONLINE_TIME_SWITCH))
        return;
    int carried;
    if (conn) {
        conn->online_seconds += seconds;
        carried = time_carry_counter(conn->online_hours, conn->online_minutes, conn->online_seconds);
    } else {
        int32_t h = option_get(OPT_ONLINE_HOURS), m = option_get(OPT_ONLINE_MINUTES),
                s = option_get(OPT_ONLINE_SECONDS) + seconds;
        carried = time_carry_counter(h, m, s);
        option_set(OPT_ONLINE_HOURS, h);
        option_set(OPT_ONLINE_MINUTES, m);
        option_set(OPT_ONLINE_SECONDS, s);
    }
    core_hooks.online_tick(seconds, conn);
    if (carried)
        conn_refresh_all();
}
