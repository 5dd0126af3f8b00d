// The one pending script error: command and identifier reporters, the location suffix and
// printing at the end of a run.
#include <cstdio>
#include <cstring>

#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/trace.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/scriptfile.h"
#include "script/services.h"
#include "win/window.h"

// An empty string means that no error is pending; the reporters and the executor test the first
// character.
char script_error_text[BUF_LINE];
// Set once the location step has run, even if it found no line to name.
int script_error_located;
int script_error_depth;
static char error_name1[BUF_PATH];
static char error_name2[BUF_PATH];
// Set while the memory box is open. The box runs its own message loop, where another code 5 error
// may arise; that one is dropped instead of opening a second box.
static int error_box_open;

static void default_error_box(const char *text)
{
    script_error_box_system(text);
}
void (*script_error_box)(const char *text) = default_error_box;

// The three are reset together: a located flag left over from an old error would keep the next one
// from getting its own location, depth and break tick.
int script_clear_error()
{
    script_error_text[0] = 0;
    script_error_located = 0;
    script_error_depth = 0;
    return 0;
}

// Copies a name, marking a cut one with "...".
static const char *keep_name(char *slot, const char *name)
{
    // Null stays null, so code 6 can tell a missing text from an empty one.
    if (!name)
        return nullptr;
    size_t n = strlen(name);
    // A cut name takes BUF_PATH_CAP characters, three dots and the terminator, so slot must hold
    // BUF_PATH_CAP + 4 bytes.
    if (n > BUF_PATH_CAP) {
        memcpy(slot, name, BUF_PATH_CAP);
        strcpy(slot + BUF_PATH_CAP, "...");
    } else {
        memcpy(slot, name, n + 1);
    }
    return slot;
}

// Builds the pending error by cutting the format at its "%s" instead of handing it to printf. "Bad
// %s here" with "join" gives "Bad join here"; a format with no "%s", or with a second "%", is
// copied whole and arg is left out.
static void format_message(int id, const char *arg)
{
    char format[BUF_LINE];
    res_string(id, format);
    // The table's texts hold one %s; anything else is taken as plain text.
    const char *s = strstr(format, "%s");
    if (s && !strchr(s + 2, '%') && !memchr(format, '%', s - format)) {
        buf_copy(script_error_text, BUF_LINE, "");
        strncat(script_error_text, format, s - format);
        buf_append(script_error_text, BUF_LINE, arg ? arg : "");
        buf_append(script_error_text, BUF_LINE, s + 2);
    } else {
        buf_copy(script_error_text, BUF_LINE, format);
    }
}

static void append_quoted(const char *second)
{
    if (!second || !*second)
        return;
    buf_append(script_error_text, BUF_LINE, " '");
    buf_append(script_error_text, BUF_LINE, second);
    buf_append(script_error_text, BUF_LINE, "'");
}

