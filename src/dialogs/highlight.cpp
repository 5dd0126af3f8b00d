// The highlight rules. The printer asks the matcher about every line marked for the check,
// so matching works in buffers on the stack: one stripped copy of the line per call, one
// subject per rule, and no allocation until a word matches (its matched copy, kept for the
// tip). Words that begin with '$' or '%' are evaluated for each line, in the context of the
// window's connection, and then matched as plain words.
#include "dialogs/highlight.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/print.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "irc/services.h"

HighlightEntry *highlight_list = nullptr;

namespace {

constexpr int HL_TAG_PLAIN = 0;
constexpr int HL_TAG_WILD = 1;
constexpr int HL_TAG_EVAL = 2;

// A word node's match mark lives in num1, its matched copy in text2.
void hl_unmark(TextLine *word)
{
    word->num1 = 0;
    std::free(word->text2);
    word->text2 = nullptr;
}

void hl_copy_range(char *out, int size, const char *start, const char *end)
{
    int cap = buf_capacity_known(size);
    int n = (int)(end - start);
    if (n > cap)
        n = cap;
    std::memcpy(out, start, (size_t)n);
    out[n] = 0;
}

int hl_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The rule's words joined with commas.
void hl_join_words(const HighlightEntry *rule, char *out, int size)
{
    out[0] = 0;
    for (const TextLine *w = rule->words; w; w = w->next) {
        if (w != rule->words)
            buf_append(out, size, ",");
        buf_append(out, size, w->text);
    }
}

// Whole-word search for a plain word: the occurrence must have no letter or digit on
// either side.
int hl_find_word(const char *subject, const char *word, int case_sensitive)
{
    size_t n = std::strlen(word);
    const char *p = subject;
    while (*p) {
        const char *hit = case_sensitive ? std::strstr(p, word) : text_find_nocase(p, word);
        if (!hit)
            return 0;
        bool left = hit == subject || !text_is_alnum_ansi(hit[-1]);
        bool right = !hit[n] || !text_is_alnum_ansi(hit[n]);
        if (left && right)
            return 1;
        p = hit + n;
    }
    return 0;
}

// A wildcard word matches the whole subject, the rest of it from some word on, or one of
// its words alone. The subject is the caller's own buffer: a word is cut out of it by a
// NUL written over the blank after it, and the blank is put back.
int hl_match_wild(const char *mask, char *subject, int case_sensitive)
{
    if (text_match_wild(mask, subject, case_sensitive, 1))
        return 1;
    char *p = subject;
    for (;;) {
        while (*p == ' ')
            p++;
        if (!*p)
            return 0;
        if (p != subject && text_match_wild(mask, p, case_sensitive, 1))
            return 1;
        char *end = std::strchr(p, ' ');
        if (!end)
            return 0;  // a last word alone is the rest, tried already
        *end = 0;
        int hit = text_match_wild(mask, p, case_sensitive, 1);
        *end = ' ';
        if (hit)
            return 1;
        p = end;
    }
}

// What the print options say about the line being checked, taken before any word is
// evaluated (script code may print and reset them).
struct HlLine {
    int nick_len;  // the sender's nick length on a message line, else -1
    int first_word_is_sender;
};

// The part of the stripped line a rule looks at, into subject (a line buffer).
void hl_subject(const HighlightEntry *rule, const char *stripped, int raw, const HlLine &line, char *subject)
{
    buf_copy(subject, BUF_LINE, stripped);
    if (raw)
        return;
    size_t len = std::strlen(subject);
    if (rule->nicks == 0) {
        const char *from = nullptr;
        if (line.nick_len >= 0)
            from = (size_t)line.nick_len <= len ? std::strchr(subject + line.nick_len, ' ') : nullptr;
        else if (line.first_word_is_sender)
            from = std::strchr(subject, ' ');
        else
            return;
        if (!from) {
            subject[0] = 0;
            return;
        }
        std::memmove(subject, from + 1, std::strlen(from + 1) + 1);
        return;
    }
    if (line.nick_len >= 0 && subject[0] && !text_is_alnum_ansi(subject[0])) {
        size_t close = (size_t)line.nick_len + 1;
        if (close + 1 < len && subject[close + 1] == ' ' && !text_is_alnum_ansi(subject[close]))
            std::memmove(subject + close, subject + close + 1, len - close);
        std::memmove(subject, subject + 1, std::strlen(subject + 1) + 1);
    }
    if (rule->nicks == 2 && (line.nick_len >= 0 || line.first_word_is_sender)) {
        char *blank = std::strchr(subject, ' ');
        if (blank)
            *blank = 0;
    }
}

// The pattern a regex rule tests: without case, "/word/i", or the word's own slash form
// with the letter i added.
void hl_regex_pattern(const HighlightEntry *rule, const char *word, char *out)
{
    if (rule->case_sensitive) {
        buf_copy(out, BUF_LINE, word);
    } else if (word[0] == '/' && regex_parse_pattern(word)) {
        buf_copy(out, BUF_LINE, word);
        buf_append(out, BUF_LINE, "i");
    } else {
        buf_copy(out, BUF_LINE, "/");
        buf_append(out, BUF_LINE, word);
        buf_append(out, BUF_LINE, "/i");
    }
}

// Tests one word against the subject; tested receives the word as it was tested.
int hl_match_word(const HighlightEntry *rule, const TextLine *word, char *subject, HWND window,
                  ServerConnection *conn, char *tested)
{
    buf_copy(tested, BUF_LINE, word->text);
    if (word->tag == HL_TAG_EVAL &&
        !script_eval_text(window, tested, nullptr, nullptr, 0, 0, 0, nullptr, conn))
        return 0;
    if (!tested[0])
        return 0;
    if (rule->regex) {
        char pattern[BUF_LINE], scratch[BUF_LINE];
        hl_regex_pattern(rule, tested, pattern);
        buf_copy(scratch, subject);
        // A limit or a bad pattern answers below 0: no match.
        if (regex_match_store(scratch, pattern, nullptr, nullptr, 0, nullptr) <= 0)
            return 0;
        buf_copy(tested, BUF_LINE, pattern);
        return 1;
    }
    if (word->tag == HL_TAG_WILD)
        return hl_match_wild(tested, subject, rule->case_sensitive);
    return hl_find_word(subject, tested, rule->case_sensitive);
}

}  // namespace

