// Script COM objects: /comopen, /comclose, /comreg, $com and $comval over OLE automation.
#include "extensions/com_win.h"

#include <ole2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/lock.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "extensions/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "identifiers/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"

// Singly linked and in creation order; an object's position is the number scripts may use for it,
// starting at 1.
ScriptComObject *com_list = nullptr;

namespace {

constexpr int LOCK_NO_COM = 0x200;
constexpr int STR_COM_NAME_IN_USE = 421;
constexpr int STR_COM_OPENED = 422;
constexpr int STR_COM_CLOSED = 423;
constexpr int STR_COM_NO_OBJECT = 424;
constexpr int STR_COM_UNREGISTERED = 425;
constexpr int STR_COM_NOT_UNREGISTERED = 426;
constexpr int STR_COM_REGISTERED = 427;
constexpr int STR_COM_NOT_REGISTERED = 428;
constexpr int STR_COM_IN_USE = 2235;
constexpr int IDF_ERR_IN_USE = 14;
constexpr int IDF_ERR_COM = 15;
constexpr LCID COM_LOCALE = 2048;  // the system default
// Longest text, in bytes or UTF-16 units, that passes between a script and a VARIANT; the
// terminator is not counted.
constexpr int COM_TEXT_MAX = 4150;

// Compares addresses only and never reads o, so it may be asked about an object that has already
// been freed. Code that ran a COM call or got a posted message uses it before touching the object.
int com_in_list(ScriptComObject *o)
{
    for (ScriptComObject *c = com_list; c; c = c->next)
        if (c == o)
            return 1;
    return 0;
}

// SysFreeString accepts null, and zeroing afterwards makes a second clear harmless. The strings
// belong to whoever holds the structure.
void com_excep_clear(EXCEPINFO *e)
{
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    memset(e, 0, sizeof *e);
}

void com_args_clear(ScriptComObject *o)
{
    while (ComArgument *a = o->args) {
        // The head moves on before the value is released, so the list holds no dying argument
        // while VariantClear calls into an object's Release.
        o->args = a->next;
        VariantClear(&a->value);
        free(a);
    }
}

// Appending at the end keeps the numbers of the objects already listed; putting new ones in front
// would shift them all.
void com_append(ScriptComObject *o)
{
    ScriptComObject **p = &com_list;
    while (*p)
        p = &(*p)->next;
    *p = o;
}

// The caller owns the record until com_append lists it. The zeroed memory matters: it makes result
// a valid VT_EMPTY and every handle and interface null, so com_object_free can take a half-built
// object.
ScriptComObject *com_new(const char *name, const char *progid)
{
    ScriptComObject *o = (ScriptComObject *)calloc(1, sizeof(ScriptComObject));
    if (!o)
        return nullptr;
    buf_copy(o->name, sizeof o->name, name);
    buf_copy(o->progid, sizeof o->progid, progid);
    // An object that has not been called yet counts as failed, which keeps its result property
    // empty until a call succeeds.
    o->status = E_FAIL;
    return o;
}

// Releases what the object holds and the record; it must be out of the list or is taken out.
void com_object_free(ScriptComObject *o)
{
    for (ScriptComObject **p = &com_list; *p; p = &(*p)->next)
        if (*p == o) {
            *p = o->next;
            break;
        }
    // Closing the handle does not stop a thread, so callers must make sure that no call is running
    // on the object first.
    if (o->thread)
        CloseHandle(o->thread);
    if (o->start_event)
        CloseHandle(o->start_event);
    if (o->stream)
        o->stream->Release();
    if (o->dispatch)
        o->dispatch->Release();
    if (o->unknown)
        o->unknown->Release();
    com_args_clear(o);
    VariantClear(&o->result);
    com_excep_clear(&o->excep);
    free(o);
}

void com_widen(const char *text, wchar_t *out, int size)
{
    // The length -1 converts the terminator too. Text that does not fit makes the conversion fail
    // and gives an empty string, not a partial one.
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, out, size))
        out[0] = 0;
    out[size - 1] = 0;
}

HRESULT com_create(ScriptComObject *o)
{
    wchar_t progid[310];
    com_widen(o->progid, progid, 310);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progid, &clsid);
    if (FAILED(hr))
        return hr;
    IUnknown *unknown = nullptr;
    // Servers in this process and in a separate local process are accepted; remote machines are
    // not asked.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                          (void **)&unknown);
    if (FAILED(hr))
        return hr;
    // Scripts call members by name, which needs IDispatch. A class without it fails the open, and
    // the creation reference is dropped in both cases, leaving the object one reference of its
    // own.
    hr = unknown->QueryInterface(IID_IDispatch, (void **)&o->dispatch);
    unknown->Release();
    return hr;
}

// The ProgID of an interface's class from its type information, else the first 32 bits of the
// class id in decimal; empty without type information.
void com_progid_of(IDispatch *dispatch, char *out, size_t size)
{
    out[0] = 0;
    ITypeInfo *info = nullptr;
    if (FAILED(dispatch->GetTypeInfo(0, COM_LOCALE, &info)) || !info)
        return;
    TYPEATTR *attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
        LPOLESTR progid = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(attr->guid, &progid)) && progid) {
            // A ProgID longer than the buffer makes the conversion fail; the result is then empty.
            if (!WideCharToMultiByte(CP_ACP, 0, progid, -1, out, (int)size, nullptr, nullptr))
                out[0] = 0;
            CoTaskMemFree(progid);
        } else {
            snprintf(out, size, "%lu", (unsigned long)attr->guid.Data1);
        }
        info->ReleaseTypeAttr(attr);
    }
    info->Release();
}

