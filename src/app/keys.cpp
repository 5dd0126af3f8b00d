/*
 * Decides what keys, wheel deltas and list rows mean from plain numbers and strings, without
 * calling the window system. keyboard_hook_decide in keys_win.cpp takes keys_state through a set
 * order: keys_hook_alt_up first, since keys_hook_begin answers 0 for key-ups and would let Alt's
 * release through; then keys_hook_begin; and keys_hook_took once an Alt combination was consumed.
 * The accelerator, wheel, list and function-key functions keep no state: a wheel message goes
 * through delta, notches and posts in turn, and the list functions return an index or a step for
 * the caller to apply.
 */
#include "app/keys.h"
#include "app/switcharrow.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/sysutil.h"
#include "core/text.h"
#include "app/services.h"

KeyHookState keys_state = {0, 0, 0};

namespace {

constexpr int VKEY_ALT = 0x12;

}  // namespace

void keys_reset_state()
{
    keys_state.last_key = 0;
    keys_state.altgr = 0;
    // alt_taken stays: an accelerator that opens a window activates it before Alt goes up.
}

int keys_flag_byte_handled(uint32_t flags)
{
    // In this byte 0x01 is an extended key, 0x20 Alt and 0x40 an auto-repeat. So 0x41, a held
    // arrow key, is handled, but 0x60, a repeated Alt combination, and 0x21, Alt with an extended
    // key, are not.
    switch ((flags >> 24) & 0xFF) {
    case 0x00: case 0x01: case 0x08: case 0x09: case 0x20: case 0x28: case 0x40: case 0x41: case 0x48: case 0x49:
        return 1;
    }
    return 0;
}

int keys_hook_begin(KeyHookState *s, int vkey, uint32_t flags, int (*has_altgr)(), int *repeat)
{
    if (repeat)
        *repeat = 0;
    if (flags & KEYS_FLAG_UP) {
        if (vkey == VKEY_ALT && (flags & KEYS_FLAG_EXTENDED))
            s->altgr = 0;
        s->last_key = 0;
        return 0;
    }
    if (vkey == VKEY_ALT && (flags & KEYS_FLAG_EXTENDED)) {
        s->altgr = has_altgr ? has_altgr() : 0;
        return 0;
    }
    // A key-down without Alt shows that right Alt is up, even if its key-up never reached the
    // hook.
    if (!(flags & KEYS_FLAG_ALT))
        s->altgr = 0;
    if (!keys_flag_byte_handled(flags)) {
        s->last_key = 0;
        return 0;
    }
    if (repeat)
        *repeat = vkey == s->last_key;
    s->last_key = vkey;
    return 1;
}

void keys_hook_took(KeyHookState *s, uint32_t flags)
{
    if ((flags & KEYS_FLAG_ALT) && !(flags & KEYS_FLAG_UP))
        s->alt_taken = 1;
}

int keys_hook_alt_up(KeyHookState *s, int vkey, uint32_t flags)
{
    if (vkey != VKEY_ALT)
        return 0;
    if (!(flags & KEYS_FLAG_UP)) {
        // A new press of Alt (not its auto-repeat) starts afresh: a key-up the hook never saw
        // (the focus was elsewhere) leaves no mark behind.
        if (!(flags & KEYS_FLAG_PREVIOUS))
            s->alt_taken = 0;
        return 0;
    }
    // Reading the mark clears it, so one consumed combination swallows a single release of Alt.
    const int taken = s->alt_taken;
    s->alt_taken = 0;
    return taken;
}

int keys_accel_match(const KeyAccel *table, int count, int vkey, int alt, int ctrl, int main, int no_alt_a,
                     int alt_z)
{
    for (int i = 0; i < count; i++) {
        const KeyAccel &a = table[i];
        if (a.vkey != vkey || !!(a.flags & KEYS_ACCEL_ALT) != !!alt || !!(a.flags & KEYS_ACCEL_CTRL) != !!ctrl)
            continue;
        // A refusal ends the search; later entries for the same key are not tried.
        if (main && ((a.command == 200 && no_alt_a) || (a.command == 176 && !alt_z)))
            return -1;
        return a.command;
    }
    return 0;
}

void keys_fkey_alias_name(int number, int shift, int ctrl, int alt, char *out, int size)
{
    const char *prefix = shift ? "s" : ctrl ? "c" : alt ? "a" : "";
    std::snprintf(out, size > 0 ? (size_t)size : 0, "%sF%d ", prefix, number);
}

