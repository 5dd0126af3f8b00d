"""A first start in an empty settings folder, set up the way a newcomer does it, with real
mouse clicks and key presses on the test display (xdotool): the options dialog that opens
takes the name, e-mail address and nick, a server added in the servers dialog is selected
and connected to (ngircd), the channels folder that pops up joins a channel, a line is said
there from the edit box, and the about box opens from the Help menu. The channel window and
the about box are saved among the end-to-end artefacts."""

import json
import shutil

import pytest

import conftest
from conftest import wait_until
from test_channels import window
from test_mouse import children, xdotool

pytestmark = pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is installed by tools/setup")

LB_GETITEMHEIGHT = 0x01A1


def click(display, control):
    x, y, w, h = control["rect"]
    xdotool(display, "mousemove", x + w // 2, y + h // 2)
    xdotool(display, "click", "1")


def focus_of(quib):
    return json.loads(quib.probe("focus").stdout)["focus"]


def typed_into(quib, display, box, field, text):
    """Clicks into a field of a dialog and types the text over what it held; waits until the
    field holds the text."""
    click(display, control(box, field))
    wait_until(lambda: focus_of(quib) == control(box, field)["hwnd"], timeout=20)
    xdotool(display, "key", "End", "shift+Home")
    xdotool(display, "type", text)
    wait_until(lambda: quib.ctl(box, field) == text, timeout=20)


def control(box, control_id):
    found = [c for c in box["children"] if c["id"] == control_id]
    assert found, f"no control {control_id}"
    return found[0]


def dialog_titled(quib, title):
    return wait_until(lambda: (lambda b: b if b and b["title"].startswith(title) else None)(quib.dialog(2)))


def choose_category(quib, display, box, row):
    """Clicks a row of the options dialog's category list."""
    categories = control(box, 101)
    height = quib.send(LB_GETITEMHEIGHT, 0, 0, window=categories["hwnd"])
    x, y, w, h = categories["rect"]
    xdotool(display, "mousemove", x + w // 2, y + 2 + height * row + height // 2)
    xdotool(display, "click", "1")


def test_a_newcomer_sets_up_connects_joins_and_reads_the_about_box(quib, settings_dir, ngircd, irc_peer, display,
                                                                  screenshot, monkeypatch):
    # Nothing is written into the settings folder before the start, not even the switch that
    # keeps the channels folder from popping up at logon: the newcomer meets it.
    monkeypatch.setattr(conftest, "shut_folder_on_connect", lambda settings: None)
    assert list(settings_dir.iterdir()) == []
    quib.first_start = True
    quib.start()
    box = dialog_titled(quib, "Quib Options")
    for field, text in ((120, "Ann Newcomer"), (121, "ann@example.org"), (122, "annq"), (123, "annq_")):
        typed_into(quib, display, box, field, text)

    # The server, added in the servers dialog and selected there.
    choose_category(quib, display, box, 1)
    # A page's controls move into the page area when it is shown: their places are read now.
    box = wait_until(lambda: (lambda b: b if control(b, 143)["visible"] else None)(quib.dialog(2)), timeout=20)
    click(display, control(box, 143))
    entry = dialog_titled(quib, "Add Server")
    for field, text in ((130, "Local test server"), (131, "127.0.0.1"), (132, str(ngircd.port)), (133, "LocalNet")):
        typed_into(quib, display, entry, field, text)
    click(display, control(entry, 1))
    quib.dialog_closed(entry)
    click(display, control(box, 142))
    # Back on the Connect page, its button connects.
    choose_category(quib, display, box, 0)
    box = wait_until(lambda: (lambda b: b if control(b, 126)["visible"] else None)(quib.dialog(2)), timeout=20)
    click(display, control(box, 126))
    quib.dialog_closed(box)

    # The channels folder pops up at logon and joins the channel typed into it.
    bob = irc_peer("bob")
    bob.send("JOIN #firststeps")
    bob.expect(" 366 ")
    folder = dialog_titled(quib, "Channels Folder")
    typed_into(quib, display, folder, 262, "#firststeps")
    click(display, control(folder, 263))
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#firststeps"))
    bob.expect("JOIN")
    bob.send("PRIVMSG #firststeps :welcome, annq")
    chan_edit = [c for c in children(quib, chan) if c["class"] in ("Edit", "RichEdit20A")][0]
    wait_until(lambda: focus_of(quib) == chan_edit["hwnd"], timeout=20)
    xdotool(display, "type", "hello from a first start")
    xdotool(display, "key", "Return")
    assert "PRIVMSG #firststeps :hello from a first start" in bob.expect("PRIVMSG #firststeps", timeout=30)
    wait_until(lambda: any("welcome, annq" in line for line in quib.window_lines("#firststeps")), timeout=30)
    quib.settle()
    screenshot("first_start_channel")

    # The about box, from the Help menu's keys.
    xdotool(display, "key", "alt+h")
    xdotool(display, "key", "a")
    about = dialog_titled(quib, "About Quib")
    assert quib.ctl(about, 1001) == "Quib v0.1"
    # OpenSSL, loaded at start for TLS, tells its own version; every linked library is named.
    rows = quib.ctl(about, 1002, "rows")
    assert [row.split(" ")[0] for row in rows] == ["OpenSSL", "PCRE2", "zlib", "libpng", "libjpeg-turbo", "giflib"]
    assert rows[0].startswith("OpenSSL 3."), rows
    assert "Apache License" in quib.ctl(about, 1003)
    quib.settle()
    screenshot("first_start_about")
    click(display, control(about, 1))
    quib.dialog_closed(about)
    assert quib.close_without_question() == 0
    # What the dialogs set up is in the settings folder for the next start.
    assert "Ann Newcomer" in (settings_dir / "quib.ini").read_text()
    assert f"127.0.0.1:{ngircd.port}GROUP:LocalNet" in (settings_dir / "servers.ini").read_text()
