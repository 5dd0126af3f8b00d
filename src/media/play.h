// /play: sending the lines of a text file (or of the clipboard) to a channel, a nick or a
// window, one line per timer tick, through the ordinary commands. Each connection keeps its
// own queue (ServerConnection::play_queue); the play centre shows and edits it.
#pragma once

#include "core/wintypes.h"

struct CommandContext;
struct IdfCall;
struct PlayRequest;
struct ServerConnection;

// /play and /playctrl.
int cmd_play(CommandContext *cmd);
// $play.
int idf_play(IdfCall *call);

// A tick of a job's timer: 1 when a job holds the id (its line was sent or it waited).
int play_timer_proc(unsigned id);
// Starts the head of the queue: 0 started or nothing to start, 2 failure.
int play_start_current(ServerConnection *conn);
// Unlinks and frees a job without a message or an event.
void play_remove_request(PlayRequest *request, ServerConnection *conn);
// 1 while the pointer is a job of the connection's queue.
int play_is_request(const PlayRequest *request, ServerConnection *conn);
// Fills the job's lines from its file: 1 ok, 2 cannot open, 3 topic not found, 4 no memory.
int play_load_lines(PlayRequest *request);
// Writes the clipboard's text to a file, one line per line; an empty path becomes a new
// "playqN.txt" in the settings folder. 1 ok, 0 no text or the file cannot be written.
int clipboard_to_playq_file(char *path);
// The job's file name and extension.
const char *play_file_name(const PlayRequest *request);

// The play centre (media/playctrl_win.cpp): opened for a connection, told when its queue
// changed.
void playctrl_open(ServerConnection *conn);
extern void (*play_queue_changed)(ServerConnection *conn);
