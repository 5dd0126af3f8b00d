// Reordering a script file list to the order the user arranged in the order dialog, whose list
// box keeps each file's id beside its name.
#include "events/scriptorder.h"

#include "events/scripts.h"
#include "events/services.h"

bool script_order_listed(const ScriptFile *file, int remote)
{
    return !remote || file->kind == 2;
}

int script_order_apply_ids(ScriptFile **head, const int *ids, int count, int remote)
{
    ScriptFile *chain = nullptr;
    int moved = 0;
    for (int i = count - 1; i >= 0; i--) {
        ScriptFile **link = head;
        while (*link && !(script_order_listed(*link, remote) && (*link)->id == ids[i]))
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
