// The Connect group of the options dialog: identity, the connection switches, the local
// address, the ident server and the firewall. The pages show the live settings and the
// dialog's connection; OK stores them (steps 2 and 4 of the apply sequence) and sends what a
// connected server must hear of a changed nick or invisible mode.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "dialogs/options.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net/services.h"
#include "win/msgids.h"

namespace {

// Copies settings between the dialog's controls and their stores: the connection record, the
// option table, the identd globals and proxy_settings. options_init_connection_pages fills the
// controls, options_connection_command answers clicks, and the two apply functions read the
// controls back. A click on the invisible box sets options_invisible_touched, which the init
// clears and the apply reads before it sends a mode change. The four sub-dialogs work directly on
// parts of options_working, which the init loads, so the init must run before a command reaches
// them.
enum {
    CONNECT_FULL_NAME = 120,
    CONNECT_EMAIL = 121,
    CONNECT_NICK = 122,
    CONNECT_ALT_NICK = 123,
    CONNECT_INVISIBLE = 124,
    CONNECT_NEW_WINDOW = 125,
    CONNECT_ICON = 127,
    OPTIONS_PERFORM = 185,
    OPTIONS_RETRY = 183,
    OPTIONS_ADVANCED = 184,
    OPTIONS_TLS = 186,
    OPTIONS_PORT = 182,
    LOCAL_HOST = 163,
    LOCAL_ADDRESS = 164,
    LOCAL_HOST_ON_CONNECT = 165,
    LOCAL_ADDRESS_ON_CONNECT = 166,
    LOCAL_NORMAL = 169,
    LOCAL_SERVER = 170,
    IDENT_ON = 195,
    IDENT_USER = 197,
    IDENT_SYSTEM = 199,
    IDENT_PORT = 201,
    IDENT_SHOW = 202,
    IDENT_CONNECTING = 203,
    IDENT_FROM_EMAIL = 204,
    FIREWALL_TYPE = 211,
    FIREWALL_PROTOCOL = 213,
    FIREWALL_HOST = 215,
    FIREWALL_USER = 217,
    FIREWALL_PASSWORD = 219,
    FIREWALL_PORT = 221,
    FIREWALL_BYPASS = 223,
};

// Ties a check box to the option it shows. The init and the apply walk the same table, so a row
// added here is both loaded and stored.
struct OptionsSwitch {
    int id;
    OptionKey key;
};
// The Options page's check boxes.
const OptionsSwitch options_connect_switches[] = {
    {175, OPT_CONNECT_ON_START},      {176, OPT_RECONNECT_AFTER_DROP}, {177, OPT_CONNECT_OPTIONS_AT_START},
    {178, OPT_SERVER_TO_TOP},        {179, OPT_LAG_CHECK_ON},         {180, OPT_NICK_SWITCH},
};

void options_connect_set_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

int options_connect_is_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void options_connect_set_text(HWND dialog, int id, const char *text, int limit)
{
    // The limit holds for typing only. Text set by the program is not cut by it, so the two calls
    // may come in either order.
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, (WPARAM)limit, 0);
    SetDlgItemTextA(dialog, id, text);
}

void options_connect_get_text(HWND dialog, int id, char *out, int size)
{
    // Emptied first, so a control that cannot be read gives an empty text and not whatever the
    // buffer held.
    out[0] = 0;
    GetDlgItemTextA(dialog, id, out, size);
}

// The array reference makes the compiler refuse a buffer of another size, as the read below passes
// BUF_NAME for it.
void options_connect_get_first_word(HWND dialog, int id, char (&out)[BUF_NAME])
{
    options_connect_get_text(dialog, id, out, BUF_NAME);
    text_first_word(out);
}

// "NICK :%s" when the new nick is set and differs from the one the server knows.
void options_connect_send_nick_change(const char *nick, const char *current, ServerConnection *conn)
{
    // An empty edit sends nothing. The comparison minds case, so a change from "Quib" to "quib" is
    // sent.
    if (nick[0] && strcmp(nick, current) != 0)
        irc_send_cut_line(conn, 0, "NICK :%s", nick);
}

