// The colours dialog driven by messages on a settings file of its own: schemes listed and
// chosen, items and palette cells picked, schemes added, deleted and reset, and OK or
// Cancel deciding what reaches the program and the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/process.h"
#include "core/resstr.h"
#include "display/colour.h"
#include "display/colourdlg.h"
#include "display/display_fixture.h"
#include "../support/screenshot_win.h"

// Declared here so the fixture can copy this table and replace only the repaint hook.
const ColourSeam *colour_system_seam();

namespace {

// These are globals because the seam hooks are lambdas without captures, which cannot reach the
// fixture. SetUp clears them for each test.
int colourdlg_beeps = 0;
int colourdlg_repaints = 0;
std::vector<std::string> colourdlg_boxes;
std::vector<int> colourdlg_helps;
int colourdlg_choice = -1;  // -1: the chooser is cancelled, else the colour chosen

// Puts recording hooks in place of sounds, repaints, the colour chooser, message boxes and help,
// then loads the built-in schemes into a new settings file. Tests open the dialog, drive it with
// messages and compare the preview, the current values and the file. The seams are members because
// the program keeps pointers to them for the whole test.
struct ColourDialogTest : ::testing::Test {
    SettingsFile settings;
    SoundSeam sound{};
    ColourSeam colours{};
    ColourDialogSeam dialog_seam{};
    HWND dialog = nullptr;

    void SetUp() override
    {
        colourdlg_beeps = colourdlg_repaints = 0;
        colourdlg_boxes.clear();
        colourdlg_helps.clear();
        colourdlg_choice = -1;
        // Starts from the real table, so entries that are not replaced keep working. All three
        // ways of making a sound count as a beep.
        sound = *sound_system_seam();
        sound.system_sound = []() { ++colourdlg_beeps; };
        sound.speaker_beep = []() { ++colourdlg_beeps; };
        sound.play_wave = [](const void *) {
            ++colourdlg_beeps;
            return 1;
        };
        sound_set_seam(&sound);
        colours = *colour_system_seam();
        colours.repaint_all = []() { ++colourdlg_repaints; };
        colour_set_seam(&colours);
        // A return of 0 stands for a cancelled chooser and leaves the colour untouched.
        dialog_seam.choose_colour = [](HWND, COLORREF *c) {
            if (colourdlg_choice < 0)
                return 0;
            *c = (COLORREF)colourdlg_choice;
            return 1;
        };
        // Records "title|text" and answers at once, since a real box would stop the test until
        // someone closed it.
        dialog_seam.message_box = [](HWND, const char *text, const char *title, UINT) {
            colourdlg_boxes.push_back(std::string(title) + "|" + text);
            return IDOK;
        };
        dialog_seam.help = [](int topic) { colourdlg_helps.push_back(topic); };
        colour_dialog_set_seam(&dialog_seam);
        colour_init();
        // The item last chosen outlives the dialog, so it would carry over from one test to the
        // next.
        colour_dialog_remembered_item = 0;
        // A new settings folder: the built-in schemes are written once, before the snapshots.
        colour_load_all();
        colourdlg_repaints = 0;
    }
    void TearDown() override
    {
        // The window goes first, while the hooks it may call are still installed. Some tests have
        // already destroyed it, hence the IsWindow check.
        if (dialog && IsWindow(dialog))
            DestroyWindow(dialog);
        colour_dialog_set_seam(nullptr);
        colour_set_seam(nullptr);
        sound_set_seam(nullptr);
        colour_free_schemes();
        colour_init();
        colours_to_defaults();
    }

