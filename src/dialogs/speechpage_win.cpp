// The options dialog's speech page and the three dialogs it opens (speech 81, events 82,
// lexicon 83). The dialogs edit working copies only; the page's apply makes them the
// settings and writes them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/options.h"
#include "dialogs/services.h"
#include "dialogs/speechpage.h"
#include "irc/services.h"
#include "media/agent.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "app/winopts.h"
#include "win/desktop.h"

namespace {

// Fills the speech page from the live agent settings, runs its three modal dialogs and stores the
// result on apply. Page init copies the settings into sp_working and clones the lexicon; the
// dialogs show these copies and their OK stores into them. Apply takes the page's own settings
// from its controls and the dialogs' settings from the copies, hands the lexicon list over and
// saves. Page init therefore has to run before a dialog opens and again before another apply. The
// dialog procedures share one handler for closing, help and activation.
enum { SPEECH_HELP_TOPIC = 50, SPEECH_HELP_BUTTON = 9 };

// Page controls.
enum {
    PAGE_ENABLE = 623,
    PAGE_CHARACTER = 625,
    PAGE_SIZE = 627,
    PAGE_BALLOONS = 629,
    PAGE_IDLE = 630,
    PAGE_SOUND = 631,
    PAGE_AUTOHIDE = 632,
    PAGE_EVENTS = 633,
    PAGE_LEXICON = 634,
    PAGE_SPEECH = 635,
};

// Lexicon dialog controls.
enum {
    LEX_WORD = 110,
    LEX_REPLACEMENT = 111,
    LEX_ADD = 112,
    LEX_LIST = 113,
    LEX_DELETE = 114,
    LEX_TEST = 115,
    LEX_TEST_TEXT = 116,
    LEX_WHOLE_WORDS = 117,
};

// Page init fills it whole, but apply takes back only speech, channel, priv, other and lang; the
// page's own fields are read from the controls instead.
AgentSettings sp_working;
// Owned here: replaced by the lexicon dialog's OK, freed on cancel and given to agent_lexicon by
// apply.
TextLine *sp_working_lexicon = nullptr;
// The lexicon list's tab stop in dialog units: it only grows while the program runs.
int sp_tab_stop = 0;

int sp_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void sp_check(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Steps by ten with both ends included: 10 to 100 gives ten items, so index 9 shows 100.
void sp_fill_numbers(HWND dialog, int id, int from, int to, const char *format)
{
    for (int n = from; n <= to; n += 10) {
        char text[16];
        std::snprintf(text, sizeof text, format, n);
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
    }
}

// Selects the item whose text shows value: its index, or -1 (nothing selected then).
int sp_select_value(HWND dialog, int id, const char *format, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    // The match has to be exact, since a prefix search for 10 would also accept 100. Starting at
    // -1 searches from the first item.
    const int at = (int)SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    // A failed search gives -1, and that index clears the selection.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)at, 0);
    return at;
}

// The number the selected item shows: 0 when nothing is selected.
int sp_selected_number(HWND dialog, int id, int *value)
{
    // On a return of 0 *value is left alone, so callers put the value to keep in it beforehand.
    const int at = (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    if (at < 0)
        return 0;
    char text[32] = "";
    // CB_GETLBTEXT takes no buffer size, so the length is checked first, with room kept for the
    // final zero.
    if (SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, (WPARAM)at, 0) >= (LRESULT)sizeof text)
        return 0;
    // atoi stops at the percent sign, so "70%" gives 70.
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
    *value = std::atoi(text);
    return 1;
}

// Cancel, the close box, Help and activation, shared by the three dialogs: 1 when taken.
int sp_common(HWND dialog, UINT message, WPARAM wparam)
{
    // Windows uses the low four bits of a WM_SYSCOMMAND wparam itself, so they are masked off
    // before the comparison.
    if ((message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) ||
        (message == WM_SYSCOMMAND && (wparam & 0xfff0) == SC_CLOSE) || message == WM_CLOSE) {
        EndDialog(dialog, 0);
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == SPEECH_HELP_BUTTON) {
        help_open(nullptr, nullptr, SPEECH_HELP_TOPIC);
        return 1;
    }
    // Activation is passed to the help and still reported as not taken, so the dialog's default
    // handling of it runs too.
    if (message == WM_ACTIVATE)
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, SPEECH_HELP_TOPIC);
    return 0;
}

// ---- Speech dialog 81 --------------------------------------------------------------------------

struct SpeechList {
    int id, from, to;
    const char *format;
    int value;       // index into the speech vector
    // OK replaces a value outside lo..hi by fallback, not by the nearer end: a speed of 5 becomes
    // 150.
    int lo, hi, fallback;
    int unmatched;   // the item selected when none shows the value
};
// Init and OK both walk this table, so a row added here is filled and read back without further
// code.
const SpeechList sp_lists[] = {
    {101, 50, 250, "%d", SPEECH_SPEED, 10, 250, 150, 15},
    {102, 10, 250, "%d", SPEECH_PITCH, 10, 250, 150, 15},
    {103, 10, 100, "%d%%", SPEECH_VOLUME, 10, 100, 100, 9},
    {108, 50, 250, "%d", SPEECH_FAST_SPEED, 10, 250, 150, 15},
    {112, 10, 100, "%d%%", SPEECH_SYMBOL_PERCENT, 10, 100, 50, 5},
};
const struct {
    int id, value;
} sp_boxes[] = {
    {104, SPEECH_LOWER_NICKS}, {105, SPEECH_LOWER_CHANNELS}, {106, SPEECH_LOWER_MESSAGES},
    {107, SPEECH_SPEEDUP},     {111, SPEECH_SKIP_SYMBOLS},   {113, SPEECH_CHANNEL_ONCE},
};
// Unlike the lists, these are clamped to the nearer end: a threshold of 40 is stored as 25.
const struct {
    int id, value, lo, hi;
} sp_numbers[] = {{109, SPEECH_THRESHOLD, 5, 25}, {110, SPEECH_MAX_QUEUED, 5, 250}};
constexpr int SPEECH_LANGUAGE_LIST = 114;

int sp_language_name(int id, char *out, int size)
{
    // GetLocaleInfoA returns 0 on failure, and the list builder then skips the id.
    return GetLocaleInfoA(MAKELCID((LANGID)id, SORT_DEFAULT), LOCALE_SLANGUAGE, out, size) > 0;
}

void sp_fill_languages(HWND dialog)
{
    // One slot for each id in the table, so the builder cannot run out of room.
    SpeechLanguage list[SPEECH_LANGUAGE_IDS];
    const int count =
        speech_language_list(sp_language_name, LANGIDFROMLCID(GetSystemDefaultLCID()), list, SPEECH_LANGUAGE_IDS);
    for (int i = 0; i < count; i++) {
        const int at = (int)SendDlgItemMessageA(dialog, SPEECH_LANGUAGE_LIST, CB_ADDSTRING, 0, (LPARAM)list[i].name);
        // The id goes along as item data, since OK sees only the chosen item and no longer has
        // this list.
        SendDlgItemMessageA(dialog, SPEECH_LANGUAGE_LIST, CB_SETITEMDATA, (WPARAM)at, (LPARAM)list[i].id);
    }
    // The list is sorted already, so the indexes are the list's.
    const int pick = speech_language_pick(list, count, &sp_working.lang);
    SendDlgItemMessageA(dialog, SPEECH_LANGUAGE_LIST, CB_SETCURSEL, (WPARAM)pick, 0);
}

void sp_speech_init(HWND dialog)
{
    int *speech = sp_working.speech;
    for (const SpeechList &l : sp_lists) {
        sp_fill_numbers(dialog, l.id, l.from, l.to, l.format);
        // A stored value between the steps, such as 155, matches no item, so the table's own
        // choice is selected.
        if (sp_select_value(dialog, l.id, l.format, speech[l.value]) < 0)
            SendDlgItemMessageA(dialog, l.id, CB_SETCURSEL, (WPARAM)l.unmatched, 0);
    }
    for (const auto &b : sp_boxes)
        sp_check(dialog, b.id, speech[b.value]);
    for (const auto &n : sp_numbers)
        SetDlgItemInt(dialog, n.id, (UINT)speech[n.value], FALSE);
    sp_fill_languages(dialog);
    dlg_place(dialog, 4);
}

void sp_speech_ok(HWND dialog)
{
    int *speech = sp_working.speech;
    for (const SpeechList &l : sp_lists) {
        // Starts as the stored value, which stays when no item is selected but still has to pass
        // the range check.
        int value = speech[l.value];
        sp_selected_number(dialog, l.id, &value);
        speech[l.value] = speechpage_in_range(value, l.lo, l.hi, l.fallback);
    }
    for (const auto &b : sp_boxes)
        speech[b.value] = sp_checked(dialog, b.id);
    for (const auto &n : sp_numbers) {
        BOOL ok = FALSE;
        int value = (int)GetDlgItemInt(dialog, n.id, &ok, FALSE);
        // An empty or non-numeric field falls back to the stored number, which is then clamped
        // like a typed one.
        if (!ok)
            value = speech[n.value];
        speech[n.value] = value < n.lo ? n.lo : value > n.hi ? n.hi : value;
    }
    const int at = (int)SendDlgItemMessageA(dialog, SPEECH_LANGUAGE_LIST, CB_GETCURSEL, 0, 0);
    // With nothing selected, as in an empty list, the language stays as it was.
    if (at >= 0)
        sp_working.lang = (int)SendDlgItemMessageA(dialog, SPEECH_LANGUAGE_LIST, CB_GETITEMDATA, (WPARAM)at, 0);
    EndDialog(dialog, 1);
}

// ---- Events dialog 82 --------------------------------------------------------------------------

// The nineteen event switches and the away switch, in the order of boxes 110-129.
int *sp_event_switch(int box)
{
    // The boxes run through three arrays in turn: box 110 is channel[0], priv follows after
    // AGENT_CHANNEL_COUNT boxes, and the rest fall into other. The pointer serves init for reading
    // and OK for writing. The box number is not checked, so callers keep to 110-129.
    int i = box - 110;
    if (i < AGENT_CHANNEL_COUNT)
        return &sp_working.channel[i];
    i -= AGENT_CHANNEL_COUNT;
    if (i < AGENT_PRIVATE_COUNT)
        return &sp_working.priv[i];
    return &sp_working.other[i - AGENT_PRIVATE_COUNT];
}

// ---- Lexicon dialog 83 -------------------------------------------------------------------------

int sp_list_count(HWND dialog) { return (int)SendDlgItemMessageA(dialog, LEX_LIST, LB_GETCOUNT, 0, 0); }

// An item's text into out (a line buffer): 0 when it cannot be read whole.
int sp_list_item(HWND dialog, int at, char *out)
{
    // Leaves an empty string for the caller when the item cannot be read.
    out[0] = 0;
    const LRESULT length = SendDlgItemMessageA(dialog, LEX_LIST, LB_GETTEXTLEN, (WPARAM)at, 0);
    // LB_GETTEXT takes no size, so long items are refused beforehand. The length leaves out the
    // final zero, so BUF_LINE itself is already too long.
    if (length == LB_ERR || length >= BUF_LINE)
        return 0;
    SendDlgItemMessageA(dialog, LEX_LIST, LB_GETTEXT, (WPARAM)at, (LPARAM)out);
    return 1;
}

// The list's items as lexicon lines (items without a tab dropped); null when empty or short
// of memory.
TextLine *sp_collect(HWND dialog)
{
    TextLine *head = nullptr;
    const int count = sp_list_count(dialog);
    for (int i = 0; i < count; i++) {
        char item[BUF_LINE], line[BUF_LINE];
        // An unreadable item is skipped like one without a tab; the others are still collected.
        if (!sp_list_item(dialog, i, item) || !lexicon_line_of_item(item, line, BUF_LINE))
            continue;
        // The head changes only on success, so a failed append loses that one line and keeps the
        // ones before it. The caller owns the result.
        if (TextLine *grown = list_append(head, line, 0))
            head = grown;
    }
    return head;
}

void sp_set_tabs(HWND dialog)
{
    HWND list = GetDlgItem(dialog, LEX_LIST);
    HDC dc = GetDC(list);
    // A fresh DC has the system font selected, so the list's own font must go in before widths are
    // measured.
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(list, WM_GETFONT, 0, 0));
    int widest = 0;
    const int count = sp_list_count(dialog);
    for (int i = 0; i < count; i++) {
        char item[BUF_LINE];
        if (!sp_list_item(dialog, i, item))
            continue;
        SIZE size = {};
        // Only the word, up to the tab, counts towards the column's width.
        GetTextExtentPoint32A(dc, item, (int)std::strcspn(item, "\t"), &size);
        if (size.cx > widest)
            widest = size.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    const int quarter = LOWORD(GetDialogBaseUnits()) / 4;
    // A horizontal dialog unit is a quarter of the base width. With a widest word of 60 pixels and
    // a base width of 8, the quarter is 2 and the stop is 72 / 2 = 36; the 12 added pixels leave a
    // gap after the word. A quarter of 0 is taken as 1, which avoids a division by zero.
    const int stop = (widest + 10 + 2) / (quarter > 0 ? quarter : 1);
    if (stop > sp_tab_stop)
        sp_tab_stop = stop;
    // Given a single stop, the list box repeats it at each multiple of that distance.
    SendMessageA(list, LB_SETTABSTOPS, 1, (LPARAM)&sp_tab_stop);
    listbox_update_extent(dialog, LEX_LIST, 0);
    // Items already drawn keep their old tab position until they are painted again.
    InvalidateRect(list, nullptr, TRUE);
}

void sp_lexicon_init(HWND dialog)
{
    for (TextLine *e = sp_working_lexicon; e; e = e->next) {
        char item[BUF_LINE];
        // A line without a comma is not listed, and as OK rebuilds the lexicon from the list, it
        // does not outlast one.
        if (lexicon_item_of_line(e->text, item, BUF_LINE))
            SendDlgItemMessageA(dialog, LEX_LIST, LB_ADDSTRING, 0, (LPARAM)item);
    }
    sp_check(dialog, LEX_WHOLE_WORDS, sp_working.other[AGENT_OTHER_WHOLE_WORDS]);
    // Has to follow the loop, since the tab stop is measured from the items just added.
    sp_set_tabs(dialog);
    dlg_place(dialog, 4);
}

void sp_lexicon_add(HWND dialog)
{
    char word[BUF_NAME] = "", replacement[BUF_NAME] = "";
    GetDlgItemTextA(dialog, LEX_WORD, word, BUF_NAME_CAP + 1);
    GetDlgItemTextA(dialog, LEX_REPLACEMENT, replacement, BUF_NAME_CAP + 1);
    lexicon_clean_word(word);
    lexicon_clean_replacement(replacement);
    // Only an empty word is refused; an empty replacement is accepted.
    if (!word[0]) {
        sound_error_beep(0);
        return;
    }
    char item[BUF_LINE];
    // The tab ends the word in the prefix search, so "cat" finds its own entry and not that of
    // "catalog". LB_FINDSTRING ignores case, so "Cat" finds it too.
    std::snprintf(item, sizeof item, "%s\t", word);
    const int old = (int)SendDlgItemMessageA(dialog, LEX_LIST, LB_FINDSTRING, (WPARAM)-1, (LPARAM)item);
    // The old entry goes before the new one is added, so adding a word again changes its
    // replacement instead of listing it twice.
    if (old >= 0)
        SendDlgItemMessageA(dialog, LEX_LIST, LB_DELETESTRING, (WPARAM)old, 0);
    buf_append(item, replacement);
    SendDlgItemMessageA(dialog, LEX_LIST, LB_ADDSTRING, 0, (LPARAM)item);
    // Empty fields and the focus back on the word leave the dialog ready for the next entry.
    SetDlgItemTextA(dialog, LEX_WORD, "");
    SetDlgItemTextA(dialog, LEX_REPLACEMENT, "");
    SetFocus(GetDlgItem(dialog, LEX_WORD));
    sp_set_tabs(dialog);
}

void sp_lexicon_pick(HWND dialog)
{
    const int at = (int)SendDlgItemMessageA(dialog, LEX_LIST, LB_GETCURSEL, 0, 0);
    char item[BUF_LINE];
    if (at < 0 || !sp_list_item(dialog, at, item))
        return;
    // Cutting at the tab makes two strings of the one buffer. The item stays in the list; adding
    // the same word again replaces it.
    char *tab = std::strchr(item, '\t');
    if (tab)
        *tab = 0;
    SetDlgItemTextA(dialog, LEX_WORD, item);
    SetDlgItemTextA(dialog, LEX_REPLACEMENT, tab ? tab + 1 : "");
}

void sp_lexicon_delete(HWND dialog)
{
    const int at = (int)SendDlgItemMessageA(dialog, LEX_LIST, LB_GETCURSEL, 0, 0);
    if (at < 0) {
        sound_error_beep(0);
        return;
    }
    // The tab stop is left alone, since it would not shrink anyway.
    SendDlgItemMessageA(dialog, LEX_LIST, LB_DELETESTRING, (WPARAM)at, 0);
}

void sp_lexicon_test(HWND dialog)
{
    char text[BUF_LINE] = "";
    GetDlgItemTextA(dialog, LEX_TEST_TEXT, text, BUF_NAME_CAP + 1);
    // A sentence, not a replacement: its commas stay.
    text_collapse_char(text, ' ');
    // Nothing to say: no character is loaded for it.
    if (!text[0]) {
        sound_error_beep(0);
        return;
    }
    ServerConnection *conn = conn_get_current();
    // The connection is checked before it is used, so having none ends in the same beep as having
    // no character.
    AgentCharacter *character = conn_is_valid(conn) ? agent_default_speaker(conn) : nullptr;
    if (!character) {
        sound_error_beep(0);
        return;
    }
    // Built from the list as it stands, so additions and deletions are heard before OK. This
    // temporary list is freed as soon as the text is cleaned.
    TextLine *lexicon = sp_collect(dialog);
    speech_clean_text(text, lexicon, sp_checked(dialog, LEX_WHOLE_WORDS),
                      sp_working.speech[SPEECH_LOWER_MESSAGES], speech_system_classes());
    list_free(&lexicon);
    // The cleaning works in text itself and can leave it empty, so it is tested a second time.
    if (!text[0] || !agent_speak(character, 1, text, nullptr))
        sound_error_beep(0);
}

void sp_lexicon_ok(HWND dialog)
{
    // Only the working lexicon is replaced; the live one waits for the page's apply. The old list
    // is freed first because the next line overwrites its only pointer.
    list_free(&sp_working_lexicon);
    sp_working_lexicon = sp_collect(dialog);
    sp_working.other[AGENT_OTHER_WHOLE_WORDS] = sp_checked(dialog, LEX_WHOLE_WORDS);
    EndDialog(dialog, 1);
}

INT_PTR QUIB_CALLBACK speech_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        sp_speech_init(dialog);
        return TRUE;
    }
    // TRUE marks a message as handled, while FALSE leaves it to the dialog manager's default
    // handling.
    if (sp_common(dialog, message, wparam))
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
        sp_speech_ok(dialog);
        return TRUE;
    }
    return FALSE;
}

