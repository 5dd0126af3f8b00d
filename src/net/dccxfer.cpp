// The wire rules both ends of a DCC file transfer follow, and the file services they use.
#include "net/dccxfer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/text.h"
#include "irc/services.h"
#include "net/dccchat.h"
#include "net/netseam.h"

// ---- Acknowledgements --------------------------------------------------------------------------

int dcc_ack_width(double size)
{
    // Four bytes hold counts up to 4294967295, so a file of exactly that size still uses them and
    // one byte more calls for eight.
    return size > 4294967295.0 ? 8 : 4;
}

// Writes the count with its highest byte first, filling out from the end: 258 in four bytes
// becomes 0, 0, 1, 2. The caller provides room for width bytes.
int dcc_ack_encode(double count, int width, unsigned char *out)
{
    // The range is limited before the cast, because converting a negative or too large double to
    // an unsigned integer is undefined. The cap is INT64_MAX since dcc_ack_decode reads eight
    // bytes as signed.
    uint64_t v = count <= 0 ? 0 : count >= 9223372036854775807.0 ? (uint64_t)INT64_MAX : (uint64_t)count;
    // A four byte count wraps round: 4294967301 is sent as 5.
    if (width != 8)
        v &= 0xFFFFFFFFull;
    for (int i = width - 1; i >= 0; i--) {
        out[i] = (unsigned char)(v & 0xFF);
        v >>= 8;
    }
    return width;
}

double dcc_ack_decode(const unsigned char *bytes, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; i++)
        v = (v << 8) | bytes[i];
    if (width == 8)
        return (double)(int64_t)v;
    return (double)(uint32_t)v;
}

// How many bytes to read next so that one acknowledgement is completed and none of the following
// one is taken: with 3 of 4 bytes held, the answer is 1.
int dcc_ack_wanted(const DccAckBuffer *buffer, int width)
{
    int left = width - buffer->have;
    return left > 0 ? left : width;
}

// Gathers an acknowledgement that may arrive in pieces. With width 4, a piece of 3 bytes answers 0
// and the next single byte answers 1 and sets value. Bytes beyond the current acknowledgement are
// not kept, so read no more than dcc_ack_wanted says.
int dcc_ack_take(DccAckBuffer *buffer, int width, const unsigned char *data, int length, double *value)
{
    // A fill level that does not fit the width, as after a change from 8 to 4, starts the buffer
    // afresh and keeps the copy below in bounds.
    if (buffer->have < 0 || buffer->have >= width)
        buffer->have = 0;
    int room = width - buffer->have;
    if (length > room)
        length = room;
    if (length > 0) {
        memcpy(buffer->bytes + buffer->have, data, (size_t)length);
        buffer->have += length;
    }
    if (buffer->have < width)
        return 0;
    *value = dcc_ack_decode(buffer->bytes, width);
    buffer->have = 0;
    return 1;
}

// With size 1000 and last 600, a value of 600 stops, 800 asks for more and 1000 completes. A size
// of 0 or less never completes.
int dcc_ack_judge(double value, double last, double size)
{
    if (value <= last)
        return DCC_ACK_STOP;
    if (size > 0 && value >= size)
        return DCC_ACK_COMPLETE;
    return DCC_ACK_MORE;
}

// ---- Sizes and positions -----------------------------------------------------------------------

int dcc_xfer_whole_number(const char *word, double *out)
{
    *out = 0;
    if (!word)
        return 0;
    // Answers 1 for a number, 0 when the word does not start with one and -1 when it is out of
    // range. Text after the number is ignored, and a fraction is cut towards zero.
    char *end = nullptr;
    double v = strtod(word, &end);
    if (end == word)
        return 0;
    // Up to this bound, 2 to the power 53, a double holds whole numbers exactly. strtod also
    // accepts words for infinity and not-a-number, which isfinite turns away.
    if (!std::isfinite(v) || std::fabs(v) > 9007199254740992.0)
        return -1;
    *out = std::trunc(v);
    return 1;
}

int dcc_xfer_write_length(int block, double received, double size)
{
    if (block <= 0)
        return 0;
    // A negative size means unknown, so the whole block is written. Otherwise the write ends at
    // the announced size: with 900 of 1000 received, a block of 512 yields 100.
    if (size < 0)
        return block;
    double left = size - received;
    if (left <= 0)
        return 0;
    return left < block ? (int)left : block;
}

