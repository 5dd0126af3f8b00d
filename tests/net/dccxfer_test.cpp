// The wire rules of DCC file transfers: acknowledgements of both widths and split across
// reads, the sender's judgement of them, block and resume arithmetic, the bandwidth share,
// the offer, resume and accept lines, and the replies of a peer's DCC server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/options.h"
#include "net/dccxfer.h"

namespace {

std::string ack_bytes(double count, int width)
{
    unsigned char out[8];
    int n = dcc_ack_encode(count, width, out);
    return std::string(reinterpret_cast<char *>(out), (size_t)n);
}

TEST(DccXfer, AcknowledgementWidthAndByteOrder)
{
    struct Case {
        double size;
        int width;
    } widths[] = {{5368709120.0, 8}, {4294967295.0, 4}, {4294967296.0, 8}, {0, 4}, {-1, 4}, {1024, 4}};
    for (const Case &c : widths) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.width, dcc_ack_width(c.size));
    }
    // Most significant byte first; a 4-byte one keeps the low 32 bits.
    EXPECT_EQ(std::string("\x00\x01\x02\x03", 4), ack_bytes(0x010203, 4));
    EXPECT_EQ(std::string("\x00\x00\x00\x01\x40\x00\x00\x00", 8), ack_bytes(5368709120.0, 8));
    EXPECT_EQ(std::string("\x40\x00\x00\x00", 4), ack_bytes(5368709120.0, 4));
    EXPECT_EQ(std::string("\xff\xff\xff\xff", 4), ack_bytes(4294967295.0, 4));
    // Read back: 4 bytes unsigned, 8 bytes signed.
    const unsigned char high4[] = {0xff, 0xff, 0xff, 0xfe};
    EXPECT_EQ(4294967294.0, dcc_ack_decode(high4, 4));
    const unsigned char neg8[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(-1.0, dcc_ack_decode(neg8, 8));
    for (double v : {0.0, 1.0, 91808.0, 4294967295.0, 5368709120.0, 1099511627776.0}) {
        int w = dcc_ack_width(v);
        std::string b = ack_bytes(v, w);
        EXPECT_EQ(v, dcc_ack_decode(reinterpret_cast<const unsigned char *>(b.data()), w)) << v;
    }
}

// Reads that end inside an acknowledgement: the pieces make one value, counted once.
TEST(DccXfer, SplitAcknowledgementsCountOnce)
{
    struct Case {
        double value;
        std::vector<int> pieces;
    } cases[] = {
        {70000, {1, 3}}, {70000, {2, 2}}, {70000, {3, 1}}, {70000, {1, 1, 1, 1}}, {70000, {4}},
        {5368709120.0, {1, 7}}, {5368709120.0, {4, 4}}, {5368709120.0, {7, 1}}, {5368709120.0, {8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.pieces.size()) + " reads");
        int width = dcc_ack_width(c.value);
        std::string bytes = ack_bytes(c.value, width);
        DccAckBuffer buffer{};
        int whole = 0;
        size_t at = 0;
        double value = -1;
        for (size_t i = 0; i < c.pieces.size(); i++) {
            int want = dcc_ack_wanted(&buffer, width);
            EXPECT_GE(want, c.pieces[i]);
            int got = dcc_ack_take(&buffer, width, reinterpret_cast<const unsigned char *>(bytes.data()) + at,
                                   c.pieces[i], &value);
            at += (size_t)c.pieces[i];
            EXPECT_EQ(i + 1 == c.pieces.size() ? 1 : 0, got);
            whole += got;
        }
        EXPECT_EQ(1, whole);
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(width, dcc_ack_wanted(&buffer, width));
    }
    // Two acknowledgements in one stream, split 3 + 3 + 2: the second one starts in the first read's tail
    // only as far as the reader asks, so neither is lost or doubled.
    std::string stream = ack_bytes(1000, 4) + ack_bytes(2000, 4);
    DccAckBuffer buffer{};
    std::vector<double> seen;
    size_t at = 0;
    while (at < stream.size()) {
        int n = std::min<int>(3, dcc_ack_wanted(&buffer, 4));
        n = std::min<int>(n, (int)(stream.size() - at));
        double v;
        if (dcc_ack_take(&buffer, 4, reinterpret_cast<const unsigned char *>(stream.data()) + at, n, &v))
            seen.push_back(v);
        at += (size_t)n;
    }
    EXPECT_EQ((std::vector<double>{1000, 2000}), seen);
}

