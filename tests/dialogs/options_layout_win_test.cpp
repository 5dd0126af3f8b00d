// The options dialog's pages as the system lays them out: each page template is made into a
// window and its controls' rectangles are read back in pixels. No control crosses the frame
// of a group box it stands in, no two controls cover each other, and every field one types
// into has a label beside it or above it.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/options.h"

namespace {

struct LayoutControl {
    int id;
    std::string kind;  // "group", "label", "field", "other"
    std::string text;
    RECT rect;         // in the page's client coordinates
    bool choice;       // a check box or radio button (a label only beside what it switches)
};

INT_PTR CALLBACK layout_page_proc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// The page's shown controls; a control that draws nothing (an empty static keeping a page's
// ids in one run, a control the page never shows) is left out.
std::vector<LayoutControl> layout_controls(HWND page)
{
    std::vector<LayoutControl> out;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        if (!(style & WS_VISIBLE))
            continue;
        char cls[64] = "", text[256] = "";
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, text, sizeof text);
        LayoutControl l = {GetDlgCtrlID(c), "other", text, {}, false};
        GetWindowRect(c, &l.rect);
        MapWindowPoints(nullptr, page, (POINT *)&l.rect, 2);
        const std::string kind = cls;
        if (!lstrcmpiA(cls, "Button")) {
            const LONG type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX)
                l.kind = "group";
            else if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && !(style & (BS_ICON | BS_BITMAP)) && text[0])
                l.kind = "label", l.choice = true;
        } else if (!lstrcmpiA(cls, "Static")) {
            const LONG type = style & SS_TYPEMASK;
            const bool textual = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP ||
                                 type == SS_SIMPLE;
            if (textual && !text[0])
                continue;
            if (textual)
                l.kind = "label";
        } else if (!lstrcmpiA(cls, "Edit")) {
            l.kind = "field";
        } else if (!lstrcmpiA(cls, "ComboBox")) {
            // One types into a drop-down combo box; a drop-down list only offers choices.
            l.kind = (style & 3) == CBS_DROPDOWNLIST ? "other" : "field";
        }
        out.push_back(l);
    }
    return out;
}

bool layout_overlap(const RECT &a, const RECT &b)
{
    RECT both;
    return IntersectRect(&both, &a, &b) != 0;
}

std::string layout_name(const LayoutControl &c)
{
    char out[320];
    std::snprintf(out, sizeof out, "%d \"%s\" (%ld,%ld)-(%ld,%ld)", c.id, c.text.c_str(), c.rect.left, c.rect.top,
                  c.rect.right, c.rect.bottom);
    return out;
}

// What is wrong with one page's layout, one line each.
std::vector<std::string> layout_faults(HWND page)
{
    std::vector<std::string> faults;
    const std::vector<LayoutControl> controls = layout_controls(page);
    // Where a group box draws the top of its frame: half its caption font's height down.
    HDC dc = GetDC(page);
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(page, WM_GETFONT, 0, 0));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(page, dc);
    const int top_line = tm.tmHeight / 2;
    for (const LayoutControl &g : controls) {
        if (g.kind != "group")
            continue;
        // The frame is two pixels wide (etched) on every side.
        const RECT inside = {g.rect.left + 2, g.rect.top + top_line + 2, g.rect.right - 2, g.rect.bottom - 2};
        for (const LayoutControl &c : controls) {
            if (&c == &g || !layout_overlap(c.rect, g.rect))
                continue;
            if (c.rect.left < inside.left || c.rect.top < inside.top || c.rect.right > inside.right ||
                c.rect.bottom > inside.bottom)
                faults.push_back(layout_name(c) + " crosses the frame of group " + layout_name(g));
        }
    }
    for (size_t i = 0; i < controls.size(); i++)
        for (size_t j = i + 1; j < controls.size(); j++) {
            const LayoutControl &a = controls[i], &b = controls[j];
            if (a.kind != "group" && b.kind != "group" && layout_overlap(a.rect, b.rect))
                faults.push_back(layout_name(a) + " overlaps " + layout_name(b));
        }
    for (const LayoutControl &l : controls) {
        if (l.kind != "label")
            continue;
        HWND c = GetDlgItem(page, l.id);
        HDC cdc = GetDC(c);
        HGDIOBJ was = SelectObject(cdc, (HGDIOBJ)SendMessageA(c, WM_GETFONT, 0, 0));
        RECT need = {0, 0, 0, 0};
        DrawTextA(cdc, l.text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(cdc, was);
        ReleaseDC(c, cdc);
        const int room = (l.rect.right - l.rect.left) - (l.choice ? 16 : 0);
        if (need.right > room)
            faults.push_back(layout_name(l) + " needs " + std::to_string(need.right) + " of " + std::to_string(room));
    }
    for (const LayoutControl &f : controls) {
        if (f.kind != "field")
            continue;
        bool labelled = false;
        for (const LayoutControl &l : controls) {
            if (l.kind != "label")
                continue;
            const int middle = (l.rect.top + l.rect.bottom) / 2;
            const bool before = l.rect.right <= f.rect.left + 1 && f.rect.left - l.rect.right <= 16 &&
                                middle >= f.rect.top && middle <= f.rect.bottom;
            // A check box above a field is an option of its own, not the field's name.
            const bool above = !l.choice && l.rect.bottom <= f.rect.top + 1 && f.rect.top - l.rect.bottom <= 8 &&
                               l.rect.left < f.rect.right && l.rect.right > f.rect.left;
            labelled = labelled || before || above;
        }
        if (!labelled)
            faults.push_back(layout_name(f) + " has no label");
    }
    return faults;
}

TEST(OptionsLayout, EveryPageKeepsItsControlsApartAndLabelsItsFields)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, parent);
    for (int template_id : options_clone_order) {
        HWND page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(template_id), parent,
                                       layout_page_proc, 0);
        ASSERT_NE(nullptr, page) << template_id;
        for (const std::string &fault : layout_faults(page))
            ADD_FAILURE() << "page " << template_id << ": " << fault;
        DestroyWindow(page);
    }
    DestroyWindow(parent);
}

}  // namespace
