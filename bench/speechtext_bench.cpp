// Every spoken line is prepared before it reaches the engine, with the user's lexicon
// searched once per entry. Times preparing a full 4150-character line with a 500-entry
// lexicon (whole words) against the same preparation with an empty lexicon, measured in the
// same run, and prints the ratio per line.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text.h"
#include "core/textline.h"
#include "media/speechtext.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

volatile long sink;

std::string sample_text()
{
    // Chat words, some in the lexicon, some only containing a lexicon word, with codes
    // and a tag now and then.
    std::string s;
    for (int i = 0; s.size() < (size_t)BUF_LINE_CAP; i++) {
        if (i % 17 == 0)
            s += "\x02";
        if (i % 29 == 0)
            s += "\\spd=200\\";
        if (i % 5 == 0)
            s += "w" + std::to_string(i % 700) + " ";
        else if (i % 7 == 0)
            s += "xw" + std::to_string(i % 500) + "y ";
        else
            s += "hello!! ";
    }
    s.resize(BUF_LINE_CAP);
    return s;
}

double time_prepare(const std::string &text, const TextLine *lexicon, int rounds, long *check)
{
    static char buf[BUF_LINE];
    const SpeechCharClass *cc = speech_plain_classes();
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        std::memcpy(buf, text.c_str(), text.size() + 1);
        speech_clean_text(buf, lexicon, 1, 1, cc);
        speech_normalise_text(buf, cc);
        *check += buf[r & 63] + (long)std::strlen(buf);
    }
    return seconds_since(t0);
}

}  // namespace

int main()
{
    wiring_install();
    TextLine *lexicon = nullptr;
    for (int i = 0; i < 500; i++) {
        // Replacements as long as their words keep the line's length steady across rounds.
        std::string line = "w" + std::to_string(i) + ",r" + std::to_string(i);
        lexicon = list_append(lexicon, line.c_str(), 0);
    }
    std::string text = sample_text();
    long check = 0;

    const int base_rounds = 20000, lex_rounds = 200;
    double base = time_prepare(text, nullptr, base_rounds, &check) / base_rounds;
    double ours = time_prepare(text, lexicon, lex_rounds, &check) / lex_rounds;
    printf("%-40s per line %.6f s  empty lexicon %.6f s  ratio %.2f\n", "prepare 4150 chars, 500-entry lexicon",
           ours, base, base > 0 ? ours / base : 0.0);
    sink = check;
    list_free(&lexicon);
    return 0;
}
