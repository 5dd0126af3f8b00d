"""The toolbar of a running Quib: $toolbar through WM_USER+201, /toolbar through WM_USER+200,
clicks on buttons, toolbar.ini at start-up and on request,
and the connect button following a real connection (ngircd)."""

import re

from conftest import wait_until
from test_frame import children

CODES = re.compile(r"\x03\d{0,2}(,\d{1,2})?|[\x02\x0f\x16\x1f]")
WM_COMMAND = 0x0111


def value(quib, text):
    return quib.evaluate(text)[1]


def last_line(quib, name="Status Window"):
    return CODES.sub("", value(quib, f"$line({name},$line({name},0))"))


def last_report(quib, name="Status Window"):
    """The newest line but the separator that follows an error report."""
    count = int(value(quib, f"$line({name},0)"))
    text = CODES.sub("", value(quib, f"$line({name},{count})"))
    return CODES.sub("", value(quib, f"$line({name},{count - 1})")) if text == "-" else text


def click(quib, command):
    """What a click on the button ends in: its command id sent to the frame (the mouse on the
    bar itself is tested with the window's unit tests)."""
    quib.post(WM_COMMAND, command, 0)


def test_builtin_buttons_through_the_identifier(quib):
    quib.start()
    for text, want in [
        ("$toolbar(0)", "34"),
        ("$toolbar(connect)", "1"),
        ("$toolbar(connect).type", "button"),
        ("$toolbar(sep1).type", "separator"),
        ("$toolbar(connect2).visible", "$false"),
        ("$toolbar(connect).wide", "$true"),
        ("$toolbar(-5)", "34"),
        ("$toolbar(nosuch)", ""),
        ("$toolbar(about).tip", "About Quib"),
    ]:
        assert value(quib, text) == want, text
    answer, _ = quib.evaluate("$toolbar(a,b)")
    assert answer == 0 or value(quib, "$toolbar(a,b)") == ""
    # The bar is one row of 16-pixel pictures: 27 pixels high.
    x, y, w, h = children(quib.info())["Quib_ToolBar"]["rect"]
    assert h == 27
    assert quib.close() == 0


def test_toolbar_command_rows(quib):
    quib.start()
    s = quib.settings
    rows = [
        ("/toolbar -a mybutton tip 5", 1),
        ("/toolbar -a other tip 5", 1),
        ("/toolbar -a 7 tip 5", 0),
        ("/toolbar -a b tip missing.bmp", 0),
        ("/toolbar -a b tip 5 echo hi", 0),
        ("/toolbar -a mybutton tip 5", 0),
        ("/toolbar -t nosuch x", 0),
        ("/toolbar -fx", 0),
    ]
    for line, answer in rows:
        assert quib.command(line)[0] == answer, line
    assert value(quib, "$toolbar(0)") == "36"
    assert value(quib, "$toolbar(mybutton)") == "35"
    assert quib.command("/toolbar -d 3")[0] == 1
    assert value(quib, "$toolbar(3).name") == "sep1"
    assert quib.command("/toolbar -m 1 5")[0] == 1
    assert value(quib, "$toolbar(1).name") == "sep2"
    assert quib.command("/toolbar -bh connect")[0] == 1
    assert value(quib, "$toolbar(connect).enabled") == "$false"
    assert value(quib, "$toolbar(connect).visible") == "$false"
    assert quib.command("/toolbar -r")[0] == 1
    assert value(quib, "$toolbar(0)") == "34"
    assert quib.command("/toolbar -c")[0] == 1
    assert value(quib, "$toolbar(0)") == "0"
    wait_until(lambda: children(quib.info())["Quib_ToolBar"]["rect"][3] == 27)
    assert quib.command("/toolbar off")[0] == 1
    wait_until(lambda: not children(quib.info())["Quib_ToolBar"]["visible"])
    assert quib.command("/toolbar on")[0] == 1
    assert quib.close() == 0


def test_a_button_runs_its_command_with_its_name(quib):
    quib.start()
    assert quib.command("/toolbar -c")[0] == 1
    assert quib.command('/toolbar -a hello tip 5 "/echo -s $1-"')[0] == 1
    assert quib.command('/toolbar -a empty tip 4 "/toolbar -c"')[0] == 1
    # Picture numbers give the built-in ids: 1005 and 1004 on the emptied bar.
    click(quib, 1005)
    wait_until(lambda: last_line(quib) == "hello")
    click(quib, 1004)
    wait_until(lambda: value(quib, "$toolbar(0)") == "0")
    assert quib.close() == 0


