// The options lock's stored form, channel test and password dialogs.
#include "dialogs/lock.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ids.h"
#include "core/lock.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/textline.h"
#include "core/valuestore.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/print.h"
#include "identifiers/builtins.h"
#include "irc/services.h"

// Turns the options lock between its stored text and the lock_ globals, and applies it. Loading
// clears the globals, reads the stored values and, when a password is required, runs a modal
// prompt whose answer decides the result. Join texts are checked against the lock_channels list,
// and $lock reports the same flags and list to scripts. The prompts exchange data with the dialog
// procedure through a LockAsk. The flag here is set while lock_ask_password has its prompt open.
static int lock_asking = 0;

int lock_parse_options(const char *text, uint32_t *hash, int *flags)
{
    *hash = 0;
    *flags = 0;
    // Text without a comma, or with nothing after it, is refused with hash and flags left at 0.
    const char *comma = text ? strchr(text, ',') : nullptr;
    if (!comma || !comma[1])
        return 0;
    // Read wide and then cut to 32 bits, so a value written as unsigned still yields its bit
    // pattern. Example: "5,66" has flags 0x42; bit 0x40 turns into 0x1e00, giving 0x1e02, the bits
    // $lock reports as com, run, dll and decode.
    long long f = strtoll(comma + 1, nullptr, 10);
    int bits = (int)(uint32_t)(unsigned long long)f;
    // Older releases kept several switches in single bits.
    if (bits & 0x40)
        bits = (bits & ~0x40) | 0x1e00;
    // This bit becomes 0x800 alone, the one for dll: 0x81 gives 0x801.
    if (bits & 0x80)
        bits = (bits & ~0x80) | 0x800;
    *flags = bits;
    *hash = (uint32_t)strtoul(text, nullptr, 10);
    // The hash conversion stops by itself at the comma, so the text need not be split.
    return 1;
}

// One item of a comma list: leading blanks skipped, cut at the first blank or line break.
static const char *lock_next_item(const char *p, char *item)
{
    while (*p == ' ')
        ++p;
    // Characters beyond the name limit are dropped but still stepped over, so a long name cannot
    // spill into the next item.
    int n = 0;
    while (*p && *p != ',' && *p != ' ' && *p != '\n' && *p != '\r') {
        if (n < BUF_NAME_CAP)
            item[n++] = *p;
        ++p;
    }
    item[n] = 0;
    // Whatever follows the name up to the comma is skipped: "#a key,#b" gives "#a" and continues
    // at "#b". At the end of the text the returned pointer rests on the terminator, which ends the
    // callers' loops.
    while (*p && *p != ',')
        ++p;
    return *p == ',' ? p + 1 : p;
}

// Empty items between commas add nothing. A null result from list_append leaves the head as it
// was, so the names gathered so far are kept. The caller owns the list.
TextLine *lock_parse_channels(const char *text)
{
    TextLine *head = nullptr;
    if (!text)
        return nullptr;
    char item[BUF_NAME];
    const char *p = text;
    while (*p) {
        p = lock_next_item(p, item);
        if (item[0]) {
            TextLine *h = list_append(head, item, 0);
            if (h)
                head = h;
        }
    }
    return head;
}

// First copies out the channel part, then looks up each name without regard to case. "JOIN #a, #b
// key" is reduced to "#a,#b", and the first name not in the list decides. Null or empty text gives
// 0 with refused empty.
int lock_channel_test(const char *text, const TextLine *allowed, char *refused)
{
    if (refused)
        refused[0] = 0;
    if (!text || !*text)
        return 0;
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (!strncasecmp(p, "JOIN ", 5))
        p += 5;
    // The key after the channels is not a channel: the list ends at the first blank.
    char channels[BUF_LINE];
    int n = 0;
    while (*p == ' ')
        ++p;
    while (*p && n < BUF_LINE_CAP) {
        if (*p == ' ' || *p == '\r' || *p == '\n') {
            // A blank after a comma starts the next item; any other ends the list.
            if (n > 0 && channels[n - 1] == ',') {
                ++p;
                continue;
            }
            break;
        }
        channels[n++] = *p++;
    }
    channels[n] = 0;
    char item[BUF_NAME];
    for (const char *q = channels; *q;) {
        q = lock_next_item(q, item);
        if (!item[0])
            continue;
        const TextLine *a = allowed;
        while (a && strcasecmp(a->text, item))
            a = a->next;
        if (!a) {
            if (refused)
                buf_copy(refused, BUF_NAME, item);
            return 0;
        }
    }
    return 1;
}

