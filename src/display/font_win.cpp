/*
 * Makes, measures and applies window fonts through GDI, and runs the font command and the font
 * chooser. A request from cmd_font or font_choose_dialog goes to font_set_window, which stores the
 * setting, builds the font with font_create_for_window and brings the controls in line with
 * font_apply_to_window; font_apply_all then reloads the other windows so that a changed default
 * reaches them. font_make looks each face up with face_in_use, which swaps a missing face for an
 * installed one and caches the answer. The cache, the shared fonts and the chooser's state are
 * statics used without a lock, so these calls need to stay on one thread.
 */
#include <windows.h>

#include <commdlg.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "win/desktop.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/font.h"
#include "display/window_services.h"
#include "net/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/childwin.h"
#include "app/services.h"
#include "app/winopts.h"
#include "win/window.h"

namespace {

// Returns 0 when no screen DC can be had; font_parse_setting and replaced_size then count with 96.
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

// Asks with the window's font selected into a DC, so the answer is the charset GDI realised and
// not the one requested. paneHwnd is preferred over hwnd.
int window_charset(Window *w)
{
    if (!w || !w->font)
        return -1;
    HWND h = w->paneHwnd ? w->paneHwnd : w->hwnd;
    HDC dc = h && IsWindow(h) ? GetDC(h) : nullptr;
    if (!dc)
        return -1;
    HGDIOBJ old = SelectObject(dc, w->font);
    int charset = GetTextCharset(dc);
    // The previous object goes back before the release, so the window's font does not stay
    // selected in a DC that is handed back.
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return charset;
}

// Compares addresses and does not read through the argument, so font_create_for_window can ask
// this before touching a field of the window.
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
    // A null result is usable as it stands, because GetDC(nullptr) gives the screen's DC.
    return app_frame_hwnd && IsWindow(app_frame_hwnd) ? app_frame_hwnd : nullptr;
}

// Carries font_face_exists's question and answer through the enumeration. first starts at -1, and
// if that still stands afterwards the face was not found at all.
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
    static const FontSeam seam = {screen_dpi, dc_charset, ansi_codepage, window_charset};
    return &seam;
}

// On failure the three outputs are left untouched.
int font_get_metrics(HDC dc, int *char_width, int *line_height, int *mean_width)
{
    TEXTMETRICA tm;
    if (!dc || !GetTextMetricsA(dc, &tm))
        return 0;
    FontMetricsRaw raw = {tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmHeight};
    font_metrics_from_raw(raw, char_width, line_height, mean_width);
    return 1;
}

