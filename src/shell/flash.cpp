// Looking up a window's flash entry.
#include "shell/services.h"

FlashEntry *flash_find(HWND window)
{
    for (FlashEntry *f = flash_list; f; f = f->next)
        if (f->window == window)
            return f;
    return nullptr;
}
