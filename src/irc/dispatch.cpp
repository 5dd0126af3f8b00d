// Splitting a received server line into words and handing it to its command's handler.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/encoding.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/language_options.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/engine.h"
#include "net/services.h"
#include "script/services.h"

namespace {

// The text of the trailing parameter, or the empty text when the line has none.
char *trailing_text(ServerLine *line)
{
    static char empty[1] = "";
    if (line->trailing_word > 0 && line->words[line->trailing_word])
        return line->words[line->trailing_word];
    return empty;
}

// Repairs a line that came without a prefix; 0 when the dispatch is over.
int repair_prefixless(ServerLine *line, ServerConnection *conn)
{
    char **w = line->words;
    const char *first = w[0];
    switch (tolower((unsigned char)first[0])) {
    case 'c':
        if ((conn->server_type_bits & 32) && text_equal_nocase(first, "CREATE")) {
            char *channel = w[1];
            w[2] = channel;
            w[3] = nullptr;
            w[1] = const_cast<char *>("JOIN");
            char prefix[BUF_LINE];
            snprintf(prefix, sizeof prefix, "%s!%s@%s", conn_nick(conn), identd_user_id, conn->server_name);
            buf_copy(line->prefix_buf, prefix);
            w[0] = line->prefix_buf;
        }
        return 1;
    case 'e':
        if (text_equal_nocase(first, "ERROR") || text_equal_nocase(first, "ERROR:")) {
            irc_on_error(line);
            return 0;
        }
        return 1;
    case 'n':
        if (text_equal_nocase(first, "NOTICE")) {
            w[3] = trailing_text(line);
            w[4] = nullptr;
            buf_copy(line->nick_buf, conn_nick(conn));
            w[2] = line->nick_buf;
            w[1] = const_cast<char *>("NOTICE");
            buf_copy(line->prefix_buf, conn->server_name);
            w[0] = line->prefix_buf;
        }
        return 1;
    case 'p':
        if (text_equal_nocase(first, "PING")) {
            irc_on_ping(line);
            return 0;
        }
        if (text_equal_nocase(first, "PONG")) {
            char *argument = w[1];
            w[3] = trailing_text(line);
            w[2] = argument;
            w[4] = nullptr;
            w[1] = const_cast<char *>("PONG");
            buf_copy(line->prefix_buf, conn->server_name);
            w[0] = line->prefix_buf;
        }
        return 1;
    default:
        if (conn->server_name[0]) {
            for (int i = line->last_word + 1; i > 0; i--)
                w[i] = w[i - 1];
            buf_copy(line->prefix_buf, conn->server_name);
            w[0] = line->prefix_buf;
            line->last_word++;
            if (line->trailing_word)
                line->trailing_word++;
            w[line->last_word + 1] = nullptr;
        }
        return 1;
    }
}

// A PING with a prefix is answered as one without: the prefix goes.
void drop_prefix(ServerLine *line)
{
    char **w = line->words;
    for (int i = 0; i <= line->last_word; i++)
        w[i] = w[i + 1];
    line->last_word--;
    if (line->trailing_word)
        line->trailing_word--;
}

typedef void (*Handler)(ServerLine *);

struct NamedCommand {
    const char *name;
    Handler handler;
};

// The named commands by first letter; the IRCX ones are known in every mode.
const NamedCommand named_commands[] = {
    {"EVENT", irc_on_event},   {"INVITE", irc_on_invite}, {"JOIN", irc_on_join},       {"KICK", irc_on_kick},
    {"KILL", irc_on_kill}, {"KNOCK", irc_on_knock},        {"MODE", irc_on_mode},       {"NICK", irc_on_nick},
    {"NOTICE", irc_on_notice}, {"PART", irc_on_part}, {"PONG", irc_on_pong},       {"PRIVMSG", irc_on_privmsg},
    {"PROP", irc_on_prop},    {"QUIT", irc_on_quit},     {"TOPIC", irc_on_topic},     {"WALLOPS", irc_on_wallops},
    {"WHISPER", irc_on_whisper},
};

// 1 when the command word is one of the named commands; *handler is null for those that
// take the raw-line path.
int find_named(const char *word, Handler *handler)
{
    for (const NamedCommand &c : named_commands) {
        if (tolower((unsigned char)c.name[0]) != tolower((unsigned char)word[0]))
            continue;
        if (text_equal_nocase(c.name, word)) {
            *handler = c.handler;
            return 1;
        }
    }
    return 0;
}

// The numeric value of a command word: digits only, else 0.
int numeric_of(const char *word)
{
    int value = 0;
    if (!*word)
        return 0;
    for (const char *p = word; *p; p++) {
        if (*p < '0' || *p > '9')
            return 0;
        if (value < 100000)
            value = value * 10 + (*p - '0');
    }
    return value;
}

void raw_path(ServerLine *line, ServerConnection *conn)
{
    const IrcSeam *seam = irc_seam();
    if (option_get(OPT_REMOTE_ON)) {
        if (!seam->event_fire(conn, nullptr, line, line->words[1], 2, 0, nullptr, nullptr))
            return;
        if (!conn_is_valid(conn))
            return;
    }
    if ((conn->server_type_bits & 32) && text_equal_nocase(line->words[1], "DATA"))
        return;
    script_join_words(0, line->out, line->words);
    seam->print_line(conn->status_window, line->out, colour_ref(COLOUR_NORMAL));
}

}  // namespace

