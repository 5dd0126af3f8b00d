// The native build has no pointer: a hotlink is never under it, so a call only forgets it.
#ifndef _WIN32

#include "core/text.h"
#include "app/services.h"

HWND win_hotlink_window = nullptr;
char win_hotlink_text[BUF_LINE] = "";

int win_update_link_cursor(int reset)
{
    win_hotlink_window = nullptr;
    win_hotlink_text[0] = 0;
    return 0;
}

#endif
