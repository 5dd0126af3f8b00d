// The colour code grammar: after a code 3, one or two digits of foreground, then
// optionally a comma and one or two digits of background (the comma only counts when a
// digit follows it).
#pragma once

// text points at the code 3. Returns how many characters after it belong to the code.
// fg/bg (either may be null) receive palette indices: a number of 16-99 takes the default
// of its slot, and a default outside 0-15 gives 0; with no digit both take the defaults; a
// code without a background leaves *bg alone.
int text_parse_colour_code(const char *text, int *fg, int *bg, int default_fg, int default_bg);
