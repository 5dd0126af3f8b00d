"""The switchbar and the treebar of a running Quib logged on to ngircd: every window gets its
button and its tree item with the right caption and activity colour, a real click on either
switches windows, a connection's windows fold into its status button, /part takes both away,
and /switchbar and /treebar report and change their state."""

import json
import re
import shutil
import subprocess
import tempfile

import pytest

from conftest import wait_until
from test_channels import window
from test_frame import children, option
from test_mouse import logged_on, xdotool

CODES = re.compile(r"\x03(\d{1,2}(,\d{1,2})?)?|[\x02\x0f\x16\x1d\x1f]")
# The default palette's message (index 4) and highlight (index 3) colours as the screen
# shows them.
MESSAGE_RED = "FF0000"
HIGHLIGHT_GREEN = "009300"

pytestmark = pytest.mark.skipif(not shutil.which("xdotool") or not shutil.which("import"),
                                reason="xdotool and ImageMagick are installed by tools/setup")


def value(quib, text):
    return quib.evaluate(text)[1]



def lines_since(quib, marker, name="Status Window"):
    """The lines printed after the last line holding the marker (separator lines left out)."""
    total = int(value(quib, f"$line({name},0)"))
    lines = []
    for i in range(total, 0, -1):
        line = CODES.sub("", value(quib, f"$line({name},{i})"))
        if line == marker:
            break
        if line.strip("- "):
            lines.insert(0, line)
    return lines


def bars(quib):
    by_class = children(quib.info())
    return by_class["Quib_SwitchBar"], by_class["Quib_TreeBar"]


def tree_of(quib):
    tree = next(c for c in quib.info()["children"] if c["class"] == "SysTreeView32")
    r = quib.probe("tree", str(tree["hwnd"]))
    assert r.returncode == 0, r.stdout + r.stderr
    return tree, json.loads(r.stdout)


def tree_captions(quib):
    return [(item["level"], item["text"]) for item in tree_of(quib)[1]]


def listed(quib):
    """The windows in window-list order that have a switchbar button."""
    names = []
    for i in range(1, int(value(quib, "$window(*,0)")) + 1):
        name = value(quib, f"$window(*,{i})")
        if value(quib, f"$window({name}).sbstate") == "1":
            names.append(name)
    return names


def button_centre(quib, name):
    """Where a button lies on screen: the layout of one row of fixed-size buttons of one
    connection (at most 115 pixels each, from x 9, 4 pixels apart, y 2 to the row height - 6)."""
    bar, _ = bars(quib)
    x, y, w, h = bar["rect"]
    names = listed(quib)
    n = len(names)
    width = min(115, (w - 10 - 7 * n) // n - 1)
    i = names.index(name)
    return x + 9 + i * (width + 8) + width // 2, y + 12


def screen_colours(display, x, y, w, h):
    """The colours (RRGGBB) of a screen rectangle, from a picture of the whole screen."""
    with tempfile.TemporaryDirectory() as folder:
        shot = display.screenshot(f"{folder}/screen.png")
        out = subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "txt:-"],
                             capture_output=True, text=True, check=True, timeout=30).stdout
    return set(re.findall(r"#([0-9A-F]{6})", out))


def button_colours(quib, display, name):
    cx, cy = button_centre(quib, name)
    return screen_colours(display, cx - 50, cy - 8, 105, 16)


def item_colours(quib, display, caption):
    tree, items = tree_of(quib)
    item = next(i for i in items if i["text"] == caption)
    left, top, right, bottom = item["rect"]
    x, y = tree["rect"][0], tree["rect"][1]
    # The client area lies inside the tree's thin edge.
    return screen_colours(display, x + left, y + top, right - left + 2, bottom - top + 2)


def click_button(quib, display, name):
    xdotool(display, "mousemove", *button_centre(quib, name))
    xdotool(display, "click", "1")


