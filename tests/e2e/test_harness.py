"""The harness itself: what it keeps when a test fails, and what makes Wine start reliably."""

import os
import re
import select
import shutil
import subprocess
import time

import pytest

from conftest import BUILD, Prober, Quib, mark_set_up, prober_for, shut_folder_on_connect, wait_until, wine_env


def test_wine_programs_start_without_address_randomization():
    # Inherited by every program the tests start (tools/wine-exec says why it matters).
    flags = int(subprocess.run(["cat", "/proc/self/personality"], capture_output=True, text=True).stdout, 16)
    assert flags & 0x0040000


def test_an_exchange_is_logged_by_the_test_the_probe_and_the_program(quib):
    quib.start()
    assert quib.evaluate("$calc(6*7)") == (1, "42")
    lines = quib.extctl_log.read_text().splitlines()
    evaluation = [i for i, line in enumerate(lines) if re.search(r" probe \d+ start evaluate \$calc", line)]
    assert len(evaluation) == 1, lines
    pid = lines[evaluation[0]].split()[2]
    steps = [line.split(" ", 3)[1:] for line in lines[evaluation[0]:]]
    # In order: the probe finds the frame and sends, the program answers inside the send, the
    # probe reads the reply and ends, and the test notes what came back.
    kinds = [(side, text.split(":")[0].split(" ")[0]) for side, who, text in steps
             if side != "probe" or who == pid]
    assert kinds[:7] == [("probe", "start"), ("probe", "frame"), ("quib", "enter"), ("quib", "leave"),
                         ("probe", "send"), ("probe", "mapping"), ("probe", "exit")], steps
    assert any(side == "test" and "probe evaluate $calc(6*7) 0 4096: exit 0" in text for side, _, text in steps), steps
    assert "ok 1 error 0 answer 1" in lines[evaluation[0] + 4]


def test_one_probe_serves_every_instance_with_its_own_frame_and_log(quib_factory):
    first, second = quib_factory().start(), quib_factory().start()
    assert first.evaluate("$calc(1+1)") == (1, "2")
    assert second.evaluate("$calc(2+2)") == (1, "4")
    assert first.info()["pid"] != second.info()["pid"]
    probes = set()
    for q, mine, other in ((first, "$calc(1+1)", "$calc(2+2)"), (second, "$calc(2+2)", "$calc(1+1)")):
        text = q.extctl_log.read_text()
        assert f"start evaluate {mine}" in text and f"start evaluate {other}" not in text
        probes |= set(re.findall(r" probe (\d+) start ", text))
    assert len(probes) == 1, probes
    # Nothing of one request carries over to the next: not the frame looked for, not the log.
    prober = prober_for(first.env)
    before = first.extctl_log.read_text()
    assert prober.run(["info"], "no such frame", "", 60).returncode == 2
    assert prober.run(["info"], "", "", 60).returncode == 0
    assert first.extctl_log.read_text() == before


def test_the_visible_query_agrees_with_the_dump_and_refuses_what_is_no_control_id(quib):
    quib.start()
    # The tree bar and its list hidden: children at two depths that are not shown.
    assert quib.command("/treebar off")[0] == 1
    frame = quib.info()
    ids = {c["id"] for c in frame["children"] if c["id"] > 0}
    shown = {c["id"] for c in frame["children"] if c["id"] > 0 and c["visible"]}
    assert shown and ids - shown, frame["children"]
    assert quib.visible_ids(frame, sorted(ids) + [65000]) == shown
    for args in ((str(frame["hwnd"]), "12x"), (str(frame["hwnd"]), ""), ("0", "1")):
        r = quib.probe("visible", *args)
        assert r.returncode == 2 and r.stdout == "", (args, r.stdout)


@pytest.mark.parametrize("request_line", [b"", b"zz", b"6", b"30", b"30 30", b"30 \xff 30"])
def test_a_malformed_probe_request_is_refused_and_the_probe_serves_on(display, request_line):
    prober = Prober(wine_env(display))
    try:
        prober.start()
        prober.proc.stdin.write(request_line + b"\n")
        answer, deadline = b"", time.time() + 60
        while not answer.endswith(b"\n") and time.time() < deadline:
            if select.select([prober.proc.stdout], [], [], 1)[0]:
                answer += os.read(prober.proc.stdout.fileno(), 4096)
        assert answer.replace(b"\r\n", b"\n") == b"\x1e2\x1e\n"
        prober.err.seek(0)
        assert b"malformed request" in prober.err.read()
        served = prober.run(["info"], "no such frame", "", 60)
        assert (served.returncode, served.stdout) == (2, "{}\n")
    finally:
        prober.stop()


