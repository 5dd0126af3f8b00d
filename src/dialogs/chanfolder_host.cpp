// The native build shows no dialogs: the folder's dialogs answer Cancel there.
#ifndef _WIN32

#include "dialogs/chantools.h"

// Stubs that fill the ChanFolderUi table, so its callers find a function in each slot; they ignore
// their arguments and leave the caller's buffers as they were.
static int chanfolder_host_entry(HWND, int, char *, ServerConnection *)
{
    return 0;
}

static int chanfolder_host_rename(HWND, char *)
{
    return 0;
}

static void chanfolder_host_folder(ServerConnection *, int) {}

static int chanfolder_host_edit(HWND, int, ServerConnection *)
{
    return 0;
}

static int chanfolder_host_store(HWND, const char *, int, int)
{
    return 0;
}

const ChanFolderUi *chanfolder_system_ui()
{
    // Static, so the returned pointer stays good after the call.
    static const ChanFolderUi none = {chanfolder_host_entry, chanfolder_host_rename, chanfolder_host_folder,
                                      chanfolder_host_edit, chanfolder_host_store};
    return &none;
}

#endif
