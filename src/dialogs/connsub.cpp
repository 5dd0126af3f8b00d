// Working copies of the connection sub-dialogs: loaded from the live settings, corrected as
// the dialogs' OK keeps them, and made live by the options dialog's OK.
#include "dialogs/connsub.h"

#include <cstring>

#include "core/options.h"
#include "dialogs/services.h"
#include "net/netseam.h"
#include "net/ports.h"
#include "net/tls.h"

// Moves three groups of settings between the live store and plain structs. Load reads the live
// values, correct (for reconnect and ports) repairs the struct alone, and commit writes it back.
// Commit does not call correct, so typed values have to be corrected before they get there. The
// run functions pass the struct's address to a modal dialog and reduce the way it ends to 1, 0 or
// -1.
void reconnect_copy_load(ReconnectCopy *copy)
{
    copy->retry = option_get(OPT_RETRY_ON);
    copy->delay = option_get(OPT_CONNECT_TIMEOUT);
    copy->retries = option_get(OPT_RETRY_MAX);
    copy->interval = option_get(OPT_RETRY_DELAY);
    copy->next_server = option_get(OPT_ROTATE_GROUP_SERVERS);
}

void reconnect_copy_commit(const ReconnectCopy *copy)
{
    // Any nonzero switch is stored as 1, while the numbers go through exactly as the copy holds
    // them.
    option_set(OPT_RETRY_ON, copy->retry ? 1 : 0);
    option_set(OPT_CONNECT_TIMEOUT, copy->delay);
    option_set(OPT_RETRY_MAX, copy->retries);
    option_set(OPT_RETRY_DELAY, copy->interval);
    option_set(OPT_ROTATE_GROUP_SERVERS, copy->next_server ? 1 : 0);
}

void reconnect_copy_correct(ReconnectCopy *copy)
{
    if (copy->delay < 10)
        copy->delay = 10;
    if (copy->retries <= 0)
        copy->retries = 1;
    if (copy->interval <= 0)
        copy->interval = 1;
}

void local_ports_copy_load(LocalPortsCopy *copy)
{
    copy->dcc = net_ports_dcc;
    copy->other = net_ports_other;
    copy->first = option_get(OPT_DCC_FIRST_PORT) & 0xffff;
    copy->last = option_get(OPT_DCC_LAST_PORT) & 0xffff;
    copy->random = net_ports_random;
    copy->bind = net_ports_bind;
    buf_copy(copy->address, net_bind_address);
}

void local_ports_copy_commit(const LocalPortsCopy *copy)
{
    net_ports_dcc = copy->dcc ? 1 : 0;
    net_ports_other = copy->other ? 1 : 0;
    option_set(OPT_DCC_FIRST_PORT, copy->first & 0xffff);
    option_set(OPT_DCC_LAST_PORT, copy->last & 0xffff);
    net_ports_random = copy->random ? 1 : 0;
    net_ports_bind = copy->bind ? 1 : 0;
    buf_copy(net_bind_address, copy->address);
}

void local_ports_copy_correct(LocalPortsCopy *copy)
{
    // The mask wraps instead of clamping: 65536 becomes 0 here and then 1 at the next test.
    copy->first &= 0xffff;
    copy->last &= 0xffff;
    // Raising the first port comes before the comparison, so it can itself put the pair out of
    // order: 0 and 0 become 1 and 0, which resets to 1024 and 5000, while 0 and 1 become 1 and 1.
    if (copy->first == 0)
        copy->first = 1;
    if (copy->last < copy->first) {
        copy->first = 1024;
        copy->last = 5000;
    }
    // Cut to one word before parsing, so that text after the address does not reach the parser.
    // The parsed value in ip is not used; only whether parsing succeeded counts.
    text_first_word(copy->address);
    uint32_t ip;
    if (!net_parse_ip(copy->address, &ip))
        copy->address[0] = 0;
}

void tls_files_copy_load(TlsFilesCopy *copy)
{
    copy->show = tls_files_show_choice(ssl_settings.show);
    buf_copy(copy->cert, ssl_settings.cert);
    buf_copy(copy->key, ssl_settings.key);
    buf_copy(copy->ca, ssl_settings.ca);
}

void tls_files_copy_commit(const TlsFilesCopy *copy)
{
    ssl_settings.show = tls_files_show_choice(copy->show);
    buf_copy(ssl_settings.cert, copy->cert);
    buf_copy(ssl_settings.key, copy->key);
    buf_copy(ssl_settings.ca, copy->ca);
}

int tls_files_show_choice(int show)
{
    // Load, commit and the dialog all pass through this test, so -1 (no selection in a combo box)
    // and 3 both end as 1.
    return show < 0 || show > 2 ? 1 : show;
}

// A refused run (-1) stays -1; any other end but OK is a cancel.
static int connsub_result(INT_PTR r)
{
    return r == -1 ? -1 : r == 1 ? 1 : 0;
}

int reconnect_dialog_run(HWND parent, ReconnectCopy *copy)
{
    return connsub_result(dlg_run_modal(parent, 201, dlg_reconnect_proc, (LPARAM)copy));
}

int local_ports_dialog_run(HWND parent, LocalPortsCopy *copy)
{
    return connsub_result(dlg_run_modal(parent, 202, dlg_local_ports_proc, (LPARAM)copy));
}

int tls_files_dialog_run(HWND parent, TlsFilesCopy *copy)
{
    return connsub_result(dlg_run_modal(parent, 204, dlg_tls_files_proc, (LPARAM)copy));
}

#ifndef _WIN32
// The native build shows no dialogs: its runner never calls these.
INT_PTR dlg_reconnect_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

INT_PTR dlg_local_ports_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

INT_PTR dlg_tls_files_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
#endif
