// Playing sound files with one device alias per kind, the list of what plays and waits,
// finding sound files in their folders, /splay and sound requests from other users.
#include "media/sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "extensions/finder.h"
#include "identifiers/winquery.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"

// Plays wave, MIDI and song files through MCI command strings and keeps sound_list, where an
// entry's tag tells its kind and whether it is queued or playing, num1 holds its connection and
// num2 marks a paused song. cmd_splay resolves a name with sound_find_file and hands the path to
// sound_play, which either starts the device or appends to the list. When a device reports its
// end, sound_on_notify closes it, takes its entry off the list, fires the end events and calls
// sound_play_next to start the entry at the head. sound_serve_request uses the same file search
// but answers with a DCC send. The files for event sounds live in a second list,
// sound_event_files, filled from and written to the main settings file.
SoundListEntry *sound_list = nullptr;
// Start position in milliseconds for the next song, used once: cmd_splay sets it just before
// sound_play, which copies it and sets it back to 0 so that a later file does not inherit it.
int sound_song_start = 0;

// "/splay: unable to play %s, it may be in use".
constexpr int STR_SOUND_CANNOT_PLAY = 942;

namespace {

struct SoundDevice {
    const char *alias;
    int queued, playing;
};
// The order matters beyond this table: the index is what sound_device_of_kind returns, sound_stop
// tests bit 1 << index, and the end events in sound_on_notify are listed in the same order.
const SoundDevice sound_devices[3] = {{"quibwave", SOUND_QUEUED_WAVE, SOUND_PLAYING_WAVE},
                                      {"quibmidi", SOUND_QUEUED_MIDI, SOUND_PLAYING_MIDI},
                                      {"quibsong", SOUND_QUEUED_SONG, SOUND_PLAYING_SONG}};

// Device index of a file kind (1 wave, 2 MIDI, 3-5 songs), -1 for none.
int sound_device_of_kind(int kind)
{
    return kind == 1 ? 0 : kind == 2 ? 1 : kind >= 3 && kind <= 5 ? 2 : -1;
}

// The format takes exactly one %s, the alias. notify is 1 for the play commands that contain the
// word notify, whose end then arrives in sound_on_notify.
void sound_send(const char *format, const char *alias, int notify = 0)
{
    char command[BUF_PATH + 64];
    snprintf(command, sizeof command, format, alias);
    sound_mci_send(command, nullptr, 0, notify);
}

void sound_close(const char *alias)
{
    sound_send("close %s", alias);
}

void sound_remove_tag(intptr_t tag)
{
    for (TextLine *e = sound_list, *next; e; e = next) {
        // The next pointer is read before list_remove, since e may not be used after it has left
        // the list.
        next = e->next;
        if (e->tag == tag)
            sound_list = list_remove(sound_list, e);
    }
}

// Appends an entry; 0 without memory.
int sound_append(const char *path, intptr_t tag, ServerConnection *conn)
{
    TextLine *head = list_append(sound_list, path, tag);
    if (!head)
        return 0;
    sound_list = head;
    // The head's prev is the tail, so this reaches the entry just appended. The connection is
    // stored as an integer and may be gone by the time it is read, which is why sound_queue_take
    // checks it with conn_is_valid.
    sound_list->prev->num1 = (intptr_t)conn;
    return 1;
}

// The playing entry: mode 3 turns the list's first (queued) entry into it.
int sound_record_playing(const char *path, int mode, intptr_t tag, ServerConnection *conn)
{
    // The queued entry already holds the path and the connection, so changing its tag is enough;
    // appending here would list the file twice.
    if (mode == 3 && sound_list) {
        sound_list->tag = tag;
        return 1;
    }
    return sound_append(path, tag, conn);
}

// 1 when the device of the alias is open (a file of its kind plays).
int sound_open(const char *alias)
{
    return sound_mci_device_id(alias) != 0;
}

// Opens, sets the time format and plays: 0 done, else the error. opened says whether the
// open succeeded.
unsigned sound_open_and_play(const char *open_command, const char *alias, int start, int *opened)
{
    *opened = 0;
    unsigned err = sound_mci_send(open_command, nullptr, 0, 0);
    if (err)
        return err;
    *opened = 1;
    // Has to come before play, because the number after "from" is read in the device's current
    // time format. The seek in cmd_splay relies on it too.
    sound_send("set %s time format milliseconds", alias);
    char play[96];
    if (start > 0)
        snprintf(play, sizeof play, "play %s from %d notify", alias, start);
    else
        snprintf(play, sizeof play, "play %s notify", alias);
    return sound_mci_send(play, nullptr, 0, 1);
}

// Works in a fixed order: queue or give up if busy, clear the old wave, record the new one, then
// open. The entry is recorded before the device starts so that an end notice finds it, and so each
// failure after that has to remove it again.
int sound_play_wave(const char *path, int mode, ServerConnection *conn)
{
    // With anything in the list the file waits, even if the wave device itself is free. This keeps
    // queued files of different kinds in the order they were asked for.
    if (mode == 2 && sound_list)
        return sound_append(path, SOUND_QUEUED_WAVE, conn);
    if (sound_open("quibwave")) {
        if (mode == 1)
            return 1;
        if (mode == 2)
            return sound_append(path, SOUND_QUEUED_WAVE, conn);
        // Entry and device go together: the old playing entry is removed before the new one is
        // added, so that one playing entry for the wave device remains.
        sound_remove_tag(SOUND_PLAYING_WAVE);
        sound_close("quibwave");
    }
    if (!sound_record_playing(path, mode, SOUND_PLAYING_WAVE, conn))
        return 0;
    char command[BUF_PATH + 64];
    snprintf(command, sizeof command, "open \"%s\" type waveaudio alias quibwave", path);
    int opened;
    unsigned err = sound_open_and_play(command, "quibwave", 0, &opened);
    if (!err)
        return 1;
    // Also after a failed open: a half-made device must not hold the alias.
    (void)opened;
    sound_close("quibwave");
    sound_remove_tag(SOUND_PLAYING_WAVE);
    char text[BUF_LINE];
    if (!sound_mci_error_text(err, text, sizeof text))
        return 0;
    // The device refused the file: the system's own wave player may still take it.
    int played = sound_play_file_system(path, mode == 1 || mode == 2);
    // Only modes 0 and 3 report whether the fallback played. Mode 3 needs this, as sound_play_next
    // moves on to the next file on 0.
    return mode == 0 || mode == 3 ? played : 1;
}

// Same steps as sound_play_wave, for device 1 (MIDI) and 2 (songs), but without a fallback player.
// start is used for songs only; MIDI files begin at 0.
int sound_play_device(const char *path, int mode, ServerConnection *conn, int device, int start)
{
    const SoundDevice &d = sound_devices[device];
    if (mode == 2 && sound_list)
        return sound_append(path, d.queued, conn);
    if (sound_open(d.alias)) {
        if (mode == 1)
            return 1;
        if (mode == 2)
            return sound_append(path, d.queued, conn);
        sound_remove_tag(d.playing);
        sound_close(d.alias);
    }
    if (!sound_record_playing(path, mode, d.playing, conn))
        return 0;
    char command[BUF_PATH + 96];
    int opened = 0;
    unsigned err;
    if (device == 1) {
        snprintf(command, sizeof command, "open \"%s\" type sequencer alias quibmidi", path);
        err = sound_open_and_play(command, d.alias, 0, &opened);
    } else {
        char short_path[BUF_PATH];
        buf_copy(short_path, path);
        path_get_short(short_path);
        // Tried in order until one opens. The empty type comes first and leaves the choice of
        // driver to MCI, which goes by the file extension.
        static const char *const types[] = {"", " type mpegvideo", " type mpegvideo2"};
        // Any value but 0 will do: it stays in place when none of the types opens, so that the
        // code below cleans up and returns 0.
        err = 1;
        for (const char *type : types) {
            snprintf(command, sizeof command, "open \"%s\"%s alias quibsong", short_path, type);
            if (!sound_mci_send(command, nullptr, 0, 0)) {
                opened = 1;
                break;
            }
        }
        if (opened) {
            sound_send("set %s time format milliseconds", d.alias);
            char play[96];
            if (start > 0)
                snprintf(play, sizeof play, "play quibsong from %d notify", start);
            else
                snprintf(play, sizeof play, "play quibsong notify");
            err = sound_mci_send(play, nullptr, 0, 1);
        }
    }
    if (!err)
        return 1;
    if (opened)
        sound_close(d.alias);
    // For mode 3 this removes the list's head itself, since sound_record_playing has already given
    // it the playing tag.
    sound_remove_tag(d.playing);
    return 0;
}

TextLine *sound_find_tag(intptr_t tag)
{
    for (TextLine *e = sound_list; e; e = e->next)
        if (e->tag == tag)
            return e;
    return nullptr;
}

}  // namespace

