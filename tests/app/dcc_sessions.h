// One DCC get, send and chat session on sockets 11, 12 and 13, for the tests that deliver
// socket events to the frame and read which session's handler ran.
#pragma once

#include "net/services.h"

struct DccSessions {
    DccGet get{};
    DccSend send{};
    DccChatSession chat{};

    void list_dcc_sessions()
    {
        get.socket = 11;
        send.socket = 12;
        chat.socket = 13;
        dcc_gets = &get;
        dcc_sends = &send;
        dcc_chats = &chat;
    }
    static void unlist_dcc_sessions()
    {
        dcc_gets = nullptr;
        dcc_sends = nullptr;
        dcc_chats = nullptr;
    }
};
