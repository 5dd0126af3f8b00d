// The file server: a DCC chat session whose peer browses the folders below a home folder,
// pages its text files and asks for files. Output is a machine of steps driven by the
// socket's write notices; a line that leaves only in part goes on from where it stopped.
#pragma once

#include "net/services.h"

// Output steps.
enum {
    FSERVE_IDLE = 0,
    FSERVE_GREETING = 1,
    FSERVE_SUMMARY = 2,
    FSERVE_OPEN_FILE = 3,
    FSERVE_PROMPT = 4,
    FSERVE_RESEND_LINE = 5,
    FSERVE_FILE_LINES = 6,
    FSERVE_REPLY = 7,
    FSERVE_LISTING = 8,
    FSERVE_MORE = 9,
    FSERVE_WAIT_MORE = 10,
};

// Runs the output steps as far as the socket takes them: 1 when the output is idle or waits
// for the peer, 0 when it waits for the next write notice.
int fserve_advance(DccChatSession *chat);
// One line the peer typed (the session's line buffer).
void fserve_handle_command(DccChatSession *chat);
// Builds the listing of the mask (a folder with a trailing '\\' and a name pattern) into the
// session's queue: 1, or 0 when memory ran out.
int fserve_list_dir(DccChatSession *chat, const char *mask);
// The warning that the idle limit is near.
void fserve_idle_warning(DccChatSession *chat);
// Closes the shown file and drops the queued listing.
void fserve_release(DccChatSession *chat);
// 1 when the path, made full, is the home folder or lies below it.
int fserve_path_inside(const char *home, const char *path);
