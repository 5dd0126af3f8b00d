"""The mouse in a running Quib logged on to ngircd: double clicks run the window's command
or act on a list row, words of received lines act as hotlinks (a channel-like word is
joined as it stands, never evaluated), scripts claim words through HOTLINK, right clicks
open the popup of what was clicked, and a real drag over a channel's text copies it."""

import json
import re
import shutil
import struct
import subprocess
import time

import pytest

from conftest import unix_to_windows, wait_until
from test_channels import QUIB_INI, outgoing, start_quib, window

WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK = 0x0201, 0x0202, 0x0203
WM_RBUTTONUP = 0x0205
LB_GETITEMHEIGHT, LB_GETCOUNT = 0x01A1, 0x018B
VK_ESCAPE = 0x1B
CODES = re.compile(r"\x03(\d{1,2}(,\d{1,2})?)?|[\x02\x0f\x16\x1d\x1f]")


def logged_on(quib, settings_dir, ngircd, tmp_path, extra=""):
    """Quib logged on to ngircd as alice, its traffic noted in a file: that file."""
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + extra)
    quib.wait_logon()
    return debug


def incoming(debug):
    text = debug.read_bytes().decode(errors="replace") if debug.exists() else ""
    return [line[3:] for line in text.splitlines() if line.startswith("<- ")]


def sent_since(debug, before, line):
    """Waits until the line (or a line starting with it) went out after the first before lines."""
    return wait_until(lambda: [s for s in outgoing(debug)[before:] if s == line or s.startswith(line + " ")],
                      timeout=30)


def children(quib, parent):
    return [c for c in quib.info()["children"] if c["parent"] == parent["hwnd"]]


def pane_of(quib, win):
    """The text pane: the child that is neither a list, an edit box nor a scroll bar."""
    return min((c for c in children(quib, win) if c["class"] not in ("ListBox", "Edit", "RichEdit20A", "ScrollBar")),
               key=lambda c: (c["rect"][0], c["rect"][1]))


def list_of(quib, win):
    return next(c for c in children(quib, win) if c["class"] == "ListBox")


def measure(quib, pane, text):
    r = quib.probe("measure", str(pane["hwnd"]), "FixedSys", "12", text)
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout)


def last_line(quib, name):
    return CODES.sub("", quib.evaluate(f"$line({name},$line({name},0))")[1])


def on_word(quib, win, name, word):
    """Where a word of the window's last line shows, in the window's client coordinates,
    measured in the window's font (the default one) as the painter lays it out."""
    pane = pane_of(quib, win)
    line = last_line(quib, name)
    at = line.index(word)
    before = measure(quib, pane, line[:at]) if at else {"width": 0}
    first = measure(quib, pane, word[0])
    x = first["offset"][0] + 2 + before["width"] + first["width"] // 2
    y = first["offset"][1] + first["client"][1] - first["line"] - 1 + first["line"] // 2
    return x, y


def lparam(x, y):
    return (y << 16) | x


def dblclick(quib, hwnd, x, y):
    quib.post(WM_LBUTTONDBLCLK, 0, lparam(x, y), window=hwnd)


