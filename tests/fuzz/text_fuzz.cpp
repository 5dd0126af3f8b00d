// The small in-place text editors and the bounded buffer helpers on hostile text.
#include "fuzz_util.h"

#include "core/text.h"

// One fuzz input becomes a character, a limit, a buffer size and three texts, and the editors then
// run over separate buffers. Each block starts again from the original text, while the calls
// inside a block work on what the call before them left. The only explicit check is the length
// after the copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    char c = (char)in.ConsumeIntegral<uint8_t>();
    int max = in.ConsumeIntegralInRange<int>(-2, 5000);
    int sizes[] = {BUF_NAME, BUF_PATH, BUF_LINE, BUF_NAME_CAP, BUF_PATH_CAP, BUF_LINE_CAP, 11, 12, 40};
    // The range 0 to 8 covers the nine entries of the table.
    int size_choice = sizes[in.ConsumeIntegralInRange<int>(0, 8)];
    std::string set = fuzz_text(in, 8);
    std::string text = fuzz_text(in, 4400);
    std::string other = fuzz_text(in, 4400);
    // The buffer as allocated at the larger size of its kind.
    int alloc = size_choice == BUF_NAME_CAP ? BUF_NAME : size_choice == BUF_PATH_CAP ? BUF_PATH
              : size_choice == BUF_LINE_CAP ? BUF_LINE : size_choice;

    {
        FuzzBuf b(text, alloc);
        text_quote(b.data(), size_choice);
        text_unquote(b.data());
    }
    {
        // The unbounded form: two more characters of room.
        FuzzBuf b(text, text.size() + 3);
        text_quote(b.data());
    }
    {
        FuzzBuf b(text, text.size() + 1);
        text_collapse_char(b.data(), c);
        text_trim_left_char(b.data(), c);
        text_trim_right_char(b.data(), c);
        text_remove_char(b.data(), c);
        text_remove_chars(b.data(), set.c_str());
        text_first_word(b.data());
    }
    {
        // Room for the terminator and one added slash.
        FuzzBuf b(text, text.size() + 2);
        path_add_trailing_slash(b.data());
        path_trim_trailing(b.data());
    }
    {
        FuzzBuf b(text, alloc);
        buf_append(b.data(), size_choice, other.c_str());
        buf_truncate(b.data(), size_choice, max);
        buf_copy(b.data(), size_choice, other.c_str());
        // Compared with the allocation, not size_choice, so what matters is that the terminator
        // still fits in the real buffer.
        if (std::strlen(b.data()) >= (size_t)alloc)
            abort();
        buf_append_known(b.data(), alloc, other.c_str());
        buf_truncate_known(b.data(), alloc, max);
    }
    return 0;
}
