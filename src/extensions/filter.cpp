// The line filter: /filter reads a window's text or list, a file or a dialog control line by
// line, keeps the lines that match (a wildcard or a regular expression, within a range), and
// writes them to a window, a list, a file, a dialog control or an alias, at once or, when
// the source is also the target or the lines are sorted, after collecting them.
#include "extensions/filter.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/match.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "extensions/binvar.h"
#include "extensions/services.h"
#include "extensions/textfiles.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

int filter_count = 0;
FilterControlOps filter_controls = filter_system_controls();

namespace {

enum { FE_NONE, FE_TEXT, FE_LIST, FE_FILE, FE_CONTROL, FE_ALIAS };

// One side of a run. Windows and dialogs are kept by name and id as well, since script code
// run by a comparator or an alias may close them.
struct FilterEnd {
    int kind = FE_NONE;
    Window *window = nullptr;
    int window_id = 0;
    HWND control = nullptr;
    int control_kind = FILTER_CTL_NONE;
    char dialog[BUF_NAME] = {};
    int control_id = 0;
    char path[BUF_PATH] = {};
    char alias[BUF_NAME] = {};  // the alias each line is handed to
};

struct FilterSwitches {
    char source = 0, target = 0;
    bool x = false, n = false, p = false, g = false, b = false, l = false, L = false, c = false, z = false;
    bool r = false, a = false, t = false, e = false, u = false, k = false;
};

struct FilterRun {
    FilterSwitches sw;
    long range_start = 0, range_end = -1;  // 0-based; -1: to the last line
    int column = 1, separator = 0;
    FilterEnd source, target;
    char comparator[BUF_NAME] = {};
    char match[BUF_LINE] = {};
    CommandContext *cmd = nullptr;
    FILE *input = nullptr;
    FileSave output = {};      // a file target, replaced or cut back as a whole
    int output_failed = 0;     // the file target could not be opened or written
    int count = 0;             // lines written: this run's $filtered
    int redraw_off = 0;  // the target's drawing is suspended
};

int filter_error(int code, const char *second = nullptr)
{
    return script_report_command_error(nullptr, "filter", second, code);
}

void filter_parse_switches(const char *word, FilterSwitches &sw)
{
    for (const char *p = word + 1; *p; p++) {
        char ch = *p;
        if (strchr("dfiosw", ch)) {
            if (ch == 'o') {
                if (!sw.target)
                    sw.target = 'o';
            } else if (!sw.source) {
                sw.source = ch;
            } else if (!sw.target && ch != 'i') {
                sw.target = ch;
            }
            continue;
        }
        switch (ch) {
        case 'x': sw.x = true; break;
        case 'n': sw.n = true; break;
        case 'p': sw.p = true; break;
        case 'g': sw.g = true; break;
        case 'b': sw.b = true; break;
        case 'l': sw.l = true; break;
        case 'L': sw.L = true; break;
        case 'c': sw.c = true; break;
        case 'z': sw.z = true; break;
        case 'r': sw.r = true; break;
        case 'a': sw.a = true; break;
        case 't': sw.t = true; break;
        case 'e': sw.e = true; break;
        case 'u': sw.u = true; break;
        case 'k': sw.k = true; break;
        }
    }
}

// "N-M", "N-" (to the last line) or "N" (that line alone), 1-based: 0 when it is no range.
int filter_parse_range(const char *word, long *start, long *end)
{
    if (!word || !(isdigit((unsigned char)word[0]) || word[0] == '-' || word[0] == '+'))
        return 0;
    char *rest = nullptr;
    long first = strtol(word, &rest, 10);
    if (first < 1)
        first = 1;
    long last = first;
    if (*rest == '-') {
        rest++;
        last = *rest ? strtol(rest, &rest, 10) : -1;
        if (last != -1 && last < first)
            last = first;
    }
    if (*rest)
        return 0;
    *start = first - 1;
    *end = last == -1 ? -1 : last - 1;
    return 1;
}

// A whole number 1..255 from a word, else 0.
int filter_separator(const char *word)
{
    if (!word || !num_is_integer(word))
        return 0;
    long v = strtol(word, nullptr, 10);
    return v >= 1 && v <= 255 ? (int)v : 0;
}

// The connection's message window (the query-family window of subtype 2).
Window *filter_message_window(ServerConnection *conn)
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_QUERY && w->subtype == 2 && w->connection == conn)
            return w;
    return nullptr;
}

