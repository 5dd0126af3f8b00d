#include <windows.h>

#include <cstring>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/font.h"
#include "irc/services.h"
#include "script/services.h"
#include "shell/app.h"
#include "shell/window.h"

namespace {

int screen_dpi()
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 0;
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

int dc_charset(HDC dc)
{
    if (!dc)
        return -1;
    return GetTextCharset(dc);
}

int ansi_codepage()
{
    return (int)GetACP();
}

bool window_is_listed(Window *window)
{
    for (Window *w = win_list; w; w = w->next)
        if (w == window)
            return true;
    return false;
}

// The frame's DC when there is a frame, else the screen's.
HWND measuring_window()
{
    return app_frame_hwnd && IsWindow(app_frame_hwnd) ? app_frame_hwnd : nullptr;
}

struct FaceSearch {
    int wanted;
    int first;
    int offers_wanted;
};

int CALLBACK face_charset_proc(const LOGFONTA *font, const TEXTMETRICA *, DWORD, LPARAM data)
{
    FaceSearch *s = (FaceSearch *)data;
    if (s->first < 0)
        s->first = font->lfCharSet;
    if (font->lfCharSet == s->wanted)
        s->offers_wanted = 1;
    return 1;
}

}  // namespace

const FontSeam *font_system_seam()
{
    static const FontSeam seam = {screen_dpi, dc_charset, ansi_codepage};
    return &seam;
}

int font_get_metrics(HDC dc, int *char_width, int *line_height, int *mean_width)
{
    TEXTMETRICA tm;
    if (!dc || !GetTextMetricsA(dc, &tm))
        return 0;
    FontMetricsRaw raw = {tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmHeight};
    font_metrics_from_raw(raw, char_width, line_height, mean_width);
    return 1;
}

HFONT font_make(const char *face, int size, int weight, int charset, int underline)
{
    return CreateFontA(-size, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, (BYTE)charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       face);
}

int font_create_for_window(Window *window, const char *face, int size, int weight, int charset)
{
    if (!window || !window_is_listed(window))
        return 0;
    HFONT font = font_make(face, size, weight, charset, 0);
    if (!font)
        return 0;
    HWND owner = measuring_window();
    HDC dc = GetDC(owner);
    if (!dc) {
        DeleteObject(font);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, font);
    font_get_metrics(dc, &window->charWidth, &window->lineHeight, &window->fontExtra);
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
    if (window->font)
        DeleteObject(window->font);
    window->font = font;
    return 1;
}

void font_apply_to_window(Window *window)
{
    if (!window)
        return;
    if (window->editHwnd)
        SendMessageA(window->editHwnd, WM_SETFONT, (WPARAM)window->font, TRUE);
    if (window->edit2Hwnd)
        SendMessageA(window->edit2Hwnd, WM_SETFONT, (WPARAM)window->font, TRUE);
    if (window->listHwnd) {
        SendMessageA(window->listHwnd, WM_SETFONT, (WPARAM)window->font, FALSE);
        int height = window->lineHeight;
        if (window->kind != WIN_KIND_CHANNEL && !(window->kind == WIN_KIND_CUSTOM && window->subtype == 1)) {
            if (window->spacingOption == 1)
                height = window->lineHeight * 2 - 1;
            else if (window->spacingOption == 3)
                height = window->lineHeight + window->lineHeight / 3;
        }
        SendMessageA(window->listHwnd, LB_SETITEMHEIGHT, 0, height);
    }
    // Every line re-wraps the next time it is painted.
    for (TextLine *n = window->lines; n; n = n->next) {
        n->num4 = 0;
        n->num5 = 0;
    }
    if (window->hwnd)
        RedrawWindow(window->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void font_apply_all(int include_custom)
{
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind == WIN_KIND_CUSTOM && !include_custom)
            continue;
        char face[BUF_NAME];
        buf_copy(face, w->fontName);
        int size = w->fontSize, weight = w->fontWeight, charset = w->fontCharset, encoding = w->encoding;
        font_load_window_settings(w);
        bool changed = std::strcmp(face, w->fontName) != 0 || size != w->fontSize || weight != w->fontWeight ||
                       charset != w->fontCharset || encoding != w->encoding;
        if (changed && font_create_for_window(w, w->fontName, w->fontSize, w->fontWeight, w->fontCharset))
            font_apply_to_window(w);
    }
    if (app_frame_hwnd)
        RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

int font_face_exists(const char *face, int wanted_charset)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 1;
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    buf_copy(lf.lfFaceName, (int)sizeof lf.lfFaceName, face ? face : "");
    FaceSearch s = {wanted_charset, -1, 0};
    EnumFontFamiliesExA(dc, &lf, (FONTENUMPROCA)face_charset_proc, (LPARAM)&s, 0);
    ReleaseDC(nullptr, dc);
    if (s.offers_wanted || s.first < 0)
        return wanted_charset;
    return s.first;
}

