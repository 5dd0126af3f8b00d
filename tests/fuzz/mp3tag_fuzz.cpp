// The MP3 reader on hostile bytes: every property of whatever it reads, and an answer that
// always fits its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "media/mp3tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each of these must answer with an empty text when the parse fails. The ".tag" property is
    // asked apart, in the second loop, because it takes an argument.
    static const char *const properties[] = {".title", ".artist", ".album",   ".year",  ".comment", ".genre",
                                             ".track", ".length", ".version", ".bitrate", ".vbr",    ".sample",
                                             ".mode",  ".crc",    ".id3",     ".tags",   ".copyright"};
    static const char *const args[] = {"", "0", "1", "2", "9998", "TIT2", "APIC"};
    Mp3Info info{};
    mp3_info_clear(&info);
    int ok = mp3_parse_memory(data, size, &info);
    // Being static, the buffer still holds the previous answer, even one from an earlier input.
    // After a failed parse, an answer that left it untouched would therefore show up as leftover
    // text.
    static char out[BUF_LINE];
    for (const char *p : properties) {
        mp3_answer(&info, p, "", out);
        if (strlen(out) > (size_t)BUF_LINE_CAP || (!ok && out[0]))
            abort();
    }
    for (const char *a : args) {
        mp3_answer(&info, ".tag", a, out);
        if (strlen(out) > (size_t)BUF_LINE_CAP * 2 + 1)
            abort();
    }
    // Cleared only after the last answer, since every mp3_answer call reads this record.
    mp3_info_clear(&info);
    return 0;
}
