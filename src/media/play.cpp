// The /play queue. A job's lines are loaded whole when it is queued; its timer sends one
// line per tick through the command runner, so flood control, encodings and the
// commands' own rules apply as to typed text. A sent line may be a command (-c, an alias)
// and its handlers may run /play again, stop the queue or close the connection: after
// every run of script the connection and the job are looked up afresh.
#include "media/play.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "win/desktop.h"
#include "core/files.h"
#include "core/ids.h"
#include "core/sysutil.h"
#include "core/ini.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "extensions/textfiles.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

// Called through play_changed whenever jobs, their order or their progress change; null while
// nobody listens.
void (*play_queue_changed)(ServerConnection *conn) = nullptr;

namespace {

enum {
    STR_PLAY_CONTINUING = 4401,
    STR_PLAY_CANNOT_OPEN = 4402,
    STR_PLAY_NO_TOPIC = 4403,
    STR_PLAY_TOPIC = 4404,
    STR_PLAY_PLAYING = 4405,
    STR_PLAY_STOPPED = 4406,
    STR_PLAY_COMPLETE = 4407,
    STR_PLAY_USE_SPLAY = 4408,
    STR_PLAY_CLEARED = 4409,
    STR_PLAY_QUEUE_FULL = 4410,
    STR_PLAY_USER_FULL = 4411,
    STR_PLAY_NO_WINDOW = 4412,
    STR_PLAY_INTERRUPTING = 4413,
    STR_PLAY_QUEUED = 4414,
};

constexpr int PLAYEND_EVENT = 49;

void play_changed(ServerConnection *conn)
{
    if (play_queue_changed)
        play_queue_changed(conn);
}

// The job's window, or the status window once it is gone.
HWND play_window(PlayRequest *r, ServerConnection *conn)
{
    if (r->window && win_find_by_hwnd(r->window))
        return r->window;
    return conn->status_window;
}

// A timer_id of 0 means that no timer runs. Resetting it makes a second call harmless and lets
// play_stop tell a running head from one still to be started.
void play_kill_timer(PlayRequest *r)
{
    if (r->timer_id)
        sound_kill_timer((unsigned)r->timer_id);
    r->timer_id = 0;
}

// Neither unlinks the job nor stops its timer: the caller does both first. A job made from the
// clipboard takes its temporary file with it.
void play_free(PlayRequest *r)
{
    if (r->delete_after && r->file[0])
        file_delete_via_rename(r->file);
    list_free(&r->lines);
    free(r);
}

// A null target counts the whole queue, the playing job included.
int play_count(ServerConnection *conn, const char *target)
{
    int n = 0;
    for (PlayRequest *r = conn->play_queue; r; r = r->next)
        if (!target || text_equal_nocase(r->target, target))
            n++;
    return n;
}

// Appends a line: 0 when memory runs out.
int play_append(TextLine **head, const char *text)
{
    // *head changes only on success, so after a failure the caller still holds the lines read so
    // far and can free them.
    TextLine *r = list_append(*head, text, 0);
    if (!r)
        return 0;
    *head = r;
    return 1;
}

// Reads the number right after a switch letter (none: 0).
int play_switch_number(const char *p)
{
    // Stopping at 100000000 lets one more digit in at most, so the result never passes 999999999
    // and fits an int. For -l12 the caller passes "12" and gets 12.
    int n = 0;
    while (*p >= '0' && *p <= '9' && n < 100000000)
        n = n * 10 + (*p++ - '0');
    return n;
}

} // namespace

const char *play_file_name(const PlayRequest *request)
{
    const char *slash = strrchr(request->file, '\\');
    return slash ? slash + 1 : request->file;
}

// The text belongs to the job at the head of the queue and is valid only as long as that job;
// without a job the answer is an empty string.
const char *play_current_target(ServerConnection *conn)
{
    return conn && conn_is_valid(conn) && conn->play_queue ? conn->play_queue->target : "";
}

// Compares addresses and never reads through request, so it can be asked about a job that a script
// may have freed in the meantime.
int play_is_request(const PlayRequest *request, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 0;
    for (PlayRequest *r = conn->play_queue; r; r = r->next)
        if (r == request)
            return 1;
    return 0;
}

