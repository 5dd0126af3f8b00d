// Speech text preparation and the speech settings: engine tags in IRC text, lexicon
// replacement at word boundaries and at the line limit, punctuation, the tag prefix, the
// queue rule, and [agent] / [lexicon] read with bad fields and written back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/ini_temp.h"
#include "core/ini.h"
#include "core/text.h"
#include "core/textline.h"
#include "media/speechtext.h"

namespace {

const SpeechCharClass *cc() { return speech_plain_classes(); }

// Runs fn on a copy of in inside a line buffer.
template <typename Fn> std::string on_line(const std::string &in, Fn fn)
{
    static char buf[BUF_LINE];
    buf_copy(buf, in.c_str());
    fn(buf);
    return buf;
}

TextLine *lexicon_of(const std::vector<const char *> &lines)
{
    TextLine *head = nullptr;
    for (const char *l : lines)
        head = list_append(head, l, 0);
    return head;
}

struct LexiconHolder {
    TextLine *list;
    explicit LexiconHolder(const std::vector<const char *> &lines) : list(lexicon_of(lines)) {}
    ~LexiconHolder() { list_free(&list); }
};

std::string read_key(const std::string &file, const char *section, const char *key)
{
    char out[BUF_LINE];
    ini_read(section, key, "<none>", out, sizeof out, file.c_str());
    return out;
}

std::vector<std::string> texts(const TextLine *l)
{
    std::vector<std::string> v;
    for (; l; l = l->next)
        v.push_back(l->text);
    return v;
}

// Every field, so a value read into the wrong place shows by name.
void expect_same(const AgentSettings &a, const AgentSettings &b)
{
    EXPECT_EQ(a.enable, b.enable);
    EXPECT_STREQ(a.character, b.character);
    EXPECT_EQ(a.lang, b.lang);
    EXPECT_EQ(std::vector<int>(a.options, a.options + AGENT_OPT_COUNT), std::vector<int>(b.options, b.options + AGENT_OPT_COUNT));
    EXPECT_EQ(std::vector<int>(a.speech, a.speech + SPEECH_COUNT), std::vector<int>(b.speech, b.speech + SPEECH_COUNT));
    EXPECT_EQ(std::vector<int>(a.channel, a.channel + AGENT_CHANNEL_COUNT), std::vector<int>(b.channel, b.channel + AGENT_CHANNEL_COUNT));
    EXPECT_EQ(std::vector<int>(a.priv, a.priv + AGENT_PRIVATE_COUNT), std::vector<int>(b.priv, b.priv + AGENT_PRIVATE_COUNT));
    EXPECT_EQ(std::vector<int>(a.other, a.other + AGENT_OTHER_COUNT), std::vector<int>(b.other, b.other + AGENT_OTHER_COUNT));
    EXPECT_EQ(a.pos[0], b.pos[0]);
    EXPECT_EQ(a.pos[1], b.pos[1]);
}

}  // namespace

TEST(SpeechStripTags, RemovesOnlyWellFormedEngineTags)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\\spd=150\\b", "ab"},
        {"x\\spd=\\y", "x\\spd=\\y"},  // no digits: kept
        {"\\vol=50x", "x"},            // digits then another character: the character stays
        {"\\pit=12", "\\pit=12"},      // the text ends while counting
        {"\\PAU=3\\ok", "ok"},
        {"\\chr=\"whisper\"\\hi", "hi"},
        {"\\ctx=\"EMAIL\"\\hi", "hi"},
        {"\\chr=\"loud\"\\hi", "\\chr=\"loud\"\\hi"},
        {"\\chr=\"whisper\"", "\\chr=\"whisper\""},  // never closed
        {"\\empty", "y"},
        {"\\rst\\\\emp\\x", "x"},  // a tag right after a removed one goes too
        {"\\spd=1\\\\vol=2\\z", "z"},
        {"\\spd", "\\spd"},  // tag words at the very end
        {"\\chr", "\\chr"},
        {"\\emp", ""},
        {"a\\\\b\\", "a\\\\b\\"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(on_line(c.in, speech_strip_tags), c.out) << c.in;
}

