/*
 * Loads DLLs for scripts, calls their procedures and carries the result back to the command or
 * identifier that asked. Both entry points find or make a record in dll_list, open its module and
 * pass the call to dll_call_proc, which runs it directly or hands it to a worker. A worker's call
 * waits in dll_calls until dll_on_thread_done takes it back and runs the callback. The busy count
 * on a record holds off unloading while a call is under way. At exit, dll_free_parked collects the
 * workers, greets the DLLs through dll_idle_tick and then frees their modules.
 */
#include "extensions/dll.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/lock.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "extensions/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

ScriptDll *dll_list = nullptr;
// Records already taken off dll_list whose modules are still loaded; dll_free_parked frees them.
ScriptDll *dll_parked = nullptr;
DllCall *dll_calls = nullptr;
// Kept in step with dll_list: dll_record raises it and dll_unload lowers it, so parked DLLs are
// not counted. $dll(0) answers with it.
int dll_loaded_count = 0;

namespace {

constexpr int LOCK_NO_DLL = 0x800;
constexpr int STR_DLL_CANNOT_OPEN = 2051;
constexpr int STR_DLL_NO_PROC_CMD = 2052;
constexpr int STR_DLL_NO_PROC_IDF = 2053;
constexpr int STR_DLL_FAILED_CMD = 2054;
constexpr int STR_DLL_FAILED_IDF = 2055;
constexpr int STR_DLL_MEMORY = 2204;
// How long exit waits, in all, for threaded calls still running.
constexpr unsigned DLL_EXIT_WAIT_MS = 3000;

// Not null at any time: dll_set_seam puts the system seam back when given null.
const DllSeam *dll_seam = &dll_system_seam;

// Outcomes of one call.
// CALL_VALUE: the procedure answered 3 (data is the value); CALL_RETURNED: the line it handed
// back returned a value (in value).
enum { CALL_FAILED = 1, CALL_DONE = 2, CALL_VALUE = 3, CALL_HALTED = 4, CALL_MEMORY = 5, CALL_NO_PROC = 6,
       CALL_NO_THREAD = 7, CALL_RETURNED = 8 };

// Compares pointers without reading through dll, so it can be asked about a record that may
// already be freed. Callers use it before touching any field after foreign code or a script has
// run.
int dll_in_list(ScriptDll *dll)
{
    for (ScriptDll *d = dll_list; d; d = d->next)
        if (d == dll)
            return 1;
    return 0;
}

void dll_unlink(ScriptDll **head, ScriptDll *dll)
{
    for (ScriptDll **p = head; *p; p = &(*p)->next)
        if (*p == dll) {
            *p = dll->next;
            // dll_append does not set next on the record it adds, so a record must leave its old
            // list with next null; otherwise parking it would drag the rest of dll_list along.
            dll->next = nullptr;
            return;
        }
}

void dll_append(ScriptDll **head, ScriptDll *dll)
{
    ScriptDll **p = head;
    while (*p)
        p = &(*p)->next;
    *p = dll;
}

int dll_call_pending(DllCall *call)
{
    for (DllCall *c = dll_calls; c; c = c->next)
        if (c == call)
            return 1;
    return 0;
}

void dll_call_unlink(DllCall *call)
{
    for (DllCall **p = &dll_calls; *p; p = &(*p)->next)
        if (*p == call) {
            *p = call->next;
            call->next = nullptr;
            return;
        }
}

// List membership is tested first because keep cannot be read from a freed record. dll_unload
// ignores a busy DLL, so when calls are nested the outermost one does the unloading.
void dll_unload_unless_kept(ScriptDll *dll)
{
    if (dll_in_list(dll) && !dll->keep)
        dll_unload(dll, 0);
}

// The record of a full path, made when there is none (null: no memory); its idle count restarts.
ScriptDll *dll_record(const char *path, int *made)
{
    *made = 0;
    // dll_find also matches on the file name alone, so the record found may carry another folder's
    // path than the one asked for.
    ScriptDll *d = dll_find(path);
    if (!d) {
        d = (ScriptDll *)calloc(1, sizeof(ScriptDll));
        if (!d)
            return nullptr;
        buf_copy(d->path, sizeof d->path, path);
        dll_append(&dll_list, d);
        dll_loaded_count++;
        *made = 1;
    }
    d->idle = 0;
    return d;
}

// Loads the module of a record when it is not loaded and greets a new one: 0 when the file
// does not load (the record is gone then).
int dll_open(ScriptDll *d, int made)
{
    if (!d->module) {
        // If the load fails, dll_unload removes and frees the record, so the caller must not use d
        // after a 0.
        d->module = dll_seam->load(d->path);
        if (!d->module) {
            dll_unload(d, 0);
            return 0;
        }
    }
    if (made) {
        // Held busy while LoadDll runs, so that nothing it sets off can unload the module under
        // it.
        d->busy++;
        if (void *load = dll_seam->find(d->module, "LoadDll")) {
            DllLoadInfo info{};
            info.version = dll_version_word(app_version_text);
            info.main_window = app_frame_hwnd;
            // Keeping is the default offered to a DLL that exports LoadDll. One without that
            // export never reaches this, so its keep stays 0 from calloc and it is unloaded after
            // each call.
            info.keep = 1;
            dll_seam->call_load(load, &info);
            d->keep = info.keep != 0;
        }
        d->busy--;
    }
    return 1;
}

// These two exports take a single argument, not the six of a script procedure, so calling them by
// name from a script would not match their stdcall form. Both entry points refuse them.
int dll_is_greeting(const char *procedure)
{
    return !strcasecmp(procedure, "LoadDll") || !strcasecmp(procedure, "UnloadDll");
}

// Runs the text a procedure left in data as one line with parms as $1-: 0 error, 2 halted,
// 3 a value in value (when given), else done.
int dll_run_line(ExecArgs base, const char *data, const char *parms, char *value)
{
    // Returns -1 when memory runs out, which callers tell apart from the results of
    // script_exec_lines by testing for a negative value.
    TextLine *line = list_append(nullptr, data, 0);
    char *statement = (char *)calloc(1, BUF_LINE);
    if (!line || !statement) {
        list_free(&line);
        free(statement);
        return -1;
    }
    // base is a copy, so the fields replaced here leave the caller's state alone. The line gets
    // its own statement buffer, where a returned value is found afterwards.
    base.lines = line;
    base.params = parms[0] ? parms : nullptr;
    base.statement = statement;
    base.running_alias = nullptr;
    base.definition = nullptr;
    base.ident_call = 0;
    base.param_list = nullptr;
    base.owns_locals = 0;
    int r = script_exec_lines(&base);
    if (r == 3 && value)
        buf_copy(value, BUF_LINE, statement);
    free(statement);
    list_free(&line);
    return r;
}

// One call of a procedure. A callback alias makes it a threaded call. value receives what
// the lines that ran for the procedure returned (status 3).
int dll_call_proc(ScriptDll *d, const char *procedure, const char *callback, HWND window, const char *caller,
                  char *data, char *parms, char *value, int nopause, int show, const ExecArgs &state)
{
    // Every failure path from here on gives an unkept DLL the chance to unload; without that, a
    // mistyped procedure name would leave it loaded.
    void *proc = dll_seam->find(d->module, procedure);
    if (!proc) {
        dll_unload_unless_kept(d);
        return CALL_NO_PROC;
    }
    if (callback && *callback) {
        DllCall *c = (DllCall *)calloc(1, sizeof(DllCall));
        if (!c) {
            dll_unload_unless_kept(d);
            return CALL_MEMORY;
        }
        c->dll = d;
        c->procedure = proc;
        buf_copy(c->callback, sizeof c->callback, callback);
        place_keep(&c->place, window, state.conn);
        char name[306];
        // Normalises the name used in a later memory message: "$dllcall(x" is cut to "$dllcall",
        // and "dll" becomes "/dll".
        if (caller[0] == '$') {
            buf_copy(name, sizeof name, caller);
            name[strcspn(name, "(")] = 0;
        } else if (caller[0] != '/') {
            snprintf(name, sizeof name, "/%s", caller);
        } else {
            buf_copy(name, sizeof name, caller);
        }
        buf_copy(c->caller, sizeof c->caller, name);
        // The worker gets its own copies, because the caller frees data and parms as soon as this
        // function returns.
        memcpy(c->data, data, DLL_TEXT_SIZE);
        memcpy(c->parms, parms, DLL_TEXT_SIZE);
        c->show = show;
        // Busy before the worker exists: nothing may unload the DLL under it, and the worker
        // needs no look-up to trust the record.
        d->busy++;
        // Linked before the worker starts, since start_worker serves messages while it waits: a
        // quick call may be handed back in that time, and dll_on_thread_done ignores a call it
        // cannot find here.
        DllCall **tail = &dll_calls;
        while (*tail)
            tail = &(*tail)->next;
        *tail = c;
        // After a successful start c must not be touched, as the call may already have finished
        // and been freed. Only a failed start undoes the link and the busy count here.
        if (!dll_seam->start_worker(c)) {
            dll_call_unlink(c);
            free(c);
            d->busy--;
            dll_unload_unless_kept(d);
            return CALL_NO_THREAD;
        }
        return CALL_DONE;
    }
    d->busy++;
    int r = dll_seam->call(proc, app_frame_hwnd, window, data, parms, show, nopause > 0);
    // The procedure may have filled the buffers to their last byte.
    data[DLL_TEXT_SIZE - 1] = parms[DLL_TEXT_SIZE - 1] = 0;
    // Tested before d->busy is lowered, as the record must still exist for that.
    if (!dll_in_list(d))
        return CALL_HALTED;
    d->busy--;
    // The DLL may go now, before its answer is used: data and parms are buffers of this program,
    // not memory of the module.
    dll_unload_unless_kept(d);
    if (r == 0)
        return CALL_HALTED;
    if (r == 1)
        return CALL_DONE;
    if (r == 3)
        return CALL_VALUE;
    // Any answer other than 0, 1 and 3 is treated as 2; an empty data then means there is nothing
    // to run.
    if (!data[0])
        return CALL_DONE;
    ExecArgs run = state;
    run.window = window;
    run.mode = nopause ? 2 : 1;
    // One level deeper than the caller, so lines that call a DLL which hands back another line
    // keep adding to the depth.
    run.depth = state.depth + 1;
    run.show = show;
    int res = dll_run_line(run, data, parms, value);
    if (res < 0)
        return CALL_MEMORY;
    // Maps the line's result: 0 failed, 2 halted, 3 returned a value, anything else done. Memory
    // trouble was sorted out above as a negative number.
    return res == 0 ? CALL_FAILED : res == 2 ? CALL_HALTED : res == 3 ? CALL_RETURNED : CALL_DONE;
}

}  // namespace

