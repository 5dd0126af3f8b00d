// Stand-ins for the services of the dialogs, the options and the channel tools: each
// answers the neutral value its callers accept and notes its call.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/standin.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "shell/window.h"

HWND online_timer_dialog = nullptr;
ServerConnection *online_timer_conn = nullptr;
int32_t online_timer_total[3];
int32_t online_timer_conn_time[3];

int options_opened_at_startup = 0;
int options_start_page = 0;
HWND addrbook_hwnd = nullptr;
int dlg_placement_mode = 0;

int abook_set_pending(const char *nicks, int status, HWND window)
{
    char detail[BUF_LINE];
    snprintf(detail, sizeof detail, "%s %d %p", nicks ? nicks : "-", status, (void *)window);
    standin_note("abook_set_pending", detail);
    return 1;
}

void abook_read_entry(const char *nick)
{
    standin_note("abook_read_entry", nick ? nick : "");
}

// Answers what a test primes under "abook_whois_awaited" (0 otherwise).
int abook_whois_awaited(const char *nick, ServerConnection *conn)
{
    standin_note("abook_whois_awaited", nick ? nick : "");
    return standin_answer("abook_whois_awaited");
}

// Answers what a test primes under "abook_whois_deliver" (0: the page is not open).
int abook_whois_deliver(TextLine *results)
{
    standin_note("abook_whois_deliver", results && results->text ? results->text : "");
    return standin_answer("abook_whois_deliver");
}

// Answers what a test primes under "abook_whois_cancel" (0: no page open).
int abook_whois_cancel(const char *text)
{
    standin_note("abook_whois_cancel", text ? text : "");
    return text ? standin_answer("abook_whois_cancel") : 0;
}

void dragdrop_write_settings()
{
    standin_called("dragdrop_write_settings");
}

