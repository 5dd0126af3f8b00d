// The start-up command line and irc: links.
#include "app/cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/valuestore.h"
#include "app/services.h"

int cmdline_no_connect = 0;
char cmdline_link[BUF_PATH];
char cmdline_link_password[BUF_NAME];
char cmdline_nick[BUF_NAME];
char cmdline_anick[BUF_NAME];

// Clears the server, port and channels too, since a link or a switch fills them. The
// store_registry_off and settings_cmdline_nick flags keep their values.
void cmdline_reset()
{
    cmdline_no_connect = 0;
    char *texts[] = {cmdline_link, cmdline_server, cmdline_port, cmdline_channels,
                     cmdline_link_password, cmdline_nick, cmdline_anick};
    for (char *t : texts)
        t[0] = 0;
}

// ---- Seam ---------------------------------------------------------------------------------

static void apply_location_default(int portable, const char *folder, const char *file)
{
    settings_apply_switches(portable, folder, file);
}

static const CmdlineSeam cmdline_default_seam = {apply_location_default, cmdline_hand_off_link};
// Only the pointer is kept, so a seam that is set must stay alive until it is replaced.
static const CmdlineSeam *cmdline_seam = &cmdline_default_seam;

void cmdline_set_seam(const CmdlineSeam *s)
{
    cmdline_seam = s ? s : &cmdline_default_seam;
}

// ---- irc: links -----------------------------------------------------------------------------

static void trim_trailing_slashes(char *text)
{
    // Stops at one character, so a text made only of slashes ends as "/" and not as an empty
    // string.
    size_t n = strlen(text);
    while (n > 1 && text[n - 1] == '/')
        text[--n] = 0;
}

// Cuts link up in place, so callers pass a copy they can lose. If "pw@host:6667/quib" follows the
// scheme, the results are password "pw", server "host", port "6667" and channel "#quib". Each
// output may be null. On 0 none is written; on 1 channels is written only if there was a slash,
// the others in every case.
int cmdline_parse_irc_url(char *link, char *server, char *channels, char *port, char *password)
{
    if (!link)
        return 0;
    char *p = link;
    // Skips the four characters of "irc:" without checking them, as take_link is reached only
    // after that prefix has matched. One or two slashes may follow.
    for (int i = 0; i < 4 && *p; i++)
        p++;
    if (*p == '/') {
        p++;
        if (*p == '/')
            p++;
    }
    if (!*p)
        return 0;
    trim_trailing_slashes(p);

    char *slash = strrchr(p, '/');
    if (slash) {
        *slash = 0;
        char part[BUF_NAME];
        buf_copy(part, slash + 1);
        if (channels) {
            // One character larger than part, to make room for the added "#".
            char joined[BUF_NAME + 1];
            snprintf(joined, sizeof joined, "#%s", part);
            char *comma = strrchr(joined, ',');
            if (comma)
                *comma = 0;
            // "quib?pw" becomes "#quib pw", the same channel, blank, key form that -j followed by
            // -p builds. The cut at the last comma comes first, so a "?" after that comma is gone
            // by now.
            char *query = strrchr(joined, '?');
            if (query)
                *query = ' ';
            buf_copy(channels, BUF_NAME, joined);
        }
    }

    if (password)
        password[0] = 0;
    // Searched after the channel part has been cut off, so an "@" behind the last slash is not
    // taken for the end of a password.
    char *at = strchr(p, '@');
    if (at) {
        *at = 0;
        if (password)
            buf_copy(password, BUF_NAME, p);
        p = at + 1;
    }

    char host[BUF_NAME];
    buf_copy(host, p);
    char port_text[BUF_NAME] = "";
    char *colon = strchr(host, ':');
    if (colon) {
        *colon = 0;
        buf_copy(port_text, colon + 1);
        // A port that is not a positive number is dropped: "host:abc" gives the server "host" and
        // an empty port.
        if (atoi(port_text) < 1)
            port_text[0] = 0;
    }
    text_first_word(host);
    text_first_word(port_text);
    trim_trailing_slashes(host);
    if (server)
        buf_copy(server, BUF_NAME, host);
    if (port)
        buf_copy(port, BUF_NAME, port_text);
    return 1;
}

// ---- The command line ------------------------------------------------------------------------

static int cmdline_starts_nocase(const char *text, const char *prefix)
{
    // If text is shorter than the prefix, its closing zero differs from the prefix character and
    // ends the loop. The casts keep characters above 127 from reaching tolower as negative values.
    for (; *prefix; text++, prefix++)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix))
            return 0;
    return 1;
}

// The link goes to a running instance when one takes it; otherwise this instance opens it
// after start-up. 0 ends start-up.
static int take_link(const char *token)
{
    buf_copy(cmdline_link, token);
    // Parsing cuts its input apart, so it works on a scratch copy and cmdline_link stays whole for
    // the hand-off and for opening later.
    char scratch[BUF_PATH];
    buf_copy(scratch, cmdline_link);
    cmdline_parse_irc_url(scratch, cmdline_server, cmdline_channels, cmdline_port, cmdline_link_password);
    return cmdline_seam->hand_off_link && cmdline_seam->hand_off_link(cmdline_link) ? 0 : 1;
}

// "quib,quib2" sets the nick "quib" and the alternative "quib2"; without a comma the alternative
// keeps its earlier value.
static void take_nicks(const char *value)
{
    char before[BUF_NAME];
    buf_copy(before, value);
    char *comma = strchr(before, ',');
    char after[BUF_NAME] = "";
    if (comma) {
        buf_copy(after, comma + 1);
        *comma = 0;
    }
    text_first_word(before);
    buf_copy(cmdline_nick, before);
    if (after[0]) {
        text_first_word(after);
        buf_copy(cmdline_anick, after);
    }
    settings_cmdline_nick = 1;
}

