// The Notify page's row texts: built from dialog 661's fields or from a connection's notify
// entry, and split again (from the back, since a note may hold anything but a later marker)
// when the lists are rebuilt or a row is edited.
#include "dialogs/abook_notify.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "display/cnick.h"
#include "irc/engine.h"
#include "irc/services.h"

namespace {

// Converts notify entries to one-line texts and back, and rebuilds the connections' lists from
// such texts. The two builders share abook_notify_put_tail, so the markers come in one fixed
// order, and abook_notify_split cuts them off in the reverse order; the two sides must change
// together. Sound paths are made relative on the way into a row and absolute on the way out, while
// "beep" in any case is written in lower case.
void abook_notify_put_sound(std::string &out, const char *marker, const char *sound)
{
    if (!sound || !*sound)
        return;
    out += marker;
    if (text_equal_nocase(sound, "beep")) {
        out += "beep";
        return;
    }
    char path[BUF_PATH];
    buf_copy(path, sound);
    out += path_make_relative(path);
}

// Empty sounds, a zero flag and an empty network list add no marker at all; the split reads a
// missing marker as empty or 0.
void abook_notify_put_tail(std::string &out, const char *online, const char *offline, int default_sounds,
                           const char *networks)
{
    abook_notify_put_sound(out, "WAVE:", online);
    abook_notify_put_sound(out, "WAVE2:", offline);
    if (default_sounds)
        out += "DEFSNDS:1";
    if (networks && *networks) {
        out += "NETWORK:";
        out += networks;
    }
}

// Cuts the text at the last occurrence of the marker: the part behind it into out (a
// buffer of size bytes), and the text ends where the marker began. 1 when it was there.
int abook_notify_cut(std::string &text, const char *marker, char *out, int size)
{
    size_t at = text.rfind(marker);
    if (at == std::string::npos) {
        out[0] = 0;
        return 0;
    }
    // Copy first, then shorten: the source points into the very text that resize cuts.
    buf_copy(out, size, text.c_str() + at + std::strlen(marker));
    text.resize(at);
    return 1;
}

void abook_notify_sound_value(char *sound)
{
    char *p = sound;
    while (*p == ' ')
        p++;
    // The two ranges overlap, hence memmove; the extra byte carries the terminator. An empty value
    // stays empty and is not turned into a path.
    std::memmove(sound, p, std::strlen(p) + 1);
    if (sound[0] && !text_equal_nocase(sound, "beep"))
        path_make_absolute(sound);
}

}  // namespace

void abook_notify_networks(const char *typed, char *out, int size)
{
    int n = 0;
    const char *p = typed ? typed : "";
    while (*p == ' ' || *p == ',')
        p++;
    // For " ,a, b  c," the leading blank and comma are skipped, the blanks become commas and
    // repeats are dropped, giving "a,b,c,". Stopping at size - 1 keeps room for the terminator.
    for (; *p && n < size - 1; p++) {
        const char c = *p == ' ' ? ',' : *p;
        if (c == ',' && n && out[n - 1] == ',')
            continue;
        out[n++] = c;
    }
    out[n] = 0;
}

int abook_notify_row_text(const AbookNotifyRow *row, char *out, int size)
{
    char nick[BUF_NAME];
    const char *p = row->nick;
    while (*p == ' ')
        p++;
    int n = 0;
    // The nick ends at the first blank or when the buffer is full, with one byte left for the
    // terminator.
    while (p[n] && p[n] != ' ' && n < (int)sizeof nick - 1)
        n++;
    std::memcpy(nick, p, (size_t)n);
    nick[n] = 0;
    out[0] = 0;
    if (!nick[0])
        return 0;
    char networks[BUF_NAME];
    abook_notify_networks(row->networks, networks, sizeof networks);
    std::string text = row->whois ? "+" : "";
    text += nick;
    text += "NOTE:";
    text += row->note;
    abook_notify_put_tail(text, row->online, row->offline, row->default_sounds, networks);
    buf_copy(out, size, text.c_str());
    return 1;
}

void abook_notify_entry_text(const NotifyEntry *entry, char *out, int size)
{
    std::string text = entry->whois ? "+" : "";
    text += entry->text;
    if (entry->note[0]) {
        text += "NOTE:";
        text += entry->note;
    }
    abook_notify_put_tail(text, entry->online_sound, entry->offline_sound, entry->default_sounds, entry->networks);
    buf_copy(out, size, text.c_str());
}

// "+joeNOTE:friendWAVE:beepNETWORK:A,B" gives up "A,B" first, finds no DEFSNDS: or WAVE2:, then
// yields "beep" and "friend". What remains is "+joe", read as whois 1 and nick "joe". A null text
// gives an all-empty row.
void abook_notify_split(const char *text, AbookNotifyRow *row)
{
    std::memset(row, 0, sizeof *row);
    std::string rest = text ? text : "";
    abook_notify_cut(rest, "NETWORK:", row->networks, sizeof row->networks);
    char flag[BUF_NAME];
    if (abook_notify_cut(rest, "DEFSNDS:", flag, sizeof flag))
        row->default_sounds = flag[0] == '1';
    // WAVE2: stands behind WAVE:, so it has to be cut first or it would end up inside the online
    // sound.
    abook_notify_cut(rest, "WAVE2:", row->offline, sizeof row->offline);
    abook_notify_cut(rest, "WAVE:", row->online, sizeof row->online);
    abook_notify_sound_value(row->offline);
    abook_notify_sound_value(row->online);
    row->has_note = abook_notify_cut(rest, "NOTE:", row->note, sizeof row->note);
    const char *nick = rest.c_str();
    if (*nick == '+') {
        row->whois = 1;
        nick++;
    }
    buf_copy(row->nick, nick);
}

void abook_notify_apply_rows(const char *const *rows, int count, int modified, int enable_changed)
{
    if (modified) {
        for (ServerConnection *conn = conn_list; conn; conn = conn->next) {
            // Each connection's old list is dropped whole before the rows are added, so entries
            // without a row disappear.
            notify_free_all(conn);
            for (int i = 0; i < count; i++) {
                if (!rows[i] || !rows[i][0])
                    continue;
                AbookNotifyRow row;
                abook_notify_split(rows[i], &row);
                // One byte more than a nick buffer, to make room for the "+".
                char text[BUF_NAME + 1];
                std::snprintf(text, sizeof text, "%s%s", row.whois ? "+" : "", row.nick);
                notify_add_entry(text, row.note, row.online, row.offline, row.default_sounds, row.networks, conn);
            }
            notify_reset(3, conn);
        }
        notify_refresh_window();
        nicklist_mark_all();
        // Only the head of the list is passed; the loop has given each connection the same rows.
        if (conn_list)
            notify_save(conn_list);
    } else if (enable_changed) {
        for (ServerConnection *conn = conn_list; conn; conn = conn->next)
            notify_reset(3, conn);
        notify_refresh_window();
        nicklist_mark_all();
    }
    notify_refresh_window();
    notify_save_sounds();
}
