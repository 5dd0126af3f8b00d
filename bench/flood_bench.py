"""A live flood under Wine: a scripted server sends alice, joined to 20 channels, PRIVMSG lines
from 40 nicks spread over the channels (colours, bold and UTF-8 text), with channel logging on.
Prints the lines per second quib.exe takes in while the window buffers fill (the first tenth)
and once they are full (the last two fifths), each timed from the first byte sent until the
PONG of a PING sent after the last line, beside the same bytes read and split into lines by a
plain socket reader in the same run (the baseline), and quib.exe's processor time. The server
is a scripted feeder rather than ngircd: ngircd holds each client to a few lines a second, and
40 clients of it could not reach the rate measured. Run by tools/bench; needs build/x64
(quib.exe, probe.exe) and a display. QUIB_BENCH_FLOOD sets another number of lines."""

import os
import socket
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from lists_live_bench import cpu, quib_pid  # noqa: E402
from wine_session import logged_on, wine_session  # noqa: E402

LINES = int(os.environ.get("QUIB_BENCH_FLOOD", "500000"))
CHANNELS = 20
PEERS = 40

# n1 position 12: channel windows are logged.
QUIB_INI = "[quib]\r\nuser=Bench\r\nemail=b@example.org\r\n[options]\r\nn1=" + "," * 12 + "1\r\n"
LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
         b":irc.test 005 alice NETWORK=TestNet PREFIX=(ov)@+ CHANMODES=beI,k,l,imnpst :are supported\r\n"
         b":irc.test 376 alice :End of MOTD\r\n")

TEXTS = [
    b"\x034,1colour\x03 and \x02bold\x02 words from line %d, nothing more to it than that",
    b"caf\xc3\xa9, na\xc3\xafve, \xc3\xbcber and \xc3\x9f in line %d \x0312blue\x03 here",
    b"\xce\x93\xce\xb5\xce\xb9\xce\xb1 \xcf\x83\xce\xbf\xcf\x85 and \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
    b"(line %d) \x1funderlined\x1f \x0303,08green on yellow\x03",
    b"plain line %d with a url http://example.org/page and some more text to fill it",
    b"\x02\x0313,02mixed\x0f reset, \xe2\x82\xac 5, \xe2\x80\x94 dash, \xe2\x80\x9cquoted\xe2\x80\x9d line %d",
]


def flood(first, count):
    return b"".join(b":peer%d!~p%d@10.0.%d.1 PRIVMSG #flood%d :" % (i % PEERS, i % PEERS, i % PEERS, (i // 3) % CHANNELS)
                    + TEXTS[i % len(TEXTS)] % i + b"\r\n" for i in range(first, first + count))


def joins():
    names = b" ".join(b"peer%d" % p for p in range(PEERS))
    return b"".join(b":alice!~alice@127.0.0.1 JOIN :#flood%d\r\n"
                    b":irc.test 353 alice = #flood%d :alice %s\r\n"
                    b":irc.test 366 alice #flood%d :End of /NAMES list.\r\n" % (c, c, names, c)
                    for c in range(CHANNELS))


def baseline(parts):
    """Seconds a plain socket reader takes to receive each part and split it into lines."""
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    sender = socket.create_connection(("127.0.0.1", port))
    reader, _ = listener.accept()
    times = []
    for part in parts:
        thread = threading.Thread(target=sender.sendall, args=(part,))
        t0 = time.perf_counter()
        thread.start()
        left = len(part)
        rest = b""
        lines = 0
        while left > 0:
            data = reader.recv(262144)
            left -= len(data)
            chunk = rest + data
            split = chunk.split(b"\r\n")
            rest = split.pop()
            lines += len(split)
        thread.join()
        times.append(time.perf_counter() - t0)
        assert lines == part.count(b"\r\n")
    for s in (sender, reader, listener):
        s.close()
    return times


def timed(conn, data, token):
    """Seconds from sending data until quib.exe answers the PING after it."""
    t0 = time.perf_counter()
    conn.send(data + b"PING :" + token + b"\r\n")
    conn.wait_for(b"PONG :" + token, timeout=7200)
    return time.perf_counter() - t0


def main():
    first = LINES // 10
    last = LINES * 2 // 5
    middle = LINES - first - last
    with wine_session("quib_flood_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "quib.ini").write_text(QUIB_INI)
        with logged_on(display, settings, "Bench", LOGON) as (quib, conn):
            pid = quib_pid(quib)
            conn.send(joins() + b"PING :joined\r\n")
            conn.wait_for(b"PONG :joined", timeout=120)
            parts = [flood(0, first), flood(first, middle), flood(first + middle, last)]
            used = cpu(pid)
            fill_s = timed(conn, parts[0], b"fill")
            fill_cpu = cpu(pid) - used
            timed(conn, parts[1], b"middle")
            used = cpu(pid)
            full_s = timed(conn, parts[2], b"full")
            full_cpu = cpu(pid) - used
            base_fill, _, base_full = baseline(parts)

            # Every line reached its window and its log.
            lines = quib.window_lines(f"#flood{(LINES - 1) // 3 % CHANNELS}", last=5)
            assert any(f"line {LINES - 1}" in line for line in lines), lines[-3:]
            logged = sum(p.read_bytes().count(b"\n") for p in settings.rglob("*flood*.log"))
            assert logged >= LINES, logged

            for name, count, seconds, used_s, base in (("filling the buffers", first, fill_s, fill_cpu, base_fill),
                                                       ("buffers full", last, full_s, full_cpu, base_full)):
                rate = count / seconds
                base_rate = count / base
                print(f"flood of {count:,} lines, {name}: {rate:,.0f} lines/s, {rate / base_rate:.4f}x a plain "
                      f"socket reader's {base_rate:,.0f} lines/s")
                print(f"  {seconds:.1f} s, processor time of quib.exe {used_s:.1f} s ({used_s / seconds:.0%} of a core)")
            print(f"  {LINES:,} lines from {PEERS} nicks into {CHANNELS} channels, logging on; "
                  f"full buffers are {full_s / last * first / fill_s:.2f}x the time per line of filling ones")
            quib.close_without_question()


if __name__ == "__main__":
    main()
