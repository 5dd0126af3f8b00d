// The identifiers of a running event: $nick, $address, $chan, $knick and the others,
// answered from the firing's context.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "events/event.h"
#include "events/scripts.h"
#include "extensions/sdialog.h"
#include "extensions/sockets.h"
#include "irc/services.h"
#include "media/agent.h"
#include "script/records.h"
#include "win/window.h"

// Looks up a $name against the context of the event being run and writes its text into the
// caller's buffer. event_get_identifier trims the token to a bare name and picks the context;
// eid_answer then checks the name against a fixed table and goes down a chain of tests. Many
// answers depend on the event number, whose values are the positions in the event_words table of
// event_index.cpp. Several names read the same field, second_nick, and the number decides which of
// them may do so. An answer can succeed and still be empty, so callers must look at the code and
// not at the text.
static int eid_is_mode_event(int n)
{
    switch (n) {
    case 9: case 71: case 44: case 17: case 56: case 76: case 19: case 28: case 16: case 46: case 18:
        return 1;
    }
    return 0;
}

// A null value is answered as an empty string, so the identifier still counts as having a value.
static int eid_put(char *out, const char *value)
{
    ev_copy(out, BUF_LINE, value ? value : "");
    return 1;
}

// 1 value, 0 an event identifier without a value here, 2 not an event identifier.
static int eid_answer(const char *name, char *out, EventContext *ctx)
{
    int n = ctx ? ctx->number : -1;
    auto is = [&](const char *w) { return strcasecmp(name, w) == 0; };
    // A name missing from this table gets 2 before the tests below are reached, so a new test
    // needs its name here too. A listed name without a test, such as iaddress, ends at the last
    // return with 0.
    static const char *const known[] = {
        "nick", "address", "fulladdress", "site", "wildsite", "chan", "target", "ulevel", "clevel", "maddress",
        "matchkey", "event", "halted", "numeric", "knick", "opnick", "vnick", "hnick", "banmask", "bnick",
        "newnick", "modefirst", "modelast", "filename", "dname", "devent", "did", "hotline", "hotlinepos",
        "keyval", "keychar", "keyrpt", "signal", "sockname", "sockbr", "sockerr", "iaddress", "naddress",
        "raddress", "agentname"};
    int found = 0;
    for (const char *k : known)
        if (is(k))
            found = 1;
    if (!found)
        return 2;
    // Tested after the table, so that $nick outside an event gives 0 while an unknown name still
    // gives 2.
    if (!ctx)
        return 0;
    const char *address = ctx->address;
    // A line without a user_host can still answer $address, from its first word.
    if (!address && ctx->line && !ctx->line->user_host && is("address") && ctx->line->words[0])
        return eid_put(out, ctx->line->words[0]);
    if (is("nick"))
        return eid_put(out, ctx->nick);
    if (is("address"))
        return address ? eid_put(out, address) : 0;
    if (is("fulladdress") || is("site") || is("wildsite")) {
        if (!address || !*address)
            return 0;
        // For nick joe with address ident@host, fulladdress gives joe!ident@host, site gives host
        // and wildsite gives *!*@host. Without an @ there is no site, and wildsite shrinks to *!*.
        const char *at = strchr(address, '@');
        if (is("fulladdress")) {
            snprintf(out, BUF_LINE, "%s!%s", ctx->nick, address);
            return 1;
        }
        if (is("site"))
            return at && at[1] ? eid_put(out, at + 1) : 0;
        snprintf(out, BUF_LINE, "*!*%s", at ? at : "");
        return 1;
    }
    if (is("chan")) {
        if (ctx->channel[0])
            return eid_put(out, ctx->channel);
        // An event without a channel of its own may borrow the name of its window, but only when
        // that is a channel window.
        Window *w = ctx->window ? win_find_by_hwnd(ctx->window) : nullptr;
        if (w && w->kind == WIN_KIND_CHANNEL)
            return eid_put(out, w->name);
        return 0;
    }
    if (is("target")) {
        Window *w = ctx->window ? win_find_by_hwnd(ctx->window) : nullptr;
        if (w) {
            if (w->kind == WIN_KIND_QUERY && (w->subtype == 3 || w->subtype == 4)) {
                // Only the part after the last space is kept, so a window named "Chat joe" gives
                // =joe.
                const char *sp = strrchr(w->name, ' ');
                snprintf(out, BUF_LINE, "=%s", sp ? sp + 1 : w->name);
                return 1;
            }
            return eid_put(out, w->name);
        }
        // The words are tested in order, so the third is looked at only when the two before it
        // exist.
        if (ctx->line && ctx->line->words[0] && ctx->line->words[1] && ctx->line->words[2]) {
            snprintf(out, BUF_LINE, "%s%s", ctx->line->target_prefix, ctx->line->words[2]);
            return 1;
        }
        return 0;
    }
    if (is("sockname") || is("sockerr") || is("sockbr")) {
        ssock_event_identifier(name, ctx, out);
        // Success is judged by the text written, which relies on event_get_identifier having
        // emptied the buffer first.
        return out[0] ? 1 : 0;
    }
    if (is("dname") || is("devent") || is("did")) {
        const ScriptDialog *dialog = static_cast<const ScriptDialog *>(ctx->dialog);
        // The context holds an untyped pointer, so it is checked for a DIALOG event (20) and a
        // valid dialog before a field is read.
        if (n != 20 || !sdialog_is_valid(dialog))
            return 0;
        if (is("dname"))
            return eid_put(out, dialog->name);
        if (is("devent"))
            return eid_put(out, dialog->event_word);
        snprintf(out, BUF_LINE, "%d", dialog->event_id);
        return 1;
    }
    if (is("ulevel"))
        return eid_put(out, ctx->matched_user_level);
    if (is("clevel"))
        return ctx->matched_line_level[0] ? eid_put(out, ctx->matched_line_level) : 0;
    if (is("maddress"))
        return eid_put(out, ctx->matched_mask);
    if (is("matchkey"))
        return eid_put(out, ctx->match_key);
    if (is("event")) {
        // CTCP lines are filed under 1, which has no word in the event table, so the answer is
        // given here.
        if (n == 1)
            return eid_put(out, "ctcp");
        char word[BUF_LINE];
        ev_copy(word, ctx->name);
        word[strcspn(word, " ")] = 0;
        for (char *c = word; *c; c++)
            *c = (char)tolower((unsigned char)*c);
        return eid_put(out, word);
    }
    if (is("halted"))
        return eid_put(out, ctx->halted ? "$true" : "$false");
    if (is("numeric")) {
        if (n != 2 || ctx->numeric <= 0)
            return 0;
        snprintf(out, BUF_LINE, "%d", ctx->numeric);
        return 1;
    }
    if (is("knick"))
        return n == 35 ? eid_put(out, ctx->second_nick) : 0;
    // OP, DEOP, SERVEROP, OWNER and DEOWNER share this name; the voice, help and ban events have
    // their own names for the same field.
    if (is("opnick"))
        return n == 44 || n == 17 || n == 56 || n == 46 || n == 18 ? eid_put(out, ctx->second_nick) : 0;
    if (is("vnick"))
        return n == 76 || n == 19 ? eid_put(out, ctx->second_nick) : 0;
    if (is("hnick"))
        return n == 28 || n == 16 ? eid_put(out, ctx->second_nick) : 0;
    if (is("banmask"))
        return n == 9 || n == 71 ? eid_put(out, ctx->second_nick) : 0;
    if (is("bnick")) {
        if (n != 9 && n != 71)
            return 0;
        char nick[BUF_NAME];
        ev_copy(nick, ctx->second_nick);
        nick[strcspn(nick, "!")] = 0;
        // A mask such as joe!*@host gives joe, but *!*@host names no single nick: the answer is
        // then 1 with the buffer left empty.
        if (strpbrk(nick, "*?"))
            return 1;
        return eid_put(out, nick);
    }
    if (is("newnick"))
        return n == 40 ? eid_put(out, ctx->second_nick) : 0;
    if (is("modefirst") || is("modelast")) {
        // A mode event without a position still answers, with empty text; other events give 0.
        if (!eid_is_mode_event(n) || !ctx->mode_position)
            return eid_is_mode_event(n) ? 1 : 0;
        int pos = ctx->mode_position;
        // Position 2 is both first and last, 1 is first only and 4 is last only. Another nonzero
        // position gives $false for both names.
        int yes = is("modefirst") ? pos == 1 || pos == 2 : pos == 4 || pos == 2;
        return eid_put(out, yes ? "$true" : "$false");
    }
    if (is("filename"))
        return n == 1 || n == 15 || n == 25 || n == 26 || n == 27 || n == 53 || n == 38 || n == 41 || n == 49 ||
                       n == 64 || n == 78
                   ? eid_put(out, ctx->text) : 0;
    if (is("hotline"))
        return n == 29 ? eid_put(out, ctx->text) : 0;
    if (is("hotlinepos")) {
        if (n != 29)
            return 0;
        snprintf(out, BUF_LINE, "%d %d", ctx->hotlink_x, ctx->hotlink_y);
        return 1;
    }
    if (is("keyval") || is("keychar") || is("keyrpt")) {
        if ((n != 33 && n != 34) || !ctx->window)
            return 0;
        if (is("keyval")) {
            // A zero key value leaves the text empty but still returns 1, whereas $keyrpt returns
            // 0 for it.
            if (ctx->key_value)
                snprintf(out, BUF_LINE, "%d", ctx->key_value);
            return 1;
        }
        if (is("keychar")) {
            snprintf(out, BUF_LINE, "%c", ctx->key_char);
            return 1;
        }
        return ctx->key_value ? eid_put(out, ctx->key_repeat ? "$true" : "$false") : 0;
    }
    if (is("signal")) {
        if (n != 57)
            return 0;
        ev_copy(out, BUF_LINE, ctx->text);
        // The text starts with the signal's name; what follows the first space is cut off.
        out[strcspn(out, " ")] = 0;
        return 1;
    }
    if (is("agentname"))
        return n == 8 && agent_get_active_name(out, BUF_LINE) ? 1 : 0;
    // Dialogs, sockets and name lookups come with their own records.
    return 0;
}