int highlight_match_of_item(int item) { return item == 1 ? 2 : item == 2 ? 1 : 0; }
int highlight_item_of_match(int match) { return match == 2 ? 1 : match == 1 ? 2 : 0; }

int highlight_get_field(const char *value, int field, char *out, int size)
{
    out[0] = 0;
    if (!value || field < 1)
        return 0;
    const char *p = value;
    for (int i = 1;; i++) {
        while (*p == ' ')
            p++;
        const char *start = p, *end;
        if (*p == '"') {
            const char *close = std::strchr(p + 1, '"');
            if (!close)
                return 0;
            start = p + 1;
            end = std::strchr(close, ',');
        } else {
            end = std::strchr(p, ',');
        }
        if (!end)
            end = p + std::strlen(p);
        if (i == field) {
            hl_copy_range(out, size, start, end);
            if (char *q = std::strchr(out, '"'))
                *q = 0;
            return 1;
        }
        if (!*end)
            return 0;
        p = end + 1;
    }
}

// A numeric field of an entry's value, 0 when missing.
static int highlight_field_number(const char *value, int n)
{
    char field[BUF_LINE];
    highlight_get_field(value, n, field, sizeof field);
    return std::atoi(field);
}

HighlightEntry *highlight_parse_entry(const char *value)
{
    char field[BUF_LINE];
    if (!highlight_get_field(value, 7, field, sizeof field) || !field[0])
        return nullptr;
    HighlightEntry *rule = (HighlightEntry *)std::calloc(1, sizeof(HighlightEntry));
    if (!rule)
        return nullptr;
    // Pieces between commas; a trailing comma ends the list.
    for (char *p = field; *p;) {
        char *comma = std::strchr(p, ',');
        if (comma)
            *comma = 0;
        text_strip_codes(p, 15);
        int tag = (p[0] == '$' || p[0] == '%') ? HL_TAG_EVAL : std::strpbrk(p, "*?") ? HL_TAG_WILD : HL_TAG_PLAIN;
        TextLine *head = list_append(rule->words, (const char *)p, tag);
        if (!head)
            break;
        rule->words = head;
        if (!comma)
            break;
        p = comma + 1;
    }
    if (!rule->words) {
        std::free(rule);
        return nullptr;
    }
    rule->nicks = highlight_field_number(value, 3);
    rule->case_sensitive = highlight_field_number(value, 8);
    rule->regex = highlight_field_number(value, 9);
    rule->colour = highlight_field_number(value, 1);
    if (rule->colour < 0 || rule->colour > 16)
        rule->colour = 0;
    highlight_get_field(value, 5, rule->sound_file, sizeof rule->sound_file);
    if (!rule->sound_file[0]) {
        rule->sound_kind = 0;
    } else if (text_equal_nocase(rule->sound_file, "beep")) {
        rule->sound_kind = 1;
    } else {
        rule->sound_kind = 2;
        path_make_absolute(rule->sound_file);
    }
    rule->flash = highlight_field_number(value, 2);
    highlight_get_field(value, 6, field, sizeof field);
    buf_copy(rule->message, BUF_NAME, field);
    rule->flash_count = highlight_field_number(value, 4);
    rule->tip = highlight_field_number(value, 10);
    rule->tip_delay = hl_clamp(highlight_field_number(value, 11), 3, 60);

    HighlightEntry **tail = &highlight_list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = rule;
    return rule;
}