// Calls into a server guarded against hardware faults: a fault inside resumes at the call's
// recovery point instead of ending the program. There is no __try here, so a vectored handler
// moves the faulting thread onto com_recover, which jumps back.
thread_local void *com_recover_point[5];
// Per thread, as is the recovery point: a fault in a $comcall worker must not send the main thread
// to the worker's stack, and the other way round.
thread_local int com_guarded;

// Kept as a function of its own because the built-in longjmp must not run in the function that did
// the setjmp. It runs on the faulting thread after the handler has returned, not inside exception
// dispatch.
__attribute__((noinline, noreturn)) void com_recover()
{
    __builtin_longjmp(com_recover_point, 1);
}

LONG CALLBACK com_fault_handler(EXCEPTION_POINTERS *ep)
{
    // The handler sees the exceptions of the whole process, so faults outside a guarded call are
    // passed on untouched.
    if (!com_guarded)
        return EXCEPTION_CONTINUE_SEARCH;
    switch (ep->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR: break;
    default: return EXCEPTION_CONTINUE_SEARCH;
    }
    // Cleared before resuming: a second fault on the way back is then left to the normal handling
    // instead of looping through here.
    com_guarded = 0;
    CONTEXT *c = ep->ContextRecord;
    // Below the faulting frame, aligned as if com_recover had been called.
#ifdef _WIN64
    c->Rsp = ((c->Rsp - 512) & ~(DWORD64)15) - 8;
    // On x64 a function starts with the stack pointer 8 below a multiple of 16, as the call pushed
    // a return address. Example: 0x10000 less 512 is 0xFE00, already aligned, and less 8 is
    // 0xFDF8.
    c->Rip = (DWORD64)(uintptr_t)com_recover;
#else
    // The 32-bit form of the same step, with a 4-byte return address.
    c->Esp = ((c->Esp - 512) & ~(DWORD)15) - 4;
    c->Eip = (DWORD)(uintptr_t)com_recover;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) HRESULT com_guarded_invoke(IDispatch *dispatch, DISPID id, WORD flags, DISPPARAMS *params,
                                                     VARIANT *result, EXCEPINFO *excep, UINT *argerr, int *raised)
{
    // Registered once, on the first guarded call, and at the front of the handler chain so that it
    // sees a fault before other handlers do.
    static PVOID handler = AddVectoredExceptionHandler(1, com_fault_handler);
    (void)handler;
    *raised = 0;
    // Returns 0 when the point is set and nonzero when com_recover jumps back. In the second case
    // Invoke never finished, so raised tells the caller that this was a fault and not an ordinary
    // DISP_E_EXCEPTION from the server.
    if (__builtin_setjmp(com_recover_point)) {
        com_guarded = 0;
        *raised = 1;
        return DISP_E_EXCEPTION;
    }
    // Set as late and cleared as early as possible, so that only faults inside Invoke are caught.
    com_guarded = 1;
    HRESULT hr = dispatch->Invoke(id, IID_NULL, COM_LOCALE, flags, params, result, excep, argerr);
    com_guarded = 0;
    return hr;
}

// Lets the caller of a threaded call go on, once.
void com_signal_start(HANDLE event, int *signalled)
{
    // Once signalled, the caller wakes and closes the event, so a second SetEvent could hit a
    // closed handle. The flag prevents that when both com_invoke and the worker's end come through
    // here.
    if (event && signalled && !*signalled) {
        *signalled = 1;
        SetEvent(event);
    }
}

// Calls the object's member with its arguments and keeps the outcome. A worker passes the
// interface it unmarshalled and its start event; the object is in use then and stays listed.
HRESULT com_invoke(ScriptComObject *o, IDispatch *dispatch, int worker, HANDLE start_event, int *signalled)
{
    if (!dispatch)
        return E_INVALIDARG;
    wchar_t member[310];
    com_widen(o->member, member, 310);
    LPOLESTR names[1] = {member};
    DISPID id;
    // The name is resolved at every call, so an unknown member fails here, before any parameter is
    // built or the waiting caller is released.
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, COM_LOCALE, &id);
    if (FAILED(hr))
        return hr;
    UINT count = 0;
    for (ComArgument *a = o->args; a; a = a->next)
        count++;
    VARIANTARG *params = count ? (VARIANTARG *)calloc(count, sizeof(VARIANTARG)) : nullptr;
    if (count && !params)
        return E_OUTOFMEMORY;
    // The last script argument is the first parameter.
    UINT i = count;
    for (ComArgument *a = o->args; a; a = a->next) {
        // Filled from the back: with arguments A, B, C the count is 3, A goes to params[2], B to
        // params[1] and C to params[0], the order Invoke expects.
        VARIANTARG *p = &params[--i];
        a->param_index = -1;
        if (a->wrapper) {
            // The server gets the address of the argument's own VARIANT and may change both its
            // type and its value.
            V_VT(p) = VT_VARIANT | VT_BYREF;
            V_VARIANTREF(p) = &a->value;
            a->param_index = (int)i;
        } else if (a->byref) {
            V_VT(p) = V_VT(&a->value) | VT_BYREF;
            // The parameter points into the argument's VARIANT, so the new value is there to read
            // after the call. A DECIMAL takes up the VARIANT from its start, while the other types
            // share the union's address that V_UI1 gives.
            V_BYREF(p) = V_VT(&a->value) == VT_DECIMAL ? (void *)&V_DECIMAL(&a->value) : (void *)&V_UI1(&a->value);
            a->param_index = (int)i;
        } else {
            *p = a->value;
        }
    }
    DISPPARAMS dp = {params, nullptr, count, 0};
    DISPID put = DISPID_PROPERTYPUT;
    // Automation wants the new value of a property put as a named argument with the id
    // DISPID_PROPERTYPUT. It is params[0], the last script argument, so a put without arguments is
    // refused.
    if (o->flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (!count) {
            free(params);
            return E_INVALIDARG;
        }
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    VariantClear(&o->result);
    // Local, as is excep: the member may let other script code run that closes the object, and the
    // server must not write into freed memory then.
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT argerr = 0;
    int raised = 0;
    o->exception = 0;
    com_signal_start(start_event, signalled);
    hr = com_guarded_invoke(dispatch, id, o->flags, &dp, &result, &excep, &argerr, &raised);
    // Only the array goes; the values copied into it are still owned by the argument list, so they
    // are not cleared here.
    free(params);
    // A direct call may come back to an object that is gone, and then only the locals are
    // released. A worker's object is marked in use, which /comclose respects, so the worker does
    // not search the list.
    if (!worker && !com_in_list(o)) {
        VariantClear(&result);
        com_excep_clear(&excep);
        return hr;
    }
    o->exception = raised;
    // The old strings are freed before the new structure is moved in; from here the object owns
    // them and excep must not be cleared as well.
    com_excep_clear(&o->excep);
    o->excep = excep;
    o->argerr = argerr;
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // Moved, not copied: result's reference or string now belongs to the object.
    o->result = result;
    // By-reference values were written in place, into the arguments' own VARIANTs.
    VARTYPE vt = V_VT(&o->result);
    if (o->result_name[0] && (vt == VT_DISPATCH || vt == VT_UNKNOWN)) {
        // A returned interface with a name is added as one more by-reference argument, so the code
        // that reads or registers named arguments finds it like any other. VariantCopy takes a
        // reference of its own for it.
        ComArgument *a = (ComArgument *)calloc(1, sizeof(ComArgument));
        if (a) {
            buf_copy(a->name, sizeof a->name, o->result_name);
            a->byref = 1;
            a->param_index = -1;
            VariantCopy(&a->value, &o->result);
            ComArgument **p = &o->args;
            while (*p)
                p = &(*p)->next;
            *p = a;
        }
    }
    return hr;
}

