// Incoming DCC file transfers: the pending pass that asks about offers or takes them, the
// choice of the target file (never a loaded script, the settings file or remote.ini, whether a
// dialog or the automatic choice picked it), resume requests, connecting or listening, the
// data written and acknowledged, and the end with its events, sounds and rule program.
// A block is written only up to a known size: a sender that pushes more leaves the file at
// exactly its size. Two gets never write one file: a name another get receives is taken, and
// a new target is created only if it does not exist. An overwrite is received beside the old
// file, which it replaces only when whole. A burst of offers is taken one a turn, and the
// answers to passive ones go out a few at once, then one a second. Events, dialogs, commands and sends can free the get, so each step looks
// it up again after them and stops quietly when it is gone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/barpopups.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccchat.h"
#include "net/dccget.h"
#include "net/dccrules.h"
#include "net/dccxfer.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"
#include "net/proxy.h"
#include "net/services.h"
#include "app/services.h"
#include "win/window.h"

double dcc_get_resume_proposal = 0;

namespace {

int dccget_notice(HWND owner, int message, int title, const char *name);

}  // namespace

int (*dcc_get_notice_fn)(HWND owner, int message, int title, const char *name) = dccget_notice;

namespace {

// The target path being decided, shown to the existing-file dialog.
char dccget_target[BUF_PATH];

constexpr uintptr_t DCC_GET_NO_SOCKET = (uintptr_t)-1;
constexpr intptr_t DCC_GET_NO_FILE = 0;
constexpr int DCC_GET_FLUSH_BYTES = 512000;
// What one notice reads at most before writing and acknowledging it.
constexpr int DCC_GET_READ_BLOCK = 1 << 20;
constexpr OptionKey DCC_GET_END_BEEP = {0, 24};

int dccget_pending_depth = 0;
// Answers to passive offers are paced: a few at once, then one a second (a burst of passive
// offers would otherwise make us flood the server with answers).
constexpr int DCC_GET_REPLY_BURST = 4;
int dccget_reply_turns = DCC_GET_REPLY_BURST;

int dccget_notice(HWND owner, int message, int title, const char *name)
{
    char text[BUF_LINE], caption[BUF_LINE], answer[BUF_LINE] = "";
    res_format(text, message, name);
    res_string(title, caption);
    return dlg_ask(owner, caption, text, answer, 1, 0, 1, 0, 0, 0) > 0;
}

void dccget_close_file(DccGet *g)
{
    if (g->file_handle != DCC_GET_NO_FILE) {
        dcc_file_seam().close(g->file_handle);
        g->file_handle = DCC_GET_NO_FILE;
    }
}

void dccget_path(const DccGet *g, char *out)
{
    snprintf(out, BUF_PATH, "%s%s", g->folder, g->file);
}

// The partial file beside a target: an overwrite is received into it, and it replaces the
// target only once it is whole, so a cut transfer never costs the old file. It stays after a
// cut for a resume of the overwrite.
int dccget_partial_of(const char *target, char *out)
{
    return snprintf(out, BUF_PATH, "%s.part", target) < BUF_PATH;
}

}  // namespace

int dcc_get_resume_file(const char *target, char *out)
{
    if (fsys_kind(target) == 1 && dccget_partial_of(target, out) && fsys_kind(out) == 1)
        return 1;
    buf_copy(out, BUF_PATH, target);
    return 0;
}

