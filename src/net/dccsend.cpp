// DCC sends: the offer (listening, passive, through the firewall or to a peer's DCC server),
// the receiver's connection, the file pumped out in packets, the receiver's acknowledgements
// and the end. Events, sends on the IRC link, dialogs and window changes can free a send, so
// every step looks its record up again after them and stops quietly when it is gone.
// A send succeeds only when the receiver acknowledged the whole file; acknowledgements that
// arrive split across reads are put together, never read as two.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccchat.h"
#include "net/dccsend.h"
#include "net/dccxfer.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/ports.h"
#include "net/proxy.h"
#include "net/services.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// Runs outgoing transfers as records in the dcc_sends list, moved on by timer ticks, socket
// messages and name lookups. dcc_send_start creates the records and marks them waiting;
// dcc_send_start_pending takes them up one at a time and either offers the file over IRC or
// connects to the peer's server. Once a receiver is there, dcc_send_on_accept opens the file,
// dcc_send_pump writes packets and dcc_send_on_ack reads the answers and pumps again. The ways out
// meet in dcc_send_finish, which judges the result by last_ack, and dcc_send_close releases what
// the record holds. The state field is 1 while waiting, 2 while sending, 5 after a time-out, 9
// after success and 0 when closed.
constexpr uintptr_t DCC_SEND_NO_SOCKET = (uintptr_t)-1;
constexpr int DCC_SEND_LOCK = 0x4;
constexpr UINT DCC_SEND_TIMER = 133;

// A send reads its file this much at a time.
constexpr int DCC_SEND_AHEAD = 1 << 20;

// One timer serves all waiting sends. The flag keeps it from being set twice and is cleared by
// dcc_send_start_pending when nothing waits any more.
int dccsend_timer_running = 0;

void dccsend_text(int id, char *out, const char *a = "", const char *b = "", const char *c = "")
{
    char format[BUF_LINE];
    res_string(id, format);
    // The resource text is itself the format, so it may hold at most three %s. Arguments that are
    // not given are empty strings, which lets the same call serve texts with fewer.
    snprintf(out, BUF_LINE, format, a, b, c);
}

// The window is looked up by its handle on each use, because it can close between two steps; null
// means it is gone or was not made.
Window *dccsend_window(DccSend *s)
{
    return s->hwnd ? win_find_by_hwnd(s->hwnd) : nullptr;
}

// A status line into the transfer window's log.
void dccsend_log(DccSend *s, int id, int mode = 0)
{
    char text[BUF_LINE];
    dccsend_text(id, text);
    // The refresh can end in the record being freed, so callers test dcc_send_is_valid after
    // logging and before they touch s again.
    dcc_send_window_refresh(s, mode, 0, 0, 0, text);
}

void dccsend_status_print(DccSend *s, const char *text)
{
    // With the IRC connection gone the line goes to the transfer's own window, and with neither it
    // is dropped.
    HWND target = conn_is_valid(s->conn) ? s->conn->status_window : s->hwnd;
    if (!target)
        return;
    irc_print_opts_default();
    print_opts.add_timestamp = 1;
    irc_seam()->add_line(target, text, colour_ref(COLOUR_CTCP));
}

void dccsend_watch(DccSend *s, UINT message, long events)
{
    // An event mask of 0 asks for no notices, which dcc_send_on_connect uses before it reads a
    // reply.
    net_seam().select((intptr_t)s->socket, message, events);
}

void dccsend_close_file(DccSend *s)
{
    if (s->file_handle) {
        dcc_file_seam().close(s->file_handle);
        s->file_handle = 0;
    }
    // The block read ahead belongs to the file just closed. Without this reset the next start
    // would send its leftover bytes first. The buffer itself stays until dcc_send_close.
    s->ahead_length = s->ahead_used = 0;
}

void dccsend_close_socket(DccSend *s)
{
    if (s->socket != DCC_SEND_NO_SOCKET) {
        net_seam().close((intptr_t)s->socket);
        // Marked as closed at once, so a second call does nothing and dcc_send_find_by_socket no
        // longer finds the record.
        s->socket = DCC_SEND_NO_SOCKET;
    }
    s->local_port = 0;
}

int dccsend_through_proxy()
{
    // Both are needed: the user's switch for DCC and a firewall method that is actually set.
    return proxy_settings.dccs && proxy_firewall_method() != 0;
}

// The speech and tip of an event kind, with the send as the event's record.
void dccsend_notify(DccSend *s, int kind)
{
    if (s->quiet)
        return;
    char path[BUF_LINE];
    snprintf(path, sizeof path, "%s%s", s->folder, s->file);
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    // extra points at the record and at the local path, so it is good for the duration of this
    // call and no longer.
    extra.dcc = s;
    extra.window = dccsend_window(s);
    extra.text = path;
    speech_speak_event(nullptr, kind, s->conn, s);
    // Speaking the event can free the send, so the tip has a test of its own.
    if (dcc_send_is_valid(s))
        tip_show_event(nullptr, kind, s->conn, &extra, s->hwnd);
}

void dccsend_start_timer()
{
    if (dccsend_timer_running)
        return;
    // A timer that could not be set leaves the flag at 0, and the next send tries again.
    dccsend_timer_running = irc_seam()->set_timer(DCC_SEND_TIMER, 50, 0) ? 1 : 0;
}

// The sends that share the bandwidth: those waiting or sending.
int dccsend_active_count()
{
    int n = 0;
    for (DccSend *s = dcc_sends; s; s = s->next)
        n += s->state == 1 || s->state == 2;
    return n;
}

void dccsend_end_sound(DccSend *s)
{
    if (s->quiet)
        return;
    // Reads s->done, so dcc_send_finish has to set it first. Value 1 beeps, 2 plays the event
    // sound (12 for a success, 7 for a failure), and anything else beeps if the third option is
    // on.
    int mode = s->done ? option_get(OPT_DCC_EVENT_SOUND) : option_get(OPT_DCC_TRANSFER_SOUND);
    if (mode == 1)
        sound_event_beep(0);
    else if (mode == 2)
        irc_seam()->event_sound(2, s->done ? 12 : 7, s->conn);
    else if (option_get(OPT_DCC_FOLDERS_SWITCH))
        sound_event_beep(0);
}

// The send's window: "Send nick file", minimised on request. 0 when it could not be made.
int dccsend_make_window(DccSend *s, int minimised)
{
    char name[BUF_NAME];
    snprintf(name, sizeof name, "Send %s %s", s->nick, s->file);
    Window *w = irc_seam()->create_window(name, WIN_KIND_DCC, 1, s->conn);
    // Creating the window can free the record, so s is tested before its handle is stored.
    // Minimising gets the same test in the return below.
    if (!w || !dcc_send_is_valid(s))
        return 0;
    s->hwnd = w->hwnd;
    if (minimised)
        irc_seam()->minimize_window(w->hwnd);
    return dcc_send_is_valid(s) && s->hwnd;
}

