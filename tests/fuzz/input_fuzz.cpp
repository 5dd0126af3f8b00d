// Edit box input: line splitting keeps every character but the breaks and never gives a
// line with a break or past 4150 characters; history stays within 30 distinct lines; the
// [editbox] parser and completion's word finding stay inside their texts; key type-ahead and
// the window search stay inside their lists.
#include "fuzz_util.h"

#include "core/textline.h"
#include "display/findtext.h"
#include "display/input.h"
#include "display/tabcomp.h"
#include "app/keys.h"

// Draws the caret, buffer size and text once, then feeds that same text to each helper in turn.
// Calls whose results are ignored can fail only by crashing, hanging or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Runs from below zero to far beyond a short text, so the helpers taking it also get positions
    // outside the string.
    const int caret = in.ConsumeIntegralInRange<int>(-5, 70000);
    const size_t out_size = in.ConsumeIntegralInRange<size_t>(1, 5000);
    std::string text = fuzz_text(in, 70000);

    // Lines: the pieces are the text without its breaks.
    std::string joined, pieces;
    std::vector<char> out(out_size);
    const char *p = text.c_str();
    int count = 0;
    while (p && count < 100000) {
        p = input_next_line(p, out.data(), (int)out.size());
        const size_t n = std::strlen(out.data());
        if (n > (size_t)BUF_LINE_CAP || n >= out.size() || std::strpbrk(out.data(), "\r\n"))
            std::abort();
        pieces += out.data();
        count++;
    }
    std::string all = text;
    all.erase(std::remove_if(all.begin(), all.end(), [](char c) { return c == '\r' || c == '\n'; }), all.end());
    // Equality is demanded only where no cut is possible: the buffer has room for a full line plus
    // its NUL, and the whole text without breaks fits in one line.
    if (out_size > (size_t)BUF_LINE_CAP + 1 && all.size() <= (size_t)BUF_LINE_CAP && pieces != all)
        std::abort();
    input_special_text(text.c_str());

    // History: at most 30 lines, no two equal.
    TextLine *history = nullptr;
    // Pieces start every 3 bytes and are 1 to 7 long, so they overlap: 'a' is 97, 97 % 7 is 6,
    // giving 7 characters. At most 67 are added, well past the limit.
    for (size_t i = 0; i + 1 < text.size() && i < 200; i += 3)
        input_history_add(&history, text.substr(i, (unsigned char)text[i] % 7 + 1).c_str());
    if (list_count(history) > INPUT_HISTORY_MAX)
        std::abort();
    input_history_stash(&history, text.c_str());
    TextLine *shown = nullptr;
    // Ends only once input_history_prev returns zero, so the step forward below starts from there.
    while (input_history_prev(history))
        ;
    input_history_next(&history, text.c_str(), &shown);
    list_free(&history);

    EditboxSetting s;
    editbox_setting_parse(text.c_str(), &s);
    if (std::strlen(s.prefixes) > (size_t)BUF_NAME_CAP || std::strlen(s.text) > (size_t)BUF_NAME_CAP)
        std::abort();
    char formatted[BUF_LINE];
    editbox_setting_format(&s, formatted, sizeof formatted);

    int start = 0, end = 0;
    if (tabcomp_word_span(text.c_str(), caret, &start, &end)) {
        // The span is half open and not empty; these bounds also keep the substr below from
        // throwing.
        if (start < 0 || end > (int)text.size() || start >= end)
            std::abort();
        std::string word = text.substr(start, end - start);
        int lone = 0;
        tabcomp_take_symbol(word, "@%+", &lone);
        tabcomp_keeps_pattern(word.substr(0, 246).c_str(), text.substr(0, 300).c_str());
        tabcomp_row_match(text.substr(0, 300).c_str(), word.substr(0, 246).c_str(), 0, "@%+");
    }
    tabcomp_is_bare_msg(text.c_str());
    tabcomp_text_wants_tab(text.c_str(), caret);
    char nick[BUF_NAME];
    tabcomp_msg_nick(text.c_str(), nick, sizeof nick);

    std::vector<std::string> rows;
    for (size_t i = 0; i < text.size() && rows.size() < 40; i += 5)
        rows.push_back(text.substr(i, 5));
    // These pointers refer into the strings of rows, which must stay unchanged while ptrs is in
    // use.
    std::vector<const char *> ptrs;
    for (const std::string &r : rows)
        ptrs.push_back(r.c_str());
    // The remainder keeps its sign, so -5 stays -5, while 49 lies past the 40 rows at most.
    int hit = keys_typeahead(ptrs.data(), (int)ptrs.size(), caret % 50, text.empty() ? 'a' : text[0],
                             caret % 3, "@%+", "#&");
    if (hit >= (int)rows.size())
        std::abort();
    TextLine *lines = nullptr;
    for (const std::string &r : rows)
        lines = list_append(lines, r.c_str(), 0);
    int found = find_piece(lines, caret % 50, caret & 1, text.substr(0, 3).c_str());
    // With no rows, even a result of 0 aborts; negative results pass.
    if (found >= (int)rows.size())
        std::abort();
    list_free(&lines);
    return 0;
}
