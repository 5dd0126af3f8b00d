// Numeric replies: the switch, the registration replies 001-005, 010 and 221, the
// server's feature tokens, the message of the day and network-name detection. Numerics
// without a case of their own show their words in the status window.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/channel.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "net/services.h"
#include "script/services.h"
#include "win/window.h"
#include "display/services.h"

namespace {


uint32_t numeric_colour(int item) { return colour_ref(item); }

// The raw-line event of a numeric: 0 when a script halted it or the connection is gone.
int numeric_raw_event(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    // With this option off no event is fired, and the line is handled as if no script had
    // objected.
    if (!option_get(OPT_REMOTE_ON))
        return 1;
    char number[16];
    snprintf(number, sizeof number, "%d", line->numeric);
    // After the event the wrap column and indent are put back from this copy. Other print options
    // that change during the event stay changed for the text the caller prints next.
    PrintLineOptions saved = print_opts;
    int go_on = irc_seam()->event_fire(conn, nullptr, line, number, EVENT_RAW, 0, nullptr, nullptr);
    // The event can end the connection. Returning 0 here makes the callers stop before they use
    // conn again.
    if (!conn_is_valid(conn))
        return 0;
    print_opts.wrap_column = saved.wrap_column;
    print_opts.indent = saved.indent;
    return go_on;
}


// The raw event, then the words from start in the status window.
void numeric_show(ServerLine *line, int start, int before, int after, int colour)
{
    if (!numeric_raw_event(line))
        return;
    ServerConnection *conn = line->conn;
    irc_print_words(line, start, conn->status_window, before, after, numeric_colour(colour));
}

// Words 0 to 2 hold the server, the number and the target nick, so a reply with a word 3 is shown
// from there: "srv 421 nick FOO :Unknown command" starts at FOO. A shorter reply is shown from its
// trailing text.
void numeric_default(ServerLine *line)
{
    char **w = line->words;
    int start = (w[0] && w[1] && w[2] && w[3]) ? 3 : line->trailing_word;
    numeric_show(line, start, 0, 0, COLOUR_NORMAL);
}

// The low bound is tested first: with limits 3 and 15, 1 gives 3, 20 gives 15 and 6 stays 6.
int numeric_clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Works on a copy, so that the token can be cut at '=' and its value edited while the line keeps
// its words for display. Tokens with a non-empty value go through the first chain and return; the
// rest go through the second. "EXCEPTS=" therefore counts as a bare EXCEPTS, and a bare "WATCH"
// has no effect. The commands sent from here can cost the connection, so the caller checks it
// after each token.
void numeric_isupport_token(const char *word, ServerConnection *conn, ServerLine *line)
{
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, word);
    char *value = strchr(name, '=');
    if (value)
        *value++ = 0;
    if (value && *value) {
        if (!strcasecmp(name, "WATCH")) {
            conn->watch_limit = atoi(value) < 0 ? 0 : atoi(value);
        } else if (!strcasecmp(name, "PREFIX")) {
            char *close = strchr(value, ')');
            // "(ov)@+" gives the modes "ov" and the symbols "@+", paired by position. A value
            // without both brackets leaves the earlier tables and prefix_seen as they were.
            if (value[0] == '(' && close) {
                *close = 0;
                buf_copy(conn->prefix_modes, value + 1);
                buf_copy(conn->prefix_symbols, close + 1);
                conn->prefix_seen = 1;
            }
        } else if (!strcasecmp(name, "CHANTYPES")) {
            text_remove_chars(value, "@$");
            buf_copy(conn->chantypes_text, value);
            conn->chantypes_seen = 1;
        } else if (!strcasecmp(name, "CHANMODES")) {
            // The whole value is stored before the comma below is overwritten, otherwise just the
            // first group would be kept.
            buf_copy(conn->chanmodes_text, value);
            conn->chanmodes_seen = 1;
            // Only the first group, the list modes, is searched for 'e' and 'I'. "eIb,k,l,imnpst"
            // sets both flags; an 'e' in a later group is another kind of mode and must not count.
            // A value without a comma sets neither.
            if (char *comma = strchr(value, ',')) {
                *comma = 0;
                if (strchr(value, 'e'))
                    conn->excepts = 1;
                if (strchr(value, 'I'))
                    conn->invex = 1;
            }
        } else if (!strcasecmp(name, "MODES")) {
            // atoi gives 0 for text that is no number, so such a value ends up as 3; 20 ends up as
            // 15.
            conn->max_modes = numeric_clamp(atoi(value), 3, 15);
            conn->modes_seen = 1;
        } else if (!strcasecmp(name, "NETWORK")) {
            // The cleaning edits value in place and returns 0 when nothing is left, so it has to
            // run before the copy.
            if (strcasecmp(value, "java") != 0 && irc_network_name_clean(value)) {
                buf_copy(conn->network, value);
                // Must be set before the call below, which takes conn->network as the settled name
                // only when this flag is on.
                conn->network_from_isupport = 1;
                irc_detect_network(nullptr, line);
            }
        } else if (!strcasecmp(name, "TOPICLEN")) {
            conn->topic_length = numeric_clamp(atoi(value), 0, 1024);
        } else if (!strcasecmp(name, "MAXTARGETS")) {
            // One number covers both private messages and notices. A TARGMAX token can set them
            // apart, and whichever token comes later wins.
            int n = atoi(value) < 0 ? 0 : atoi(value);
            conn->max_privmsg_targets = conn->max_notice_targets = n;
        } else if (!strcasecmp(name, "ELIST")) {
            // Upper case, so that later tests of the stored letters need not care how the server
            // wrote them.
            for (char *p = value; *p; p++)
                *p = (char)toupper((unsigned char)*p);
            buf_copy(conn->elist_text, value);
            conn->elist_seen = 1;
        } else if (!strcasecmp(name, "CASEMAPPING")) {
            buf_copy(conn->casemapping_text, value);
            // Any value other than the two RFC names, "ascii" for one, gives 1.
            conn->casemapping = !strcasecmp(value, "rfc1459") ? 2 : !strcasecmp(value, "strict-rfc1459") ? 3 : 1;
        } else if (!strcasecmp(name, "CHARSET")) {
            buf_copy(conn->charset_text, value);
        } else if (!strcasecmp(name, "TARGMAX")) {
            // strtok cuts up the local copy. For "PRIVMSG:4,NOTICE:,WHOIS:1" the message limit
            // becomes 4 and the WHOIS limit 1, while the notice limit keeps its value because no
            // number follows its colon.
            for (char *item = strtok(value, ","); item; item = strtok(nullptr, ",")) {
                int32_t *limit = !strncasecmp(item, "WHOIS:", 6)     ? &conn->max_whois_targets
                                 : !strncasecmp(item, "PRIVMSG:", 8) ? &conn->max_privmsg_targets
                                 : !strncasecmp(item, "NOTICE:", 7)  ? &conn->max_notice_targets
                                                                     : nullptr;
                // Only a matched name is sure to contain a colon, so the step past it is taken
                // just for those. For other items the result is never read, as limit is tested
                // first.
                const char *number = strchr(item, ':') + (limit ? 1 : 0);
                if (limit && *number)
                    *limit = atoi(number) < 0 ? 0 : atoi(number);
            }
        } else if (!strcasecmp(name, "EXCEPTS")) {
            // The mode letter given as the value is not kept; the token's presence is enough.
            conn->excepts = 1;
        } else if (!strcasecmp(name, "INVEX")) {
            conn->invex = 1;
        }
        // A token with a value ends here even when its name is unknown, so it never reaches the
        // bare tokens below.
        return;
    }
    if (!strcasecmp(name, "SPLIT")) {
        irc_send_line("CAPAB SPLIT\n", 0, conn);
    } else if (!strcasecmp(name, "SAFELIST")) {
        conn->safelist = 1;
    } else if (!strcasecmp(name, "IRCX")) {
        // The bit is set together with sending the command, so a repeated token, in this line or a
        // later 005, does not send it again.
        if (!(conn->server_type_bits & 32)) {
            conn->server_type_bits |= 32;
            irc_send_line("IRCX\n", 0, conn);
        }
    } else if (!strcasecmp(name, "WALLCHOPS")) {
        conn->wallchops = 1;
    } else if (!strcasecmp(name, "NAMESX")) {
        conn->namesx = 1;
    } else if (!strcasecmp(name, "UHNAMES")) {
        conn->uhnames = 1;
    } else if (!strcasecmp(name, "EXCEPTS")) {
        conn->excepts = 1;
    } else if (!strcasecmp(name, "INVEX")) {
        conn->invex = 1;
    }
}

