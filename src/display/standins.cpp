// Stand-ins for display services whose code is not written yet: each answers the neutral
// value its callers accept and notes its call.
#include "core/standin.h"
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

// ---- Edit box ------------------------------------------------------------------------

void editbox_free_last_line()
{
    standin_called("editbox_free_last_line");
}

int edit_set_selection(HWND edit, int kind, int start, int end)
{
    char note[64];
    snprintf(note, sizeof note, "%d %d", start, end);
    standin_note("edit_set_selection", note);
    return 0;
}

void edit_replace_selection(HWND edit, const char *text)
{
    standin_note("edit_replace_selection", text ? text : "");
}