def test_a_start_without_a_frame_keeps_the_logs_and_a_screenshot(display, tmp_path):
    # A program that ends without ever showing a frame.
    (tmp_path / "bin").mkdir()
    shutil.copy(BUILD / "marker.exe", tmp_path / "bin" / "quib.exe")
    q = Quib(display, tmp_path / "settings", artifacts=tmp_path / "artifacts")
    q.exe = tmp_path / "bin" / "quib.exe"
    try:
        q.start(wait=False)
        with pytest.raises(AssertionError) as failure:
            q.wait_frame(seconds=2)
    finally:
        q.kill()
    assert str(tmp_path / "artifacts") in str(failure.value)
    kept = sorted(p.name for p in (tmp_path / "artifacts").iterdir())
    assert kept == ["backtrace.txt", "settings.extctl.log", "settings.png", "settings.wine.log"]
    assert " start wait 2" in (tmp_path / "artifacts" / "settings.extctl.log").read_text()
    assert (tmp_path / "artifacts" / "settings.png").stat().st_size > 0


def test_a_frame_never_found_is_reported_with_the_programs_stacks(display, tmp_path):
    # A program that runs but is never taken for this instance's frame, as a hung start-up.
    q = Quib(display, tmp_path / "settings", artifacts=tmp_path / "artifacts")
    q.env["QUIB_PROBE_MATCH"] = "no such folder"
    try:
        q.start(wait=False)
        wait_until(lambda: q.extctl_log.exists() and " created" in q.extctl_log.read_text(), timeout=60)
        with pytest.raises(AssertionError) as failure:
            q.wait_frame(seconds=1)
    finally:
        q.kill()
    report = str(failure.value)
    assert "-- settings.extctl.log, last lines:" in report
    # The main thread waits in the message loop, named from the program's debug information:
    # by Wine itself ("app_main+0x..(..) [..app_win.cpp:N] in quib"), or from the frame's
    # offset where Wine could not read it.
    assert re.search(r"\bapp_main\b.*\bapp_win\.cpp:\d+.*\bin quib\b|in quib app_main\(.*\) app_win\.cpp:\d+",
                     report), report
    assert "app_main" in (tmp_path / "artifacts" / "backtrace.txt").read_text()


@pytest.mark.parametrize("before, after", [
    (None, b"[options]\r\nn2=,0\r\n"),
    (b"[quib]\r\nnick=a\r\n", b"[quib]\r\nnick=a\r\n[options]\r\nn2=,0\r\n"),
    (b"[quib]\nnick=a", b"[quib]\nnick=a\n[options]\nn2=,0\n"),
    (b"[Options]\r\nn0=1\r\n[x]\r\nn2=5\r\n", b"[Options]\r\nn2=,0\r\nn0=1\r\n[x]\r\nn2=5\r\n"),
    (b"[options]\r\nn2=7\r\nn3=1\r\n", b"[options]\r\nn2=7,0\r\nn3=1\r\n"),
    (b"[options]\r\nn2=7,,1\r\n", b"[options]\r\nn2=7,0,1\r\n"),
    # The test's own choice, and bytes that are not text, stay as they were.
    (b"[options]\r\nn2=,1\r\n", b"[options]\r\nn2=,1\r\n"),
    (b"[k]\r\nv=\xe9\xff\r\n[options]\r\nn2=0,0\r\n", b"[k]\r\nv=\xe9\xff\r\n[options]\r\nn2=0,0\r\n"),
])
def test_a_settings_folder_is_marked_past_its_first_start(tmp_path, before, after):
    if before is not None:
        (tmp_path / "quib.ini").write_bytes(before)
    mark_set_up(tmp_path)
    assert (tmp_path / "quib.ini").read_bytes() == after


@pytest.mark.parametrize("before, after", [
    (None, b"[options]\r\nn4=,,,,,,,,,,,,,,,,,,,0\r\n"),
    (b"[options]\r\nn2=,0\r\nn4=1,2\r\n", b"[options]\r\nn2=,0\r\nn4=1,2,,,,,,,,,,,,,,,,,,0\r\n"),
    (b"[options]\r\nn4=" + b"1," * 19 + b",1\r\n", b"[options]\r\nn4=" + b"1," * 19 + b"0,1\r\n"),
    # The test's own choice stays.
    (b"[options]\r\nn4=" + b"," * 19 + b"1\r\n", b"[options]\r\nn4=" + b"," * 19 + b"1\r\n"),
])
def test_the_channels_folder_is_kept_shut_at_logon_unless_a_test_asks(tmp_path, before, after):
    if before is not None:
        (tmp_path / "quib.ini").write_bytes(before)
    shut_folder_on_connect(tmp_path)
    assert (tmp_path / "quib.ini").read_bytes() == after
