// The file finder: $findfile and $finddir walk a folder tree for names matching wildcard
// masks; file_walk_matches is the walk, for other callers too.
#pragma once

#include <cstdint>

#include "identifiers/handler.h"

struct Window;
struct EvalContext;
struct FinderSeen;

// Results of file_walk_matches below 0.
enum { WALK_BREAK = -1, WALK_NO_MEMORY = -2, WALK_COMMAND_FAILED = -3, WALK_HALTED = -4 };
// Kinds of entries taken.
enum { WALK_FILES = 0, WALK_FOLDERS = 1, WALK_BOTH = 2 };

// Walks folder (ending in '\', a path buffer used as work area and restored) for names that
// match mask, counting what it takes: with n above 0 stops at the n-th and puts its path in
// out (a path buffer), else takes all; each taken entry (all with n 0, only the n-th
// otherwise) is added to list (when given) and run through command (when given) in ctx.
// depth 1 or less searches the folder alone. seen (when given) holds the search's listings and
// keeps an entry that another mask took from being taken twice. counts (when given): files found in the low 16 bits,
// folders in the high 16. The number taken, or a WALK_ code.
int file_walk_matches(char *folder, const char *mask, char *out, int n, Window *list, int kind, const char *command,
                      int depth, EvalContext *ctx, int short_form, FinderSeen *seen, uint32_t *counts);

// The entries that earlier masks of one search took. add: 1 when the path (without regard to
// ASCII case) is there already, else it is added (0), or -1 without memory.
FinderSeen *finder_seen_new();
void finder_seen_free(FinderSeen *seen);
int finder_seen_add(FinderSeen *seen, const char *path);

// Polled between matches when several masks are walked: 1 when Ctrl+Break is held.
extern int (*finder_break_pressed)();

// Selector 0 $findfile, 1 $finddir.
int idf_finddir(IdfCall *call);