// The mode settles what happens when a file of the same kind plays: 0 replaces it, 1 leaves it and
// drops the new file, 2 queues the new file, and 3 is for sound_play_next, which starts the list's
// head. A result of 1 means the call was dealt with, not that a sound is heard; 0 means no path,
// an unknown kind or a failure to play or queue.
int sound_play(const char *path, int mode, ServerConnection *conn)
{
    // With the option off only mode -1 still plays. It becomes 0 in either case, as the play
    // methods below have no case for it.
    if (!option_get(OPT_BEEP_ON)) {
        if (mode != -1)
            return 1;
        mode = 0;
    } else if (mode == -1) {
        mode = 0;
    }
    // Taken before the path and kind checks, so a file that is refused also uses up the start
    // position. A queued entry does not store it and later plays from the beginning.
    int start = sound_song_start;
    sound_song_start = 0;
    if (!path || !*path)
        return 0;
    int device = sound_device_of_kind(sound_file_kind(path));
    if (device < 0)
        return 0;
    if (device == 0)
        return sound_play_wave(path, mode, conn);
    return sound_play_device(path, mode, conn, device, start);
}

// Copies the path of the first entry with this tag, or an empty string when there is none.
// sound_on_notify has to call it before sound_queue_take, which removes the entry.
int sound_queue_find(int tag, char *dst)
{
    TextLine *e = sound_find_tag(tag);
    if (dst)
        buf_copy(dst, BUF_PATH, e ? e->text : "");
    return e ? 1 : 0;
}