void dll_set_seam(const DllSeam *seam)
{
    dll_seam = seam ? seam : &dll_system_seam;
}

// Text before the first digit is skipped. "v1.5" gives major 1 and minor 50, thus 0x00320001,
// while "v1.25" gives minor 25; a text without digits gives 0.
DWORD dll_version_word(const char *version)
{
    const char *p = version;
    while (*p && (*p < '0' || *p > '9'))
        p++;
    unsigned major = (unsigned)strtoul(p, (char **)&p, 10);
    unsigned minor = 0;
    if (*p == '.') {
        const char *m = p + 1;
        size_t digits = strspn(m, "0123456789");
        minor = (unsigned)strtoul(m, nullptr, 10);
        if (digits == 1)
            minor *= 10;
    }
    return (DWORD)((major & 0xFFFF) | ((minor & 0xFFFF) << 16));
}

// The first match in load order wins. With one "sound.dll" loaded, the bare name or a path to a
// "SOUND.DLL" in another folder finds that same record.
ScriptDll *dll_find(const char *file)
{
    const char *name = path_name_part(file);
    for (ScriptDll *d = dll_list; d; d = d->next)
        if (!strcasecmp(d->path, file) || !strcasecmp(path_name_part(d->path), name))
            return d;
    return nullptr;
}

