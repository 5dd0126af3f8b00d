/*
 * Shows a text in a modal warning box without an owner window.
 */
#include <windows.h>

#include "script/errors.h"

void script_error_box_system(const char *text)
{
    MessageBoxA(nullptr, text, "Quib", MB_OK | MB_ICONWARNING);
}