ServerConnection *sound_queue_take(int tag)
{
    ServerConnection *conn = nullptr;
    for (TextLine *e = sound_list, *next; e; e = next) {
        next = e->next;
        if (e->tag == tag) {
            conn = (ServerConnection *)e->num1;
            sound_list = list_remove(sound_list, e);
        }
    }
    // A connection that was closed while the file played is replaced by the current one, so that
    // the end event still has one to fire on.
    return conn && conn_is_valid(conn) ? conn : conn_get_current();
}

int sound_queue_is_paused(int tag)
{
    TextLine *e = sound_find_tag(tag);
    return e && e->num2 ? 1 : 0;
}

// Does nothing while an entry with the given tag is in the list. Only the head is considered: if
// it is a playing entry of another kind, the queue waits until that one ends.
void sound_play_next(int tag)
{
    if (sound_find_tag(tag))
        return;
    // A queued file that fails is dropped and the next one tried, so a bad file does not
    // hold up the queue.
    while (sound_list && sound_list->tag >= SOUND_QUEUED_WAVE && sound_list->tag <= SOUND_QUEUED_SONG) {
        // The entry becomes the playing one, so its text is copied first.
        char path[BUF_PATH];
        buf_copy(path, sound_list->text);
        TextLine *head = sound_list;
        if (sound_play(path, 3, (ServerConnection *)sound_list->num1))
            return;
        // sound_play has usually removed the failed entry by now. It is still the head if
        // sound_play returned before recording it, for example for an unknown file kind, and
        // without this removal the loop would try it forever.
        if (sound_list == head)
            sound_list = list_remove(sound_list, head);
    }
}

