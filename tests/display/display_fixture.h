// What the display tests share: a settings file in a temporary folder, a listed window with
// a connection, and a measuring device in which every character is a fixed number of pixels
// wide (one more when bold).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/services.h"
#include "win/window.h"

// The colour tables at their defaults: every item its fallback colour, the default palette.
inline void colours_to_defaults()
{
    for (ColourItem &it : colour_items)
        it.current = it.fallback;
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
        colour_palette[i] = colour_default_palette[i];
}

// The colour tables as a fresh start has them, for a test that paints.
struct DefaultColours {
    DefaultColours()
    {
        colour_init();
        colours_to_defaults();
    }
};

// A screen of 24 bits whose nearest colour is the colour asked; the colour tables are back at
// their defaults afterwards.
struct ExactScreen {
    static int bits() { return 24; }
    static int nearest(COLORREF c, COLORREF *out) { return *out = c, 1; }
    static COLORREF system_colour(int) { return 0; }
    static void repaint() {}
    ColourSeam seam{bits, nearest, system_colour, repaint};
    ExactScreen()
    {
        colour_set_seam(&seam);
        colour_init();
    }
    ~ExactScreen()
    {
        colour_free_schemes();
        colour_set_seam(nullptr);
        colour_init();
        colours_to_defaults();
    }
};

struct SettingsFile {
    IniTemp t{"display"};
    char saved_main[BUF_PATH];
    SettingsFile()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        std::error_code ec;
        std::filesystem::remove(t.native("quib.ini"), ec);  // left by a run that died
    }
    ~SettingsFile()
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
    }
    std::string get(const char *section, const char *key)
    {
        char out[BUF_LINE];
        ini_read(section, key, "", out, sizeof out, settings_main_file);
        return out;
    }
    void put(const char *section, const char *key, const char *value)
    {
        ini_write(section, key, value, settings_main_file);
    }
    std::string file()
    {
        ini_flush(settings_main_file);
        return t.read("quib.ini");
    }
};

// The fixed-width device and the attention answers the tests choose.
struct FakeDisplay {
    inline static FakeDisplay *current = nullptr;
    int char_width = 10;
    int in_background = 1;
    int needs_attention = 1;
    int minimised = 0;
    int paints = 0;
    int invalidations = 0;
    int extent_calls = 0;
    long measured_chars = 0;
    PrintSeam seam{};

    struct Device {
        int bold;
    };
    static void *open(Window *) { return new Device{0}; }
    static void close(void *d) { delete (Device *)d; }
    static int extent(void *d, const char *text, int length, int utf8)
    {
        current->extent_calls++;
        current->measured_chars += length;
        int chars = 0;
        for (int i = 0; i < length; i++)
            if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
                chars++;
        return chars * (current->char_width + (((Device *)d)->bold ? 1 : 0));
    }
    static int select_font(void *d, int bold, int) { return ((Device *)d)->bold = bold, 0; }
    static void paint(Window *, void *, const RECT *) { current->paints++; }
    static void invalidate(Window *) { current->invalidations++; }
    static int hidden(Window *) { return current->minimised; }
    static void timer() {}
    static int background(Window *) { return current->in_background; }
    static int attention(Window *) { return current->needs_attention; }

    FakeDisplay()
    {
        current = this;
        seam = {open, close, extent, select_font, paint, invalidate, hidden, timer, background, attention};
        print_set_seam(&seam);
    }
    ~FakeDisplay()
    {
        print_set_seam(nullptr);
        current = nullptr;
    }
};

// A listed window of a kind with a pane, a text area and a live connection.
struct TestWindows {
    std::vector<std::unique_ptr<Window>> windows;
    ServerConnection conn{};
    ServerConnection *saved_conns;
    Window *saved_list;
    // Made-up handles carry a high word no real window has: Wine takes a handle whose high
    // word is 0 as the window of that slot whatever its generation, so a small number would
    // name whatever real window a test made there, and its size would change the layout.
    int next_handle = 0x7ff00100;

    TestWindows()
    {
        saved_conns = conn_list;
        conn_list = &conn;
        saved_list = win_list;
        win_list = nullptr;
    }
    ~TestWindows()
    {
        for (auto &w : windows)
            list_free(&w->lines);
        win_list = saved_list;
        conn_list = saved_conns;
    }
    Window *make(int kind, int subtype = 0, int width = 400, int height = 200)
    {
        windows.push_back(std::make_unique<Window>());
        Window *w = windows.back().get();
        w->hwnd = (HWND)(intptr_t)(next_handle++);
        w->paneHwnd = (HWND)(intptr_t)(next_handle++);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        w->textRect = RECT{0, 0, width, height};
        w->charWidth = 10;
        w->lineHeight = 16;
        w->fontExtra = 10;
        w->timestampOption = 0;
        w->spacingOption = 0;
        w->markerOption = 1;
        w->markerStale = 1;
        w->logFile = -1;
        for (int i = 0; i < 50; i++)
            w->tabStops[i] = 8 * (i + 1);
        Window **tail = &win_list;
        while (*tail)
            tail = &(*tail)->next;
        *tail = w;
        return w;
    }
};

inline std::vector<std::string> line_texts(const Window *w)
{
    std::vector<std::string> out;
    for (const TextLine *n = w->lines; n; n = n->next)
        out.push_back(n->text);
    return out;
}
