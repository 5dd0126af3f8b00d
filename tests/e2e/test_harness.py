"""The harness itself: what it keeps when a test fails, and what makes Wine start reliably."""

import os
import re
import select
import shutil
import subprocess
import time

import pytest

import stacks as stacks_module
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
    kept = (tmp_path / "artifacts" / "backtrace.txt").read_text()
    assert kept.splitlines()[0] in report
    # The samples are read back by the forms that wrote them, and the report is, line for line,
    # what stacks.py writes of them: the checks below judge the stacks, not the wording.
    samples = stacks_module.read_samples(kept)
    lines = kept.splitlines()
    assert samples and [n for n, _, _, _ in samples] == list(range(1, len(samples) + 1)), kept
    assert stacks_module.summary([s[1:] for s in samples]) == lines[:len(samples)], kept
    for sample in samples:
        assert "\n".join(stacks_module.describe_sample(*sample)) in kept, sample
    # Only this instance's process, found by the id it logged at its start.
    pid = re.search(r" quib (\d+) start$", q.extctl_log.read_text(), re.M).group(1)
    assert {p for _, _, p, _ in samples} == {f"{int(pid):08x}"}, kept
    # The main thread waits in the message loop, named from the program's debug information:
    # by Wine itself, or from the frame's offset where Wine could not read it. A sample that
    # caught it inside a callback, whose callers Wine cannot unwind to, says so (a hook that
    # ends in a tail call leaves no frame of ours in it); the sampling goes on until the stack
    # reads whole, so only the last sample can be whole, and some sample names the program's
    # frames.
    named = 0
    for number, _, _, stacks in samples:
        main = stacks[0]
        ours = [(f, at.split(":")[0]) for f, at in main.program_frames()]
        assert main.callback or (number == len(samples) and main.whole and ("app_main", "app_win.cpp") in ours[:-1]), \
            kept
        named += bool(ours)
    assert named, kept


# What winedbg printed for two threads: the main thread caught in a window procedure called
# back from inside a system call, and a worker waiting. Trimmed from a real report.
CUT_MAIN = """WineDbg starting on pid 0120
0x000001700555f5 ntdll+0x555f5: ret
0x124
Backtrace:
=>0 0x000002c73ab984 in win32u (+0xb984) (0000000000000000)
  1 0x000002169ef825 DefWindowProcA+0x135(hwnd=000000000001016C, msg=0x86, wParam=0, lParam=0) [Z:\\w\\dlls\\user32\\defwnd.c:107] in user32 (0000000000000000)
  2 0x0000014000415f mdi_client_subclass_proc+0x12f(window=000000000001016C, message=0x86, wparam=0, lparam=0) [Z:\\w\\src\\shell\\childproc_win.cpp:360] in quib (0000000000000000)
  3 0x00000140014ee3 frame_wndproc+0x133(window=0000000000010152, message=0x86, wparam=0, lparam=0) [Z:\\w\\src\\shell\\frame_win.cpp:331] in quib (0x00000000010152)
  4 0x00000216a2aba7 User32CallWindowProc+0x1e7(params=000000000401FC50, size=<internal error>) [Z:\\w\\dlls\\user32\\winproc.c:1215] in user32 (0x0000000411eef0)
  5 0x00000170055d23 KiUserCallbackDispatcher+0xc3(id=0x3, args=000000000401FC50, len=0x58) [Z:\\w\\dlls\\ntdll\\signal_x86_64.c:671] in ntdll (0x0000000411eef0)
0x15c
Backtrace:
=>0 0x0000017000ebe4 in ntdll (+0xebe4) (0x000000fffffff4)
  1 0x000001401f288a scriptwatch_thread+0xea() [Z:\\w\\src\\events\\scriptwatch_win.cpp:48] in quib (0x00000216a13160)
  2 0x0000007b627e49 BaseThreadInitThunk+0x9(unknown=<internal error>, entry=<internal error>, arg=<internal error>) [Z:\\w\\dlls\\kernel32\\thread.c:61] in kernel32 (0000000000000000)
  3 0x0000017005dca8 RtlUserThreadStart+0x88(entry=[<register RSP not accessible in this frame>, arg=[<register RSP not accessible in this frame>) [Z:\\w\\dlls\\ntdll\\thread.c:285] in ntdll (0000000000000000)
"""

