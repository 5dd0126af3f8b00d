// The [socks], [ident], [dccserver] and [trusted] settings: loaded at start-up, written back
// whole whenever a command or page changes them.
#include "net/netsettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cipher.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "dialogs/services.h"
#include "core/sysutil.h"
#include "irc/services.h"
#include "net/services.h"

// Keeps the proxy, ident, DCC server and trusted-sender settings in globals and carries them to
// and from the main settings file. A loader turns the text of its keys into checked values and
// overwrites the globals; a saver writes the globals back and returns the result of ini_flush. A
// change therefore goes into the globals first and is then saved, and a save made before the load
// would put the initial values below into the file.
ProxySettings proxy_settings = {0, 0, "", 1080, "", "", 0, 1, nullptr};
int identd_enabled = 0;
char identd_user_id[BUF_NAME];
char identd_system[BUF_NAME] = "UNIX";
int identd_port = 113;
int dcc_server_enabled = 0;
DccServerSettings dcc_server_settings = {59, 1, 1, 1, 1};
TextLine *dcc_trusted_list = nullptr;

namespace {

constexpr int NETSETTINGS_MASKS_MAX = 1024;

void netsettings_read(const char *section, const char *key, const char *def, char *out, int size)
{
    ini_read(section, key, def, out, size, settings_main_file);
}

// Looks at the first letter alone, with bit 32 set to fold capitals: "Yes" and "y" are on, while
// "no", "1" and an empty text, which becomes a blank, are off.
int netsettings_yes(const char *section, const char *key, const char *def)
{
    char text[BUF_NAME];
    netsettings_read(section, key, def, text, sizeof text);
    return (text[0] | 32) == 'y';
}

void netsettings_write(const char *section, const char *key, const char *value)
{
    ini_write(section, key, value, settings_main_file);
}

void netsettings_write_int(const char *section, const char *key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    netsettings_write(section, key, text);
}

// A port text: 0, empty or out of 16 bits gives the default.
int netsettings_port(const char *text, int def)
{
    // Parsing stops after the digits, so "113,0" gives 113; "70000" gives the default.
    long n = std::strtol(text, nullptr, 10);
    return n > 0 && n <= 65535 ? (int)n : def;
}

}  // namespace

void proxy_settings_load()
{
    ProxySettings &p = proxy_settings;
    char text[BUF_LINE];
    p.enabled = netsettings_yes("socks", "enabled", "no");
    // One buffer serves all the keys, so each value must be copied out before the next read.
    netsettings_read("socks", "hostname", "", text, BUF_NAME);
    text_first_word(text);
    buf_copy(p.host, text);
    netsettings_read("socks", "port", "1080", text, BUF_NAME);
    p.port = netsettings_port(text, 1080);
    netsettings_read("socks", "userid", "", text, BUF_NAME);
    text_first_word(text);
    buf_copy(p.user, text);
    netsettings_read("socks", "pw", "", text, BUF_LINE_CAP);
    // Cleared first, so that an empty or undecipherable text leaves no password instead of the one
    // from an earlier load.
    p.password[0] = 0;
    if (text[0] && cipher_decrypt_text(text, cipher_key_text()))
        buf_copy(p.password, text);
    netsettings_read("socks", "method", "4", text, BUF_NAME);
    p.method = text_equal_nocase(text, "5") ? 1 : text_equal_nocase(text, "proxy") ? 2 : 0;
    p.dccs = netsettings_yes("socks", "dccs", "no");
    p.use_ip = netsettings_yes("socks", "useip", "yes");
    netsettings_read("socks", "masks", "", text, BUF_LINE_CAP);
    // A reload replaces the masks instead of adding to them. The strtok_r loop skips empty pieces,
    // so "a,,b" gives two masks.
    list_free(&p.masks);
    for (char *save = nullptr, *m = strtok_r(text, ",", &save); m; m = strtok_r(nullptr, ",", &save))
        if (*m)
            if (TextLine *head = list_append(p.masks, (const char *)m, 0))
                p.masks = head;
}

int proxy_settings_save()
{
    const ProxySettings &p = proxy_settings;
    netsettings_write("socks", "enabled", p.enabled ? "yes" : "no");
    netsettings_write("socks", "hostname", p.host);
    netsettings_write_int("socks", "port", p.port > 0 ? p.port : 1080);
    netsettings_write("socks", "userid", p.user);
    // The password never reaches the file in the clear.
    char sealed[BUF_LINE];
    // The cipher works in place, so it gets a copy: p.password must stay readable for the
    // handshakes. If enciphering fails, an empty value is written.
    buf_copy(sealed, p.password);
    if (!sealed[0] || !cipher_encrypt_text(sealed, cipher_key_text()))
        sealed[0] = 0;
    netsettings_write("socks", "pw", sealed);
    netsettings_write("socks", "method", p.method == 1 ? "5" : p.method == 2 ? "proxy" : "4");
    netsettings_write("socks", "dccs", p.dccs ? "yes" : "no");
    netsettings_write("socks", "useip", p.use_ip ? "yes" : "no");
    char masks[BUF_LINE] = "";
    for (TextLine *m = p.masks; m; m = m->next) {
        // The length counts the comma but not the terminator. With 1000 characters used, a mask of
        // 30 needs 31 and would make 1031, over 1024, so the loop stops and the remaining masks
        // are left out; no mask is cut in half.
        size_t used = std::strlen(masks), add = std::strlen(m->text) + (used ? 1 : 0);
        if (used + add > (size_t)NETSETTINGS_MASKS_MAX)
            break;
        if (used)
            buf_append(masks, ",");
        buf_append(masks, m->text);
    }
    netsettings_write("socks", "masks", masks);
    return ini_flush(settings_main_file);
}

