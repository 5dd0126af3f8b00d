// The start-up wiring. Each block fills what one part of the program registers and names
// what it checks; wiring_install and wiring_first_empty call every block.
#include "shell/wiring.h"

#include <cstdio>
#include <cstdlib>

#include "core/ids.h"
#include "core/sort.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "shell/window.h"

// ---- Id owners and list comparators ------------------------------------------------------

namespace {

// The socket layer's deferred reads hold timer ids of their own.
int wiring_sock_defer_timer_in_use(int id)
{
    return sock_defer_timer_in_use((UINT_PTR)id);
}

void wiring_install_registries()
{
    ids_register_owner(ID_OBJECT, conn_id_in_use);
    ids_register_owner(ID_OBJECT, dcc_id_in_use);
    ids_register_owner(ID_OBJECT, ssock_id_in_use);
    ids_register_owner(ID_OBJECT, win_id_in_use);
    ids_register_owner(ID_OBJECT, scriptfile_id_in_use);
    ids_register_owner(ID_TIMER, conn_timer_id_in_use);
    ids_register_owner(ID_TIMER, play_timer_id_in_use);
    ids_register_owner(ID_TIMER, stimer_id_in_use);
    ids_register_owner(ID_TIMER, wiring_sock_defer_timer_in_use);

    sort_register_compare(SORT_SERVERS, servers_compare_entries, nullptr);
    sort_register_compare(SORT_ROTATION, servers_compare_rotation, nullptr);
    sort_register_compare(SORT_FILTER, filter_compare_lines, filter_sort_lines);
    sort_register_compare(SORT_TOKENS, sorttok_compare, nullptr);
    sort_register_compare(SORT_TOKENS_CS, sorttok_compare_cs, nullptr);
    sort_register_compare(SORT_SCRIPT_FILES, scriptfile_compare_lines, nullptr);
    sort_register_compare(SORT_CHANFOLDER, chanfolder_compare_lines, chanfolder_sort_lines);
}

const char *wiring_registries_empty()
{
    if (ids_owner_count(ID_OBJECT) <= 0)
        return "owners of object ids";
    if (ids_owner_count(ID_TIMER) <= 0)
        return "owners of timer ids";
    static char name[64];
    int type = sort_first_unfilled();
    if (type < 0)
        return nullptr;
    snprintf(name, sizeof name, "comparator of sort type %d", type);
    return name;
}

}  // namespace

// ---- The whole -------------------------------------------------------------------------

void wiring_install()
{
    wiring_install_registries();
}

const char *wiring_first_empty()
{
    if (const char *empty = wiring_registries_empty())
        return empty;
    return nullptr;
}

void wiring_check()
{
    const char *empty = wiring_first_empty();
    if (!empty)
        return;
    fprintf(stderr, "start-up wiring: %s left empty\n", empty);
    abort();
}
