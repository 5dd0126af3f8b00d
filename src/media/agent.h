// Loaded speech characters and the bookkeeping of their requests: which speech and timed
// requests each one waits for, when its AGENT event is due, and the display maths. The
// server calls themselves live in agent_win.cpp.
#pragma once

#include "core/textline.h"

struct ServerConnection;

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
    TextLine *lines; // texts sent for speaking, num1 request id
    ServerConnection *conn;
    AgentCharacter *next;
};

extern AgentCharacter *agent_list;
// The most recent request on any character (0 none), and whether new requests wait for it.
extern long agent_last_request;
extern int agent_queue_requests;

enum { AGENT_TIMER_STEP = 500 };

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
