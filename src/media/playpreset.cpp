// Presets of the play dialog: the [play] line of a preset and the /play command it runs,
// and what the dialog reads from a file (its sections and its number of lines).
#include "media/play.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/text.h"
#include "core/textline.h"
#include "extensions/textfiles.h"

namespace {

// Turns a play preset from its settings line into a record, from the record back into a line, and
// from the record into a /play command. play_preset_parse and play_preset_format must keep the
// same field order, since one reads what the other writes. The file name stands in quotes and may
// hold commas; the other fields must not. The last two functions open a file themselves, to
// collect its section names or count its lines.
const char STATUS_WINDOW[] = "Status Window";
const char ACTIVE_WINDOW[] = "Active Window";

// Copies the field up to the next comma (or the end) and steps past that comma.
// Copies n characters (cut to the buffer) and ends them.
void copy_span(char *out, int size, const char *from, int n)
{
    // One byte is kept for the ending zero: with size 10 and n 12, nine characters are copied and
    // out[9] ends them.
    if (n > size - 1)
        n = size - 1;
    memcpy(out, from, (size_t)n);
    out[n] = 0;
}

// Without a comma the result points at the ending zero, so further calls on a short line give
// empty fields. A field too long for out is cut there but still skipped whole.
const char *preset_field(const char *p, char *out, int size)
{
    const char *end = strchr(p, ',');
    copy_span(out, size, p, end ? (int)(end - p) : (int)strlen(p));
    return end ? end + 1 : p + strlen(p);
}

int preset_number(const char *text)
{
    return text_is_whole(text) ? atoi(text) : 0;
}

// Appends formatted text, cut at the buffer's end.
void append(char *out, int size, const char *text)
{
    size_t used = strlen(out);
    if ((int)used < size - 1)
        snprintf(out + used, (size_t)size - used, "%s", text);
}

} // namespace

void play_preset_clean_name(char *name)
{
    // Commas go first, because the spaces they become are left to the collapse and the trims: "a,
    // b," is "a  b " at this point.
    for (char *p = name; *p; p++)
        if (*p == ',')
            *p = ' ';
    text_collapse_char(name, ' ');
    text_trim_left_char(name, ' ');
    text_trim_right_char(name, ' ');
}

// The name is written as it stands, so play_preset_clean_name must have run on it:
// play_preset_parse refuses a line whose first comma is not followed by a quote.
void play_preset_format(const PlayPreset *p, char *out, int size)
{
    snprintf(out, (size_t)size, "%s,\"%s\",%ld,%s,%s,%ld,%ld,%ld", p->name, p->file, (long)p->method, p->choice,
             p->target, (long)p->delay, (long)p->priority, (long)p->quiet);
}

int play_preset_parse(const char *line, PlayPreset *p)
{
    // These defaults also serve a line that ends after the file name, which is accepted with a
    // delay of 50.
    memset(p, 0, sizeof *p);
    p->delay = 50;
    const char *comma = strchr(line, ',');
    if (!comma || comma[1] != '"')
        return 0;
    const char *close = strchr(comma + 2, '"');
    if (!close)
        return 0;
    copy_span(p->name, sizeof p->name, line, (int)(comma - line));
    play_preset_clean_name(p->name);
    // For A,"b.txt" the comma is at 1 and the closing quote at 8, so 8 - 1 - 2 = 5 characters are
    // copied.
    copy_span(p->file, sizeof p->file, comma + 2, (int)(close - comma - 2));
    const char *at = close + 1;
    if (*at != ',')
        return 1;
    at++;
    char word[BUF_NAME];
    at = preset_field(at, word, sizeof word);
    p->method = preset_number(word);
    if (p->method < PRESET_FILE || p->method > PRESET_CLIPBOARD)
        p->method = PRESET_FILE;
    at = preset_field(at, p->choice, sizeof p->choice);
    at = preset_field(at, p->target, sizeof p->target);
    at = preset_field(at, word, sizeof word);
    // An empty delay keeps the 50 set above; text that is no whole number gives 0, which
    // play_preset_command raises to 50.
    if (word[0])
        p->delay = preset_number(word);
    at = preset_field(at, word, sizeof word);
    p->priority = preset_number(word) != 0;
    preset_field(at, word, sizeof word);
    p->quiet = preset_number(word) != 0;
    return 1;
}

