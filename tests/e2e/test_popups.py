"""Popups of a running Quib: a right-click in a channel's text opens the channel popup built
from popups.ini, and the item chosen with the keyboard runs its command, which reaches the
server."""

import time

from test_channels import logged_on, wait_until, window

WM_RBUTTONUP = 0x0205
LB_SETSEL, LB_GETCOUNT = 0x0185, 0x018B
VK_DOWN, VK_RETURN, VK_ESCAPE = 0x28, 0x0D, 0x1B


def test_an_item_chosen_from_the_channel_popup_runs_its_command(quib, settings_dir, scripted):
    (settings_dir / "popups.ini").write_text("[cpopup]\r\nn0=Join:/join #a\r\nn1=Part:/part #t\r\n")
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#t\r\n"
              b":irc.test 353 alice = #t :@alice peer\r\n"
              b":irc.test 366 alice #t :End of /NAMES list.\r\n")
    conn.wait_for(b"MODE #t\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#t"))
    # A right click in the middle of the text, in the channel window's own coordinates.
    x, y = 40, 40
    quib.post(WM_RBUTTONUP, 0, (y << 16) | x, window=chan["hwnd"])
    for key in (VK_DOWN, VK_RETURN):
        r = quib.probe("keys", str(key))
        assert r.returncode == 0, r.stdout + r.stderr
    conn.wait_for(b"JOIN #a\n", timeout=30)
    assert quib.close_without_question() == 0


def test_nick_list_items_take_the_selected_nicks_and_escape_leaves_no_state(quib, settings_dir, scripted):
    (settings_dir / "popups.ini").write_text("[lpopup]\r\nn0=Msg:/msg peer $1-\r\n")
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#t\r\n"
              b":irc.test 353 alice = #t :@alice @op +v plain\r\n"
              b":irc.test 366 alice #t :End of /NAMES list.\r\n")
    conn.wait_for(b"MODE #t\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#t"))
    children = [c for c in quib.info()["children"] if c["parent"] == chan["hwnd"]]
    box = next(c for c in children if c["class"] == "ListBox")
    pane = min((c for c in children if c["class"] not in ("ListBox", "Edit", "RichEdit20A", "ScrollBar")),
               key=lambda c: (c["rect"][0], c["rect"][1]))
    assert wait_until(lambda: quib.send(LB_GETCOUNT, window=box["hwnd"]) == 4)
    for row in (1, 2, 3):
        quib.send(LB_SETSEL, 1, row, window=box["hwnd"])
    # The right click lands on the list, in the channel window's client coordinates.
    x = box["rect"][0] + box["rect"][2] // 2 - pane["rect"][0]
    y = box["rect"][1] + 5 - pane["rect"][1]
    quib.post(WM_RBUTTONUP, 0, (y << 16) | x, window=chan["hwnd"])
    for key in (VK_DOWN, VK_RETURN):
        assert quib.probe("keys", str(key)).returncode == 0
    conn.wait_for(b"PRIVMSG peer :op v plain\n", timeout=30)

    # Closed with Escape, the popup's state is gone a second later.
    quib.post(WM_RBUTTONUP, 0, (y << 16) | x, window=chan["hwnd"])
    assert quib.probe("keys", str(VK_ESCAPE)).returncode == 0
    time.sleep(1.5)
    assert quib.evaluate("$len($menutype)")[1] == "0"
    assert quib.close_without_question() == 0