// Replaces the pending error with the message for code and returns 0, which the executor takes as
// a failed command. Both names are copied before the old error is cleared, so they may point into
// script_error_text. A code without a case, or one whose name is missing, leaves nothing pending.
int script_report_command_error(HWND window, const char *command, const char *second, int code)
{
    const char *name = keep_name(error_name1, command);
    const char *other = keep_name(error_name2, second);
    int has_name = name && *name;
    int has_other = other && *other;
    script_clear_error();
    switch (code) {
    case 0: if (has_name) format_message(STR_ERR_FEW_PARAMS, name); break;
    case 1: if (has_name) { format_message(STR_ERR_NO_FILE, name); append_quoted(other); } break;
    case 2:
        if (has_name)
            format_message(STR_ERR_MEMORY, name);
        else if (has_other)
            format_message(STR_ERR_MEMORY_OF, other);
        break;
    case 3: if (has_name) format_message(STR_ERR_INVALID, name); break;
    case 4: if (has_name) { format_message(STR_ERR_OPEN_FILE, name); append_quoted(other); } break;
    case 5:
        // Shown at once and never left pending. The text moves to a local copy and the shared
        // buffer is cleared first, because script run from the box's message loop may report
        // errors of its own.
        if (has_other && !error_box_open) {
            format_message(STR_ERR_MEMORY_BOX, other);
            char text[BUF_LINE];
            buf_copy(text, BUF_LINE, script_error_text);
            script_clear_error();
            error_box_open = 1;
            script_error_box(text);
            error_box_open = 0;
        }
        return 0;
    // The caller's finished text comes in as the name, so it has been through keep_name and ends
    // in "..." when longer than BUF_PATH_CAP.
    case 6: if (name) buf_copy(script_error_text, BUF_LINE, name); break;
    case 7: if (has_name) format_message(STR_ERR_WINDOW, name); break;
    case 10:
        // Without a command name the message is the identifier one, with second put after it.
        if (has_name) {
            format_message(STR_ERR_TOO_LONG, name);
        } else {
            format_message(STR_ERR_IDF_TOO_LONG, nullptr);
            buf_append(script_error_text, BUF_LINE, other ? other : "");
        }
        break;
    case 11: if (has_name) format_message(STR_ERR_LOCKED, name); break;
    case 12:
        if (has_name) format_message(STR_ERR_NOT_CONNECTED, name);
        else format_message(STR_ERR_NOT_CONNECTED_ALONE, nullptr);
        break;
    case 13:
        if (has_name) format_message(STR_ERR_LOCAL_HOST, name);
        else format_message(STR_ERR_LOCAL_HOST_ALONE, nullptr);
        break;
    case 14: if (has_name) { format_message(STR_ERR_READ_FILE, name); append_quoted(other); } break;
    case 15: if (has_name) format_message(STR_ERR_NOT_IN_EVENT, name); break;
    case 16: if (has_name) { format_message(STR_ERR_PICTURE_LOAD, name); append_quoted(other); } break;
    case 17: if (has_other) format_message(STR_ERR_PICTURE_SAVE, other); break;
    default: break;
    }
    // With a window the message is printed now and nothing stays pending; without one it waits for
    // the executor to add the location and print it.
    if (window && script_error_text[0]) {
        char text[BUF_LINE];
        buf_copy(text, BUF_LINE, script_error_text);
        script_clear_error();
        print_opts.wrap_column = 0;
        script_print(window, text, COLOUR_ITEM_REF + COLOUR_INFO);
    }
    return 0;
}

// Codes 3 to 9 run in step with ids 2214 to 2220, but the later ids have gaps, so the mapping is a
// table and not a sum. Other codes get 2221.
static int identifier_message(int code)
{
    switch (code) {
    case 3: return 2214;
    case 4: return 2215;
    case 5: return 2216;
    case 6: return 2217;
    case 7: return 2218;
    case 8: return 2219;
    case 9: return 2220;
    case 10: return 2223;
    case 11: return 2229;
    case 12: return 2230;
    case 13: return 2232;
    case 14: return 2235;
    case 15: return 2236;
    case 16: return 2238;
    default: return 2221;
    }
}

// Leaves the message pending with the identifier's name at its end. A scratch buffer must hold
// BUF_LINE bytes and is overwritten with the name; a null token only clears the old error.
int script_report_identifier_error(TextLine *token, char *scratch, int code)
{
    script_clear_error();
    if (!token)
        return 0;
    char local[BUF_LINE];
    char *name = scratch ? scratch : local;
    buf_copy(name, BUF_LINE, token->text ? token->text : "");
    // Arguments are cut off: "$left(abc,2)" is reported as "$left".
    if (char *paren = strchr(name, '('))
        *paren = 0;
    res_string(identifier_message(code), script_error_text);
    buf_append(script_error_text, BUF_LINE, name);
    return 0;
}

// Which of the three lines a file holds: the running line wins, else the one met last.
static TextLine *find_in_file(ScriptFile *file, const ExecLocation *where, int *number)
{
    TextLine *found = nullptr;
    int n = 0, found_n = 0;
    for (TextLine *l = file->lines; l; l = l->next) {
        n++;
        if (l == where->line) {
            *number = n;
            return l;
        }
        if (l == where->first || l == where->definition) {
            found = l;
            found_n = n;
        }
    }
    *number = found_n;
    return found;
}

// Walks the file lists until file_list gives null and stops at the first file holding any of the
// three lines. Lines are compared by address, so a typed line belongs to no file and gives null
// and number 0.
ScriptFile *script_find_line(const ExecLocation *where, TextLine **line, int *number)
{
    if (line)
        *line = nullptr;
    if (number)
        *number = 0;
    if (!where)
        return nullptr;
    for (int i = 0; ScriptFile *const *head = script_hooks.file_list(i); i++) {
        for (ScriptFile *f = *head; f; f = f->next) {
            int n = 0;
            TextLine *l = find_in_file(f, where, &n);
            if (l) {
                if (line)
                    *line = l;
                if (number)
                    *number = n;
                return f;
            }
        }
    }
    return nullptr;
}

