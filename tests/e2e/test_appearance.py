"""Window appearance commands typed into a running Quib: stripping, colours, time stamps,
titles, transparency, logging and pictures, read back from the settings file, the frame and
the status window's lines."""

import re
import struct
import subprocess

from conftest import wait_until
from test_channels import start_quib
from test_frame import option, read_ini


def last_lines(quib, count=4):
    """The last lines of the status window's log, time stamps left out."""
    def lines():
        logs = sorted((quib.settings / "logs").glob("status*.log"))
        return logs[0].read_text(errors="replace").splitlines() if logs else []
    def plain(line):
        line = re.sub(r"\x03(\d\d?(,\d\d?)?)?|[\x02\x0f\x16\x1f]", "", line)
        return line.split("] ", 1)[1] if line.startswith("[") and "] " in line else line
    wait_until(lambda: lines(), 10)
    return [plain(line) for line in lines()[-count:]]


def ini_value(settings, section, key):
    """A key of quib.ini read as the program writes it (keys may begin with '#'), or None."""
    path = settings / "quib.ini"
    current = None
    for line in path.read_text(errors="replace").splitlines() if path.exists() else []:
        if line.startswith("[") and line.rstrip().endswith("]"):
            current = line.strip()[1:-1].lower()
        elif current == section and "=" in line:
            k, v = line.split("=", 1)
            if k == key:
                return v
    return None


def current_scheme(settings):
    """The index list and the palette of the current colour scheme (name first in the list)."""
    ini = read_ini(settings)
    theme = ini["text"]["theme"]
    for key, value in ini["colors"].items():
        if value.split(",")[0] == theme:
            return value.split(","), ini["palettes"][key].split(",")
    raise AssertionError(f"no scheme {theme}")


def test_strip_colours_and_time_stamps(quib):
    quib.start()
    assert quib.command("/strip +bu-b")[0] == 1
    assert option(quib.settings, "n5", 24) == "2"
    shown = last_lines(quib)
    assert "* Stripping: underline" in shown, shown
    assert not any("bold" in line for line in shown)
    assert quib.command("/strip -burc")[0] == 1
    assert "* Stripping is off" in last_lines(quib)
    assert option(quib.settings, "n5", 24) == "0"

    palettes = lambda: current_scheme(quib.settings)[1]
    assert quib.command("/color 16 0")[0] == 0
    assert quib.command("/color -r 4")[0] == 1
    default4 = palettes()[4]
    assert default4 != "16711680"
    assert quib.command("/color 4 16711680")[0] == 1
    assert palettes()[4] == "16711680"
    assert quib.command("/color -r 4")[0] == 1
    assert palettes()[4] == default4
    colors = lambda: current_scheme(quib.settings)[0]
    assert quib.command('/color "Action text" 6')[0] == 1
    assert colors()[2] == "6"  # the name, then Background, then Action text
    assert quib.command("/color action 9")[0] == 1
    assert colors()[2] == "9"
    assert quib.command("/color nosuch 6")[0] == 0
    assert quib.command("/color -s nosuch")[0] == 0

    assert quib.command("/timestamp -f")[0] == 1
    assert ini_value(quib.settings, "text", "timestamp") == "[HH:nn]"
    assert quib.command("/timestamp -f HH:nn:ss")[0] == 1
    assert ini_value(quib.settings, "text", "timestamp") == "HH:nn:ss"
    assert "* Time stamp format is HH:nn:ss" in last_lines(quib)
    assert quib.command("/timestamp on #closed")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "timestamp", "#closed") == "on", 10)
    assert quib.command("/timestamp default #closed")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "timestamp", "#closed") is None, 10)
    assert quib.command("/timestamp on")[0] == 1
    assert option(quib.settings, "n4", 11) == "1"
    assert "* Time stamping is on" in last_lines(quib)
    assert quib.close_without_question() == 0