// Walking the links rather than the jobs lets the head be unlinked like any other. No PLAYEND is
// fired and no successor started: that is left to the caller. A job not in the queue is ignored.
void play_remove_request(PlayRequest *request, ServerConnection *conn)
{
    for (PlayRequest **pp = &conn->play_queue; *pp; pp = &(*pp)->next)
        if (*pp == request) {
            *pp = request->next;
            play_kill_timer(request);
            play_free(request);
            return;
        }
}

// Answers 1 when loaded, 2 when the file cannot be opened, 3 when the topic is missing and 4 when
// memory runs out. r->lines is set only on 1, and may then still be null if nothing was found to
// play.
int play_load_lines(PlayRequest *r)
{
    r->position = 1;
    r->total_lines = 0;
    FILE *f = ini_os_fopen(r->file, "rb");
    if (!f)
        return 2;
    static char line[BUF_LINE];
    TextLine *head = nullptr;
    int ok = 1;
    if (r->kind == PLAY_TOPIC) {
        int found = 0;
        // The topic already carries its brackets, and only its length is compared, without case:
        // "[greet]" also finds a line reading "[Greet] morning".
        size_t n = strlen(r->topic);
        while (file_read_text_line(f, line))
            if (!strncasecmp(line, r->topic, n)) {
                found = 1;
                break;
            }
        if (!found) {
            fclose(f);
            return 3;
        }
        while (ok && file_read_text_line(f, line) && !ini_is_section_line(line))
            ok = play_append(&head, line);
        // Blank lines before the next section are spacing, not text.
        while (ok && head && !head->prev->text[0])
            head = list_pop_back(head);
    } else {
        // The first line may hold the number of lines in the file. If it is not an integer it is
        // text, and the file is rewound so that it gets played.
        long long count = -1;
        if (file_read_text_line(f, line) && num_is_integer(line))
            count = atoll(line);
        else
            fseek(f, 0, SEEK_SET);
        if (r->kind == PLAY_RANDOM_LINE) {
            if (count < 0)
                count = file_count_lines(f);
            if (count > 0) {
                // A draw of 0.5 from 10 lines gives 1 + 5 = 6. The clamp holds the result at count
                // should the random value ever come out as 1.
                long long drawn = 1 + (long long)(rand_next_unit() * (double)count);
                r->chosen_line = (int)(drawn > count ? count : drawn);
            }
            // Only lines with text count: a bare line end is spacing.
            int n = 0;
            while (file_read_text_line(f, line))
                if (line[0] && ++n == r->chosen_line) {
                    ok = play_append(&head, line);
                    break;
                }
        } else if (r->kind == PLAY_ONE_LINE) {
            // Unlike the random draw, blank lines are counted here, so the number matches the
            // line's place in the file. Choosing a blank line leaves the list empty.
            int n = 0;
            while (file_read_text_line(f, line))
                if (++n == r->chosen_line) {
                    if (line[0])
                        ok = play_append(&head, line);
                    break;
                }
        } else {
            // For a whole file chosen_line is the line to start from: -f3 skips two lines. It goes
            // back to 1 once used.
            int skip = r->chosen_line - 1;
            r->chosen_line = 1;
            while (ok && file_read_text_line(f, line))
                if (skip > 0)
                    skip--;
                else
                    ok = play_append(&head, line);
        }
    }
    fclose(f);
    // The lines read before memory ran out are dropped, so a job is never played in part.
    if (!ok) {
        list_free(&head);
        return 4;
    }
    r->lines = head;
    r->total_lines = list_count(head);
    return 1;
}

