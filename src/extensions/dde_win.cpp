// The DDE server over the system's DDE library: one instance for the program, one service
// name registered while the server is on. The callback runs on the interface thread from
// the message loop; what it answers and runs is worked out in ddeserve.cpp.
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "display/colour.h"
#include "display/print.h"
#include "extensions/ddeclient.h"
#include "extensions/ddeserve.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "win/msgids.h"

namespace {

constexpr int STR_DDE_START_FAILED = 1801;
constexpr int STR_DDE_NAME_IN_USE = 1802;
// Longest block of received data that is read, in bytes; the text buffer is one byte larger.
constexpr DWORD DDE_DATA_LIMIT = 4150;

// Zero while the library is not initialised, which the entry points test before they use it.
DWORD dde_instance;
// Non-null only while the name is registered; the callback takes null to mean that the server is
// off.
HSZ dde_service_handle;

// The name is withdrawn before its handle is freed, since the library needs the handle to find it.
// Does nothing when no name is registered.
void dde_unregister()
{
    if (!dde_service_handle)
        return;
    DdeNameService(dde_instance, dde_service_handle, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(dde_instance, dde_service_handle);
    dde_service_handle = nullptr;
    dde_server_registered = 0;
}

// Overwrites the stored handle, so an earlier name must be unregistered first. DNS_FILTERON keeps
// connection attempts for other service names from reaching the callback. On failure the handle is
// freed and cleared, so a non-null handle still means registered.
int dde_register(const char *name)
{
    dde_service_handle = DdeCreateStringHandleA(dde_instance, name, CP_WINANSI);
    if (dde_service_handle && DdeNameService(dde_instance, dde_service_handle, nullptr, DNS_REGISTER | DNS_FILTERON)) {
        dde_server_registered = 1;
        return 1;
    }
    if (dde_service_handle)
        DdeFreeStringHandle(dde_instance, dde_service_handle);
    dde_service_handle = nullptr;
    return 0;
}

// Prints to the status window of the window's connection, or of the current connection when the
// window is null or has none. Without a status window the text is dropped.
void dde_print(HWND window, const char *text)
{
    ServerConnection *conn = window ? conn_of_window(window) : nullptr;
    if (!conn)
        conn = conn_get_current();
    if (conn && conn->status_window)
        win_print_line(conn->status_window, text, colour_ref(COLOUR_INFO));
}

// Compares by the library's rule, which ignores case. A null service, as a wildcard connect may
// send, is not ours.
int dde_is_ours(HSZ service)
{
    return dde_service_handle && service && DdeCmpStringHandles(service, dde_service_handle) == 0;
}

HDDEDATA dde_answer_request(HSZ topic_handle, HSZ item_handle)
{
    char topic[1025] = "", item[BUF_LINE] = "";
    DdeQueryStringA(dde_instance, topic_handle, topic, sizeof topic, CP_WINANSI);
    // The query returns the string's length, so an empty item counts as no item and reaches the
    // request as null.
    const int has_item = item_handle && DdeQueryStringA(dde_instance, item_handle, item, sizeof item, CP_WINANSI) > 0;
    char out[BUF_LINE];
    if (!dde_server_request(topic, has_item ? item : nullptr, out))
        return nullptr;
    // The size includes the terminating zero. The handle is not created as application-owned, so
    // the library frees it after the callback returns it.
    return DdeCreateDataHandle(dde_instance, (LPBYTE)out, (DWORD)strlen(out) + 1, 0, item_handle, CF_TEXT, 0);
}

// Serves pokes and executes alike; a poke's item name is not passed on.
HDDEDATA dde_take_data(HSZ topic_handle, HDDEDATA data)
{
    char topic[1025] = "";
    DdeQueryStringA(dde_instance, topic_handle, topic, sizeof topic, CP_WINANSI);
    // With a null buffer DdeGetData only reports the size.
    const DWORD size = data ? DdeGetData(data, nullptr, 0, 0) : 0;
    char text[DDE_DATA_LIMIT + 1];
    DWORD taken = 0;
    // 4,150 bytes are still read whole; a block of 5,000 is not read and goes on as an empty text
    // with length 5,000.
    if (size >= 1 && size <= DDE_DATA_LIMIT)
        taken = DdeGetData(data, (LPBYTE)text, size, 0);
    // Too long: acknowledged and ignored, which a length past the limit tells the topic.
    const size_t length = size > DDE_DATA_LIMIT ? (size_t)size : (size_t)taken;
    if (!dde_server_execute(topic, size > DDE_DATA_LIMIT ? "" : text, length))
        return (HDDEDATA)DDE_FNOTPROCESSED;
    return (HDDEDATA)DDE_FACK;
}

// The meaning of hsz2 depends on the type: the service for a connect, the item for a request or
// poke. hsz1 is the topic.
HDDEDATA CALLBACK dde_server_callback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR)
{
    // Handled before the server check, because client conversations share this instance and can
    // end while the server is off.
    if (type == XTYP_DISCONNECT) {
        dde_client_forget(conv);
        return nullptr;
    }
    if (!dde_service_handle)
        return nullptr;
    switch (type) {
    case XTYP_CONNECT:
        // The service name alone decides; any topic is accepted here. The 1 or 0 is returned in
        // the handle's place, as the library expects for this type.
        return (HDDEDATA)(uintptr_t)dde_is_ours(hsz2);
    case XTYP_WILDCONNECT: {
        if (!dde_is_ours(hsz2))
            return nullptr;
        // The answer is a list of service and topic pairs closed by a null pair; the service name
        // stands as the topic as well.
        HSZPAIR pairs[2] = {{dde_service_handle, dde_service_handle}, {nullptr, nullptr}};
        return DdeCreateDataHandle(dde_instance, (LPBYTE)pairs, sizeof pairs, 0, nullptr, format, 0);
    }
    case XTYP_REQUEST:
        return format == CF_TEXT ? dde_answer_request(hsz1, hsz2) : nullptr;
    case XTYP_POKE:
        // Executes carry no clipboard format, so only pokes are tested for text.
        if (format != CF_TEXT)
            return (HDDEDATA)DDE_FNOTPROCESSED;
        return dde_take_data(hsz1, data);
    case XTYP_EXECUTE:
        return dde_take_data(hsz1, data);
    default:
        return nullptr;
    }
}


// ---- Client ----------------------------------------------------------------------------

// The string handles of the last client transaction, freed before the next.
HSZ dde_client_strings[3];

// Slot 0 holds the service, 1 the topic and 2 the item. The handle stays in its slot after the
// call, so an asynchronous transaction can still use it.
HSZ dde_client_string(int slot, const char *text)
{
    if (dde_client_strings[slot])
        DdeFreeStringHandle(dde_instance, dde_client_strings[slot]);
    dde_client_strings[slot] = DdeCreateStringHandleA(dde_instance, text, CP_WINANSI);
    return dde_client_strings[slot];
}

void dde_system_free_strings()
{
    for (HSZ &handle : dde_client_strings) {
        if (handle && dde_instance)
            DdeFreeStringHandle(dde_instance, handle);
        handle = nullptr;
    }
}

void *dde_system_connect(const char *service, const char *topic)
{
    if (!dde_instance)
        return nullptr;
    HSZ s = dde_client_string(0, service), t = dde_client_string(1, topic);
    return s && t ? DdeConnect(dde_instance, s, t, nullptr) : nullptr;
}

void dde_system_disconnect(void *conv)
{
    if (dde_instance && conv)
        DdeDisconnect((HCONV)conv);
}

// TIMEOUT_ASYNC returns at once, so 1 means the command was sent, not that the server carried it
// out.
int dde_system_execute(void *conv, const char *data, size_t size)
{
    return DdeClientTransaction((LPBYTE)data, (DWORD)size, (HCONV)conv, nullptr, 0, XTYP_EXECUTE, TIMEOUT_ASYNC,
                                nullptr) != nullptr;
}

int dde_system_poke(void *conv, const char *item, const char *data, size_t size)
{
    HSZ i = dde_client_string(2, item);
    return i && DdeClientTransaction((LPBYTE)data, (DWORD)size, (HCONV)conv, i, CF_TEXT, XTYP_POKE, TIMEOUT_ASYNC,
                                     nullptr) != nullptr;
}

long dde_system_request(void *conv, const char *item, char *out, size_t cap, int timeout_ms)
{
    HSZ i = dde_client_string(2, item);
    if (!i)
        return -1;
    if (timeout_ms <= 0)
        return DdeClientTransaction(nullptr, 0, (HCONV)conv, i, CF_TEXT, XTYP_REQUEST, TIMEOUT_ASYNC, nullptr) ? 0 : -1;
    HDDEDATA answer = DdeClientTransaction(nullptr, 0, (HCONV)conv, i, CF_TEXT, XTYP_REQUEST, (DWORD)timeout_ms, nullptr);
    if (!answer)
        return -1;
    // The full size is returned even when it exceeds cap, and then nothing is copied: 5,000 bytes
    // against a cap of 4,150 leave out untouched and return 5,000. The caller must compare before
    // reading out.
    const DWORD size = DdeGetData(answer, nullptr, 0, 0);
    if (out && size <= cap)
        DdeGetData(answer, (LPBYTE)out, size, 0);
    // The data handle of a synchronous request belongs to the client and would leak without this.
    DdeFreeDataHandle(answer);
    return (long)size;
}

void dde_system_queue_timer(int ms)
{
    if (!app_frame_hwnd)
        return;
    // SetTimer with the same window and id replaces the running timer, so a new period needs no
    // KillTimer first.
    if (ms > 0)
        SetTimer(app_frame_hwnd, TIMER_DDE_QUEUE, (UINT)ms, nullptr);
    else
        KillTimer(app_frame_hwnd, TIMER_DDE_QUEUE);
}

}  // namespace