// Asks to resume a little before the end of the existing file, so its last DCC_XFER_RESUME_BACK
// bytes are sent again. 0 means starting over, for a file too short for that step or longer than
// the offer.
double dcc_xfer_resume_request(double existing, double size)
{
    if (existing < DCC_XFER_RESUME_BACK)
        return 0;
    if (size >= 0 && existing > size)
        return 0;
    return existing - DCC_XFER_RESUME_BACK;
}

double dcc_xfer_resume_clamp(double position, double size)
{
    if (position < 0)
        return 0;
    if (size >= 0 && position > size)
        return size;
    return position;
}

// A limit of 10000 with 2 sends at 3000 bytes each this second leaves 4000, a share of 2000 for
// each. The answer is at most packet and at least DCC_XFER_PACKET_MIN, except that 0 means nothing
// may go out now.
int dcc_xfer_limited_packet(int limit, int sends, double second_bytes, int packet)
{
    if (limit <= 0)
        return packet;
    if (sends < 1)
        sends = 1;
    double used = sends * second_bytes;
    // At the share, not only past it: each send stays within limit / sends.
    if (used >= limit)
        return 0;
    double share = std::floor((limit - used) / sends);
    if (share >= packet)
        return packet;
    if (share < DCC_XFER_PACKET_MIN)
        return DCC_XFER_PACKET_MIN;
    return (int)share;
}

int dcc_xfer_bandwidth_limit()
{
    int limit = option_get(OPT_DCC_MAX_CPS);
    // 0 means no limit, as dcc_xfer_limited_packet reads it; a small positive setting is raised to
    // one minimum packet.
    return limit <= 0 ? 0 : limit < DCC_XFER_PACKET_MIN ? DCC_XFER_PACKET_MIN : limit;
}

double dcc_xfer_session_bytes(double moved, double resume_position, double size)
{
    double n = moved;
    // The count includes the part that was there before a resume: 5000 moved after resuming at
    // 2000 makes 3000 for this session. A position beyond moved is not subtracted, which would
    // give a negative count.
    if (resume_position >= 0 && resume_position <= moved)
        n = moved - resume_position;
    if (size >= 0 && n > size)
        n = size;
    return n;
}

// ---- Lines -------------------------------------------------------------------------------------

namespace {

void dcc_xfer_underscores(char *name)
{
    for (char *p = name; *p; p++)
        if (*p == ' ')
            *p = '_';
}

}  // namespace

void dcc_xfer_offer_name(const char *file, int underscores, char *out)
{
    char name[BUF_PATH];
    buf_copy(name, file ? file : "");
    if (underscores)
        dcc_xfer_underscores(name);
    // Quotes are needed only if spaces remain, since the receiver splits the line at spaces.
    if (strchr(name, ' '))
        snprintf(out, BUF_PATH, "\"%s\"", name);
    else
        buf_copy(out, BUF_PATH, name);
}

void dcc_xfer_offer_line(char *out, const char *nick, const char *file, int underscores, uint32_t ip, int port,
                         double size, int token, int with_token)
{
    char name[BUF_PATH];
    dcc_xfer_offer_name(file, underscores, name);
    // Rounded down first, because the %.0f below would round 10.6 up to 11. An unknown size is
    // announced as 0.
    double s = size < 0 ? 0 : std::floor(size);
    // with_token forces the longer form even when the token itself is 0.
    if (token || with_token)
        snprintf(out, BUF_LINE, "PRIVMSG %s :\001DCC SEND %s %lu %u %.0f %d\001\n", nick, name, (unsigned long)ip,
                 (unsigned)(port & 0xFFFF), s, token);
    else
        snprintf(out, BUF_LINE, "PRIVMSG %s :\001DCC SEND %s %lu %u %.0f\001\n", nick, name, (unsigned long)ip,
                 (unsigned)(port & 0xFFFF), s);
}

void dcc_xfer_notice_line(char *out, const char *nick, const char *file, const char *dotted)
{
    snprintf(out, BUF_LINE, "NOTICE %s :DCC Send %s (%s)\n", nick, file, dotted);
}

