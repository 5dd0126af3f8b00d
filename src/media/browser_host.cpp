// The browser lookup and the irc: link registration on the build host, where there is no
// registry: nothing is found and nothing is written, unless a test puts its own calls in.
#ifndef _WIN32

#include "media/browser.h"

static int browser_host_read(int, const char *, const char *, char *out, int size)
{
    if (size > 0)
        out[0] = 0;
    return 0;
}
static int browser_host_write(int, const char *, const char *, const void *, int, int) { return 0; }
static int browser_host_delete(int, const char *) { return 0; }
static int browser_host_can_open(int, const char *) { return 0; }
static int browser_host_handler(char *out, int size)
{
    if (size > 0)
        out[0] = 0;
    return 0;
}
static int browser_host_exe(char *out)
{
    out[0] = 0;
    return 0;
}

static const ShellRegistrySeam browser_host_registry = {browser_host_read,     browser_host_write,
                                                        browser_host_delete,   browser_host_can_open,
                                                        browser_host_handler,  browser_host_exe};
static const ShellRegistrySeam *browser_host_current = &browser_host_registry;

void shell_registry_set_seam(const ShellRegistrySeam *seam)
{
    browser_host_current = seam ? seam : &browser_host_registry;
}

const ShellRegistrySeam *shell_registry()
{
    return browser_host_current;
}

#endif
