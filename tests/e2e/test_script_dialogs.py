"""Script dialogs in the running program: /dialog -m builds a dialog from a table, its
DIALOG events reach the scripts, ok and cancel close it, and the table and name errors."""

import time

import pytest

from test_channels import QUIB_INI

SCRIPT = ("dialog t1 {\r\n"
          "  title \"One\"\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20, %typed\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "  button \"Cancel\", 6, 60 40 50 20, cancel\r\n"
          "}\r\n"
          "dialog nosize {\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "}\r\n"
          "dialog twice {\r\n"
          "  size -1 -1 200 100\r\n"
          "  button \"a\", 5, 5 40 50 20\r\n"
          "  button \"b\", 5, 60 40 50 20\r\n"
          "}\r\n"
          "on *:DIALOG:*:*:*:write ev.txt $dname $devent $did\r\n")


@pytest.fixture
def dialogs(quib, settings_dir):
    (settings_dir / "scripts").mkdir(exist_ok=True)
    (settings_dir / "scripts" / "d.qbs").write_text(SCRIPT)
    (settings_dir / "quib.ini").write_text(QUIB_INI + "[rfiles]\nn2=scripts\\d.qbs\n")
    quib.start()
    return quib


def events(settings_dir, count=1):
    """The logged events (activation left out) once count of them are there, or after 10 s;
    a modeless dialog closes through a posted message, after the command returns."""
    path = settings_dir / "ev.txt"
    deadline = time.monotonic() + 10
    lines = []
    while True:
        if path.exists():
            lines = [l for l in path.read_bytes().decode().split("\r\n")[:-1] if " active " not in l]
        if len(lines) >= count or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if path.exists():
        path.unlink()
    return lines


def test_open_click_and_close(dialogs, settings_dir):
    quib = dialogs
    assert quib.command("/dialog -m x t1")[0] == 1
    assert events(settings_dir) == ["x init 0"]
    # A name in use, an integer name, a missing table, a table without size, a duplicate id.
    for bad in ("/dialog -m x t1", "/dialog -m 12 t1", "/dialog -m y nosuch", "/dialog -m y nosize",
                "/dialog -m y twice"):
        assert quib.command(bad)[0] == 0, bad
    assert quib.command("/dialog -t x")[0] == 1
    assert quib.command("/dialog -s x -1 -1 300 200")[0] == 1
    # -kc clicks ok alone; the dialog closes with its close event.
    assert quib.command("/dialog -kc x")[0] == 1
    assert events(settings_dir, 2) == ["x sclick 4", "x close 0"]
    assert quib.command("/dialog -t x")[0] == 0
    # -x closes without a cancel click and without a close event.
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -x x")[0] == 1
    assert events(settings_dir) == ["x init 0"]
    assert quib.command("/dialog -x x")[0] == 0
    # The cancel button closes; a rename keeps the dialog under its new name.
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -g x z")[0] == 1
    assert quib.command("/dialog -m w t1")[0] == 1
    assert quib.command("/dialog -g w z")[0] == 0
    assert quib.command("/dialog -c z")[0] == 1
    assert quib.command("/dialog -x w")[0] == 1
    assert events(settings_dir, 4) == ["x init 0", "w init 0", "z sclick 6", "z close 0"]


def test_handlers_that_close_their_dialog(dialogs, settings_dir):
    quib = dialogs
    (settings_dir / "scripts" / "c.qbs").write_text(
        "on *:DIALOG:*:init,sclick,close:*:dialog -x $dname\r\n")
    assert quib.command("/load -rs scripts\\c.qbs")[0] == 1
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -x x")[0] == 0
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.evaluate("$version")[0] == 1