void highlight_format_entry(const HighlightEntry *rule, char *out, int size, int with_words)
{
    out[0] = 0;
    if (!rule || !rule->words)
        return;
    char words[BUF_LINE], sound[BUF_PATH];
    hl_join_words(rule, words, sizeof words);
    buf_copy(sound, rule->sound_kind ? rule->sound_file : "");
    const char *sound_text = rule->sound_kind == 2 ? path_make_relative(sound) : sound;
    std::snprintf(out, (size_t)size, "%s%s%d,%d,%d,%d,\"%s\",\"%s\",\"%s\",%d,%d,%d,%d", with_words ? words : "",
                  with_words ? "\t" : "", rule->colour, rule->flash, rule->nicks, rule->flash_count, sound_text,
                  rule->message, words, rule->case_sensitive, rule->regex, rule->tip, rule->tip_delay);
}

void highlight_free_entry(HighlightEntry *rule)
{
    if (!rule)
        return;
    list_free(&rule->words);
    std::free(rule);
}

void highlight_free_all()
{
    while (HighlightEntry *rule = highlight_list) {
        highlight_list = rule->next;
        highlight_free_entry(rule);
    }
}

void highlight_load()
{
    highlight_free_all();
    char key[32], value[BUF_LINE];
    for (int i = 0;; i++) {
        std::snprintf(key, sizeof key, "n%d", i);
        if (ini_read("highlight", key, "", value, (int)sizeof value, settings_main_file) == 0)
            break;
        highlight_parse_entry(value);
    }
}

void highlight_save()
{
    char key[32], value[BUF_LINE];
    int i = 0;
    for (HighlightEntry *rule = highlight_list; rule; rule = rule->next) {
        highlight_format_entry(rule, value, sizeof value, 0);
        if (!value[0])
            continue;
        std::snprintf(key, sizeof key, "n%d", i++);
        ini_write("highlight", key, value, settings_main_file);
    }
    ini_delete_numbered_from("highlight", "n", i, settings_main_file);
}

int highlight_same_words(const char *line_a, const char *line_b)
{
    const char *tab_a = std::strchr(line_a, '\t');
    const char *tab_b = std::strchr(line_b, '\t');
    const size_t len_a = tab_a ? (size_t)(tab_a - line_a) : std::strlen(line_a);
    const size_t len_b = tab_b ? (size_t)(tab_b - line_b) : std::strlen(line_b);
    return len_a == len_b && text_equal_nocase_n(line_a, line_b, len_a);
}

void highlight_apply_lines(const char *const *lines, int count)
{
    highlight_free_all();
    for (int i = 0; i < count; i++) {
        const char *tab = std::strchr(lines[i], '\t');
        if (!tab)
            continue;
        tab++;
        while (*tab == ' ')
            tab++;
        highlight_parse_entry(tab);
    }
    highlight_save();
}

void highlight_clear_marks()
{
    for (HighlightEntry *rule = highlight_list; rule; rule = rule->next)
        for (TextLine *w = rule->words; w; w = w->next)
            if (w->num1 || w->text2)
                hl_unmark(w);
}

