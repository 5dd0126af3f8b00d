// Stored forms of what the DCC pages take, and the working copies of the offer filters.
#include "dialogs/options_dcc.h"

#include <cstdio>
#include <cstring>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "net/services.h"

// Turns typed values into their stored forms and keeps the copies of the filters that the dialog
// edits. dcc_options_working_load clones the live lists, the type functions change the clones,
// dcc_options_commit_filters clones them back into the live settings, and dcc_options_working_free
// drops them. A commit must therefore come after a load and before the free. The bounding and text
// functions touch no shared state.
DccOptionsWorking dcc_options_working;

namespace {

// Both limits are inclusive and are themselves the values stored for numbers beyond them.
struct OptionsDccBound {
    int id;
    int low;
    int high;
};

// Edits whose values have plain bounds.
const OptionsDccBound options_dcc_bounds[] = {
    {544, 5, 0x7fffffff},  // accept-dialog time-out
    {546, 5, 0x7fffffff},  // idle transfer time-out
    {548, 5, 0x7fffffff},  // file-server idle limit
    {550, 1, 0x7fffffff},  // file-server sends, all peers
    {519, 1, 0x7fffffff},  // file-server sessions
    {521, 1, 20},          // gets per file-server peer
};

constexpr int OPTIONS_DCC_RATE = 527;

}  // namespace

// The rate has a gap that a plain low and high cannot express: -4 gives 0, 300 gives 512 and 600
// stays. For the table's ids the nearest bound is stored, so 50 typed into 521 becomes 20.
int options_dcc_bounded(int id, int typed)
{
    if (id == OPTIONS_DCC_RATE)
        return typed < 1 ? 0 : typed < 512 ? 512 : typed;
    for (const OptionsDccBound &b : options_dcc_bounds)
        if (b.id == id)
            return typed < b.low ? b.low : typed > b.high ? b.high : typed;
    return typed;
}

int options_dcc_minutes(int typed)
{
    return typed >= 1 && typed <= 360 ? typed : 3;
}

void options_dcc_trusted_entry(const char *typed, char *out)
{
    buf_copy(out, BUF_PATH, typed ? typed : "");
    text_first_word(out);
    if (std::strchr(out, '!') || std::strchr(out, '@'))
        mask_complete_address(out);
}

void options_dcc_type_word(const char *typed, char *out)
{
    buf_copy(out, BUF_LINE, typed ? typed : "");
    text_first_word(out);
}

// The checks run in the order of the answers, so with several fields wrong the masks are reported
// first. out stays empty unless the answer is 0.
int options_dcc_rule_text(const char *masks, int is_default, const char *folder, const char *program,
                          const char *command, int per_nick, char *out)
{
    out[0] = 0;
    char word[BUF_LINE];
    if (is_default) {
        buf_copy(word, "default");
    } else {
        buf_copy(word, masks ? masks : "");
        text_first_word(word);
        // The default's word is refused here, so that only is_default can produce the default
        // rule.
        if (!word[0] || dcc_rule_is_default(word))
            return 1;
    }
    char dir[BUF_PATH];
    buf_copy(dir, folder ? folder : "");
    size_t n = std::strlen(dir);
    while (n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == ' '))
        dir[--n] = 0;
    if (!n)
        return 2;
    buf_append(dir, "\\");
    if (dcc_rule_build(out, word, dir, program, command, per_nick ? "1" : ""))
        return 0;
    out[0] = 0;
    return 3;
}

// ---- Working copies ------------------------------------------------------------------------

void dcc_options_working_load()
{
    // Frees an earlier set first, so loading twice does not leak its lists.
    dcc_options_working_free();
    DccOptionsWorking &w = dcc_options_working;
    w.trusted = list_clone(dcc_trusted_list);
    w.trusted_only = option_get(OPT_DCC_TRUSTED_ONLY) ? 1 : 0;
    w.ask_untrusted = option_get(OPT_DCC_OFFER_SWITCH) ? 1 : 0;
    w.accept = list_clone(settings_dcc_accept);
    w.ignore = list_clone(settings_dcc_ignore);
    const int mode = option_get(OPT_DCC_IGNORE_OPTION);
    w.mode = mode >= 0 && mode <= 2 ? mode : 1;
}

void dcc_options_working_free()
{
    DccOptionsWorking &w = dcc_options_working;
    list_free(&w.trusted);
    list_free(&w.accept);
    list_free(&w.ignore);
    w.trusted_only = w.ask_untrusted = 0;
    w.mode = 0;
}

// Gives the address of the list's head, since adding to or removing from a list can change which
// line is first.
TextLine **dcc_options_type_list(int mode)
{
    return mode == 1 ? &dcc_options_working.accept : mode == 2 ? &dcc_options_working.ignore : nullptr;
}

int dcc_options_listed(const TextLine *list, const char *word)
{
    for (; list; list = list->next)
        if (list->text && text_equal_nocase(list->text, word))
            return 1;
    return 0;
}

int dcc_options_type_add(int mode, const char *typed)
{
    TextLine **list = dcc_options_type_list(mode);
    char word[BUF_LINE];
    options_dcc_type_word(typed, word);
    if (!list || !word[0] || dcc_options_listed(*list, word))
        return 0;
    TextLine *head = list_append(*list, word, 0);
    if (!head)
        return 0;
    *list = head;
    return 1;
}

int dcc_options_type_remove(int mode, const char *typed)
{
    TextLine **list = dcc_options_type_list(mode);
    char word[BUF_LINE];
    options_dcc_type_word(typed, word);
    if (!list || !word[0])
        return 0;
    for (TextLine *n = *list; n; n = n->next)
        if (n->text && text_equal_nocase(n->text, word)) {
            *list = list_remove(*list, n);
            // Returns at once, because the line the loop stands on has just been taken out of the
            // list.
            return 1;
        }
    return 0;
}

void dcc_options_commit_filters(int timed, int minutes)
{
    DccOptionsWorking &w = dcc_options_working;
    option_set(OPT_DCC_TRUSTED_ONLY, w.trusted_only);
    option_set(OPT_DCC_OFFER_SWITCH, w.ask_untrusted);
    list_free(&dcc_trusted_list);
    dcc_trusted_list = list_clone(w.trusted);
    dcc_trusted_save();

    // The old values are read before anything below overwrites them, as they decide about the
    // countdown at the end.
    const int old_mode = option_get(OPT_DCC_IGNORE_OPTION);
    const int old_timed = option_get(OPT_DCC_IGNORE_TIMED);
    const int old_minutes = option_get(OPT_DCC_IGNORE_MINUTES);
    dcc_ignore_set_mode(w.mode);
    list_free(&settings_dcc_accept);
    // Cloned, not handed over: the working lists still belong to the dialog, which frees them
    // itself.
    settings_dcc_accept = list_clone(w.accept);
    list_free(&settings_dcc_ignore);
    settings_dcc_ignore = list_clone(w.ignore);
    minutes = options_dcc_minutes(minutes);
    option_set(OPT_DCC_IGNORE_TIMED, timed ? 1 : 0);
    option_set(OPT_DCC_IGNORE_MINUTES, minutes);
    // The countdown is kept in seconds, so 5 minutes start it at 300. When switch, minutes and
    // mode are all unchanged, a countdown already running goes on undisturbed.
    if ((timed ? 1 : 0) != (old_timed ? 1 : 0) || minutes != old_minutes || w.mode != old_mode)
        option_set(OPT_DCC_IGNORE_COUNTDOWN, minutes * 60);
}
