// Copying a connection's raw traffic, both directions, to a custom window or a text file.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "display/print.h"
#include "display/nicklist.h"
#include "irc/engine.h"
#include "win/window.h"

namespace {

// A filter that sends or receives lines must not produce nested debug lines.
int debug_running = 0;

// Passwords never reach the output: "PASS x" and "OPER name x" show the password as ****.
void hide_password(char *text)
{
    char *p = text;
    if (strncmp(p, "-> ", 3) == 0) {
        p += 3;
        p = strchr(p, ' ');  // past the server name
        if (!p)
            return;
        p++;
    } else {
        return;
    }
    while (*p == ' ')
        p++;
    int words_before = 0;
    if (strncasecmp(p, "PASS ", 5) == 0)
        words_before = 1;
    else if (strncasecmp(p, "OPER ", 5) == 0)
        words_before = 2;
    else
        return;
    for (int i = 0; i < words_before && p; i++) {
        p = strchr(p, ' ');
        while (p && *p == ' ')
            p++;
    }
    if (!p || !*p)
        return;
    if (*p == ':')
        p++;
    char rest[BUF_LINE];
    const char *end = p + strcspn(p, " \r\n");
    if (*end == ' ' && words_before == 1)
        end += strcspn(end, "\r\n");
    buf_copy(rest, end);
    *p = 0;
    buf_append(text, BUF_LINE, "****");
    buf_append(text, BUF_LINE, rest);
}

}  // namespace

// Filters (script) and writes one formatted line, under the re-entrance flag.
static void debug_output(char *text, ServerConnection *conn)
{
    debug_running = 1;
    if (conn->debug_filter[0]) {
        char expression[BUF_LINE];
        snprintf(expression, sizeof expression, "$%s($1-)", conn->debug_filter);
        char *result = irc_seam()->eval_text(conn->status_window, expression, text, conn);
        if (!conn_is_valid(conn) || !result || !result[0]) {
            debug_running = 0;
            return;
        }
        buf_copy(text, BUF_LINE, result);
    }
    if (conn->debug_target[0] == '@') {
        Window *w = win_find_by_name(conn->debug_target, conn);
        if (w && w->kind == WIN_KIND_CUSTOM && w->subtype == 1) {
            // A list-only window: one item per line, its colour as the item data.
            if (const NickListSeam *box = nicklist_seam())
                box->insert(w->listHwnd, -1, text, (intptr_t)conn->debug_colour);
        } else if (w && w->kind == WIN_KIND_CUSTOM) {
            if (!(conn->debug_flags & 1)) {
                print_opts.wrap_column = 4150;
                print_opts.indent = 2;
            }
            print_opts.add_timestamp = (conn->debug_flags & 2) ? 1 : 0;
            // The t switch stamps the lines whatever the window's own time-stamp setting.
            const int saved_stamp = w->timestampOption;
            if (conn->debug_flags & 2)
                w->timestampOption = 1;
            irc_seam()->add_line(w->hwnd, text, conn->debug_colour);
            if (win_is_live_record(w))
                w->timestampOption = saved_stamp;
        }
        debug_running = 0;
        return;
    }
    size_t n = strlen(text);
    if (n < 2 || strcmp(text + n - 2, "\r\n") != 0)
        buf_append(text, BUF_LINE, "\r\n");
    char path[BUF_PATH];
    buf_copy(path, conn->debug_target);
    if (path[0] != '/')  // a native absolute path on the build host stays as it is
        path_make_absolute(path);
    if (!file_is_device(path)) {
        if (FILE *f = fopen(path, "ab")) {
            fwrite(text, 1, strlen(text), f);
            fclose(f);
        }
    }
    debug_running = 0;
}

void debug_log_raw_line(const char *line, int incoming, ServerConnection *conn)
{
    if (debug_running || !line || !line[0] || !conn_is_valid(conn) || !conn->debug_target[0])
        return;
    if (!incoming && strcmp(line, "\r\n") == 0)
        return;
    char text[BUF_LINE];
    if (incoming) {
        buf_copy(text, "<- ");
        buf_append(text, line);
    } else {
        snprintf(text, sizeof text, "-> %s ", conn->server_name);
        buf_append(text, line);
        size_t n = strlen(text);
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
            text[--n] = 0;
        hide_password(text);
    }
    if (conn->debug_filter[0]) {
        // A filter is script, which a send never runs: the copy waits for the posted flush.
        // A received line first lets the copies of earlier sends out, keeping their order.
        if (!incoming) {
            conn_defer_after_send(AFTER_SEND_DEBUG, text, conn);
            return;
        }
        conn_run_after_send(1, conn);
        if (!conn_is_valid(conn) || !conn->debug_target[0])
            return;
    }
    debug_output(text, conn);
}

void debug_write_deferred(const char *text, ServerConnection *conn)
{
    if (debug_running || !conn_is_valid(conn) || !conn->debug_target[0])
        return;
    char copy[BUF_LINE];
    buf_copy(copy, text);
    debug_output(copy, conn);
}
