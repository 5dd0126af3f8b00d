// The pickers as the user meets them: the test calls dlg_choose_file on its own thread and a
// driver thread finds the dialog, reads its controls and presses its buttons, as a user would.
#include "support/sound_recorder.h"
#include <gtest/gtest.h>
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/picker.h"
#include "dialogs/services.h"
#include "net/dccchat.h"
#include "net/services.h"
#include "script/services.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"

namespace {

// Carries the wanted owner into the window enumeration and the match back out; found stays null
// when no window fits.
struct PickerFind {
    HWND owner;  // null: any
    HWND found;
};

BOOL CALLBACK picker_find_dialog(HWND hwnd, LPARAM data)
{
    PickerFind *f = (PickerFind *)data;
    char cls[16] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    // #32770 is the window class of system dialogs. Hidden ones are passed over because a dialog
    // may exist before it is ready to be used.
    if (strcmp(cls, "#32770") || !IsWindowVisible(hwnd))
        return TRUE;
    // With no owner given, only a window without an owner matches. That separates the picker,
    // opened here with a null owner, from a message box that stands over it and is owned by it.
    if (f->owner ? GetWindow(hwnd, GW_OWNER) != f->owner : GetWindow(hwnd, GW_OWNER) != nullptr)
        return TRUE;
    f->found = hwnd;
    return FALSE;
}

// The visible top dialog of the thread (owned by owner when given), waiting up to 20 s.
HWND picker_wait_dialog(DWORD thread, HWND owner = nullptr, int ms = 20000)
{
    // Time is counted by the sleeps alone, so the default of 20000 allows 1000 looks at 20 ms
    // each. A null result means that nothing matched in all of them.
    for (int waited = 0; waited < ms; waited += 20) {
        PickerFind f{owner, nullptr};
        EnumThreadWindows(thread, picker_find_dialog, (LPARAM)&f);
        if (f.found)
            return f.found;
        Sleep(20);
    }
    return nullptr;
}

// The message is answered by the dialog's own thread, so the driver waits here until that thread
// handles it. A null window gives an empty string.
std::string picker_text(HWND window)
{
    char text[8192] = "";
    if (window)
        SendMessageA(window, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

HWND picker_field(HWND dialog)
{
    // The name field is a plain edit or a combo box depending on the dialog, so both identifiers
    // are tried.
    HWND field = GetDlgItem(dialog, edt1);
    return field ? field : GetDlgItem(dialog, cmb13);
}

// Types into the name field's edit, so the dialog hears of the change as from the keyboard.
void picker_type(HWND dialog, const std::string &text)
{
    HWND field = picker_field(dialog);
    // This looks only at direct children of the field. When there is no edit among them, as with a
    // plain edit, the text goes to the field itself.
    HWND edit = FindWindowExA(field, nullptr, "Edit", nullptr);
    SendMessageA(edit ? edit : field, WM_SETTEXT, 0, (LPARAM)text.c_str());
}

void picker_press(HWND dialog, int id)
{
    // Posted, not sent: a press may open a message box or close the dialog, and the driver must go
    // on meanwhile to deal with what follows.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// The hook's panel: the dialog's child dialog.
HWND picker_panel(HWND dialog)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = "";
        GetClassNameA(c, cls, sizeof cls);
        if (!strcmp(cls, "#32770"))
            return c;
    }
    return nullptr;
}

bool picker_still_open(HWND dialog)
{
    // The press was only posted, so the dialog gets 300 ms to act on it. Asking at once would find
    // the dialog open whatever the press does.
    Sleep(300);
    return IsWindow(dialog) && IsWindowVisible(dialog);
}

// Holds keys down in the state the dialog's thread reads.
struct PickerKeys {
    DWORD ui;
    explicit PickerKeys(DWORD ui_thread, std::initializer_list<int> keys) : ui(ui_thread)
    {
        // A thread can change only its own key table. Attaching the two threads makes them share
        // one, so the dialog's thread sees the keys set here.
        AttachThreadInput(GetCurrentThreadId(), ui, TRUE);
        BYTE state[256];
        GetKeyboardState(state);
        // The high bit of a key's byte marks it as down.
        for (int k : keys)
            state[k] = 0x80;
        SetKeyboardState(state);
    }
    ~PickerKeys()
    {
        BYTE state[256];
        GetKeyboardState(state);
        // Releases only Alt and S, the keys the tests hold; a test that holds another must add it
        // here. The release comes before the detach, while the table is still the shared one.
        state[VK_MENU] = state['S'] = 0;
        SetKeyboardState(state);
        AttachThreadInput(GetCurrentThreadId(), ui, FALSE);
    }
};

// Runs the real dialogs against a temporary folder. The thread that runs the test blocks in the
// picker, so everything done to the dialog happens on the driver thread, and the results are
// checked after both have finished.
struct Pickers : ::testing::Test {
    IniTemp temp{"pickwin"};
    std::string d;  // the test folder, program form, no trailing backslash
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];
    // The test's own thread, taken when the fixture is built. The driver searches this thread's
    // windows, not its own.
    DWORD ui = GetCurrentThreadId();

    void SetUp() override
    {
        // Takes the fake away so that real windows open. TearDown puts it back for the tests that
        // rely on it.
        picker_set_seam(nullptr);
        res_set_string_loader(nullptr);
        // The temporary folder ends in a backslash, which is cut here, so tests add their own
        // where a path needs one.
        d = temp.folder.substr(0, temp.folder.size() - 1);
        // The settings get a subfolder of their own, so the ini file does not lie among the files
        // the pickers are tested on.
        std::filesystem::create_directories(temp.root / "s");
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, (temp.folder + "s\\").c_str());
        buf_copy(settings_main_file, (temp.folder + "s\\quib.ini").c_str());
        list_free(&dcc_nicks);
        dlg_dcc_nick[0] = 0;
        trace_notes_clear();
    }
    void TearDown() override
    {
        picker_set_seam(&picker_fake_seam);
        list_free(&dcc_nicks);
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        // The DCC tests change the packet size and the send switches, which are global, so they go
        // back to their defaults.
        options_reset_defaults();
    }
    void file(const char *name, size_t size = 3)
    {
        std::ofstream(temp.root / name, std::ios::binary) << std::string(size, 'x');
    }
    // Runs the picker with the driver acting on its dialog; the picker's result.
    int run(int mode, const std::string &folder, const char *name, std::function<void(HWND)> act,
            const char *ok = nullptr)
    {
        buf_copy(dlg_file_folder, folder.c_str());
        buf_copy(dlg_file_name, name);
        // The driver must start first, because dlg_choose_file does not return until its dialog
        // closes. For the same reason each act has to end with a press that closes the dialog, or
        // the test hangs.
        std::thread driver([&] {
            HWND dialog = picker_wait_dialog(ui);
            if (!dialog) {
                ADD_FAILURE() << "no dialog";
                return;
            }
            act(dialog);
        });
        int r = dlg_choose_file(nullptr, mode, "Pick", ok, 0);
        // Joined before returning, so the act has finished with the test's local variables and the
        // values it stored in them can be read.
        driver.join();
        return r;
    }
    std::string chosen(int n)
    {
        char out[BUF_PATH];
        dlg_get_chosen_file(n, out);
        return out;
    }
    std::string folder_path(HWND dialog)
    {
        char path[BUF_PATH] = "";
        SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof path, (LPARAM)path);
        return path;
    }
};

