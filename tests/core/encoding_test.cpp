#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "core/dbcs.h"
#include "core/encoding.h"
#include "core/text.h"
#include "irc/encode_outgoing.h"
#include "irc/services.h"
#include "win/window.h"

namespace {

// A small world of windows for the encoding step to look up.
struct World {
    std::vector<Window *> windows;
    ServerConnection conn;
    int font_loads = 0;

    World()
    {
        memset(&conn, 0, sizeof conn);
        add("Status", (HWND)0x1000, 0, 0, 0);
        conn.status_window = (HWND)0x1000;
    }
    ~World()
    {
        for (Window *w : windows)
            delete w;
    }
    Window *add(const char *name, HWND hwnd, int kind, int encoding, int charset)
    {
        Window *w = new Window();
        memset(w, 0, sizeof *w);
        buf_copy(w->name, name);
        w->hwnd = hwnd;
        w->kind = kind;
        w->encoding = encoding;
        w->fontCharset = charset;
        w->connection = &conn;
        if (!windows.empty())
            windows.back()->next = w;
        windows.push_back(w);
        return w;
    }
};

World *world;

Window *find_by_hwnd(HWND h)
{
    for (Window *w : world->windows)
        if (h && w->hwnd == h)
            return w;
    return nullptr;
}

Window *find_by_name(const char *name, ServerConnection *)
{
    for (Window *w : world->windows)
        if (strcasecmp(w->name, name) == 0)
            return w;
    return nullptr;
}

Window *first_window() { return world->windows.empty() ? nullptr : world->windows.front(); }
int is_channel(const char *name, ServerConnection *) { return name[0] == '#'; }

// Windows not open yet: names beginning "#u" would get UTF-8, "#j" the Japanese charset.
int load_font(Window *w)
{
    world->font_loads++;
    if (strncmp(w->name, "#fail", 5) == 0)
        return 0;
    w->encoding = strncmp(w->name, "#u", 2) == 0 ? 2 : 0;
    w->fontCharset = strncmp(w->name, "#j", 2) == 0 ? 128 : 0;
    return 1;
}

int codepage_of(Window *w) { return w->fontCharset == 128 ? 932 : 1252; }

const EncodingSeam test_seam = {find_by_hwnd, find_by_name, first_window, is_channel, load_font, codepage_of};

class Encoding : public ::testing::Test {
protected:
    World w;
    void SetUp() override
    {
        world = &w;
        encoding_set_seam(&test_seam);
        dbcs_set_codepage(0);
    }
    void TearDown() override
    {
        encoding_set_seam(nullptr);
        world = nullptr;
        dbcs_set_codepage(0);
    }
    std::string encode(const std::string &line, int flags, HWND window = nullptr, int *result = nullptr)
    {
        char buf[BUF_LINE];
        buf_copy(buf, line.c_str());
        int r = irc_encode_outgoing(window, &w.conn, buf, flags);
        if (result)
            *result = r;
        return buf;
    }
};

const char sjis_text[] = "\x93\xFA\x96\x7B";  // two kanji in Shift-JIS
const char jis_text[] = "\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x42";

}  // namespace

TEST_F(Encoding, OutgoingUtf8Lines)
{
    w.add("#a", (HWND)0x2000, 1, 2, 0);
    w.add("#b", (HWND)0x2001, 1, 0, 0);
    w.windows[0]->encoding = 2;  // the status window
    struct Case {
        const char *line;
        int flags;
        const char *out;
        int result;
    } cases[] = {
        // The target list takes its window from the first name.
        {"PRIVMSG #a,#b :h\xE9llo", 5, "PRIVMSG #a,#b :h\xC3\xA9llo", 0},
        {"privmsg #a :\xE9", 5, "privmsg #a :\xC3\xA9", 0},
        {"  NOTICE #a :\xE9", 5, "  NOTICE #a :\xC3\xA9", 0},
        {"PRIVMSG #b,#a :h\xE9llo", 5, "PRIVMSG #b,#a :h\xE9llo", -1},
        // Only what follows the first colon is converted.
        {"PING x\xE9 :h\xE9", 5, "PING x\xE9 :h\xC3\xA9", 0},
        {"KICK #a n\xE9 :bye\xE9", 5, "KICK #a n\xE9 :bye\xC3\xA9", 0},
        // Text already in UTF-8 stays as it is; the rest comes from the code page.
        {"PRIVMSG #a :\xC3\xA9 and \xE9", 5, "PRIVMSG #a :\xC3\xA9 and \xC3\xA9", 0},
        // Commands that carry no text, or are cut short.
        {"JOIN #x", 4, "JOIN #x", -1},
        {"PRIVMSG #a", 5, "PRIVMSG #a", -1},
        {"PRIVMSG #a ", 5, "PRIVMSG #a ", -1},
        {"PRIVMSG #a no colon", 5, "PRIVMSG #a no colon", -1},
        {"   ", 5, "   ", -1},
        {"", 5, "", -1},
        // Targets without a window take the settings such a window would get.
        {"PRIVMSG #utf :\xE9", 5, "PRIVMSG #utf :\xC3\xA9", 0},
        {"PRIVMSG #other :\xE9", 5, "PRIVMSG #other :\xE9", -1},
        {"PRIVMSG #fail :\xE9", 5, "PRIVMSG #fail :\xE9", -1},
    };
    for (const Case &c : cases) {
        int r;
        EXPECT_EQ(encode(c.line, c.flags, nullptr, &r), c.out) << c.line;
        EXPECT_EQ(r, c.result) << c.line;
    }
}

