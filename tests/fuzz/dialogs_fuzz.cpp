// The dialogs' parsers of stored and typed text: the lock's options, channel list and
// password record, the channel test before a join, $input's options, the columns of a
// list-view settings text and the parts of a tree's folder path.
#include "fuzz_util.h"

#include "core/text.h"
#include "core/textline.h"
#include "dialogs/ask.h"
#include "dialogs/listview.h"
#include "dialogs/lock.h"
#include "dialogs/tree.h"

// Runs one of six parsers on a text cut from the fuzz input and aborts when a result breaks the
// rule its callers rely on. The two numbers are drawn before the two texts, and both texts are
// drawn even where a case uses only one. Changing the order or the ranges of these draws gives
// saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange(0, 5);
    const int kind = in.ConsumeIntegralInRange(0, 3);
    std::string first = fuzz_text(in, 600);
    std::string text = fuzz_text(in, 5000);
    switch (which) {
    case 0: {
        // Both start at 7, not 0, so the check proves that a failed parse clears them itself.
        uint32_t hash = 7;
        int flags = 7;
        if (!lock_parse_options(text.c_str(), &hash, &flags) && (hash || flags))
            abort();  // unreadable options leave the lock open
        break;
    }
    case 1: {
        TextLine *allowed = lock_parse_channels(first.c_str());
        for (TextLine *n = allowed; n; n = n->next)
            if (!n->text || !n->text[0] || std::strchr(n->text, ' ') || std::strlen(n->text) > TEXTLINE_MAX)
                abort();
        char refused[BUF_NAME];
        // A full-length string in the buffer lets strlen below stop inside it even if the call
        // writes nothing to it.
        std::memset(refused, 'x', sizeof refused);
        refused[BUF_NAME - 1] = 0;
        FuzzBuf line(text, text.size() + 1);
        if (!lock_channel_test(line.data(), allowed, refused) && std::strlen(refused) > BUF_NAME_CAP)
            abort();
        list_free(&allowed);
        break;
    }
    case 2: {
        uint32_t iterations = 0;
        uint8_t salt[LOCK_SALT_BYTES], key[LOCK_KEY_BYTES];
        if (lock_record_parse(text.c_str(), &iterations, salt, key) && (iterations < 1 || iterations > 100000000))
            abort();
        break;
    }
    case 3: {
        AskOptions options;
        ask_parse_options(text.c_str(), &options);
        if (options.timeout < 0)
            abort();
        break;
    }
    case 4: {
        // The check below reads all four columns, also those past n. Static storage starts as
        // zeros, so a column not yet written is an empty string.
        static char columns[4][BUF_LINE];
        int is_default = 0;
        int n = lv_entry_columns(text.c_str(), kind, columns, &is_default);
        if (n < 0 || n > 4)
            abort();
        for (int i = 0; i < 4; ++i)
            if (std::strlen(columns[i]) > BUF_LINE_CAP)
                abort();
        break;
    }
    case 5: {
        char part[BUF_NAME];
        const char *cursor = text.c_str();
        int parts = 0;
        while (tree_next_path_part(&cursor, part, sizeof part)) {
            if (!part[0] || part[0] == ' ' || std::strchr(part, '\\') || std::strlen(part) > BUF_NAME - 1)
                abort();
            // With at least one character per part, a text of 3 characters gives at most 3 parts.
            // A fourth means that the cursor stands still, which would otherwise loop without end.
            if (++parts > (int)text.size())
                abort();  // every part takes input
        }
        break;
    }
    }
    return 0;
}
