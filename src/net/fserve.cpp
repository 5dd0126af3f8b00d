// The file server's commands, listings and output steps. The peer never leaves the home
// folder: names it gives for get and read hold no folder at all, cd moves one folder at a
// time, and every path opened, listed or offered is made full and checked against home.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/encoding.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/print.h"
#include "irc/encode_outgoing.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "net/dccchat.h"
#include "net/fserve.h"
#include "net/netseam.h"
#include "net/services.h"

namespace {

// Runs a peer's file server session as a resumable state machine. fserve_handle_command splits a
// received line and picks a command; the command fills the session's pending text, file or queue,
// sets fserve_step and calls fserve_advance. That sends until the peer has to answer, or until a
// send falls short, when it returns 0 and a later call carries on from the same step. Since the
// DccChatSession holds one pending text and one send offset, new commands are taken only in
// FSERVE_IDLE and FSERVE_WAIT_MORE. fserve_release drops the open file and the queue.
constexpr int FSERVE_WORDS = 40;
constexpr int FSERVE_NAME_MAX = 128;
constexpr int FSERVE_PAGE_DEFAULT = 20;
constexpr int FSERVE_COLUMNS_DEFAULT = 4;
constexpr int FSERVE_LINE_MAX = 1024;

FILE *fserve_file(DccChatSession *c)
{
    return static_cast<FILE *>(c->fserve_file);
}

// Clearing the pointer lets this be called at any step, even twice in a row, without closing the
// same file again.
void fserve_close_file(DccChatSession *c)
{
    if (c->fserve_file)
        fclose(fserve_file(c));
    c->fserve_file = nullptr;
}

// Sends the rest of a unit of output: 1 when it has all gone out. A unit that goes out in
// part keeps its offset, so the next write notice sends only what is left.
int fserve_send(DccChatSession *c, const char *text)
{
    // Encoding is done on a copy at every call, and the offset counts encoded bytes. A retry must
    // therefore pass the same text, or the rest would be cut from the wrong place.
    char line[BUF_LINE];
    buf_copy(line, text);
    irc_encode_outgoing(c->hwnd, c->conn, line, ENC_UTF8);
    if (g_lang_sjis > 0)
        irc_encode_outgoing(c->hwnd, c->conn, line, ENC_JAPANESE | ENC_SJIS_TO_JIS);
    int length = (int)strlen(line);
    // An offset past the end cannot belong to this text, so it starts from the beginning.
    if (c->fserve_sent > length)
        c->fserve_sent = 0;
    while (c->fserve_sent < length) {
        // With 60 of 100 bytes taken and the next send giving 0 or less, fserve_sent stays 60 and
        // the next call sends the last 40. An error and a full socket look the same here: both
        // leave the step as it is.
        int n = net_seam().send((intptr_t)c->socket, line + c->fserve_sent, length - c->fserve_sent);
        if (n <= 0)
            return 0;
        c->fserve_sent += n;
    }
    c->fserve_sent = 0;
    return 1;
}

void fserve_local(DccChatSession *c, const char *text, int colour)
{
    if (!c->hwnd)
        return;
    irc_print_opts_default();
    irc_seam()->add_line(c->hwnd, text, colour_ref(colour));
}

// The part of a path below the home folder ("" at home).
const char *fserve_below_home(const DccChatSession *c, const char *path)
{
    // With home D:\pub, the path D:\pub\music gives \music. A path that does not start with home
    // comes back whole.
    size_t n = strlen(c->fserve_home);
    return text_equal_nocase_n(path, c->fserve_home, n) ? path + n : path;
}

// The text is kept in the pending buffer, so FSERVE_REPLY can offer the same text again after a
// short send. The reply ends in FSERVE_IDLE with no prompt.
void fserve_reply(DccChatSession *c, int id)
{
    res_string(id, c->fserve_pending);
    c->fserve_sent = 0;
    c->fserve_step = FSERVE_REPLY;
    fserve_advance(c);
}

// The pending buffer holds the path only until FSERVE_OPEN_FILE has opened it; after that it holds
// the line being sent. A size of 0 means the page prompt shows no percentage.
void fserve_show_file(DccChatSession *c, const char *path, double size)
{
    fserve_close_file(c);
    buf_copy(c->fserve_pending, path);
    c->fserve_file_size = size;
    c->fserve_line_count = 0;
    c->fserve_sent = 0;
    c->fserve_step = FSERVE_OPEN_FILE;
    fserve_advance(c);
}

void fserve_lower(char *text)
{
    for (char *p = text; *p; p++)
        *p = (char)text_lower_ascii(*p);
}

// The words from the first on, joined with single blanks, cut to 128 characters and
// lower-cased.
void fserve_join(char **words, int first, char *out)
{
    out[0] = 0;
    // Relies on the null pointer that ends the words array, and on out having room for BUF_PATH.
    for (int i = first; words[i]; i++) {
        if (i > first)
            buf_append(out, BUF_PATH, " ");
        buf_append(out, BUF_PATH, words[i]);
    }
    if (strlen(out) > FSERVE_NAME_MAX)
        out[FSERVE_NAME_MAX] = 0;
    fserve_lower(out);
}

// A name the peer gives for a file: no folder, drive, stream or dots to climb with.
int fserve_plain_name(const char *name)
{
    size_t n = strlen(name);
    // Windows drops a trailing dot, so "a." would open "a" under another name. A lone "." gets
    // through, and fserve_file_path then refuses it because it is not a file.
    if (!n || strpbrk(name, "\\/:") || strstr(name, "..") || (n > 1 && name[n - 1] == '.') ||
        file_is_device(name))
        return 0;
    return 1;
}

// The file of that plain name in the current folder, inside home: its full path.
int fserve_file_path(DccChatSession *c, const char *name, char *out)
{
    if (!fserve_plain_name(name))
        return 0;
    snprintf(out, BUF_PATH, "%s\\%s", c->fserve_folder, name);
    // Kind 1 is a file and kind 2, used in fserve_cd, a folder. The inside check runs on the
    // finished path, after the name test.
    return fsys_kind(out) == 1 && fserve_path_inside(c->fserve_home, out);
}

void fserve_go_up(DccChatSession *c)
{
    char *slash = strrchr(c->fserve_folder, '\\');
    if (slash)
        *slash = 0;
    // With home D:\srv\pub, going up from home gives D:\srv, which is outside, so the folder is
    // set back to home.
    if (!fserve_path_inside(c->fserve_home, c->fserve_folder))
        buf_copy(c->fserve_folder, c->fserve_home);
}

void fserve_cd(DccChatSession *c, char **words)
{
    // Matches by the first four characters, so "cd..\x" also goes up a single folder. A bare "cd"
    // changes nothing and falls through to show the folder's note or the prompt again.
    if (text_equal_nocase_n(words[0], "cd..", 4)) {
        fserve_go_up(c);
    } else if (words[1]) {
        char target[BUF_PATH];
        fserve_join(words, 1, target);
        for (char *p = target; *p; p++)
            if (*p == '/')
                *p = '\\';
        size_t n = strlen(target);
        // The order matters: "." stays put, and anything starting with ".." climbs one folder
        // whatever follows it, so "..\..\x" never reaches the refusal below.
        if (!strcmp(target, ".")) {
        } else if (!strncmp(target, "..", 2)) {
            fserve_go_up(c);
        } else if (strchr(target, '\\') || strstr(target, "..") || strchr(target, ':') ||
                   (n > 1 && target[n - 1] == '.')) {
            fserve_reply(c, 2602);
            return;
        } else {
            char path[BUF_PATH];
            snprintf(path, sizeof path, "%s\\%s", c->fserve_folder, target);
            // The current folder changes only after these tests pass, so a failed cd leaves it as
            // it was.
            if (file_is_device(target) || fsys_kind(path) != 2 || !fserve_path_inside(c->fserve_home, path)) {
                fserve_reply(c, 2603);
                return;
            }
            buf_copy(c->fserve_folder, path);
        }
    }
    path_trim_trailing(c->fserve_folder);
    char note[BUF_PATH];
    // A dirinfo.srv in the folder is shown on entry, and the prompt follows when the file ends.
    // Otherwise the prompt comes at once.
    snprintf(note, sizeof note, "%s\\dirinfo.srv", c->fserve_folder);
    if (fsys_kind(note) == 1) {
        fserve_show_file(c, note, 0);
        return;
    }
    c->fserve_step = FSERVE_PROMPT;
    fserve_advance(c);
}

void fserve_dir(DccChatSession *c, char **words)
{
    char mask[BUF_PATH];
    snprintf(mask, sizeof mask, "%s\\", c->fserve_folder);
    // The wide form is decided anew for each listing, while -b, -k and the column count stay with
    // the session for later ones.
    c->fserve_wide = !strcasecmp(words[0], "ls");
    int named = 0;
    for (int i = 1; words[i]; i++) {
        const char *w = words[i];
        if (!strcasecmp(w, "/w")) {
            c->fserve_wide = 1;
        } else if (!strcasecmp(w, "-b")) {
            c->fserve_bytes = 1;
        } else if (!strcasecmp(w, "-k")) {
            c->fserve_bytes = 0;
        } else if (w[0] == '-' && w[1] >= '0' && w[1] <= '9') {
            // "-3" sets three columns. "-12" is out of range and ignored, yet it is still taken as
            // an option and not as a file mask.
            int n = atoi(w + 1);
            if (n >= 1 && n <= 9)
                c->fserve_columns = n;
        } else {
            // Only the name part counts: a listing never looks outside the current folder.
            char name[BUF_PATH];
            const char *base = w;
            for (const char *p = w; *p; p++)
                if (*p == '\\' || *p == '/' || *p == ':')
                    base = p + 1;
            buf_copy(name, base);
            fserve_lower(name);
            if (!strcmp(name, "..") || !strcmp(name, "."))
                continue;
            buf_append(mask, name);
            named = 1;
        }
    }
    if (!named)
        buf_append(mask, "*.*");
    // Anything left of an older listing goes first, so the two cannot mix. If the new one fails,
    // its partial queue is freed too and the step stays idle.
    list_free(&c->fserve_queue);
    if (!fserve_list_dir(c, mask)) {
        list_free(&c->fserve_queue);
        return;
    }
    c->fserve_sent = 0;
    c->fserve_step = FSERVE_LISTING;
    fserve_advance(c);
}

// Counts sends in state 1 or 2 to this peer. Address is the key, so a change of nick does not
// reset the count; the nick is compared only when the send's address is the unknown text.
int fserve_sends_to_peer(DccChatSession *c)
{
    char unknown[BUF_LINE];
    res_string(5001, unknown);
    int n = 0;
    for (DccSend *s = dcc_sends; s; s = s->next) {
        if (s->state != 1 && s->state != 2)
            continue;
        if (!strcmp(s->peer_address, unknown))
            n += text_equal_nocase(s->nick, c->nick);
        else
            n += !strcmp(s->peer_address, c->peer_address);
    }
    return n;
}

void fserve_get(DccChatSession *c, char **words)
{
    // Peers of the DCC server ask for files with their own request.
    if (c->server_step == 3)
        return;
    if (!words[1]) {
        fserve_reply(c, 2607);
        return;
    }
    char name[BUF_PATH], path[BUF_PATH];
    fserve_join(words, 1, name);
    // The refusals run in order, and the peer hears only the first: bad name, then its own limit,
    // then the limit for the whole file server.
    if (!fserve_file_path(c, name, path)) {
        fserve_reply(c, 2604);
        return;
    }
    // With max_gets at 2, a third file is refused while two are under way; at 0 each request is
    // refused.
    if (fserve_sends_to_peer(c) >= c->max_gets) {
        fserve_reply(c, 2605);
        return;
    }
    if (dcc_send_fserve_limit_reached()) {
        fserve_reply(c, 2606);
        return;
    }
    // Zero-initialised, so the fields not set here stay 0. A send that starts leaves the step idle
    // and says nothing in the chat.
    DccSendRequest request{};
    request.window = conn_is_valid(c->conn) ? c->conn->status_window : nullptr;
    buf_copy(request.nick, c->nick);
    buf_copy(request.file, path);
    request.quiet = 1;
    request.limited = 1;
    request.close_when_done = 1;
    request.minimised = 1;
    request.passive = option_get(OPT_DCC_PASSIVE);
    request.conn = c->conn;
    dcc_send_start(&request);
}

void fserve_read(DccChatSession *c, char **words)
{
    int first = 1;
    if (!c->fserve_page_lines)
        c->fserve_page_lines = FSERVE_PAGE_DEFAULT;
    if (words[1] && words[1][0] == '-') {
        // The page length is held to 5 through 50 and stays for later reads: "-3" gives 5, "-80"
        // gives 50, and "-x" gives 5 because atoi returns 0.
        int n = atoi(words[1] + 1);
        c->fserve_page_lines = n < 5 ? 5 : n > 50 ? 50 : n;
        first = 2;
    }
    if (!words[first]) {
        fserve_reply(c, 2607);
        return;
    }
    char name[BUF_PATH], path[BUF_PATH];
    fserve_join(words, first, name);
    uint64_t size = 0;
    // An empty file is refused like a missing one, so a file shown by this command has a size to
    // divide by in FSERVE_MORE.
    if (!fserve_file_path(c, name, path) || !fsys_size64(path, &size) || size == 0) {
        fserve_reply(c, 2608);
        return;
    }
    fserve_show_file(c, path, (double)size);
}

// One line of the shown file into the pending text: 0 at its end.
int fserve_next_line(DccChatSession *c)
{
    FILE *f = fserve_file(c);
    if (!f)
        return 0;
    // Reads at most 1024 characters, so a line of 2500 goes out as pieces of 1024, 1024 and 452,
    // each counted as one line of the page.
    char line[FSERVE_LINE_MAX + 2];
    if (!fgets(line, FSERVE_LINE_MAX + 1, f))
        return 0;
    size_t n = strlen(line);
    int ended = n && line[n - 1] == '\n';
    if (ended)
        line[--n] = 0;
    // The file is opened in binary mode, so the carriage return of a Windows line ending is still
    // there and has to be cut off.
    if (n && line[n - 1] == '\r')
        line[--n] = 0;
    buf_copy(c->fserve_pending, line);
    buf_append(c->fserve_pending, "\n");
    c->fserve_sent = 0;
    return 1;
}

// Called once a line has gone out in full, so a line sent in two parts counts once. The count
// starts again from 0 at each page end.
void fserve_after_line(DccChatSession *c)
{
    if (!c->fserve_page_lines)
        c->fserve_page_lines = FSERVE_PAGE_DEFAULT;
    if (++c->fserve_line_count >= c->fserve_page_lines) {
        c->fserve_line_count = 0;
        c->fserve_step = FSERVE_MORE;
    } else {
        c->fserve_step = FSERVE_FILE_LINES;
    }
}

struct FserveEntry {
    char name[BUF_PATH];
    int folder;
    uint64_t size;
};

// Handed to fserve_collect as its context. fserve_list_dir owns both lists and frees them; failed
// tells it that the walk stopped because an entry could not be added. folder must end in a
// backslash, as names are joined straight onto it.
struct FserveListing {
    TextLine *folders;
    TextLine *files;
    const char *folder;
    int failed;
};

int fserve_collect(const char *name, int is_folder, uint64_t, void *ctx)
{
    FserveListing *l = static_cast<FserveListing *>(ctx);
    char text[BUF_PATH];
    buf_copy(text, name);
    if (is_folder) {
        // Folders are put in capitals and files in small letters, which is all that marks the
        // difference in a wide listing.
        for (char *p = text; *p; p++)
            if (*p >= 'a' && *p <= 'z')
                *p = (char)(*p - 32);
        TextLine *head = list_append(l->folders, text, 0);
        if (!head) {
            l->failed = 1;
            return 0;
        }
        l->folders = head;
        return 1;
    }
    fserve_lower(text);
    // The folder note is left out of listings; fserve_cd shows it.
    if (!strcmp(text, "dirinfo.srv"))
        return 1;
    char path[BUF_PATH];
    // Uses the name as it was found, not the lower-cased copy, which a case-sensitive file system
    // might not find.
    snprintf(path, sizeof path, "%s%s", l->folder, name);
    uint64_t size = 0;
    fsys_size64(path, &size);
    TextLine *head = list_append(l->files, text, 0);
    if (!head) {
        l->failed = 1;
        return 0;
    }
    l->files = head;
    // list_append returns the head, and the head's prev leads to the last entry, the one just
    // added. Without this step the size would land on the first file.
    TextLine *tail = head->prev ? head->prev : head;
    // An intptr_t may hold only 32 bits, so the size is split: 5368709120 bytes become num1
    // 0x40000000 and num2 1. fserve_list_dir joins them again.
    tail->num1 = (intptr_t)(size & 0xffffffffu);
    tail->num2 = (intptr_t)(size >> 32);
    return 1;
}

int fserve_queue(DccChatSession *c, const char *text)
{
    TextLine *head = list_append(c->fserve_queue, text, 0);
    if (!head)
        return 0;
    c->fserve_queue = head;
    return 1;
}

}  // namespace

