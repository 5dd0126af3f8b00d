// Tab completion: the word at the caret, the saved pattern, candidate matching, and each
// connection's two lists of recent private-message partners. The edit box side lives in
// tabcomp_win.cpp.
#pragma once

#include <string>
#include <vector>

#include "core/wintypes.h"

struct ServerConnection;
struct TextLine;

// Recent-target lists hold at most this many nicks; a pattern at most this many characters.
constexpr int TABCOMP_TARGETS_MAX = 20;
constexpr int TABCOMP_PATTERN_MAX = 246;

// Recent targets (list 1 or 2). Nicks with ".", the own nick and the server are ignored; an
// equal nick moves to the newest place keeping its cycle mark. 1 when added.
int tabcomp_add_target(const char *nick, int list, ServerConnection *conn);
// A nick change: the node keeps its mark (dropped when no memory is left for the new text).
void tabcomp_rename_target(const char *old_nick, const char *new_nick, ServerConnection *conn);
// Removes the nick from both lists, handing a removed node's mark to the node after it.
// 1 when it was in either list.
int tabcomp_remove_target(const char *nick, ServerConnection *conn);
// Forgets the pattern, the /msg flag, the cycle positions and list 1's marks.
void tabcomp_reset(ServerConnection *conn);
// One /msg cycling step over list 1: the nick proposed next (older each time, the newest
// first), or an empty nick when the cycle ends. 0 for an empty list.
int tabcomp_cycle_step(TextLine *list, char *nick, int size);

// "/msg " followed by nothing but blanks, or one word (not $ or %) and blanks.
int tabcomp_is_bare_msg(const char *text);
// 1 when Tab completes rather than moves the focus: "/msg " at the start, or no blank
// before the caret (the first character at the start of the text); 0 for an empty text.
int tabcomp_text_wants_tab(const char *text, int caret);
// The nick of a "/msg nick ..." text (blanks before it allowed): 1 when there is one.
int tabcomp_msg_nick(const char *text, char *nick, int size);

// The word to complete: [*start, *end) of text. 0 when there is none at the caret.
int tabcomp_word_span(const char *text, int caret, int *start, int *end);
// Takes a leading PREFIX symbol off the word (not "$" or "%"): the symbol, or 0.
// *lone is set when the word was only the symbol.
char tabcomp_take_symbol(std::string &word, const char *prefixes, int *lone);
// 1 when a repeated Tab keeps the saved pattern for this word.
int tabcomp_keeps_pattern(const char *saved, const char *word);
// The nick in a list row when it matches the pattern (and shows the symbol when one is
// given), else empty.
std::string tabcomp_row_match(const char *row, const char *pattern, char symbol, const char *prefixes);
// Two passes over the rows (after *index, then from the top): the matching nick, *index
// moved to its row; empty when none.
std::string tabcomp_search_rows(const std::vector<std::string> &rows, int *index, const char *pattern,
                                char symbol, const char *prefixes);
// Channel candidates: sorted without regard to case, duplicates once, current first.
std::vector<std::string> tabcomp_channel_candidates(std::vector<std::string> names, const char *current);
// From *index, wrapping once: the first candidate beginning with the pattern; *index then
// follows it. Empty when none (the index stays).
std::string tabcomp_search_channels(const std::vector<std::string> &names, int *index, const char *pattern);
// before + completion + after, each part only while the total stays within 4150.
std::string tabcomp_build_text(const std::string &before, const std::string &completion, const std::string &after);