// Named returned objects become script objects: 0 done, else the identifier error.
int com_register_out_objects(ScriptComObject *o)
{
    for (ComArgument *a = o->args; a; a = a->next) {
        VARTYPE vt = V_VT(&a->value);
        // Only by-reference arguments with a name and a non-null interface count. Plain values
        // such as "i4* n" stay in the argument list, where $com reads them by name.
        if (!a->byref || !a->name[0] || (vt != VT_DISPATCH && vt != VT_UNKNOWN) || !V_UNKNOWN(&a->value))
            continue;
        // Names are unique in the list, case ignored. A clash ends the registration, while objects
        // made earlier in this loop stay listed.
        if (com_find(a->name))
            return IDF_ERR_INVALID;
        IDispatch *dispatch = nullptr;
        if (FAILED(V_UNKNOWN(&a->value)->QueryInterface(IID_IDispatch, (void **)&dispatch)) || !dispatch)
            continue;
        char progid[306];
        com_progid_of(dispatch, progid, sizeof progid);
        ScriptComObject *made = com_new(a->name, progid);
        if (!made) {
            dispatch->Release();
            return IDF_ERR_MEMORY;
        }
        // QueryInterface already added the reference that the new object keeps, so its later
        // release does not disturb the argument's own.
        made->dispatch = dispatch;
        made->place = o->place;
        com_append(made);
    }
    return 0;
}

// An object by name, or by number: 0 the count, N the N-th.
ScriptComObject *com_lookup(const char *text, int *count)
{
    *count = -1;
    if (num_is_number(text)) {
        // Text that is a number is never tried as a name. With three objects, "2" gives the
        // second, "0" or "-1" sets count to 3, and "7" gives null with count still -1, which tells
        // the two null answers apart.
        long long n = com_object_number(idf_read_int(text));
        if (n == 0) {
            int k = 0;
            for (ScriptComObject *o = com_list; o; o = o->next)
                k++;
            *count = k;
            return nullptr;
        }
        for (ScriptComObject *o = com_list; o; o = o->next)
            if (--n == 0)
                return o;
        return nullptr;
    }
    return com_find(text);
}

int com_report_missing(const char *name)
{
    char text[BUF_LINE];
    res_format(text, STR_COM_NO_OBJECT, name);
    script_report_command_error(nullptr, text, nullptr, 6);
    return 0;
}

// out must have room for 257 bytes: 256 of text and the terminator.
void com_cut(char *out, const char *text)
{
    size_t n = strlen(text);
    if (n > 256)
        n = 256;
    memcpy(out, text, n);
    out[n] = 0;
}

int com_property(IdfCall *call, ScriptComObject *o)
{
    const char *prop = idf_property(call);
    char text[BUF_LINE];
    if (!*prop)
        return idf_answer(call, o->name);
    if (!strcasecmp(prop, "progid"))
        return idf_answer(call, o->progid);
    if (!strcasecmp(prop, "result")) {
        // Withheld during a threaded call, as the worker may be replacing the result at that
        // moment.
        if (FAILED(o->status) || o->inuse)
            return idf_answer(call, "");
        com_variant_to_text(&o->result, text);
        return idf_answer(call, text);
    }
    if (!strcasecmp(prop, "error")) {
        if (!FAILED(o->status))
            return idf_answer(call, "");
        // Only the low 16 bits are shown: 0x80020005 is answered as 5.
        snprintf(text, sizeof text, "%ld", (long)(o->status & 0xFFFF));
        return idf_answer(call, text);
    }
    if (!strcasecmp(prop, "errortext"))
        return idf_answer(call, FAILED(o->status) ? com_error_name((long)o->status) : "");
    if (!strcasecmp(prop, "argerr"))
        return idf_answer_number(call, (int)o->argerr);
    if (!strcasecmp(prop, "dispatch"))
        return idf_answer_bool(call, o->dispatch != nullptr);
    if (!strcasecmp(prop, "unknown"))
        return idf_answer_bool(call, o->unknown != nullptr);
    if (!strcasecmp(prop, "inuse"))
        return idf_answer_bool(call, o->inuse);
    return idf_answer(call, "");
}