void dll_unload(ScriptDll *d, int reason)
{
    if (!d || !dll_in_list(d) || d->busy)
        return;
    if (d->module) {
        if (void *unload = dll_seam->find(d->module, "UnloadDll")) {
            int answer = dll_seam->call_unload(unload, reason);
            // Only the idle offer can be declined; for reasons 0 and 2 the answer is ignored.
            if (reason == 1 && answer == 0)
                return;
        }
    }
    // The DLL's answer may have run anything: it is looked for again.
    if (!dll_in_list(d) || d->busy)
        return;
    dll_unlink(&dll_list, d);
    dll_loaded_count--;
    // At exit the module stays loaded and the record is only moved, so each UnloadDll call made by
    // the exit pass comes before any module is freed.
    if (reason == 2) {
        dll_append(&dll_parked, d);
        return;
    }
    if (d->module)
        dll_seam->free_module(d->module);
    free(d);
}

void dll_idle_tick(int exiting)
{
    ScriptDll *d = dll_list;
    while (d) {
        // Read before the unload, which may free d or move it to the parked list and clear its
        // next.
        ScriptDll *next = d->next;
        if (exiting) {
            dll_unload(d, 2);
        } else if (++d->idle >= 600) {
            d->idle = 0;
            dll_unload(d, 1);
        }
        // An UnloadDll answer may have changed the list: start again from a record still in it.
        if (next && !dll_in_list(next))
            next = nullptr;
        d = next;
    }
}

