// Stand-ins for services of parts not built yet that the engine helpers call: each notes
// its call and answers the neutral value.
#include <cstdio>

#include "core/standin.h"
#include "irc/helpers.h"

int irc_queue_userhost(const char *nick, const char *, const char *, const char *, int, int, HWND, int, int kind, int,
                       int show)
{
    char note[BUF_LINE];
    snprintf(note, sizeof note, "%s %d %d", nick ? nick : "", kind, show);
    standin_note("irc_queue_userhost", note);
    return 0;
}

int ctcp_reply_dialog_update(ServerLine *, const char *)
{
    standin_called("ctcp_reply_dialog_update");
    return 0;
}