// The worker of $comcall: the object is in use, so it is neither freed nor called meanwhile.
DWORD WINAPI com_call_thread(void *arg)
{
    ScriptComObject *o = (ScriptComObject *)arg;
    // The event is the caller's from here on: the object may be freed once the call is done,
    // even while the caller still waits.
    HANDLE start_event = o->start_event;
    o->start_event = nullptr;
    int signalled = 0;
    // The worker enters an apartment of its own, so it must not use o->dispatch directly; it
    // unmarshals a proxy from the stream that the starting thread filled.
    HRESULT init = CoInitialize(nullptr);
    IDispatch *dispatch = nullptr;
    IStream *stream = o->stream;
    // CoGetInterfaceAndReleaseStream releases the stream even when it fails. The field is emptied
    // first so that no cleanup releases it a second time.
    o->stream = nullptr;
    HRESULT hr = stream ? CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, (void **)&dispatch) : E_INVALIDARG;
    if (FAILED(hr))
        hr = E_INVALIDARG;
    else
        hr = com_invoke(o, dispatch, 1, start_event, &signalled);
    // The proxy must go before CoUninitialize closes the apartment it belongs to.
    if (dispatch)
        dispatch->Release();
    o->status = hr;
    // The caller may still wait when the call failed before it began.
    com_signal_start(start_event, &signalled);
    // The status is stored before this post and o is not touched after it: the receiving thread
    // may run the callback and free the object at once.
    PostMessageA(app_frame_hwnd, COM_MSG_CALL_DONE, 0, (LPARAM)o);
    // Only a successful CoInitialize is balanced by a CoUninitialize.
    if (SUCCEEDED(init))
        CoUninitialize();
    return 0;
}

// Starts the worker of $comcall: "1" once it is about to call, "0" when it could not start.
int com_start_call(IdfCall *call, ScriptComObject *o)
{
    // In use before the worker exists: nothing frees or calls the object under it.
    o->inuse = 1;
    HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, o->dispatch, &o->stream);
    HANDLE event = SUCCEEDED(hr) ? CreateEventA(nullptr, FALSE, FALSE, nullptr) : nullptr;
    HANDLE thread = nullptr;
    if (event) {
        o->start_event = event;
        // Created suspended so that o->thread is stored before the worker can run and post its
        // end.
        thread = CreateThread(nullptr, 0, com_call_thread, o, CREATE_SUSPENDED, nullptr);
    }
    // Undoes whatever was reached: a failed marshal leaves no event, a failed thread leaves event
    // and stream. Clearing inuse last makes the object usable again.
    if (!thread) {
        if (event)
            CloseHandle(event);
        o->start_event = nullptr;
        if (o->stream) {
            o->stream->Release();
            o->stream = nullptr;
        }
        o->inuse = 0;
        com_last_error = 1;
        return idf_answer(call, "0");
    }
    o->thread = thread;
    ResumeThread(thread);
    // Every window's messages too: the worker reaches an object of this thread's apartment
    // through them. Its "done" stays queued, so the callback runs after this call, never
    // inside it, however quickly the member fails.
    wait_either_pumping(event, thread, nullptr, COM_MSG_CALL_DONE);
    // Other messages served meanwhile may have closed the object: only the event, which the
    // worker handed back, is used after it.
    CloseHandle(event);
    com_last_error = 0;
    return idf_answer(call, "1");
}