void dll_free_parked()
{
    // Calls still running at exit: their callbacks never run, and their DLL is greeted and
    // freed once the worker has ended. One that does not end in time keeps its DLL loaded, as
    // freeing the module would pull the code from under it.
    unsigned budget = DLL_EXIT_WAIT_MS;
    for (DllCall **p = &dll_calls; *p;) {
        DllCall *c = *p;
        if (c->thread && !dll_seam->wait_thread(c->thread, budget)) {
            // Once one worker has used up its wait, the remaining ones are only checked and no
            // longer waited for.
            budget = 0;
            p = &c->next;
            continue;
        }
        *p = c->next;
        if (c->thread)
            dll_seam->close(c->thread);
        // With the worker gone its share of busy is given back; otherwise the exit pass below
        // would skip the DLL.
        if (c->dll->busy > 0)
            c->dll->busy--;
        free(c);
    }
    // Has to follow the loop above, since a DLL still counted as busy is neither greeted nor
    // parked.
    dll_idle_tick(1);
    while (ScriptDll *d = dll_parked) {
        dll_parked = d->next;
        if (d->module)
            dll_seam->free_module(d->module);
        free(d);
    }
}

void dll_worker_run(DllCall *c, void (*started)(void *arg), void *arg)
{
    // The call record is the worker's alone until it is posted back.
    started(arg);
    // The window is the handle noted when the call began, and nopause is 0 because no script waits
    // for the result.
    c->result = dll_seam->call(c->procedure, app_frame_hwnd, c->place.window, c->data, c->parms, c->show, 0);
    c->data[DLL_TEXT_SIZE - 1] = c->parms[DLL_TEXT_SIZE - 1] = 0;
    // The last use of c on this thread: once posted, the interface thread may free it at any
    // moment.
    dll_seam->post_done(c);
}

// Runs on the hand-back of a worker's call: it releases the DLL, runs the returned line if the
// answer was 2, then runs the callback alias with the DLL's path as its parameters.
void dll_on_thread_done(DllCall *c)
{
    // A stale or repeated message names no pending call.
    if (!dll_call_pending(c))
        return;
    dll_call_unlink(c);
    if (c->thread)
        dll_seam->close(c->thread);
    ScriptDll *d = c->dll;
    if (d->busy > 0)
        d->busy--;
    char path[1076];
    // Copied because the line or the callback may unload the DLL and free the record that holds
    // the path.
    buf_copy(path, sizeof path, d->path);
    // The window or the connection may have closed while the call ran.
    HWND window;
    ServerConnection *conn;
    place_find(&c->place, &window, &conn);
    if (c->result == 2 && c->data[0]) {
        ExecArgs run{};
        run.window = window;
        run.mode = 1;
        run.depth = 0;
        run.show = c->show;
        run.invocation = script_new_invocation_id();
        run.conn = conn;
        if (dll_run_line(run, c->data, c->parms, nullptr) < 0) {
            char text[BUF_LINE];
            res_format(text, STR_DLL_MEMORY, c->caller);
            script_print(window, text, colour_ref(COLOUR_INFO));
            free(c);
            dll_unload_unless_kept(d);
            return;
        }
        // If the line unloaded the DLL, the callback is not run.
        if (!dll_in_list(d)) {
            free(c);
            return;
        }
        // ... or while its line ran.
        place_find(&c->place, &window, &conn);
    }
    char command[BUF_LINE];
    snprintf(command, sizeof command, "%s $1-", c->callback);
    // Freed before the callback runs, as command already holds the alias name and nothing below
    // needs the record.
    free(c);
    script_run_command(window, command, path, 1, nullptr, nullptr, conn);
    dll_unload_unless_kept(d);
}

