// Stand-ins for the display services the frame and the tick call: each notes its call.
#include "core/trace.h"
#include "display/services.h"

int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;
