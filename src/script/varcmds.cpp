// /set, /inc, /dec, /unset and /unsetall: the commands that drive the %variable store.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "script/commands.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/scriptfile.h"
#include "script/services.h"
#include "script/vars.h"

namespace {

// Parses the words of the variable commands and turns them into calls on the variable store.
// cmd_set and cmd_inc share one path: read the optional switch word, insist on a name starting
// with %, work out the value text and a timer, then hand both to var_set_global. That call offers
// the value to an existing local of the name before it touches a global. cmd_unset makes the same
// call with a null value, which means removal. cmd_set_local_value stores straight into a table of
// locals but shares the arithmetic of varcmd_compute.
constexpr int VARCMD_FOREVER = 2147483647;

// present is 1 even for a bare "-", and cmd_inc takes its short path only when it is 0. u_seconds
// counts only when u is set.
struct VarSwitches {
    int present = 0;
    int e = 0, k = 0, l = 0, n = 0, s = 0, u = 0, z = 0, c = 0;
    long long u_seconds = 0;
};

// The switch word: every letter counts; a number right after u belongs to it.
VarSwitches varcmd_switches(char **words, int *index)
{
    VarSwitches sw;
    *index = 1;
    const char *w = words[1];
    if (!w || w[0] != '-')
        return sw;
    sw.present = 1;
    *index = 2;
    for (const char *p = w + 1; *p; p++) {
        switch (*p) {
        case 'e': sw.e = 1; break;
        case 'k': sw.k = 1; break;
        case 'l': sw.l = 1; break;
        case 'n': sw.n = 1; break;
        case 's': sw.s = 1; break;
        case 'z': sw.z = 1; break;
        case 'c':
        case 'r': sw.c = 1; break;
        case 'u': {
            sw.u = 1;
            long long v = 0;
            // Looks one character ahead, so p stops on the last digit and the for loop moves on to
            // the next letter: -u10e gives 10 seconds and e.
            while (p[1] >= '0' && p[1] <= '9') {
                // Growth stops once v reaches the limit, so it cannot overflow, while the
                // remaining digits are still consumed.
                if (v < VARCMD_FOREVER)
                    v = v * 10 + (p[1] - '0');
                p++;
            }
            sw.u_seconds = v > VARCMD_FOREVER ? VARCMD_FOREVER : v;
            break;
        }
        default: break;
        }
    }
    return sw;
}

// A number outside the 32-bit range saturates rather than wrapping.
int32_t varcmd_int32(double v)
{
    // Casting a double outside the int32_t range is undefined, so the limits are tested before the
    // cast; NaN would slip past both tests.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)v;
}

// The pending "set error" (message 933).
int varcmd_store_failed()
{
    if (script_error_text[0])
        return 0;  // the store reported its own error (memory)
    char text[BUF_LINE];
    res_string(STR_ERR_SET, text);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

// Formats a computed number; 0 when it cannot be printed.
int varcmd_format(double v, char *out)
{
    int n = num_format_double(out, v);
    if (n < 0)
        return 0;
    num_trim_zeros(out, n);
    return 1;
}

// The three-word arithmetic of /set: 1 computed into out, 0 the text is taken as it is,
// -1 the number cannot be printed.
int varcmd_compute(char **value_words, char *out)
{
    // Exactly three words qualify. The tests stop at the first null, so a shorter list is never
    // read past its end.
    if (!value_words[0] || !value_words[1] || !value_words[2] || value_words[3])
        return 0;
    const char *a = value_words[0], *op = value_words[1], *b = value_words[2];
    if (!num_is_number(a) || !num_is_number(b) || strlen(op) != 1)
        return 0;
    double x = num_value(a), y = num_value(b), v;
    switch (op[0]) {
    case '+': v = x + y; break;
    case '-': v = x - y; break;
    case '*': v = x * y; break;
    case '/':
        // A zero divisor is no error: "5 / 0" is kept as that text.
        if (y == 0)
            return 0;
        v = x / y;
        break;
    case '%':
        if (y == 0)
            return 0;
        v = std::fmod(x, y);
        break;
    case '^': v = std::pow(x, y); break;
    case '&': v = (double)(varcmd_int32(x) & varcmd_int32(y)); break;
    default: return 0;
    }
    // Both NaN (-8 ^ 0.5) and infinity (10 ^ 400) end here, and they count as computed.
    if (!std::isfinite(v)) {
        out[0] = 0;  // a failed power or remainder gives an empty value
        return 1;
    }
    return varcmd_format(v, out) ? 1 : -1;
}

// The timer of a /set or /inc: seconds, the run's id, or none.
int varcmd_timer(const VarSwitches &sw, int invocation, int steps)
{
    // -u5 gives 5, while -u or -u0 gives the run's id, so the variable goes when that run ends.
    // Stepping switches without u need an entry that keeps ticking, hence the largest count.
    if (sw.u)
        return sw.u_seconds > 0 ? (int)sw.u_seconds : invocation;
    return steps ? VARCMD_FOREVER : 0;
}

}  // namespace

int cmd_set(CommandContext *cmd)
{
    char **words = cmd->words;
    int i = 1;
    VarSwitches sw = varcmd_switches(words, &i);
    const char *cmd_name = sw.l ? "var" : "set";
    const char *name = words[i];
    if (!name || !name[0])
        return script_report_command_error(nullptr, cmd_name, nullptr, 0);
    if (name[0] != '%')
        return script_report_command_error(nullptr, cmd_name, nullptr, 3);
    int show = sw.s && cmd->show;
    int flags = 1 | (sw.z ? 16 : 0) | (sw.e ? 32 : 0);
    int timer = varcmd_timer(sw, cmd->invocation, sw.z || sw.e);
    // A plain /set would cancel the running timer, so k passes the entry's present tag back in.
    // Without an entry the timer worked out above stands.
    if (sw.k) {
        if (TextLine *t = var_timed_find(name))
            timer = (int)t->tag;
    }
    char value[BUF_LINE];
    value[0] = 0;
    // With n, "1 + 2" is stored as typed instead of as 3.
    int computed = sw.n ? 0 : varcmd_compute(words + i + 1, value);
    if (computed < 0) {
        char text[BUF_LINE];
        res_string(STR_ERR_SET, text);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // Tests the result and not the text: an empty value that was computed must not be replaced by
    // the words.
    if (!computed) {
        value[0] = 0;
        script_join_words(i + 1, value, words);
    }
    char work_own[BUF_LINE];
    char *work = cmd->buf2 ? cmd->buf2 : work_own;
    // Without a table of locals, l has no effect on where the value goes and the global path below
    // is taken.
    if (sw.l && cmd->locals) {
        var_local_set(cmd->window, name, value, work, show, flags, 0, cmd->locals, 1);
        return 1;
    }
    if (!var_set_global(cmd->window, name, value, work, show, flags, 0, timer, cmd->locals, 0))
        return varcmd_store_failed();
    return 1;
}

int cmd_set_local_value(HWND window, const char *name, const char *value, char *work, TextLine *locals,
                        VarSlot *slot)
{
    // The three-word arithmetic applies to a value of exactly two blanks.
    const char *b1 = strchr(value, ' ');
    const char *b2 = b1 ? strchr(b1 + 1, ' ') : nullptr;
    char computed[BUF_LINE];
    if (b2 && !strchr(b2 + 1, ' ')) {
        char words_text[BUF_LINE];
        size_t n = strlen(value);
        memcpy(words_text, value, n + 1);
        // Ending the copy at both blanks makes three words of it: "4 * 5" is cut at 1 and 3, with
        // words starting at 0, 2 and 4.
        words_text[b1 - value] = 0;
        words_text[b2 - value] = 0;
        char *words[4] = {words_text, words_text + (b1 - value) + 1, words_text + (b2 - value) + 1, nullptr};
        int c = varcmd_compute(words, computed);
        if (c < 0)
            return -1;
        if (c)
            value = computed;
    }
    var_local_set(window, name, value, work, 0, 1, 0, locals, 1, slot);
    return 1;
}

int cmd_inc(CommandContext *cmd)
{
    char **words = cmd->words;
    const char *cmd_name = cmd->selector ? "inc" : "dec";
    int i = 1;
    VarSwitches sw = varcmd_switches(words, &i);
    const char *name = words[i];
    if (!name || !name[0])
        return script_report_command_error(nullptr, cmd_name, nullptr, 0);
    if (name[0] != '%')
        return script_report_command_error(nullptr, cmd_name, nullptr, 3);
    // A missing or non-numeric amount steps by 1.
    double amount = words[i + 1] && num_is_number(words[i + 1]) ? num_value(words[i + 1]) : 1;
    // The short path sets no timer and prints nothing, so it is tried only without switches. When
    // it returns 0 the text is unchanged and the general path does the whole job.
    if (!sw.present && amount == std::trunc(amount) && std::fabs(amount) < 1e15 &&
        var_step_whole(name, (long long)(cmd->selector ? amount : -amount), cmd->locals, cmd->slot))
        return 1;
    char current[BUF_LINE];
    current[0] = 0;
    if (var_get(name, current, cmd->locals) && current[0] && !num_is_number(current))
        return 1;  // a text is never stepped
    // An unset or empty variable counts as 0, so /inc %x 5 creates it with 5.
    double v = (current[0] ? num_value(current) : 0) + (cmd->selector ? amount : -amount);
    char value[BUF_LINE];
    if (!varcmd_format(v, value)) {
        char text[BUF_LINE];
        res_string(STR_ERR_SET, text);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    // 2 or 4 records the direction, which later ticks of a c timer read back. Flag 1 stays clear,
    // so a step with timer 0 leaves an existing timer running.
    int flags = (cmd->selector ? 2 : 4) | (sw.c ? 8 : 0) | (sw.z ? 16 : 0) | (sw.e ? 32 : 0);
    int timer = varcmd_timer(sw, cmd->invocation, sw.c || sw.z || sw.e);
    char work_own[BUF_LINE];
    char *work = cmd->buf2 ? cmd->buf2 : work_own;
    int show = sw.s && cmd->show;
    if (!var_set_global(cmd->window, name, value, work, show, flags, 0, timer, cmd->locals, 0))
        return varcmd_store_failed();
    return 1;
}

int cmd_unset(CommandContext *cmd)
{
    char **words = cmd->words;
    int i = 1;
    int show = 0;
    if (words[1] && words[1][0] == '-') {
        show = words[1][1] == 's' && cmd->show;
        i = 2;
    }
    if (cmd->selector == 1) {
        // /unsetall: every timed variable, then the whole file; locals stay.
        var_tick_timed(1);
        if (ScriptFile *file = script_hooks.variables_file()) {
            list_free(&file->lines);
            // Emptied on purpose: nothing that was read cut is left to protect.
            file->read_cut_line = 0;
            file->modified = 1;
        }
        // The index nodes point at the lines just freed, so they must go as well. The timed
        // variables had to expire earlier, while the index could still find their lines.
        var_clear_index(1);
        if (show) {
            char text[BUF_LINE];
            res_string(STR_VARS_CLEARED, text);
            script_print(cmd->window, text, COLOUR_ITEM_REF + COLOUR_INFO);
        }
        return 1;
    }
    if (!words[i])
        return script_report_command_error(nullptr, "unset", nullptr, 0);
    char work_own[BUF_LINE];
    char *work = cmd->buf2 ? cmd->buf2 : work_own;
    // The null value asks for removal and the 1 after the flags allows wildcards. Empty words are
    // skipped.
    for (; words[i]; i++)
        if (words[i][0])
            var_set_global(cmd->window, words[i], nullptr, work, show, 1, 1, 0, cmd->locals, 0);
    return 1;
}
