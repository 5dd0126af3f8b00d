// The words of /window, and the window-content commands: /aline and its family, /loadbuf,
// /savebuf, /clear, /clearall, /close and /closemsg.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/log.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "display/services.h"
#include "extensions/filter.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/wincmds.h"
#include "app/childwin.h"
#include "app/services.h"
#include "win/window.h"
#include "app/winlayout.h"

// These commands read, fill, change, save, clear and close windows. window_read_command only turns
// the words of /window into a WindowWords request, while the cmd_ functions find a target window,
// list box or dialog control and act on it. Text lines are a linked list of pieces in which the
// head's prev is the tail, and pieces with the same num1 form one logical line. Code that alters
// the list bumps linebuf_changes, because the index behind -n trusts that counter to tell whether
// it is stale. List box work goes through wincmd_ops, and windows are checked again after steps
// that may run scripts.
WinContentOps wincmd_ops = wincmd_system_ops();

namespace {

constexpr int STR_LOADBUF_NO_CHAT = 833;
constexpr int STR_SAVEBUF_NO_CHAT = 926;
constexpr int WINCMD_QUOTED_MAX = 1024;
// Mark put in closeState by /close: 0 is an untouched window, this value one chosen for closing,
// and 1 one whose close has been sent.
constexpr int WINCMD_CLOSE_CHOSEN = 9;

// Callers return this result directly, so reporting an error and failing are one step.
int wincmd_error(const char *command, int code, const char *second = nullptr)
{
    return script_report_command_error(nullptr, command, second, code);
}

// Error 6 with a message of the string table naming the word.
int wincmd_error_message(int id, const char *word)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, word ? word : "");
    return script_report_command_error(nullptr, text, nullptr, 6);
}

int wincmd_ends_with(const char *text, const char *tail)
{
    // The length test keeps text + n - m from pointing before the text when the tail is the longer
    // one. Case is ignored, so "A.INI" ends with ".ini".
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

// The word with surrounding double quotes removed, into out (size bytes).
void wincmd_unquote(const char *word, char *out, size_t size)
{
    size_t n = strlen(word);
    // The two ends are tested separately, so an unbalanced quote is removed as well. For a word
    // that is one lone quote, n is 0 after this step and the second test must not look at word[n -
    // 1].
    if (n && word[0] == '"') {
        word++;
        n--;
    }
    if (n && word[n - 1] == '"')
        n--;
    // A word too long for out is cut to leave room for the terminator; size must be at least 1.
    if (n >= size)
        n = size - 1;
    memcpy(out, word, n);
    out[n] = 0;
}

// Collapses runs of blanks into one and trims them.
void wincmd_collapse_blanks(char *text)
{
    char *o = text;
    for (const char *p = text; *p; p++) {
        // The test looks at what was already written, so the first blank of a run is kept and the
        // others dropped: "  a  b " becomes "a b ". Writing in place works because o never gets
        // ahead of p.
        if (*p == ' ' && (o == text || o[-1] == ' '))
            continue;
        *o++ = *p;
    }
    // Removes the blank the loop leaves behind when the text ended in blanks.
    while (o > text && o[-1] == ' ')
        o--;
    *o = 0;
}

// A file word (quoted words may span) made a full path: the index of its last word, or -1
// when it is unusable.
int wincmd_file_word(char **words, int index, char *full)
{
    char word[BUF_PATH];
    int last = script_get_quoted_param(words, index, word, WINCMD_QUOTED_MAX, 0);
    // The device test needs the full path, so it comes last; an empty word is refused before any
    // path is made.
    if (last < 0 || !word[0] || !path_full_file(word, full) || file_is_device(full))
        return -1;
    return last;
}

}  // namespace

// ---- Numbers and ranges ------------------------------------------------------------------------

int wincmd_number(const char *p, int def, const char **end)
{
    const char *s = p;
    int negative = 0;
    // The minus counts only with a digit behind it, so "-" and "-x" are no number and give def.
    if (*s == '-' && isdigit((unsigned char)s[1])) {
        negative = 1;
        s++;
    }
    // With no number, *end is set back to p itself. Switch readers compare the two to tell a
    // missing number from one that happens to equal def.
    if (!isdigit((unsigned char)*s)) {
        if (end)
            *end = p;
        return def;
    }
    long long v = 0;
    while (isdigit((unsigned char)*s)) {
        // Once v is past INT_MAX + 1 further digits are read but no longer added, which keeps v
        // far from overflowing while *end still lands behind the last digit. "99999999999"
        // therefore gives INT_MAX.
        if (v <= (long long)INT_MAX + 1)
            v = v * 10 + (*s - '0');
        s++;
    }
    if (end)
        *end = s;
    // INT_MAX + 1 negated is exactly INT_MIN, so only larger values need clamping here.
    if (negative)
        return v > (long long)INT_MAX + 1 ? INT_MIN : (int)-v;
    return v > INT_MAX ? INT_MAX : (int)v;
}

int wincmd_read_range(const char *word, LineRange *out)
{
    *out = {0, 0, 0};
    // The word must begin with a digit, so switches and "-5" are no range. Text after the numbers
    // is ignored: "20x" reads as 20.
    if (!word || !isdigit((unsigned char)word[0]))
        return 0;
    const char *p;
    int n = wincmd_number(word, 0, &p);
    // "10-20" gives mode 2 with 10 and 20. "10-" has no digit after the dash and stays mode 1, the
    // last 10 lines.
    if (*p == '-' && isdigit((unsigned char)p[1])) {
        out->mode = 2;
        out->first = n;
        out->last = wincmd_number(p + 1, 0, nullptr);
    } else {
        out->mode = 1;
        out->first = n;
    }
    return 1;
}

// Gives a half-open span of zero-based indexes. With 100 lines, mode 1 and 20 gives 80 to 100, the
// last 20; mode 2 and 10-20 gives 9 to 20. Mode 0 keeps the whole 0 to 100. Results stay within 0
// and count with from no greater than to, so callers can erase or loop without further tests.
void wincmd_range_span(const LineRange &range, int count, int *from, int *to)
{
    *from = 0;
    *to = count;
    if (range.mode == 1) {
        // With fewer lines than asked for, from stays 0 and the whole text is taken; a first of 0
        // gives an empty span.
        if (range.first < count)
            *from = count - (range.first > 0 ? range.first : 0);
    } else if (range.mode == 2) {
        *from = range.first > 1 ? range.first - 1 : 0;
        if (range.last < count)
            *to = range.last > 0 ? range.last : 0;
        // A range past the end becomes empty: 30-40 of 25 lines gives 25 to 25. The test below
        // does the same for a reversed one, where 20-10 of 100 gives 19 to 19.
        if (*from > count)
            *from = count;
        if (*to < *from)
            *to = *from;
    }
}

// ---- /loadbuf reading ---------------------------------------------------------------------------

int loadbuf_next_line(FILE *file, char *out)
{
    int c = getc(file);
    // Only an end of file met before any byte returns 0. A blank line returns 1 with empty text,
    // and a last line without a newline is still delivered.
    if (c == EOF) {
        out[0] = 0;
        return 0;
    }
    int len = 0, ended = 0;
    for (; c != EOF && c != '\n'; c = getc(file)) {
        if (c == 0)
            ended = 1;  // the text ends here; the rest of the line is read and dropped
        // Carriage returns are dropped wherever they stand. Bytes beyond TEXTLINE_MAX are read and
        // discarded, so the next call starts at the next line; out needs room for TEXTLINE_MAX
        // characters and the terminator.
        if (ended || c == '\r' || len >= TEXTLINE_MAX)
            continue;
        out[len++] = (char)c;
    }
    out[len] = 0;
    return 1;
}

namespace {

int loadbuf_is_section(const char *line)
{
    return line[0] == '[';
}

int loadbuf_is_named_section(const char *line, const char *name)
{
    size_t n = strlen(name);
    // The character after the name is looked at only once n characters have matched, so it lies
    // within the line or is its terminator. Case is ignored, and text after the closing bracket
    // does not matter.
    return line[0] == '[' && strncasecmp(line + 1, name, n) == 0 && line[1 + n] == ']';
}

}  // namespace

// Returns 0 only when a named section is not found; an empty section or file is a success with no
// lines. The range is applied to the section's own lines, not to line numbers of the file.
int loadbuf_collect(FILE *file, const char *section, const LineRange &range, std::vector<std::string> &out)
{
    out.clear();
    char line[BUF_LINE];
    if (section && section[0]) {
        int found = 0;
        while (loadbuf_next_line(file, line))
            if (loadbuf_is_named_section(line, section)) {
                found = 1;
                break;
            }
        if (!found)
            return 0;
        // Blank lines count only when a line of the section follows them.
        int blanks = 0;
        while (loadbuf_next_line(file, line)) {
            if (loadbuf_is_section(line))
                break;
            if (!line[0]) {
                blanks++;
                continue;
            }
            // Lines a, blank, blank, b, blank come out as four: a, two blanks and b. The last
            // blank is still only counted when the section ends, and is lost.
            for (; blanks; blanks--)
                out.emplace_back();
            out.emplace_back(line);
        }
    } else {
        // Without a section name, blank lines are kept and bracketed headings are ordinary lines.
        while (loadbuf_next_line(file, line)) {
            out.emplace_back(line);
            // N-M: nothing after M is needed.
            if (range.mode == 2 && range.last >= 0 && (int)out.size() >= range.last)
                break;
        }
    }
    int from, to;
    wincmd_range_span(range, (int)out.size(), &from, &to);
    // The tail goes first: erasing from the front would shift the lines and make to point at the
    // wrong one.
    out.erase(out.begin() + to, out.end());
    out.erase(out.begin(), out.begin() + from);
    return 1;
}

// ---- /window words ------------------------------------------------------------------------------

