// Speech text preparation and the speech settings; see speechtext.h.
#include "media/speechtext.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"

// Prepares text for speech and keeps the speech settings. agent_settings_read sets defaults before
// it reads the file, and agent_settings_write stores the same keys. speech_clean_text is the path
// for a sentence: it removes speech tags, blanks some symbols, strips codes, applies the lexicon
// and lowers the case last. The text functions edit the caller's buffer in place, and those that
// can lengthen it need a buffer of BUF_LINE size. Character tests go through SpeechCharClass, so a
// platform's rules can replace the C library's.
AgentSettings agent_settings;

namespace {

int speechtext_isalpha(int c) { return std::isalpha(c); }
int speechtext_isalnum(int c) { return std::isalnum(c); }
int speechtext_tolower(int c) { return std::tolower(c); }
const SpeechCharClass speechtext_plain = {speechtext_isalpha, speechtext_isalnum, speechtext_tolower};

const int speechtext_speech_defaults[SPEECH_COUNT] = {150, 60, 100, 1, 180, 10, 50, 1, 1, 1, 0, 50, 1};
const int speechtext_options_defaults[AGENT_OPT_COUNT] = {1, 1, 1, 100, 0};
const int speechtext_other_defaults[AGENT_OTHER_COUNT] = {1, 1, 1, 1, 1, 1, 1, 0};

// Removes n characters at p (n at most what is left).
void speechtext_cut(char *p, size_t n)
{
    size_t len = std::strlen(p);
    if (n > len)
        n = len;
    std::memmove(p, p + n, len - n + 1);
}

// Position of word in text at or after from, case-insensitively, or -1. The first letter is
// tried before the whole word: a lexicon of hundreds of entries scans every line once each.
long speechtext_find(const char *text, long from, const char *word, size_t wlen)
{
    int lo = std::tolower((unsigned char)word[0]), up = std::toupper((unsigned char)word[0]);
    for (const char *p = text + from; *p; p++)
        if (((unsigned char)*p == lo || (unsigned char)*p == up) && strncasecmp(p, word, wlen) == 0)
            return p - text;
    return -1;
}

void speechtext_read_vector(const char *section, const char *key, int *values, const int *defaults, int count,
                            const char *file)
{
    char text[BUF_LINE];
    ini_read(section, key, "", text, sizeof text, file);
    // The parser keeps its place between calls, so the values have to be taken in order, each with
    // the default of its own position.
    options_parse_begin(text);
    for (int i = 0; i < count; i++)
        values[i] = options_next_int(defaults[i]);
    options_parse_begin(nullptr);
}

void speechtext_write_vector(const char *key, const int *values, int count, const char *file)
{
    char text[BUF_LINE] = "";
    char num[16];
    for (int i = 0; i < count; i++) {
        // Only values after the first get a comma in front: 1, 1, 1, 100, 0 is stored as
        // "1,1,1,100,0".
        std::snprintf(num, sizeof num, i ? ",%d" : "%d", values[i]);
        buf_append(text, num);
    }
    ini_write("agent", key, text, file);
}

}  // namespace

const SpeechCharClass *speech_plain_classes() { return &speechtext_plain; }

void agent_settings_defaults(AgentSettings *s, int system_lang)
{
    std::memset(s, 0, sizeof *s);
    buf_copy(s->character, "default");
    s->lang = system_lang;
    std::memcpy(s->options, speechtext_options_defaults, sizeof s->options);
    std::memcpy(s->speech, speechtext_speech_defaults, sizeof s->speech);
    for (int &v : s->channel)
        v = 1;
    for (int &v : s->priv)
        v = 1;
    std::memcpy(s->other, speechtext_other_defaults, sizeof s->other);
    s->pos[0] = s->pos[1] = 20;
}

