// Sound playback against a recording sound device: the commands each kind of file sends,
// the queue behind a playing file and the end events, the sound folders, sound requests
// and the event sounds of the settings file.
#include "events/events_fixture.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/textline.h"
#include "identifiers/services.h"
#include "media/services.h"
#include "media/sound.h"

#include <map>

namespace events_test {
namespace {

// The device: opens and closes by alias, refuses commands holding a text of `refuse`.
struct SoundRecorder {
    // Commands in the order received, refused ones included.
    std::vector<std::string> log;
    // Maps the alias of each open device to the id it was given.
    std::map<std::string, unsigned> open;
    std::vector<std::string> refuse;
    // Each open takes the next number, so a reopened alias gets a new id. Counting from 10 keeps
    // clear of 0, which rec_device_id returns for an alias that is not open.
    unsigned next_id = 10;
    // Whether a refusal comes with an error text; 0 makes the lookup fail and leaves the text
    // empty.
    int described = 1;
};
SoundRecorder *sound_rec;

// Logs the command first and then checks it against `refuse`, so a failed attempt can still be
// seen. A refused command returns a nonzero code and changes nothing in `open`.
unsigned rec_mci_send(const char *command, char *, int, int notify)
{
    std::string c = command;
    sound_rec->log.push_back(c + (notify ? " [notify]" : ""));
    for (const std::string &r : sound_rec->refuse)
        if (c.find(r) != std::string::npos)
            return 263;
    if (!c.compare(0, 5, "open ")) {
        // Searched from the end because a path inside the quotes could hold the same word. The
        // seven characters of " alias " are skipped, so "... alias quibwave" stores "quibwave".
        size_t at = c.rfind(" alias ");
        sound_rec->open[c.substr(at + 7)] = sound_rec->next_id++;
    } else if (!c.compare(0, 6, "close ")) {
        sound_rec->open.erase(c.substr(6));
    }
    return 0;
}

unsigned rec_device_id(const char *alias)
{
    auto it = sound_rec->open.find(alias);
    return it == sound_rec->open.end() ? 0 : it->second;
}

int rec_error_text(unsigned, char *out, int size)
{
    snprintf(out, size, "%s", sound_rec->described ? "refused" : "");
    return sound_rec->described;
}

// The fallback player is only logged, with its flag after the path, and reports success.
int rec_play_file(const char *path, int no_stop)
{
    sound_rec->log.push_back(std::string("sndPlaySound ") + path + " " + std::to_string(no_stop));
    return 1;
}

// These stubs fill the parts of the seam the tests do not look at: no wave is found, nothing is
// played from memory and no timer is given out.
void rec_quiet() {}
const void *rec_no_wave(int)
{
    return nullptr;
}
int rec_no_play(const void *)
{
    return 0;
}
uintptr_t rec_no_timer(unsigned, unsigned)
{
    return 0;
}
void rec_no_kill(unsigned) {}

// Filled by position, so the entries must stay in the order in which SoundSeam declares its
// members.
const SoundSeam recording_device = {rec_quiet, rec_quiet,     rec_no_wave,    rec_no_play,   rec_no_timer,
                                    rec_no_kill, rec_mci_send, rec_device_id, rec_error_text, rec_play_file};

// Gives each test its own wave, MIDI and song folders, filled with small dummy files, and sends
// the device commands to the recorder.
struct Sound : EventsTest {
    SoundRecorder rec;
    std::string waves, midis, mp3s;
    char saved_dirs[3][BUF_PATH];

