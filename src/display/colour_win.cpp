// The colour brushes; the system record of the colour seam is built by the program above
// (it repaints every window) and installed by the start-up wiring.
#include <windows.h>

#include "core/seam.h"
#include "display/colour.h"

namespace {

struct Brush {
    HBRUSH brush;
    // The colour the brush was created from, compared to tell whether it is out of date.
    COLORREF made_with;
};
Brush brushes[COLOUR_BRUSH_COUNT];

COLORREF brush_colour(int which)
{
    switch (which) {
    case COLOUR_BRUSH_EDITBOX: return colour_rgb(colour_ref(COLOUR_EDITBOX));
    case COLOUR_BRUSH_INACTIVE: return colour_rgb(colour_ref(COLOUR_INACTIVE));
    case COLOUR_BRUSH_LISTBOX: return colour_rgb(colour_ref(COLOUR_LISTBOX));
    // The button face follows the system colours, not the scheme.
    default: return GetSysColor(COLOR_BTNFACE);
    }
}

}  // namespace

const ColourSeam *colour_system_seam()
{
    return seam_installed<ColourSeam>();
}

// Replacing a brush deletes the old handle, so callers should ask colour_brush again after a
// change rather than keep one.
void colour_update_brushes()
{
    for (int i = 0; i < COLOUR_BRUSH_COUNT; i++) {
        COLORREF c = brush_colour(i);
        if (brushes[i].brush && brushes[i].made_with == c)
            continue;
        HBRUSH fresh = CreateSolidBrush(c);
        // The new brush is made before the old one is deleted, so a failure leaves the old brush
        // in use.
        if (!fresh)
            continue;
        if (brushes[i].brush)
            DeleteObject(brushes[i].brush);
        brushes[i].brush = fresh;
        brushes[i].made_with = c;
    }
}

HBRUSH colour_brush(int which)
{
    if (which < 0 || which >= COLOUR_BRUSH_COUNT)
        return nullptr;
    // May still return null afterwards if the brush could not be created.
    if (!brushes[which].brush)
        colour_update_brushes();
    return brushes[which].brush;
}

void colour_free_brushes()
{
    for (Brush &b : brushes) {
        if (b.brush)
            DeleteObject(b.brush);
        // Clearing the entry prevents a second delete and lets a later colour_brush make it anew.
        b = Brush{};
    }
}
