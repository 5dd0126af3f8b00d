// Sound playback through the multimedia string commands (behind SoundSeam), the sound list
// of what plays and what waits, the sound folders, /splay, sound requests from other users
// and the event sounds. The rest of the program reaches it through media/services.h.
#pragma once

#include "core/wintypes.h"

struct TextLine;
struct ServerConnection;
struct CommandContext;

// Tags of the sound list's entries (SoundListEntry): queued 1-3, playing 6-8.
enum { SOUND_QUEUED_WAVE = 1, SOUND_QUEUED_MIDI = 2, SOUND_QUEUED_SONG = 3 };
enum { SOUND_PLAYING_WAVE = 6, SOUND_PLAYING_MIDI = 7, SOUND_PLAYING_SONG = 8 };

// One entry of the sound list: a TextLine whose text is the path and whose tag is above;
// num1 holds the connection that asked, num2 the paused mark (songs).
typedef TextLine SoundListEntry;
extern SoundListEntry *sound_list;

// The song start position (ms) that the next sound_play takes.
extern int sound_song_start;

// Removes the entries of the kinds (flags 0 all, 1 wave, 2 MIDI, 4 songs), closing their
// devices, then starts the list's first queued entry; mode 2 removes only the first.
void sound_stop(int flags, int mode);
// The end of a file on a device (the frame's MM_MCINOTIFY): flags and device id.
void sound_on_notify(unsigned flags, unsigned device);
// Writes the event sounds to [waves].
void sound_write_settings();
// The event sound list (absolute paths, tag the event 0-13).
extern TextLine *sound_event_files;

int cmd_splay(CommandContext *cmd);