int font_set_window(HWND hwnd, const char *face, int size, int weight, int charset, int encoding,
                    const char *name, int kind, int subtype, int change_default, int use_default)
{
    if (hwnd || (!name && kind < 0)) {
        Window *w = nullptr;
        for (Window *n = win_list; n && !w; n = n->next)
            if (hwnd && n->hwnd == hwnd)
                w = n;
        if (!w)
            return 0;
        if (use_default && !change_default) {
            char key[BUF_NAME];
            font_window_key(w, key);
            if (key[0])
                font_remove_own_key(w->name);
            font_load_window_settings(w);
            face = w->fontName;
            size = w->fontSize;
            weight = w->fontWeight;
            charset = w->fontCharset;
            encoding = w->encoding;
        } else {
            font_store_setting(w->name, w->kind, w->subtype, face, size, weight, charset, encoding, change_default,
                               use_default);
        }
        char face_copy[BUF_NAME];
        buf_copy(face_copy, face);
        if (!font_create_for_window(w, face_copy, size, weight, charset))
            return 0;
        buf_copy(w->fontName, face_copy);
        w->fontSize = size;
        w->fontWeight = weight;
        w->fontCharset = charset;
        w->encoding = encoding;
        font_apply_to_window(w);
        return 1;
    }
    if (use_default && !change_default) {
        font_remove_own_key(name);
        return 1;
    }
    return font_store_setting(name, kind, subtype, face, size, weight, charset, encoding, change_default, use_default);
}

// ---- /font ------------------------------------------------------------------------------

namespace {

constexpr int MENU_FONT = 134;

Window *window_of_kind(ServerConnection *conn, int kind, int subtype)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == kind && (subtype < 0 || w->subtype == subtype) &&
            (kind == WIN_KIND_URLS || kind == WIN_KIND_NOTIFY || kind == WIN_KIND_FINGER || w->connection == conn))
            return w;
    return nullptr;
}

Window *window_named(const char *name, ServerConnection *conn)
{
    const char *nick = name[0] == '=' ? name + 1 : name;
    for (Window *w = win_list; w; w = w->next) {
        if (lstrcmpiA(w->name, name) == 0 && (w->connection == conn || !conn))
            return w;
        if (w->kind == WIN_KIND_QUERY && w->subtype == 3) {
            const char *blank = std::strchr(w->name, ' ');
            if (blank && lstrcmpiA(blank + 1, nick) == 0)
                return w;
        }
    }
    for (Window *w = win_list; w; w = w->next)
        if (lstrcmpiA(w->name, name) == 0)
            return w;
    return nullptr;
}

bool is_channel_name(const char *name)
{
    return name[0] == '#' || name[0] == '&' || name[0] == '+' || name[0] == '!';
}

int points_to_pixels(Window *w, int points)
{
    HWND h = w && w->hwnd ? w->hwnd : nullptr;
    HDC dc = GetDC(h);
    if (!dc)
        return points;
    int pixels = MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(h, dc);
    return pixels;
}

}  // namespace

