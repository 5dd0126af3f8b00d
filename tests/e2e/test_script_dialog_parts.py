"""The parts of script dialogs that the dialog draws and drives itself: links, pictures in
icon controls, tab pages, check and radio lists; real typing, Tab and Escape; and handlers
that close their dialog from every event word."""

import ctypes
import ctypes.util
import json
import re
import shutil
import struct
import subprocess
import tempfile
import time

import pytest

from test_channels import QUIB_INI, wait_until
from test_mouse import xdotool
from test_script_dialogs import events

pytestmark = pytest.mark.skipif(not shutil.which("xdotool") or not shutil.which("convert"),
                                reason="xdotool and ImageMagick are installed by tools/setup")

LINK_BLUE = "00009B"

TABLES = ("dialog parts {\r\n"
          "  size -1 -1 340 220\r\n"
          "  link \"Go there\", 9, 10 10 80 16\r\n"
          "  link \"Hidden link\", 8, 10 30 80 16, hide\r\n"
          "  icon 11, 100 10 40 40, small.bmp, noborder\r\n"
          "  icon 12, 150 10 60 60, wide.bmp\r\n"
          "  icon 15, 220 10 60 60, blue.ico, actual\r\n"
          "  icon 16, 290 10 40 40, blue.ico, hide\r\n"
          "  icon 17, 290 60 40 40\r\n"
          "  list 3, 10 80 100 70, check multsel\r\n"
          "  list 13, 120 80 100 70, radio multsel\r\n"
          "}\r\n"
          "dialog pages {\r\n"
          "  size -1 -1 300 200\r\n"
          "  tab \"One\", 30, 10 10 280 150\r\n"
          "  tab \"Two\", 31\r\n"
          "  button \"&Bee\", 32, 20 60 50 20, tab 31\r\n"
          "  button \"&Ant\", 33, 80 60 50 20, tab 30\r\n"
          "  edit \"\", 34, 140 60 50 20, tab 31\r\n"
          "}\r\n"
          "dialog keys {\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "  button \"Cancel\", 6, 60 40 50 20, cancel\r\n"
          "}\r\n"
          "dialog res {\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20, result\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "}\r\n"
          "dialog bare {\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20\r\n"
          "}\r\n"
          "dialog every {\r\n"
          "  size -1 -1 200 120\r\n"
          "  edit \"\", 2, 5 5 100 20\r\n"
          "  scroll \"\", 10, 150 5 16 80, range 10\r\n"
          "  menu \"File\", 50\r\n"
          "  item \"Go\", 51, 50\r\n"
          "}\r\n"
          "on *:DIALOG:*:*:*:if ($devent != mouse) write ev.txt $dname $devent $did\r\n")


