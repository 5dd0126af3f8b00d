// The MP3 reader: stream facts of the first frame, Xing, ID3v1 and ID3v2 tags of every
// version and place, the cache of the last file, and files whose sizes lie.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <filesystem>
#include <string>

#include "core/ini_temp.h"
#include "core/textline.h"
#include "media/mp3_fixtures.h"
#include "media/mp3tag.h"
#include "media/services.h"


namespace {

// Checks the MP3 reader against files assembled in memory. Mp3Parsed parses a byte string on
// construction, keeps the result in ok and info, and its call operator asks for one property as
// text, so a test builds bytes, parses them and compares strings. Later tests feed damaged,
// truncated and randomly changed input, where the main demand is that parsing and answering come
// to an end. The file cache test alone goes through real files, and it relies on a read counter
// and a cache that are shared globals.
struct Mp3Parsed {
    // Zeroed first, because the constructor passes it to mp3_info_clear before anything has been
    // parsed into it.
    Mp3Info info{};
    int ok = 0;
    explicit Mp3Parsed(const mp3fix::Bytes &b)
    {
        mp3_info_clear(&info);
        // The bytes are often a temporary that is gone once construction ends, so later answers
        // must come from what info holds, not from this buffer.
        ok = mp3_parse_memory((const unsigned char *)b.data(), b.size(), &info);
    }
    ~Mp3Parsed() { mp3_info_clear(&info); }
    std::string operator()(const char *property, const char *arg = "") const
    {
        // One buffer serves all Mp3Parsed objects; returning a std::string copies the text out
        // before the next call overwrites it.
        static char out[BUF_LINE];
        mp3_answer(&info, property, arg, out);
        return out;
    }
};

// One Latin-1 and one UTF-16 text, so each test using the pair covers both encodings. The version
// decides how frame sizes are written: plain for 3, seven bits a byte for 4.
mp3fix::Bytes mp3_two_text_frames(int major)
{
    return mp3fix::frame(major, "TIT2", mp3fix::text_body(0, "Title")) + mp3fix::frame(major, "TPE1", mp3fix::text_body(1, "Artist"));
}

}  // namespace

