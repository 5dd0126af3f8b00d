// Channels and conversation: membership, modes, NAMES and channel state, and the small
// pieces the handlers of these lines share.
#pragma once

#include <cstdarg>

#include "irc/engine.h"

// Rebuilds the window's mode text from mode letters (only what stands before the first
// blank counts); the window's key and limit supply the parameters.
void irc_apply_channel_modes(Window *channel, const char *letters);

// One walk over a channel mode string and its parameters, shared by MODE lines and the
// mode reply: which letters take a parameter in which direction follows PREFIX and CHANMODES.
struct ModeWalk {
    const char *letters;
    char *const *params;  // null-terminated
    int dir;              // the sign in force: 1 '+', -1 '-', 0 none yet
};
struct ModeChange {
    char letter;
    int dir;
    int prefix_bit;     // the nick-list rank bit of a PREFIX mode, else 0
    int list;           // 1 for a list mode (CHANMODES group 1: bans and the like)
    const char *param;  // its parameter, or null
};
// The next change of the walk; 0 at the end, or when a nick or list mode lacks its parameter.
// Nick and list modes always take one; the other modes of the first CHANMODES group take one
// when given (in both directions), those of the second group when set. Without a sign only
// nick and list modes take one.
int irc_mode_walk_next(ModeWalk *walk, ModeChange *change, ServerConnection *conn);

// The numeric replies that keep channel state (NAMES, modes, creation time, topic).
// 1 when the numeric is one of them and was handled here.
int irc_on_channel_numeric(ServerLine *line);

// Refreshes a window's caption; line the server line that caused it, or null.
// shown (BUF_LINE, may be null) receives the caption that was set, empty when none was.
void irc_update_window_title(Window *window, ServerLine *line, char *shown = nullptr);
// Sets the captions of the channels whose update waited for the end of a read burst.
void irc_release_held_titles();
// Appends " (network, nick)" or the part of it the caption options ask for.
void irc_title_append_identity(char *caption, int size, ServerConnection *conn);

// Window creation and closing as the engine asks for them (the seam's slots).
Window *irc_create_window(const char *name, int kind, int subtype, ServerConnection *conn);
// Closes quietly: no PART is sent and no CLOSE event fired.
void irc_close_window_quietly(Window *window);

// Shared by the handlers.
// Fires an event when events are on; 1 carry on, 0 halted.
int chan_fire(ServerConnection *conn, Window *window, ServerLine *line, const char *name, int number, int phase,
              int *halted);
// A numbered message formatted with the arguments.
void chan_format(char *out, int size, int id, ...);
// Where a channel event's default text goes: the display value of the window for the kind
// (0 join .. 7 kick), else the default line. 0 channel, 1 status, 2 both (quit), -1 none.
int chan_display_target(Window *channel, int kind);
// The RAW event of a numeric, when raw lines are on; 0 halted.
int chan_raw_event(ServerLine *line);