TEST(DccXfer, TheSenderJudgesEachAcknowledgement)
{
    struct Case {
        double value, last, size;
        int verdict;
    } cases[] = {
        {4096, 0, 10000, DCC_ACK_MORE},
        {10000, 4096, 10000, DCC_ACK_COMPLETE},
        {10001, 4096, 10000, DCC_ACK_COMPLETE},
        {4096, 4096, 10000, DCC_ACK_STOP},  // repeated
        {2048, 4096, 10000, DCC_ACK_STOP},  // lower
        {0, 0, 0, DCC_ACK_STOP},
        {5368709120.0, 5368709119.0, 5368709120.0, DCC_ACK_COMPLETE},
        {4096, 0, -1, DCC_ACK_MORE},  // size unknown: never complete by count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " after " + std::to_string(c.last));
        EXPECT_EQ(c.verdict, dcc_ack_judge(c.value, c.last, c.size));
    }
}

TEST(DccXfer, BlocksPositionsAndSessionBytes)
{
    // A get writes no byte past a known size.
    EXPECT_EQ(65535, dcc_xfer_write_length(65535, 0, 1000000));
    EXPECT_EQ(10, dcc_xfer_write_length(65535, 990, 1000));
    EXPECT_EQ(0, dcc_xfer_write_length(10, 1000, 1000));
    EXPECT_EQ(0, dcc_xfer_write_length(10, 1010, 1000));
    EXPECT_EQ(20, dcc_xfer_write_length(20, 5000, -1));
    EXPECT_EQ(0, dcc_xfer_write_length(0, 0, -1));
    // Resume requests go 8192 bytes back.
    struct Resume {
        double existing, size, position;
    } resumes[] = {
        {100000, 300000, 91808}, {5000, 300000, 0}, {8192, 300000, 0}, {8193, 300000, 1},
        {300001, 300000, 0},     {300000, 300000, 291808}, {100000, -1, 91808},
    };
    for (const Resume &r : resumes) {
        SCOPED_TRACE(r.existing);
        EXPECT_EQ(r.position, dcc_xfer_resume_request(r.existing, r.size));
    }
    EXPECT_EQ(0.0, dcc_xfer_resume_clamp(-5, 100));
    EXPECT_EQ(100.0, dcc_xfer_resume_clamp(500, 100));
    EXPECT_EQ(50.0, dcc_xfer_resume_clamp(50, 100));
    EXPECT_EQ(100.0, dcc_xfer_resume_clamp(100, 100));
    EXPECT_EQ(900.0, dcc_xfer_session_bytes(1000, 100, 5000));
    EXPECT_EQ(1000.0, dcc_xfer_session_bytes(1000, 2000, 5000));  // a position past what moved counts nothing off
    EXPECT_EQ(5000.0, dcc_xfer_session_bytes(9000, 0, 5000));
    EXPECT_EQ(9000.0, dcc_xfer_session_bytes(9000, 0, -1));
}

TEST(DccXfer, TheBandwidthShare)
{
    struct Case {
        int limit, sends;
        double second_bytes;
        int packet, result;
    } cases[] = {
        {0, 5, 1e9, 4096, 4096},         // no limit
        {8192, 2, 0, 4096, 4096},        // the share reaches the packet
        {8192, 2, 0, 65536, 4096},       // the share is smaller
        {8192, 2, 4096, 4096, 0},        // the share is used up
        {8192, 2, 4000, 4096, 512},      // a few bytes left: the smallest packet
        {8192, 1, 6000, 4096, 2192},
        {8192, 0, 0, 65536, 8192},       // no send counted: one
        {8192, 3, 3000, 4096, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.sends) + " " + std::to_string(c.second_bytes));
        EXPECT_EQ(c.result, dcc_xfer_limited_packet(c.limit, c.sends, c.second_bytes, c.packet));
    }
    // The stored rate: 0 no limit, small values the smallest packet.
    struct Stored {
        int stored, limit;
    } stored[] = {{100, 512}, {0, 0}, {8192, 8192}, {511, 512}, {512, 512}};
    for (const Stored &s : stored) {
        options_reset_defaults();
        option_set(OPT_DCC_MAX_CPS, s.stored);
        EXPECT_EQ(s.limit, dcc_xfer_bandwidth_limit()) << s.stored;
        EXPECT_EQ(s.limit, options_corrected(OPT_DCC_MAX_CPS, s.stored)) << s.stored;
    }
    options_reset_defaults();
}

