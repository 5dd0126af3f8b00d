"""Script sockets over loopback under Wine: 100 MB into a socket whose SOCKREAD takes it with
/sockread &b, and 100 MB out of one whose SOCKWRITE queues the next 8 KB /sockwrite, each
beside a plain Winsock copy (bench/sockcopy_bench_win.cpp) under the same Wine in the same
run, against the same Python peer. Prints seconds, MB/s and the ratio to the plain copy.
Run by tools/bench; needs build/x64 (quib.exe, sockcopy_bench_win.exe) and a display."""

import socket
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import BUILD, WINE, wine_env  # noqa: E402
from wine_session import bench_quib, wine_session  # noqa: E402

TOTAL = 100 * 1024 * 1024
CHUNK = b"\x55" * (1 << 20)

SCRIPT = """alias benchsend { if (%left > 0) { bset &blk 8192 0 | sockwrite w &blk | dec %left 8192 } | else sockclose w }
on *:SOCKOPEN:w:benchsend
on *:SOCKWRITE:w:benchsend
on *:SOCKREAD:r:{ sockread &b | inc %rx $sockbr }
on *:SOCKCLOSE:r:sockopen done 127.0.0.1 %doneport
"""


def listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    s.settimeout(120)
    return s


def feed(lst):
    """Accepts a reader, sends it TOTAL bytes and waits for its second connection: seconds."""
    conn, _ = lst.accept()
    t0 = time.perf_counter()
    sent = 0
    while sent < TOTAL:
        conn.sendall(CHUNK)
        sent += len(CHUNK)
    conn.shutdown(socket.SHUT_WR)
    done, _ = lst.accept()
    seconds = time.perf_counter() - t0
    done.close()
    conn.close()
    return seconds


def drain(lst):
    """Accepts a writer and receives until it closes: (seconds, bytes)."""
    conn, _ = lst.accept()
    conn.settimeout(120)
    t0 = time.perf_counter()
    got = 0
    while True:
        data = conn.recv(1 << 20)
        if not data:
            break
        got += len(data)
    seconds = time.perf_counter() - t0
    conn.close()
    return seconds, got


def plain(display, args):
    return subprocess.Popen([WINE, str(BUILD / "sockcopy_bench_win.exe"), *args], env=wine_env(display),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def line(name, seconds, base):
    print(f"{name:<44} {seconds:7.3f} s {TOTAL / seconds / 1e6:8.1f} MB/s  "
          f"{seconds / base:5.2f}x the plain copy")


def main():
    with wine_session("quib_sock_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "bench.txt").write_text(SCRIPT.replace("\n", "\r\n"))
        (settings / "quib.ini").write_text("[quib]\r\nuser=Bench\r\nemail=b@example.org\r\n[rfiles]\r\nn2=bench.txt\r\n")
        quib = bench_quib(display, settings)
        try:
            quib.start()
            # Into the program: the plain copy, then the socket with its SOCKREAD.
            lst = listener()
            p = plain(display, ["recv", str(lst.getsockname()[1])])
            base_in = feed(lst)
            assert int(p.communicate(timeout=60)[0]) == TOTAL
            quib.command(f"/set %doneport {lst.getsockname()[1]}")
            quib.command(f"/sockopen r 127.0.0.1 {lst.getsockname()[1]}")
            quib_in = feed(lst)
            assert quib.evaluate("%rx") == (1, str(TOTAL)), quib.evaluate("%rx")
            # Out of the program: the plain copy, then the socket whose SOCKWRITE writes on.
            p = plain(display, ["send", str(lst.getsockname()[1]), str(TOTAL)])
            base_out, got = drain(lst)
            assert got == TOTAL and int(p.communicate(timeout=60)[0]) == TOTAL
            quib.command(f"/set %left {TOTAL}")
            quib.command(f"/sockopen w 127.0.0.1 {lst.getsockname()[1]}")
            quib_out, got = drain(lst)
            assert got == TOTAL, got
            lst.close()
            print(f"100 MB over loopback under Wine (plain copy: in {base_in:.3f} s, out {base_out:.3f} s)")
            line("in:  SOCKREAD taking it with /sockread &b", quib_in, base_in)
            line("out: SOCKWRITE queueing 8 KB /sockwrite", quib_out, base_out)
            quib.close_without_question()
        finally:
            quib.kill()


if __name__ == "__main__":
    main()
