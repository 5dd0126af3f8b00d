// Message texts split into lines that still fit once the outgoing encoding has widened them.
#include "irc/channel_fixture.h"

#include <string>
#include <vector>

#include "core/utf8.h"

namespace {

TEST_F(ChannelTest, SplitLinesFitAfterTheOutgoingEncodingWidensThem)
{
    Window *w = joined();
    w->encoding = 2;  // the channel's text goes out as UTF-8
    buf_copy(conn->own_user_host, "~alice@127.0.0.1");
    // Single bytes of the window's code page: each becomes two bytes of UTF-8.
    std::string text(900, '\xe9');
    text[300] = ' ';
    EXPECT_EQ(1, irc_send_text(conn, 0, "PRIVMSG #test", text.c_str(), 0));
    const std::string &sent = fake().sent;
    ASSERT_NE(std::string::npos, sent.find("\xc3\xa9")) << "no widening to test";
    const size_t limit = IRC_LINE_BYTES - (1 + strlen(conn_nick(conn)) + 1 + 10 + 1 + 63 + 1);
    std::string whole;
    size_t at = 0;
    int lines = 0;
    while (at < sent.size()) {
        size_t lf = sent.find('\n', at);
        ASSERT_NE(std::string::npos, lf);
        std::string l = sent.substr(at, lf - at);
        EXPECT_LE(l.size(), limit) << lines;
        ASSERT_EQ(0u, l.find("PRIVMSG #test :"));
        std::string body = l.substr(15);
        EXPECT_EQ(2, utf8_classify(body.c_str())) << lines;
        whole += body;
        at = lf + 1;
        lines++;
    }
    std::string expected;
    for (char c : text)
        expected += c == ' ' ? std::string(" ") : std::string("\xc3\xa9");
    EXPECT_EQ(expected, whole);
    // Each line is filled: no more lines than the widened text needs.
    EXPECT_EQ(5, lines);
}

}  // namespace