Window *filter_letter_window(char letter, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return nullptr;
    return letter == 's' ? win_find_by_hwnd(conn->status_window) : filter_message_window(conn);
}

void filter_set_window(FilterEnd &e, Window *w, int list)
{
    e.window = w;
    e.window_id = w->id;
    e.kind = list ? FE_LIST : FE_TEXT;
    e.control = list ? w->listHwnd : nullptr;
    e.control_kind = list ? FILTER_CTL_LIST : FILTER_CTL_NONE;
}

// The dialog control named by a dialog and an id: 0 done, else the error code.
int filter_find_control(FilterEnd &e)
{
    ScriptDialog *d = sdialog_find_by_name(e.dialog);
    if (!d)
        return 7;
    e.control = filter_controls.dialog_item(d->hwnd, e.control_id + 6000);
    e.control_kind = e.control ? filter_controls.kind(e.control) : FILTER_CTL_NONE;
    return e.control_kind == FILTER_CTL_NONE ? 3 : 0;
}

// The end still stands after script code ran: windows by record and id, dialog controls by
// name, the connection behind both.
int filter_end_live(FilterEnd &e, ServerConnection *conn)
{
    switch (e.kind) {
    case FE_TEXT:
    case FE_LIST:
        if (!win_is_live_record(e.window) || e.window->id != e.window_id)
            return 0;
        if (e.kind == FE_LIST && e.window->listHwnd != e.control)
            return 0;
        return 1;
    case FE_CONTROL: return filter_find_control(e) == 0;
    case FE_ALIAS: return conn_is_valid(conn);
    default: return 1;
    }
}

// A dialog name and control id from w[i]: the index after them, or -1 with *code set.
int filter_take_control(FilterEnd &e, char **w, int i, int *code)
{
    if (!w[i + 1] || !num_is_integer(w[i + 1]))
        return *code = 3, -1;
    buf_copy(e.dialog, w[i]);
    e.control_id = atoi(w[i + 1]);
    e.kind = FE_CONTROL;
    if ((*code = filter_find_control(e)) != 0)
        return -1;
    return i + 2;
}

int filter_is_file_word(const char *word)
{
    return word[0] == '"' || strchr(word, '.') != nullptr;
}

// A file word made a full path: the index after it, or -1 with *code set.
int filter_take_path(FilterEnd &e, char **w, int i, int *code)
{
    int next = file_take_word(w, i, e.path);
    if (next < 0)
        return *code = 3, -1;
    e.kind = FE_FILE;
    return next;
}

// Reads the source description from w[i]: the index after it, or -1 with *code set.
int filter_take_source(FilterRun &run, char **w, int i, int *code)
{
    FilterEnd &e = run.source;
    ServerConnection *conn = run.cmd->conn;
    char letter = run.sw.source;
    if (letter == 's' || letter == 'd') {
        Window *win = filter_letter_window(letter, conn);
        if (!win)
            return *code = 3, -1;
        filter_set_window(e, win, 0);
        return i;
    }
    if (!w[i])
        return *code = 3, -1;
    if (letter == 'i')
        return filter_take_control(e, w, i, code);
    if (letter == 'f' || (letter != 'w' && filter_is_file_word(w[i])))
        return filter_take_path(e, w, i, code);
    Window *win = win_find_by_name(w[i], conn);
    if (!win)
        return *code = 7, -1;
    int list = (win->kind == WIN_KIND_CUSTOM && win->subtype == 1) ||
               (run.sw.l && ((win->kind == WIN_KIND_CUSTOM && win->subtype == 2) || win->kind == WIN_KIND_CHANNEL));
    filter_set_window(e, win, list);
    return i + 1;
}

int filter_take_target(FilterRun &run, char **w, int i, int *code)
{
    FilterEnd &e = run.target;
    ServerConnection *conn = run.cmd->conn;
    char letter = run.sw.target;
    if (!w[i])
        return *code = 3, -1;
    if (letter == 's' || letter == 'd') {
        Window *win = filter_letter_window(letter, conn);
        if (!win)
            return *code = 3, -1;
        filter_set_window(e, win, 0);
        return i + 1;  // the word in the target's place is not read
    }
    if (letter == 'o')
        return filter_take_control(e, w, i, code);
    if (run.sw.k) {
        buf_copy(e.alias, w[i]);
        e.kind = FE_ALIAS;
        return i + 1;
    }
    if (letter == 'f' || (letter != 'w' && filter_is_file_word(w[i])))
        return filter_take_path(e, w, i, code);
    Window *win = win_find_by_name(w[i], conn);
    if (!win || win->kind != WIN_KIND_CUSTOM)
        return *code = 7, -1;
    int list = win->subtype == 1 || (win->subtype == 2 && run.sw.L);
    filter_set_window(e, win, list);
    return i + 1;
}

