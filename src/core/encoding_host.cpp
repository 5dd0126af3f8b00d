// Code-page conversions for the native build, through iconv. Code page 0 (the system's
// ANSI code page) is taken as 1252.
#ifndef _WIN32

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/encoding.h"

namespace {

// Converts in full or not at all; the number of output bytes, or -1.
int convert(const char *to, const char *from, const char *in, size_t in_len, std::vector<char> &out)
{
    // iconv_open takes the target first and fails for an encoding name it does not know.
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1)
        return -1;
    // Four output bytes for each input byte plus 16, so 3 bytes get 28, allow the conversion to
    // run in a single call.
    out.assign(in_len * 4 + 16, 0);
    char *src = const_cast<char *>(in);
    char *dst = out.data();
    size_t left = in_len, room = out.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    if (r == (size_t)-1 || left != 0)
        return -1;
    // iconv lowers room by what it writes, so the difference is the output length.
    return (int)(out.size() - room);
}

void cp_name(int codepage, char *name, size_t size)
{
    snprintf(name, size, "CP%d", codepage ? codepage : 1252);
}

}  // namespace

int cp_to_utf16(int codepage, const char *text, int length, utf16_t *out, int out_units)
{
    if (!text || length <= 0)
        return 0;
    char name[32];
    cp_name(codepage, name, sizeof name);
    std::vector<char> buf;
    // Naming the byte order keeps a byte order mark out of the result; the later memcpy relies on
    // the host being little-endian too.
    int bytes = convert("UTF-16LE", name, text, (size_t)length, buf);
    if (bytes < 0)
        return 0;
    int units = bytes / 2;
    // Even a size query runs the whole conversion, so bad input already fails there.
    if (!out)
        return units;
    if (units > out_units)
        return 0;
    memcpy(out, buf.data(), (size_t)bytes);
    return units;
}

int utf16_to_cp(int codepage, const utf16_t *text, int length, char *out, int out_size)
{
    if (!text || length <= 0)
        return 0;
    char name[32];
    cp_name(codepage, name, sizeof name);
    std::vector<char> buf;
    // The length counts UTF-16 units while iconv wants bytes, hence the doubling.
    int bytes = convert(name, "UTF-16LE", (const char *)text, (size_t)length * 2, buf);
    if (bytes <= 0)
        return 0;
    if (!out)
        return bytes;
    if (bytes > out_size)
        return 0;
    memcpy(out, buf.data(), (size_t)bytes);
    return bytes;
}

#endif
