// What the fuzz targets share: the input split into switches and a text.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A heap buffer of exactly size bytes holding the text (cut to size - 1) and its NUL, so
// that the address sanitizer sees any write past the caller's buffer.
struct FuzzBuf {
    std::vector<char> bytes;
    FuzzBuf(const std::string &text, size_t size)
    {
        if (size == 0)
            size = 1;
        bytes.assign(size, 0);
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(bytes.data(), text.data(), n);
    }
    char *data() { return bytes.data(); }
    int size() const { return (int)bytes.size(); }
};

// The rest of the input as a text without NULs.
inline std::string fuzz_text(FuzzedDataProvider &in, size_t max = 5000)
{
    std::string s = in.ConsumeRandomLengthString(max);
    return std::string(s.c_str());
}