def bmp(width, height, rgb):
    """A 24-bit bitmap file of one colour."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def ico(size, rgb):
    """An icon file holding one 32-bit image of one colour."""
    xor = bytes((rgb[2], rgb[1], rgb[0], 255)) * (size * size)
    mask_row = size // 8
    mask_row += (4 - mask_row % 4) % 4
    mask = b"\0" * (mask_row * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


@pytest.fixture
def parts(quib, settings_dir):
    scripts = settings_dir / "scripts"
    scripts.mkdir(exist_ok=True)
    (scripts / "p.qbs").write_text(TABLES)
    # The pictures lie beside the script, named relative to it.
    (scripts / "small.bmp").write_bytes(bmp(20, 10, (255, 0, 0)))
    (scripts / "wide.bmp").write_bytes(bmp(120, 60, (0, 255, 0)))
    (scripts / "blue.ico").write_bytes(ico(48, (0, 0, 255)))
    (settings_dir / "quib.ini").write_text(QUIB_INI + "[rfiles]\nn2=scripts\\p.qbs\n")
    quib.start()
    return quib


def open_dialog(quib, settings_dir, name, table):
    assert quib.command(f"/dialog -m {name} {table}")[0] == 1
    assert events(settings_dir) == [f"{name} init 0"]
    found = wait_until(lambda: quib.dialog(5), timeout=30)
    children = {c["id"]: c for c in found["children"]}
    return found, children


def pixels(display, x, y, w, h):
    """The colours (RRGGBB) of a screen rectangle by point relative to its corner."""
    with tempfile.TemporaryDirectory() as folder:
        shot = display.screenshot(f"{folder}/screen.png")
        out = subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "txt:-"],
                             capture_output=True, text=True, check=True, timeout=30).stdout
    found = {}
    for m in re.finditer(r"^(\d+),(\d+):.*?#([0-9A-F]{6})", out, re.M):
        found[(int(m.group(1)), int(m.group(2)))] = m.group(3)
    return found


def colour_box(found, colour):
    """Width and height of the points of that colour, (0, 0) when there are none."""
    points = [p for p, c in found.items() if c == colour]
    if not points:
        return (0, 0)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def control_pixels(display, child):
    x, y, w, h = child["rect"]
    return pixels(display, x, y, w, h)


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_shape(display):
    """The X server's current cursor: size, hot spot and a digest of its pixels."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    fixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    fixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    fixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.name.encode())
    assert dpy
    try:
        image = fixes.XFixesGetCursorImage(dpy).contents
        data = tuple(image.pixels[i] for i in range(image.width * image.height))
        return (image.width, image.height, image.xhot, image.yhot, hash(data))
    finally:
        x11.XCloseDisplay(dpy)


def client_of(quib, name):
    """The screen point of the dialog's client origin."""
    values = [quib.evaluate(f"$dialog({name}).{p}")[1] for p in ("x", "y", "w", "h", "cw", "ch")]
    x, y, w, h, cw, ch = (int(v) for v in values)
    border = (w - cw) // 2
    return x + border, y + h - ch - border


def test_links_and_pictures(parts, settings_dir, display):
    quib = parts
    dialog, c = open_dialog(quib, settings_dir, "x", "parts")
    ox, oy = client_of(quib, "x")
    # A link is painted underlined in its blue; a hidden one is not painted until shown.
    assert LINK_BLUE in control_pixels(display, c[6009]).values()
    assert LINK_BLUE not in control_pixels(display, c[6008]).values()
    assert quib.evaluate("$did(x,8).visible") == (1, "$false")
    # A click on a hidden link is a click on the surface.
    lx, ly = c[6008]["rect"][0] - ox + 5, c[6008]["rect"][1] - oy + 5
    assert click(quib, dialog["hwnd"], lx, ly)
    assert events(settings_dir, 2) == ["x sclick 0", "x uclick 0"]
    assert quib.command("/did -v x 8")[0] == 1
    assert quib.evaluate("$did(x,8).visible") == (1, "$true")
    wait_until(lambda: LINK_BLUE in control_pixels(display, c[6008]).values(), timeout=20)
    # A click on a link is its sclick at the release and nothing more.
    x9, y9 = c[6009]["rect"][0] - ox + 5, c[6009]["rect"][1] - oy + 5
    assert click(quib, dialog["hwnd"], x9, y9)
    assert events(settings_dir, 1) == ["x sclick 9"]
    # Hovering the link brings the hand cursor; off it the arrow is back.
    xdotool(display, "mousemove", ox + 5, oy + 200)
    arrow = cursor_shape(display)
    xdotool(display, "mousemove", c[6009]["rect"][0] + 5, c[6009]["rect"][1] + 5)
    wait_until(lambda: cursor_shape(display) != arrow, timeout=20)
    xdotool(display, "mousemove", ox + 5, oy + 200)
    wait_until(lambda: cursor_shape(display) == arrow, timeout=20)
    # The hover timer's tick with the pointer off the dialog lets the link go.
    xdotool(display, "mousemove", 2, 2)
    quib.post(0x0113, 125, 0, window=dialog["hwnd"])
    assert quib.evaluate("$dialog(x)") == (1, "x")

    # Pictures found beside the script: a small bitmap is not enlarged, a wide one is scaled
    # down with its aspect, an icon of its own size is not shrunk.
    assert colour_box(control_pixels(display, c[6011]), "FF0000") == (20, 10)
    assert colour_box(control_pixels(display, c[6012]), "00FF00") == (60, 30)
    assert colour_box(control_pixels(display, c[6015]), "0000FF") == (48, 48)
    assert quib.evaluate("$did(x,16).visible") == (1, "$false")
    assert "0000FF" not in control_pixels(display, c[6016]).values()
    assert quib.evaluate("$did(x,11).visible") == (1, "$true")
    # A click on a picture is about it; a disabled picture stays painted and takes no clicks.
    px, py = c[6011]["rect"][0] - ox + 20, c[6011]["rect"][1] - oy + 20
    assert click(quib, dialog["hwnd"], px, py)
    assert events(settings_dir, 2) == ["x sclick 11", "x uclick 11"]
    assert quib.command("/did -b x 11")[0] == 1
    assert click(quib, dialog["hwnd"], px, py)
    assert events(settings_dir, 2) == ["x sclick 0", "x uclick 0"]
    assert colour_box(control_pixels(display, c[6011]), "FF0000") == (20, 10)
    # /did -g fills an empty icon control; a missing file is refused.
    assert quib.command("/did -g x 17 missing.ico")[0] == 0
    assert quib.evaluate("$did(x,17)") == (1, "")
    assert quib.command("/did -g x 17 small.bmp")[0] == 1
    ok, text = quib.evaluate("$did(x,17)")
    assert ok == 1 and text.lower().endswith("\\scripts\\small.bmp")
    wait_until(lambda: colour_box(control_pixels(display, c[6017]), "FF0000") == (20, 10), timeout=20)
    assert quib.command("/did -g x 16 2 blue.ico")[0] == 1
    ok, text = quib.evaluate("$did(x,16)")
    assert ok == 1 and text.lower().endswith("\\scripts\\blue.ico") and text.startswith("2 ")
    assert quib.command("/did -v x 16")[0] == 1
    wait_until(lambda: "0000FF" in control_pixels(display, c[6016]).values(), timeout=20)
    assert events(settings_dir, 1) == []
    assert quib.command("/dialog -x x")[0] == 1


