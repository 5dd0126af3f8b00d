// Stand-ins for display services whose code is not written yet: each answers the neutral
// value its callers accept and notes its call.
#include "core/standin.h"
#include "core/text.h"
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

// ---- Log files -----------------------------------------------------------------------

void log_base_name(const char *window_name, char *out, ServerConnection *conn)
{
    standin_called("log_base_name");
    buf_copy(out, BUF_PATH, window_name ? window_name : "");
}

int log_write_line(Window *window, char *text, int no_stamp, uint32_t colour)
{
    standin_called("log_write_line");
    return 0;
}
