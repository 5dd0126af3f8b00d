// The speech page's portable rules; see speechpage.h.
#include "dialogs/speechpage.h"

#include <algorithm>
#include <cstring>

#include "core/sysutil.h"
#include "core/text.h"

// Works out what the speech dialogs need without touching a window: cleaned lexicon text, lexicon
// lines as list items and back, and the choice of languages. The list builder walks the ids in
// this table and asks a callback for each name; the pick then finds the entry to show in such a
// list. No state is kept between calls, so callers supply the buffers.
const int speech_language_ids[SPEECH_LANGUAGE_IDS] = {1025, 1040, 1069, 1041, 2052, 1042, 1028, 1044, 1050, 1045, 1029,
                                                      2070, 1030, 1046, 1043, 1048, 2057, 1049, 1033, 1051, 1035, 1060,
                                                      1036, 3082, 1031, 1053, 1032, 1054, 1037, 1055, 1038};

namespace {

// Copies text into out with the first `from` character turned into `to`: 0 when it has none.
int speechpage_swap_first(const char *text, char from, char to, char *out, int size)
{
    if (!text || !std::strchr(text, from))
        return 0;
    buf_copy(out, size, text);
    // Searched again in the copy, since a shortened copy may end before the character; the result
    // is still 1 then.
    if (char *at = std::strchr(out, from))
        *at = to;
    return 1;
}

}  // namespace

int speechpage_in_range(int value, int lo, int hi, int fallback) { return value < lo || value > hi ? fallback : value; }

void lexicon_clean_word(char *word)
{
    text_collapse_char(word, ' ');
    word[std::strcspn(word, ",")] = 0;
}

// Cutting first lets the cleaning remove a blank left before the comma: "big , x" becomes "big "
// and then "big".
void lexicon_clean_replacement(char *text)
{
    text[std::strcspn(text, ",")] = 0;
    text_collapse_char(text, ' ');
}

int lexicon_item_of_line(const char *line, char *out, int size) { return speechpage_swap_first(line, ',', '\t', out, size); }

int lexicon_line_of_item(const char *item, char *out, int size) { return speechpage_swap_first(item, '\t', ',', out, size); }

int speech_language_list(int (*name_of)(int id, char *out, int size), int system_default, SpeechLanguage *out,
                         int most)
{
    char system_name[306] = "";
    if (!name_of(system_default, system_name, (int)sizeof system_name))
        system_name[0] = 0;
    int count = 0;
    for (int id : speech_language_ids) {
        char name[306];
        if (!name_of(id, name, (int)sizeof name))
            continue;
        // Another id with the system default's name is dropped here, so it cannot take the
        // default's entry in the merge below.
        if (id != system_default && system_name[0] && text_equal_nocase(name, system_name))
            continue;
        int at = -1;
        for (int i = 0; i < count && at < 0; i++)
            if (text_equal_nocase(out[i].name, name))
                at = i;
        if (at < 0) {
            // A full list still reads on, because a later id may replace an entry whose name it
            // shares.
            if (count == most)
                continue;
            at = count++;
        }
        out[at].id = id;
        buf_copy(out[at].name, name);
    }
    std::stable_sort(out, out + count, [](const SpeechLanguage &a, const SpeechLanguage &b) {
        return text_compare_nocase(a.name, b.name) < 0;
    });
    return count;
}

int speech_language_pick(const SpeechLanguage *list, int count, int *lang)
{
    if (count <= 0)
        return -1;
    // The whole list is searched for the id itself first, so an English entry sorted earlier
    // cannot win.
    for (int i = 0; i < count; i++)
        if (list[i].id == *lang)
            return i;
    for (int i = 0; i < count; i++)
        if (list[i].id == 1033 || list[i].id == 2057) {
            *lang = list[i].id;
            return i;
        }
    return 0;
}