// Reads the text as hexadecimal with or without 0x: "0x0409" gives 1033, but "1033" gives 4147.
// Blanks around the number are allowed; empty text, a bare "0x", any other character or a value
// above 0xffff gives the fallback.
int agent_parse_lang(const char *text, int fallback)
{
    if (!text)
        return fallback;
    while (*text == ' ')
        text++;
    if (text[0] == '0' && (text[1] | 0x20) == 'x')
        text += 2;
    if (!*text)
        return fallback;
    long v = 0;
    for (const char *p = text; *p; p++) {
        int d = *p >= '0' && *p <= '9' ? *p - '0' : (*p | 0x20) >= 'a' && (*p | 0x20) <= 'f' ? (*p | 0x20) - 'a' + 10 : -1;
        if (d < 0) {
            while (*p == ' ')
                p++;
            if (*p)
                return fallback;
            break;
        }
        v = v * 16 + d;
        if (v > 0xffff)  // a language id is 16 bits
            return fallback;
    }
    return (int)v;
}

void agent_settings_read(AgentSettings *s, TextLine **lexicon, const char *file, int system_lang)
{
    agent_settings_defaults(s, system_lang);
    char text[BUF_LINE];
    ini_read("agent", "enable", "0", text, sizeof text, file);
    s->enable = std::atoi(text);
    ini_read("agent", "char", "", text, sizeof text, file);
    buf_copy(s->character, text[0] ? text : "default");
    ini_read("agent", "lang", "", text, sizeof text, file);
    s->lang = agent_parse_lang(text, system_lang);
    speechtext_read_vector("agent", "options", s->options, speechtext_options_defaults, AGENT_OPT_COUNT, file);
    speechtext_read_vector("agent", "speech", s->speech, speechtext_speech_defaults, SPEECH_COUNT, file);
    // This also serves the private vector, so AGENT_PRIVATE_COUNT must not exceed
    // AGENT_CHANNEL_COUNT; a further channel switch needs a further 1 here.
    static const int ones[AGENT_CHANNEL_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    speechtext_read_vector("agent", "channel", s->channel, ones, AGENT_CHANNEL_COUNT, file);
    speechtext_read_vector("agent", "private", s->priv, ones, AGENT_PRIVATE_COUNT, file);
    speechtext_read_vector("agent", "other", s->other, speechtext_other_defaults, AGENT_OTHER_COUNT, file);
    int pos[2];
    static const int pos_defaults[2] = {20, 20};
    speechtext_read_vector("agent", "pos", pos, pos_defaults, 2, file);
    s->pos[0] = pos[0];
    s->pos[1] = pos[1];

    // The old list is freed first, so that a second read replaces the entries instead of adding to
    // them.
    list_free(lexicon);
    char key[16];
    for (int i = 0;; i++) {
        std::snprintf(key, sizeof key, "n%d", i);
        // Entries must be numbered n0, n1, n2 without a gap, as the first missing or empty one
        // ends the list. An entry without a comma is skipped and the count goes on.
        if (ini_read("lexicon", key, "", text, sizeof text, file) <= 0 || !text[0])
            break;
        if (!std::strchr(text, ','))
            continue;
        TextLine *head = list_append(*lexicon, text, 0);
        if (!head)
            break;
        *lexicon = head;
    }
}

void agent_settings_write(const AgentSettings *s, const TextLine *lexicon, const char *file)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d", s->enable);
    ini_write("agent", "enable", text, file);
    ini_write("agent", "char", s->character, file);
    // Written in hexadecimal because agent_parse_lang reads it that way: 1033 becomes "0x0409".
    // The mask keeps the value within the 16 bits it accepts.
    std::snprintf(text, sizeof text, "0x%04x", (unsigned)s->lang & 0xffff);
    ini_write("agent", "lang", text, file);
    speechtext_write_vector("options", s->options, AGENT_OPT_COUNT, file);
    speechtext_write_vector("speech", s->speech, SPEECH_COUNT, file);
    speechtext_write_vector("channel", s->channel, AGENT_CHANNEL_COUNT, file);
    speechtext_write_vector("private", s->priv, AGENT_PRIVATE_COUNT, file);
    speechtext_write_vector("other", s->other, AGENT_OTHER_COUNT, file);
    std::snprintf(text, sizeof text, "%ld,%ld", s->pos[0], s->pos[1]);
    ini_write("agent", "pos", text, file);
    ini_write_numbered_list(const_cast<TextLine *>(lexicon), "lexicon", "n", 0, file);
}

