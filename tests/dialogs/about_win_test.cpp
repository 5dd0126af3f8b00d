// The about box as the user opens it: always the program's own template, whatever language
// module is loaded; the program's name and version; a row for every library linked into the
// program with the version it reports, OpenSSL's only while it is loaded; and each row's
// licence notice, shown whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/about.h"
#include "dialogs/services.h"
#include "net/services.h"
#include "play_fixture.h"

namespace {

std::string about_exe_folder()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}

struct AboutSeen {
    std::string title, name;
    std::vector<std::string> rows;
    std::vector<std::string> notices;  // UTF-8
    std::vector<int> notice_lines;
};

// Opens the about box, reads it row by row and closes it.
AboutSeen about_open()
{
    AboutSeen seen;
    DialogPlay play{{{"About Quib", [&](HWND d) {
        char text[BUF_LINE] = "";
        GetWindowTextA(d, text, sizeof text);
        seen.title = text;
        GetDlgItemTextA(d, ABOUT_NAME, text, sizeof text);
        seen.name = text;
        HWND list = GetDlgItem(d, ABOUT_LIBRARIES);
        const int rows = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < rows; i++) {
            SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            seen.rows.push_back(text);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)i, 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(ABOUT_LIBRARIES, LBN_SELCHANGE), (LPARAM)list);
            HWND edit = GetDlgItem(d, ABOUT_LICENCE);
            std::wstring wide((size_t)GetWindowTextLengthW(edit) + 1, L'\0');
            GetWindowTextW(edit, &wide[0], (int)wide.size());
            std::string utf8((size_t)wide.size() * 3 + 1, '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], (int)utf8.size(), nullptr, nullptr);
            seen.notices.push_back(utf8.c_str());
            seen.notice_lines.push_back((int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
        }
        play_click(d, IDOK);
    }}}};
    const INT_PTR r = play_dialogs(play, [] { return dlg_run_modal(nullptr, 10, dlg_proc_for_template(10), 0); });
    EXPECT_EQ(IDOK, r);
    EXPECT_EQ(1u, play.done);
    return seen;
}

struct AboutBox : ::testing::Test {
    HMODULE module = nullptr;
    char saved_version[BUF_NAME];

    void SetUp() override
    {
        buf_copy(saved_version, app_version_text);
        buf_copy(app_version_text, "v7.3");
        // A language module that has a template 10 of its own.
        module = LoadLibraryA((about_exe_folder() + "\\dlg_fixture.dll").c_str());
        ASSERT_NE(nullptr, module);
        res_language_module = module;
    }
    void TearDown() override
    {
        res_language_module = nullptr;
        FreeLibrary(module);
        ssl_unload_library();
        buf_copy(app_version_text, saved_version);
    }
};

TEST_F(AboutBox, NamesTheProgramAndEveryLibraryWithItsVersionAndNotice)
{
    char pcre2[64] = "";
    pcre2_config(PCRE2_CONFIG_VERSION, pcre2);
    char jpeg[32], gif[32];
    std::snprintf(jpeg, sizeof jpeg, "%d.%d.%d", LIBJPEG_TURBO_VERSION_NUMBER / 1000000,
                  LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000, LIBJPEG_TURBO_VERSION_NUMBER % 1000);
    std::snprintf(gif, sizeof gif, "%d.%d.%d", GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    const std::vector<std::string> linked = {std::string("PCRE2 ") + pcre2, std::string("zlib ") + zlibVersion(),
                                             std::string("libpng ") + png_get_libpng_ver(nullptr),
                                             std::string("libjpeg-turbo ") + jpeg, std::string("giflib ") + gif};
    // A line of each notice, and how many lines it has at least.
    const struct {
        const char *line;
        int lines;
    } notices[] = {{"Apache License", 150},
                   {"Copyright (c) 1997-2022 University of Cambridge", 70},
                   {"Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler", 15},
                   {"PNG Reference Library License version 2", 100},
                   {"the Independent JPEG Group", 100},
                   {"Copyright (c) 1997  Eric S. Raymond", 15}};

    AboutSeen seen = about_open();
    EXPECT_EQ("About Quib", seen.title);
    EXPECT_EQ("Quib v7.3", seen.name);
    ASSERT_EQ(6u, seen.rows.size());
    EXPECT_EQ("OpenSSL (not loaded: TLS is not available)", seen.rows[0]);
    EXPECT_EQ(linked, std::vector<std::string>(seen.rows.begin() + 1, seen.rows.end()));
    ASSERT_EQ(6u, seen.notices.size());
    for (size_t i = 0; i < 6; i++) {
        EXPECT_NE(std::string::npos, seen.notices[i].find(notices[i].line)) << seen.rows[i];
        EXPECT_GE(seen.notice_lines[i], notices[i].lines) << seen.rows[i];
    }
    // A name in a notice keeps its letters.
    EXPECT_NE(std::string::npos, seen.notices[4].find("Viktor Szathm\xc3\xa1ry"));

    // Once the TLS layer has loaded OpenSSL, its row tells the loaded library's version.
    ASSERT_EQ(1, ssl_load_library()) << "the OpenSSL libraries beside the tests";
    seen = about_open();
    ASSERT_EQ(6u, seen.rows.size());
    EXPECT_EQ(0u, seen.rows[0].rfind("OpenSSL 3.", 0)) << seen.rows[0];
    EXPECT_NE(std::string::npos, seen.notices[0].find("Apache License"));
}

}  // namespace