def test_table_with_a_missing_picture(parts, settings_dir):
    quib = parts
    (settings_dir / "scripts" / "m.qbs").write_text(
        "dialog nopic {\r\n  size -1 -1 100 100\r\n  icon 4, 1 1 32 32, gone.bmp\r\n}\r\n")
    assert quib.command("/load -rs scripts\\m.qbs")[0] == 1
    assert quib.command("/dialog -m y nopic")[0] == 0
    assert quib.evaluate("$dialog(0)") == (1, "0")


def click(quib, hwnd, x, y):
    """A posted press and release at a client point of the dialog."""
    return quib.probe("clicks", str(hwnd), str(x), str(y), "1").returncode == 0


def list_item_point(child, item):
    """The screen point of an item of a list box (items 16 pixels high inside its edge)."""
    x, y, w, h = child["rect"]
    return x + 30, y + 2 + 16 * item + 8


def test_check_and_radio_lists(parts, settings_dir, display):
    quib = parts
    dialog, c = open_dialog(quib, settings_dir, "x", "parts")
    for line in ("/didtok x 3 44 a,b,c", "/didtok x 13 44 a,b,c"):
        assert quib.command(line)[0] == 1

    def states(list_id):
        return "".join(quib.evaluate(f"$did(x,{list_id},{i}).cstate")[1] for i in (1, 2, 3))

    # A click flips a check-list item, and again.
    xdotool(display, "mousemove", *list_item_point(c[6003], 1))
    xdotool(display, "click", "1")
    wait_until(lambda: states(3) == "010", timeout=20)
    xdotool(display, "click", "1")
    wait_until(lambda: states(3) == "000", timeout=20)
    # Space: every selected item takes the opposite of the focused item's state.
    assert quib.command("/did -s x 3 3")[0] == 1
    assert quib.command("/did -c x 3")[0] == 1
    assert states(3) == "001"
    assert quib.evaluate("$did(x,3,0).csel") == (1, "1")
    caret_state = states(3)[1]
    xdotool(display, "key", "space")
    want = ("0" if caret_state == "1" else "1") * 3
    wait_until(lambda: states(3) == want, timeout=20)
    # A radio list: a click checks one and unchecks the rest; a right click only selects.
    xdotool(display, "mousemove", *list_item_point(c[6013], 2))
    xdotool(display, "click", "1")
    wait_until(lambda: states(13) == "001", timeout=20)
    xdotool(display, "mousemove", *list_item_point(c[6013], 0))
    xdotool(display, "click", "1")
    wait_until(lambda: states(13) == "100", timeout=20)
    xdotool(display, "mousemove", *list_item_point(c[6013], 1))
    xdotool(display, "click", "3")
    wait_until(lambda: quib.evaluate("$did(x,13).sel")[1] == "2", timeout=20)
    assert states(13) == "100"
    # The radio list lost its multiple selection.
    assert quib.evaluate("$did(x,13,0).sel") == (1, "1")
    assert quib.command("/did -s x 13 3")[0] == 1
    assert states(13) == "001"
    assert quib.command("/did -l x 13 3")[0] == 1
    assert states(13) == "000"
    assert quib.command("/dialog -x x")[0] == 1


