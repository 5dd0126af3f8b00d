"""Program, file and DDE commands typed into a running Quib: programs started with /run, files
copied and removed in the settings folder, /exit with and without its question, DDE without a
server and help through its stand-in."""

import shutil
import time

from conftest import BUILD, unix_to_windows, wait_until
from test_frame import vector, write_ini


def test_run_starts_a_program_whose_path_holds_a_space(quib, tmp_path):
    folder = tmp_path / "with space"
    folder.mkdir()
    shutil.copy(BUILD / "marker.exe", folder / "marker.exe")
    out = folder / "marker.out"
    program = unix_to_windows(folder / "marker.exe")
    quib.start()
    settings = unix_to_windows(quib.settings).lower().rstrip("\\")

    for line, folder_seen in [
        (f"/run {program} a b", settings),
        (f"/run -p {program} a b", unix_to_windows(folder).lower()),
        (f'/run "{program}" a b', settings),
    ]:
        out.unlink(missing_ok=True)
        assert quib.command(line)[0] == 1, line
        text = wait_until(lambda: out.exists() and out.read_text().count("\n") >= 2 and out.read_text())
        args, cwd = text.splitlines()[:2]
        assert args == "a b", line
        assert cwd.lower().rstrip("\\") == folder_seen, line

    assert quib.command("/run nosuch.exe")[0] == 0
    assert quib.close_without_question() == 0


def test_files_are_copied_renamed_and_sent_to_the_bin(quib):
    quib.start()
    s = quib.settings
    (s / "a.txt").write_text("alpha")
    (s / "sub").mkdir()
    assert quib.command("/copy a.txt b.txt")[0] == 1
    assert (s / "b.txt").read_text() == "alpha"
    (s / "b.txt").write_text("beta")
    assert quib.command("/copy a.txt b.txt")[0] == 0
    assert (s / "b.txt").read_text() == "beta"
    assert quib.command("/copy a.txt sub\\c.txt")[0] == 1
    assert (s / "sub" / "c.txt").read_text() == "alpha"
    assert quib.command("/copy a.txt nul")[0] == 0
    assert quib.command("/rename b.txt d.txt")[0] == 1
    assert (s / "d.txt").read_text() == "beta" and not (s / "b.txt").exists()
    assert quib.command("/mkdir sub2")[0] == 1 and (s / "sub2").is_dir()
    assert quib.command("/rmdir sub2")[0] == 1 and not (s / "sub2").exists()
    # To the recycle bin: the file leaves its folder.
    assert quib.command("/remove -b d.txt")[0] == 1
    assert not (s / "d.txt").exists()
    assert quib.command("/remove d.txt")[0] == 1  # missing: no error
    assert quib.command("/flushini")[0] == 0
    assert quib.close_without_question() == 0


def test_a_copy_onto_itself_under_another_spelling_is_refused_and_keeps_the_files(quib):
    quib.start()
    s = quib.settings
    notes = b"note\r\n" * 20000
    (s / "notes.txt").write_bytes(notes)
    (s / "kept").mkdir()
    (s / "kept" / "a.log").write_text("aaa")
    (s / "kept" / "b.log").write_text("bbb")
    for line in ("/copy -o notes.txt .\\notes.txt", "/copy -o notes.txt kept\\..\\NOTES.TXT",
                 "/copy -a notes.txt .\\notes.txt", "/copy -o kept kept\\."):
        refused = lambda: sum(t.startswith("* /copy: ") and t.endswith(" are the same file") for t in quib.window_lines())
        before = refused()
        assert quib.command(line)[0] == 0, line
        assert refused() == before + 1, (line, quib.window_lines(last=3))
        assert (s / "notes.txt").read_bytes() == notes, line
        assert (s / "kept" / "a.log").read_text() == "aaa", line
        assert (s / "kept" / "b.log").read_text() == "bbb", line
    assert quib.close_without_question() == 0


def test_dde_commands_without_a_server(quib):
    quib.start()
    # Nobody serves Svc: the request is queued and dropped; too few words are an error.
    assert quib.command("/dde Svc Topic it some data")[0] == 1
    assert quib.command("/dde Svc")[0] == 0
    assert quib.command("/ddeserver on TestSvc")[0] == 1
    assert quib.evaluate("$ddename")[1] == "TestSvc"
    assert quib.command("/ddeserver off")[0] == 1
    assert quib.close_without_question() == 0


def test_exit_without_n_asks_and_no_keeps_it_running(quib):
    write_ini(quib.settings, "[options]\nn7=" + vector(p3=1) + "\n")
    quib.start()
    quib.background("command", 1, "/exit", 0, 4096, 0)
    box = quib.dialog()
    assert box, "no question"
    quib.ctl(box, 2, "click")
    assert quib.probe("gone", "3").returncode == 1
    quib.command("/exit -n")
    assert quib.wait_exit(30) == 0


def test_exit_nr_starts_a_new_instance(quib):
    quib.start()
    old_pid = quib.info()["pid"]
    quib.command("/exit -nr")
    assert quib.wait_exit(30) == 0
    assert quib.probe("wait", "60", timeout=90, any_frame=True).returncode == 0
    try:
        import json
        info = json.loads(quib.probe("info", any_frame=True).stdout)
        assert info["pid"] != old_pid
    finally:
        quib.probe("close", "1", any_frame=True)
        assert quib.probe("gone", "30", timeout=60, any_frame=True).returncode == 0
