// The status window that /server -mz opens starts minimised.
#include "app/childwin.h"

void servercmd_next_status_minimised(int minimised)
{
    win_next_status_minimised = minimised;
}