// The first 001 marks the connection as registered, clears what belonged to the connecting stage,
// takes over the names the server uses and starts network detection. Bit 1 of registration records
// that this was done, so a repeated 001 just shows its text and resets nothing.
void numeric_welcome(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (conn->registration & 1) {
        numeric_show(line, line->trailing_word, 1, 0, COLOUR_NORMAL);
        return;
    }
    conn->registration |= 1;
    conn->retry_count = conn->connect_seconds = conn->retry_pending = 0;
    conn->ident_state = 0;
    conn->ident_peer_ip = 0xffffffffu;
    // Other connections may still be waiting for an ident request, so the listener is closed only
    // when none is found pending. This connection's own state was cleared above.
    if (option_get(OPT_IDENT_CLOSE_IDLE) && !conn_find_ident_pending(0))
        identd_close(nullptr);
    conn_update_timers(2);
    // A connection now stands, so the remaining addresses of the lookup are no longer needed.
    list_free(&conn->other_addresses);
    conn->nick_retry_active = conn->nick_retry_given_up = conn->alt_nick_tried = 0;
    conn->registered_nick_ok = 1;
    // The server's form of the nick replaces ours, since a server may shorten or change the one
    // that was asked for.
    if (w[2])
        buf_copy(conn_nick(conn), BUF_NAME, w[2]);
    // Has to come before the next line: the success is recorded under the name held so far, which
    // is then replaced by the name the server gives itself.
    servers_record_success(conn->server_name, 1);
    buf_copy(conn->server_name, w[0]);
    // Detection starts from nothing. A list file name left from an earlier session would otherwise
    // be kept, because irc_detect_network searches for one only when this field is empty.
    conn->network[0] = 0;
    conn->chanlist_file_name[0] = 0;
    conn->network_from_isupport = 0;
    if (w[2] && w[3]) {
        irc_detect_network(w[3], line);
        irc_learn_local_address(w[3], 0, 1, conn);
        if (!conn_is_valid(conn))
            return;
    }
    irc_update_status_title(conn);
    if (chanfolder_dialog_hwnd)
        irc_seam()->window_message(chanfolder_dialog_hwnd, MSG_CHANFOLDER_STATE, 1, (LPARAM)conn, 0);
    // 1 beeps and 2 plays the file set for the event; any other value is silent, as is 2 with no
    // file set.
    int sound = option_get(OPT_CONNECT_SOUND);
    if (sound == 1) {
        sound_event_beep(0);
    } else if (sound == 2) {
        char file[BUF_PATH] = "";
        sound_get_event_file(13, file);
        if (file[0])
            sound_play(file, 0, conn);
    }
    if (!conn_is_valid(conn))
        return;
    // Set before numeric_show because numeric_raw_event saves this value and puts it back after
    // the event, so a script's own printing does not change it for this line.
    print_opts.wrap_column = 0;
    numeric_show(line, line->trailing_word, 1, 0, COLOUR_NORMAL);
}