namespace {

// The file the data is written to: the target, or its partial while replacing it.
void dccget_write_path(const DccGet *g, char *out)
{
    char target[BUF_PATH];
    dccget_path(g, target);
    if (!g->replacing || !dccget_partial_of(target, out))
        buf_copy(out, BUF_PATH, target);
}

int dccget_running(const DccGet *g)
{
    return g->state == 2 || g->state == 3 || g->state == 4;
}

// 1 when another running get writes the target or its partial: the name is taken, whether
// or not its file is on disk yet.
int dccget_path_held(const DccGet *g, const char *target)
{
    char mine[2][BUF_PATH], theirs[BUF_PATH];
    if (!path_full(target, mine[0]))
        buf_copy(mine[0], target);
    int with_partial = dccget_partial_of(mine[0], mine[1]);
    for (const DccGet *o = dcc_gets; o; o = o->next) {
        if (o == g || !dccget_running(o))
            continue;
        for (int which = 0; which < 2; which++) {
            char path[BUF_PATH];
            if (which == 0)
                dccget_path(o, path);
            else
                dccget_write_path(o, path);
            if (!path_full(path, theirs))
                buf_copy(theirs, path);
            if (text_equal_nocase(mine[0], theirs) || (with_partial && text_equal_nocase(mine[1], theirs)))
                return 1;
        }
    }
    return 0;
}

// A free name for a get whose target another get holds: "name(n).ext", neither on disk nor
// held. 1 with the get's file changed, 0 when none of the first hundred is free.
int dccget_take_free_name(DccGet *g)
{
    const char *dot = strrchr(g->file, '.');
    if (dot == g->file)
        dot = nullptr;
    size_t stem = dot ? (size_t)(dot - g->file) : strlen(g->file);
    for (int n = 1; n < 100; n++) {
        char name[BUF_PATH], path[BUF_PATH], partial[BUF_PATH];
        if (snprintf(name, sizeof name, "%.*s(%d)%s", (int)stem, g->file, n, dot ? dot : "") >= (int)sizeof name)
            return 0;
        if (snprintf(path, sizeof path, "%s%s", g->folder, name) >= (int)sizeof path)
            return 0;
        if (fsys_kind(path) != 0 || dccget_path_held(g, path) || !dccget_partial_of(path, partial) ||
            fsys_kind(partial) != 0)
            continue;
        buf_copy(g->file, name);
        return 1;
    }
    return 0;
}

Window *dccget_window(DccGet *g)
{
    return g->hwnd ? win_find_by_hwnd(g->hwnd) : nullptr;
}

HWND dccget_owner(DccGet *g)
{
    return conn_is_valid(g->conn) ? g->conn->status_window : nullptr;
}

// A line in the transfer window's log; mode 2 empties the log first.
void dccget_log(DccGet *g, int mode, const char *text)
{
    if (g->hwnd)
        dcc_get_window_refresh(g, mode, 1, 1, 1, text);
}

void dccget_log_id(DccGet *g, int mode, int id)
{
    char text[BUF_LINE];
    res_string(id, text);
    dccget_log(g, mode, text);
}

// A line in the connection's status window, stamped like the offer messages.
void dccget_status(DccGet *g, const char *text)
{
    HWND w = dccget_owner(g);
    if (!w)
        return;
    irc_print_opts_default();
    print_opts.add_timestamp = 1;
    irc_seam()->add_line(w, text, colour_ref(COLOUR_CTCP));
}

void dccget_notify(DccGet *g, int kind)
{
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = g;
    extra.window = dccget_window(g);
    speech_speak_event(nullptr, kind, g->conn, g);
    if (dcc_get_is_valid(g))
        tip_show_event(nullptr, kind, g->conn, &extra, g->hwnd);
}

void dccget_watch(DccGet *g, UINT message, long events)
{
    net_seam().select((intptr_t)g->socket, message, events);
}

int dccget_through_proxy()
{
    return proxy_settings.dccs && proxy_firewall_method() != 0;
}

// The text a get's sender is trusted and ignored by.
void dccget_identity(DccGet *g, char *out)
{
    if (g->server_role == 1)
        snprintf(out, BUF_LINE, "%s!id@%s", g->nick, g->peer_address);
    else
        snprintf(out, BUF_LINE, "%s!%s", g->nick, g->address);
}

void dccget_unlink_free(DccGet *g)
{
    dcc_get_close(g, 0);
}

void dccget_refuse_on_server(DccGet *g)
{
    if (g->server_role == 1 && g->socket != DCC_GET_NO_SOCKET)
        net_seam().send((intptr_t)g->socket, "151 rejected\n", 13);
}

void dccget_folder_slash(char *folder)
{
    size_t n = strlen(folder);
    if (n && folder[n - 1] != '\\' && n + 1 < BUF_PATH) {
        folder[n] = '\\';
        folder[n + 1] = 0;
    }
}

// The accepted peer is logged; a nick whose known host is another dotted address gets a
// warning, and the transfer goes on (address translation and cloaks differ).
void dccget_show_peer(DccGet *g, int accepted)
{
    char text[BUF_LINE];
    if (accepted) {
        res_format(text, 1335, g->peer_address);
        dccget_log(g, 1, text);
        if (!dcc_get_is_valid(g))
            return;
    }
    char known[BUF_NAME] = "";
    const char *at = strrchr(g->address, '@');
    if (at)
        buf_copy(known, at + 1);
    else if (conn_is_valid(g->conn)) {
        char entry[BUF_NAME];
        if (ial_get_address(g->nick, entry, g->conn) && (at = strrchr(entry, '@')))
            buf_copy(known, at + 1);
    }
    uint32_t ip;
    if (known[0] && net_parse_ip(known, &ip) && strcmp(known, g->peer_address) != 0) {
        res_format(text, 1336, g->nick, known);
        dccget_log(g, 1, text);
        if (dcc_get_is_valid(g))
            dccget_status(g, text);
    }
}

}  // namespace

// ---- Pure rules ------------------------------------------------------------------------------

int dccget_can_resume(int existing_known, double existing, double offered)
{
    if (!existing_known)
        return 0;
    return !(offered >= 0 && offered <= existing);
}

int dccget_is_remote_ini(const char *file)
{
    return file && text_equal_nocase(file, "remote.ini");
}

int dccget_path_in_use(const char *path)
{
    char full[BUF_PATH], other[BUF_PATH];
    if (!path_full(path, full))
        buf_copy(full, path);
    if (settings_main_file[0]) {
        if (!path_full(settings_main_file, other))
            buf_copy(other, settings_main_file);
        if (text_equal_nocase(full, other))
            return 1;
    }
    ScriptFile *heads[] = {alias_files, popup_files, remote_files};
    for (ScriptFile *head : heads)
        for (ScriptFile *f = head; f; f = f->next) {
            if (!path_full(f->path, other))
                buf_copy(other, f->path);
            if (text_equal_nocase(full, other))
                return 1;
        }
    return 0;
}

// ---- Lookups ---------------------------------------------------------------------------------

DccGet *dcc_get_find_by_socket(uintptr_t sock)
{
    if (sock == DCC_GET_NO_SOCKET)
        return nullptr;
    for (DccGet *r = dcc_gets; r; r = r->next)
        if (r->socket == sock)
            return r;
    return nullptr;
}

DccGet *dcc_get_find_by_window(HWND window)
{
    for (DccGet *r = dcc_gets; r && window; r = r->next)
        if (r->hwnd == window)
            return r;
    return nullptr;
}

double dcc_get_size(DccGet *g)
{
    return g->size < 0 ? 0 : g->size;
}

double dcc_get_session_bytes(DccGet *g)
{
    return dcc_xfer_session_bytes(g->received, g->resume_position, g->size);
}

const char *dcc_get_percent_text(DccGet *g)
{
    static char text[64];
    if (g->done)
        return "100%";
    if (g->size >= 0) {
        snprintf(text, sizeof text, "%.0f%%", g->percent);
        return text;
    }
    num_format_bytes(g->received, text, 1, 1, 0, 0, 2);
    return text;
}