INT_PTR QUIB_CALLBACK speech_events_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        // Walks the boxes by number, so their twenty ids have to stay consecutive.
        for (int box = 110; box <= 129; box++)
            sp_check(dialog, box, *sp_event_switch(box));
        dlg_place(dialog, 4);
        return TRUE;
    }
    if (sp_common(dialog, message, wparam))
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
        // Cancel ends in sp_common above and does not reach this loop, so the switches change only
        // on OK.
        for (int box = 110; box <= 129; box++)
            *sp_event_switch(box) = sp_checked(dialog, box);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

INT_PTR QUIB_CALLBACK lexicon_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        sp_lexicon_init(dialog);
        return TRUE;
    }
    if (sp_common(dialog, message, wparam))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    switch (LOWORD(wparam)) {
    case IDOK: sp_lexicon_ok(dialog); return TRUE;
    case LEX_ADD: sp_lexicon_add(dialog); return TRUE;
    case LEX_DELETE: sp_lexicon_delete(dialog); return TRUE;
    case LEX_TEST: sp_lexicon_test(dialog); return TRUE;
    case LEX_LIST:
        // Other notices from the list, such as a changed selection, are taken without action.
        if (HIWORD(wparam) == LBN_DBLCLK)
            sp_lexicon_pick(dialog);
        return TRUE;
    }
    return FALSE;
}

