// The popup definition reader on random lines: a popup file and a remote script with "menu"
// sections (dots, "{ }" blocks, "$style(" prefixes, headers), built, merged, cleaned and
// searched for a chosen id. Captions are "evaluated" by a stand-in that empties those
// holding "%e" and lets "$submenu(" produce lines, so the reader itself is what runs. The
// menus must nest no deeper than the cap, and nothing may crash or leak.
#include "fuzz_util.h"

#include "core/text.h"
#include "core/textline.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "script/records.h"

static int fuzz_eval(char *text, ScriptFile *)
{
    if (strncasecmp(text, "$submenu(", 9) == 0 && popup_state.in_submenu) {
        // Each '|'-separated part of the argument becomes a generated line.
        std::string arg(text + 9);
        size_t start = 0;
        for (int n = 0; n < 300 && start <= arg.size(); n++) {
            size_t bar = arg.find('|', start);
            std::string part = arg.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            TextLine *h = list_append(popup_state.pending, part.c_str(), 0);
            if (h) {
                popup_state.pending = h;
                line_set_owner(h->prev, popup_state.pending_owner);
            }
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        text[0] = 0;
        return 0;
    }
    if (strstr(text, "%e"))
        text[0] = 0;
    return text[0] != 0;
}

static ScriptFile *fuzz_file(const std::string &text, int popup_kind)
{
    ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
    f->kind = popup_kind >= 0 ? 4 : 2;
    f->popup_kind = popup_kind;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (TextLine *h = list_append(f->lines, line.c_str(), 0))
            f->lines = h;
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return f;
}

static int fuzz_depth(HMENU menu, int level)
{
    int deepest = 0;
    for (int i = 0, n = popup_menu_ops->count(menu); i < n; i++) {
        PopupEntry e{};
        if (!popup_menu_ops->get(menu, i, &e))
            abort();
        if (e.submenu && popup_menu_ops->count(e.submenu) > 0)
            deepest = std::max(deepest, 1 + fuzz_depth(e.submenu, level + 1));
    }
    return deepest;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int id = in.ConsumeIntegralInRange<int>(7000, 7400);
    std::string remote = fuzz_text(in, 3000);
    std::string popup = fuzz_text(in, 20000);
    popup_eval_hook = fuzz_eval;

    ScriptFile *pf = fuzz_file(popup, 1);
    popup_files = pf;
    popup_prepare_lines(pf);
    ScriptFile *rf = fuzz_file("menu channel {\n" + remote + "\n}\n", -1);
    remote_files = rf;
    script_parse_remote(rf);
    script_event_index_build();

    if (popup_make_script_popup(1, "channel", "channel", nullptr, nullptr)) {
        if (fuzz_depth(popup_state.menu, 0) > POPUP_MAX_LEVEL)
            abort();
        ScriptFile *file = nullptr;
        popup_find_command_lines(id, &file);
    }
    // The custom-window reading of the same lines.
    int status = 0;
    popup_find_window_event_item(pf, pf->lines, 3, &status);
    popup_destroy_current();

    event_index_clear(1);
    remote_files = nullptr;
    popup_files = nullptr;
    list_free(&rf->lines);
    free(rf);
    list_free(&pf->lines);
    free(pf);
    return 0;
}
