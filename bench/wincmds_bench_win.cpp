// 10,000 /aline into a list window's real list box, against adding the same items with their
// colours to a list box of the same style directly. Printed as a ratio of the same run.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_lines.h"

#include "core/text.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

ServerConnection lb_conn{};

// Both boxes are made without LBS_SORT, so LB_ADDSTRING appends and neither run pays for a sorted
// insert. LBS_HASSTRINGS makes the box keep its own copy of the text, which is why a temporary
// string may be passed to it.
HWND lb_box(HWND parent)
{
    return CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VSCROLL | LBS_HASSTRINGS | LBS_EXTENDEDSEL, 0, 0, 300, 300,
                           parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

int main()
{
    wiring_install();
    HWND parent = CreateWindowExA(0, "STATIC", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    conn_list = &lb_conn;
    Window *status = win_alloc_record(1);
    // No real window stands behind this value. It must equal lb_conn.status_window, set below,
    // because the commands are run from this handle.
    status->hwnd = (HWND)(uintptr_t)0x7A1;
    status->kind = WIN_KIND_STATUS;
    status->connection = &lb_conn;
    lb_conn.status_window = status->hwnd;
    Window *list = win_alloc_record(1);
    list->hwnd = parent;
    list->kind = WIN_KIND_CUSTOM;
    list->subtype = 1;
    list->connection = &lb_conn;
    buf_copy(list->name, "@list");
    list->listHwnd = lb_box(parent);
    script_print = [](HWND, const char *t, uint32_t) { printf("  error: %s\n", t); };

    auto t0 = std::chrono::steady_clock::now();
    // Building the command text is part of the timed work, as building the item text is in the
    // second loop.
    for (int i = 0; i < 10000; i++) {
        std::string line = "aline @list item number " + std::to_string(i);
        script_run_command(status->hwnd, line.c_str(), nullptr, 1, nullptr, nullptr, &lb_conn);
    }
    double ours = seconds_since(t0);
    HWND plain = lb_box(parent);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; i++) {
        std::string item = "item number " + std::to_string(i);
        LRESULT at = SendMessageA(plain, LB_ADDSTRING, 0, (LPARAM)item.c_str());
        // The item data goes to the index that LB_ADDSTRING returned.
        SendMessageA(plain, LB_SETITEMDATA, (WPARAM)at, 0x10000 + 23);
    }
    bench_report("10,000 /aline into a list window", ours, seconds_since(t0));
    // Commands that add nothing would look fast, so the count is checked once the timing is over.
    if (SendMessageA(list->listHwnd, LB_GETCOUNT, 0, 0) != 10000)
        printf("  mismatch: %d items\n", (int)SendMessageA(list->listHwnd, LB_GETCOUNT, 0, 0));
    // Destroying the parent destroys both list boxes with it, as they are its children.
    DestroyWindow(parent);
    return 0;
}
