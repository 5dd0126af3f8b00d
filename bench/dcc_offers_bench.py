"""A burst of DCC file offers under Wine: a scripted server sends alice 300 offers from 300
senders in one write, the offers accepted automatically, while external control asks for
$version again and again. Prints the seconds until every offer was handled (the accepted
ones connected to their sender, the rest refused) and the slowest answer during that time,
beside the slowest answer of the same questions with nothing to do (the baseline). Run by
tools/bench; needs build/x64 (quib.exe, probe.exe) and a display. QUIB_BENCH_OFFERS sets
another number of offers."""

import os
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from test_sockets import Listener  # noqa: E402
from wine_session import logged_on, wine_session  # noqa: E402

OFFERS = int(os.environ.get("QUIB_BENCH_OFFERS", "300"))
# Gets at once on one connection (DCC_GET_MAX_PER_CONNECTION): the rest are refused.
CAP = 16

QUIB_INI = """[quib]
user=Bench
email=b@example.org
[warn]
dcc=off
[options]
n0=,,,,,,,,,,,,,,1
n3=,,,,,,,,,,,,,,,,,,,,,,,,,,2
n6=,,,,,,,,,,,,,,,,,,,,,,,,,,,0
"""


class Sink(Listener):
    """The senders' side: a listener that takes every connection as it comes; arrived holds
    when each came."""

    def __init__(self):
        super().__init__()
        self.arrived = []
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                self.accept(None)
            except OSError:
                return
            self.arrived.append(time.perf_counter())


def answer_time(quib):
    t0 = time.perf_counter()
    answer = quib.evaluate("$version")
    assert answer[0] == 1, answer
    return time.perf_counter() - t0


def main():
    with wine_session("quib_offers_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "downloads").mkdir()
        (settings / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
        sink = Sink()
        with logged_on(display, settings, "Bench") as (quib, conn):
            # The baseline: the same question with nothing else to do.
            idle = [answer_time(quib) for _ in range(40)]
            burst = b"".join(b":n%d!~n%d@127.0.0.1 PRIVMSG alice :\x01DCC SEND f%d.bin 2130706433 %d 1000\x01\r\n"
                             % (i, i, i, sink.port) for i in range(OFFERS))
            t0 = time.perf_counter()
            conn.send(burst)
            answers = []
            deadline = t0 + 600
            while len(sink.arrived) < min(CAP, OFFERS) and time.perf_counter() < deadline:
                answers.append(answer_time(quib))
            handled = sink.arrived[-1] - t0 if sink.arrived else float("nan")
            refused = sum("too many transfers" in line for line in quib.window_lines())
            print(f"{OFFERS} DCC offers in one burst: all handled in {handled:.2f} s, worst answer {max(answers):.2f} s")
            print(f"  {len(sink.arrived)} accepted and connected, {refused} refused, {len(answers)} answers asked")
            print(f"  with nothing to do: worst answer {max(idle):.3f} s; the burst's worst is "
                  f"{max(answers) / max(idle):.1f}x that")
            quib.close_without_question()
        sink.close()


if __name__ == "__main__":
    main()
