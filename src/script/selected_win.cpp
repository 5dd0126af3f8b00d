#include <windows.h>

#include "core/text.h"
#include "events/popups.h"
#include "script/selected.h"

// One line of a list box into out, cut to size; an empty line counts as none.
static int selected_line_text(HWND box, int index, char *out, int size)
{
    return lbox_text(box, index, out, size) && out[0] ? 1 : 0;
}

static int selected_index(HWND box)
{
    int index = -1;
    // A multi-selection box answers LB_GETSELITEMS; a single-selection one does not.
    if (SendMessageA(box, LB_GETSELITEMS, 1, (LPARAM)&index) != 1)
        index = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : index;
}

static int selected_first(HWND box, char *out, int size)
{
    return selected_line_text(box, selected_index(box), out, size);
}

static int selected_caret(HWND box, char *out, int size)
{
    return selected_line_text(box, (int)SendMessageA(box, LB_GETCARETINDEX, 0, 0), out, size);
}

static int selected_next(HWND box, int after)
{
    int count = (int)SendMessageA(box, LB_GETCOUNT, 0, 0);
    // A single-selection box has one selected line, its current one.
    if (SendMessageA(box, LB_GETSELCOUNT, 0, 0) == LB_ERR) {
        int current = (int)SendMessageA(box, LB_GETCURSEL, 0, 0);
        return current > after && current < count ? current : -1;
    }
    for (int i = after < 0 ? 0 : after + 1; i < count; i++)
        if (SendMessageA(box, LB_GETSEL, i, 0) > 0)
            return i;
    return -1;
}

const ListReadSeam *script_system_list_seam()
{
    static const ListReadSeam seam = {selected_first, selected_caret, selected_index, selected_next,
                                      selected_line_text};
    return &seam;
}
