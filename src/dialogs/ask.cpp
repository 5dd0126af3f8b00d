// The ask box's requests: dlg_ask for program code and the $input identifier for scripts.
#include "dialogs/ask.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/textline.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "identifiers/handler.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/childwin.h"
#include "win/window.h"

// Turns a question from program code or a script into an AskRequest, runs the ask box on it
// modally and turns the box's answer back into what the caller wants. dlg_ask hands back the raw
// number (1 for OK, 2 for No, 0 for Cancel) and the edited text, while idf_input parses option
// letters and lets ask_input_value choose the text. Both allocate the request zeroed on the heap
// and free it only after the modal run returns, because the dialog reads and writes it while open.
// ask_button_set and ask_icon_flag are shared with the dialog, so layout and answer agree on which
// flag wins.
int ask_button_set(uint32_t flags)
{
    // The order decides when several bits are set: options given as 20 hold ASKF_OK (4) and
    // ASKF_YES_NO_CANCEL (0x10), and the OK set wins. An edit box asked for without a button flag
    // falls through to OK and Cancel.
    if (flags & ASKF_OK)
        return ASK_BUTTONS_OK;
    if (flags & ASKF_YES_NO_CANCEL)
        return ASK_BUTTONS_YES_NO_CANCEL;
    if (flags & ASKF_YES_NO)
        return ASK_BUTTONS_YES_NO;
    if (flags & ASKF_RETRY)
        return ASK_BUTTONS_RETRY;
    return ASK_BUTTONS_OK_CANCEL;
}

uint32_t ask_icon_flag(uint32_t flags, const char **sound)
{
    static const struct {
        uint32_t flag;
        const char *sound;
    } icons[] = {
        {ASKF_INFO, "SystemAsterisk"},     {ASKF_QUESTION, "SystemQuestion"},
        {ASKF_WARNING, "SystemExclamation"}, {ASKF_ERROR, "SystemHand"},
        {ASKF_PROGRAM_ICON, "SystemAsterisk"}, {ASKF_SHELL_ICON, "SystemQuestion"},
    };
    for (const auto &i : icons)
        if (flags & i.flag) {
            if (sound)
                *sound = i.sound;
            return i.flag;
        }
    if (sound)
        *sound = "";
    return 0;
}

int dlg_ask(HWND parent, const char *title, const char *prompt, char *text, int buttons, int icon, int foreground,
            int placement, int right_align, int system_sound)
{
    // The icon and buttons arguments index these two tables, so the range check on 0 to 6 must
    // follow their length. A refused argument or failed allocation returns 0, which a caller can't
    // tell from Cancel.
    static const uint32_t icon_flags[] = {0, ASKF_INFO, ASKF_QUESTION, ASKF_WARNING, ASKF_ERROR,
                                          ASKF_PROGRAM_ICON, ASKF_SHELL_ICON};
    static const uint32_t button_flags[] = {ASKF_EDIT, ASKF_EDIT, ASKF_EDIT, ASKF_OK, ASKF_YES_NO,
                                            ASKF_YES_NO_CANCEL, ASKF_RETRY};
    if (icon < 0 || icon > 6 || buttons < 0 || buttons > 6)
        return 0;
    // The edit-box sets ask for a text: without one there is nothing to edit.
    if (buttons <= 2 && !text)
        return 0;
    AskRequest *r = (AskRequest *)calloc(1, sizeof(AskRequest));
    if (!r)
        return 0;
    buf_copy(r->title, title ? title : "");
    buf_copy(r->prompt, prompt ? prompt : "");
    r->flags = button_flags[buttons] | icon_flags[icon];
    // A text buffer brings the edit box to any button set, so buttons 4 with a text shows Yes and
    // No under an edit box.
    if (text) {
        r->flags |= ASKF_EDIT;
        buf_copy(r->text, text);
    }
    if (foreground)
        r->flags |= ASKF_FOREGROUND;
    if (right_align)
        r->flags |= ASKF_RIGHT;
    if (system_sound)
        r->flags |= ASKF_SOUND;
    r->placement = (uint32_t)placement;
    int result = (int)dlg_run_modal(parent, ASK_TEMPLATE, dlg_input_proc, (LPARAM)r);
    // The caller's buffer must hold BUF_PATH characters. It is written only on OK, so every other
    // answer leaves the caller's text as it was.
    if (result == 1 && text)
        buf_copy(text, BUF_PATH, r->result);
    free(r);
    return result;
}

