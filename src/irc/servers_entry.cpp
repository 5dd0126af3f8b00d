#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "irc/engine.h"

namespace {

// Trims blanks at both ends and collapses inner runs to one blank.
void trim_collapse(char *s)
{
    char *w = s;
    for (const char *r = s; *r; r++) {
        if (*r == ' ' && (w == s || w[-1] == ' '))
            continue;
        *w++ = *r;
    }
    while (w > s && w[-1] == ' ')
        w--;
    *w = 0;
}

void copy_span(char *out, const char *from, const char *to)
{
    char part[BUF_LINE];
    size_t n = (size_t)(to - from);
    if (n >= sizeof part)
        n = sizeof part - 1;
    memcpy(part, from, n);
    part[n] = 0;
    buf_copy(out, BUF_NAME, part);
}

}  // namespace

// Entry grammar: description "SERVER:" host ':' ports ':' password "GROUP:" group.
int servers_entry_field(const char *entry, char *out, int field)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!entry)
        return 0;
    const char *server = strstr(entry, "SERVER:");
    const char *group = strstr(server ? server : entry, "GROUP:");
    const char *end = group ? group : entry + strlen(entry);
    const char *host = server ? server + 7 : entry;
    if (host > end)
        host = end;
    switch (field) {
    case 0:
        if (server)
            copy_span(out, entry, server);
        // Only trailing blanks go from a description.
        for (size_t n = strlen(out); n > 0 && out[n - 1] == ' '; n--)
            out[n - 1] = 0;
        break;
    case 1:
    case 2:
    case 3: {
        const char *from = host;
        for (int skip = 1; skip < field && from < end; skip++) {
            const char *colon = (const char *)memchr(from, ':', (size_t)(end - from));
            from = colon ? colon + 1 : end;
        }
        const char *colon = field == 3 ? nullptr : (const char *)memchr(from, ':', (size_t)(end - from));
        copy_span(out, from, colon ? colon : end);
        if (field == 1)
            trim_collapse(out);
        break;
    }
    case 4:
        if (group)
            buf_copy(out, BUF_NAME, group + 6);
        trim_collapse(out);
        break;
    default:
        return 0;
    }
    return out[0] != 0;
}

int servers_entry_compose(char *out, int size, const char *description, const char *host, const char *ports,
                          const char *password, const char *group)
{
    out[0] = 0;
    const char *fields[] = {description, host, ports, password, group};
    for (const char *f : fields)
        if (f && strpbrk(f, "\r\n"))
            return -2;
    // A separator inside a field would move the fields that are read back.
    if (strstr(description, "SERVER:") || strchr(host, ':') || strstr(host, "GROUP:") || strchr(ports, ':') ||
        strstr(ports, "GROUP:") || strstr(password, "GROUP:"))
        return -2;
    size_t length = strlen(description) + 7 + strlen(host) + 1 + strlen(ports);
    if (password[0])
        length += 1 + strlen(password);
    if (group[0])
        length += 6 + strlen(group);
    if (length > SERVERS_ENTRY_MAX || (int)length >= size)
        return -1;
    snprintf(out, (size_t)size, "%sSERVER:%s:%s%s%s%s%s", description, host, ports, password[0] ? ":" : "", password,
             group[0] ? "GROUP:" : "", group);
    return (int)length;
}