// Writes the clipboard's text as a job file, one line feed per line. An empty path is filled in
// with a new name in the settings folder; a given one is used as it stands. Answers 0 when there
// is no text or the file cannot be written.
int clipboard_to_playq_file(char *path)
{
    char *text = clipboard_get_text(clipboard_shown_kind(0));
    if (!text || !text[0]) {
        free(text);
        return 0;
    }
    if (!path[0]) {
        char folder[BUF_PATH];
        buf_copy(folder, settings_folder);
        size_t n = strlen(folder);
        if (n && folder[n - 1] != '\\')
            buf_append(folder, "\\");
        // Takes the first number whose name is not in use: with playq1.txt present, the file
        // becomes playq2.txt.
        for (int i = 1; i < 100000; i++) {
            snprintf(path, BUF_PATH, "%splayq%d.txt", folder, i);
            if (!fsys_kind(path))
                break;
        }
    }
    FILE *f = ini_os_fopen(path, "wb");
    if (!f) {
        free(text);
        return 0;
    }
    int ok = 1;
    for (char *p = text; *p && ok;) {
        char *lf = strchr(p, '\n');
        size_t n = lf ? (size_t)(lf - p) : strlen(p);
        // For "abc\r\n" the line feed is at 4 and the carriage return at 3, so three characters
        // are written. What exceeds BUF_LINE_CAP is dropped, because the next line starts after
        // the line feed, not after the cut.
        size_t cut = strcspn(p, "\r");
        if (cut < n)
            n = cut;
        if (n > (size_t)BUF_LINE_CAP)
            n = BUF_LINE_CAP;
        ok = fwrite(p, 1, n, f) == n && fputc('\n', f) != EOF;
        // A last line without a line feed has just been given one; text that ends in a line feed
        // gains no empty line, since the loop then stops at the terminator.
        if (!lf)
            break;
        p = lf + 1;
        if (*p == '\r')
            p++;
    }
    // fclose stands first so that the file is closed even after a failed write, and its own
    // failure counts, because buffered text may only reach the disk here.
    ok = fclose(f) == 0 && ok;
    free(text);
    return ok;
}

// Starts or resumes the head of the queue. Answers 0 when its timer runs or the queue is empty,
// and 2 when the connection is gone or no timer could be set; the job then stays queued and the
// caller decides what becomes of it.
int play_start_current(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return 2;
    PlayRequest *r = conn->play_queue;
    if (!r) {
        play_changed(conn);
        return 0;
    }
    // Any earlier timer goes first, so that a job never runs on two; it also leaves timer_id at 0
    // if setting the new one fails.
    play_kill_timer(r);
    if (!r->window || !win_find_by_hwnd(r->window))
        r->window = conn->status_window;
    if (r->show) {
        char text[BUF_LINE];
        if (r->interrupted)
            res_format(text, STR_PLAY_CONTINUING, play_file_name(r), r->target, r->delay);
        else if (r->kind == PLAY_TOPIC)
            res_format(text, STR_PLAY_TOPIC, r->topic, play_file_name(r), r->target, r->delay);
        else
            res_format(text, STR_PLAY_PLAYING, play_file_name(r), r->target, r->delay);
        script_print(r->window, text, colour_ref(COLOUR_INFO2));
    }
    r->interrupted = 0;
    int id = id_alloc_from_200();
    // A delay of 0 is allowed for a job but becomes a period of 1 ms here.
    if (!sound_set_timer((unsigned)id, (unsigned)(r->delay > 0 ? r->delay : 1)))
        return 2;
    r->timer_id = id;
    play_changed(conn);
    return 0;
}

