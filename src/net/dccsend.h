// DCC sends beyond what the rest of the program calls through net/services.h: the steps the
// frame, the proxy, the lookups, the transfer window and the tests reach.
#pragma once

#include "core/wintypes.h"
#include "net/services.h"

// Frame messages of a send's sockets (wParam the socket).
constexpr UINT DCC_SEND_MSG_CONNECT = 0x8014, DCC_SEND_MSG_ACCEPT = 0x8015, DCC_SEND_MSG_DATA = 0x8016;
constexpr int DCC_SEND_EVENT_SENT = 26, DCC_SEND_EVENT_FAIL = 53;

double dcc_send_size(DccSend *send);
double dcc_send_session_bytes(DccSend *send);
int dcc_send_limited_packet(DccSend *send);
int dcc_send_fire_event(DccSend *send, const char *name, int number, int phase, int *halted);
void dcc_send_offer_start(DccSend *send);
// Sends the offer lines: flags 1 the notice (with address_text), 2 the plain offer with the
// address (host order), 4 the offer with the token, its address from address_text.
void dccsend_offer(DccSend *send, const char *address_text, uint32_t address, int flags);
// The resend button: the send starts again from its window.
void dccsend_restart(DccSend *send);
// The accepted receiver's address, with a warning when the nick's known host differs.
void dcc_send_show_peer(DccSend *send);
// Reads the acknowledgements waiting in the socket; closed is set when the receiver closed.
enum { DCC_SEND_ACKS_DRAINED = 0, DCC_SEND_ACKS_COMPLETE = 1, DCC_SEND_ACKS_STOP = 2, DCC_SEND_ACKS_ERROR = 3 };
int dcc_send_read_acks(DccSend *send, int *closed);
// A name lookup of a send: kind 8 the peer's DCC server (owner the window), 9 the firewall.
void dcc_send_on_lookup(int kind, HWND owner, const char *text, const char *result);
