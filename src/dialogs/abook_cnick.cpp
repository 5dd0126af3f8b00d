// The Nick colours page's rule texts, between the rule dialog's fields and the stored form.
#include "dialogs/abook_cnick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/abook_control.h"
#include "display/cnick.h"

namespace {

// Levels as stored: commas and runs of blanks become single blanks, none at either end.
std::string abook_cnick_levels(const char *text, char separator)
{
    std::string out;
    for (; *text; text++) {
        const char c = (*text == ',' || *text == ' ') ? separator : *text;
        // Drops leading separators and all but the first of a run: with ',' as separator, " 5, 7 "
        // becomes "5,7," here, and the loop below takes off the last comma.
        if (c == separator && (out.empty() || out.back() == separator))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == separator)
        out.pop_back();
    return out;
}

}  // namespace

// Builds the rule's stored line of nine comma-separated fields. Levels are joined by blanks
// because a comma would start the next field; a box that is not ticked leaves its field empty.
void abook_cnick_form_text(const AbookCnickForm *form, char *out, int size)
{
    const std::string mask = form->use_mask ? abook_field_word(form->mask) : "";
    const std::string modes = form->use_modes ? abook_field_word(form->modes) : "";
    const std::string levels = form->use_levels ? abook_cnick_levels(form->levels, ' ') : "";
    // Items 1 to 16 are colours 0 to 15, so item 5 is stored as 4; anything else becomes 99, no
    // colour.
    const int colour = form->colour_item >= 1 && form->colour_item <= 16 ? form->colour_item - 1 : 99;
    const int method = form->method >= 0 && form->method <= 2 ? form->method : 0;
    int idle = std::atoi(form->idle);
    if (idle < 0)
        idle = 0;
    int any = form->any_mode, none = form->no_mode;
    // A rule without any condition gets both mode switches: an untouched form gives
    // ",99,,,1,1,0,0,0".
    if (mask.empty() && modes.empty() && levels.empty() && !any && !none && !form->list_bits)
        any = none = 1;
    std::snprintf(out, (size_t)size, "%s,%d,%s,%s,%d,%d,%d,%d,%d", mask.c_str(), colour, modes.c_str(),
                  levels.c_str(), any, none, form->list_bits, method, idle);
}

// The reverse of abook_cnick_form_text. The form is cleared first, so it is blank when the text
// cannot be parsed, and the tick boxes are derived from which fields hold text.
int abook_cnick_form_read(const char *text, AbookCnickForm *form)
{
    std::memset(form, 0, sizeof *form);
    CnickRule rule{};
    rule.colour = 99;
    if (!cnick_parse(&rule, text))
        return 0;
    buf_copy(form->mask, rule.mask);
    buf_copy(form->modes, rule.modes);
    // Back to commas for display; saving turns them into blanks again.
    buf_copy(form->levels, abook_cnick_levels(rule.levels, ',').c_str());
    form->use_mask = form->mask[0] != 0;
    form->use_modes = form->modes[0] != 0;
    form->use_levels = form->levels[0] != 0;
    form->any_mode = rule.any_mode;
    form->no_mode = rule.no_mode;
    form->list_bits = rule.list_flags;
    form->colour_item = rule.colour >= 0 && rule.colour <= 15 ? rule.colour + 1 : 0;
    form->method = rule.method >= 0 && rule.method <= 2 ? rule.method : 0;
    // No minutes leaves the box empty, which atoi reads back as 0.
    if (rule.idle_minutes > 0)
        std::snprintf(form->idle, sizeof form->idle, "%d", rule.idle_minutes);
    return 1;
}

int abook_cnick_line_colour(const char *text)
{
    CnickRule rule{};
    rule.colour = 99;
    if (!cnick_parse(&rule, text) || rule.colour < 0 || rule.colour > 15)
        return 99;
    return rule.colour;
}

// Replaces the whole rule list, then saves it and marks the nick lists. The old rules are freed
// before the first line is parsed, so the lines must not point into them.
void abook_cnick_apply_lines(const char *const *lines, int count)
{
    cnick_free_all();
    for (int i = 0; i < count; i++) {
        CnickRule *rule = cnick_new();
        if (!rule)
            break;
        // The rule exists before its text is parsed, so a line that fails has to be freed again or
        // a blank rule would stay.
        if (!cnick_parse(rule, lines[i]))
            cnick_free(rule);
    }
    cnick_save_all();
    nicklist_mark_all();
}