// Returns 0 with out empty when a needed file or topic is missing. Method PRESET_FILE with choice
// "3", target "#a", file "x.txt" and delay 20 gives: /!play -f3 #a "x.txt" 50.
int play_preset_command(const PlayPreset *p, const char *active, const char *random_word, char *out, int size)
{
    out[0] = 0;
    char target[BUF_NAME];
    if (!p->target[0] || !strcasecmp(p->target, ACTIVE_WINDOW))
        buf_copy(target, active && active[0] ? active : STATUS_WINDOW);
    else
        buf_copy(target, p->target);
    // Tested on the resolved target, so an active window that is the status window also gets the s
    // switch and no target word.
    int status = !strcasecmp(target, STATUS_WINDOW);
    if (!p->file[0] && p->method != PRESET_CLIPBOARD)
        return 0;
    if (p->method == PRESET_TOPIC && !p->choice[0])
        return 0;
    char switches[BUF_NAME + 8] = "";
    if (status)
        append(switches, sizeof switches, "s");
    if (p->priority)
        append(switches, sizeof switches, "p");
    char number[24];
    int chosen = atoi(p->choice);
    if (p->method == PRESET_FILE) {
        snprintf(number, sizeof number, "f%d", chosen < 1 ? 1 : chosen);
        append(switches, sizeof switches, number);
    } else if (p->method == PRESET_LINE) {
        if (random_word && random_word[0] && !strcasecmp(p->choice, random_word)) {
            append(switches, sizeof switches, "r");
        } else {
            snprintf(number, sizeof number, "l%d", chosen < 1 ? 1 : chosen);
            append(switches, sizeof switches, number);
        }
    } else if (p->method == PRESET_CLIPBOARD) {
        append(switches, sizeof switches, "b");
    } else {
        append(switches, sizeof switches, "t");
        append(switches, sizeof switches, p->choice);
    }
    snprintf(out, (size_t)size, "%s", p->quiet ? "/!.play" : "/!play");
    if (switches[0]) {
        append(out, size, " -");
        append(out, size, switches);
    }
    if (!status) {
        append(out, size, " ");
        append(out, size, target);
    }
    if (p->method != PRESET_CLIPBOARD) {
        append(out, size, " \"");
        append(out, size, p->file);
        append(out, size, "\"");
    }
    snprintf(number, sizeof number, " %d", p->delay < 50 ? 50 : p->delay);
    append(out, size, number);
    return 1;
}

TextLine *play_file_topics(const char *file)
{
    TextLine *head = nullptr;
    FILE *f = ini_os_fopen(file, "rb");
    if (!f)
        return nullptr;
    static char line[BUF_LINE];
    while (file_read_text_line(f, line)) {
        if (!ini_is_section_line(line))
            continue;
        char name[BUF_LINE];
        // The name runs to the last closing bracket, so "[a]b]" gives "a]b".
        buf_copy(name, line[0] == '[' ? line + 1 : line);
        if (char *end = strrchr(name, ']'))
            *end = 0;
        // A null result leaves head alone, so the topics gathered so far are kept.
        if (TextLine *r = list_append(head, name, 0))
            head = r;
    }
    fclose(f);
    return head;
}

int play_file_line_count(const char *file)
{
    FILE *f = ini_os_fopen(file, "rb");
    if (!f)
        return 0;
    long long n = file_count_lines(f);
    fclose(f);
    // 0 means the file did not open; an empty file counts as 1, and the upper limit keeps the
    // value within an int.
    return n < 2 ? 1 : n > 2000000000 ? 2000000000 : (int)n;
}