// RESUME and ACCEPT: the quoted name, then the port and position, or port 0, the position
// and the token of a passive offer.
static void dcc_xfer_position_line(char *out, const char *kind, const char *nick, const char *name, int port,
                                   double position, int token)
{
    double p = position < 0 ? 0 : std::floor(position);
    if (port)
        snprintf(out, BUF_LINE, "PRIVMSG %s :\001DCC %s \"%s\" %u %.0f\001\n", nick, kind, name,
                 (unsigned)(port & 0xFFFF), p);
    else
        snprintf(out, BUF_LINE, "PRIVMSG %s :\001DCC %s \"%s\" 0 %.0f %d\001\n", nick, kind, name, p, token);
}

void dcc_xfer_resume_line(char *out, const char *nick, const char *offered, int port, double position, int token)
{
    dcc_xfer_position_line(out, "RESUME", nick, offered, port, position, token);
}

void dcc_xfer_accept_line(char *out, const char *nick, const char *file, int underscores, int port, double position,
                          int token)
{
    char name[BUF_PATH];
    buf_copy(name, file ? file : "");
    // The same replacement as in the offer, so that the name in the ACCEPT matches the one
    // offered.
    if (underscores)
        dcc_xfer_underscores(name);
    dcc_xfer_position_line(out, "ACCEPT", nick, name, port, position, token);
}

int dcc_xfer_address_number(const char *dotted, uint32_t *out)
{
    unsigned a, b, c, d;
    char tail;
    // The extra %c is there to fail: anything after the fourth number makes sscanf count 5 instead
    // of 4, and the text is refused.
    if (!dotted || sscanf(dotted, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 ||
        c > 255 || d > 255)
        return 0;
    *out = (a << 24) | (b << 16) | (c << 8) | d;
    return 1;
}

// Reads a code, a nick and an optional number from one line. The outputs are cleared first but
// filled as the parsing goes on, so after an answer of 0 they may be partly set and must not be
// used.
int dcc_xfer_parse_reply(const char *text, int *code, char *nick, double *number, int *has_number)
{
    *code = 0;
    nick[0] = 0;
    *number = 0;
    *has_number = 0;
    char line[DCC_XFER_REPLY_MAX + 1];
    buf_copy(line, text ? text : "");
    line[strcspn(line, "\r\n")] = 0;
    char *words[4] = {};
    int count = 0;
    for (char *p = line; *p && count < 4;) {
        p += strspn(p, " ");
        if (!*p)
            break;
        words[count++] = p;
        p += strcspn(p, " ");
        if (*p)
            *p++ = 0;
    }
    // At most nine digits are accepted, which keeps atoi within the range of an int.
    if (count < 2 || words[0][strspn(words[0], "0123456789")] || !words[0][0] || strlen(words[0]) > 9)
        return 0;
    *code = atoi(words[0]);
    char name[BUF_NAME];
    // Checked before the copy, so a nick that is too long is refused and not cut to a different
    // one.
    if (strlen(words[1]) >= sizeof name)
        return 0;
    buf_copy(name, words[1]);
    if (!dcc_server_clean_nick(name))
        return 0;
    buf_copy(nick, BUF_NAME, name);
    if (count >= 3) {
        double v = 0;
        if (dcc_xfer_whole_number(words[2], &v) < 0 || v < 0)
            return 0;
        *number = v;
        *has_number = 1;
    }
    return 1;
}

// ---- Turns -------------------------------------------------------------------------------------

int dcc_xfer_yield(UINT message, uintptr_t sock, long event)
{
    const NetSeam &seam = net_seam();
    // queue_idle may be missing from the record; the event then goes to sock_defer_message, as it
    // does when the queue is busy.
    if (seam.queue_idle && seam.queue_idle()) {
        seam.post(message, (WPARAM)sock, event);
        return 1;
    }
    return sock_defer_message(message, (WPARAM)sock, event, 0);
}

// ---- Files -------------------------------------------------------------------------------------

// The files' record is the program's: it opens files as the script's binary files do. The
// start-up wiring installs it.
static const DccFileSeam *dcc_xfer_system_files()
{
    return seam_installed<DccFileSeam>();
}

const DccFileSeam &dcc_file_seam()
{
    return seam_in_force(dcc_xfer_system_files);
}

void dcc_set_file_seam(const DccFileSeam *seam)
{
    seam_put(seam);
}
