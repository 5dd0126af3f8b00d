// Stand-ins for display services whose code is not written yet: each answers the neutral
// value its callers accept and notes its call.
#include "core/standin.h"
#include "core/text.h"
#include "display/background.h"
#include "display/editbox.h"

Window *background_main = nullptr;

// ---- Backgrounds ---------------------------------------------------------------------

void background_init_main()
{
    standin_called("background_init_main");
}