TEST(SpeechStripTags, ALineOfTagsAtTheLimitEndsEmpty)
{
    std::string in;
    while (in.size() + 10 + 5 <= BUF_LINE_CAP)
        in += "\\spd=1234\\";
    in += "\\pau=";
    EXPECT_EQ(on_line(in, speech_strip_tags), "\\pau=");
}

TEST(SpeechBlankSymbols, ReplacesTheFourSymbols)
{
    EXPECT_EQ(on_line("a^b_c`d|e", speech_blank_symbols), "a b c d e");
}

TEST(SpeechNormalise, PunctuationRunsBlanksAndBackslashes)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"wow!!!??", "wow!"},
        {"so......", "so..."},
        {"  a  ", "a"},
        {"\\ x", "\\\\ x"},
        {"a \\ b", "a \\\\ b"},
        {"a\\ b", "a\\ b"},  // after a letter: left alone
        {"x\\\\\\y", "x \\\\y"},
        {"x\\\\\\\\y", "x  \\\\y"},
        {"hi?!.,", "hi?"},
        {"a.!b", "a.!b"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(on_line(c.in, [](char *t) { speech_normalise_text(t, cc()); }), c.out) << c.in;
}

TEST(SpeechNormalise, BackslashAtTheLimitBecomesABlank)
{
    std::string in = "\\ " + std::string(BUF_LINE_CAP - 2, 'a');
    std::string out = on_line(in, [](char *t) { speech_normalise_text(t, cc()); });
    EXPECT_EQ(out.size(), (size_t)BUF_LINE_CAP);
    EXPECT_EQ(out.substr(0, 3), "  a");
}

