// The small prompts other parts raise at chosen moments: the connection-help tip after a
// failed connect, the question an irc: link asks before it switches server, the warning
// before a web link opens and the DCC file-type warning.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"
#include "dialogs/services.h"

struct ServerConnection;

// The irc: link waiting for an answer, filled by the link handling before it posts 0x804D.
// The channel text is channel names, optionally a blank and their keys.
struct PendingLink {
    char server[BUF_NAME];
    char port[BUF_NAME];
    char password[BUF_NAME];
    char channels[BUF_LINE];
};
extern PendingLink link_pending;
// The link-request dialog while it is open, else null.
extern HWND link_request_dialog;
// The connection a link-request dialog asks about while it is open.
extern ServerConnection *link_request_target;

// Answers of the link-request dialogs 585 and 586.
enum { LINK_CANCEL = 0, LINK_SWITCH = 1, LINK_JOIN_HERE = 2, LINK_NEW_CONNECTION = 3 };

// 1 when every field of the link may go into a command as one word: server, port and
// password hold no blank or control code and do not begin with '-', the port is digits with
// an optional '+' (and given whenever a server is), the channel text is a comma list of
// channel names, optionally a blank and a comma list of keys, none empty or beginning with
// '-', without control codes.
int link_pending_check(const PendingLink *link);
// The command an answer runs into out (a line buffer): 1 when there is one. It runs as one
// statement, never split or evaluated; the link must have passed link_pending_check.
int link_build_command(const PendingLink *link, int answer, char *out, int size);

// Asks before a web address opens: 1 go on (the address, a 4200-byte buffer, possibly edited),
// 0 refused.
int link_warn(char *url);

// Dialogs 585 and 586 (lparam the PendingLink; link_request_target set) end with a LINK_
// answer; dialog 805 (lparam a 4200-byte address buffer) with 1 go on, 0 refused.
INT_PTR QUIB_CALLBACK link_request_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK link_warning_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Where the launchers find the procedures of the dialogs other parts own (dlg_proc_for_template;
// tests put their own in).
extern DLGPROC (*prompts_proc_for_template)(int template_id);

// The tip text of the connection-help dialog and its help topic while it shows.
extern char wizard_tip_text[BUF_LINE];
extern int wizard_tip_topic;
// The procedure of dialog 880: ends with 1 when "always show" stayed checked, else 0.
INT_PTR QUIB_CALLBACK dlg_connection_help_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
