// Stands in for the window system under the modal runner: every dialog run is noted
// ("template<TAB>param", asks as "ask<TAB>buttons<TAB>icon<TAB>title<TAB>prompt") and
// answered with a set result instead of being shown.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/textline.h"
#include "dialogs/ask.h"
#include "dialogs/runner.h"

struct DialogRuns {
    std::vector<std::string> runs;
    std::vector<AskRequest> asks;
    std::vector<std::vector<std::string>> choices;  // each ask's list items
    // Each ask as "parent<TAB>buttons<TAB>icon<TAB>title<TAB>prompt", in dlg_ask's numbers,
    // line breaks written as \r and \n.
    std::vector<std::string> questions;
    INT_PTR answer = 0;
    std::string text;  // what an edit box of an ask box gets on OK

    static DialogRuns *&now()
    {
        static DialogRuns *p = nullptr;
        return p;
    }
    static std::string question(HWND parent, const AskRequest &r)
    {
        static const uint32_t sets[] = {ASKF_OK, ASKF_YES_NO, ASKF_YES_NO_CANCEL, ASKF_RETRY};
        static const uint32_t icons[] = {ASKF_INFO, ASKF_QUESTION, ASKF_WARNING, ASKF_ERROR,
                                         ASKF_PROGRAM_ICON, ASKF_SHELL_ICON};
        int buttons = 0, icon = 0;
        for (int i = 0; i < 4; ++i)
            if (r.flags & sets[i] && !buttons)
                buttons = 3 + i;
        uint32_t first = ask_icon_flag(r.flags, nullptr);
        for (int i = 0; i < 6; ++i)
            if (first == icons[i])
                icon = 1 + i;
        std::string prompt;
        for (const char *p = r.prompt; *p; ++p)
            prompt += *p == '\r' ? std::string("\\r") : *p == '\n' ? std::string("\\n") : std::string(1, *p);
        char head[96];
        snprintf(head, sizeof head, "%llu\t%d\t%d\t", (unsigned long long)(uintptr_t)parent, buttons, icon);
        return head + std::string(r.title) + "\t" + prompt;
    }
    static INT_PTR run(HMODULE, HWND parent, int template_id, DLGPROC, LPARAM param)
    {
        DialogRuns *d = now();
        char note[64];
        snprintf(note, sizeof note, "%d\t%lld", template_id, (long long)param);
        d->runs.push_back(note);
        if (template_id == ASK_TEMPLATE) {
            AskRequest *r = (AskRequest *)param;
            d->asks.push_back(*r);
            d->choices.emplace_back();
            for (TextLine *c = r->choices; c; c = c->next)
                d->choices.back().push_back(c->text);
            d->questions.push_back(question(parent, *r));
            if (d->answer == 1)
                snprintf(r->result, sizeof r->result, "%s", d->text.c_str());
        }
        return d->answer;
    }
    static HMODULE module()
    {
        return nullptr;
    }
    DialogRuns()
    {
        static const RunnerSeam seam = {run, module};
        now() = this;
        runner_set_seam(&seam);
    }
    ~DialogRuns()
    {
        runner_set_seam(nullptr);
        now() = nullptr;
    }
    DialogRuns(const DialogRuns &) = delete;
    DialogRuns &operator=(const DialogRuns &) = delete;
};