// Ends the head job and starts the next. Mode 0 announces it as stopped and 1 as complete, 2 says
// nothing, and 5 clears the whole queue without messages, events or a successor.
void play_stop(int mode, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    while (PlayRequest *r = conn->play_queue) {
        play_kill_timer(r);
        // The names are copied because the job is freed before the event that reports them.
        // Freeing it first means the handler sees a queue without the finished job.
        char file[BUF_PATH], target[BUF_NAME];
        buf_copy(file, r->file);
        buf_copy(target, r->target);
        if (r->show && (mode == 0 || mode == 1)) {
            char text[BUF_LINE];
            res_format(text, mode == 0 ? STR_PLAY_STOPPED : STR_PLAY_COMPLETE, play_file_name(r));
            script_print(play_window(r, conn), text, colour_ref(COLOUR_INFO2));
        }
        conn->play_queue = r->next;
        play_free(r);
        if (mode == 5)
            continue;
        if (remote_events_on) {
            EventExtra extra;
            memset(&extra, 0, sizeof extra);
            extra.text = file;
            extra.matched = target;
            event_fire(conn, nullptr, nullptr, "PLAYEND", PLAYEND_EVENT, 0, nullptr, &extra);
            // A handler may close the connection, after which conn must not be touched.
            if (!conn_is_valid(conn))
                return;
        }
        // The handler may have started a job of its own (the queue was empty) or cleared
        // the queue: a head that runs already is left alone.
        PlayRequest *head = conn->play_queue;
        if (!head || head->timer_id)
            break;
        if (play_start_current(conn) == 0)
            break;
        // The next job could not be started, so the loop ends that one too, without a message, and
        // tries the one after it.
        mode = 2;
    }
    if (conn_is_valid(conn)) {
        // An emptied queue drops its pause; otherwise the next job queued would sit there without
        // sending.
        if (!conn->play_queue)
            conn->play_paused = 0;
        play_changed(conn);
    }
}

// Waiting jobs for the target go first, without PLAYEND, and the playing one last: play_stop
// starts whatever comes next, which must not be another job for the same target.
void play_stop_target(const char *target, ServerConnection *conn)
{
    if (!target || !conn_is_valid(conn))
        return;
    for (PlayRequest *r = conn->play_queue ? conn->play_queue->next : nullptr, *next; r; r = next) {
        next = r->next;
        if (text_equal_nocase(r->target, target))
            play_remove_request(r, conn);
    }
    if (conn->play_queue && text_equal_nocase(conn->play_queue->target, target))
        play_stop(0, conn);
    else
        play_changed(conn);
}

// Jobs that are not running hold 0, so the question makes sense only for ids other than 0.
int play_timer_id_in_use(int id)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        for (PlayRequest *p = c->play_queue; p; p = p->next)
            if (p->timer_id == id) return 1;
    return 0;
}

// Handles one tick: picks how the line is delivered, takes it off the list, runs it, and ends the
// job after its last line. Answers 0 only when no job on any connection holds this timer.
int play_timer_proc(unsigned id)
{
    ServerConnection *conn = nullptr;
    for (ServerConnection *c = conn_list; c && !conn; c = c->next)
        for (PlayRequest *r = c->play_queue; r; r = r->next)
            if (r->timer_id == (int)id) {
                conn = c;
                break;
            }
    if (!conn)
        return 0;
    PlayRequest *r = conn->play_queue;
    // A pause leaves the timer running; its ticks are simply passed over, and sending resumes with
    // the first tick after the pause ends.
    if (conn->play_paused || !r)
        return 1;
    const char *dot = r->show ? "" : ".";
    char prefix[BUF_LINE];
    prefix[0] = 0;
    HWND window = conn->status_window;
    int mode = 6;
    Window *target_window = win_find_by_name(r->target, conn);
    int talk_window = target_window && (target_window->kind == WIN_KIND_CHANNEL || target_window->kind == WIN_KIND_QUERY);
    // The first match wins: an alias, then lines as commands, then notices, then an open window,
    // and last a private message. Modes 5, 6 and 7 go to script_run_command: 5 with a command
    // prefix, 6 for lines run as commands, 7 for plain text in a window.
    if (r->alias[0]) {
        snprintf(prefix, sizeof prefix, "/%s%s %s ", dot, r->alias, r->target);
        mode = 5;
        if (talk_window)
            window = target_window->hwnd;
    } else if (r->flags & PLAY_AS_COMMANDS) {
        if (talk_window)
            window = target_window->hwnd;
    } else if ((r->flags & PLAY_NOTICE) && (!target_window || talk_window)) {
        // A quiet job for #chat with the line "hello" ends up as "/.notice #chat hello".
        snprintf(prefix, sizeof prefix, "/%snotice %s ", dot, r->target);
        mode = 5;
    } else if (target_window && (talk_window || target_window->kind == WIN_KIND_CUSTOM)) {
        window = target_window->hwnd;
        mode = 7;
    } else if (r->target[0] != '@') {
        snprintf(prefix, sizeof prefix, "/%smsg %s ", dot, r->target);
        mode = 5;
    } else {
        // A window target that is gone (or never was): its lines would run as commands in
        // the status window, so a text file would run as a script. The job ends instead, as
        // for a nick that is not there.
        play_stop(0, conn);
        return 1;
    }
    if ((r->flags & PLAY_ECHO) && target_window)
        window = target_window->hwnd;
    // Whole files and topics end with the completion message; single-line jobs end without one.
    int stop_mode = r->kind == PLAY_WHOLE_FILE || r->kind == PLAY_TOPIC ? 1 : 2;
    // A job can reach a tick with no lines left if its last line put another job in front of it:
    // it was not the head then, so it was not ended, and ends here once it plays again.
    if (!r->lines) {
        play_stop(stop_mode, conn);
        return 1;
    }
    // The line leaves the list before it runs: what it runs may free the job.
    char command[BUF_LINE * 2];
    // Noted before the pop, which takes the line off the list. A blank line is sent to nobody but
    // still uses up its tick, so it acts as a pause.
    int has_text = r->lines->text[0] != 0;
    snprintf(command, sizeof command, "%s%s", prefix, r->lines->text);
    r->lines = list_pop_front(r->lines);
    if (has_text) {
        // An echoed job only shows its lines, prefix included; nothing is run or sent.
        if (r->flags & PLAY_ECHO)
            script_print(window, command, colour_ref(COLOUR_NORMAL));
        else
            script_run_command(window, command, nullptr, mode, nullptr, r->script, conn);
    }
    if (!play_is_request(r, conn))
        return 1;
    r->position++;
    // Only the head may be ended here, since play_stop ends whichever job is first, and the line
    // just run may have put another one there.
    if (conn->play_queue == r && !r->lines)
        play_stop(stop_mode, conn);
    else
        play_changed(conn);
    return 1;
}

