// Settings left in the system's virtualised store by an older copy that wrote into its
// program folder: found at start-up, offered to the user (dialog 837), and moved to the
// per-user application-data folder by a second, elevated instance of the program (the
// mover), which the dialog watches through a small state file in the temporary folder.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

// What the dialog side needs from the system. Tests put their own in place.
struct VstoreSeam {
    // The user's temporary folder with a trailing '\': 1 ok.
    int (*temp_folder)(char *out);
    // Starts this program elevated with the parameters, keeping its process: 1 ok.
    int (*launch)(const char *params, void **process);
    // 1 while the process runs.
    int (*running)(void *process);
    void (*close)(void *process);
    // Shows dialog 837 for the store folder: 2 when the files were moved, else 1.
    int (*run_dialog)(const char *store);
    // The warning box of a failed move, over the dialog.
    void (*warn)(void *owner, const char *text, const char *caption);
};
void vstore_set_seam(const VstoreSeam *seam);
const VstoreSeam *vstore_system_seam();
const VstoreSeam *vstore_seam_in_use();

// The file steps of a move, each 1 ok. `to` of copy is a new empty file beside the target;
// same compares two files' bytes; replace puts `from` in place of `to` in one step.
struct VstoreFileSeam {
    int (*copy)(const char *from, const char *to);
    int (*same)(const char *a, const char *b);
    int (*replace)(const char *from, const char *to);
    int (*remove)(const char *path);
};
void vstore_set_file_seam(const VstoreFileSeam *seam);
const VstoreFileSeam *vstore_system_file_seam();

// Runs at start-up from the settings locator: 0 when this instance is the mover (start-up
// ends), else 1 (after offering dialog 837 when a virtualised copy exists).
int vstore_check_startup();
// The virtualised copy of the settings folder with a trailing '\': 1 when it exists.
int vstore_find_folder(char *out);
// The mover's work, told by its state file: 1 finished, 0 failed (or nothing to do).
int vstore_mover_run(const char *state_path);

// Moves the program folder's user files into data and the store's files into store_dest.
// Every file is copied and checked before any source is deleted; when a copy or check fails
// the sources stay and the copies go. 1 ok, 0 failed.
int vstore_move(const char *program, const char *store, const char *data, const char *store_dest);
// 1 when a file of the program folder stays there. `top` says the file lies in the top
// folder or its "backup\" or "backups\" sub-folder.
int vstore_keeps_file(const char *name, int top);

// The dialog side: writes a new state file and starts the mover: 1 started, 0 failed
// (nothing left behind).
int vstore_start_mover(const char *store, const char *data, int save);
// 2 while the mover works, else its result (1 finished, 0 failed) with the state file
// deleted and the process let go.
int vstore_poll();
// The current state file (empty when none).
extern char vstore_state_path[BUF_PATH];

// Dialog 837 (its procedure is the program's), and the warning of a failed move.
constexpr int VSTORE_DIALOG = 837;
extern const char *const vstore_failed_text;
extern const char *const vstore_failed_caption;
