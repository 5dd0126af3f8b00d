// The native build has no frame window: saving its place only flushes the main settings file.
#ifndef _WIN32

#include "core/ini.h"
#include "core/settings.h"

int settings_save_main_window()
{
    return ini_flush(settings_main_file);
}

#endif
