"""A burst of lines that each open a window, under Wine: a scripted server sends alice 300
private messages from 300 nicks in one write, each opening a query window, while external
control asks $query(0) again and again, one question at a time. Prints the seconds until
every window was open and the slowest answer during that time, beside the slowest answer of
the same question with nothing to do (the baseline); then the time /close -m takes to close
them all. Run by tools/bench; needs build/x64 (quib.exe, probe.exe) and a display.
QUIB_BENCH_QUERIES sets another number of messages."""

import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from wine_session import logged_on, wine_session  # noqa: E402

QUERIES = int(os.environ.get("QUIB_BENCH_QUERIES", "300"))

QUIB_INI = "[quib]\r\nuser=Bench\r\nemail=b@example.org\r\n"


def asked(quib, text):
    """The answer to one question and the seconds it took."""
    t0 = time.perf_counter()
    answer = quib.evaluate(text)
    assert answer[0] == 1, answer
    return answer[1], time.perf_counter() - t0


def main():
    with wine_session("quib_queries_bench_") as (display, folder):
        settings = folder / "settings"
        settings.mkdir()
        (settings / "quib.ini").write_text(QUIB_INI)
        with logged_on(display, settings, "Bench") as (quib, conn):
            # The baseline: the same question with nothing else to do.
            idle = [asked(quib, "$query(0)")[1] for _ in range(40)]
            burst = b"".join(b":peer%d!~p%d@127.0.0.1 PRIVMSG alice :hello from peer %d, \x02bold\x02 \x034colour\x03 "
                             b"and \xc3\xa9t\xc3\xa9\r\n" % (i, i, i) for i in range(QUERIES))
            t0 = time.perf_counter()
            conn.send(burst)
            answers = []
            opened = 0
            deadline = t0 + 600
            while opened < QUERIES and time.perf_counter() < deadline:
                count, seconds = asked(quib, "$query(0)")
                answers.append(seconds)
                opened = int(count or 0)
            all_open = time.perf_counter() - t0
            # Every window holds its own line, none twice.
            for i in sorted({0, QUERIES // 3, QUERIES // 2, QUERIES - 1}):
                lines = quib.window_lines(f"peer{i}")
                assert len([line for line in lines if f"hello from peer {i}," in line]) == 1, (i, lines)
            print(f"{QUERIES} private messages in one burst: all windows in {all_open:.2f} s, "
                  f"worst answer {max(answers):.2f} s")
            print(f"  {opened} query windows open, {len(answers)} answers asked")
            print(f"  with nothing to do: worst answer {max(idle):.3f} s; the burst's worst is "
                  f"{max(answers) / max(idle):.1f}x that")
            t0 = time.perf_counter()
            assert quib.command("/close -m")[0] == 1
            closed = time.perf_counter() - t0
            left = int(asked(quib, "$query(0)")[0] or 0)
            print(f"/close -m of {opened} query windows: {closed:.2f} s (an answer waits that long), {left} left")
            quib.close_without_question()


if __name__ == "__main__":
    main()