void window_read_stops(const char *const *values, int count, int *stops)
{
    // Stops have to rise. A value under 1, or a word that is no number, ends the list at that
    // point, and the unused entries are set to 0.
    int n = 0, last = 0;
    for (int k = 0; k < count && n < 50; k++) {
        int v = wincmd_number(values[k], 0, nullptr);
        if (v < 1)
            break;
        // A stop not beyond the one before is moved just past it: 10, 5, 20 becomes 10, 11, 20. At
        // INT_MAX the value stays put so as not to overflow.
        if (v <= last)
            v = last == INT_MAX ? INT_MAX : last + 1;
        stops[n++] = last = v;
    }
    for (; n < 50; n++)
        stops[n] = 0;
}

namespace {

void wincmd_request_defaults(WindowRequest *rq)
{
    // Zero is the right default for most fields; the lines after it set those where it is not.
    // Geometry needs its own unset value, and the tab stops start as 8, 16 and so on up to 400.
    memset(rq, 0, sizeof *rq);
    rq->x = rq->y = rq->width = rq->height = WIN_REQUEST_UNSET;
    rq->barFlags = 3;
    rq->showOnCreate = 1;
    for (int k = 0; k < 50; k++)
        rq->tabStops[k] = 8 * (k + 1);
}

void wincmd_read_switches(const char *word, WindowWords *out)
{
    WindowRequest &rq = out->request;
    int list_width_given = 0, picture = 0;
    // The letters are kept without their dash, next to the decoded fields.
    buf_copy(out->switches, word + 1);
    // Letters with a number behind them leave p on the last character they used, so that the
    // loop's step lands on the next letter. Unknown letters are skipped.
    for (const char *p = word + 1; *p; p++) {
        const char *end;
        switch (*p) {
        case 'd': rq.desktop = 1; break;
        case 'o': rq.desktopOnTop = 1; break;
        case 's': rq.sortLines = 1; break;
        case 'S': rq.sortList = 1; break;
        case 'x': rq.maximised = 1; break;
        case 'a':
            out->activate = 1;
            rq.keepFocus = 1;  // a desktop window that is activated takes the focus itself
            break;
        case 'C': rq.centre = 1; break;
        case 'D': rq.allowDesktop = 1; break;
        case 'H': rq.listHidden = 1; break;
        case 'T': rq.listOpt2 = 1; break;
        case 'B': rq.noBorder = 1; break;
        case 'm': rq.useMarker = 1; break;
        case 'M': rq.clipColumns = 1; break;
        case 'i': rq.keepBound = 1; break;
        case 'e':
            // With a digit the mode is that digit plus one, so e0 gives 1 and e3 gives 4. A plain
            // e gives 1 unless an earlier letter already set a mode.
            if (p[1] >= '0' && p[1] <= '3')
                rq.editMode = *++p - '0' + 1;
            else if (rq.editMode != 2 || !strchr(word, 'E'))
                rq.editMode = rq.editMode ? rq.editMode : 1;
            break;
        case 'E': break;  // below: it wins over e
        case 'l': {
            rq.hasList = 1;
            // A number is present when end has moved. "l20" gives width 20, and widths below 2
            // become 1. A plain l asks for the list but leaves the width alone, which the picture
            // test at the end depends on.
            int v = wincmd_number(p + 1, -1, &end);
            if (v != -1 || end != p + 1) {
                rq.listWidth = v < 2 ? 1 : v;
                list_width_given = 1;
                p = end - 1;
            }
            break;
        }
        case 'n':
            rq.minimised = 1;
            if (p[1] >= '0' && p[1] <= '9') {
                int v = *++p - '0';
                // n0, n1 and n2 store their digit; n7 counts as a plain n and stores 1, with the
                // digit used up.
                rq.minimised = v <= 2 ? v : 1;
            }
            break;
        case 'h':
            // This also clears barFlags, so order matters: "hw3" ends with 3 and "w3h" with 0.
            rq.showOnCreate = 0;
            rq.barFlags = 0;
            break;
        case 'w': {
            int v = wincmd_number(p + 1, -1, &end);
            if (end != p + 1) {
                // Numbers outside 0 to 3 fall back to 3, which is the default as well.
                rq.barFlags = v >= 0 && v <= 3 ? v : 3;
                p = end - 1;
            }
            break;
        }
        case 'p': picture = 1; break;
        // The digit is only looked at, not used up. The loop meets it next and skips it as an
        // unknown letter. The same goes for z and k.
        case 'v': rq.closeWithConnection = p[1] == '0' ? 0 : 1; break;
        case 'z': rq.unbound = p[1] == '0' ? 0 : 1; break;
        // Reversed compared with v and z: a plain k sets the field, and k1 clears it.
        case 'k': rq.hideAtSign = p[1] == '1' ? 0 : 1; break;
        case 'g': {
            // A plain g means 1, and numbers are held to 0 to 3. Without the letter, activity
            // keeps the -1 it was given beforehand.
            int v = wincmd_number(p + 1, 1, &end);
            p = end - 1;
            out->activity = v < 1 ? 0 : v > 3 ? 3 : v;
            break;
        }
        default: break;
        }
    }
    // Done after the loop so that E wins wherever it stands among the letters and whatever e asked
    // for.
    if (strchr(word + 1, 'E'))
        rq.editMode = 2;
    // A list without a width is a list window, never a picture.
    rq.picture = picture && !(rq.hasList && !list_width_given);
}

void wincmd_read_style(const char *word, int *bits)
{
    // Bits are added to what *bits already holds, so it must start at a known value;
    // window_read_command has zeroed it. Case matters: l sets 64 and L sets 128.
    for (const char *p = word + 1; *p; p++)
        switch (*p) {
        case 't': *bits |= 1; break;
        case 'f': *bits |= 2; break;
        case 'n': *bits |= 4; break;
        case 'x': *bits |= 8; break;
        case 's': *bits |= 16; break;
        case 'b': *bits |= 32; break;
        case 'l': *bits |= 64; break;
        case 'L': *bits |= 128; break;
        case 'e': *bits |= 256; break;
        case 'd': *bits |= 512; break;
        default: break;
        }
}

// The icon at the end of the words from `from` on: the index of its first word, or -1. An
// icon file name that cannot be made a full path is error 3.
int wincmd_find_icon(char **words, int from, int count, WindowWords *out)
{
    // Tries the last word, then the last two, and so on, so an icon path with blanks needs no
    // quotes. For "my icons.ico 3" the tail "3" has no file name, "icons.ico 3" is taken if such a
    // file exists, and otherwise "my icons.ico" is tried with index 3.
    for (int pos = count - 1; pos >= from; pos--) {
        char joined[BUF_LINE] = "";
        script_join_words(pos, joined, words);
        int index = 0;
        char *blank = strrchr(joined, ' ');
        const char *last = blank ? blank + 1 : joined;
        // A trailing integer is the icon index and is cut off the name. When the tail is nothing
        // but that number the name becomes empty and fails the extension test.
        if (num_is_integer(last)) {
            index = wincmd_number(last, 0, nullptr);
            if (blank)
                *blank = 0;
            else
                joined[0] = 0;
        }
        char name[BUF_LINE];
        wincmd_unquote(joined, name, sizeof name);
        // The extension is tested before the path, so ordinary font or popup words do not raise
        // error 3.
        if (!wincmd_ends_with(name, ".exe") && !wincmd_ends_with(name, ".ico") && !wincmd_ends_with(name, ".dll"))
            continue;
        char full[BUF_PATH];
        if (!path_full_file(name, full) || file_is_device(full)) {
            out->error = 3;
            return -1;
        }
        // A missing file is no error: a longer tail may still name one, and otherwise the words
        // are left for the popup and font.
        if (!file_exists(full, FILE_EXISTS_FILE))
            continue;
        out->has_icon = 1;
        buf_copy(out->icon, full);
        out->icon_index = index;
        return pos;
    }
    return -1;
}

}  // namespace

