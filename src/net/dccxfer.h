// What both ends of a DCC file transfer share: the lines that offer, resume and accept a
// file, the replies of a peer's DCC server, the acknowledgement stream and the block sizes,
// and the file services the transfers read and write through.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

// A send writes packets of 512..65536 bytes.
constexpr int DCC_XFER_PACKET_MIN = 512, DCC_XFER_PACKET_MAX = 65536;
// One read of a DCC-server reply line.
constexpr int DCC_XFER_REPLY_MAX = 4150;
// A receiver resumes this far before the end of what it has, in case the tail is damaged.
constexpr double DCC_XFER_RESUME_BACK = 8192;

// ---- Acknowledgements ----

// 8 bytes when the size is known and above 4294967295, else 4 (both ends choose alike).
int dcc_ack_width(double size);
// The count as an acknowledgement of that width, most significant byte first (a 4-byte one
// holds the low 32 bits); out has room for 8. Answers the width.
int dcc_ack_encode(double count, int width, unsigned char *out);
// A whole acknowledgement: 4 bytes unsigned, 8 bytes signed.
double dcc_ack_decode(const unsigned char *bytes, int width);

// The bytes of an acknowledgement not complete yet: a read may end inside one, and the rest
// arrives with the next read.
struct DccAckBuffer {
    unsigned char bytes[8];
    int have;
};
// How many bytes to read next so that no read passes the end of the current acknowledgement.
int dcc_ack_wanted(const DccAckBuffer *buffer, int width);
// Adds length bytes (at most dcc_ack_wanted): 1 with the value when one is whole, else 0.
int dcc_ack_take(DccAckBuffer *buffer, int width, const unsigned char *data, int length, double *value);

// What an acknowledgement means to the sender.
enum { DCC_ACK_MORE = 0, DCC_ACK_COMPLETE = 1, DCC_ACK_STOP = 2 };
// COMPLETE when a known size (above 0) is reached, STOP when the value is not above the last
// one, else MORE.
int dcc_ack_judge(double value, double last, double size);

// ---- Sizes and positions ----

// A size or position word read as a whole number of bytes: 1 with its whole part, 0 when the
// word is no number, -1 when it is not finite or beyond 2^53 (past any file, and past what a
// double holds exactly: it never reaches a conversion to an integer).
int dcc_xfer_whole_number(const char *word, double *out);
// Bytes of a block of that length to write: never past a known size (surplus is dropped).
int dcc_xfer_write_length(int block, double received, double size);
// The position a receiver asks to resume at, for an existing file of that length: 8192 bytes
// back, 0 for a shorter file or one longer than a known offered size.
double dcc_xfer_resume_request(double existing, double size);
// The position a sender starts at when asked to resume: negative 0, above the size the size.
double dcc_xfer_resume_clamp(double position, double size);
// The packet of a bandwidth-limited send: sends is the number of sends waiting or sending,
// second_bytes what this one sent this second. 0 when this one has had its share.
int dcc_xfer_limited_packet(int limit, int sends, double second_bytes, int packet);
// The stored total rate: 0 no limit, else at least 512.
int dcc_xfer_bandwidth_limit();
// Bytes of this session: moved minus the resume position, within a known size.
double dcc_xfer_session_bytes(double moved, double resume_position, double size);

// ---- Lines ----

// The file name field of an offer: blanks as '_' when underscores is on (bare), else bare or
// in double quotes when it holds a blank. out is a path buffer.
void dcc_xfer_offer_name(const char *file, int underscores, char *out);
// "PRIVMSG nick :\001DCC SEND file ip port size[ token]\001\n"; token 0 is left out unless
// with_token (the answer to a passive offer numbered 0); size below 0 goes as 0. ip is in
// host order (the first octet most significant). A line buffer.
void dcc_xfer_offer_line(char *out, const char *nick, const char *file, int underscores, uint32_t ip, int port,
                         double size, int token, int with_token = 0);
// "NOTICE nick :DCC Send file (dotted)\n", the name as stored.
void dcc_xfer_notice_line(char *out, const char *nick, const char *file, const char *dotted);
// "DCC RESUME" with the name exactly as offered, in double quotes; port 0 adds the token.
void dcc_xfer_resume_line(char *out, const char *nick, const char *offered, int port, double position, int token);
// "DCC ACCEPT" with the name in double quotes (blanks as '_' when underscores is on); port 0
// adds the token.
void dcc_xfer_accept_line(char *out, const char *nick, const char *file, int underscores, int port, double position,
                          int token);
// The address of an offer as a number (host order) from dotted text: 0 when not dotted.
int dcc_xfer_address_number(const char *dotted, uint32_t *out);

// A reply of a peer's DCC server: the first line of text (cut at CR or LF), split at blanks
// into code, nick and number. 1 with the code, the nick (cleaned, a name buffer) and, when
// present, the number (whole part; has_number set); 0 when the code is not a number, the
// nick is missing or unusable, or the number is negative.
int dcc_xfer_parse_reply(const char *text, int *code, char *nick, double *number, int *has_number);

// ---- Turns ----

// A transfer's turn ends after this many reads or writes in a row.
constexpr int DCC_XFER_TURN = 20;
// Ends a turn: the notification comes again at once, behind the posted messages, when no
// input, paint or timer waits, else after the 10 ms deferral, so that input and painting go
// first. 1 when it
// will come again (the caller returns), 0 when neither could be arranged (it goes on).
int dcc_xfer_yield(UINT message, uintptr_t sock, long event);

// ---- Files ----

// The files of transfers. Handles are opaque; 0 is none. Tests put their own in place.
struct DccFileSeam {
    // mode 0 read (existing, shared for reading), 1 write existing, 2 create or truncate,
    // 3 create a new file (fails when one exists)
    intptr_t (*open)(const char *path, int mode);
    int (*read)(intptr_t file, char *buffer, int size);          // bytes, 0 at the end, -1 error
    int (*write)(intptr_t file, const char *data, int length);   // bytes written, -1 error
    int (*seek)(intptr_t file, double position, int from_end);   // 1 done
    int (*set_length)(intptr_t file, double length);             // 1 done
    int (*flush)(intptr_t file);
    void (*close)(intptr_t file);
    int (*size)(const char *path, double *out);                  // 1 with the size of a file
};
const DccFileSeam &dcc_file_seam();
void dcc_set_file_seam(const DccFileSeam *seam);  // null: the system's again