namespace {

// What a face named in a setting is drawn in, found once per face and charset.
struct FaceInUse {
    std::string asked;  // the face as named, lower case
    int charset;
    char face[LF_FACESIZE];
    int replaced;
};

// Returning 0 stops the enumeration, as one hit answers the question.
int CALLBACK face_found_proc(const LOGFONTA *, const TEXTMETRICA *, DWORD, LPARAM data)
{
    *(int *)data = 1;
    return 0;
}

// DEFAULT_CHARSET lets the face match in any charset. An empty name would enumerate all faces and
// report true, so the callers test for an empty name first.
bool system_has_face(HDC dc, const char *face)
{
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    buf_copy(lf.lfFaceName, (int)sizeof lf.lfFaceName, face);
    int found = 0;
    EnumFontFamiliesExA(dc, &lf, (FONTENUMPROCA)face_found_proc, (LPARAM)&found, 0);
    return found != 0;
}

// Builds the candidates for font_pick_substitute. The enumeration may report one face several
// times, for its styles or charsets, so names already listed are passed over and the first report
// decides pitch and scalability. Anything but a raster font counts as scalable.
int CALLBACK face_list_proc(const LOGFONTA *font, const TEXTMETRICA *, DWORD type, LPARAM data)
{
    std::vector<FaceCandidate> &list = *(std::vector<FaceCandidate> *)data;
    for (const FaceCandidate &c : list)
        if (lstrcmpiA(c.name, font->lfFaceName) == 0)
            return 1;
    FaceCandidate c = {};
    buf_copy(c.name, (int)sizeof c.name, font->lfFaceName);
    c.pitch = (font->lfPitchAndFamily & 3) == FIXED_PITCH ? FACE_PITCH_FIXED : FACE_PITCH_VARIABLE;
    c.scalable = !(type & RASTER_FONTTYPE);
    list.push_back(c);
    return 1;
}

// The face the system's own font mapping gives for a face it lacks, asked with the pitch
// wanted; empty when that face is drawn sideways, has another pitch or cannot be listed.
void mapped_face(HDC dc, const char *face, int pitch, int charset, char (&out)[LF_FACESIZE])
{
    out[0] = 0;
    const BYTE pitch_family = pitch == FACE_PITCH_FIXED      ? FIXED_PITCH | FF_MODERN
                              : pitch == FACE_PITCH_VARIABLE ? VARIABLE_PITCH | FF_SWISS
                                                             : DEFAULT_PITCH | FF_DONTCARE;
    // This font is only a probe: it is selected to read back which face GDI chose, then deleted.
    // Its height and weight are fixed values, not the caller's.
    HFONT font = CreateFontA(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, (BYTE)charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitch_family, face);
    if (!font)
        return;
    HGDIOBJ old = SelectObject(dc, font);
    char got[LF_FACESIZE] = "";
    TEXTMETRICA tm;
    if (GetTextFaceA(dc, (int)sizeof got, got) && GetTextMetricsA(dc, &tm)) {
        // The bit named fixed pitch is set for a variable pitch.
        const int got_pitch = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? FACE_PITCH_VARIABLE : FACE_PITCH_FIXED;
        // All tests must pass before out is filled; otherwise it stays empty and face_in_use turns
        // to its own list. A pitch of 0 accepts either pitch.
        if (got[0] && got[0] != '@' && (!pitch || got_pitch == pitch) && system_has_face(dc, got))
            buf_copy(out, got);
    }
    // The font has to leave the DC first, because DeleteObject does not work on a font that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(font);
}

// Looks in the cache by lower-case name and charset, and asks the system only on a miss. A missing
// face becomes what GDI maps it to, or font_pick_substitute's choice when that is unusable. If
// neither yields a face, the name stays as given and replaced is 0. The result is returned by
// value because a later call may move or clear the vector.
FaceInUse face_in_use(const char *face, int charset)
{
    static std::vector<FaceInUse> known;
    std::string asked = face ? face : "";
    for (char &c : asked)
        c = (char)std::tolower((unsigned char)c);
    for (const FaceInUse &f : known)
        if (f.charset == charset && f.asked == asked)
            return f;
    FaceInUse f;
    f.asked = asked;
    f.charset = charset;
    buf_copy(f.face, (int)sizeof f.face, face ? face : "");
    f.replaced = 0;
    // An empty name asks nothing of the system and comes back unchanged.
    HDC dc = face && face[0] ? GetDC(nullptr) : nullptr;
    if (dc) {
        if (!system_has_face(dc, face)) {
            FaceFacts facts;
            font_face_facts(face, &facts);
            char stand_in[LF_FACESIZE];
            mapped_face(dc, face, facts.pitch, charset, stand_in);
            if (!stand_in[0]) {
                std::vector<FaceCandidate> list;
                LOGFONTA all = {};
                all.lfCharSet = (BYTE)charset;
                EnumFontFamiliesExA(dc, &all, (FONTENUMPROCA)face_list_proc, (LPARAM)&list, 0);
                int pick = font_pick_substitute(list.data(), (int)list.size(), facts.pitch);
                if (pick >= 0)
                    buf_copy(stand_in, list[pick].name);
            }
            if (stand_in[0]) {
                buf_copy(f.face, stand_in);
                f.replaced = 1;
            }
        }
        ReleaseDC(nullptr, dc);
    }
    // A face the system lacks is asked about once; the list stays small (the faces of the settings).
    if (known.size() >= 256)
        known.clear();
    known.push_back(f);
    return f;
}

// The size a missing face of fixed sizes is drawn at when replaced: its smallest when less is asked.
int replaced_size(const char *face, int size)
{
    FaceFacts facts;
    font_face_facts(face, &facts);
    // Faces that scale, and unknown ones, have 0 here and keep the size asked for.
    if (!facts.smallest_points)
        return size;
    int dpi = screen_dpi();
    // MS Sans Serif has a smallest size of 8 points, which is 8 * 96 / 72, rounded to 11 pixels at
    // 96 dpi. Asked for 8 pixels this gives 11; asked for 14 it gives 14.
    int smallest = MulDiv(facts.smallest_points, dpi > 0 ? dpi : 96, 72);
    return size < smallest ? smallest : size;
}

}  // namespace

