// Type arguments of COM calls: any text is refused or read as one known type, with its marks,
// and a name that is exactly the text after the type words.
#include "fuzz_util.h"

#include <string>

#include "extensions/com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::string text = fuzz_text(in, 2000);
    ComType t;
    if (!com_parse_type(text.c_str(), &t))
        return 0;
    if (t.vartype == 0 || t.vartype == COM_VT_VARIANT || (t.byref != 0 && t.byref != 1) ||
        (t.wrapper != 0 && t.wrapper != 1))
        abort();
    size_t n = strlen(t.name);
    if (n > 256 || n > text.size() || text.compare(text.size() - n, n, t.name) != 0)
        abort();
    if (t.byref != (text.substr(0, text.size() - n).find('*') != std::string::npos))
        abort();
    // The text of a boolean never breaks the reader either.
    com_text_is_true(text.c_str());
    return 0;
}
