// MP3 frame header, Xing, ID3v1 and ID3v2 reading. Every length taken from the file is
// checked against the tag and the file before anything is sought or read with it.
#include "media/mp3tag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/utf8.h"
#include "extensions/binvar.h"
#include "media/services.h"

// The last file parsed is kept here, and property answers are formatted from it. mp3_get_property
// calls mp3_read_file, which returns at once when the cache still matches the file, or else opens
// it and hands an Mp3Source to mp3_parse. The parser skips a leading ID3v2 tag while collecting
// its frames, finds the first valid MPEG header, then looks for Xing data and the ID3v1 block at
// the end. mp3_answer works from the filled Mp3Info alone, so it serves mp3_parse_memory's results
// just as well. A failed parse leaves the info cleared, with header 0.
Mp3Info mp3_cache;
// Counts the parses started on an opened file; cache hits do not raise it.
int mp3_file_reads = 0;

// Past this many bytes after the start (or after a leading ID3v2 tag) no frame is sought.
static const int64_t MP3_SCAN_LIMIT = 204800;

// The position in this list is the genre number stored in the ID3v1 tag, so entries must not be
// reordered.
static const char *const mp3_genres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
    "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop",
    "Synthpop",
};
// mp3_genre_name has the same 148 as its bound; both change together if the list grows.
static_assert(sizeof(mp3_genres) / sizeof(mp3_genres[0]) == 148, "genres 0-147");

// Covers -1, which means no ID3v1 tag, and the byte values 148 to 255, which have no name here.
const char *mp3_genre_name(int genre)
{
    return genre >= 0 && genre < 148 ? mp3_genres[genre] : "";
}

