// Stand-ins for display services whose code is not written yet: each answers the neutral
// value its callers accept and notes its call.
#include "core/standin.h"
#include "display/background.h"
#include "display/cnick.h"
#include "display/editbox.h"
#include "display/fontlink.h"
#include "display/log.h"

Window *background_main = nullptr;

// ---- Coloured nicks ------------------------------------------------------------------

void cnick_load_all()
{
    standin_called("cnick_load_all");
}

void cnick_save_all()
{
    standin_called("cnick_save_all");
}

void cnick_free_all()
{
    standin_called("cnick_free_all");
}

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

// ---- Edit box ------------------------------------------------------------------------

void editbox_free_last_line()
{
    standin_called("editbox_free_last_line");
}

// ---- Log files -----------------------------------------------------------------------

int log_write_line(Window *window, char *text, int no_stamp, uint32_t colour)
{
    standin_called("log_write_line");
    return 0;
}