void speech_strip_tags(char *text)
{
    if (!text)
        return;
    static const char *const quoted[] = {"\"normal\"\\", "\"monotone\"\\", "\"whisper\"\\",
                                         "\"address\"\\", "\"email\"\\", "\"unknown\"\\"};
    char *p = text;
    while (*p) {
        if (*p != '\\') {
            p++;
            continue;
        }
        size_t removed = 0;
        // The fifth character (the equals sign or a backslash) is not looked at, only
        // that it is there.
        int has_fifth = p[1] && p[2] && p[3] && p[4];
        if (!strncasecmp(p, "\\spd", 4) || !strncasecmp(p, "\\pit", 4) || !strncasecmp(p, "\\vol", 4) ||
            !strncasecmp(p, "\\pau", 4)) {
            // These tags need digits and a character after them: "\spd=150\hi" loses nine
            // characters and leaves "hi". A character other than a backslash after the digits
            // stays in the text, and a tag whose digits end the text is left alone.
            if (has_fifth) {
                char *q = p + 5;
                while (*q >= '0' && *q <= '9')
                    q++;
                size_t digits = q - (p + 5);
                if (*q && digits)
                    removed = (q - p) + (*q == '\\');
            }
        } else if (!strncasecmp(p, "\\chr", 4) || !strncasecmp(p, "\\ctx", 4)) {
            // The value must be one of the listed words with its quotes and closing backslash;
            // "\chr="normal"\" is 5 + 9 = 14 characters.
            if (has_fifth)
                for (const char *w : quoted)
                    if (!strncasecmp(p + 5, w, std::strlen(w))) {
                        removed = 5 + std::strlen(w);
                        break;
                    }
        } else if (!strncasecmp(p, "\\emp", 4) || !strncasecmp(p, "\\rst", 4)) {
            removed = 5;
        }
        if (removed)
            speechtext_cut(p, removed);  // a following tag is seen at once
        else
            p++;
    }
}

void speech_blank_symbols(char *text)
{
    for (char *p = text; p && *p; p++)
        if (*p == '^' || *p == '_' || *p == '`' || *p == '|')
            *p = ' ';
}

// Entries read "word,replacement", split at the first comma, and run in list order, so a later
// entry can match what an earlier one inserted. Within one entry the search goes on behind the
// replacement, so "a,aa" cannot loop. With whole_words, "lol,laughing" turns "lol lollipop" into
// "laughing lollipop".
void speech_apply_lexicon(char *text, const TextLine *lexicon, int whole_words, const SpeechCharClass *cc)
{
    if (!text)
        return;
    char rest[BUF_LINE];
    for (const TextLine *e = lexicon; e; e = e->next) {
        const char *comma = e->text ? std::strchr(e->text, ',') : nullptr;
        if (!comma || comma == e->text)  // an empty word would match everywhere
            continue;
        size_t wlen = comma - e->text;
        const char *rep = comma + 1;
        size_t rlen = std::strlen(rep);
        long from = 0;
        // Whether the search position is a word boundary of its own: the text's start or the
        // end of an inserted replacement, not a letter after a skipped occurrence.
        int from_is_boundary = 1;
        while (text[from]) {
            long at = speechtext_find(text, from, e->text, wlen);
            if (at < 0)
                break;
            if (whole_words) {
                // Only letters next to the word block a match: with "u,you", "u2" becomes "you2"
                // but "us" stays.
                int before_ok = (at == from && from_is_boundary) ||
                                (at > 0 && !cc->is_alpha((unsigned char)text[at - 1]));
                unsigned char after = (unsigned char)text[at + wlen];
                int after_ok = !after || !cc->is_alpha(after);
                if (!before_ok || !after_ok) {
                    from = at + 1;
                    from_is_boundary = 0;
                    continue;
                }
            }
            size_t tail = std::strlen(text + at + wlen);
            // Keeps the result within BUF_LINE_CAP. If the replacement does not fit, the text ends
            // before the word; if only the rest does not fit, it ends right after the replacement.
            if ((size_t)at + rlen > (size_t)BUF_LINE_CAP) {
                text[at] = 0;
                break;
            }
            if ((size_t)at + rlen + tail > (size_t)BUF_LINE_CAP) {
                std::memcpy(text + at, rep, rlen);
                text[at + rlen] = 0;
                break;
            }
            // The rest is set aside first, because a longer replacement would overwrite its
            // beginning.
            std::memcpy(rest, text + at + wlen, tail + 1);
            std::memcpy(text + at, rep, rlen);
            std::memcpy(text + at + rlen, rest, tail + 1);
            from = at + (long)rlen;
            from_is_boundary = 1;
        }
    }
}

