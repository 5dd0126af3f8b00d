// Pages of dialogs that show one of several pages at a time: all controls live in the one
// dialog; a page is shown by showing its run of controls. List 101 holds the selection (the
// visible category list of the options dialog, or a parked list under a strip of tabs drawn
// here over hidden labels); hidden frame 102 marks the page area.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

constexpr int TAB_PAGES_MAX = 50;
// How many controls a page shows at most, and how many a hidden page's run is searched for.
constexpr int TAB_PAGE_CONTROLS = 45;
constexpr int TAB_CACHE_CONTROLS = 100;

enum {
    TAB_FIRST = 1,
    TAB_LAST = 2,
    TAB_CATEGORY_EXPANDED = 4,
    TAB_CATEGORY_COLLAPSED = 8,
    TAB_CATEGORY_CHILD = 0x10,
};

// One page. The array ends at the first record without a window; custom tabs, pages active
// and first visible tab are read from the first record only.
struct TabPage {
    char caption[BUF_NAME];
    HWND window;       // the tab's hidden label (the options dialog: the dialog itself)
    int first_id;      // first id of the page's run of controls
    int x_offset;
    int y_offset;
    uint32_t flags;
    int custom_tabs;   // 1 the strip is drawn here, 0 list 101 is the visible selector
    int help_topic;
    int pages_active;  // 0 while the dialog fills the array: showing and hiding do nothing
    int first_visible; // leftmost tab shown when the tabs overflow the strip
};

void tabstrip_show_page(HWND dialog, int show, TabPage *pages, int index);
void tabstrip_select(HWND dialog, int keep, TabPage *pages, int *current);
void tabstrip_layout(HWND dialog, TabPage *pages, int keep_selection_visible);
void tabstrip_draw(HWND dialog, TabPage *pages, int current);
void tabstrip_paint(HWND dialog, TabPage *pages, int current);
// Selects the index in list 101 and tells its parent, as if the user had.
void tabstrip_set_selection(HWND list, int index);
int tabstrip_on_click(HWND dialog, POINT point, TabPage *pages, int *current);
void tabstrip_on_notify(HWND dialog, int code, TabPage *pages, int *current);
int tabstrip_keeps_text(HWND dialog, HWND control, int id);
// restore 1: the first code-1 character becomes `&`; 0: the first `&` becomes code 1.
void control_toggle_mnemonic(HWND control, int restore);
void tabstrip_create_gdi(HDC dc);
void tabstrip_free_gdi();

// The visual-style drawing of tabs, replaceable by tests (Wine has no visual styles).
enum { TAB_PART_ITEM = 1, TAB_PART_ITEM_LEFT_EDGE = 2, TAB_PART_PANE = 9 };
enum { TAB_STATE_NORMAL = 1, TAB_STATE_SELECTED = 3 };
struct TabThemeSeam {
    // 1 when the dialog draws with the "Tab" theme class.
    int (*active)(HWND dialog);
    void (*draw)(HWND dialog, HDC dc, int part, int state, const RECT *rect, const RECT *clip);
};
// Null restores the system's.
void tabstrip_set_theme_seam(const TabThemeSeam *seam);
