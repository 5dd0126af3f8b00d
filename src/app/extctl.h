// External control: other programs on the same desktop run commands and evaluate texts
// in this instance through two window messages and a named file mapping, and a second
// instance hands its irc: link over with WM_COPYDATA.
#pragma once

#include <cstddef>

#include "core/text.h"
#include "core/wintypes.h"

struct ServerConnection;

constexpr UINT MSG_EXT_COMMAND = 0x4C8;   // WM_USER+200: run the text as a command line
constexpr UINT MSG_EXT_EVALUATE = 0x4C9;  // WM_USER+201: evaluate the text

// Characters of text exchanged at most (a NUL follows).
constexpr int EXTCTL_TEXT_MAX = 1024;

// The command runner's mode for the WM_USER+200 wParam bits (0 typed, 5 typed with send
// flag 2, 3 plain text, 7 plain text with send flag 2).
int extctl_run_mode(WPARAM wparam);

// The mapping's name: "Quib", or "Quib" and lParam as an unsigned number.
void extctl_mapping_name(LPARAM lparam, char (&out)[BUF_NAME]);

// Reads the text at the start of a region of size bytes into out: at most 1024
// characters, never past the region. Answers the length; *terminated is 1 when a NUL
// ended the text inside the region or the 1024 characters.
int extctl_read(const char *region, size_t size, char (&out)[BUF_PATH], int *terminated);

// Writes text (cut to 1024 characters) and its NUL to the start of the region. A region
// too small for them is left untouched and 0 is answered.
int extctl_write(char *region, size_t size, const char *text);

// One exchange on a mapped region of size bytes: reads the text, runs (WM_USER+200) or
// evaluates (WM_USER+201) it in the window with the connection, writes the reply back.
// 1 success, 0 failure. A region that cannot hold the reply is refused: WM_USER+200 then
// runs nothing, WM_USER+201 writes nothing back.
int extctl_exchange(HWND window, UINT message, WPARAM wparam, char *region, size_t size, ServerConnection *conn);

// The text of a WM_COPYDATA block of size bytes: bounded by the size (a block without a
// NUL is cut at its end) and by 1024 characters. Answers the length.
int extctl_copydata_text(const void *data, size_t size, char (&out)[BUF_PATH]);

// The frame's WM_COPYDATA: wParam 1 with data opens the link; every block is answered 1.
LRESULT extctl_on_copydata(WPARAM wparam, const void *data, size_t size);