static void append_location(const char *path, int number)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    char name[BUF_PATH], ext[BUF_PATH];
    buf_copy(name, BUF_PATH, base);
    ext[0] = 0;
    // The last dot divides the name and stays with the extension: "dir/a.b.ini" gives "a.b" and
    // ".ini". A name without a dot has an empty extension.
    if (char *dot = strrchr(name, '.')) {
        buf_copy(ext, BUF_PATH, dot);
        *dot = 0;
    }
    char format[BUF_LINE], text[BUF_LINE];
    res_string(STR_ERR_LOCATION, format);
    // The suffix text holds a number, then the base name and the extension.
    snprintf(text, sizeof text, format, number, name, ext);
    buf_append(script_error_text, BUF_LINE, text);
}

// Works in two stages. The executor calls it with print 0 where a run fails, to add the location,
// and the outermost run calls it with print 1 to show and clear the error.
int script_report_error_location(HWND window, const ExecLocation *where, int print, int depth)
{
    if (!script_error_text[0])
        return 0;
    // The first call wins: as the error passes out through nested runs, it keeps the innermost
    // line. The depth kept with it lets the executor fail the runs at that depth and outside it.
    if (!script_error_located) {
        int number = 0;
        ScriptFile *file = script_find_line(where, nullptr, &number);
        if (file && number > 0)
            append_location(file->path, number);
        script_error_located = 1;
        script_error_depth = depth;
        script_break_tick = time_ticks_ms();
    }
    if (!print)
        return 0;
    Window *w = win_find_by_hwnd(window);
    HWND target = window;
    // Other kinds of window pass the error to their connection's status window; with no live one
    // it is dropped, so that it cannot stay pending.
    if (!w || (w->kind != WIN_KIND_STATUS && w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY)) {
        target = conn_status_window(window);
        if (!target || !win_find_by_hwnd(target)) {
            script_clear_error();
            return 0;
        }
    }
    char halted[BUF_LINE];
    res_string(STR_HALTED, halted);
    uint32_t colour = COLOUR_ITEM_REF + COLOUR_INFO;
    // Only the first eight characters are compared, because a location may follow the text.
    if (halted[0] && strncmp(script_error_text, halted, 8) == 0)
        colour = COLOUR_ITEM_REF + COLOUR_CTCP;
    char text[BUF_LINE];
    buf_copy(text, BUF_LINE, script_error_text);
    script_clear_error();
    print_opts.wrap_column = 0;
    script_print(target, text, colour);
    return 0;
}

static void print_default(HWND window, const char *text, uint32_t colour)
{
    win_print_line(window, text, colour);
}
// The reporters print through this pointer, so replacing it redirects their output.
void (*script_print)(HWND window, const char *text, uint32_t colour) = print_default;

// A silenced command (show 0) returns before the arguments are read.
void script_vsay(CommandContext *cmd, int id, uint32_t colour, va_list ap)
{
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    res_vformat(text, id, ap);
    script_print(cmd->window, text, colour);
}

void script_say(CommandContext *cmd, int id, uint32_t colour, ...)
{
    va_list ap;
    va_start(ap, colour);
    script_vsay(cmd, id, colour, ap);
    va_end(ap);
}

int script_report_not_available(const char *name)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(STR_CMD_NOT_AVAILABLE, format);
    const char *s = strstr(format, "%s");
    if (s) {
        // The format is passed as data, in two pieces around its first "%s", so another "%" in it
        // is printed as it stands. The name is cut at 1024 characters.
        snprintf(text, sizeof text, "%.*s%.1024s%s", (int)(s - format), format, name ? name : "", s + 2);
    } else {
        buf_copy(text, BUF_LINE, format);
    }
    // No window is given, so the error stays pending and the 0 returned fails the command.
    return script_report_command_error(nullptr, text, nullptr, 6);
}

int cmd_not_available(CommandContext *cmd)
{
    // The executor passes a context with nothing but words set, so only words may be relied on
    // here; a missing one gives an empty name.
    const char *name = cmd && cmd->words && cmd->words[0] ? cmd->words[0] : "";
    trace_note("cmd_not_available", name);
    return script_report_not_available(name);
}