def test_tab_pages(parts, settings_dir, display):
    quib = parts
    dialog, c = open_dialog(quib, settings_dir, "x", "pages")
    hwnd = dialog["hwnd"]
    assert quib.evaluate("$dialog(x).tab") == (1, "30")
    assert [quib.evaluate(f"$did(x,{i}).visible")[1] for i in (32, 33, 34)] == ["$false", "$true", "$false"]
    # The keyboard reaches the dialog through a real click on its surface.
    ox, oy = client_of(quib, "x")
    xdotool(display, "mousemove", ox + 150, oy + 185)
    xdotool(display, "click", "1")
    assert events(settings_dir, 2)[:2] == ["x sclick 0", "x uclick 0"]
    # A button of the hidden page ignores its mnemonic; one of the page shown takes it.
    xdotool(display, "key", "alt+b")
    xdotool(display, "key", "alt+a")
    assert events(settings_dir, 1) == ["x sclick 33"]
    # /did -c on a page's id shows it without an event.
    assert quib.command("/did -c x 31")[0] == 1
    assert quib.evaluate("$dialog(x).tab") == (1, "31")
    assert [quib.evaluate(f"$did(x,{i}).visible")[1] for i in (32, 33, 34)] == ["$true", "$false", "$true"]
    xdotool(display, "key", "alt+b")
    assert events(settings_dir, 1) == ["x sclick 32"]
    # A click on a tab selects its page and says so.
    label = wait_until(lambda: {k["id"]: k for k in quib.dialog(5)["children"]}.get(6030), timeout=20)
    lx, ly = label["rect"][0] - ox + label["rect"][2] // 2, label["rect"][1] - oy + label["rect"][3] // 2
    assert click(quib, hwnd, lx, ly)
    assert events(settings_dir, 2) == ["x sclick 30", "x uclick 0"]
    assert quib.evaluate("$dialog(x).tab") == (1, "30")
    # /did -h on a page's id hides the strip with every page; -v brings them back.
    assert quib.command("/did -h x 30")[0] == 1
    assert [quib.evaluate(f"$did(x,{i}).visible")[1] for i in (32, 33)] == ["$false", "$false"]
    assert quib.command("/did -v x 30")[0] == 1
    assert quib.evaluate("$did(x,33).visible") == (1, "$true")
    # A caption too long for the strip brings up its scroll control, whose arrows move the
    # first caption shown and leave the page selected.
    assert 103 not in {k["id"] for k in quib.dialog(5)["children"]}
    assert quib.command("/did -o x 31 1 " + "very long caption " * 6)[0] == 1
    kids = {k["id"]: k for k in quib.dialog(5)["children"]}
    assert 103 in kids
    first_left = kids[6030]["rect"][0]
    quib.post(0x0114, 1, kids[103]["hwnd"], window=hwnd)
    wait_until(lambda: {k["id"]: k for k in quib.dialog(5)["children"]}[6030]["rect"][0] < first_left, timeout=20)
    assert quib.evaluate("$dialog(x).tab") == (1, "30")
    quib.post(0x0114, 0, kids[103]["hwnd"], window=hwnd)
    wait_until(lambda: {k["id"]: k for k in quib.dialog(5)["children"]}[6030]["rect"][0] == first_left, timeout=20)
    assert events(settings_dir, 1) == []
    assert quib.command("/dialog -x x")[0] == 1