TEST_F(Encoding, ServerCharsetUtf8ConvertsTheWholeLine)
{
    w.add("#a", (HWND)0x2000, 1, 2, 0);
    buf_copy(w.conn.charset_text, "utf-8");
    EXPECT_EQ(encode("KICK #a n\xE9 :bye\xE9", 5), "KICK #a n\xC3\xA9 :bye\xC3\xA9");
    buf_copy(w.conn.charset_text, "UTF-8");  // the test is case-sensitive
    EXPECT_EQ(encode("KICK #a n\xE9 :bye\xE9", 5), "KICK #a n\xE9 :bye\xC3\xA9");
}

TEST_F(Encoding, WindowGivenOrStatusWindow)
{
    Window *q = w.add("nick", (HWND)0x3000, 2, 2, 0);
    int r;
    // Without flag 4 the whole line is converted in the given window's encoding.
    EXPECT_EQ(encode("caf\xE9", 1, q->hwnd, &r), "caf\xC3\xA9");
    EXPECT_EQ(r, 0);
    q->encoding = 0;
    EXPECT_EQ(encode("caf\xE9", 1, q->hwnd, &r), "caf\xE9");
    EXPECT_EQ(r, -1);
    // A handle of no window counts as none: the status window decides.
    EXPECT_EQ(encode("caf\xE9", 1, (HWND)0x9999, &r), "caf\xE9");
    EXPECT_EQ(r, -1);
    w.windows[0]->encoding = 2;
    EXPECT_EQ(encode("caf\xE9", 1, (HWND)0x9999, &r), "caf\xC3\xA9");
    EXPECT_EQ(r, 0);
    // No window and no connection.
    char line[BUF_LINE] = "caf\xE9";
    EXPECT_EQ(irc_encode_outgoing(nullptr, nullptr, line, 1), -1);
    EXPECT_EQ(irc_encode_outgoing(nullptr, nullptr, nullptr, 1), -1);
}

TEST_F(Encoding, TooLongAfterConversionIsSentUnchanged)
{
    w.add("#a", (HWND)0x2000, 1, 2, 0);
    std::string prefix = "PRIVMSG #a :";
    // Each byte doubles: fits before, reaches 4150 after.
    std::string body(2100, '\xE9');
    std::string line = prefix + body;
    int r;
    EXPECT_EQ(encode(line, 5, nullptr, &r), line);
    EXPECT_EQ(r, 0);
    std::string shorter(2000, '\xE9');
    std::string expect;
    for (size_t i = 0; i < shorter.size(); i++)
        expect += "\xC3\xA9";
    EXPECT_EQ(encode(prefix + shorter, 5), prefix + expect);
}

TEST_F(Encoding, ShiftJisToIso2022Jp)
{
    int r;
    // Flag 8 wants a window with the Japanese charset somewhere.
    EXPECT_EQ(encode(sjis_text, 14, nullptr, &r), sjis_text);
    EXPECT_EQ(r, -1);
    Window *j = w.add("#jp", (HWND)0x4000, 1, 0, 128);
    EXPECT_EQ(encode(sjis_text, 14, nullptr, &r), jis_text);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(encode(sjis_text, 10, j->hwnd, &r), jis_text);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(encode(sjis_text, 10, w.windows[0]->hwnd, &r), sjis_text);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(encode(sjis_text, 8, nullptr, &r), sjis_text);  // without flag 2 nothing to do
    EXPECT_EQ(r, 0);

    // Parsed Japanese lines: the text only, or the whole line when the server says JIS.
    std::string line = std::string("PRIVMSG #jp ") + sjis_text + " :" + sjis_text;
    EXPECT_EQ(encode(line, 6), std::string("PRIVMSG #jp ") + sjis_text + " :" + jis_text);
    buf_copy(w.conn.charset_text, "jis");
    EXPECT_EQ(encode(line, 6), std::string("PRIVMSG #jp ") + jis_text + " :" + jis_text);
    EXPECT_EQ(encode(line, 4, nullptr, &r), line);  // neither encoding asked for
    EXPECT_EQ(r, -1);
}

