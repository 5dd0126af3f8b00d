// Where a background picture goes in a client area, by method: the portable geometry.
#pragma once

// Methods: 0 centre, 1 fill, 2 normal, 3 stretch keeping the aspect, 4 tile, 5 photo.
struct BgPlacement {
    int x, y, width, height;  // the picture's rectangle (the first tile for method 4)
    int stretch;              // drawn stretched to width x height
    int tiles_across, tiles_down;
};

// The placement of a w x h picture in a W x H client: 1, or 0 when the client or the picture
// is empty (nothing is drawn).
int background_place(int method, int w, int h, int client_width, int client_height, BgPlacement *out);
// The stretch mode for drawing a source area into a destination area: 1 halftone, 0
// colour-on-colour.
int background_stretch_halftone(int dest_width, int dest_height, int source_width, int source_height);
// The method after the last comma of a [background] value (0 when it is out of 0..max or
// missing), and whether there was one.
int background_value_method(const char *value, int max, int *given);
