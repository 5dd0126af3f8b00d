// Named per-user values: in the registry under HKEY_CURRENT_USER\Software\Quib (plain
// text, one sub-key per value holding it as its default value), or, when registry use is
// off, in the [user] section of the main settings file, enciphered with the stored-password
// cipher (core/cipher.h).
#pragma once

// Set for the run by the start-up switches that keep the program off the registry
// (-portable, -noreg and the smart-drive launcher's switches).
extern int store_registry_off;

// 1 stored, 0 failed: the registry refused, the settings file could not be written, or
// the value is longer than 4150 characters (in the settings file: 3111) and could not be
// read back whole.
int store_set_value(const char *name, const char *value);
// out is a line buffer (4200 bytes), cleared first. 1 found, 0 not found.
int store_get_value(const char *name, char *out);
// 1 ok, 0 failure.
int store_delete_value(const char *name);

// Registry side (the system's registry on Windows).
int store_os_set(const char *name, const char *value);
// At most size - 1 bytes; 1 found.
int store_os_get(const char *name, char *out, int size);
int store_os_delete(const char *name);
