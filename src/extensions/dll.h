// Script calls into external DLLs: /dll, $dll and $dllcall, the loaded-DLL list, the idle
// offer and the DLLs parked at exit.
//
// For DLL writers. Every procedure a script calls has the form
//     int __stdcall proc(HWND main, HWND window, char *data, char *parms, BOOL show, BOOL nopause)
// data and parms are 4200-byte buffers; data holds the script's argument text. The answer:
// 0 halt the script, 1 go on, 2 run the text in data as a command with parms as its $1-,
// 3 data is the value (of $dll). After a call on a worker thread only 2 means anything, and
// nopause is always 0 there.
// Optional exports: "void __stdcall LoadDll(DllLoadInfo *info)" once after the DLL is loaded
// (leave info->keep at 1 to stay loaded between calls, set 0 to be unloaded after each), and
// "int __stdcall UnloadDll(int reason)" before it is unloaded: reason 0 /dll -u or the end of
// a call of a DLL that is not kept, 1 idle for ten minutes (answer 0 to stay loaded), 2 exit.
#pragma once

#include <cstdint>

#include "core/wintypes.h"
#include "extensions/place.h"

struct ServerConnection;

struct DllLoadInfo {
    DWORD version;  // low word the major version, high word the minor one (one digit: times 10)
    HWND main_window;
    int keep;
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DllLoadInfo) == 12, "DLLs read a 12-byte record");
#endif

constexpr int DLL_TEXT_SIZE = 4200;

struct ScriptDll {
    char path[1076];
    void *module;
    int busy;           // calls in progress; a busy DLL is never unloaded
    int keep;
    int idle;           // seconds since the last use
    ScriptDll *next;
};

// One threaded call: its inputs, and its outcome once the worker has written it back. Each call
// has its own, so two calls on one DLL at once never share buffers.
struct DllCall {
    ScriptDll *dll;     // busy is raised for the call: the record outlives it
    void *procedure;
    void *thread;
    void *start_event;
    char callback[306];
    int result;
    ScriptPlace place;  // the context window and connection, found again at the hand-back
    char caller[306];
    char data[DLL_TEXT_SIZE];
    char parms[DLL_TEXT_SIZE];
    int show;
    DllCall *next;
};

extern ScriptDll *dll_list;
extern ScriptDll *dll_parked;
// Threaded calls started and not yet handed back.
extern DllCall *dll_calls;

// The system's module loader and threads as the DLL calls use them; tests put their own.
struct DllSeam {
    void *(*load)(const char *path);
    void (*free_module)(void *module);
    void *(*find)(void *module, const char *name);
    int (*call)(void *proc, HWND main, HWND window, char *data, char *parms, int show, int nopause);
    void (*call_load)(void *proc, DllLoadInfo *info);
    int (*call_unload)(void *proc, int reason);
    // Starts the worker of a call (which runs dll_worker_run) and waits, serving messages, until
    // it has taken its inputs or ended: 1 started, 0 it could not be started.
    int (*start_worker)(DllCall *call);
    // Hands a finished threaded call back to the interface thread (message 0x805F).
    void (*post_done)(DllCall *call);
    // Closes a thread or event handle.
    void (*close)(void *handle);
    // Waits at most ms for a worker thread to end: 1 it has ended.
    int (*wait_thread)(void *thread, unsigned ms);
};
extern const DllSeam dll_system_seam;
// Null puts the program's own back.
void dll_set_seam(const DllSeam *seam);

// The loaded DLL of a file, by full path or by file name (any case), or null.
ScriptDll *dll_find(const char *file);
// Unloads dll (reason 0 call or /dll -u, 1 idle, 2 exit); a busy or unknown one stays.
void dll_unload(ScriptDll *dll, int reason);
// The body of a threaded call's worker: started() lets the waiting caller go on.
void dll_worker_run(DllCall *call, void (*started)(void *arg), void *arg);
// The version word of DllLoadInfo for a version text "vMAJOR.MINOR".
DWORD dll_version_word(const char *version);

struct CommandContext;
int cmd_dll(CommandContext *cmd);