// The folder of a path as the send keeps it, with a trailing backslash.
void dccsend_folder_of(const char *path, char *folder, char *file)
{
    // The later of the two separators ends the folder, so mixed paths such as "a/b\c.txt" split
    // before "c.txt".
    const char *slash = strrchr(path, '\\');
    const char *fwd = strrchr(path, '/');
    if (fwd && (!slash || fwd > slash))
        slash = fwd;
    const char *name = slash ? slash + 1 : path;
    // A drive without a separator: "C:a.txt" gives the name "a.txt" and the part "C:", which the
    // end of the function turns into "C:\".
    if (name == path && path[0] && path[1] == ':')
        name = path + 2;
    buf_copy(file, BUF_PATH, name);
    char part[BUF_PATH];
    size_t n = (size_t)(name - path);
    if (n >= sizeof part)
        n = sizeof part - 1;
    memcpy(part, path, n);
    part[n] = 0;
    // A bare name belongs to the settings folder, and a relative part is put under it: "out\a.txt"
    // becomes the settings folder followed by "out\".
    if (!part[0])
        buf_copy(folder, BUF_PATH, settings_folder);
    else if ((part[0] && part[1] == ':') || part[0] == '\\' || part[0] == '/')  // drive, network or root
        buf_copy(folder, BUF_PATH, part);
    else
        snprintf(folder, BUF_PATH, "%s%s", settings_folder, part);
    if (!folder[0])
        buf_copy(folder, BUF_PATH, settings_folder);
    size_t len = strlen(folder);
    // Other steps join folder and file with nothing between them, so the separator has to be
    // there; it is added when there is room for it.
    if (len && folder[len - 1] != '\\' && folder[len - 1] != '/' && len + 1 < BUF_PATH)
        buf_append(folder, BUF_PATH, "\\");
}

// One file of a start: 1 when its send was made (or skipped as not addressable), 0 ends the start.
int dccsend_start_file(const DccSendRequest *request, const char *nick_text, const char *path,
                       ServerConnection *conn, HWND window, const char *dialog_folder)
{
    char nick[BUF_NAME];
    buf_copy(nick, nick_text);
    text_trim_left_char(nick, ' ');
    if (!nick[0] || irc_is_channel_name(nick, conn))
        return 0;
    // Of a comma-separated list the first nick counts; the rest is cut off.
    char *comma = strchr(nick, ',');
    if (comma)
        *comma = 0;
    if (!nick[0])
        return 0;
    // IRC nicks hold no dots, so a dot means that the text names an address to connect to
    // directly.
    int via_server = strchr(nick, '.') != nullptr;
    // An offer travels over IRC and carries our address, so it needs both; a direct connection
    // needs neither and skips the warnings.
    if (!via_server && (conn_warn_no_local_address(window, conn) || conn_warn_not_connected(window, conn)))
        return 0;
    DccSend *s = dcc_send_create();
    if (!s) {
        script_report_command_error(nullptr, "send", nullptr, 2);
        return 0;
    }
    s->state = 1;
    s->conn = conn;
    s->quiet = request->quiet;
    s->limited = request->limited;
    s->close_window = request->close_when_done;
    s->passive = request->passive;
    s->packet_size = dcc_packet_size_round(option_get(OPT_DCC_PACKET_SIZE));
    dccsend_text(5001, s->peer_address);
    s->start_time = s->end_time = (int64_t)time(nullptr);
    s->tick = (int64_t)time_ticks_ms();
    if (via_server) {
        // "nick address[:port]" or an address alone: the peer's DCC server.
        char copy[BUF_LINE], name[BUF_NAME], address[BUF_NAME] = "";
        buf_copy(copy, nick_text);
        char *p = copy + strspn(copy, " ");
        char *rest = p + strcspn(p, " ");
        if (*rest)
            *rest++ = 0;
        buf_copy(name, p);
        // With a dot in the first word that word is the address and also serves as the nick;
        // otherwise the second word is the address.
        if (strchr(name, '.'))
            buf_copy(address, name);
        else {
            rest += strspn(rest, " ");
            rest[strcspn(rest, " ")] = 0;
            buf_copy(address, rest);
        }
        // No usable address: this file is dropped, but 1 lets the caller go on with the next.
        if (!strchr(address, '.')) {
            dcc_send_close(s, 0);
            return 1;
        }
        int port = dcc_server_port_setting();
        if (char *colon = strrchr(address, ':')) {
            int p2 = atoi(colon + 1);
            // A port outside 1 to 65535 is ignored and the configured one stays: ":5000" is taken,
            // ":70000" is not. The suffix is cut off in both cases.
            if (p2 > 0 && p2 < 65536)
                port = p2;
            *colon = 0;
        }
        if (char *colon = strchr(name, ':'))
            *colon = 0;
        // Step 1 means not yet greeted. dcc_send_on_connect raises it to 2 once the request is
        // out, and 0 stands for a send offered over IRC.
        s->server_step = 1;
        s->port = port;
        buf_copy(s->nick, name);
        buf_copy(s->address, address);
        buf_copy(s->peer_address, address);
    } else {
        buf_copy(s->nick, nick);
    }
    char file[BUF_PATH];
    dccsend_folder_of(path, s->folder, file);
    if (dialog_folder && dialog_folder[0])
        buf_copy(s->folder, dialog_folder);
    buf_copy(s->file, file);
    char full[BUF_PATH];
    snprintf(full, sizeof full, "%s%s", s->folder, s->file);
    double size = -1;
    // The file is checked before a window exists, so a missing one costs a status line and leaves
    // no empty window behind.
    if (!s->file[0] || !dcc_file_seam().size(full, &size) || size < 0) {
        char reason[BUF_LINE], text[BUF_LINE];
        dccsend_text(5003, reason);
        dccsend_text(5002, text, s->file, s->nick, reason);
        // Kept aside because closing frees s, and the message still needs the connection.
        ServerConnection *c = s->conn;
        dcc_send_close(s, 0);
        if (conn_is_valid(c)) {
            irc_print_opts_default();
            irc_seam()->add_line(c->status_window, text, colour_ref(COLOUR_INFO));
        }
        return 0;
    }
    s->size = size;
    if (!dccsend_make_window(s, request->minimised)) {
        // Making the window can fail with the record still listed or already freed; only a listed
        // one is closed here.
        if (dcc_send_is_valid(s))
            dcc_send_close(s, 0);
        return 0;
    }
    dccsend_log(s, 5004, 2);
    if (!dcc_send_is_valid(s))
        return 0;
    dcc_send_update_title(s);
    // Set last, when window, size and title are in place, because from here on
    // dcc_send_start_pending may take the send up.
    s->waiting = 1;
    dccsend_start_timer();
    return 1;
}

}  // namespace

// ---- Lookups and the list ----------------------------------------------------------------------

DccSend *dcc_send_find_by_socket(uintptr_t sock)
{
    // Closed sends all hold this value, so searching for it would return some unrelated record.
    if (sock == DCC_SEND_NO_SOCKET)
        return nullptr;
    for (DccSend *r = dcc_sends; r; r = r->next)
        if (r->socket == sock)
            return r;
    return nullptr;
}

DccSend *dcc_send_find_by_window(HWND window)
{
    // A null handle would match the first send that has no window, so it finds nothing.
    for (DccSend *r = dcc_sends; r && window; r = r->next)
        if (r->hwnd == window)
            return r;
    return nullptr;
}

double dcc_send_size(DccSend *s)
{
    // An unknown size is kept as a negative number; here it reads as 0, the form in which offers
    // carry it.
    return s->size < 0 ? 0 : s->size;
}

