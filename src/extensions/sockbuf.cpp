// Taking lines and bytes out of a script socket's receive buffer: what is taken moves out,
// the rest moves to the front, nothing is lost or taken twice.
#include "extensions/sockbuf.h"

#include <cstring>

namespace {

void sockbuf_drop_front(char *buffer, int *length, int count)
{
    memmove(buffer, buffer + count, (size_t)(*length - count));
    *length -= count;
    buffer[*length] = 0;
}

// The line end at i becomes zero bytes in out: the LF and a CR just before it.
void sockbuf_clear_line_end(char *out, int i)
{
    out[i] = 0;
    if (i > 0 && out[i - 1] == '\r')
        out[i - 1] = 0;
}

}  // namespace

int sockbuf_append(char *buffer, int *length, const char *data, int count)
{
    int room = SOCK_RECV_MAX - *length;
    if (count > room)
        count = room;
    if (count <= 0)
        return 0;
    memcpy(buffer + *length, data, (size_t)count);
    *length += count;
    buffer[*length] = 0;
    return count;
}

int sockbuf_has_line(const char *buffer, int length)
{
    return length > 0 && memchr(buffer, '\n', (size_t)length) != nullptr;
}

int sockbuf_take_text(char *buffer, int *length, int force, char *out)
{
    out[0] = 0;
    const char *lf = *length > 0 ? (const char *)memchr(buffer, '\n', (size_t)*length) : nullptr;
    int count = 0;
    if (lf) {
        count = (int)(lf - buffer) + 1;
    } else if (*length == SOCK_RECV_MAX) {
        count = *length;
    } else if (force && *length > 0) {
        const char *nul = (const char *)memchr(buffer, 0, (size_t)*length);
        count = nul ? (int)(nul - buffer) + 1 : *length;
    }
    if (count > SOCK_TEXT_MAX)
        count = SOCK_TEXT_MAX;
    if (!count)
        return 0;
    memcpy(out, buffer, (size_t)count);
    out[count] = 0;
    if (lf)
        sockbuf_clear_line_end(out, count - 1);
    sockbuf_drop_front(buffer, length, count);
    return count;
}

int sockbuf_take_bytes(char *buffer, int *length, int n, int line_mode, int force, char *out)
{
    if (n < 1 || n > SOCK_RECV_MAX)
        n = SOCK_RECV_MAX;
    if (n > *length)
        n = *length;
    int count = n;
    int line_end = -1;
    if (line_mode) {
        const char *lf = *length > 0 ? (const char *)memchr(buffer, '\n', (size_t)*length) : nullptr;
        if (lf) {
            line_end = (int)(lf - buffer);
            count = line_end + 1;
        } else if (!force) {
            return 0;
        }
    }
    if (count <= 0)
        return 0;
    memcpy(out, buffer, (size_t)count);
    if (line_end >= 0)
        sockbuf_clear_line_end(out, line_end);
    sockbuf_drop_front(buffer, length, count);
    return count;
}
