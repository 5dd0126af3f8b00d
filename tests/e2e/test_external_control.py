"""External control of a running Quib: commands and evaluations over the named mapping,
the hand-off of an irc: link from a second instance, and the frame's timer message."""

import time

from conftest import status_lines, wait_until

# WM_USER+200 wParam bits and the executor mode they give: typed-input modes run the
# line as a command, the text modes send it as a message.
RUN_MODES = [(1, 0), (5, 5), (2, 3), (6, 7), (0, 0)]


def test_commands_run_in_the_mode_of_their_bits(quib):
    quib.start()
    answers = []
    for wparam, _ in RUN_MODES:
        answer, text = quib.command("/inc %ran", wparam)
        assert text == "/inc %ran"  # written back unchanged
        answers.append(answer)
    # Modes 0 and 5 reach the command table; modes 3 and 7 hand the line to the sender,
    # which never reads it as a command (text in the status window is refused).
    assert quib.evaluate("%ran")[1] == "3"
    assert answers == [1, 1, 0, 0, 1]
    # lParam names the mapping: "Quib7". A name the table lacks goes to the server path,
    # whose first step asks for a help file of that name (not connected: nothing is sent).
    assert quib.command("/seven", 1, index=7)[0] == 0
    assert "/seven" in status_lines(quib, 6, separators=False)[-1]
    assert quib.close() == 0


def test_evaluation_writes_its_result_back(quib):
    quib.start()
    cases = [
        ("a $+ b", "ab"),
        ("[[ ]]", "[ ]"),
        ("x [ ] y", "x y"),
        ("$!x $$!x", "$x $$x"),
        ("} x", "x"),
        ("$eval(hello world,5)", "hello world"),
        ("$iif(,yes,no)", "no"),
        ("$bits $usermode $awaytime $menucontext", "32 0 window"),  # no user modes: empty
        ("$md5(abc)", "900150983cd24fb0d6963f7d28e17f72"),
        ("$calc(1+1)", "2"),
    ]
    for text, want in cases:
        assert quib.evaluate(text) == (1, want), text
    me = quib.evaluate("$me")[1]
    # Every form reaches the same identifier (a fresh settings folder may have no nick).
    want = " ".join([me] * 4) if me else ""
    assert quib.evaluate("[ $ $+ me ] $~me $ME $eval($me)") == (1, want)
    # Errors: the evaluation fails and the text comes back empty.
    for text in ("$file", "$dde a b", "$left(a,b"):
        assert quib.evaluate(text) == (0, ""), text
    assert quib.evaluate("$file $null") == (1, "")
    assert quib.close() == 0


def test_texts_are_bounded_by_the_mapping(quib):
    # (Wine gives mappings whole pages, so a region too small for the reply cannot be made
    # here; the unit tests cover that refusal.)
    quib.start()
    # Long texts are cut to 1024 characters, in and out.
    answer, text = quib.command("/" + "x" * 2000, 1, size=8192)
    line = status_lines(quib, 6, separators=False)[-1]
    # The command reached the server path, which reports it (the line wraps in the window).
    assert len(text) == 1024 and line.startswith("* /xxx") and "x" * 1024 not in line
    # A mapping full to its end without a NUL: nothing is read past it.
    answer, text = quib.command("/" + "y" * 5000, 1, size=4096)
    line = status_lines(quib, 6, separators=False)[-1]
    assert len(text) == 1024 and line.startswith("* /yyy") and "y" * 1024 not in line
    assert quib.close() == 0


def test_copydata_is_bounded_by_its_size_and_always_answered(quib):
    quib.start()
    assert quib.copydata("irc://host/chan", wparam=0) == 1  # the probe of a second instance
    assert quib.copydata("irc://host/chanXYZ", size=15) == 1  # no NUL inside the block
    assert quib.copydata("", wparam=1, size=0) == 1
    # Only the first link arrived: it asks before it opens a connection.
    box = quib.dialog()
    assert box is not None
    assert quib.ctl(box, 102) == "host:6667" and quib.ctl(box, 103) == "#chan"
    quib.ctl(box, 2, "click")
    # The click is posted: until the box's own loop has run it, the box is still there.
    wait_until(lambda: quib.probe("ctl", str(box["hwnd"]), "102").returncode == 2, timeout=30)
    assert quib.dialog(seconds=2) is None
    assert quib.close() == 0


def test_second_instance_hands_its_link_to_the_first(quib_factory, tmp_path):
    first = quib_factory(tmp_path / "first").start()
    pid = first.info()["pid"]
    second = quib_factory(tmp_path / "second", args=["irc://nick@irc.example.net:6668/chan?key"])
    second.start(wait=False)
    assert second.wait_exit(60) == 0
    assert first.info()["pid"] == pid  # still the only frame
    # The first asks about the link; the text before "@" is a password and is not shown.
    box = first.dialog()
    assert box is not None
    assert first.ctl(box, 102) == "irc.example.net:6668" and first.ctl(box, 103) == "#chan"
    first.ctl(box, 2, "click")
    assert first.close() == 0


def test_the_tick_runs_on_the_frames_timer_message(quib):
    quib.start()
    # Every tick adds a second to each window's idle time.
    quib.command("/query tickwatch", 1)

    def idle():
        answer, text = quib.evaluate("$query(tickwatch).idle")
        return int(text) if text.strip().isdigit() else -1

    deadline = time.time() + 10
    while idle() < 0 and time.time() < deadline:
        time.sleep(0.1)
    before = idle()
    assert before >= 0
    quib.tick(3)
    assert idle() >= before + 3
    assert quib.close() == 0


def test_quamp_answers_in_the_status_window_unless_quiet(quib, settings_dir):
    from test_irc_servers import status_log, wait_for
    quib.start()
    quib.command("/quamp", 1)
    quib.command("/.quamp", 1)
    quib.command("/echo -s after-the-quiet-one", 1)
    log = wait_for(lambda: "after-the-quiet-one" in status_log(settings_dir) and status_log(settings_dir),
                   timeout=30)
    assert log.count("Nothing happens.") == 1, log
    assert log.index("Nothing happens.") < log.index("after-the-quiet-one")
    assert quib.close() == 0
