// Channel central's list under the window system: filling the list box of 2,000 ban entries
// (each a mask, a setter and a time turned into a date, the tab stop set past the widest
// mask, the scroll extent measured) beside a baseline of the same run that adds the entries'
// raw texts to the same list box. Run under Wine with a display:
// build/x64/chantools_bench_win.exe
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench_lines.h"

#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/chantools.h"
#include "app/wiring.h"

namespace {

constexpr int chantools_bench_list_id = 133;

HWND chantools_bench_window()
{
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    CreateWindowExA(0, "LISTBOX", "",
                    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_USETABSTOPS | LBS_NOTIFY |
                        LBS_NOINTEGRALHEIGHT,
                    8, 8, 500, 300, owner, (HMENU)(INT_PTR)chantools_bench_list_id, GetModuleHandleA(nullptr),
                    nullptr);
    return owner;
}

void chantools_bench_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace

int main()
{
    wiring_install();
    time_zone_init();
    HWND owner = chantools_bench_window();
    HWND list = GetDlgItem(owner, chantools_bench_list_id);
    TextLine *entries = nullptr;
    for (int i = 0; i < 2000; i++) {
        std::string text = "*!*@host" + std::to_string(i) + ".example.net\tsetter" + std::to_string(i % 17) +
                           "!op@services.example.net " + std::to_string(1797233951 + i * 61);
        if (TextLine *h = list_append(entries, text.c_str(), 0))
            entries = h;
    }
    // The channel is left out: no timed unbans are looked up, only the entries' own work.
    const double ours = bench_best_of_three([&] {
        chancentral_fill_listbox(owner, chantools_bench_list_id, entries, nullptr, 0, nullptr);
        chantools_bench_pump();
    });
    const double base = bench_best_of_three([&] {
        SendMessageA(list, WM_SETREDRAW, FALSE, 0);
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (const TextLine *e = entries; e; e = e->next)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)e->text);
        SendMessageA(list, WM_SETREDRAW, TRUE, 0);
        chantools_bench_pump();
    });
    if (SendMessageA(list, LB_GETCOUNT, 0, 0) != 2000)
        std::printf("the list box does not hold the 2,000 entries\n");
    bench_report("channel central: fill 2,000 bans", ours, base);
    list_free(&entries);
    DestroyWindow(owner);
    return 0;
}
