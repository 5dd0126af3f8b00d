/*
 * Counts the display monitors, giving 1 when Windows reports none.
 */
#include <windows.h>

int options_system_monitor_count()
{
    int n = GetSystemMetrics(SM_CMONITORS);
    return n > 0 ? n : 1;
}