int filter_same_end(const FilterEnd &a, const FilterEnd &b)
{
    if (a.kind != b.kind)
        return 0;
    switch (a.kind) {
    case FE_TEXT:
    case FE_LIST: return a.window == b.window;
    case FE_CONTROL: return a.control == b.control;
    case FE_FILE: return path_equal(a.path, b.path);
    default: return 0;
    }
}

// ---- Reading ---------------------------------------------------------------------------------

struct FilterReader {
    FilterEnd *end;
    FILE *file;
    TextLine *node;  // next window line
    int index;       // next item or control line
    int count;
    ServerConnection *conn;
};

void filter_reader_start(FilterReader &rd, FilterRun &run)
{
    FilterEnd &e = run.source;
    rd.end = &e;
    rd.file = run.input;
    rd.node = e.kind == FE_TEXT ? e.window->lines : nullptr;
    rd.index = 0;
    rd.count = 0;
    rd.conn = run.cmd->conn;
    if (e.kind == FE_LIST && e.control)
        rd.count = filter_controls.count(e.control, FILTER_CTL_LIST);
    else if (e.kind == FE_CONTROL)
        rd.count = filter_controls.count(e.control, e.control_kind);
}

// The next source line into out (a line buffer) with its colour: 0 at the end.
int filter_read(FilterReader &rd, char *out, intptr_t *colour)
{
    FilterEnd &e = *rd.end;
    *colour = (intptr_t)colour_ref(COLOUR_NORMAL);
    switch (e.kind) {
    case FE_TEXT:
        // The marker is a mark between lines, not a line.
        while (rd.node && rd.node == e.window->markerLine && rd.node->num6 == TEXTLINE_MARKER_STAMP)
            rd.node = rd.node->next;
        if (!rd.node)
            return 0;
        {
            TextLine *first = rd.node;
            linebuf_join_logical(first, out);
            *colour = first->tag;
            // A logical line too long to join ends here: its other pieces are passed over.
            TextLine *n = first->next;
            while (n && n->num1 == first->num1)
                n = n->next;
            rd.node = n;
        }
        return 1;
    case FE_LIST:
    case FE_CONTROL: {
        int kind = e.kind == FE_LIST ? FILTER_CTL_LIST : e.control_kind;
        while (rd.index < rd.count) {
            int at = rd.index++;
            if (!filter_controls.get(e.control, kind, at, out))
                continue;
            if (e.kind == FE_LIST) {
                intptr_t c = e.window->kind == WIN_KIND_CHANNEL ? (intptr_t)(int32_t)nicklist_item_colour(e.window, at)
                                                                 : filter_controls.data(e.control, at);
                *colour = c == -1 ? (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT) : c;
            }
            return 1;
        }
        return 0;
    }
    case FE_FILE: return rd.file && file_read_text_line(rd.file, out);
    }
    return 0;
}

int filter_matches(FilterRun &run, const char *line, int direct)
{
    const char *match = run.match;
    int hit;
    if (!match[0]) {
        hit = 1;
    } else if (direct && strcmp(match, "\r\n") == 0) {
        hit = line[0] == 0;
    } else {
        char subject[BUF_LINE];
        buf_copy(subject, line);
        if (run.sw.b)
            text_strip_codes(subject, 15);
        if (run.sw.g)
            hit = regex_match_store(subject, match, nullptr, nullptr, 0, nullptr) > 0;
        else
            hit = text_match_wild(match, subject, 0);
    }
    return run.sw.x ? !hit : hit;
}

int filter_in_range(const FilterRun &run, long index)
{
    if (!run.sw.r)
        return 1;
    return index >= run.range_start && (run.range_end < 0 || index <= run.range_end);
}

// ---- Writing ---------------------------------------------------------------------------------

void filter_clear_target(FilterRun &run)
{
    FilterEnd &e = run.target;
    switch (e.kind) {
    case FE_TEXT: filter_controls.clear_text(e.window); break;
    case FE_LIST:
        if (e.control)
            filter_controls.clear(e.control, FILTER_CTL_LIST);
        break;
    case FE_CONTROL: filter_controls.clear(e.control, e.control_kind); break;
    case FE_FILE:
        if (!run.output.f && !run.output_failed)
            run.output_failed = file_save_open(&run.output, e.path, 0) == nullptr;
        break;
    }
}

