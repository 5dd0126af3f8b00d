// Exit and close confirmations: collect the reasons that apply, say them in one message,
// ask Yes or No.
#include "app/confirm.h"

#include <cstdint>

#include "core/options.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "app/frame.h"
#include "app/services.h"

void confirm_set_seam(const ConfirmSeam *s)
{
    seam_put(s);
}

static const ConfirmSeam *current_seam()
{
    return &seam_in_force(confirm_system_seam);
}

// Reason lines of the bits 2, 4, 8, 16 and 32.
static const int exit_reasons[] = {3903, 3904, 3905, 3906, 3907};
// The zeros stand for bits 16 and 32, which status_close_reason_bits does not set; confirm_text
// skips a zero id.
static const int status_reasons[] = {3910, 3911, 3912, 0, 0};

static int is_query(const Window *w)
{
    return w->kind == WIN_KIND_QUERY && w->subtype == 1;
}

// Bit 1 asks without a reason of its own; each higher bit adds a line. Windows count only if their
// connection is up, so an open channel on a live connection gives 2 + 4 = 6 when both options are
// on.
int exit_reason_bits()
{
    int bits = 0;
    if (option_get(OPT_EXIT_ASK_ALWAYS))
        bits |= 1;
    for (ServerConnection *conn = conn_list; conn; conn = conn->next) {
        if (!conn_is_connected(conn))
            continue;
        if (option_get(OPT_EXIT_ASK_CONNECTED))
            bits |= 2;
        for (Window *w = win_list; w; w = w->next) {
            if (w->connection != conn)
                continue;
            if (w->kind == WIN_KIND_CHANNEL && option_get(OPT_EXIT_ASK_CHANNELS))
                bits |= 4;
            if (is_query(w) && option_get(OPT_EXIT_ASK_QUERIES))
                bits |= 8;
        }
    }
    // Active chats share bit 8 with query windows, so both together still give one reason line.
    if (option_get(OPT_EXIT_ASK_DCC_CHATS))
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            if (c->state == 3)
                bits |= 8;
    if (option_get(OPT_EXIT_ASK_DCC_SENDS)) {
        for (DccSend *s = dcc_sends; s; s = s->next)
            if (s->state == 1 || s->state == 2)
                bits |= 16;
        // Files being received are lost just the same.
        for (DccGet *g = dcc_gets; g; g = g->next)
            if (g->state >= 2 && g->state <= 4)
                bits |= 16;
    }
    if (option_get(OPT_EXIT_ASK_SONG) && current_seam()->song_playing())
        bits |= 32;
    return bits;
}

int status_close_reason_bits(const Window *status)
{
    int bits = 0;
    if (option_get(OPT_CLOSE_STATUS_ASK_ALWAYS))
        bits |= 1;
    ServerConnection *conn = status->connection;
    // Without a live connection only the "always" bit can be set.
    if (!conn || !conn_is_connected(conn))
        return bits;
    if (option_get(OPT_CLOSE_STATUS_ASK_CONNECTED))
        bits |= 2;
    for (Window *w = win_list; w; w = w->next) {
        if (w->connection != conn)
            continue;
        if (w->kind == WIN_KIND_CHANNEL && option_get(OPT_CLOSE_STATUS_ASK_CHANNELS))
            bits |= 4;
        if (is_query(w) && option_get(OPT_CLOSE_STATUS_ASK_QUERIES))
            bits |= 8;
    }
    return bits;
}

// reason_ids needs five entries, as 2 << i runs from 2 to 32. Bits 5 give the question, a line
// break and the text of entry 1 (bit 4); bit 1 alone gives just the question.
void confirm_text(int first_id, const int *reason_ids, int bits, char (&out)[BUF_LINE])
{
    char line[BUF_LINE];
    res_string(first_id, line);
    buf_copy(out, line);
    if (bits == 1)
        return;
    buf_append(out, "\r\n");
    for (int i = 0; i < 5; i++)
        if ((bits & (2 << i)) && reason_ids[i]) {
            res_string(reason_ids[i], line);
            buf_append(out, line);
        }
}

static int ask(HWND owner, int title_id, const char *text)
{
    char title[BUF_LINE];
    res_string(title_id, title);
    // Any answer other than 1 counts as No.
    return dlg_ask(owner, title, text, nullptr, 4, 3, 0, 0, 0, 0) == 1 ? 1 : 0;
}

// Returns 1 at once, without a question, when no reason applies.
int app_confirm_exit(HWND parent)
{
    const int bits = exit_reason_bits();
    if (!bits)
        return 1;
    char text[BUF_LINE];
    confirm_text(STR_EXIT_QUESTION, exit_reasons, bits, text);
    return ask(app_active_hwnd ? parent : nullptr, STR_EXIT_TITLE, text);
}

static int listed(const Window *record)
{
    // Compares addresses only and never reads through record, so it can be asked about a window
    // that may already be freed.
    for (Window *w = win_list; w; w = w->next)
        if (w == record)
            return 1;
    return 0;
}

static uint64_t last_asked(const Window *w)
{
    // The tick is split over two 32-bit fields. The cast must come before the shift, or the high
    // half would be lost.
    return (uint64_t)w->statusScratch2 << 32 | w->statusScratch1;
}

static void set_last_asked(Window *w, uint64_t tick)
{
    w->statusScratch1 = (uint32_t)tick;
    w->statusScratch2 = (uint32_t)(tick >> 32);
}

// Asks only for a status window while at least two connections exist; otherwise the close goes
// ahead.
int status_confirm_close(HWND status_window)
{
    Window *w = win_find_by_hwnd(status_window);
    int connections = 0;
    for (ServerConnection *c = conn_list; c; c = c->next)
        connections++;
    if (!w || w->kind != WIN_KIND_STATUS || connections < 2)
        return 1;

    const ConfirmSeam *s = current_seam();
    const uint64_t now = s->ticks();
    // Zero means never asked or last answered No, so the question is due. The last > now test
    // comes before the subtraction, which would wrap around in unsigned arithmetic.
    const uint64_t last = last_asked(w);
    // A close repeated within a second is not asked again.
    if (last && (last > now || now - last < 1000))
        return 1;
    // Stamped before the question goes up, so a repeated close in the next second already finds
    // it.
    set_last_asked(w, now);

    const int bits = status_close_reason_bits(w);
    if (!bits)
        return 1;

    // A hidden status window cannot own the message: the frame does if it is an MDI child, else
    // nobody.
    HWND owner = status_window;
    if (!s->window_shown(status_window))
        owner = s->is_mdi_child(status_window) ? app_frame_window() : nullptr;
    char text[BUF_LINE];
    confirm_text(STR_STATUS_QUESTION, status_reasons, bits, text);
    const int yes = ask(owner, STR_STATUS_TITLE, text);
    // The record may go away while the question is open, so it is looked up again before being
    // written. Yes restarts the second from the answer; No clears the stamp, so the next close
    // asks again.
    if (listed(w))
        set_last_asked(w, yes ? s->ticks() : 0);
    return yes;
}
