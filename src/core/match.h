// Wildcard matching of masks ('*', '?' and the word wildcard '&'), overlap of two masks,
// completion of partial addresses and the twenty ban-style mask types.
#pragma once

struct ServerConnection;

// 1 when the whole text matches the whole mask. '*' any run (also none), '?' one
// character, '&' before a blank or the end one whole word, anything else itself (ASCII
// case folded unless case_sensitive). Callers pass top_level = 1.
int text_match_wild(const char *mask, const char *text, int case_sensitive, int top_level = 1);

// 1 when some text could match both masks ('*' and '?' in either).
int text_match_wild_pair(const char *a, const char *b, int case_sensitive);

// Completes a partial address in place to nick!user@host, missing or empty parts becoming
// '*'. The buffer is a path buffer (BUF_PATH bytes); an empty text stays empty.
void mask_complete_address(char *address);

// Rewrites nick!user@host (in a buffer of at least BUF_NAME bytes) as the mask of type
// 0-19. 0, with the text unchanged, when it is not nick!user@host with a user and a host,
// or the type is out of range. conn (may be null) tells whether its server names hosts the
// IRCX way.
int mask_from_address(char *address, int type, ServerConnection *conn);