// Stores the two lookup switches and the method in any case, but the host and address only for a
// valid connection whose edits are enabled.
void options_connect_apply_local_info(HWND dialog, ServerConnection *conn)
{
    option_set(OPT_LOCAL_HOST_LOOKUP_2, options_connect_is_checked(dialog, LOCAL_ADDRESS_ON_CONNECT));
    // Only the second radio is read: checked stores 1, anything else 0. The init turns 0 back into
    // the first radio and other values into the second.
    option_set(OPT_LOCAL_INFO_METHOD, options_connect_is_checked(dialog, LOCAL_SERVER));
    // The init disables this edit while conn_local_info_pending reports a lookup, so a disabled
    // edit means its text must not replace the record's values.
    if (conn_is_valid(conn) && IsWindowEnabled(GetDlgItem(dialog, LOCAL_HOST))) {
        // Text and number are cleared together before the parse. An address that net_parse_ip
        // refuses therefore leaves both empty, never a new text beside an old number.
        conn->local_ip_text[0] = 0;
        conn->local_ip = 0;
        char address[BUF_NAME];
        options_connect_get_first_word(dialog, LOCAL_ADDRESS, address);
        uint32_t ip = 0;
        if (net_parse_ip(address, &ip)) {
            buf_copy(conn->local_ip_text, address);
            const unsigned char *b = (const unsigned char *)&ip;
            // The bytes are taken in memory order, the first as the highest, so 192, 168, 1, 10
            // gives 0xC0A8010A on a processor of either byte order.
            conn->local_ip = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
        }
        options_connect_get_text(dialog, LOCAL_HOST, conn->local_host, BUF_NAME);
        // The saved copy is what OK's follow-up copies back and what [local] keeps.
        buf_copy(conn->saved_local_host, conn->local_host);
        buf_copy(conn->saved_local_ip_text, conn->local_ip_text);
        conn->saved_local_ip = conn->local_ip;
    }
    option_set(OPT_LOCAL_HOST_LOOKUP, options_connect_is_checked(dialog, LOCAL_HOST_ON_CONNECT));
}

// Stores the identity and, on a live connection, sends the changes the server must hear of. The
// invisible switch is an option and is stored even when there is no valid connection.
void options_connect_apply_connect_page(HWND dialog, ServerConnection *conn)
{
    const int invisible = options_connect_is_checked(dialog, CONNECT_INVISIBLE);
    option_set(OPT_AFTER_LOGON_SWITCH, invisible);
    if (!conn_is_valid(conn))
        return;
    char text[BUF_NAME];
    options_connect_get_text(dialog, CONNECT_EMAIL, text, sizeof text);
    options_email_word(text, conn->saved_email, BUF_NAME);
    options_connect_get_text(dialog, CONNECT_FULL_NAME, conn->saved_full_name, BUF_NAME);
    // A connection made new by the dialog does not count as live, even when its connected flag is
    // set: its nicks are stored and nothing is sent.
    const int live = conn->connected && !options_new_conn_made;
    // Without a click on the box nothing is sent. A user who has +i while the stored option is off
    // sees a clear box, and OK must not take the mode away for that.
    if (live && options_invisible_touched) {
        // The connection's own mode text decides whether a MODE line is needed, so a box clicked
        // twice, back to the state in force, sends nothing.
        const int has_i = strchr(conn->user_modes_text, 'i') != nullptr;
        // MODE must name the nick in use, which nick_index selects: 1 the alternative, 2 the
        // third, anything else the main nick.
        const char *own = conn->nick_index == 1 ? conn->alt_nick : conn->nick_index == 2 ? conn->third_nick : conn->nick;
        if (invisible && !has_i)
            irc_send_cut_line(conn, 0, "MODE %s +i", own);
        else if (!invisible && has_i)
            irc_send_cut_line(conn, 0, "MODE %s -i", own);
    }
    char nick[BUF_NAME], alt[BUF_NAME];
    options_connect_get_first_word(dialog, CONNECT_NICK, nick);
    options_connect_get_first_word(dialog, CONNECT_ALT_NICK, alt);
    // With no live server, or an index that fits none of the three nicks, only the saved pair
    // changes. The working nicks and the server are left alone.
    if (!live || conn->nick_index < 0 || conn->nick_index > 2) {
        buf_copy(conn->saved_nick, nick);
        buf_copy(conn->saved_alt_nick, alt);
        return;
    }
    // Copies first: a send never frees the record, but the texts compared are its own.
    char working_nick[BUF_NAME], working_alt[BUF_NAME], third[BUF_NAME];
    buf_copy(working_nick, conn->nick);
    buf_copy(working_alt, conn->alt_nick);
    buf_copy(third, conn->third_nick);
    switch (conn->nick_index) {
    // The main nick is in use. The alternative is idle and is replaced at once; conn->nick is not
    // written here, only the saved copy and the NICK line carry the new one.
    case 0:
        buf_copy(conn->saved_alt_nick, alt);
        buf_copy(conn->alt_nick, alt);
        buf_copy(conn->saved_nick, nick);
        options_connect_send_nick_change(nick, working_nick, conn);
        break;
    // The mirror of case 0: the alternative is in use, so the main nick is replaced at once and a
    // changed alternative is sent to the server.
    case 1:
        buf_copy(conn->saved_nick, nick);
        buf_copy(conn->nick, nick);
        buf_copy(conn->saved_alt_nick, alt);
        options_connect_send_nick_change(alt, working_alt, conn);
        break;
    case 2: {
        // The third nick is in use and has no edit on this page, so the edit that held the same
        // nick before decides what is sent. With nick "quib", alternative "quib_" and third
        // "quib_", typing "quib2" as the alternative sends NICK :quib2. The main nick wins when
        // both match; when neither does, nothing is sent.
        const int nick_meant = strcmp(third, working_nick) == 0;
        const int alt_meant = !nick_meant && strcmp(third, working_alt) == 0;
        buf_copy(conn->saved_nick, nick);
        buf_copy(conn->nick, nick);
        buf_copy(conn->saved_alt_nick, alt);
        buf_copy(conn->alt_nick, alt);
        if (nick_meant)
            options_connect_send_nick_change(nick, third, conn);
        else if (alt_meant)
            options_connect_send_nick_change(alt, third, conn);
        break;
    }
    }
}

