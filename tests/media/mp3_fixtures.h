// Small MP3 files built byte by byte: frames, Xing headers, ID3v1 and ID3v2 tags.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace mp3fix {

using Bytes = std::string;

// One MPEG 1 Layer III frame header, 128 kbit/s, 44100 Hz, stereo, no CRC.
inline Bytes frame_header()
{
    return Bytes("\xFF\xFB\x90\x00", 4);
}

// Audio: the header and zero bytes up to size.
inline Bytes audio(size_t size)
{
    Bytes b = frame_header();
    b.resize(size, '\0');
    return b;
}

inline Bytes be32(uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; i++)
        b[i] = (char)(v >> (24 - 8 * i));
    return b;
}

inline Bytes syncsafe(uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; i++)
        b[i] = (char)((v >> (21 - 7 * i)) & 0x7F);
    return b;
}

// A frame of version 3 or 4 (10-byte header) or 2 (6-byte header).
inline Bytes frame(int major, const std::string &id, const Bytes &body)
{
    Bytes b = id;
    if (major == 2) {
        uint32_t n = (uint32_t)body.size();
        b += (char)(n >> 16);
        b += (char)(n >> 8);
        b += (char)n;
    } else {
        b += major == 3 ? be32((uint32_t)body.size()) : syncsafe((uint32_t)body.size());
        b += Bytes(2, '\0');
    }
    return b + body;
}

// A text frame body in encoding 0 (Latin-1) or 1 (UTF-16 with a little-endian mark).
inline Bytes text_body(int encoding, const std::string &text)
{
    Bytes b(1, (char)encoding);
    if (encoding == 1) {
        b += "\xFF\xFE";
        for (char c : text) {
            b += c;
            b += '\0';
        }
    } else {
        b += text;
    }
    return b;
}

// An ID3v2 tag of that version holding the frames, padded with zeros to total bytes (when
// larger); footer writes "3DI" and a footer in place of the header (for appended tags).
inline Bytes id3v2(int major, const Bytes &frames, size_t total = 0, int flags = 0)
{
    Bytes body = frames;
    if (total > body.size() + 10)
        body.resize(total - 10, '\0');
    Bytes head = "ID3";
    head += (char)major;
    head += '\0';
    head += (char)flags;
    head += syncsafe((uint32_t)body.size());
    return head + body;
}

inline Bytes id3v2_appended(const Bytes &frames)
{
    Bytes tag = id3v2(4, frames, 0, 0x10);
    Bytes footer = "3DI";
    footer += tag.substr(3, 7);
    return tag + footer;
}

// An ID3v1 tag; track above 0 makes it version 1.1.
inline Bytes id3v1(const std::string &title, const std::string &comment, int track, int genre)
{
    Bytes t(128, '\0');
    memcpy(&t[0], "TAG", 3);
    memcpy(&t[3], title.data(), title.size() < 30 ? title.size() : 30);
    memcpy(&t[33], "Artist", 6);
    memcpy(&t[63], "Album", 5);
    memcpy(&t[93], "1999", 4);
    memcpy(&t[97], comment.data(), comment.size() < 30 ? comment.size() : 30);
    if (track > 0) {
        t[125] = 0;
        t[126] = (char)track;
    }
    t[127] = (char)genre;
    return t;
}

// A VBR file: a frame whose Xing header stands behind the side information, with a frame
// count, padded to size.
inline Bytes xing(uint32_t frames, size_t size)
{
    Bytes b = frame_header() + Bytes(32, '\0') + "Xing" + be32(1) + be32(frames);
    b.resize(size, '\0');
    return b;
}

}  // namespace mp3fix
