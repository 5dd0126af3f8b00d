// What a start-up run by a test loaded from its temporary settings folder, taken away again.
#pragma once

#include "events/services.h"

// The script files the start-up loaded go, so that no later test finds them to watch.
inline void startup_scripts_free()
{
    alias_free_all_files();
    popup_free_all_files();
    remote_free_all_files();
    script_files_changed = 0;
}
