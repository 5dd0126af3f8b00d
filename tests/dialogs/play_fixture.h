// Plays the user in a program dialog: each step waits, from a timer inside the dialog's own
// modal loop, for an enabled dialog of this thread with the step's caption and acts on it.
// Clicks are posted, so a click that opens a nested dialog returns to the loop at once.
#pragma once

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct PlayStep {
    std::string caption;
    std::function<void(HWND)> act;
    // When set, finds the step's window instead of the caption (null while it is not there).
    std::function<HWND()> find;
};

struct DialogPlay {
    std::vector<PlayStep> steps;
    size_t done = 0;
};

inline DialogPlay *dialog_play_now = nullptr;

struct PlayFind {
    const char *caption;
    HWND found;
};

inline BOOL CALLBACK play_find(HWND hwnd, LPARAM data)
{
    PlayFind *f = (PlayFind *)data;
    char cls[16] = "", text[128] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, text, sizeof text);
    if (!strcmp(cls, "#32770") && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd) && f->caption == std::string(text)) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

inline void CALLBACK play_tick(HWND, UINT, UINT_PTR, DWORD)
{
    DialogPlay *p = dialog_play_now;
    if (!p || p->done >= p->steps.size())
        return;
    PlayStep &step = p->steps[p->done];
    PlayFind f{step.caption.c_str(), nullptr};
    if (step.find)
        f.found = step.find();
    else
        EnumThreadWindows(GetCurrentThreadId(), play_find, (LPARAM)&f);
    if (!f.found)
        return;
    // Counted before acting: an act that opens a nested dialog plays the next steps from there.
    p->done++;
    if (step.act)
        step.act(f.found);
}

// Runs the call (which opens the dialogs) while the steps are played; the call's result.
// The steps taken are in play.done.
template <typename Call> auto play_dialogs(DialogPlay &play, Call call)
{
    dialog_play_now = &play;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, play_tick);
    auto r = call();
    KillTimer(nullptr, timer);
    dialog_play_now = nullptr;
    return r;
}

inline void play_click(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

inline std::string play_text(HWND dialog, int id)
{
    char text[4200] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline bool play_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

inline void play_check(HWND dialog, int id, bool on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}
