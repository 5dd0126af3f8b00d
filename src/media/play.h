// /play: sending the lines of a text file (or of the clipboard) to a channel, a nick or a
// window, one line per timer tick, through the ordinary commands. Each connection keeps its
// own queue (ServerConnection::play_queue); the play centre shows and edits it.
#pragma once

#include "core/wintypes.h"
#include "core/text.h"

struct TextLine;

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

// Edits of the queue made from the play centre.
// Swaps the job with its neighbour (up: the one before it). A job that becomes the head
// interrupts the former head and starts at once. 1 moved, 0 it cannot move that way.
int play_move_request(ServerConnection *conn, PlayRequest *request, int up);
// Changes the delays of the jobs by step, kept within 0..9000 ms; the current job's timer
// restarts with the new period. The number of jobs whose delay changed.
int play_change_delays(ServerConnection *conn, PlayRequest *const *jobs, int count, int step);
// Removes the jobs without a message or an event; when the head was among them the next job
// starts. The number removed.
int play_remove_requests(ServerConnection *conn, PlayRequest *const *jobs, int count);

// A saved way of running /play, one line of [play]: name,"file",method,choice,target,delay,
// priority,quiet.
enum { PRESET_FILE = 0, PRESET_LINE = 1, PRESET_TOPIC = 2, PRESET_CLIPBOARD = 3 };
struct PlayPreset {
    char name[BUF_NAME];
    char file[BUF_PATH];
    int method;
    char choice[BUF_NAME];   // start line, line number, the random word, or topic name
    char target[BUF_NAME];   // a name, "Active Window" or "Status Window"
    int delay;
    int priority;
    int quiet;
};
// Commas become blanks; blanks are trimmed and collapsed.
void play_preset_clean_name(char *name);
// The [play] line of a preset.
void play_preset_format(const PlayPreset *preset, char *out, int size);
// 1 when the line holds a name, a comma and a quoted file; missing fields stay empty or 0
// and the delay 50.
int play_preset_parse(const char *line, PlayPreset *preset);
// The /play command a preset runs. active: the active window's name when it is a channel
// or query, else empty; random_word: the word that picks a random line. 0 when there is
// nothing to run.
int play_preset_command(const PlayPreset *preset, const char *active, const char *random_word, char *out, int size);
// The section names of a file, in file order ("[intro]" gives "intro").
TextLine *play_file_topics(const char *file);
// The number of lines of a file (at least 1), or 0 when it cannot be read.
int play_file_line_count(const char *file);

// The play centre (media/playctrl_win.cpp): opened for a connection, told when its queue
// changed.
void playctrl_open(ServerConnection *conn);
extern void (*play_queue_changed)(ServerConnection *conn);
// The play dialog: opened, or brought forward when open.
void play_dialog_open();
// Redraw the centre's list and buttons for the connection.
void playctrl_refresh_list(ServerConnection *conn);
void playctrl_update_buttons(ServerConnection *conn);