def test_typing_tab_and_escape(parts, settings_dir, display):
    quib = parts
    dialog, c = open_dialog(quib, settings_dir, "x", "keys")
    edit = c[6002]["rect"]
    xdotool(display, "mousemove", edit[0] + 5, edit[1] + 5)
    xdotool(display, "click", "1")
    xdotool(display, "type", "hi")
    assert events(settings_dir, 2) == ["x edit 2", "x edit 2"]
    assert quib.evaluate("$did(x,2)") == (1, "hi")
    assert quib.evaluate("$dialog(x).focus") == (1, "2")
    xdotool(display, "key", "Tab")
    wait_until(lambda: quib.evaluate("$dialog(x).focus")[1] == "4", timeout=20)
    # Escape is a click of the cancel button, which closes the dialog.
    xdotool(display, "key", "Escape")
    assert events(settings_dir, 2) == ["x sclick 6", "x close 0"]
    assert quib.evaluate("$dialog(x)") == (1, "")

    # Without an ok button Return does nothing; without a cancel button Escape closes.
    dialog, c = open_dialog(quib, settings_dir, "y", "bare")
    edit = c[6002]["rect"]
    xdotool(display, "mousemove", edit[0] + 5, edit[1] + 5)
    xdotool(display, "click", "1")
    xdotool(display, "key", "Return")
    time.sleep(0.5)
    assert quib.evaluate("$dialog(y)") == (1, "y")
    xdotool(display, "key", "Escape")
    assert events(settings_dir, 1) == ["y close 0"]
    assert quib.evaluate("$dialog(y)") == (1, "")


@pytest.mark.parametrize("key,want", [("Return", "abc"), ("Escape", "")])
def test_modal_dialog_typed_into(parts, settings_dir, display, key, want):
    quib = parts
    # $dialog waits for the dialog: the evaluation runs from a probe of its own.
    proc = quib.background("evaluate", "$dialog(m,res)", "0", "4096")
    try:
        found = wait_until(lambda: quib.dialog(5), timeout=60)
        edit = next(k for k in found["children"] if k["id"] == 6002)["rect"]
        xdotool(display, "mousemove", edit[0] + 5, edit[1] + 5)
        xdotool(display, "click", "1")
        xdotool(display, "type", "abc")
        wait_until(lambda: quib.ctl(found, 6002) == "abc", timeout=20)
        xdotool(display, "key", key)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 0, out + err
    assert json.loads(out.splitlines()[-1])["text"] == want
    assert quib.evaluate("$dialog(0)") == (1, "0")


# Each event word with what makes it happen, and how the handler closes the dialog.
EVERY_WORD = [
    ("init", None, "-x"),
    ("active", None, "-c"),
    ("mouse", ("post", 0x0200, 0, 0x00280028), "-x"),
    ("sclick", ("clicks", 40, 60), "-c"),
    ("uclick", ("clicks", 40, 60), "-x"),
    ("dclick", ("post", 0x0203, 1, 0x003C0028), "-c"),
    ("rclick", ("post", 0x0204, 2, 0x003C0028), "-x"),
    ("drop", ("drag",), "-c"),
    ("edit", ("settext",), "-x"),
    ("scroll", ("scroll",), "-c"),
    ("menu", ("post", 0x0111, 6051, 0), "-x"),
    ("close", ("command", "/dialog -c w"), "-x"),
]


