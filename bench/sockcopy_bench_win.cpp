// The baseline of the script-socket benchmark (bench/sockets_bench.py): a plain Winsock copy
// under the same Wine, with blocking calls and nothing else. "recv PORT": connects, receives
// until the peer closes, then connects once more to say it is done. "send PORT BYTES":
// connects and sends the bytes in 8 KB pieces, then closes. A last PIECE argument reads and
// sends in pieces of that many bytes instead (bench/dcc_bench.py: the DCC packet size).
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SOCKET sockcopy_connect(int port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || connect(s, (sockaddr *)&a, sizeof a) != 0) {
        fprintf(stderr, "connect to %d failed: %d\n", port, WSAGetLastError());
        exit(1);
    }
    return s;
}

int sockcopy_piece(const char *arg, int fallback)
{
    int n = arg ? atoi(arg) : 0;
    return n > 0 && n <= 65536 ? n : fallback;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: sockcopy_bench_win recv PORT [PIECE] | send PORT BYTES [PIECE]\n");
        return 2;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    int port = atoi(argv[2]);
    static char buffer[65536];
    long long total = 0;
    if (strcmp(argv[1], "recv") == 0) {
        int piece = sockcopy_piece(argc > 3 ? argv[3] : nullptr, 4096);
        SOCKET s = sockcopy_connect(port);
        int n;
        while ((n = recv(s, buffer, piece, 0)) > 0)
            total += n;
        closesocket(s);
        closesocket(sockcopy_connect(port));
    } else {
        long long bytes = argc > 3 ? atoll(argv[3]) : 0;
        int piece = sockcopy_piece(argc > 4 ? argv[4] : nullptr, 8192);
        SOCKET s = sockcopy_connect(port);
        while (total < bytes) {
            int n = send(s, buffer, (int)(bytes - total < piece ? bytes - total : piece), 0);
            if (n <= 0)
                break;
            total += n;
        }
        shutdown(s, SD_SEND);
        closesocket(s);
    }
    printf("%lld\n", total);
    return 0;
}