// The list holds the first 49 character files.
int sp_add_character_file(const char *name, void *dialog)
{
    SendDlgItemMessageA((HWND)dialog, PAGE_CHARACTER, CB_ADDSTRING, 0, (LPARAM)name);
    // Counted after the add, so the forty-ninth file is still listed and the call for it returns
    // 0.
    return SendDlgItemMessageA((HWND)dialog, PAGE_CHARACTER, CB_GETCOUNT, 0, 0) < 49;
}

}  // namespace

void agent_options_page_init(HWND dialog)
{
    const AgentSettings &s = agent_settings;
    sp_check(dialog, PAGE_ENABLE, s.enable);
    sp_check(dialog, PAGE_BALLOONS, s.options[AGENT_OPT_BALLOON]);
    sp_check(dialog, PAGE_IDLE, s.options[AGENT_OPT_IDLE]);
    sp_check(dialog, PAGE_SOUND, s.options[AGENT_OPT_SOUND]);
    sp_check(dialog, PAGE_AUTOHIDE, s.options[AGENT_OPT_AUTOHIDE]);
    // Emptied first, so that a repeated init does not list the sizes twice.
    SendDlgItemMessageA(dialog, PAGE_SIZE, CB_RESETCONTENT, 0, 0);
    sp_fill_numbers(dialog, PAGE_SIZE, 10, 100, "%d%%");
    // A size without an item, such as 35, leaves nothing selected, and apply then keeps the stored
    // 35.
    sp_select_value(dialog, PAGE_SIZE, "%d%%", s.options[AGENT_OPT_SIZE]);

    // A setting that names no file shows the first; the setting changes only when the page is
    // applied.
    SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_RESETCONTENT, 0, 0);
    agent_each_character_file(nullptr, sp_add_character_file, dialog);
    const int at =
        (int)SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)s.character);
    SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_SETCURSEL, (WPARAM)(at >= 0 ? at : 0), 0);

    sp_working = agent_settings;
    // A list left from an earlier init is freed before its pointer is overwritten.
    list_free(&sp_working_lexicon);
    // A clone is needed because the lexicon dialog's OK frees the working list, which must not be
    // the live one.
    sp_working_lexicon = list_clone(agent_lexicon);
}