double dcc_send_session_bytes(DccSend *s)
{
    return dcc_xfer_session_bytes(s->sent, s->resume_position, s->size);
}

int dcc_send_fserve_limit_reached()
{
    int n = 0;
    // Quiet sends that wait or run are counted. With a limit of 3 the third one makes this 1; a
    // limit of 0 is reached from the start.
    for (DccSend *s = dcc_sends; s; s = s->next)
        n += s->quiet && (s->state == 1 || s->state == 2);
    return n >= option_get(OPT_FSERVE_LIMIT);
}

int dcc_send_limited_packet(DccSend *s)
{
    // A send outside the limit uses its full packet. The others share the bandwidth among the
    // active sends, less what they sent since the last tick; dcc_send_pump takes 0 as having to
    // wait.
    if (!s->limited)
        return s->packet_size;
    return dcc_xfer_limited_packet(dcc_xfer_bandwidth_limit(), dccsend_active_count(), s->second_bytes,
                                   s->packet_size);
}

const char *dcc_send_percent_text(DccSend *s)
{
    // One static buffer for all sends: use the text before the next call.
    static char text[BUF_NAME];
    if (s->size >= 0)
        snprintf(text, sizeof text, "%.0f%%", s->percent);
    else if (s->done)
        buf_copy(text, "100%");
    else
        num_format_bytes(s->sent, text, 1, 0, 0, 0, 0);
    return text;
}

void dcc_send_update_title(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return;
    // The new values start from the stored ones and are replaced by higher ones, so a percentage
    // does not fall back during a transfer.
    double ack = s->ack_percent, sent = s->percent;
    if (s->size > 0) {
        double a = std::floor(s->last_ack * 100 / s->size);
        double p = std::floor(s->sent * 100 / s->size);
        // Decides about 100 for both figures, so neither shows it before the receiver has
        // confirmed everything. With size 1000, sent 1000 and last_ack 600, a is 60 and p is held
        // at 99.
        int whole = s->last_ack >= s->size;
        a = a < 0 ? 0 : a > 99 ? (whole ? 100 : 99) : a;
        p = p < 0 ? 0 : p > 99 ? (whole ? 100 : 99) : p;
        if (a > ack || ack == 0)
            ack = a;
        if (p > sent || sent == 0)
            sent = p;
    } else if (s->size == 0) {
        // An empty file has no ratio to compute and counts as complete; an unknown size leaves
        // both percentages as they are.
        ack = sent = 100;
    }
    if (s->done)
        ack = sent = 100;
    int changed = ack != s->ack_percent || sent != s->percent;
    s->ack_percent = ack;
    s->percent = sent;
    Window *w = dccsend_window(s);
    if (!w)
        return;
    // Nothing to show in the title or button, so the window gets the light refresh and the caption
    // work is skipped.
    if (!changed) {
        dcc_send_window_refresh(s, 0, 0, 1, 0, nullptr);
        return;
    }
    char caption[BUF_LINE];
    if (s->size >= 0)
        snprintf(caption, sizeof caption, "%.0f%% Send %s %s", s->percent, s->nick, s->file);
    else
        snprintf(caption, sizeof caption, "%s Send %s %s", dcc_send_percent_text(s), s->nick, s->file);
    // The title changes with the sent percent only (the acknowledged one shows in the window's
    // bar): a title that stays is not written again. Writing one redraws the whole switchbar,
    // this window's button with it.
    static const DccSend *titled;
    static HWND titled_window;
    static char title[BUF_LINE];
    // titled may point at a record freed since, which is harmless because the pointer is compared
    // and not followed. Two sends running side by side replace each other's entry, and each then
    // writes its title again.
    int retitle = titled != s || titled_window != w->hwnd || strcmp(title, caption) != 0;
    // Limits button redraws to one per whole percent: drawn at 42, the mark moves to 43. A
    // negative mark, set by dcc_send_finish, turns this off.
    if (s->redraw_mark >= 0 && sent >= s->redraw_mark) {
        s->redraw_mark = sent + 1;
        if (!retitle)
            switchbar_redraw(w);
    }
    dcc_send_window_refresh(s, 0, 1, 1, 0, nullptr);
    // The refresh can free the record or close the window, so both are looked up afresh before the
    // caption is written.
    if (!retitle || !dcc_send_is_valid(s) || !(w = dccsend_window(s)))
        return;
    titled = s;
    titled_window = w->hwnd;
    buf_copy(title, caption);
    irc_seam()->set_caption(w, caption);
}

int dcc_send_fire_event(DccSend *s, const char *name, int number, int phase, int *halted)
{
    // Reports "not halted" also when there is no send or connection to fire for, so the result
    // does not tell whether s still exists. Callers test that themselves.
    if (!dcc_send_is_valid(s) || !conn_is_valid(s->conn))
        return 1;
    char path[BUF_LINE];
    snprintf(path, sizeof path, "%s%s", s->folder, s->file);
    EventExtra extra;
    memset(&extra, 0, sizeof extra);
    extra.dcc = s;
    extra.window = dccsend_window(s);
    extra.text = path;
    int local = 0;
    // The handler needs a place for its answer even if the caller does not care about it.
    int *flag = halted ? halted : &local;
    net_seam().event_fire(s->conn, extra.window, nullptr, name, number, phase, flag, &extra);
    return !*flag;
}

// ---- Starting ----------------------------------------------------------------------------------