void ask_parse_options(const char *text, AskOptions *out)
{
    out->flags = 0;
    out->timeout = 0;
    out->active_parent = 0;
    if (!text)
        return;
    // A number is the flags themselves.
    const char *p = text;
    if (*p == '-' || *p == '+')
        ++p;
    if (isdigit((unsigned char)*p)) {
        const char *q = p;
        while (isdigit((unsigned char)*q))
            ++q;
        // Only a text that is digits to its end counts as a number; "3e" goes on to the letter
        // loop, which skips the 3 and sets ASKF_EDIT.
        if (!*q) {
            long long v = strtoll(text, nullptr, 10);
            // The value is clamped to 32 bits: "-5" gives 0 and anything above 0xffffffff gives
            // all bits set.
            out->flags = v < 0 ? 0 : (uint32_t)(v > 0xffffffffLL ? 0xffffffffLL : v);
            if (out->flags & ASKF_PASSWORD)
                out->flags |= ASKF_EDIT;
            return;
        }
    }
    // The two tables run in parallel: a letter's position here is the index of its flag below, as
    // with "w" at 8 giving ASKF_WARNING. A letter added to one needs its flag at the same place in
    // the other. "u" and "k" are handled before the lookup and must stay out of it.
    static const char letters[] = "epoyn" "viqwh" "sat" "rgcdm";
    static const uint32_t bits[] = {ASKF_EDIT, ASKF_PASSWORD, ASKF_OK, ASKF_YES_NO, ASKF_YES_NO_CANCEL,
                                    ASKF_WORDS, ASKF_INFO, ASKF_QUESTION, ASKF_WARNING, ASKF_ERROR,
                                    ASKF_WINDOW, ASKF_FOREGROUND, ASKF_PROGRAM_ICON, ASKF_RETRY, ASKF_RIGHT,
                                    ASKF_SHELL_ICON, ASKF_SOUND, ASKF_LIST};
    for (p = text; *p; ++p) {
        if (*p == 'u') {
            out->active_parent = 1;
        } else if (*p == 'k') {
            long long v = 0;
            const char *q = p + 1;
            int negative = *q == '-';
            if (negative)
                ++q;
            while (isdigit((unsigned char)*q)) {
                // Once v reaches nine digits further ones are read but dropped, so the largest
                // time-out is 999999999, which still fits an int32_t.
                if (v < 100000000)
                    v = v * 10 + (*q - '0');
                ++q;
            }
            out->timeout = negative ? 0 : (int32_t)v;
            // Steps back to the last character used, since the loop's own increment follows:
            // "k30o" reads 30 and then still sees the "o".
            p = q - 1;
        } else if (const char *at = strchr(letters, *p)) {
            out->flags |= bits[at - letters];
        }
    }
    if (out->flags & ASKF_PASSWORD)
        out->flags |= ASKF_EDIT;
}

void ask_input_value(const AskRequest *r, int result, char prefix, const char *chantypes, char *out)
{
    out[0] = 0;
    const int edit = (r->flags & (ASKF_EDIT | ASKF_LIST)) != 0;
    const int words = (r->flags & ASKF_WORDS) != 0;
    const int set = ask_button_set(r->flags);
    if (result == -1)
        return;
    // The dialog marks a time-out by leaving -1 here and then cancels itself, so this test must
    // come before the result is read as a plain Cancel.
    if (r->timeout == -1) {
        if (!edit)
            buf_copy(out, BUF_LINE, words ? "$timeout" : "$false");
        return;
    }
    if (edit) {
        if (result != 1)
            return;
        const char *t = r->result;
        // The prefix is left off when the text already begins with one of chantypes: with prefix #
        // and chantypes "#&", "quib" becomes "#quib" but "&quib" stays. Without chantypes the
        // prefix is put before any text.
        if (prefix && !(t[0] && chantypes && strchr(chantypes, t[0])))
            snprintf(out, BUF_LINE, "%c%s", prefix, t);
        else
            buf_copy(out, BUF_LINE, t);
        return;
    }
    // With Yes and No alone, the No button is the relabelled Cancel button and answers 0, so 0
    // means $no there and $cancel in the other sets. A real No button, answering 2, exists only in
    // the Yes/No/Cancel set.
    const char *word;
    if (result == 1)
        word = !words ? "$true" : set == ASK_BUTTONS_RETRY ? "$retry"
               : (set == ASK_BUTTONS_YES_NO || set == ASK_BUTTONS_YES_NO_CANCEL) ? "$yes" : "$ok";
    else if (result == 2)
        word = words ? "$no" : "$false";
    else
        word = !words ? "$false" : set == ASK_BUTTONS_YES_NO ? "$no" : "$cancel";
    buf_copy(out, BUF_LINE, word);
}