void agent_options_page_apply(HWND dialog)
{
    // No dialog means cancel: the settings stay untouched and only the working lexicon is dropped.
    if (!dialog) {
        list_free(&sp_working_lexicon);
        return;
    }
    AgentSettings &s = agent_settings;
    s.enable = sp_checked(dialog, PAGE_ENABLE);
    s.options[AGENT_OPT_BALLOON] = sp_checked(dialog, PAGE_BALLOONS);
    s.options[AGENT_OPT_IDLE] = sp_checked(dialog, PAGE_IDLE);
    s.options[AGENT_OPT_SOUND] = sp_checked(dialog, PAGE_SOUND);
    s.options[AGENT_OPT_AUTOHIDE] = sp_checked(dialog, PAGE_AUTOHIDE);
    int size = s.options[AGENT_OPT_SIZE];
    sp_selected_number(dialog, PAGE_SIZE, &size);
    s.options[AGENT_OPT_SIZE] = speechpage_in_range(size, 10, 100, 100);
    const int at = (int)SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_GETCURSEL, 0, 0);
    // A name too long for the buffer, like a missing selection, leaves the stored character as it
    // is.
    if (at >= 0 && SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_GETLBTEXTLEN, (WPARAM)at, 0) < BUF_NAME_CAP) {
        char file[BUF_NAME] = "";
        SendDlgItemMessageA(dialog, PAGE_CHARACTER, CB_GETLBTEXT, (WPARAM)at, (LPARAM)file);
        buf_copy(s.character, file);
    }
    // Taken before the copies below, since the last step compares the new language with it.
    const int old_lang = s.lang;
    // Copied field by field: a copy of the whole struct would put the enable, options and
    // character values from page init over those just read.
    std::memcpy(s.speech, sp_working.speech, sizeof s.speech);
    std::memcpy(s.channel, sp_working.channel, sizeof s.channel);
    std::memcpy(s.priv, sp_working.priv, sizeof s.priv);
    std::memcpy(s.other, sp_working.other, sizeof s.other);
    s.lang = sp_working.lang;
    // The live list has to be freed before its pointer takes over the working one.
    list_free(&agent_lexicon);
    agent_lexicon = sp_working_lexicon;
    // The list now belongs to agent_lexicon; a pointer kept here would let the next init or cancel
    // free it.
    sp_working_lexicon = nullptr;
    agent_save_settings();
    // Runs only for a real change of language, when the settings already hold the new one and are
    // saved.
    if (s.lang != old_lang)
        agent_set_language_all();
}

void agent_options_page_cancel(HWND) { agent_options_page_apply(nullptr); }

// Returns 1 when a button opened its dialog. The dialog's result is not looked at, because its OK
// has already stored into the working copies.
int agent_options_page_command(HWND dialog, int id, int code)
{
    if (code != BN_CLICKED)
        return 0;
    switch (id) {
    case PAGE_EVENTS: dlg_run_modal(dialog, 82, speech_events_dlgproc, 0); return 1;
    case PAGE_LEXICON: dlg_run_modal(dialog, 83, lexicon_dlgproc, 0); return 1;
    case PAGE_SPEECH: dlg_run_modal(dialog, 81, speech_dlgproc, 0); return 1;
    }
    return 0;
}