int cmd_font(HWND window, char **words, char *scratch1, char *scratch2, int send_class, ServerConnection *conn)
{
    if (!words || !words[0] || !words[1]) {
        if (app_frame_hwnd)
            PostMessageA(app_frame_hwnd, WM_COMMAND, MENU_FONT, 0);
        return 1;
    }
    FontCommand c;
    int parsed = font_command_parse(words, &c);
    if (parsed == 3)
        return script_report_command_error(window, "font", nullptr, 3);
    if (parsed == 0)
        return script_report_command_error(window, "font", nullptr, 0);

    Window *target = nullptr;
    const char *store_name = nullptr;
    switch (c.target_switch) {
    case 'a': {
        HWND active = win_get_active_hwnd();
        target = active ? win_find_by_hwnd(active) : nullptr;
        if (!target && conn)
            target = win_find_by_hwnd(conn->status_hwnd);
        break;
    }
    case 's': target = conn ? win_find_by_hwnd(conn->status_hwnd) : nullptr; break;
    case 'l': target = window_of_kind(conn, WIN_KIND_CHANLIST, -1); break;
    case 'u': target = window_of_kind(conn, WIN_KIND_URLS, -1); break;
    case 'n': target = window_of_kind(conn, WIN_KIND_NOTIFY, -1); break;
    case 'k': target = window_of_kind(conn, WIN_KIND_LINKS, -1); break;
    case 'g': target = window_of_kind(conn, WIN_KIND_FINGER, -1); break;
    case 'm': target = window_of_kind(conn, WIN_KIND_QUERY, 2); break;
    default:
        if (c.target[0]) {
            target = window_named(c.target, conn);
            if (!target) {
                if (!is_channel_name(c.target))
                    return script_report_command_error(window, "font", nullptr, 3);
                store_name = c.target;
            }
        } else {
            target = win_find_by_hwnd(window);
        }
        break;
    }
    if (c.target_switch && !target)
        return script_report_command_error(window, "font", nullptr, 3);

    char face[BUF_NAME];
    int charset = 1, encoding = 0;
    if (target) {
        buf_copy(face, target->fontName);
        charset = target->fontCharset;
        encoding = target->encoding;
    } else {
        buf_copy(face, "FixedSys");
    }
    if (c.has_face)
        buf_copy(face, c.face);
    if (c.has_charset)
        charset = c.charset;
    if (c.encoding >= 0)
        encoding = c.encoding;
    int size = c.has_size ? c.size : (target ? target->fontSize : 12);
    if (size < 0)
        size = points_to_pixels(target, -size);
    int weight = c.bold ? 700 : 400;
    charset = font_face_exists(face, charset);

    if (c.reset) {
        char scripts[BUF_PATH];
        ini_read("Fonts", "fscripts", "Courier New,12", scripts, sizeof scripts, settings_main_file);
        ini_write("fonts", nullptr, nullptr, settings_main_file);
        if (c.has_size) {
            static const int kinds[][2] = {{WIN_KIND_STATUS, 0}, {WIN_KIND_CHANNEL, 0}, {WIN_KIND_QUERY, 1},
                                           {WIN_KIND_DCC, 1},    {WIN_KIND_DCC, 2},     {WIN_KIND_CHANLIST, 0},
                                           {WIN_KIND_FINGER, 0}, {WIN_KIND_URLS, 0},    {WIN_KIND_NOTIFY, 0},
                                           {WIN_KIND_LINKS, 0}};
            for (const auto &k : kinds)
                font_store_setting("", k[0], k[1], face, size, weight, charset, encoding, 1, 1);
        }
        ini_write("fonts", "fscripts", scripts, settings_main_file);
        font_apply_all(1);
        return 1;
    }

    if (store_name) {
        font_set_window(nullptr, face, size, weight, charset, encoding, store_name, WIN_KIND_CHANNEL, 0,
                        c.change_default, c.use_default);
    } else if (!font_set_window(target->hwnd, face, size, weight, charset, encoding, target->name, target->kind,
                                target->subtype, c.change_default, c.use_default)) {
        return script_report_command_error(window, "font", nullptr, 3);
    }
    font_apply_all(0);
    return 1;
}