// flags picks the kinds by bit, 1 wave, 2 MIDI and 4 song, with 0 for all of them. Mode 2 stops
// after the first matching entry (skip); other modes remove every match, queued ones included.
void sound_stop(int flags, int mode)
{
    int closed[3] = {0, 0, 0};
    for (TextLine *e = sound_list, *next; e; e = next) {
        next = e->next;
        int device = -1;
        for (int d = 0; d < 3; d++)
            if (e->tag == sound_devices[d].queued || e->tag == sound_devices[d].playing)
                device = d;
        // With flags 4, a wave entry has device 0, and 4 & (1 << 0) is 0, so it is kept; a song
        // has device 2, and 4 & (1 << 2) is 4, so it is removed. An entry with none of the six
        // tags keeps device -1 and is removed whatever the flags are.
        if (device >= 0 && flags && !(flags & (1 << device)))
            continue;
        if (device >= 0)
            closed[device] = 1;
        sound_list = list_remove(sound_list, e);
        if (mode == 2 && device >= 0)
            break;
    }
    for (int d = 0; d < 3; d++)
        if (closed[d])
            sound_close(sound_devices[d].alias);
    // Closing a device in mid-play gives an aborted notice, which sound_on_notify ignores, so the
    // next queued file has to be started here.
    sound_play_next(0);
}

void sound_stop_all()
{
    sound_stop(0, 1);
}

void sound_queue_free_all()
{
    list_free(&sound_list);
}

int sound_device_is_open(const char *alias)
{
    return sound_open(alias);
}

void sound_device_close(const char *alias)
{
    sound_close(alias);
}

int idfq_sound_device_open(const char *alias)
{
    return sound_open(alias);
}

// out must hold BUF_LINE characters. It receives "0" when the command fails or the answer is
// empty, so the caller gets a value in both cases.
void idfq_sound_device_status(const char *alias, const char *what, char *out)
{
    char command[BUF_LINE], answer[1025];
    snprintf(command, sizeof command, "status %s %s", alias, what);
    if (sound_mci_send(command, answer, sizeof answer, 0) != 0 || !answer[0])
        buf_copy(out, BUF_LINE, "0");
    else
        buf_copy(out, BUF_LINE, answer);
}

void sound_on_notify(unsigned flags, unsigned device)
{
    // MCI_NOTIFY_SUPERSEDED and MCI_NOTIFY_ABORTED.
    if (flags & (0x2 | 0x4))
        return;
    static const struct {
        const char *event;
        int number;
    } ends[3] = {{"WAVEEND", 78}, {"MIDIEND", 38}, {"SONGEND", 64}};
    for (int d = 0; d < 3; d++) {
        const SoundDevice &dev = sound_devices[d];
        // The notice carries a device number, so it is matched against what each alias has open
        // now. A late notice for a device that is already closed matches none and is dropped.
        if (!device || sound_mci_device_id(dev.alias) != device)
            continue;
        // The device does not close itself at the end of a file. It is closed before the events
        // fire, so a script that plays a new file from the event finds the alias free.
        sound_close(dev.alias);
        char file[BUF_PATH];
        sound_queue_find(dev.playing, file);
        ServerConnection *conn = sound_queue_take(dev.playing);
        EventExtra extra;
        memset(&extra, 0, sizeof extra);
        extra.text = file;
        if (remote_events_on) {
            event_fire(conn, nullptr, nullptr, ends[d].event, ends[d].number, 0, nullptr, &extra);
            // Songs fire two events, SONGEND and then MP3END, with the same number and file.
            if (d == 2)
                event_fire(conn, nullptr, nullptr, "MP3END", ends[d].number, 0, nullptr, &extra);
        }
        // An end event may have played or stopped sounds: the list is looked at afresh.
        sound_play_next(dev.playing);
        return;
    }
}

// ---- Finding sound files ---------------------------------------------------------------

static const char *sound_folder_of_kind(int kind)
{
    switch (kind) {
    case 1: return settings_dir_waves;
    case 2: return settings_dir_midis;
    case 3: return settings_dir_mp3s;
    case 4: return settings_dir_wmas;
    case 5: return settings_dir_oggs;
    default: return "";
    }
}