TEST(Mp3Tag, StreamFactsOfTheFirstFrame)
{
    // Length is in milliseconds: 16000 bytes * 8 / 128 kbit/s = 1000. The cases also fix the
    // answers for absent data: -1 for the track, 0 for the tag count, and empty text for the
    // others and for an unknown property.
    Mp3Parsed p(mp3fix::audio(16000));
    ASSERT_EQ(1, p.ok);
    struct {
        const char *property, *want;
    } cases[] = {
        {".version", "MPEG 1.0 Layer 3"}, {".bitrate", "128"}, {".sample", "44100"}, {".mode", "Stereo"},
        {".crc", "$false"},  {".length", "1000"}, {".vbr", "$false"}, {".variable", "$false"},
        {".copyright", "$false"}, {".private", "$false"}, {".id3", ""}, {".track", "-1"}, {".genre", ""},
        {".title", ""}, {".tags", ""}, {".tag", "0"}, {".nosuch", ""}, {".VERSION", "MPEG 1.0 Layer 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, p(c.property)) << c.property;
}

TEST(Mp3Tag, OtherVersionsLayersAndModes)
{
    // The same index bits mean different values in each version and layer. The third byte 0x18
    // gives 8 kbit/s at 8000 Hz in MPEG 2.5 Layer III, but 32 kbit/s at 32000 Hz in MPEG 1 Layer
    // II.
    struct {
        const char *header;
        const char *version, *bitrate, *sample, *mode, *crc;
    } cases[] = {
        // MPEG 2 Layer III, index 8 (64 kbit/s), 22050 Hz, single channel, CRC.
        {"\xFF\xF2\x80\xC0", "MPEG 2.0 Layer 3", "64", "22050", "Single Channel", "$true"},
        // MPEG 2.5 Layer III, 8000 Hz, joint stereo.
        {"\xFF\xE3\x18\x40", "MPEG 2.5 Layer 3", "8", "8000", "Joint Stereo", "$false"},
        // MPEG 1 Layer I, index 14 (448), 48000 Hz, dual channel.
        {"\xFF\xFF\xE4\x80", "MPEG 1.0 Layer 1", "448", "48000", "Dual Channel", "$false"},
        // MPEG 1 Layer II, index 1 (32), 32000 Hz.
        {"\xFF\xFD\x18\x00", "MPEG 1.0 Layer 2", "32", "32000", "Stereo", "$false"},
    };
    for (const auto &c : cases) {
        // The length is passed because a header may contain a zero byte, as the last one does, and
        // the string would otherwise end there.
        mp3fix::Bytes b(c.header, 4);
        b.resize(4000, '\0');
        Mp3Parsed p(b);
        ASSERT_EQ(1, p.ok) << c.version;
        EXPECT_EQ(c.version, p(".version"));
        EXPECT_EQ(c.bitrate, p(".bitrate")) << c.version;
        EXPECT_EQ(c.sample, p(".sample")) << c.version;
        EXPECT_EQ(c.mode, p(".mode")) << c.version;
        EXPECT_EQ(c.crc, p(".crc")) << c.version;
    }
}

TEST(Mp3Tag, InvalidFrameHeadersAreNotFrames)
{
    // Every rejected header differs from the valid first one in a single field, so a failure
    // points at the check for that field.
    struct {
        uint32_t header;
        int valid;
    } cases[] = {
        {0xFFFB9000, 1}, {0xFFEB9000, 0} /* reserved version */, {0xFFF99000, 0} /* reserved layer */,
        {0xFFFB0000, 0} /* free bit rate */, {0xFFFBF000, 0} /* bad bit rate */,
        {0xFFFB9C00, 0} /* reserved sample rate */, {0xFFFB9002, 0} /* reserved emphasis */,
        {0xFF7B9000, 0} /* sync bits */,
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid, mp3_header_valid(c.header)) << std::hex << c.header;
    Mp3Parsed text(mp3fix::Bytes(20000, 'a'));
    EXPECT_EQ(0, text.ok);
    // A failed parse must leave info in a state that still answers, with empty text.
    EXPECT_EQ("", text(".bitrate"));
}

TEST(Mp3Tag, XingHeaderGivesTheVariableRate)
{
    // The average rate comes from the frame count: 41800 / 100 = 418 bytes a frame, and 418 * 8 *
    // 44100 / 1152 is about 128000 bit/s. The length is then 41800 * 8 / 128 = 2612 ms, rounded
    // down.
    Mp3Parsed p(mp3fix::xing(100, 41800));
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ("$true", p(".vbr"));
    EXPECT_EQ(100, p.info.frames);
    EXPECT_EQ("128", p(".bitrate"));
    EXPECT_EQ("2612", p(".length"));
    // A zero frame count counts one byte a frame; the length then divides by 1.
    Mp3Parsed zero(mp3fix::xing(0, 41800));
    // At one byte a frame the rate is about 306 bit/s, which rounds down to 0 kbit/s. Dividing by
    // 1 instead gives 41800 * 8 = 334400.
    EXPECT_EQ("0", zero(".bitrate"));
    EXPECT_EQ("334400", zero(".length"));
}

TEST(Mp3Tag, LeadingTagIsSkippedWhole)
{
    // A frame header inside the tag's text is no frame: the MPEG 2 frame behind the tag is.
    mp3fix::Bytes inside = mp3fix::frame(3, "COMM", mp3fix::text_body(0, mp3fix::Bytes("\xFF\xFB\x90\x00", 4) + "xxxxxxxx"));
    // An MPEG 2 header is used so that .version tells which frame was found: the decoy inside the
    // tag would report MPEG 1.0.
    mp3fix::Bytes mpeg2("\xFF\xF2\x80\xC0", 4);
    mpeg2.resize(4000, '\0');
    Mp3Parsed p(mp3fix::id3v2(3, inside, 3000) + mpeg2);
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ("v2.3.0", p(".id3"));
    EXPECT_EQ("MPEG 2.0 Layer 3", p(".version"));
    // The search distance counts from the tag's end: a large picture hides nothing.
    Mp3Parsed big(mp3fix::id3v2(3, mp3fix::frame(3, "APIC", mp3fix::Bytes(299000, 'p')), 300000) + mp3fix::audio(1000));
    // The tag takes 300000 bytes, more than the 210000 zero bytes that defeat the search below, so
    // this passes only if the tag's size is not charged to the search.
    ASSERT_EQ(1, big.ok);
    EXPECT_EQ("MPEG 1.0 Layer 3", big(".version"));
    EXPECT_EQ("APIC", big(".tags"));
    // Without a tag the search gives up after its distance.
    EXPECT_EQ(0, Mp3Parsed(mp3fix::Bytes(210000, '\0') + mp3fix::audio(1000)).ok);
}

TEST(Mp3Tag, FramesOfEveryVersion)
{
    // An empty argument or "0" asks for the number of frames, a positive number for that frame
    // with its name, counted from 1, and a name in either case for the text alone. Anything out of
    // range answers empty.
    for (int major : {3, 4}) {
        Mp3Parsed p(mp3fix::id3v2(major, mp3_two_text_frames(major)) + mp3fix::audio(2000));
        ASSERT_EQ(1, p.ok) << major;
        struct {
            const char *arg, *want;
        } cases[] = {{"", "2"},      {"0", "2"},      {"1", "TIT2 Title"}, {"2", "TPE1 Artist"},
                     {"3", ""},      {"-1", ""},      {"TIT2", "Title"},   {"tpe1", "Artist"},
                     {"TALB", ""}};
        for (const auto &c : cases)
            EXPECT_EQ(c.want, p(".tag", c.arg)) << major << " " << c.arg;
        EXPECT_EQ("TIT2 TPE1", p(".tags"));
    }
    // Three-letter names of version 2.2 are listed under their four-letter successors, so TT2
    // answers to TIT2. CRM and ZZZ do not appear in the list.
    Mp3Parsed v22(mp3fix::id3v2(2, mp3fix::frame(2, "TT2", mp3fix::text_body(0, "Old")) + mp3fix::frame(2, "CRM", mp3fix::text_body(0, "x")) +
                            mp3fix::frame(2, "ZZZ", mp3fix::text_body(0, "y"))) +
               mp3fix::audio(2000));
    ASSERT_EQ(1, v22.ok);
    EXPECT_EQ("v2.2.0", v22(".id3"));
    EXPECT_EQ("TIT2", v22(".tags"));
    EXPECT_EQ("Old", v22(".tag", "TIT2"));
}

TEST(Mp3Tag, FramesAfterALargePictureAreListed)
{
    // The picture is longer than the 4150 characters kept of a text, so the step to the next frame
    // has to use the frame's stored size and not the length that was kept.
    mp3fix::Bytes frames = mp3fix::frame(3, "APIC", mp3fix::Bytes(5000, '\x01')) + mp3fix::frame(3, "TPE1", mp3fix::text_body(0, "Artist"));
    Mp3Parsed p(mp3fix::id3v2(3, frames) + mp3fix::audio(2000));
    EXPECT_EQ("APIC TPE1", p(".tags"));
    EXPECT_EQ("Artist", p(".tag", "TPE1"));
}

TEST(Mp3Tag, AppendedTagIsReadFromItsFooter)
{
    mp3fix::Bytes frames = mp3_two_text_frames(4);
    // Nothing at the start of the file announces this tag. It is found from the end, where the
    // "3DI" footer repeats the version, flags and size needed to step back to the frames.
    Mp3Parsed p(mp3fix::audio(4000) + mp3fix::id3v2_appended(frames));
    ASSERT_EQ(1, p.ok);
    EXPECT_EQ("v2.4.0", p(".id3"));
    EXPECT_EQ("TIT2 TPE1", p(".tags"));
    // Before an ID3v1 tag too.
    Mp3Parsed both(mp3fix::audio(4000) + mp3fix::id3v2_appended(frames) + mp3fix::id3v1("One", "", 0, 17));
    EXPECT_EQ("TIT2 TPE1", both(".tags"));
    EXPECT_EQ("One", both(".title"));
}

TEST(Mp3Tag, TextEncodings)
{
    // Lengths are explicit because the bodies contain zero bytes. Some literals are split in two
    // because a \x escape takes in every hex digit that follows: without the split, "\x00" would
    // swallow the "e" of "eng".
    struct {
        mp3fix::Bytes body;
        const char *want;
    } cases[] = {
        {mp3fix::text_body(0, "Plain"), "Plain"},
        {mp3fix::text_body(1, "Wide"), "Wide"},
        {mp3fix::Bytes("\x02\x00W\x00i", 5), "Wi"},                  // UTF-16 big-endian without a mark
        {mp3fix::Bytes("\x03" "utf8", 5), "utf8"},                   // the encoding byte never stays
        {mp3fix::Bytes("\x01\xFF\xFEO\x00k\x00!", 8), "Ok"},         // an odd length loses its last byte
        {mp3fix::Bytes("\x00" "eng\x00" "note", 9), "eng note"},     // zero bytes become blanks
        {mp3fix::Bytes("\x00XXX\x00  note", 11), "note"},            // "XXX" goes, blanks collapse
        {mp3fix::Bytes("\x01\xFF\xFE" "a\x00\x00\x00\xFF\xFE" "b\x00", 11), "a b"},
        {mp3fix::Bytes("\x01\xFF\xFE\xE9\x00", 5), "\xC3\xA9"},       // UTF-16 becomes UTF-8
    };
    for (const auto &c : cases) {
        Mp3Parsed p(mp3fix::id3v2(3, mp3fix::frame(3, "TIT2", c.body)) + mp3fix::audio(2000));
        EXPECT_EQ(c.want, p(".tag", "TIT2")) << c.want;
    }
    // Texts are cut at 4150 characters.
    Mp3Parsed longest(mp3fix::id3v2(3, mp3fix::frame(3, "TXXX", mp3fix::text_body(0, std::string(9000, 'x')))) + mp3fix::audio(2000));
    EXPECT_EQ(4150u, longest(".tag", "TXXX").size());
    Mp3Parsed wide(mp3fix::id3v2(3, mp3fix::frame(3, "TXXX", mp3fix::text_body(1, std::string(6000, 'y')))) + mp3fix::audio(2000));
    // The limit applies to the converted text: 6000 UTF-16 characters take 12000 bytes in the
    // frame and are still cut to 4150.
    EXPECT_EQ(4150u, wide(".tag", "TXXX").size());
}

TEST(Mp3Tag, Id3v1Fields)
{
    // The comment field holds 30 bytes, from offset 97 to 126. Version 1.1 uses the last two for a
    // zero byte and the track, so 28 characters are left here and 30 in the tag without a track.
    Mp3Parsed v11(mp3fix::audio(4000) + mp3fix::id3v1("Song", std::string(40, 'c'), 7, 17));
    EXPECT_EQ("Song", v11(".title"));
    EXPECT_EQ("Artist", v11(".artist"));
    EXPECT_EQ("Album", v11(".album"));
    EXPECT_EQ("1999", v11(".year"));
    EXPECT_EQ("7", v11(".track"));
    EXPECT_EQ("Rock", v11(".genre"));
    EXPECT_EQ(std::string(28, 'c'), v11(".comment"));
    Mp3Parsed v10(mp3fix::audio(4000) + mp3fix::id3v1("Song", std::string(40, 'c'), 0, 148));
    EXPECT_EQ("-1", v10(".track"));
    // Genre 148 is one past the last name, 147, and must give empty text, as -1 does below.
    EXPECT_EQ("", v10(".genre"));
    EXPECT_EQ(std::string(30, 'c'), v10(".comment"));
    EXPECT_STREQ("Blues", mp3_genre_name(0));
    EXPECT_STREQ("Synthpop", mp3_genre_name(147));
    EXPECT_STREQ("", mp3_genre_name(-1));
}

TEST(Mp3Tag, LyingSizesStopTheListWhereTheDamageStarts)
{
    mp3fix::Bytes good = mp3fix::frame(3, "TIT2", mp3fix::text_body(0, "Title"));
    mp3fix::Bytes ext_huge = mp3fix::Bytes("\x7F\xFF\xFF\xFF", 4);
    // ok and tags are judged apart: a damaged frame list keeps the frames before the damage, and
    // the audio behind the tag is still found. Only a tag claiming more than the file holds, or a
    // file too short, leaves no audio. In the 2.4 case the size bytes 00 00 80 01 would read as 1
    // if the high bit were just masked off, which fits the one-byte body, so the frame must be
    // refused for the bit itself.
    struct {
        const char *what;
        mp3fix::Bytes file;
        int ok;
        const char *tags;
    } cases[] = {
        {"frame past the tag", mp3fix::id3v2(3, good + "TPE1" + mp3fix::be32(100000) + mp3fix::Bytes(2, '\0') + "xx") + mp3fix::audio(2000), 1,
         "TIT2"},
        {"negative 2.3 size", mp3fix::id3v2(3, good + "TPE1" + mp3fix::be32(0xFFFFFFF0) + mp3fix::Bytes(2, '\0') + "xx") + mp3fix::audio(2000), 1,
         "TIT2"},
        {"2.4 size not syncsafe", mp3fix::id3v2(4, good + "TPE1" + mp3fix::Bytes("\x00\x00\x80\x01", 4) + mp3fix::Bytes(2, '\0') + "x") +
                                      mp3fix::audio(2000),
         1, "TIT2"},
        {"tag larger than the file", mp3fix::Bytes("ID3\x03\x00\x00", 6) + mp3fix::syncsafe(1 << 20) + good + mp3fix::audio(2000), 0, ""},
        {"extended header past the tag", mp3fix::id3v2(3, ext_huge + good, 0, 0x40) + mp3fix::audio(2000), 1, ""},
        {"padding ends the frames", mp3fix::id3v2(3, good, 200) + mp3fix::audio(2000), 1, "TIT2"},
        {"footer larger than the file", mp3fix::audio(2000) + "3DI\x04\x00\x10" + mp3fix::syncsafe(1 << 20), 1, ""},
        {"short file", mp3fix::frame_header() + "abc", 0, ""},
    };
    for (const auto &c : cases) {
        Mp3Parsed p(c.file);
        EXPECT_EQ(c.ok, p.ok) << c.what;
        EXPECT_EQ(c.tags, p(".tags")) << c.what;
    }
    // The 2.4 case: the bad size is in the first frame's place when the text is read first.
    Mp3Parsed only_bad(mp3fix::id3v2(4, "TIT2" + mp3fix::Bytes("\x00\x00\x80\x01", 4) + mp3fix::Bytes(2, '\0') + "x") + mp3fix::audio(2000));
    EXPECT_EQ("", only_bad(".tags"));
}

TEST(Mp3Tag, ATagOfManyFramesKeepsOnlyAsManyAsTheCapsAllow)
{
    // Many one-byte frames: only the first MP3_TAG_FRAMES_MAX are kept.
    mp3fix::Bytes tiny;
    // Each body is only the encoding byte, so the text is empty and the numbered answer below ends
    // in a blank: "TIT2 ". Names alternate from TPE1, which puts TIT2 at the even numbers; the
    // check below therefore needs an even cap.
    for (int i = 0; i < 5000; i++)
        tiny += mp3fix::frame(3, i % 2 ? "TIT2" : "TPE1", mp3fix::Bytes(1, '\0'));
    Mp3Parsed many(mp3fix::id3v2(3, tiny) + mp3fix::audio(2000));
    ASSERT_EQ(1, many.ok);
    EXPECT_EQ(std::to_string(MP3_TAG_FRAMES_MAX), many(".tag", "0"));
    EXPECT_EQ("TIT2 ", many(".tag", std::to_string(MP3_TAG_FRAMES_MAX).c_str()));
    // Long texts: the frame that would pass MP3_TAG_TEXT_MAX and those after it are not kept.
    const size_t text = 4000;
    mp3fix::Bytes large;
    // The texts stay below the 4150 cut, so each counts in full, and the letter shows which frame
    // an answer came from.
    for (int i = 0; i < 600; i++)
        large += mp3fix::frame(3, "COMM", mp3fix::text_body(0, std::string(text, (char)('a' + i % 26))));
    Mp3Parsed big(mp3fix::id3v2(3, large + mp3fix::frame(3, "TIT2", mp3fix::text_body(0, "late"))) + mp3fix::audio(2000));
    ASSERT_EQ(1, big.ok);
    // Whole texts that fit under the cap. It has to stay below the 600 frames built above, or the
    // cap would never be reached.
    const size_t kept = MP3_TAG_TEXT_MAX / text;
    EXPECT_EQ(std::to_string(kept), big(".tag", "0"));
    // "late" is only four characters long, yet it is absent: the list ends at the first frame that
    // does not fit and does not go on to look for smaller ones.
    EXPECT_EQ("", big(".tag", "TIT2"));
    // Frames are numbered from 1 but the letters were assigned from 0, hence kept - 1.
    EXPECT_EQ("COMM " + std::string(text, (char)('a' + (kept - 1) % 26)), big(".tag", std::to_string(kept).c_str()));
}

TEST(Mp3Tag, EveryCutOfAFileEndsCleanly)
{
    mp3fix::Bytes whole = mp3fix::id3v2(3, mp3_two_text_frames(3) + mp3fix::frame(3, "APIC", mp3fix::Bytes(300, 'p'))) + mp3fix::xing(10, 600) +
                  mp3fix::id3v2_appended(mp3_two_text_frames(4)) + mp3fix::id3v1("T", "c", 3, 2);
    // Runs from the empty file up to and including the whole one, so every header, size field and
    // text is cut at each of its bytes. The answers are not compared; asking for them walks
    // whatever a partial parse left behind.
    for (size_t n = 0; n <= whole.size(); n++) {
        Mp3Parsed p(whole.substr(0, n));
        p(".tags");
        p(".tag", "2");
        p(".length");
    }
    Mp3Parsed full(whole);
    EXPECT_EQ(1, full.ok);
}

TEST(Mp3Tag, FileCacheRereadsATouchedFile)
{
    IniTemp dir("mp3");
    dir.write("a.mp3", mp3fix::audio(4000) + mp3fix::id3v1("First", "", 1, 1));
    const std::string path = dir.path("a.mp3");
    char out[BUF_LINE];
    // The counter is global and other tests may have moved it, so only the difference from here is
    // checked.
    const int reads = mp3_file_reads;
    mp3_get_property(path.c_str(), ".title", out, "");
    EXPECT_STREQ("First", out);
    mp3_get_property(path.c_str(), ".bitrate", out, "");
    EXPECT_STREQ("128", out);
    mp3_get_property(path.c_str(), ".track", out, "");
    EXPECT_STREQ("1", out);
    // Three properties of an unchanged file cost one read; the second and third came from the
    // cache.
    EXPECT_EQ(reads + 1, mp3_file_reads);
    dir.write("a.mp3", mp3fix::audio(4000) + mp3fix::id3v1("Second", "", 2, 1));
    auto when = std::filesystem::last_write_time(dir.native("a.mp3"));
    // Both versions are 4000 + 128 bytes long, so the size cannot give the change away. Moving the
    // time ten seconds on makes it differ even if both writes fall within one tick of the file
    // clock.
    std::filesystem::last_write_time(dir.native("a.mp3"), when + std::chrono::seconds(10));
    mp3_get_property(path.c_str(), ".title", out, "");
    EXPECT_STREQ("Second", out);
    EXPECT_EQ(reads + 2, mp3_file_reads);
    // No MPEG audio, no file, a device name: empty, and the cache forgets the last file.
    dir.write("t.mp3", std::string(3000, 't'));
    for (const std::string &p : {dir.path("t.mp3"), dir.path("none.mp3"), std::string("nul.mp3"), std::string()}) {
        mp3_get_property(p.c_str(), ".bitrate", out, "");
        EXPECT_STREQ("", out) << p;
    }
    EXPECT_STREQ("", mp3_cache.path);
    // The cache outlives the test, so it is cleared here to leave nothing for the next one.
    mp3_info_clear(&mp3_cache);
}

TEST(Mp3Tag, MutatedFilesEndCleanly)
{
    // The seeds differ in layout: a leading 2.3 tag with Xing and ID3v1, a 2.2 tag, an appended
    // 2.4 tag, and a 2.4 tag whose flags announce an extended header although frames follow
    // directly.
    const mp3fix::Bytes seeds[] = {
        mp3fix::id3v2(3, mp3_two_text_frames(3) + mp3fix::frame(3, "APIC", mp3fix::Bytes(300, 'p'))) +
            mp3fix::xing(10, 600) + mp3fix::id3v1("T", "c", 3, 2),
        mp3fix::id3v2(2, mp3fix::frame(2, "TT2", mp3fix::text_body(1, "Old"))) + mp3fix::audio(500),
        mp3fix::audio(700) + mp3fix::id3v2_appended(mp3_two_text_frames(4)),
        mp3fix::id3v2(4, mp3_two_text_frames(4), 0, 0x40) + mp3fix::audio(500),
    };
    // Bytes that make sizes, markers and encodings lie.
    const unsigned char picks[] = {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFE, 0xFF, 'I', 'D', '3'};
    // A fixed seed gives the same sequence on every run, so an input that fails can be reproduced.
    std::mt19937 rng(70);
    int parsed = 0;
    for (int n = 0; n < 10000; n++) {
        // The 4 must match the number of seeds, or some would be left out or the index would run
        // past the array.
        mp3fix::Bytes b = seeds[n % 4];
        int changes = 1 + (int)(rng() % 8);
        for (int k = 0; k < changes; k++) {
            size_t at = rng() % b.size();
            // Half of the changes take a byte from picks and half take any value, so likely
            // trouble spots come up often without excluding the rest.
            b[at] = (char)(rng() % 2 ? picks[rng() % sizeof picks] : rng());
        }
        // About a quarter of the inputs are also cut short, possibly to nothing. The remainder is
        // taken before the cut, while b still has bytes, so it never divides by zero.
        if (rng() % 4 == 0)
            b.resize(rng() % b.size());
        Mp3Parsed p(b);
        parsed += p.ok;
        p(".tags");
        p(".tag", "1");
        p(".length");
        p(".bitrate");
    }
    // Guards the test itself: if no changed file parsed any more, the loop would have exercised
    // only the rejection path.
    EXPECT_GT(parsed, 0);
}