// Reads the parts in a fixed order, with i at the next unread word: switches, tab stops, style,
// name, geometry, edit text, icon, popup, font. Returns 1 on success, or 0 with out->error holding
// the code. It only fills *out and creates no window.
int window_read_command(char **words, WindowWords *out)
{
    memset(out, 0, sizeof *out);
    wincmd_request_defaults(&out->request);
    out->activity = -1;
    // -1 stands for no error, because 0 is a real code, used for missing words. Activity has the
    // same need, since 0 is a level that can be asked for.
    out->error = -1;
    for (int k = 0; k < 4; k++)
        out->geometry[k] = WIN_REQUEST_UNSET;
    int i = 1;
    auto fail = [out](int code) {
        out->error = code;
        return 0;
    };
    if (!words[i])
        return fail(0);
    // A word starting with "-t" is left for the tab stop step, so t cannot be the first letter of
    // the switches.
    if (words[i][0] == '-' && words[i][1] != 't') {
        wincmd_read_switches(words[i], out);
        if (!words[++i])
            return fail(0);
    }
    if (words[i][0] == '-' && words[i][1] == 't') {
        // A bare "-t" means that the stops follow the name as separate words, which changes how
        // the rest of the command is read.
        if (!words[i][2]) {
            out->stops_follow = 1;
        } else {
            // Comma-separated stops.
            char list[BUF_LINE];
            buf_copy(list, words[i] + 2);
            const char *values[50];
            int n = 0;
            // Splits the copy in place, up to 50 pieces. An empty piece reads as 0 and ends the
            // stops, so "8,,24" gives only 8. The pieces point into list, so they must be used
            // before it goes out of scope.
            for (char *piece = list; piece && n < 50;) {
                char *comma = strchr(piece, ',');
                if (comma)
                    *comma = 0;
                values[n++] = piece;
                piece = comma ? comma + 1 : nullptr;
            }
            window_read_stops(values, n, out->request.tabStops);
            out->request.tabsGiven = 1;
        }
        if (!words[++i])
            return fail(0);
    }
    if (words[i][0] == '+') {
        wincmd_read_style(words[i], &out->request.styleBits);
        if (!words[++i])
            return fail(0);
    }
    // The name.
    if (words[i][0] == '"') {
        char name[BUF_LINE];
        int last = script_get_quoted_param(words, i, name, WINCMD_QUOTED_MAX, 0);
        // A quoted name that cannot be read is error 3; otherwise last is the index of the word
        // that closes the quotes.
        if (last < 0)
            return fail(3);
        wincmd_collapse_blanks(name);
        // A name with @ is held to one word even inside quotes: "@my win" becomes "@my". Other
        // quoted names keep their single blanks.
        if (name[0] == '@') {
            if (char *blank = strchr(name, ' '))
                *blank = 0;
        }
        buf_copy(out->name, name);
        i = last + 1;
    } else {
        buf_copy(out->name, words[i]);
        i++;
    }
    int count = i;
    while (words[count])
        count++;
    // Everything after the name is a tab stop in this form, so geometry, icon and the rest are not
    // looked for.
    if (out->stops_follow) {
        window_read_stops((const char *const *)(words + i), count - i, out->stop_values);
        return 1;
    }
    // Geometry.
    if (i + 1 < count && num_is_integer(words[i]) && num_is_integer(words[i + 1])) {
        out->geometry[0] = wincmd_number(words[i], 0, nullptr);
        out->geometry[1] = wincmd_number(words[i + 1], 0, nullptr);
        out->geometry_count = 2;
        i += 2;
        // Numbers are taken in pairs. From "10 20 300" the first two are used, and 300 is left for
        // the parts that follow.
        if (i + 1 < count && num_is_integer(words[i]) && num_is_integer(words[i + 1])) {
            out->geometry[2] = wincmd_number(words[i], 0, nullptr);
            out->geometry[3] = wincmd_number(words[i + 1], 0, nullptr);
            out->geometry_count = 4;
            i += 2;
        }
    }
    // The edit-box preset.
    if (i < count && (words[i][0] == '/' || (settings_command_char[0] && words[i][0] == settings_command_char[0]))) {
        out->has_edit = 1;
        buf_copy(out->edit_text, words[i]);
        i++;
    }
    // The icon, from the end.
    int icon_at = wincmd_find_icon(words, i, count, out);
    // The search returns -1 both for no icon and for a bad path, so the error field is what tells
    // them apart.
    if (out->error != -1)
        return 0;
    // Shortening count keeps the icon's words from being read again as a popup file or as part of
    // the font name.
    if (icon_at >= 0)
        count = icon_at;
    // The popup file.
    if (i < count) {
        const char *word = words[i];
        // 2 stands for an explicitly empty popup, 1 for a name or path in out->popup, and 0 for
        // none given.
        if (strcmp(word, "@") == 0 || strcmp(word, "\"\"") == 0) {
            out->has_popup = 2;
            i++;
        } else if (word[0] == '@') {
            out->has_popup = 1;
            buf_copy(out->popup, word);
            i++;
        } else if (word[0] == '"' || (strchr(word, '.') && !num_is_number(word))) {
            char full[BUF_PATH];
            int last = wincmd_file_word(words, i, full);
            if (last < 0)
                return fail(3);
            // A word that looks like a file but does not exist is left in place and becomes part
            // of the font name. The file's words must also end before those already claimed by the
            // icon.
            if (last < count && file_exists(full, FILE_EXISTS_FILE)) {
                out->has_popup = 1;
                buf_copy(out->popup, full);
                i = last + 1;
            }
        }
    }
    // The font: the words up to the first integer, then the size.
    char face[BUF_LINE] = "";
    // "Courier New 10" gives the face "Courier New" and size 10. Words after the size are ignored.
    int size_at = -1;
    for (; i < count; i++) {
        if (num_is_integer(words[i])) {
            size_at = i;
            break;
        }
        if (face[0])
            buf_append(face, BUF_LINE, " ");
        buf_append(face, BUF_LINE, words[i]);
    }
    // Quotes are dropped in place wherever they stand, and the blanks are tidied afterwards, since
    // removing a quote can leave blanks at an end.
    char *o = face;
    for (const char *p = face; *p; p++)
        if (*p != '"')
            *o++ = *p;
    *o = 0;
    wincmd_collapse_blanks(face);
    // A size without a face sets no font. A face without a size gets 12.
    if (face[0]) {
        char font[BUF_LINE];
        snprintf(font, sizeof font, "%s,%d", face, size_at >= 0 ? wincmd_number(words[size_at], 12, nullptr) : 12);
        buf_copy(out->request.font, font);
    }
    return 1;
}

// ---- Window text helpers ------------------------------------------------------------------------

namespace {

int wincmd_is_marker(const Window *w, const TextLine *n)
{
    // Both tests are needed: wincmd_drop_piece can move markerLine onto an ordinary line of text,
    // and only the stamp then shows that it is no marker.
    return n == w->markerLine && n->num6 == TEXTLINE_MARKER_STAMP;
}

// The first piece of logical line n (from 1), or null; *index gets its piece index.
TextLine *wincmd_logical_line(Window *w, int n, int *index = nullptr)
{
    // Counts logical lines in line and pieces in k. Marker pieces add to k but not to line,
    // because the index has to match the scroll position, which counts pieces.
    int line = 0, k = 0;
    for (TextLine *p = w->lines; p; p = p->next, k++) {
        if (wincmd_is_marker(w, p))
            continue;
        // The head is tested first because its prev is the tail, not a preceding piece. A piece
        // after the marker starts a line, since the marker's own num1 says nothing about it.
        if (p == w->lines || p->num1 != p->prev->num1 || wincmd_is_marker(w, p->prev))
            if (++line == n) {
                if (index)
                    *index = k;
                return p;
            }
    }
    return nullptr;
}

// The piece after the last piece of the logical line that starts at first.
TextLine *wincmd_after_line(TextLine *first)
{
    TextLine *p = first->next;
    // Runs on while num1 stays the same, so the result may be the marker; callers that want text
    // must skip it.
    while (p && p->num1 == first->num1)
        p = p->next;
    return p;
}

// Unlinks and frees one piece, moving the pointers the window keeps into its buffer.
void wincmd_drop_piece(Window *w, TextLine *p)
{
    // The marker position moves to the next piece, or to the one before when the last piece goes,
    // and becomes null when the only piece goes. This must happen before p is freed.
    if (p == w->markerLine)
        w->markerLine = p->next ? p->next : (p == w->lines ? nullptr : p->prev);
    if (p == w->markerScratch)
        w->markerScratch = nullptr;
    // Any piece remembered for painting may be the one about to go, so it is forgotten.
    w->paintTail = nullptr;
    w->lines = list_remove(w->lines, p);
    // lineCount counts pieces, not logical lines.
    w->lineCount--;
    linebuf_changes++;
}

// The logical lines of the window -n last asked about, by text. It holds while no window's
// lines change but by the adds -n lets through (wincmd_line_index_took), so that a loop of
// /aline -n reads the window once, not once a line.
// The texts lie one after another in one buffer, each with its terminator; an open table
// (at most half full) keeps the hash of each and where it begins. A question touches one slot
// and, when the hashes agree, one text, and a line taken makes no allocation of its own.
struct WincmdLineIndex {
    Window *window = nullptr;
    // Compared together with the pointer, so that another window's record at the same address is
    // not taken for the one that was read.
    int window_id = 0;
    unsigned changes = 0;
    int line_count = 0;
    struct Slot {
        uint64_t hash;
        size_t at;  // where the text begins in texts, plus one; 0 an empty slot
    };
    // The size is always zero or a power of two, as the slot search masks the hash instead of
    // dividing.
    std::vector<Slot> slots;
    size_t used = 0;
    // Slots hold offsets into this buffer rather than pointers, so they stay valid when it grows
    // and moves.
    std::vector<char> texts;
};
// There is one index for the whole program, so asking about two windows in turn reads each of them
// again every time.
WincmdLineIndex wincmd_line_index;

void wincmd_line_index_clear(WincmdLineIndex &x)
{
    // With no window set, wincmd_line_index_current fails and the next question reads the window
    // afresh. Clearing the vectors keeps their storage.
    x.window = nullptr;
    x.slots.clear();
    x.used = 0;
    x.texts.clear();
}

// Emptied for a window of this many lines, the table made big enough for them at once; its
// room and the texts' are kept. May throw std::bad_alloc.
void wincmd_line_index_reset(WincmdLineIndex &x, int lines)
{
    wincmd_line_index_clear(x);
    size_t n = 64;
    // Doubles from 64 until the table is at least twice the lines plus one: 100 lines need 202
    // slots and get 256, so filling it from the window needs no regrowth.
    while (n < 2 * ((size_t)(lines > 0 ? lines : 0) + 1))
        n *= 2;
    x.slots.assign(n, {0, 0});
}

// The slot holding text, or the empty slot where it would go.
WincmdLineIndex::Slot &wincmd_line_index_slot(WincmdLineIndex &x, const char *text, uint64_t hash)
{
    // Needs a table that is not empty; with no slots the mask would cover every bit. Callers check
    // for this or grow the table first.
    const size_t mask = x.slots.size() - 1;
    // Steps to the next slot on a collision and wraps at the end. The walk must end, because at
    // least half of the slots are empty.
    for (size_t i = (size_t)hash & mask;; i = (i + 1) & mask) {
        WincmdLineIndex::Slot &s = x.slots[i];
        if (!s.at || (s.hash == hash && strcmp(x.texts.data() + s.at - 1, text) == 0))
            return s;
    }
}

int wincmd_line_index_has(WincmdLineIndex &x, const char *text)
{
    const size_t len = strlen(text);
    // The hash has to be made exactly as in wincmd_line_index_add, or lines already taken in would
    // not be found.
    return !x.slots.empty() && wincmd_line_index_slot(x, text, text_hash(text, len, len)).at != 0;
}

// Takes a text in unless it is there; may throw std::bad_alloc, leaving the index whole.
void wincmd_line_index_add(WincmdLineIndex &x, const char *text)
{
    const size_t len = strlen(text);
    const uint64_t hash = text_hash(text, len, len);
    // Grows before the text goes in, so the table stays at most half full: with 64 slots, the 33rd
    // text makes it 128.
    if ((x.used + 1) * 2 > x.slots.size()) {
        // The larger table is built apart and swapped in when complete, so running out of memory
        // here leaves the old one as it was.
        std::vector<WincmdLineIndex::Slot> grown(x.slots.empty() ? 64 : x.slots.size() * 2, {0, 0});
        const size_t mask = grown.size() - 1;
        for (const WincmdLineIndex::Slot &s : x.slots) {
            if (!s.at)
                continue;
            size_t i = (size_t)s.hash & mask;
            // Texts already in the table are known to differ, so moving them needs only their
            // stored hashes and an empty slot.
            while (grown[i].at)
                i = (i + 1) & mask;
            grown[i] = s;
        }
        x.slots.swap(grown);
    }
    WincmdLineIndex::Slot &slot = wincmd_line_index_slot(x, text, hash);
    if (slot.at)
        return;
    const size_t at = x.texts.size();
    // This step may throw, so the slot is filled in only afterwards. A failure then leaves no slot
    // pointing at text that was not stored. The terminator is copied too, as strcmp relies on it.
    x.texts.insert(x.texts.end(), text, text + len + 1);
    slot.hash = hash;
    slot.at = at + 1;
    x.used++;
}

int wincmd_line_index_current(Window *w)
{
    const WincmdLineIndex &x = wincmd_line_index;
    // The counter covers changes in any window, so a change elsewhere also makes the index stale;
    // that costs a reread but cannot give a wrong answer.
    return x.window == w && x.window_id == w->id && x.changes == linebuf_changes && x.line_count == w->lineCount;
}

// A logical line equal to text: -1 without memory.
int wincmd_has_line(Window *w, const char *text, char *work)
{
    WincmdLineIndex &x = wincmd_line_index;
    try {
        if (!wincmd_line_index_current(w)) {
            wincmd_line_index_reset(x, w->lineCount);
            // Whole logical lines are compared, so the pieces of a wrapped line are joined in work
            // first. The marker is passed over, as it is not text of the window.
            for (TextLine *p = w->lines; p; p = wincmd_after_line(p))
                if (!wincmd_is_marker(w, p) && linebuf_join_logical(p, work))
                    wincmd_line_index_add(x, work);
            // Identity is recorded only after every line is in. If memory runs out halfway, the
            // window is still null and the partial index is not used.
            x.window = w;
            x.window_id = w->id;
            x.changes = linebuf_changes;
            x.line_count = w->lineCount;
        }
        return wincmd_line_index_has(x, text);
    } catch (const std::bad_alloc &) {
        wincmd_line_index_clear(x);
        return -1;
    }
}

// After a line was appended at the end of a window whose index was current before: the index
// takes it, unless anything else changed (lines trimmed from the top, say). Not for a sorted
// window, where the new line is not the last.
void wincmd_line_index_took(Window *w, int line_count_before, unsigned changes_before, char *work)
{
    WincmdLineIndex &x = wincmd_line_index;
    // The index must have matched the window just before the add, and the add must account for
    // exactly one new piece and one counted change. Otherwise the stored counts stay behind, and
    // the next question rereads the window.
    if (x.window != w || x.line_count != line_count_before || x.changes != changes_before ||
        w->lineCount != line_count_before + 1 || linebuf_changes != changes_before + 1 || !w->lines)
        return;
    try {
        // Takes the text as stored in the last line rather than as typed, so the index holds the
        // same thing a full reading would find.
        linebuf_join_logical(w->lines->prev, work);
        wincmd_line_index_add(x, work);
        x.changes = linebuf_changes;
        x.line_count = w->lineCount;
    } catch (const std::bad_alloc &) {
        wincmd_line_index_clear(x);
    }
}

int wincmd_lower(int c)
{
    // Folds A to Z only, whatever the locale, so the sort order does not depend on the user's
    // settings.
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int wincmd_compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        // Bytes are compared unsigned, so those above 127 sort after ASCII. The loop ends at the
        // first difference or at a shared terminator.
        int x = wincmd_lower((unsigned char)*a), y = wincmd_lower((unsigned char)*b);
        if (x != y || !x)
            return x - y;
    }
}

