// Reordering a script file list to the order the user arranged, by file names only: the list
// box of the order dialog holds nothing else, so two files of one name in different folders
// are told apart by their place in the list.
#include "events/scriptorder.h"

#include <strings.h>

#include "events/scripts.h"
#include "events/services.h"

bool script_order_listed(const ScriptFile *file, int remote)
{
    return !remote || file->kind == 2;
}

int script_order_apply_names(ScriptFile **head, const char *const *names, int count, int remote)
{
    ScriptFile *chain = nullptr;
    int moved = 0;
    for (int i = count - 1; i >= 0; i--) {
        ScriptFile **link = head;
        while (*link && !(script_order_listed(*link, remote) &&
                          strcasecmp(scriptfile_base_name((*link)->path), names[i]) == 0))
            link = &(*link)->next;
        ScriptFile *found = *link;
        if (!found)
            continue;
        *link = found->next;
        found->next = chain;
        chain = found;
        moved++;
    }
    if (!remote) {
        ScriptFile **end = &chain;
        while (*end)
            end = &(*end)->next;
        *end = *head;
        *head = chain;
    } else {
        ScriptFile **end = head;
        while (*end)
            end = &(*end)->next;
        *end = chain;
    }
    return moved;
}