int dcc_send_start(DccSendRequest *request)
{
    // Falls back to the current connection when the request names none that still stands.
    ServerConnection *conn = conn_is_valid(request->conn) ? request->conn : conn_get_current();
    if (!conn_is_valid(conn))
        return 0;
    HWND window = request->window ? request->window : conn->status_window;
    if (lock_flags & DCC_SEND_LOCK) {
        char text[BUF_LINE];
        dccsend_text(5027, text);
        irc_print_opts_default();
        irc_seam()->add_line(conn->status_window, text, colour_ref(COLOUR_INFO2));
        return 0;
    }
    char nick[BUF_LINE], files[BUF_LINE * 2], folder[BUF_PATH] = "";
    buf_copy(nick, request->nick);
    buf_copy(files, request->file);
    int minimised = request->minimised;
    // A missing nick or file, or a wildcard, has to be settled by the user. A quiet request may
    // not open a dialog and is refused instead.
    if (!nick[0] || !files[0] || strchr(files, '*')) {
        if (request->quiet)
            return 0;
        char pattern[BUF_PATH];
        if (!files[0])
            snprintf(pattern, sizeof pattern, "%s*.*", settings_dir_send);
        else if (strchr(files, ':') || strchr(files, '\\'))
            buf_copy(pattern, files);
        else
            snprintf(pattern, sizeof pattern, "%s%s", settings_dir_send, files);
        // The dialog takes its starting folder, name and nick from these globals and leaves the
        // user's choice in them.
        path_folder_of(pattern, dlg_file_folder);
        const char *base = strrchr(pattern, '\\');
        buf_copy(dlg_file_name, base ? base + 1 : pattern);
        buf_copy(dlg_dcc_nick, nick);
        int chosen = dlg_choose_file(window, 2, "Quib DCC Send", nullptr, 0);
        if (!chosen)
            return 0;
        // The dialog's nick box has the last word.
        if (dlg_dcc_nick[0])
            buf_copy(nick, dlg_dcc_nick);
        // The connection can go while the dialog is open, so it is tested again before anything is
        // started on it.
        if (!conn_is_valid(conn)) {
            sound_error_beep(0);
            return 0;
        }
        minimised = option_get(OPT_DCC_SEND_MINIMISED_DEFAULT);
        buf_copy(folder, dlg_file_folder);
        files[0] = 0;
        int count = 0;
        // Index 0 gives the number of chosen files as text; the files themselves are at 1 and up.
        dlg_get_chosen_file(0, files);
        count = atoi(files);
        files[0] = 0;
        for (int i = 1; i <= count; i++) {
            char one[BUF_PATH];
            if (!dlg_get_chosen_file(i, one))
                break;
            // The names are joined with tabs, the separator at which the start loop below splits.
            if (files[0])
                buf_append(files, "\t");
            buf_append(files, one);
        }
        // No list came back, so the single name left in the dialog's globals is used.
        if (!files[0]) {
            char one[BUF_PATH];
            snprintf(one, sizeof one, "%s%s", dlg_file_folder, dlg_file_name);
            buf_copy(files, one);
        }
        // Each chosen file carries its own path by now, and an empty folder tells
        // dccsend_start_file not to replace it.
        folder[0] = 0;
    }
    // The caller's request stays as it was; the copy carries the minimised choice, which the
    // dialog may have changed.
    DccSendRequest copy = *request;
    copy.minimised = minimised;
    int started = 0;
    for (char *p = files; *p;) {
        char *tab = strchr(p, '\t');
        if (tab)
            *tab = 0;
        // Starting one file opens windows and prints lines, which can end the connection before
        // the next file's turn.
        if (!conn_is_valid(conn))
            break;
        if (*p) {
            // A failure stops the remaining files but leaves those already started running, and
            // the result is then still 1.
            if (!dccsend_start_file(&copy, nick, p, conn, window, folder))
                break;
            started = 1;
        }
        if (!tab)
            break;
        p = tab + 1;
    }
    return started;
}

void dcc_send_start_pending()
{
    DccSend *s = dcc_sends;
    while (s && !s->waiting)
        s = s->next;
    // Nothing waits any more, so the timer goes. The flag must fall with it, or the next send
    // would wait for a timer that is not running.
    if (!s) {
        irc_seam()->kill_timer(DCC_SEND_TIMER);
        dccsend_timer_running = 0;
        return;
    }
    // Cleared before the send is started, because the start can free the record and the next tick
    // must not take it up again. One send is started per call.
    s->waiting = 0;
    if (s->server_step)
        dcc_send_connect(s);
    else
        dcc_send_offer_start(s);
}

// ---- Offering ----------------------------------------------------------------------------------

void dccsend_offer(DccSend *s, const char *address_text, uint32_t address, int flags)
{
    ServerConnection *conn = s->conn;
    if (!conn_is_valid(conn))
        return;
    char line[BUF_LINE];
    // The flags add up: 1 sends the notice line first, 2 offers a listening port, 4 makes a
    // passive offer with a token. Callers pass 3 for listening and 5 for passive.
    if (flags & 1) {
        dccsend_log(s, 5009);
        if (!dcc_send_is_valid(s))
            return;
        dcc_xfer_notice_line(line, s->nick, s->file, address_text);
        irc_send_line(line, 0, conn);
        // The send on the IRC link can close both the record and the connection, and the offer
        // itself needs both.
        if (!dcc_send_is_valid(s) || !conn_is_valid(conn))
            return;
    }
    int underscores = option_get(OPT_DCC_SEND_OFFER_SWITCH);
    if (flags & 2) {
        dcc_xfer_offer_line(line, s->nick, s->file, underscores, address, s->port, dcc_send_size(s), 0);
    } else if (flags & 4) {
        // Begins as the caller's number, which is the fallback when the text yields none.
        uint32_t number = address;
        dcc_xfer_address_number(address_text, &number);
        dcc_xfer_offer_line(line, s->nick, s->file, underscores, number, s->port, dcc_send_size(s), s->token);
    } else {
        return;
    }
    irc_send_line(line, 0, conn);
    if (dcc_send_is_valid(s))
        dccsend_log(s, 5010);
}

// Puts a listed send whose connection still stands into its first step; else ends it.
static ServerConnection *dccsend_begin(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return nullptr;
    ServerConnection *conn = s->conn;
    // A send whose connection went while it waited ends as failed, so that its window is told.
    if (!conn_is_valid(conn)) {
        dcc_send_finish(s, 0, "");
        return nullptr;
    }
    s->state = 1;
    // The time-out counts from this step and not from the time spent waiting.
    s->idle_seconds = 0;
    return conn;
}

void dcc_send_offer_start(DccSend *s)
{
    ServerConnection *conn = dccsend_begin(s);
    if (!conn)
        return;
    if (s->passive) {
        // In a passive offer port 0 tells the receiver to open one, and the token links the answer
        // to this send.
        s->port = 0;
        s->token = id_alloc();
        dccsend_offer(s, conn->local_ip_text, conn->local_ip, 5);
        return;
    }
    if (proxy_settings.dccs) {
        char text[BUF_LINE];
        if (!proxy_settings.host[0]) {
            dccsend_text(5011, text);
            dcc_send_finish(s, 0, text);
            return;
        }
        if (proxy_settings.use_ip)
            buf_copy(s->peer_address, proxy_settings.host);
        else
            buf_copy(s->peer_address, conn->local_ip_text);
        // Behind the firewall no local port can be offered, so this too goes out as a passive
        // offer.
        s->port = 0;
        if (!s->token)
            s->token = id_alloc();
        uint32_t ip;
        // The offer carries the address as a number. A host name is looked up first, and
        // dcc_send_on_lookup sends the offer when kind 9 comes back.
        if (net_parse_ip(s->peer_address, &ip)) {
            dccsend_offer(s, s->peer_address, conn->local_ip, 5);
        } else if (!dns_lookup_start(s->hwnd, "firewall", s->peer_address, 0, 9) && dcc_send_is_valid(s) &&
                   s->state == 1) {
            // Reached when the lookup could not start and the send still waits; in other cases it
            // was already dealt with or freed.
            dccsend_text(5011, text);
            dcc_send_finish(s, 0, text);
        }
        return;
    }
    int port = 0;
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), &port, NET_KIND_LISTEN, 1, 1);
    if (sock == -1) {
        char text[BUF_LINE];
        dccsend_text(5007, text);
        dcc_send_finish(s, 0, text);
        return;
    }
    s->socket = (uintptr_t)sock;
    s->port = port;
    s->local_port = port;
    // Watched before the offer goes out, because the receiver may connect as soon as it has read
    // it.
    dccsend_watch(s, DCC_SEND_MSG_ACCEPT, NET_EV_ACCEPT);
    dccsend_offer(s, conn->local_ip_text, conn->local_ip, 3);
}

// ---- Connecting --------------------------------------------------------------------------------