int font_face_in_use(const char *face, char *out, int out_size)
{
    FaceInUse f = face_in_use(face, DEFAULT_CHARSET);
    buf_copy(out, out_size, f.face);
    return f.replaced;
}

int font_size_in_use(const char *face, int size)
{
    return face_in_use(face, DEFAULT_CHARSET).replaced ? replaced_size(face, size) : size;
}

// The size is raised only for a replaced face. The negative height asks for character height,
// without internal leading, and not for cell height. The caller owns the font and must delete it.
HFONT font_make(const char *face, int size, int weight, int charset, int underline)
{
    FaceInUse f = face_in_use(face, charset);
    if (f.replaced)
        size = replaced_size(face, size);
    return CreateFontA(-size, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, (BYTE)charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       f.face);
}

// Needs an exact match of all five values. The size compared is the one asked for, before
// font_make may raise it, and the face is compared with case. A font that could not be made is not
// remembered, so the next call tries again.
HFONT font_shared(const char *face, int size, int weight, int charset, int underline)
{
    struct Shared {
        std::string face;
        int size, weight, charset, underline;
        HFONT font;
    };
    // Windows use a handful of fonts; the bound only keeps a pathological script that makes
    // fonts of every size from holding them all.
    static std::vector<Shared> shared;
    const char *name = face ? face : "";
    for (const Shared &f : shared)
        if (f.size == size && f.weight == weight && f.charset == charset && f.underline == underline && f.face == name)
            return f.font;
    // The search comes first, so fonts already kept are still found when the list is full; only
    // new combinations get null.
    if (shared.size() >= 64)
        return nullptr;
    HFONT font = font_make(name, size, weight, charset, underline);
    if (font)
        shared.push_back(Shared{name, size, weight, charset, underline, font});
    return font;
}

// Swaps the font only once the new one is made and a DC is at hand, so an early failure leaves the
// old font and metrics in place. The window then owns the new handle. Its list box may still hold
// the old one, so callers follow with font_apply_to_window.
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

// Expects window->font and the metrics to be set already, which is the work of
// font_create_for_window.
void font_apply_to_window(Window *window)
{
    if (!window)
        return;
    win_create_editbox(window, 0);
    if (window->editHwnd)
        InvalidateRect(window->editHwnd, nullptr, TRUE);
    if (window->edit2Hwnd)
        InvalidateRect(window->edit2Hwnd, nullptr, TRUE);
    if (window->listHwnd) {
        // A scrolled list box hides its scroll bar around the change.
        bool scrolled = SendMessageA(window->listHwnd, LB_GETTOPINDEX, 0, 0) > 0;
        if (scrolled)
            ShowScrollBar(window->listHwnd, SB_VERT, FALSE);
        // FALSE leaves out an immediate redraw; the RedrawWindow call further down covers all
        // children at once.
        SendMessageA(window->listHwnd, WM_SETFONT, (WPARAM)window->font, FALSE);
        if (scrolled)
            ShowScrollBar(window->listHwnd, SB_VERT, TRUE);
        nicklist_calc_width(window->hwnd);
        int height = window->lineHeight;
        // Channels and custom windows of subtype 1 keep the plain line height. Elsewhere the
        // spacing option applies, with 2 standing for the global option: at a line height of 17,
        // spacing 1 gives 33 and spacing 3 gives 22.
        if (window->kind != WIN_KIND_CHANNEL && !(window->kind == WIN_KIND_CUSTOM && window->subtype == 1)) {
            int spacing = window->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : window->spacingOption;
            if (spacing == 1)
                height = window->lineHeight * 2 - 1;
            else if (spacing == 3)
                height = window->lineHeight + window->lineHeight / 3;
        }
        SendMessageA(window->listHwnd, LB_SETITEMHEIGHT, 0, height);
    }
    if (window->kind == WIN_KIND_NOTIFY)
        notify_measure_window();
    if (window->listExtent)
        listbox_update_extent(window->hwnd, 32920, 0);
    if (window->kind == WIN_KIND_DCC)
        dcc_window_layout(window, 1);
    // Every line re-wraps the next time it is painted.
    for (TextLine *n = window->lines; n; n = n->next) {
        n->num4 = 0;
        n->num5 = 0;
    }
    // The children are laid out before the redraw, so that they are painted in their new places.
    win_layout_children(window, 0x806F);
    if (window->hwnd)
        RedrawWindow(window->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    switchbar_redraw(window);
}

// Copies the current values first, because font_load_window_settings overwrites them, and makes a
// font only where something differs. Custom windows are left out unless asked for:
// font_store_setting writes nothing for them, so a reload would replace a font set by command with
// the requested or default one.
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

// Returns a charset and not a yes or no. A face that is not listed at all leaves the wanted
// charset as it is.
int font_face_exists(const char *face, int wanted_charset)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
        return 1;
    LOGFONTA lf = {};
    // Charsets of all kinds have to be listed, since asking for the wanted one alone could not
    // yield another to fall back on.
    lf.lfCharSet = DEFAULT_CHARSET;
    buf_copy(lf.lfFaceName, (int)sizeof lf.lfFaceName, face ? face : "");
    FaceSearch s = {wanted_charset, -1, 0};
    EnumFontFamiliesExA(dc, &lf, (FONTENUMPROCA)face_charset_proc, (LPARAM)&s, 0);
    ReleaseDC(nullptr, dc);
    if (s.offers_wanted || s.first < 0)
        return wanted_charset;
    return s.first;
}

