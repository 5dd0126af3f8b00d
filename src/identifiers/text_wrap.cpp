// Wrapping a text into lines of a pixel width: the longest prefix that fits is found with
// growing and then halving steps, so a line costs about 2·log2(length) measurements.
#include <cstring>
#include <string>

#include "core/textline.h"
#include "identifiers/services.h"

int text_wrap_count;
int (*text_wrap_measure)(const TextWrapRecord *wrap, const char *piece, int length, int weight, int *height,
                         int *end_weight) = text_wrap_measure_platform;

int text_wrap_lines(TextWrapRecord *wrap)
{
    list_free(&wrap->lines);
    text_wrap_count++;
    const int start_weight = wrap->weight;
    const std::string all(wrap->text, strnlen(wrap->text, BUF_LINE - 1));
    const char *p = all.c_str();
    int made = 0;
    while (*p) {
        if (wrap->word_wrap)
            while (*p == ' ')
                p++;
        if (!*p)
            break;
        const char *crlf = strstr(p, "\r\n");
        int part = crlf ? (int)(crlf - p) : (int)strlen(p);
        if (part == 0) {
            p += 2;
            wrap->weight = start_weight;
            continue;
        }
        int height = 0, end_weight = wrap->weight;
        auto width_of = [&](int n) { return text_wrap_measure(wrap, p, n, wrap->weight, &height, &end_weight); };
        // Longest fitting prefix: doubling while it fits, then halving toward the edge.
        int good = 0, bad = part + 1, len = 1, step = 1;
        while (len > good && len < bad) {
            if (width_of(len) >= wrap->width_limit) {
                bad = len;
            } else {
                good = len;
                if (len == part)
                    break;
                step *= 2;
            }
            if (bad <= part)
                len = good + (bad - good) / 2;
            else
                len = good + step > part ? part : good + step;
            if (len <= good)
                break;
        }
        int take = good ? good : 1;  // a character wider than the line still makes one
        int consumed = take;
        if (wrap->word_wrap && take < part && take > 1 && p[take - 1] != ' ') {
            for (int i = take - 1; i >= take / 2; i--)
                if (p[i] == ' ') {
                    take = i;
                    consumed = i + 1;
                    break;
                }
        }
        int width = width_of(take);
        std::string line(p, (size_t)take);
        int last = 0;
        if (wrap->line_limit && --wrap->line_limit == 0) {
            // The rest is dropped; the line ends in a plain code and an ellipsis.
            line.erase(line.size() >= 3 ? line.size() - 3 : 0);
            line += "\x0f...";
            last = 1;
        }
        TextLine *head = list_append(wrap->lines, line.c_str(), ((intptr_t)(height & 0xffff) << 16) | (width & 0xffff));
        if (!head)
            break;
        wrap->lines = head;
        made++;
        wrap->weight = end_weight;
        if (last)
            break;
        p += consumed;
    }
    return made;
}
