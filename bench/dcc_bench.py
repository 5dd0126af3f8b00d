"""DCC file transfers under Wine: alice on a local ngircd sends 1 GiB to a Python receiver (bob)
with fast send on and then off, and gets 1 GiB from a Python sender (dave), packet size 65536,
over loopback, once offered over IRC and once through a 120 request to alice's DCC server; then, when irssi is there, sends to and gets from irssi as dave. Each beside a plain Winsock copy of the same bytes in 64 KB pieces
(bench/sockcopy_bench_win.cpp) under the same Wine in the same run. Prints seconds, MB/s and
the speed as a share of the plain copy's. Run by tools/bench; needs build/x64 (quib.exe,
probe.exe, sockcopy_bench_win.exe), ngircd and a display. QUIB_BENCH_BYTES sets another size."""

import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import BUILD, WINE, IrcClient, Ngircd, free_port, unix_to_windows, wait_until, wine_env  # noqa: E402
from wine_session import bench_quib, wine_session  # noqa: E402
from irssi_peer import IrssiPeer, have_irssi  # noqa: E402

TOTAL = int(os.environ.get("QUIB_BENCH_BYTES", str(1 << 30)))
PACKET = 65536
CHUNK = b"\x55" * (1 << 20)

# alice takes offers herself (n0[14]) with packet size n0[20], fast send n3[9] on, overwrites
# (n3[26]); the warning about received files and the file-type filter (n6[27]) are off.
def vector(values, length):
    return ",".join(str(values.get(i, "")) for i in range(length))


QUIB_INI = f"""[quib]
user=Bench
email=b@example.org
[warn]
dcc=off
[options]
n0={vector({14: 1, 20: PACKET}, 21)}
n3={vector({9: 1, 26: 2}, 27)}
n6={vector({27: 0}, 28)}
[rfiles]
n2=bench.txt
"""

SCRIPT = """on *:FILESENT:*:hinc -m bench sent
on *:SENDFAIL:*:hinc -m bench fail
on *:FILERCVD:*:hinc -m bench rcvd
on *:GETFAIL:*:hinc -m bench fail
"""


def listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    s.settimeout(120)
    return s