// Works on an open window when a handle is given, and on the settings alone otherwise. For an open
// window the name, kind and subtype arguments give way to the window's own. The setting is stored
// before the font is made, so it stays stored even if that fails and 0 is returned.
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
        // Going back to the default drops the window's own key first, so that the reload falls
        // through to the next setting in line. The font values passed in are then replaced by
        // those read.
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
        // face may by now point at w->fontName, which is written below, so the text is copied out
        // first.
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
    // Without a window only the key is removed; the default applies when a window of that name
    // next loads its settings.
    if (use_default && !change_default) {
        font_remove_own_key(name);
        return 1;
    }
    return font_store_setting(name, kind, subtype, face, size, weight, charset, encoding, change_default, use_default);
}

// ---- /font ------------------------------------------------------------------------------

namespace {

constexpr int MENU_FONT = 134;

// A negative subtype matches any. The three kinds named in the test match whatever their
// connection; others must belong to conn.
Window *window_of_kind(ServerConnection *conn, int kind, int subtype)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == kind && (subtype < 0 || w->subtype == subtype) &&
            (kind == WIN_KIND_URLS || kind == WIN_KIND_NOTIFY || kind == WIN_KIND_FINGER || w->connection == conn))
            return w;
    return nullptr;
}

// Prefers a window of conn, or of any connection when conn is null, and takes the same name
// elsewhere only in a second pass. A query of subtype 3 also matches by its nick on any
// connection, so both nick and =nick find "Chat nick".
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

// 9 points at 96 dpi become 12 pixels. Without a DC the number is returned unchanged.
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