@pytest.mark.parametrize("word,action,how", EVERY_WORD, ids=[w for w, _, _ in EVERY_WORD])
def test_handler_closes_its_dialog_from_every_event_word(parts, settings_dir, display, word, action, how):
    quib = parts
    # The pointer stays off the dialog: a dialog shown under it has "mouse" fire by itself.
    xdotool(display, "mousemove", 2, 2)
    (settings_dir / "scripts" / "close.qbs").write_text(
        f"on *:DIALOG:w:{word}:*:write ev.txt closing | dialog {how} w | write ev.txt after\r\n")
    assert quib.command("/load -rs scripts\\close.qbs")[0] == 1
    assert quib.command("/dialog -m w every")[0] == 1
    if action:
        found = wait_until(lambda: quib.dialog(5), timeout=30)
        hwnd = found["hwnd"]
        kids = {k["id"]: k for k in found["children"]}
        kind = action[0]
        if kind == "post":
            quib.post(action[1], action[2], action[3], window=hwnd)
        elif kind == "clicks":
            assert click(quib, hwnd, action[1], action[2])
        elif kind == "drag":
            quib.post(0x0201, 1, 0x00280028, window=hwnd)
            quib.post(0x0202, 0, 0x00500050, window=hwnd)
        elif kind == "settext":
            quib.ctl(hwnd, 6002, "settext", "typed")
        elif kind == "scroll":
            quib.post(0x0115, 1, kids[6010]["hwnd"], window=hwnd)
        elif kind == "command":
            assert quib.command(action[1])[0] == 1
    wait_until(lambda: quib.evaluate("$dialog(w)")[1] == "", timeout=20)
    logged = events(settings_dir, 2)
    assert "closing" in logged and "after" in logged, logged
    # The program runs on and takes the next dialog of that name.
    assert quib.evaluate("$version")[0] == 1
    assert quib.command("/unload -rs scripts\\close.qbs")[0] == 1
    assert quib.command("/dialog -m w every")[0] == 1
    assert quib.command("/dialog -x w")[0] == 1


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


# The third argument of a modal $dialog names its owner, over which the dialog is centred:
# -3 the active MDI child, -4 the active window (a desktop window may be it), -2 the frame.
OWNERS = [
    ("-3", "@top", "@kid"),
    ("-4", "@top", "@top"),
    ("-4", "@kid", "@kid"),
    ("-2", "@kid", "frame"),
]


@pytest.mark.parametrize("owner,active,over", OWNERS, ids=[f"{o}-{a}" for o, a, _ in OWNERS])
def test_modal_dialog_is_centred_over_its_owner(parts, owner, active, over):
    quib = parts
    assert quib.command("/window @kid 20 20 420 300")[0] == 1
    assert quib.command("/window -d @top 560 380 300 240")[0] == 1
    assert quib.command(f"/window -a {active}")[0] == 1
    frame = quib.info()
    rects = {"frame": frame["rect"]}
    kid = int(quib.evaluate("$window(@kid).hwnd")[1])
    rects["@kid"] = next(c["rect"] for c in frame["children"] if c["hwnd"] == kid)
    rects["@top"] = [int(quib.evaluate(f"$window(@top).{p}")[1]) for p in ("x", "y", "w", "h")]
    proc = quib.background("evaluate", f"$dialog(m,res,{owner})", "0", "4096")
    try:
        found = wait_until(lambda: quib.dialog(5), timeout=60)
        x, y = centre(found["rect"])
        wx, wy = centre(rects[over])
        others = [centre(r) for name, r in rects.items() if name != over]
        assert abs(x - wx) <= 2 and abs(y - wy) <= 2, (found["rect"], rects)
        assert all(abs(x - ox) > 10 or abs(y - oy) > 10 for ox, oy in others), (found["rect"], rects)
        quib.ctl(found, 6004, "click")
        proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
