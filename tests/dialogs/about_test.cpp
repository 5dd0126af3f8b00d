// The about box's rows and notices, apart from the window system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/about.h"

TEST(About, RowsNameEveryLinkedLibraryAndOpenSslOnlyWhenLoaded)
{
    AboutLibrary rows[ABOUT_LIBRARY_COUNT];
    // A null version means OpenSSL is not loaded: its row is still filled in, but with an empty
    // version, as checked after the loop.
    about_libraries(rows, nullptr);
    // Both lists are matched to the rows by index, so a change in row order must be made in each.
    const char *names[] = {"OpenSSL", "PCRE2", "zlib", "libpng", "libjpeg-turbo", "giflib"};
    const int notices[] = {ABOUT_LICENCE_OPENSSL, ABOUT_LICENCE_PCRE2,   ABOUT_LICENCE_ZLIB,
                           ABOUT_LICENCE_LIBPNG,  ABOUT_LICENCE_LIBJPEG, ABOUT_LICENCE_GIFLIB};
    for (int i = 0; i < ABOUT_LIBRARY_COUNT; i++) {
        EXPECT_STREQ(names[i], rows[i].name);
        EXPECT_EQ(notices[i], rows[i].licence);
        // Every linked library has a version of digits and dots at its start.
        if (i > 0)
            EXPECT_TRUE(rows[i].version[0] >= '1' && rows[i].version[0] <= '9' && std::strchr(rows[i].version, '.'))
                << names[i] << " " << rows[i].version;
    }
    EXPECT_STREQ("", rows[0].version);
    about_libraries(rows, "3.0.20");
    EXPECT_STREQ("3.0.20", rows[0].version);
}

TEST(About, NoticesEndTheirLinesAsAnEditControlShowsThem)
{
    // CR, LF and CRLF each count as one line end and come out as CRLF, so an existing CRLF isn't
    // doubled and blank lines survive. Text stops at the first NUL; the explicit length 9 (4 + 1 +
    // 4) keeps that NUL inside the input.
    const struct {
        std::string in, out;
    } cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\rtwo\n\n", "one\r\ntwo\r\n\r\n"},
        {std::string("kept\0lost", 9), "kept"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.out, about_notice_text(c.in.data(), c.in.size())) << c.in;
}