// Takes switches, a file, a procedure and its data. In "/dll -m done my.dll proc some text" the
// word after -m is the callback "done", and "some text" reaches the procedure.
int cmd_dll(CommandContext *cmd)
{
    char **w = cmd->words;
    if (lock_flags & LOCK_NO_DLL)
        return script_report_command_error(nullptr, "dll", nullptr, 11);
    int i = 1, unload = 0;
    const char *callback = nullptr;
    while (w[i] && w[i][0] == '-' && w[i][1]) {
        for (const char *s = w[i] + 1; *s; s++) {
            if (*s == 'u') {
                unload = 1;
            } else if (*s == 'm') {
                if (!w[i + 1])
                    return script_report_command_error(nullptr, "dll", nullptr, 0);
                // i moves past the callback name while s goes on reading the same switch word, so
                // "-mu" still sees its u.
                callback = w[++i];
            }
        }
        i++;
    }
    if (!w[i] || (!unload && !w[1]) || !w[1] || !w[2])
        return script_report_command_error(nullptr, "dll", nullptr, 0);
    char file[1076];
    int last = script_get_quoted_param(w, i, file, 1024, 0);
    if (last < 0)
        return script_report_command_error(nullptr, "dll", nullptr, 3);
    if (unload) {
        dll_unload(dll_find(file), 0);
        return 1;
    }
    char path[BUF_PATH];
    if (!path_full_file(file, path))
        return script_report_command_error(nullptr, "dll", nullptr, 3);
    int made;
    ScriptDll *d = dll_record(path, &made);
    if (!d)
        return script_report_command_error(nullptr, "dll", nullptr, 2);
    if (!dll_open(d, made))
        return script_report_command_error(nullptr, "dll", path, 4);
    const char *procedure = w[last + 1];
    // Found missing only after the DLL was opened, so an unkept one has to be unloaded again. The
    // same holds for the greeting names below.
    if (!procedure) {
        dll_unload_unless_kept(d);
        return script_report_command_error(nullptr, "dll", nullptr, 0);
    }
    if (dll_is_greeting(procedure)) {
        dll_unload_unless_kept(d);
        return script_report_command_error(nullptr, "dll", nullptr, 3);
    }
    char *data = (char *)calloc(1, DLL_TEXT_SIZE), *parms = (char *)calloc(1, DLL_TEXT_SIZE);
    if (!data || !parms) {
        free(data);
        free(parms);
        return script_report_command_error(nullptr, "dll", nullptr, 2);
    }
    script_words_from(w, last + 2, data);
    char value[BUF_LINE];
    value[0] = 0;
    // Starts from the caller's holders when there are some, then overwrites what belongs to this
    // command. The buffer pointers are cleared so that the copy does not write into the caller's.
    ExecArgs state = cmd->holders ? *cmd->holders : ExecArgs{};
    state.window = cmd->window;
    state.depth = cmd->depth;
    state.event = cmd->event;
    state.locals = cmd->locals;
    state.file = cmd->file;
    state.invocation = cmd->invocation;
    state.conn = cmd->conn;
    state.buf1 = state.buf2 = nullptr;
    state.statement = nullptr;
    int nopause = cmd->mode == 2 || cmd->mode == 6;
    char caller[306];
    snprintf(caller, sizeof caller, "/%s", w[0]);
    int status = dll_call_proc(d, procedure, callback, cmd->window, caller, data, parms, value, nopause,
                               cmd->show, state);
    free(data);
    free(parms);
    char text[BUF_LINE];
    switch (status) {
    case CALL_DONE: return 1;
    case CALL_VALUE:
    case CALL_RETURNED:
        // The old value is freed before it is replaced, so the holder owns a single string; an
        // empty value is stored as null.
        if (cmd->holders && cmd->holders->return_holder) {
            free(*cmd->holders->return_holder);
            *cmd->holders->return_holder = value[0] ? strdup(value) : nullptr;
        }
        return 1;
    case CALL_MEMORY: return script_report_command_error(nullptr, "dll", nullptr, 2);
    case CALL_NO_PROC:
        res_format(text, STR_DLL_NO_PROC_CMD, procedure);
        script_report_command_error(nullptr, text, nullptr, 6);
        return 0;
    case CALL_NO_THREAD:
        res_format(text, STR_DLL_FAILED_CMD);
        script_report_command_error(nullptr, text, nullptr, 6);
        return 0;
    // A failed or halted call returns 0 with no message from here.
    default: return 0;
    }
}

