"""External control of a running Quib: commands and evaluations over the named mapping,
the hand-off of an irc: link from a second instance, and the frame's timer message."""

import time

# WM_USER+200 wParam bits and the command runner's mode they give.
RUN_MODES = [(1, 0), (5, 5), (2, 3), (6, 7), (0, 0)]


def runs(quib):
    """The command runner's record: (mode, text) pairs."""
    return [(int(r[1]), r[3]) for r in quib.journal("script_run_command")]


def test_commands_reach_the_runner_with_their_modes(quib):
    quib.start()
    for wparam, _ in RUN_MODES:
        answer, text = quib.command("/echo hello there", wparam)
        assert text == "/echo hello there"  # written back unchanged
        assert answer == 0  # the runner is a stand-in that runs nothing yet
    assert [m for m, _ in runs(quib)] == [mode for _, mode in RUN_MODES]
    assert all(t == "/echo hello there" for _, t in runs(quib))
    # lParam names the mapping: "Quib7".
    quib.command("/seven", 1, index=7)
    assert runs(quib)[-1] == (0, "/seven")
    assert quib.close() == 0


def test_evaluation_writes_its_result_back(quib):
    quib.start()
    answer, text = quib.evaluate("$calc(1+1)")
    assert [r[1] for r in quib.journal("script_eval_text")] == ["$calc(1+1)"]
    # The evaluator is a stand-in that gives the text back unchanged.
    assert (answer, text) == (1, "$calc(1+1)")
    assert quib.close() == 0


def test_texts_are_bounded_by_the_mapping(quib):
    # (Wine gives mappings whole pages, so a region too small for the reply cannot be made
    # here; the unit tests cover that refusal.)
    quib.start()
    # Long texts are cut to 1024 characters, in and out.
    answer, text = quib.command("/" + "x" * 2000, 1, size=8192)
    assert len(text) == 1024 and runs(quib)[-1][1] == text
    # A mapping full to its end without a NUL: nothing is read past it.
    answer, text = quib.command("/" + "y" * 5000, 1, size=4096)
    assert len(text) == 1024 and runs(quib)[-1][1] == text
    assert quib.close() == 0


def test_copydata_is_bounded_by_its_size_and_always_answered(quib):
    quib.start()
    assert quib.copydata("irc://host/chan", wparam=0) == 1  # the probe of a second instance
    assert quib.copydata("irc://host/chanXYZ", size=15) == 1  # no NUL inside the block
    assert quib.copydata("", wparam=1, size=0) == 1
    assert [r[1:] for r in quib.journal("irclink_open")] == [["1", "irc://host/chan"]]
    assert quib.close() == 0


def test_second_instance_hands_its_link_to_the_first(quib_factory, tmp_path):
    first = quib_factory(tmp_path / "first").start()
    pid = first.info()["pid"]
    second = quib_factory(tmp_path / "second", args=["irc://nick@irc.example.net:6668/chan?key"])
    second.start(wait=False)
    assert second.wait_exit(60) == 0
    assert first.info()["pid"] == pid  # still the only frame
    deadline = time.time() + 10
    while not first.journal("irclink_open") and time.time() < deadline:
        time.sleep(0.1)
    assert [r[1:] for r in first.journal("irclink_open")] == [["1", "irc://nick@irc.example.net:6668/chan?key"]]
    assert first.close() == 0


def test_the_tick_runs_on_the_frames_timer_message(quib):
    quib.start()
    before = len(quib.journal("conn_tick"))
    quib.tick(3)
    ticks = quib.journal("conn_tick")[before:]
    assert len(ticks) >= 3
    assert all(int(r[1]) >= 1 for r in ticks)
    assert quib.close() == 0
