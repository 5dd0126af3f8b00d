// The [ssl] settings and the availability flag that $sslready and the owners read.
#include "net/tls.h"

#include <cstdio>
#include <cstdlib>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "net/tls_cert.h"

// Carries the [ssl] section between the settings file and ssl_settings. Paths are made absolute on
// loading and relative on saving. Loading also refills the accepted-certificate list, which saving
// leaves alone.
SslSettings ssl_settings = {1, "", "", ""};
int ssl_available = 0;

namespace {

void tls_read_path(const char *key, char *out)
{
    ini_read("ssl", key, "", out, BUF_PATH, settings_main_file);
    // An empty path stays empty, because the TLS code takes that as a file not configured.
    if (out[0])
        settings_make_absolute(out);
}

int tls_write_path(const char *key, const char *path)
{
    char text[BUF_PATH];
    buf_copy(text, path);
    return ini_write("ssl", key, path_make_relative(text), settings_main_file);
}

} // namespace

void ssl_settings_load()
{
    char text[32];
    ini_read("ssl", "show", "1", text, sizeof text, settings_main_file);
    int show = atoi(text);
    // Out-of-range numbers such as -1 or 7 become 1, but text without a number reads as 0, which
    // rejects.
    ssl_settings.show = show < 0 || show > 2 ? 1 : show;
    tls_read_path("cert", ssl_settings.cert);
    tls_read_path("key", ssl_settings.key);
    tls_read_path("ca", ssl_settings.ca);
    ssl_cache_load();
}

int ssl_settings_save()
{
    char number[16];
    snprintf(number, sizeof number, "%d", ssl_settings.show);
    int ok = ini_write("ssl", "show", number, settings_main_file);
    ok &= tls_write_path("cert", ssl_settings.cert);
    ok &= tls_write_path("key", ssl_settings.key);
    ok &= tls_write_path("ca", ssl_settings.ca);
    // The flush comes first in the expression, so it runs even after a failed write.
    return ini_flush(settings_main_file) && ok;
}

int ssl_library_loaded()
{
    return ssl_available;
}