void dcc_get_update_title(DccGet *g)
{
    if (!dcc_get_is_valid(g))
        return;
    double p;
    if (g->done)
        p = 100;
    else if (g->size > 0) {
        p = std::floor(g->received * 100 / g->size);
        if (p < 0)
            p = 0;
        if (p > 99)
            p = g->received >= g->size ? 100 : 99;
    } else
        p = g->size == 0 ? 100 : 0;
    if (p > g->percent || g->percent == 0)
        g->percent = p;
    Window *w = dccget_window(g);
    if (!w)
        return;
    char caption[BUF_LINE];
    if (g->size >= 0)
        snprintf(caption, sizeof caption, "%.0f%% Get %s %s", g->percent, g->nick, g->file);
    else
        snprintf(caption, sizeof caption, "%s Get %s %s", dcc_get_percent_text(g), g->nick, g->file);
    // Every block comes here, and the title changes with a whole percent only (or, of unknown
    // size, with the bytes shown): only then are the title and the bytes field written, as
    // for sends; the bar is drawn when it changes.
    static const DccGet *titled;
    static HWND titled_window;
    static char title[BUF_LINE];
    int retitle = titled != g || titled_window != w->hwnd || strcmp(title, caption) != 0;
    if (retitle) {
        titled = g;
        titled_window = w->hwnd;
        buf_copy(title, caption);
        irc_seam()->set_caption(w, caption);
        if (!dcc_get_is_valid(g))
            return;
    }
    if (g->switchbar_percent >= 0 && g->percent >= g->switchbar_percent) {
        g->switchbar_percent = g->percent + 1;
        // A new title has just redrawn the whole switchbar.
        if (!retitle)
            switchbar_redraw(w);
    }
    if (dcc_get_is_valid(g))
        dcc_get_window_refresh(g, 0, retitle, 1, 0, nullptr);
}

// ---- Offers: the pending pass and the accept step ------------------------------------------

int dccget_ask_accept(DccGet *g, int *minimised)
{
    if (minimised)
        *minimised = 0;
    if (!dcc_get_is_valid(g) || !conn_is_valid(g->conn))
        return 0;
    dcc_get_asking = g;
    int small = 0;
    int answer = dcc_get_accept_dialog_fn(dccget_owner(g), g, &small);
    if (dcc_get_asking == g)
        dcc_get_asking = nullptr;
    if (!dcc_get_is_valid(g))
        return 0;
    ServerConnection *conn = g->conn;
    if (!conn_is_valid(conn)) {
        dccget_unlink_free(g);
        return 0;
    }
    if (answer > 0 && answer != 2) {
        if (minimised)
            *minimised = small;
        return answer;
    }
    dccget_refuse_on_server(g);
    if (answer != 2) {
        dccget_unlink_free(g);
        return 0;
    }
    char mask[BUF_LINE];
    dccget_identity(g, mask);
    mask_from_address(mask, 2, conn);
    int server = g->server_role == 1;
    dccget_unlink_free(g);
    // The ignore command may free records: the mask is ours, the list is walked afresh.
    irc_seam()->run_command(conn_is_valid(conn) ? conn->status_window : nullptr,
                            server ? "/!ignore -wdu $1-" : "/!ignore -du $1-", mask, conn);
    for (DccGet *o = dcc_gets; o;) {
        DccGet *next = o->next;
        char text[BUF_LINE];
        dccget_identity(o, text);
        if (o->state == 1 && text_match_wild(mask, text, 0))
            dccget_unlink_free(o);
        o = dcc_get_is_valid(next) ? next : nullptr;
    }
    return 0;
}

int dccget_choose_target(DccGet *g)
{
    int automatic = option_get(OPT_DCC_SEND_REQUESTS) == 1;
    for (int round = 0; round < 1000; round++) {
        if (!dcc_get_is_valid(g))
            return 0;
        if (!g->folder[0])
            dcc_rule_default_folder(g->folder);
        char path[BUF_PATH];
        dccget_path(g, path);
        buf_copy(dccget_target, path);
        int answer;
        if (dccget_is_remote_ini(g->file)) {
            if (automatic) {
                char text[BUF_LINE];
                res_format(text, 2901, g->file);
                dccget_status(g, text);
                return 0;
            }
            dcc_get_notice_fn(dccget_owner(g), 2901, 2902, g->file);
            if (dccget_ask_accept(g, nullptr) <= 0)
                return 0;
            continue;
        }
        // A name another get is receiving counts as taken even before its file exists: two
        // gets never write one file.
        int held = dccget_path_held(g, path);
        int on_disk = fsys_kind(path);
        g->replacing = 0;
        if (on_disk == 0 && !held)
            return 1;
        // An overwrite that was cut left its partial file: a resume goes on with that.
        char resume_file[BUF_PATH];
        int resume_partial = dcc_get_resume_file(path, resume_file);
        uint64_t existing = 0;
        int known = !held && on_disk == 1 && fsys_size64(resume_file, &existing);
        int can = dccget_can_resume(known, (double)existing, g->size);
        int action = automatic ? option_get(OPT_DCC_GET_TARGET_SWITCH) : 0;
        if (action == 1) {
            dcc_get_resume_proposal = 0;
            if (!can)
                return 0;
            dcc_get_resume_proposal = (double)existing;
            answer = 1;
        } else if (action == 2) {
            dcc_get_resume_proposal = 0;
            // Taken by another get: this one is received under a free name beside it.
            if (held) {
                if (!dccget_take_free_name(g))
                    return 0;
                continue;
            }
            answer = 1;
        } else if (action == 3) {
            dcc_get_resume_proposal = 0;
            return 0;
        } else {
            double resume = can ? (double)existing : 0;
            answer = dcc_get_exists_dialog_fn(dccget_owner(g), g, dccget_target, &resume);
            if (!dcc_get_is_valid(g))
                return 0;
            dcc_get_resume_proposal = can && resume > 0 ? resume : 0;
        }
        if (answer == 1) {
            // Whichever way the target was chosen, a file the program holds, or another get
            // receives, is never replaced.
            if (!held && !dccget_path_in_use(path)) {
                // An overwrite, or a resume of a cut overwrite, goes to the partial file; a
                // resume of the file itself goes on in place.
                g->replacing = on_disk == 1 && (dcc_get_resume_proposal <= 0 || resume_partial);
                return 1;
            }
            dcc_get_resume_proposal = 0;
            if (automatic && action != 0) {
                char text[BUF_LINE];
                res_format(text, 2903, g->file);
                dccget_status(g, text);
                return 0;
            }
            dcc_get_notice_fn(dccget_owner(g), 2903, 2904, g->file);
            if (dccget_ask_accept(g, nullptr) <= 0)
                return 0;
            continue;
        }
        if (answer == 0) {
            if (dccget_ask_accept(g, nullptr) <= 0)
                return 0;
            continue;
        }
        if (answer < 0)
            return 0;
    }
    return 0;
}