void dcc_send_connect(DccSend *s)
{
    ServerConnection *conn = dccsend_begin(s);
    if (!conn)
        return;
    char text[BUF_LINE];
    uint32_t ip = 0;
    int dotted = net_parse_ip(s->peer_address, &ip);
    // SOCKS4 takes numeric addresses alone, while the other methods can be given a host name.
    int names_ok = dccsend_through_proxy() && proxy_settings.method != PROXY_SOCKS4;
    if (!dotted && !names_ok) {
        if (s->server_step) {
            // Leads back here: when the kind 8 answer arrives, dcc_send_on_lookup puts the number
            // in peer_address and calls dcc_send_connect again, which then finds it dotted.
            if (!dns_lookup_start(s->hwnd, s->nick, s->peer_address, 0, 8) && dcc_send_is_valid(s) &&
                s->state == 1) {
                dccsend_text(5005, text);
                dcc_send_finish(s, 0, text);
            }
            return;
        }
        dccsend_text(5005, text);
        dcc_send_finish(s, 0, text);
        return;
    }
    if (dccsend_through_proxy()) {
        dccsend_log(s, 5006);
        if (!dcc_send_is_valid(s))
            return;
        // The token names this send as the owner of the proxy connection, and dcc_send_close
        // cancels by it.
        if (!s->token)
            s->token = id_alloc();
        if (!proxy_connect(s->peer_address, s->port, 0, s->token, conn) && dcc_send_is_valid(s) && s->state == 1)
            dcc_send_finish(s, 0, "");
        return;
    }
    // A socket from an earlier attempt would be lost when the new one is stored.
    dccsend_close_socket(s);
    intptr_t sock = net_open_port_in_range(net_range_first(), net_range_last(), nullptr, NET_KIND_CLIENT, 0, 1);
    if (sock == -1) {
        dccsend_text(5007, text);
        dcc_send_finish(s, 0, text);
        return;
    }
    s->socket = (uintptr_t)sock;
    irc_seam()->set_keepalive(sock);
    // The notice is asked for before connecting, so the result of a connect that ends at once is
    // not missed.
    dccsend_watch(s, DCC_SEND_MSG_CONNECT, NET_EV_CONNECT);
    int error = net_seam().connect(sock, ip, s->port);
    // A connect that is still under way reports NET_WOULDBLOCK; that is the normal case, and the
    // notice tells how it ended.
    if (error != 0 && error != NET_WOULDBLOCK) {
        dccsend_text(5008, text);
        dcc_send_finish(s, 0, text);
    }
}

void dcc_send_on_connect(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return;
    if (!s->server_step) {
        // The receiver answered our passive offer (or the firewall connected for us).
        dcc_send_on_accept(s);
        return;
    }
    // First notice of a direct send: the request goes out as one line, for example "120 Bob 5000
    // a.txt" for a file of 5000 bytes. The step is raised so that the next notice is read as the
    // reply.
    if (s->server_step == 1) {
        s->state = 1;
        s->idle_seconds = 0;
        s->server_step = 2;
        char line[BUF_LINE];
        snprintf(line, sizeof line, "120 %s %.0f %s\n", conn_is_valid(s->conn) ? conn_nick(s->conn) : "",
                 dcc_send_size(s), s->file);
        net_seam().send((intptr_t)s->socket, line, (int)strlen(line));
        // The connection stands, so from here the peer's reply or its close is of interest.
        dccsend_watch(s, DCC_SEND_MSG_CONNECT, NET_EV_READ | NET_EV_CLOSE);
        return;
    }
    dccsend_watch(s, DCC_SEND_MSG_CONNECT, 0);
    char reply[DCC_XFER_REPLY_MAX + 1];
    int n = net_seam().recv((intptr_t)s->socket, reply, DCC_XFER_REPLY_MAX);
    // An error or a close gives n of 0 or less and leaves an empty reply, which then counts as not
    // understood.
    reply[n > 0 ? n : 0] = 0;
    int code = 0, has_number = 0;
    double position = 0;
    char nick[BUF_NAME];
    int ok = n > 0 && dcc_xfer_parse_reply(reply, &code, nick, &position, &has_number);
    // Stored even for a refusal, because dcc_send_finish picks its message by the codes 150 and
    // 151.
    s->reply_code = code;
    int step = s->server_step;
    if (ok && step == 2 && code == 121) {
        // The peer's server answers with its own nick, which replaces what the user typed; window
        // name, caption and switchbar order follow from it.
        buf_copy(s->nick, nick);
        s->resume_position = has_number ? position : 0;
        if (Window *w = dccsend_window(s)) {
            snprintf(w->name, sizeof w->name, "Send %s %s", s->nick, s->file);
            char caption[BUF_LINE];
            snprintf(caption, sizeof caption, "Send %s %s", s->nick, s->file);
            irc_seam()->set_caption(w, caption);
            // The list is ordered by window, and one of the names in it has just changed.
            win_list = window_list_sort(win_list);
            switchbar_redraw(nullptr);
        }
        if (dcc_send_is_valid(s))
            dcc_send_on_accept(s);
        return;
    }
    // In step 3 the accepting code is 132, and the send may have no window yet, so one is made
    // before the file goes out.
    if (ok && step == 3 && code == 132) {
        s->resume_position = has_number ? position : 0;
        if (!s->hwnd && !dccsend_make_window(s, option_get(OPT_DCC_SEND_MINIMISED_DEFAULT))) {
            if (dcc_send_is_valid(s))
                dcc_send_close(s, 0);
            return;
        }
        if (dcc_send_is_valid(s))
            dcc_send_on_accept(s);
        return;
    }
    // A step 3 send that was not accepted goes away without a message or an event.
    if (step == 3) {
        dcc_send_close(s, 0);
        return;
    }
    dcc_send_finish(s, 0, "");
}

// ---- Sending -----------------------------------------------------------------------------------