    HWND open()
    {
        // Created modeless, so the call returns and the test can go on sending messages. SW_SHOWNA
        // then shows the window without activating it.
        dialog = CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(160), nullptr, dlg_colours_proc, 0);
        if (dialog)
            ShowWindow(dialog, SW_SHOWNA);
        // Opening reloads the schemes from the file, which repaints once; only later
        // repaints are the dialog's own.
        colourdlg_repaints = 0;
        return dialog;
    }
    void command(int id, int code = 0)
    {
        // Has the form of a control's own notification, where code 0 is a button click.
        // SendMessage returns only after the dialog has handled it, so results can be checked
        // right away.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(dialog, id));
    }
    std::vector<std::string> combo()
    {
        std::vector<std::string> out;
        HWND c = GetDlgItem(dialog, 140);
        const int n = (int)SendMessageA(c, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char text[BUF_NAME] = "";
            SendMessageA(c, CB_GETLBTEXT, i, (LPARAM)text);
            out.push_back(text);
        }
        return out;
    }
    std::string selected_scheme()
    {
        HWND c = GetDlgItem(dialog, 140);
        // Without a selection this is CB_ERR, which is negative, and the function returns an empty
        // string.
        const int i = (int)SendMessageA(c, CB_GETCURSEL, 0, 0);
        char text[BUF_NAME] = "";
        if (i >= 0)
            SendMessageA(c, CB_GETLBTEXT, i, (LPARAM)text);
        return text;
    }
    void choose_scheme(const char *name)
    {
        // Selecting by message sends the dialog no notification, so CBN_SELCHANGE has to follow by
        // hand. The search starts at the top of the list and matches the beginning of an entry.
        SendDlgItemMessageA(dialog, 140, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)name);
        command(140, CBN_SELCHANGE);
    }
    void choose_item(int item)
    {
        // As with the combo box, LB_SETCURSEL tells the dialog nothing until LBN_SELCHANGE is
        // sent.
        SendDlgItemMessageA(dialog, 143, LB_SETCURSEL, item, 0);
        command(143, LBN_SELCHANGE);
    }
    POINT cell_centre(int cell)
    {
        RECT r;
        // Asks the dialog for the rectangle of a cell by its number, so the tests need not know
        // where the palette lies.
        colour_dialog_palette_hit(dialog, POINT{0, 0}, &r, cell);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void mouse(UINT message, POINT p)
    {
        // The point is in the dialog's client coordinates and goes to the dialog itself, not to a
        // child control.
        SendMessageA(dialog, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(p.x, p.y));
    }
    // The scheme of that name in the [colors] section, or "".
    std::string stored(const char *name)
    {
        for (int k = 0; k < 20; k++) {
            std::string key = "n" + std::to_string(k);
            std::string v = settings.get("colors", key.c_str());
            // The comma is part of the comparison, so "My" does not match a scheme whose name
            // merely begins that way.
            if (v.compare(0, std::strlen(name) + 1, std::string(name) + ",") == 0)
                return v;
        }
        return "";
    }
};

// Index i of a scheme text's index list.
int index_in(const std::string &scheme, int item)
{
    // Item 0 follows the first comma, and each further item lies one comma on. For "Quib
    // Classic,0,6,4" and item 1 the search stops at the second comma and atoi reads 6, ending at
    // the next one. A list that is too short gives -1.
    size_t at = scheme.find(',');
    for (int i = 0; i < item && at != std::string::npos; i++)
        at = scheme.find(',', at + 1);
    return at == std::string::npos ? -1 : std::atoi(scheme.c_str() + at + 1);
}

TEST_F(ColourDialogTest, OpensWithTheSchemesSortedTheCurrentSelectedAndTheItemListOutOfSight)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(combo(), (std::vector<std::string>{"Monochrome State", "Placid Hues", "Quib Classic", "Quib Modern",
                                                 "Rainbow Sky"}));
    EXPECT_EQ(selected_scheme(), "Quib Classic");
    HWND items = GetDlgItem(dialog, 143);
    RECT r;
    GetWindowRect(items, &r);
    // Turns screen coordinates into the dialog's own, treating the rectangle as two points.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    EXPECT_EQ(-50, r.left);
    EXPECT_EQ(-50, r.top);
    EXPECT_EQ(0, r.right - r.left);
    EXPECT_EQ(0, r.bottom - r.top);
    // The list box has no visible area but still holds all thirty items, and its selection is the
    // chosen item.
    EXPECT_EQ(30, SendMessageA(items, LB_GETCOUNT, 0, 0));
}

