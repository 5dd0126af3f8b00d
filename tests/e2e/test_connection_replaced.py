"""What names a connection goes on with the one that stays when that connection's status
window closes: a script dialog opened on a second connection keeps firing its events, on
the first, and stores its bound variable when it closes."""

import pytest

from conftest import wait_until
from test_channels import with_script
from test_script_dialogs import events

SCRIPT = ("dialog follow {\r\n"
          "  title \"Follow\"\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20, %typed\r\n"
          "  button \"Go\", 3, 5 40 50 20\r\n"
          "  button \"OK\", 4, 60 40 50 20, ok\r\n"
          "}\r\n"
          "on *:DIALOG:x:sclick,close:*:write ev.txt $devent $did $cid\r\n")


@pytest.fixture
def scripted(quib, settings_dir):
    with_script(settings_dir, "f.qbs", SCRIPT)
    quib.start()
    return quib


def statuses(quib):
    return [c for c in quib.info()["children"] if c["class"] == "Quib_Status"]


def test_a_dialog_of_a_closed_connection_goes_on_with_the_one_that_stays(scripted, settings_dir):
    quib = scripted
    first = quib.evaluate("$cid")[1]
    before = {c["hwnd"] for c in statuses(quib)}
    # A second connection, which does not connect: nothing needs to answer it.
    assert quib.command("/server -n 127.0.0.1 1 -i carol carol2 c@example.org Carol")[0] == 1
    second = wait_until(lambda: [c for c in statuses(quib) if c["hwnd"] not in before])[0]
    cid = quib.evaluate("$scon(2)")[1]
    assert cid and cid != first
    assert quib.command(f"/scid {cid} dialog -m x follow")[0] == 1
    dialog = quib.titled_dialog("Follow")
    # Its controls' window ids are their script ids and 6000.
    quib.ctl(dialog, 6003, "click")
    assert events(settings_dir, 1) == [f"sclick 3 {cid}"]

    quib.send(0x0010, 0, 0, 1, second["hwnd"])  # WM_CLOSE
    wait_until(lambda: len(statuses(quib)) == 1, timeout=30)
    assert quib.evaluate("$scon(0)") == (1, "1")

    quib.ctl(dialog, 6003, "click")
    assert events(settings_dir, 1) == [f"sclick 3 {first}"]
    quib.ctl(dialog, 6002, "settext", "kept")
    quib.ctl(dialog, 6004, "click")
    assert events(settings_dir, 2) == [f"sclick 4 {first}", f"close 0 {first}"]
    assert quib.evaluate("%typed") == (1, "kept")