// Mode 1 accepts a full path as it stands; otherwise any folder in the name is dropped and the
// bare name is searched for. name_part and extension are filled as soon as the kind is known, so
// they can be set even when the result is 0, and sound_serve_request uses that to show requests
// for files it does not find.
int sound_find_file(const char *name, char *path, int mode, char *name_part, char *extension, ServerConnection *conn)
{
    if (path)
        path[0] = 0;
    if (name_part)
        name_part[0] = 0;
    if (extension)
        extension[0] = 0;
    if (!name || !*name || file_is_device(name) || strpbrk(name, "*?"))
        return 0;
    // drive, folder, file name and extension
    char work[BUF_PATH];
    buf_copy(work, name);
    const char *base = work;
    for (const char *p = work; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == work + 1))
            base = p + 1;
    int has_drive = work[0] && work[1] == ':';
    int folder_len = (int)(base - work) - (has_drive ? 2 : 0);
    int unc = work[0] == '\\' && work[1] == '\\';
    char file[BUF_PATH], ext[BUF_PATH];
    // Searched from base on, so a dot in a folder name is not taken for the start of the
    // extension.
    const char *dot = strrchr(base, '.');
    snprintf(file, sizeof file, "%.*s", dot ? (int)(dot - base) : (int)strlen(base), base);
    buf_copy(ext, dot ? dot : "");
    if (!file[0] && !ext[0])
        return 0;
    // A name without an extension is taken as a wave file: "ding" becomes "ding.wav".
    if (!ext[0])
        buf_copy(ext, ".wav");
    int kind = sound_file_kind(ext);
    // The extension must be four characters with its dot, so a longer one is refused even if
    // sound_file_kind knows it.
    if (!kind || strlen(ext) != 4)
        return 0;
    if (name_part)
        buf_copy(name_part, BUF_PATH, file);
    if (extension)
        buf_copy(extension, BUF_PATH, ext);
    char found[BUF_PATH];
    // A full path is checked at that one place only; if the file is not there, the sound folders
    // are not searched.
    if (mode == 1 && ((has_drive && folder_len > 0) || unc)) {
        snprintf(found, sizeof found, "%.*s%s%s", (int)(base - work), work, file, ext);
        if (!file_exists(found, FILE_EXISTS_FILE))
            return 0;
        if (path)
            buf_copy(path, BUF_PATH, found);
        return 1;
    }
    // The bare name is tested again, because the test at the top saw it together with its folder
    // and extension. A name such as "..wav" splits into "." and ".wav" and ends here.
    if (!file[0] || file_is_device(file) || !strcmp(file, ".") || !strcmp(file, ".."))
        return 0;
    const char *folder = sound_folder_of_kind(kind);
    int ok = 0;
    if (folder[0]) {
        // Folder and name are joined without a separator, so the configured folder has to end in
        // one.
        snprintf(found, sizeof found, "%s%s%s", folder, file, ext);
        ok = file_exists(found, FILE_EXISTS_FILE);
        if (!ok) {
            char walk[BUF_PATH], mask[BUF_PATH], out[BUF_PATH] = "";
            buf_copy(walk, folder);
            snprintf(mask, sizeof mask, "%s%s", file, ext);
            // The file is not directly in the folder for its kind, so the folder is walked for a
            // match. settings_folder is tried last, without a walk.
            if (file_walk_matches(walk, mask, out, 1, nullptr, WALK_FILES, nullptr, 999, nullptr, 0, nullptr,
                                  nullptr) > 0 &&
                out[0]) {
                buf_copy(found, out);
                ok = 1;
            }
        }
    }
    if (!ok) {
        snprintf(found, sizeof found, "%s%s%s", settings_folder, file, ext);
        ok = file_exists(found, FILE_EXISTS_FILE);
    }
    if (ok && path)
        buf_copy(path, BUF_PATH, found);
    (void)conn;
    return ok;
}

// ---- /splay ----------------------------------------------------------------------------

