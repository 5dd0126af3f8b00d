// The Display, Display options, Other and Lock pages of the options dialog: filled when the
// dialog opens, their buttons opening the small dialogs on the working copies, and the OK
// steps that make pages and copies live. The lock's password is set or removed at once in
// the working copy, so the page enables its switches before OK.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "core/textline.h"
#include "dialogs/optdialogs.h"
#include "dialogs/options.h"
#include "dialogs/optpages.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/marker.h"
#include "extensions/services.h"
#include "net/services.h"
#include "app/attention.h"
#include "app/childwin.h"
#include "app/services.h"
#include "win/desktop.h"
#include "win/msgids.h"
#include "win/window.h"

namespace {

// Control ids of the Display, Display options, Other and Lock pages. They must match the dialog
// template, and the tables below repeat some of them as plain numbers.
enum {
    PAGE_FIXED_BUTTONS = 460,
    PAGE_DCC_BUTTONS = 461,
    PAGE_SORT_BUTTONS = 462,
    PAGE_HIGHLIGHT = 463,
    PAGE_FLASH = 464,
    PAGE_BUTTON_SIZE = 466,
    PAGE_ROWS = 468,
    PAGE_EVENT_COLOUR = 470,
    PAGE_MESSAGE_COLOUR = 472,
    PAGE_HIGHLIGHT_COLOUR = 474,
    PAGE_DESKTOP_BUTTONS = 475,
    PAGE_MULTI_ROW = 476,
    PAGE_TITLE = 421,
    PAGE_SPACING = 423,
    PAGE_EDITBOX = 425,
    PAGE_DUAL_MONITOR = 426,
    PAGE_FAST_TEXT = 427,
    PAGE_MARKER = 428,
    PAGE_VISUAL = 429,
    PAGE_WINDOWS = 430,
    PAGE_TRAY = 431,
    PAGE_MULTISERVER = 432,
    PAGE_TIPS = 433,
    PAGE_COMMAND_CHAR = 441,
    PAGE_BUFFER = 443,
    PAGE_LINE_SEP = 445,
    PAGE_KEYS = 446,
    PAGE_DDE = 447,
    PAGE_FINGER = 448,
    PAGE_CONFIRM = 449,
    LOCK_ASK = 599,
    LOCK_SET = 606,
    LOCK_LIMIT = 607,
    LOCK_CHANNEL = 608,
    LOCK_ADD = 609,
    LOCK_LIST = 611,
    // Not a control: a command id the dialog posts to itself when the channel field changes, so
    // that the field is read after the combo box has finished updating.
    LOCK_CHANNEL_CHANGED = 0x8066,
};

// The Display page's switches: control, option, and whether checked stores 0.
const OptionControl display_switches[] = {
    {463, OPT_MARK_INACTIVE, 0},        {464, OPT_SWITCHBAR_BLINK, 0},          {460, OPT_SWITCHBAR_FIXED_BUTTONS, 1},
    {461, OPT_DCC_WINDOW_BUTTONS, 0},   {475, OPT_DESKTOP_SWITCHBAR_BUTTONS, 0}, {462, OPT_WINDOW_ORDER_ALPHA, 0},
    {476, OPT_TOOLBAR_MULTI_ROW, 0},
};

// The lock page's boxes and their flag bits.
const struct {
    int id;
    // One bit of LockCopy.flags. lock_page_init tests it to set the box and lock_page_apply ORs it
    // back in when the box is checked.
    int bit;
} lock_boxes[] = {{599, 1}, {607, 2}, {601, 4}, {602, 8}, {603, 16}, {604, 32}, {610, 256}, {612, 8192}};
const struct {
    int string_id;
    // Travels in the low word of the list item's data, so a bit here must fit in 16 bits; the high
    // word holds the check state.
    int bit;
} lock_list_items[] = {{4373, 0x200}, {4374, 0x1000}, {4375, 0x800}, {4376, 0x400}};

// The colour lists of the Display page: control, option, default.
const struct {
    int id;
    OptionKey key;
    // Item passed to display_colour_item for use when the stored value is outside 0-16.
    int fallback;
} colour_lists[] = {{PAGE_EVENT_COLOUR, OPT_ATTENTION_COLOUR_EVENT, 3},
                    {PAGE_MESSAGE_COLOUR, OPT_ATTENTION_COLOUR_MESSAGE, 5},
                    {PAGE_HIGHLIGHT_COLOUR, OPT_ATTENTION_COLOUR_HIGHLIGHT, 4}};

// The list box's own window procedure, saved by lock_page_init; lock_list_subclass hands messages
// on to it.
WNDPROC lock_list_proc;

int checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Adds count consecutive string resources, so first 4346 with count 3 gives 4346, 4347 and 4348.
// The callers treat the item index as the value, so the order of the resources matters.
void add_strings(HWND dialog, int id, int first, int count)
{
    for (int i = 0; i < count; i++) {
        char text[BUF_LINE];
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)res_string(first + i, text));
    }
}

