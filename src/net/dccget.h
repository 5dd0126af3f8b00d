// Incoming DCC file transfers beyond what the rest of the program calls through
// net/services.h: the frame messages, the state the get dialogs share with their caller,
// the dialogs themselves (tests put their own in the pointers) and the steps the tests drive.
//
// A DccGet is made by the offer parser in state 1 and freed when refused, when its window
// closes, when a newer get takes its window over, or at shutdown. Dialogs, events, sends and
// commands can free it under a caller: every step looks it up again (dcc_get_is_valid) after
// any of them and stops quietly when it is gone.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"
#include "net/dccdlg.h"
#include "net/services.h"

constexpr UINT DCC_GET_MSG_CONNECT = 0x800F, DCC_GET_MSG_ACCEPT = 0x8010, DCC_GET_MSG_PENDING = 0x8011,
               DCC_GET_MSG_DATA = 0x8012;
constexpr int DCC_GET_EVENT_FILERCVD = 25, DCC_GET_EVENT_GETFAIL = 27;

// The existing-file answer carried from the target choice to the accept step: the position
// to resume from, 0 to overwrite.
extern double dcc_get_resume_proposal;

// The ask box of a refused target (message and title ids, the name in the message): 1 the
// user goes on (the accept dialog asks again), 0 not.
extern int (*dcc_get_notice_fn)(HWND owner, int message, int title, const char *name);

// The steps, in the order a get runs them.
int dccget_ask_accept(DccGet *get, int *minimised);
int dccget_choose_target(DccGet *get);
int dccget_accept_offer(DccGet *get, int minimised);
void dccget_truncate_resume(DccGet *get);
double dcc_get_size(DccGet *get);
double dcc_get_session_bytes(DccGet *get);

// Pure rules, also used by the tests.
// 1 when a file of that size can be resumed for an offer of that size (-1 unknown).
int dccget_can_resume(int existing_known, double existing, double offered);
// 1 for "remote.ini" in any case: it is never received.
int dccget_is_remote_ini(const char *file);
// 1 when the path is a loaded alias, popup or remote script file or the main settings file.
int dccget_path_in_use(const char *path);
// A failed get's window of the same nick, address and file, taken over by the get (the old
// record is freed): the window, or null.
HWND dcc_get_reuse_window(DccGet *get);
// The file a resume of the target continues (a path buffer): the partial file an overwrite
// left beside the target when it was cut (1), else the target itself (0).
int dcc_get_resume_file(const char *target, char *out);
// Every passive answer may go at once again (all gets are freed).
void dcc_get_answers_reset();
// The firewall bound a port for a passive offer's sender (ip in network order, 0 the
// firewall's own address): the answer names it.
void dcc_get_proxy_bound(DccGet *get, uint32_t ip, int port);