// A call of $com or $comcall: the object's state is reset, the arguments read, the member
// called (on a worker for $comcall).
int com_call(IdfCall *call, int threaded)
{
    int n = idf_arg_count(call);
    if (n < (threaded ? 4 : 3))
        return idf_fail(call, IDF_ERR_TOO_FEW);
    // $com takes name, member, flags and then type and value pairs. $comcall has the callback as
    // its second argument, which moves the rest up by one.
    int shift = threaded ? 1 : 0;
    char name[257], member[257];
    com_cut(name, idf_arg_text(call, 0));
    com_cut(member, idf_arg_text(call, 1 + shift));
    int count;
    ScriptComObject *o = com_lookup(name, &count);
    if (!o || !o->dispatch) {
        com_report_missing(name);
        return IDF_ERROR;
    }
    // Checked before the reset below, since a running worker is using the same argument list,
    // result and flags.
    if (o->inuse)
        return idf_fail(call, IDF_ERR_IN_USE);
    o->flags = 0;
    VariantClear(&o->result);
    com_excep_clear(&o->excep);
    o->argerr = 0;
    o->result_name[0] = 0;
    // Stays a failure until the member has been called, so a call refused while reading its
    // arguments leaves no old result to be read.
    o->status = E_FAIL;
    com_args_clear(o);
    buf_copy(o->member, sizeof o->member, member);
    if (threaded) {
        buf_copy(o->callback, sizeof o->callback, idf_arg_text(call, 1));
        place_keep(&o->place, call->window, call->conn);
    }
    // The four low bits are the DISPATCH_ values: 1 method, 2 property get, 4 put, 8 put by
    // reference. "3" asks for method or get; "16" leaves 0 and is refused.
    o->flags = (WORD)(idf_read_int(idf_arg_text(call, 2 + shift)) & 15);
    if (!o->flags)
        return idf_fail(call, IDF_ERR_INVALID);
    ComArgument **tail = &o->args;
    for (int i = 3 + shift; i < n; i += 2) {
        ComType type;
        if (!com_parse_type(idf_arg_text(call, i), &type))
            return idf_fail(call, IDF_ERR_INVALID);
        // With n = 6 in $com, i = 3 is a pair (3, 4) and i = 5 is left over. Such a type must be
        // an interface with a '*', as in "dispatch* kid".
        if (i + 1 >= n) {
            // A type left over names the object the result becomes.
            if (!type.byref || type.wrapper || (type.vartype != COM_VT_DISPATCH && type.vartype != COM_VT_UNKNOWN))
                return idf_fail(call, IDF_ERR_INVALID);
            buf_copy(o->result_name, sizeof o->result_name, type.name);
            break;
        }
        ComArgument *a = (ComArgument *)calloc(1, sizeof(ComArgument));
        if (!a)
            return idf_fail(call, IDF_ERR_MEMORY);
        buf_copy(a->name, sizeof a->name, type.name);
        a->wrapper = type.wrapper;
        a->byref = type.byref;
        a->param_index = -1;
        int r = com_text_to_variant(idf_arg_text(call, i + 1), type.vartype, &a->value);
        // Not linked yet, so the argument is freed here; those already linked stay with the object
        // until its next call or its end.
        if (r <= 0) {
            free(a);
            return idf_fail(call, r < 0 ? IDF_ERR_INVALID : IDF_ERR_MEMORY);
        }
        *tail = a;
        // Keeps script order, which com_invoke relies on when it reverses the list.
        tail = &a->next;
    }
    if (threaded)
        return com_start_call(call, o);
    HRESULT hr = com_invoke(o, o->dispatch, 0, nullptr, nullptr);
    // The member may have run script code that closed the object; then hr is all that is left to
    // answer with.
    if (!com_in_list(o)) {
        com_last_error = FAILED(hr) ? 1 : 0;
        return idf_answer(call, FAILED(hr) ? "0" : "1");
    }
    o->status = hr;
    if (FAILED(hr)) {
        com_last_error = 1;
        // A raised fault becomes an identifier error that the script sees, while an ordinary
        // failure code is only answered as "0".
        if (o->exception)
            return idf_fail(call, IDF_ERR_COM);
        return idf_answer(call, "0");
    }
    com_last_error = 0;
    if (int err = com_register_out_objects(o))
        return idf_fail(call, err);
    return idf_answer(call, "1");
}

// The collection of an object: its enumerator, or null.
IEnumVARIANT *com_enum(ScriptComObject *o)
{
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    UINT argerr = 0;
    int raised = 0;
    // DISPID_NEWENUM is the standard member through which a collection hands out its enumerator.
    // Servers offer it as a method or as a property, so both flags are given.
    HRESULT hr = com_guarded_invoke(o->dispatch, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                    &result, &excep, &argerr, &raised);
    com_excep_clear(&excep);
    IEnumVARIANT *items = nullptr;
    if (SUCCEEDED(hr) && (V_VT(&result) == VT_UNKNOWN || V_VT(&result) == VT_DISPATCH) && V_UNKNOWN(&result))
        V_UNKNOWN(&result)->QueryInterface(IID_IEnumVARIANT, (void **)&items);
    // Releases the returned reference; items, when found, holds one of its own that the caller
    // must release.
    VariantClear(&result);
    return items;
}

}  // namespace

ScriptComObject *com_find(const char *name)
{
    for (ScriptComObject *o = com_list; o; o = o->next)
        if (!strcasecmp(o->name, name))
            return o;
    return nullptr;
}

