"""/play under Wine: a file of 200 lines played to a nick every 100 ms, the gaps between the
lines as the server receives them against the period, and beside it a script timer sending 200
lines at the same period as the baseline of the same run (the frame's timers and the send path
are the same; /play adds the queue and the command runner). Run by tools/bench; needs build/x64
(quib.exe) and a display. Another count and period: play_bench.py LINES MS."""

import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import unix_to_windows  # noqa: E402
from wine_session import logged_on, wine_session  # noqa: E402

QUIB_INI = "[quib]\r\nuser=Alice Real\r\nemail=alice@example.org\r\n"


def arrivals(conn, marker, count, timeout):
    """When each of count lines holding the marker was first seen (polled every 2 ms)."""
    times = []
    deadline = time.perf_counter() + timeout
    while len(times) < count and time.perf_counter() < deadline:
        seen = b"".join(conn.lines()).count(marker)
        now = time.perf_counter()
        while len(times) < seen:
            times.append(now)
        time.sleep(0.002)
    assert len(times) == count, f"{len(times)} of {count} lines arrived"
    return times


def gaps(times):
    return [b - a for a, b in zip(times, times[1:])]


def main():
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    period = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    with wine_session("quib_play_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "quib.ini").write_text(QUIB_INI)
        text = settings / "lines.txt"
        text.write_text("".join(f"line {i}\r\n" for i in range(1, lines + 1)))
        with logged_on(display, settings, "Alice Real") as (quib, conn):
            timeout = lines * period / 1000 * 4 + 60

            assert quib.command(f"/timerbench -m {lines} {period} msg bob tick")[0] == 1
            timer_gaps = gaps(arrivals(conn, b"PRIVMSG bob :tick", lines, timeout))
            assert quib.command(f'/play bob "{unix_to_windows(text)}" {period}')[0] == 1
            play_gaps = gaps(arrivals(conn, b"PRIVMSG bob :line ", lines, timeout))

            s = period / 1000
            for name, g in (("script timer (baseline)", timer_gaps), ("/play", play_gaps)):
                print(f"{name}: {lines} lines at {period} ms: mean gap {statistics.mean(g) / s:.2f}x the period, "
                      f"median {statistics.median(g) / s:.2f}x, worst {max(g) / s:.2f}x")
            print(f"/play mean gap against the script timer's: {statistics.mean(play_gaps) / statistics.mean(timer_gaps):.2f}x")
            quib.close_without_question()


if __name__ == "__main__":
    main()