void identd_settings_load()
{
    char text[BUF_NAME];
    identd_enabled = netsettings_yes("ident", "active", "no");
    netsettings_read("ident", "userid", "", text, sizeof text);
    text_first_word(text);
    buf_copy(identd_user_id, text);
    // Without a user id there is nothing to answer with, so the server stays off whatever "active"
    // says.
    if (!identd_user_id[0])
        identd_enabled = 0;
    netsettings_read("ident", "system", "UNIX", identd_system, sizeof identd_system);
    netsettings_read("ident", "port", "113,0", text, sizeof text);
    identd_port = netsettings_port(text, 113);
}

int identd_settings_save()
{
    netsettings_write("ident", "active", identd_enabled ? "yes" : "no");
    netsettings_write("ident", "userid", identd_user_id);
    netsettings_write("ident", "system", identd_system);
    netsettings_write_int("ident", "port", identd_port);
    return ini_flush(settings_main_file);
}

void dcc_server_settings_load()
{
    char text[BUF_NAME];
    netsettings_read("dccserver", "n0", "", text, sizeof text);
    // Defaults by position: enabled, port, files, chats, fserve, resolve. A missing or empty field
    // keeps its default: "1,5000,,0" sets enabled 1, port 5000 and chats 0, while files, fserve
    // and resolve stay 1.
    int values[6] = {0, 59, 1, 1, 1, 1};
    const char *p = text;
    for (int i = 0; i < 6 && *p; i++) {
        char *end;
        long n = std::strtol(p, &end, 10);
        if (end != p)
            values[i] = (int)n;
        p = std::strchr(end, ',');
        if (!p)
            break;
        p++;
    }
    dcc_server_enabled = values[0] != 0;
    dcc_server_settings.port = values[1] & 0xffff;
    dcc_server_settings.accept_files = values[2] != 0;
    dcc_server_settings.accept_chats = values[3] != 0;
    dcc_server_settings.accept_fserve = values[4] != 0;
    dcc_server_settings.resolve = values[5] != 0;
}

int dcc_server_settings_save()
{
    const DccServerSettings &d = dcc_server_settings;
    char text[BUF_NAME];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", dcc_server_enabled ? 1 : 0, d.port, d.accept_files,
                  d.accept_chats, d.accept_fserve, d.resolve);
    netsettings_write("dccserver", "n0", text);
    return ini_flush(settings_main_file);
}

int dcc_server_port_setting()
{
    return dcc_server_settings.port;
}

void dcc_trusted_load()
{
    dcc_trusted_list = ini_read_numbered_list("trusted", "n", &dcc_trusted_list, settings_main_file, 0);
}

TextLine *finger_history_load()
{
    return ini_read_numbered_list("finger", "n", nullptr, settings_main_file, 0);
}

int dcc_trusted_save()
{
    ini_write_numbered_list(dcc_trusted_list, "trusted", "n", 0, settings_main_file);
    return ini_flush(settings_main_file);
}

int dcc_ignore_set_mode(int mode)
{
    if (mode < 0 || mode > 2)
        mode = 1;
    // Read before anything is set, as it is both the result and the mode to remember. Switching
    // off mode 2 with 10 minutes set stores 2 and a countdown of 600; a mode already remembered is
    // kept and its countdown is not restarted.
    int previous = option_get(OPT_DCC_IGNORE_OPTION);
    if (mode == 0) {
        // A filter just switched off waits the full time before it comes back.
        if (!option_get(OPT_DCC_IGNORE_MODE) && previous) {
            option_set(OPT_DCC_IGNORE_MODE, previous);
            option_set(OPT_DCC_IGNORE_COUNTDOWN, option_get(OPT_DCC_IGNORE_MINUTES) * 60);
        }
    } else {
        option_set(OPT_DCC_IGNORE_MODE, 0);
    }
    option_set(OPT_DCC_IGNORE_OPTION, mode);
    return previous;
}

int identd_prepare_userid(char *text, ServerConnection *conn, int give_up)
{
    auto cut = [](char *t) {
        // The length is cut before the blank is looked for: "abcdef ghijkl" becomes "abcdef ghi"
        // and then "abcdef". A text that starts with a blank becomes empty, so the next source is
        // tried.
        buf_truncate(t, BUF_NAME, 10);
        if (char *blank = std::strchr(t, ' '))
            *blank = 0;
    };
    cut(text);
    if (!text[0]) {
        if (!conn_is_valid(conn))
            return 0;
        char from[BUF_NAME];
        // Sources in order: the e-mail address up to the '@', the nick, the full name; the first
        // that leaves something after the cut wins.
        buf_copy(from, conn->email);
        if (char *at = std::strchr(from, '@'))
            *at = 0;
        cut(from);
        if (!from[0]) {
            buf_copy(from, conn->saved_nick);
            cut(from);
        }
        if (!from[0]) {
            buf_copy(from, conn->saved_full_name);
            cut(from);
        }
        if (!from[0]) {
            if (give_up) {
                identd_enabled = 0;
                options_show_ident_off();
            }
            return 0;
        }
        buf_copy(text, BUF_NAME, from);
    }
    // Runs on given and derived ids alike: "a+b" becomes "a_b". The cast is needed because isalnum
    // is undefined for negative char values.
    for (char *p = text; *p; p++)
        if (!std::isalnum((unsigned char)*p) && *p != '-' && *p != '.' && *p != '_')
            *p = '_';
    return 1;
}
