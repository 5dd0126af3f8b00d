#include "display/ansi.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"

namespace {

constexpr char ESC = 27;
constexpr int PARAM_MAX = 64;

// Palette numbers of the eight terminal colours, normal and bright.
const int fg_normal[8] = {1, 4, 3, 8, 2, 13, 10, 15};
const int fg_bright[8] = {14, 13, 9, 8, 12, 13, 11, 0};
const int bg_colour[8] = {1, 4, 3, 8, 2, 13, 10, 15};

struct Output {
    char buf[BUF_LINE];
    int len = 0;
    int cap = BUF_LINE_CAP;  // what the caller's buffer holds

    // Codes go in whole or not at all, so a full buffer never ends in half a code.
    bool put(const char *s, int n)
    {
        if (len + n > cap)
            return false;
        std::memcpy(buf + len, s, n);
        len += n;
        return true;
    }
    bool put(char c) { return put(&c, 1); }
};

void write_two(char *at, int value)
{
    at[0] = (char)('0' + value / 10 % 10);
    at[1] = (char)('0' + value % 10);
}

int read_two(const char *at)
{
    return (at[0] - '0') * 10 + (at[1] - '0');
}

int brighten(int v)
{
    switch (v) {
    case 1: return 14;
    case 4: return 13;
    case 3: return 9;
    case 2: return 12;
    case 10: return 11;
    case 15: return 0;
    default: return v;
    }
}

int darken(int v)
{
    switch (v) {
    case 14: return 1;
    case 13: return 4;
    case 9: return 3;
    case 12: return 2;
    case 11: return 10;
    case 0: return 15;
    default: return v;
    }
}

// A parameter's number as atoi reads it, except that a number too long for an int stays
// out of range instead of overflowing (and wrapping onto a colour).
int read_param(const char *p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    int sign = 1;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1 : 1;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < 1000000)
            value = value * 10 + (*p - '0');
    return sign * value;
}

// One "m" sequence. Within it, the digits of the last colour code written are kept so that
// later parameters change them instead of adding codes.
void select_rendition(Output &out, const char *params)
{
    if (!params[0]) {
        out.put(CODE_PLAIN);
        return;
    }
    int fg_at = -1;  // offset of the foreground digits in out.buf
    int bg_at = -1;
    bool bright = false;

    auto new_foreground = [&](int value) {
        char code[3] = {CODE_COLOUR, 0, 0};
        write_two(code + 1, value);
        if (out.put(code, 3))
            fg_at = out.len - 2;
    };

    const char *p = params;
    while (*p) {
        while (*p == ';')
            p++;
        if (!*p)
            break;
        int value = read_param(p);
        while (*p && *p != ';')
            p++;

        if (value == 0) {
            out.put(CODE_PLAIN);
            bright = false;
        } else if (value == 1) {
            bright = true;
            if (fg_at >= 0)
                write_two(out.buf + fg_at, brighten(read_two(out.buf + fg_at)));
            else
                new_foreground(0);
        } else if (value == 2) {
            bright = false;
            if (fg_at >= 0)
                write_two(out.buf + fg_at, darken(read_two(out.buf + fg_at)));
            else
                new_foreground(15);
        } else if (value == 4) {
            out.put(CODE_UNDERLINE);
        } else if (value == 7) {
            out.put(CODE_REVERSE);
        } else if (value >= 30 && value <= 37) {
            int colour = bright ? fg_bright[value - 30] : fg_normal[value - 30];
            if (fg_at >= 0)
                write_two(out.buf + fg_at, colour);
            else
                new_foreground(colour);
        } else if (value >= 40 && value <= 47) {
            int colour = bg_colour[value - 40];
            if (bg_at >= 0) {
                write_two(out.buf + bg_at, colour);
            } else {
                // Foreground 99 keeps the line's own colour; it counts as this sequence's
                // foreground, so a later colour parameter fills it in.
                char code[6] = {CODE_COLOUR, '9', '9', ',', 0, 0};
                write_two(code + 4, colour);
                if (out.put(code, 6)) {
                    fg_at = out.len - 5;
                    bg_at = out.len - 2;
                }
            }
        }
    }
}

}  // namespace

namespace {

int convert(char *text, int size)
{
    if (!std::strchr(text, ESC))
        return (int)std::strlen(text);

    Output out;
    // Bounded from the start, so that the cut to a small buffer never splits a code.
    out.cap = size - 1 < BUF_LINE_CAP ? size - 1 : BUF_LINE_CAP;
    char params[PARAM_MAX + 1];
    int param_len = 0;
    enum { NORMAL, AFTER_ESC, SEQUENCE } state = NORMAL;

    for (const char *p = text; *p; p++) {
        char c = *p;
        switch (state) {
        case NORMAL:
            if (c == ESC)
                state = AFTER_ESC;
            else
                out.put(c);
            break;
        case AFTER_ESC:
            if (c == '[') {
                param_len = 0;
                params[0] = 0;
                state = SEQUENCE;
            } else {
                out.put(c);
                state = NORMAL;
            }
            break;
        case SEQUENCE:
            if (std::strchr("HFABCDnsuJKhp", c)) {
                state = NORMAL;
            } else if (c == 'm') {
                select_rendition(out, params);
                state = NORMAL;
            } else if (param_len < PARAM_MAX) {
                params[param_len++] = c;
                params[param_len] = 0;
            }
            break;
        }
    }
    out.buf[out.len] = 0;
    buf_copy_known(text, size, out.buf);
    return (int)std::strlen(text);
}

}  // namespace

int text_ansi_to_irc(char *text, int size)
{
    if (!text)
        return 0;
    return convert(text, size <= BUF_UNKNOWN_SIZE ? BUF_LINE : size);
}

int text_ansi_to_irc_known(char *text, int size)
{
    if (!text || size <= 0)
        return 0;
    return convert(text, size);
}
