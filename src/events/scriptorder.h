// The order of the loaded alias files, or of the remote scripts, as the order dialog of the
// scripts editor shows and changes it. The order is the order in which the files are searched.
#pragma once

struct ScriptFile;

// Whether a file of the list is shown (remote 1: only the scripts; the users and variables
// files are never moved).
bool script_order_listed(const ScriptFile *file, int remote);

// Reorders the list to the file ids shown, walking them from the last. Alias files (remote 0)
// that matched come first, in the ids' order, before the rest; matched remote scripts come
// after the rest, so the users and variables files keep their places. Ids without a file are
// skipped. The number of files moved into the new order.
int script_order_apply_ids(ScriptFile **head, const int *ids, int count, int remote);
