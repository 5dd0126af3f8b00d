// Loaded speech characters and the bookkeeping of their requests: which speech and timed
// requests each one waits for, when its AGENT event is due, and the display maths. The
// server calls themselves live in agent_win.cpp.
#pragma once

#include "core/textline.h"

struct ServerConnection;
struct IdfCall;

struct AgentCharacter {
    char name[306];    // 256 usable, unique without regard to case
    char file[1074];   // 1024 usable; "default" for the server's own character
    void *character;   // the server's character object
    long character_id; // -1 until loaded
    long request_id;   // the last request made on it
    TextLine *speech;  // num1 request id
    TextLine *timed;   // num1 request id, num2 countdown in ms (0 none), num3 started
    int popup_added;
    long properties_command, unload_command, skip_command;
    int auto_hide;
    int event_state; // 0 idle, 1 AGENT due, 2 AGENT being fired
    int unload_due;  // the server's own Unload command asked for it; done once its call returns
    unsigned long serial;  // never reused: tells the record from a later one at the same address
    TextLine *lines; // texts sent for speaking, num1 request id
    ServerConnection *conn;
    AgentCharacter *next;
};

extern AgentCharacter *agent_list;
// The most recent request on any character (0 none), and whether new requests wait for it.
extern long agent_last_request;
extern int agent_queue_requests;

enum { AGENT_TIMER_STEP = 500 };

// Records waiting for their unload (unload_due) are not found, nor chosen to speak.
AgentCharacter *agent_find(const char *name);
AgentCharacter *agent_find_by_id(long character_id);
// A new record appended at the tail; null when the name is empty or memory runs out.
AgentCharacter *agent_record_new(const char *name, const char *file, ServerConnection *conn);
// Unlinks the record and frees it with its lists; a record not in the list is left alone.
void agent_record_free(AgentCharacter *c);
int agent_count();
// 1 while any of the character's three lists holds something.
int agent_pending(const AgentCharacter *c);
// A request made on the character: its id becomes the character's and the last request.
void agent_note_request(AgentCharacter *c, long id);
// Entries for a spoken text and for an animation or gesture; 0 when memory runs out.
int agent_add_speech(AgentCharacter *c, long id, const char *text);
int agent_add_timed(AgentCharacter *c, long id, int countdown);

// The server started a request: the first timed entry with that id is marked started.
// 1 when a countdown now needs the 500 ms timer.
int agent_requests_start(long id);
// The server finished a request: its entries go from every character, and a character
// that lost one and has nothing left gets its AGENT event due. 1 when a countdown above
// 0 still needs the timer.
int agent_requests_complete(long id);
// A 500 ms step of the countdowns. An expired animation that alone keeps anything busy
// plays on; others are stopped through stop. 1 when the timer stays needed.
int agent_timed_tick(void (*stop)(AgentCharacter *c, long id));

// Size for a percentage of the current size, keeping the proportions; both at least 10.
void agent_fit_size(int percent, long width, long height, long *out_width, long *out_height);
// A position moved inside the desktop's right and bottom edges, then to no less than 0.
void agent_fit_position(long x, long y, long width, long height, long right, long bottom, long *out_x, long *out_y);
// /gmove's speed: default 1000, within 0..5000.
long agent_move_speed(const char *text);

// Switch letters of the /g commands.
struct AgentSwitches {
    int talk_mode; // 1 speak, 2 think, 3 speak with a sound file
    int current;   // c
    int option;    // 'b', 'i', 'e', 'n', 'h' or 0
    int hide;      // h
    int lexicon;   // l
    int user;      // u
};
// Reads a switch word ("-..."); a word without the dash leaves the defaults. 1 when it was one.
int agent_parse_switches(const char *word, AgentSwitches *out);
// The balloon style after /gopts -b's values (words parted by blanks).
int agent_balloon_apply(int style, const char *values);
// The balloon style as words: "on"/"off" then " size", " pace", " hide" for the bits set.
void agent_balloon_words(int style, char *out, int size);

