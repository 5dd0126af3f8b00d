// The DDE client: one cached conversation with another program's DDE server, the queue of
// /dde and /speak requests worked off by the frame's timer 123, and the browser's service.
// Everything runs on the interface thread; a synchronous request pumps messages, so script
// code may run while one waits (the busy counter keeps the queue from starting another).
#pragma once

#include <cstddef>

struct TextLine;

// The DDE library as the client uses it: the program's own talks to the system (dde_win.cpp);
// tests put theirs. A conversation is the library's handle.
struct DdeClientSeam {
    // Starts a conversation on service and topic: null when no server answers.
    void *(*connect)(const char *service, const char *topic);
    void (*disconnect)(void *conv);
    // Asynchronous execute / poke (text format) of size bytes with the terminating zero: 1 sent.
    int (*execute)(void *conv, const char *data, size_t size);
    int (*poke)(void *conv, const char *item, const char *data, size_t size);
    // A request of item in the text format waiting at most timeout_ms (0: asynchronous, the
    // answer is dropped and 0 means sent): the answer's size with up to cap bytes copied to
    // out, -1 when nothing came.
    long (*request)(void *conv, const char *item, char *out, size_t cap, int timeout_ms);
    // Frees the string handles of the last transaction.
    void (*free_strings)();
    // Starts frame timer 123 with period ms, or kills it (ms 0).
    void (*queue_timer)(int ms);
};
// The program's own: the system's DDE library, or none in the native build.
extern const DdeClientSeam dde_client_system_seam;
// Null puts the program's own back.
void dde_client_set_seam(const DdeClientSeam *seam);

// Transaction kinds.
enum { DDE_POKE = 0, DDE_EXECUTE = 1, DDE_REQUEST = 2, DDE_REQUEST_INTO = 3 };

// The cached conversation (null when none) and its names.
extern void *dde_client_conv;
extern char dde_client_service[257];
extern char dde_client_topic[257];
// Up while a client transaction runs.
extern int dde_client_busy;
// Queued requests: "service \r topic \r item \r data", tag the kind; whether timer 123 runs.
extern TextLine *dde_queue;
extern int dde_queue_timer_on;

// The server ended conv: when it is the cached one it is forgotten (not disconnected again).
void dde_client_forget(void *conv);
// Drops the queue and the cached conversation (exit).
void dde_client_shutdown();
void dde_client_free_strings();

// The DDE services a browser program answers on, tried in order: count written to names.
int dde_browser_services(const char *program, const char *names[2]);
