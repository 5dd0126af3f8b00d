/*
 * Converts an outgoing server line in place to UTF-8 or JIS, as the flags and the settings of a
 * window allow. With ENC_PARSE the line is first cut into command, target and text, and the
 * target's own window supplies the settings; if it has none, the settings such a window would load
 * are used. Lines without a target fall back on the given window or the status window. The
 * server's character set then decides whether the whole line is converted or only its text.
 */
#include "irc/encode_outgoing.h"

#include <cstring>
#include <strings.h>

#include "core/encoding.h"
#include "core/text.h"
#include "irc/services.h"
#include "win/window.h"

namespace {

// The prefix followed by the text gives the line back, so the text can be converted alone and
// joined on again.
struct ParsedCommand {
    int has_target;
    char target[BUF_LINE];
    char prefix[BUF_LINE];  // up to and including the ':' that starts the text
    char text[BUF_LINE];
};

// Splits a server command of the kinds that carry text: 1 ok, 0 not one of them.
int parse_command(const char *line, ParsedCommand *out)
{
    // Each word ends in a space, so a longer command that merely begins the same does not match.
    // AWAY and PING have no target in front of their text.
    static const struct { const char *word; int target; } commands[] = {
        {"PRIVMSG ", 1}, {"NOTICE ", 1}, {"PART ", 1}, {"TOPIC ", 1}, {"KICK ", 1}, {"AWAY ", 0}, {"PING ", 0},
    };
    const char *p = line;
    while (*p == ' ')
        p++;
    if (!*p)
        return 0;
    int found = -1;
    for (int i = 0; i < (int)(sizeof commands / sizeof commands[0]); i++)
        if (strncasecmp(p, commands[i].word, strlen(commands[i].word)) == 0) {
            found = i;
            break;
        }
    if (found < 0)
        return 0;
    const char *q = p + strlen(commands[found].word);
    while (*q == ' ')
        q++;
    if (!*q)
        return 0;
    out->has_target = commands[found].target;
    out->target[0] = 0;
    if (out->has_target) {
        const char *end = strchr(q, ' ');
        if (!end)
            return 0;
        size_t n = (size_t)(end - q);
        // Only the first name of a list is kept as target: "PRIVMSG #a,#b :hi" gives "#a", while
        // the prefix keeps the full "PRIVMSG #a,#b :".
        const char *comma = (const char *)memchr(q, ',', n);
        if (comma)
            n = (size_t)(comma - q);
        memcpy(out->target, q, n);
        out->target[n] = 0;
        q = end;
        while (*q == ' ')
            q++;
        if (!*q)
            return 0;
    }
    // A line without a colon after its target has no text to convert and is refused. For KICK the
    // nick stands before the colon and so stays in the prefix.
    const char *colon = strchr(q, ':');
    if (!colon)
        return 0;
    size_t prefix_len = (size_t)(colon + 1 - line);
    memcpy(out->prefix, line, prefix_len);
    out->prefix[prefix_len] = 0;
    buf_copy(out->text, colon + 1);
    return 1;
}

// Converts only the text of a parsed line and rebuilds it; a line that would reach 4150
// characters is left as it was.
void convert_text_part(char *line, const ParsedCommand &cmd, HWND window, int charset, int utf8)
{
    char text[BUF_LINE];
    buf_copy(text, cmd.text);
    if (utf8)
        text_mixed_to_utf8(window, charset, text);
    else
        text_sjis_to_jis(text);
    // UTF-8 can be longer than the source text, so the length is tested on the converted copy, and
    // `line` is written only when the result fits.
    if (strlen(cmd.prefix) + strlen(text) < (size_t)BUF_LINE_CAP) {
        char rebuilt[BUF_LINE];
        buf_copy(rebuilt, cmd.prefix);
        buf_append(rebuilt, text);
        memcpy(line, rebuilt, strlen(rebuilt) + 1);
    }
}

}  // namespace

// The result is -1 when no suitable window or text was found and the line is unchanged. It is 0
// otherwise, which does not prove a change: a line too long to rebuild also gives 0. `line` must
// have room for BUF_LINE characters, since it can grow.
int irc_encode_outgoing(HWND window, ServerConnection *conn, char *line, int flags)
{
    if (!line || !*line)
        return -1;
    const EncodingSeam *seam = encoding_seam();

    if (flags & ENC_SJIS_TO_JIS) {
        if (!(flags & ENC_JAPANESE))
            return 0;
        if (window) {
            Window *w = seam->find_by_hwnd(window);
            if (!w || w->fontCharset != 128)
                return -1;
        } else {
            // Without a window, one window with charset 128 anywhere in the list is enough.
            Window *w = seam->first_window();
            while (w && w->fontCharset != 128)
                w = w->next;
            if (!w)
                return -1;
        }
        text_sjis_to_jis(line);
        return 0;
    }

    ParsedCommand cmd;
    Window *target_window = nullptr;
    if (flags & ENC_PARSE) {
        if (!parse_command(line, &cmd))
            return -1;
        if (cmd.has_target)
            target_window = seam->find_by_name(cmd.target, conn);
        if (target_window)
            window = target_window->hwnd;
    }

    Window *record = window ? seam->find_by_hwnd(window) : nullptr;
    if (!record)
        window = nullptr;
    // Declared out here because `record` may point to it until the function ends.
    Window blank;  // the settings a window of the target's name would get
    int use_utf8 = 0;
    if (!record && (flags & ENC_PARSE) && cmd.has_target) {
        memset(&blank, 0, sizeof blank);
        buf_copy(blank.name, cmd.target);
        if (seam->is_channel_name(cmd.target, conn)) {
            blank.kind = 1;
        } else {
            blank.kind = 2;
            blank.subtype = 1;
        }
        blank.connection = conn;
        if (!seam->load_window_font(&blank))
            return -1;
        if ((flags & ENC_UTF8) && blank.encoding == 2)
            use_utf8 = 1;
        else if (!((flags & ENC_JAPANESE) && blank.fontCharset == 128))
            return -1;
        record = &blank;
        window = nullptr;
    } else {
        // AWAY and PING, and calls without ENC_PARSE, come here without a record when the given
        // window is unknown; the status window's settings then apply.
        if (!record) {
            if (!conn)
                return -1;
            window = conn->status_window;
            record = window ? seam->find_by_hwnd(window) : nullptr;
            if (!record)
                return -1;
        }
        if ((flags & ENC_UTF8) && record->encoding == 2)
            use_utf8 = 1;
        else if (!(flags & ENC_JAPANESE) || record->fontCharset != 128)
            return -1;
    }

    int charset = record->fontCharset;
    // `cmd` is filled only with ENC_PARSE, so without it the whole line is converted here and the
    // code below is never reached.
    if (!(flags & ENC_PARSE)) {
        if (use_utf8 && (flags & ENC_UTF8))
            text_mixed_to_utf8(window, charset, line);
        else if (flags & ENC_JAPANESE)
            text_sjis_to_jis(line);
        return 0;
    }
    const char *server_charset = conn ? conn->charset_text : "";
    if (flags & ENC_UTF8) {
        // When the server itself works in this character set, the target must be converted along
        // with the text. Otherwise only the text changes, and the channel or nick keeps the bytes
        // the server knows.
        if (strstr(server_charset, "utf-8"))
            text_mixed_to_utf8(window, charset, line);
        else
            convert_text_part(line, cmd, window, charset, 1);
        return 0;
    }
    if (!(flags & ENC_JAPANESE))
        return 0;
    if (strstr(server_charset, "jis"))
        text_sjis_to_jis(line);
    else
        convert_text_part(line, cmd, window, charset, 0);
    return 0;
}