// Bit 2 of registration makes the server type, mode tables and network lookup run for the first
// 004 only; a repeat is just shown.
void numeric_server_version(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (conn->registration & 2) {
        numeric_show(line, 3, 0, 0, COLOUR_NORMAL);
        return;
    }
    conn->registration |= 2;
    irc_detect_server_type(line);
    if (!conn_is_valid(conn))
        return;
    char server[BUF_NAME];
    // A lower-case copy makes the search below ignore case and leaves word 0 as it came for
    // display.
    buf_copy(server, line->words[0]);
    for (char *p = server; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    if (strstr(server, "undernet."))
        conn->server_type_bits |= 4;
    else if (strstr(server, "dal."))
        conn->server_type_bits |= 1;
    // Comes after the type bits have been set, so that the tables are reset with the server's
    // final type; numeric_ircx keeps the same order.
    conn_reset_mode_tables(conn);
    // The 001 text gave no name. With no welcome text passed, the lookup now has just the
    // connection's server_group to go by.
    if (!conn->network[0])
        irc_detect_network(nullptr, line);
    irc_update_status_title(conn);
    // The event is fired here and not through numeric_show, so that the speech and tip call runs
    // between the script's decision and the printed words, and is skipped when the script halts
    // the line.
    if (!numeric_raw_event(line) || !conn_is_valid(conn))
        return;
    irc_speak_and_tip(line, 19, nullptr, conn->status_window, conn);
    irc_print_words(line, 3, conn->status_window, 1, 1, numeric_colour(COLOUR_NORMAL));
}

// Tokens run from word 3 up to the trailing text, which is a remark for people and is skipped. A
// reply without even a target word carries no tokens, so only the mode tables are reset and the
// text shown.
void numeric_isupport(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (!line->words[2]) {
        conn_reset_mode_tables(conn);
        numeric_show(line, line->trailing_word, 0, 0, COLOUR_NORMAL);
        return;
    }
    for (int i = 3; line->words[i]; i++) {
        if (i == line->trailing_word)
            continue;
        numeric_isupport_token(line->words[i], conn, line);
        // A token can send a command, and a failed send can end the connection. The remaining
        // tokens would then write to a record that is no longer valid.
        if (!conn_is_valid(conn))
            return;
    }
    // Done once after the whole line, because PREFIX, CHANMODES and the others can come in any
    // order within it.
    conn_reset_mode_tables(conn);
    irc_update_status_title(conn);
    print_opts.wrap_column = 0;
    numeric_show(line, 3, 0, 0, COLOUR_NORMAL);
}

// Word 3 is the new host and word 4 its port. Nothing is connected here: the new target is stored
// and redirect_pending set as the last step, so every early return leaves no redirect pending. A
// script that halts the event also stops the redirect.
void numeric_redirect(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    // last_word is an index, so below 4 there is no port word, and words[4] must not be read
    // further down.
    if (line->last_word < 4)
        return;
    if (!numeric_raw_event(line))
        return;
    irc_print_words(line, 3, conn->status_window, 1, 1, numeric_colour(COLOUR_NOTICE));
    if (!conn_is_valid(conn))
        return;
    // A link that asked for TLS never goes on in plain text.
    int tls = conn->ssl || conn->server_port[0] == '+' || line->words[4][0] == '+';
    // Without the TLS library the redirect is given up with a message, before the host, port or
    // password has been changed.
    if (tls && !ssl_library_loaded()) {
        char text[BUF_LINE];
        snprintf(text, sizeof text, res_string(5150, nullptr), line->words[3]);
        irc_seam()->print_line(conn->status_window, text, numeric_colour(COLOUR_INFO));
        return;
    }
    // The configured password is for the configured host only.
    if (!text_equal_nocase(line->words[3], conn->saved_host))
        conn->server_password[0] = 0;
    // The announced server is where the next attempt goes; the configured entry stays.
    buf_copy(conn->server_host, line->words[3]);
    // "+7000" is read as 7000 and written back as "+7000". A plain "7000" also becomes "+7000"
    // when the old link used TLS. Zero, text that is no number and values above 65535 become 6667.
    int port = atoi(line->words[4][0] == '+' ? line->words[4] + 1 : line->words[4]);
    if (port < 1 || port > 65535)
        port = 6667;
    // The old server_port was one of the inputs of tls, so it can be overwritten only after that
    // has been worked out.
    snprintf(conn->server_port, sizeof conn->server_port, tls ? "+%d" : "%d", port);
    // Addresses of the old host's lookup must not be tried for the new one.
    list_free(&conn->other_addresses);
    conn->redirect_pending = 1;
}

// Only a reply that names our own nick, in any case of letters, changes the stored modes: "+ix" is
// kept as "[+ix]" for the title. The line is shown either way.
void numeric_user_modes(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (w[2] && !strcasecmp(w[2], conn_nick(conn))) {
        if (w[3])
            snprintf(conn->user_modes_text, sizeof conn->user_modes_text, "[%s]", w[3]);
        irc_update_status_title(conn);
    }
    numeric_show(line, 2, 1, 1, COLOUR_NORMAL);
}

// Turns the server's heading into a shorter one: "- srv Message of the day - " becomes "Message of
// the day, srv". A heading of dashes and blanks alone, or of the server name alone, prints
// nothing.
void numeric_motd_start(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    // Phase 2 marks the message of the day that belongs to the login, which numeric_motd_text may
    // hide. It is set before the event, so a script that halts the heading does not alter how the
    // body is treated.
    if (conn->logon_phase)
        conn->logon_phase = 2;
    if (!numeric_raw_event(line))
        return;
    char text[BUF_LINE];
    script_words_from(line->words, 3, text);
    irc_convert_ansi(text);
    char *s = text;
    while (*s == '-')
        s++;
    while (*s == ' ')
        s++;
    if (!*s)
        return;
    char shown[BUF_LINE];
    // The first word is taken as the server name and moved behind the rest. A heading of a single
    // word is shown as it is.
    if (char *blank = strchr(s, ' ')) {
        char server[BUF_LINE];
        snprintf(server, sizeof server, "%.*s", (int)(blank - s), s);
        char *rest = blank;
        while (*rest == ' ')
            rest++;
        if (!*rest)
            return;
        size_t len = strlen(rest);
        // Only the last three characters are searched for " -", so a dash inside the heading
        // stays. In "day -" the search starts at index 2, finds the blank at 3 and cuts there,
        // leaving "day". The start at 0 for short texts keeps len - 3 from wrapping round.
        for (size_t i = len >= 3 ? len - 3 : 0; i + 1 < len; i++)
            if (rest[i] == ' ' && rest[i + 1] == '-') {
                rest[i] = 0;
                break;
            }
        snprintf(shown, sizeof shown, "%s, %s", rest, server);
    } else {
        buf_copy(shown, BUF_LINE, s);
    }
    // The heading is shown even when the option skips the message; just the body is held back, in
    // numeric_motd_text.
    if (option_get(OPT_SKIP_MOTD)) {
        win_add_separator(conn->status_window, numeric_colour(COLOUR_INFO));
        irc_seam()->add_line(conn->status_window, shown, numeric_colour(COLOUR_NORMAL));
    } else {
        irc_seam()->print_line(conn->status_window, shown, numeric_colour(COLOUR_NORMAL));
    }
}

void numeric_motd_text(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    if (!numeric_raw_event(line))
        return;
    // The option hides the body during login only. Once numeric_motd_end has set the phase to 0, a
    // message the user asks for is shown in full. The event has already been fired, so scripts
    // also get the hidden lines.
    if (conn->logon_phase == 2 && option_get(OPT_SKIP_MOTD))
        return;
    char text[BUF_LINE];
    script_words_from(line->words, line->trailing_word, text);
    irc_convert_ansi(text);
    if (text[0])
        irc_seam()->add_line(conn->status_window, text, numeric_colour(COLOUR_NORMAL));
}

// Also handles 422, the reply of a server without a message of the day, so the login is completed
// in both cases.
void numeric_motd_end(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    // The nick was accepted, so the retry state is cleared as in numeric_welcome and
    // numeric_nick_in_use no longer tries another nick by itself.
    conn->nick_retry_active = conn->nick_retry_given_up = conn->alt_nick_tried = 0;
    conn->registered_nick_ok = 1;
    // Runs before the event, so a script that halts the line cannot hold up the login. Clearing
    // the phase first makes the message go out once; a later message of the day finds 0 and posts
    // nothing.
    if (conn->logon_phase) {
        conn->logon_phase = 0;
        irc_seam()->post(MSG_CONN_LOGGED_ON, (WPARAM)conn->id, (LPARAM)(uintptr_t)conn);
    }
    if (!numeric_raw_event(line))
        return;
    char text[BUF_LINE];
    script_words_from(line->words, line->trailing_word, text);
    irc_convert_ansi(text);
    if (text[0])
        irc_seam()->print_line(conn->status_window, text, numeric_colour(COLOUR_NORMAL));
    irc_update_status_title(conn);
}


// ---- Errors, nick in use and the rest --------------------------------------------------------

// A channel window opened for a join that the server refused: closed, or kept by option.
void numeric_join_failed_window(const char *channel, ServerConnection *conn)
{
    if (!channel)
        return;
    Window *w = win_find_by_name(channel, conn);
    // Leaves alone windows of another kind, and channel windows with channelState 0 and no
    // partPending, which are not tied to a join.
    if (!w || w->kind != WIN_KIND_CHANNEL || (w->channelState == 0 && !w->partPending))
        return;
    w->channelState = 0;
    if (option_get(OPT_KEEP_CHANNEL_WINDOWS)) {
        // With channelState now 0, this flag is what lets another refusal for the kept window pass
        // the test above.
        w->partPending = 1;
        return;
    }
    if (w->closeState)
        return;
    // Set before the close is sent, so that a second refusal, even one handled during the close,
    // does not send another.
    w->closeState = 1;
    window_system_seam()->send_close(w->hwnd);
}

// Handles a refused nick. Before registration it switches once to the alternate nick, and if that
// is not possible or was refused too it beeps and offers the user a /nick command. After 001
// nick_retry_active is off, so a failed change is merely shown.
void numeric_nick_in_use(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    // 437 can name a channel as well as a nick, so word 3 is first treated as a refused join. For
    // a plain nick no channel window is found and nothing is closed.
    if (w[2] && w[3]) {
        irc_join_show_take(w[3], conn);
        numeric_join_failed_window(w[3], conn);
    }
    int go_on = 1;
    int changed_by_script = 0;
    // Finds out whether the nick was changed during the event. nick_retry_given_up is set to 1
    // beforehand: if it is 0 afterwards, a change was made and the automatic retry is skipped; if
    // it is still 1, it is put back to 0 and the retry below goes ahead.
    if (option_get(OPT_REMOTE_ON)) {
        if (conn->nick_retry_active)
            conn->nick_retry_given_up = 1;
        // A halt is not acted on yet. It suppresses the text and the offered command, but the
        // server still waits for a usable nick.
        go_on = numeric_raw_event(line);
        if (!conn_is_valid(conn))
            return;
        if (conn->nick_retry_active) {
            if (!conn->nick_retry_given_up)
                changed_by_script = 1;
            else
                conn->nick_retry_given_up = 0;
        }
    }
    if (!changed_by_script && conn->nick_retry_active && !conn->nick_retry_given_up && !conn->registered_nick_ok) {
        int retried = 0;
        if (!conn->alt_nick_tried) {
            // Set even when no alternate turns out to be usable, so the next refusal goes straight
            // to asking the user.
            conn->alt_nick_tried = 1;
            int slot = conn->nick_index;
            // An alternate equal to the refused nick is passed over, since sending it would bring
            // the same refusal again.
            if ((slot == 0 || (slot == 2 && option_get(OPT_NICK_SWITCH))) && conn->alt_nick[0] &&
                strcasecmp(conn->alt_nick, conn_nick(conn)) != 0) {
                // From slot 0 the index moves to the alternate; in slot 2 the alternate is copied
                // into the third nick. Either way this has to happen before conn_nick is read
                // again for the NICK line below.
                if (slot == 0)
                    conn->nick_index = 1;
                else
                    buf_copy(conn->third_nick, conn->alt_nick);
                char text[BUF_LINE];
                snprintf(text, sizeof text, "NICK %s\n", conn_nick(conn));
                irc_send_line(text, 0, conn);
                if (!conn_is_valid(conn))
                    return;
                irc_update_status_title(conn);
                retried = 1;
            }
        }
        if (!retried) {
            // Stops further automatic tries until this flag is cleared; from here on the choice is
            // the user's.
            conn->nick_retry_given_up = 1;
            irc_update_status_title(conn);
            sound_event_beep(0);
            if (go_on)
                if (Window *status = win_find_by_hwnd(conn->status_window))
                    irc_seam()->offer_command(status->editHwnd, "/nick ");
        }
    }
    if (!go_on)
        return;
    irc_print_words(line, 3, conn->status_window, 1, 1, numeric_colour(COLOUR_NORMAL));
}

// Word 3 is the refused channel. The join state and the window are dealt with before the event, so
// a script that halts the line suppresses only the messages.
void numeric_join_error(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (!w[2] || !w[3]) {
        numeric_default(line);
        return;
    }
    // 489 has two uses. A text that mentions both "voiced" and "operator" is about speaking in a
    // channel and not about joining it, so it is shown without touching the window.
    if (line->numeric == 489 && w[4]) {
        char text[BUF_LINE];
        script_words_from(line->words, 4, text);
        if (text_find_nocase(text, "voiced") && text_find_nocase(text, "operator")) {
            numeric_show(line, 3, 1, 1, COLOUR_NORMAL);
            return;
        }
    }
    char channel[BUF_NAME];
    buf_copy(channel, w[3]);
    irc_join_show_take(channel, conn);
    numeric_join_failed_window(channel, conn);
    if (!numeric_raw_event(line))
        return;
    // Pairs a numeric with the string resource that gives its reason. 553 has no row, so its
    // message goes out without a reason in brackets.
    static const int reasons[][2] = {{405, 3564}, {471, 3565}, {473, 3566}, {474, 3567},
                                     {475, 3568}, {477, 3569}, {489, 3575}, {556, 3571}};
    char reason[BUF_LINE] = "";
    for (const auto &r : reasons)
        if (r[0] == line->numeric) {
            char text[BUF_LINE];
            res_string(r[1], text);
            snprintf(reason, sizeof reason, " (%s)", text);
        }
    char format[BUF_LINE], text[BUF_LINE];
    res_string(3562, format);
    snprintf(text, sizeof text, format, channel);
    buf_append(text, BUF_LINE, reason);
    print_opts.add_timestamp = 1;
    irc_seam()->print_line(conn->status_window, text, numeric_colour(COLOUR_NORMAL));
    // Looked up again because numeric_join_failed_window may have closed it. A window kept by
    // option is still found and gets the message as well.
    Window *win = win_find_by_name(channel, conn);
    if (conn_is_valid(conn) && win && win->kind == WIN_KIND_CHANNEL) {
        res_string(3563, text);
        buf_append(text, BUF_LINE, reason);
        print_opts.add_timestamp = 1;
        irc_seam()->print_line(win->hwnd, text, numeric_colour(COLOUR_INFO));
    }
}

// This list decides what reaches numeric_stats. A numeric that has a branch there but is missing
// here goes to the other handlers instead.
int numeric_is_stats(int n)
{
    static const int listed[] = {200, 201, 202, 203, 204, 205, 206, 208, 211, 212, 213, 214, 215, 216, 218, 219,
                                 241, 242, 243, 244, 247, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259,
                                 261, 371, 374, 392, 394, 412, 431, 523};
    for (int v : listed)
        if (v == n)
            return 1;
    return 0;
}

// Statistics and information replies: which separators they get.
void numeric_stats(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    int n = line->numeric;
    int t = line->trailing_word;
    if ((n >= 200 && n <= 206) || n == 208 || n == 261) {
        numeric_show(line, 3, 0, 0, COLOUR_NORMAL);
    } else if (n == 219) {
        // End of a report: clearing the flag gives the first line of the next report its separator
        // again. Starting at word 4 leaves out the query letter in word 3.
        conn->stats_open = 0;
        numeric_show(line, 4, 0, 1, COLOUR_NORMAL);
    } else if (n >= 211 && n <= 249 && n != 219) {
        // The first line of a report gets a separator before it and the following ones do not:
        // stats_open goes from 0 to 1 here and returns to 0 at 219.
        int first = !conn->stats_open;
        conn->stats_open = 1;
        numeric_show(line, 3, first, 0, COLOUR_NORMAL);
    } else if (n == 250 || n == 523) {
        numeric_show(line, t, 1, 1, COLOUR_NORMAL);
    } else if (n == 251) {
        // 251 opens the block of user counts with a separator and 255 closes it; the lines between
        // get none.
        numeric_show(line, t, 1, 0, COLOUR_NORMAL);
    } else if (n >= 252 && n <= 254) {
        // The count stands in word 3, before the trailing text, and would be lost if the line were
        // shown from there.
        numeric_show(line, line->words[2] && line->words[3] ? 3 : t, 0, 0, COLOUR_NORMAL);
    } else if (n == 255 || n == 259 || n == 394) {
        numeric_show(line, t, 0, 1, COLOUR_NORMAL);
    } else if (n == 371) {
        // Works as stats_open does: the first 371 gets the separator, and 374 ends the run and
        // clears the flag.
        int first = !conn->info_open;
        conn->info_open = 1;
        numeric_show(line, t, first, 0, COLOUR_NORMAL);
    } else if (n == 374) {
        conn->info_open = 0;
        numeric_show(line, t, 0, 1, COLOUR_NORMAL);
    } else {
        numeric_show(line, t, 0, 0, COLOUR_NORMAL);
    }
}

void numeric_users(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (line->last_word < 3)
        return;
    if (!numeric_raw_event(line))
        return;
    int local = line->numeric == 265;
    char text[BUF_LINE];
    // With the numbers as words of their own, as in "srv 265 nick 10 50 :text", words 3 and 4 are
    // 10 and 50 and the text is word 5, giving "Current local  users: 10  Max: 50". Any other
    // layout shows the server's own text. The extra blank after "local" lines it up with "global".
    if (line->last_word > 4 && line->trailing_word == 5 && num_is_integer(w[3]) && num_is_integer(w[4]))
        snprintf(text, sizeof text, local ? "Current local  users: %s  Max: %s" : "Current global users: %s  Max: %s",
                 w[3], w[4]);
    else
        script_words_from(line->words, line->trailing_word, text);
    if (!text[0])
        return;
    uint32_t colour = numeric_colour(COLOUR_NORMAL);
    // The local line has a separator before it and the global line one after it, so the usual pair
    // forms one block.
    if (local)
        win_add_separator(conn->status_window, colour);
    irc_seam()->add_line(conn->status_window, text, colour);
    if (!local)
        win_add_separator(conn->status_window, colour);
}

// 650 carries the message lines and 651 ends them. services_state is 0 when idle, 1 during the
// first line and 2 for later ones.
void numeric_services(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    if (line->numeric == 651) {
        // The old state is kept because the reset comes before the event, where a halt cannot
        // prevent it. The closing text is shown only if no 650 came before it.
        int was = conn->services_state;
        conn->services_state = 0;
        if (!numeric_raw_event(line) || was)
            return;
        irc_print_words(line, line->trailing_word, conn->status_window, 0, 0, numeric_colour(COLOUR_NORMAL));
        return;
    }
    if (!w[2] || !w[3])
        return;
    // Goes 0, 1, 2 and then stays at 2, so the sound and separator below belong to the first line
    // only.
    conn->services_state = conn->services_state ? 2 : 1;
    if (!numeric_raw_event(line))
        return;
    uint32_t colour = numeric_colour(COLOUR_NORMAL);
    if (conn->services_state == 1) {
        int sound = option_get(OPT_NOTICE_SOUND);
        if (sound == 1) {
            sound_event_beep(0);
        } else if (sound == 2) {
            char file[BUF_PATH] = "";
            sound_get_event_file(1, file);
            if (file[0])
                sound_play(file, 1, conn);
            if (!conn_is_valid(conn))
                return;
        } else {
            // With neither the beep nor the file chosen, the beep is left to the print options of
            // the text that follows.
            print_opts.beep_mode = 1;
        }
        win_add_separator(conn->status_window, colour);
    }
    char text[BUF_LINE];
    snprintf(text, sizeof text, "%cServices Message (%s)", CODE_REVERSE, w[0]);
    irc_seam()->add_line(conn->status_window, text, colour);
    script_words_from(line->words, 3, text);
    print_opts.add_timestamp = 1;
    irc_seam()->add_line(conn->status_window, text, colour);
}

// The type bit and the mode tables are changed only while this connection has no channel window
// open; after that the reply is just shown.
void numeric_ircx(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    int has_channel = 0;
    for (Window *w = win_list; w; w = w->next)
        if (w->connection == conn && w->kind == WIN_KIND_CHANNEL)
            has_channel = 1;
    if (!has_channel) {
        conn->server_type_bits |= 32;
        conn_reset_mode_tables(conn);
    }
    numeric_show(line, line->last_word > 2 ? 3 : line->trailing_word, 0, 0, COLOUR_NORMAL);
}

// The channel window of a name on the connection, else null.
Window *numeric_channel_window(const char *name, ServerConnection *conn)
{
    Window *w = win_find_by_name(name, conn);
    return w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// Replies about a nick or channel that may have a window of their own.
void numeric_target_error(ServerLine *line)
{
    ServerConnection *conn = line->conn;
    char **w = line->words;
    int n = line->numeric;
    if (!w[2] || !w[3]) {
        numeric_default(line);
        return;
    }
    // Each case clears the state tied to the name before the event is fired, so a script that
    // halts the line suppresses the text and not the clean-up.
    switch (n) {
    case 401:
    case 406: {
        // 401 says the nick is not online now, so the notify list is updated. 406 answers a
        // question about past use and says nothing about presence.
        if (n == 401) {
            notify_set_presence(w[3], nullptr, 0, 0, 0, 0, conn);
            if (!conn_is_valid(conn))
                return;
        }
        play_stop_target(w[3], conn);
        if (!conn_is_valid(conn))
            return;
        Window *target = nullptr;
        HWND hwnd = nullptr;
        uint32_t colour = 0;
        // The route gives the window and colour for the reply. hwnd can stay null, in which case
        // the status window is used below.
        irc_route_find(w[3], 0, conn, &target, &hwnd, &colour);
        // Channel central no longer waits for a window whose name has no such nick.
        if (conn->chancentral_window &&
            (!win_is_live_record(conn->chancentral_window) || text_equal_nocase(conn->chancentral_window->name, w[3]))) {
            conn->chancentral_window = nullptr;
            conn->chancentral_wait = 0;
        }
        if (abook_whois_awaited(w[3], conn)) {
            char text[BUF_LINE];
            res_string(3570, text);
            // An open WHOIS page shows the answer itself; nothing else is shown then.
            if (abook_whois_cancel(text))
                return;
        }
        if (!numeric_raw_event(line))
            return;
        // Used when the route ended at the status window although a query with that nick is open.
        // The text goes there from word 4, as the window already carries the name.
        if (n == 401 && w[4] && hwnd == conn->status_window) {
            Window *query = win_find_by_name(w[3], conn);
            if (query && query->kind == WIN_KIND_QUERY && query->subtype == 1) {
                char text[BUF_LINE];
                script_words_from(line->words, 4, text);
                print_opts.add_timestamp = 1;
                irc_seam()->print_line(query->hwnd, text, colour);
                return;
            }
        }
        irc_print_words(line, 3, hwnd ? hwnd : conn->status_window, 0, 1, colour);
        return;
    }
    case 403: {
        play_stop_target(w[3], conn);
        if (!conn_is_valid(conn))
            return;
        irc_join_show_take(w[3], conn);
        // The channel does not exist, so a window opened for joining it is treated like that of a
        // refused join.
        numeric_join_failed_window(w[3], conn);
        // A nonzero result means channel central has taken the reply as its answer; nothing is
        // shown and no raw event is fired.
        if (!conn_is_valid(conn) || chancentral_list_end(numeric_channel_window(w[3], conn), w[3], conn))
            return;
        numeric_show(line, 3, 1, 1, COLOUR_NORMAL);
        return;
    }
    case 404:
    case 410: {
        play_stop_target(w[3], conn);
        if (!conn_is_valid(conn) || !numeric_raw_event(line))
            return;
        // Looked up after the event, since a script may have opened or closed the window.
        Window *win = win_find_by_name(w[3], conn);
        irc_print_words(line, 3, win ? win->hwnd : conn->status_window, 1, 1, numeric_colour(COLOUR_NORMAL));
        return;
    }
    case 442:
        irc_join_show_take(w[3], conn);
        if (chancentral_list_end(numeric_channel_window(w[3], conn), w[3], conn))
            return;
        numeric_show(line, 3, 1, 1, COLOUR_NORMAL);
        return;
    case 482:
    case 485: {
        Window *win = win_find_by_name(w[3], conn);
        if (win) {
            if (chancentral_list_end(win, w[3], conn) || !conn_is_valid(conn))
                return;
        }
        if (win && win_is_live_record(win)) {
            // The event can close the window, so the record is tested again before its handle is
            // used.
            if (!numeric_raw_event(line) || !win_is_live_record(win))
                return;
            char rest[BUF_LINE], text[BUF_LINE];
            script_words_from(line->words, 4, rest);
            // The server's sentence follows the nick on the same line and so is put in lower case:
            // "* nick: you're not channel operator".
            for (char *p = rest; *p; p++)
                *p = (char)tolower((unsigned char)*p);
            snprintf(text, sizeof text, "* %s: %s", w[2], rest);
            print_opts.add_timestamp = 1;
            irc_seam()->add_line(win->hwnd, text, numeric_colour(COLOUR_INFO));
            return;
        }
        // No live window carries the name, but channel central may still be waiting, so it is
        // asked by name alone before the reply goes to the status window.
        if (chancentral_list_end(nullptr, w[3], conn))
            return;
        numeric_show(line, 3, 0, 1, COLOUR_NORMAL);
        return;
    }
    }
}
}  // namespace

// Edits text in place and returns 0 when nothing is left. Quotes go first, then everything from
// the first blank on, so "'My Net'" becomes "My"; other characters turn into underscores, so
// "Foo/Bar" becomes "Foo_Bar". The result is used as a file name, so no slash may remain.
int irc_network_name_clean(char *text)
{
    if (!text)
        return 0;
    text_remove_chars(text, "'\"");
    if (char *blank = strchr(text, ' '))
        *blank = 0;
    for (char *p = text; *p; p++)
        if (!isalnum((unsigned char)*p) && *p != '-' && *p != '.')
            *p = '_';
    return text[0] != 0;
}

// Sets conn->network and the channel list file. A name from the NETWORK token comes first, then
// one from the welcome text, then the connection's server_group. It runs at 001 and can run again
// at 004 and 005, so in the latter two paths a file name already chosen is kept.
void irc_detect_network(const char *welcome, ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn))
        return;
    ServerConnection *conn = line->conn;
    int found_in_welcome = 0;
    if (conn->network_from_isupport) {
        // A group that came from the server entry is kept; an empty or merely detected one follows
        // the announced name.
        if (!conn->server_group[0] || !conn->group_from_entry)
            buf_copy(conn->server_group, conn->network);
        // Replaces the file name chosen at 001 without searching the folder, as the announced name
        // outranks a guess from the welcome text.
        snprintf(conn->chanlist_file_name, sizeof conn->chanlist_file_name, "%s.txt", conn->network);
    } else {
        buf_copy(conn->network, conn->server_group);
        if (welcome) {
            const char *s = welcome;
            while (*s == ' ')
                s++;
            // 15 is the length of the compared phrase, so s then stands on the name: "Welcome to
            // the FooNet IRC Network" gives "FooNet".
            if (!strncasecmp(s, "welcome to the ", 15)) {
                s += 15;
                while (*s == ' ')
                    s++;
                char word[BUF_NAME];
                buf_copy(word, BUF_NAME, s);
                if (char *blank = strchr(word, ' '))
                    *blank = 0;
                // These words begin general phrases such as "Internet Relay Network" and do not
                // name a network.
                if (strcasecmp(word, "internet") != 0 && strcasecmp(word, "irc") != 0) {
                    buf_copy(conn->network, word);
                    if (irc_network_name_clean(conn->network)) {
                        found_in_welcome = 1;
                    } else {
                        // Nothing usable was left of the word, so the group is used again, unless
                        // it is merely a number.
                        buf_copy(conn->network, conn->server_group);
                        if (num_is_integer(conn->network))
                            conn->network[0] = 0;
                    }
                }
            }
        }
        if (!conn->network[0]) {
            if (!conn->chanlist_file_name[0])
                buf_copy(conn->chanlist_file_name, "channels.txt");
        } else if (!conn->chanlist_file_name[0]) {
            char folder[BUF_PATH];
            buf_copy(folder, settings_dir_chans);
            path_add_trailing_slash(folder);
            TextLine *files = nullptr;
            if (settings_dir_chans[0])
                file_collect_recursive(folder, "*.txt", &files, nullptr, 0, 1);
            char wanted[BUF_NAME];
            snprintf(wanted, sizeof wanted, "%s.txt", conn->network);
            size_t nlen = strlen(conn->network);
            for (TextLine *f = files; f; f = f->next) {
                // Takes the exact file or one whose name begins with the network's: for "Foo" both
                // "foo.txt" and "FooNet.txt" fit, and the first in the list wins.
                if (!strcasecmp(f->text, wanted) || !strncasecmp(f->text, conn->network, nlen)) {
                    buf_copy(conn->chanlist_file_name, f->text);
                    break;
                }
            }
            list_free(&files);
            // No existing list fits, so a name is made for a new one. A name from the welcome text
            // also fills an empty server_group, but never replaces one.
            if (!conn->chanlist_file_name[0]) {
                if (conn->server_group[0] && !strcasecmp(conn->server_group, conn->network)) {
                    buf_copy(conn->chanlist_file_name, wanted);
                } else if (found_in_welcome) {
                    if (!conn->server_group[0])
                        buf_copy(conn->server_group, conn->network);
                    buf_copy(conn->chanlist_file_name, wanted);
                } else {
                    buf_copy(conn->chanlist_file_name, "channels.txt");
                }
            }
        }
    }
    // A network called like a device (CON, NUL, COM1) must not name the cache file.
    char base[BUF_PATH];
    // The test needs the name without its extension: "CON.txt" is cut to "CON", which is a device,
    // and the default name is used instead.
    buf_copy(base, conn->chanlist_file_name);
    if (char *dot = strrchr(base, '.'))
        *dot = 0;
    if (base[0] && file_is_device(base))
        buf_copy(conn->chanlist_file_name, "channels.txt");
    if (chanlist_dialog_hwnd)
        irc_seam()->window_message(chanlist_dialog_hwnd, MSG_CHANLIST_NETWORK, 0, (LPARAM)conn, 1);
}