int idf_input(IdfCall *call, int refused, char prefix)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    int argc = idf_arg_count(call);
    // "$input()" holds one empty argument: no prompt at all is no call.
    if (argc < 1 || (argc == 1 && !idf_arg_text(call, 0)[0]))
        return idf_fail(call, IDF_ERR_INVALID);
    // A prompt that evaluated to no value asks nothing.
    TextLine *first = idf_arg(call, 0);
    if (first && token_is_null(first)) {
        call->value[0] = 0;
        return idf_done(call);
    }
    if (refused) {
        script_report_command_error(call->window, res_string(3003, nullptr), nullptr, 6);
        return IDF_ERROR;
    }
    AskOptions opts;
    ask_parse_options(idf_arg_text(call, 1), &opts);
    const int list = (opts.flags & ASKF_LIST) != 0;
    const int named = (opts.flags & ASKF_WINDOW) != 0;
    // A named window takes an argument of its own before the title, which raises the limit by one.
    // List mode has no limit here, since each argument after the text is a choice.
    if (!list && argc > (named ? 6 : 5))
        return idf_fail(call, IDF_ERR_INVALID);
    AskRequest *req = (AskRequest *)calloc(1, sizeof(AskRequest));
    if (!req)
        return idf_fail(call, IDF_ERR_MEMORY);
    HWND parent = call->window;
    int at = 2;
    if (named) {
        Window *w = win_find_by_name(idf_arg_text(call, at++), call->conn);
        if (w && w->hwnd) {
            parent = w->hwnd;
#ifdef _WIN32
            win_activate(parent);
#endif
        }
    }
    // Tested after the named window, so the active window wins as parent when both options are
    // given.
    if (opts.active_parent) {
        HWND active = win_get_active_hwnd();
        if (active)
            parent = active;
    }
    buf_copy(req->prompt, idf_arg_text(call, 0));
    buf_copy(req->title, idf_arg_text(call, at++));
    buf_copy(req->text, idf_arg_text(call, at++));
    req->flags = opts.flags;
    req->timeout = opts.timeout;
    if (list)
        for (int i = at; i < argc; ++i) {
            const char *choice = idf_arg_text(call, i);
            if (!*choice)
                continue;
            // On failure the earlier items still hang on req->choices, which is why the new head
            // goes to a separate variable first.
            TextLine *head = list_append(req->choices, choice, 0);
            if (!head) {
                list_free(&req->choices);
                free(req);
                return idf_fail(call, IDF_ERR_MEMORY);
            }
            req->choices = head;
        }
    ServerConnection *conn = call->conn;
    int result = (int)dlg_run_modal(parent, ASK_TEMPLATE, dlg_input_proc, (LPARAM)req);
    // Scripts and socket reads ran inside the modal loop: the connection may be gone.
    const char *chantypes = conn_is_valid(conn) ? conn->chantypes_text : nullptr;
    ask_input_value(req, result, prefix, chantypes, call->value);
    list_free(&req->choices);
    free(req);
    // The box failed to run: the value is already empty, and the call is finished before the error
    // is returned.
    if (result == -1) {
        idf_done(call);
        return IDF_ERROR;
    }
    return idf_done(call);
}

#ifndef _WIN32
// The native build shows no dialogs; its runner refuses every template.
INT_PTR dlg_input_proc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
#endif
