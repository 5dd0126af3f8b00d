// The watcher of the folders that hold loaded script files: a worker thread reports changes
// in them, and the user-interface thread offers to reload each changed file.
#pragma once

#include "events/services.h"

struct TextLine;

// Folders a watcher waits on at most (the first ones of the sorted list).
constexpr int SCRIPTWATCH_MAX_FOLDERS = 48;

// The folders the running watcher waits on (sorted, each ending in '\'), else null.
extern TextLine *scriptwatch_folders;
// The reload prompt's checkbox: load changed files anew (LOAD and START fire) instead of
// reloading them.
extern int scriptwatch_reload_init;

// What the watcher asks of the system. Tests install a recording one.
struct ScriptWatchSeam {
    // Starts the worker on the first folders of the list (which it only reads): 1 started.
    int (*start)(TextLine *folders);
    // Makes the worker end and waits for it, serving messages meanwhile.
    void (*stop)();
    // Asks whether to reload the changed file: 1 yes.
    int (*ask)(ScriptFile *file);
};
// Null restores the system's.
void scriptwatch_set_seam(const ScriptWatchSeam *seam);
const ScriptWatchSeam *scriptwatch_system_seam();

// 1 while a watcher runs.
int scriptwatch_running();
// The distinct folders of the loaded alias, popup and remote-list files, sorted ignoring case.
TextLine *scriptwatch_list_folders();
int scriptwatch_ask_reload(ScriptFile *file);
// The line that reloads the file ("/!.reload -rs "path"", or "/!.load ..." when load is set)
// into out (a line buffer): 0 for a file no switch names.
int scriptwatch_reload_line(const ScriptFile *file, int load, char *out);
