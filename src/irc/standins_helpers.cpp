// Stand-ins for services of parts not built yet that the engine helpers call: each notes
// its call and answers the neutral value.
#include <cstdio>

#include "core/standin.h"
#include "irc/helpers.h"

int ctcp_reply_dialog_update(ServerLine *, const char *)
{
    standin_called("ctcp_reply_dialog_update");
    return 0;
}

int ulist_add_user(const char *nick, const char *levels, int mode, HWND, const char *address, const char *info, int)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%s %s %d %s %s", nick ? nick : "", levels ? levels : "", mode, address ? address : "",
             info ? info : "");
    standin_note("ulist_add_user", note);
    return 0;
}

int ulist_remove_user(const char *address, const char *levels, HWND, int)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%s %s", address ? address : "", levels ? levels : "");
    standin_note("ulist_remove_user", note);
    return 0;
}

static void standins_helpers_list_edit(const char *name, int operation, const char *mask, const char *channels)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%d %s %s", operation, mask ? mask : "", channels ? channels : "");
    standin_note(name, note);
}

void aop_edit(HWND, int operation, const char *mask, const char *channels, int, ServerConnection *)
{
    standins_helpers_list_edit("aop_edit", operation, mask, channels);
}

void avoice_edit(HWND, int operation, const char *mask, const char *channels, int, ServerConnection *)
{
    standins_helpers_list_edit("avoice_edit", operation, mask, channels);
}

void protect_edit(HWND, int operation, const char *mask, const char *channels, int, ServerConnection *)
{
    standins_helpers_list_edit("protect_edit", operation, mask, channels);
}