// Anything passes unless bit 2 of lock_flags is set. The flags parameter is separate and only
// shapes the response to a refusal: 1 prints the refused name in the connection's status window, 2
// beeps.
int lock_channel_allowed(const char *channels, int flags, ServerConnection *conn)
{
    if (!(lock_flags & 2))
        return 1;
    char refused[BUF_NAME];
    if (lock_channel_test(channels, lock_channels, refused))
        return 1;
    // Without channel text there is no refused name to show, so the message is left out.
    if ((flags & 1) && conn_is_valid(conn) && channels && *channels) {
        char message[BUF_LINE];
        snprintf(message, sizeof message, res_string(2224, nullptr), refused);
        win_print_line(conn->status_window, message, colour_ref(COLOUR_INFO2));
    }
    if (flags & 2)
        sound_error_beep(0);
    return 0;
}

// ---- Loading and saving ------------------------------------------------------------------------

int lock_save()
{
    char text[BUF_LINE];
    // The old hash stays only while no right password has replaced it with a record.
    snprintf(text, sizeof text, "%lu,%d", (unsigned long)(lock_password_record[0] ? 0 : lock_old_hash), lock_flags);
    int ok = store_set_value("LockOptions", text);
    text[0] = 0;
    int n = 0;
    for (TextLine *c = lock_channels; c; c = c->next) {
        int len = (int)strlen(c->text);
        // Counts the comma, when one is needed, with the name, so a name is stored whole or not at
        // all and the list stops at the first that does not fit.
        if (n + (n ? 1 : 0) + len > BUF_LINE_CAP)
            break;
        if (n)
            text[n++] = ',';
        memcpy(text + n, c->text, (size_t)len);
        n += len;
        text[n] = 0;
    }
    // The bitwise and keeps going after a failure, so each value is still written and the result
    // tells whether all succeeded.
    ok &= store_set_value("Channels", text);
    ok &= store_set_value("LockPassword", lock_password_record);
    return ok;
}

// Returns 1 when no password is needed or the right one was given, and 0 when the prompt fails or
// memory runs out. The state is cleared first, so values absent from the store end up empty.
int lock_load()
{
    list_free(&lock_channels);
    lock_flags = 0;
    lock_old_hash = 0;
    lock_password_record[0] = 0;
    char text[BUF_LINE];
    if (store_get_value("LockOptions", text))
        lock_parse_options(text, &lock_old_hash, &lock_flags);
    if (store_get_value("Channels", text))
        lock_channels = lock_parse_channels(text);
    // A damaged record is no password: it is left out rather than locking the owner out.
    if (store_get_value("LockPassword", text) && strlen(text) < LOCK_RECORD_SIZE) {
        uint32_t n;
        uint8_t salt[LOCK_SALT_BYTES], key[LOCK_KEY_BYTES];
        // The parsed parts are not used further; the call only tests that the text is a
        // well-formed record.
        if (lock_record_parse(text, &n, salt, key))
            buf_copy(lock_password_record, LOCK_RECORD_SIZE, text);
    }
    buf_copy(lock_options_hash, LOCK_RECORD_SIZE, lock_password_record);
    // The prompt needs both bit 1 and something to check against, be it a record or an old hash.
    if (!(lock_flags & 1) || (!lock_password_record[0] && !lock_old_hash))
        return 1;
    LockAsk *ask = (LockAsk *)calloc(1, sizeof(LockAsk));
    if (!ask)
        return 0;
    // The record is lent, not copied, and stays empty when only an old hash exists.
    ask->record = lock_password_record;
    ask->old_hash = lock_old_hash;
    INT_PTR r = dlg_run_modal(lock_desktop(), LOCK_TEMPLATE, dlg_lock_password_proc, (LPARAM)ask);
    int ok = r == 1;
    // The first right password replaces an old hash by a record.
    if (ok && !lock_password_record[0] && lock_hash_password(ask->typed, lock_password_record)) {
        buf_copy(lock_options_hash, LOCK_RECORD_SIZE, lock_password_record);
        lock_old_hash = 0;
        lock_save();
    }
    memset(ask, 0, sizeof *ask);
    free(ask);
    return ok;
}

