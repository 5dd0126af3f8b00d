// The network seam in force, and the dotted-address helpers every side of it shares.
#include "net/netseam.h"

#include <cstdio>
#include <cstring>

#include "core/seam.h"
#include "display/print.h"
#include "events/services.h"

// Gives the rest of the program its NetSeam record, supplies the two service slots that both
// system records take from here, and turns addresses from network-order integers to dotted text
// and back through their bytes in memory.
void net_set_seam(const NetSeam *seam)
{
    seam_put(seam);
}

const NetSeam &net_seam()
{
    return seam_in_force(net_system_seam);
}

void net_ip_text(uint32_t ip, char *out, int size)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&ip);
    snprintf(out, (size_t)size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

int net_parse_ip(const char *text, uint32_t *ip)
{
    if (!text)
        return 0;
    unsigned char bytes[4];
    const char *p = text;
    for (int i = 0; i < 4; i++) {
        if (*p < '0' || *p > '9')
            return 0;
        int v = 0, digits = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Tested after each digit, so v stays far below overflow: "256" fails on its value,
            // "0001" on its fourth digit.
            if (++digits > 3 || v > 255)
                return 0;
        }
        bytes[i] = (unsigned char)v;
        if (i < 3 && *p++ != '.')
            return 0;
    }
    if (*p)
        return 0;
    // Only a complete parse gets here; a failed one leaves the caller's ip untouched.
    uint32_t value;
    memcpy(&value, bytes, 4);
    *ip = value;
    return 1;
}

void net_seam_fill_services(NetSeam *seam)
{
    seam->print_line = [](HWND window, const char *text, uint32_t colour) { win_print_line(window, text, colour); };
    seam->event_fire = event_fire;
}
