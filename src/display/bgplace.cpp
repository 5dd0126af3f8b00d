#include "display/bgplace.h"

#include <cstdlib>
#include <cstring>

namespace {

// Grows or shrinks a picture by one pixel of height and `aspect` of width at a time: first
// up while both stay below the client, then down while either exceeds it.
void bgplace_fit_aspect(double aspect, double *w, double *h, int limit_w, int limit_h, bool grow)
{
    if (grow)
        while (*w < limit_w && *h < limit_h && *w + aspect <= limit_w && *h + 1 <= limit_h) {
            *h += 1;
            *w += aspect;
        }
    // Every loop ends: the sizes only shrink and stop at 0.
    while ((*w > limit_w || *h > limit_h) && (*w > 0 || *h > 0)) {
        *h -= 1;
        *w -= aspect;
        if (*h < 0)
            *h = 0;
        if (*w < 0)
            *w = 0;
    }
}

double bgplace_aspect(int w, int h)
{
    double a = h ? (double)w / h : 1.0;
    return a < 0.1 ? 0.1 : a;
}

}  // namespace

int background_place(int method, int w, int h, int cw, int ch, BgPlacement *out)
{
    *out = BgPlacement{0, 0, w, h, 0, 1, 1};
    if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0)
        return 0;
    switch (method) {
    case 0:
        out->x = (cw - w) / 2;
        out->y = (ch - h) / 2;
        break;
    case 1:
        out->width = cw;
        out->height = ch;
        out->stretch = 1;
        break;
    case 3: {
        double fw = w, fh = h;
        bgplace_fit_aspect(bgplace_aspect(w, h), &fw, &fh, cw, ch, true);
        out->width = (int)fw;
        out->height = (int)fh;
        out->x = (cw - out->width) / 2;
        out->y = (ch - out->height) / 2;
        out->stretch = 1;
        break;
    }
    case 4:
        out->tiles_across = (cw + w - 1) / w;
        out->tiles_down = (ch + h - 1) / h;
        break;
    case 5: {
        const double a = bgplace_aspect(w, h);
        const int target_h = 120, target_w = (int)(a * 120);
        double fw = w, fh = h;
        if (w > target_w || h > target_h)
            bgplace_fit_aspect(a, &fw, &fh, target_w, target_h, false);
        out->width = (int)fw;
        out->height = (int)fh;
        out->x = out->width < cw ? cw - out->width : 0;
        out->y = 0;
        out->stretch = out->width != w || out->height != h;
        break;
    }
    default:  // 2 and anything else: actual size at the top left
        break;
    }
    return 1;
}

int background_stretch_halftone(int dw, int dh, int sw, int sh)
{
    const double dest = (double)dw * dh, source = (double)sw * sh;
    return dest > 0 && source / dest > 0.00019 ? 1 : 0;
}

int background_value_method(const char *value, int max, int *given)
{
    const char *comma = value ? std::strrchr(value, ',') : nullptr;
    if (given)
        *given = comma != nullptr;
    if (!comma)
        return 0;
    char *end = nullptr;
    long m = std::strtol(comma + 1, &end, 10);
    if (end == comma + 1 || m < 0 || m > max)
        return 0;
    return (int)m;
}
