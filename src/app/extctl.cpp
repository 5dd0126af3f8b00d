// External control: the exchange over another program's memory, bounded by what that
// memory really holds.
#include "app/extctl.h"

#include <cstdio>
#include <cstring>

#include "extensions/services.h"
#include "identifiers/services.h"
#include "script/services.h"

int extctl_run_mode(WPARAM wparam)
{
    // Bit 0 typed input, bit 1 plain text, bit 2 adds the send flag 2 to either.
    const int send_flag = (wparam & 4) != 0;
    if (wparam & 1)
        return send_flag ? 5 : 0;
    if (wparam & 2)
        return send_flag ? 7 : 3;
    return 0;
}

void extctl_mapping_name(LPARAM lparam, char (&out)[BUF_NAME])
{
    if (lparam == 0)
        snprintf(out, sizeof out, "Quib");
    else
        snprintf(out, sizeof out, "Quib%u", (unsigned)lparam);
}

int extctl_read(const char *region, size_t size, char (&out)[BUF_PATH], int *terminated)
{
    size_t limit = size < (size_t)EXTCTL_TEXT_MAX ? size : (size_t)EXTCTL_TEXT_MAX;
    size_t n = 0;
    if (region)
        while (n < limit && region[n])
            n++;
    memcpy(out, region ? region : "", n);
    out[n] = 0;
    // The reply (the same length at most) fits when the text ended before the region did.
    if (terminated)
        *terminated = n < size ? 1 : 0;
    return (int)n;
}

int extctl_write(char *region, size_t size, const char *text)
{
    size_t n = strlen(text);
    if (n > (size_t)EXTCTL_TEXT_MAX)
        n = EXTCTL_TEXT_MAX;
    if (!region || n + 1 > size)
        return 0;
    memcpy(region, text, n);
    region[n] = 0;
    return 1;
}

int extctl_exchange(HWND window, UINT message, WPARAM wparam, char *region, size_t size, ServerConnection *conn)
{
    if (!region || (message != MSG_EXT_COMMAND && message != MSG_EXT_EVALUATE))
        return 0;
    char text[BUF_LINE];
    char read[BUF_PATH];
    int fits = 0;
    extctl_read(region, size, read, &fits);
    // A region with no end inside it cannot take the reply: nothing runs.
    if (!fits)
        return 0;
    buf_copy(text, read);

    if (message == MSG_EXT_COMMAND) {
        int answer = script_run_command(window, text, nullptr, extctl_run_mode(wparam), nullptr, nullptr, conn) ? 1 : 0;
        extctl_write(region, size, read);
        return answer;
    }
    int answer = script_eval_text(window, text, nullptr, nullptr, 0, 0, 0, nullptr, conn) ? 1 : 0;
    if (!extctl_write(region, size, text))
        return 0;
    return answer;
}

int extctl_copydata_text(const void *data, size_t size, char (&out)[BUF_PATH])
{
    return extctl_read((const char *)data, data ? size : 0, out, nullptr);
}

LRESULT extctl_on_copydata(WPARAM wparam, const void *data, size_t size)
{
    if (wparam == 1 && data && size > 0) {
        char link[BUF_PATH];
        extctl_copydata_text(data, size, link);
        irclink_open(link, 1);
    }
    return 1;
}