// Starts from the target's current face, charset and encoding, lays the given parts over them,
// then stores and applies the result. Bold is not inherited: without -b the weight is 400 whatever
// the target had.
int cmd_font(HWND window, char **words, char *scratch1, char *scratch2, int send_class, ServerConnection *conn)
{
    if (!words || !words[0] || !words[1]) {
        // The dialog is for someone at the keyboard; a script gets an error instead.
        if (!script_typed_input)
            return script_report_command_error(window, "font", nullptr, 15);
        // Posted and not sent, so the command returns without waiting for the dialog.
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
        // With no active window found, -a falls back to the status window of the connection.
        if (!target && conn)
            target = win_find_by_hwnd(conn->status_window);
        break;
    }
    case 's': target = conn ? win_find_by_hwnd(conn->status_window) : nullptr; break;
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
                // A channel need not be open, because its font can be stored under its name.
                // Another unknown name is an error.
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
    // The parser insists on a size unless -z is given, so the fallback values are reached only on
    // a reset, which then makes no use of them.
    int size = c.has_size ? c.size : (target ? target->fontSize : 12);
    if (size < 0)
        size = points_to_pixels(target, -size);
    int weight = c.bold ? 700 : 400;
    // Comes after face and charset are settled, since a newly named face may lack the charset
    // taken over from the target.
    charset = font_face_exists(face, charset);

    if (c.reset) {
        char scripts[BUF_PATH];
        // fscripts is read before the whole section is deleted and written back at the end, so a
        // reset keeps its value, or stores the default text if it had none.
        ini_read("Fonts", "fscripts", "Courier New,12", scripts, sizeof scripts, settings_main_file);
        ini_write("fonts", nullptr, nullptr, settings_main_file);
        if (c.has_size) {
            // Each pair is a window kind and the subtype that selects its key: DCC 1 writes fdccs
            // and DCC 2 writes fdccg. change_default is passed as 1, so the kind's own key is what
            // gets written.
            static const int kinds[][2] = {{WIN_KIND_STATUS, 0}, {WIN_KIND_CHANNEL, 0}, {WIN_KIND_QUERY, 1},
                                           {WIN_KIND_DCC, 1},    {WIN_KIND_DCC, 2},     {WIN_KIND_CHANLIST, 0},
                                           {WIN_KIND_FINGER, 0}, {WIN_KIND_URLS, 0},    {WIN_KIND_NOTIFY, 0},
                                           {WIN_KIND_LINKS, 0}};
            for (const auto &k : kinds)
                font_store_setting("", k[0], k[1], face, size, weight, charset, encoding, 1, 1);
        }
        ini_write("fonts", "fscripts", scripts, settings_main_file);
        // A reset reaches custom windows too, unlike the ordinary path below.
        font_apply_all(1);
        return 1;
    }

    if (store_name) {
        font_set_window(nullptr, face, size, weight, charset, encoding, store_name, WIN_KIND_CHANNEL, 0,
                        c.change_default, c.use_default);
    } else if (!target) {
        // The command's window is not one of ours and nothing else was named.
        return script_report_command_error(window, "font", nullptr, 3);
    } else if (!font_set_window(target->hwnd, face, size, weight, charset, encoding, target->name, target->kind,
                                target->subtype, c.change_default, c.use_default)) {
        return script_report_command_error(window, "font", nullptr, 3);
    }
    // The command may have changed a kind's default, so other windows are reloaded as well.
    font_apply_all(0);
    return 1;
}

// ---- System fonts and measuring -----------------------------------------------------------

HFONT font_get_system(int kind)
{
    NONCLIENTMETRICSA m = {};
    // cbSize tells the call which layout of the structure to fill, so it has to be set first.
    m.cbSize = sizeof m;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
        const LOGFONTA *lf = &m.lfMessageFont;
        switch (kind) {
        case 2: lf = &m.lfMenuFont; break;
        case 3: lf = &m.lfCaptionFont; break;
        case 4: lf = &m.lfSmCaptionFont; break;
        case 5: lf = &m.lfStatusFont; break;
        default: break;
        }
        HFONT f = CreateFontIndirectA(lf);
        if (f)
            return f;
    }
    // This stock object belongs to the system, whereas a font returned from the branch above is
    // the caller's to delete.
    return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

int font_create_measure(Window *window, const char *face, int size, int weight, int charset)
{
    ServerConnection *conn = conn_get_current();
    HWND status = conn ? conn->status_window : nullptr;
    HDC dc = GetDC(status);
    if (!dc)
        return size;
    if (size < 0)
        size = MulDiv(-size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT f = font_make(face ? face : "", size, weight, charset, 0);
    int result = size;
    if (f) {
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm))
            result = tm.tmHeight - tm.tmInternalLeading;
        SelectObject(dc, old);
        DeleteObject(f);
    }
    ReleaseDC(status, dc);
    return result;
}

// ---- The font dialog ------------------------------------------------------------------------

