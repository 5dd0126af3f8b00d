/*
 * Reads the start-up settings from the main ini file into global buffers and, when conn_list has a
 * head, into that first connection. Control runs straight down: plain keys go through
 * startup_read, the feature loaders run under STEP, then the first connection gets its working
 * copy, and the script files come last. The head of the list is taken once on entry; a null head
 * skips only the parts that belong to a connection, so the global settings load either way.
 */
#include "app/startup.h"

#include <cstdint>
#include <cstdlib>

#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/services.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "net/ports.h"
#include "net/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// N is deduced from the destination array, so the size given to ini_read matches the buffer. A
// plain pointer does not compile here, which keeps a wrong length from slipping in.
template <size_t N> void startup_read(const char *section, const char *key, const char *def, char (&out)[N])
{
    ini_read(section, key, def, out, (int)N, settings_main_file);
}

}  // namespace

void startup_load_settings()
{
    ServerConnection *first = conn_list;
    char text[BUF_LINE];

    // 1. Identity of the first connection, the servers file, its server and local address.
    if (first) {
        startup_read("quib", "user", "", first->saved_full_name);
        startup_read("quib", "email", "", first->saved_email);
        // With settings_cmdline_nick set, both nicknames stay as they are and the file's values do
        // not replace them.
        if (!settings_cmdline_nick) {
            startup_read("quib", "nick", "", first->saved_nick);
            startup_read("quib", "anick", "", first->saved_alt_nick);
        }
    }
    startup_read("files", "servers", "", settings_servers_file);
    settings_resolve_file(settings_servers_file, "servers.ini");
    startup_read("quib", "host", "", text);
    // An empty host key leaves the connection's server alone; step 10 deals with a server_host
    // that is still empty.
    if (first && text[0])
        servers_apply_entry(text, first);
    if (first) {
        startup_read("local", "local", "", first->saved_local_host);
        startup_read("local", "localip", "", first->saved_local_ip_text);
        startup_read("local", "longip", "", text);
        // The address is stored as decimal text and parsed unsigned, because a value such as
        // 3232235777 does not fit a signed 32-bit number. An empty key, or text that does not
        // start with a number, gives 0.
        first->saved_local_ip = text[0] ? (uint32_t)std::strtoul(text, nullptr, 10) : 0;
    }

    // 2. Ports.
    net_ports_load();

    // 3. Companion files.
    startup_read("files", "urls", "urls.ini", settings_urls_file);
    settings_resolve_file(settings_urls_file, "urls.ini");
    urls_load(settings_urls_file);
    startup_read("files", "addrbk", "", settings_addrbk_file);
    settings_resolve_file(settings_addrbk_file, "addrbk.ini");
    ini_write("files", "browser", nullptr, settings_main_file);
    shell_find_browser();
    startup_read("files", "trayicon", "", settings_tray_icon_file);
    // Only a name that was given is made absolute; an empty one stays empty, unlike the files
    // above, which go through settings_resolve_file with a default name.
    if (settings_tray_icon_file[0])
        settings_make_absolute(settings_tray_icon_file);
    startup_read("files", "finger", "", settings_finger_file);
    if (settings_finger_file[0])
        settings_make_absolute(settings_finger_file);

    // 4. Texts.
    settings_load_texts();

    // 5. File server and warnings.
    settings_load_warnings();

    // 6. Folders.
    settings_load_folders();

    // 7. Link warning.
    settings_load_link_warning();

    // 8. The features' own loaders, in this order (each noted as a start-up step).
    STEP(encoding_read_settings);
    STEP(colour_load_all);
    STEP(notify_load, first);
    STEP(notify_load_sounds);
    STEP(options_load_vectors);
    // A 0 or 1 copy of the option, taken right after options_load_vectors. Moving it above that
    // step would copy the value from before the load.
    fast_text = option_get(OPT_FAST_TEXT) ? 1 : 0;
    STEP(identd_settings_load);
    STEP(win_load_default_events);
    STEP(clicks_load);
    STEP(dcc_nick_history_load);
    STEP(sound_read_settings);
    STEP(chanlist_load_settings);
    STEP(proxy_settings_load);
    STEP(perform_load);
    STEP(dragdrop_read_settings);
    STEP(dcc_rules_load);
    STEP(dcc_server_settings_load);
    STEP(highlight_load);
    STEP(marker_load_settings);
    STEP(cnick_load_all);
    STEP(control_ini_load);
    STEP(agent_load_settings);
    STEP(dcc_trusted_load);
    STEP(styles_read_settings);
    STEP(order_read_settings);
    STEP(win_import_layers_setting);
    STEP(tips_load_options);

    // 9. Window mode.
    settings_load_window_mode();

    // 10. The first connection's working copy, a server when it has none, list filters.
    if (first) {
        conn_copy_identity(0, first);
        // Tested after the copy and after the host key of step 1 was applied, so a random server
        // is picked only when neither left a host.
        if (!first->server_host[0])
            servers_pick_random();
        chanlist_sync_filters(0, first);
    }

    // 11. The version text of the running program.
    settings_load_version();
    ini_flush(settings_main_file);

    // 12. Script files.
    alias_load_all_files();
    popup_load_all_files();
    remote_load_startup_files();
}