int fserve_path_inside(const char *home, const char *path)
{
    char full_home[BUF_PATH], full[BUF_PATH];
    // Both paths are made full first, so the comparison sees where a path really leads. A path
    // that cannot be made full counts as outside.
    if (!path_full(home, full_home) || !path_full(path, full))
        return 0;
    path_trim_trailing(full_home);
    path_trim_trailing(full);
    // A colon past the drive names a stream or is no usable name at all.
    if (strchr(full + 2, ':'))
        return 0;
    size_t n = strlen(full_home);
    if (!n || !text_equal_nocase_n(full, full_home, n))
        return 0;
    // A matching start is not enough: D:\pub2 begins with D:\pub, but its next character is "2"
    // and not a backslash, so it is outside.
    return full[n] == 0 || full[n] == '\\';
}

// Only queues lines; FSERVE_LISTING sends them. Answers 0 when a line or entry could not be added,
// leaving the caller to free what was queued.
int fserve_list_dir(DccChatSession *c, const char *mask)
{
    char folder[BUF_PATH];
    buf_copy(folder, mask);
    char *slash = strrchr(folder, '\\');
    const char *pattern = mask + (slash ? slash - folder + 1 : 0);
    if (slash)
        slash[1] = 0;
    // Outside home nothing is queued but the answer is still 1, so the listing ends with no
    // output.
    if (!fserve_path_inside(c->fserve_home, folder))
        return 1;
    FserveListing l{};
    l.folder = folder;
    char here[BUF_PATH];
    buf_copy(here, folder);
    path_trim_trailing(here);
    // The entry for the parent appears only below home, and only when the pattern lets it through.
    if (!text_equal_nocase(here, c->fserve_home) && text_match_wild(pattern, "..", 0)) {
        l.folders = list_append(l.folders, "..", 0);
        if (!l.folders)
            return 0;
    }
    fsys_list(folder, pattern, fserve_collect, &l);
    if (l.failed) {
        list_free(&l.folders);
        list_free(&l.files);
        return 0;
    }
    l.folders = list_sort_lines(l.folders, SORT_TEXT, nullptr);
    l.files = list_sort_lines(l.files, SORT_TEXT, nullptr);
    char line[BUF_LINE];
    snprintf(line, sizeof line, "[%s]\n", fserve_below_home(c, mask));
    int ok = fserve_queue(c, line);
    int columns = c->fserve_columns ? c->fserve_columns : FSERVE_COLUMNS_DEFAULT;
    line[0] = 0;
    int in_line = 0;
    // Folders come first, then files. In a wide listing the row and its cell count carry over
    // between the passes, so files go on in the row where the folders stopped.
    for (int pass = 0; pass < 2 && ok; pass++) {
        for (TextLine *e = pass ? l.files : l.folders; e && ok; e = e->next) {
            if (c->fserve_wide) {
                char cell[BUF_PATH];
                snprintf(cell, sizeof cell, "%-15s", e->text);
                buf_append(line, cell);
                if (++in_line >= columns) {
                    buf_append(line, "\n");
                    ok = fserve_queue(c, line);
                    line[0] = 0;
                    in_line = 0;
                }
                continue;
            }
            if (!pass) {
                snprintf(line, sizeof line, "%s\n", e->text);
            } else {
                uint64_t size = (uint64_t)(uint32_t)e->num1 | (uint64_t)(uint32_t)e->num2 << 32;
                char amount[BUF_NAME];
                if (c->fserve_bytes)
                    snprintf(amount, sizeof amount, "%llu b", (unsigned long long)size);
                else
                    num_format_bytes((double)size, amount, 1, 1, 0, 1, 1);
                // Lines the sizes up on the right: "readme.txt" and "512 b" take 10 and 5, leaving
                // a pad of 8. When the two are too long the pad is 0 and the two blanks in the
                // format still part them.
                int pad = 23 - (int)strlen(e->text) - (int)strlen(amount);
                snprintf(line, sizeof line, "%s  %*s%s\n", e->text, pad > 0 ? pad : 0, "", amount);
            }
            ok = fserve_queue(c, line);
            line[0] = 0;
        }
    }
    // Sends off the last wide row when it has fewer cells than a full one.
    if (ok && in_line) {
        buf_append(line, "\n");
        ok = fserve_queue(c, line);
    }
    if (ok)
        ok = fserve_queue(c, res_string(2601, line));
    list_free(&l.folders);
    list_free(&l.files);
    return ok;
}

