"""Picture windows drawn into with the /draw commands typed into a running Quib through
WM_USER+200; pixels are read back with $getdot (many to one evaluation) and, for saved
pictures, from the files /drawsave writes, parsed here."""

import struct

from conftest import status_lines, unix_to_windows

RED, GREEN, BLUE = 255, 0x00FF00, 0xFF0000


def ok(quib, line):
    answer, _ = quib.command(line)
    assert answer == 1, line


def fails_with(quib, line, message):
    answer, _ = quib.command(line)
    assert answer == 0, line
    assert status_lines(quib, 6, separators=False)[-1] == message, (line, status_lines(quib, 6, separators=False)[-3:])


def dots(quib, points, window="@p"):
    """The colours at the points, 40 to an evaluation."""
    out = []
    points = list(points)
    for k in range(0, len(points), 40):
        part = points[k:k + 40]
        answer, text = quib.evaluate(" ".join(f"$getdot({window},{x},{y})" for x, y in part))
        assert answer == 1, text
        values = text.split(" ")
        assert len(values) == len(part), text
        out += [int(v) for v in values]
    return dict(zip(points, out))


def area(x0, y0, x1, y1):
    return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


def picture_window(quib, name="@p"):
    ok(quib, f"/window -p {name} 0 0 200 200")
    ok(quib, f"/clear {name}")
    return dots(quib, [(0, 0)], name)[(0, 0)]


def bmp(path, width, height, pixel):
    """A 24-bit bottom-up BMP whose pixel(x, y) gives (r, g, b)."""
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    path.write_bytes(b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows)
    return path


def gif(path, width, height, table, indices, transparent=None):
    """A one-frame GIF of colour indices (top row first) over a table of (r, g, b), with the
    index that is transparent, if any. Its LZW codes are 9 bits wide and never grow."""
    colours = b"".join(bytes(c) for c in table)
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x87, 0, 0) + colours + bytes(768 - len(colours))
    if transparent is not None:
        out += b"\x21\xf9\x04\x01" + struct.pack("<HB", 0, transparent) + b"\0"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    acc = bits = 0
    data = bytearray()
    for code in [256] + list(indices) + [257]:
        acc |= code << bits
        bits += 9
        while bits >= 8:
            data.append(acc & 255)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc)
    out += b"\x08" + b"".join(bytes([len(data[k:k + 255])]) + data[k:k + 255] for k in range(0, len(data), 255))
    path.write_bytes(out + b"\0\x3b")
    return path


