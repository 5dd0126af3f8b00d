// The online-timer dialog's state: while it is open the one-second tick counts its display
// copies of the online times on (core/timefmt.cpp) and asks it to redraw them.
#include <cstdint>

#include "dialogs/services.h"

HWND online_timer_dialog = nullptr;
ServerConnection *online_timer_conn = nullptr;
int32_t online_timer_total[3];
int32_t online_timer_conn_time[3];