// Puts the logical lines of a sorted window in order once, stably.
void wincmd_sort_lines(Window *w)
{
    // Each pair is the first and last piece of a logical line, so the pieces of a wrapped line
    // move together and keep their order. Only the first piece's text is compared, and equal lines
    // stay in the order they came.
    std::vector<std::pair<TextLine *, TextLine *>> groups;
    for (TextLine *p = w->lines; p;) {
        TextLine *last = p;
        while (last->next && last->next->num1 == p->num1)
            last = last->next;
        groups.emplace_back(p, last);
        p = last->next;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) {
        return wincmd_compare_nocase(a.first->text, b.first->text) < 0;
    });
    TextLine *head = nullptr, *tail = nullptr;
    for (auto &g : groups) {
        // Links the groups end to end. The head's prev cannot be set yet, as the final tail is not
        // known until the loop is over.
        if (!head) {
            head = g.first;
        } else {
            tail->next = g.first;
            g.first->prev = tail;
        }
        tail = g.second;
    }
    // Restores the list's shape: the last next is null and the head's prev is the tail. The old
    // links would otherwise still lead into the middle of the list.
    if (head) {
        tail->next = nullptr;
        head->prev = tail;
    }
    w->lines = head;
    w->paintTail = nullptr;
    // No line was added or removed, so lineCount is unchanged; the counter is what shows that the
    // order is new.
    linebuf_changes++;
}

// Painted when the script yields: a loop of line commands costs one paint, not one each.
void wincmd_show(Window *w, int to_end)
{
    win_update_scroll_range(w, to_end ? 1 : 0);
    win_invalidate(w);
}

// The window named by a chat name or a window name, or null; *missing_chat is set when the
// word was a chat name no session answers.
Window *wincmd_named_window(CommandContext *cmd, const char *word, int *missing_chat)
{
    *missing_chat = 0;
    // A lone "=" is not a chat name and is looked up as a window name.
    if (word[0] == '=' && word[1]) {
        DccChatSession *chat = script_find_chat(cmd, word);
        if (!chat) {
            *missing_chat = 1;
            return nullptr;
        }
        // A chat without a window gives null here while *missing_chat stays 0, so the caller can
        // report the two cases differently.
        return win_find_by_hwnd(chat->hwnd);
    }
    return win_find_by_name(word, cmd->conn);
}

}  // namespace

// ---- /aline /dline /iline /rline /sline /cline ---------------------------------------------------

namespace {

// The names, the enum below and the selector of cmd_aline share one order; a command added to one
// must be added to the others.
const char *const WINCMD_LINE_NAMES[] = {"aline", "dline", "iline", "rline", "sline", "cline"};
enum { WINCMD_ADD, WINCMD_DELETE, WINCMD_INSERT, WINCMD_REPLACE, WINCMD_SELECT, WINCMD_COLOUR };

// Each letter field is 1 when its switch was given. The same letter can mean different things to
// different commands: r, for example, deselects in /sline but resets the colour in /cline on a
// nick list.
struct WincmdLineSwitches {
    int a, s, r, h, p, l, n, m, t;
    int indent;
};

// The colour of a number word: palette 0-15, 99 the list text, anything else 0.
intptr_t wincmd_colour_of(const char *p)
{
    int v = wincmd_number(p, 0, nullptr);
    return colour_resolve((v >= 0 && v <= 15) || v == 99 ? (uint32_t)v : 0);
}

// What cmd_aline has worked out about one command, passed to the helpers in place of a long list
// of arguments.
struct WincmdTarget {
    CommandContext *cmd;
    const char *name;
    int selector;
    WincmdLineSwitches sw;
    // Kept apart from colour because no colour value is set aside to mean none; each helper picks
    // its own default when this is 0.
    int has_colour;
    intptr_t colour;
    Window *w;
    // The window's list box, set even when the command works on the text; list_mode decides which
    // of the two is used.
    HWND list;
    int list_mode;
    // Whether the window was scrolled to the end before the command changed anything, so that a
    // reader at the bottom stays there and one further up is not moved.
    int at_bottom;
};

// Adds or inserts (at index) an item; -n keeps out an item already there.
int wincmd_list_put(WincmdTarget &t, int index, const char *text)
{
    // An item already present counts as success, not as an error.
    if (t.sw.n && wincmd_ops.find_exact(t.list, text) >= 0)
        return 1;
    intptr_t colour = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT);
    // A visible box redrawn row by row (its scroll bar at each row) takes seconds for a
    // thousand rows: it is drawn once, when the script yields.
    wincmd_ops.hold(t.list);
    // An index of -1 adds without choosing a place. The item's real position comes back in at, and
    // the selection has to use that, as it may differ from the index asked for.
    int at = wincmd_ops.add(t.list, index, text, colour);
    if (at < 0)
        return wincmd_error(t.name, 2);
    if (t.sw.a || t.sw.s)
        wincmd_ops.select(t.list, at, 1, t.sw.a);
    return 1;
}

int wincmd_text_add(WincmdTarget &t, const char *text, char *work)
{
    Window *w = t.w;
    // The answer has three values: 1 ends quietly because the line is there, -1 is a memory error,
    // and 0 goes on to add it.
    if (int has = t.sw.n ? wincmd_has_line(w, text, work) : 0)
        return has < 0 ? wincmd_error(t.name, 2) : 1;
    // The count and the change counter are read before the insert, because wincmd_line_index_took
    // compares them with the values after it.
    const int sorted = (w->customTextFlags & WIN_CUSTOM_SORT_LINES) != 0, count = w->lineCount;
    const unsigned changes = linebuf_changes;
    intptr_t colour = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_NORMAL);
    if (!linebuf_insert(w, text, sorted, colour, t.sw.p, t.sw.indent, 0))
        return wincmd_error(t.name, 2);
    if (t.sw.n && !sorted)
        wincmd_line_index_took(w, count, changes, work);
    wincmd_show(w, t.sw.s || t.sw.a || t.at_bottom);
    return 1;
}

