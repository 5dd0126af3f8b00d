// DCC chat sessions beyond what the rest of the program calls through net/services.h: the
// pieces the frame, the proxy, the offer handling and the tests reach, the accept dialog and
// the recent DCC nicks.
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "core/wintypes.h"
#include "net/services.h"

// Frame messages of the chat sockets (wParam the socket) and of the pending pass.
constexpr UINT DCC_CHAT_MSG_CONNECT = 0x801C, DCC_CHAT_MSG_ACCEPT = 0x801D, DCC_CHAT_MSG_PENDING = 0x801E,
               DCC_CHAT_MSG_DATA = 0x801F;
constexpr int DCC_CHAT_EVENT_CHAT = 10, DCC_CHAT_EVENT_OPEN = 45, DCC_CHAT_EVENT_SERV = 54;

// The session whose accept dialog is open, else null.
extern DccChatSession *dcc_chat_asking;

// Dialog 150 over the asked session: 1 accept (minimised set when the window opens
// minimised), 2 reject and ignore, 0 cancel or time-out. Tests put their own in the pointer.
int dcc_chat_accept_dialog(HWND owner, DccChatSession *chat, int *minimised);
extern int (*dcc_chat_accept_dialog_fn)(HWND owner, DccChatSession *chat, int *minimised);
// The nick dialog: 1 with the nick entered (a name buffer), else 0.
int dcc_nick_dialog(HWND owner, char *nick);
extern int (*dcc_nick_dialog_fn)(HWND owner, char *nick);

DccChatSession *dcc_chat_find_by_token(int token);
// Fires a remote event for the session's window with the session as the DCC record: 0 when
// the scripts halted it.
int dcc_chat_fire_event(DccChatSession *chat, const char *name, int number, int phase, int *halted);
// Sends the offer lines: flags 1 the notice, 2 the plain offer, 4 our passive offer, 8 the
// answer to the peer's passive offer. address is in host order.
void dcc_chat_offer(DccChatSession *chat, const char *address_text, uint32_t address, int flags);
int dcc_chat_listen(DccChatSession *chat, int flags);
// "nick address[:port]" or "address[:port]": a session that asks the peer's DCC server.
int dcc_chat_to_address(const char *text, int kind, ServerConnection *conn);
// Opens the window of an accepted offer and connects.
int dcc_chat_start_via_server(DccChatSession *chat, int minimised);
int dcc_chat_accept_server_request(DccChatSession *chat, int minimised);
int dcc_chat_parse_server_reply(DccChatSession *chat);
void dcc_chat_on_line(DccChatSession *chat);
// Sends one whole line (the caller ends it with a line feed): 1 sent or queued.
int dcc_chat_send_line(DccChatSession *chat, const char *text);
int dcc_chat_reuse_window(DccChatSession *chat, int mode);
void dcc_chat_ask_accept(DccChatSession *chat);
// The nick cleaner of DCC-server lines, in place: 1 when a nick is left.
int dcc_server_clean_nick(char *text);
// The file name of a DCC-server request, in place: folders and drive dropped, made safe as a
// file name. 0 when nothing is left.
int dcc_server_clean_file(char *name, ServerConnection *conn);

// The recent DCC nicks ([dccnicks] n0-n20), newest first.
constexpr int DCC_NICKS_MAX_INDEX = 20;
extern TextLine *dcc_nicks;
// Puts the nick at the front; an equal one (ignoring case) elsewhere goes, and only 21 stay.
void dcc_nick_history_put_front(const char *nick);