namespace {

enum { ID_CHANGE_DEFAULT = 102, ID_USE_DEFAULT = 103, ID_ENCODING_LABEL = 104, ID_ENCODING = 105, ID_IN_USE = 106 };
// The three encoding ids must stay consecutive and in this order: their distance from
// STRING_ENCODING_GLOBAL picks the fallback text, and the position in the list is read back as the
// encoding value.
enum {
    STRING_CHANGE_CHANNEL_DEFAULT = 2551,
    STRING_CHANGE_CHAT_DEFAULT = 2552,
    STRING_ENCODING_GLOBAL = 2553,
    STRING_ENCODING_SHOW = 2554,
    STRING_ENCODING_SEND = 2555,
    STRING_FACE_IN_USE = 2556,
    STRING_FACE_STANDS_IN = 2557,
};

// Carries values into the chooser's hook and the choices back out. It lives on the stack of
// font_choose_dialog, as do the texts it points to, so it is valid only while the modal dialog
// runs.
struct FontDialogState {
    int scope_mode;
    int change_default;
    int use_default;
    int encoding;
    Window *window;
    const char *asked;  // the face the setting names
    const char *shown;  // the face it is drawn in
    int shown_size;
    int replaced;
};

// Set just before ChooseFontA and cleared right after it, which is why the hook tests it before
// use.
FontDialogState *dialog_state = nullptr;
// Allows one chooser at a time, since there is a single dialog_state.
int font_dialog_open = 0;

// Hands the dialog's font to the control, which would otherwise show its text in the system font.
HWND add_control(HWND dialog, const char *cls, const char *text, DWORD style, int x, int y, int w, int h, int id)
{
    HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, dialog,
                             (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    if (c)
        SendMessageA(c, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    return c;
}

// The chooser's own controls stay as they are; the scope and encoding choices are added below them.
UINT_PTR CALLBACK font_dialog_hook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    FontDialogState *st = dialog_state;
    switch (message) {
    case WM_INITDIALOG: {
        RECT r;
        GetWindowRect(dialog, &r);
        RECT client;
        GetClientRect(dialog, &client);
        // Room for the added rows: below the line naming the face, the encoding label ends 4 + 24
        // + 46 + 18 = 92 pixels under the old client area, inside these 104. The client rectangle
        // is read before the resize, so y starts from the old bottom edge.
        int extra = 104;
        SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + extra, SWP_NOMOVE | SWP_NOZORDER);
        int y = client.bottom + 4;
        char text[BUF_LINE];
        // Which face the window's text is drawn in: the one named, or what stands in for it.
        if (st && st->shown && st->shown[0]) {
            if (st->replaced)
                res_format(text, STRING_FACE_STANDS_IN, st->shown, st->shown_size, st->asked);
            else
                res_format(text, STRING_FACE_IN_USE, st->shown, st->shown_size);
            add_control(dialog, "STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 10, y, client.right - 20, 18,
                        ID_IN_USE);
            y += 24;
        }
        // In other scope modes the check boxes do not exist, and both flags come back as 0 on OK.
        if (st && (st->scope_mode == 1 || st->scope_mode == 2)) {
            res_string(st->scope_mode == 1 ? STRING_CHANGE_CHANNEL_DEFAULT : STRING_CHANGE_CHAT_DEFAULT, text);
            add_control(dialog, "BUTTON", text[0] ? text : "Change the default", BS_AUTOCHECKBOX, 10, y, 220, 18,
                        ID_CHANGE_DEFAULT);
            add_control(dialog, "BUTTON", "Use the default", BS_AUTOCHECKBOX, 10, y + 20, 220, 18, ID_USE_DEFAULT);
        }
        if (st && st->scope_mode >= 0 && !(st->window && st->window->isDebug)) {
            add_control(dialog, "STATIC", "Encoding:", 0, 10, y + 46, 70, 18, ID_ENCODING_LABEL);
            HWND box = add_control(dialog, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 80, y + 43, 180, 120,
                                   ID_ENCODING);
            for (int id : {STRING_ENCODING_GLOBAL, STRING_ENCODING_SHOW, STRING_ENCODING_SEND}) {
                res_string(id, text);
                static const char *const fallback[] = {"Global setting", "Show UTF-8", "Show and send UTF-8"};
                SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)(text[0] ? text : fallback[id - STRING_ENCODING_GLOBAL]));
            }
            SendMessageA(box, CB_SETCURSEL, st->encoding >= 0 && st->encoding <= 2 ? st->encoding : 0, 0);
        }
        // Placed like every other dialog, now that it has its final size.
        dlg_place(dialog, dlg_placement_mode);
        return 0;
    }
    case WM_COMMAND:
        // The controls are read while they still exist; returning 0 afterwards lets the chooser
        // handle the button itself.
        if (LOWORD(wparam) == IDOK && st) {
            st->change_default = IsDlgButtonChecked(dialog, ID_CHANGE_DEFAULT) == BST_CHECKED;
            st->use_default = IsDlgButtonChecked(dialog, ID_USE_DEFAULT) == BST_CHECKED;
            // Without the combo box the encoding keeps the value the dialog was opened with.
            HWND box = GetDlgItem(dialog, ID_ENCODING);
            if (box) {
                LRESULT sel = SendMessageA(box, CB_GETCURSEL, 0, 0);
                st->encoding = sel >= 0 && sel <= 2 ? (int)sel : 0;
            }
        }
        return 0;
    case WM_HELP:
        // Nonzero keeps the chooser from handling the message itself.
        return 1;
    default:
        return 0;
    }
}

}  // namespace