    void SetUp() override
    {
        EventsTest::SetUp();
        sound_rec = &rec;
        sound_set_seam(&recording_device);
        // The three folder settings are globals, so they are kept here and put back in TearDown.
        buf_copy(saved_dirs[0], settings_dir_waves);
        buf_copy(saved_dirs[1], settings_dir_midis);
        buf_copy(saved_dirs[2], settings_dir_mp3s);
        for (const char *d : {"W", "M", "M/sub", "P", "W/deep"})
            std::filesystem::create_directories(temp.native(d));
        waves = temp.path("W\\");
        midis = temp.path("M\\");
        mp3s = temp.path("P\\");
        buf_copy(settings_dir_waves, waves.c_str());
        buf_copy(settings_dir_midis, midis.c_str());
        buf_copy(settings_dir_mp3s, mp3s.c_str());
        // The contents do not matter, since the recorder opens no file; only the names and places
        // count.
        for (const char *f : {"W/a.wav", "W/b.wav", "W/x.wav", "W/deep/deep.wav", "M/sub/x.mid", "P/song.mp3",
                              "s.wav", "beep.wav"})
            temp.write(f, "RIFF");
        g_options[OPT_BEEP_ON.vector][OPT_BEEP_ON.position] = 1;
    }
    void TearDown() override
    {
        // The queue is emptied while the recorder is still the device, so any closing commands go
        // to it and not to real playback.
        sound_queue_free_all();
        sound_song_start = 0;
        list_free(&sound_event_files);
        sound_set_seam(nullptr);
        buf_copy(settings_dir_waves, saved_dirs[0]);
        buf_copy(settings_dir_midis, saved_dirs[1]);
        buf_copy(settings_dir_mp3s, saved_dirs[2]);
        EventsTest::TearDown();
    }
    int run(const std::string &command)
    {
        int r = script_run_command(status->hwnd, command.c_str(), nullptr, 1, nullptr, nullptr, &conn);
        // Clears the error a failing command leaves behind, so that one expected failure does not
        // reach into the next command.
        script_clear_error();
        return r;
    }
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        // The evaluator takes a writable buffer, so the text is copied first.
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    // The swap hands over the log and leaves an empty one, so each check sees only the commands
    // sent since the last.
    std::vector<std::string> take_log()
    {
        std::vector<std::string> l;
        l.swap(rec.log);
        return l;
    }
    int entries()
    {
        return list_count(sound_list);
    }
    // The end events fired since the last call, with their texts.
    std::vector<std::string> end_events()
    {
        std::vector<std::string> out;
        // "event_fire_text" is 15 characters long, and taking the rest from 16 also drops the
        // separator, leaving for example "WAVEEND", a tab and the path. Notes are there to be read
        // only while event tracing is on.
        for (const std::string &n : trace_notes())
            if (!n.compare(0, 15, "event_fire_text"))
                out.push_back(n.substr(16));
        trace_notes_clear();
        return out;
    }
    // Songs are opened by their short path. Using the same function for the expected text keeps
    // the test right whether or not the drive has short names.
    std::string short_form(const std::string &path)
    {
        char p[BUF_PATH];
        buf_copy(p, path.c_str());
        path_get_short(p);
        return p;
    }
};

using Log = std::vector<std::string>;

// The wave and the MIDI file are opened by full path with a device type, the song by short path
// without one. The MIDI file is found in a folder below the configured one, and 30000 becomes the
// "from" position of the play command.
TEST_F(Sound, EachKindOpensItsOwnDevice)
{
    EXPECT_EQ(1, run("/splay " + waves + "a.wav"));
    EXPECT_EQ((Log{"open \"" + waves + "a.wav\" type waveaudio alias quibwave",
                   "set quibwave time format milliseconds", "play quibwave notify [notify]"}),
              take_log());
    EXPECT_EQ(1, run("/splay x.mid"));
    EXPECT_EQ((Log{"open \"" + midis + "sub\\x.mid\" type sequencer alias quibmidi",
                   "set quibmidi time format milliseconds", "play quibmidi notify [notify]"}),
              take_log());
    EXPECT_EQ(1, run("/splay song.mp3 30000"));
    const std::string song = short_form(mp3s + "song.mp3");
    EXPECT_EQ((Log{"open \"" + song + "\" alias quibsong", "set quibsong time format milliseconds",
                   "play quibsong from 30000 notify [notify]"}),
              take_log());
    EXPECT_EQ(3, entries());
    EXPECT_EQ("$true", eval("$insong"));
    // A second wave replaces the first on its device.
    EXPECT_EQ(1, run("/splay b"));
    Log l = take_log();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ("close quibwave", l[0]);
    EXPECT_EQ("open \"" + waves + "b.wav\" type waveaudio alias quibwave", l[1]);
    // Still three, as b.wav takes the place of a.wav and does not add to the list.
    EXPECT_EQ(3, entries());
}

TEST_F(Sound, SongDeviceTypesAreTriedInTurn)
{
    // The first text matches only the open without a type, where the alias follows the closing
    // quote directly. The second does not match "type mpegvideo2 alias", so the third attempt goes
    // through.
    rec.refuse = {"\" alias quibsong", "type mpegvideo alias"};
    EXPECT_EQ(1, run("/splay song.mp3"));
    const std::string song = short_form(mp3s + "song.mp3");
    EXPECT_EQ((Log{"open \"" + song + "\" alias quibsong", "open \"" + song + "\" type mpegvideo alias quibsong",
                   "open \"" + song + "\" type mpegvideo2 alias quibsong", "set quibsong time format milliseconds",
                   "play quibsong notify [notify]"}),
              take_log());
}

TEST_F(Sound, FailedOpensLeaveNoEntry)
{
    rec.refuse = {"type waveaudio"};
    EXPECT_EQ(1, run("/splay a.wav"));
    // The alias is closed even though its open was refused, and then the wave goes to the simple
    // player, whose success makes /splay return 1.
    EXPECT_EQ((Log{"open \"" + waves + "a.wav\" type waveaudio alias quibwave", "close quibwave",
                   "sndPlaySound " + waves + "a.wav 0"}),
              take_log());
    EXPECT_EQ(0, entries());
    // Without a description the wave is not handed on, and /splay reports it.
    rec.described = 0;
    EXPECT_EQ(0, run("/splay a.wav"));
    for (const std::string &l : take_log())
        EXPECT_EQ(std::string::npos, l.find("sndPlaySound")) << l;
    rec.refuse = {"type sequencer"};
    EXPECT_EQ(0, run("/splay x.mid"));
    EXPECT_EQ(0, entries());
    // A play that fails closes the device it opened.
    rec.refuse = {"play quibsong"};
    EXPECT_EQ(0, run("/splay song.mp3"));
    Log l = take_log();
    EXPECT_EQ("close quibsong", l.back());
    EXPECT_EQ(0, entries());
}

// A seek during a pause sends the seek alone, and playing goes on only at the resume. A seek while
// playing is followed by a new play command.
TEST_F(Sound, PauseResumeAndSeekActOnThePlayingSong)
{
    ASSERT_EQ(1, run("/splay song.mp3"));
    take_log();
    EXPECT_EQ(1, run("/splay pause"));
    EXPECT_EQ("$true", eval("$insong.pause"));
    EXPECT_EQ(1, run("/splay seek 5000"));
    EXPECT_EQ(1, run("/splay resume"));
    EXPECT_EQ("$false", eval("$insong.pause"));
    EXPECT_EQ(1, run("/splay seek 7000"));
    EXPECT_EQ((Log{"pause quibsong", "seek quibsong to 5000", "play quibsong notify [notify]",
                   "seek quibsong to 7000", "play quibsong notify [notify]"}),
              take_log());
}

TEST_F(Sound, QueuedFilesStartWhenTheDeviceEnds)
{
    // Tracing is what lets end_events see the events fired.
    event_trace_set(1);
    trace_notes_clear();
    EXPECT_EQ(1, run("/splay -q a.wav"));
    EXPECT_EQ(1, run("/splay -q b.wav"));
    Log l = take_log();
    // The open, set and play of a.wav; the queued b.wav sends nothing yet.
    ASSERT_EQ(3u, l.size());
    EXPECT_EQ(2, entries());
    // Superseded and aborted ends are not ends.
    sound_on_notify(2, rec_device_id("quibwave"));
    sound_on_notify(4, rec_device_id("quibwave"));
    EXPECT_TRUE(take_log().empty());
    sound_on_notify(1, rec_device_id("quibwave"));
    l = take_log();
    // The close of a.wav followed by the open, set and play of b.wav.
    ASSERT_EQ(4u, l.size());
    EXPECT_EQ("close quibwave", l[0]);
    EXPECT_EQ("open \"" + waves + "b.wav\" type waveaudio alias quibwave", l[1]);
    // The id is asked for again because the second open gave a new one: a.wav had 10 and b.wav has
    // 11.
    sound_on_notify(1, rec_device_id("quibwave"));
    EXPECT_EQ((Log{"WAVEEND\t" + waves + "a.wav", "WAVEEND\t" + waves + "b.wav"}), end_events());
    EXPECT_EQ(0, entries());
    // A MIDI file queued behind a song waits for the song's end.
    EXPECT_EQ(1, run("/splay song.mp3"));
    EXPECT_EQ(1, run("/splay -q x.mid"));
    take_log();
    // The MIDI device is free, yet the file stays unopened while the song plays.
    EXPECT_EQ(0u, rec.open.count("quibmidi"));
    sound_on_notify(1, rec_device_id("quibsong"));
    EXPECT_EQ(1u, rec.open.count("quibmidi"));
    // The end of an mp3 fires two events, the general one for songs first.
    EXPECT_EQ((Log{"SONGEND\t" + mp3s + "song.mp3", "MP3END\t" + mp3s + "song.mp3"}), end_events());
    // An unknown device id does nothing.
    take_log();
    sound_on_notify(1, 9999);
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(end_events().empty());
    event_trace_set(0);
}

TEST_F(Sound, ClearingAndStopping)
{
    // Clearing an empty queue succeeds and sends nothing.
    EXPECT_EQ(1, run("/splay -c"));
    EXPECT_TRUE(take_log().empty());
    ASSERT_EQ(1, run("/splay song.mp3"));
    ASSERT_EQ(1, run("/splay -q a.wav"));
    ASSERT_EQ(1, run("/splay -q x.mid"));
    EXPECT_EQ(3, entries());
    // Drops the queued wave and keeps the queued MIDI file, so three entries become two with the
    // MIDI file next after the song.
    EXPECT_EQ(1, run("/splay -cw"));
    EXPECT_EQ(2, entries());
    EXPECT_EQ(SOUND_QUEUED_MIDI, (int)sound_list->next->tag);
    take_log();
    // Stopping songs starts the queued MIDI file.
    EXPECT_EQ(1, run("/splay -p stop"));
    Log l = take_log();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ("close quibsong", l[0]);
    EXPECT_EQ(1u, rec.open.count("quibmidi"));
    EXPECT_EQ(1, run("/splay stop"));
    EXPECT_EQ(0, entries());
    EXPECT_TRUE(rec.open.empty());
}

// With the switch off, mode 1 reports success without playing, while mode -1 plays all the same.
TEST_F(Sound, EventSoundsFollowTheSwitch)
{
    g_options[OPT_BEEP_ON.vector][OPT_BEEP_ON.position] = 0;
    const std::string a = waves + "a.wav";
    EXPECT_EQ(1, sound_play(a.c_str(), 1, &conn));
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(1, sound_play(a.c_str(), -1, &conn));
    EXPECT_EQ(3u, take_log().size());
    // Mode 1 leaves a device that is busy alone.
    g_options[OPT_BEEP_ON.vector][OPT_BEEP_ON.position] = 1;
    // a.wav from the call above is still open on the wave device, so b.wav is dropped without a
    // command and still returns 1.
    EXPECT_EQ(1, sound_play((waves + "b.wav").c_str(), 1, &conn));
    EXPECT_TRUE(take_log().empty());
    // Mode 0 fails for an empty name and for an extension that is not a sound.
    EXPECT_EQ(0, sound_play("", 0, &conn));
    EXPECT_EQ(0, sound_play((waves + "a.txt").c_str(), 0, &conn));
}

TEST_F(Sound, SplayErrors)
{
    EXPECT_EQ(0, run("/splay"));
    EXPECT_EQ(0, run("/splay x*.wav"));
    EXPECT_EQ(0, run("/splay nosuch.wav"));
    // All three fail before anything reaches the device.
    EXPECT_TRUE(take_log().empty());
}

// The cases pair a name with a lookup mode. Mode 1 takes a full path as it stands, so one that
// does not exist fails. Mode 2 drops the folders and searches for the bare name, so
// "..\\..\\x.wav" ends at x.wav in the wave folder. Wildcards and the reserved device names con
// and nul are refused.
TEST_F(Sound, FindingSoundFiles)
{
    const std::string settings = temp.folder;
    struct {
        std::string name;
        int mode;
        std::string want;
    } cases[] = {
        {"a", 1, waves + "a.wav"},
        {"A.WAV", 0, waves + "A.WAV"},
        {"deep", 1, waves + "deep\\deep.wav"},
        {"s.wav", 1, settings + "s.wav"},
        {"C:\\x\\a.wav", 1, ""},
        {"C:\\x\\a.wav", 2, waves + "a.wav"},
        {"..\\..\\x.wav", 2, waves + "x.wav"},
        {"c:\\w\\x.wav", 2, waves + "x.wav"},
        {waves + "b.wav", 1, waves + "b.wav"},
        {"con.wav", 2, ""},
        {"nul", 1, ""},
        {"a*.wav", 1, ""},
        {"a?.wav", 2, ""},
        {"a.txt", 1, ""},
        {"", 1, ""},
        {"..", 2, ""},
        {"x.mid", 2, midis + "sub\\x.mid"},
        {"song.mp3", 2, mp3s + "song.mp3"},
    };
    for (const auto &c : cases) {
        // Filled beforehand to show that a failed search empties the path and does not leave old
        // text in it.
        char path[BUF_PATH] = "junk", name[BUF_PATH], ext[BUF_PATH];
        int found = sound_find_file(c.name.c_str(), path, c.mode, name, ext, &conn);
        EXPECT_EQ(c.want.empty() ? 0 : 1, found) << c.name << " " << c.mode;
        if (!c.want.empty()) {
            // The file system decides the case of the folders; the name is compared as given.
            EXPECT_EQ(0, strcasecmp(c.want.c_str(), path)) << c.name << " " << path;
        } else {
            EXPECT_STREQ("", path) << c.name;
        }
    }
    char path[BUF_PATH], name[BUF_PATH], ext[BUF_PATH];
    // The name and the extension come back separately, with the extension supplied by the search
    // as the request had none.
    ASSERT_EQ(1, sound_find_file("sub\\beep", path, 2, name, ext, &conn));
    EXPECT_STREQ("beep", name);
    EXPECT_STREQ(".wav", ext);
}

// The nick is compared without regard to case, exactly one blank must follow it, and a name must
// come after that. A 1 means the request was meant for this user, not that a file was found: the
// request for quib.ini also gives 1. Without a connection the answer is 0.
TEST_F(Sound, RequestsNameTheOwnNick)
{
    struct {
        const char *text;
        int mine;
    } cases[] = {
        {"!quibber beep.wav", 1}, {"!QUIBBER beep", 1}, {"!quibber \"beep.wav\"", 1},
        {"!quibber  beep.wav", 0}, {"!carol beep.wav", 0}, {"quibber beep.wav", 0},
        {"!quibber", 0},          {"! beep.wav", 0},      {"!quibber ..\\..\\quib.ini", 1},
        {"!quibber con", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.mine, sound_serve_request(channel->hwnd, "bob", c.text, &conn)) << c.text;
    EXPECT_EQ(0, sound_serve_request(channel->hwnd, "bob", "!quibber beep.wav", nullptr));
}

// Reads the [waves] section, changes some entries and checks what is written back. Only a query
// sound is given, yet the chat key is written with the same file, so chat takes over the query
// sound when it has none.
TEST_F(Sound, EventSoundsOfTheSettingsFile)
{
    temp.write("quib.ini", "[waves]\nquery=q.wav\nnotice=/elsewhere/n.wav\njoin=j.wav\n");
    sound_read_settings();
    EXPECT_EQ(temp.folder + "q.wav", sound_get_event_file(0, nullptr));
    EXPECT_EQ(temp.folder + "q.wav", sound_get_event_file(8, nullptr));
    char out[BUF_PATH] = "junk";
    // An event without a sound gives an empty string and also empties the caller's buffer.
    EXPECT_STREQ("", sound_get_event_file(2, out));
    EXPECT_STREQ("", out);
    sound_set_event_file(9, "first.wav");
    // The second call replaces the first for the same event. This full path lies in the settings
    // folder, so it is written below as the bare "second.wav".
    sound_set_event_file(9, (temp.folder + "second.wav").c_str());
    EXPECT_EQ(temp.folder + "second.wav", sound_get_event_file(9, nullptr));
    sound_set_event_file(1, "");
    sound_write_settings();
    ini_flush_all();
    char value[BUF_PATH];
    ini_read("waves", "chat", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("q.wav", value);
    ini_read("waves", "join", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("second.wav", value);
    ini_read("waves", "notice", "none", value, sizeof value, settings_main_file);
    // Getting the default back shows that the notice key holds no value after the write.
    EXPECT_STREQ("none", value);
    // A file outside the settings folder stays absolute.
    sound_set_event_file(3, "\\other\\d.wav");
    sound_write_settings();
    ini_read("waves", "disconnect", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("\\other\\d.wav", value);
}

}  // namespace
}  // namespace events_test