def test_titles_layering_and_logging(quib):
    quib.start()
    assert quib.command("/titlebar away")[0] == 1
    assert quib.info()["title"] == "Quib away"
    assert quib.command("/titlebar")[0] == 1
    assert quib.info()["title"] == "Quib"
    assert quib.command("/titlebar @none x")[0] == 0
    assert quib.command("/window @w")[0] == 1
    assert quib.command("/titlebar @w hi")[0] == 1
    assert [c["title"] for c in quib.info()["children"] if c["class"] == "Quib_Custom"] == ["@w hi"]

    assert quib.command("/setlayer 128")[0] == 1
    assert quib.info()["alpha"] == 128
    assert quib.command("/setlayer 255")[0] == 1
    assert quib.info()["alpha"] == -1
    assert quib.command("/setlayer 128 #nosuch")[0] == 1
    assert quib.info()["alpha"] == -1

    assert quib.command('/log on #closed -f "my log.txt"')[0] == 1
    assert ini_value(quib.settings, "logging", "#closed") == "logs\\my log.log"
    assert "* Logging #closed to logs\\my log.log" in last_lines(quib)
    assert quib.command("/log off #closed")[0] == 1
    assert ini_value(quib.settings, "logging", "#closed") == "off"
    assert "* Logging of #closed turned off" in last_lines(quib)
    assert quib.command("/log default #closed")[0] == 1
    assert ini_value(quib.settings, "logging", "#closed") is None
    assert "* Logging of #closed set to its default" in last_lines(quib)
    assert quib.command("/log maybe")[0] == 0
    assert quib.close_without_question() == 0


def test_backgrounds_of_closed_windows_and_bars(quib):
    pic = quib.settings / "pic.bmp"
    quib.settings.mkdir(parents=True, exist_ok=True)
    # A 1x1 24-bit bitmap.
    pic.write_bytes(bytes.fromhex(
        "424d3a0000000000000036000000280000000100000001000000010018000000000004000000"
        "130b0000130b00000000000000000000ff000000"))
    quib.start()
    assert quib.command("/background -x #closed")[0] == 1
    assert quib.command("/background #closed pic.bmp")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "#closed") == "pic.bmp,0", 10)
    assert quib.command("/background -x #closed")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "#closed") is None, 10)
    assert quib.command("/background -e #x pic.bmp")[0] == 1
    assert ini_value(quib.settings, "background", "wchannel") == "pic.bmp,0"
    assert quib.command("/background -d pic.bmp")[0] == 1
    assert ini_value(quib.settings, "background", "wmessage") == "pic.bmp,0"
    assert quib.command("/background -l missing.bmp")[0] == 0
    assert quib.command("/background -l pic.bmp")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "toolbar") == "pic.bmp", 10)
    assert quib.close_without_question() == 0


def bmp(width, height, left, right=None):
    """A 24-bit .bmp file of one colour, or of a left and a right half ((r, g, b) each)."""
    right = right or left
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for _ in range(height):
        line = bytearray()
        for x in range(width):
            r, g, b = left if x < width // 2 else right
            line += bytes((b, g, r))
        pixels += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def colour_count(shot, rect, colour):
    """Pixels of one colour ((r, g, b)) inside a screen rectangle [x, y, w, h] of a screenshot."""
    x, y, w, h = rect
    out = subprocess.run(["convert", str(shot), "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format", "%c",
                          "histogram:info:-"], capture_output=True, text=True, check=True).stdout
    want = "#%02X%02X%02X" % colour
    return sum(int(line.split(":")[0]) for line in out.splitlines() if want in line.upper())


def child(quib, cls, title_start):
    for c in quib.info()["children"]:
        if c["class"] == cls and c["title"].startswith(title_start):
            return c
    return None


CENTRE, TILE_LEFT, TILE_RIGHT = (20, 140, 200), (200, 60, 30), (240, 200, 40)


def test_background_of_an_open_channel(quib, settings_dir, ngircd, screenshot):
    (settings_dir / "pic.bmp").write_bytes(bmp(16, 16, TILE_LEFT, TILE_RIGHT))
    (settings_dir / "broken.bmp").write_bytes(b"BM not a picture")
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: quib.evaluate("$iif($me ison #test,T,F)")[1] == "T")
    assert quib.command("/background #test pic.bmp")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "#test") == "pic.bmp,0", 10)
    # Only the method changes: the picture stays and is tiled under the text.
    assert quib.command("/background -t #test")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "#test") == "pic.bmp,4", 10)
    for i in range(5):
        assert quib.command(f"/echo #test line {i} over a tiled picture")[0] == 1
    chan = child(quib, "Quib_Channel", "#test")
    assert chan
    shot = screenshot("background-channel-tiled")
    area = chan["rect"][2] * chan["rect"][3]
    assert colour_count(shot, chan["rect"], TILE_LEFT) > area // 6
    assert colour_count(shot, chan["rect"], TILE_RIGHT) > area // 6

    assert quib.command("/background #test missing.bmp")[0] == 0
    assert quib.command("/background #test broken.bmp")[0] == 0
    last = int(quib.evaluate("$line(Status Window,0)")[1])
    shown = [quib.evaluate(f"$line(Status Window,{n})")[1] for n in range(max(1, last - 3), last + 1)]
    assert any(line.startswith("* /background: unable to load") and line.endswith("broken.bmp") for line in shown), shown
    assert ini_value(quib.settings, "background", "#test") == "pic.bmp,4"
    assert quib.command("/background -x #test")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "#test") == "none", 10)
    assert quib.command("/background -x #test")[0] == 1
    assert quib.command("/titlebar #test x")[0] == 1  # no '@': the frame's text
    assert quib.info()["title"] == "Quib #test x"
    assert quib.close_without_question() == 0