int dccget_accept_offer(DccGet *g, int minimised)
{
    if (!dcc_get_is_valid(g))
        return 0;
    if (!conn_is_valid(g->conn)) {
        dccget_unlink_free(g);
        return 0;
    }
    if (!g->folder_chosen) {
        // A rule that keeps each sender's files apart fixes the folder now.
        char folder[BUF_PATH];
        if (dcc_rule_target_folder(g->file, g->nick, folder)) {
            buf_copy(g->folder, folder);
            g->folder_chosen = 1;
        }
    }
    dcc_get_resume_proposal = 0;
    if (!dccget_choose_target(g)) {
        if (dcc_get_is_valid(g))
            dccget_unlink_free(g);
        return 0;
    }
    if (!dcc_get_is_valid(g) || !conn_is_valid(g->conn)) {
        if (dcc_get_is_valid(g))
            dccget_unlink_free(g);
        return 0;
    }
    g->state = 2;
    g->idle_seconds = 0;
    g->done = g->failed = g->finished_once = 0;
    g->close_window = option_get(OPT_DCC_GET_ACCEPT_SWITCH);
    g->switchbar_percent = 0;
    if (!dcc_get_reuse_window(g)) {
        char name[BUF_LINE];
        snprintf(name, sizeof name, "Get %s %s", g->nick, g->file);
        Window *w = irc_seam()->create_window(name, WIN_KIND_DCC, 2, g->conn);
        if (!dcc_get_is_valid(g))
            return 0;
        if (!w) {
            dccget_unlink_free(g);
            return 0;
        }
        g->hwnd = w->hwnd;
        if (minimised)
            irc_seam()->minimize_window(w->hwnd);
        if (!dcc_get_is_valid(g))
            return 0;
    }
    dcc_get_update_title(g);
    if (!dcc_get_is_valid(g))
        return 0;
    if (dcc_get_resume_proposal > 0) {
        g->state = 3;
        g->resume_position = dcc_get_resume_proposal;
        dcc_get_resume_proposal = 0;
        g->truncate_state = 1;
        dccget_truncate_resume(g);
        dccget_log_id(g, 2, 2905);
        if (!dcc_get_is_valid(g))
            return 0;
        if (!g->server_role) {
            char line[BUF_LINE];
            dcc_xfer_resume_line(line, g->nick, g->offered_name, g->port, g->resume_position, g->token);
            irc_send_line(line, 0, g->conn);
            return dcc_get_is_valid(g);
        }
    } else {
        g->resume_position = 0;
        dccget_log_id(g, 2, 2906);
        if (!dcc_get_is_valid(g))
            return 0;
        if (!g->server_role) {
            dcc_get_connect(g);
            return dcc_get_is_valid(g);
        }
    }
    // An offer that came to our DCC server: the answer goes on its socket, then the data.
    char line[BUF_LINE];
    snprintf(line, sizeof line, "121 %s %.0f\n", conn_nick(g->conn), g->resume_position);
    net_seam().send((intptr_t)g->socket, line, (int)strlen(line));
    dcc_get_on_connect(g);
    if (dcc_get_is_valid(g) && dcc_server_settings.resolve)
        dns_lookup_start(g->hwnd, g->nick, g->peer_address, 0, 3);
    return dcc_get_is_valid(g);
}

int dcc_get_offer_room(ServerConnection *conn, const char *nick)
{
    int of_nick = 0, of_conn = 0;
    for (DccGet *g = dcc_gets; g; g = g->next) {
        if (g->conn != conn || g->state < 1 || g->state > 4)
            continue;
        of_conn++;
        if (nick && text_equal_nocase(g->nick, nick))
            of_nick++;
    }
    return of_nick < DCC_GET_MAX_PER_NICK && of_conn < DCC_GET_MAX_PER_CONNECTION;
}