// Gives CB_ERR, which is -1, when nothing is selected; callers have to map a negative result
// before storing it.
int selection(HWND dialog, int id)
{
    return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
}

// ---- Lock page ---------------------------------------------------------------------------------

bool lock_page_shown(HWND dialog)
{
    // current is a position among the listed rows, and rows turns it into an index into
    // options_categories. A position outside the list becomes -1, so the table is not read with
    // it.
    const int row = options_list.current >= 0 && options_list.current < options_list.count
                        ? options_list.rows[options_list.current]
                        : -1;
    return row >= 0 && options_categories[row].first_id == 598;
}

// Sets the label and state of the Add button from the typed channel. The label is more than
// display: lock_page_add reads it back to decide between adding and deleting.
void lock_channel_button(HWND dialog)
{
    char typed[BUF_NAME] = "";
    GetDlgItemTextA(dialog, LOCK_CHANNEL, typed, BUF_NAME_CAP + 1);
    const int state = lock_copy_channel_state(&options_pages_working.lock, typed);
    SetDlgItemTextA(dialog, LOCK_ADD, state == 2 ? "&Delete" : "&Add");
    // Disabled for an empty field, and also while the copy is locked, since the channel list may
    // not be edited then.
    EnableWindow(GetDlgItem(dialog, LOCK_ADD), state != 0 && !lock_copy_locked(&options_pages_working.lock));
}

// Turns the plain list box into a check list: a left click on an item flips its check state, which
// lives in the high word of the item data, and a right click just selects.
LRESULT CALLBACK lock_list_subclass(HWND list, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The second press of a double click arrives as WM_LBUTTONDBLCLK instead of WM_LBUTTONDOWN.
    // Handling both makes two quick clicks flip the item twice, as two slow ones would.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN) {
        const LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, lparam);
        // The high word is nonzero when the point lies outside the list's client area; the item in
        // the low word is then merely the nearest one.
        if (!HIWORD(hit)) {
            const int item = (int)LOWORD(hit);
            if (message == WM_RBUTTONDOWN) {
                SendMessageA(list, LB_SETCURSEL, (WPARAM)item, 0);
                SetFocus(list);
                // Returning here keeps the right click from the flip below and from the list box's
                // own procedure.
                return 0;
            }
            const DWORD data = (DWORD)SendMessageA(list, LB_GETITEMDATA, (WPARAM)item, 0);
            // Keeps the flag bit and flips the state: data 0x00010400 (checked, bit 0x400) becomes
            // 0x00000400, and the next click restores it.
            SendMessageA(list, LB_SETITEMDATA, (WPARAM)item, MAKELONG(LOWORD(data), HIWORD(data) ? 0 : 1));
            InvalidateRect(list, nullptr, TRUE);
        }
    }
    // Left clicks come through here too after the flip, so the list box still does its usual
    // selection and focus handling.
    return CallWindowProcA(lock_list_proc, list, message, wparam, lparam);
}

void lock_draw_item(const DRAWITEMSTRUCT *item)
{
    // An owner-drawn list sends item -1 when it is empty but has to show focus; there is no text
    // or data to fetch for it.
    if ((int)item->itemID < 0)
        return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    const DWORD data = (DWORD)item->itemData;
    // The return value serves as the right edge of the drawn check box; the text starts 2 pixels
    // beyond it.
    const int text_left = gfx_draw_check_state(dc, &r, HIWORD(data) != 0, 1) + 2;
    char text[BUF_NAME] = "";
    SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, (LPARAM)text);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
    // Highlight and focus frame cover the text alone, not the whole row: its measured width plus 5
    // pixels, of which 2 become the left margin below.
    RECT box = {text_left, r.top, text_left + size.cx + 5, r.bottom};
    const bool selected = item->itemState & ODS_SELECTED;
    if (selected)
        FillRect(dc, &box, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT inner = box;
    inner.left += 2;
    DrawTextA(dc, text, -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &box);
}

