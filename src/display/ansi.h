// ANSI terminal escape sequences in received text, turned into the program's control codes.
#pragma once

#include <cstddef>

// Rewrites the text in place: colour and style sequences become codes 3, 15, 22 and 31,
// every other sequence is dropped. A text without ESC is left as it is. The result holds
// at most 4150 characters and never more than size - 1 (size <= 10: a line buffer is
// assumed). Returns the new length.
int text_ansi_to_irc(char *text, int size);
// The always-bounded form behind the array overload: any size counts as known.
int text_ansi_to_irc_known(char *text, int size);

template <size_t N> inline int text_ansi_to_irc(char (&text)[N]) { return text_ansi_to_irc_known(text, (int)N); }
