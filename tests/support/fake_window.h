// A window record standing in for a real window in engine tests, benchmarks and fuzz
// targets: listed, with a handle derived from its id, an empty nick hash and the given list
// box handle (none by default).
#pragma once

#include <cstdint>

#include "core/hashtable.h"
#include "core/text.h"
#include "win/window.h"

inline Window *fake_window_record(const char *name, int kind, int subtype, ServerConnection *conn,
                                  HWND list_box = nullptr)
{
    Window *w = win_alloc_record(1);
    if (!w)
        return nullptr;
    buf_copy(w->name, name);
    w->kind = kind;
    w->subtype = subtype;
    w->connection = conn;
    w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
    w->listHwnd = list_box;
    hash_init_growing(&w->nickHash, 99);
    return w;
}