# Caught in the message hook, whose tail call leaves no frame of the program in the stack.
HOOKED_MAIN = """0x1c8
Backtrace:
=>0 0x000002c73aab04 in win32u (+0xab04) (0x00000000000030)
  1 0x00000216a01ad5 HOOKPROC_wrapper+0xd(lParam=<has been optimized away by compiler>, wParam=<internal error>, code=<internal error>, proc=<internal error>) [Z:\\w\\dlls\\user32\\hook.c:206] in user32 (0x00000000000030)
  2 0x00000216a01ad5 User32CallWindowsHook+0x95(params=<register RBX not accessible in this frame>, size=<internal error>) [Z:\\w\\dlls\\user32\\hook.c:495] in user32 (0x00000000000030)
  3 0x00000170055d23 KiUserCallbackDispatcher+0xc3(id=[<register RSP not accessible in this frame>, args=[<register RSP not accessible in this frame>, len=[<register RSP not accessible in this frame>) [Z:\\w\\dlls\\ntdll\\signal_x86_64.c:671] in ntdll (0x0000000411f1d0)
"""

WAITING_MAIN = """Can't attach process 0128: error 5
0x124
Backtrace:
=>0 0x000002c73ab4c4 in win32u (+0xb4c4) (0x00000004a814b0)
  1 0x00000216a13458 GetMessageA+0x80(msg=<register RBX not accessible in this frame>, hwnd=<internal error>, first=<internal error>, last=<internal error>) [Z:\\w\\dlls\\user32\\message.c:809] in user32 (0x00000004a814b0)
  2 0x000001400094cd in quib app_main(HINSTANCE__*, char const*, int) app_win.cpp:101 (0x00000004a814b0)
  3 0x000001400014c6 in quib WinMainCRTStartup crtexe.c:178 (0000000000000000)
  4 0x0000017005dca8 RtlUserThreadStart+0x88(entry=[<register RSP not accessible in this frame>, arg=[<register RSP not accessible in this frame>) [Z:\\w\\dlls\\ntdll\\thread.c:285] in ntdll (0000000000000000)
0x15c
Unknown thread id (15c) in process (0120)
"""

# A stack that ends in the middle, neither at the thread's start nor at a callback.
SHORT_MAIN = """0x124
Backtrace:
=>0 0x0000017000ebe4 in ntdll (+0xebe4) (0x000000fffffff4)
  1 0x0000007b075550 WaitForMultipleObjectsEx+0xc8(count=0x3) [Z:\\w\\dlls\\kernelbase\\sync.c:343] in kernelbase (0x000000fffffff4)
"""


@pytest.mark.parametrize("output, tids, expected", [
    # (thread, whole, callback, the program's frames, what winedbg said) per thread
    (CUT_MAIN, ["00000124", "0000015c"], [
        ("00000124", False, "KiUserCallbackDispatcher",
         "mdi_client_subclass_proc childproc_win.cpp:360, from frame_wndproc frame_win.cpp:331", []),
        ("0000015c", True, None, "scriptwatch_thread scriptwatch_win.cpp:48", [])]),
    # A thread gone before its turn: its own error, and the other thread's stack stays its own.
    (WAITING_MAIN, ["00000124", "0000015c"], [
        ("00000124", True, None, "app_main app_win.cpp:101, from WinMainCRTStartup crtexe.c:178", []),
        ("0000015c", False, None, None, ["Unknown thread id (15c) in process (0120)"])]),
    (SHORT_MAIN, ["124"], [("124", False, None, None, [])]),
    # winedbg could not attach: no thread has a stack, none takes another's.
    ("Can't attach process 0120: error 5\n", ["124", "15c"], [("124", False, None, None, []),
                                                             ("15c", False, None, None, [])]),
    # A thread listed but not asked for is no one's.
    (CUT_MAIN, ["15c"], [("15c", True, None, "scriptwatch_thread scriptwatch_win.cpp:48", [])]),
])
def test_winedbg_stacks_are_read_as_whole_or_cut(output, tids, expected):
    stacks = stacks_module.parse_backtraces(output, tids)
    assert [(s.tid, s.whole, s.callback, s.where(), s.said) for s in stacks] == expected