// Fills the Lock page from the working copy, which must be loaded already. Run it once per dialog
// window: a second run would save lock_list_subclass as the original procedure, and the subclass
// would then call itself without end.
void lock_page_init(HWND dialog)
{
    const LockCopy &lock = options_pages_working.lock;
    for (const auto &b : lock_boxes)
        check(dialog, b.id, lock.flags & b.bit);
    HWND list = GetDlgItem(dialog, LOCK_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const auto &i : lock_list_items) {
        char text[BUF_LINE];
        // The returned index is used for the item data instead of a counter, so text and flag bit
        // stay paired even if the list box sorts its items.
        const int at = (int)SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)res_string(i.string_id, text));
        SendMessageA(list, LB_SETITEMDATA, (WPARAM)at, MAKELONG(i.bit, (lock.flags & i.bit) ? 1 : 0));
    }
    lock_list_proc = (WNDPROC)SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)lock_list_subclass);
    HWND combo = GetDlgItem(dialog, LOCK_CHANNEL);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const TextLine *c = lock.channels; c; c = c->next)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)c->text);
    // Comes last because it sets the enabled states and the Add button from the copy and from the
    // field just filled.
    options_lock_page_refresh(dialog);
}

// Adds or deletes the typed channel in both the working copy and the combo box, which have to stay
// in step. The live lock is untouched until lock_page_apply.
void lock_page_add(HWND dialog)
{
    LockCopy &lock = options_pages_working.lock;
    char typed[BUF_NAME] = "", word[BUF_NAME];
    GetDlgItemTextA(dialog, LOCK_CHANNEL, typed, BUF_NAME_CAP + 1);
    lock_channel_word(typed, word);
    const int state = lock_copy_channel_state(&lock, typed);
    HWND combo = GetDlgItem(dialog, LOCK_CHANNEL);
    char button[BUF_NAME] = "";
    GetDlgItemTextA(dialog, LOCK_ADD, button, BUF_NAME_CAP + 1);
    // The button's label, set by lock_channel_button, tells which action the user saw and clicked.
    // Changing that label text means changing this comparison as well.
    const bool adding = strcmp(button, "&Delete") != 0;
    // With no usable word, or when an add would create a duplicate, beep and leave both lists and
    // the typed text as they are.
    if (!word[0] || (adding && state == 2)) {
        sound_error_beep(0);
        return;
    }
    if (adding) {
        // The returned pointer must be stored, because appending to an empty list gives it a new
        // head.
        lock.channels = list_append(lock.channels, word, 0);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)word);
        lock.channels_changed = 1;
    } else {
        for (TextLine *c = lock.channels; c; c = c->next)
            if (!strcasecmp(c->text, word)) {
                lock.channels = list_remove(lock.channels, c);
                // Leaving the loop at once matters: c has just been removed, so its next pointer
                // must not be followed.
                break;
            }
        // This search ignores case, as the strcasecmp above does, so both find the same channel
        // whatever case was typed.
        const int at = (int)SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)word);
        if (at >= 0)
            SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
        lock.channels_changed = 1;
    }
    // Clearing the field puts it in state 0, so the call below turns the label back to Add and
    // disables the button.
    SetDlgItemTextA(dialog, LOCK_CHANNEL, "");
    lock_channel_button(dialog);
}

// Gathers the page's switches into the copy's flags and commits the lock. With boxes 599 and 607
// and list item 4373 checked, lock_page_flags receives 3 and 0x200.
void lock_page_apply(HWND dialog)
{
    LockCopy &lock = options_pages_working.lock;
    int boxes = 0, list_bits = 0;
    for (const auto &b : lock_boxes)
        if (checked(dialog, b.id))
            boxes |= b.bit;
    HWND list = GetDlgItem(dialog, LOCK_LIST);
    const int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        const DWORD data = (DWORD)SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0);
        // The high word is the check state the subclass flips; the low word is the flag bit stored
        // by lock_page_init.
        if (HIWORD(data))
            list_bits |= LOWORD(data);
    }
    lock.flags = lock_page_flags(boxes, list_bits);
    lock_copy_commit(&lock);
}

// ---- Display pages -------------------------------------------------------------------------------

void colour_list_fill(HWND dialog, int id, int count, int selected)
{
    // The texts are placeholders: the lists are owner-drawn and dlg_draw_colour_item paints by
    // item index, never reading the text.
    for (int i = 0; i < count; i++) {
        char text[32];
        snprintf(text, sizeof text, "color %d", i);
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)selected, 0);
}

