/*
 * Passes the font command's window, words and buffers to cmd_font.
 */
#include "display/font.h"
#include "script/commands.h"

int cmd_font_entry(CommandContext *cmd)
{
    return cmd_font(cmd->window, cmd->words, cmd->buf1, cmd->buf2, cmd->send_class, cmd->conn);
}