void keys_fkey_join_nicks(const char *const *rows, int count, const char *prefixes, int body_length, char *out,
                          int size)
{
    if (size <= 0)
        return;
    out[0] = 0;
    std::string joined;
    for (int i = 0; i < count; i++) {
        const char *nick = rows[i] ? rows[i] : "";
        // strchr also finds the terminating zero, so the end of the nick has to be tested first.
        while (*nick && prefixes && std::strchr(prefixes, *nick))
            nick++;
        if (!*nick)
            continue;
        size_t grown = joined.size() + std::strlen(nick) + 1;
        // With a body of 10 characters, nothing joined yet and the nick "bob", grown is 4 and the
        // total 15. The first nick that does not fit ends the list, even if a shorter one follows.
        if ((size_t)body_length + 1 + grown > (size_t)BUF_LINE_CAP)
            break;
        joined += nick;
        joined += ' ';
    }
    buf_copy(out, size, joined.c_str());
}

int keys_wheel_delta(int registered, uintptr_t wparam)
{
    int delta = registered ? (int)(intptr_t)wparam : (int)(int16_t)((wparam >> 16) & 0xFFFF);
    if (delta > 1000)
        delta = 120;
    else if (delta < -1000)
        delta = -120;
    return delta;
}

int keys_wheel_notches(int delta)
{
    // Rounds away from zero, so a small turn still scrolls: 30 gives 1, 120 gives 1 and 121 gives
    // 2.
    if (delta > 0)
        return (delta + 119) / 120;
    if (delta < 0)
        return -((-delta + 119) / 120);
    return 0;
}

int keys_wheel_posts(int notches, int lines_setting, int *page)
{
    int n = notches < 0 ? -notches : notches;
    if (lines_setting == 0)
        lines_setting = 3;
    if (page)
        *page = lines_setting >= 101 || lines_setting < 0;
    // Paging sends one message a notch: 2 notches give 2 posts, but 6 at three lines a notch. The
    // system's value for page scrolling arrives here as -1, hence the test for negatives.
    if (lines_setting >= 101 || lines_setting < 0)
        return n;
    return n * lines_setting;
}

int keys_typeahead(const char *const *rows, int count, int caret, int ch, int kind, const char *prefixes,
                   const char *channel_types)
{
    if (count <= 0)
        return -1;
    const bool has_caret = caret >= 0 && caret < count;
    const int start = has_caret ? caret + 1 : 0;
    // With 5 rows and the caret on row 3, the rows tested are 4, 0, 1 and 2. Without a valid caret
    // all are tested from row 0.
    const int tests = has_caret ? count - 1 : count;
    const int want = text_lower_ascii((char)(ch & 0xFF));
    for (int step = 0; step < tests; step++) {
        int i = (start + step) % count;
        const char *p = rows[i] ? rows[i] : "";
        if (kind == KEYS_ROWS_CHANNELS) {
            while (*p == ' ')
                p++;
            if (*p && channel_types && std::strchr(channel_types, *p))
                p++;
        } else if (kind == KEYS_ROWS_NICKS) {
            if (*p && prefixes && std::strchr(prefixes, *p))
                p++;
        } else {
            while (*p == ' ')
                p++;
        }
        if (*p && text_lower_ascii(*p) == want)
            return i;
    }
    return -1;
}

int switchbar_scroll_index(int first, int steps, int count)
{
    const int last = count > 0 ? count - 1 : 0;
    // The wider type keeps a large step from overflowing before the result is clamped.
    long long next = (long long)first + steps;
    if (next > last)
        next = last;
    if (next < 0)
        next = 0;
    return (int)next;
}

int keys_category_step(const int *flags, int count, int index, int right, int *target)
{
    if (!flags || index < 0 || index >= count)
        return KEYS_STEP_PASS;
    const int f = flags[index];
    if (right) {
        if (f & KEYS_CATEGORY_COLLAPSED)
            return KEYS_STEP_TOGGLE;
        return (f & KEYS_CATEGORY_CHILD) ? KEYS_STEP_CONSUME : KEYS_STEP_PASS;
    }
    if (f & KEYS_CATEGORY_EXPANDED)
        return KEYS_STEP_TOGGLE;
    if (f & KEYS_CATEGORY_COLLAPSED)
        return KEYS_STEP_CONSUME;
    if (!(f & KEYS_CATEGORY_CHILD))
        return KEYS_STEP_PASS;
    // Looks upwards for the group a sub-page belongs to: with flags 4, 16, 16 and index 2, row 1
    // is skipped and *target becomes 0.
    for (int i = index - 1; i >= 0; i--) {
        if (flags[i] & KEYS_CATEGORY_CHILD)
            continue;
        if (!(flags[i] & KEYS_CATEGORY_EXPANDED))
            return KEYS_STEP_PASS;
        if (target)
            *target = i;
        return KEYS_STEP_SELECT;
    }
    return KEYS_STEP_PASS;
}

int keys_page_cycle(int current, int count, int back)
{
    if (count > 50)
        count = 50;
    if (count <= 0)
        return 0;
    // An index outside the list, such as -1 for no selection, goes to the last page backwards and
    // to page 0 forwards.
    if (back)
        return current <= 0 || current >= count ? count - 1 : current - 1;
    return current + 1 >= count || current < 0 ? 0 : current + 1;
}
