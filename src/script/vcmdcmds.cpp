// /vcmd, /vcadd and /vcrem: voice commands on, off or asleep, the recognition engine, and
// the phrases that fire VCMD.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "script/commands.h"
#include "script/msgcmds.h"
#include "script/records.h"
#include "script/services.h"

namespace {

// The voice command words share one entry point, cmd_vcmd, which reads an optional leading word of
// flags and settles on a mode from the selector or from those flags. The remaining words then go
// either to vcmdcmd_switch, which starts, wakes, stops or puts recognition to sleep, or to
// vcmdcmd_edit, which changes the phrases. Phrases live in the shared list vcmd_phrases, and the
// voice menu has to be rebuilt after that list changes. Both helpers return 0 on failure, and
// cmd_vcmd then returns at once without listing the phrases.
enum {
    STR_VCMD_ON = 5921,
    STR_VCMD_OFF = 5922,
    STR_VCMD_START_FAILED = 5923,
    STR_VCMD_ASLEEP = 5924,
    STR_VCMD_UPDATE_FAILED = 5926,
    STR_VCMD_UPDATED = 5927,
    STR_VCMD_UNCHANGED = 5928,
    STR_VCMD_LIST = 5929,
    STR_VCMD_LIST_EMPTY = 5930,
};

enum { VCMD_SWITCH = 0, VCMD_ADD = 1, VCMD_REMOVE = 2 };

void vcmdcmd_print(CommandContext *cmd, int id, int colour)
{
    char text[BUF_LINE];
    res_string(id, text);
    script_print(cmd->window, text, colour_ref(colour));
}

// A whole number and nothing else.
int vcmdcmd_number(const char *word, long *n)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an older error would
    // otherwise make a good number fail the test below.
    errno = 0;
    *n = std::strtol(word, &end, 10);
    // An empty word fails because end has not moved, and "12x" fails because end stops at the x.
    return end != word && !*end && errno == 0;
}

// 0 when voice commands did not start.
int vcmdcmd_switch(CommandContext *cmd, char **params)
{
    // The first of on and off wins, so in "on off" the second word is skipped. The flag woke is
    // set when "on" found recognition already running, and it makes a later "sleep" do nothing;
    // after a fresh start "sleep" still takes effect.
    int on_or_off = 0, on = 0, woke = 0, engine = 0;
    for (char **p = params; *p; p++) {
        long n = 0;
        if (!strcasecmp(*p, "on")) {
            if (on_or_off)
                continue;
            on_or_off = on = 1;
            if (vcmd_is_on()) {
                vcmd_set_awake(1);
                woke = 1;
            } else if (!vcmd_start()) {
                vcmd_release();
                char text[BUF_LINE];
                return script_report_command_error(cmd->window, res_string(STR_VCMD_START_FAILED, text), nullptr,
                                                   6);
            }
        } else if (!strcasecmp(*p, "off")) {
            if (on_or_off)
                continue;
            on_or_off = 1;
            vcmd_release();
            script_say(cmd, STR_VCMD_OFF, colour_ref(COLOUR_INFO));
        } else if (!strcasecmp(*p, "sleep")) {
            if (woke)
                continue;
            vcmd_set_awake(0);
            script_say(cmd, STR_VCMD_ASLEEP, colour_ref(COLOUR_INFO));
        } else if (vcmdcmd_number(*p, &n) && vcmd_is_on()) {
            // Zero, negatives and numbers too large for an int become -1, the same value passed
            // when no number was given.
            vcmd_select_engine(n > 0 && n <= 0x7fffffff ? (int)n : -1);
            engine = 1;
        }
    }
    // "off" or "sleep" by itself ends here, with no engine selected and no "on" message.
    if (!on && !engine)
        return 1;
    if (!engine)
        vcmd_select_engine(-1);
    if (cmd->show) {
        char text[BUF_LINE];
        res_string(STR_VCMD_ON, text);
        if (vcmd_engine_name[0]) {
            buf_append(text, " (");
            buf_append(text, vcmd_engine_name);
            buf_append(text, ")");
        }
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    return 1;
}

// 0 when the list could not grow. A list cleared just before rebuilds the menu even when the
// edit changes nothing.
int vcmdcmd_edit(CommandContext *cmd, char **params, int remove, int cleared)
{
    char joined[BUF_LINE];
    buf_clear(joined);
    script_words_from(params, 0, joined);
    const int changed = vcmd_edit_phrases(joined, remove);
    // The rebuild comes before the failure test on purpose: a list that was cleared and then could
    // not grow still gets a menu that matches it.
    const int rebuilt = changed > 0 || cleared ? vcmd_rebuild_menu() : 0;
    // The edit has three outcomes: negative for failure, 0 for nothing changed, positive for a
    // change.
    if (changed < 0) {
        script_report_command_error(cmd->window, cmd->words[0], nullptr, 2);
        return 0;
    }
    if (!changed)
        script_say(cmd, STR_VCMD_UNCHANGED, colour_ref(COLOUR_INFO));
    else if (!rebuilt)
        vcmdcmd_print(cmd, STR_VCMD_UPDATE_FAILED, COLOUR_INFO);
    else
        script_say(cmd, STR_VCMD_UPDATED, colour_ref(COLOUR_INFO));
    return 1;
}

void vcmdcmd_list(CommandContext *cmd)
{
    if (!vcmd_phrases) {
        vcmdcmd_print(cmd, STR_VCMD_LIST_EMPTY, COLOUR_INFO);
        return;
    }
    script_add_separator(cmd->window, colour_ref(COLOUR_INFO));
    vcmdcmd_print(cmd, STR_VCMD_LIST, COLOUR_INFO);
    for (TextLine *e = vcmd_phrases; e; e = e->next)
        script_print(cmd->window, e->text, colour_ref(COLOUR_INFO2));
    script_add_separator(cmd->window, colour_ref(COLOUR_INFO));
}

}  // namespace

int cmd_vcmd(CommandContext *cmd)
{
    char **params = cmd->words + 1;
    int mode = cmd->selector, list = 0, cleared = 0;
    if (params[0] && params[0][0] == '-') {
        const char *flags = params[0] + 1;
        // With both letters present r wins, so "-ra" removes. Without either, the mode stays the
        // one the selector chose.
        if (std::strchr(flags, 'r'))
            mode = VCMD_REMOVE;
        else if (std::strchr(flags, 'a'))
            mode = VCMD_ADD;
        list = std::strchr(flags, 'l') != nullptr;
        cleared = std::strchr(flags, 'c') != nullptr;
        if (cleared)
            list_free(&vcmd_phrases);
        params++;
    }
    // An edit rebuilds the menu itself, once its phrases are in.
    const int edits = params[0] && mode != VCMD_SWITCH;
    // Covers a clear with no edit after it, such as "-c" alone or "-c" followed by switch words.
    if (cleared && !edits)
        vcmd_rebuild_menu();
    if (!params[0]) {
        script_say(cmd, vcmd_is_on() ? STR_VCMD_ON : STR_VCMD_OFF, colour_ref(COLOUR_INFO));
    } else if (mode == VCMD_SWITCH) {
        if (!vcmdcmd_switch(cmd, params))
            return 0;
    } else if (!vcmdcmd_edit(cmd, params, mode == VCMD_REMOVE, cleared)) {
        return 0;
    }
    if (list)
        vcmdcmd_list(cmd);
    return 1;
}