def ico(path, size, pixel):
    """An icon file of one opaque 32-bit image whose pixel(x, y) gives (r, g, b)."""
    xor = b"".join(bytes(reversed(pixel(x, y))) + b"\xff" for y in reversed(range(size)) for x in range(size))
    mask = b"\0" * ((size // 8 + 3) // 4 * 4 * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + mask
    path.write_bytes(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
                     + image)
    return path


def read_bmp(path):
    """Width, height, bits and a pixel(x, y) -> (r, g, b) reader of a 24 or 32-bit BMP."""
    data = path.read_bytes()
    assert data[:2] == b"BM"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    stride = (width * bits + 31) // 32 * 4

    def pixel(x, y):
        row = height - 1 - y if height > 0 else y
        at = offset + row * stride + x * (bits // 8)
        b, g, r = data[at:at + 3]
        return r, g, b
    return width, abs(height), bits, pixel


def test_commands_need_a_picture_window_and_their_numbers(quib, settings_dir):
    quib.start()
    bg = picture_window(quib)
    assert bg != RED
    fails_with(quib, "/drawdot @p 4", "* /drawdot: insufficient parameters")
    ok(quib, "/drawdot @p")
    fails_with(quib, "/drawdot -n @p", "* /drawdot: insufficient parameters")
    ok(quib, "/window @t")
    for line in ("/drawdot @nosuch 1 1 1 1", "/drawdot @t 1 1 1 1", '/drawline "Status Window" 1 1 1 1',
                 "/drawsave @t", "/drawrot @nosuch 90", "/drawcopy @p 0 0 5 5 @t 0 0"):
        fails_with(quib, line, f"* /{line.split()[0][1:]}: invalid window")
    fails_with(quib, "/drawdot @p 4 1 x y", "* /drawdot: invalid parameters")

    # One pixel whatever the size word says, when it is no size of 1 to 4096.
    for size in ("1", "0", "-1", "5000", "99999999999", "abc"):
        ok(quib, "/clear @p")
        ok(quib, f"/drawdot -r @p {RED} {size} 20 20")
        got = dots(quib, [(20, 20), (21, 20), (20, 21), (19, 20), (20, 19)])
        assert got == {(20, 20): RED, (21, 20): bg, (20, 21): bg, (19, 20): bg, (20, 19): bg}, size

    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 2 50 50")
    got = dots(quib, area(44, 44, 54, 54))
    red = {p for p, c in got.items() if c == RED}
    assert red and all(47 <= x <= 50 and 47 <= y <= 50 for x, y in red), sorted(red)
    assert set(got.values()) <= {RED, bg}

    # Palette colours without -r: 4 is the palette's red.
    ok(quib, "/clear @p")
    ok(quib, "/drawdot @p 4 1 5 5 7 7")
    assert dots(quib, [(5, 5), (7, 7)]) == {(5, 5): RED, (7, 7): RED}

    # Off the buffer, negative and huge numbers: drawn clipped or refused, never a crash.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 -5 -5 999999999999 3 3 -99999999999")
    ok(quib, f"/drawline -r @p {RED} 4 -1000 10 99999999999 10")
    ok(quib, f"/drawrect -rf @p {RED} 1 150 150 99999999999 99999999999")
    ok(quib, f"/drawrect -re @p {RED} 4096 -10 -10 20 20")
    ok(quib, "/drawscroll @p 99999999 -99999999 0 0 99999999 99999999")
    ok(quib, f"/drawreplace -r @p {RED} {GREEN} -50 -50 99999999999 99999999999")
    fails_with(quib, "/drawcopy @p -5 -5 0 10 @p 0 0", "* /drawcopy: invalid parameters")
    ok(quib, f"/drawtext -r @p {RED} 99999999999 -99999999999 far away")
    got = dots(quib, [(10, 10), (160, 160), (151, 155), (100, 100)])
    assert got[(10, 10)] == GREEN and got[(160, 160)] == GREEN and got[(151, 155)] == GREEN
    assert got[(100, 100)] == bg
    assert quib.close_without_question() == 0


def test_shapes_land_on_their_pixels(quib, settings_dir, tmp_path):
    quib.start()
    bg = picture_window(quib)

    # Three nested dotted outlines, each starting at its top-left corner.
    ok(quib, f"/drawrect -rc @p {RED} 3 10 10 50 50")
    got = dots(quib, [(10, 10), (12, 10), (11, 11), (12, 12), (11, 10), (13, 10), (59, 10), (13, 13)])
    assert got == {(10, 10): RED, (12, 10): RED, (11, 11): RED, (12, 12): RED, (11, 10): bg, (13, 10): bg,
                   (59, 10): bg, (13, 13): bg}

    ok(quib, "/clear @p")
    ok(quib, f"/drawrect -r @p {RED} 1 5 5 0 0")
    got = dots(quib, area(3, 3, 7, 7))
    assert {p for p, c in got.items() if c == RED} == {(5, 5)}

    # A plain outline, filled, and then flood-filled inside with the outline as the border.
    ok(quib, "/clear @p")
    ok(quib, f"/drawrect -r @p {RED} 1 20 20 10 10")
    got = dots(quib, [(20, 20), (29, 29), (30, 30), (25, 25), (20, 25)])
    assert got == {(20, 20): RED, (29, 29): RED, (30, 30): bg, (25, 25): bg, (20, 25): RED}
    ok(quib, f"/drawfill -r @p {BLUE} {RED} 25 25")
    got = dots(quib, [(25, 25), (21, 21), (28, 28), (31, 25), (20, 25)])
    assert got == {(25, 25): BLUE, (21, 21): BLUE, (28, 28): BLUE, (31, 25): bg, (20, 25): RED}
    ok(quib, f"/drawfill -rs @p {GREEN} {BLUE} 22 22")
    assert dots(quib, [(25, 25), (20, 25), (31, 25)]) == {(25, 25): GREEN, (20, 25): RED, (31, 25): bg}
    fails_with(quib, f"/drawfill -r @p {RED} 0 5 5 none.bmp",
               f"* /drawfill: unable to load picture '{unix_to_windows(settings_dir / 'none.bmp')}'")

    ok(quib, "/clear @p")
    ok(quib, f"/drawline -r @p {RED} 1 0 100 50 100")
    row = dots(quib, [(x, 100) for x in range(0, 52)] + [(10, 99), (10, 101)])
    assert all(row[(x, 100)] == RED for x in range(50)), row
    assert row[(50, 100)] == bg and row[(10, 99)] == bg and row[(10, 101)] == bg

    # Replacing a colour by itself changes nothing; by another only its own pixels.
    before = dots(quib, area(0, 98, 55, 102))
    ok(quib, f"/drawreplace -r @p {RED} {RED}")
    assert dots(quib, area(0, 98, 55, 102)) == before
    ok(quib, f"/drawdot -r @p {BLUE} 1 30 30")
    ok(quib, f"/drawreplace -r @p {RED} {GREEN} 0 0 20 200")
    got = dots(quib, [(0, 100), (19, 100), (20, 100), (30, 30), (0, 0)])
    assert got == {(0, 100): GREEN, (19, 100): GREEN, (20, 100): RED, (30, 30): BLUE, (0, 0): bg}

    # Text: red only inside the measured box.
    ok(quib, "/clear @p")
    ok(quib, f"/drawtext -r @p {RED} 5 150 hello")
    width = int(quib.evaluate("$width(hello,$window(@p).font,$window(@p).fontsize)")[1] or 0)
    got = dots(quib, area(0, 145, 70, 175))
    red = {p for p, c in got.items() if c == RED}
    assert red, "no text drawn"
    assert all(x >= 5 and y >= 150 for x, y in red), sorted(red)
    if width:
        assert max(x for x, _ in red) < 5 + width + 2

    # Scrolling moves the region; what it uncovers keeps its pixels.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 2 5 20 5")
    ok(quib, "/drawscroll @p 10 0 0 0 50 50")
    got = dots(quib, [(2, 5), (12, 5), (30, 5), (20, 5), (60, 5)])
    assert got == {(2, 5): RED, (12, 5): RED, (30, 5): RED, (20, 5): bg, (60, 5): bg}

    # A copy onto itself takes the source as it was before the copy.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 0 0 10 10 20 20")
    ok(quib, "/drawcopy @p 0 0 40 40 @p 10 10")
    got = dots(quib, [(10, 10), (20, 20), (30, 30), (0, 0), (40, 40)])
    assert got == {(10, 10): RED, (20, 20): RED, (30, 30): RED, (0, 0): RED, (40, 40): bg}
    # Stretched to twice the size.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 3 3")
    ok(quib, "/drawcopy @p 0 0 10 10 @p 100 100 20 20")
    assert dots(quib, [(106, 106), (107, 107), (105, 105), (108, 108)]) == {
        (106, 106): RED, (107, 107): RED, (105, 105): bg, (108, 108): bg}

    # The key colour of the source leaves the destination as it was.
    qbg = picture_window(quib, "@q")
    ok(quib, f"/drawrect -rf @q {BLUE} 1 0 0 40 40")
    ok(quib, "/clear @p")
    ok(quib, f"/drawrect -rf @p {RED} 1 0 0 20 40")
    ok(quib, f"/drawrect -rf @p {GREEN} 1 20 0 20 40")
    ok(quib, f"/drawcopy -t @p {RED} 0 0 40 40 @q 0 0")
    assert dots(quib, [(5, 5), (25, 5), (45, 5)], "@q") == {(5, 5): BLUE, (25, 5): GREEN, (45, 5): qbg}
    assert quib.close_without_question() == 0


def test_pictures_tile_and_the_buffer_keeps_what_was_drawn(quib, settings_dir):
    quib.start()
    bg = picture_window(quib)
    # A 10 x 10 picture with a red mark at its top-left pixel, the rest blue.
    bmp(settings_dir / "t10.bmp", 10, 10, lambda x, y: (255, 0, 0) if (x, y) == (0, 0) else (0, 0, 255))
    ok(quib, "/drawpic -l @p 0 0 t10.bmp")
    ok(quib, "/clear @p")
    ok(quib, "/drawpic -ls @p 0 0 25 25 t10.bmp")
    marks = [(x, y) for x in (0, 10, 20) for y in (0, 10, 20)]
    got = dots(quib, marks + [(24, 24), (25, 5), (5, 25), (1, 0)])
    assert all(got[m] == RED for m in marks), got
    assert got[(24, 24)] == BLUE and got[(1, 0)] == BLUE
    assert got[(25, 5)] == bg and got[(5, 25)] == bg
    # Stretched: the mark grows to 2 x 2.
    ok(quib, "/clear @p")
    ok(quib, "/drawpic -s @p 100 100 20 20 t10.bmp")
    assert dots(quib, [(100, 100), (101, 101), (102, 102), (120, 120)]) == {
        (100, 100): RED, (101, 101): RED, (102, 102): BLUE, (120, 120): bg}
    # The key colour: the red mark leaves what was there.
    ok(quib, "/clear @p")
    ok(quib, f"/drawpic -t @p {RED} 50 50 t10.bmp")
    assert dots(quib, [(50, 50), (51, 50)]) == {(50, 50): bg, (51, 50): BLUE}
    fails_with(quib, "/drawpic @p 0 0 nosuch.bmp",
               f"* /drawpic: unable to load picture '{unix_to_windows(settings_dir / 'nosuch.bmp')}'")
    fails_with(quib, "/drawpic @p 0 x t10.bmp", "* /drawpic: invalid parameters")
    fails_with(quib, "/drawpic @p 0", "* /drawpic: insufficient parameters")
    ok(quib, "/drawpic -c")

    # Enlarged, drawn, shrunk and enlarged again: the drawing stays.
    ok(quib, "/window @p 0 0 400 400")
    ok(quib, f"/drawdot -r @p {RED} 1 350 350")
    ok(quib, "/window @p 0 0 100 100")
    ok(quib, "/window @p 0 0 400 400")
    assert dots(quib, [(350, 350), (351, 351)]) == {(350, 350): RED, (351, 351): bg}
    assert quib.close_without_question() == 0


def cached_then_changed(quib, settings_dir):
    """c.bmp drawn in red through the cache at 0 0 of @p, then written over in green."""
    bmp(settings_dir / "c.bmp", 4, 4, lambda x, y: (255, 0, 0))
    ok(quib, "/drawpic -c @p 0 0 c.bmp")
    bmp(settings_dir / "c.bmp", 4, 4, lambda x, y: (0, 255, 0))


def test_cache_rotation_and_saving(quib, settings_dir):
    quib.start()
    bg = picture_window(quib)
    # The cache: a cached picture is drawn as it was when decoded, until a draw without the
    # cache switch drops it.
    cached_then_changed(quib, settings_dir)
    ok(quib, "/drawpic -c @p 10 0 c.bmp")
    ok(quib, "/drawpic -c @p 20 0 c.bmp")
    ok(quib, "/drawpic @p 30 0 c.bmp")
    ok(quib, "/drawpic -c @p 40 0 c.bmp")
    assert dots(quib, [(0, 0), (10, 0), (20, 0), (30, 0), (40, 0)]) == {
        (0, 0): RED, (10, 0): RED, (20, 0): RED, (30, 0): GREEN, (40, 0): GREEN}
    ok(quib, "/drawpic -c")

    # A quarter turn of a 40 x 20 region [A B]: 20 x 40 at the region's corner, B above A.
    ok(quib, "/clear @p")
    ok(quib, f"/drawrect -rf @p {RED} 1 0 0 20 20")
    ok(quib, f"/drawrect -rf @p {GREEN} 1 20 0 20 20")
    ok(quib, "/drawrot @p 0 0 0 40 20")
    assert dots(quib, [(5, 5), (25, 5), (5, 25)]) == {(5, 5): RED, (25, 5): GREEN, (5, 25): bg}
    ok(quib, "/drawrot @p 90 0 0 40 20")
    got = dots(quib, [(5, 5), (15, 15), (5, 25), (15, 35), (0, 39), (19, 0), (25, 5), (5, 45)])
    assert got == {(5, 5): GREEN, (15, 15): GREEN, (5, 25): RED, (15, 35): RED, (0, 39): RED, (19, 0): GREEN,
                   (25, 5): GREEN, (5, 45): bg}, got
    # Stretched back into a region, with the background given for what the turn uncovers.
    ok(quib, "/clear @p")
    ok(quib, f"/drawrect -rf @p {RED} 1 0 0 20 20")
    ok(quib, f"/drawrot -bf @p {BLUE} 45 0 0 20 20")
    assert dots(quib, [(0, 0), (10, 10), (25, 25)]) == {(0, 0): BLUE, (10, 10): RED, (25, 25): bg}
    ok(quib, "/drawrot @p 30 150 150 500 500")  # a region past the buffer is cut to it

    # Saving: the window's name by default, the screen's depth for an unusable one, and JPEG
    # quality 100 for 0.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 3 4")
    ok(quib, f"/drawdot -r @p {BLUE} 1 150 120")
    for f in ("@p.bmp", "b.bmp", "s.bmp", "x.jpg"):
        (settings_dir / f).unlink(missing_ok=True)
    ok(quib, "/drawsave @p")
    width, height, bits, pixel = read_bmp(settings_dir / "@p.bmp")
    assert bits == 24 and width >= 160 and height >= 130
    assert pixel(3, 4) == (255, 0, 0) and pixel(150, 120) == (0, 0, 255) and pixel(4, 4) != (255, 0, 0)
    ok(quib, "/drawsave -b5 @p b.bmp")
    ok(quib, "/drawsave -b32 @p s.bmp")
    screen = read_bmp(settings_dir / "s.bmp")[2]
    assert read_bmp(settings_dir / "b.bmp")[2] == screen and screen in (16, 24, 32)
    ok(quib, "/drawsave -q0 @p x.jpg")
    data = (settings_dir / "x.jpg").read_bytes()
    assert data[:2] == b"\xff\xd8"
    tables, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] not in (0xDA, 0xD9):
        length = struct.unpack_from(">H", data, at + 2)[0]
        if data[at + 1] == 0xDB:
            segment = data[at + 4:at + 2 + length]
            while segment:
                wide = segment[0] >> 4
                size = 64 * (2 if wide else 1)
                tables.append(segment[1:1 + size])
                segment = segment[1 + size:]
        at += 2 + length
    assert tables and all(set(t) == {1} for t in tables), tables
    target = settings_dir / "nosuchdir" / "p.bmp"
    fails_with(quib, f'/drawsave @p "{unix_to_windows(target)}"',
               f"* /drawsave: '{unix_to_windows(target)}' could not be saved")
    assert quib.close_without_question() == 0


def test_areas_far_past_the_buffer_draw_only_what_it_holds(quib, settings_dir):
    """Tiles and copies whose areas reach 2^24 pixels draw the part that lies on the buffer
    (tens of tiles, a copy of the buffer's size) and the same pixels as a small area would."""
    quib.start()
    bg = picture_window(quib)
    bmp(settings_dir / "t10.bmp", 10, 10, lambda x, y: (255, 0, 0) if (x, y) == (0, 0) else (0, 0, 255))
    ico(settings_dir / "t.ico", 32, lambda x, y: (255, 0, 0) if (x, y) == (0, 0) else (0, 0, 255))
    far = "16000000 16000000"
    # Tiles laid from above and left of the buffer: the marks fall every 10 pixels from 5.
    for line in (f"/drawpic -sl @p -5 -5 {far} t10.bmp", f"/drawpic -slt @p {GREEN} -5 -5 {far} t10.bmp"):
        ok(quib, "/clear @p")
        ok(quib, line)
        got = dots(quib, [(5, 5), (15, 25), (105, 95), (6, 5), (4, 4), (100, 100)])
        assert got == {(5, 5): RED, (15, 25): RED, (105, 95): RED, (6, 5): BLUE, (4, 4): BLUE,
                       (100, 100): BLUE}, (line, got)
    # With the key colour red, the marks leave the buffer as it was.
    ok(quib, "/clear @p")
    ok(quib, f"/drawpic -slt @p {RED} -5 -5 {far} t10.bmp")
    assert dots(quib, [(5, 5), (6, 5)]) == {(5, 5): bg, (6, 5): BLUE}
    # A picture's region past the picture: what the picture holds lands where it would.
    ok(quib, "/clear @p")
    ok(quib, f"/drawpic -t @p {GREEN} 0 0 0 0 {far} t10.bmp")
    ok(quib, "/drawpic @p 20 0 -5 -5 20 20 t10.bmp")
    got = dots(quib, [(0, 0), (9, 9), (10, 10), (25, 5), (26, 5), (24, 4), (35, 15)])
    assert got == {(0, 0): RED, (9, 9): BLUE, (10, 10): bg, (25, 5): RED, (26, 5): BLUE, (24, 4): bg,
                   (35, 15): bg}, got
    # Icons, 32 pixels apart.
    ok(quib, "/clear @p")
    ok(quib, f"/drawpic -slo @p -5 -5 {far} 0 t.ico")
    got = dots(quib, [(27, 27), (59, 27), (27, 91), (28, 27), (0, 0)])
    assert got == {(27, 27): RED, (59, 27): RED, (27, 91): RED, (28, 27): BLUE, (0, 0): BLUE}, got

    # A copy of a region far larger than the buffer, onto itself and onto another window.
    ok(quib, "/clear @p")
    ok(quib, f"/drawdot -r @p {RED} 1 0 0 20 20")
    ok(quib, f"/drawcopy @p 0 0 {far} @p 10 10")
    assert dots(quib, [(10, 10), (30, 30), (0, 0), (20, 20), (11, 11)]) == {
        (10, 10): RED, (30, 30): RED, (0, 0): RED, (20, 20): bg, (11, 11): bg}
    qbg = picture_window(quib, "@q")
    ok(quib, f"/drawrect -rf @q {BLUE} 1 0 0 60 60")
    ok(quib, f"/drawcopy -t @p {bg} -5 -5 {far} @q 0 0")
    assert dots(quib, [(15, 15), (35, 35), (16, 16), (100, 100)], "@q") == {
        (15, 15): RED, (35, 35): RED, (16, 16): BLUE, (100, 100): qbg}
    # A region that misses the source altogether copies nothing.
    ok(quib, f"/drawcopy @p {far} 10 10 @q 0 0")
    assert dots(quib, [(0, 0)], "@q") == {(0, 0): BLUE}
    assert quib.close_without_question() == 0


def test_the_cache_keeps_its_pictures_and_their_fill(quib, settings_dir):
    quib.start()
    bg = picture_window(quib)
    # A file that is missing or does not decode is refused without emptying the cache: the
    # cached picture is still drawn as it was when decoded.
    cached_then_changed(quib, settings_dir)
    (settings_dir / "cut.png").write_bytes(b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0")
    (settings_dir / "junk.gif").write_bytes(b"GIF89a\x04\0\x04\0\0\0\0\x2cjunk")
    for name in ("gone.bmp", "cut.png", "junk.gif"):
        fails_with(quib, f"/drawpic -c @p 0 0 {name}",
                   f"* /drawpic: unable to load picture '{unix_to_windows(settings_dir / name)}'")
    ok(quib, "/drawpic -c @p 10 0 c.bmp")
    assert dots(quib, [(10, 0)]) == {(10, 0): RED}

    # A transparent GIF cached under one key colour and drawn with another is decoded again:
    # its transparent pixel leaves the buffer as it was under both.
    gif(settings_dir / "t.gif", 2, 1, [(0, 0, 0), (0, 0, 255)], [0, 1], transparent=0)
    ok(quib, "/clear @p")
    for x, key in ((0, GREEN), (10, RED), (20, GREEN)):
        ok(quib, f"/drawpic -ct @p {key} {x} 0 t.gif")
    got = dots(quib, [(0, 0), (1, 0), (10, 0), (11, 0), (20, 0), (21, 0)])
    assert got == {(0, 0): bg, (1, 0): BLUE, (10, 0): bg, (11, 0): BLUE, (20, 0): bg, (21, 0): BLUE}, got
    ok(quib, "/drawpic -c")
    assert quib.close_without_question() == 0
