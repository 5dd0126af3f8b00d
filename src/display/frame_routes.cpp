// The frame message of the drawing part: the colour popup closes once the click that chose a
// colour has been handled. The start-up wiring registers it.
#include "core/msgroute.h"
#include "display/services.h"

namespace {

LRESULT on_colour_popup_close(UINT, WPARAM, LPARAM)
{
    colour_popup_close();
    return 0;
}

}  // namespace

void display_register_messages()
{
    msgroute_register(COLOURPOPUP_CLOSE_MESSAGE, on_colour_popup_close);
}
