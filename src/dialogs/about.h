// The about box (template 10): the program's name and version, and the libraries linked into
// it with their versions and licence notices, which a program that ships them must show.
#pragma once

#include <cstddef>
#include <string>

#include "core/text.h"
#include "core/wintypes.h"

// The licence notices the program carries, one resource of raw data each.
enum {
    ABOUT_LICENCE_OPENSSL = 1100,
    ABOUT_LICENCE_PCRE2 = 1101,
    ABOUT_LICENCE_ZLIB = 1102,
    ABOUT_LICENCE_LIBPNG = 1103,
    ABOUT_LICENCE_LIBJPEG = 1104,
    ABOUT_LICENCE_GIFLIB = 1105,
};

// The about box's controls and texts.
enum {
    ABOUT_NAME = 1001,      // "Quib" and the version
    ABOUT_LIBRARIES = 1002, // one row per library
    ABOUT_LICENCE = 1003,   // the chosen row's licence notice
};
enum {
    ABOUT_STR_NAME = 5344,        // the program's name and version
    ABOUT_STR_LIBRARY = 5345,     // a library's name and its version
    ABOUT_STR_NO_OPENSSL = 5346,  // OpenSSL when it is not loaded
};

constexpr int ABOUT_LIBRARY_COUNT = 6;

struct AboutLibrary {
    const char *name;
    char version[BUF_NAME];  // as the library reports it; empty for OpenSSL when not loaded
    int licence;             // its ABOUT_LICENCE_ resource
};

// The libraries in the order shown. OpenSSL is loaded at run time: its version text is the
// one the loaded library gives (null or empty when it is not loaded); the others are linked
// in and asked themselves, or read from their headers where they have no call for it.
void about_libraries(AboutLibrary (&rows)[ABOUT_LIBRARY_COUNT], const char *openssl_version);

// A notice as an edit control shows it: every line ending (LF, CR LF or a lone CR) becomes
// CR LF; a NUL ends the text.
std::string about_notice_text(const char *data, size_t size);

INT_PTR QUIB_CALLBACK dlg_about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
