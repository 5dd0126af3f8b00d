// The perform dialog's working copy and how a network's edited text becomes its entries.
#include "dialogs/performdlg.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "irc/helpers.h"
#include "irc/services.h"

namespace {

// Longest line of the perform text taken as one command.
constexpr int PERFORM_LINE_MAX = 3126;

// The two special names are fetched on each call and compared without regard to case.
// perform_store_text asks this before it leaves a bare entry for an emptied network.
int performdlg_is_special(const char *network)
{
    char all[BUF_LINE], other[BUF_LINE];
    perform_special_names(all, other);
    return !strcasecmp(network, all) || !strcasecmp(network, other);
}

}  // namespace

void perform_copy_load(PerformCopy *copy)
{
    copy->list = list_clone(perform_list);
    copy->on = option_get(OPT_PERFORM_ON);
}

// The clone is made before the live list is freed, so a failed clone returns 0 with the live list
// and the option untouched.
int perform_copy_commit(const PerformCopy *copy)
{
    TextLine *live = list_clone(copy->list);
    // An empty working copy clones to null as well, so null means failure only when there was
    // something to clone.
    if (copy->list && !live)
        return 0;
    list_free(&perform_list);
    perform_list = live;
    option_set(OPT_PERFORM_ON, copy->on ? 1 : 0);
    return perform_save();
}

void perform_copy_free(PerformCopy *copy)
{
    list_free(&copy->list);
}

void perform_store_text(TextLine **list, const char *network, const char *text)
{
    if (!network || !network[0])
        return;
    // The old entries go first, even for an empty text, so the lines appended below replace them
    // instead of adding to them.
    perform_remove_network(list, network);
    TextLine *entries = nullptr;
    for (const char *p = text ? text : ""; *p;) {
        size_t length = strcspn(p, "\r\n");
        char line[BUF_LINE];
        snprintf(line, sizeof line, "%.*s", (int)(length < PERFORM_LINE_MAX ? length : PERFORM_LINE_MAX), p);
        text_collapse_char(line, ' ');
        if (line[0]) {
            char entry[BUF_LINE * 2];
            snprintf(entry, sizeof entry, "%s,%s", network, line);
            if (TextLine *head = list_append(entries, entry, 0))
                entries = head;
        }
        // Steps over the whole line, not just the part kept: of a 4000 character line the last 874
        // are dropped instead of becoming a second command.
        p += length;
        // Takes a run of line ends at once, so "a\r\n\r\nb" gives two passes and no empty one
        // between them.
        p += strspn(p, "\r\n");
    }
    if (entries)
        perform_set_network_lines(list, entries);
    else if (!performdlg_is_special(network))
        if (TextLine *head = list_append(*list, network, 0))
            *list = head;
    // The entries built here are still this function's to free after they were handed over above.
    list_free(&entries);
}

int perform_dialog_run(HWND parent, PerformCopy *copy)
{
    // The dialog edits a copy of its own: Cancel leaves the working copy as it was.
    PerformCopy scratch{list_clone(copy->list), copy->on};
    INT_PTR r = dlg_run_modal(parent, 700, dlg_perform, (LPARAM)&scratch);
    if (r != 1) {
        perform_copy_free(&scratch);
        return r == -1 ? -1 : 0;
    }
    // The old list is freed before scratch takes its place. The list pointer moves with the
    // struct, so scratch must not be freed on this path.
    perform_copy_free(copy);
    *copy = scratch;
    return 1;
}

int networks_dialog_run(HWND parent, HWND target, int is_combo)
{
    // Two values travel through one LPARAM: the target box and, in the handle's place, the flag,
    // which dlg_networks tests against null. The array may live on the stack because the modal run
    // ends before this function returns.
    HWND args[2] = {target, (HWND)(intptr_t)(is_combo ? 1 : 0)};
    return dlg_run_modal(parent, 647, dlg_networks, (LPARAM)args) == 1 ? 1 : 0;
}

#ifndef _WIN32
// The native build shows no dialogs: its runner never calls these.
INT_PTR dlg_perform(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

INT_PTR dlg_networks(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}
#endif