// Answers 1 when the step has come to rest and 0 when a send fell short or the session or its
// socket is gone.
int fserve_advance(DccChatSession *c)
{
    char text[BUF_LINE];
    // Bounds one call, since a long run of steps would otherwise hold up the program's other
    // messages.
    for (int guard = 0; guard < 100000; guard++) {
        if (!dcc_chat_is_valid(c) || c->socket == (uintptr_t)-1)
            return 0;
        switch (c->fserve_step) {
        case FSERVE_GREETING:
            // After a short send this step runs again and builds the same text, which is what
            // fserve_sent needs to go on at the right byte.
            snprintf(text, sizeof text, "Quib %s File Server\n", app_version_text);
            if (!fserve_send(c, text))
                return 0;
            // A welcome file takes the place of the summary: once it ends, the step goes straight
            // to the prompt.
            if (c->fserve_welcome[0]) {
                buf_copy(c->fserve_pending, c->fserve_welcome);
                c->fserve_file_size = 0;
                c->fserve_step = FSERVE_OPEN_FILE;
            } else {
                c->fserve_step = FSERVE_SUMMARY;
            }
            break;
        case FSERVE_SUMMARY:
            if (!fserve_send(c, res_string(2609, text)))
                return 0;
            c->fserve_step = FSERVE_PROMPT;
            break;
        case FSERVE_OPEN_FILE: {
            fserve_close_file(c);
            c->fserve_file = ini_os_fopen(c->fserve_pending, "rb");
            // A failed open is told to the local user only. The file stays null, so
            // FSERVE_FILE_LINES finds no line and moves on to the prompt.
            if (!c->fserve_file) {
                res_format(text, 2611, c->fserve_pending);
                fserve_local(c, text, COLOUR_INFO);
            }
            c->fserve_line_count = 0;
            c->fserve_step = FSERVE_FILE_LINES;
            break;
        }
        case FSERVE_PROMPT: {
            // At home the part below is empty, so the peer sees [\] and not the real path; the
            // full path is printed only in the local window.
            const char *below = fserve_below_home(c, c->fserve_folder);
            snprintf(text, sizeof text, "[%s]\n", below[0] ? below : "\\");
            if (!fserve_send(c, text))
                return 0;
            c->fserve_step = FSERVE_IDLE;
            size_t n = strlen(c->fserve_folder);
            snprintf(text, sizeof text, "[%s%s]", c->fserve_folder, n && c->fserve_folder[n - 1] == ':' ? "\\" : "");
            fserve_local(c, text, COLOUR_INFO);
            return 1;
        }
        // Finishes the line already in the pending buffer. Going back to FSERVE_FILE_LINES would
        // read the next line over it and lose the unsent rest.
        case FSERVE_RESEND_LINE:
            if (!fserve_send(c, c->fserve_pending))
                return 0;
            fserve_after_line(c);
            break;
        case FSERVE_FILE_LINES:
            if (!fserve_next_line(c)) {
                fserve_close_file(c);
                c->fserve_step = FSERVE_PROMPT;
                break;
            }
            if (!fserve_send(c, c->fserve_pending)) {
                c->fserve_step = FSERVE_RESEND_LINE;
                return 0;
            }
            fserve_after_line(c);
            break;
        case FSERVE_REPLY:
            if (!fserve_send(c, c->fserve_pending))
                return 0;
            c->fserve_step = FSERVE_IDLE;
            return 1;
        case FSERVE_LISTING:
            // An entry leaves the queue only after it has gone out in full, so a short send
            // resumes with the same entry.
            while (c->fserve_queue) {
                if (!fserve_send(c, c->fserve_queue->text))
                    return 0;
                c->fserve_queue = list_remove(c->fserve_queue, c->fserve_queue);
            }
            c->fserve_step = FSERVE_IDLE;
            return 1;
        case FSERVE_MORE: {
            FILE *f = fserve_file(c);
            if (f && c->fserve_file_size > 0) {
#ifdef _WIN32
                int64_t position = _ftelli64(f);  // a long holds no more than 2 GB there
#else
                int64_t position = ftello(f);
#endif
                // At position 1000 of a 4000-byte file this gives 25. A failed position query is
                // negative and counts as 0.
                int percent = (int)((double)(position < 0 ? 0 : position) * 100 / c->fserve_file_size);
                res_format(text, 2612, percent);
            } else {
                res_string(2613, text);
            }
            if (!fserve_send(c, text))
                return 0;
            // The file stays open across the wait, so "c" goes on from where reading stopped.
            c->fserve_step = FSERVE_WAIT_MORE;
            return 1;
        }
        default:
            return 1;
        }
    }
    return 1;
}

