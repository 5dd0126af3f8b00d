// The Control page's entry texts: built from the entry dialog and drawn in the page's list.
#include "dialogs/abook_control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "irc/services.h"
#include "irc/helpers.h"

// Converts control-list entries between dialog fields, comma-separated text and the line shown on
// the page, and moves whole lists to and from a working copy. An entry starts with its mask, goes
// on with type or channel words and may end in a quoted network, so the display and form readers
// split the network off before they cut at commas. Taking a copy joins each ignore entry with its
// timed count in one packed value; applying the copy unpacks it into the separate timed list,
// saves, and frees the copy.
std::string abook_field_word(const char *text)
{
    while (*text == ' ')
        text++;
    std::string word;
    for (; *text && *text != ' '; text++)
        if (*text != ',')
            word += *text;
    return word;
}

namespace {

// Name i, letter i and types[i] of the form belong together: index 2 is "notice" and n, index 6 is
// "codes" and k. Reordering one alone would show or store the wrong types.
const char *const abook_control_types[8] = {"private", "channel", "notice", "ctcp", "dcc", "invite", "codes", "exclude"};
const char abook_control_letters[] = "pcntdikx";

// Blanks collapsed and made commas, runs of commas made one, none at either end.
std::string abook_control_list(const char *text)
{
    std::string out;
    for (; *text; text++) {
        const char c = *text == ' ' ? ',' : *text;
        // A comma goes in only after another character, so " #a , #b " becomes "#a,#b," and the
        // loop below takes off the last one.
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
    std::string mask = abook_field_word(form->mask);
    if (mask.empty())
        return 0;
    // A plain nick for the protect list skips this; with a ! or @ in it, a protect mask is
    // completed like the others.
    if (type != ABOOK_CONTROL_PROTECT || mask.find_first_of("!@") != std::string::npos) {
        char full[BUF_PATH];
        buf_copy(full, mask.c_str());
        mask_complete_address(full);
        mask = full;
    }
    std::string text = mask;
    if (type == ABOOK_CONTROL_IGNORE) {
        if (form->timed) {
            // atoi gives 0 for text that does not start with a number, so "abc" and "-5" both
            // leave the entry untimed although the box is ticked.
            const int count = std::atoi(form->timed_count);
            *timed_count = count > 0 ? count : 0;
        }
        for (int i = 0; i < 8; i++)
            if (form->types[i])
                text += std::string(",") + abook_control_types[i];
    } else {
        // For the protect list, the mask nick with the channels "#a #b" and the network Net gives
        // nick,#a,#b,"Net".
        std::string channels = abook_control_list(form->channels);
        if (!channels.empty())
            text += "," + channels;
    }
    std::string network = abook_field_word(form->network);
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
    // Done before the search for a comma, so that the words taken from the copy are types or
    // channels and not the network.
    std::string network = ulist_split_network(copy);
    char *comma = std::strchr(copy, ',');
    std::string words = comma ? comma + 1 : "";
    if (comma)
        *comma = 0;
    std::string text = copy;
    if (type == ABOOK_CONTROL_IGNORE) {
        std::string letters;
        // The types form the outer loop, so letters appear once each and in table order: the words
        // "notice,private,notice" show as (pn).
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
                // After the last word, end equals words.size(), so this step goes past it and ends
                // the loop.
                at = end + 1;
            }
        }
        // The mask m with notice and ctcp, a count of 60 and the network Net reads "m (nt) [60] -
        // Net".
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

void abook_control_entry_read(const char *entry, int timed_count, ServerConnection *conn, AbookControlForm *form)
{
    std::memset(form, 0, sizeof *form);
    char copy[BUF_LINE];
    buf_copy(copy, entry ? entry : "");
    buf_copy(form->network, ulist_split_network(copy));
    std::string channels;
    int word = 0;
    for (char *p = copy; p; word++) {
        char *comma = std::strchr(p, ',');
        if (comma)
            *comma = 0;
        if (word == 0) {
            buf_copy(form->mask, p);
        } else if (*p) {
            // The list type is not known here, so each word is tried both as an ignore type and as
            // a channel name; the dialog shows the set that fits its entry. A word that is neither
            // does not reach the form.
            for (int i = 0; i < 8; i++)
                if (text_equal_nocase(p, abook_control_types[i]))
                    form->types[i] = 1;
            if (irc_is_channel_name(p, conn))
                channels += (channels.empty() ? "" : ",") + std::string(p);
        }
        p = comma ? comma + 1 : nullptr;
    }
    buf_copy(form->channels, channels.c_str());
    if (timed_count > 0) {
        form->timed = 1;
        std::snprintf(form->timed_count, sizeof form->timed_count, "%d", timed_count);
    }
}

namespace {

// Both tables are indexed by the ABOOK_CONTROL_ numbers and must keep the order ignore, op, voice,
// protect.
TextLine **const abook_control_lists[4] = {&ignore_list, &aop_list, &avoice_list, &protect_list};
const OptionKey abook_control_switches[4] = {OPT_IGNORE_ON, OPT_AUTO_OP_ON, OPT_AUTO_VOICE_ON, OPT_PROTECT_ON};

// The mask of an entry: the text before its first comma.
std::string abook_control_mask(const char *entry)
{
    const char *comma = std::strchr(entry, ',');
    return comma ? std::string(entry, (size_t)(comma - entry)) : std::string(entry);
}

}  // namespace

void abook_control_copy_take(AbookControlCopy *copy)
{
    // Overwrites the list heads without freeing them, so a copy that still holds lines has to be
    // freed first.
    std::memset(copy, 0, sizeof *copy);
    for (int type = 0; type < 4; type++) {
        copy->enabled[type] = option_get(abook_control_switches[type]);
        for (TextLine *e = *abook_control_lists[type]; e; e = e->next) {
            intptr_t value = 0;
            // Each timed line is looked up with ignore_match, "*" standing in for an absent
            // network. Its count goes to this entry only when the match is this very node, not
            // merely one with equal text.
            if (type == ABOOK_CONTROL_IGNORE)
                for (TextLine *t = ignore_timed_list; t; t = t->next)
                    if (ignore_match(t->text, nullptr, t->text2 ? t->text2 : "*", nullptr) == e) {
                        // The count takes the low 16 bits and the flag bit 16: 120 with the flag
                        // set gives 65536 + 120 = 65656.
                        value = (t->tag & 0xffff) | ((t->num1 ? 1 : 0) << 16);
                        break;
                    }
            TextLine *head = list_append(copy->lines[type], (const char *)e->text, value);
            if (!head)
                break;
            copy->lines[type] = head;
        }
    }
}

void abook_control_copy_free(AbookControlCopy *copy)
{
    for (TextLine *&lines : copy->lines)
        list_free(&lines);
}

void abook_control_copy_apply(AbookControlCopy *copy)
{
    for (int type = 0; type < 4; type++) {
        TextLine **list = abook_control_lists[type];
        // The appends below start from *list, so they rely on the head being empty after this.
        list_free(list);
        // The real list keeps only the entries; the values go to the timed list below.
        for (TextLine *e = copy->lines[type]; e; e = e->next) {
            TextLine *head = list_append(*list, (const char *)e->text, 0);
            if (!head)
                break;
            *list = head;
        }
        option_set(abook_control_switches[type], copy->enabled[type]);
        if (type != ABOOK_CONTROL_IGNORE)
            continue;
        ignore_timed_prune();
        for (TextLine *e = copy->lines[type]; e; e = e->next) {
            const int count = (int)(e->tag & 0xffff);
            if (!count)
                continue;
            const std::string mask = abook_control_mask(e->text);
            char rest[BUF_LINE];
            buf_copy(rest, e->text);
            std::string network = ulist_split_network(rest);
            if (network.empty())
                network = "*";
            // Timed lines with the same mask and network go first, so that the entry ends up with
            // one count instead of two. The successor is read before the removal, after which t
            // can no longer be followed.
            for (TextLine *t = ignore_timed_list; t;) {
                TextLine *next = t->next;
                if (text_equal_nocase(t->text, mask.c_str()) && t->text2 && text_equal_nocase(t->text2, network.c_str()))
                    ignore_timed_list = list_remove(ignore_timed_list, t);
                t = next;
            }
            TextLine *head = list_push_front(ignore_timed_list, mask.c_str(), 0, count);
            if (!head)
                break;
            ignore_timed_list = head;
            // The line needs its own copy, since network is destroyed at the end of this pass.
            head->text2 = strdup(network.c_str());
            // The reverse of the packing in abook_control_copy_take: 65656 gives back the count
            // 120 and the flag 1.
            head->num1 = (e->tag >> 16) & 1;
        }
        ignore_timed_prune();
    }
    // One rewrite for the four lists: a failure leaves the whole old file.
    control_ini_save(15);
    // Applying again without taking a new copy would replace the real lists with empty ones.
    abook_control_copy_free(copy);
}
