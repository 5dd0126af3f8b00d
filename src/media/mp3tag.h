// MP3 stream facts and tags for the $sound identifier: the first MPEG audio frame header,
// a Xing VBR header, an ID3v1 tag and an ID3v2 tag (2.2, 2.3, 2.4; at the start or appended
// at the end). Files come from peers, so every size read from them is checked against the
// tag and the file before it is used. The last file read is kept, so several properties of
// one unchanged file read it once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/text.h"

struct TextLine;

// A tag comes from a peer: no more frames than this are kept, nor more text in all of them
// (a frame that would pass it ends the list).
constexpr int MP3_TAG_FRAMES_MAX = 1000;
constexpr size_t MP3_TAG_TEXT_MAX = 1 << 20;

struct Mp3Info {
    char path[BUF_PATH];
    int64_t mtime;
    int64_t size;
    uint32_t header;      // the first frame header, big-endian as read
    int vbr;              // a Xing header was found
    long frames;          // its frame count, -1 when absent
    char title[31], artist[31], album[31], year[5], comment[31];
    int track;            // ID3v1.1 track, -1 when none
    int genre;            // ID3v1 genre byte, -1 when no tag
    char id3[16];         // "v2.3.0", empty without an ID3v2 tag
    int id3_flags;
    int64_t id3_size;
    int64_t id3_end;      // file position where the ID3v2 tag ends
    TextLine *tags;       // pairs: frame identifier (tag 0), then its text (tag 1)
};

// Where the reader takes its bytes: an open file, or memory when file is null.
struct Mp3Source {
    FILE *file;
    const unsigned char *data;
    int64_t size;
    unsigned char buf[4096];
    int64_t buf_at;
    int buf_len;
};

// Reads a stream into info (cleared first; info->tags freed): 1 when an MPEG audio frame
// was found, else 0 with no frame facts.
int mp3_parse(Mp3Source *src, Mp3Info *info);
int mp3_parse_memory(const unsigned char *data, size_t size, Mp3Info *info);
// Frees the frame list and clears the record.
void mp3_info_clear(Mp3Info *info);
// The answer to one property (".title", ".bitrate", ".tag" with its argument ...) into out
// (BUF_LINE); empty for an unknown property.
void mp3_answer(const Mp3Info *info, const char *property, const char *arg, char *out);
// 1 when the 32-bit header is a valid MPEG audio frame header.
int mp3_header_valid(uint32_t header);
// The ID3v1 genre name of a byte, empty outside the list.
const char *mp3_genre_name(int genre);

// The cache of the last file: 1 when the file holds an MPEG audio frame (the cache then
// describes it), 0 otherwise (the cache cleared).
int mp3_read_file(const char *path);
extern Mp3Info mp3_cache;
// Files actually read (not answered from the cache): for tests and the benchmark.
extern int mp3_file_reads;