void dcc_send_on_accept(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return;
    s->state = 2;
    s->idle_seconds = 0;
    char text[BUF_LINE];
    // A plain offer still holds the listening socket here. With a token or a server step the
    // socket is already the connection to the peer, and accepting on it would fail.
    if (!s->token && !s->server_step) {
        uint32_t ip = 0;
        int port = 0;
        intptr_t peer = net_seam().accept((intptr_t)s->socket, &ip, &port);
        if (peer == -1) {
            dccsend_text(5026, text);
            dcc_send_finish(s, 0, text);
            return;
        }
        // One receiver is enough: closing the listening socket keeps a second one from taking the
        // same offer.
        net_seam().close((intptr_t)s->socket);
        s->socket = (uintptr_t)peer;
        s->local_port = 0;
        net_ip_text(ip, s->peer_address, sizeof s->peer_address);
        dcc_send_show_peer(s);
        if (!dcc_send_is_valid(s))
            return;
    }
    s->last_ack = 0;
    s->sent = 0;
    s->ack_percent = 0;
    s->percent = 0;
    // Cleared so that a transfer that breaks later is not reported with an old refusal code.
    s->reply_code = 0;
    // Half an acknowledgement from an earlier connection would shift all those that follow.
    s->ack_part.have = 0;
    // Start time and tick are set again so that the speed covers the transfer and not the wait for
    // the receiver.
    s->start_time = s->end_time = (int64_t)time(nullptr);
    s->tick = (int64_t)time_ticks_ms();
    s->seconds = 0;
    s->time_left = 0;
    s->packet_size = dcc_packet_size_round(option_get(OPT_DCC_PACKET_SIZE));
    dccsend_log(s, 5012);
    if (!dcc_send_is_valid(s))
        return;
    char path[BUF_PATH];
    snprintf(path, sizeof path, "%s%s", s->folder, s->file);
    dccsend_close_file(s);
    s->file_handle = dcc_file_seam().open(path, 0);
    if (!s->file_handle) {
        dccsend_text(5003, text);
        dcc_send_finish(s, 0, text);
        return;
    }
    if (s->size <= 0) {
        // Nothing to send: done as soon as the receiver is there.
        s->size = 0;
        // State 2 with a size of 0 meets the success test in dcc_send_finish, so an empty file
        // counts as sent.
        dcc_send_finish(s, 0, "");
        return;
    }
    if (s->resume_position > 0) {
        s->resume_position = dcc_xfer_resume_clamp(s->resume_position, s->size);
        dcc_file_seam().seek(s->file_handle, s->resume_position, 0);
        // Both counters start at the resume point: with size 1000 and position 400, 600 bytes
        // remain to be sent and acknowledged.
        s->sent = s->last_ack = s->resume_position;
        dccsend_log(s, 5013);
        if (!dcc_send_is_valid(s))
            return;
        // The receiver already has the whole file. last_ack equals the size, so finishing here is
        // a success.
        if (s->resume_position >= s->size) {
            s->sent = s->size;
            dcc_send_finish(s, 0, "");
            return;
        }
    } else {
        dccsend_log(s, 5014);
        if (!dcc_send_is_valid(s))
            return;
    }
    dccsend_notify(s, 31);
    // The notice can free the send or end it, and an ended one must not be pumped.
    if (!dcc_send_is_valid(s) || s->state != 2)
        return;
    irc_seam()->set_keepalive((intptr_t)s->socket);
    // Asked for before the first pump, so that the notices continue the work once the socket is
    // full.
    dccsend_watch(s, DCC_SEND_MSG_DATA, NET_EV_READ | NET_EV_WRITE | NET_EV_CLOSE);
    dcc_send_pump(s);
}

void dcc_send_show_peer(DccSend *s)
{
    char text[BUF_LINE];
    dccsend_text(1335, text, s->peer_address);
    dcc_send_window_refresh(s, 0, 0, 0, 0, text);
    if (!dcc_send_is_valid(s) || !conn_is_valid(s->conn))
        return;
    char entry[BUF_NAME], known[BUF_NAME] = "";
    const char *at;
    if (ial_get_address(s->nick, entry, s->conn) && (at = strrchr(entry, '@')))
        buf_copy(known, at + 1);
    uint32_t ip;
    // Only a numeric known address can be compared with the peer's; a host name is passed over.
    // When they differ, a second line shows the address known for the nick.
    if (known[0] && net_parse_ip(known, &ip) && strcmp(known, s->peer_address) != 0) {
        dccsend_text(1336, text, s->nick, known);
        dcc_send_window_refresh(s, 0, 0, 0, 0, text);
    }
}

void dcc_send_pump(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return;
    s->idle_seconds = 0;
    uintptr_t sock = s->socket;
    // The work was put off to a later message, which brings control back here.
    if (sock_defer_message(DCC_SEND_MSG_DATA, (WPARAM)sock, NET_EV_WRITE, 1))
        return;
    const DccFileSeam &files = dcc_file_seam();
    for (;;) {
        // The count lasts across calls. After DCC_XFER_TURN packets the pump offers to give way,
        // so one fast send does not hold up the rest of the program.
        if (++s->write_count >= DCC_XFER_TURN) {
            s->write_count = 0;
            if (dcc_xfer_yield(DCC_SEND_MSG_DATA, sock, NET_EV_WRITE))
                return;
        }
        // Tested on each round, since the title update at the end of the last one can end the
        // send.
        if (s->state != 2 || !s->file_handle)
            return;
        // Everything is out: the acknowledgements finish the send.
        if (s->size >= 0 && s->sent >= s->size)
            return;
        int length = s->packet_size;
        if (s->limited) {
            length = dcc_send_limited_packet(s);
            // The share for this second is used up, so the packet waits for a later message. If it
            // cannot be put off, the smallest packet goes out and the send does not stall.
            if (length == 0) {
                if (sock_defer_message(DCC_SEND_MSG_DATA, (WPARAM)sock, NET_EV_WRITE, 0))
                    return;
                length = DCC_XFER_PACKET_MIN;
            }
        }
        if (length < DCC_XFER_PACKET_MIN)
            length = DCC_XFER_PACKET_MIN;
        if (length > DCC_XFER_PACKET_MAX)
            length = DCC_XFER_PACKET_MAX;
        char text[BUF_LINE];
        // The file is read in large blocks and the packets cut from them: a read per packet
        // costs as much as the send under Wine. What the socket refuses stays in the block.
        if (s->ahead_used >= s->ahead_length) {
            // Allocated at the first read and kept for the whole transfer; dcc_send_close frees
            // it.
            if (!s->ahead && !(s->ahead = (char *)malloc(DCC_SEND_AHEAD))) {
                dccsend_text(5015, text);
                dcc_send_finish(s, 0, text);
                return;
            }
            int got = files.read(s->file_handle, s->ahead, DCC_SEND_AHEAD);
            if (got < 0) {
                dccsend_text(5015, text);
                dcc_send_finish(s, 0, text);
                return;
            }
            s->ahead_length = got;
            s->ahead_used = 0;
            // The file ended before the size that was offered. Nothing is left to write, and the
            // send ends when the receiver closes or the idle limit is reached.
            if (got == 0)
                return;
        }
        int n = s->ahead_length - s->ahead_used;
        if (n > length)
            n = length;
        int put = net_seam().send((intptr_t)sock, s->ahead + s->ahead_used, n);
        if (put < 0) {
            // The socket is full. ahead_used has not moved, so the same bytes go out at the next
            // write notice.
            if (net_seam().last_error() == NET_WOULDBLOCK)
                return;
            dccsend_text(5018, text);
            dcc_send_finish(s, 0, text);
            return;
        }
        // Moves on by what the socket took: with n 4096 and put 1000, the other 3096 bytes stay in
        // the block and are sent first next time.
        s->ahead_used += put;
        s->sent += put;
        s->second_bytes += put;
        dcc_send_update_title(s);
        if (!dcc_send_is_valid(s))
            return;
        // A short write means that the socket is full, so trying again at once would gain nothing.
        if (put < n)
            return;
        // Without fast send the next packet waits for the receiver's acknowledgement.
        if (!option_get(OPT_DCC_FAST_SEND))
            return;
    }
}

