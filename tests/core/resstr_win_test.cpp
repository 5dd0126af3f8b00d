/*
 * Runs the string, sound, caption and version code against Windows itself: the program's own
 * resources, a language module loaded from beside the executable, and real windows. Process-wide
 * state, such as the language module, the frame handle and the title setting, is changed for a
 * test and put back before it ends. Handles are taken out of that state before they are freed or
 * destroyed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"

namespace {

// The path is cut at its last backslash, so the result has none at the end and the caller adds it.
std::string exe_folder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = 0;
    return path;
}

TEST(ResStringSystem, ProgramTextsAndTheLanguageModule)
{
    res_set_string_loader(nullptr);
    // Copied into a std::string because the buffers behind res_string are used again by later
    // lookups.
    std::string own = res_string(614, nullptr);
    ASSERT_FALSE(own.empty());  // the program's own table is there
    std::string help = res_string(613, nullptr);
    ASSERT_FALSE(help.empty());

    std::string dll = exe_folder() + "\\lang_fixture.dll";
    // Loaded as data, the module gives its resources without any of its code being run.
    HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << dll;
    res_language_module = module;
    EXPECT_STREQ(res_string(614, nullptr), "Hilfedatei nicht gefunden.");  // overridden there
    EXPECT_EQ(res_string(613, nullptr), help);                              // the rest from the program
    EXPECT_STREQ(res_string(65000, nullptr), "");                            // in neither
    // Cleared before FreeLibrary, so that no lookup can go to a module that is no longer loaded.
    res_language_module = nullptr;
    FreeLibrary(module);
    EXPECT_EQ(res_string(614, nullptr), own);
}

TEST(SoundSystem, BuiltInSoundsAreShortPcmWaves)
{
    // At 22050 samples of two bytes, a second takes 44100 bytes, so even the 2202 bytes of the
    // click last less than 50 ms.
    struct Case {
        int id;
        uint32_t bytes;
    } cases[] = {{RES_WAVE_ERROR, 1982}, {RES_WAVE_CLICK, 2202}};
    for (const Case &c : cases) {
        const unsigned char *w = (const unsigned char *)sound_system_seam()->find_wave(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        uint32_t riff_size, rate;
        uint16_t format, channels, bits;
        // The fields are read at their places in a RIFF header with memcpy, which needs no
        // alignment of the resource.
        memcpy(&riff_size, w + 4, 4);
        memcpy(&format, w + 20, 2);
        memcpy(&channels, w + 22, 2);
        memcpy(&rate, w + 24, 4);
        memcpy(&bits, w + 34, 2);
        EXPECT_EQ(memcmp(w, "RIFF", 4), 0);
        EXPECT_EQ(memcmp(w + 8, "WAVE", 4), 0);
        // The size field leaves out the first eight bytes, the "RIFF" tag and the field itself:
        // 1974 there means 1982 in all.
        EXPECT_EQ(riff_size + 8, c.bytes);
        EXPECT_EQ(format, 1);  // PCM
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, 22050u);
        EXPECT_EQ(bits, 16);
    }
    EXPECT_EQ(sound_system_seam()->find_wave(61), nullptr);
}

// Counts the captions actually set on a window.
int settext_count = 0;
// The message still goes on to DefWindowProcA, which stores the caption that GetWindowTextA reads
// back.
LRESULT CALLBACK counting_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SETTEXT) settext_count++;
    return DefWindowProcA(w, m, wp, lp);
}

TEST(WindowText, SetOnlyWhenItDiffers)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = counting_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibTextTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("QuibTextTest", "Quib", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    // Set to zero only after the window exists, so that nothing sent during its creation is
    // counted.
    settext_count = 0;
    window_set_text_if_changed(w, "Quib");
    EXPECT_EQ(settext_count, 0);
    window_set_text_if_changed(w, "Quib My title");
    EXPECT_EQ(settext_count, 1);
    char text[64];
    GetWindowTextA(w, text, sizeof text);
    EXPECT_STREQ(text, "Quib My title");
    window_set_text_if_changed(w, "Quib My title");
    EXPECT_EQ(settext_count, 1);
    window_set_text_if_changed(nullptr, "x");  // no window: nothing
    DestroyWindow(w);
}

TEST(MainTitleSystem, FrameCaptionFollowsTheTitleSetting)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = counting_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibFrameTitleTest";
    RegisterClassA(&wc);
    HWND frame = CreateWindowA("QuibFrameTitleTest", "Quib", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(frame, nullptr);
    // Saved after the assertion on the window: if that fails, the test returns with these globals
    // untouched.
    HWND saved_frame = app_frame_hwnd;
    char saved_title[BUF_PATH];
    buf_copy(saved_title, settings_app_title);
    app_frame_hwnd = frame;
    buf_copy(settings_app_title, "\x02My\x02 title");
    mainwin_update_title();
    char caption[64];
    GetWindowTextA(frame, caption, sizeof caption);
    EXPECT_STREQ(caption, "Quib My title");
    // Starting from a longer caption shows that an empty title brings back the bare name and does
    // not merely leave the caption alone.
    buf_copy(settings_app_title, "");
    mainwin_update_title();
    GetWindowTextA(frame, caption, sizeof caption);
    EXPECT_STREQ(caption, "Quib");
    // Put back before DestroyWindow, so that app_frame_hwnd does not name a destroyed window.
    app_frame_hwnd = saved_frame;
    buf_copy(settings_app_title, saved_title);
    DestroyWindow(frame);
}

TEST(OsVersionSystem, DetectsAKnownSystem)
{
    // The same buffer is returned, and the name in it has to be exactly one of those listed.
    char name[BUF_NAME] = {};
    EXPECT_EQ(os_detect_version(name), name);
    const char *known[] = {"95", "98", "ME", "NT", "2K", "XP", "2003", "Vista"};
    bool found = false;
    for (const char *k : known) found = found || !strcmp(name, k);
    EXPECT_TRUE(found) << name;
}

}  // namespace
