// The default web browser and the irc: link registration.
#pragma once

// The program of a shell open command into out (a path buffer): a leading double quote cuts
// the path at the next one; the path must hold ".exe" and ends at the first blank after it.
// 1 when that file exists (out set), else 0 (out untouched).
int browser_path_from_command(const char *command, char *out);
// 1 when the open command's program is a file named quib.exe (in any folder or case).
int browser_command_names_quib(const char *command);

// Registry roots of the calls below.
enum { REG_ROOT_USER = 0, REG_ROOT_MACHINE = 1, REG_ROOT_CLASSES = 2 };

// The registry and shell calls of the browser lookup and the registration. Tests put their
// own in; nothing else touches the registry here.
struct ShellRegistrySeam {
    // A key's value (null: its default value) as text into out (size bytes): 1 found.
    int (*read)(int root, const char *key, const char *value, char *out, int size);
    // Creates the key when missing and sets the value (null: the default): text, or with
    // binary set `size` raw bytes. 1 ok.
    int (*write)(int root, const char *key, const char *value, const void *data, int size, int binary);
    // Deletes the key with all its sub-keys: 1 deleted, 0 missing or refused.
    int (*delete_tree)(int root, const char *key);
    // 1 when the key opens for reading.
    int (*can_open)(int root, const char *key);
    // The current default handler's programmatic id of http links (size bytes): 1 found.
    int (*default_http_handler)(char *out, int size);
    // The program file's full path (a path buffer): 1 ok.
    int (*exe_path)(char *out);
};
// Null puts the system's calls back.
void shell_registry_set_seam(const ShellRegistrySeam *seam);
const ShellRegistrySeam *shell_registry();