// Fills the Display, Display options and Other pages straight from the live settings. Unlike the
// small dialogs they have no working copy: the controls hold the edits until the apply functions
// read them at OK.
void display_pages_init(HWND dialog)
{
    // For an inverted entry such as 460, a stored 0 shows as a checked box; display_page_apply
    // reverses this in the same way.
    for (const OptionControl &c : display_switches)
        check(dialog, c.id, c.inverted ? !option_get(c.key) : option_get(c.key));
    add_strings(dialog, PAGE_BUTTON_SIZE, 4346, 3);
    SendDlgItemMessageA(dialog, PAGE_BUTTON_SIZE, CB_SETCURSEL,
                        (WPARAM)display_button_size_item(option_get(OPT_SWITCHBAR_ROW_HEIGHT)), 0);
    SendDlgItemMessageA(dialog, PAGE_ROWS, CB_ADDSTRING, 0, (LPARAM) "Auto");
    for (int i = 1; i <= 10; i++) {
        char text[8];
        snprintf(text, sizeof text, "%d", i);
        SendDlgItemMessageA(dialog, PAGE_ROWS, CB_ADDSTRING, 0, (LPARAM)text);
    }
    // Item 0 is Auto and item n stands for n - 1 extra rows. A stored 2 selects item 3, labelled
    // "3"; a value outside 0-9 falls back to item 1, which means no extra rows.
    const int rows = option_get(OPT_SWITCHBAR_EXTRA_ROWS);
    SendDlgItemMessageA(dialog, PAGE_ROWS, CB_SETCURSEL,
                        option_get(OPT_SWITCHBAR_AUTO_ROWS) ? 0 : (rows >= 0 && rows <= 9 ? rows + 1 : 1), 0);
    // 17 items: item 0 is drawn as a hatch and items 1-16 as palette entries 0-15.
    for (const auto &c : colour_lists)
        colour_list_fill(dialog, c.id, 17, display_colour_item(option_get(c.key), c.fallback));

    SendDlgItemMessageA(dialog, PAGE_TITLE, EM_LIMITTEXT, 1024, 0);
    SetDlgItemTextA(dialog, PAGE_TITLE, settings_app_title);
    add_strings(dialog, PAGE_SPACING, 4356, 3);
    SendDlgItemMessageA(dialog, PAGE_SPACING, CB_SETCURSEL, (WPARAM)option_get(OPT_LINE_SPACING), 0);
    add_strings(dialog, PAGE_EDITBOX, 4387, 3);
    SendDlgItemMessageA(dialog, PAGE_EDITBOX, CB_SETCURSEL, (WPARAM)option_get(OPT_EDITBOX_MODE), 0);
    check(dialog, PAGE_DUAL_MONITOR, option_get(OPT_MULTI_MONITOR));
    check(dialog, PAGE_FAST_TEXT, option_get(OPT_FAST_TEXT));

    SetDlgItemTextA(dialog, PAGE_COMMAND_CHAR, settings_command_char[0] ? settings_command_char : "/");
    SendDlgItemMessageA(dialog, PAGE_COMMAND_CHAR, EM_LIMITTEXT, 1, 0);
    SetDlgItemInt(dialog, PAGE_BUFFER, (UINT)option_get(OPT_BUFFER_LINES), FALSE);
    SendDlgItemMessageA(dialog, PAGE_LINE_SEP, EM_LIMITTEXT, 256, 0);
    SetDlgItemTextA(dialog, PAGE_LINE_SEP, settings_line_separator);
}