void filter_suspend_drawing(FilterRun &run)
{
    FilterEnd &e = run.target;
    if ((e.kind == FE_LIST || e.kind == FE_CONTROL) && e.control && filter_controls.visible(e.control)) {
        filter_controls.redraw(e.control, 0);
        run.redraw_off = 1;
    }
}

// Writes one kept line: 1 done, 0 when the run ends here.
int filter_write(FilterRun &run, const char *line, intptr_t colour, long index)
{
    char numbered[BUF_LINE];
    if (run.sw.n) {
        snprintf(numbered, sizeof numbered, "%ld %s", index + 1, line);
        numbered[BUF_LINE_CAP] = 0;
        line = numbered;
    }
    FilterEnd &e = run.target;
    CommandContext *cmd = run.cmd;
    int ok = 0;
    switch (e.kind) {
    case FE_TEXT:
        ok = linebuf_insert(e.window, line, 0, run.sw.z ? colour : (intptr_t)colour_ref(COLOUR_NORMAL), run.sw.p, 0,
                            1) != nullptr;
        break;
    case FE_LIST:
        ok = e.control &&
             filter_controls.add(e.control, FILTER_CTL_LIST, line,
                                 run.sw.z ? colour : (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT));
        break;
    case FE_CONTROL: ok = filter_controls.add(e.control, e.control_kind, line, 0); break;
    case FE_FILE:
        if (!run.output.f && !run.output_failed)
            run.output_failed = file_save_open(&run.output, e.path, 1) == nullptr;
        if (!run.output.f)
            return 0;
        ok = fputs(line, run.output.f) >= 0 && (strchr(line, '\n') || fputs("\r\n", run.output.f) >= 0);
        if (!ok)
            run.output_failed = 1;
        break;
    case FE_ALIAS: {
        char text[BUF_LINE];
        snprintf(text, sizeof text, "$%s($1-)", e.alias);
        ok = script_eval_text(cmd->window, text, line, nullptr, cmd->event ? 1 : 0, cmd->depth + 1, cmd->invocation,
                              cmd->file, cmd->conn) != nullptr;
        break;
    }
    }
    if (ok)
        run.count++;
    return ok;
}

void filter_finish(FilterRun &run)
{
    if (run.input) {
        fclose(run.input);
        run.input = nullptr;
    }
    if (run.output.f && !file_save_close(&run.output, !run.output_failed))
        run.output_failed = 1;
    // Nothing of a failed file write stays, so no line counts as written.
    if (run.output_failed)
        run.count = 0;
    FilterEnd &e = run.target;
    if (!filter_end_live(e, run.cmd->conn))
        return;
    switch (e.kind) {
    case FE_LIST:
    case FE_CONTROL:
        if (e.control) {
            filter_controls.reset_caret(e.control, e.kind == FE_LIST ? FILTER_CTL_LIST : e.control_kind);
            if (run.redraw_off)
                filter_controls.redraw(e.control, 1);
        }
        break;
    case FE_TEXT:
        win_update_scroll_range(e.window, 1);
        win_repaint(e.window, 1);
        break;
    }
}

// Each line is written as it is read.
int filter_direct(FilterRun &run)
{
    if (run.sw.c)
        filter_clear_target(run);
    filter_suspend_drawing(run);
    FilterReader rd;
    filter_reader_start(rd, run);
    char line[BUF_LINE];
    intptr_t colour;
    for (long index = 0; filter_read(rd, line, &colour); index++) {
        if (run.sw.r && run.range_end >= 0 && index > run.range_end)
            break;
        if (!filter_in_range(run, index))
            continue;
        if (!filter_matches(run, line, 1))
            continue;
        if (!filter_write(run, line, colour, index))
            break;
    }
    return 1;
}

// Where column col starts: after the (col-1)-th separator, 0 when there are fewer, -1 for an
// empty line.
intptr_t filter_column_offset(const char *line, int col, int sep)
{
    if (!line[0])
        return -1;
    const char *p = line;
    for (int k = 1; k < col; k++) {
        p = strchr(p, sep);
        if (!p)
            return 0;
        p++;
    }
    return p - line;
}

