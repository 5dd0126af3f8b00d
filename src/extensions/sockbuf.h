// The receive buffer of a script socket and the taking of lines and bytes out of it.
#pragma once

constexpr int SOCK_RECV_MAX = 4096;  // bytes a socket holds unread
constexpr int SOCK_TEXT_MAX = 4150;  // bytes one %var read takes at most

// Appends at most the room left below SOCK_RECV_MAX; the buffer stays NUL-terminated (it
// has SOCK_RECV_MAX + 1 bytes). The bytes appended.
int sockbuf_append(char *buffer, int *length, const char *data, int count);
// Takes a line for a %var: up to and including the first LF (it, and a CR before it,
// become NUL in out); without a LF a full buffer whole, else with force the bytes up to and
// including the first NUL (or all of them). out receives the bytes (at most SOCK_TEXT_MAX
// and a NUL). The bytes taken, 0 when nothing was.
int sockbuf_take_text(char *buffer, int *length, int force, char *out);
// Takes bytes for a binary variable: with line mode up to and including the first LF (it,
// and a CR before it, become zero bytes; n is ignored), without a LF nothing unless force;
// otherwise n bytes (1..4096, at most what is buffered). The bytes taken into out.
int sockbuf_take_bytes(char *buffer, int *length, int n, int line_mode, int force, char *out);
// 1 when the buffer holds a LF.
int sockbuf_has_line(const char *buffer, int length);