void options_connect_apply_options_page(HWND dialog)
{
    for (const OptionsSwitch &s : options_connect_switches)
        option_set(s.key, options_connect_is_checked(dialog, s.id));
    char typed[BUF_NAME];
    options_connect_get_text(dialog, OPTIONS_PORT, typed, sizeof typed);
    options_default_port(typed, settings_default_port, BUF_NAME);
}

}  // namespace

// Item i shows resource string first_string + i, so 4370 with a count of 3 loads 4370 to 4372. The
// item's index is the value the callers store, so the combo must not sort its items.
void options_fill_combo(HWND dialog, int id, int first_string, int count, int selected)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    char text[BUF_LINE];
    for (int i = 0; i < count; i++)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)res_string(first_string + i, text));
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)selected, 0);
}

// Gives -1 (CB_ERR) when nothing is selected, so a caller that stores the index has to check its
// range first.
int options_combo_selection(HWND dialog, int id)
{
    return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
}

// Looking up the host on connect brings the address lookup with it: the second box is ticked and
// greyed. Clearing the first box enables the second again but leaves its tick.
void options_sync_local_info(HWND dialog)
{
    const int forced = options_connect_is_checked(dialog, LOCAL_HOST_ON_CONNECT);
    if (forced)
        options_connect_set_check(dialog, LOCAL_ADDRESS_ON_CONNECT, 1);
    EnableWindow(GetDlgItem(dialog, LOCAL_ADDRESS_ON_CONNECT), !forced);
}

