"""Long server replies live under Wine: a scripted server answers /list with 100,000 channels,
LINKS with 20,000 servers under one hub and WHO with 10,000 users, each reply followed by a PING;
the time runs until the PONG comes back, while a probe asks the frame every 20 ms whether it
answers (the worst wait is printed). Beside them: how much the listing grew the process against
the listing's own bytes, and the refill of the channels list from what the listing cached (the
list dialog's Apply), timed until the dialog has closed. Run by tools/bench; needs build/x64
(quib.exe, probe.exe) and a display. Smaller counts: lists_live_bench.py CHANNELS SERVERS USERS."""

import os
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import BUILD, WINE, wait_until  # noqa: E402
from wine_session import logged_on, wine_session  # noqa: E402

QUIB_INI = "[quib]\r\nuser=Alice Real\r\nemail=alice@example.org\r\n"
LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
         b":irc.test 005 alice NETWORK=TestNet PREFIX=(ov)@+ CHANMODES=beI,k,l,imnpst :are supported\r\n"
         b":irc.test 376 alice :End of MOTD\r\n")


class Answers:
    """The probe asking the frame every 20 ms; worst() is the longest wait seen."""

    def __init__(self, quib):
        self.samples = []
        self.proc = subprocess.Popen([WINE, str(BUILD / "probe.exe"), "answers", "3600"], env=quib.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        wait_until(lambda: self.samples, timeout=60)

    def _read(self):
        for line in self.proc.stdout:
            try:
                self.samples.append(float(line) / 1000)
            except ValueError:
                pass

    def stop(self):
        # The sample in flight when the reply ended counts too.
        time.sleep(0.1)
        self.proc.kill()
        self.proc.wait()
        return max(self.samples)


def rss(pid):
    """Resident bytes of the process, from /proc."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024
    return 0


def cpu(pid):
    """Processor seconds the process has used so far, from /proc."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def quib_pid(quib):
    """The Linux process that runs quib.exe (Wine may start it under another id)."""
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmd = (entry / "cmdline").read_bytes()
        except OSError:
            continue
        if b"quib.exe" in cmd and str(quib.settings).replace("/", "\\").encode() in cmd.replace(b"/", b"\\"):
            return int(entry.name)
    return quib.proc.pid


def timed_reply(quib, conn, reply, token):
    """Sends the reply and a PING; seconds until the PONG and the worst wait of the frame."""
    answers = Answers(quib)
    t0 = time.perf_counter()
    conn.send(reply + b"PING :" + token + b"\r\n")
    conn.wait_for(b"PONG :" + token, timeout=3600)
    seconds = time.perf_counter() - t0
    return seconds, answers.stop()


def timed_refill(quib):
    """Opens the channels list dialog and presses Apply; seconds until the dialog's loop ends
    (the refill runs inside it) and the worst wait of the frame."""
    opener = quib.background("send", hex(0x0111), 150, 0)
    box = wait_until(lambda: quib.dialog(5), timeout=120)
    apply_button = next(c for c in box["children"] if c["id"] == 142)
    assert apply_button["enabled"], "no cache file to refill from"
    answers = Answers(quib)
    # The click is posted to the dialog: the time runs from the post.
    quib.ctl(box, 142, "click")
    t0 = time.perf_counter()
    opener.communicate(timeout=3600)
    seconds = time.perf_counter() - t0
    return seconds, answers.stop()


def channels(count):
    return b"".join(b":irc.test 322 alice #channel%d %d :topic number %d about things and more\r\n"
                    % (i * 7919 % 1000003, i % 300, i) for i in range(count)) + b":irc.test 323 alice :End of LIST\r\n"


def links(count):
    lines = [b":irc.test 364 alice leaf%d.test hub.test :1 leaf server %d\r\n" % (i, i) for i in range(count)]
    lines.append(b":irc.test 364 alice hub.test hub.test :0 the hub\r\n")
    return b"".join(lines) + b":irc.test 365 alice * :End of LINKS list\r\n"


def users(count):
    return b"".join(b":irc.test 352 alice #big ~u%d host%d.test irc.test user%d H :0 User %d\r\n" % (i, i, i, i)
                    for i in range(count)) + b":irc.test 315 alice #big :End of WHO list\r\n"


def main():
    counts = [int(a) for a in sys.argv[1:4]] + [100000, 20000, 10000][len(sys.argv[1:4]):]
    n_channels, n_servers, n_users = counts
    with wine_session("quib_lists_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "quib.ini").write_text(QUIB_INI)
        with logged_on(display, settings, "Alice Real", LOGON) as (quib, conn):
            pid = quib_pid(quib)

            reply = channels(n_channels)
            before = rss(pid)
            assert quib.command("/list")[0] == 1
            conn.wait_for(b"LIST")
            used = cpu(pid)
            list_s, list_worst = timed_reply(quib, conn, reply, b"list")
            list_cpu = cpu(pid) - used
            grown = rss(pid) - before
            used = cpu(pid)
            refill_s, refill_worst = timed_refill(quib)
            refill_cpu = cpu(pid) - used

            assert quib.command("/links")[0] == 1
            conn.wait_for(b"LINKS")
            links_s, links_worst = timed_reply(quib, conn, links(n_servers), b"links")

            assert quib.command("/who #big")[0] == 1
            conn.wait_for(b"WHO #big")
            used = cpu(pid)
            who_s, who_worst = timed_reply(quib, conn, users(n_users), b"who")
            who_cpu = cpu(pid) - used

            # The machine may be shared: the processor time quib.exe took stands beside the wall time.
            print(f"list of {n_channels:,} channels: {list_s:.1f} s, worst answer {list_worst:.2f} s")
            print(f"  processor time of quib.exe {list_cpu:.1f} s")
            print(f"  memory grown by {grown / 1e6:.1f} MB, {grown / len(reply):.2f}x the listing's "
                  f"{len(reply) / 1e6:.1f} MB")
            print(f"refill of {n_channels:,} cached channels: {refill_s:.1f} s, worst answer {refill_worst:.2f} s")
            print(f"  processor time of quib.exe {refill_cpu:.1f} s")
            print(f"links of {n_servers:,} servers under one hub: {links_s:.1f} s, worst answer {links_worst:.2f} s")
            print(f"who of {n_users:,} users: {who_s:.1f} s, worst answer {who_worst:.2f} s")
            print(f"  processor time of quib.exe {who_cpu:.1f} s")
            quib.close_without_question()


if __name__ == "__main__":
    main()
