// The window effects of the appearance commands.
#include "core/process.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "script/appearance.h"
#include "app/winpos.h"

namespace {

int appearance_win_alpha(HWND window, int alpha)
{
    return win_set_alpha(window, alpha, 1);
}

}  // namespace

AppearanceOps appearance_system_ops()
{
    // Initialises by position, so the four must stay in the member order of AppearanceOps; the
    // wrapper supplies the third argument of win_set_alpha.
    return {app_frame_window, window_set_text_if_changed, mainwin_update_title, appearance_win_alpha};
}
