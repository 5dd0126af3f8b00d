/*
 * Rounds a size up to a power of two, from 512 to 65536; 1000 gives 1024.
 */
#include "net/services.h"

int dcc_packet_size_round(int n)
{
    int size = 512;
    while (size < n && size < 65536)
        size *= 2;
    return size;
}
