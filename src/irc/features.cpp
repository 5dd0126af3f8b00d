// What a server announced about its status prefixes, channel types and channel modes,
// with the defaults used until it does. Every test for a channel name, a status symbol or
// a mode group goes through these tables.
#include <cstring>

#include "core/text.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "display/services.h"
#include "irc/engine.h"
#include "win/window.h"

namespace {

// Drops every '$' from the prefix symbols along with the mode letter at the same index, so the two
// strings stay paired. With symbols "$@+" and modes "xov" the result is "@+" and "ov".
void remove_dollar_prefixes(ServerConnection *conn)
{
    char *symbols = conn->prefix_symbols;
    char *modes = conn->prefix_modes;
    size_t mode_length = strlen(modes);
    size_t i = 0;
    while (symbols[i]) {
        if (symbols[i] != '$') {
            i++;
            continue;
        }
        // The length counted from the '$' itself covers the rest of the string plus its
        // terminator. The index stays put, so the symbol that slides into this place is tested
        // too.
        memmove(symbols + i, symbols + i + 1, strlen(symbols + i));
        // The mode string may be shorter than the symbols; past its end there is no letter to take
        // out.
        if (i < mode_length) {
            memmove(modes + i, modes + i + 1, mode_length - i);
            mode_length--;
        }
    }
}

// The size includes the terminator; a character that no longer fits is dropped without notice.
void append_char(char *text, int size, char c)
{
    size_t n = strlen(text);
    if ((int)n + 1 < size) {
        text[n] = c;
        text[n + 1] = 0;
    }
}

// Nick-list value of a nick in a channel window: 0 absent, else 1 plus its rank bits.
int nick_value(const char *nick, Window *channel)
{
    if (!nick || !channel)
        return 0;
    return nicklist_update(nick, channel, 2, 0);
}

int position_of(const char *symbols, char c)
{
    const char *p = strchr(symbols, c);
    // strchr also finds the terminator when asked for 0, so a zero character has to be turned into
    // -1 here.
    return p && c ? (int)(p - symbols) : -1;
}

}  // namespace

// Fills each table with defaults chosen by the server type bits unless the server announced a
// non-empty one, then recomputes the rank bits. It must run again after the type bits or an
// announced table change, since the lookups below read only the stored results.
void conn_reset_mode_tables(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    const int bits = conn->server_type_bits;
    const int ircx = bits & 32;
    // Symbols and modes are matched by index, so if either is empty both are discarded and rebuilt
    // together.
    if (!conn->prefix_seen || !conn->prefix_symbols[0] || !conn->prefix_modes[0]) {
        conn->prefix_symbols[0] = conn->prefix_modes[0] = 0;
        char *s = conn->prefix_symbols, *m = conn->prefix_modes;
        // The defaults run from highest to lowest rank: ".@+" with "qov" for IRCX, otherwise "@%+"
        // with "ohv".
        if (ircx) {
            append_char(s, IRC_PREFIX_MAX, '.');
            append_char(m, IRC_PREFIX_MAX, 'q');
        }
        append_char(s, IRC_PREFIX_MAX, '@');
        append_char(m, IRC_PREFIX_MAX, 'o');
        if (!ircx) {
            append_char(s, IRC_PREFIX_MAX, '%');
            append_char(m, IRC_PREFIX_MAX, 'h');
        }
        append_char(s, IRC_PREFIX_MAX, '+');
        append_char(m, IRC_PREFIX_MAX, 'v');
        if (bits & 256) {
            append_char(s, IRC_PREFIX_MAX, '-');
            append_char(m, IRC_PREFIX_MAX, 'u');
        }
    }
    remove_dollar_prefixes(conn);

    memset(conn->prefix_bits, 0, sizeof conn->prefix_bits);
    // The first symbol gets the largest bit and the last gets 2: "@%+" gives 8, 4, 2. Bit 1 stays
    // free because a nick-list value uses it to say the nick is present.
    int n = (int)strlen(conn->prefix_symbols);
    // Bits above 2^30 do not fit: such positions (a PREFIX of 31 or more symbols) rank as none.
    for (int i = 0; i < n; i++)
        conn->prefix_bits[i] = n - i <= 30 ? 1 << (n - i) : 0;

    if (!conn->chantypes_seen || !conn->chantypes_text[0]) {
        char *t = conn->chantypes_text;
        t[0] = 0;
        append_char(t, BUF_NAME, '#');
        append_char(t, BUF_NAME, '&');
        if (bits & 4)
            append_char(t, BUF_NAME, '+');
        if (ircx)
            append_char(t, BUF_NAME, '%');
        if (bits & 64) {
            append_char(t, BUF_NAME, '+');
            append_char(t, BUF_NAME, '!');
        }
    }
    // Applies to an announced list as well, so a name that starts with the status symbol '@' is
    // not taken for a channel.
    text_remove_chars(conn->chantypes_text, "@$");

    // Commas separate the mode groups. With neither type bit set the default is "bIe,k,l": group 0
    // is "bIe", group 1 "k", group 2 "l".
    if (!conn->chanmodes_seen || !conn->chanmodes_text[0]) {
        char *c = conn->chanmodes_text;
        buf_copy(c, BUF_NAME, "bI");
        if (bits & 128)
            buf_append(c, BUF_NAME, "d");
        if (!(bits & 256))
            buf_append(c, BUF_NAME, "e");
        buf_append(c, BUF_NAME, ",k,l");
    }
}

