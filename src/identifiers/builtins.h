// Built-in identifier handlers of the token, text, calculation, base and number families,
// and the helpers they share.
#pragma once

#include <string>
#include <vector>

#include "identifiers/handler.h"

// The opening of handlers whose argument count is checked after the split: answers 1 when
// the arguments are evaluated and the handler computes now; otherwise *answer is what the
// handler returns (arguments first, or an error). A count outside lo..hi is error 6.
int idf_args_ready(IdfCall *call, int expected, int lo, int hi, int *answer);
// The opening of a lookup by its first argument (one argument, or one or two when most is
// 2): 1 with the first argument's text in *arg when the handler computes now; otherwise
// *answer is what the handler returns (arguments first, an error, or the empty value for an
// empty first argument).
int idf_lookup_ready(IdfCall *call, int most, const char **arg, int *answer);
// 1 when the identifier's name as written contains part (without regard to case).
int idf_name_has(IdfCall *call, const char *part);
// A decimal integer: optional blanks and sign, then leading digits; saturates.
long long idf_read_int(const char *text, const char **end = nullptr);
// Stores a text of any length as the value: error 9 when it passes 4,150 characters.
int idf_store_long(IdfCall *call, const char *text, size_t length);

// Picking entry N of a list. lists_n: N read from an argument, at most 9998. lists_nth: entry
// N (from 1), null past the end or for N below 1. lists_pick: 1 with entry N in *entry (null
// past the end); 0 with the list's count as the answer when N is 0 or less.
struct TextLine;
long long lists_n(const char *text);
TextLine *lists_nth(TextLine *head, long long n);
int lists_pick(IdfCall *call, TextLine *list, long long n, TextLine **entry, int *answer);

// Tokens.
int idf_addtok(IdfCall *call);
int idf_deltok(IdfCall *call);
int idf_findtok(IdfCall *call);
int idf_gettok(IdfCall *call);
int idf_instok(IdfCall *call);
int idf_matchtok(IdfCall *call);
int idf_numtok(IdfCall *call);
int idf_puttok(IdfCall *call);
int idf_remtok(IdfCall *call);
int idf_reptok(IdfCall *call);
int idf_sorttok(IdfCall *call);

// Texts.
int idf_len(IdfCall *call);
int idf_left(IdfCall *call);
int idf_right(IdfCall *call);
int idf_mid(IdfCall *call);
int idf_pos(IdfCall *call);
int idf_count(IdfCall *call);
int idf_replace(IdfCall *call);
int idf_remove(IdfCall *call);
int idf_str(IdfCall *call);
int idf_strip(IdfCall *call);
int idf_upper(IdfCall *call);
int idf_lower(IdfCall *call);
int idf_islower(IdfCall *call);
int idf_asc(IdfCall *call);
int idf_chr(IdfCall *call);
int idf_qt(IdfCall *call);
int idf_plus(IdfCall *call);
int idf_notags(IdfCall *call);
int idf_ansi2quib(IdfCall *call);
int idf_ord(IdfCall *call);
int idf_rand(IdfCall *call);
int idf_wrap(IdfCall *call);

// Calculation and bases.
int idf_calc(IdfCall *call);
int idf_base(IdfCall *call);
// Converts number (upper-cased in place) from inbase to outbase into out (a line buffer):
// 1, or 0 on a base outside 2..36, no digits, or a character that is no digit of inbase.
int text_convert_base(char *number, int inbase, char *out, int outbase);
// Parses and computes a joined expression: 1 and *result, or 0 on any failure.
int calc_parse(const char *expression, double *result, TextLine *locals);
// The pieces $calc cuts its expression into, in order: names (%variables, $identifiers) are
// evaluated like any words, the rest stand as they are.
struct CalcPiece {
    std::string text;
    int name;
};
void calc_pieces(const char *expression, std::vector<CalcPiece> &out);
// The value of the evaluated pieces joined with blanks, as $calc gives it, into out (a line
// buffer); any failure reads "0".
void calc_answer(const char *joined, TextLine *locals, char *out);
// An expression whose pieces were joined once, lexed: each token's kind and text, or the piece
// whose value stands in it. It holds for every later join of the same pieces in which each of
// those values is a plain number (calc_is_plain_number).
struct CalcToken {
    int kind;
    std::string text;
    int piece;          // -1: the text
    double number = 0;  // a number token's value, read once from its text
};
// Lexes the joined texts of the pieces (texts[i] the value or text of piece i, value_piece[i]
// whether it is a value): 1 with the tokens when each piece is one token of its own text.
int calc_lex_pieces(const std::vector<std::string> &texts, const std::vector<char> &value_piece,
                    std::vector<CalcToken> &out);
// A value that is one number token wherever it stands between blanks.
int calc_is_plain_number(const char *value);
// calc_answer of the pieces joined again with these values (values[i] for piece i), or with
// values already read as numbers (numbers[i], when not null: what num_value gives the text).
void calc_answer_tokens(const std::vector<CalcToken> &tokens, const char *const *values, const double *numbers,
                        TextLine *locals, char *out);

