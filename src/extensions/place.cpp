#include "extensions/place.h"

#include "irc/services.h"
#include "win/window.h"

void place_keep(ScriptPlace *place, HWND window, ServerConnection *conn)
{
    Window *w = win_find_by_hwnd(window);
    place->window = window;
    place->window_id = w ? w->id : -1;
    place->conn = ConnHold(conn);
}

void place_find(const ScriptPlace *place, HWND *window, ServerConnection **conn)
{
    *conn = conn_is_valid(place->conn) ? place->conn.conn : nullptr;
    Window *w = nullptr;
    if (place->window_id >= 0) {
        w = win_find_by_hwnd(place->window);
        if (w && w->id != place->window_id)
            w = nullptr;
        // A window made again (moved to or from the desktop) keeps its id under a new handle.
        if (!w && place->window_id)
            w = win_find_by_id(place->window_id);
    }
    if (w)
        *window = w->hwnd;
    else
        *window = *conn ? (*conn)->status_window : nullptr;
}
