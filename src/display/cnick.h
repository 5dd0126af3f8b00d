// Coloured nicks: the rules that give nicks their colours, their [cnicks] storage, the
// matching, the recolouring of nick-list items, $cnick and /cnick.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct Window;
struct ServerConnection;
struct IdfCall;

struct CnickRule {
    char mask[BUF_NAME];      // empty: any nick
    char first;               // the mask's first character lower-cased, 0 when empty
    char modes[BUF_NAME];
    char levels[BUF_NAME];
    int colour;               // 0-15, 99 none
    int method;               // 0 both, 1 messages, 2 nick lists
    int any_mode;
    int no_mode;
    int list_flags;           // 1 ignore, 2 auto-op, 4 auto-voice, 8 protect, 16 notify
    int idle_minutes;
    CnickRule *next;
};

enum { CNICK_LIST_IGNORE = 1, CNICK_LIST_AOP = 2, CNICK_LIST_AVOICE = 4, CNICK_LIST_PROTECT = 8,
       CNICK_LIST_NOTIFY = 16 };
enum { CNICK_FOR_ANY = -1, CNICK_FOR_MESSAGE = 1, CNICK_FOR_LIST = 2 };

extern CnickRule *cnick_rules;

CnickRule *cnick_new();
void cnick_free(CnickRule *rule);
void cnick_free_all();
int cnick_count();
CnickRule *cnick_at(int position);  // 1-based
int cnick_parse(CnickRule *rule, const char *text);
// The stored line "%s,%d,%s,%s,%d,%d,%d,%d,%d" of a rule.
void cnick_format(const CnickRule *rule, char *out, int size);
void cnick_load_all();
void cnick_save_all();

// Raised each time a rule's mask (beginning with "$" or "%") runs script code.
extern int cnick_script_runs;
// 1 when some rule's mask runs script code.
int cnick_masks_run_script();
// Evaluates the script masks for a connection (in its status window) and keeps their values
// for cnick_match, which never runs script: it is called inside walks over nick lists and
// windows. Called before such walks: at each server line, after sends (posted), at the
// recolouring tick and by $cnick. The code may end the connection: look it up again after.
// Masks evaluated while one runs are skipped.
void cnick_evaluate_masks(ServerConnection *conn);
void cnick_evaluate_masks_all();
// The first matching rule or null; colour gets the rule's colour or -1, index the 1-based
// position or 0. Runs no script: a script mask matches with its last evaluated value.
CnickRule *cnick_match(HWND window, const char *nick, int bits, int idle, int *colour, int *index, int method,
                       ServerConnection *conn);
// The options list's line of a rule; the text form takes a stored line (1 when it parsed).
void cnick_describe_rule(const CnickRule *rule, char *out, int size);
int cnick_describe(const char *rule, char *out, int size);

// "nick!user@host" from the address list, else from an open query of the nick; empty when
// none is known.
void nick_get_address(const char *nick, char *out, ServerConnection *conn);

void nicklist_mark_all();
void nicklist_idle_tick(ServerConnection *conn);
void nicklist_recolour_marked();
void nicklist_recolour_nick(const char *nick);
void nicklist_touch_nick(Window *window, const char *nick);
// The nick's idle time in one window back to 0 without recolouring: 1 when it is listed there.
// Callers touching many windows recolour the nick once afterwards.
int nicklist_reset_idle(Window *window, const char *nick);
void cnick_refresh(const char *mask);

int idf_cnick(IdfCall *call);
// /cnick (window, words with the command at 0, scratch, scratch, show flag, connection).
int cmd_cnick(HWND window, char **words, char *scratch1, char *scratch2, int show, ServerConnection *conn);

// The lookups matching makes that belong to other lists; tests install their own.
struct CnickSeam {
    TextLine *(*levels)(const char *nick, const char *address);
    uint64_t (*ticks_ms)();
};
void cnick_set_seam(const CnickSeam *seam);