TEST_F(Encoding, JisRoundTrip)
{
    char text[BUF_LINE];
    buf_copy(text, sjis_text);
    text_sjis_to_jis(text);
    EXPECT_STREQ(text, jis_text);
    text_jis_to_sjis(text);
    EXPECT_STREQ(text, sjis_text);

    // Mixed text with half-width katakana and every kind of pair.
    std::string mixed = "abc \x82\xA0\x82\xA2 x \x88\x9F\xE9\x9E\xEA\xA2 \xB1 end";
    buf_copy(text, mixed.c_str());
    text_sjis_to_jis(text);
    EXPECT_EQ(std::string(text).find('\x82'), std::string::npos);
    text_jis_to_sjis(text);
    EXPECT_EQ(std::string(text), mixed);
}

TEST_F(Encoding, PairMappings)
{
    // Every JIS X 0208 cell maps to a Shift_JIS pair and back.
    for (int a = 0x21; a <= 0x7E; a++)
        for (int b = 0x21; b <= 0x7E; b++) {
            unsigned char sj[2], back[2];
            ASSERT_TRUE(jis_pair_to_sjis((unsigned char)a, (unsigned char)b, sj));
            ASSERT_TRUE(sjis_pair_to_jis(sj[0], sj[1], back)) << a << " " << b;
            ASSERT_EQ(back[0], a);
            ASSERT_EQ(back[1], b);
        }
    unsigned char out[2];
    EXPECT_FALSE(sjis_pair_to_jis(0xF0, 0x40, out));  // user-defined area
    EXPECT_FALSE(sjis_pair_to_jis(0x88, 0x7F, out));
    EXPECT_FALSE(jis_pair_to_sjis(0x21, 0x7F, out));
}

