"""The windows inside the frame of the running program."""

from conftest import wait_until

RICH_OR_PLAIN = {"RichEdit20A", "Edit"}


def child_of(info, parent, control_id):
    for c in info["children"]:
        if c["parent"] == parent and c["id"] == control_id:
            return c
    return None


def test_first_status_window_and_its_controls(quib):
    quib.start()
    # The frame shows before its first window is made.
    info = wait_until(lambda: (lambda i: i if any(c["class"] == "Quib_Status" for c in i["children"]) else None)(
        quib.info()), 10)
    status = [c for c in info["children"] if c["class"] == "Quib_Status"]
    assert len(status) == 1
    s = status[0]
    assert s["visible"] == 1
    pane = child_of(info, s["hwnd"], 32918)
    edit = child_of(info, s["hwnd"], 32921)
    assert pane and pane["class"] == "Static"
    assert edit and edit["class"] in RICH_OR_PLAIN
    scroll = child_of(info, pane["hwnd"], 32919)
    assert scroll and scroll["class"] == "ScrollBar"
    # The pane stands above the edit box, both within the window.
    px, py, pw, ph = pane["rect"]
    ex, ey, ew, eh = edit["rect"]
    sx, sy, sw, sh = s["rect"]
    assert py + ph <= ey
    assert sx <= ex and ex + ew <= sx + sw
    assert ey + eh <= sy + sh
    # The scroll bar sits at the pane's right edge.
    bx, by, bw, bh = scroll["rect"]
    assert bx + bw == px + pw or abs((bx + bw) - (px + pw)) <= 2
    assert quib.close_without_question() == 0


def test_only_status_window_is_closed_with_the_program(quib):
    quib.start()
    assert quib.close_without_question() == 0
    assert quib.probe("gone", "5").returncode == 0