def list_dblclick(quib, box, row):
    """A double click on a list's row as the mouse makes it: press, release, double click,
    release; the first press selects the row."""
    height = quib.send(LB_GETITEMHEIGHT, window=box["hwnd"])
    at = lparam(10, row * height + height // 2)
    for message in (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP):
        quib.post(message, 1 if message != WM_LBUTTONUP else 0, at, window=box["hwnd"])


def wait_line(quib, name, text):
    wait_until(lambda: text in last_line(quib, name), timeout=30)


def test_double_clicks_run_the_window_commands_and_list_rows(quib, settings_dir, ngircd, irc_peer, tmp_path):
    # The channel's command parts it: its window closes under the click.
    debug = logged_on(quib, settings_dir, ngircd, tmp_path, "[clicks]\nchannel=/part $chan\n")
    status = wait_until(lambda: window(quib, "Quib_Status", ""))
    before = len(outgoing(debug))
    dblclick(quib, status["hwnd"], 40, 40)
    sent_since(debug, before, "LUSERS")
    wait_until(lambda: any(" 251 alice " in line for line in incoming(debug)))

    # A nick-list row "@bob" queries bob without his prefix.
    bob = irc_peer("bob")
    bob.send("JOIN #c")
    bob.expect(" 366 ")
    assert quib.command("/join #c")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#c"))
    box = list_of(quib, chan)
    wait_until(lambda: quib.send(LB_GETCOUNT, window=box["hwnd"]) == 2)
    assert quib.evaluate("$nick(#c,1)")[1] == "bob"
    list_dblclick(quib, box, 0)
    query = wait_until(lambda: window(quib, "Quib_Query", "bob"))

    # The query's text: "/whois $$1" with bob, answered by the server.
    before = len(outgoing(debug))
    dblclick(quib, query["hwnd"], 40, 40)
    sent_since(debug, before, "WHOIS bob")
    wait_until(lambda: any(" 311 alice bob " in line for line in incoming(debug)))

    # A channels-list row joins its channel by typed-input rules: the name stays as it is.
    peers = [irc_peer(n) for n in ("carol", "dave")]
    for p in [bob] + peers:
        p.send("JOIN #l$me")
        p.expect(" 366 ")
    assert quib.command("/quote LIST")[0] == 1
    listed = wait_until(lambda: window(quib, "Quib_ChanList", "Channels List [1/"))
    rows = list_of(quib, listed)
    assert quib.send(LB_GETCOUNT, window=rows["hwnd"]) == 1
    before = len(outgoing(debug))
    list_dblclick(quib, rows, 0)
    sent_since(debug, before, "JOIN #l$me")
    wait_until(lambda: window(quib, "Quib_Channel", "#l$me"))

    # The channel's own command closes the window it ran in; the program goes on.
    chan = window(quib, "Quib_Channel", "#c")
    before = len(outgoing(debug))
    dblclick(quib, chan["hwnd"], 40, 5)
    sent_since(debug, before, "PART #c")
    wait_until(lambda: window(quib, "Quib_Channel", "#c") is None)
    assert quib.evaluate("$chan(0) $chan(1)")[1] == "1 #l$me"
    dblclick(quib, window(quib, "Quib_Channel", "#l$me")["hwnd"], 40, 5)
    sent_since(debug, before, "PART #l$me")
    assert quib.close_without_question() == 0


HOTLINK_SCRIPT = """on ^*:HOTLINK:*claimed*:#:return
on *:HOTLINK:*claimed*:#:msg bob took $1 at $hotlinepos of $line(#h,0)
"""

POPUPS = ("[mpopup]\r\nn0=S:/echo s\r\n[cpopup]\r\nn0=C:/echo c\r\n[qpopup]\r\nn0=Q:/echo q\r\n"
          "[lpopup]\r\nn0=L:/echo l\r\n")


def right_click_menu(quib, hwnd, x, y):
    """Right-clicks at the point and answers the menu type of the popup it opened (closed
    again with Escape), or "" when none opened."""
    quib.post(WM_RBUTTONUP, 0, lparam(x, y), window=hwnd)
    deadline = time.time() + 10
    kind = ""
    while time.time() < deadline and not kind:
        kind = quib.evaluate("$menutype")[1]
    if kind:
        assert quib.probe("keys", str(VK_ESCAPE)).returncode == 0
        wait_until(lambda: quib.evaluate("$len($menutype)")[1] == "0")
    return kind


def test_hotlinks_of_received_lines(quib, settings_dir, ngircd, irc_peer, tmp_path):
    (settings_dir / "hot.qbs").write_text(HOTLINK_SCRIPT.replace("\n", "\r\n"))
    (settings_dir / "popups.ini").write_text(POPUPS)
    debug = logged_on(quib, settings_dir, ngircd, tmp_path)
    assert quib.command(f'/load -rs "{unix_to_windows(settings_dir / "hot.qbs")}"')[0] == 1
    bob = irc_peer("bob")
    bob.send("JOIN #h")
    bob.expect(" 366 ")
    assert quib.command("/join #h")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#h"))
    wait_until(lambda: quib.evaluate("$nick(#h,0)")[1] == "2")

    def said(text):
        bob.send(f"PRIVMSG #h :{text}")
        wait_line(quib, "#h", text)

    cases = [
        ("(see #help)", "#help)", "JOIN #help"),
        ("go #help, now", "#help,", "JOIN #help"),
        # Never evaluated: the server gets the word as it stands.
        ("try #$read(x) now", "#$read(x)", "JOIN #$read(x)"),
    ]
    for text, word, line in cases:
        said(text)
        before = len(outgoing(debug))
        dblclick(quib, chan["hwnd"], *on_word(quib, chan, "#h", word))
        sent_since(debug, before, line)
        assert wait_until(lambda: window(quib, "Quib_Channel", line.split(" ")[1]))
        assert quib.command(f"/part {line.split(' ')[1]}")[0] == 1
        wait_until(lambda: window(quib, "Quib_Channel", line.split(" ")[1]) is None)
    assert not [s for s in outgoing(debug) if "read(x)" in s and not s.endswith("#$read(x)")]

    # <Bob> in a channel where bob is: the nick-list command with bob.
    said("hello <Bob> there")
    dblclick(quib, chan["hwnd"], *on_word(quib, chan, "#h", "<Bob>"))
    wait_until(lambda: window(quib, "Quib_Query", "bob"))

    # A word a script claims: no join, and the script's own line runs on the double click
    # with the line's number in the buffer and the word's in the line.
    said("a #claimed word")
    before = len(outgoing(debug))
    dblclick(quib, chan["hwnd"], *on_word(quib, chan, "#h", "#claimed"))
    took = bob.expect("took", timeout=30)
    number, word_number, total = re.search(r"took #claimed at (\d+) (\d+) of (\d+)", took).groups()
    assert (number, word_number) == (total, "3")
    quib.tick(1)
    assert not [s for s in outgoing(debug)[before:] if s.startswith("JOIN")]

    # Right clicks open the popup of what is under the pointer.
    said("see #help")
    assert right_click_menu(quib, chan["hwnd"], *on_word(quib, chan, "#h", "#help")) == "channel"
    assert right_click_menu(quib, chan["hwnd"], 40, 5) == "channel"
    box = list_of(quib, chan)
    pane = pane_of(quib, chan)
    x = box["rect"][0] + box["rect"][2] // 2 - pane["rect"][0]
    y = box["rect"][1] + 5 - pane["rect"][1]
    assert right_click_menu(quib, chan["hwnd"], x, y) == "nicklist"
    status = window(quib, "Quib_Status", "")
    assert right_click_menu(quib, status["hwnd"], 40, 40) == "status"
    query = window(quib, "Quib_Query", "bob")
    assert right_click_menu(quib, query["hwnd"], 40, 40) == "query"
    assert quib.close_without_question() == 0


def tile_bmp(path, size=24):
    """A small 24-bit picture of pale squares, to be tiled under a window's text."""
    row = b""
    rows = []
    for y in range(size):
        row = b"".join(bytes((235, 225, 205) if (x // 12 + y // 12) % 2 else (250, 245, 235)) for x in range(size))
        rows.append(row + b"\0" * ((4 - len(row) % 4) % 4))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    path.write_bytes(header + info + pixels)
    return path


def xdotool(display, *args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30,
                   env={"DISPLAY": display.name, "PATH": "/usr/bin:/bin"})


@pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is installed by tools/setup")
def test_a_real_drag_over_a_channels_text_copies_it(quib, settings_dir, ngircd, irc_peer, tmp_path, display,
                                                    screenshot):
    logged_on(quib, settings_dir, ngircd, tmp_path)
    bob = irc_peer("bob")
    bob.send("JOIN #d")
    bob.expect(" 366 ")
    assert quib.command("/join #d")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#d"))
    # Maximised, so nothing covers its text, over a tiled picture.
    quib.send(0x0112, 0xF030, 0, window=chan["hwnd"])
    picture = tile_bmp(tmp_path / "tile.bmp")
    # The picture is the backgrounds' own business: only the selection is checked here.
    quib.command(f'/background -t #d "{unix_to_windows(picture)}"')
    for i in range(12):
        bob.send(f"PRIVMSG #d :line {i} of the drag")
    bob.send("PRIVMSG #d :the words \x02to copy\x02 end here")
    wait_line(quib, "#d", "end here")
    chan = window(quib, "Quib_Channel", "#d")
    pane = pane_of(quib, chan)
    x0, y = on_word(quib, chan, "#d", "words")
    # To screen coordinates: the window's client origin is where its pane's client area is;
    # the drag ends past the end of the line.
    sizes = measure(quib, pane, "x")
    offset = sizes["offset"]
    x1 = offset[0] + sizes["client"][0] - 20
    left, top = pane["rect"][0] - offset[0], pane["rect"][1] - offset[1]
    assert quib.command("/clipboard before")[0] == 1
    xdotool(display, "mousemove", left + x0 - 3, top + y)
    xdotool(display, "mousedown", "1")
    for step in range(1, 9):
        xdotool(display, "mousemove", left + x0 - 3 + (x1 - x0) * step // 8, top + y)
    time.sleep(0.5)
    # The selection in progress, over the channel's background.
    screenshot("channel-selection-in-progress")
    xdotool(display, "mouseup", "1")
    wait_until(lambda: quib.evaluate("$cb(1)")[1] != "before", timeout=20)
    assert quib.evaluate("$cb(1)")[1] == "words to copy end here"
    assert quib.close_without_question() == 0