int wincmd_insert_line(WincmdTarget &t, int n, const char *text, char *work)
{
    Window *w = t.w;
    // Lines are numbered from 1 for the user and from 0 in the list box.
    if (t.list_mode)
        return wincmd_list_put(t, n - 1, text);
    // When there is no line n, the text is added at the end instead, so inserting into an empty
    // window works.
    TextLine *before = wincmd_logical_line(w, n);
    if (!before)
        return wincmd_text_add(t, text, work);
    if (int has = t.sw.n ? wincmd_has_line(w, text, work) : 0)
        return has < 0 ? wincmd_error(t.name, 2) : 1;
    intptr_t colour = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_NORMAL);
    // The sorted argument is 0 even for a sorted window, since the place was named by the caller.
    if (!linebuf_insert(w, text, 0, colour, t.sw.p, t.sw.indent, 0))
        return wincmd_error(t.name, 2);
    // The new piece is the tail: move it in front of line n.
    TextLine *node = w->lines->prev;
    // Takes the tail out by making the piece before it the new tail, in both its next and the
    // head's prev. The piece is then made a list of its own, with prev pointing to itself, before
    // it is spliced in. The head cannot be the piece being moved, because line n stands before it.
    TextLine *pred = node->prev;
    pred->next = nullptr;
    w->lines->prev = pred;
    node->next = nullptr;
    node->prev = node;
    w->lines = list_splice(w->lines, before, node);
    w->paintTail = nullptr;
    // Moving the piece is a change of its own beyond the insert, and is counted so that nothing
    // built on the old order is trusted.
    linebuf_changes++;
    wincmd_show(w, t.at_bottom);
    return 1;
}

int wincmd_delete_lines(WincmdTarget &t, const char *operand)
{
    const char *p;
    int first = wincmd_number(operand, 0, &p);
    if (first < 1)
        return 1;
    int last = first;
    // "5" deletes one line, "5-9" five lines, and "5-" everything from the fifth on. A reversed
    // range such as "9-5" deletes nothing and still succeeds.
    if (*p == '-')
        last = isdigit((unsigned char)p[1]) ? wincmd_number(p + 1, 0, nullptr) : INT_MAX;
    if (last < first)
        return 1;
    if (t.list_mode) {
        if (first == last) {
            wincmd_ops.remove(t.list, first - 1);
            return 1;
        }
        // A list box redrawn row by row takes minutes for a few thousand rows: drawing waits
        // for the end, and a range that covers every row empties the box at once.
        int count = wincmd_ops.count(t.list);
        if (first > count)
            return 1;
        // Drawing is turned off here and back on below; nothing between the two may return early,
        // or the box would stay frozen.
        wincmd_ops.redraw(t.list, 0);
        if (first == 1 && last >= count) {
            wincmd_ops.reset(t.list);
        } else {
            // The same index is removed each time, since the rows below move up. The counter is a
            // long long because last may be INT_MAX, which an int could not pass to end the loop.
            // The first failed removal means the rows have run out.
            for (long long k = first; k <= last; k++)
                if (wincmd_ops.remove(t.list, first - 1) < 0)
                    break;
        }
        wincmd_ops.redraw(t.list, 1);
        return 1;
    }
    Window *w = t.w;
    TextLine *p0 = wincmd_logical_line(w, first);
    if (!p0)
        return 1;
    // Walks on from line to line rather than looking each one up by number, as the numbers shift
    // with every deletion.
    for (long long k = first; k <= last && p0; k++) {
        TextLine *next = wincmd_after_line(p0);
        // A marker straight after the line is stepped over, so that the next round starts at real
        // text.
        while (next && wincmd_is_marker(w, next))
            next = next->next;
        // The stretch up to next can contain the marker, which is kept. The following piece is
        // read first, because wincmd_drop_piece frees the current one.
        for (TextLine *q = p0; q && q != next;) {
            TextLine *after = q->next;
            if (!wincmd_is_marker(w, q))
                wincmd_drop_piece(w, q);
            q = after;
        }
        p0 = next;
    }
    wincmd_show(w, t.at_bottom);
    return 1;
}

int wincmd_replace_line(WincmdTarget &t, int n, const char *text)
{
    if (t.list_mode) {
        int count = wincmd_ops.count(t.list);
        if (n > count)
            return 1;
        intptr_t colour = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT);
        wincmd_ops.hold(t.list);
        wincmd_ops.remove(t.list, n - 1);
        // A row is replaced by removing and adding it. A sorted box gets -1 so that the new text
        // finds its own place, and other boxes get the old index back. The old row's colour is not
        // carried over.
        if (wincmd_ops.add(t.list, wincmd_ops.sorted(t.list) ? -1 : n - 1, text, colour) < 0)
            return wincmd_error(t.name, 2);
        return 1;
    }
    Window *w = t.w;
    TextLine *first = wincmd_logical_line(w, n);
    if (!first)
        return 1;
    size_t len = strnlen(text, TEXTLINE_MAX);
    // Memory is taken before anything is changed, so a failure leaves the line as it was. It comes
    // from malloc because the text it replaces is released with free.
    char *copy = (char *)malloc(len + 10);
    if (!copy)
        return wincmd_error(t.name, 2);
    memcpy(copy, text, len);
    copy[len] = 0;
    // The old line may have been wrapped into several pieces. All but the first are dropped, and
    // the first then carries the whole new text.
    for (TextLine *q = first->next; q && q->num1 == first->num1;) {
        TextLine *after = q->next;
        wincmd_drop_piece(w, q);
        q = after;
    }
    free(first->text);
    first->text = copy;
    // Replacing a line of one piece leaves lineCount the same, so without this step the -n index
    // would go on answering with the old text.
    linebuf_changes++;
    first->tag = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_NORMAL);
    first->num3 = t.sw.indent;
    first->num2 = t.sw.p ? TEXTLINE_MAX : 0;  // -p: never wrapped
    first->num4 = -1;  // wrapped again when painted
    first->num5 = 0;
    w->paintTail = nullptr;
    wincmd_show(w, t.at_bottom);
    return 1;
}

// /sline and /cline on a channel's nick list.
int wincmd_nick_line(WincmdTarget &t, const char *operand)
{
    Window *w = t.w;
    const NickListSeam *nl = nicklist_seam();
    int index = -1;
    NickEntry *entry = nullptr;
    // A positive integer is a position in the list and anything else is a nick. Positions past the
    // end mean the last nick: 50 in a list of 12 gives index 11.
    if (num_is_integer(operand) && wincmd_number(operand, 0, nullptr) > 0) {
        int n = wincmd_number(operand, 0, nullptr);
        int count = 0;
        for (TextLine *p = w->nickList; p; p = p->next)
            count++;
        if (!count)
            return 1;
        index = (n > count ? count : n) - 1;
        TextLine *p = w->nickList;
        for (int k = 0; k < index; k++)
            p = p->next;
        entry = (NickEntry *)p;
    } else {
        entry = nicklist_find(w, operand, &index);
        if (!entry)
            return 1;
    }
    char nick[BUF_NAME];
    // Copied because the nick is needed for recolouring after the entry has been changed.
    buf_copy(nick, entry->text);
    int recolour = 0;
    // A colour given without r or a is set on the entry. A colour together with r or a, or /cline
    // with no colour, takes the entry's colour away again. /sline without a colour leaves it
    // alone.
    if (t.has_colour && !t.sw.r && !t.sw.a) {
        entry->num6 = t.sw.m ? 2 : 1;
        if (w->listHwnd && index >= 0)
            nl->set_data(w->listHwnd, index, t.colour);
        recolour = 1;
    } else if (t.has_colour || t.selector == WINCMD_COLOUR) {
        entry->num6 = 0;
        if (w->listHwnd && index >= 0)
            nl->set_data(w->listHwnd, index, (intptr_t)NICK_NO_COLOUR);
        recolour = 1;
    }
    if (recolour)
        nicklist_recolour_nick(nick);
    // The recolouring may have redrawn lists: the window is looked up again.
    if (!win_is_live_record(w))
        return 1;
    if (w->listHwnd && index >= 0) {
        nl->invalidate_item(w->listHwnd, index);
        if (t.selector == WINCMD_SELECT) {
            // A plain /sline selects this nick only, so the others are deselected first; with a or
            // r the rest of the selection is kept.
            if (!t.sw.a && !t.sw.r)
                for (int k = 0, n = nl->count(w->listHwnd); k < n; k++)
                    if (k != index)
                        nl->set_sel(w->listHwnd, k, 0);
            nl->set_sel(w->listHwnd, index, !t.sw.r);
        }
    }
    return 1;
}

int wincmd_select_colour(WincmdTarget &t, const char *operand)
{
    Window *w = t.w;
    // This comes before the number test because on a channel the word may be a nick, which is not
    // a number.
    if (w->kind == WIN_KIND_CHANNEL)
        return wincmd_nick_line(t, operand);
    int n = wincmd_number(operand, 0, nullptr);
    if (n < 1)
        return wincmd_error(t.name, 3);
    if (t.list_mode) {
        int count = wincmd_ops.count(t.list);
        if (count <= 0)
            return 1;
        if (n > count)
            n = count;
        // /sline recolours a row only when a colour was given, while /cline without one puts the
        // default colour back.
        if (t.selector == WINCMD_COLOUR || t.has_colour)
            wincmd_ops.set_data(t.list, n - 1, t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT));
        if (t.selector == WINCMD_SELECT)
            wincmd_ops.select(t.list, n - 1, !t.sw.r, t.sw.a || t.sw.r);
        return 1;
    }
    int index = 0;
    TextLine *first = wincmd_logical_line(w, n, &index);
    if (!first)
        return 1;
    if (t.selector == WINCMD_COLOUR) {
        intptr_t colour = t.has_colour ? t.colour : (intptr_t)colour_ref(COLOUR_NORMAL);
        // Every piece of a wrapped line has its own colour, so they are set together.
        for (TextLine *q = first; q && q->num1 == first->num1; q = q->next)
            q->tag = colour;
        win_invalidate(w);
        return 1;
    }
    // Scrolled so that the line is the top one: the position counts the bottom piece.
    int page = wincmd_ops.page(w);
    // With the line at piece 100 and a page of 20, the position is 119, which puts piece 100 at
    // the top. A page of 0 counts as 1, the sum is made in 64 bits, and the result is held to
    // scrollMax.
    long long pos = (long long)index + (page > 0 ? page : 1) - 1;
    w->scrollPos = (int)std::min<long long>(pos, w->scrollMax);
    win_update_scroll_range(w, 2);
    win_invalidate(w);
    return 1;
}

}  // namespace