namespace {

// The first offered get, or null.
DccGet *dccget_next_offered()
{
    DccGet *g = dcc_gets;
    while (g && g->state != 1)
        g = g->next;
    return g;
}

// One offered get's turn: dropped, asked about or accepted. 1 when it took a turn (a
// dialog, a window, a connection), 0 when it was only dropped.
int dccget_take_turn(DccGet *g)
{
    int mode = option_get(OPT_DCC_SEND_REQUESTS);
    if (mode == 2) {
        dccget_unlink_free(g);
        return 0;
    }
    int ask = mode == 0;
    if (mode == 1 && option_get(OPT_DCC_TRUSTED_ONLY)) {
        char who[BUF_LINE];
        dccget_identity(g, who);
        if (!dcc_is_trusted(who)) {
            if (!option_get(OPT_DCC_OFFER_SWITCH)) {
                dccget_unlink_free(g);
                return 0;
            }
            ask = 1;
        }
    }
    int sound = option_get(OPT_DCC_OFFER_SOUND);
    if (sound == 1)
        sound_event_beep(0);
    else if (sound == 2)
        irc_seam()->event_sound(2, 4, g->conn);
    dccget_notify(g, 27);
    if (!dcc_get_is_valid(g))
        return 1;
    if (settings_warn_dcc) {
        dcc_get_warning_dialog_fn(dccget_owner(g));
        if (!dcc_get_is_valid(g))
            return 1;
    }
    if (ask) {
        int minimised = 0;
        if (dccget_ask_accept(g, &minimised) > 0)
            dccget_accept_offer(g, minimised);
    } else {
        dccget_accept_offer(g, option_get(OPT_DCC_SEND_REQUESTS_MIN));
    }
    // A get that is still offered after its turn would be asked about for ever.
    if (dcc_get_is_valid(g) && g->state == 1)
        dccget_unlink_free(g);
    return 1;
}

}  // namespace

void dcc_get_process_pending()
{
    if (dccget_pending_depth)
        return;
    dccget_pending_depth = 1;
    // One offer a turn, then the message goes to the back of the queue: a burst of offers
    // leaves input, painting and external control their turns between two of them. Drops
    // cost nothing and go on at once. Every search for a port in the turn reads the system's
    // TCP table once.
    net_port_table_hold(1);
    for (int guard = 0; guard < 100000; guard++) {
        DccGet *g = dccget_next_offered();
        if (!g || dcc_get_asking)
            break;
        if (dccget_take_turn(g))
            break;
    }
    net_port_table_hold(0);
    dccget_pending_depth = 0;
    // While a dialog asks about a get, the pass waits for the dialog's end.
    if (!dcc_get_asking && dccget_next_offered())
        net_seam().post(DCC_GET_MSG_PENDING, 0, 0);
}

HWND dcc_get_reuse_window(DccGet *g)
{
    for (DccGet *o = dcc_gets; o; o = o->next) {
        if (o == g || !o->hwnd || o->state != 0 || o->done || !o->failed)
            continue;
        if (!text_equal_nocase(o->nick, g->nick) || !text_equal_nocase(o->peer_address, g->peer_address) ||
            !text_equal_nocase(o->file, g->file))
            continue;
        HWND window = o->hwnd;
        o->hwnd = nullptr;
        dccget_unlink_free(o);
        g->hwnd = window;
        if (Window *w = win_find_by_hwnd(window)) {
            dcc_window_layout(w, 0);
            win_repaint(window);
        }
        return window;
    }
    return nullptr;
}

void dccget_truncate_resume(DccGet *g)
{
    if (g->resume_position == 0)
        return;
    char path[BUF_PATH];
    dccget_write_path(g, path);
    if (g->truncate_state == 1) {
        g->truncate_state = 2;
        uint64_t existing = 0;
        if (!fsys_size64(path, &existing) || (g->size >= 0 && g->size < (double)existing))
            g->resume_position = 0;
        else
            g->resume_position = dcc_xfer_resume_request(g->resume_position, -1);
        // From the start the whole file comes again: it goes to the partial file, and the
        // old one stays until the new one is whole.
        if (g->resume_position == 0)
            g->replacing = 1;
        return;
    }
    if (g->truncate_state == 2) {
        g->truncate_state = 0;
        // The file may have shrunk since the resume was asked for: setting its length to the
        // position would fill the gap with zeros and the get would still call it complete.
        const DccFileSeam &files = dcc_file_seam();
        double now = 0;
        if (!files.size(path, &now) || now < g->resume_position) {
            char text[BUF_LINE];
            dcc_get_finish(g, 0, res_string(2918, text));
            return;
        }
        if (g->file_handle != DCC_GET_NO_FILE) {
            files.seek(g->file_handle, g->resume_position, 0);
            files.set_length(g->file_handle, g->resume_position);
        } else {
            fsys_truncate(path, (uint64_t)g->resume_position);
        }
        return;
    }
    g->truncate_state = 0;
}

// ---- Connecting ------------------------------------------------------------------------------