def test_saved_bar_comes_back_and_loads_at_start_up(quib_factory, settings_dir):
    quib = quib_factory(settings_dir)
    quib.start()
    assert quib.command('/toolbar -a pops "a $me %x | b" 7 "" "@menu"')[0] == 1
    assert quib.command("/toolbar -fs")[0] == 1
    text = (settings_dir / "toolbar.ini").read_text()
    assert "n0=35" in text
    assert 'n1="connect","Connect",1,"0",0,0,0,0,0,16,16,"","",0,1,0,0,""' in text
    assert 'n2="connect2","Disconnect",1,"1",0,0,0,16,0,16,16,"","",0,0,1,0,""' in text
    assert quib.command("/toolbar -c")[0] == 1
    assert quib.command("/toolbar -fl")[0] == 1
    assert value(quib, "$toolbar(0)") == "35"
    assert value(quib, "$toolbar(pops).tip") == "a $me %x | b"
    assert value(quib, "$toolbar(pops).popup") == "@menu"
    assert value(quib, "$toolbar(connect2).visible") == "$false"
    assert quib.command("/toolbar -fd")[0] == 1
    assert quib.close() == 0
    assert "[toolbar]" not in (settings_dir / "toolbar.ini").read_text()

    (settings_dir / "toolbar.ini").write_text(
        "[toolbar]\nn0=3\n"
        'n1="one","t1",0,"1",0,0,0,0,0,0,0,"","",0,1,0,0,""\n'
        'n2="two","t2",0,"2",0,0,0,0,0,0,0,"","",0,1,0,0,""\n'
        'n3="three","t3",0,"3",0,0,0,0,0,0,0,"","",0,1,0,0,""\n')
    again = quib_factory(settings_dir)
    again.start()
    assert value(again, "$toolbar(0)") == "3"
    assert value(again, "$toolbar(2).name") == "two"
    assert again.close() == 0


def test_connect_button_follows_the_connection(quib, settings_dir, ngircd):
    (settings_dir / "quib.ini").write_text("[quib]\r\nuser=Alice Real\r\nemail=alice@example.org\r\n")
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    wait_until(lambda: value(quib, "$toolbar(connect2).visible") == "$true")
    assert value(quib, "$toolbar(connect).visible") == "$false"
    assert value(quib, "$toolbar(connect3).visible") == "$false"
    quib.command("/disconnect")
    wait_until(lambda: value(quib, "$toolbar(connect).visible") == "$true")
    assert value(quib, "$toolbar(connect2).visible") == "$false"
    assert quib.close_without_question() == 0


def clicks(quib, bar, x, y, count):
    """Presses and releases the left button count times at a point of the bar, the messages
    all queued at once."""
    r = quib.probe("clicks", str(bar), str(x), str(y), str(count))
    assert r.returncode == 0, r.stdout + r.stderr


def test_connect_button_asks_for_a_second_click(quib, settings_dir, ngircd):
    (settings_dir / "quib.ini").write_text(
        "[quib]\r\nuser=Alice Real\r\nemail=alice@example.org\r\n"
        "[options]\r\nn0=" + "," * 34 + "1\r\n")
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    wait_until(lambda: value(quib, "$status") == "connected")
    wait_until(lambda: value(quib, "$toolbar(connect2).visible") == "$true")
    bar = children(quib.info())["Quib_ToolBar"]["hwnd"]
    # The connect buttons come first, just past the grip.
    x, y = 20, 12
    # Two clicks in one place: the first shows the confirming button there, the second
    # disconnects.
    clicks(quib, bar, x, y, 2)
    wait_until(lambda: value(quib, "$status") == "disconnected")
    wait_until(lambda: value(quib, "$toolbar(connect).visible") == "$true")
    # Idle, one click connects.
    clicks(quib, bar, x, y, 1)
    wait_until(lambda: value(quib, "$status") == "connected")
    wait_until(lambda: value(quib, "$toolbar(connect2).visible") == "$true")
    # Connected, one click alone: once the about button is hidden by a message queued
    # behind it, the click has been taken; the confirmation then ends by itself and the
    # program stays connected.
    clicks(quib, bar, x, y, 1)
    quib.post(1028, 1033, 1, window=bar)
    wait_until(lambda: value(quib, "$toolbar(about).visible") == "$false")
    wait_until(lambda: value(quib, "$toolbar(connect2).visible") == "$true")
    assert value(quib, "$toolbar(connect3).visible") == "$false"
    assert value(quib, "$status") == "connected"
    assert quib.close_without_question() == 0


