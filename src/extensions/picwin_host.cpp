// The native build has no window system: there is no back buffer to draw into, so every
// window a /draw command names is an invalid one.
#ifndef _WIN32

#include <cstring>

#include "extensions/picwin.h"
#include "extensions/services.h"
#include "script/records.h"
#include "script/services.h"

void picwin_delete_bitmap(HBITMAP) {}
void picwin_blit(Window *) {}
void picwin_clear(Window *, int) {}
void picwin_resize_buffer(Window *) {}

int gfx_draw_check_state(HDC, const RECT *item, int, int)
{
    return item ? item->left + 16 : 0;
}

namespace {

int picwin_host_command(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *name = w && w[0] ? w[0] : "";
    int i = w && w[1] && w[1][0] == '-' ? 2 : 1;
    return script_report_command_error(nullptr, name, nullptr, w && w[i] ? 7 : 0);
}

}  // namespace

int cmd_draw_shape(CommandContext *cmd) { return picwin_host_command(cmd); }
int cmd_drawtext(CommandContext *cmd) { return picwin_host_command(cmd); }
int cmd_drawscroll(CommandContext *cmd) { return picwin_host_command(cmd); }
int cmd_drawcopy(CommandContext *cmd) { return picwin_host_command(cmd); }
int cmd_drawrot(CommandContext *cmd) { return picwin_host_command(cmd); }
int cmd_drawsave(CommandContext *cmd) { return picwin_host_command(cmd); }

int cmd_drawpic(CommandContext *cmd)
{
    char **w = cmd->words;
    if (w && w[1] && w[1][0] == '-' && strchr(w[1], 'c') && !w[2]) {
        picwin_free_cache();
        return 1;
    }
    return picwin_host_command(cmd);
}

#endif