// Only the server and the number are sure to be present past this test; handlers that need word 2
// or later check for it themselves.
void irc_on_numeric(ServerLine *line)
{
    if (!line || !conn_is_valid(line->conn) || !line->words[0] || !line->words[1])
        return;
    switch (line->numeric) {
    case 1: numeric_welcome(line); break;
    case 2:
    case 3:
    case 440: numeric_show(line, line->trailing_word, 0, 0, COLOUR_NORMAL); break;
    case 4: numeric_server_version(line); break;
    case 5: numeric_isupport(line); break;
    case 10: numeric_redirect(line); break;
    case 302: irc_on_userhost_reply(line); break;
    case 303:
    case 512:
    case 600:
    case 601:
    case 602:
    case 603:
    case 604:
    case 605:
    case 606:
    case 607:
    case 608:
    case 901: irc_on_notify_reply(line); break;
    case 221: numeric_user_modes(line); break;
    case 375: numeric_motd_start(line); break;
    case 372:
    case 377: numeric_motd_text(line); break;
    case 376:
    case 422: numeric_motd_end(line); break;
    case 432:
    case 433:
    case 437: numeric_nick_in_use(line); break;
    case 405:
    case 471:
    case 473:
    case 474:
    case 475:
    case 489:
    case 553:
    case 556: numeric_join_error(line); break;
    case 477:
        if ((line->words[2] && line->words[3] && text_find_nocase(line->words[3], "join")) ||
            (!line->words[3] && (line->conn->server_type_bits & 1)))
            numeric_join_error(line);
        else
            numeric_show(line, line->trailing_word, 1, 1, COLOUR_NORMAL);
        break;
    case 401:
    case 403:
    case 404:
    case 406:
    case 410:
    case 442:
    case 482:
    case 485: numeric_target_error(line); break;
    case 402: {
        ServerConnection *conn = line->conn;
        // The server asked for does not exist, so the end reply that would close an open WHOIS or
        // WHOWAS will not come, and the flags are cleared here.
        conn->whois_open = conn->whowas_open = 0;
        Window *target = nullptr;
        HWND hwnd = nullptr;
        uint32_t colour = 0;
        irc_route_find(line->words[3], 2, conn, &target, &hwnd, &colour);
        if (numeric_raw_event(line))
            irc_print_words(line, line->trailing_word, hwnd ? hwnd : conn->status_window, 1, 1, colour);
        break;
    }
    case 472:
        // Channel central is asked first, without a name or window; the line is shown only if it
        // does not take the reply.
        if (!chancentral_list_end(nullptr, nullptr, line->conn))
            numeric_show(line, 3, 0, 1, COLOUR_NORMAL);
        break;
    case 421:
    case 438:
    case 465:
    case 351:
    case 443: numeric_show(line, 3, 1, 1, COLOUR_NORMAL); break;
    case 381:
    case 464:
    case 391:
    case 554:
    case 555:
    case 999: numeric_show(line, line->trailing_word, 1, 1, COLOUR_NORMAL); break;
    case 436: numeric_show(line, 3, 1, 1, COLOUR_CTCP); break;
    case 343:
        numeric_show(line, line->words[2] && line->words[3] ? 3 : line->trailing_word, 1, 1, COLOUR_NORMAL);
        break;
    case 265:
    case 266: numeric_users(line); break;
    case 650:
    case 651: numeric_services(line); break;
    case 800: numeric_ircx(line); break;
    default:
        // The order matters: the fixed list is tried first, then the user replies, then the
        // channel replies. A handler that returns nonzero ends the search, and a numeric nobody
        // takes is shown by numeric_default.
        if (numeric_is_stats(line->numeric))
            numeric_stats(line);
        else if (!irc_on_user_numeric(line) && !irc_on_channel_numeric(line))
            numeric_default(line);
        break;
    }
}