// The Display page: switches, button size, rows and activity colours.
void display_page_apply(HWND dialog)
{
    // Collects whether anything below needs the switchbar laid out again, so the redisplay flag is
    // raised once at the end.
    int relayout = 0;
    for (const OptionControl &c : display_switches) {
        const int value = c.inverted ? !checked(dialog, c.id) : checked(dialog, c.id);
        // Skipping unchanged switches keeps the side effects below, such as sorting the window
        // list, from running at every OK.
        if (value == option_get(c.key))
            continue;
        option_set(c.key, value);
        if (c.id == PAGE_DCC_BUTTONS)
            options_redisplay_flags |= 2;
        else if (c.id != PAGE_SORT_BUTTONS)
            relayout = 1;
        // The option is already stored as 0 here, so this one tick runs with blinking switched
        // off.
        if (c.id == PAGE_FLASH && !value)
            switchbar_blink_tick();
        if (c.id == PAGE_SORT_BUTTONS) {
            relayout = 1;
            // Sorting can put another window first, so the list head has to be replaced by the
            // result.
            win_list = window_list_sort(win_list);
        }
    }
    const int size_item = selection(dialog, PAGE_BUTTON_SIZE);
    const int size = display_button_size_value(size_item < 0 ? 0 : size_item);
    if (size != option_get(OPT_SWITCHBAR_ROW_HEIGHT)) {
        option_set(OPT_SWITCHBAR_ROW_HEIGHT, size);
        relayout = 1;
    }
    const int rows_item = selection(dialog, PAGE_ROWS);
    // Reverses the mapping used when the page was filled: item 3 gives automatic 0 and rows 2.
    // Item 0, or no selection at all, gives automatic 1 and rows 0.
    const int automatic = rows_item <= 0 ? 1 : 0;
    const int rows = rows_item <= 0 ? 0 : rows_item - 1;
    if (automatic != option_get(OPT_SWITCHBAR_AUTO_ROWS) || rows != option_get(OPT_SWITCHBAR_EXTRA_ROWS)) {
        option_set(OPT_SWITCHBAR_AUTO_ROWS, automatic);
        option_set(OPT_SWITCHBAR_EXTRA_ROWS, rows);
        relayout = 1;
    }
    for (const auto &c : colour_lists) {
        const int item = selection(dialog, c.id);
        // The item index is the stored value, so 0 is the hatched entry; a list without a
        // selection stores 0 as well.
        option_set(c.key, item < 0 ? 0 : item);
    }
    if (relayout)
        options_redisplay_flags |= 1;
}

// Applies the Display options page. Line spacing and edit box mode touch the open windows only
// when their value really changed.
void display_options_apply(HWND dialog)
{
    char title[BUF_PATH] = "";
    GetDlgItemTextA(dialog, PAGE_TITLE, title, sizeof title);
    buf_copy(settings_app_title, title);
    // While the switchbar is blinking the new title is stored but the main window's title is left
    // alone.
    if (!switchbar_blinking)
        mainwin_update_title();
    int spacing = selection(dialog, PAGE_SPACING);
    spacing = spacing < 0 ? 0 : spacing;
    if (spacing != option_get(OPT_LINE_SPACING)) {
        option_set(OPT_LINE_SPACING, spacing);
        // Only windows whose own spacing option is 2 follow the global value. Their lines get num4
        // reset before the repaint.
        for (Window *w = win_list; w; w = w->next)
            if (w->spacingOption == 2) {
                for (TextLine *n = w->lines; n; n = n->next)
                    n->num4 = 0;
                if (w->hwnd)
                    InvalidateRect(w->hwnd, nullptr, TRUE);
            }
    }
    int editbox = selection(dialog, PAGE_EDITBOX);
    // No selection and items beyond 2 both become mode 0.
    editbox = editbox < 0 || editbox > 2 ? 0 : editbox;
    if (editbox != option_get(OPT_EDITBOX_MODE)) {
        option_set(OPT_EDITBOX_MODE, editbox);
        // Limited to windows that have an edit box and are status, channel, query or picture
        // windows. The new mode is set first, then the children are laid out with it.
        for (Window *w = win_list; w; w = w->next)
            if (w->editHwnd && (w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL ||
                                w->kind == WIN_KIND_QUERY || w->isPicture)) {
                w->editMultiline = editbox;
                win_layout_children(w, 0);
            }
    }
    option_set(OPT_MULTI_MONITOR, checked(dialog, PAGE_DUAL_MONITOR));
    option_set(OPT_FAST_TEXT, checked(dialog, PAGE_FAST_TEXT));
}

void other_page_apply(HWND dialog)
{
    char text[BUF_NAME] = "";
    GetDlgItemTextA(dialog, PAGE_COMMAND_CHAR, text, sizeof text);
    other_command_char(text, settings_command_char);
    GetDlgItemTextA(dialog, PAGE_BUFFER, text, sizeof text);
    option_set(OPT_BUFFER_LINES, other_buffer_lines(text));
    char separator[BUF_NAME] = "";
    // 256 characters plus the terminating null, matching the limit set on the field, but never
    // more than the buffer holds.
    GetDlgItemTextA(dialog, PAGE_LINE_SEP, separator, 257 < BUF_NAME ? 257 : BUF_NAME);
    buf_copy(settings_line_separator, separator);
}

}  // namespace

