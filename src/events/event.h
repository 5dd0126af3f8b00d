// The state of one remote-event firing, read by the event identifiers and the executor
// while a body runs.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"

struct ScriptFile;
struct ServerLine;
struct ServerConnection;
struct Window;
struct EventExtra;

struct EventContext {
    int halted;                 // first field: /halt writes it through the context pointer
    int result;
    char name[BUF_LINE];        // event word, or the numeric / command / CTCP text
    int number;
    int numeric;                // -1 unless a "raw" line matched a numeric
    ScriptFile *file;           // the file being tried or run
    ScriptFile *first_file;     // the file the caller wants tried first, for every dispatch
    int keep_searching;
    int not_own;
    int op_flag;
    int regex_flag;
    char nick[BUF_NAME];
    char second_nick[BUF_NAME];
    char channel[BUF_NAME];
    const char *address;
    char address_copy[BUF_NAME];
    char levels[BUF_PATH];
    char user_level[BUF_NAME];
    char line_level[BUF_NAME];
    char matched_user_level[BUF_NAME];
    char matched_line_level[BUF_NAME];
    char match_key[BUF_LINE];
    char matched_mask[BUF_NAME];
    void *dialog;
    int dialog_control;
    int mode_position;
    int key_value;
    int key_repeat;
    int key_char;
    int hotlink_matched;
    int hotlink_x, hotlink_y;
    ServerLine *line;
    void *dcc_send;
    void *dcc_get;
    void *dcc_chat;
    void *dns;
    uintptr_t socket;           // socket events: the ScriptSocket and its id
    int socket_id;
    char text[BUF_LINE];        // the event's text: message, signal text, typed line ...
    char second_text[BUF_LINE];
    HWND window;
    char body[BUF_LINE];
    char params[BUF_LINE];
    TextLine *fired_files;
    ServerLine *enclosing_line;
    ServerConnection *conn;
    // Dispatch state.
    TextLine *fired_paths;
    void *fired_index;          // sets over fired_files and fired_paths, owned by the firing
    int compare_level;          // 0 none
    TextLine *body_next;        // the line after the matched line: a "{" body continues there
    int phase;
};

// Adds a file to / removes it from the files an event has run in.
void event_ctx_mark_file(EventContext *ctx, ScriptFile *file);
// Every field a caller hands over in an EventExtra goes into the context here; a window in
// it stands in for none given.
void event_context_take_extra(EventContext *ctx, const EventExtra *extra, Window **window);
void event_ctx_unmark_file(EventContext *ctx, ScriptFile *file);
// The nick of the connection (empty when none).
const char *event_own_nick(EventContext *ctx);

// Asks whether newly loaded scripts may run their LOAD and START commands (1 yes); tests
// answer in place of the dialog.
extern int (*event_init_confirm)(HWND owner);