void fserve_handle_command(DccChatSession *c)
{
    // A line that arrives while output is still going out is dropped, not kept for later, because
    // a command would overwrite the pending text.
    if (!dcc_chat_is_valid(c) || (c->fserve_step != FSERVE_IDLE && c->fserve_step != FSERVE_WAIT_MORE))
        return;
    // strtok writes into its input, so the session's line is copied. The words point into this
    // static buffer and hold until the next command; words past the fortieth are ignored.
    static char copy[BUF_LINE];
    buf_copy(copy, c->line);
    char *words[FSERVE_WORDS + 1];
    int count = 0;
    for (char *p = strtok(copy, " "); p && count < FSERVE_WORDS; p = strtok(nullptr, " "))
        words[count++] = p;
    words[count] = nullptr;
    if (!count)
        return;
    if (c->fserve_step == FSERVE_WAIT_MORE) {
        // Any other word, even a valid command, only ends the file and brings the prompt back; it
        // is not carried out. A blank line has already returned above and keeps the wait.
        if (!strcasecmp(words[0], "c")) {
            c->fserve_step = FSERVE_FILE_LINES;
        } else {
            fserve_close_file(c);
            c->fserve_step = FSERVE_PROMPT;
        }
        fserve_advance(c);
        return;
    }
    const char *w = words[0];
    // Compares two characters only, so that "cd.." written as one word reaches fserve_cd. Other
    // words starting with cd go there as well.
    if (text_equal_nocase_n(w, "cd", 2))
        fserve_cd(c, words);
    else if (!strcasecmp(w, "dir") || !strcasecmp(w, "ls"))
        fserve_dir(c, words);
    else if (!strcasecmp(w, "get"))
        fserve_get(c, words);
    else if (!strcasecmp(w, "read"))
        fserve_read(c, words);
    else if (!strcasecmp(w, "help") || !strcmp(w, "?"))
        fserve_reply(c, 2609);
    else if (!strcasecmp(w, "bye") || !strcasecmp(w, "exit") || !strcasecmp(w, "quit")) {
        // Closing the window may already end the session, so c is checked again before
        // dcc_chat_end uses it.
        if (c->hwnd)
            irc_seam()->close_window(c->hwnd);
        if (dcc_chat_is_valid(c))
            dcc_chat_end(c, "");
    } else
        fserve_reply(c, 2610);
}

void fserve_idle_warning(DccChatSession *c)
{
    // Skipped while output is under way, as the warning needs the pending text and the send offset
    // for itself.
    if (c->fserve_step != FSERVE_IDLE && c->fserve_step != FSERVE_WAIT_MORE)
        return;
    // A file paused at a page end is given up: after the warning the step is FSERVE_IDLE, so "c"
    // would no longer continue it.
    fserve_close_file(c);
    char text[BUF_LINE];
    res_string(4106, text);
    snprintf(c->fserve_pending, sizeof c->fserve_pending, "%s\n", text);
    c->fserve_sent = 0;
    c->fserve_step = FSERVE_REPLY;
    fserve_advance(c);
}

// Leaves the session idle with nothing open or queued. The columns, page length and current folder
// are not touched.
void fserve_release(DccChatSession *c)
{
    fserve_close_file(c);
    list_free(&c->fserve_queue);
    c->fserve_step = FSERVE_IDLE;
    c->fserve_sent = 0;
}