// ---- Owner-drawn colour lists ------------------------------------------------------------------

void dlg_draw_colour_item(const DRAWITEMSTRUCT *item, int offset, int hatch_style)
{
    if ((int)item->itemID < 0)
        return;
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    RECT swatch = r;
    // Three insets of one pixel leave a window-coloured ring, then a shadow edge, then the fill.
    // In a row 14 pixels high the fill is 8 pixels high.
    InflateRect(&swatch, -1, -1);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FrameRect(dc, &swatch, frame);
    DeleteObject(frame);
    InflateRect(&swatch, -1, -1);
    HBRUSH edge = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FrameRect(dc, &swatch, edge);
    DeleteObject(edge);
    InflateRect(&swatch, -1, -1);
    // offset is the number of leading items without a colour. With offset 1, item 0 gives -1 and
    // is hatched, while item 5 shows palette entry 4.
    const int index = (int)item->itemID - offset;
    if (index < 0) {
        HBRUSH hatch = CreateHatchBrush(hatch_style, GetSysColor(COLOR_BTNSHADOW));
        FillRect(dc, &swatch, hatch);
        DeleteObject(hatch);
    } else {
        // The remainder keeps the index inside the palette when a list has more items than there
        // are colours.
        HBRUSH fill = CreateSolidBrush(colour_palette[index % COLOUR_PALETTE_SIZE]);
        FillRect(dc, &swatch, fill);
        DeleteObject(fill);
    }
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &r);
}

// ---- Shared with the options dialog ------------------------------------------------------------

void options_lock_page_refresh(HWND dialog)
{
    const int locked = lock_copy_locked(&options_pages_working.lock);
    char text[BUF_LINE];
    res_string(locked ? 4345 : 4344, text);
    // While another page is showing, the & is replaced by a control character so that this button
    // has no keyboard mnemonic. The string is loaded afresh at each run, so a refresh with the
    // Lock page showing brings it back.
    if (!lock_page_shown(dialog)) {
        char *amp = strchr(text, '&');
        if (amp)
            *amp = 1;
    }
    SetDlgItemTextA(dialog, LOCK_SET, text);
    // LOCK_SET (606) is left out on purpose of use: it has to stay enabled while locked, as it is
    // also the way to remove the lock.
    static const int switches[] = {599, 601, 602, 603, 604, 605, 607, 608, 609, 610, 611};
    for (int id : switches)
        EnableWindow(GetDlgItem(dialog, id), !locked);
    // The loop has just enabled the Add button regardless of the field, so its state is worked out
    // again from the typed channel.
    if (!locked)
        lock_channel_button(dialog);
}

int options_channel_limit_button(HWND dialog)
{
    char typed[BUF_NAME] = "";
    GetDlgItemTextA(dialog, LOCK_CHANNEL, typed, BUF_NAME_CAP + 1);
    lock_channel_button(dialog);
    return lock_copy_channel_state(&options_pages_working.lock, typed);
}

// Prepares these pages when the options dialog opens. The copies are loaded first because
// lock_page_init reads its lock from them.
void options_init_display_other_pages(HWND dialog)
{
    options_pages_working_load();
    // The tip settings have a working copy of their own outside OptionsPagesWorking;
    // options_apply_display_pages copies it back at OK.
    memcpy(tip_options_dialog, tip_options, sizeof tip_options_dialog);
    display_pages_init(dialog);
    lock_page_init(dialog);
}

// Handles measuring and drawing for the four owner-drawn lists. It returns 1 when the control was
// one of them and 0 otherwise, so the caller can tell whether the message was dealt with.
int options_display_other_draw(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        // Windows can ask for item heights while the dialog is still being created, before its
        // initialisation message, so these answers are constants and use no loaded copy.
        if (m->CtlID == LOCK_LIST) {
            m->itemHeight = 16;
            return 1;
        }
        if (m->CtlID == PAGE_EVENT_COLOUR || m->CtlID == PAGE_MESSAGE_COLOUR || m->CtlID == PAGE_HIGHLIGHT_COLOUR) {
            m->itemHeight = 14;
            return 1;
        }
        return 0;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlID == LOCK_LIST) {
            lock_draw_item(d);
            return 1;
        }
        if (d->CtlID == PAGE_EVENT_COLOUR || d->CtlID == PAGE_MESSAGE_COLOUR || d->CtlID == PAGE_HIGHLIGHT_COLOUR) {
            dlg_draw_colour_item(d, 1, HS_BDIAGONAL);
            return 1;
        }
        return 0;
    }
    }
    return 0;
}

