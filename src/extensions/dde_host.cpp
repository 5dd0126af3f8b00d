// The native build has no DDE library: the server's name registers without a desktop to
// clash with, so the commands and settings around it can be tested.
#ifndef _WIN32

#include "core/text.h"
#include "extensions/ddeclient.h"
#include "extensions/ddeserve.h"
#include "extensions/services.h"

namespace {
int dde_host_ready;

// No other program serves anything here.
void *dde_host_connect(const char *, const char *)
{
    return nullptr;
}
void dde_host_disconnect(void *) {}
int dde_host_send(void *, const char *, size_t)
{
    return 0;
}
int dde_host_poke(void *, const char *, const char *, size_t)
{
    return 0;
}
long dde_host_request(void *, const char *, char *, size_t, int)
{
    return -1;
}
void dde_host_free_strings() {}
void dde_host_queue_timer(int) {}
}  // namespace

const DdeClientSeam dde_client_system_seam = {dde_host_connect, dde_host_disconnect,   dde_host_send,
                                              dde_host_poke,    dde_host_request,      dde_host_free_strings,
                                              dde_host_queue_timer};

int dde_init()
{
    if (dde_host_ready)
        return 1;
    dde_settings_read(&dde_server_settings);
    dde_host_ready = 1;
    dde_server_register();
    return 1;
}

void dde_server_register()
{
    dde_server_registered = dde_host_ready && dde_server_settings.on;
}

int dde_server_set(HWND, const char *name, int on)
{
    if (!dde_host_ready)
        return 0;
    dde_server_registered = 0;
    if (!on || !name) {
        dde_server_settings.on = 0;
        return 1;
    }
    buf_copy(dde_server_settings.name, BUF_NAME, name);
    buf_truncate(dde_server_settings.name, BUF_NAME, 256);
    dde_server_settings.on = dde_server_registered = 1;
    return 1;
}

void dde_shutdown()
{
    dde_client_shutdown();
    dde_server_registered = dde_host_ready = 0;
}

#endif