TEST(SpeechLexicon, WholeWordsAndAnywhere)
{
    LexiconHolder lex({"lol,laughing"});
    struct Case {
        const char *in;
        int whole;
        const char *out;
    } cases[] = {
        {"lol", 1, "laughing"},
        {"lolly", 1, "lolly"},
        {"a lol b", 1, "a laughing b"},
        {"LOL!", 1, "laughing!"},
        {"lol,lol", 1, "laughing,laughing"},
        {"xlol lol", 1, "xlol laughing"},
        {"lolol", 1, "lolol"},  // a skipped occurrence does not make a boundary inside a word
        {"lolly", 0, "laughingly"},
        {"LoLoL", 0, "laughingoL"},
        {"", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(on_line(c.in, [&](char *t) { speech_apply_lexicon(t, lex.list, c.whole, cc()); }), c.out)
            << c.in << " whole " << c.whole;
}

TEST(SpeechLexicon, WordsBeginningWithEightBitCharactersAreFound)
{
    LexiconHolder lex({"\xe9t\xe9,summer", "Zoo,zed"});
    std::string out = on_line("un \xe9t\xe9 zOO", [&](char *t) { speech_apply_lexicon(t, lex.list, 1, cc()); });
    EXPECT_EQ(out, "un summer zed");
}

TEST(SpeechLexicon, EntriesInOrderEachOnceAndBadLinesSkipped)
{
    // The second entry sees the first one's replacement; a replacement holding its own word
    // is not replaced again; lines without a word or a comma do nothing.
    LexiconHolder lex({"brb,be right back", "back,gone", "ha,ha ha", ",x", "nocomma", "u,"});
    std::string out =
        on_line("brb ha u there", [&](char *t) { speech_apply_lexicon(t, lex.list, 1, cc()); });
    EXPECT_EQ(out, "be right gone ha ha  there");
}

TEST(SpeechLexicon, StaysWithinTheLineLimit)
{
    LexiconHolder lex({"lol,laughing"});
    // The replacement itself would pass the limit: cut at the occurrence.
    std::string in = std::string(4144, 'a') + " lol";  // 4148 characters ending in lol
    ASSERT_EQ(in.size(), 4148u);
    std::string out = on_line(in, [&](char *t) { speech_apply_lexicon(t, lex.list, 1, cc()); });
    EXPECT_EQ(out, std::string(4144, 'a') + " ");

    // The replacement fits but the rest of the text would not: the text ends after it.
    in = "lol " + std::string(4140, 'b') + " lol";
    out = on_line(in, [&](char *t) { speech_apply_lexicon(t, lex.list, 1, cc()); });
    EXPECT_EQ(out, "laughing");

    // Each replacement grows the text by 5: the 271st would carry the rest past the limit,
    // so the text ends right after it.
    std::string many;
    for (int i = 0; i < 700; i++)
        many += "lol ";
    out = on_line(many, [&](char *t) { speech_apply_lexicon(t, lex.list, 1, cc()); });
    std::string expected;
    for (int i = 0; i < 270; i++)
        expected += "laughing ";
    EXPECT_EQ(out, expected + "laughing");
}

TEST(SpeechCleanText, TagsSymbolsCodesLexiconThenLowerCase)
{
    LexiconHolder lex({"lol,Laughing Out"});
    std::string out = on_line("\\spd=300\\\x02Hey\x02_\x03" "4,2LOL\x0f|Now", [&](char *t) {
        speech_clean_text(t, lex.list, 1, 1, cc());
    });
    EXPECT_EQ(out, "hey laughing out now");
    out = on_line("Hey_LOL", [&](char *t) { speech_clean_text(t, lex.list, 1, 0, cc()); });
    EXPECT_EQ(out, "Hey Laughing Out");
}

TEST(SpeechSymbols, CountsAgainstThePercentOfTheLength)
{
    struct Case {
        const char *in;
        int percent, heavy;
    } cases[] = {
        {":-) :-)", 50, 1},  // 6 symbols in 7, limit 3.5
        {"ok :)", 50, 0},    // 2 in 5, limit 2.5
        {"", 50, 0},
        {"ok :)", 40, 1},  // limit 2
        {"hello there", 10, 0},
        {"a!", 10, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(speech_too_many_symbols(c.in, c.percent, cc()), c.heavy) << c.in << " " << c.percent;
}

TEST(SpeechPrefix, SpeedPitchAndScaledVolume)
{
    struct Case {
        int speed, pitch, volume;
        const char *out;
    } cases[] = {
        {150, 60, 100, "\\spd=150\\pit=60\\vol=65535\\"},
        {150, 60, 50, "\\spd=150\\pit=60\\vol=32767\\"},
        {90, 60, 100, "\\spd=090\\pit=60\\vol=65535\\"},
        {250, 10, 10, "\\spd=250\\pit=10\\vol=6553\\"},
    };
    for (const Case &c : cases) {
        char out[64];
        speech_format_prefix(out, sizeof out, c.speed, c.pitch, c.volume);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(SpeechQueue, DropsAtTheMaximumAndSpeedsUpFromTheThreshold)
{
    AgentSettings s;
    agent_settings_defaults(&s, 1033);
    s.speech[SPEECH_MAX_QUEUED] = 50;
    s.speech[SPEECH_THRESHOLD] = 10;
    s.speech[SPEECH_SPEED] = 150;
    s.speech[SPEECH_FAST_SPEED] = 190;
    struct Case {
        int waiting, speedup, speed;
    } cases[] = {
        {50, 1, -1}, {51, 1, -1}, {10, 1, 190}, {9, 1, 150}, {0, 1, 150},
        {10, 0, 150},  // the switch off: never the fast speed
        {50, 0, -1},
    };
    for (const Case &c : cases) {
        s.speech[SPEECH_SPEEDUP] = c.speedup;
        EXPECT_EQ(speech_queue_speed(c.waiting, s.speech), c.speed) << c.waiting << " " << c.speedup;
    }
}

TEST(AgentLang, HexadecimalOrTheFallback)
{
    struct Case {
        const char *in;
        int out;
    } cases[] = {
        {"0x0407", 1031}, {"0X0409", 1033}, {"407", 1031}, {"zz", 77}, {"", 77},
        {"0x", 77},       {"0x04g7", 77},   {"0x10000", 77}, {" 0x0c0a ", 3082},
    };
    for (const Case &c : cases)
        EXPECT_EQ(agent_parse_lang(c.in, 77), c.out) << c.in;
}

TEST(AgentSettingsRead, ShortVectorsKeepDefaultsAndBadFieldsFallBack)
{
    IniTemp t("speech");
    t.write("q.ini",
            "[agent]\r\nenable=1\r\nchar=\r\nlang=zz\r\nspeech=200,70,80\r\noptions=1,1,1,55,0\r\n"
            "channel=0,,0\r\nother=1,1,1,1,1,1,1,1\r\npos=-5,x\r\n"
            "[lexicon]\r\nn0=brb,be right back\r\nn1=nocomma\r\nn2=lol,\r\nn3=\r\nn4=x,y\r\n");
    AgentSettings s;
    TextLine *lex = lexicon_of({"old,entry"});
    agent_settings_read(&s, &lex, t.path("q.ini").c_str(), 2057);
    EXPECT_EQ(s.enable, 1);
    EXPECT_STREQ(s.character, "default");
    EXPECT_EQ(s.lang, 2057);
    const int speech[SPEECH_COUNT] = {200, 70, 80, 1, 180, 10, 50, 1, 1, 1, 0, 50, 1};
    EXPECT_EQ(std::vector<int>(s.speech, s.speech + SPEECH_COUNT), std::vector<int>(speech, speech + SPEECH_COUNT));
    EXPECT_EQ(std::vector<int>(s.options, s.options + AGENT_OPT_COUNT), (std::vector<int>{1, 1, 1, 55, 0}));
    EXPECT_EQ(std::vector<int>(s.channel, s.channel + 4), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(s.priv[3], 1);
    EXPECT_EQ(s.other[AGENT_OTHER_WHOLE_WORDS], 1);
    EXPECT_EQ(s.pos[0], -5);
    EXPECT_EQ(s.pos[1], 0);
    // An empty key ends the list; n4 after it is not read; a line without a comma is skipped.
    EXPECT_EQ(texts(lex), (std::vector<std::string>{"brb,be right back", "lol,"}));
    list_free(&lex);
}

TEST(AgentSettingsRead, MissingFileGivesEveryDefault)
{
    IniTemp t("speech");
    AgentSettings s, d;
    TextLine *lex = nullptr;
    agent_settings_read(&s, &lex, t.path("none.ini").c_str(), 1033);
    agent_settings_defaults(&d, 1033);
    expect_same(s, d);
    EXPECT_EQ(lex, nullptr);
    EXPECT_EQ(s.speech[SPEECH_SPEED], 150);
    EXPECT_EQ(s.options[AGENT_OPT_SIZE], 100);
    EXPECT_EQ(s.pos[0], 20);
}

TEST(AgentSettingsWrite, WritesEveryKeyAndReadsBackTheSame)
{
    IniTemp t("speech");
    std::string f = t.path("w.ini");
    t.write("w.ini", "[lexicon]\r\nn0=a,b\r\nn1=c,d\r\nn2=e,f\r\n");
    AgentSettings s;
    agent_settings_defaults(&s, 1033);
    s.lang = 0x0407;
    s.enable = 1;
    buf_copy(s.character, "merlin.acs");
    s.options[AGENT_OPT_SIZE] = 55;
    s.speech[SPEECH_PITCH] = 70;
    s.pos[0] = 1180;
    s.pos[1] = 924;
    TextLine *lex = lexicon_of({"brb,be right back", "lol,"});
    agent_settings_write(&s, lex, f.c_str());
    EXPECT_EQ(read_key(f, "agent", "lang"), "0x0407");
    EXPECT_EQ(read_key(f, "agent", "speech"), "150,70,100,1,180,10,50,1,1,1,0,50,1");
    EXPECT_EQ(read_key(f, "agent", "options"), "1,1,1,55,0");
    EXPECT_EQ(read_key(f, "agent", "other"), "1,1,1,1,1,1,1,0");
    EXPECT_EQ(read_key(f, "agent", "pos"), "1180,924");
    EXPECT_EQ(read_key(f, "lexicon", "n2"), "<none>");  // the old third line is gone

    AgentSettings back;
    TextLine *lex2 = nullptr;
    agent_settings_read(&back, &lex2, f.c_str(), 1033);
    expect_same(s, back);
    EXPECT_EQ(texts(lex2), texts(lex));
    list_free(&lex);
    list_free(&lex2);
}