// 1 when v holds the value, 0 when it could not be made, -1 when an interface type names no usable
// object. com_call turns 0 into its memory error and -1 into its invalid-argument error. The
// caller clears v after success.
int com_text_to_variant(const char *text, int vartype, VARIANT *v)
{
    VariantInit(v);
    switch (vartype) {
    case COM_VT_I2: V_VT(v) = VT_I2; V_I2(v) = (SHORT)idf_read_int(text); return 1;
    case COM_VT_I4: V_VT(v) = VT_I4; V_I4(v) = (LONG)idf_read_int(text); return 1;
    case COM_VT_INT: V_VT(v) = VT_INT; V_INT(v) = (INT)idf_read_int(text); return 1;
    case COM_VT_UINT: V_VT(v) = VT_UINT; V_UINT(v) = (UINT)idf_read_int(text); return 1;
    case COM_VT_I1: V_VT(v) = VT_I1; V_I1(v) = (CHAR)idf_read_int(text); return 1;
    case COM_VT_UI1: V_VT(v) = VT_UI1; V_UI1(v) = (BYTE)idf_read_int(text); return 1;
    case COM_VT_UI2: V_VT(v) = VT_UI2; V_UI2(v) = (USHORT)strtoul(text, nullptr, 10); return 1;
    case COM_VT_UI4: V_VT(v) = VT_UI4; V_UI4(v) = (ULONG)strtoul(text, nullptr, 10); return 1;
    case COM_VT_I8: V_VT(v) = VT_I8; V_I8(v) = (LONGLONG)idf_read_int(text); return 1;
    case COM_VT_R4: V_VT(v) = VT_R4; V_R4(v) = (float)strtod(text, nullptr); return 1;
    case COM_VT_R8: V_VT(v) = VT_R8; V_R8(v) = strtod(text, nullptr); return 1;
    case COM_VT_CY: V_VT(v) = VT_CY; return SUCCEEDED(VarCyFromR8(strtod(text, nullptr), &V_CY(v)));
    case COM_VT_DATE: V_VT(v) = VT_DATE; return SUCCEEDED(VarDateFromR8(strtod(text, nullptr), &V_DATE(v)));
    case COM_VT_DECIMAL:
        // Goes through a double, so a decimal carries no more digits than a double holds.
        V_VT(v) = VT_R8;
        V_R8(v) = strtod(text, nullptr);
        if (FAILED(VariantChangeType(v, v, 0, VT_DECIMAL))) {
            VariantInit(v);
            return 0;
        }
        return 1;
    case COM_VT_BSTR: {
        // Text with UTF-8 characters crosses as UTF-8, any other in the ANSI code page.
        UINT page = utf8_classify(text) == 2 ? CP_UTF8 : CP_ACP;
        int bytes = (int)strlen(text);
        if (page == CP_ACP && bytes > COM_TEXT_MAX)
            bytes = COM_TEXT_MAX;
        // The first conversion only counts units. Empty text skips it, since a count of 0 would
        // look like a failure, and becomes a BSTR of length 0.
        int units = bytes ? MultiByteToWideChar(page, 0, text, bytes, nullptr, 0) : 0;
        if (bytes && !units)
            return 0;
        BSTR s = SysAllocStringLen(nullptr, (UINT)units);
        if (!s)
            return 0;
        if (units)
            MultiByteToWideChar(page, 0, text, bytes, s, units);
        if (units > COM_TEXT_MAX)
            s[COM_TEXT_MAX] = 0;
        V_VT(v) = VT_BSTR;
        V_BSTR(v) = s;
        return 1;
    }
    case COM_VT_BOOL: V_VT(v) = VT_BOOL; V_BOOL(v) = com_text_is_true(text) ? VARIANT_TRUE : VARIANT_FALSE; return 1;
    // The text is ignored: an error value of DISP_E_PARAMNOTFOUND is how automation marks an
    // optional argument as left out.
    case COM_VT_ERROR: V_VT(v) = VT_ERROR; V_ERROR(v) = DISP_E_PARAMNOTFOUND; return 1;
    case COM_VT_DISPATCH:
    case COM_VT_UNKNOWN: {
        V_VT(v) = vartype == COM_VT_DISPATCH ? VT_DISPATCH : VT_UNKNOWN;
        // "0" passes a null interface and is tested before the names.
        if (!strcmp(text, "0")) {
            V_UNKNOWN(v) = nullptr;
            return 1;
        }
        ScriptComObject *o = com_find(text);
        IUnknown *held = o ? (o->dispatch ? (IUnknown *)o->dispatch : o->unknown) : nullptr;
        if (!held) {
            VariantInit(v);
            return -1;
        }
        // The VARIANT needs a reference of its own, as VariantClear will release one later,
        // perhaps after the named object was closed.
        held->AddRef();
        V_UNKNOWN(v) = held;
        return 1;
    }
    default: return 0;
    }
}