TEST_F(Pickers, StartsInTheFolderWithThePicturesFilterAndAnEmptyName)
{
    file("a.bmp");
    std::string folder, name;
    int filter = -1;
    int r = run(1, d + "\\", "*.bmp", [&](HWND dialog) {
        folder = folder_path(dialog);
        name = picker_text(picker_field(dialog));
        // The list box counts from 0 while the picker's filter numbers count from 1, so filter 7
        // for *.bmp shows as 6.
        filter = (int)SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(text_equal_nocase(folder.c_str(), d.c_str())) << folder;
    EXPECT_EQ(name, "");
    EXPECT_EQ(filter, 6);  // the seventh pair: pictures
    EXPECT_STREQ(dlg_file_folder, "");
    EXPECT_STREQ(dlg_file_name, "");
}

TEST_F(Pickers, OkGivesTheFolderAndTheName)
{
    file("a.txt");
    int r = run(1, d + "\\", "*.*", [&](HWND dialog) {
        picker_type(dialog, "a.txt");
        picker_press(dialog, IDOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(text_equal_nocase(dlg_file_folder, (d + "\\").c_str())) << dlg_file_folder;
    EXPECT_STREQ(dlg_file_name, "a.txt");
}

TEST_F(Pickers, SeveralFilesCountAndComeBackInTheFolder)
{
    file("a.txt");
    file("b.txt");
    int r = run(101, d + "\\", "", [&](HWND dialog) {
        picker_type(dialog, "\"a.txt\" \"b.txt\"");
        picker_press(dialog, IDOK);
    });
    EXPECT_EQ(r, 2);
    EXPECT_EQ(chosen(0), "2");
    EXPECT_TRUE(text_equal_nocase(chosen(1).c_str(), (d + "\\a.txt").c_str())) << chosen(1);
    EXPECT_TRUE(text_equal_nocase(chosen(2).c_str(), (d + "\\b.txt").c_str())) << chosen(2);
    EXPECT_EQ(chosen(3), "");
}

TEST_F(Pickers, NamesPastTheListsRoomFailWithEveryBufferEmpty)
{
    std::string names;
    // The files are really created, so that a missing file cannot be the reason for the failure.
    // Going 200 characters past the cap leaves room for the quotes and blanks, which are not part
    // of the names.
    for (int i = 0; names.size() <= PICKER_LIST_CAP + 200; i++) {
        std::string name = std::string(150, 'a' + i % 26) + std::to_string(i) + ".txt";
        file(name.c_str());
        names += "\"" + name + "\" ";
    }
    int r = run(101, d + "\\", "", [&](HWND dialog) {
        picker_type(dialog, names);
        picker_press(dialog, IDOK);
        // Whatever the system makes of it, the dialog must not stay.
        Sleep(1500);
        if (IsWindow(dialog))
            picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(r, -1);
    EXPECT_STREQ(dlg_file_folder, "");
    EXPECT_STREQ(dlg_file_name, "");
    EXPECT_EQ(chosen(0), "0");
}

TEST_F(Pickers, AMissingFileKeepsTheDialogUnlessItMayBeMissing)
{
    bool open_after = false;
    int r = run(1, d + "\\", "", [&](HWND dialog) {
        picker_type(dialog, "missing.txt");
        picker_press(dialog, IDOK);
        // The system says the file is not there, over the dialog.
        if (HWND box = picker_wait_dialog(ui, dialog, 5000))
            picker_press(box, IDOK);
        // Checked after the message box was answered: the dialog must outlast the refused name, so
        // that the user can correct it.
        open_after = picker_still_open(dialog);
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_TRUE(open_after);
    EXPECT_EQ(r, 0);
    // Mode 11 is mode 1 with 10 added. The same name is now accepted without a message, so no step
    // deals with a box here.
    r = run(11, d + "\\", "", [&](HWND dialog) {
        picker_type(dialog, "missing.txt");
        picker_press(dialog, IDOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(dlg_file_name, "missing.txt");
}

TEST_F(Pickers, SaveModeSaysSaveAndTakesANewName)
{
    std::string ok;
    int r = run(3, d + "\\", "x.log", [&](HWND dialog) {
        // Read while the dialog is open, since the button is gone once the run ends.
        ok = picker_text(GetDlgItem(dialog, IDOK));
        picker_type(dialog, "new.log");
        picker_press(dialog, IDOK);
    });
    char want[BUF_LINE];
    EXPECT_EQ(ok, res_string(PICKER_STR_SAVE, want));
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(dlg_file_name, "new.log");
    // The caller's own OK text wins.
    r = run(3, d + "\\", "x.log", [&](HWND dialog) {
        ok = picker_text(GetDlgItem(dialog, IDOK));
        picker_press(dialog, IDCANCEL);
    }, "&Keep");
    EXPECT_EQ(ok, "&Keep");
    EXPECT_EQ(r, 0);
}

TEST_F(Pickers, AltOkPlaysTheSoundAndStays)
{
    file("a.wav");
    SoundRecorderSeam device;
    bool open_after = false;
    int r = run(1, d + "\\", "", [&](HWND dialog) {
        picker_type(dialog, "a.wav");
        {
            // The inner block ends the hold before Cancel is pressed. The wait inside it matters,
            // because the posted OK must be handled while Alt is still down.
            PickerKeys alt(ui, {VK_MENU});
            picker_press(dialog, IDOK);
            open_after = picker_still_open(dialog);
        }
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_TRUE(open_after);
    EXPECT_EQ(r, 0);
    const std::vector<std::string> played = device.with("open ");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(text_equal_nocase(played[0].c_str(), ("open \"" + d + "\\a.wav\" type waveaudio alias quibwave").c_str()))
        << played[0];
}

// A window of the test's thread that opens a second picker when asked.
LRESULT CALLBACK second_picker_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The window belongs to the test's thread, so this runs inside the first picker's modal loop,
    // on the same thread. The driver gets the second picker's result as the message's answer.
    if (message == WM_APP)
        return dlg_choose_file(nullptr, 1, "Second", nullptr, 0);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST_F(Pickers, ASecondPickerOrAnUnknownModeBeepsWithoutADialog)
{
    BeepCount beeps;
    EXPECT_EQ(dlg_choose_file(nullptr, 7, "Pick", nullptr, 0), 0);
    EXPECT_EQ(beeps(), 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = second_picker_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibSecondPicker";
    RegisterClassA(&wc);
    // A message-only window is never visible, so the search for the dialog cannot pick it up. It
    // is created before the run because the thread is busy in the picker afterwards.
    HWND helper = CreateWindowA("QuibSecondPicker", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // A value the picker does not give here, so the 0 checked below must have come from the second
    // call.
    LRESULT second = -5;
    int r = run(1, d + "\\", "", [&](HWND dialog) {
        second = SendMessageA(helper, WM_APP, 0, 0);
        picker_press(dialog, IDCANCEL);
    });
    DestroyWindow(helper);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(beeps(), 2);
}

TEST_F(Pickers, FolderBrowserGivesTheFolderAndRefusesAMissingOne)
{
    std::filesystem::create_directories(temp.root / "sub");
    std::string label, status;
    bool open_after = false;
    // Gathers the texts of all static controls, nested ones included. The callback can capture
    // nothing, so the vector travels through its data argument.
    auto statics = [](HWND dialog) {
        std::vector<std::string> texts;
        EnumChildWindows(
            dialog,
            [](HWND c, LPARAM data) -> BOOL {
                char cls[16] = "";
                GetClassNameA(c, cls, sizeof cls);
                if (!strcmp(cls, "Static"))
                    ((std::vector<std::string> *)data)->push_back(picker_text(c));
                return TRUE;
            },
            (LPARAM)&texts);
        return texts;
    };
    int r = run(10, d + "\\", "", [&](HWND dialog) {
        for (const std::string &t : statics(dialog))
            if (t == "Pick:")
                label = t;
        HWND edit = FindWindowExA(dialog, nullptr, "Edit", nullptr);
        // This folder was never created, so OK must keep the browser open and show the message in
        // one of its static texts.
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)(d + "\\nothere").c_str());
        picker_press(dialog, IDOK);
        open_after = picker_still_open(dialog);
        char want[BUF_LINE];
        res_string(PICKER_STR_NO_FOLDER, want);
        for (const std::string &t : statics(dialog))
            if (t == want)
                status = t;
        // The same dialog is still open, so correcting the text and pressing OK again is enough to
        // finish the run with 1.
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)(d + "\\sub").c_str());
        picker_press(dialog, IDOK);
    });
    EXPECT_EQ(label, "Pick:");
    EXPECT_TRUE(open_after);
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(text_equal_nocase(dlg_file_folder, (d + "\\sub\\").c_str())) << dlg_file_folder;
    // The selection alone, nothing typed.
    r = run(0, d + "\\sub\\", "", [&](HWND dialog) {
        // With the edit emptied, OK can only take the folder selected in the tree, which is the
        // one the run started in.
        SendMessageA(FindWindowExA(dialog, nullptr, "Edit", nullptr), WM_SETTEXT, 0, (LPARAM) "");
        picker_press(dialog, IDOK);
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(text_equal_nocase(dlg_file_folder, (d + "\\sub\\").c_str())) << dlg_file_folder;
    // Cancel leaves nothing.
    r = run(0, d + "\\", "", [&](HWND dialog) { picker_press(dialog, IDCANCEL); });
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(dlg_file_folder, "");
}

TEST_F(Pickers, PreviewShowsThePictureOfATypedName)
{
    // A 16 x 16 picture of one colour, written as a bitmap file.
    const COLORREF colour = RGB(200, 30, 60);
    {
        std::vector<char> pixels(16 * 16 * 3);
        // Bitmap pixels are stored blue, green, red. A row is 16 x 3 = 48 bytes, already a
        // multiple of four, so it needs no padding.
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = (char)GetBValue(colour);
            pixels[i + 1] = (char)GetGValue(colour);
            pixels[i + 2] = (char)GetRValue(colour);
        }
        BITMAPINFOHEADER bi{};
        bi.biSize = sizeof bi;
        bi.biWidth = bi.biHeight = 16;
        bi.biPlanes = 1;
        bi.biBitCount = 24;
        BITMAPFILEHEADER bf{};
        bf.bfType = 0x4D42;
        // The pixels follow both headers directly: 14 + 40 = 54 bytes in. With 768 bytes of pixels
        // the whole file is 822.
        bf.bfOffBits = sizeof bf + sizeof bi;
        bf.bfSize = bf.bfOffBits + (DWORD)pixels.size();
        std::ofstream out(temp.root / "pic.bmp", std::ios::binary);
        out.write((const char *)&bf, sizeof bf);
        out.write((const char *)&bi, sizeof bi);
        out.write(pixels.data(), (std::streamsize)pixels.size());
    }
    // GetPixel also returns this value when it fails, so a failed read cannot pass for the
    // picture's colour.
    COLORREF seen = CLR_INVALID;
    bool area_placed = false;
    int r = run(6, d + "\\", "", [&](HWND dialog) {
        // Typed without an extension, so the preview has to find pic.bmp by trying the picture
        // extensions. The wait after it gives the panel time to load and draw.
        picker_type(dialog, "pic");
        Sleep(600);
        HWND panel = picker_panel(dialog);
        HWND area = GetDlgItem(panel, PICKER_ID_PICTURE);
        area_placed = area && IsWindow(area);
        RECT r{};
        GetWindowRect(area, &r);
        // The centre is found in screen coordinates and then turned into the panel's, because the
        // pixel is read from the panel's device context.
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(panel, &centre);
        HDC dc = GetDC(panel);
        seen = GetPixel(dc, centre.x, centre.y);
        ReleaseDC(panel, dc);
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(area_placed);
    EXPECT_EQ(seen, colour);
}

// ---- The DCC send panel -----------------------------------------------------------------------

std::string picker_combo_items(HWND panel, int id)
{
    std::string out;
    int n = (int)SendDlgItemMessageA(panel, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char item[BUF_PATH] = "";
        SendDlgItemMessageA(panel, id, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        // A blank goes between items but not before the first, so the whole list can be compared
        // as one string.
        out += (i ? " " : "") + std::string(item);
    }
    return out;
}

TEST_F(Pickers, DccSendPanelOpensWithTheNickSizesAndNoFile)
{
    dcc_nicks = list_append(dcc_nicks, "carol", 0);
    dcc_nicks = list_append(dcc_nicks, "dave", 0);
    option_set(OPT_DCC_PACKET_SIZE, 4096);
    buf_copy(dlg_dcc_nick, "bob");
    std::string nick, items, sizes, count, size, ok;
    int selected = -1;
    int r = run(2, d + "\\", "*.*", [&](HWND dialog) {
        HWND panel = picker_panel(dialog);
        nick = picker_text(GetDlgItem(panel, PICKER_ID_NICK));
        items = picker_combo_items(panel, PICKER_ID_NICK);
        sizes = picker_combo_items(panel, PICKER_ID_PACKET);
        selected = (int)SendDlgItemMessageA(panel, PICKER_ID_PACKET, CB_GETCURSEL, 0, 0);
        count = picker_text(GetDlgItem(panel, PICKER_ID_COUNT));
        size = picker_text(GetDlgItem(panel, PICKER_ID_SIZE));
        ok = picker_text(GetDlgItem(dialog, IDOK));
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(r, 0);
    char text[BUF_LINE];
    EXPECT_EQ(nick, "bob");
    EXPECT_EQ(items, "carol dave");
    EXPECT_EQ(sizes, "512 1024 2048 4096 8192 16384 32768 65536");
    // Counted from 0, the entry at 3 is 4096, the size set in the options above.
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(count, res_string(PICKER_STR_NO_FILE, text));
    EXPECT_EQ(size, res_string(PICKER_STR_NO_BYTES, text));
    EXPECT_EQ(ok, res_string(PICKER_STR_SEND, text));
    // Without a preset the first recent nick is shown.
    r = run(2, d + "\\", "*.*", [&](HWND dialog) {
        nick = picker_text(GetDlgItem(picker_panel(dialog), PICKER_ID_NICK));
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(nick, "carol");
}

TEST_F(Pickers, DccSendPanelCountsTheTypedFilesAndTheirSize)
{
    file("a.txt", 1023);
    file("b.txt", 1000);
    buf_copy(dlg_dcc_nick, "bob");
    std::string count, size;
    run(2, d + "\\", "*.*", [&](HWND dialog) {
        picker_type(dialog, "\"a.txt\" \"b.txt\"");
        // The panel counts the files in answer to the typed text, so it gets a moment before its
        // texts are read.
        Sleep(300);
        HWND panel = picker_panel(dialog);
        count = picker_text(GetDlgItem(panel, PICKER_ID_COUNT));
        size = picker_text(GetDlgItem(panel, PICKER_ID_SIZE));
        picker_press(dialog, IDCANCEL);
    });
    char word[BUF_LINE], bytes[BUF_LINE];
    EXPECT_EQ(count, std::string("2 ") + res_string(PICKER_STR_FILES, word));
    // The sizes differ on purpose: 1023 + 1000 = 2023, which neither file alone nor a doubled one
    // would give.
    num_format_bytes(2023, bytes, 1, 1, 0, 0, 2);
    EXPECT_EQ(size, bytes);
}

TEST_F(Pickers, DccSendWithoutANickBeepsAndKeepsTheFocusInTheNickBox)
{
    file("x.txt");
    BeepCount beeps;
    bool open_after = false, focus_in_nick = false;
    int r = run(2, d + "\\", "*.*", [&](HWND dialog) {
        HWND panel = picker_panel(dialog);
        // A nick of blanks only must count as no nick at all.
        SetDlgItemTextA(panel, PICKER_ID_NICK, "  ");
        picker_type(dialog, "x.txt");
        picker_press(dialog, IDOK);
        open_after = picker_still_open(dialog);
        GUITHREADINFO info{};
        // The call fails unless the size is set. It is used because GetFocus would report only the
        // driver thread's own focus.
        info.cbSize = sizeof info;
        GetGUIThreadInfo(ui, &info);
        HWND nick = GetDlgItem(panel, PICKER_ID_NICK);
        // The keyboard focus in a combo box usually lies in the edit inside it, so a focus window
        // whose parent is the nick box counts as well.
        focus_in_nick = info.hwndFocus && (info.hwndFocus == nick || GetParent(info.hwndFocus) == nick);
        picker_press(dialog, IDCANCEL);
    });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(open_after);
    EXPECT_TRUE(focus_in_nick);
    EXPECT_EQ(beeps(), 1);
}

TEST_F(Pickers, DccSendWithAltSSendsWithTheNickSizeAndSwitches)
{
    file("x.txt");
    option_set(OPT_DCC_PACKET_SIZE, 1024);
    int r = run(2, d + "\\", "*.*", [&](HWND dialog) {
        HWND panel = picker_panel(dialog);
        // The blanks around the nick must be gone both from the buffer and from the ini file
        // afterwards.
        SetDlgItemTextA(panel, PICKER_ID_NICK, " peer ");
        picker_type(dialog, "x.txt");
        // Entry 7, counted from 0, is 65536. The option starts at 1024, so the value read at the
        // end must come from this choice.
        SendDlgItemMessageA(panel, PICKER_ID_PACKET, CB_SETCURSEL, 7, 0);
        for (int id : {PICKER_ID_MINIMISE, PICKER_ID_FAST, PICKER_ID_BLANKS})
            SendDlgItemMessageA(panel, id, BM_SETCHECK, BST_CHECKED, 0);
        // Lives until the act ends, and the sleep after the press keeps both keys down while the
        // dialog handles OK.
        PickerKeys alt_s(ui, {VK_MENU, 'S'});
        picker_press(dialog, IDOK);
        Sleep(300);
    });
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(dlg_dcc_nick, "peer");
    EXPECT_STREQ(dlg_file_name, "x.txt");
    ini_cache_drop_all();
    char first[BUF_NAME] = "";
    ini_read("dccnicks", "n0", "", first, sizeof first, settings_main_file);
    EXPECT_STREQ(first, "peer");
    // Sending stores the panel's size and switches in the options, so they outlast the dialog that
    // set them.
    EXPECT_EQ(option_get(OPT_DCC_PACKET_SIZE), 65536);
    EXPECT_EQ(option_get(OPT_DCC_SEND_MINIMISED_DEFAULT), 1);
    EXPECT_EQ(option_get(OPT_DCC_FAST_SEND), 1);
    EXPECT_EQ(option_get(OPT_DCC_SEND_OFFER_SWITCH), 1);
}

}  // namespace
