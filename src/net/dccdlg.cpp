// What the DCC prompts share with their callers.
#include "net/dccdlg.h"

DccGet *dcc_get_asking = nullptr;
int (*dcc_get_accept_dialog_fn)(HWND owner, DccGet *get, int *minimised) = dcc_get_accept_dialog;
int (*dcc_get_exists_dialog_fn)(HWND owner, DccGet *get, char *target, double *resume) = dcc_get_exists_dialog;
int (*dcc_get_warning_dialog_fn)(HWND owner) = dcc_get_warning_dialog;
