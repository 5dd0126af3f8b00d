// The Nick colours page's lines: a coloured-nick rule as its dialog builds it from the
// controls and shows it again, and the page's lines made into the rules at OK.
#pragma once

#include "core/text.h"

// The rule dialog's fields.
struct AbookCnickForm {
    int use_mask;
    char mask[BUF_NAME];
    int use_modes;
    char modes[BUF_NAME];
    int use_levels;
    char levels[BUF_NAME];  // shown with commas, stored with blanks
    int any_mode, no_mode;
    int list_bits;          // 1 ignore, 2 op, 4 voice, 8 protect, 16 notify
    int colour_item;        // 0 none, n palette colour n-1; -1 nothing selected
    int method;             // 0 both, 1 messages, 2 nick lists; -1 nothing selected
    char idle[BUF_NAME];    // the idle box's text ("never" or minutes)
};
// The rule text of the fields into out. A rule with no criterion at all gets both any mode
// and no mode, so that it matches every nick.
void abook_cnick_form_text(const AbookCnickForm *form, char *out, int size);
// The fields of a rule text: 0 when it does not parse.
int abook_cnick_form_read(const char *text, AbookCnickForm *form);
// The colour a page line is drawn in: its rule's colour, 99 (the list's text colour) when
// it has none or does not parse.
int abook_cnick_line_colour(const char *text);
// The rules made anew from the page's lines in order (a line that does not parse is left
// out), saved, and every nick list marked for recolouring.
void abook_cnick_apply_lines(const char *const *lines, int count);
