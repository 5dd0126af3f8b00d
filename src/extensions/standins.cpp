// Stand-ins for the script extensions' services: each answers the neutral value its
// callers accept and notes its call.
#include <cstdint>
#include <cstdio>

#include "core/standin.h"
#include "extensions/services.h"

ScriptSocket *script_sockets = nullptr;
int dll_loaded_count = 0;
ScriptDialog *script_dialogs = nullptr;

void com_free_all()
{
    standin_called("com_free_all");
}

void com_on_call_done(ScriptComObject *object)
{
    standin_called("com_on_call_done");
}

void dde_client_disconnect()
{
    standin_called("dde_client_disconnect");
}

int dde_init()
{
    standin_called("dde_init");
    return 0;
}

void dde_process_queue()
{
    standin_called("dde_process_queue");
}

void dde_shutdown()
{
    standin_called("dde_shutdown");
}

void dde_write_settings()
{
    standin_called("dde_write_settings");
}

void dll_free_parked()
{
    standin_called("dll_free_parked");
}

void dll_idle_tick(int mode)
{
    standin_called("dll_idle_tick");
}

void dll_on_thread_done(ScriptDll *dll)
{
    standin_called("dll_on_thread_done");
}

uint64_t file_seek(HANDLE file, uint32_t offset_low, uint32_t offset_high, int origin)
{
    standin_called("file_seek");
    return ~uint64_t(0);
}

void fopen_close_all()
{
    standin_called("fopen_close_all");
}

int irclink_open(const char *link, int new_window)
{
    char detail[1200];
    snprintf(detail, sizeof detail, "%d\t%s", new_window, link ? link : "");
    standin_note("irclink_open", detail);
    return 0;
}

void picwin_blit(Window *window)
{
    standin_called("picwin_blit");
}

void picwin_clear(Window *window, int show)
{
    standin_called("picwin_clear");
}

void picwin_free_cache()
{
    standin_called("picwin_free_cache");
}

void picwin_resize_buffer(Window *window)
{
    standin_called("picwin_resize_buffer");
}

int ssock_fire_event(const char *name, ScriptSocket *sock, int number, int sockerr)
{
    standin_called("ssock_fire_event");
    return 1;
}

void ssock_free_all()
{
    standin_called("ssock_free_all");
}

int ssock_is_valid(const void *pointer, int id)
{
    standin_called("ssock_is_valid");
    return 0;
}

void ssock_on_accept(uintptr_t sock, LPARAM event)
{
    standin_called("ssock_on_accept");
}

void ssock_on_connect(uintptr_t sock, LPARAM event)
{
    standin_called("ssock_on_connect");
}

void ssock_on_read(uintptr_t sock, LPARAM event)
{
    standin_called("ssock_on_read");
}

void ssock_on_write(uintptr_t sock, LPARAM event)
{
    char detail[64];
    snprintf(detail, sizeof detail, "%llu %lld", (unsigned long long)sock, (long long)event);
    standin_note("ssock_on_write", detail);
}

// A test sets the registered parent's handle as the answer "sdialog_registered_parent".
HWND sdialog_registered_parent(HWND dialog)
{
    standin_called("sdialog_registered_parent");
    return (HWND)(intptr_t)standin_answer("sdialog_registered_parent");
}

const char *dde_service_name()
{
    standin_called("dde_service_name");
    const char *name = standin_answer_text("dde_service_name");
    return *name ? name : "Quib";  // the setting's default
}
