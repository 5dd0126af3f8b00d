// $compress and $decompress on files and binary variables, checked against zlib's own
// one-call functions; broken streams and output that would grow without bound.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "extensions/binvar.h"
#include "extensions/compress.h"
#include "core/files.h"
#include "extensions/data_fixture.h"
#include "support/file_size_limit.h"

namespace {

using data_test::ScriptData;

// Returns the original data of a zlib stream, or "<broken>" when zlib rejects it. The output
// buffer is fixed at 4 MiB (1 << 22), so a longer result also reads as "<broken>". The largest
// input the tests pass through here is 1 MiB.
std::string inflate_all(const std::string &stream)
{
    std::vector<unsigned char> out(1 << 22);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, (const Bytef *)stream.data(), stream.size()) != Z_OK)
        return "<broken>";
    return std::string((const char *)out.data(), n);
}

std::string hex_head(const std::string &s, size_t n)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < n && i < s.size(); i++) {
        // The buffer of four holds a space, two digits and the terminator. The space comes before
        // each byte but the first, so the bytes 0x78 0x01 give "78 01".
        snprintf(b, sizeof b, i ? " %02X" : "%02X", (unsigned char)s[i]);
        out += b;
    }
    return out;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Such data hardly
// compresses, which the tests use to get streams about as long as their input.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = (char)(gen() & 0xFF);
    return s;
}

struct Compress : ScriptData {
    void TearDown() override
    {
        // Variables made by variable() have owner 0, so no run frees them and the list has to be
        // emptied here. The seam is cleared as well, or the limit set by the bomb test would still
        // apply in later tests.
        list_free(&binvar_list);
        compress_set_grow_seam(nullptr);
        ScriptData::TearDown();
    }
    // A variable that outlives the runs of the test (no run owns it).
    TextLine *variable(const char *name, const std::string &data)
    {
        TextLine *v = binvar_create(name, (int)data.size(), 0);
        // Copied by count, not as a string, because random data and streams contain zero bytes.
        // bytes_of reads by the stored length for the same reason.
        memcpy(binvar_data(v), data.data(), data.size());
        binvar_length(v) = (intptr_t)data.size();
        return v;
    }
    std::string bytes_of(TextLine *v) { return std::string(binvar_data(v), (size_t)binvar_length(v)); }
};

TEST_F(Compress, FilesAtTheirLevels)
{
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "line " + std::to_string(i) + " of some text\r\n";
    const struct {
        const char *options;
        // The first two bytes of a zlib stream: 78 is deflate with a 32K window, and the second
        // byte hints at the level. zlib writes 01 for levels 0 and 1, 9C for level 6 and DA for 9.
        // The row for ",l9" therefore expects the header of the default level, the same as no
        // option or a bare ",l".
        const char *header;
    } cases[] = {{",l1", "78 01"}, {",l9", "78 9C"}, {"", "78 9C"}, {",l", "78 9C"}, {",l0", "78 01"}};
    for (const auto &c : cases) {
        // Written again for each case because both identifiers replace the file in place. A case
        // that failed halfway then can't spoil the next one.
        temp.write("f.txt", text);
        EXPECT_EQ(echo(std::string("echo -s $compress(f.txt") + c.options + ")"), "1") << c.options << last_error();
        std::string stream = temp.read("f.txt");
        EXPECT_EQ(hex_head(stream, 2), c.header) << c.options;
        EXPECT_EQ(inflate_all(stream), text) << c.options;
        EXPECT_EQ(echo("echo -s $decompress(f.txt)"), "1");
        EXPECT_EQ(temp.read("f.txt"), text);
    }
    // Only f.txt may remain. A temporary file left by one of the ten calls would raise the count.
    EXPECT_EQ(temp.count_entries(), 1);
}