// Writes to the outputs only when the user confirms. face needs room for BUF_NAME bytes, and size
// is in pixels both ways. Returns 0 at once if a chooser is already open or an output pointer is
// null.
int font_choose_dialog(HWND owner, char *face, int *size, int *weight, int *charset, int *encoding, int scope_mode)
{
    if (font_dialog_open || !face || !size || !weight || !charset || !encoding)
        return 0;
    Window *w = win_find_by_hwnd(owner);
    HWND parent = owner;
    // The frame becomes the owner when the given window is null, minimised or hidden.
    if (!owner || IsIconic(owner) || !IsWindowVisible(owner))
        parent = app_frame_hwnd;

    // The chooser opens on the face the text is drawn in: a face the system lacks is not in its
    // list, and it would fall on the first face listed, at a size of its own.
    char shown[LF_FACESIZE];
    const int replaced = font_face_in_use(face, shown, (int)sizeof shown);
    const int shown_size = font_size_in_use(face, *size);
    LOGFONTA lf = {};
    lf.lfHeight = -shown_size;
    lf.lfWeight = *weight;
    lf.lfCharSet = (BYTE)*charset;
    buf_copy(lf.lfFaceName, (int)sizeof lf.lfFaceName, shown);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = parent;
    cf.lpLogFont = &lf;
    // CF_INITTOLOGFONTSTRUCT makes lf the starting choice, CF_LIMITSIZE puts the two size limits,
    // in points, in force, and CF_ENABLEHOOK is needed for lpfnHook to be called.
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE | CF_FORCEFONTEXIST | CF_ENABLEHOOK;
    cf.nSizeMin = 5;
    cf.nSizeMax = 30;
    cf.lpfnHook = font_dialog_hook;

    char asked[BUF_NAME];
    buf_copy(asked, face);
    FontDialogState st = {scope_mode, 0, 0, *encoding, w, asked, shown, shown_size, replaced};
    dialog_state = &st;
    font_dialog_open = 1;
    BOOL ok = ChooseFontA(&cf);
    font_dialog_open = 0;
    dialog_state = nullptr;
    if (!ok)
        return 0;

    buf_copy(face, BUF_NAME, lf.lfFaceName);
    *size = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    *weight = lf.lfWeight > 400 ? 700 : 400;
    *charset = lf.lfCharSet;
    *encoding = st.encoding;
    // A negative scope mode only hands the choice back to the caller. font_apply_all follows
    // because a changed default can concern other windows.
    if (scope_mode >= 0 && w) {
        font_set_window(w->hwnd, face, *size, *weight, *charset, *encoding, w->name, w->kind, w->subtype,
                        st.change_default, st.use_default);
        font_apply_all(0);
    }
    return 1;
}

// Works on copies, because font_choose_dialog writes through its pointers and font_set_window
// updates the window itself. The window's kind doubles as the scope mode and so decides which
// choices the dialog adds.
void font_dialog_for_window(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        sound_error_beep(0);
        return;
    }
    char face[BUF_NAME];
    buf_copy(face, w->fontName);
    int size = w->fontSize, weight = w->fontWeight, charset = w->fontCharset, encoding = w->encoding;
    font_choose_dialog(window, face, &size, &weight, &charset, &encoding, w->kind);
}
