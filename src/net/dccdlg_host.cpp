// The DCC prompts on the build host: there are no dialogs, so each answers as cancelled (the
// warning about received files lets the get go on, as its closing does).
#include "net/dccchat.h"
#include "net/dccdlg.h"

#ifndef _WIN32

int dcc_nick_dialog(HWND, char *nick)
{
    nick[0] = 0;
    return 0;
}

int dcc_fserve_warning(HWND, const char *, const char *)
{
    return 0;
}

int dcc_get_accept_dialog(HWND, DccGet *, int *minimised)
{
    if (minimised)
        *minimised = 0;
    return 0;
}

int dcc_get_exists_dialog(HWND, DccGet *, char *target, double *resume)
{
    if (resume)
        *resume = 0;
    if (target)
        target[0] = 0;
    return 0;
}

int dcc_get_warning_dialog(HWND)
{
    return 1;
}

#endif
