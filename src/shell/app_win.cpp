/*
 * Registers one window class, opens a single top-level frame and pumps messages until that frame
 * is destroyed. WM_DESTROY posts the quit message, which makes GetMessageA return 0 and so ends
 * the loop.
 */
#include <windows.h>

static LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) { PostQuitMessage(0); return 0; }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

int app_main(HINSTANCE instance, LPSTR, int show)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = frame_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class brush given as a system colour takes the colour's index plus one.
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Quib";
    if (!RegisterClassA(&wc)) return 0;
    HWND frame = CreateWindowA("Quib", "Quib", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 128, 55, 768, 658,
                               nullptr, nullptr, instance, nullptr);
    if (!frame) return 0;
    ShowWindow(frame, show);
    MSG m;
    BOOL r;
    while ((r = GetMessageA(&m, nullptr, 0, 0)) != 0) {
        if (r == -1) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
