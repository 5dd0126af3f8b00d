// The Control page's entry texts: built from the entry dialog and drawn in the page's list.
#include "dialogs/abook_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/match.h"
#include "irc/helpers.h"

namespace {

const char *const abook_control_types[8] = {"private", "channel", "notice", "ctcp", "dcc", "invite", "codes", "exclude"};
const char abook_control_letters[] = "pcntdikx";

// The first word of text (blanks skipped) with every comma removed.
std::string abook_control_word(const char *text)
{
    while (*text == ' ')
        text++;
    std::string word;
    for (; *text && *text != ' '; text++)
        if (*text != ',')
            word += *text;
    return word;
}

// Blanks collapsed and made commas, runs of commas made one, none at either end.
std::string abook_control_list(const char *text)
{
    std::string out;
    for (; *text; text++) {
        const char c = *text == ' ' ? ',' : *text;
        if (c == ',' && (out.empty() || out.back() == ','))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ',')
        out.pop_back();
    return out;
}

}  // namespace

int abook_control_entry_text(int type, const AbookControlForm *form, char *out, int size, int *timed_count)
{
    out[0] = 0;
    *timed_count = 0;
    std::string mask = abook_control_word(form->mask);
    if (mask.empty())
        return 0;
    if (type != ABOOK_CONTROL_PROTECT || mask.find_first_of("!@") != std::string::npos) {
        char full[BUF_PATH];
        buf_copy(full, mask.c_str());
        mask_complete_address(full);
        mask = full;
    }
    std::string text = mask;
    if (type == ABOOK_CONTROL_IGNORE) {
        if (form->timed) {
            const int count = std::atoi(form->timed_count);
            *timed_count = count > 0 ? count : 0;
        }
        for (int i = 0; i < 8; i++)
            if (form->types[i])
                text += std::string(",") + abook_control_types[i];
    } else {
        std::string channels = abook_control_list(form->channels);
        if (!channels.empty())
            text += "," + channels;
    }
    std::string network = abook_control_word(form->network);
    if (!network.empty())
        text += ",\"" + network + "\"";
    while (!text.empty() && text.back() == ',')
        text.pop_back();
    buf_copy(out, size, text.c_str());
    return 1;
}

void abook_control_line_text(int type, const char *entry, int timed_count, char *out, int size)
{
    char copy[BUF_LINE];
    buf_copy(copy, entry ? entry : "");
    std::string network = ulist_split_network(copy);
    char *comma = std::strchr(copy, ',');
    std::string words = comma ? comma + 1 : "";
    if (comma)
        *comma = 0;
    std::string text = copy;
    if (type == ABOOK_CONTROL_IGNORE) {
        std::string letters;
        for (int i = 0; i < 8; i++) {
            // Each of the entry's words, compared whole and without case.
            for (size_t at = 0; at <= words.size();) {
                size_t end = words.find(',', at);
                if (end == std::string::npos)
                    end = words.size();
                std::string word = words.substr(at, end - at);
                if (text_equal_nocase(word.c_str(), abook_control_types[i])) {
                    letters += abook_control_letters[i];
                    break;
                }
                at = end + 1;
            }
        }
        text += " (" + (letters.empty() ? std::string("all") : letters) + ")";
        if (timed_count)
            text += " [" + std::to_string(timed_count) + "]";
    } else if (!words.empty()) {
        char collapsed[BUF_LINE];
        buf_copy(collapsed, words.c_str());
        text_collapse_char(collapsed, ' ');
        text += std::string(" (") + collapsed + ")";
    }
    if (!network.empty())
        text += " - " + network;
    buf_copy(out, size, text.c_str());
}
