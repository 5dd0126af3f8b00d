// The order of the loaded alias files, or of the remote scripts, as the order dialog of the
// scripts editor shows and changes it. The order is the order in which the files are searched.
#pragma once

struct ScriptFile;

// Whether a file of the list is shown (remote 1: only the scripts; the users and variables
// files are never moved).
bool script_order_listed(const ScriptFile *file, int remote);

// Reorders the list to the names shown (each a file's name with its extension, any case),
// walking them from the last: each takes the first file of that name still in the list.
// Alias files (remote 0) that matched come first, in the names' order, before the rest;
// matched remote scripts come after the rest, so the users and variables files keep their
// places. Names without a file are skipped. The number of files moved into the new order.
int script_order_apply_names(ScriptFile **head, const char *const *names, int count, int remote);