int cmd_aline(CommandContext *cmd)
{
    char **words = cmd->words;
    // A selector out of range acts as /aline, so the name table is not read outside its bounds.
    const int sel = cmd->selector >= 0 && cmd->selector <= 5 ? cmd->selector : 0;
    WincmdTarget t{};
    t.cmd = cmd;
    t.selector = sel;
    t.name = WINCMD_LINE_NAMES[sel];
    if (!words[1] || !words[2])
        return wincmd_error(t.name, 0);
    int i = 1;
    if (words[i][0] == '-') {
        for (const char *p = words[i] + 1; *p; p++) {
            const char *end;
            switch (*p) {
            case 'c':
                // A c at the end of the word is ignored. In "-cs" no number follows, so the colour
                // is 0 and the s is still read as its own switch.
                if (p[1]) {
                    t.has_colour = 1;
                    t.colour = wincmd_colour_of(p + 1);
                    wincmd_number(p + 1, 0, &end);
                    p = end - 1;
                }
                break;
            case 'a': t.sw.a = 1; break;
            case 's': t.sw.s = 1; break;
            case 'r': t.sw.r = 1; break;
            case 'h': t.sw.h = 1; break;
            case 'p': t.sw.p = 1; break;
            case 'l': t.sw.l = 1; break;
            case 'n': t.sw.n = 1; break;
            case 'm': t.sw.m = 1; break;
            case 't': t.sw.t = 1; break;
            case 'i': {
                int v = wincmd_number(p + 1, 2, &end);
                // A plain i indents by 2, and numbers are held to 0 to 50.
                t.sw.indent = v < 0 ? 0 : v > 50 ? 50 : v;
                p = end - 1;
                break;
            }
            default: break;
            }
        }
        if (!words[++i])
            return wincmd_error(t.name, 0);
    }
    // An integer straight after the switches is a colour and replaces one given by -c. So in
    // "/dline 5 7" the 5 is the colour and the 7 the line.
    if (num_is_integer(words[i])) {
        t.has_colour = 1;
        t.colour = wincmd_colour_of(words[i]);
        if (!words[++i])
            return wincmd_error(t.name, 0);
    }
    Window *w;
    // Only a word starting with @ or a channel name is taken as the window. Otherwise the
    // command's own window is used and the word stays, as a line number or text.
    if (words[i][0] == '@' || irc_is_channel_name(words[i], cmd->conn)) {
        w = win_find_by_name(words[i], cmd->conn);
        i++;
    } else {
        w = win_find_by_hwnd(cmd->window);
    }
    if (!w || (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_CUSTOM))
        return wincmd_error(t.name, 7);
    t.w = w;
    // Must be read before the line commands change the text or the scroll range.
    t.at_bottom = w->scrollPos == w->scrollMax;
    t.list = w->listHwnd;
    // A custom window of subtype 1 always works on its list box. One of subtype 2 has text and a
    // list, and -l chooses the list.
    t.list_mode = w->kind == WIN_KIND_CUSTOM && (w->subtype == 1 || (w->subtype == 2 && t.sw.l)) && t.list;
    // A channel window takes only /sline and /cline, which act on its nick list.
    if (w->kind == WIN_KIND_CHANNEL && sel != WINCMD_SELECT && sel != WINCMD_COLOUR)
        return wincmd_error(t.name, 3);
    const int text_op = w->kind == WIN_KIND_CUSTOM && !t.list_mode;
    if (text_op && w->isPicture && words[i])
        return wincmd_error(t.name, 7);
    if (t.sw.t && text_op)
        win_relayout_lines(w);
    // Two separate scratch buffers: the -n check joins stored lines in work while it still needs
    // text.
    char *text = cmd->buf1, *work = cmd->buf2;
    int result = 1;
    switch (sel) {
    case WINCMD_ADD:
        if (!words[i])
            return wincmd_error(t.name, 0);
        text[0] = 0;
        script_join_words(i, text, words);
        // A line cannot be left without text, so an empty one becomes a single blank.
        if (!text[0])
            buf_copy(text, BUF_LINE, " ");
        result = t.list_mode ? wincmd_list_put(t, -1, text) : wincmd_text_add(t, text, work);
        break;
    case WINCMD_DELETE:
        if (!words[i])
            return wincmd_error(t.name, 0);
        result = wincmd_delete_lines(t, words[i]);
        break;
    case WINCMD_INSERT:
    case WINCMD_REPLACE: {
        if (!words[i] || !words[i + 1])
            return wincmd_error(t.name, 0);
        int n = wincmd_number(words[i], 0, nullptr);
        if (n < 1)
            return wincmd_error(t.name, 3);
        text[0] = 0;
        script_join_words(i + 1, text, words);
        if (!text[0])
            buf_copy(text, BUF_LINE, " ");
        result = sel == WINCMD_INSERT ? wincmd_insert_line(t, n, text, work) : wincmd_replace_line(t, n, text);
        break;
    }
    case WINCMD_SELECT:
    case WINCMD_COLOUR:
        if (!words[i]) {
            if (sel == WINCMD_COLOUR)
                return wincmd_error(t.name, 0);
            // /sline -r with no line clears the whole selection; without -r there is nothing to
            // do, and that is a success. The two kinds of list box are reached through different
            // helpers.
            if (t.sw.r && w->listHwnd) {
                if (w->kind == WIN_KIND_CHANNEL)
                    for (int k = 0, n = nicklist_seam()->count(w->listHwnd); k < n; k++)
                        nicklist_seam()->set_sel(w->listHwnd, k, 0);
                else
                    wincmd_ops.deselect_all(w->listHwnd);
            }
            return 1;
        }
        result = wincmd_select_colour(t, words[i]);
        break;
    }
    // The helpers may have led to the window being closed, so its record is checked before its
    // handle is read.
    if (result && t.sw.h && win_is_live_record(w))
        win_mark_attention(w->hwnd);
    return result;
}

// ---- /loadbuf and /savebuf ------------------------------------------------------------------------

namespace {

// Where lines come from or go to. Either w is set, with control holding its list box in list mode,
// or dialog is 1 and only control and its kind count.
struct WincmdBufTarget {
    Window *w = nullptr;
    HWND control = nullptr;   // a dialog control, or a window's list box in list mode
    int control_kind = FILTER_CTL_NONE;
    int dialog = 0;
    int list_mode = 0;
};

// The dialog control of "-o dialog id": 1, or 0 with the error reported.
int wincmd_dialog_control(const char *command, char **words, int &i, WincmdBufTarget &t)
{
    if (!words[i])
        return wincmd_error(command, 0);
    ScriptDialog *d = sdialog_find_by_name(words[i]);
    if (!d)
        return wincmd_error(command, 7);
    if (!words[++i])
        return wincmd_error(command, 0);
    // A word that is no number gives -1, which the range test below refuses.
    int id = wincmd_number(words[i], -1, nullptr);
    i++;
    // Control ids are offset by 6000 in the dialog, so id 12 is looked up as 6012.
    HWND control = id >= 0 && id <= 60000 ? filter_controls.dialog_item(d->hwnd, id + 6000) : nullptr;
    int kind = control ? filter_controls.kind(control) : FILTER_CTL_NONE;
    if (kind == FILTER_CTL_NONE)
        return wincmd_error(command, 3);
    // The target is filled in only once all checks have passed, and i has by then moved past both
    // words.
    t.control = control;
    t.control_kind = kind;
    t.dialog = 1;
    return 1;
}

// The window word at i (a chat name or a window name), consumed: 1, or 0 with the error
// reported (a chat name no session answers is error 6 with the message).
int wincmd_window_word(CommandContext *cmd, const char *command, int chat_message, int &i, Window **out)
{
    char **words = cmd->words;
    if (!words[i])
        return wincmd_error(command, 0);
    int missing_chat;
    *out = wincmd_named_window(cmd, words[i], &missing_chat);
    // The message names the chat without its leading "=". The general test for null must come
    // second, as a missing chat gives null as well.
    if (missing_chat)
        return wincmd_error_message(chat_message, words[i] + 1);
    if (!*out)
        return wincmd_error(command, 7);
    i++;
    return 1;
}

// The window of a listed handle, or null.
Window *wincmd_listed(HWND h)
{
    return h ? win_find_by_hwnd(h) : nullptr;
}

}  // namespace