void irc_tokenize_line(ServerLine *line)
{
    const char *p = line->raw;
    while (*p == ' ')
        p++;
    if (*p == ':') {
        p++;
        while (*p == ' ')
            p++;
    }
    buf_copy_text(line->text, p);
    char **w = line->words;
    char *s = line->text;
    int index = 0;
    line->trailing_word = 0;
    w[0] = s;
    w[1] = nullptr;
    for (;;) {
        while (*s && *s != ' ')
            s++;
        if (!*s)
            break;
        *s++ = 0;
        while (*s == ' ')
            s++;
        if (!*s)
            break;
        // The dispatcher may add three words: keep room for them and the terminator.
        if (index + 5 >= SERVERLINE_WORDS)
            break;
        index++;
        if (*s == ':') {
            w[index] = s + 1;
            w[index + 1] = nullptr;
            line->trailing_word = index;
            break;
        }
        w[index] = s;
        w[index + 1] = nullptr;
    }
    line->last_word = index;
}

void irc_dispatch_line(char *text, ServerConnection *conn)
{
    if (!text || !*text || !conn_is_valid(conn))
        return;
    if (conn->debug_target[0])
        debug_log_raw_line(text, 1, conn);
    // Colour masks that run script are evaluated here, before any handler walks nick lists.
    cnick_evaluate_masks(conn);
    if (!conn_is_valid(conn))
        return;

    // Dispatch nests (a script may close a channel window, which dispatches a PART), so
    // every line has its own record.
    ServerLine *line = static_cast<ServerLine *>(malloc(sizeof(ServerLine)));
    if (!line)
        return;
    // Clearing the large buffers' first bytes is enough: words and texts are rebuilt.
    memset(line, 0, offsetof(ServerLine, text));
    line->text[0] = 0;
    line->raw[0] = 0;
    line->user_host = nullptr;
    line->dcc_file = nullptr;
    line->dcc_reject = 0;
    line->target_prefix[0] = 0;
    line->mode_changes = nullptr;
    line->modes_changed = 0;
    line->codes_removed = 0;
    line->prefix_buf[0] = line->nick_buf[0] = line->aux_buf[0] = 0;
    line->out[0] = line->out2[0] = line->action[0] = 0;
    line->conn = conn;

    if (g_lang_sjis > 0)
        text_jis_to_sjis(text);
    buf_copy_text(line->raw, text);
    irc_tokenize_line(line);
    print_opts_reset();
    conn->lag_countdown = LAG_COUNTDOWN_FULL;

    const char *start = text;
    while (*start == ' ')
        start++;
    int go_on = 1;
    if (*start == ':' && line->words[1] && text_equal_nocase(line->words[1], "PING")) {
        drop_prefix(line);
        irc_on_ping(line);
        go_on = 0;
    } else if (*start != ':') {
        go_on = repair_prefixless(line, conn);
    }
    if (go_on && line->words[1]) {
        if (char *bang = strchr(line->words[0], '!')) {
            if (!((conn->server_type_bits & 32) && irc_is_channel_name(line->words[0], conn))) {
                *bang = 0;
                line->user_host = bang + 1;
            }
        }
        line->numeric = numeric_of(line->words[1]);
        // A NAMES listing's members reach the list box when its run of replies ends.
        if (line->numeric != 353)
            nicklist_settle(nullptr);
        Handler handler = nullptr;
        if (line->numeric > 0)
            irc_on_numeric(line);
        else if (find_named(line->words[1], &handler) && handler)
            handler(line);
        else
            raw_path(line, conn);
    }
    // Options a handler set and did not print with name the line's nick: they end with it.
    print_opts_reset();
    free(line->dcc_file);
    list_free(&line->mode_changes);
    free(line);
}
