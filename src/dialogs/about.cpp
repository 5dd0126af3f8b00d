// The libraries the about box names and the versions they report.
#include "dialogs/about.h"

#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

namespace {

#define ABOUT_TEXT_OF(x) #x
#define ABOUT_TEXT(x) ABOUT_TEXT_OF(x)

void about_set(AboutLibrary &row, const char *name, const char *version, int licence)
{
    row.name = name;
    buf_copy(row.version, version ? version : "");
    row.licence = licence;
}

}  // namespace

void about_libraries(AboutLibrary (&rows)[ABOUT_LIBRARY_COUNT], const char *openssl_version)
{
    about_set(rows[0], "OpenSSL", openssl_version, ABOUT_LICENCE_OPENSSL);
    char pcre2[BUF_NAME] = "";
    // The version text is at most 24 code units long; the call answers its length or an error.
    if (pcre2_config(PCRE2_CONFIG_VERSION, nullptr) > (int)sizeof pcre2 ||
        pcre2_config(PCRE2_CONFIG_VERSION, pcre2) < 0)
        pcre2[0] = 0;
    about_set(rows[1], "PCRE2", pcre2, ABOUT_LICENCE_PCRE2);
    about_set(rows[2], "zlib", zlibVersion(), ABOUT_LICENCE_ZLIB);
    about_set(rows[3], "libpng", png_get_libpng_ver(nullptr), ABOUT_LICENCE_LIBPNG);
    // libjpeg-turbo and giflib tell their versions only in their headers.
    about_set(rows[4], "libjpeg-turbo", ABOUT_TEXT(LIBJPEG_TURBO_VERSION), ABOUT_LICENCE_LIBJPEG);
    char gif[BUF_NAME];
    std::snprintf(gif, sizeof gif, "%d.%d.%d", GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    about_set(rows[5], "giflib", gif, ABOUT_LICENCE_GIFLIB);
}

std::string about_notice_text(const char *data, size_t size)
{
    std::string out;
    out.reserve(size + size / 32);
    for (size_t i = 0; i < size && data[i]; i++) {
        if (data[i] == '\r' || data[i] == '\n') {
            if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
                i++;
            out += "\r\n";
            continue;
        }
        out += data[i];
    }
    return out;
}
