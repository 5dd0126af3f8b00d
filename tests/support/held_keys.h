// Modifier keys held down in the calling thread's key state while a test step runs.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

// Holds the given keys down, every other modifier up, in this thread's key state while it
// lives; the old state comes back after.
struct HeldKeys {
    BYTE saved[256];
    explicit HeldKeys(const std::vector<int> &keys)
    {
        GetKeyboardState(saved);
        BYTE state[256];
        memcpy(state, saved, sizeof(state));
        for (int k : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU,
                      VK_RMENU})
            state[k] = 0;
        for (int k : keys)
            state[k] = 0x80;
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved); }
};