// A -r or -i value: quoted values may hold blanks. Returns where parsing goes on, or null
// when it ends.
static char *location_value(char *value, char *token_end, int had_blank, char *out)
{
    // A quoted value runs to its closing quote, past the blank where the token seemed to end. The
    // blank after that quote then passes through the main loop as an empty token.
    if (*value == '"') {
        char *close = strchr(value + 1, '"');
        // Without a closing quote the rest of the line is the value, and null ends parsing.
        if (!close) {
            buf_copy(out, BUF_PATH, value + 1);
            return nullptr;
        }
        *close = 0;
        buf_copy(out, BUF_PATH, value + 1);
        return close + 1;
    }
    *token_end = 0;
    buf_copy(out, BUF_PATH, value);
    return had_blank ? token_end + 1 : nullptr;
}

// The values index switch_names, so both lists must change together. SW_NONE stays last, as it is
// also the number of names.
enum Switch {
    SW_NOCONNECT,
    SW_PORTABLE,
    SW_NOREG,
    SW_NOUNINST,
    SW_APPSTART,
    SW_APPSTOP,
    SW_HOSTCLEANUP,
    SW_SERVICE,
    SW_LINK,
    SW_SERVER,
    SW_NICK,
    SW_JOIN,
    SW_KEY,
    SW_FOLDER,
    SW_FILE,
    SW_NONE
};

// In this order: the long switches come before the two-letter ones they begin like.
static const char *const switch_names[] = {"-noconnect", "-portable", "-noreg",  "-nouninst", "-appStart",
                                           "-appStop",   "-hostCleanUp", "-service", "irc:", "-s",
                                           "-n",         "-j",        "-p",      "-r",        "-i"};

int cmdline_parse()
{
    return cmdline_parse_text(app_cmdline);
}

// Works through a private copy, one blank-separated token at a time, cutting each with a zero.
// Switches act as they are met, so their order on the line counts. A value must touch its switch:
// in "-s host" the -s is empty and "host" is a token of its own that is ignored.
int cmdline_parse_text(const char *text)
{
    char work[BUF_LINE];
    buf_copy(work, text ? text : "");
    char *pos = work;
    while (pos && *pos) {
        // An irc: link handed over by the shell comes in double quotes.
        int quoted_link = pos[0] == '"' && cmdline_starts_nocase(pos + 1, "irc:");
        if (quoted_link)
            pos++;
        char *end = strchr(pos, ' ');
        int had_blank = end != nullptr;
        if (!end)
            end = pos + strlen(pos);
        char *next = had_blank ? end + 1 : nullptr;

        int sw = SW_NONE;
        // The first name that begins the token wins, ignoring case. "-nobody" matches no long
        // switch, so it is -n with the value "obody".
        for (int i = 0; i < SW_NONE; i++)
            if (cmdline_starts_nocase(pos, switch_names[i])) {
                sw = i;
                break;
            }
        char *value = sw == SW_NONE ? pos : pos + strlen(switch_names[sw]);
        // -r and -i keep their blank for now, because a quoted value may go on beyond it.
        if (sw != SW_FOLDER && sw != SW_FILE)
            *end = 0;

        switch (sw) {
        case SW_NOCONNECT:
            cmdline_no_connect = 1;
            break;
        case SW_PORTABLE:
            store_registry_off = 1;
            cmdline_seam->apply_location(1, nullptr, nullptr);
            break;
        case SW_NOREG:
            store_registry_off = 1;
            break;
        case SW_APPSTART:
            store_registry_off = 1;
            // Null outputs: only the result matters here, and a zero ends start-up.
            if (!cmdline_get_u3_paths(nullptr, nullptr))
                return 0;
            break;
        case SW_APPSTOP:
        case SW_HOSTCLEANUP:
            store_registry_off = 1;
            return 0;
        case SW_LINK: {
            // The link is the rest of the line: a blank in it never starts a switch.
            if (had_blank)
                *end = ' ';
            size_t n = strlen(pos);
            if (quoted_link && n && pos[n - 1] == '"')
                pos[n - 1] = 0;
            return take_link(pos) ? 1 : 0;
        }
        case SW_SERVER:
            if (!*value)
                break;
            // A link given to -s ends at the blank, and parsing goes on after it unless a running
            // instance took it.
            if (cmdline_starts_nocase(value, "irc:")) {
                if (!take_link(value))
                    return 0;
            } else {
                buf_copy(cmdline_server, value);
            }
            break;
        case SW_NICK:
            if (*value)
                take_nicks(value);
            break;
        case SW_JOIN:
            if (*value)
                buf_copy(cmdline_channels, value);
            break;
        case SW_KEY:
            // The key is added to the channels known so far, so -p has no effect before -j:
            // "-j#quib -ppw" gives "#quib pw".
            if (*value && cmdline_channels[0]) {
                buf_append(cmdline_channels, " ");
                buf_append(cmdline_channels, value);
            }
            break;
        case SW_FOLDER:
        case SW_FILE: {
            char path[BUF_PATH];
            // Replaces the next position worked out above, which may lie inside the quoted value.
            next = location_value(value, end, had_blank, path);
            if (sw == SW_FOLDER)
                cmdline_seam->apply_location(0, path, nullptr);
            else if (path[0])
                cmdline_seam->apply_location(0, nullptr, path);
            break;
        }
        default:
            break;
        }
        pos = next;
    }
    return 1;
}
