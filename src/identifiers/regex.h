// Regular expressions for scripts: the pattern form and its flag letters, the 50 named match
// sets read by $regml, matching with captures and substitution.
#pragma once

#include "identifiers/handler.h"

struct EvalContext;

// Option bits of the flag letters, mapped onto the library's options at compile time.
enum {
    REGEX_CASELESS = 0x1,        // i
    REGEX_MULTILINE = 0x2,       // m
    REGEX_DOTALL = 0x4,          // s
    REGEX_EXTENDED = 0x8,        // x
    REGEX_ANCHORED = 0x10,       // A
    REGEX_DOLLAR_ENDONLY = 0x20, // E
    REGEX_EXTRA = 0x40,          // X: an unknown escape is an error instead of a literal
    REGEX_UNGREEDY = 0x200,      // U
};

// Results of a match that ran into a limit (and the regex error of a substitution).
enum { REGEX_LIMIT_MATCH = -8, REGEX_LIMIT_DEPTH = -21, REGEX_STOPPED = -2 };

// Every match runs within these: outside text meets the patterns.
constexpr unsigned long REGEX_MATCH_LIMIT = 1000000;
constexpr unsigned long REGEX_DEPTH_LIMIT = 10000;
// A match keeps room for this many capture pairs (the whole match included).
constexpr int REGEX_PAIRS = 33;
constexpr int REGEX_SET_COUNT = 50;

// Reads flag letters: 1 at the end, 2 at ':' or '{' (*end there), 0 at an unknown letter.
int regex_parse_flags(const char *flags, int *global, int *options, int *strip, const char **end = nullptr);
// The flags part of "/re/flags" or "m<d>re<d>flags" (the expression ends at the last
// delimiter), or null when the text has neither form, the expression is empty or a flag
// letter is unknown.
const char *regex_parse_pattern(const char *pattern);
// Where a pattern form that starts text ends, when the flags after it reach ':' or '{':
// the pointer to that ':' or '{'; null when text starts no such form. For event fields.
const char *regex_form_end(const char *text);

// Raised when a built result would pass 4,150 characters.
extern int regex_error_flag;

// Matches the pattern against subject (4,200 bytes) and stores the captures in the named set
// (null: "default"). Without a replacement: the number of matches. With one: the number of
// substitutions, the result written over subject; evaluate set: the replacement is script
// text evaluated per match in ctx ($regsubex). A limit or library error: its negative code;
// REGEX_STOPPED when the regex error flag or a script error ended it (subject cleared).
int regex_match_store(char *subject, const char *pattern, const char *replacement, const char *set_name,
                      int evaluate, EvalContext *ctx);
// 1 when the pattern (either form, or a bare expression) matches; a limit is no match.
int regex_match_simple(const char *pattern, const char *subject);
// Empties every match set.
void regex_clear_sets(int free_nodes);
// The named set's capture count (-1 for no such set), or its n-th capture (1-based) and its
// start offset; null when there is none.
int regex_set_count(const char *set_name);
const char *regex_set_capture(const char *set_name, int n, int *offset);

int idf_regex(IdfCall *call);
int idf_regml(IdfCall *call);
int idf_regsub(IdfCall *call);
int idf_regsubex(IdfCall *call);