// Reads the range, switches, target and file name in that order, collects the wanted lines in
// memory, and only then touches the target. A missing file or section therefore leaves the target
// as it was, even with -r. Once loading has begun the command returns 1, also when it had to stop
// early.
int cmd_loadbuf(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    int i = 1;
    LineRange range{};
    if (words[i] && wincmd_read_range(words[i], &range))
        i++;
    WincmdBufTarget t;
    int chosen = 0, evaluate = 0, skip_failed = 0, indent = 0, side = 0, no_stamp = 0, log_lines = 0, dialog = 0,
        no_layout = 0, reset = 0;
    intptr_t colour = -1;
    char section[BUF_NAME] = "";
    if (words[i] && words[i][0] == '-') {
        for (const char *p = words[i] + 1; *p; p++) {
            const char *end;
            switch (*p) {
            case 'a': {
                // Falls back to the status window when no listed window is active. Several of a, s
                // and g may be given, and the last one read decides.
                Window *w = wincmd_listed(win_get_active_hwnd());
                if (!w)
                    w = wincmd_listed(conn ? conn->status_window : nullptr);
                if (!w)
                    return wincmd_error("loadbuf", 7);
                t.w = w;
                // Tells the code below that no window word is expected, so the next word is the
                // file.
                chosen = 1;
                break;
            }
            case 's':
                t.w = wincmd_listed(conn ? conn->status_window : nullptr);
                if (!t.w)
                    return wincmd_error("loadbuf", 7);
                chosen = 1;
                break;
            case 'g':
                t.w = win_find_by_kind(WIN_KIND_FINGER, nullptr);
                if (!t.w)
                    return wincmd_error("loadbuf", 7);
                chosen = 1;
                break;
            case 'c':
                if (p[1]) {
                    int v = wincmd_number(p + 1, -1, &end);
                    // -1 means no colour was given. The default is chosen later, because it
                    // depends on whether the target turns out to be a list box.
                    colour = v < 0 ? -1 : (intptr_t)colour_resolve((v <= 15 || v == 99) ? (uint32_t)v : 0);
                    if (end != p + 1)
                        p = end - 1;
                }
                break;
            case 'e': evaluate = 1; break;
            case 'h': skip_failed = 1; break;
            case 'i': {
                int v = wincmd_number(p + 1, 2, &end);
                indent = v < 0 ? 0 : v > 50 ? 50 : v;
                p = end - 1;
                break;
            }
            case 'l': side = 1; break;
            case 'm': no_stamp = 1; break;
            case 'n': log_lines = 1; break;
            case 'o': dialog = 1; break;
            case 'p': no_layout = 1; break;
            case 'r': reset = 1; break;
            case 't':
                buf_copy(section, p + 1);
                // The section name takes the rest of the word, so t has to be the last switch.
                // This leaves p on the final character, and the loop then ends.
                p += strlen(p) - 1;
                break;
            default: break;
            }
        }
        i++;
    }
    if (dialog) {
        if (!wincmd_dialog_control("loadbuf", words, i, t))
            return 0;
        // A dialog target overrides a window chosen by a, s or g.
        t.w = nullptr;
    } else if (!chosen && !wincmd_window_word(cmd, "loadbuf", STR_LOADBUF_NO_CHAT, i, &t.w)) {
        return 0;
    }
    if (t.w) {
        Window *w = t.w;
        int kind_ok = w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
                      w->kind == WIN_KIND_CUSTOM;
        t.list_mode = w->kind == WIN_KIND_CUSTOM && w->listHwnd && (w->subtype == 1 || (w->subtype == 2 && side));
        // A picture window has no text lines to load into, but its list box can still be filled.
        if (!kind_ok || (w->isPicture && !t.list_mode))
            return wincmd_error("loadbuf", 7);
        if (t.list_mode)
            t.control = w->listHwnd;
    }
    if (!words[i])
        return wincmd_error("loadbuf", 0);
    char full[BUF_PATH];
    if (wincmd_file_word(words, i, full) < 0)
        return wincmd_error("loadbuf", 3);
    if (wincmd_ends_with(full, ".ini"))
        ini_write(nullptr, nullptr, nullptr, full);
    FILE *file = ini_os_fopen(full, "rb");
    if (!file)
        return wincmd_error("loadbuf", 4, full);
    std::vector<std::string> lines;
    int found = loadbuf_collect(file, section, range, lines);
    fclose(file);
    if (!found)
        return wincmd_error("loadbuf", 3, full);

    Window *w = t.w;
    HWND target_hwnd = w ? w->hwnd : nullptr;
    if (colour < 0)
        colour = t.list_mode ? (intptr_t)colour_ref(COLOUR_LISTBOX_TEXT) : (intptr_t)colour_ref(COLOUR_NORMAL);
    // Drawing is off while the rows go in and is turned on again after the loop, if the target
    // still exists.
    if (t.dialog || t.list_mode)
        filter_controls.redraw(t.control, 0);
    if (reset) {
        if (t.dialog) {
            filter_controls.clear(t.control, t.control_kind);
        } else {
            w->activity = 0;
            switchbar_redraw(nullptr);
            if (t.list_mode)
                wincmd_ops.reset(t.control);
            win_free_text(w);
        }
    }
    // The option is put back right after the loop. The loop must therefore be left by break and
    // not by return, or fast text would stay on.
    const int saved_fast = option_get(OPT_FAST_TEXT);
    option_set(OPT_FAST_TEXT, 1);
    const int sorted = w && !t.list_mode && (w->customTextFlags & WIN_CUSTOM_SORT_LINES);
    char *line = cmd->buf1;
    for (const std::string &raw : lines) {
        buf_copy(line, BUF_LINE, raw.empty() ? " " : raw.c_str());
        // Lines without one of these characters have nothing to evaluate and skip the script
        // engine, which matters for long files.
        if (evaluate && strpbrk(line, "#$%")) {
            char text[BUF_LINE];
            buf_copy(text, BUF_LINE, line);
            // A dialog has no window of its own for the script to run in, so the status window is
            // passed, or null without a valid connection.
            HWND where = t.dialog ? (conn && conn_is_valid(conn) ? conn->status_window : nullptr) : target_hwnd;
            char *r = script_eval_text(where, text, nullptr, nullptr, cmd->event ? 1 : 0, cmd->depth + 1,
                                       cmd->invocation, cmd->file, cmd->conn);
            // The evaluation may have closed the target or ended the connection.
            if (w && !win_is_live_record(w))
                break;
            if (t.dialog && filter_controls.kind(t.control) == FILTER_CTL_NONE)
                break;
            if (conn && !conn_is_valid(conn))
                break;
            // A null result means that the evaluation gave no text: with -h the line is left out,
            // and otherwise it goes in as read. An empty result becomes a single blank.
            if (r)
                buf_copy(line, BUF_LINE, r[0] ? r : " ");
            else if (skip_failed)
                continue;
        }
        int ok;
        if (t.dialog)
            ok = filter_controls.add(t.control, t.control_kind, line, 0);
        else if (t.list_mode)
            ok = wincmd_ops.add(t.control, -1, line, colour) >= 0;
        else
            ok = linebuf_insert(w, line, 0, colour, no_layout, indent, 0) != nullptr;
        // A failed add ends the loading without an error, and the lines already added stay.
        if (!ok)
            break;
        if (!t.dialog && !t.list_mode && log_lines && w->logOn) {
            char copy[BUF_LINE];
            buf_copy(copy, BUF_LINE, line);
            log_write_line(w, copy, no_stamp, (uint32_t)colour);
        }
    }
    option_set(OPT_FAST_TEXT, saved_fast);
    if (t.dialog) {
        // The control is asked for its kind again because an evaluated line may have closed the
        // dialog.
        if (filter_controls.kind(t.control) != FILTER_CTL_NONE) {
            filter_controls.reset_caret(t.control, t.control_kind);
            filter_controls.redraw(t.control, 1);
        }
    } else if (w && win_is_live_record(w)) {
        if (t.list_mode) {
            wincmd_ops.caret_top(t.control);
            wincmd_ops.redraw(t.control, 1);
        } else {
            // The loop adds at the end even for a sorted window, so the order is made here in one
            // sort instead of at each line.
            if (sorted)
                wincmd_sort_lines(w);
            wincmd_show(w, 1);
        }
    }
    return 1;
}

// Switches come before the range here, the other way round from /loadbuf. The lines are first
// gathered as copies, then the range is cut from them, then the file is written.
int cmd_savebuf(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    int i = 1;
    int status = 0, finger = 0, dialog = 0, append = 0, side = 0;
    if (words[i] && words[i][0] == '-') {
        for (const char *p = words[i] + 1; *p; p++)
            switch (*p) {
            case 's': status = 1; break;
            case 'g': finger = 1; break;
            case 'o': dialog = 1; break;
            case 'a': append = 1; break;
            case 'l': side = 1; break;
            default: break;
            }
        i++;
    }
    LineRange range{};
    if (words[i] && wincmd_read_range(words[i], &range))
        i++;
    WincmdBufTarget t;
    if (status || finger) {
        // s wins over g, and both win over a dialog.
        t.w = status ? wincmd_listed(conn ? conn->status_window : nullptr) : win_find_by_kind(WIN_KIND_FINGER, nullptr);
        if (!t.w)
            return wincmd_error("savebuf", 7);
    } else if (dialog) {
        if (!wincmd_dialog_control("savebuf", words, i, t))
            return 0;
    } else if (!wincmd_window_word(cmd, "savebuf", STR_SAVEBUF_NO_CHAT, i, &t.w)) {
        return 0;
    }
    if (t.w) {
        Window *w = t.w;
        int kind_ok = w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
                      w->kind == WIN_KIND_FINGER || w->kind == WIN_KIND_LINKS || w->kind == WIN_KIND_CUSTOM;
        if (!kind_ok || w->isPicture)
            return wincmd_error("savebuf", 7);
        t.list_mode = w->listHwnd && (win_is_list_only(w->kind, w->subtype) || (w->subtype == 2 && side));
        if (t.list_mode) {
            t.control = w->listHwnd;
            // Lets the list box of a window be read by the same calls as a list control in a
            // dialog.
            t.control_kind = FILTER_CTL_LIST;
        }
    }
    if (!words[i])
        return wincmd_error("savebuf", 0);
    char full[BUF_PATH];
    if (wincmd_file_word(words, i, full) < 0)
        return wincmd_error("savebuf", 3);
    // Through a temporary file, or an append cut back on failure: a failed save keeps the file.
    FileSave save;
    FILE *file = file_save_open(&save, full, append);
    if (!file)
        return wincmd_error("savebuf", 4, full);
    std::vector<std::string> out;
    if (t.dialog || t.list_mode) {
        int count = filter_controls.count(t.control, t.control_kind);
        char line[BUF_LINE];
        // Rows that cannot be read are left out, so the range below counts the rows actually
        // gathered.
        for (int k = 0; k < count; k++)
            if (filter_controls.get(t.control, t.control_kind, k, line))
                out.emplace_back(line);
    } else if (win_is_live_record(t.w)) {
        // Each piece becomes its own line in the file, so a wrapped line is saved as it is
        // wrapped, and the range counts pieces too. The marker is not saved.
        for (TextLine *p = t.w->lines; p; p = p->next)
            if (!wincmd_is_marker(t.w, p))
                out.emplace_back(p->text);
    }
    int from, to;
    wincmd_range_span(range, (int)out.size(), &from, &to);
    int ok = 1;
    // The first failed write stops the loop, and file_save_close is told through ok whether the
    // save succeeded.
    for (int k = from; k < to && ok; k++)
        ok = fputs(out[k].c_str(), file) >= 0 && fputs("\r\n", file) >= 0;
    if (!file_save_close(&save, ok))
        return wincmd_error("savebuf", 4, full);
    return 1;
}

