// The online-timer dialog's state: while it is open the one-second tick counts its display
// copies of the online times on (online_timer_tick, through core's hooks) and asks it to
// redraw them.
#include <cstdint>

#include "core/timefmt.h"
#include "dialogs/services.h"

HWND online_timer_dialog = nullptr;
ServerConnection *online_timer_conn = nullptr;
int32_t online_timer_total[3];
int32_t online_timer_conn_time[3];

void online_timer_tick(int seconds, ServerConnection *conn)
{
    if (!online_timer_dialog)
        return;
    if (!conn) {
        online_timer_total[2] += seconds;
        time_carry_counter(online_timer_total[0], online_timer_total[1], online_timer_total[2]);
    } else if (online_timer_conn == conn) {
        online_timer_conn_time[2] += seconds;
        time_carry_counter(online_timer_conn_time[0], online_timer_conn_time[1], online_timer_conn_time[2]);
    }
    time_online_post_redraw(online_timer_dialog);
}