int cmd_splay(CommandContext *cmd)
{
    char **w = cmd->words;
    int first = 1, flags = 0, clear = 0, queue = 0;
    if (w[1] && w[1][0] == '-') {
        for (const char *p = w[1] + 1; *p; p++)
            switch (*p | 0x20) {
            case 'c': clear = 1; break;
            case 'q': queue = 1; break;
            case 'w': flags |= 1; break;
            case 'm': flags |= 2; break;
            case 'p': flags |= 4; break;
            default: break;
            }
        first = 2;
    }
    if (clear) {
        for (TextLine *e = sound_list, *next; e; e = next) {
            next = e->next;
            // Shifting by tag - 1 lines the queued tags up with the w, m and p bits and relies on
            // the tags running 1, 2, 3 in that order. Playing entries are left alone.
            if (e->tag >= SOUND_QUEUED_WAVE && e->tag <= SOUND_QUEUED_SONG &&
                (!flags || (flags & (1 << (e->tag - 1)))))
                sound_list = list_remove(sound_list, e);
        }
        // -c can stand alone or come before a file, which is then played or queued after the
        // clearing.
        if (!w[first])
            return 1;
    }
    if (!w[first])
        return script_report_command_error(nullptr, w[0], nullptr, 3);
    int last = first;
    while (w[last + 1])
        last++;
    int start = 0, words_end = last + 1;
    // The number must not be the only word, so "/splay 1999" still names a file. In "/splay song
    // 2.mp3 5000", last is 3, start becomes 5000 and words_end 3, which leaves the name "song
    // 2.mp3".
    if (last > first && text_is_whole(w[last])) {
        start = atoi(w[last]);
        if (start < 0)
            start = 0;
        words_end = last;
    }
    const char *word = w[first];
    if (!strcasecmp(word, "stop") || !strcasecmp(word, "skip")) {
        sound_stop(flags, !strcasecmp(word, "stop") ? 1 : 2);
        return 1;
    }
    TextLine *song = sound_find_tag(SOUND_PLAYING_SONG);
    if (song) {
        if (!strcasecmp(word, "pause")) {
            sound_send("pause %s", "quibsong");
            song->num2 = 1;
            return 1;
        }
        if (!strcasecmp(word, "resume")) {
            // play without "from" goes on from where the song was paused. notify has to be asked
            // for again, or the end of the song would not be reported.
            sound_send("play %s notify", "quibsong", 1);
            song->num2 = 0;
            return 1;
        }
        if (!strcasecmp(word, "seek")) {
            char seek[64];
            snprintf(seek, sizeof seek, "seek quibsong to %d", start);
            sound_mci_send(seek, nullptr, 0, 0);
            // A seek leaves the device stopped at the new position, so a running song needs
            // another play. A paused one stays there until resume.
            if (!song->num2)
                sound_send("play %s notify", "quibsong", 1);
            return 1;
        }
    }
    char name[BUF_LINE];
    if (word[0] == '"') {
        if (!script_get_quoted_param(w, first, name, BUF_PATH_CAP, 0))
            return script_report_command_error(nullptr, w[0], nullptr, 3);
    } else {
        name[0] = 0;
        for (int i = first; i < words_end; i++) {
            if (i > first)
                buf_append(name, BUF_LINE, " ");
            buf_append(name, BUF_LINE, w[i]);
        }
    }
    char path[BUF_PATH];
    // The sound folders come first, then the name as path_full_file resolves it. Only the second
    // way reports a missing file with its name.
    if (!sound_find_file(name, path, 1, nullptr, nullptr, cmd->conn)) {
        if (!path_full_file(name, path))
            return script_report_command_error(nullptr, w[0], nullptr, 3);
        if (!file_exists(path, FILE_EXISTS_FILE))
            return script_report_command_error(nullptr, w[0], name, 1);
    }
    sound_song_start = start;
    if (!sound_play(path, queue ? 2 : 0, cmd->conn)) {
        sound_song_start = 0;
        char text[BUF_LINE];
        res_format(text, STR_SOUND_CANNOT_PLAY, name);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    return 1;
}

// ---- Sound requests --------------------------------------------------------------------

int sound_serve_request(HWND window, const char *nick, const char *text, ServerConnection *conn)
{
    if (!conn || !conn_is_valid(conn) || !text || text[0] != '!' || !nick)
        return 0;
    const char *blank = strchr(text, ' ');
    // Needs a name after the "!", then exactly one blank, then more text. In "!bob ding.wav" the
    // blank is at 4, so the name is 4 - 1 = 3 characters long.
    if (!blank || blank == text + 1 || blank[1] == ' ' || !blank[1])
        return 0;
    char who[BUF_NAME];
    snprintf(who, sizeof who, "%.*s", (int)(blank - text - 1), text + 1);
    if (strcasecmp(who, conn_nick(conn)))
        return 0;
    const char *rest = blank + 1;
    char file[BUF_PATH];
    if (*rest == '"') {
        const char *end = strchr(rest + 1, '"');
        // Without a closing quote the rest of the text is the file name. An empty quoted name
        // counts as handled.
        int n = end ? (int)(end - rest - 1) : (int)strlen(rest + 1);
        if (n <= 0)
            return 1;
        snprintf(file, sizeof file, "%.*s", n, rest + 1);
    } else {
        buf_copy(file, rest);
    }
    // A peer names a sound, never a place: mode 2 looks for the bare name in the sound
    // folders whatever folder the request gives.
    char path[BUF_PATH], name_part[BUF_PATH], ext[BUF_PATH];
    int found = sound_find_file(file, path, 2, name_part, ext, conn);
    if (!window && (name_part[0] || ext[0])) {
        char line[BUF_LINE];
        snprintf(line, sizeof line, "[%s GET] %s%s", nick, name_part, ext);
        win_print_line(conn->status_window, line, colour_ref(COLOUR_CTCP));
    }
    if (!found || !file_exists(path, FILE_EXISTS_FILE) || dcc_send_fserve_limit_reached())
        return 1;
    char base[BUF_PATH];
    snprintf(base, sizeof base, "%s%s", name_part, ext);
    int others = 0;
    for (DccSend *s = dcc_sends; s; s = s->next) {
        if (strcasecmp(s->nick, nick) || (s->state != 1 && s->state != 2))
            continue;
        if (!strcasecmp(s->file, base))
            return 1;
        // Counts this nick's sends of sound files in state 1 or 2. With four of them the request
        // goes through as the fifth; with five it is dropped. A file already on its way to the
        // same nick is not sent twice.
        if (sound_file_kind(s->file) && ++others >= 5)
            return 1;
    }
    DccSendRequest request;
    memset(&request, 0, sizeof request);
    request.window = window ? window : conn->status_window;
    buf_copy(request.nick, nick);
    buf_copy(request.file, path);
    request.quiet = 1;
    request.conn = conn;
    dcc_send_start(&request);
    return 1;
}

// ---- Event sounds ----------------------------------------------------------------------

TextLine *sound_event_files = nullptr;

// The position in this table is the event number used as the tag in sound_event_files, so a new
// key belongs at the end, and the loops that run to 14 have to grow with it.
static const char *const sound_event_keys[14] = {"query", "notice", "invite",    "disconnect", "send",
                                                 "highlight", "flash", "dccfail", "chat",   "join",
                                                 "part",  "kick",   "dccok",     "connect"};

// Returns the text held in the list, or "" when the event has no file. The pointer does not
// outlast the entry, so a caller that changes the list should use the copy in dst.
const char *sound_get_event_file(int event, char *dst)
{
    const char *file = "";
    for (TextLine *e = sound_event_files; e; e = e->next)
        if (e->tag == event) {
            file = e->text;
            break;
        }
    if (dst)
        buf_copy(dst, BUF_PATH, file);
    return file;
}

// Removes the old entry before adding the new one, so an event has one file at most; a null or
// empty path just clears it. path must not point into the entry being replaced.
void sound_set_event_file(int event, const char *path)
{
    for (TextLine *e = sound_event_files, *next; e; e = next) {
        next = e->next;
        if (e->tag == event)
            sound_event_files = list_remove(sound_event_files, e);
    }
    if (path && *path) {
        if (TextLine *head = list_append(sound_event_files, path, event))
            sound_event_files = head;
    }
}

void sound_read_settings()
{
    list_free(&sound_event_files);
    for (int i = 0; i < 14; i++) {
        char value[BUF_PATH];
        ini_read("waves", sound_event_keys[i], "", value, sizeof value, settings_main_file);
        // Event 8, chat, without a file of its own takes that of event 0, query. This works
        // because 0 is read earlier in the loop, and its path has already been made absolute.
        if (!value[0] && i == 8)
            buf_copy(value, sound_get_event_file(0, nullptr));
        else if (value[0])
            path_make_absolute(value);
        if (value[0])
            sound_set_event_file(i, value);
    }
}

void sound_write_settings()
{
    for (int i = 0; i < 14; i++) {
        char value[BUF_PATH];
        sound_get_event_file(i, value);
        // Paths are absolute in memory and go through path_make_relative when stored, the reverse
        // of sound_read_settings. An event without a file passes null, not an empty string.
        const char *stored = value[0] ? path_make_relative(value) : nullptr;
        ini_write("waves", sound_event_keys[i], stored, settings_main_file);
    }
}

void event_sounds_save()
{
    sound_write_settings();
}
