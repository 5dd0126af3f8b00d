// The one id space of windows, connections, notify entries, DCC sessions, script sockets
// and script files; timer ids; and small shared services (hash of a text, waiting on a
// worker, starting programs, listing and creating folders).
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "core/wintypes.h"

constexpr int ID_FIRST = 1;
constexpr int ID_LAST = 14999;
constexpr int TIMER_ID_FIRST = 200;

// The last object id given (0 before the first) and the next candidate timer id.
extern int id_last;
extern int timer_id_next;

// A free object id after the last one given, wrapping from 14999 to 1. 0 when every id is
// taken: creators treat 0 as "cannot create".
int id_alloc();
// A free timer id of 200 or more. The counter stays at the id returned, so two calls
// before the id is put into use give the same id.
int id_alloc_from_200();

// 1 when an object id / timer id is held by any owner record.
int id_in_use(int id);
int timer_id_in_use(int id);

// The owners of ids: each part that keeps records holding ids registers a probe over its
// lists at start-up, and id_in_use / timer_id_in_use ask them in the order registered.
enum { ID_OBJECT = 0, ID_TIMER = 1 };
// 1 when one of the owner's records holds the id.
typedef int (*IdInUseProbe)(int id);
// 1 when the probe is listed for the kind (also when it was already), 0 for an unknown
// kind, a null probe or a full list.
int ids_register_owner(int kind, IdInUseProbe probe);
// Takes a probe off its kind's list; 1 when it was listed.
int ids_unregister_owner(int kind, IdInUseProbe probe);
// The number of probes listed for a kind, -1 for an unknown kind.
int ids_owner_count(int kind);
// Test seam: replaces the walk over the owners (null restores it).
void id_set_in_use_probes(IdInUseProbe objects, IdInUseProbe timers);

// The text folded into an unsigned number of `bits` bits.
uint32_t text_hash_bits(const char *text, int bits);

// Waits for a worker's handle while serving the thread messages posted to this thread:
// 0 signalled, 128 abandoned, -1 null handle or a quit message (posted again, so the main
// loop still ends), else the wait's own result (WAIT_TIMEOUT on time-out).
int wait_handle_pumping_messages(HANDLE handle, DWORD timeout_ms);
// Waits for either handle (a worker's start event, its thread), serving meanwhile the messages
// of `messages_of`: (HWND)-1 the thread's own, null every window's too. A quit message is
// held and posted again when the wait ends; messages are served until then. So is a nonzero
// `held` message, left for the main loop: a worker's "done" must not run its callback inside
// the call that started it.
void wait_either_pumping(HANDLE first, HANDLE second, HWND messages_of, UINT held = 0);

// Starts a program or document through the shell (short path form, settings folder as
// working folder). elevate 1 asks for raised rights where the system has them. With a
// process pointer the process handle is kept there (null on failure). 1 ok, 0 failure.
int shell_execute(const char *file, const char *parameters, int elevate, HANDLE *process);
// The verb shell_execute uses: "runas" or null for the default.
const char *shell_execute_verb(int elevate, int is_9x, int is_vista, int is_admin);

// Appends the files matching pattern in folder (a path buffer ending in '\') to *files and
// its sub-folders (not starting with '.') to *folders, searching sub-folders to depth - 1.
// Files of sub-folders are always listed with full paths; num4/num5 hold the high and low
// halves of the last-write time. folder is unchanged on return.
void file_collect_recursive(char *folder, const char *pattern, TextLine **files, TextLine **folders,
                            int full_path, int depth);

// 1 when the folder exists or was created; 0 for an empty path or a failure.
int dir_create(const char *path);
