/*
 * Searches linked text pieces and plain strings without regard to case, orders search histories
 * and runs the replace loop. It uses no windows and keeps no state between calls: the replace
 * question reaches the user through the ask callback.
 */
#include "display/findtext.h"

#include <cstring>

#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"

namespace {

bool piece_holds(const TextLine *node, const char *needle)
{
    // Codes are stripped in a copy, so the stored line keeps its formatting.
    char text[BUF_LINE];
    buf_copy(text, node->text ? node->text : "");
    text_strip_codes(text, 31);
    return text_find_nocase(text, needle) != nullptr;
}

}  // namespace

int find_piece(const TextLine *lines, int from, int direction, const char *needle)
{
    if (!lines || !needle || !*needle)
        return -1;
    int index = 0;
    const TextLine *node = lines;
    if (from < 0)
        from = -1;
    if (direction == 1) {
        for (; node; node = node->next, index++)
            if (index > from && piece_holds(node, needle))
                return index;
        return -1;
    }
    // The list is walked forward only, so the last match before from is the nearest one above.
    // With matches at 2, 5 and 9 and from at 5, up gives 2 and down gives 9.
    int found = -1;
    for (; node && index < from; node = node->next, index++)
        if (piece_holds(node, needle))
            found = index;
    return found;
}

std::vector<std::string> find_history_order(const std::string &current, const std::vector<std::string> &entries,
                                            int max)
{
    std::vector<std::string> out;
    if (!current.empty())
        out.push_back(current);
    for (const std::string &e : entries) {
        if ((int)out.size() >= max)
            break;
        if (e.empty())
            continue;
        bool seen = false;
        for (const std::string &o : out)
            seen = seen || text_equal_nocase(o.c_str(), e.c_str());
        if (!seen)
            out.push_back(e);
    }
    // The current text goes in before max is looked at, so a max of zero or less is enforced here.
    if ((int)out.size() > max)
        out.resize(max > 0 ? max : 0);
    return out;
}

size_t find_in_text(const std::string &text, size_t from, const std::string &needle)
{
    if (needle.empty() || from > text.size())
        return std::string::npos;
    for (size_t i = from; i + needle.size() <= text.size(); i++) {
        size_t k = 0;
        while (k < needle.size() && text_lower_ascii(text[i + k]) == text_lower_ascii(needle[k]))
            k++;
        if (k == needle.size())
            return i;
    }
    return std::string::npos;
}

// The text is changed in place between questions, so an ask that refers to it sees the
// replacements made so far.
int find_replace_all(std::string &text, size_t from, const std::string &needle, const std::string &with,
                     const std::function<int(size_t)> &ask, int *stopped, size_t *caret)
{
    if (stopped)
        *stopped = 0;
    int replaced = 0;
    bool prompting = static_cast<bool>(ask);
    size_t at = from;
    while ((at = find_in_text(text, at, needle)) != std::string::npos) {
        int answer = prompting ? ask(at) : FIND_ANSWER_YES;
        if (answer == FIND_ANSWER_CANCEL) {
            if (stopped)
                *stopped = 1;
            break;
        }
        if (answer == FIND_ANSWER_NO) {
            // One step, not a whole needle, so overlapping matches are still offered: refusing
            // "aa" at 0 in "aaa" asks again at 1.
            at += 1;
            continue;
        }
        if (answer == FIND_ANSWER_ALL)
            prompting = false;
        text.replace(at, needle.size(), with);
        replaced++;
        // On after the replacement: an empty one cannot loop, since the text shrinks.
        at += with.size();
        if (caret)
            *caret = at;
    }
    return replaced;
}