void dcc_get_connect(DccGet *g)
{
    if (!dcc_get_is_valid(g))
        return;
    ServerConnection *conn = g->conn;
    if (!conn_is_valid(conn)) {
        dcc_get_finish(g, 0, "");
        return;
    }
    g->state = 2;
    g->idle_seconds = 0;
    char text[BUF_LINE];
    // A passive offer: we listen (or the firewall does) and tell the sender where, when its
    // turn to be answered has come (the tick gives the next one).
    if (g->passive) {
        if (dccget_reply_turns <= 0) {
            g->reply_waiting = 1;
            return;
        }
        dccget_reply_turns--;
        g->reply_waiting = 0;
        if (dccget_through_proxy()) {
            dccget_log_id(g, 1, 2908);
            if (!dcc_get_is_valid(g))
                return;
            if (!g->owner_key)
                g->owner_key = id_alloc();
            if (!proxy_connect(g->peer_address, 0, 1, g->owner_key, conn) && dcc_get_is_valid(g) && g->state == 2)
                dcc_get_finish(g, 0, "");
            return;
        }
        int port = 0;
        intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), &port, NET_KIND_LISTEN, 1, 1);
        if (sock == -1) {
            dcc_get_finish(g, 0, res_string(2909, text));
            return;
        }
        g->socket = (uintptr_t)sock;
        g->local_port = port;
        dccget_watch(g, DCC_GET_MSG_ACCEPT, NET_EV_ACCEPT);
        char line[BUF_LINE];
        dcc_xfer_offer_line(line, g->nick, g->file, option_get(OPT_DCC_SEND_OFFER_SWITCH), conn->local_ip, port,
                            dcc_get_size(g), g->token, 1);
        irc_send_line(line, 0, conn);
        return;
    }
    uint32_t ip = 0;
    int dotted = net_parse_ip(g->peer_address, &ip);
    int names_ok = dccget_through_proxy() && proxy_settings.method != PROXY_SOCKS4;
    if (!dotted && !names_ok) {
        if (g->server_role) {
            if (!dns_lookup_start(g->hwnd, g->nick, g->peer_address, 0, 10) && dcc_get_is_valid(g) && g->state == 2)
                dcc_get_finish(g, 0, res_string(2910, text));
            return;
        }
        dcc_get_finish(g, 0, res_string(2910, text));
        return;
    }
    if (dccget_through_proxy()) {
        dccget_log_id(g, 1, 2908);
        if (!dcc_get_is_valid(g))
            return;
        if (!g->owner_key)
            g->owner_key = id_alloc();
        if (!proxy_connect(g->peer_address, g->port, 0, g->owner_key, conn) && dcc_get_is_valid(g) && g->state == 2)
            dcc_get_finish(g, 0, "");
        return;
    }
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 1);
    if (sock == -1) {
        dcc_get_finish(g, 0, res_string(2909, text));
        return;
    }
    g->socket = (uintptr_t)sock;
    // The port is ours from now: the next search skips it without asking the system.
    uint32_t local_ip = 0;
    int local_port = 0;
    if (net_seam().local_name && net_seam().local_name(sock, &local_ip, &local_port))
        g->local_port = local_port;
    irc_seam()->set_keepalive(sock);
    dccget_watch(g, DCC_GET_MSG_CONNECT, NET_EV_CONNECT);
    int error = net_seam().connect(sock, ip, g->port);
    if (error != 0 && error != NET_WOULDBLOCK)
        dcc_get_finish(g, 0, res_string(2911, text));
}

void dcc_get_answers_reset()
{
    dccget_reply_turns = DCC_GET_REPLY_BURST;
}

void dcc_get_proxy_bound(DccGet *g, uint32_t ip, int port)
{
    if (!dcc_get_is_valid(g) || !conn_is_valid(g->conn))
        return;
    uint32_t proxy_ip;
    if (!ip && net_parse_ip(proxy_settings.host, &proxy_ip))
        ip = proxy_ip;
    const unsigned char *b = (const unsigned char *)&ip;
    uint32_t number = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    char line[BUF_LINE];
    dcc_xfer_offer_line(line, g->nick, g->file, option_get(OPT_DCC_SEND_OFFER_SWITCH), number, port, dcc_get_size(g),
                        g->token, 1);
    irc_send_line(line, 0, g->conn);
}

void dcc_get_on_accept(DccGet *g)
{
    if (!dcc_get_is_valid(g))
        return;
    // Through the firewall the proxy hands over the connected socket itself.
    if (g->owner_key && dccget_through_proxy()) {
        dcc_get_on_connect(g);
        return;
    }
    const NetSeam &seam = net_seam();
    uint32_t ip = 0;
    int port = 0;
    intptr_t peer = seam.accept((intptr_t)g->socket, &ip, &port);
    seam.close((intptr_t)g->socket);
    g->socket = DCC_GET_NO_SOCKET;
    g->local_port = 0;
    if (peer == -1) {
        char text[BUF_LINE];
        dcc_get_finish(g, 0, res_string(2925, text));
        return;
    }
    g->socket = (uintptr_t)peer;
    irc_seam()->set_keepalive(peer);
    net_ip_text(ip, g->peer_address, sizeof g->peer_address);
    dccget_show_peer(g, 1);
    if (dcc_get_is_valid(g))
        dcc_get_on_connect(g);
}