TEST_F(Compress, EmptyFilesAndPlainText)
{
    temp.write("e.txt", "");
    EXPECT_EQ(echo("echo -s $compress(e.txt)"), "1");
    // The whole stream of no data: header 78 9C, an empty final block 03 00, and the Adler-32
    // checksum 00 00 00 01. The length 8 is given because a plain literal would end at the first
    // zero, after three bytes.
    EXPECT_EQ(temp.read("e.txt"), std::string("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
    EXPECT_EQ(echo("echo -s $decompress(\"e.txt\")"), "1");
    EXPECT_EQ(temp.read("e.txt"), "");
    // Not a stream, an empty file, a stream cut short: "0", the file as it was, no temporary left.
    temp.write("p.txt", "plain text, no stream");
    EXPECT_EQ(echo("echo -s $decompress(p.txt) $decompress(e.txt)"), "0 0");
    EXPECT_EQ(temp.read("p.txt"), "plain text, no stream");
    temp.write("cut.z", temp.read("p.txt"));
    EXPECT_EQ(echo("echo -s $compress(cut.z)"), "1");
    // Ten bytes are the two of the header and eight of the data, so the stream starts well but
    // never reaches its end or checksum.
    std::string cut = temp.read("cut.z").substr(0, 10);
    temp.write("cut.z", cut);
    EXPECT_EQ(echo("echo -s $decompress(cut.z) $decompress(nosuch.txt)"), "0 0");
    EXPECT_EQ(temp.read("cut.z"), cut);
    // These are e.txt, p.txt and cut.z. The failed call on nosuch.txt must not have created that
    // file either.
    EXPECT_EQ(temp.count_entries(), 3);
}

// Names another instance holds are passed over and left alone, also when the call fails.
TEST_F(Compress, OnlyItsOwnTemporaryFileIsRemoved)
{
    unsigned n = 0;
    // One name is taken just to learn the current number, and the three numbers after it are then
    // occupied. With n = 7 the files are quib8.tm_ to quib10.tm_.
    ASSERT_EQ(sscanf(file_temp_name(), "quib%u.tm_", &n), 1);
    auto name = [&](unsigned k) { return "quib" + std::to_string(n + k) + ".tm_"; };
    for (unsigned k = 1; k <= 3; k++)
        temp.write(name(k), "theirs");
    // The failing call comes first: its clean-up must not delete a temporary name that it did not
    // create itself.
    EXPECT_EQ(echo("echo -s $compress(nosuch.txt)"), "0");
    temp.write("f.txt", "text");
    EXPECT_EQ(echo("echo -s $compress(f.txt) $decompress(f.txt)"), "1 1");
    EXPECT_EQ(temp.read("f.txt"), "text");
    for (unsigned k = 1; k <= 3; k++)
        EXPECT_EQ(temp.read(name(k)), "theirs") << k;
    EXPECT_EQ(temp.count_entries(), 4);
}

#ifndef _WIN32
TEST_F(Compress, AFullDiskKeepsTheFile)
{
    std::string data = random_bytes(20000, 7);
    temp.write("r.bin", data);
    std::string result;
    {
        // 20000 random bytes can't shrink to 5000, so writing the output must hit the limit. The
        // inner block ends the life of the limit before the checks, which is why result is
        // declared outside it.
        FileSizeLimit full(5000);
        result = echo("echo -s $compress(r.bin)");
    }
    EXPECT_EQ(result, "0");
    EXPECT_EQ(temp.read("r.bin"), data);
    EXPECT_EQ(temp.count_entries(), 1);
}
#endif

TEST_F(Compress, Errors)
{
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"echo -s $compress(con)", "* Error reading file: $compress"},
        {"echo -s $compress(a,b,c)", "* Invalid parameters: $compress"},
        {"echo -s $compress(&no,b)", "* Invalid parameters: $compress"},
        {"echo -s $decompress(&no,b)", "* Invalid parameters: $decompress"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(echo(c.line), "<failed>") << c.line;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. Text after the identifier's name in the message doesn't matter.
        EXPECT_EQ(last_error().rfind(c.error, 0), 0u) << c.line << ": " << last_error();
    }
    // An empty name is no error and gives no "0" either: the identifier yields nothing, and $+
    // joins the two letters around it.
    EXPECT_EQ(echo("echo -s x $+ $compress($null) $+ x"), "xx");
}

TEST_F(Compress, BinaryVariablesRoundTrip)
{
    std::string data = random_bytes(1 << 20, 7);
    TextLine *v = variable("&d", data);
    EXPECT_EQ(echo("echo -s $compress(&d,b)"), "1");
    EXPECT_EQ(inflate_all(bytes_of(v)), data);
    // The upper case &D has to find &d, so names are matched without regard to case. The checks go
    // on using v, so the variable's node must stay in place while its data is replaced.
    EXPECT_EQ(echo("echo -s $decompress(&D,b)"), "1");
    EXPECT_EQ(bytes_of(v), data);
    EXPECT_EQ(binvar_owner(v), 0);
    // The stream of an empty input decompresses to nothing: "0", the variable unchanged.
    std::string empty_stream("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    TextLine *e = variable("&e", empty_stream);
    // By now &d holds random bytes again, so it serves as the input that is no stream, next to the
    // valid but empty one.
    EXPECT_EQ(echo("echo -s $decompress(&e,b) $decompress(&d,b)"), "0 0");
    EXPECT_EQ(bytes_of(e), empty_stream);
    EXPECT_EQ(bytes_of(v), data);
}

// A small stream of a gigabyte of zeros: the output stops growing where memory fails, and
// the variable stays as it was.
TEST_F(Compress, ABombStopsAtTheFailedGrowth)
{
    std::string stream;
    {
        z_stream zs{};
        ASSERT_EQ(deflateInit(&zs, 1), Z_OK);
        std::vector<unsigned char> zeros(1 << 20), out(1 << 16);
        for (int i = 0; i < 1024; i++) {
            zs.next_in = zeros.data();
            zs.avail_in = (uInt)zeros.size();
            int flush = i == 1023 ? Z_FINISH : Z_NO_FLUSH;
            // A full output buffer means that deflate may have more to give, so it is called again
            // until room is left. Stopping earlier would lose input, since next_in is set anew for
            // the next megabyte.
            do {
                zs.next_out = out.data();
                zs.avail_out = (uInt)out.size();
                deflate(&zs, flush);
                stream.append((const char *)out.data(), out.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
    }
    // Static, because a lambda has to be without captures to become a plain function pointer, and
    // it can still reach a static. The separate assignment resets it when the test is repeated in
    // one process.
    static size_t largest;
    largest = 0;
    compress_set_grow_seam([](void *p, size_t n) -> void * {
        // Requests above 64 MiB fail like an exhausted heap. As with a failed realloc, the old
        // block is left untouched and still belongs to the caller.
        if (n > ((size_t)64 << 20))
            return nullptr;
        largest = n > largest ? n : largest;
        return realloc(p, n);
    });
    TextLine *v = variable("&bomb", stream);
    EXPECT_EQ(echo("echo -s $decompress(&bomb,b)"), "0");
    EXPECT_EQ(bytes_of(v), stream);
    EXPECT_LE(largest, (size_t)64 << 20);
    // More than 32 MiB must have been granted, which shows that the output really grew up to the
    // refusal and did not give up early for another reason.
    EXPECT_GT(largest, (size_t)32 << 20);
}

// Random bytes, and valid streams with bytes changed or cut: a value or a clean "no".
TEST_F(Compress, BrokenStreamsGiveAnAnswer)
{
    std::mt19937 gen(11);
    std::string good;
    {
        // The random half hardly compresses and the run of one letter compresses very well, so the
        // damage can strike both kinds of stream data.
        std::string text = random_bytes(3000, 3) + std::string(3000, 'a');
        std::vector<unsigned char> out(compressBound(text.size()));
        uLongf n = out.size();
        ASSERT_EQ(compress2(out.data(), &n, (const Bytef *)text.data(), text.size(), 6), Z_OK);
        good.assign((const char *)out.data(), n);
    }
    for (int i = 0; i < 500; i++) {
        // Odd rounds use 0 to 199 random bytes. Even rounds take the good stream, change up to
        // three bytes and cut it to any length from empty to whole. The bytes are changed before
        // the cut, because an empty string would make the modulo divide by zero.
        std::string s = i % 2 ? random_bytes(gen() % 200, (unsigned)i) : good;
        if (i % 2 == 0) {
            for (int k = 0; k < 3; k++)
                s[gen() % s.size()] = (char)gen();
            s.resize(gen() % (s.size() + 1));
        }
        unsigned char *out = nullptr;
        size_t n = 0;
        int r = decompress_memory((const unsigned char *)s.data(), s.size(), &out, &n);
        EXPECT_TRUE(r == 0 || r == 3);
        // Result 3 must hand out no buffer. After result 0 the buffer belongs to the caller, and
        // the free below serves both cases since free accepts null.
        if (r == 3) {
            EXPECT_EQ(out, nullptr);
        }
        free(out);
    }
}

}  // namespace
