// The two filters of offered files: the trusted senders, whose offers may be taken without
// asking or pass the type check, and the file-type filter with its timed re-enable. The
// filter's mode, the mode it returns to and the countdown are option values, so a filter
// switched off for a while comes back on time even across a restart.
#include <cstring>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "events/scripts.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "net/services.h"

namespace {

// One level of the users list against the words of a trusted entry (words end at a blank
// or a comma); a leading '=' counts on neither side.
int dcctrust_level_in_entry(const char *level, const char *entry)
{
    while (*level == '=')
        level++;
    if (!*level)
        return 0;
    char words[BUF_LINE];
    buf_copy(words, entry);
    for (char *save = nullptr, *w = strtok_r(words, " ,", &save); w; w = strtok_r(nullptr, " ,", &save)) {
        while (*w == '=')
            w++;
        if (*w && text_equal_nocase(w, level))
            return 1;
    }
    return 0;
}

int dcctrust_levels_match(const char *levels, const char *entry)
{
    char work[BUF_PATH];
    buf_copy(work, levels);
    for (char *save = nullptr, *l = strtok_r(work, ",", &save); l; l = strtok_r(nullptr, ",", &save))
        if (dcctrust_level_in_entry(l, entry))
            return 1;
    return 0;
}

}  // namespace

int dcc_is_trusted(const char *mask)
{
    if (!mask || !mask[0])
        return 0;
    // The sender's levels are looked up once, when the first level entry needs them.
    char levels[BUF_PATH];
    int have_levels = 0;
    for (TextLine *e = dcc_trusted_list; e; e = e->next) {
        const char *entry = e->text;
        if (!entry || !entry[0])
            continue;
        if (std::strchr(entry, '!') || std::strchr(entry, '@')) {
            if (text_match_wild(entry, mask, 0))
                return 1;
            continue;
        }
        if (!have_levels) {
            char nick[BUF_NAME];
            buf_copy(nick, mask);
            const char *address = nullptr;
            if (char *bang = std::strchr(nick, '!')) {
                *bang = 0;
                address = std::strchr(mask, '!') + 1;
            }
            ulist_get_levels(nick, address, levels, nullptr, nullptr);
            if (!levels[0])
                ulist_get_levels(nick, nullptr, levels, nullptr, nullptr);
            have_levels = 1;
        }
        if (dcctrust_levels_match(levels, entry))
            return 1;
    }
    return 0;
}

TextLine *dcc_ignore_active_list()
{
    int mode = option_get(OPT_DCC_IGNORE_OPTION);
    if (!mode)
        mode = option_get(OPT_DCC_IGNORE_MODE);
    return mode == 2 ? settings_dcc_ignore : settings_dcc_accept;
}

int dcc_ignore_test(const char *name)
{
    const int mode = option_get(OPT_DCC_IGNORE_OPTION);
    if (mode != 1 && mode != 2)
        return 0;
    if (!name)
        name = "";
    int listed = 0;
    for (TextLine *m = mode == 2 ? settings_dcc_ignore : settings_dcc_accept; m && !listed; m = m->next)
        listed = m->text && m->text[0] && text_match_wild(m->text, name, 0);
    return mode == 1 ? !listed : listed;
}

void dcc_ignore_tick()
{
    const int remembered = option_get(OPT_DCC_IGNORE_MODE);
    if (remembered != 1 && remembered != 2)
        return;
    // Switched on again by other means: nothing is waiting to come back.
    if (option_get(OPT_DCC_IGNORE_OPTION)) {
        option_set(OPT_DCC_IGNORE_MODE, 0);
        return;
    }
    const int left = option_get(OPT_DCC_IGNORE_COUNTDOWN) - 1;
    if (left > 0) {
        option_set(OPT_DCC_IGNORE_COUNTDOWN, left);
        return;
    }
    dcc_ignore_set_mode(remembered);
    option_set(OPT_DCC_IGNORE_COUNTDOWN, option_get(OPT_DCC_IGNORE_MINUTES) * 60);
    settings_save_options();
}