int dcc_send_read_acks(DccSend *s, int *closed)
{
    *closed = 0;
    // Fixed by the file size and the same for the whole send, as the reassembly counts on it.
    int width = dcc_ack_width(s->size);
    // Many acknowledgements in one read: each socket call is dear under Wine.
    unsigned char bytes[4096];
    for (;;) {
        int n = net_seam().recv((intptr_t)s->socket, reinterpret_cast<char *>(bytes), (int)sizeof bytes);
        // NET_WOULDBLOCK means that everything received so far has been read, which is the normal
        // way out.
        if (n < 0)
            return net_seam().last_error() == NET_WOULDBLOCK ? DCC_SEND_ACKS_DRAINED : DCC_SEND_ACKS_ERROR;
        if (n == 0) {
            *closed = 1;
            // A close is reported apart from the result, so the acknowledgements read before it
            // still count.
            return DCC_SEND_ACKS_DRAINED;
        }
        for (int at = 0; at < n;) {
            // Takes no more than the current acknowledgement lacks. With a width of 4, a read of 6
            // bytes gives one value and leaves 2 bytes in ack_part, and the next read supplies the
            // other 2.
            int take = dcc_ack_wanted(&s->ack_part, width);
            if (take > n - at)
                take = n - at;
            double value;
            int whole = dcc_ack_take(&s->ack_part, width, bytes + at, take, &value);
            at += take;
            if (!whole)
                continue;
            int verdict = dcc_ack_judge(value, s->last_ack, s->size);
            // Returns before last_ack is changed, so dcc_send_finish judges by the last value that
            // was accepted.
            if (verdict == DCC_ACK_STOP)
                return DCC_SEND_ACKS_STOP;
            // A complete verdict stores the size itself, so that the test last_ack >= size in
            // dcc_send_finish holds.
            s->last_ack = verdict == DCC_ACK_COMPLETE ? s->size : value;
            if (verdict == DCC_ACK_COMPLETE)
                return DCC_SEND_ACKS_COMPLETE;
        }
    }
}

void dcc_send_on_ack(DccSend *s)
{
    if (!dcc_send_is_valid(s) || s->state != 2)
        return;
    s->idle_seconds = 0;
    int closed = 0;
    int result = dcc_send_read_acks(s, &closed);
    char text[BUF_LINE];
    switch (result) {
    case DCC_SEND_ACKS_ERROR:
        dccsend_text(5018, text);
        dcc_send_finish(s, 0, text);
        return;
    // Both end the send without a message of their own; dcc_send_finish tells success from failure
    // by last_ack.
    case DCC_SEND_ACKS_STOP:
    case DCC_SEND_ACKS_COMPLETE:
        dcc_send_finish(s, 0, "");
        return;
    }
    // The receiver closed before the complete verdict, so no further acknowledgement can come.
    if (closed) {
        dcc_send_finish(s, 0, "");
        return;
    }
    dcc_send_update_title(s);
    if (!dcc_send_is_valid(s))
        return;
    // Without fast send this call is what sends the next packet; with it, the call is a further
    // chance to fill the socket.
    if (s->size < 0 || s->sent < s->size)
        dcc_send_pump(s);
}

// ---- The end -----------------------------------------------------------------------------------

void dcc_send_finish(DccSend *s, int cancelled, const char *message)
{
    // The messages, events and window updates below can lead back here, and the flag makes the
    // second call return at once. dccsend_restart clears it.
    if (!dcc_send_is_valid(s) || s->finished_once)
        return;
    s->finished_once = 1;
    // Acknowledgements already in the socket count before the close is judged.
    if (s->state == 2 && !cancelled && s->socket != DCC_SEND_NO_SOCKET && s->size > 0 && s->last_ack < s->size) {
        int closed = 0;
        // The result is not needed: what counts is the last_ack that the call leaves behind.
        dcc_send_read_acks(s, &closed);
    }
    s->end_time = (int64_t)time(nullptr);
    // Keeps at least one second between start and end, so the speed is not divided by 0.
    if (s->end_time <= s->start_time)
        s->end_time = s->start_time + 1;
    int success = s->state == 2 && !cancelled && (s->size <= 0 || s->last_ack >= s->size);
    // Success overwrites the state below, while the texts and the speed part still depend on how
    // the send ended.
    int state_at_end = s->state;
    if (success) {
        // The title refresh below moves both percentages to 100: set here, it would see no
        // change and leave the last title ("99%") in place.
        s->state = 9;
        s->done = 1;
    } else {
        s->failed = 1;
    }
    if (message && *message)
        dcc_send_window_refresh(s, 0, 0, 0, 0, message);
    if (!dcc_send_is_valid(s))
        return;
    // Turns off the redraws by percent; the button is redrawn directly for the final state.
    s->redraw_mark = -1;
    if (Window *w = dccsend_window(s)) {
        switchbar_redraw(w);
        dcc_send_update_title(s);
        if (!dcc_send_is_valid(s))
            return;
        if ((w = dccsend_window(s)))
            dcc_window_layout(w, 0);
        if (!dcc_send_is_valid(s))
            return;
    }
    // Also covers a send without a window, for which the refresh above was skipped.
    if (s->done)
        s->percent = s->ack_percent = 100;
    double elapsed = (double)(s->end_time - s->start_time);
    if (elapsed < 1)
        elapsed = 1;
    // Session bytes leave out what a resume skipped: 5000 bytes sent in 2 seconds give 2500,
    // however large the file is.
    if (s->size >= 0)
        s->speed = std::floor(dcc_send_session_bytes(s) / elapsed);
    // Closed before the events fire, so a script that handles them does not find the file still
    // held open here.
    dccsend_close_file(s);
    int remote = option_get(OPT_EVENTS_ON);
    const char *event = success ? "FILESENT" : "SENDFAIL";
    int number = success ? DCC_SEND_EVENT_SENT : DCC_SEND_EVENT_FAIL;
    int halted = 0;
    if (remote) {
        // Phase 1 runs first and may halt, which drops the sound, the notice and the status text.
        // Phase 0 follows and cannot halt anything.
        dcc_send_fire_event(s, event, number, 1, &halted);
        if (!dcc_send_is_valid(s))
            return;
    }
    if (!halted && !s->quiet) {
        dccsend_end_sound(s);
        dccsend_notify(s, success ? 33 : 32);
        if (!dcc_send_is_valid(s))
            return;
    }
    if (remote) {
        dcc_send_fire_event(s, event, number, 0, nullptr);
        if (!dcc_send_is_valid(s))
            return;
    }
    char text[BUF_LINE];
    // The code comes from a peer's server, so it means nothing for a send offered over IRC.
    int code = s->server_step ? s->reply_code : 0;
    if (success)
        dccsend_text(5017, text, s->file, s->nick);
    else if (code == 150)
        dccsend_text(5021, text, s->nick);
    else if (code == 151)
        dccsend_text(5023, text, s->nick);
    else if (state_at_end == 5)
        dccsend_text(4102, text, s->file, s->nick);
    else if (state_at_end == 2)
        dccsend_text(5019, text, s->file, s->nick);
    else
        dccsend_text(5025, text, s->nick);
    // Speed and duration are added where data could flow: after a success or a transfer broken off
    // in state 2. A time-out has state 5 here and shows neither.
    if (success || (state_at_end == 2 && code != 150 && code != 151)) {
        char speed[BUF_NAME];
        num_format_bytes(s->speed, speed, 1, 0, 0, 0, 0);
        buf_append(text, " (");
        if (s->start_time) {
            buf_append(text, duration_format_short(nullptr, elapsed, 1));
            buf_append(text, " ");
        }
        buf_append(text, speed);
        buf_append(text, "/Sec)");
    }
    if (!halted) {
        HWND target = conn_is_valid(s->conn) ? s->conn->status_window : s->hwnd;
        if (target) {
            win_add_separator(target, colour_ref(COLOUR_CTCP));
            dccsend_status_print(s, text);
            win_add_separator(target, colour_ref(COLOUR_CTCP));
        }
        if (!dcc_send_is_valid(s))
            return;
    }
    // A cancelled send keeps its window, even with the option to close it set.
    if (!cancelled && s->close_window && s->hwnd) {
        // The window's close handling frees the record.
        irc_seam()->close_window(s->hwnd);
        return;
    }
    // Picks the window's log line in the same order of cases as the status text above, so the two
    // agree.
    int log = success ? 5016 : code == 150 ? 5020 : code == 151 ? 5022 : state_at_end == 2 ? 5018
                      : state_at_end == 5 ? 4103 : 5024;
    dccsend_log(s, log);
    // The record stays listed with its window, which still shows the result and can start the send
    // again.
    if (dcc_send_is_valid(s))
        dcc_send_close(s, 1);
}