namespace {

// Serves $dll and $dllcall, which differ in one extra argument: the callback, placed between the
// file and the procedure.
int dll_identifier(IdfCall *call, int threaded)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 4, &answer))
        return answer;
    if (lock_flags & LOCK_NO_DLL)
        return idf_fail(call, IDF_ERR_LOCKED);
    int args = idf_arg_count(call);
    if (args == 1) {
        const char *a = idf_arg_text(call, 0);
        if (num_is_number(a)) {
            // With two DLLs loaded, 0 answers 2, 1 and 2 answer the paths in load order, and 3
            // answers an empty text.
            long long n = idf_read_int(a);
            if (n <= 0)
                return idf_answer_number(call, dll_loaded_count);
            for (ScriptDll *d = dll_list; d; d = d->next)
                if (--n == 0)
                    return idf_answer(call, d->path);
            return idf_answer(call, "");
        }
        ScriptDll *d = *a ? dll_find(a) : nullptr;
        return idf_answer(call, d ? d->path : "");
    }
    if (args != (threaded ? 4 : 3))
        return idf_fail(call, IDF_ERR_INVALID);
    const char *file = idf_arg_text(call, 0);
    const char *callback = threaded ? idf_arg_text(call, 1) : nullptr;
    const char *procedure = idf_arg_text(call, threaded ? 2 : 1);
    // Argument 1 is the procedure of $dll but the callback of $dllcall, hence the extra test of
    // the procedure in the threaded form. The data argument may be empty.
    if (!*file || !*idf_arg_text(call, 1) || (threaded && !*procedure))
        return idf_answer(call, "");
    char folded[BUF_LINE];
    buf_copy(folded, file);
    text_remove_double_ctrl_o(folded);
    char path[BUF_PATH];
    if (!path_full_file(folded, path))
        return idf_fail(call, IDF_ERR_INVALID);
    int made;
    ScriptDll *d = dll_record(path, &made);
    if (!d)
        return idf_fail(call, IDF_ERR_MEMORY);
    char text[BUF_LINE];
    if (!dll_open(d, made)) {
        res_format(text, STR_DLL_CANNOT_OPEN, path);
        script_report_command_error(nullptr, text, nullptr, 6);
        return IDF_ERROR;
    }
    if (dll_is_greeting(procedure)) {
        dll_unload_unless_kept(d);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    char *data = (char *)calloc(1, DLL_TEXT_SIZE), *parms = (char *)calloc(1, DLL_TEXT_SIZE);
    if (!data || !parms) {
        free(data);
        free(parms);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    buf_copy(data, BUF_LINE, idf_arg_text(call, threaded ? 3 : 2));
    EvalContext *ctx = call->ctx;
    ExecArgs state{};
    state.window = call->window;
    state.depth = ctx ? ctx->depth : 0;
    state.event = ctx ? ctx->event : nullptr;
    state.locals = ctx ? ctx->locals : nullptr;
    state.file = call->file;
    state.invocation = call->invocation;
    state.conn = call->conn;
    int nopause = ctx && ctx->event_flag;
    int show = ctx ? ctx->show : 1;
    const char *caller = threaded ? "$dllcall" : "$dll";
    char value[BUF_LINE];
    value[0] = 0;
    int status = dll_call_proc(d, procedure, callback, call->window, caller, data, parms, value, nopause, show,
                               state);
    int r;
    switch (status) {
    case CALL_DONE: r = idf_answer(call, ""); break;
    case CALL_VALUE:
        // The procedure may have filled the larger DLL buffer, so the value is cut at the line
        // limit before it is handed on.
        data[BUF_LINE_CAP] = 0;
        r = idf_answer(call, data);
        break;
    case CALL_RETURNED: r = idf_answer(call, value); break;
    case CALL_MEMORY: r = idf_fail(call, IDF_ERR_MEMORY); break;
    case CALL_NO_PROC:
        res_format(text, STR_DLL_NO_PROC_IDF, procedure);
        script_report_command_error(nullptr, text, nullptr, 6);
        r = IDF_ERROR;
        break;
    case CALL_NO_THREAD:
        res_format(text, STR_DLL_FAILED_IDF);
        script_report_command_error(nullptr, text, nullptr, 6);
        r = IDF_ERROR;
        break;
    default: r = IDF_ERROR; break;
    }
    free(data);
    free(parms);
    return r;
}

}  // namespace

int idf_dll(IdfCall *call)
{
    return dll_identifier(call, 0);
}

int idf_dllcall(IdfCall *call)
{
    return dll_identifier(call, 1);
}