void options_init_connection_pages(HWND dialog)
{
    ServerConnection *conn = options_conn;
    if (!conn_is_valid(conn))
        return;
    // Must come before the sub-dialog buttons are used, since options_connection_command hands out
    // pointers into options_working.
    options_working_load();
    conn_copy_identity(1, conn);
    // Connect
    options_connect_set_text(dialog, CONNECT_FULL_NAME, conn->saved_full_name, 256);
    options_connect_set_text(dialog, CONNECT_EMAIL, conn->saved_email, 256);
    options_connect_set_text(dialog, CONNECT_NICK, conn->saved_nick, 256);
    options_connect_set_text(dialog, CONNECT_ALT_NICK, conn->saved_alt_nick, 256);
    // IRC takes the user and real name once, at registration, so both edits are greyed from the
    // start of a connection attempt. The nicks can change later and stay open.
    const int busy = conn->connected || conn->connecting;
    EnableWindow(GetDlgItem(dialog, CONNECT_FULL_NAME), !busy);
    EnableWindow(GetDlgItem(dialog, CONNECT_EMAIL), !busy);
    options_connect_set_check(dialog, CONNECT_INVISIBLE, option_get(OPT_AFTER_LOGON_SWITCH));
    options_connect_set_check(dialog, CONNECT_NEW_WINDOW, 0);
    // Cleared after the box is set, so the flag stands for the user's clicks alone. CheckDlgButton
    // itself sends no BN_CLICKED.
    options_invisible_touched = 0;
    // Servers
    servers_page_init(dialog, conn);
    // Options
    for (const OptionsSwitch &s : options_connect_switches)
        options_connect_set_check(dialog, s.id, option_get(s.key));
    options_connect_set_text(dialog, OPTIONS_PORT, settings_default_port, 256);
    // Local Info
    options_connect_set_text(dialog, LOCAL_HOST, conn->local_host, 256);
    options_connect_set_text(dialog, LOCAL_ADDRESS, conn->local_ip_text, 256);
    const int pending = conn_local_info_pending(conn);
    EnableWindow(GetDlgItem(dialog, LOCAL_HOST), !pending);
    EnableWindow(GetDlgItem(dialog, LOCAL_ADDRESS), !pending);
    options_connect_set_check(dialog, LOCAL_HOST_ON_CONNECT, option_get(OPT_LOCAL_HOST_LOOKUP));
    options_connect_set_check(dialog, LOCAL_ADDRESS_ON_CONNECT, option_get(OPT_LOCAL_HOST_LOOKUP_2));
    // Has to follow both checks above: it reads the first box and may overrule the stored state of
    // the second.
    options_sync_local_info(dialog);
    options_connect_set_check(dialog, LOCAL_NORMAL, option_get(OPT_LOCAL_INFO_METHOD) == 0);
    options_connect_set_check(dialog, LOCAL_SERVER, option_get(OPT_LOCAL_INFO_METHOD) != 0);
    // Identd
    options_connect_set_check(dialog, IDENT_ON, identd_enabled);
    options_connect_set_text(dialog, IDENT_USER, identd_user_id, 256);
    options_connect_set_text(dialog, IDENT_SYSTEM, identd_system, 256);
    SetDlgItemInt(dialog, IDENT_PORT, (UINT)identd_port, FALSE);
    // Five digits leave room for 65535 but also for larger numbers, which the apply cuts to 16
    // bits: 99999 becomes 34463.
    SendDlgItemMessageA(dialog, IDENT_PORT, EM_LIMITTEXT, 5, 0);
    options_connect_set_check(dialog, IDENT_SHOW, option_get(OPT_IDENT_SERVER_ON));
    options_connect_set_check(dialog, IDENT_CONNECTING, option_get(OPT_IDENT_CLOSE_IDLE));
    options_connect_set_check(dialog, IDENT_FROM_EMAIL, option_get(OPT_IDENT_SWITCH));
    // Firewall
    options_fill_combo(dialog, FIREWALL_TYPE, 4366, 4, options_firewall_type(proxy_settings.enabled, proxy_settings.dccs));
    const int method = proxy_settings.method >= 0 && proxy_settings.method <= 2 ? proxy_settings.method : 0;
    options_fill_combo(dialog, FIREWALL_PROTOCOL, 4370, 3, method);
    const char *host = proxy_settings.host;
    // The environment fills in only when no host is stored. OK stores whatever the edit shows, so
    // a host taken from SOCKS_HOST becomes the setting then.
    if (!host[0] && getenv("SOCKS_HOST"))
        host = getenv("SOCKS_HOST");
    options_connect_set_text(dialog, FIREWALL_HOST, host, BUF_NAME - 1);
    options_connect_set_text(dialog, FIREWALL_USER, proxy_settings.user, BUF_NAME - 1);
    options_connect_set_text(dialog, FIREWALL_PASSWORD, proxy_settings.password, BUF_NAME - 1);
    SetDlgItemInt(dialog, FIREWALL_PORT, (UINT)proxy_settings.port, FALSE);
    SendDlgItemMessageA(dialog, FIREWALL_PORT, EM_LIMITTEXT, 5, 0);
    std::string masks;
    for (TextLine *n = proxy_settings.masks; n; n = n->next) {
        masks += n->text;
        // A multi-line edit breaks lines only at this pair. The apply treats both characters as
        // separators, so the list reads back as it was shown.
        masks += "\r\n";
    }
    SetDlgItemTextA(dialog, FIREWALL_BYPASS, masks.c_str());
}

// options_conn may no longer be valid here. The first two helpers check it before they touch the
// record and store their option switches regardless.
void options_apply_connection_pages(HWND dialog)
{
    ServerConnection *conn = options_conn;
    options_connect_apply_local_info(dialog, conn);
    options_connect_apply_connect_page(dialog, conn);
    options_connect_apply_options_page(dialog);
}