def write_bmp(path, width, height):
    """A 24-bit picture: magenta with a blue square in the middle."""
    import struct
    stride = (width * 3 + 3) // 4 * 4
    rows = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            square = width // 4 <= x < width // 4 + width // 2 and height // 4 <= y < height // 4 + height // 2
            row += bytes((255, 0, 0 if square else 255))
        rows += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    path.write_bytes(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54) + header + rows)


def test_picture_files_in_the_settings_folder(quib, settings_dir):
    write_bmp(settings_dir / "pic.bmp", 20, 18)
    write_bmp(settings_dir / "big.bmp", 300, 300)
    write_bmp(settings_dir / "small.bmp", 15, 20)
    quib.start()
    assert quib.command("/toolbar -c")[0] == 1
    assert quib.command("/toolbar -a pic tip pic.bmp")[0] == 1
    assert value(quib, "$toolbar(pic).width") == "20"
    assert value(quib, "$toolbar(pic).height") == "18"
    for line in ["/toolbar -a b tip big.bmp", "/toolbar -a b tip small.bmp"]:
        assert quib.command(line)[0] == 0, line
        assert "invalid picture size" in last_report(quib), line
    assert value(quib, "$toolbar(0)") == "1"
    # Saved with its name relative to the settings folder, and loaded back from there.
    assert quib.command("/toolbar -fs")[0] == 1
    assert 'n1="pic","tip",0,"pic.bmp",' in (settings_dir / "toolbar.ini").read_text()
    assert quib.command("/toolbar -c")[0] == 1
    assert quib.command("/toolbar -fl")[0] == 1
    assert value(quib, "$toolbar(pic).width") == "20"
    assert quib.close() == 0


def test_the_grip_drags_the_bar_to_the_left(quib):
    """The press on the grip runs the drag's own loop, which takes the queued move and release
    as a hand would give them."""
    quib.start()
    bar = children(quib.info())["Quib_ToolBar"]
    x, y, w, h = bar["rect"]
    assert h == 27 and w > 27
    WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0200, 0x0201, 0x0202
    # The grip lies before the first button; the drop point is at the frame's left edge.
    quib.post(WM_LBUTTONDOWN, 1, (12 << 16) | 4, window=bar["hwnd"])
    quib.post(WM_MOUSEMOVE, 1, (300 << 16) | 10)
    quib.post(WM_LBUTTONUP, 0, (300 << 16) | 10)
    wait_until(lambda: children(quib.info())["Quib_ToolBar"]["rect"][2] == 27)
    x2, y2, w2, h2 = children(quib.info())["Quib_ToolBar"]["rect"]
    assert x2 == x and h2 > w2
    assert value(quib, "$toolbar(0)") == "34"
    assert quib.close() == 0
    # The side is saved: the eighth vector's first position, 2 for the left.
    options = (quib.settings / "quib.ini").read_text().split("[options]", 1)[1]
    assert re.search(r"^n8=2,", options, re.M)


def test_a_check_button_toggles_under_the_mouse(quib):
    quib.start()
    bar = children(quib.info())["Quib_ToolBar"]["hwnd"]
    assert quib.command("/toolbar -c")[0] == 1
    # A command of four words after the picture number is the command, not crop numbers.
    assert quib.command('/toolbar -ak1 chk tip 4 "/echo -s clicked $1-"')[0] == 1
    assert value(quib, "$toolbar(chk).alias") == "/echo -s clicked $1-"
    assert value(quib, "$toolbar(chk).type") == "check"
    assert value(quib, "$toolbar(chk).checked") == "$true"
    # The only button, just past the grip: a click unchecks it and runs its command.
    clicks(quib, bar, 20, 12, 1)
    wait_until(lambda: last_line(quib) == "clicked chk")
    assert value(quib, "$toolbar(chk).checked") == "$false"
    clicks(quib, bar, 20, 12, 1)
    wait_until(lambda: value(quib, "$toolbar(chk).checked") == "$true")
    assert quib.close() == 0