def click_item(quib, display, caption):
    tree, items = tree_of(quib)
    left, top, right, bottom = next(i for i in items if i["text"] == caption)["rect"]
    xdotool(display, "mousemove", tree["rect"][0] + (left + right) // 2, tree["rect"][1] + (top + bottom) // 2 + 1)
    xdotool(display, "click", "1")


def test_windows_on_both_bars_with_captions_colours_and_clicks(quib, settings_dir, ngircd, irc_peer, tmp_path,
                                                                display):
    logged_on(quib, settings_dir, ngircd, tmp_path)
    bob = irc_peer("bob")
    for chan in ("#a", "#b"):
        bob.send(f"JOIN {chan}")
        bob.expect(" 366 ")
        assert quib.command(f"/join {chan}")[0] == 1
        wait_until(lambda: window(quib, "Quib_Channel", chan))
    bob.send("PRIVMSG alice :hello there")
    wait_until(lambda: value(quib, "$window(bob)") == "bob")
    status = value(quib, "$window(Status Window).sbtext")
    assert status
    for name, caption in [("#a", "#a"), ("#b", "#b"), ("bob", "bob"), ("Status Window", status)]:
        wait_until(lambda: value(quib, f"$window({name}).sbstate") == "1")
        assert value(quib, f"$window({name}).sbtext") == caption, name
        assert value(quib, f"$window({name}).tbstate") == "1", name
        assert value(quib, f"$window({name}).tbtext") == caption, name
    assert listed(quib)[:4] == ["Status Window", "#a", "#b", "bob"]
    # The tree control itself: the status node, its folders with counts, their windows.
    wait_until(lambda: (1, "Query: 1") in tree_captions(quib))
    items = tree_captions(quib)
    at = items.index((0, status))
    assert items[at + 1:at + 6] == [(1, "Channel: 2"), (2, "#a"), (2, "#b"), (1, "Query: 1"), (2, "bob")]

    # The last channel joined is active. A real click on #a's button activates #a, one on
    # #b's tree item #b; a click on the active #a's button minimises it.
    assert value(quib, "$active") == "#b"
    click_button(quib, display, "#a")
    wait_until(lambda: value(quib, "$active") == "#a", timeout=20)
    click_item(quib, display, "#b")
    wait_until(lambda: value(quib, "$active") == "#b", timeout=20)
    click_button(quib, display, "#a")
    wait_until(lambda: value(quib, "$active") == "#a", timeout=20)
    click_button(quib, display, "#a")
    wait_until(lambda: value(quib, "$window(#a).state") == "minimized", timeout=20)
    click_button(quib, display, "#b")
    wait_until(lambda: value(quib, "$active") == "#b", timeout=20)

    # A message in #a while #b is active: its button and its item take the message colour;
    # the unread query has it too; the active #b has none.
    bob.send("PRIVMSG #a :news for everyone")
    wait_until(lambda: value(quib, "$window(#a).sbcolor") == "message")
    wait_until(lambda: MESSAGE_RED in button_colours(quib, display, "#a"), timeout=20)
    wait_until(lambda: MESSAGE_RED in item_colours(quib, display, "#a"), timeout=20)
    assert MESSAGE_RED in button_colours(quib, display, "bob")
    assert MESSAGE_RED not in button_colours(quib, display, "#b")

    # Alt and a click on the status button fold the connection's windows into it: they lose
    # their buttons (not their tree items), and the status button shows their strongest
    # activity.
    xdotool(display, "mousemove", *button_centre(quib, "Status Window"))
    xdotool(display, "keydown", "alt")
    xdotool(display, "click", "1")
    xdotool(display, "keyup", "alt")
    wait_until(lambda: value(quib, "$window(#a).sbstate") == "0", timeout=20)
    assert [value(quib, f"$window({n}).sbstate") for n in ("#b", "bob", "Status Window")] == ["0", "0", "1"]
    assert value(quib, "$window(#a).tbstate") == "1"
    wait_until(lambda: MESSAGE_RED in button_colours(quib, display, "Status Window"), timeout=20)
    # Alt+F1 opens the group again.
    xdotool(display, "key", "alt+F1")
    wait_until(lambda: value(quib, "$window(#a).sbstate") == "1", timeout=20)

    # Parting #a takes its button and its item away; the folder counts one.
    assert quib.command("/part #a")[0] == 1
    wait_until(lambda: value(quib, "$window(#a)") == "")
    wait_until(lambda: (1, "Channel: 1") in tree_captions(quib))
    assert (2, "#a") not in tree_captions(quib)
    assert "#a" not in listed(quib)
    assert quib.close_without_question() == 0


def test_switchbar_and_treebar_commands_report_and_change_their_state(quib, settings_dir):
    quib.start()
    switchbar, treebar = bars(quib)
    assert switchbar["visible"] and treebar["visible"]
    rows = [
        ("/switchbar", "* Switchbar is on", 1, 1),
        ("/switchbar off", "* Switchbar is off", 0, 1),
        ("/switchbar foo", None, 0, 1),
        ("/switchbar", "* Switchbar is off", 0, 1),
        ("/switchbar on", "* Switchbar is on", 1, 1),
        ("/treebar", "* Treebar is on", 1, 1),
        ("/treebar off", "* Treebar is off", 1, 0),
        ("/treebar bar", None, 1, 0),
        ("/treebar on", "* Treebar is on", 1, 1),
    ]
    for line, printed, switchbar_shown, treebar_shown in rows:
        quib.command("/echo -s marker")
        assert quib.command(line)[0] == 1, line
        wait_until(lambda: [int(b["visible"]) for b in bars(quib)] == [switchbar_shown, treebar_shown], timeout=20)
        assert lines_since(quib, "marker") == ([printed] if printed else []), line
        if line.split()[-1] not in ("on", "off"):
            continue
        # The state is on the disk at once.
        wait_until(lambda: [option(quib.settings, "n5", 22), option(quib.settings, "n8", 2)]
                   == [str(switchbar_shown), str(treebar_shown)], timeout=10)
    assert quib.close() == 0


def drag(display, points):
    """A real drag with the left button along the points (screen coordinates)."""
    xdotool(display, "mousemove", *points[0])
    xdotool(display, "mousedown", "1")
    for p in points[1:]:
        xdotool(display, "mousemove", *p)
    xdotool(display, "mouseup", "1")


def test_a_real_drag_docks_the_switchbar_and_resizes_it(quib, settings_dir, display, screenshot):
    quib.start()
    frame = quib.info()
    fx, fy, fw, fh = frame["rect"]
    bar, _ = bars(quib)
    x, y, w, h = bar["rect"]
    assert h == 29
    # A click on the frame's caption brings it to the front: a drag ends when it is not.
    xdotool(display, "mousemove", fx + fw // 2, fy + 10)
    xdotool(display, "click", "1")
    # The grip at the bar's left end, dropped in the right-hand triangle of the frame.
    start = (x + 4, y + 14)
    drag(display, [start] + [(start[0] + (fx + fw - 60 - start[0]) * i // 6, start[1] + (fy + fh // 2 - start[1]) * i // 6)
                             for i in range(1, 7)])
    wait_until(lambda: option(quib.settings, "n4", 20) == "3", timeout=20)
    wait_until(lambda: bars(quib)[0]["rect"][2] == 115, timeout=20)
    # Its inner edge, facing the windows, taken at its outer pixel and dragged 40 pixels
    # further in, widens it by 40.
    x, y, w, h = bars(quib)[0]["rect"]
    edge = (x, y + h // 2)
    drag(display, [edge] + [(edge[0] - 10 * i, edge[1]) for i in range(1, 5)])
    wait_until(lambda: bars(quib)[0]["rect"][2] == 155, timeout=20)
    wait_until(lambda: option(quib.settings, "n5", 31) == "155", timeout=20)
    # To the bottom, then its top edge dragged up steadily by two row heights: three rows.
    x, y, w, h = bars(quib)[0]["rect"]
    start = (x + w // 2, y + 4)
    drag(display, [start] + [(start[0] + (fx + fw // 2 - start[0]) * i // 6, start[1] + (fy + fh - 30 - start[1]) * i // 6)
                             for i in range(1, 7)])
    wait_until(lambda: option(quib.settings, "n4", 20) == "0", timeout=20)
    wait_until(lambda: bars(quib)[0]["rect"][3] == 29, timeout=20)
    x, y, w, h = bars(quib)[0]["rect"]
    edge = (x + w // 2, y + 1)
    drag(display, [edge] + [(edge[0], edge[1] - 6 * i) for i in range(1, 11)])
    wait_until(lambda: option(quib.settings, "n5", 30) == "2", timeout=20)
    assert option(quib.settings, "n8", 10) == "0"
    wait_until(lambda: bars(quib)[0]["rect"][3] == 29 + 2 * 27, timeout=20)
    screenshot("switchbar-dragged-to-the-bottom-with-three-rows")
    assert quib.close() == 0


def test_both_bars_on_two_connections_for_a_screenshot(quib, settings_dir, ngircd, irc_peer, tmp_path, display,
                                                        screenshot):
    logged_on(quib, settings_dir, ngircd, tmp_path)
    bob = irc_peer("bob")
    for chan in ("#a", "#b", "#c", "#d"):
        bob.send(f"JOIN {chan}")
        bob.expect(" 366 ")
    for chan in ("#a", "#b"):
        assert quib.command(f"/join {chan}")[0] == 1
        wait_until(lambda: window(quib, "Quib_Channel", chan))
    # A highlight in #a, unread messages from bob.
    assert quib.command("/window -g2 #a")[0] == 1
    bob.send("PRIVMSG alice :hello there")
    wait_until(lambda: value(quib, "$window(bob)") == "bob")
    # A second connection with two channels, one with news.
    assert quib.command(f"/server -m 127.0.0.1 {ngircd.port} -i carol carol2 c@example.org Carol")[0] == 1
    wait_until(lambda: value(quib, "$scon(2).status") == "connected", timeout=90)
    for chan in ("#c", "#d"):
        assert quib.command(f"/join {chan}")[0] == 1
        wait_until(lambda: value(quib, f"$window({chan})") == chan)
    bob.send("PRIVMSG #c :news for everyone")
    wait_until(lambda: value(quib, "$window(#c).sbcolor") == "message")
    # The first connection folded into its status button, which takes the highlight's colour.
    xdotool(display, "mousemove", *button_centre(quib, "Status Window"))
    xdotool(display, "keydown", "alt")
    xdotool(display, "click", "1")
    xdotool(display, "keyup", "alt")
    # (Only a folded status button shows the activity of other windows.)
    wait_until(lambda: HIGHLIGHT_GREEN in button_colours(quib, display, "Status Window"), timeout=20)
    assert (2, "#a") in tree_captions(quib)
    assert value(quib, "$active") == "#d"
    wait_until(lambda: ("Channel: 2" in [i["text"] for i in tree_of(quib)[1]]), timeout=20)
    shot = screenshot("bars-two-connections")
    shutil.copy(shot, tmp_path / "bars-two-connections.png")
    assert quib.close_without_question() == 0