def test_a_stack_cut_at_a_callback_is_reported_as_cut_and_the_next_sample_shows_the_wait():
    first = stacks_module.parse_backtraces(CUT_MAIN, ["124", "15c"])
    second = stacks_module.parse_backtraces(WAITING_MAIN, ["124", "15c"])
    short = stacks_module.parse_backtraces(SHORT_MAIN, ["124"])
    gone = stacks_module.parse_backtraces("", ["124"])
    hooked = stacks_module.parse_backtraces(HOOKED_MAIN, ["1c8"])
    lines = stacks_module.summary([("10:00:01", "00000120", first), ("10:00:02", "00000120", second),
                                   ("10:00:03", "00000120", short), ("10:00:04", "00000120", gone),
                                   ("10:00:05", "000001c4", hooked)])
    assert lines == [
        "sample 1 at 10:00:01: main thread 124 is inside a user-mode callback (KiUserCallbackDispatcher, through "
        "User32CallWindowProc) in "
        "mdi_client_subclass_proc childproc_win.cpp:360, from frame_wndproc frame_win.cpp:331; the frames that "
        "called into it are cut off",
        "sample 2 at 10:00:02: main thread 124 in app_main app_win.cpp:101, from WinMainCRTStartup crtexe.c:178",
        "sample 3 at 10:00:03: main thread 124 in no frame of the program; stack cut: it stops before the thread's "
        "start; the frames below the last one are not shown",
        "sample 4 at 10:00:04: the main thread's stack was not read",
        "sample 5 at 10:00:05: main thread 1c8 is inside a user-mode callback (KiUserCallbackDispatcher, through "
        "User32CallWindowsHook) that shows no frame of the program; the frames that called into it are cut off"]
    described = stacks_module.describe_sample(1, "10:00:01", "00000120", first)
    assert described[0] == "-- sample 1 at 10:00:01, process 00000120, threads 124 15c"
    assert described[1].startswith("thread 124 (main): stack cut: it stops at KiUserCallbackDispatcher, a user-mode "
                                   "callback") and "frames that made that call, up to the thread's start, are not shown" \
        in described[1]
    assert "thread 15c: whole stack, down to the thread's start" in described
    # Every frame is kept; what winedbg said goes with its thread, or before them all.
    assert sum(line.startswith("  ") for line in described) == 10
    assert stacks_module.describe_sample(2, "10:00:02", "00000120", second)[-2:] == [
        "thread 15c: no stack: winedbg printed none for this thread",
        "  winedbg: Unknown thread id (15c) in process (0120)"]
    assert stacks_module.messages(WAITING_MAIN) == ["Can't attach process 0128: error 5"]
    assert stacks_module.backtrace_commands(["124", "15c"]) == "print 0x124\nbt 0x124\nprint 0x15c\nbt 0x15c\ndetach\nquit\n"


def test_a_report_reads_back_into_the_stacks_it_was_written_from():
    taken = [(1, "10:00:01", "00000120", stacks_module.parse_backtraces(CUT_MAIN, ["124", "15c"])),
             (2, "10:00:02", "00000120", stacks_module.parse_backtraces(WAITING_MAIN, ["124", "15c"])),
             (3, "10:00:03", "000001c4", stacks_module.parse_backtraces("", ["1c8"]))]
    # Lines of the report that belong to no thread: the summary, and what winedbg said of the
    # process or of the listing.
    report = stacks_module.summary([t[1:] for t in taken])
    for sample in taken:
        report += stacks_module.describe_sample(*sample) + ["winedbg: Can't attach process 0128: error 5"]
    report += ["-- sample 4 at 10:00:04: no process sampled", "no quib.exe process listed"]
    back = stacks_module.read_samples("\n".join(report) + "\n")
    assert [(n, at, pid, [(s.tid, s.frames, s.said) for s in stacks]) for n, at, pid, stacks in back] == \
        [(n, at, pid, [(s.tid, s.frames, s.said) for s in stacks]) for n, at, pid, stacks in taken]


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


LISTED = {"00000120": ["00000124", "0000015c"], "000001c4": ["000001c8"]}


@pytest.mark.parametrize("listed, own, chosen, said", [
    (LISTED, 0x120, {"00000120": ["00000124", "0000015c"]}, []),
    # This instance is gone: the other processes are other instances', not its own.
    (LISTED, 0x200, {}, ["process 00000200 of this instance is not among the quib.exe processes listed"]),
    ({}, 0x120, {}, ["process 00000120 of this instance is not among the quib.exe processes listed"]),
    # Its id never logged: every quib.exe of the prefix may be it.
    (LISTED, None, LISTED, []),
    ({}, None, {}, ["no quib.exe process listed"]),
])
def test_only_the_instances_own_process_is_sampled_when_its_id_is_known(listed, own, chosen, said):
    assert stacks_module.choose_processes(listed, own) == (chosen, said)