// ---- The server's side ----------------------------------------------------------------------
// Defined in agent_win.cpp over the speech-character server; where there is no server
// (agent_host.cpp, or a system without one) every call fails quietly and loads nothing.
// A record passed in must be listed. The sink's calls can arrive during any call that reaches
// the server, but none frees a record there: unloading and AGENT wait for the frame's message.

// Loads a character under name from file ("default": the server's own) for conn: 1, or 0
// with no record left behind.
int agent_load(const char *name, const char *file, ServerConnection *conn);
// Saves the position, lets the server unload it and frees the record.
void agent_unload_record(AgentCharacter *c);
// Stops the characters' timers and lets the server go, once none is loaded.
void agent_release_server();
// The display settings of [agent] applied to the character.
void agent_apply_options(AgentCharacter *c);

// Requests: each first waits for the last request while queueing is on, and on success its
// id becomes the character's and the last request. 1 done.
int agent_show(AgentCharacter *c, int fast);
int agent_hide(AgentCharacter *c, int fast);
int agent_move(AgentCharacter *c, long x, long y, long speed);
int agent_play(AgentCharacter *c, const char *animation);
int agent_gesture(AgentCharacter *c, long x, long y);
// Stops one request, or every request of the kinds in mask (1 animations, 4 speech, -1 all).
void agent_stop(AgentCharacter *c, long id);
void agent_stop_all(AgentCharacter *c, long mask);

// Values read from and written to the character.
enum {
    AGENT_VALUE_VISIBLE,
    AGENT_VALUE_POSITION,  // a x, b y
    AGENT_VALUE_SIZE,      // a width, b height
    AGENT_VALUE_ORIGINAL_SIZE,
    AGENT_VALUE_SPEED,
    AGENT_VALUE_PITCH,
    AGENT_VALUE_IDLE,
    AGENT_VALUE_EFFECTS,
    AGENT_VALUE_ACTIVE,
    AGENT_VALUE_LANGUAGE,
    AGENT_VALUE_BALLOON,   // the balloon style bits
};
int agent_get(AgentCharacter *c, int which, long *a, long *b);
int agent_set(AgentCharacter *c, int which, long a, long b);
// The character's animation names: n 0 their count; 1..9998 the n-th into out (empty when
// there are fewer) and n; 9999 the index of find (case-insensitive), 0 when none.
int agent_list_animations(AgentCharacter *c, char *out, int size, const char *find, int n);
// "%d.%d" of the server's version (which 1) or whether its audio output is free (which 2);
// "0" when there is no server.
void agent_query_server(char *out, int size, int which);
// The folder the character files lie in ("...\msagent\chars\"): 0 when unknown.
int agent_chars_folder(char *out, int size);
// 1 when the main window is visible and not minimised.
int agent_main_window_shown();
// Characters with auto-hide follow the main window: hidden while it is, shown again after.
void agent_follow_main_window();

// ---- Portable parts built on the above (agent.cpp) ------------------------------------------

// The character files found below the characters' folder: as agent_list_animations, with
// n 9999 the index of the file named find. 0 when the folder or the connection is missing.
int agent_list_character_files(char *out, int size, const char *find, int n, ServerConnection *conn);
// Calls each with the name of every character file there, in the folder's order, until it
// returns 0: the number it was called for. 0 when the folder or the connection is missing.
int agent_each_character_file(ServerConnection *conn, int (*each)(const char *name, void *ctx), void *ctx);
// During an AGENT event: 1 and the name of the character it is fired for; else 0 and "".
int agent_get_active_name(char *out, int size);
// Characters bound to old are bound to replacement.
void agent_replace_connection(ServerConnection *old, ServerConnection *replacement);
// Unloads the characters whose unloading the server asked for, then fires AGENT for every
// character whose event is due. A handler may load or unload characters: each is looked up
// again after its firing.
void agent_fire_due_events();

// $agent, $agentver (selector 1) and $agentstat (2).
int idf_agent(IdfCall *call);
