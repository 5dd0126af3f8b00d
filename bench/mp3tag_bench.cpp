// The MP3 reader on files: a 5 MB file without a frame (the search gives up after its
// distance) against reading the whole file with fread, and 20 property reads of one cached
// file against one read that parses it. Best of three, processor time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/text.h"
#include "media/mp3tag.h"
#include "media/services.h"
#include "app/wiring.h"

namespace {

// The MP3 functions get backslash paths; fopen and the streams keep the native form, which is why
// main holds both.
std::string mp3_program_form(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// The temporary stream is closed when the statement ends, so the bytes are in the file before
// anything reads it.
void mp3_write(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    const auto dir = std::filesystem::temp_directory_path() / ("mp3bench" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto plain = dir / "plain.mp3", tagged = dir / "tagged.mp3";
    // 5,242,880 bytes of 'a': with no 0xFF byte there is nothing that could begin a frame header.
    mp3_write(plain, std::string(5 << 20, 'a'));
    // The lengths are given because the literals contain zero bytes, which would otherwise cut
    // them short. An ID3 size holds 7 bits to a byte, so 0x10 in the third place is 16 * 128 =
    // 2048, the size body is padded to below.
    std::string tag = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x10\x00", 4);
    std::string body;
    for (const char *id : {"TIT2", "TPE1", "TALB", "COMM"}) {
        // A zero encoding byte and 20 characters make 21, which fits the last byte of the size
        // field. With its 10-byte header a frame takes 31 bytes, so the four fill 124 of the 2048.
        std::string text = std::string(1, '\0') + "some text of a frame";
        body += id;
        body += std::string("\x00\x00\x00", 3) + (char)text.size() + std::string(2, '\0') + text;
    }
    body.resize(2048, '\0');
    std::string audio("\xFF\xFB\x90\x00", 4);
    // Zeros after the one header bring the audio to 1 MiB.
    audio.resize(1 << 20, '\0');
    mp3_write(tagged, tag + body + audio);
    const std::string plain_path = mp3_program_form(plain.string()), tagged_path = mp3_program_form(tagged.string());

    std::vector<char> buf(1 << 16);
    const double read_all = bench_best_of_three([&] {
        for (int i = 0; i < 20; i++) {
            FILE *f = fopen(plain.c_str(), "rb");
            // 5 MiB is 80 full buffers; the next fread returns 0 and ends the loop.
            while (fread(buf.data(), 1, buf.size(), f) == buf.size()) {
            }
            fclose(f);
        }
    });
    const double scan = bench_best_of_three([&] {
        for (int i = 0; i < 20; i++)
            if (mp3_read_file(plain_path.c_str()))
                exit(1);
    });
    bench_report("5 MB without a frame vs reading the file", scan, read_all);

    char out[BUF_LINE];
    const double uncached = bench_best_of_three([&] {
        for (int i = 0; i < 200; i++) {
            // Emptying the cache before each read forces a parse every time.
            mp3_info_clear(&mp3_cache);
            mp3_get_property(tagged_path.c_str(), ".title", out, "");
        }
    });
    const double cached = bench_best_of_three([&] {
        for (int i = 0; i < 200; i++)
            for (const char *p : {".tags", ".bitrate", ".length", ".id3", ".mode"})
                for (int k = 0; k < 4; k++)
                    mp3_get_property(tagged_path.c_str(), p, out, "");
    });
    bench_report("20 cached property reads vs one uncached", cached, uncached);
    std::filesystem::remove_all(dir);
    return 0;
}