void dcc_send_close(DccSend *s, int keep)
{
    if (!dcc_send_is_valid(s))
        return;
    // A proxy connection under way would otherwise report to a send that no longer waits.
    // Cancelling can free the record, hence the second test.
    if (s->token)
        proxy_cancel_owner(s->token);
    if (!dcc_send_is_valid(s))
        return;
    dccsend_close_file(s);
    dccsend_close_socket(s);
    // State 0 takes the send out of the bandwidth count, the file server limit and the tick.
    s->state = 0;
    s->waiting = 0;
    free(s->ahead);
    // A kept record can be started again, and dcc_send_pump allocates a new block when it finds
    // null here.
    s->ahead = nullptr;
    if (keep)
        return;
    // Walks the links rather than the records, so removing the head needs no case of its own.
    for (DccSend **at = &dcc_sends; *at; at = &(*at)->next)
        if (*at == s) {
            *at = s->next;
            break;
        }
    free(s);
}

void dccsend_restart(DccSend *s)
{
    if (!dcc_send_is_valid(s))
        return;
    // Has to come first: it needs the old token and socket, which the lines below reset. The
    // record, its window, nick, file and size are kept.
    dcc_send_close(s, 1);
    s->state = 1;
    // With finished_once left set, the new attempt could not be ended by dcc_send_finish.
    s->done = s->failed = s->finished_once = 0;
    // A send to a peer's server greets it anew, whichever step it had reached; an IRC offer stays
    // at 0.
    if (s->server_step)
        s->server_step = 1;
    s->file_handle = 0;
    // A new token is drawn for the next offer, so a late answer to the old one does not match.
    s->token = 0;
    s->packet_size = dcc_packet_size_round(option_get(OPT_DCC_PACKET_SIZE));
    s->last_ack = s->sent = s->ack_percent = s->percent = s->resume_position = 0;
    s->ack_part.have = 0;
    memset(s->rate, 0, sizeof s->rate);
    s->start_time = s->end_time = (int64_t)time(nullptr);
    s->tick = (int64_t)time_ticks_ms();
    s->seconds = 0;
    s->time_left = 0;
    s->idle_seconds = 0;
    s->second_bytes = 0;
    s->write_count = 0;
    s->redraw_mark = 0;
    // Follows the option as it is now, not the choice made in the first request.
    s->passive = option_get(OPT_DCC_PASSIVE);
    s->socket = DCC_SEND_NO_SOCKET;
    if (Window *w = dccsend_window(s)) {
        dcc_window_layout(w, 0);
        if (!dcc_send_is_valid(s))
            return;
        dccsend_log(s, 5004, 2);
        if (!dcc_send_is_valid(s))
            return;
        if ((w = dccsend_window(s))) {
            char caption[BUF_LINE];
            // The counters were reset above, so the title falls back to the start and does not
            // keep the last percentage.
            snprintf(caption, sizeof caption, "%s Send %s %s", dcc_send_percent_text(s), s->nick, s->file);
            irc_seam()->set_caption(w, caption);
        }
    }
    // Goes through the timer like a new send, so that one place starts both.
    s->waiting = 1;
    dccsend_start_timer();
}

void dcc_send_tick()
{
    int limit = option_get(OPT_DCC_TIMEOUT_SEND);
    uint64_t now_ms = time_ticks_ms();
    for (DccSend *s = dcc_sends; s;) {
        // Taken before s is handled, because finishing can free s. If the next record goes too,
        // the walk ends and the remaining sends are served at the next tick.
        DccSend *next = s->next;
        if (s->state == 1 || s->state == 2) {
            // Gives a limited send a fresh share, which dcc_send_pump then uses up.
            s->second_bytes = 0;
            // The counter is cleared by traffic, so a limit of 60 ends the send at the 60th tick
            // in a row without any. A limit of 0 turns the time-out off.
            if (++s->idle_seconds >= limit && limit > 0) {
                // Set before finishing: it makes the send a failure and selects the time-out
                // texts.
                s->state = 5;
                dcc_send_finish(s, 0, "");
            } else {
                s->end_time = (int64_t)time(nullptr);
                s->seconds++;
                // rate keeps the last five samples: the entries at 1 to 4 move down to 0 to 3, and
                // the newest goes to 4.
                memmove(&s->rate[0], &s->rate[1], sizeof s->rate[0] * 4);
                s->rate[4].bytes = dcc_send_session_bytes(s);
                s->rate[4].ms = (int64_t)now_ms;
                dcc_send_window_refresh(s, 0, 0, 0, 1, nullptr);
            }
        }
        // An end may free other records: go on from a record that is still listed.
        s = dcc_send_is_valid(next) ? next : nullptr;
    }
}

// A name lookup for a send: kind 8 the peer's DCC server, kind 9 the firewall's address.
void dcc_send_on_lookup(int kind, HWND owner, const char *text, const char *result)
{
    uint32_t ip;
    char message[BUF_LINE];
    if (kind == 8) {
        DccSend *s = dcc_send_find_by_window(owner);
        // The window was closed while the lookup ran, so there is no send left to answer.
        if (!s)
            return;
        if (result && result[0] && net_parse_ip(result, &ip)) {
            buf_copy(s->peer_address, result);
            dcc_send_connect(s);
        } else {
            dccsend_text(5005, message);
            dcc_send_finish(s, 0, message);
        }
        return;
    }
    if (kind != 9)
        return;
    for (DccSend *s = dcc_sends; s; s = s->next) {
        // Finds the send by what dcc_send_offer_start left: state 1, port 0, a token and the very
        // name that was looked up.
        if (s->state != 1 || s->port != 0 || !s->token || strcmp(s->peer_address, text) != 0)
            continue;
        if (result && result[0] && net_parse_ip(result, &ip)) {
            // Replacing the name also takes this send out of the search, so when two wait for the
            // same host, the second answer goes to the other one.
            buf_copy(s->peer_address, result);
            // The number passed is 0 because dccsend_offer derives it from the numeric text.
            dccsend_offer(s, result, 0, 5);
        } else {
            dccsend_text(5011, message);
            dcc_send_finish(s, 0, message);
        }
        // One answer serves one send. Returning here also avoids stepping on from s, which the
        // offer may have freed.
        return;
    }
}
