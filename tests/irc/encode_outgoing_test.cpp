// Outgoing lines in the encoding of the window or connection they go to: the target's window
// (or the settings one not open yet would get), the status window, and the server's charset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "irc/encode_outgoing.h"

#include "core/dbcs.h"
#include "core/encoding.h"
#include "core/text.h"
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
