// The sub-dialogs of the connection pages: reconnect (201), local ports (202) and TLS files
// (204). Each edits a working copy that the options dialog loads when it opens and commits
// at its OK; Cancel drops the copy, so nothing here touches a live setting until then.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

// Retry on failure n4[14], retry delay n4[16] (seconds), retries n4[15], repeat interval
// n7[19] (seconds), try the next server of the group n2[23].
struct ReconnectCopy {
    int retry;
    int delay;
    int retries;
    int interval;
    int next_server;
};

// The [ports] switches, the range n4[12]..n4[25] and the bind address.
struct LocalPortsCopy {
    int dcc;
    int other;
    int first;
    int last;
    int random;
    int bind;
    char address[BUF_NAME];
};

// [ssl]: what to do with an invalid certificate (0 skip, 1 ask, 2 accept) and the three files.
struct TlsFilesCopy {
    int show;
    char cert[BUF_PATH];
    char key[BUF_PATH];
    char ca[BUF_PATH];
};

void reconnect_copy_load(ReconnectCopy *copy);
// Makes the copy live; the option vectors are written with the others.
void reconnect_copy_commit(const ReconnectCopy *copy);
// What dialog 201's OK keeps of typed values: a delay below 10 becomes 10, no retries or no
// interval become 1.
void reconnect_copy_correct(ReconnectCopy *copy);

void local_ports_copy_load(LocalPortsCopy *copy);
// Makes the copy live; [ports] is written by the caller (net_ports_save).
void local_ports_copy_commit(const LocalPortsCopy *copy);
// What dialog 202's OK keeps: the first port 0 becomes 1, a last port below the first resets
// the pair to 1024 and 5000, the address is its first word and is dropped unless it is a
// dotted address.
void local_ports_copy_correct(LocalPortsCopy *copy);

void tls_files_copy_load(TlsFilesCopy *copy);
// Makes the copy live; [ssl] is written by the caller (ssl_settings_save).
void tls_files_copy_commit(const TlsFilesCopy *copy);
// The invalid-certificate choice the dialog shows and keeps: out of range becomes 1.
int tls_files_show_choice(int show);

// The dialogs, run over the frame or the options dialog: 1 when OK stored into the copy, 0
// when cancelled (the copy is untouched), -1 when the dialog could not be shown.
int reconnect_dialog_run(HWND parent, ReconnectCopy *copy);
int local_ports_dialog_run(HWND parent, LocalPortsCopy *copy);
int tls_files_dialog_run(HWND parent, TlsFilesCopy *copy);

// Their procedures (templates 201, 202, 204); the parameter is the copy.
INT_PTR QUIB_CALLBACK dlg_reconnect_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_local_ports_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_tls_files_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
