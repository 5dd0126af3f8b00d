// The settings written at exit, and the notice of those that could not be.
#include <windows.h>

#include <cstdio>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"

static void exit_notice_box(const char *text)
{
    MessageBoxA(nullptr, text, "Quib", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

static void (*exit_notice)(const char *text) = exit_notice_box;

void settings_set_exit_notice(void (*notice)(const char *text))
{
    // Null puts the message box back, so exit_notice can be called without a check.
    exit_notice = notice ? notice : exit_notice_box;
}

int settings_flush_at_exit()
{
    if (ini_flush_all())
        return 1;
    char files[BUF_LINE], format[BUF_LINE], text[BUF_LINE];
    ini_unsaved_files(files, sizeof files);
    res_string(RES_SETTINGS_WRITE_FAILED, format);
    // The resource string is itself the format: it must hold one %s, which receives the file list,
    // and no other conversion.
    std::snprintf(text, sizeof text, format, files);
    exit_notice(text);
    // Showing the notice doesn't change the result: 0 still reports unsaved files.
    return 0;
}
