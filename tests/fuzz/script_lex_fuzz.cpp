// Script lines: comment classes, brace depth, statement splitting and prefixes on any text,
// read from a heap buffer of exactly its size.
#include "fuzz_util.h"

#include "core/text.h"
#include "core/textline.h"
#include "script/records.h"
#include "script/services.h"

// Splits one random text into statements, then passes each statement to the comment classifier,
// the brace counter and the prefix stripper, aborting when a checked result leaves its range.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int depth = in.ConsumeIntegralInRange<int>(-3, 300);
    int block = in.ConsumeIntegralInRange<int>(0, 3);
    std::string text = fuzz_text(in, 4400);
    FuzzBuf line(text, text.size() + 1);
    std::vector<char> work(BUF_LINE);
    // Starts at a value the check below rejects, so a split that never sets it aborts.
    int status = -1;
    TextLine *list = script_split_statements(line.data(), work.data(), &status, depth, block);
    if (status != 1)
        abort();
    for (TextLine *t = list; t; t = t->next) {
        if (std::strlen(t->text) > 4150)
            abort();
        // A fresh copy each time, so every statement is classified from the same starting block
        // state.
        int b = block;
        int cls = script_comment_class(t->text, &b);
        if (cls < 0 || cls > 4)
            abort();
        script_update_brace_depth(t->text, depth, 1);
        int bang = 0, show = 1;
        const char *p = script_strip_prefix(t->text, &bang, &show);
        // Landing on the terminator is allowed: nothing may remain after the prefixes.
        if (p < t->text || p > t->text + std::strlen(t->text))
            abort();
    }
    list_free(&list);
    return 0;
}