// Runs the prompt over the main window and returns 1 only for the right password.
int lock_ask_password()
{
    // A modal dialog keeps dispatching messages, so a second request can arrive while it is open;
    // that one gets 0 at once instead of a second prompt.
    if (lock_asking)
        return 0;
    lock_asking = 1;
    LockAsk *ask = (LockAsk *)calloc(1, sizeof(LockAsk));
    int ok = 0;
    if (ask) {
        char record[LOCK_RECORD_SIZE];
        // The dialog checks against this local copy, so a change to lock_locked_value while it is
        // open has no effect on it. The old hash stays 0 from calloc.
        buf_copy(record, LOCK_RECORD_SIZE, lock_locked_value);
        ask->record = record;
        ok = dlg_run_modal(app_frame_window(), LOCK_TEMPLATE, dlg_lock_password_proc, (LPARAM)ask) == 1;
        memset(ask, 0, sizeof *ask);
        free(ask);
    }
    lock_asking = 0;
    return ok;
}

// The output is emptied first and filled only after a confirmed password, so on 0 the caller holds
// an empty record.
int lock_ask_new_password(HWND parent, char *record)
{
    record[0] = 0;
    LockAsk *ask = (LockAsk *)calloc(1, sizeof(LockAsk));
    if (!ask)
        return 0;
    ask->new_password = 1;
    int ok = dlg_run_modal(parent, LOCK_TEMPLATE, dlg_lock_password_proc, (LPARAM)ask) == 1 && ask->made[0];
    if (ok)
        buf_copy(record, LOCK_RECORD_SIZE, ask->made);
    memset(ask, 0, sizeof *ask);
    free(ask);
    return ok;
}

#ifndef _WIN32
// The native build shows no dialogs.
INT_PTR dlg_lock_password_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

HWND lock_desktop()
{
    return nullptr;
}
#endif

// ---- $lock ---------------------------------------------------------------------------------------

int idf_lock(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *word = idf_arg_text(call, 0);
    call->value[0] = 0;
    auto put = [&](int on) { buf_copy(call->value, BUF_LINE, on ? "$true" : "$false"); };
    // Without a valid connection that has listed its channel prefixes, # and & are assumed.
    const char *chantypes = conn_is_valid(call->conn) && call->conn->chantypes_text[0] ? call->conn->chantypes_text
                                                                                      : "#&";
    if (!strcasecmp(word, "channels")) {
        put(lock_flags & 2);
    } else if (isdigit((unsigned char)word[0])) {
        // 0 gives the number of channels and n the nth name, counted from 1; with two channels, 3
        // leaves the value empty.
        long n = strtol(word, nullptr, 10);
        int count = 0;
        for (TextLine *c = lock_channels; c; c = c->next)
            if (++count == n)
                buf_copy(call->value, BUF_LINE, c->text);
        if (n == 0)
            snprintf(call->value, BUF_LINE, "%d", count);
    } else if (word[0] && strchr(chantypes, word[0])) {
        int found = 0;
        for (TextLine *c = lock_channels; c && !found; c = c->next)
            found = !strcasecmp(c->text, word);
        put(found);
    } else {
        // Some words share a bit and so always answer alike: chat with query, and decode with
        // utfdecode.
        static const struct {
            const char *word;
            int bit;
        } bits[] = {{"send", 4},    {"get", 8},    {"fserve", 16},    {"chat", 32},        {"query", 32},
                    {"com", 0x200}, {"run", 0x400}, {"dll", 0x800}, {"decode", 0x1000}, {"utfdecode", 0x1000}};
        for (const auto &b : bits)
            if (!strcasecmp(word, b.word))
                put(lock_flags & b.bit);
    }
    return idf_done(call);
}
