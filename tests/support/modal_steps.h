// Drives a modal dialog from inside its own loop: a thread timer runs the first step until it
// answers true, then the next one.
#pragma once

#include <windows.h>

#include <cstring>
#include <functional>
#include <vector>

using ModalStep = std::function<bool()>;

struct ModalSteps {
    std::vector<ModalStep> steps;
    bool busy = false;
    static ModalSteps *&now()
    {
        static ModalSteps *d = nullptr;
        return d;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        ModalSteps *d = now();
        if (!d || d->busy || d->steps.empty())
            return;
        d->busy = true;
        if (d->steps.front()())
            d->steps.erase(d->steps.begin());
        d->busy = false;
    }
};

// The visible dialog of this thread with that caption, else null.
inline HWND thread_dialog_titled(const char *caption)
{
    struct Search {
        const char *caption;
        HWND found;
    } s = {caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            Search *s = (Search *)p;
            char text[128] = "";
            GetWindowTextA(w, text, sizeof text);
            if (IsWindowVisible(w) && !strcmp(text, s->caption)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&s);
    return s.found;
}
