// What core asks of the folders above it, as slots. Each starts with a neutral answer, so
// that core and its tests run without the program, and the program's wiring fills every one
// at start-up (app/wiring.cpp), before anything else runs. A test that needs a slot puts
// its own in place and puts the old one back.
#pragma once

struct ServerConnection;
struct tagMSG;

struct CoreHooks {
    // An INI list could not be read for want of memory: the error report of the command
    // that asked for it.
    void (*ini_error)(const char *command);
    // A settings file whose changes could not be written, named where the user sees it:
    // 0 when there is nowhere to show it yet (the next failure tries again).
    int (*write_failed)(const char *file);
    // A warning with an OK button, over the window in front.
    void (*ask_warning)(const char *title, const char *prompt);
    // Seconds of online time were counted for the connection (null: the total), for those
    // who show it.
    void (*online_tick)(int seconds, ServerConnection *conn);
    // The channel-type character when name is a channel of the connection, else 0.
    int (*is_channel_name)(const char *name, ServerConnection *conn);
    // 1 when the connection's server runs in IRCX mode.
    int (*server_is_ircx)(ServerConnection *conn);
    // The settings folder was found at start-up: 0 when a copy of it in the system's
    // virtualised store takes over and this start-up ends.
    int (*store_check)();
#ifdef _WIN32
    // A message taken from the queue during a modal wait, handed on as the main loop does.
    void (*pretranslate)(tagMSG *msg);
    // The frame's caption changed: the tray's tip and the frame's rendering follow it.
    void (*caption_changed)();
#endif
};

extern CoreHooks core_hooks;
// The answers the slots start with.
extern const CoreHooks core_hooks_neutral;

// The name of the first slot that still holds its neutral answer, or null when every slot
// is filled.
const char *core_hooks_unfilled();