// Dispatches the pages' buttons and returns 1 for ids it owns, else 0. Each small dialog gets its
// copy through lParam, or the whole working structure where its values are spread over several
// fields; the tips dialog gets 0.
int options_display_other_command(HWND dialog, int id, int code)
{
    OptionsPagesWorking &w = options_pages_working;
    switch (id) {
    case PAGE_MARKER:
        dlg_run_modal(dialog, 615, dlg_line_marker_proc, (LPARAM)&w.marker);
        return 1;
    case PAGE_VISUAL:
        dlg_run_modal(dialog, 775, dlg_visual_style, (LPARAM)&w.style);
        return 1;
    case PAGE_WINDOWS:
        dlg_run_modal(dialog, 850, dlg_desktop_windows, (LPARAM)&w);
        return 1;
    case PAGE_TRAY:
        dlg_run_modal(dialog, 785, dlg_tray_settings, (LPARAM)&w);
        return 1;
    case PAGE_MULTISERVER:
        dlg_run_modal(dialog, 203, dlg_multi_server_proc, (LPARAM)w.multiserver);
        return 1;
    case PAGE_TIPS:
        dlg_run_modal(dialog, 790, dlg_proc_for_template(790), 0);
        return 1;
    case PAGE_KEYS:
        dlg_run_modal(dialog, 565, dlg_keys, (LPARAM)w.keys);
        return 1;
    case PAGE_DDE:
        dlg_run_modal(dialog, 270, dlg_dde_settings, (LPARAM)&w.dde);
        return 1;
    case PAGE_FINGER:
        dlg_run_modal(dialog, 445, dlg_finger_settings, (LPARAM)&w);
        return 1;
    case PAGE_CONFIRM:
        dlg_run_modal(dialog, 185, dlg_confirm, (LPARAM)&w);
        return 1;
    case LOCK_SET:
        if (code != BN_CLICKED)
            return 1;
        // A positive result means the lock copy changed, so label and enabled states are refreshed
        // at once, before the options dialog's OK.
        if (dlg_run_modal(dialog, LOCK_TEMPLATE, dlg_lock_set_proc, (LPARAM)&w.lock) > 0)
            options_lock_page_refresh(dialog);
        SetFocus(GetDlgItem(dialog, IDOK));
        return 1;
    case LOCK_CHANNEL:
        // On CBN_SELCHANGE the edit field still holds the old text. Posting a message instead of
        // reading it now lets the combo box finish, so the button is judged by the new channel.
        if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE || code == CBN_EDITUPDATE)
            PostMessageA(dialog, WM_COMMAND, LOCK_CHANNEL_CHANGED, 0);
        return 1;
    case LOCK_CHANNEL_CHANGED:
        options_channel_limit_button(dialog);
        return 1;
    case LOCK_ADD:
        if (code == BN_CLICKED)
            lock_page_add(dialog);
        return 1;
    }
    return 0;
}

// OK step 3: the multi-server and confirmation copies.
void options_commit_multiserver_confirm()
{
    const OptionsPagesWorking &w = options_pages_working;
    option_controls_commit(multiserver_controls, MULTISERVER_COUNT, w.multiserver);
    option_controls_commit(confirm_controls, CONFIRM_COUNT, w.confirm);
    option_set(OPT_CONFIRM_PASTE_LINES, w.confirm_lines);
}