TextLine *highlight_find_flagged()
{
    for (HighlightEntry *rule = highlight_list; rule; rule = rule->next)
        for (TextLine *w = rule->words; w; w = w->next)
            if (w->num1)
                return w;
    return nullptr;
}

HighlightEntry *highlight_match_line(HWND window, const char *text, int raw)
{
    highlight_clear_marks();
    ServerConnection *conn = conn_of_window(window);
    if (!conn || !text)
        return nullptr;
    char stripped[BUF_LINE], subject[BUF_LINE], tested[BUF_LINE];
    buf_copy(stripped, text);
    text_strip_codes(stripped, 15);
    HlLine line;
    const char *nick = print_opts.message_nick;
    line.nick_len = print_opts.message_line && nick && *nick ? (int)std::strlen(nick) : -1;
    line.first_word_is_sender = print_opts.highlight_check == 2;
    for (HighlightEntry *rule = highlight_list; rule; rule = rule->next) {
        if (!rule->words)
            continue;
        hl_subject(rule, stripped, raw, line, subject);
        if (!subject[0])
            continue;
        for (TextLine *word = rule->words; word; word = word->next) {
            if (!hl_match_word(rule, word, subject, window, conn, tested))
                continue;
            word->num1 = 1;
            word->text2 = strdup(tested);
            return rule;
        }
    }
    return nullptr;
}

int highlight_form_line(const HighlightForm *form, char *out, int size)
{
    out[0] = 0;
    char words[BUF_NAME], sound[BUF_PATH], message[BUF_NAME];
    buf_copy(words, form->words);
    if (char *q = std::strchr(words, '"'))
        *q = 0;
    if (!words[0])
        return 0;
    // The sound and the message go in double quotes, as the saver writes them, so a comma
    // in either stays; a double quote could not be read back and is dropped.
    buf_copy(sound, form->sound_kind == 1 ? "beep" : form->sound_kind == 2 ? form->sound : "");
    buf_copy(message, form->message);
    text_remove_char(sound, '"');
    text_remove_char(message, '"');
    int flash_count = hl_clamp(std::atoi(form->flash_count), 0, 999);
    int tip_seconds = hl_clamp(std::atoi(form->tip_seconds), 3, 60);
    int colour = form->colour_item > 0 && form->colour_item <= 16 ? form->colour_item : 0;
    std::snprintf(out, (size_t)size, "%s\t%d,%d,%d,%d,\"%s\",\"%s\",\"%s\",%d,%d,%d,%d", words, colour,
                  form->flash ? 1 : 0, highlight_match_of_item(form->match_item), flash_count, sound, message, words,
                  form->case_sensitive ? 1 : 0, form->regex ? 1 : 0, form->tip ? 1 : 0, tip_seconds);
    return 1;
}

int highlight_form_read(const char *line, HighlightForm *form)
{
    std::memset(form, 0, sizeof *form);
    const char *tab = line ? std::strchr(line, '\t') : nullptr;
    if (!tab)
        return 0;
    const char *value = tab + 1;
    highlight_get_field(value, 7, form->words, sizeof form->words);
    if (!form->words[0])
        return 0;
    form->match_item = highlight_item_of_match(highlight_field_number(value, 3));
    form->case_sensitive = highlight_field_number(value, 8);
    form->regex = highlight_field_number(value, 9);
    form->flash = highlight_field_number(value, 2);
    form->tip = highlight_field_number(value, 10);
    form->colour_item = highlight_field_number(value, 1);
    if (form->colour_item < 0 || form->colour_item > 16)
        form->colour_item = 0;
    highlight_get_field(value, 5, form->sound, sizeof form->sound);
    form->sound_kind = !form->sound[0] ? 0 : text_equal_nocase(form->sound, "beep") ? 1 : 2;
    highlight_get_field(value, 6, form->message, sizeof form->message);
    int count = highlight_field_number(value, 4), seconds = highlight_field_number(value, 11);
    if (count >= 1)
        std::snprintf(form->flash_count, sizeof form->flash_count, "%d", count);
    if (seconds >= 1)
        std::snprintf(form->tip_seconds, sizeof form->tip_seconds, "%d", seconds);
    return 1;
}