TEST_F(Encoding, SjisToJisLineBreaks)
{
    struct Case { const char *in, *out; } cases[] = {
        {"\x93\xFA\r\n", "\x1B\x24\x42\x46\x7C\x1B\x28\x42\n"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\x93\xFA\rb", "\x93\xFA\rb"},  // a lone CR adds a line feed: left alone
        {"plain", "plain"},
        {"\x80\x93\xFA", "\x80\x93\xFA"},  // not Shift-JIS
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        text_sjis_to_jis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

// Lines that end in the middle of a pair or an escape: the lone byte is copied and the
// walk ends there, without reading past the terminator.
TEST_F(Encoding, LinesEndingMidPair)
{
    struct Case { const char *in, *out; } sjis_cases[] = {
        {"ab\x93", "ab\x93"},
        {"\x93\xFA\x96", "\x1B\x24\x42\x46\x7C\x1B\x28\x42\x96"},
    };
    for (const Case &c : sjis_cases) {
        char text[BUF_LINE];
        memset(text, 0x46, sizeof text);  // what a read past the end would pick up
        memcpy(text, c.in, strlen(c.in) + 1);
        text_sjis_to_jis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }

    struct Case2 { const char *in, *out; } jis_cases[] = {
        {"\x1B\x24\x42\x46", "\x46"},
        {"\x1B\x24\x42\x46\x7C\x4B", "\x93\xFA\x4B"},
        {"ab\x1B\x24", "ab\x1B\x24"},
        {"ab\x1B", "ab\x1B"},
        {"\x1B\x28", "\x1B\x28"},
    };
    for (const Case2 &c : jis_cases) {
        // Exact-size heap copy: the sanitizer sees any read past the terminator.
        size_t n = strlen(c.in) + 1;
        char *text = (char *)malloc(n);
        memcpy(text, c.in, n);
        text_jis_to_sjis(text);
        EXPECT_STREQ(text, c.out) << c.in;
        free(text);
    }
}

TEST_F(Encoding, JisToSjisEscapesAndLineFeeds)
{
    struct Case { const char *in, *out; } cases[] = {
        {"\x1B\x24\x40\x46\x7C\x1B\x28\x4A ok", "\x93\xFA ok"},
        {"\x1B\x24\x44\x46\x7C", "\x93\xFA"},
        {"\x1B\x28\x49\x31\x32\x1B\x28\x42\x31", "\xB1\xB2\x31"},  // half-width katakana
        {"a\nb", "a\r\nb"},
        {"\n", "\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\x1B\x24\x42\x46\x7C\n", "\x93\xFA\r\n"},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        text_jis_to_sjis(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST_F(Encoding, MultibyteCodePageIsRestored)
{
    char text[BUF_LINE];
    for (int before : {0, 936, 932}) {
        dbcs_set_codepage(before);
        buf_copy(text, sjis_text);
        text_sjis_to_jis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
        int r = text_jis_to_sjis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
        EXPECT_EQ(r, before == 932 ? -1 : before);
        buf_copy(text, "ab\x93");  // returns early in the middle of the walk
        text_sjis_to_jis(text);
        EXPECT_EQ(g_dbcs_codepage, before);
    }
}

TEST_F(Encoding, DetectShiftJis)
{
    struct Case { const char *bytes; int length; int result; } cases[] = {
        {"plain", 5, -1},
        {"\x93\xFA", 2, 1},
        {"\x93", 1, -1},
        {"\x93\x20", 2, 0},
        {"\x80", 1, 0},
        {"\xF0\x40", 2, 0},
        {"\xB1\xB2", 2, -1},      // half-width katakana alone decides nothing
        {"\x8E\xB1\x93\xFA", 4, 1},
        {"\x8E\xB1", 2, -1},
        {"\xE0\x40", 2, -1},
        {"\xE0\x40\x80", 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_detect_sjis((const unsigned char *)c.bytes, c.length), c.result) << c.bytes;
}

TEST_F(Encoding, CodePageConversions)
{
    char text[BUF_LINE];
    buf_copy(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), 0);
    EXPECT_STREQ(text, "caf\xC3\xA9");
    EXPECT_EQ(text_utf8_to_cp(nullptr, 0, text), 0);
    EXPECT_STREQ(text, "caf\xE9");

    // Shift-JIS through the charset, and back.
    buf_copy(text, sjis_text);
    EXPECT_EQ(text_cp_to_utf8(nullptr, 128, text), 0);
    EXPECT_STREQ(text, "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(text_utf8_to_cp(nullptr, 128, text), 0);
    EXPECT_STREQ(text, sjis_text);

    // Failures leave the text alone.
    buf_copy(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, -1, text), -1);
    EXPECT_EQ(text_cp_to_utf8((HWND)0x9999, 0, text), -1);
    EXPECT_EQ(text_utf8_to_cp(nullptr, 0, text), -1);  // not UTF-8
    EXPECT_STREQ(text, "caf\xE9");
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, nullptr), -1);
    text[0] = 0;
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), 0);

    // A result over 4150 characters fails.
    std::string big(3000, '\xE9');
    buf_copy(text, big.c_str());
    EXPECT_EQ(text_cp_to_utf8(nullptr, 0, text), -1);
    EXPECT_EQ(std::string(text), big);
}

TEST_F(Encoding, MixedText)
{
    struct Case { const char *in, *out; } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9t\xE9 caf\xE9", "\xC3\xA9t\xC3\xA9 caf\xC3\xA9"},
        // After a malformed spot everything is one run from the code page.
        {"\xE9x\xC3\xA9", "\xC3\xA9x\xC3\x83\xC2\xA9"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.in);
        EXPECT_EQ(text_mixed_to_utf8(nullptr, 0, text), 0);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    // The result is cut at 4150 characters, on a character boundary.
    char text[BUF_LINE];
    std::string big;
    for (int i = 0; i < 1500; i++)
        big += "\xC3\xA9";
    big += "x" + std::string(1000, '\xE9');
    buf_copy(text, big.c_str());
    text_mixed_to_utf8(nullptr, 0, text);
    EXPECT_EQ(strlen(text), (size_t)BUF_LINE_CAP - 1);
    EXPECT_EQ(utf8_classify(text), 2);

    // A longer text (a caller's bigger buffer) is cut at 4150 as well, and a character
    // that crosses the cap is left out whole, never cut in half.
    const struct {
        int ascii;
        const char *character;
        size_t want;
    } edges[] = {
        {BUF_LINE_CAP - 2, "\xE2\x82\xAC", (size_t)BUF_LINE_CAP - 2},
        {BUF_LINE_CAP - 3, "\xF0\x9F\x98\x80", (size_t)BUF_LINE_CAP - 3},
        {BUF_LINE_CAP - 1, "\xC3\xA9", (size_t)BUF_LINE_CAP - 1},
        {BUF_LINE_CAP - 2, "\xC3\xA9", (size_t)BUF_LINE_CAP},
    };
    for (const auto &e : edges) {
        std::string line = std::string((size_t)e.ascii, 'a') + e.character + "tail";
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back(0);
        text_mixed_to_utf8(nullptr, 0, buf.data());
        EXPECT_EQ(strlen(buf.data()), e.want) << e.ascii;
        EXPECT_NE(utf8_classify(buf.data()), 0) << e.ascii;  // well-formed
    }
}
