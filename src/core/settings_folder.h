// Where the settings live: the settings folder (the base of every relative file name the
// program stores) and the main settings file, the rules that make file and folder
// settings absolute on read and relative on save, and the small file operations the
// settings code uses.
#pragma once

#include "core/text.h"

// Absolute folder with a trailing '\'.
extern char settings_folder[BUF_PATH];
// Absolute path of the main settings file (by default settings_folder + "quib.ini").
extern char settings_main_file[BUF_PATH];
// The user's roaming application-data folder + "Quib\", or empty when that folder is missing.
extern char settings_appdata_candidate[BUF_PATH];
extern int settings_move_folder;  // the settings folder is to move to the candidate
extern int settings_move_file;    // the main file is to move to the candidate
extern int settings_writable;     // a test folder could be made in the program's folder

// Decides folder and main file: 1 to go on with start-up, 0 to stop.
int settings_locate();
// The host and data folders a U3 device's launcher gives in the environment (each out a path
// buffer, or null): 1 when both are set.
int cmdline_get_u3_paths(char *host_path, char *data_path);
// The start-up switches that bear on the location: -portable, -r <folder>, -i <file>.
// A null folder or file leaves that part alone.
void settings_apply_switches(int portable, const char *folder, const char *file);
// Applies the move flags and seeds an empty settings folder from "defaults": 1.
int settings_init_folder();

// flags: 1 roaming, 2 local (1 wins), 4 append "Quib\". 1 when the folder exists.
int path_appdata_folder(char *out, int flags);
// path_make_absolute, except that a path already inside the settings folder stays as it
// is (the host build's folders have no drive letter to tell).
void settings_make_absolute(char *path);
// A folder setting made absolute and existing, with a trailing '\' (path buffer in/out).
void settings_resolve_folder(char *folder);
// A file setting made absolute, preferring an existing file (path buffer in/out).
void settings_resolve_file(char *file, const char *default_name);
// Points past the settings folder when path lies inside it ('/' becomes '\' in place).
char *path_make_relative(char *path);
// 1 when both paths name the same file.
int path_equal(const char *a, const char *b);

// Copy flags: 1 create (fail when the target exists), 2 create or overwrite, 4 append.
// Results: 0 ok, 1 no source, 2 target exists, 3 target cannot be opened, 4 read/write error,
// 5 source and target are one file (under any spelling; nothing is done).
int file_copy(const char *source, const char *target, int flags);
// Move flags: 1 fail when the target exists, 2 replace it (in one step), 4 append the
// source to the target and delete the source. 0 ok, 1 failed.
int file_move(const char *source, const char *target, int flags);
// Copies the file beside itself with the extension ".bak": 1 ok.
int file_backup(const char *path);

// Platform seams of this part. Tests set them to stand for what a test run cannot make
// (root may write anywhere, so a read-only folder cannot be staged).
struct SettingsFolderSeam {
    // 1 when a folder can be made and removed in folder.
    int (*probe_writable)(const char *folder);
    // The program file's full path into out (path buffer): 1 ok.
    int (*exe_path)(char *out);
    // The shell's special folder (1 roaming, 2 local application data) into out: 1 ok.
    int (*special_folder)(int which, char *out);
    // Copies everything under source_folder into target_folder, silently: 1 ok.
    int (*copy_tree)(const char *source_folder, const char *target_folder);
};
// Null puts the system's services back.
void settings_folder_set_seam(const SettingsFolderSeam *seam);
const SettingsFolderSeam *settings_folder_system_seam();