int event_get_identifier(EvalContext *ctx, TextLine *token, char *out)
{
    // Emptied up front because some paths in eid_answer return 1 without writing.
    out[0] = 0;
    const char *p = token && token->text ? token->text : "";
    int eq = 0;
    if (*p == '=') {
        eq = 1;
        p++;
    }
    if (*p == '#')
        p++;
    // Plain words of an event body reach here too: only $names are identifiers.
    if (*p != '$')
        return 2;
    // Runs of these prefixes are skipped, so $$nick and $~nick are both looked up as nick.
    while (*p == '$' || *p == '~')
        p++;
    char name[BUF_NAME];
    ev_copy(name, p);
    name[strcspn(name, "(")] = 0;
    // The = form exists for $nick alone: =$nick gives =joe, while =$chan is no identifier.
    if (eq && strcasecmp(name, "nick") != 0)
        return 2;
    if (!eq && strncasecmp(name, "cd", 2) == 0 && name[2])
        return 2;  // the file-server folder names come with DCC
    // Without event_flag the context is ignored, and known names then give 0.
    EventContext *ev = ctx && ctx->event_flag ? ctx->event : nullptr;
    int r = eid_answer(name, out, ev);
    if (r == 1 && eq) {
        // The copy is needed because snprintf must not read from the buffer it is writing.
        char nick[BUF_LINE];
        ev_copy(nick, out);
        snprintf(out, BUF_LINE, "=%s", nick);
    }
    if (r == 0)
        out[0] = 0;
    return r;
}
