// The text that reaches the speech engine and the settings that shape it: engine tags that
// arrive inside IRC text are removed, symbols blanked, the user's lexicon applied and
// punctuation runs calmed; the speed, pitch and volume prefix; the queue rule; and the
// [agent] and [lexicon] settings. Every text function works in place on a line buffer
// (4200 bytes) and never grows a text past 4150 characters. The character classes are a
// parameter so the system's own can be given where the program runs.
#pragma once

#include <cstddef>

struct TextLine;
struct Window;

struct SpeechCharClass {
    int (*is_alpha)(int c);  // c is an unsigned char value
    int (*is_alnum)(int c);
    int (*to_lower)(int c);
};
// The C library's classes; the program passes the system's.
const SpeechCharClass *speech_plain_classes();

// Values of the `speech` vector, in stored order.
enum {
    SPEECH_SPEED,
    SPEECH_PITCH,
    SPEECH_VOLUME,
    SPEECH_SPEEDUP,
    SPEECH_FAST_SPEED,
    SPEECH_THRESHOLD,
    SPEECH_MAX_QUEUED,
    SPEECH_LOWER_NICKS,
    SPEECH_LOWER_CHANNELS,
    SPEECH_LOWER_MESSAGES,
    SPEECH_SKIP_SYMBOLS,
    SPEECH_SYMBOL_PERCENT,
    SPEECH_CHANNEL_ONCE,
    SPEECH_COUNT
};
// Values of the `options` vector.
enum { AGENT_OPT_BALLOON, AGENT_OPT_IDLE, AGENT_OPT_SOUND, AGENT_OPT_SIZE, AGENT_OPT_AUTOHIDE, AGENT_OPT_COUNT };
enum { AGENT_CHANNEL_COUNT = 9, AGENT_PRIVATE_COUNT = 4, AGENT_OTHER_COUNT = 8 };
// The last `other` value: lexicon words match whole words only.
enum { AGENT_OTHER_WHOLE_WORDS = 7 };

struct AgentSettings {
    int enable;
    char character[260];  // 256 usable
    int lang;
    int options[AGENT_OPT_COUNT];
    int speech[SPEECH_COUNT];
    int channel[AGENT_CHANNEL_COUNT];
    int priv[AGENT_PRIVATE_COUNT];
    int other[AGENT_OTHER_COUNT];
    long pos[2];
};
extern AgentSettings agent_settings;

void agent_settings_defaults(AgentSettings *s, int system_lang);
// A language id written as hexadecimal ("0x0407" or "407"); anything else gives fallback.
int agent_parse_lang(const char *text, int fallback);
// Reads [agent] and [lexicon] of file into s and *lexicon (freed first). Bad fields fall
// back to their defaults; the lexicon stops at the first missing or empty key and skips
// lines without a comma.
void agent_settings_read(AgentSettings *s, TextLine **lexicon, const char *file, int system_lang);
// Writes every [agent] key, the lexicon as n0 upward and deletes the numbered keys after it.
void agent_settings_write(const AgentSettings *s, const TextLine *lexicon, const char *file);

// Removes the engine's control tags (\spd=150\, \chr="whisper"\, \emp\ ...).
void speech_strip_tags(char *text);
// Every ^ _ ` and | becomes a blank.
void speech_blank_symbols(char *text);
// Replaces each lexicon word ("word,replacement" lines, in order) case-insensitively;
// with whole_words only where neither neighbour is a letter.
void speech_apply_lexicon(char *text, const TextLine *lexicon, int whole_words, const SpeechCharClass *cc);
// Tags stripped, symbols blanked, control codes removed, the lexicon applied, then lower
// case when lower is set: IRC text made ready to be spoken.
void speech_clean_text(char *text, const TextLine *lexicon, int whole_words, int lower, const SpeechCharClass *cc);
// Lower-cases the first count characters of text (fewer when it ends first).
void speech_lower_text(char *text, size_t count, const SpeechCharClass *cc);
// 1 when the characters that are neither blank nor alphanumeric reach percent % of the text.
int speech_too_many_symbols(const char *text, int percent, const SpeechCharClass *cc);
// The last step before the engine: blanks trimmed, punctuation runs cut, backslash runs
// kept from reading as tags.
void speech_normalise_text(char *text, const SpeechCharClass *cc);
// The tag prefix "\spd=150\pit=60\vol=65535\" into out.
void speech_format_prefix(char *out, int size, int speed, int pitch, int volume_percent);
// The speed for a new text when `waiting` texts wait on the character, or -1 when the text
// is dropped. The fast speed is used only with the speed-up switch on.
int speech_queue_speed(int waiting, const int speech[SPEECH_COUNT]);

// The [speak] key of a window: its name for a channel or query, "omessage" for the message
// window, the nick after the first blank for a DCC chat or file server; 0 (empty) for
// windows that keep no state.
int agent_speak_key(const Window *window, char *out, int size);
// The system's default language id (1033 where there is no system to ask).
int agent_system_lang();

// Stores the state (anything but 0 or 1 is 2) in the window and its [speak] key: "off",
// "on", or the key deleted for 2. Returns the state stored.
int agent_store_window_speak(Window *window, int state);
