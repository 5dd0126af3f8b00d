// A status window and its connection for evaluating script text in these tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "identifiers/services.h"
#include "irc/services.h"
#include "win/window.h"

struct EvalWorld {
    ServerConnection conn{};
    Window *status = nullptr;
    // The status window's handle: a real window where a dialog is to be shown over it.
    explicit EvalWorld(HWND hwnd = (HWND)(uintptr_t)0x778)
    {
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = hwnd;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        strcpy(conn.chantypes_text, "#&");
        conn.next = conn_list;
        conn_list = &conn;
    }
    ~EvalWorld()
    {
        conn_list = conn.next;
        win_list = status->next;
        free(status);
    }
    std::string eval(const char *text, HWND window = nullptr)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text);
        char *r = script_eval_text(window ? window : status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};