def plain(display, args):
    return subprocess.Popen([WINE, str(BUILD / "sockcopy_bench_win.exe"), *args], env=wine_env(display),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def drain(conn, ack):
    """Receives TOTAL bytes (acknowledging each read when asked) until the peer closes or all
    arrived: (seconds, bytes)."""
    conn.settimeout(120)
    buffer = bytearray(1 << 20)
    view = memoryview(buffer)
    t0 = time.perf_counter()
    got = 0
    while got < TOTAL:
        n = conn.recv_into(view)
        if not n:
            break
        got += n
        if ack:
            conn.sendall(struct.pack(">I", got & 0xFFFFFFFF))
    seconds = time.perf_counter() - t0
    return seconds, got


def feed(put):
    """Puts TOTAL bytes through put (a socket's sendall, a file's write)."""
    left = TOTAL
    while left > 0:
        piece = CHUNK if left >= len(CHUNK) else CHUNK[:left]
        put(piece)
        left -= len(piece)


def push(conn):
    """Sends TOTAL bytes while reading acknowledgements until one reaches it: (seconds, last)."""
    conn.settimeout(120)
    last = [0]

    def read_acks():
        buf = b""
        while last[0] < TOTAL:
            chunk = conn.recv(4096)
            if not chunk:
                return
            buf += chunk
            while len(buf) >= 4:
                last[0] = struct.unpack(">I", buf[:4])[0]
                buf = buf[4:]

    t0 = time.perf_counter()
    reader = threading.Thread(target=read_acks)
    reader.start()
    feed(conn.sendall)
    reader.join(600)
    return time.perf_counter() - t0, last[0]


def counted(quib, name, want):
    return wait_until(lambda: int(quib.evaluate(f"$hget(bench,{name})")[1] or 0) >= want, timeout=900)


def line(name, seconds, base):
    print(f"{name:<32} {seconds:8.3f} s {TOTAL / seconds / 1e6:8.1f} MB/s  "
          f"{base / seconds * 100:5.1f} % of the plain copy's speed")


def through_dcc_server(quib, port, gets):
    """dave asks alice's DCC server to take a file (request 120) and pushes the bytes: seconds."""
    conn = socket.create_connection(("127.0.0.1", port), timeout=60)
    conn.sendall(f"120 dave {TOTAL} srv.bin\n".encode())
    reply = b""
    while not reply.endswith(b"\n"):
        piece = conn.recv(1)
        assert piece, reply
        reply += piece
    assert reply.startswith(b"121 alice 0"), reply
    seconds, last = push(conn)
    assert last == TOTAL, last
    counted(quib, "rcvd", gets)
    conn.close()
    return seconds


def with_irssi(quib, folder, ircd, source, settings, sends, gets, base_out, base_in):
    """irssi as dave: a send to it (from its connection to alice's FILESENT) and a get from it
    (from its connection to alice's FILERCVD)."""
    dave = IrssiPeer(folder / "irssi", ircd.port)
    try:
        incoming = folder / "irssi-files"
        incoming.mkdir()
        dave.type(f"/set dcc_download_path {incoming}")
        quib.command("/fsend on")
        quib.command(f'/dcc send dave "{unix_to_windows(source)}"')
        dave.wait("request GET alice")
        n = len(dave.events())
        dave.type("/dcc get alice")
        dave.wait("connected GET alice", after=n, timeout=120)
        t0 = time.perf_counter()
        counted(quib, "sent", sends + 1)
        line("send to irssi, fast send on", time.perf_counter() - t0, base_out)
        assert (incoming / source.name).stat().st_size == TOTAL
        target = settings / "downloads" / source.name
        n = len(dave.events())
        dave.type(f"/dcc send alice {source}")
        dave.wait("connected SEND alice", after=n, timeout=120)
        t0 = time.perf_counter()
        counted(quib, "rcvd", gets + 1)
        line("get from irssi", time.perf_counter() - t0, base_in)
        assert target.stat().st_size == TOTAL
    finally:
        dave.stop()


def main():
    with wine_session("quib_dcc_bench_") as (display, folder):
        settings = folder / "settings"
        (settings / "downloads").mkdir(parents=True)
        (settings / "bench.txt").write_text(SCRIPT.replace("\n", "\r\n"))
        server_port = free_port()
        ini = QUIB_INI + f"[dccserver]\nn0=1,{server_port},1,0,0,0\n"
        (settings / "quib.ini").write_text(ini.replace("\n", "\r\n"))
        source = folder / "out.bin"
        with open(source, "wb") as f:
            feed(f.write)
        ircd = Ngircd(folder / "ngircd").start()
        quib = bench_quib(display, settings, [f"-s127.0.0.1:{ircd.port}", "-nalice"])
        try:
            quib.start()
            wait_until(lambda: quib.evaluate("$status")[1] == "connected", 120)
            quib.command("/localinfo localhost 127.0.0.1")
            bob = IrcClient(ircd.port, "bob")
            lst = listener()
            port = str(lst.getsockname()[1])

            # Out of the program: the plain copy, then sends with fast send on and off.
            p = plain(display, ["send", port, str(TOTAL), str(PACKET)])
            conn, _ = lst.accept()
            base_out, got = drain(conn, False)
            conn.close()
            assert got == TOTAL and int(p.communicate(timeout=60)[0]) == TOTAL
            print(f"{TOTAL} bytes over DCC under Wine, packet size {PACKET}")
            print(f"{'plain copy out, 64 KB pieces':<32} {base_out:8.3f} s {TOTAL / base_out / 1e6:8.1f} MB/s")
            sends = 0
            for fast in ("on", "off"):
                quib.command(f"/fsend {fast}")
                quib.command(f'/dcc send bob "{unix_to_windows(source)}"')
                offer = bob.expect("DCC SEND", timeout=60)
                m = re.search(r"DCC SEND \S+ 2130706433 (\d+) (\d+)", offer)
                assert m and int(m.group(2)) == TOTAL, offer
                conn = socket.create_connection(("127.0.0.1", int(m.group(1))), timeout=60)
                seconds, got = drain(conn, True)
                assert got == TOTAL, got
                sends += 1
                counted(quib, "sent", sends)
                conn.close()
                line(f"send to Python, fast send {fast}", seconds, base_out)

            # Into the program: the plain copy, then a get from dave.
            p = plain(display, ["recv", port, str(PACKET)])
            conn, _ = lst.accept()
            t0 = time.perf_counter()
            feed(conn.sendall)
            conn.shutdown(socket.SHUT_WR)
            lst.accept()[0].close()
            base_in = time.perf_counter() - t0
            conn.close()
            assert int(p.communicate(timeout=60)[0]) == TOTAL
            print(f"{'plain copy in, 64 KB pieces':<32} {base_in:8.3f} s {TOTAL / base_in / 1e6:8.1f} MB/s")
            # Here, not at the start: a peer silent through the sends would miss the server's pings.
            dave = IrcClient(ircd.port, "dave")
            dave.send(f"PRIVMSG alice :\x01DCC SEND in.bin 2130706433 {port} {TOTAL}\x01")
            conn, _ = lst.accept()
            get_seconds, last = push(conn)
            assert last == TOTAL, last
            counted(quib, "rcvd", 1)
            conn.close()
            assert (settings / "downloads" / "in.bin").stat().st_size == TOTAL
            server_seconds = through_dcc_server(quib, server_port, 2)
            assert (settings / "downloads" / "srv.bin").stat().st_size == TOTAL
            assert quib.evaluate("$hget(bench,fail)")[1] == ""
            lst.close()
            bob.close()
            dave.close()
            line("get from Python", get_seconds, base_in)
            line("get through the DCC server", server_seconds, base_in)
            if have_irssi():
                with_irssi(quib, folder, ircd, source, settings, sends, 2, base_out, base_in)
            quib.close_without_question()
        finally:
            quib.kill()
            ircd.stop()


if __name__ == "__main__":
    main()