// OK step 9: the DDE server and the finger server.
void options_commit_dde_finger()
{
    OptionsPagesWorking &w = options_pages_working;
    DdeCopy &d = w.dde;
    option_set(OPT_DDE_QUEUE_INTERVAL, d.interval < 0 ? 0 : d.interval);
    ini_write("DDE", "CheckName", d.check_name ? "on" : "off", settings_main_file);
    const char *live = dde_service_name();
    // Having no live service name counts as renamed. The comparison is case-sensitive, so a change
    // of case alone also restarts a running server.
    const int renamed = !live || strcmp(live, d.name);
    if (d.server_on) {
        if (!(dde_server_running() && !d.switch_touched && !renamed)) {
            // Clicking the switch is not enough to restart: a server already running under the
            // same name is left alone.
            if (!dde_server_running() || renamed)
                if (!dde_server_set(app_frame_hwnd, d.name, 1))
                    dde_server_set(nullptr, nullptr, 0);
        }
    } else if (dde_server_running()) {
        dde_server_set(nullptr, nullptr, 0);
    }
    ini_write("DDE", "ServerStatus", d.server_on ? "on" : "off", settings_main_file);
    ini_write("DDE", "ServiceName", d.name, settings_main_file);
    dde_write_settings();
    // The copy now agrees with what was applied, so a past click must not count in a later commit.
    d.switch_touched = 0;

    option_set(OPT_FINGER_SERVER_SWITCH, w.finger_show);
    buf_copy(settings_finger_file, w.finger_file);
    // Read before the option is overwritten, since starting and stopping depend on the change from
    // old to new.
    const int was_on = option_get(OPT_FINGER_SERVER_ON);
    option_set(OPT_FINGER_SERVER_ON, w.finger_on);
    // Starting is posted to the main window and so happens once it handles its messages; stopping
    // is done right here.
    if (w.finger_on && !was_on)
        PostMessageA(app_frame_hwnd, MSG_FINGER_SERVER_START, 0, 0);
    else if (!w.finger_on && was_on)
        finger_server_stop(0);
}

// OK step 10: the windows copy, the Display page, the tray and tips copies, the Lock page.
void options_apply_display_pages(HWND dialog)
{
    OptionsPagesWorking &w = options_pages_working;
    option_controls_commit(desktop_controls, DESKTOP_COUNT, w.desktop);
    // Clamped to 0-75 before the comparison, so a copy of 90 counts as 75 and does nothing if 75
    // is already live.
    const int transparency = w.transparency < 0 ? 0 : w.transparency > 75 ? 75 : w.transparency;
    if (transparency != option_get(OPT_TRANSPARENCY)) {
        option_set(OPT_TRANSPARENCY, transparency);
        win_apply_transparency(nullptr, 1);
    }
    if (app_frame_hwnd) {
        // Reads the option after the desktop table has been committed, and runs at every OK, so
        // the window and its menu mark follow the stored value.
        SetWindowPos(app_frame_hwnd, option_get(OPT_MAIN_ON_TOP) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        CheckMenuItem(GetSystemMenu(app_frame_hwnd, FALSE), 261,
                      MF_BYCOMMAND | (option_get(OPT_MAIN_ON_TOP) ? MF_CHECKED : MF_UNCHECKED));
    }
    display_page_apply(dialog);
    option_controls_commit(tray_controls, TRAY_COUNT, w.tray);
    option_set(OPT_TRAY_ICON_INDEX, w.tray_index);
    buf_copy(settings_tray_icon_file, w.tray_file);
    // Runs after the switches, icon index and icon file are all stored, so it sees the complete
    // new tray settings.
    tray_sync();
    memcpy(tip_options, tip_options_dialog, sizeof tip_options);
    lock_page_apply(dialog);
}

// OK step 11: the visual style, keys and marker copies, Display options and Other pages.
void options_apply_style_other_pages(HWND dialog)
{
    OptionsPagesWorking &w = options_pages_working;
    // ORed in so that flags raised by the Display page in the earlier step are kept.
    options_redisplay_flags |= style_copy_commit(&w.style);
    option_controls_commit(keys_controls, KEYS_COUNT, w.keys);
    const MarkerCopy &m = w.marker;
    // If any of the four values differs, all are stored before the loop, so every window's marker
    // is placed using the complete new set.
    if (m.show != marker_show || m.colour != marker_colour || m.size != marker_size || m.method != marker_method) {
        marker_show = m.show;
        marker_colour = m.colour;
        marker_size = m.size;
        marker_method = m.method;
        for (Window *x = win_list; x; x = x->next) {
            marker_place(x, 1);
            if (x->hwnd)
                InvalidateRect(x->hwnd, nullptr, TRUE);
        }
    }
    // Compared without regard to case, as Windows paths usually are; a path that differs only in
    // case is not loaded again.
    if (strcasecmp(m.picture, marker_picture)) {
        buf_copy(marker_picture, m.picture);
        marker_load_picture();
        for (Window *x = win_list; x; x = x->next)
            if (x->hwnd)
                InvalidateRect(x->hwnd, nullptr, TRUE);
    }
    // Written at every OK, changed or not, once both blocks above have updated the live values.
    marker_save_settings();
    display_options_apply(dialog);
    other_page_apply(dialog);
}