// Reads switches, then the alias, target, file and delay in that order, loads the lines and queues
// the job. Until it is linked into the queue, the new job belongs to this function and every early
// return must free it.
int cmd_play(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = cmd->conn ? cmd->conn : conn_of_window(cmd->window);
    if (!w[1]) {
        playctrl_open(conn);
        return 1;
    }
    HWND here = cmd->window ? cmd->window : conn_is_valid(conn) ? conn->status_window : nullptr;
    char lower[BUF_LINE];
    buf_copy(lower, w[1]);
    for (char *p = lower; *p; p++)
        *p = (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    char text[BUF_LINE];
    // Sound files are turned away before the connection is checked, so the hint appears even
    // without one.
    if (strstr(lower, ".wav") || strstr(lower, ".mid") || strstr(lower, ".mp3") || strstr(lower, ".wma")) {
        res_string(STR_PLAY_USE_SPLAY, text);
        script_print(here, text, colour_ref(COLOUR_INFO));
        return 1;
    }
    if (!conn_is_valid(conn))
        return script_report_command_error(nullptr, w[0], nullptr, 0);
    if (!strcasecmp(w[1], "stop")) {
        play_stop(5, conn);
        if (cmd->show) {
            res_string(STR_PLAY_CLEARED, text);
            script_print(here, text, colour_ref(COLOUR_INFO2));
        }
        return 1;
    }
    // Zeroed memory matters: next, lines and timer_id at 0 mean no successor, no text and no
    // running timer.
    PlayRequest *r = (PlayRequest *)calloc(1, sizeof(PlayRequest));
    if (!r)
        return script_report_command_error(nullptr, w[0], nullptr, 2);
    r->delay = 1000;
    r->chosen_line = 1;
    r->position = 1;
    r->show = cmd->show;
    r->script = cmd->file;
    r->window = here;
    int i = 1, has_alias = 0, from_status = 0, from_clipboard = 0, priority = 0;
    // -1 stands for a limit that was not given, because 0 is a limit in its own right.
    int queue_limit = -1, user_limit = -1;
    if (w[1][0] == '-') {
        for (const char *p = w[1] + 1; *p; p++) {
            // Setting this bit lowers letters and leaves digits alone. Digits after a switch are
            // read by play_switch_number and then passed over by the default case, so -q5m2 sets
            // both limits.
            int c = *p | 0x20;
            // The rest of the word is the topic, so this switch has to come last: -etgreet sets
            // the echo flag and the topic "[greet]".
            if (c == 't') {
                snprintf(r->topic, sizeof r->topic, "[%s]", p + 1);
                r->kind = PLAY_TOPIC;
                break;
            }
            switch (c) {
            case 'a': has_alias = 1; break;
            case 'b': from_clipboard = 1; break;
            case 'c': r->flags |= PLAY_AS_COMMANDS; break;
            case 'e': r->flags |= PLAY_ECHO; break;
            case 'n': r->flags |= PLAY_NOTICE; break;
            case 'p': priority = 1; break;
            case 'r': r->kind = PLAY_RANDOM_LINE; break;
            case 's': from_status = 1; break;
            case 'f':
            case 'l': {
                int n = play_switch_number(p + 1);
                // A missing number or 0 keeps the first line. f changes only the starting line,
                // while l also limits the job to that one line.
                if (n > 0)
                    r->chosen_line = n;
                if (c == 'l')
                    r->kind = PLAY_ONE_LINE;
                break;
            }
            case 'm': user_limit = play_switch_number(p + 1); break;
            case 'q': queue_limit = play_switch_number(p + 1); break;
            default: break;
            }
        }
        i = 2;
    }
    if (has_alias && w[i])
        buf_copy(r->alias, w[i++]);
    if (from_status) {
        buf_copy(r->target, "Status Window");
        r->flags |= PLAY_AS_COMMANDS;
        r->window = conn->status_window;
    } else if (!w[i]) {
        free(r);
        return script_report_command_error(nullptr, w[0], nullptr, 0);
    } else if (irc_is_channel_name(w[i], conn) || (!strchr(w[i], '.') && !strchr(w[i], ':'))) {
        // A channel name, or a word with neither a dot nor a colon, is the target; any other word
        // is taken as the file, and the target then comes from the window the command was typed
        // in.
        buf_copy(r->target, w[i++]);
        if (cmd->send_class != 0) {
            int refused = 0;
            // The new job is not in the count yet: with -q2 it is accepted while two jobs are
            // queued and refused at three.
            if (queue_limit >= 0 && play_count(conn, nullptr) > queue_limit)
                refused = STR_PLAY_QUEUE_FULL;
            else if (user_limit >= 0 && play_count(conn, r->target) > user_limit)
                refused = STR_PLAY_USER_FULL;
            if (refused) {
                if (cmd->show) {
                    res_format(text, refused, refused == STR_PLAY_QUEUE_FULL ? queue_limit : user_limit);
                    script_print(here, text, colour_ref(COLOUR_INFO));
                }
                free(r);
                return 1;
            }
        }
    } else {
        Window *win = win_find_by_hwnd(cmd->window);
        if (!win || !(win->kind == WIN_KIND_CHANNEL || (win->kind == WIN_KIND_QUERY && win->subtype != 2))) {
            free(r);
            res_string(STR_PLAY_NO_WINDOW, text);
            return script_report_command_error(nullptr, text, nullptr, 6);
        }
        buf_copy(r->target, win->name);
    }
    if (from_clipboard) {
        r->delete_after = 1;
        if (!clipboard_to_playq_file(r->file)) {
            free(r);
            return script_report_command_error(nullptr, w[0], nullptr, 0);
        }
    } else {
        // On success i moves on to the word after the file name; a negative value is an error, of
        // which -1 is reported as kind 0 and others as kind 3.
        i = file_take_word(w, i, r->file);
        if (i < 0) {
            free(r);
            return script_report_command_error(nullptr, w[0], nullptr, i == -1 ? 0 : 3);
        }
    }
    // Anything but a whole number of 0 or more leaves the delay at 1000.
    if (w[i] && text_is_whole(w[i]) && atoi(w[i]) >= 0)
        r->delay = atoi(w[i]);
    int loaded = play_load_lines(r);
    if (loaded != 1) {
        // The message is put together before play_free, as it uses names stored in the job.
        // Running out of memory sets no text and is reported separately.
        if (loaded == 2) {
            res_format(text, STR_PLAY_CANNOT_OPEN, r->file);
        } else if (loaded == 3) {
            char topic[BUF_NAME];
            buf_copy(topic, r->topic);
            res_format(text, STR_PLAY_NO_TOPIC, topic, play_file_name(r));
        }
        play_free(r);
        if (loaded == 4)
            return script_report_command_error(nullptr, w[0], nullptr, 2);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // A file without anything to play is no error: the job is dropped quietly and never enters the
    // queue.
    if (!r->lines) {
        play_free(r);
        return 1;
    }
    PlayRequest *head = conn->play_queue;
    if (!head) {
        conn->play_queue = r;
    } else if (!priority) {
        if (cmd->show) {
            res_format(text, STR_PLAY_QUEUED, play_file_name(r), r->target, r->delay);
            script_print(here, text, colour_ref(COLOUR_INFO2));
        }
        // A waiting job gets no timer here; play_stop starts it when its turn comes.
        PlayRequest *last = head;
        while (last->next)
            last = last->next;
        last->next = r;
        play_changed(conn);
        return 1;
    } else {
        if (cmd->show) {
            res_format(text, STR_PLAY_INTERRUPTING, play_file_name(r), r->target);
            script_print(here, text, colour_ref(COLOUR_INFO2));
        }
        // The interrupted job keeps its unsent lines and moves to second place, so it continues
        // where it left off when the new one ends.
        head->interrupted = 1;
        play_kill_timer(head);
        r->next = head;
        conn->play_queue = r;
    }
    // play_stop ends whichever job is the head, so it is called only while that is still the job
    // that failed to start.
    if (play_start_current(conn) != 0 && play_is_request(r, conn) && conn->play_queue == r)
        play_stop(2, conn);
    return 1;
}

int idf_play(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    ServerConnection *conn = idf_connection(call);
    if (!conn_is_valid(conn))
        return idf_answer(call, "");
    const char *first = idf_arg_text(call, 0);
    const char *name = nullptr;
    long long n = 1;
    const char *end = nullptr;
    // With two arguments the first is a target and the second a position. A single argument is a
    // position only if it is a number to its last character: "12" is one, "12a" and an empty
    // string are targets.
    if (idf_arg_count(call) == 2) {
        name = first;
        n = idf_read_int(idf_arg_text(call, 1), &end);
    } else {
        long long v = idf_read_int(first, &end);
        if (*first && end && end != first && !*end)
            n = v;
        else
            name = first;
    }
    if (n > 9998)
        n = 9998;
    // Position 0 or below asks for the number of jobs, counting just the target's if one was
    // named.
    if (n <= 0)
        return idf_answer_number(call, play_count(conn, name));
    PlayRequest *r = conn->play_queue;
    for (; r; r = r->next)
        if ((!name || text_equal_nocase(r->target, name)) && --n == 0)
            break;
    if (!r)
        return idf_answer(call, "");
    const char *prop = idf_property(call);
    if (!*prop)
        return idf_answer(call, r->target);
    // Jobs of a single line report the line chosen in the file as their position, and 1 as their
    // length.
    int single = r->kind == PLAY_RANDOM_LINE || r->kind == PLAY_ONE_LINE;
    if (!strcasecmp(prop, "type")) {
        static const char *const kinds[] = {"file", "random", "line", "topic"};
        // The mask keeps the index within the table's four entries.
        return idf_answer(call, kinds[r->kind & 3]);
    }
    if (!strcasecmp(prop, "fname"))
        return idf_answer(call, r->file);
    if (!strcasecmp(prop, "topic"))
        return idf_answer(call, r->topic);
    if (!strcasecmp(prop, "pos"))
        return idf_answer_number(call, single ? r->chosen_line : r->position);
    if (!strcasecmp(prop, "lines"))
        return idf_answer_number(call, single ? 1 : r->total_lines);
    if (!strcasecmp(prop, "delay"))
        return idf_answer_number(call, r->delay);
    if (!strcasecmp(prop, "status"))
        return idf_answer(call, conn->play_paused ? "paused" : r == conn->play_queue ? "playing" : "queued");
    return idf_answer(call, "");
}

// Swaps a job with its neighbour, and changes which one plays if the head is involved. Answers 0
// when the job is not queued or is already at that end.
int play_move_request(ServerConnection *conn, PlayRequest *request, int up)
{
    if (!play_is_request(request, conn))
        return 0;
    PlayRequest **pp = &conn->play_queue;
    // No end test is needed, as play_is_request has just found the job in this queue.
    while (*pp != request)
        pp = &(*pp)->next;
    PlayRequest *old_head = conn->play_queue;
    if (up) {
        if (pp == &conn->play_queue)
            return 0;
        // Finds the link to the job before this one. Moving C up in A, B, C makes B the last, C
        // point to B, and A point to C.
        PlayRequest **prev = &conn->play_queue;
        while ((*prev)->next != request)
            prev = &(*prev)->next;
        PlayRequest *before = *prev;
        before->next = request->next;
        request->next = before;
        *prev = request;
    } else {
        PlayRequest *after = request->next;
        if (!after)
            return 0;
        request->next = after->next;
        after->next = request;
        *pp = after;
    }
    PlayRequest *head = conn->play_queue;
    // With the same head the playing job is undisturbed. Otherwise the old head stops with its
    // remaining lines kept, and the new one starts.
    if (head == old_head) {
        play_changed(conn);
        return 1;
    }
    if (head->show) {
        char text[BUF_LINE];
        res_format(text, STR_PLAY_INTERRUPTING, play_file_name(head), head->target);
        script_print(play_window(head, conn), text, colour_ref(COLOUR_INFO2));
    }
    old_head->interrupted = 1;
    play_kill_timer(old_head);
    if (play_start_current(conn) != 0 && conn_is_valid(conn) && conn->play_queue == head)
        play_stop(2, conn);
    return 1;
}

// Adds step, which may be negative, to each job's delay and keeps it within 0 to 9000: 8950 with a
// step of 100 becomes 9000. Jobs no longer queued or left unchanged are not counted in the answer.
int play_change_delays(ServerConnection *conn, PlayRequest *const *jobs, int count, int step)
{
    int changed = 0;
    for (int i = 0; i < count; i++) {
        PlayRequest *r = jobs[i];
        if (!play_is_request(r, conn))
            continue;
        int delay = r->delay + step;
        delay = delay < 0 ? 0 : delay > 9000 ? 9000 : delay;
        if (delay == r->delay)
            continue;
        r->delay = delay;
        changed++;
        // Only a running head needs a new timer; waiting jobs have their delay read when they
        // start.
        if (r == conn->play_queue && r->timer_id) {
            // A fresh id, taken while the old one is still held: a tick of the old period
            // already queued finds no job.
            int id = id_alloc_from_200();
            play_kill_timer(r);
            if (sound_set_timer((unsigned)id, (unsigned)(delay > 0 ? delay : 1)))
                r->timer_id = id;
        }
    }
    if (changed)
        play_changed(conn);
    return changed;
}

// Removes the listed jobs without messages or PLAYEND events. Stale or repeated entries are
// skipped, because each is looked up in the queue first. Answers how many went.
int play_remove_requests(ServerConnection *conn, PlayRequest *const *jobs, int count)
{
    if (!conn_is_valid(conn))
        return 0;
    PlayRequest *old_head = conn->play_queue;
    int removed = 0, head_gone = 0;
    for (int i = 0; i < count; i++)
        if (play_is_request(jobs[i], conn)) {
            // The comparison comes before the removal, which frees the job.
            head_gone |= jobs[i] == old_head;
            play_remove_request(jobs[i], conn);
            removed++;
        }
    if (!removed)
        return 0;
    if (!conn->play_queue)
        conn->play_paused = 0;
    PlayRequest *head = conn->play_queue;
    // The next job starts only after all removals, so none that is itself on the list gets to run
    // in between.
    if (head_gone && head) {
        if (play_start_current(conn) != 0 && conn_is_valid(conn) && conn->play_queue == head)
            play_stop(2, conn);
    } else {
        play_changed(conn);
    }
    return removed;
}