int irc_is_channel_name(const char *name, ServerConnection *conn)
{
    // The empty name must be refused first, as strchr would match its terminator.
    if (!name || !name[0] || !conn_is_valid(conn))
        return 0;
    // The cast keeps a byte above 127 from coming back as a negative number.
    return strchr(conn->chantypes_text, name[0]) ? (unsigned char)name[0] : 0;
}

int conn_server_is_ircx(ServerConnection *conn)
{
    return conn && (conn->server_type_bits & 32) != 0;
}

int irc_is_nick_prefix(const char *text, ServerConnection *conn)
{
    if (!text || !text[0] || !conn_is_valid(conn))
        return 0;
    return strchr(conn->prefix_symbols, text[0]) ? (unsigned char)text[0] : 0;
}

// Counts commas to reach the group, numbered from 0, and gives up at the comma that ends it. In
// "bIe,k,l", 'k' is found in group 1 but yields 0 for group 0.
int irc_chanmode_in_group(int letter, int group, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !letter)
        return 0;
    int current = 0;
    for (const char *p = conn->chanmodes_text; *p; p++) {
        if (*p == ',') {
            if (current == group)
                return 0;
            current++;
            continue;
        }
        if (current == group && *p == letter)
            return letter;
    }
    return 0;
}

int irc_prefix_bit_of_mode(int letter, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || !letter)
        return 0;
    int i = position_of(conn->prefix_modes, (char)letter);
    // A mode letter beyond the last symbol yields 0, since the unused places of the bit table were
    // cleared.
    return i >= 0 && i < IRC_PREFIX_MAX ? conn->prefix_bits[i] : 0;
}

int irc_prefix_bits_of_modes(const char *letters, ServerConnection *conn)
{
    if (!letters || !conn_is_valid(conn))
        return 0;
    int bits = 0;
    for (const char *p = letters; *p; p++)
        bits |= irc_prefix_bit_of_mode(*p, conn);
    return bits;
}

// Looks at the first character only; a lower index means a higher rank, and -1 means no such
// symbol.
int irc_prefix_index(const char *symbol, ServerConnection *conn)
{
    if (!symbol || !conn_is_valid(conn) || !conn->prefix_symbols[0])
        return -1;
    return position_of(conn->prefix_symbols, symbol[0]);
}

int irc_prefix_bit_of_symbol(const char *symbol, ServerConnection *conn)
{
    int i = irc_prefix_index(symbol, conn);
    return i >= 0 ? conn->prefix_bits[i] : 0;
}

int irc_prefix_bits_of_symbols(const char *symbols, ServerConnection *conn)
{
    if (!symbols || !conn_is_valid(conn))
        return 0;
    int bits = 0;
    for (const char *p = symbols; *p; p++) {
        char one[2] = {*p, 0};
        bits |= irc_prefix_bit_of_symbol(one, conn);
    }
    return bits;
}

int irc_prefix_top_symbol(int bits, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    // Symbols are stored highest rank first, so the first match is the top one. A raw nick-list
    // value may be passed, because its presence bit 1 matches no rank.
    for (int i = 0; conn->prefix_symbols[i]; i++)
        if (conn->prefix_bits[i] & bits)
            return (unsigned char)conn->prefix_symbols[i];
    return 0;
}

// Appends to what the buffer already holds, so it must be a terminated string with room for
// BUF_NAME bytes.
char *irc_prefix_symbols_of_bits(char *out, int bits, ServerConnection *conn)
{
    if (!out || !conn_is_valid(conn))
        return out;
    for (int i = 0; conn->prefix_symbols[i]; i++)
        if (conn->prefix_bits[i] & bits)
            append_char(out, BUF_NAME, conn->prefix_symbols[i]);
    return out;
}

int irc_nick_has_any_prefix(const char *nick, Window *channel, const char *symbols)
{
    if (!nick || !channel || !symbols || !conn_is_valid(channel->connection))
        return 0;
    int value = nick_value(nick, channel);
    if (!value)
        return 0;
    return (irc_prefix_bits_of_symbols(symbols, channel->connection) & value) ? 1 : 0;
}

// Level 1 asks for a rank above '+', level 2 for '+' or higher, and other levels for '@' or
// higher. With "@%+", a nick holding only '%' has value 5 (4 plus presence): it passes level 1 and
// fails level 0.
int irc_nick_has_level(const char *nick, Window *channel, int level)
{
    if (!nick || !channel || !conn_is_valid(channel->connection))
        return 0;
    ServerConnection *conn = channel->connection;
    int value = nick_value(nick, channel);
    if (!value)
        return 0;
    int start = -1;
    if (level == 1 || level == 2) {
        int plus = position_of(conn->prefix_symbols, '+');
        if (plus == 0)
            return 0;
        if (plus > 0)
            start = level == 1 ? plus - 1 : plus;
    }
    // Also reached for levels 1 and 2 when the server has no '+' symbol; they then require '@' or
    // higher.
    if (start < 0) {
        start = position_of(conn->prefix_symbols, '@');
        if (start < 0)
            return 0;
    }
    // Going down to index 0 goes up through the ranks, so a higher status satisfies a lower level.
    for (int i = start; i >= 0; i--)
        if (conn->prefix_bits[i] & value)
            return 1;
    return 0;
}
