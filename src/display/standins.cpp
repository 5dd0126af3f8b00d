// Stand-ins for display services whose code is not written yet: each answers the neutral
// value its callers accept and notes its call.
#include "core/standin.h"
#include "core/text.h"
#include "display/background.h"
#include "display/editbox.h"
#include "display/fontlink.h"

Window *background_main = nullptr;

// ---- Backgrounds ---------------------------------------------------------------------

void background_init_main()
{
    standin_called("background_init_main");
}

// ---- Glyph fallback ------------------------------------------------------------------

void fontlink_free_all()
{
    standin_called("fontlink_free_all");
}

// Until fonts are linked in, the window font draws every character.
int text_draw_with_fallback(HDC dc, const wchar_t *text, int length, int mode, const char *label, int fill)
{
    standin_called("text_draw_with_fallback");
    return 0;
}