def test_background_of_the_main_area(quib, screenshot):
    quib.settings.mkdir(parents=True, exist_ok=True)
    (quib.settings / "centre.bmp").write_bytes(bmp(120, 80, CENTRE))
    quib.start()
    assert quib.command("/background -m centre.bmp")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "@mdi") == "centre.bmp,0", 10)
    assert quib.close_without_question() == 0
    # Read back at start-up: centred in the area, seen once the status window is minimised.
    quib.start()
    status = wait_until(lambda: child(quib, "Quib_Status", "Status"), 10)
    quib.post(0x0112, 0xF020, 0, window=status["hwnd"])  # WM_SYSCOMMAND, SC_MINIMIZE
    wait_until(lambda: quib.info()["children"] and child(quib, "Quib_Status", "Status")["rect"][3] < 60, 10)
    area = child(quib, "MDIClient", "")
    assert area
    shot = screenshot("background-main-area-centred")
    x, y, w, h = area["rect"]
    centre = [x + (w - 120) // 2, y + (h - 80) // 2, 120, 80]
    assert colour_count(shot, centre, CENTRE) > 120 * 80 * 9 // 10
    assert colour_count(shot, area["rect"], CENTRE) < 120 * 80 * 11 // 10
    assert quib.close_without_question() == 0


SWITCH_LEFT, SWITCH_RIGHT = (10, 200, 90), (90, 10, 200)


def test_bar_pictures_are_stored_shown_and_back_after_a_restart(quib, screenshot):
    quib.settings.mkdir(parents=True, exist_ok=True)
    (quib.settings / "pic16.bmp").write_bytes(bmp(16, 16, TILE_LEFT, TILE_RIGHT))
    (quib.settings / "sw16.bmp").write_bytes(bmp(16, 16, SWITCH_LEFT, SWITCH_RIGHT))
    (quib.settings / "bad.bmp").write_bytes(b"BM not a picture")
    quib.start()
    for line, key, value in [("/background -l pic16.bmp", "toolbar", "pic16.bmp"),
                             ("/background -u pic16.bmp", "toolbuttons", "pic16.bmp"),
                             ("/background -h sw16.bmp", "switchbar", "sw16.bmp"),
                             ("/background -b sw16.bmp", "treebar", "sw16.bmp")]:
        assert quib.command(line)[0] == 1, line
        wait_until(lambda: ini_value(quib.settings, "background", key) == value, 10)
    # A picture that does not load is refused and the toolbar keeps its own.
    assert quib.command("/background -l bad.bmp")[0] == 0
    assert ini_value(quib.settings, "background", "toolbar") == "pic16.bmp"
    assert quib.close_without_question() == 0
    stored = [ini_value(quib.settings, "background", k) for k in ("toolbar", "toolbuttons", "switchbar", "treebar")]

    quib.start()
    bars = {c["class"]: c for c in quib.info()["children"]}
    shot = screenshot("bar-pictures-after-a-restart")
    for cls, colours in [("Quib_ToolBar", (TILE_LEFT, TILE_RIGHT)), ("Quib_SwitchBar", (SWITCH_LEFT, SWITCH_RIGHT))]:
        x, y, w, h = bars[cls]["rect"]
        for colour in colours:
            assert colour_count(shot, bars[cls]["rect"], colour) > w * h // 8, (cls, colour)
    # Read back without being written again.
    assert [ini_value(quib.settings, "background", k)
            for k in ("toolbar", "toolbuttons", "switchbar", "treebar")] == stored

    assert quib.command("/background -lx")[0] == 1
    wait_until(lambda: ini_value(quib.settings, "background", "toolbar") is None, 10)
    shot = screenshot("bar-pictures-toolbar-cleared")
    # Only the tool buttons' picture is left: the first button's image is its left 16x16.
    assert colour_count(shot, bars["Quib_ToolBar"]["rect"], TILE_LEFT) == 8 * 16
    assert colour_count(shot, bars["Quib_SwitchBar"]["rect"], SWITCH_LEFT) > 0
    assert quib.close_without_question() == 0