// Version 2.2 frame identifiers and their 2.3 forms; CRM has none.
static const char *const mp3_v22_ids[][2] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"CRM", ""},     {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
    {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"},
    {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
    {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"},
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"},
    {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
    {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};
static_assert(sizeof(mp3_v22_ids) / sizeof(mp3_v22_ids[0]) == 63, "63 rows");

// ---- Reading ----------------------------------------------------------------------------

// Bytes read at pos into dst: n, or fewer at the end of the stream.
static int mp3_read_at(Mp3Source *s, int64_t pos, void *dst, int n)
{
    if (pos < 0 || n <= 0 || pos >= s->size)
        return 0;
    // Compared by subtraction, so a large pos cannot overflow. After this the request lies wholly
    // inside the stream.
    if (n > s->size - pos)
        n = (int)(s->size - pos);
    if (!s->file) {
        memcpy(dst, s->data + pos, (size_t)n);
        return n;
    }
    // Requests larger than the buffer go straight to the file and leave the buffered window as it
    // was.
    if (n > (int)sizeof s->buf) {
        if (!binvar_os_seek(s->file, pos, SEEK_SET))
            return 0;
        return (int)fread(dst, 1, (size_t)n, s->file);
    }
    // The window is refilled from pos onwards, so the byte-by-byte scan in mp3_parse touches the
    // file only once per buffer length.
    if (pos < s->buf_at || pos + n > s->buf_at + s->buf_len) {
        // Emptied before the seek: if that fails, old bytes must not pass for those at the new
        // position.
        s->buf_len = 0;
        s->buf_at = pos;
        if (!binvar_os_seek(s->file, pos, SEEK_SET))
            return 0;
        s->buf_len = (int)fread(s->buf, 1, sizeof s->buf, s->file);
        if (n > s->buf_len)
            n = s->buf_len;
    }
    memcpy(dst, s->buf + (pos - s->buf_at), (size_t)n);
    return n;
}

// The casts come before the shifts so that a first byte of 0x80 or more is not shifted into the
// sign of an int.
static uint32_t mp3_be32(const unsigned char *b)
{
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

// A syncsafe number (seven bits a byte); -1 when a byte has its top bit set.
static int64_t mp3_syncsafe(const unsigned char *b)
{
    // Bytes 00 00 02 01 give 2 * 128 + 1 = 257, where mp3_be32 would give 513.
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80)
        return -1;
    return (int64_t)b[0] << 21 | (int64_t)b[1] << 14 | (int64_t)b[2] << 7 | b[3];
}

// Eleven sync bits must be set, and the reserved version, layer, sample rate and emphasis values
// are refused, as are bit rate indexes 0 and 15. This keeps chance 0xFF bytes from being taken for
// a frame. 0xFFFB9064 passes: version bits 3, layer bits 1, bit rate index 9, sample rate index 0.
int mp3_header_valid(uint32_t h)
{
    return (h & 0xFFE00000u) == 0xFFE00000u && ((h >> 19) & 3) != 1 && ((h >> 17) & 3) != 0 &&
           ((h >> 12) & 15) != 0 && ((h >> 12) & 15) != 15 && ((h >> 10) & 3) != 3 && (h & 3) != 2;
}

// Frame text: the encoding byte goes; UTF-16 becomes UTF-8 with its byte-order marks gone
// and its zero units as blanks; zero bytes become blanks. At most 4150 characters.
static char *mp3_frame_text(const unsigned char *body, int n)
{
    // A first byte above 3 is not an encoding byte; it stays in the text, which is then copied
    // byte by byte.
    int encoding = n > 0 && body[0] <= 3 ? body[0] : -1;
    if (encoding >= 0) {
        body++;
        n--;
    }
    char *text = nullptr;
    int collapse = 0;
    if (encoding == 1 || encoding == 2) {
        // An odd last byte cannot form a unit and is dropped.
        n &= ~1;
        utf16_t *units = (utf16_t *)malloc(((size_t)n / 2 + 1) * sizeof(utf16_t));
        if (!units)
            return nullptr;
        // Encoding 1 starts as little-endian and 2 as big-endian, until a byte-order mark says
        // otherwise.
        int big = encoding == 2, count = 0;
        for (int i = 0; i + 1 < n; i += 2) {
            unsigned u = big ? (unsigned)body[i] << 8 | body[i + 1] : (unsigned)body[i + 1] << 8 | body[i];
            if (u == 0xFEFF)
                continue;
            // A mark that reads as FFFE was written in the other order, so the reading flips. With
            // encoding 1, bytes FE FF 00 41 flip to big-endian and then give "A".
            if (u == 0xFFFE) {
                big = !big;
                continue;
            }
            units[count++] = (utf16_t)(u ? u : ' ');
        }
        units[count] = 0;
        text = count ? utf16_to_utf8_dup(units, count) : nullptr;
        free(units);
        // A body with no units yields an empty string, because the caller takes null as a reason
        // to stop reading frames.
        if (!text)
            text = (char *)calloc(1, 1);
        collapse = 1;
    } else {
        if (n > TEXTLINE_MAX)
            n = TEXTLINE_MAX;
        text = (char *)malloc((size_t)n + 1);
        if (!text)
            return nullptr;
        for (int i = 0; i < n; i++)
            text[i] = body[i] ? (char)body[i] : ' ';
        text[n] = 0;
    }
    if (!text)
        return nullptr;
    // Only converted text can be this long, since one UTF-16 unit may take three bytes in UTF-8;
    // the other branch has already limited n.
    if (strlen(text) > (size_t)TEXTLINE_MAX) {
        // Cut at a character's first byte, never inside a UTF-8 sequence.
        int cut = TEXTLINE_MAX;
        while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80)
            cut--;
        text[cut] = 0;
    }
    if (!strncmp(text, "XXX", 3)) {
        // The moved length includes the terminating zero. The regions overlap, hence memmove.
        memmove(text, text + 3, strlen(text + 3) + 1);
        collapse = 1;
    }
    if (collapse)
        text_collapse_char(text, ' ');
    else
        text_trim_right_char(text, ' ');
    return text;
}

// The frames of the tag from pos up to its end. A frame's body is read only as far as its
// text can reach; the rest is skipped. The list ends at the caps on frames and text kept.
static void mp3_read_frames(Mp3Source *s, Mp3Info *info, int major, int64_t pos, int64_t end)
{
    // Other major versions have no frame layout here; the caller still reports the tag's version.
    if (major < 2 || major > 4)
        return;
    // Version 2.2 headers are a three-byte identifier and a three-byte size. Later ones have four
    // bytes of each and two flag bytes.
    const int head = major == 2 ? 6 : 10, idlen = major == 2 ? 3 : 4;
    // UTF-16 needs two bytes a unit; room too for the encoding byte and a byte-order mark.
    const int body_max = TEXTLINE_MAX * 2 + 8;
    unsigned char *body = (unsigned char *)malloc((size_t)body_max);
    if (!body)
        return;
    int kept = 0;
    size_t text_kept = 0;
    while (pos + head <= end && kept < MP3_TAG_FRAMES_MAX) {
        unsigned char h[10];
        if (mp3_read_at(s, pos, h, head) != head)
            break;
        // An identifier of zeros is the padding behind the last frame. In version 2.2 h[3] already
        // belongs to the size, so it is not tested.
        if (!h[0] && !h[1] && !h[2] && (idlen == 3 || !h[3]))
            break;
        // "3DI" is the identifier of a tag footer, not of a frame.
        if (!memcmp(h, "3DI", 3))
            break;
        int64_t size;
        // The size field differs by version: three plain bytes in 2.2, four plain bytes in 2.3,
        // four syncsafe bytes in 2.4.
        if (major == 2)
            size = (int64_t)h[3] << 16 | (int64_t)h[4] << 8 | h[5];
        else if (major == 3)
            size = mp3_be32(h + 4);
        else
            size = mp3_syncsafe(h + 4);
        // Also catches the -1 of a bad syncsafe size. The list has to end here, because without a
        // usable size the next frame cannot be found.
        if (size < 0 || size > end - pos - head)
            break;
        if (size > 0) {
            char id[5] = {0};
            memcpy(id, h, (size_t)idlen);
            // Cuts a blank-padded identifier short: "TT2 " in a four-byte field is kept as "TT2".
            for (char *p = id; *p; p++)
                if (*p == ' ') {
                    *p = 0;
                    break;
                }
            if (major == 2) {
                // An identifier missing from the table, or CRM, maps to an empty string, and the
                // frame is then stepped over without being read.
                const char *mapped = "";
                for (const auto &row : mp3_v22_ids)
                    if (!strcasecmp(row[0], id)) {
                        mapped = row[1];
                        break;
                    }
                buf_copy(id, mapped);
            }
            if (id[0]) {
                int want = size < body_max ? (int)size : body_max;
                if (mp3_read_at(s, pos + head, body, want) != want)
                    break;
                char *text = mp3_frame_text(body, want);
                if (!text)
                    break;
                size_t length = strlen(text);
                // text_kept never exceeds the cap, so the subtraction cannot wrap below zero.
                if (length > MP3_TAG_TEXT_MAX - text_kept) {
                    free(text);
                    break;
                }
                // Each frame becomes two neighbouring lines, the identifier with tag 0 and its
                // text with tag 1; mp3_answer depends on that pairing. Inside this block head is
                // the list and hides the header length of the same name.
                TextLine *head = list_append(info->tags, (const char *)id, 0);
                if (!head) {
                    free(text);
                    break;
                }
                info->tags = head;
                head = list_append(info->tags, (const char *)text, 1);
                free(text);
                if (!head) {
                    // Takes the identifier back off, so that none is left in the list without its
                    // text.
                    info->tags = list_pop_back(info->tags);
                    break;
                }
                kept++;
                text_kept += length;
            }
        }
        // Here head is the header length again. The step uses the full size, even when only part
        // of the body was read.
        pos += head + size;
    }
    free(body);
}

// An ID3v2 header at pos ("ID3" at the start, "3DI" as a footer): 1 read (the frames with
// it), 0 none there, -1 a tag that cannot be read.
static int mp3_read_id3v2(Mp3Source *s, Mp3Info *info, int64_t pos, int footer)
{
    unsigned char h[10];
    if (mp3_read_at(s, pos, h, 10) != 10)
        return 0;
    if (memcmp(h, footer ? "3DI" : "ID3", 3) || h[3] > 4 || h[4] == 0xFF)
        return 0;
    int64_t size = mp3_syncsafe(h + 6);
    if (size < 0)
        return 0;
    // A footer stands behind the frames, so they start size bytes before it; a header stands ten
    // bytes in front of them.
    int64_t first = footer ? pos - size : pos + 10;
    // The lower bound matters for a footer, whose frames need room for a ten-byte header before
    // them. A leading tag that runs past the end of the file returns -1, which makes mp3_parse
    // give up.
    if (first < 10 || first + size > s->size)
        return footer ? 0 : -1;
    const int major = h[3], flags = h[5];
    // Filled only once the tag's bounds hold; mp3_parse tests id3[0] to learn whether a tag was
    // found.
    snprintf(info->id3, sizeof info->id3, "v2.%d.%d", major, h[4]);
    info->id3_flags = flags;
    info->id3_size = size;
    const int64_t end = first + size;
    // Set before the frames are read, so the search for audio resumes at the right place even if
    // the frame list breaks off early.
    info->id3_end = end;
    if ((flags & 0x40) && (major == 3 || major == 4)) {
        unsigned char e[4];
        if (mp3_read_at(s, first, e, 4) != 4)
            return 1;
        // The extended header's size leaves out its own four bytes in version 2.3 and includes
        // them in 2.4: a stored 6 skips 10 bytes in the first and 6 in the second.
        int64_t skip = major == 4 ? mp3_syncsafe(e) : (int64_t)mp3_be32(e) + 4;
        // An impossible extended header costs only the frames; the tag still counts as read.
        if (skip < 4 || skip > end - first)
            return 1;
        first += skip;
    }
    mp3_read_frames(s, info, major, first, end);
    return 1;
}

// dst needs room for n + 1 bytes. The text ends at the first zero byte, or after all n bytes if
// there is none, and then loses its trailing blanks.
static void mp3_v1_field(char *dst, const unsigned char *src, int n)
{
    memcpy(dst, src, (size_t)n);
    dst[n] = 0;
    size_t len = strlen(dst);
    while (len && (dst[len - 1] == ' '))
        dst[--len] = 0;
}

static void mp3_read_id3v1(const unsigned char *t, Mp3Info *info)
{
    if (memcmp(t, "TAG", 3))
        return;
    mp3_v1_field(info->title, t + 3, 30);
    mp3_v1_field(info->artist, t + 33, 30);
    mp3_v1_field(info->album, t + 63, 30);
    mp3_v1_field(info->year, t + 93, 4);
    // A zero at 125 followed by a non-zero byte is the ID3v1.1 form, in which the comment gives up
    // its last two bytes for a track number. Otherwise track stays -1.
    if (t[125] == 0 && t[126] != 0) {
        mp3_v1_field(info->comment, t + 97, 28);
        info->track = t[126];
    } else {
        mp3_v1_field(info->comment, t + 97, 30);
    }
    // Any stored byte is 0 or more, so a genre that is not negative tells mp3_parse that an ID3v1
    // tag exists.
    info->genre = t[127];
}

// The list is freed first, as the memset would lose its pointer. An Mp3Info must therefore be
// zeroed or already in use before its first clear. Clearing also empties path, so a cleared cache
// matches no file.
void mp3_info_clear(Mp3Info *info)
{
    list_free(&info->tags);
    memset(info, 0, sizeof *info);
    info->frames = -1;
    info->track = -1;
    info->genre = -1;
}

int mp3_parse(Mp3Source *s, Mp3Info *info)
{
    mp3_info_clear(info);
    s->buf_at = 0;
    s->buf_len = 0;
    if (s->size <= 0)
        return 0;
    info->size = s->size;
    int64_t limit = MP3_SCAN_LIMIT, at = -1;
    int tag_read = 0;
    for (int64_t i = 0; i <= limit; i++) {
        unsigned char b[10];
        // Only a sync byte or a tag's "I" can start anything: others are passed over in
        // the buffer, without a read each.
        if (mp3_read_at(s, i, b, 1) != 1)
            break;
        if (b[0] != 0xFF && (b[0] != 'I' || tag_read))
            continue;
        int got = mp3_read_at(s, i, b, 10);
        // Fewer than four bytes left cannot hold a frame header, and later positions have fewer
        // still.
        if (got < 4)
            break;
        if (!tag_read && got == 10 && b[0] == 'I') {
            int r = mp3_read_id3v2(s, info, i, 0);
            // A tag whose end is unknown gives no place to resume from, so the file counts as
            // having no audio.
            if (r < 0)
                break;
            if (r) {
                // The search starts again behind the tag, with its whole distance ahead.
                tag_read = 1;
                i = info->id3_end;
                limit = i + MP3_SCAN_LIMIT;
                // Cancels the loop's own increment. A tag at 0 with size 257 ends at 267, so the
                // next byte examined is 267 and the limit becomes 205067.
                i--;
                continue;
            }
        }
        if (mp3_header_valid(mp3_be32(b))) {
            at = i;
            break;
        }
    }
    // Without a frame the tag is discarded too, so the caller never gets half-filled info.
    if (at < 0) {
        mp3_info_clear(info);
        return 0;
    }
    unsigned char b[12];
    mp3_read_at(s, at, b, 4);
    info->header = mp3_be32(b);
    const int mpeg1 = ((info->header >> 19) & 3) == 3, mono = ((info->header >> 6) & 3) == 3;
    // The Xing mark comes after the four header bytes and the side information, whose length
    // depends on version and channels. For MPEG 1 stereo it is sought 36 bytes after the frame's
    // start.
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (mp3_read_at(s, at + 4 + side, b, 12) != 12) {
        mp3_info_clear(info);
        return 0;
    }
    if (!memcmp(b, "Xing", 4)) {
        info->vbr = 1;
        // The lowest flag bit says that a frame count follows; without it frames stays -1. The
        // mask keeps the count positive where long has 32 bits.
        if (b[7] & 1)
            info->frames = (long)(mp3_be32(b + 8) & 0x7FFFFFFF);
    }
    unsigned char v1[128];
    // A stream shorter than 128 bytes gives a negative position here, so the read returns 0 and
    // the parse fails.
    if (mp3_read_at(s, s->size - 128, v1, 128) != 128) {
        mp3_info_clear(info);
        return 0;
    }
    mp3_read_id3v1(v1, info);
    if (!info->id3[0]) {
        // A tag at the end sits before the ID3v1 block if there is one. With 5000 bytes and such a
        // block, the footer is looked for at 5000 - 128 - 10 = 4862.
        int64_t footer = s->size - (info->genre >= 0 ? 128 : 0) - 10;
        if (footer > 0)
            mp3_read_id3v2(s, info, footer, 1);
    }
    return 1;
}

// The zeroed source has no file, which is what sends mp3_read_at to data. The bytes are only
// borrowed and must stay valid until the call returns; info must be fit for mp3_info_clear.
int mp3_parse_memory(const unsigned char *data, size_t size, Mp3Info *info)
{
    Mp3Source *s = (Mp3Source *)calloc(1, sizeof(Mp3Source));
    if (!s)
        return 0;
    s->data = data;
    s->size = (int64_t)size;
    int ok = mp3_parse(s, info);
    free(s);
    return ok;
}

int mp3_read_file(const char *path)
{
    if (!path || !*path || file_is_device(path)) {
        mp3_info_clear(&mp3_cache);
        return 0;
    }
    FsysFileInfo fi;
    // Taken before the file is opened, so a change during the parse that moves the time makes the
    // next call read again.
    int64_t mtime = fsys_file_info(path, &fi) ? fi.mtime : 0;
    uint64_t size = 0;
    // Path, time and size must all match, which catches a rewritten file of another length even
    // when its time is unchanged.
    if (mp3_cache.path[0] && !strcasecmp(mp3_cache.path, path) && mp3_cache.mtime == mtime &&
        fsys_size64(path, &size) && (int64_t)size == mp3_cache.size)
        return 1;
    mp3_info_clear(&mp3_cache);
    FILE *f = binvar_os_open(path, "rb");
    if (!f)
        return 0;
    Mp3Source *s = (Mp3Source *)calloc(1, sizeof(Mp3Source));
    int ok = 0;
    if (s && binvar_os_seek(f, 0, SEEK_END)) {
        // If the position cannot be told, end stays 0 and mp3_parse refuses the empty source.
        int64_t end = 0;
        binvar_os_tell(f, &end);
        s->file = f;
        s->size = end;
        mp3_file_reads++;
        ok = mp3_parse(s, &mp3_cache);
    }
    free(s);
    fclose(f);
    // Only a success records the path, so a file that failed is tried again on the next call.
    if (ok) {
        buf_copy(mp3_cache.path, path);
        mp3_cache.mtime = mtime;
    }
    return ok;
}

// ---- Answers ----------------------------------------------------------------------------

static int mp3_version_bits(const Mp3Info *i)
{
    return (int)((i->header >> 19) & 3);
}

// The bits count downwards: 3 is Layer I, 2 is Layer II and 1 is Layer III.
static int mp3_layer_bits(const Mp3Info *i)
{
    return (int)((i->header >> 17) & 3);
}

static long mp3_sample_rate(const Mp3Info *i)
{
    // Rows follow the version bits: MPEG 2.5, reserved, MPEG 2, MPEG 1.
    static const long rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    int index = (int)((i->header >> 10) & 3);
    return index == 3 ? 0 : rates[mp3_version_bits(i)][index];
}

static long mp3_bit_rate(const Mp3Info *i)
{
    const int layer = mp3_layer_bits(i);
    if (i->vbr) {
        // The average bytes per frame stand in for the header's rate, which describes one frame
        // only. For MPEG 1 Layer III at 44100, 4180000 bytes in 10000 frames are 418 each, and
        // 44100 * 418 / 144000 gives 128. An unknown or zero count uses 1 and avoids the division.
        int64_t per = i->frames > 0 ? i->size / i->frames : 1;
        int64_t coefficient = layer == 3 ? 12 : 144;
        return (long)((int64_t)mp3_sample_rate(i) * per / (coefficient * 1000));
    }
    static const short table[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG 1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG 1 Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG 1 Layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // MPEG 2 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // MPEG 2 Layers II, III
    };
    if (layer == 0)
        return 0;
    int row = mp3_version_bits(i) == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
    return table[row][(i->header >> 12) & 15];
}

static const char *mp3_bool(int v)
{
    return v ? "$true" : "$false";
}

// out must hold BUF_LINE bytes. An unknown property leaves it empty, and a leading dot in the name
// is accepted.
void mp3_answer(const Mp3Info *i, const char *property, const char *arg, char *out)
{
    out[0] = 0;
    // No frame was found: the file is no MPEG audio and has no answers.
    if (!i->header)
        return;
    const char *p = property ? property : "";
    if (*p == '.')
        p++;
    const uint32_t h = i->header;
    if (!strcasecmp(p, "title"))
        buf_copy(out, BUF_LINE, i->title);
    else if (!strcasecmp(p, "artist"))
        buf_copy(out, BUF_LINE, i->artist);
    else if (!strcasecmp(p, "album"))
        buf_copy(out, BUF_LINE, i->album);
    else if (!strcasecmp(p, "year"))
        buf_copy(out, BUF_LINE, i->year);
    else if (!strcasecmp(p, "comment"))
        buf_copy(out, BUF_LINE, i->comment);
    else if (!strcasecmp(p, "genre"))
        buf_copy(out, BUF_LINE, mp3_genre_name(i->genre));
    else if (!strcasecmp(p, "track"))
        snprintf(out, BUF_LINE, "%d", i->track);
    else if (!strcasecmp(p, "length")) {
        long rate = mp3_bit_rate(i);
        // Bits divided by kilobits per second are milliseconds: 4000000 bytes at 128 give 250000.
        // The size is the whole file's, tags included, and a rate of 0 is replaced by 1.
        snprintf(out, BUF_LINE, "%lld", (long long)(i->size * 8 / (rate > 0 ? rate : 1)));
    } else if (!strcasecmp(p, "version")) {
        static const double versions[4] = {2.5, 0.0, 2.0, 1.0};
        snprintf(out, BUF_LINE, "MPEG %0.1f Layer %d", versions[mp3_version_bits(i)], 4 - mp3_layer_bits(i));
    } else if (!strcasecmp(p, "bitrate"))
        snprintf(out, BUF_LINE, "%ld", mp3_bit_rate(i));
    else if (!strcasecmp(p, "vbr") || !strcasecmp(p, "variable"))
        buf_copy(out, BUF_LINE, mp3_bool(i->vbr));
    else if (!strcasecmp(p, "sample"))
        snprintf(out, BUF_LINE, "%ld", mp3_sample_rate(i));
    else if (!strcasecmp(p, "mode")) {
        static const char *const modes[4] = {"Stereo", "Joint Stereo", "Dual Channel", "Single Channel"};
        buf_copy(out, BUF_LINE, modes[(h >> 6) & 3]);
    } else if (!strcasecmp(p, "copyright"))
        buf_copy(out, BUF_LINE, mp3_bool(h & 8));
    else if (!strcasecmp(p, "private"))
        buf_copy(out, BUF_LINE, mp3_bool(h & 0x100));
    else if (!strcasecmp(p, "crc"))
        buf_copy(out, BUF_LINE, mp3_bool(!(h & 0x10000)));
    else if (!strcasecmp(p, "id3"))
        buf_copy(out, BUF_LINE, i->id3);
    else if (!strcasecmp(p, "tags")) {
        size_t len = 0;
        for (const TextLine *t = i->tags; t; t = t->next) {
            if (t->tag != 0)
                continue;
            // n includes the separating blank, so the check stops at a whole identifier and never
            // cuts one in half.
            size_t n = strlen(t->text) + (len ? 1 : 0);
            if (len + n > (size_t)BUF_LINE_CAP)
                break;
            snprintf(out + len, BUF_LINE - len, "%s%s", len ? " " : "", t->text);
            len += n;
        }
    } else if (!strcasecmp(p, "tag")) {
        const char *a = arg ? arg : "";
        // An empty argument or 0 asks for the number of frames; a whole number n asks for the nth,
        // counted from 1, as identifier and text.
        if (!*a || text_is_whole(a)) {
            long n = *a ? strtol(a, nullptr, 10) : 0;
            long k = 0;
            // k goes up only on identifier lines, and the loop runs to the end, so afterwards it
            // is the total.
            for (const TextLine *t = i->tags; t; t = t->next)
                if (t->tag == 0 && ++k == n && t->next)
                    snprintf(out, BUF_LINE, "%s %s", t->text, t->next->text);
            if (n == 0)
                snprintf(out, BUF_LINE, "%ld", k);
        } else {
            // By name, the first matching frame gives its text alone; later ones with that
            // identifier are reached by number.
            for (const TextLine *t = i->tags; t; t = t->next)
                if (t->tag == 0 && t->next && !strcasecmp(t->text, a)) {
                    buf_copy(out, BUF_LINE, t->next->text);
                    break;
                }
        }
    }
}

// Emptied first, so a file that cannot be read or parsed answers with an empty string.
void mp3_get_property(const char *path, const char *property, char *out, const char *tag)
{
    out[0] = 0;
    if (mp3_read_file(path))
        mp3_answer(&mp3_cache, property, tag, out);
}