void speech_clean_text(char *text, const TextLine *lexicon, int whole_words, int lower, const SpeechCharClass *cc)
{
    if (!text)
        return;
    speech_strip_tags(text);
    speech_blank_symbols(text);
    text_strip_codes(text, 15);
    speech_apply_lexicon(text, lexicon, whole_words, cc);
    // Comes after the lexicon so that inserted replacements are lowered too.
    if (lower)
        speech_lower_text(text, BUF_LINE, cc);
}

// Stops at count or at the terminator, whichever comes first, so a caller can lower just the first
// word.
void speech_lower_text(char *text, size_t count, const SpeechCharClass *cc)
{
    for (size_t i = 0; i < count && text[i]; i++)
        text[i] = (char)cc->to_lower((unsigned char)text[i]);
}

// Answers 1 as soon as the characters that are neither blank nor alphanumeric reach percent of the
// whole length: ten characters at 50 percent need five. Text without such characters gives 0 even
// at 0 percent.
int speech_too_many_symbols(const char *text, int percent, const SpeechCharClass *cc)
{
    if (!text || !*text)
        return 0;
    double limit = (double)std::strlen(text) * percent / 100.0;
    int count = 0;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == ' ' || cc->is_alnum(c))
            continue;
        if (++count >= limit)
            return 1;
    }
    return 0;
}

void speech_normalise_text(char *text, const SpeechCharClass *cc)
{
    if (!text)
        return;
    char *s = text;
    while (*s == ' ')
        s++;
    char *out = text;
    while (*s) {
        unsigned char c = (unsigned char)*s;
        if (c == ' ' || cc->is_alnum(c)) {
            *out++ = *s++;
        } else if (c == '.') {
            // A run of dots keeps at most three: "so....." becomes "so...".
            int n = 0;
            while (*s == '.') {
                if (n++ < 3)
                    *out++ = '.';
                s++;
            }
        } else {
            *out++ = *s++;
            // Punctuation right behind another symbol is dropped, so "what?!?!" becomes "what?".
            while (*s && std::strchr("!?.,", *s))
                s++;
        }
    }
    *out = 0;
    while (out > text && out[-1] == ' ')
        *--out = 0;
    // Three backslashes in a row would read as an escaped tag.
    for (char *r; (r = std::strstr(text, "\\\\\\"));)
        *r = ' ';
    size_t len = std::strlen(text);
    for (char *p = text; *p; p++) {
        if (p[0] != '\\' || p[1] != ' ' || (p > text && p[-1] != ' '))
            continue;
        if (len >= (size_t)BUF_LINE_CAP) {
            *p = ' ';
            continue;
        }
        std::memmove(p + 1, p, std::strlen(p) + 1);
        len++;
        p++;  // past the inserted backslash
    }
}

void speech_format_prefix(char *out, int size, int speed, int pitch, int volume_percent)
{
    if (!out || size <= 0)
        return;
    // Scales percent to 0 to 65535 and drops the fraction: speed 150, pitch 100 and 50 percent
    // give "\spd=150\pit=100\vol=32767\".
    int volume = (int)(volume_percent / 100.0 * 65535.0);
    std::snprintf(out, size, "\\spd=%03d\\pit=%d\\vol=%d\\", speed, pitch, volume);
}

int speech_queue_speed(int waiting, const int speech[SPEECH_COUNT])
{
    // The limit is tested before the speed-up, so it holds even when the threshold is set higher.
    // -1 tells the caller to drop the text.
    if (waiting >= speech[SPEECH_MAX_QUEUED])
        return -1;
    if (speech[SPEECH_SPEEDUP] && waiting >= speech[SPEECH_THRESHOLD])
        return speech[SPEECH_FAST_SPEED];
    return speech[SPEECH_SPEED];
}