// out must hold at least COM_TEXT_MAX + 1 bytes, the most the string case writes. Types not
// handled below, arrays among them, leave it empty.
void com_variant_to_text(const VARIANT *value, char *out)
{
    out[0] = 0;
    const VARIANT *v = value;
    // One level of wrapping is removed first; a VT_BYREF on what is inside is then handled like
    // any other.
    if (V_VT(v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(v))
        v = V_VARIANTREF(v);
    VARTYPE vt = V_VT(v);
    int byref = (vt & VT_BYREF) != 0;
    vt &= (VARTYPE)~VT_BYREF;
    if (byref && !V_BYREF(v))
        return;
    // From here p points to the value itself whether it is stored in the VARIANT or referred to,
    // so the cases need not tell them apart.
    const void *p = byref ? V_BYREF(v) : (vt == VT_DECIMAL ? (const void *)&V_DECIMAL(v) : (const void *)&V_UI1(v));
    double d = 0;
    switch (vt) {
    case VT_I1: snprintf(out, 32, "%d", *(const signed char *)p); break;
    case VT_I2: snprintf(out, 32, "%d", *(const SHORT *)p); break;
    case VT_I4: snprintf(out, 32, "%ld", (long)*(const LONG *)p); break;
    case VT_ERROR: snprintf(out, 32, "%ld", (long)*(const SCODE *)p); break;
    case VT_I8: snprintf(out, 32, "%lld", (long long)*(const LONGLONG *)p); break;
    case VT_UI1: snprintf(out, 32, "%u", *(const BYTE *)p); break;
    case VT_UI2: snprintf(out, 32, "%u", *(const USHORT *)p); break;
    case VT_UINT: snprintf(out, 32, "%u", *(const UINT *)p); break;
    case VT_UI4: snprintf(out, 32, "%lu", (unsigned long)*(const ULONG *)p); break;
    case VT_DISPATCH:
    case VT_UNKNOWN: snprintf(out, 32, "%llu", (unsigned long long)(uintptr_t)*(IUnknown *const *)p); break;
    case VT_INT: snprintf(out, 32, "%d", *(const INT *)p); break;
    case VT_R4: snprintf(out, 64, "%f", *(const float *)p); break;
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, within the 400 allowed.
    case VT_R8: snprintf(out, 400, "%f", *(const double *)p); break;
    case VT_CY:
        VarR8FromCy(*(const CY *)p, &d);
        snprintf(out, 400, "%f", d);
        break;
    case VT_DATE: snprintf(out, 400, "%f", *(const DATE *)p); break;
    case VT_DECIMAL:
        VarR8FromDec((DECIMAL *)p, &d);
        snprintf(out, 400, "%f", d);
        break;
    case VT_BOOL: strcpy(out, *(const VARIANT_BOOL *)p ? "$true" : "$false"); break;
    case VT_BSTR: {
        BSTR s = *(const BSTR *)p;
        if (!s)
            break;
        int n = WideCharToMultiByte(CP_UTF8, 0, s, (int)SysStringLen(s), out, COM_TEXT_MAX, nullptr, nullptr);
        if (n <= 0) {
            // Longer than the value holds: cut at the last whole character that fits.
            UINT units = SysStringLen(s);
            while (units > 0 && (n = WideCharToMultiByte(CP_UTF8, 0, s, (int)units, nullptr, 0, nullptr, nullptr)) >
                                    COM_TEXT_MAX)
                units = units * 3 / 4;
            n = units ? WideCharToMultiByte(CP_UTF8, 0, s, (int)units, out, COM_TEXT_MAX, nullptr, nullptr) : 0;
        }
        out[n > 0 ? n : 0] = 0;
        break;
    }
    default: break;
    }
}

void com_free_all()
{
    while (ScriptComObject *o = com_list) {
        if (o->inuse) {
            // A threaded call still runs on it: left unreleased rather than pulled from under it.
            com_list = o->next;
            continue;
        }
        com_object_free(o);
    }
}

int cmd_comopen(CommandContext *cmd)
{
    if (lock_flags & LOCK_NO_COM)
        return script_report_command_error(nullptr, "comopen", nullptr, 11);
    // Reset after the lock check but before the words are read, so an open refused for bad words
    // or a used name leaves 0 here.
    com_last_error = 0;
    char **w = cmd->words;
    int i = 1;
    if (w[i] && w[i][0] == '-')
        i++;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, "comopen", nullptr, 0);
    char name[257], progid[BUF_LINE], text[BUF_LINE];
    com_cut(name, w[i]);
    if (com_find(name)) {
        res_format(text, STR_COM_NAME_IN_USE, name);
        script_report_command_error(nullptr, text, nullptr, 6);
        return 0;
    }
    script_words_from(w, i + 1, progid);
    // Matches the 256 characters com_cut leaves of a name, and stays within the 310 units
    // com_create widens into.
    progid[256] = 0;
    ScriptComObject *o = com_new(name, progid);
    if (!o)
        return script_report_command_error(nullptr, "comopen", nullptr, 2);
    place_keep(&o->place, cmd->window, cmd->conn);
    if (FAILED(com_create(o))) {
        // Not listed yet; com_object_free simply finds nothing to unlink. The command still
        // returns 1, and the script learns of the failure from com_last_error.
        com_object_free(o);
        com_last_error = 1;
        return 1;
    }
    // Listed only once it has its interface, so no script can find an object by name before it can
    // be called.
    com_append(o);
    if (cmd->show) {
        res_format(text, STR_COM_OPENED, o->name, o->progid);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}

int cmd_comclose(CommandContext *cmd)
{
    if (lock_flags & LOCK_NO_COM)
        return script_report_command_error(nullptr, "comclose", nullptr, 11);
    char **w = cmd->words;
    int i = 1;
    if (w[i] && w[i][0] == '-')
        i++;
    if (!w[i])
        return script_report_command_error(nullptr, "comclose", nullptr, 0);
    char name[257], text[BUF_LINE];
    com_cut(name, w[i]);
    ScriptComObject *o = com_find(name);
    if (!o)
        return com_report_missing(name);
    if (o->inuse) {
        // Its threaded call still holds the interface.
        res_string(STR_COM_IN_USE, text);
        buf_append(text, BUF_LINE, "/comclose");
        script_report_command_error(nullptr, text, nullptr, 6);
        return 0;
    }
    // Taken before the record is freed, for the message below; it also shows the name as it was
    // opened, not as typed here.
    buf_copy(name, sizeof name, o->name);
    com_object_free(o);
    if (cmd->show) {
        res_format(text, STR_COM_CLOSED, name);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}

int cmd_comreg(CommandContext *cmd)
{
    if (lock_flags & LOCK_NO_COM)
        return script_report_command_error(nullptr, "comreg", nullptr, 11);
    char **w = cmd->words;
    int i = 1, unregister = 0;
    if (w[i] && !strcasecmp(w[i], "-u")) {
        unregister = 1;
        i++;
    }
    if (!w[i])
        return script_report_command_error(nullptr, "comreg", nullptr, 0);
    char joined[BUF_LINE], file[BUF_LINE], path[BUF_PATH];
    script_words_from(w, i, joined);
    buf_copy(file, joined);
    text_remove_double_ctrl_o(file);
    if (!path_full_file(file, path))
        return script_report_command_error(nullptr, "comreg", nullptr, 3);
    int ok = 0;
    if (HMODULE module = LoadLibraryA(path)) {
        typedef HRESULT(STDAPICALLTYPE * RegisterProc)();
        RegisterProc proc = (RegisterProc)(void *)GetProcAddress(module, unregister ? "DllUnregisterServer"
                                                                                   : "DllRegisterServer");
        // The module must export the function and return exactly S_OK; a missing export or any
        // other code counts as not registered.
        ok = proc && proc() == S_OK;
        FreeLibrary(module);
    }
    if (cmd->show) {
        const char *name = path_name_part(path);
        char text[BUF_LINE];
        int id = unregister ? (ok ? STR_COM_UNREGISTERED : STR_COM_NOT_UNREGISTERED)
                            : (ok ? STR_COM_REGISTERED : STR_COM_NOT_REGISTERED);
        res_format(text, id, name);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    // The outcome is only printed, when the command shows its messages; the return value is 1
    // either way.
    return 1;
}

namespace {

int com_identifier(IdfCall *call, int threaded)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 99, &answer))
        return answer;
    if (lock_flags & LOCK_NO_COM)
        return idf_fail(call, IDF_ERR_LOCKED);
    int n = idf_arg_count(call);
    // One or two arguments only ask about an object, for $com and $comcall alike; three or more
    // make a call.
    if (n <= 2) {
        int count;
        ScriptComObject *o = com_lookup(idf_arg_text(call, 0), &count);
        // count is 0 or more only when a number asked for the list's size, so an empty list is
        // answered "0" and not with empty text.
        if (count >= 0 && n == 1)
            return idf_answer_number(call, count);
        if (!o)
            return idf_answer(call, "");
        if (n == 1)
            return com_property(call, o);
        const char *wanted = idf_arg_text(call, 1);
        // While a threaded call runs, its arguments are the worker's.
        for (ComArgument *a = o->inuse ? nullptr : o->args; a; a = a->next)
            if (!strcasecmp(a->name, wanted)) {
                char text[BUF_LINE];
                com_variant_to_text(&a->value, text);
                return idf_answer(call, text);
            }
        return idf_answer(call, "");
    }
    return com_call(call, threaded);
}

}  // namespace