int dde_init()
{
    if (dde_instance)
        return 1;
    dde_settings_read(&dde_server_settings);
    const DWORD filters = APPCMD_FILTERINITS | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS |
                          CBF_SKIP_CONNECT_CONFIRMS | CBF_FAIL_ADVISES;
    // DdeInitialize takes a nonzero instance as a request to reinitialise it, so the variable must
    // be 0 on entry and is put back to 0 on failure.
    if (DdeInitializeA(&dde_instance, dde_server_callback, filters, 0) != DMLERR_NO_ERROR) {
        dde_instance = 0;
        return 0;
    }
    // A name that fails to register does not fail the start; the client side works without it.
    if (dde_server_settings.on)
        dde_server_register();
    return 1;
}

void dde_server_register()
{
    if (!dde_instance)
        return;
    const char *name = dde_service_name();
    // When the check is on and another server answers to the name, the server stays off without a
    // message.
    if (dde_server_settings.check_name && dde_service_answers(name, nullptr))
        return;
    if (!dde_register(name)) {
        char text[BUF_LINE];
        res_string(STR_DDE_START_FAILED, text);
        dde_print(nullptr, text);
    }
}

int dde_server_set(HWND window, const char *name, int on)
{
    if (!dde_instance)
        return 0;
    // Our own name must be gone before the probe below, or this program could answer it and the
    // name would seem taken.
    dde_unregister();
    if (!on || !name) {
        dde_server_settings.on = 0;
        return 1;
    }
    buf_copy(dde_server_settings.name, BUF_NAME, name);
    buf_truncate(dde_server_settings.name, BUF_NAME, 256);
    if (dde_service_answers(dde_server_settings.name, nullptr)) {
        char text[BUF_LINE];
        res_format(text, STR_DDE_NAME_IN_USE, dde_server_settings.name);
        dde_print(window, text);
        return 0;
    }
    if (!dde_register(dde_server_settings.name))
        return 0;
    dde_server_settings.on = 1;
    return 1;
}

void dde_shutdown()
{
    if (!dde_instance)
        return;
    // The client goes first, as ending its conversation and freeing its strings need a live
    // instance. Clearing the instance last makes a second call do nothing and lets dde_init start
    // again.
    dde_client_shutdown();
    dde_unregister();
    DdeUninitialize(dde_instance);
    dde_instance = 0;
}

// A const object at namespace scope is local to its file by default; the extern declaration in
// ddeclient.h gives this one external linkage.
const DdeClientSeam dde_client_system_seam = {dde_system_connect, dde_system_disconnect, dde_system_execute,
                                              dde_system_poke,    dde_system_request,    dde_system_free_strings,
                                              dde_system_queue_timer};