TEST_F(ColourDialogTest, OkTakesTheChangedSchemeIntoTheProgramAndTheFile)
{
    ASSERT_TRUE(open());
    choose_item(COLOUR_ACTION);
    // A left click on a cell gives the selected item that cell's index, so the item must be chosen
    // first.
    mouse(WM_LBUTTONDOWN, cell_centre(4));
    EXPECT_EQ(4, colour_items[COLOUR_ACTION].preview);
    EXPECT_EQ(6, colour_items[COLOUR_ACTION].current);  // nothing real changes before OK
    command(IDOK);
    EXPECT_EQ(4, colour_items[COLOUR_ACTION].current);
    EXPECT_EQ(4, index_in(stored("Quib Classic"), COLOUR_ACTION));
    EXPECT_EQ("Quib Classic", settings.get("text", "theme"));
    EXPECT_EQ(1, colourdlg_repaints);
    EXPECT_EQ(1, nicklist_recolour_pending);
    // This flag is global and nothing in the fixture clears it.
    nicklist_recolour_pending = 0;
    EXPECT_FALSE(IsWindowVisible(dialog));
    // The item chosen is chosen again at the next opening.
    DestroyWindow(dialog);
    // open overwrites the stored handle, so the earlier window had to be destroyed first or
    // TearDown could no longer reach it.
    ASSERT_TRUE(open());
    EXPECT_EQ(COLOUR_ACTION, SendDlgItemMessageA(dialog, 143, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(COLOUR_ACTION, colour_dialog_selected_item());
}

// Makes one edit of each kind, an item's index, a palette colour and a reset, and then leaves by
// one of the two ways. Neither may change the file, the palette or the current index, or cause a
// repaint.
TEST_F(ColourDialogTest, CancelAndTheCloseBoxLeaveTheFileAndThePaletteAsTheyWere)
{
    // Taken after SetUp has loaded the schemes, so the built-in ones are already in the text being
    // compared.
    const std::string before = settings.file();
    COLORREF palette[COLOUR_PALETTE_SIZE];
    std::memcpy(palette, colour_palette, sizeof palette);
    for (UINT way : {(UINT)IDCANCEL, (UINT)WM_CLOSE}) {
        ASSERT_TRUE(open());
        choose_item(COLOUR_ACTION);
        mouse(WM_LBUTTONDOWN, cell_centre(4));
        colourdlg_choice = RGB(1, 2, 3);
        mouse(WM_RBUTTONUP, cell_centre(9));
        command(146);  // reset
        if (way == IDCANCEL)
            command(IDCANCEL);
        else
            SendMessageA(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(before, settings.file()) << way;
        EXPECT_EQ(0, std::memcmp(palette, colour_palette, sizeof palette)) << way;
        EXPECT_EQ(6, colour_items[COLOUR_ACTION].current) << way;
        EXPECT_EQ(0, colourdlg_repaints);
        DestroyWindow(dialog);
        dialog = nullptr;
    }
}

// Dialog 170 answered from inside its own loop.
struct AddAnswer {
    std::vector<std::string> typed;  // one per OK press; the dialog stays open on a taken name
    size_t next = 0;
    bool cancel_at_end = false;
    std::vector<std::pair<int, int>> selections;  // of the edit after each refused press
    bool seen = false;
};
// A timer callback has no parameter for user data, so the answers reach it through this pointer.
AddAnswer *colourdlg_answer = nullptr;

// The dialog's handle is not known to the test, so it is found by title among the thread's
// windows. Returning FALSE ends the search at the first visible match.
BOOL CALLBACK colourdlg_find_170(HWND window, LPARAM out)
{
    char title[64] = "";
    GetWindowTextA(window, title, sizeof title);
    if (std::strcmp(title, "Add Scheme") == 0 && IsWindowVisible(window)) {
        *(HWND *)out = window;
        return FALSE;
    }
    return TRUE;
}

// Runs on each timer tick inside the dialog's message loop. Every tick types the next name and
// presses OK, and once the names are used up a dialog that is still open is cancelled. If the
// dialog is not up yet, the tick does nothing and the next one tries again.
void CALLBACK colourdlg_press(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), colourdlg_find_170, (LPARAM)&box);
    if (!box)
        return;
    AddAnswer *a = colourdlg_answer;
    a->seen = true;
    // From the second press on, a dialog still open means the last name was refused, so the
    // selection it left in the edit is recorded before new text replaces it.
    if (a->next > 0) {
        DWORD s = 0, e = 0;
        SendDlgItemMessageA(box, 140, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
        a->selections.push_back({(int)s, (int)e});
    }
    if (a->next < a->typed.size()) {
        SetDlgItemTextA(box, 140, a->typed[a->next++].c_str());
        // Posted and not sent, so this callback returns before the dialog acts on the command.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
    }
    KillTimer(nullptr, id);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
}

void colourdlg_add(ColourDialogTest *t, AddAnswer &answer)
{
    colourdlg_answer = &answer;
    // A timer without a window gets a new id, which SetTimer returns. It has to run before the
    // command below, which comes back only when the Add dialog has closed.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, colourdlg_press);
    t->command(141);
    // Needed when the name was accepted, because then the callback never reaches its own
    // KillTimer.
    KillTimer(nullptr, timer);
    // The answers are a local of the calling test, so the pointer must not outlive this call.
    colourdlg_answer = nullptr;
}

TEST_F(ColourDialogTest, AddingTakesTheNameBeforeTheCommaAndRefusesATakenName)
{
    ASSERT_TRUE(open());
    choose_item(COLOUR_INFO);
    mouse(WM_LBUTTONDOWN, cell_centre(12));
    AddAnswer first;
    first.typed = {"My,scheme"};
    colourdlg_add(this, first);
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(combo(), (std::vector<std::string>{"Monochrome State", "My", "Placid Hues", "Quib Classic", "Quib Modern",
                                                 "Rainbow Sky"}));
    EXPECT_EQ("My", selected_scheme());
    EXPECT_EQ(12, colour_items[COLOUR_INFO].preview);  // the new scheme is the preview's
    EXPECT_EQ(0, colourdlg_beeps);

    AddAnswer again;
    // The first tick types "my" and presses OK, which is refused with a message. The second tick
    // records the selection, 0 to 2, and cancels.
    again.typed = {"my"};
    colourdlg_add(this, again);
    char text[BUF_LINE];
    res_string(1351, text);
    // Makes sure that the message resource exists, since the comparison below would also accept an
    // empty text on both sides.
    ASSERT_FALSE(std::string(text).empty());
    EXPECT_EQ(colourdlg_boxes, std::vector<std::string>{std::string("Add Scheme|") + text});
    ASSERT_EQ(1u, again.selections.size());
    EXPECT_EQ(std::make_pair(0, 2), again.selections[0]);  // the text selected, the dialog still open
    EXPECT_EQ(6u, combo().size());
    EXPECT_EQ(1, colourdlg_beeps);  // cancelled at last: no name

    // The cancelled second attempt leaves "My" selected, so OK saves it and makes it the theme.
    command(IDOK);
    EXPECT_EQ(12, index_in(stored("My"), COLOUR_INFO));
    EXPECT_EQ("My", settings.get("text", "theme"));
}

// Positions decide what is selected next. Quib Modern is at 3 of five, so Rainbow Sky moves up
// into 3. Deleting that one, now the last, selects Quib Classic at 2.
TEST_F(ColourDialogTest, DeletingEverySchemeLeavesTheDefaultOneAndANoSelectionDeleteBeeps)
{
    ASSERT_TRUE(open());
    choose_scheme("Quib Modern");
    command(142);
    EXPECT_EQ(combo(), (std::vector<std::string>{"Monochrome State", "Placid Hues", "Quib Classic", "Rainbow Sky"}));
    EXPECT_EQ("Rainbow Sky", selected_scheme());  // the same position
    command(142);
    EXPECT_EQ("Quib Classic", selected_scheme());  // the one above the last
    // The count of 8 bounds the loop, so a delete that stopped working fails the test instead of
    // hanging it.
    for (int left = 8; left > 0 && combo().size() > 1; left--)
        command(142);
    command(142);  // the last one goes too: the default one takes its place
    EXPECT_EQ(combo(), std::vector<std::string>{"Quib Classic"});
    for (const ColourItem &it : colour_items)
        EXPECT_EQ(it.fallback, it.preview) << it.key;
    EXPECT_EQ(0, std::memcmp(colour_preview_palette, colour_default_palette, sizeof colour_default_palette));
    EXPECT_EQ(0, colourdlg_beeps);

    // An index of -1 clears the selection, so the next delete has nothing to act on and beeps.
    SendDlgItemMessageA(dialog, 140, CB_SETCURSEL, (WPARAM)-1, 0);
    command(142);
    EXPECT_EQ(1, colourdlg_beeps);
    EXPECT_EQ(1u, combo().size());

    SendDlgItemMessageA(dialog, 140, CB_SETCURSEL, 0, 0);
    command(IDOK);
    // Built after OK because it takes the current values, which are the defaults by then.
    TextLine *defaults = colour_scheme_from_current("Quib Classic", 0);
    EXPECT_EQ(std::string(defaults->text), settings.get("colors", "n0"));
    // The file held five schemes before, so the keys that are no longer used must have been
    // removed.
    EXPECT_EQ("", settings.get("colors", "n1"));
    list_free(&defaults);
}

TEST_F(ColourDialogTest, ResetPutsTheDefaultsIntoThePreviewAndTheSelectedScheme)
{
    ASSERT_TRUE(open());
    choose_scheme("Rainbow Sky");
    // Shows that the palette differs from the default before the reset. Without this, the equality
    // afterwards would prove nothing.
    EXPECT_NE(0, std::memcmp(colour_preview_palette, colour_default_palette, sizeof colour_default_palette));
    command(146);
    for (const ColourItem &it : colour_items)
        EXPECT_EQ(it.fallback, it.preview) << it.key;
    EXPECT_EQ(0, std::memcmp(colour_preview_palette, colour_default_palette, sizeof colour_default_palette));
    command(IDOK);
    // The reset changes the values but not the name, so the expected text is the defaults under
    // "Rainbow Sky".
    TextLine *defaults = colour_scheme_from_current("Rainbow Sky", 0);
    EXPECT_EQ(std::string(defaults->text), stored("Rainbow Sky"));
    list_free(&defaults);
}

// The chooser is cancelled first, which must leave the palette alone, and then returns a colour,
// which must change cell 5 and no other.
TEST_F(ColourDialogTest, ARightClickOpensTheChooserOnTheCell)
{
    ASSERT_TRUE(open());
    COLORREF before[COLOUR_PALETTE_SIZE];
    std::memcpy(before, colour_preview_palette, sizeof before);
    colourdlg_choice = -1;
    mouse(WM_RBUTTONUP, cell_centre(5));
    EXPECT_EQ(0, std::memcmp(before, colour_preview_palette, sizeof before));
    colourdlg_choice = RGB(1, 2, 3);
    mouse(WM_RBUTTONUP, cell_centre(5));
    HDC screen = GetDC(nullptr);
    // The dialog stores the nearest colour the screen can show, so the expected value is asked of
    // the screen and not taken as RGB(1, 2, 3).
    const COLORREF nearest = GetNearestColor(screen, RGB(1, 2, 3));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(nearest, colour_preview_palette[5]);
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++) {
        if (i != 5) {
            EXPECT_EQ(before[i], colour_preview_palette[i]) << i;
        }
    }
}

TEST_F(ColourDialogTest, ClicksInThePreviewSelectTheItemUnderThem)
{
    ASSERT_TRUE(open());
    ColourPreviewLayout layout;
    RECT panel;
    // The label rectangles are relative to the preview panel, so the panel's left and top are
    // added to get a click position in the dialog.
    colour_dialog_preview_layout(dialog, &layout, &panel);
    const RECT &info = layout.label[COLOUR_INFO];
    mouse(WM_LBUTTONDOWN, POINT{panel.left + (info.left + info.right) / 2, panel.top + (info.top + info.bottom) / 2});
    EXPECT_EQ(COLOUR_INFO, colour_dialog_selected_item());
    // The hidden list box has to follow the click, so that both ways of choosing an item agree.
    EXPECT_EQ(COLOUR_INFO, SendDlgItemMessageA(dialog, 143, LB_GETCURSEL, 0, 0));
    // Below the last label of the second column, away from any label.
    const RECT &whois = layout.label[COLOUR_WHOIS];
    mouse(WM_LBUTTONDOWN, POINT{panel.left + whois.left + 150, panel.top + whois.bottom + 4});
    EXPECT_EQ(COLOUR_BACKGROUND, colour_dialog_selected_item());
}

TEST_F(ColourDialogTest, HelpOpensTopic110)
{
    ASSERT_TRUE(open());
    // Control 9 is the Help button. The hook only records the topic, so no help window opens.
    command(9);
    EXPECT_EQ(colourdlg_helps, std::vector<int>{110});
}

// A screenshot of the dialog with its preview and palette when QUIB_COLOURS_SHOT names a file.
TEST_F(ColourDialogTest, Screenshot)
{
    char path[MAX_PATH] = "";
    // The call returns 0 when the variable is not set, and the test is then skipped, so ordinary
    // runs write no picture.
    if (!GetEnvironmentVariableA("QUIB_COLOURS_SHOT", path, sizeof path))
        GTEST_SKIP() << "QUIB_COLOURS_SHOT not set";
    ASSERT_TRUE(open());
    SetFocus(GetDlgItem(dialog, 143));
    // Paints whatever is still pending before the window is captured.
    UpdateWindow(dialog);
    save_window_bitmap(dialog, path);
}

}  // namespace