void options_apply_ident_firewall_pages(HWND dialog)
{
    // Identd
    int on = options_connect_is_checked(dialog, IDENT_ON);
    char id[BUF_NAME];
    options_connect_get_text(dialog, IDENT_USER, id, sizeof id);
    if (!id[0]) {
        // An empty user id turns the ident server on and ticks its box, before
        // identd_prepare_userid gets the text and its chance to supply one.
        on = 1;
        options_connect_set_check(dialog, IDENT_ON, 1);
    }
    // This answer overrules the check box: when no usable id comes back, ident is stored as off.
    if (!identd_prepare_userid(id, options_conn, 0))
        on = 0;
    buf_copy(identd_user_id, id);
    options_connect_get_text(dialog, IDENT_SYSTEM, identd_system, BUF_NAME);
    if (!identd_system[0])
        buf_copy(identd_system, "UNIX");
    BOOL ok = FALSE;
    int port = (int)GetDlgItemInt(dialog, IDENT_PORT, &ok, FALSE) & 0xffff;
    // An empty or unreadable edit reads as 0, and 0 becomes 113, the standard ident port.
    if (!port)
        port = 113;
    option_set(OPT_IDENT_SERVER_ON, options_connect_is_checked(dialog, IDENT_SHOW));
    const int connecting = options_connect_is_checked(dialog, IDENT_CONNECTING);
    // Compared before the option is stored on the next line; afterwards the two would always be
    // equal.
    const int connecting_changed = connecting != option_get(OPT_IDENT_CLOSE_IDLE);
    option_set(OPT_IDENT_CLOSE_IDLE, connecting);
    option_set(OPT_IDENT_SWITCH, options_connect_is_checked(dialog, IDENT_FROM_EMAIL));
    // Also taken before the globals are overwritten. Only a changed switch or port closes the
    // running server; a changed IDENT_CONNECTING just posts the start message.
    const int restart = on != identd_enabled || port != identd_port;
    identd_enabled = on;
    identd_port = port;
    identd_settings_save();
    if (restart)
        identd_close(nullptr);
    if (restart || connecting_changed)
        PostMessageA(app_frame_hwnd, MSG_IDENTD_START, 0, 0);
    // Firewall
    int server = 0, dcc = 0;
    const int type = options_combo_selection(dialog, FIREWALL_TYPE);
    options_firewall_switches(type, &server, &dcc);
    proxy_settings.enabled = server;
    proxy_settings.dccs = dcc;
    if (!server) {
        // Each failure may free others: take the head again every time.
        for (int guard = 0; proxy_requests && guard < 100000; guard++)
            proxy_fail(proxy_requests, proxy_requests->owner, 0);
    }
    const int method = options_combo_selection(dialog, FIREWALL_PROTOCOL);
    proxy_settings.method = method >= 0 && method <= 2 ? method : 0;
    options_connect_get_first_word(dialog, FIREWALL_HOST, proxy_settings.host);
    options_connect_get_first_word(dialog, FIREWALL_USER, proxy_settings.user);
    // Read whole, unlike the host and user, because a password may contain blanks.
    options_connect_get_text(dialog, FIREWALL_PASSWORD, proxy_settings.password, BUF_NAME);
    const int proxy_port = (int)GetDlgItemInt(dialog, FIREWALL_PORT, &ok, FALSE) & 0xffff;
    // 1080 is the usual SOCKS port; it replaces an empty or zero edit.
    proxy_settings.port = proxy_port ? proxy_port : 1080;
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, FIREWALL_BYPASS));
    std::string all((size_t)length + 1, '\0');
    GetDlgItemTextA(dialog, FIREWALL_BYPASS, &all[0], length + 1);
    // GetWindowTextLengthA may answer more than the text really has, so the string is cut at the
    // terminator actually written.
    all.resize(strlen(all.c_str()));
    list_free(&proxy_settings.masks);
    size_t at = 0;
    // Splits at line ends, blanks and commas. "*.lan, 10.*" followed by a line end gives "*.lan",
    // an empty piece, "10.*" and another empty piece; the empty ones are dropped and two masks
    // remain.
    while (at < all.size()) {
        const size_t end = all.find_first_of("\r\n ,", at);
        const std::string piece = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!piece.empty()) {
            if (TextLine *head = list_append(proxy_settings.masks, piece.c_str(), 0))
                proxy_settings.masks = head;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    proxy_settings_save();
}

// Answers 1 for an id that belongs to these pages, even when the notification code needs no
// action, and 0 so that the caller can try elsewhere.
int options_connection_command(HWND dialog, int id, int code)
{
    switch (id) {
    case CONNECT_INVISIBLE:
        if (code == BN_CLICKED)
            options_invisible_touched = 1;
        return 1;
    case LOCAL_HOST_ON_CONNECT:
        if (code == BN_CLICKED)
            options_sync_local_info(dialog);
        return 1;
    case OPTIONS_PERFORM:
        perform_dialog_run(dialog, &options_working.perform);
        return 1;
    case OPTIONS_RETRY:
        reconnect_dialog_run(dialog, &options_working.reconnect);
        return 1;
    case OPTIONS_ADVANCED:
        local_ports_dialog_run(dialog, &options_working.ports);
        return 1;
    case OPTIONS_TLS:
        tls_files_dialog_run(dialog, &options_working.tls);
        return 1;
    }
    return 0;
}
