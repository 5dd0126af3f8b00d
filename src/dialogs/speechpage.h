// The speech page of the options dialog and its speech, events and lexicon dialogs: what
// they compute apart from the controls.
#pragma once

#include "core/wintypes.h"

struct TextLine;

// A value read from one of the dialogs' lists: outside lo..hi it becomes fallback.
int speechpage_in_range(int value, int lo, int hi, int fallback);

// A word typed into the lexicon dialog: blanks trimmed, inner runs of blanks made one, then
// cut at its first comma. The replacement is cut first and cleaned after.
void lexicon_clean_word(char *word);
void lexicon_clean_replacement(char *text);
// A lexicon line "word,replacement" as a list item "word<TAB>replacement" and back; 0 when
// the line has no comma (the item no tab).
int lexicon_item_of_line(const char *line, char *out, int size);
int lexicon_line_of_item(const char *item, char *out, int size);

// The languages the speech dialog offers.
struct SpeechLanguage {
    int id;
    char name[306];
};
constexpr int SPEECH_LANGUAGE_IDS = 31;
extern const int speech_language_ids[SPEECH_LANGUAGE_IDS];
// The names of the ids that name_of gives (1 when the system has a name), without those
// that read like the system default's language unless they are it; one entry per name
// (case-insensitively, the later id kept), sorted by name. Returns the count (at most most).
int speech_language_list(int (*name_of)(int id, char *out, int size), int system_default, SpeechLanguage *out,
                         int most);
// The item of the list that shows lang: its own, else the first US or UK English one, else 0
// (*lang becomes its id). -1 for an empty list.
int speech_language_pick(const SpeechLanguage *list, int count, int *lang);
