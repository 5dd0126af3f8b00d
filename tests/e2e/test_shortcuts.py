"""Alt shortcuts pressed with real key input (xdotool on the test display) while Quib is logged
on to ngircd: the shortcut runs its command and leaves no menu bar armed behind it, so the
letters typed next reach the edit box they are typed into."""

import json
import shutil

import pytest

from conftest import unix_to_windows, wait_until
from test_channels import QUIB_INI, start_quib, window
from test_irc_servers import debug_text
from test_mouse import children, xdotool

pytestmark = pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is installed by tools/setup")


def focus_state(quib):
    return json.loads(quib.probe("focus").stdout)


def click_into(display, control):
    x, y, w, h = control["rect"]
    xdotool(display, "mousemove", x + w // 2, y + h // 2)
    xdotool(display, "click", "1")


def in_channel(quib, settings_dir, ngircd, irc_peer, display, tmp_path):
    """Quib logged on and in #keys beside bob, its edit box clicked into: bob."""
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI)
    wait_until(lambda: " 376 alice " in debug_text(debug), timeout=90)
    bob = irc_peer("bob")
    bob.send("JOIN #keys")
    bob.expect(" 366 ")
    assert quib.command("/join #keys")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#keys"))
    bob.expect("JOIN")
    edit = [c for c in children(quib, chan) if c["class"] in ("Edit", "RichEdit20A")][0]
    click_into(display, edit)
    wait_until(lambda: focus_state(quib)["focus"] == edit["hwnd"], timeout=20)
    return bob


@pytest.mark.parametrize("keys", [["alt+n", "alt+n"], ["alt+u", "alt+u"]],
                         ids=["notify-list", "url-list"])
def test_a_shortcut_leaves_the_letters_typed_next_to_the_edit_box(quib, settings_dir, ngircd, irc_peer, display,
                                                                 tmp_path, keys):
    bob = in_channel(quib, settings_dir, ngircd, irc_peer, display, tmp_path)
    # Each pair opens its window and closes it again, which gives the channel back the focus.
    for key in keys:
        xdotool(display, "key", key)
        quib.settle()
        assert focus_state(quib)["menumode"] == 0, key
    xdotool(display, "type", "typed after the shortcut")
    xdotool(display, "key", "Return")
    assert "PRIVMSG #keys :typed after the shortcut" in bob.expect("PRIVMSG #keys", timeout=30)
    quib.settle()
    assert quib.dialog(1) is None
    assert focus_state(quib)["menumode"] == 0
    assert quib.close_without_question() == 0


def test_the_scripts_editor_opened_by_its_shortcut_takes_the_letters_typed_next(quib, settings_dir, ngircd,
                                                                               irc_peer, display, tmp_path):
    in_channel(quib, settings_dir, ngircd, irc_peer, display, tmp_path)
    xdotool(display, "key", "alt+r")
    box = wait_until(lambda: (lambda b: b if b and b["title"].startswith("Script Editor") else None)(quib.dialog(2)))
    quib.settle()
    assert focus_state(quib)["menumode"] == 0
    xdotool(display, "type", "abc")
    wait_until(lambda: "abc" in quib.ctl(box, 300), timeout=20)
    assert focus_state(quib)["menumode"] == 0
    assert quib.close_without_question() == 0
