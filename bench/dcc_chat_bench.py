"""A DCC chat under Wine: bob sends 200,000 lines of 100 characters into a chat with alice on a
local ngircd, and, in the same run, the same lines into a script socket whose SOCKREAD takes
them with /sockread and shows them with /echo in a window. Each run ends when the last line
has been handled (the script then connects back). Prints seconds, lines per second and the
chat's ratio to the script socket. Run by tools/bench; needs build/x64 (quib.exe, probe.exe),
ngircd and a display. QUIB_BENCH_LINES sets another number of lines."""

import os
import re
import socket
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import IrcClient, Ngircd, wait_until  # noqa: E402
from wine_session import bench_quib, wine_session  # noqa: E402

LINES = int(os.environ.get("QUIB_BENCH_LINES", "200000"))
END = b"bench-end"

SCRIPT = """on *:CHAT:bench-end:sockopen done1 127.0.0.1 %doneport
on *:SOCKREAD:r:{ var %x | sockread %x | while ($sockbr) { if (%x == bench-end) sockopen done2 127.0.0.1 %doneport | else echo @bench %x | sockread %x } }
"""


def payload():
    """LINES lines of 100 characters, each different, then the end line."""
    body = b"".join(b"%07d " % i + b"x" * 92 + b"\n" for i in range(LINES))
    return body + END + b"\n"


def listener():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    s.settimeout(600)
    return s


def feed(sock, data, done):
    """Sends the lines and waits until the script connects back: seconds."""
    # No time limit: a timeout would bound the whole send.
    sock.settimeout(None)
    t0 = time.perf_counter()
    sock.sendall(data)
    back, _ = done.accept()
    seconds = time.perf_counter() - t0
    back.close()
    return seconds


def main():
    with wine_session("quib_chat_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "bench.txt").write_text(SCRIPT.replace("\n", "\r\n"))
        (settings / "quib.ini").write_text("[quib]\r\nuser=Bench\r\nemail=b@example.org\r\n[rfiles]\r\nn2=bench.txt\r\n")
        ircd = Ngircd(folder / "ngircd").start()
        quib = bench_quib(display, settings, [f"-s127.0.0.1:{ircd.port}", "-nalice"])
        data = payload()
        try:
            quib.start()
            wait_until(lambda: quib.evaluate("$status")[1] == "connected", 120)
            bob = IrcClient(ircd.port, "bob")
            done = listener()
            quib.command(f"/set %doneport {done.getsockname()[1]}")
            # The chat: alice offers, bob connects to the offered port.
            quib.command("/localinfo localhost 127.0.0.1")
            quib.command("/dcc chat bob")
            port = int(re.search(r"DCC CHAT chat \d+ (\d+)", bob.expect("DCC CHAT chat")).group(1))
            chat = socket.create_connection(("127.0.0.1", port), timeout=60)
            wait_until(lambda: quib.evaluate("$chat(bob).status")[1] == "active", 120)
            chat_seconds = feed(chat, data, done)
            # The script socket: Quib connects to bob's listener, which sends the same lines.
            # Shown in the active window, as the chat's lines were: the printing asks more of
            # the window in front.
            quib.command("/window -a @bench")
            lst = listener()
            quib.command(f"/sockopen r 127.0.0.1 {lst.getsockname()[1]}")
            sock, _ = lst.accept()
            socket_seconds = feed(sock, data, done)
            for s in (chat, sock, lst, done):
                s.close()
            bob.close()
            print(f"{LINES} lines of 100 characters into Quib under Wine")
            for name, seconds in (("script socket: /sockread and /echo", socket_seconds), ("DCC chat", chat_seconds)):
                print(f"{name:<40} {seconds:7.3f} s {LINES / seconds:9.0f} lines/s")
            print(f"the chat takes {chat_seconds / socket_seconds:5.2f}x the time of the script socket")
            quib.close_without_question()
        finally:
            quib.kill()
            ircd.stop()


if __name__ == "__main__":
    main()
