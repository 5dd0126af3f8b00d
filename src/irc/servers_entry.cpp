/*
 * Reads, builds and formats the one-line text form of a server entry. servers_entry_field is the
 * single parser, and servers_entry_split and servers_info_text get their parts from it. In the
 * other direction servers_entry_build tidies and checks edited fields, then hands them to
 * servers_entry_compose, which refuses text that the parser would split differently.
 */
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/text.h"
#include "irc/engine.h"

namespace {

// Trims blanks at both ends and collapses inner runs to one blank.
void trim_collapse(char *s)
{
    // Works in place, since the write position never passes the read position. "  a   b " becomes
    // "a b".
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

// to must not lie before from. The span is cut to fit part, then again to BUF_NAME, so an overlong
// field is shortened.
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
    // Returns 1 when the field has text, 0 when it is empty or the number is unknown; out is
    // emptied first in either case.
    if (!out)
        return 0;
    out[0] = 0;
    if (!entry)
        return 0;
    const char *server = strstr(entry, "SERVER:");
    // The search starts at "SERVER:", so a "GROUP:" inside the description is not taken for the
    // separator. Without "SERVER:" the host starts at the beginning of the entry.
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
        // Skips one colon for ports and two for the password. If a colon is missing, from lands on
        // end and the field is empty.
        for (int skip = 1; skip < field && from < end; skip++) {
            const char *colon = (const char *)memchr(from, ':', (size_t)(end - from));
            from = colon ? colon + 1 : end;
        }
        // The password runs to the end of its part, so in "h:6667:a:b" it is "a:b".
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

// Returns the length written, -1 if the entry is too long, or -2 for line breaks or misplaced
// separators; out is empty after a failure. The parts must not be null, though password and group
// may be empty.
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
    // Counts 7 for "SERVER:" and, further down, 6 for "GROUP:". "Net", "irc.example.net" and
    // "6667" make 3 + 7 + 15 + 1 + 4 = 30, and group "Net" brings it to 39.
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

// Needs both "SERVER:" and a host; otherwise it returns 0 with all fields empty.
int servers_entry_split(const char *entry, char fields[SERVERS_EDIT_FIELDS][BUF_NAME])
{
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++)
        fields[i][0] = 0;
    const char *server = entry ? strstr(entry, "SERVER:") : nullptr;
    if (!server)
        return 0;
    char host[BUF_NAME];
    if (!servers_entry_field(entry, host, 1))
        return 0;
    servers_entry_field(entry, fields[SERVERS_EDIT_DESCRIPTION], 0);
    buf_copy(fields[SERVERS_EDIT_HOST], BUF_NAME, host);
    servers_entry_field(entry, fields[SERVERS_EDIT_PORTS], 2);
    servers_entry_field(entry, fields[SERVERS_EDIT_GROUP], 4);
    servers_entry_field(entry, fields[SERVERS_EDIT_PASSWORD], 3);
    return 1;
}

namespace {

// Keeps the first word only: " My Net" becomes "My".
void cut_at_blank(char *s)
{
    text_trim_left_char(s, ' ');
    if (char *blank = strchr(s, ' '))
        *blank = 0;
}

}  // namespace

// Returns -1 on success, otherwise the index of the field at fault.
int servers_entry_build(char *out, int size, const char fields[SERVERS_EDIT_FIELDS][BUF_NAME])
{
    out[0] = 0;
    char f[SERVERS_EDIT_FIELDS][BUF_NAME];
    for (int i = 0; i < SERVERS_EDIT_FIELDS; i++) {
        buf_copy(f[i], BUF_NAME, fields[i]);
        if (strpbrk(f[i], "\r\n"))
            return i;
    }
    text_trim_right_char(f[SERVERS_EDIT_DESCRIPTION], ' ');
    cut_at_blank(f[SERVERS_EDIT_HOST]);
    cut_at_blank(f[SERVERS_EDIT_GROUP]);
    // Password and group may stay empty.
    for (int i : {SERVERS_EDIT_DESCRIPTION, SERVERS_EDIT_HOST, SERVERS_EDIT_PORTS})
        if (!f[i][0])
            return i;
    // A separator inside a field would move the fields that are read back.
    if (strstr(f[SERVERS_EDIT_DESCRIPTION], "SERVER:"))
        return SERVERS_EDIT_DESCRIPTION;
    if (strchr(f[SERVERS_EDIT_HOST], ':') || strstr(f[SERVERS_EDIT_HOST], "GROUP:"))
        return SERVERS_EDIT_HOST;
    if (strchr(f[SERVERS_EDIT_PORTS], ':') || strstr(f[SERVERS_EDIT_PORTS], "GROUP:"))
        return SERVERS_EDIT_PORTS;
    if (strstr(f[SERVERS_EDIT_PASSWORD], "GROUP:"))
        return SERVERS_EDIT_PASSWORD;
    // Line breaks and separators were ruled out above, so a failure here means the entry is too
    // long; it is reported on the description.
    if (servers_entry_compose(out, size, f[SERVERS_EDIT_DESCRIPTION], f[SERVERS_EDIT_HOST], f[SERVERS_EDIT_PORTS],
                              f[SERVERS_EDIT_PASSWORD], f[SERVERS_EDIT_GROUP]) < 0)
        return SERVERS_EDIT_DESCRIPTION;
    return -1;
}

// Uses the host when there is no description, and returns 0 with out empty when both are missing.
int servers_info_text(const char *entry, char *out, int size)
{
    out[0] = 0;
    char description[BUF_NAME], group[BUF_NAME];
    if (!servers_entry_field(entry, description, 0) && !servers_entry_field(entry, description, 1))
        return 0;
    servers_entry_field(entry, group, 4);
    size_t g = strlen(group);
    // The group is put in front unless the description already starts with it: "EFnet" and "Main"
    // give "EFnet: Main", while "EFnet Main" stays as it is.
    if (g && strncasecmp(description, group, g) != 0)
        snprintf(out, (size_t)size, "%s: %s", group, description);
    else
        buf_copy(out, size, description);
    return 1;
}