void dcc_get_on_connect(DccGet *g)
{
    if (!dcc_get_is_valid(g))
        return;
    if (!conn_is_valid(g->conn)) {
        dcc_get_finish(g, 0, "");
        return;
    }
    char text[BUF_LINE];
    g->state = 4;
    g->received = 0;
    g->percent = 0;
    g->start_time = g->end_time = (int64_t)time(nullptr);
    g->tick = (int64_t)time_ticks_ms();
    g->seconds = 0;
    g->idle_seconds = 0;
    g->read_count = 0;
    g->flush_count = 0;
    memset(g->rate, 0, sizeof g->rate);
    if (fsys_kind(g->folder) != 2) {
        // Another folder than the one chosen: nothing there was agreed to be replaced.
        dcc_rule_default_folder(g->folder);
        g->replacing = 0;
    }
    dccget_folder_slash(g->folder);
    char path[BUF_PATH];
    dccget_write_path(g, path);
    const DccFileSeam &files = dcc_file_seam();
    intptr_t f;
    if (g->resume_position > 0) {
        f = files.open(path, 1);
        if (f)
            files.seek(f, 0, 1);
        g->received = g->resume_position;
    } else {
        // A new target is made here and nowhere else: one that appeared meanwhile belongs to
        // someone else. An overwrite starts its partial file afresh.
        f = files.open(path, g->replacing ? 2 : 3);
    }
    if (!f) {
        dcc_get_finish(g, 0, res_string(2914, text));
        return;
    }
    g->file_handle = f;
    if (!g->server_role && !g->passive && !g->owner_key) {
        dccget_show_peer(g, 0);
        if (!dcc_get_is_valid(g))
            return;
    }
    dccget_log_id(g, 1, 2915);
    if (!dcc_get_is_valid(g))
        return;
    dccget_log_id(g, 1, 2916);
    if (!dcc_get_is_valid(g))
        return;
    dccget_notify(g, 28);
    if (!dcc_get_is_valid(g) || g->state != 4)
        return;
    dccget_watch(g, DCC_GET_MSG_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
}

// ---- Data ------------------------------------------------------------------------------------

void dcc_get_on_read(DccGet *g)
{
    if (!dcc_get_is_valid(g) || g->state != 4)
        return;
    if (g->truncate_state) {
        dccget_truncate_resume(g);
        if (!dcc_get_is_valid(g) || g->state != 4)
            return;
    }
    g->idle_seconds = 0;
    if (sock_defer_message(DCC_GET_MSG_DATA, (WPARAM)g->socket, NET_EV_READ, 1))
        return;
    // Everything the socket holds is read into one block before it is written and answered:
    // the acknowledgement is a running total, so one answers every packet in the block, and
    // each call costs a round to the Wine server.
    static char block[DCC_GET_READ_BLOCK];
    char text[BUF_LINE];
    const NetSeam &seam = net_seam();
    for (;;) {
        if (++g->read_count >= DCC_XFER_TURN) {
            g->read_count = 0;
            if (dcc_xfer_yield(DCC_GET_MSG_DATA, g->socket, NET_EV_READ))
                return;
        }
        int have = 0, stop = 0;  // 1 drained, 2 closed, 3 failed
        while (have < DCC_GET_READ_BLOCK) {
            int n = seam.recv((intptr_t)g->socket, block + have, DCC_GET_READ_BLOCK - have);
            if (n < 0) {
                stop = seam.last_error() == NET_WOULDBLOCK ? 1 : 3;
                break;
            }
            if (n == 0) {
                stop = 2;
                break;
            }
            have += n;
        }
        if (g->state != 4)
            return;
        if (have > 0) {
            // Bytes past a known size are the sender's fault, never part of the file.
            int take = dcc_xfer_write_length(have, g->received, g->size);
            g->flush_count += take;
            g->received += take;
            const DccFileSeam &files = dcc_file_seam();
            if (take > 0) {
                if (g->resume_position > 0)
                    files.seek(g->file_handle, 0, 1);
                if (files.write(g->file_handle, block, take) != take) {
                    dcc_get_finish(g, 0, res_string(2917, text));
                    return;
                }
            }
            g->pending_ack = g->received;
            dcc_get_update_title(g);
            if (!dcc_get_is_valid(g))
                return;
            if (!dcc_get_send_ack(g))
                return;
            if (!dcc_get_is_valid(g))
                return;
            if (g->size >= 0 && g->received >= g->size) {
                g->received = g->size;
                dcc_get_finish(g, 0, "");
                return;
            }
            if (option_get(OPT_DCC_FLUSH_RECEIVED) && g->flush_count >= DCC_GET_FLUSH_BYTES) {
                files.flush(g->file_handle);
                g->flush_count = 0;
            }
        }
        if (stop == 1)
            return;
        if (stop == 2) {
            dcc_get_finish(g, 0, "");
            return;
        }
        if (stop == 3) {
            dcc_get_finish(g, 0, res_string(2919, text));
            return;
        }
    }
}

int dcc_get_send_ack(DccGet *g)
{
    if (!dcc_get_is_valid(g))
        return 0;
    g->idle_seconds = 0;
    if (g->pending_ack <= 0)
        return 1;
    unsigned char ack[8];
    int width = dcc_ack_encode(g->pending_ack, dcc_ack_width(g->size), ack);
    const NetSeam &seam = net_seam();
    int n = seam.send((intptr_t)g->socket, (const char *)ack, width);
    if (n == width) {
        g->pending_ack = 0;
        return 1;
    }
    if (n < 0 && seam.last_error() == NET_WOULDBLOCK)
        return 0;
    char text[BUF_LINE];
    dcc_get_finish(g, 0, res_string(2919, text));
    return 0;
}

// ---- Ticks and the end -----------------------------------------------------------------------

void dcc_get_tick()
{
    int limit = option_get(OPT_DCC_TIMEOUT_SEND);
    if (dccget_reply_turns < DCC_GET_REPLY_BURST)
        dccget_reply_turns++;
    net_port_table_hold(1);
    for (DccGet *g = dcc_gets; g && dccget_reply_turns > 0;) {
        DccGet *next = g->next;
        if (g->state == 2 && g->reply_waiting)
            dcc_get_connect(g);
        // A connect may end the get, and its end may free others.
        g = dcc_get_is_valid(next) ? next : nullptr;
    }
    net_port_table_hold(0);
    for (DccGet *g = dcc_gets; g;) {
        DccGet *next = g->next;
        if (g->state == 2 || g->state == 3 || g->state == 4) {
            if (++g->idle_seconds >= limit) {
                g->state = 5;
                dcc_get_finish(g, 0, "");
            } else {
                g->end_time = (int64_t)time(nullptr);
                g->seconds++;
                memmove(&g->rate[0], &g->rate[1], sizeof g->rate[0] * 4);
                g->rate[4].bytes = dcc_get_session_bytes(g);
                g->rate[4].ms = (int64_t)time_ticks_ms();
                dcc_get_window_refresh(g, 0, 0, 0, 1, nullptr);
            }
        }
        // An end may free other records: go on only from one still listed.
        g = dcc_get_is_valid(next) ? next : nullptr;
    }
}

namespace {

void dccget_end_sound(DccGet *g)
{
    int mode = g->done ? option_get(OPT_DCC_EVENT_SOUND) : option_get(OPT_DCC_TRANSFER_SOUND);
    if (mode == 1)
        sound_event_beep(0);
    else if (mode == 2)
        irc_seam()->event_sound(2, g->done ? 12 : 7, g->conn);
    else if (option_get(DCC_GET_END_BEEP))
        sound_event_beep(0);
}

int dccget_fire(DccGet *g, int success, int phase, int *halted)
{
    if (!option_get(OPT_EVENTS_ON) || !conn_is_valid(g->conn))
        return 1;
    char path[BUF_PATH];
    dccget_path(g, path);
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = g;
    extra.window = dccget_window(g);
    extra.text = path;
    net_seam().event_fire(g->conn, extra.window, nullptr, success ? "FILERCVD" : "GETFAIL",
                          success ? DCC_GET_EVENT_FILERCVD : DCC_GET_EVENT_GETFAIL, phase, halted, &extra);
    return dcc_get_is_valid(g);
}

}  // namespace

void dcc_get_finish(DccGet *g, int cancelled, const char *message)
{
    if (!dcc_get_is_valid(g) || g->finished_once)
        return;
    g->finished_once = 1;
    g->end_time = (int64_t)time(nullptr);
    if (g->end_time == g->start_time)
        g->end_time = g->start_time + 1;
    int ended_state = g->state;
    int success = g->state == 4 && (g->size < 0 || g->received >= g->size);
    char text[BUF_LINE];
    if (g->replacing) {
        // The old file gives way only to a whole new one; a cut one stays beside it for a
        // resume, unless nothing came at all.
        char partial[BUF_PATH], target[BUF_PATH];
        dccget_write_path(g, partial);
        dccget_path(g, target);
        int opened = g->file_handle != DCC_GET_NO_FILE;
        dccget_close_file(g);
        if (success && !ini_os_replace(partial, target)) {
            success = 0;
            message = res_string(2917, text);
        }
        uint64_t left = 0;
        if (!success && opened && fsys_size64(partial, &left) && left == 0)
            fsys_remove(partial);
        g->replacing = 0;
    }
    if (success) {
        g->state = 9;
        g->done = 1;
        g->percent = 100;
    } else {
        g->failed = 1;
    }
    if (message && *message)
        dccget_log(g, 1, message);
    if (!dcc_get_is_valid(g))
        return;
    g->switchbar_percent = -1;
    if (Window *w = dccget_window(g))
        switchbar_redraw(w);
    dcc_get_update_title(g);
    if (!dcc_get_is_valid(g))
        return;
    if (Window *w = dccget_window(g))
        dcc_window_layout(w, 0);
    if (!dcc_get_is_valid(g))
        return;
    if (g->size >= 0) {
        double seconds = (double)(g->end_time - g->start_time);
        g->speed = std::floor(dcc_get_session_bytes(g) / (seconds < 1 ? 1 : seconds));
    }
    dccget_close_file(g);
    int halted = 0;
    if (!dccget_fire(g, success, 1, &halted))
        return;
    if (!halted) {
        dccget_end_sound(g);
        dccget_notify(g, success ? 30 : 29);
        if (!dcc_get_is_valid(g))
            return;
    }
    if (!dccget_fire(g, success, 0, nullptr))
        return;
    char path[BUF_PATH];
    dccget_path(g, path);
    if (success)
        recent_folders_add(g->folder);
    int id = success ? 2923 : ended_state == 5 ? 4104 : ended_state == 4 ? 2920 : 2921;
    res_format(text, id, g->file, g->nick);
    if (id == 2923 || id == 2920) {
        buf_append(text, " (");
        if (g->start_time) {
            double seconds = (double)(g->end_time - g->start_time);
            buf_append(text, duration_format_short(nullptr, seconds < 1 ? 1 : seconds, 1));
            buf_append(text, " ");
        }
        char speed[64];
        num_format_bytes(g->speed, speed, 1, 1, 0, 0, 2);
        buf_append(text, speed);
        buf_append(text, "/Sec)");
    }
    ServerConnection *conn = g->conn;
    if (!halted) {
        HWND w = conn_is_valid(conn) ? conn->status_window : g->hwnd;
        if (w) {
            win_add_separator(w, colour_ref(COLOUR_INFO));
            irc_print_opts_default();
            irc_seam()->add_line(w, text, colour_ref(COLOUR_CTCP));
            win_add_separator(w, colour_ref(COLOUR_INFO));
        }
        if (!dcc_get_is_valid(g))
            return;
    }
    HWND window = g->hwnd;
    if (!cancelled && g->close_window && window) {
        // The window's close handling frees the record.
        irc_seam()->close_window(window);
        window = nullptr;
        if (dcc_get_is_valid(g) && !g->hwnd)
            dcc_get_close(g, 0);
    } else {
        dccget_log_id(g, 1, success ? 2922 : ended_state == 4 ? 2919 : ended_state == 5 ? 4105 : 2912);
        if (dcc_get_is_valid(g))
            dcc_get_close(g, 1);
    }
    if (success) {
        // The rule's program or command for the file; the path is data to it, never script.
        HWND target = window && win_find_by_hwnd(window) ? window : (conn_is_valid(conn) ? conn->status_window : nullptr);
        char failed[BUF_PATH];
        if (dcc_rule_run_after_get(target, conn_is_valid(conn) ? conn : nullptr, path, failed) < 0 && target) {
            char text[BUF_LINE];
            res_format(text, 2924, failed);
            irc_print_opts_default();
            irc_seam()->add_line(target, text, colour_ref(COLOUR_INFO));
        }
    }
}