// ---- /clear and /clearall -------------------------------------------------------------------------

namespace {

// One set of letters serves both commands. In /clear the letter n changes how the text is cleared,
// while in /clearall it chooses channels.
struct WincmdClearSwitches {
    int l, c, h, n, s, q, m, t, g, u, a;
};

int wincmd_clearable(const Window *w)
{
    return w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
           w->kind == WIN_KIND_FINGER || w->kind == WIN_KIND_CUSTOM;
}

void wincmd_clear_one(Window *w, const WincmdClearSwitches &sw)
{
    // Ending a text selection comes first, and the window's record is then checked again before it
    // is used.
    textsel_end();
    if (!win_is_live_record(w))
        return;
    // Only one thing is cleared per call: h goes before c, and the text is cleared when neither
    // was given.
    if (sw.h) {
        list_free(&w->history);
        list_free(&w->history2);
    } else if (sw.c) {
        list_free(&w->clicks);
    } else {
        wincmd_ops.clear(w->hwnd, sw.l, !sw.n);
    }
}

}  // namespace

int cmd_clear(CommandContext *cmd)
{
    char **words = cmd->words;
    ServerConnection *conn = cmd->conn;
    WincmdClearSwitches sw{};
    int i = 1;
    if (words[i] && words[i][0] == '-') {
        for (const char *p = words[i] + 1; *p; p++)
            switch (*p) {
            case 'l': sw.l = 1; break;
            case 'c': sw.c = 1; break;
            case 'h': sw.h = 1; break;
            case 'n': sw.n = 1; break;
            case 's': sw.s = 1; break;
            case 'q': sw.q = 1; break;
            case 'm': sw.m = 1; break;
            case 't': sw.t = 1; break;
            case 'g': sw.g = 1; break;
            case 'u': sw.u = 1; break;
            case 'a': sw.a = 1; break;
            default: break;
            }
        i++;
    }
    if (cmd->selector == 0) {
        Window *w = nullptr;
        if (sw.s || sw.m || sw.g) {
            // Only one window is chosen, with s before m before g. If it does not exist, the
            // command returns 0 without a message.
            if (sw.s)
                w = wincmd_listed(conn ? conn->status_window : nullptr);
            else if (sw.m)
                w = wincmd_listed(conn ? conn->message_window : nullptr);
            else
                w = win_find_by_kind(WIN_KIND_FINGER, nullptr);
            if (!w)
                return 0;
        } else if (!words[i]) {
            w = win_find_by_hwnd(cmd->window);
        } else if (words[i][0] == '=') {
            // A lone "=" is error 3, but a chat that is not found just clears nothing.
            if (!words[i][1])
                return wincmd_error("clear", 3);
            DccChatSession *chat = script_find_chat(cmd, words[i]);
            w = chat ? win_find_by_hwnd(chat->hwnd) : nullptr;
        } else {
            char *name = cmd->buf2;
            name[0] = 0;
            // The remaining words are joined, so a window name with blanks works without quotes.
            script_join_words(i, name, words);
            text_remove_double_ctrl_o(name);
            w = win_find_by_name(name, conn);
        }
        if (w && wincmd_clearable(w))
            wincmd_clear_one(w, sw);
        return 1;
    }
    // /clearall: the letters choose kinds; none chooses every clearable window.
    const int any = sw.s || sw.n || sw.q || sw.m || sw.t || sw.g || sw.u;
    // The windows are collected first and cleared afterwards, so the walk along win_list does not
    // depend on what clearing does to it.
    std::vector<Window *> chosen;
    for (Window *w = win_list; w; w = w->next) {
        // Windows of other connections are skipped unless -a was given.
        if (!wincmd_clearable(w) || (!sw.a && w->connection != conn))
            continue;
        // Starts as 1 when no kind was named, so each clearable window is taken; otherwise the
        // letter for its kind has to set it.
        int take = !any;
        if (w->kind == WIN_KIND_STATUS)
            take |= sw.s;
        else if (w->kind == WIN_KIND_CHANNEL)
            take |= sw.n;
        else if (w->kind == WIN_KIND_QUERY)
            take |= w->subtype == 1 ? sw.q : w->subtype == 2 ? sw.m : sw.t;
        else if (w->kind == WIN_KIND_FINGER)
            take |= sw.g;
        else if (w->kind == WIN_KIND_CUSTOM)
            take |= sw.u;
        if (take)
            chosen.push_back(w);
    }
    WincmdClearSwitches one = sw;
    one.n = 0;  // in /clearall n chooses channels
    for (Window *w : chosen)
        if (win_is_live_record(w))
            wincmd_clear_one(w, one);
    return 1;
}

// ---- /close and /closemsg -------------------------------------------------------------------------

namespace {

int wincmd_any_mask(char **masks, int count, const char *name)
{
    // No masks means that every name fits.
    if (!count)
        return 1;
    for (int k = 0; k < count; k++)
        if (text_match_wild(masks[k], name, 0))
            return 1;
    return 0;
}

// Marks the windows of one DCC list: every match of each mask, or only its nth.
template <typename Record>
void wincmd_choose_dcc(Record *head, int nth, int idle_only, char **masks, int mask_count,
                      int (*fits)(Record *))
{
    const char *every = "*";
    // Without masks a single "*" stands in, so the loops below need no special case.
    char *all[] = {(char *)every};
    char **list = mask_count ? masks : all;
    int count = mask_count ? mask_count : 1;
    for (int k = 0; k < count; k++) {
        // Counting starts again for each mask: with masks "a*" and "b*" and nth 2, the second
        // match of each is chosen.
        int seen = 0;
        for (Record *r = head; r; r = r->next) {
            if (!fits(r) || (idle_only && r->state != 0))
                continue;
            Window *w = r->hwnd ? win_find_by_hwnd(r->hwnd) : nullptr;
            // A window already marked or closing is passed over before it is counted, so with two
            // masks that overlap the second moves on to the next window.
            if (!w || w->closeState != 0 || !text_match_wild(list[k], r->nick, 0))
                continue;
            seen++;
            if (nth == 0 || seen == nth) {
                w->closeState = WINCMD_CLOSE_CHOSEN;
                if (nth)
                    break;
            }
        }
    }
}

int wincmd_fits_send(DccSend *) { return 1; }
int wincmd_fits_get(DccGet *) { return 1; }
// Plain chats and file server sessions share the list dcc_chats; this test and the next split them
// for the letters c and f.
int wincmd_fits_chat(DccChatSession *c) { return !c->fserve; }
int wincmd_fits_fserve(DccChatSession *c) { return c->fserve; }

}  // namespace

// Works in two passes: first the DCC lists and the window list are searched and matches are marked
// in closeState, then the marked windows are closed one by one. Marking everything first means
// that closing cannot change what the masks and counts select.
int cmd_close(CommandContext *cmd)
{
    char **words = cmd->words;
    // /closemsg shares this function and is told apart by the command word. It acts as -m with at
    // most one mask.
    const int closemsg = words[0] && strcasecmp(words[0], "closemsg") == 0;
    char *masks[64];
    int mask_count = 0;
    char letters[BUF_NAME];
    if (closemsg) {
        buf_copy(letters, "m");
        if (words[1])
            masks[mask_count++] = words[1];
    } else {
        if (!words[1] || words[1][0] != '-')
            return wincmd_error("close", 3);
        buf_copy(letters, words[1] + 1);
        // The array holds 64 masks; words beyond that are ignored.
        for (int k = 2; words[k] && mask_count < 64; k++)
            masks[mask_count++] = words[k];
    }
    const int idle = strchr(letters, 'i') != nullptr;
    // The DCC lists in their order: s, g, c, f.
    const char order[] = "sgcf";
    for (const char *o = order; *o; o++) {
        const char *at = strchr(letters, *o);
        if (!at)
            continue;
        // The number follows its letter directly: "s2" means the second send that matches, and no
        // number means all of them.
        int nth = wincmd_number(at + 1, 0, nullptr);
        if (nth < 0)
            nth = 0;
        switch (*o) {
        case 's': wincmd_choose_dcc<DccSend>(dcc_sends, nth, idle, masks, mask_count, wincmd_fits_send); break;
        case 'g': wincmd_choose_dcc<DccGet>(dcc_gets, nth, idle, masks, mask_count, wincmd_fits_get); break;
        case 'c': wincmd_choose_dcc<DccChatSession>(dcc_chats, nth, idle, masks, mask_count, wincmd_fits_chat); break;
        case 'f': wincmd_choose_dcc<DccChatSession>(dcc_chats, nth, idle, masks, mask_count, wincmd_fits_fserve); break;
        }
    }
    const int queries = strchr(letters, 'm') != nullptr, customs = strchr(letters, '@') != nullptr;
    for (Window *w = win_list; w; w = w->next) {
        // Keeps a window that is already closing from being marked and closed a second time.
        if (w->closeState != 0)
            continue;
        // Queries are limited to the connection of the command, while custom windows are taken
        // whatever theirs is.
        if ((queries && w->kind == WIN_KIND_QUERY && w->subtype == 1 && w->connection == cmd->conn) ||
            (customs && w->kind == WIN_KIND_CUSTOM))
            if (wincmd_any_mask(masks, mask_count, w->name))
                w->closeState = WINCMD_CLOSE_CHOSEN;
    }
    // Each close may run scripts that close or open windows: the walk starts again each time.
    for (;;) {
        Window *w = win_list;
        while (w && w->closeState != WINCMD_CLOSE_CHOSEN)
            w = w->next;
        if (!w)
            break;
        // The mark is changed before the close is sent, so a window that stays open is not picked
        // again, and the loop comes to an end.
        w->closeState = 1;
        seam_in_force(window_system_seam).send_close(w->hwnd);
    }
    return 1;
}