TEST(DccXfer, OfferResumeAndAcceptLines)
{
    char line[BUF_LINE];
    struct Offer {
        const char *file;
        int underscores;
        uint32_t ip;
        int port;
        double size;
        int token;
        const char *line;
    } offers[] = {
        {"my file.txt", 1, 2130706433u, 5000, 1024, 0, "PRIVMSG dave :\001DCC SEND my_file.txt 2130706433 5000 1024\001\n"},
        {"my file.txt", 0, 2130706433u, 5000, 1024, 0,
         "PRIVMSG dave :\001DCC SEND \"my file.txt\" 2130706433 5000 1024\001\n"},
        {"f.bin", 0, 2130706433u, 0, 300000, 77, "PRIVMSG dave :\001DCC SEND f.bin 2130706433 0 300000 77\001\n"},
        {"big.iso", 1, 3232235777u, 1024, 5368709120.0, 0,
         "PRIVMSG dave :\001DCC SEND big.iso 3232235777 1024 5368709120\001\n"},
        {"x", 1, 1, 1, -1, 0, "PRIVMSG dave :\001DCC SEND x 1 1 0\001\n"},  // unknown size goes as 0
    };
    for (const Offer &o : offers) {
        dcc_xfer_offer_line(line, "dave", o.file, o.underscores, o.ip, o.port, o.size, o.token);
        EXPECT_STREQ(o.line, line);
    }
    dcc_xfer_notice_line(line, "dave", "my file.txt", "127.0.0.1");
    EXPECT_STREQ("NOTICE dave :DCC Send my file.txt (127.0.0.1)\n", line);
    // A resume names the file exactly as offered, always quoted.
    dcc_xfer_resume_line(line, "dave", "f.bin", 5000, 91808, 0);
    EXPECT_STREQ("PRIVMSG dave :\001DCC RESUME \"f.bin\" 5000 91808\001\n", line);
    dcc_xfer_resume_line(line, "dave", "my_file x.txt", 0, 91808, 12);
    EXPECT_STREQ("PRIVMSG dave :\001DCC RESUME \"my_file x.txt\" 0 91808 12\001\n", line);
    // An acceptance always quotes; blanks go as underscores when the option is on.
    dcc_xfer_accept_line(line, "dave", "my file.txt", 1, 5000, 91808, 0);
    EXPECT_STREQ("PRIVMSG dave :\001DCC ACCEPT \"my_file.txt\" 5000 91808\001\n", line);
    dcc_xfer_accept_line(line, "dave", "my file.txt", 0, 0, 5000000000.0, 9);
    EXPECT_STREQ("PRIVMSG dave :\001DCC ACCEPT \"my file.txt\" 0 5000000000 9\001\n", line);

    uint32_t ip = 0;
    EXPECT_EQ(1, dcc_xfer_address_number("127.0.0.1", &ip));
    EXPECT_EQ(2130706433u, ip);
    EXPECT_EQ(1, dcc_xfer_address_number("192.168.1.1", &ip));
    EXPECT_EQ(3232235777u, ip);
    for (const char *bad : {"", "1.2.3", "1.2.3.256", "host.example", "1.2.3.4x", "1.2.3.4 "})
        EXPECT_EQ(0, dcc_xfer_address_number(bad, &ip)) << bad;
}

TEST(DccXfer, RepliesOfAPeersDccServer)
{
    struct Case {
        const char *text;
        int ok, code;
        const char *nick;
        int has_number;
        double number;
    } cases[] = {
        {"121 dave 0\r\n", 1, 121, "dave", 1, 0},
        {"121 dave\n", 1, 121, "dave", 0, 0},
        {"121 dave 91808.7 extra", 1, 121, "dave", 1, 91808},
        {"131 dave 5368709120", 1, 131, "dave", 1, 5368709120.0},
        {"132 da\"ve 10", 1, 132, "da_ve", 1, 10},
        {"  150   dave  ", 1, 150, "dave", 0, 0},
        {"151 dave\r151 other", 1, 151, "dave", 0, 0},
        {"121 dave -5", 0, 121, "", 0, 0},
        {"121", 0, 121, "", 0, 0},
        {"", 0, 0, "", 0, 0},
        {"abc dave 5", 0, 0, "", 0, 0},
        {"12a dave 5", 0, 0, "", 0, 0},
        {"121 dave x", 1, 121, "dave", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int code = -1, has = -1;
        char nick[BUF_NAME];
        double number = -1;
        int ok = dcc_xfer_parse_reply(c.text, &code, nick, &number, &has);
        EXPECT_EQ(c.ok, ok);
        if (ok) {
            EXPECT_EQ(c.code, code);
            EXPECT_STREQ(c.nick, nick);
            EXPECT_EQ(c.has_number, has);
            EXPECT_EQ(c.number, number);
        }
    }
    // A nick longer than a name is refused, not cut.
    std::string long_nick = "121 " + std::string(400, 'n') + " 0";
    int code, has;
    char nick[BUF_NAME];
    double number;
    EXPECT_EQ(0, dcc_xfer_parse_reply(long_nick.c_str(), &code, nick, &number, &has));
}

}  // namespace
