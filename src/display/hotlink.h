// Words in window text as hotlinks, and the text a selection copies: the portable rules.
#pragma once

struct TextLine;

// The word around byte index at of a line (the run of non-blanks holding it), with its
// control codes removed, into out (a line buffer of size bytes); *word_start gets the byte
// where the word begins, *word_number its number in the line counting blank-separated
// words from 1. 0 when the character at `at` is a blank, a tab or past the end.
int hotlink_word_at(const char *line, int at, char *out, int size, int *word_start, int *word_number);

// The channel a word names: after leading prefix symbols it begins with a channel type
// character; it is cut at ','; a closing bracket or quote at its end goes once for each of
// its kind left open in `before` (the line before the word), then one final ',', '.', ':'
// or ';'. 1 with at least 2 characters in out (a name buffer), else 0.
int hotlink_channel(const char *word, const char *before, const char *prefix_symbols, const char *chantypes,
                    char *out, int size);

// The URL a word holds, with surrounding brackets, quotes and a final ',' or '.' taken off:
// 1 a URL (in out, a line buffer), 0 not one (the word may still be a nick), -1 no hotlink
// at all (a host prefix without a further dot, an address without Shift).
int hotlink_url(const char *word, const char *before, int shift, char *out, int size);

// The lower-cased nick forms to look up for a word, at most four, each a name buffer:
// their number.
constexpr int HOTLINK_NICK_FORMS = 4;
int hotlink_nick_candidates(const char *word, const char *prefix_symbols, char (*out)[306]);

// The codes that rebuild the attributes in effect at the start of a selection: prefix is
// the logical line's text before it, selected the selected text. Bold, underline, reverse
// and the colour (foreground only, or with background as the line's first colour code
// since its start or last plain code carried) go into out; *seen is set when any code was
// met. line_colour and background are the defaults of the colour codes.
void textsel_rebuild_codes(const char *prefix, const char *selected, int line_colour, int background, char *out,
                           int size, int *seen);

// One shown piece of a selection's text.
struct TextselPiece {
    const char *text;
    int line_id;
    int indent;      // continuation indent
    int continuation;  // a later piece of its logical line: up to indent leading blanks go
    int marker;      // the marker line: contributes nothing
    int from, to;    // bytes from .. to (inclusive, -1 the end) of the piece are selected
};
// Joins the selected parts: a piece that starts a new logical line (every piece with
// each_line) is preceded by CR LF. Returns the text's length; out (size bytes) holds as much
// as fits.
int textsel_join(const TextselPiece *pieces, int count, int each_line, char *out, int size);

// The first and last byte of the character that holds byte `at` of a piece's text, as the
// painter lays characters out: in UTF-8 text (utf8) a whole sequence with the combining
// marks after it, with a double-byte code page (codepage, 0 none) a lead byte with its
// trail byte, else the byte alone. An index past the end gives the last character.
void textsel_char_bounds(const char *text, int at, int utf8, int codepage, int *first, int *last);
// The characters of a copied text for the rule that a single one is not copied: a UTF-8
// sequence or a double-byte pair counts as one, a combining mark as none.
int textsel_char_count(const char *text, int utf8, int codepage);
