// Stand-ins for the services of the dialogs, the options and the channel tools: each
// answers the neutral value its callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/trace.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "shell/window.h"

HWND online_timer_dialog = nullptr;
ServerConnection *online_timer_conn = nullptr;
int32_t online_timer_total[3];
int32_t online_timer_conn_time[3];

int options_opened_at_startup = 0;
int options_start_page = 0;
int dlg_placement_mode = 0;

