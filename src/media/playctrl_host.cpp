// The native build has no play windows: opening them does nothing and the queue's changes
// reach no list.
#ifndef _WIN32

#include "media/play.h"

void playctrl_open(ServerConnection *)
{
}

void play_dialog_open()
{
}

void playctrl_refresh_list(ServerConnection *)
{
}

void playctrl_update_buttons(ServerConnection *)
{
}

#endif