int idf_com(IdfCall *call)
{
    return com_identifier(call, 0);
}

int idf_comcall(IdfCall *call)
{
    return com_identifier(call, 1);
}

void com_on_call_done(ScriptComObject *o)
{
    // A stale message names no listed object, or one no longer in a call.
    if (!com_in_list(o) || !o->inuse)
        return;
    if (o->stream) {
        o->stream->Release();
        o->stream = nullptr;
    }
    if (o->thread) {
        // The worker posts just before it ends; the handle is not needed to know more.
        CloseHandle(o->thread);
        o->thread = nullptr;
    }
    // Only now, on the thread that runs scripts, does the worker's outcome reach com_last_error.
    com_last_error = FAILED(o->status) ? 1 : 0;
    // Cleared before the callback runs, so that it can read the result, call the object again or
    // close it.
    o->inuse = 0;
    char command[BUF_LINE], name[306];
    // The callback's words come first and "$1-" then passes on the object's name.
    snprintf(command, sizeof command, "%s $1-", o->callback);
    // A copy, because the callback may close the object while its name is still in use.
    buf_copy(name, sizeof name, o->name);
    // The window or the connection may have closed while the call ran.
    HWND window;
    ServerConnection *conn;
    place_find(&o->place, &window, &conn);
    script_run_command(window, command, name, 1, nullptr, nullptr, conn);
}

int idf_comval(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    if (lock_flags & LOCK_NO_COM)
        return idf_fail(call, IDF_ERR_LOCKED);
    int n = idf_arg_count(call);
    for (int i = 0; i < n; i++)
        if (!*idf_arg_text(call, i))
            return idf_answer(call, "");
    char name[257];
    com_cut(name, idf_arg_text(call, 0));
    ScriptComObject *o = com_find(name);
    if (!o || !o->dispatch) {
        com_report_missing(name);
        return IDF_ERROR;
    }
    long long wanted = idf_read_int(idf_arg_text(call, 1));
    // Item 0 asks for the number of items; from 1 on, a member name is required, even if the item
    // turns out to be a plain value.
    if (wanted >= 1 && n < 3)
        return idf_fail(call, IDF_ERR_INVALID);
    IEnumVARIANT *items = com_enum(o);
    // An object without an enumerator behaves like an empty collection.
    if (!items)
        return idf_answer(call, wanted >= 1 ? "" : "0");
    items->Reset();
    unsigned count = 0;
    VARIANT item;
    VariantInit(&item);
    int found = 0;
    for (;;) {
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1 || V_VT(&item) == VT_EMPTY) {
            VariantClear(&item);
            break;
        }
        count++;
        // Leaves the loop without clearing item, which is read below; every path after this must
        // clear it. Example: wanted 2 clears the first item, keeps the second and never fetches a
        // third.
        if (wanted >= 1 && count == (unsigned long long)wanted) {
            found = 1;
            break;
        }
        VariantClear(&item);
    }
    items->Release();
    // Reached with nothing held, as for wanted below 1 the loop runs to the end and clears each
    // item.
    if (wanted < 1)
        return idf_answer_number(call, count);
    if (!found)
        return idf_answer(call, "");
    char *text = (char *)calloc(1, BUF_LINE);
    if (!text) {
        VariantClear(&item);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    VARIANT *inner = V_VT(&item) == (VT_VARIANT | VT_BYREF) ? V_VARIANTREF(&item) : &item;
    if (V_VT(inner) != VT_DISPATCH || !V_DISPATCH(inner)) {
        // A plain value needs no member call, so the third argument is not used for it.
        com_variant_to_text(&item, text);
        VariantClear(&item);
        int r = idf_answer(call, text);
        free(text);
        return r;
    }
    // A dispatch item is read through a temporary object and a $com property get.
    char temp[320];
    // Tries "list1", "list2" and so on for an object named "list", until a name is free.
    for (int k = 1;; k++) {
        snprintf(temp, sizeof temp, "%s%d", o->name, k);
        if (!com_find(temp))
            break;
    }
    ScriptComObject *t = com_new(temp, "");
    if (!t) {
        VariantClear(&item);
        free(text);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    t->dispatch = V_DISPATCH(inner);
    // Clearing item drops the item's reference, so the temporary object must take its own first.
    t->dispatch->AddRef();
    VariantClear(&item);
    t->place = o->place;
    com_append(t);
    // The member is called directly: its text is data, never evaluated again.
    buf_copy(t->member, sizeof t->member, idf_arg_text(call, 2));
    t->flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    // o is not used after this call, as the member may run code that closes it.
    HRESULT hr = com_invoke(t, t->dispatch, 0, nullptr, nullptr);
    char value[BUF_LINE];
    value[0] = 0;
    if (SUCCEEDED(hr) && com_in_list(t))
        com_variant_to_text(&t->result, value);
    // Checked again before freeing: the temporary object is listed during the call and may already
    // have been closed through its name.
    if (com_in_list(t))
        com_object_free(t);
    free(text);
    return idf_answer(call, value);
}