// The kept lines are collected, sorted when asked, and written after the target is cleared.
int filter_collected(FilterRun &run)
{
    int flags = 0;
    if (run.sw.t)
        flags = (run.sw.e ? SORT_FILTER_REVERSE : 0) | (run.sw.u ? SORT_FILTER_NUMERIC : 0);
    else if (run.sw.a)
        flags = SORT_FILTER_ALIAS;
    int sep = run.sw.t ? run.separator : ' ';
    int col = run.sw.t ? run.column : 1;
    TextLine *lines = nullptr;
    FilterReader rd;
    filter_reader_start(rd, run);
    char line[BUF_LINE];
    intptr_t colour;
    int ok = 1;
    for (long index = 0; filter_read(rd, line, &colour); index++) {
        if (run.sw.r && run.range_end >= 0 && index > run.range_end)
            break;
        if (!filter_in_range(run, index) || !filter_matches(run, line, 0))
            continue;
        TextLine *head = list_append(lines, line, colour);
        if (!head) {
            ok = 0;
            break;
        }
        lines = head;
        TextLine *node = lines->prev;
        node->num1 = filter_column_offset(line, col, sep);
        node->num2 = flags;
        node->num6 = sep;
        node->num7 = index;
    }
    if (run.input) {
        fclose(run.input);
        run.input = nullptr;
    }
    if (!ok) {
        list_free(&lines);
        return filter_error(2);
    }
    ServerConnection *conn = run.cmd->conn;
    if (run.sw.a || run.sw.t) {
        if (run.sw.a && !run.sw.t && !sort_alias_install(run.comparator, run.cmd->file)) {
            list_free(&lines);
            return filter_error(3);
        }
        lines = list_sort_lines(lines, SORT_FILTER, conn);
        sort_alias_clear();
    }
    // The comparator may have closed the target or ended the connection.
    if (!conn_is_valid(conn) || !filter_end_live(run.target, conn)) {
        list_free(&lines);
        return 1;
    }
    if (run.sw.c)
        filter_clear_target(run);
    filter_suspend_drawing(run);
    for (TextLine *t = lines; t; t = t->next) {
        if (!filter_write(run, t->text, t->tag, (long)t->num7))
            break;
        // An alias handed the line may close windows or end the connection.
        if (run.target.kind == FE_ALIAS && !filter_end_live(run.target, conn))
            break;
    }
    list_free(&lines);
    return 1;
}

}  // namespace

int cmd_filter(CommandContext *cmd)
{
    filter_count = 0;
    char **w = cmd->words;
    FilterRun run;
    run.cmd = cmd;
    int i = 1;
    if (w[i] && w[i][0] == '-' && w[i][1]) {
        filter_parse_switches(w[i], run.sw);
        i++;
    }
    if (run.sw.r) {
        if (!filter_parse_range(w[i], &run.range_start, &run.range_end))
            return filter_error(3);
        i++;
    }
    if (run.sw.t) {
        if (!w[i] || !num_is_integer(w[i]))
            return filter_error(3);
        run.column = atoi(w[i]) < 2 ? 1 : atoi(w[i]);
        run.separator = filter_separator(w[i + 1]);
        if (!run.separator)
            return filter_error(3);
        i += 2;
    }
    int code = 0;
    i = filter_take_source(run, w, i, &code);
    if (i < 0)
        return filter_error(code);
    i = filter_take_target(run, w, i, &code);
    if (i < 0)
        return filter_error(code);
    if (run.sw.a && !run.sw.t) {
        if (!w[i])
            return filter_error(3);
        buf_copy(run.comparator, w[i]);
        i++;
    }
    script_join_words(i, run.match, w);
    int sorting = run.sw.a || run.sw.t;
    // A filter run by the comparator of another cannot sort: the outer sort is under way.
    if (sorting && sort_alias_running())
        return filter_error(3);
    // Devices are never opened as files.
    if (run.source.kind == FE_FILE) {
        run.input = file_is_device(run.source.path) ? nullptr : binvar_os_open(run.source.path, "rb");
        if (!run.input)
            return filter_error(4, run.source.path);
    }
    if (run.target.kind == FE_FILE && file_is_device(run.target.path))
        return filter_error(4, run.target.path);
    int result;
    if (sorting || run.sw.k || filter_same_end(run.source, run.target))
        result = filter_collected(run);
    else
        result = filter_direct(run);
    filter_finish(run);
    filter_count = run.count;
    if (run.output_failed)
        return filter_error(4, run.target.path);
    return result;
}
