"""Script sockets over TLS under Wine, each beside a plain script socket in the same run and
against the same Python peer: the median round trip of a line the script echoes back, and
10 MB into a socket whose SOCKREAD takes it with /sockread &b. Prints both figures and the
ratio of TLS to plain. Run by tools/bench; needs build/x64 (quib.exe and the OpenSSL
libraries beside it, probe.exe) and a display."""

import socket
import ssl
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from wine_session import bench_quib, wine_session  # noqa: E402

ROUNDS = 300
WARM_UP = 30
TOTAL = 10 * 1024 * 1024
CHUNK = b"\x5a" * 65536

SCRIPT = """on *:SOCKREAD:echo*:{ var %x | sockread %x | if ($sockbr) sockwrite -n $sockname %x }
on *:SOCKREAD:bulk*:{ sockread &b | hinc -m rx $sockname $sockbr | if ($hget(rx,$sockname) >= %total) sockopen done $+ $sockname 127.0.0.1 %doneport }
"""


class Peer:
    """A listener on 127.0.0.1 that speaks plain TCP or TLS to what it accepts."""

    def __init__(self, context=None):
        self.context = context
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.listener.settimeout(120)
        self.port = self.listener.getsockname()[1]

    def accept(self):
        conn, _ = self.listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.settimeout(120)
        if self.context:
            conn = self.context.wrap_socket(conn, server_side=True)
        return conn


def round_trips(conn, name):
    """Median seconds of a line sent and the same line back, after a warm-up."""
    times = []
    pending = b""
    for i in range(WARM_UP + ROUNDS):
        line = b"ping %d\n" % i
        t0 = time.perf_counter()
        conn.sendall(line)
        while b"\n" not in pending:
            data = conn.recv(4096)
            if not data:
                raise RuntimeError("the echo socket closed")
            pending += data
        got, pending = pending.split(b"\n", 1)
        seconds = time.perf_counter() - t0
        assert got.rstrip(b"\r") + b"\n" == line, (name, got)
        if i >= WARM_UP:
            times.append(seconds)
    return statistics.median(times)


def feed(peer, done):
    """Accepts a reader, sends it TOTAL bytes and waits for the program's word that all came
    (a connection to done): seconds."""
    conn = peer.accept()
    t0 = time.perf_counter()
    sent = 0
    while sent < TOTAL:
        conn.sendall(CHUNK)
        sent += len(CHUNK)
    done.accept().close()
    seconds = time.perf_counter() - t0
    conn.close()
    return seconds


def main():
    with wine_session("quib_tls_bench_") as (display, folder):
        cert, key = folder / "peer.crt", folder / "peer.key"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(cert), str(key))
        settings = folder / "settings"
        settings.mkdir()
        (settings / "bench.txt").write_text(SCRIPT.replace("\n", "\r\n"))
        # The peer's certificate is self-signed: accepted without asking.
        (settings / "quib.ini").write_text("[quib]\r\nuser=Bench\r\nemail=b@example.org\r\n[rfiles]\r\nn2=bench.txt\r\n"
                                           "[ssl]\r\nshow=2\r\n")
        quib = bench_quib(display, settings)
        try:
            quib.start()
            assert quib.evaluate("$sslready") == (1, "$true"), "TLS is not available"
            plain, tls, done = Peer(), Peer(context), Peer()
            quib.command(f"/set %total {TOTAL}")
            quib.command(f"/set %doneport {done.port}")
            latency = {}
            for name, peer, switch in (("plain", plain, ""), ("tls", tls, "-e ")):
                quib.command(f"/sockopen {switch}echo{name} 127.0.0.1 {peer.port}")
                conn = peer.accept()
                latency[name] = round_trips(conn, name)
                conn.close()
            bulk = {}
            for name, peer, switch in (("plain", plain, ""), ("tls", tls, "-e ")):
                quib.command(f"/sockopen {switch}bulk{name} 127.0.0.1 {peer.port}")
                bulk[name] = feed(peer, done)
                assert quib.evaluate(f"$hget(rx,bulk{name})") == (1, str(TOTAL))
            print(f"script sockets over loopback under Wine, TLS beside plain ({ROUNDS} round trips, 10 MB in)")
            print(f"{'median round trip of an echoed line':<40} plain {latency['plain'] * 1e3:8.3f} ms"
                  f"   TLS {latency['tls'] * 1e3:8.3f} ms   {latency['tls'] / latency['plain']:6.2f}x")
            print(f"{'10 MB taken with /sockread &b':<40} plain {bulk['plain']:8.3f} s "
                  f"   TLS {bulk['tls']:8.3f} s    {bulk['tls'] / bulk['plain']:6.2f}x"
                  f"   ({TOTAL / bulk['tls'] / 1e6:.1f} MB/s over TLS)")
            quib.close_without_question()
        finally:
            quib.kill()


if __name__ == "__main__":
    main()