// An expression of lexed tokens as steps on a stack of values, made once: numbers in the order
// the parser meets them, and the operators it applies, each result checked as it checks them.
enum {
    CALC_STEP_ZERO, CALC_STEP_NUMBER, CALC_STEP_PIECE, CALC_STEP_NEG, CALC_STEP_POW, CALC_STEP_POW_NEG,
    CALC_STEP_MUL, CALC_STEP_DIV, CALC_STEP_MOD, CALC_STEP_ADD, CALC_STEP_SUB
};
constexpr int CALC_STACK_MAX = 16;
struct CalcStep {
    int op;
    int piece;      // CALC_STEP_PIECE: whose value
    double number;  // CALC_STEP_NUMBER: the value
};
// 1 with the steps; 0 when the parser fails on the tokens whatever the values (or the stack
// would grow too deep): calc_answer_tokens then answers.
int calc_compile_tokens(const std::vector<CalcToken> &tokens, std::vector<CalcStep> &out);
// calc_answer_tokens of the same tokens, with the values of the pieces as numbers.
void calc_answer_steps(const std::vector<CalcStep> &steps, const double *numbers, char *out);

// Numbers, bits, hashes and maths.
int idf_math(IdfCall *call);
int idf_round(IdfCall *call);
int idf_and(IdfCall *call);
int idf_bytes(IdfCall *call);
int idf_crc(IdfCall *call);
int idf_hash(IdfCall *call);
int idf_longip(IdfCall *call);
int idf_rgb(IdfCall *call);

// Case mapping of the system's ANSI code page, in place.
void text_case_ansi(char *text, int upper);

// $lock(word|N|#channel): the options lock's switches and allowed channels (dialogs/lock.cpp).
int idf_lock(IdfCall *call);

// Point-in-shape tests.
int idf_inrect(IdfCall *call);
int idf_inellipse(IdfCall *call);
int idf_inroundrect(IdfCall *call);
int idf_inpoly(IdfCall *call);
int idf_onpoly(IdfCall *call);

// Channels, nicks, addresses, the users list and the running MODE event.
int idf_chan_bare(IdfCall *call);
int idf_chan(IdfCall *call);
int idf_nick(IdfCall *call);
int idf_comchan(IdfCall *call);
int idf_snicks(IdfCall *call);
int idf_snick(IdfCall *call);
int idf_address_bare(IdfCall *call);
int idf_address(IdfCall *call);
int idf_mask(IdfCall *call);
int idf_level(IdfCall *call);
int idf_ulist(IdfCall *call);
int idf_mode(IdfCall *call);

// Script state: alias files, aliases and remote-script groups.
int idf_alias(IdfCall *call);
int idf_isalias(IdfCall *call);
int idf_group(IdfCall *call);
// $sound, $mp3, $insound (selector 0), $wavedir, $mididir, $mp3dir (1-3), $inwave, $inmidi,
// $insong and $inmp3 (4-6).
int idf_sound(IdfCall *call);
int idf_dde(IdfCall *call);
// Script DLL calls (extensions/dll.cpp).
int idf_com(IdfCall *call);
int idf_comcall(IdfCall *call);
int idf_comval(IdfCall *call);
int idf_dll(IdfCall *call);
int idf_dllcall(IdfCall *call);
int idf_isdde(IdfCall *call);

// Lists: servers, notify, control lists, DCC transfers and chats, lookups, trusted senders,
// DCC file types and caught URLs.
int idf_server(IdfCall *call);
int idf_notify(IdfCall *call);
// $aop and $auto (selector 0), $avoice (1), $protect (2), $ignore (3).
int idf_control_list(IdfCall *call);
int idf_get(IdfCall *call);
int idf_send(IdfCall *call);
// $chat (selector 0), $fserv and $fserve (1).
int idf_chat(IdfCall *call);
int idf_dns(IdfCall *call);
int idf_trust(IdfCall *call);
int idf_dccignore(IdfCall *call);
int idf_url(IdfCall *call);
// $url without arguments: the page the web browser shows.
int idf_url_bare(IdfCall *call);
int idf_abook(IdfCall *call);
int idf_highlight(IdfCall *call);
int idf_snotify(IdfCall *call);

// Windows and lines.
struct Window;
// The window a line identifier names: by name in the connection, or (chats set) "=nick"
// for the window of a DCC chat with that nick.
Window *idf_window_argument(IdfCall *call, const char *name, int chats);
int idf_line(IdfCall *call);
int idf_fline(IdfCall *call);
int idf_sline(IdfCall *call);
int idf_query(IdfCall *call);
int idf_cb_bare(IdfCall *call);
int idf_cb(IdfCall *call);
int idf_color(IdfCall *call);
// $active, $activecid, $activewid (selectors 0-2); $leftwin and its twins (3-5); $lactive
// and its twins (6-8).
int idf_active(IdfCall *call);
int idf_window(IdfCall *call);
int idf_editbox(IdfCall *call);
// The recorded clicks of a window.
int idf_click(IdfCall *call);
// $mouse.<property>; $width (selector 0) and $height (1); $pic; $getdot.
int idf_mouse(IdfCall *call);
int idf_width(IdfCall *call);
int idf_pic(IdfCall *call);
int idf_getdot(IdfCall *call);
// $vcmd(N) (selector 0), $vcmdver (1) and $vcmdstat (2).
int idf_vcmd(IdfCall *call);

// $md5(data[, N]) and $sha1(data[, N]): N 0 or absent the text itself, 1 a binary
// variable, 2 a file.
int idf_md5(IdfCall *call);
int idf_sha1(IdfCall *call);
// $encode (selector 0) and $decode (selector 1): (text or &binvar[, options[, N]]), options
// 'b' binary variable, 'm' Base64 instead of uuencode.
int idf_encode(IdfCall *call);
// $isutf(text), $utfencode(text[, charset]) and $utfdecode(text[, charset]).
int idf_isutf(IdfCall *call);
int idf_utfencode(IdfCall *call);
int idf_utfdecode(IdfCall *call);
