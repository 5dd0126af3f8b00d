"""Custom windows and window contents typed into a running Quib through WM_USER+200: /window
and /renwin read back from the frame's children, the line, buffer, clear and close commands
read back from list boxes and from files /savebuf writes, compared byte for byte; a channel
#test with bob on ngircd for the nick list and the channel cases."""

from conftest import unix_to_windows, wait_until
from test_channels import start_quib, window
from test_nicklist import child_of

LB_GETCOUNT, LB_GETSEL, LB_GETITEMDATA = 0x018B, 0x0187, 0x0199
WS_MINIMIZE, WS_CAPTION, WS_THICKFRAME = 0x20000000, 0x00C00000, 0x00040000


def custom(quib, title):
    for c in quib.info()["children"]:
        if c["class"] == "Quib_Custom" and c["title"] == title:
            return c
    return None


def titles(quib):
    return [c["title"] for c in quib.info()["children"] if c["class"] == "Quib_Custom"]


def laid_out(quib, title):
    """Waits until the window's text pane has its size: a new window finishes its layout in a
    step it posts to itself, and lines added before that are wrapped at the pane's first width."""
    def pane_width():
        info = quib.info()["children"]
        window = next((c for c in info if c["class"] == "Quib_Custom" and c["title"] == title), None)
        return window and max((c["rect"][2] for c in info if c["parent"] == window["hwnd"]), default=0)
    assert wait_until(lambda: pane_width() > 100, 10)


def ok(quib, line, window_handle=0):
    answer, _ = quib.command(line, window=window_handle)
    assert answer == 1, line
    return answer


def fails(quib, line):
    answer, _ = quib.command(line)
    assert answer == 0, line


def saved(quib, settings_dir, target, name="out.txt", rng=""):
    """The window's buffer or list as /savebuf writes it."""
    path = settings_dir / name
    if path.exists():
        path.unlink()
    ok(quib, f'/savebuf {rng} {target} "{unix_to_windows(path)}"'.replace("  ", " "))
    return path.read_bytes()


def test_window_makes_and_changes_custom_windows(quib, settings_dir, tmp_path):
    quib.start()
    ok(quib, "/window @a")
    a = custom(quib, "@a")
    assert a and a["visible"]
    ok(quib, "/window @a")
    assert titles(quib).count("@a") == 1
    for line in ("/window a", "/window @mdi", "/window @9999"):
        fails(quib, line)
    ok(quib, "/window -c @nosuch")

    ok(quib, "/window -l @list")
    ok(quib, "/window -l20 @t")
    ok(quib, "/window -lp @x")
    for title, pane in (("@list", False), ("@t", True), ("@x", False)):
        w = custom(quib, title)
        assert child_of(quib, w["hwnd"], ("ListBox",)), title
        panes = [c for c in quib.info()["children"] if c["parent"] == w["hwnd"] and c["class"] != "ListBox"
                 and c["class"] != "ScrollBar"]
        assert bool(panes) == pane, (title, panes)

    ok(quib, "/window @w 20 30 300 200")
    x, y, width, height = custom(quib, "@w")["rect"]
    assert (width, height) == (300, 200)
    ok(quib, "/window @w 10 10")
    assert custom(quib, "@w")["rect"] == [x - 10, y - 20, 300, 200]
    ok(quib, "/window @w -1 -1 200 100")
    assert custom(quib, "@w")["rect"] == [x - 10, y - 20, 200, 100]
    for line, title in (("/window -k @w", "w"), ("/window -k1 @w", "@w"), ("/window -k0 @w", "w")):
        ok(quib, line)
        assert custom(quib, title), line
    ok(quib, "/window -k1 @w")

    ok(quib, "/window -n0 @n")
    assert not custom(quib, "@n")["style"] & WS_MINIMIZE
    ok(quib, "/window -n @n2")
    assert custom(quib, "@n2")["style"] & WS_MINIMIZE
    ok(quib, "/window +tb @s")
    style = custom(quib, "@s")["style"]
    assert style & WS_CAPTION == WS_CAPTION and not style & WS_THICKFRAME
    ok(quib, "/window -d @d")
    assert not custom(quib, "@d")
    ok(quib, "/aline @d on the desktop")
    assert saved(quib, settings_dir, "@d") == b"on the desktop\r\n"

    ok(quib, "/window -e @e")
    ok(quib, "/window @e /say")
    edit = child_of(quib, custom(quib, "@e")["hwnd"], ("RichEdit20A", "Edit"))
    assert edit["text"] == "/say "

    icon = tmp_path / "q.ico"
    pixels, mask = 16 * 16 * 4, 16 * 4
    header = (b"\0\0\1\0\1\0" + bytes([16, 16, 0, 0]) + (1).to_bytes(2, "little") + (32).to_bytes(2, "little")
              + (40 + pixels + mask).to_bytes(4, "little") + (22).to_bytes(4, "little"))
    info = b"".join(v.to_bytes(4, "little") for v in (40, 16, 32)) + (1).to_bytes(2, "little") + \
        (32).to_bytes(2, "little") + b"".join(v.to_bytes(4, "little") for v in (0, pixels + mask, 0, 0, 0, 0))
    icon.write_bytes(header + info + b"\x20\x40\xc0\xff" * 256 + b"\0" * mask)
    # The icon words are taken by the icon, not left for the popup file or the font.
    ok(quib, f'/window @w "{unix_to_windows(icon)}" 0')
    assert custom(quib, "@w")

    # /renwin: the title follows, the text stays, a taken name or a channel is refused.
    ok(quib, "/renwin @a @b text")
    assert custom(quib, "@b text")
    ok(quib, "/renwin @b @c")
    assert custom(quib, "@c text")
    ok(quib, "/renwin @c @C")
    assert custom(quib, "@C text")
    fails(quib, "/renwin @C @x")
    fails(quib, "/renwin @C x")
    fails(quib, "/renwin #test @y")
    assert quib.close_without_question() == 0


def test_lines_buffers_clearing_and_closing(quib, settings_dir):
    quib.start()
    ok(quib, "/window @w")
    ok(quib, "/window -l @l")
    fails(quib, "/dline 5")
    ok(quib, "/aline 4 @w hello")
    ok(quib, "/aline -n @w hi")
    ok(quib, "/aline -n @w hi")
    ok(quib, "/aline @w three")
    assert saved(quib, settings_dir, "@w") == b"hello\r\nhi\r\nthree\r\n"
    ok(quib, "/dline 2 3", custom(quib, "@w")["hwnd"])
    ok(quib, "/dline @w 0")
    assert saved(quib, settings_dir, "@w") == b"hello\r\nhi\r\n"
    ok(quib, "/aline @w c")
    ok(quib, "/iline @w 99 x")
    fails(quib, "/iline @w 0 x")
    ok(quib, "/rline @w 9 x")
    ok(quib, "/rline @w 2 y")
    assert saved(quib, settings_dir, "@w") == b"hello\r\ny\r\nc\r\nx\r\n"
    ok(quib, "/dline @w 2-")
    assert saved(quib, settings_dir, "@w") == b"hello\r\n"

    box = child_of(quib, custom(quib, "@l")["hwnd"], ("ListBox",))["hwnd"]
    for item in ("one", "two", "three"):
        ok(quib, f"/aline @l {item}")
    ok(quib, "/sline @l 2")
    assert [quib.send(LB_GETSEL, i, 0, window=box) for i in range(3)] == [0, 1, 0]
    ok(quib, "/sline -r @l")
    assert [quib.send(LB_GETSEL, i, 0, window=box) for i in range(3)] == [0, 0, 0]
    assert saved(quib, settings_dir, "@l") == b"one\r\ntwo\r\nthree\r\n"

    (settings_dir / "f.txt").write_bytes(b"1\r\n2\r\n3\r\n4\r\n5\r\n")
    (settings_dir / "f.ini").write_bytes(b"[a]\r\nx=1\r\n[settings]\r\nk=1\r\n\r\n[z]\r\ny=2\r\n")
    (settings_dir / "empty.txt").write_bytes(b"")
    (settings_dir / "e.txt").write_bytes(b"$upper(a)\r\n$left(a)\r\nplain\r\n")
    (settings_dir / "long.txt").write_bytes(b"y" * 5000 + b"\r\n")
    (settings_dir / "c.txt").write_bytes(b"one\r\n$closewin\r\ntwo\r\n")
    f = lambda name: '"' + unix_to_windows(settings_dir / name) + '"'
    for line, want in ((f"/loadbuf 3 @w {f('f.txt')}", b"3\r\n4\r\n5\r\n"),
                       (f"/loadbuf 2-4 @w {f('f.txt')}", b"2\r\n3\r\n4\r\n"),
                       (f"/loadbuf 2- @w {f('f.txt')}", b"4\r\n5\r\n"),
                       (f"/loadbuf -tsettings @w {f('f.ini')}", b"k=1\r\n"),
                       (f"/loadbuf -e @w {f('e.txt')}", b"A\r\n$left(a)\r\nplain\r\n"),
                       (f"/loadbuf -eh @w {f('e.txt')}", b"A\r\nplain\r\n"),
                       (f"/loadbuf @w {f('long.txt')}", b"y" * 4150 + b"\r\n")):
        ok(quib, f"/loadbuf -r @w {f('empty.txt')}")
        assert saved(quib, settings_dir, "@w") == b"", line
        ok(quib, line)
        got = saved(quib, settings_dir, "@w")
        # A line longer than the window is wide is saved as its wrapped pieces.
        assert got.replace(b"\r\n", b"") == want.replace(b"\r\n", b"") if "long" in line else got == want, line
    fails(quib, f"/loadbuf -tnone @w {f('f.ini')}")
    fails(quib, f"/loadbuf @w {f('missing.txt')}")
    fails(quib, f"/loadbuf =nobody {f('f.txt')}")
    fails(quib, f"/loadbuf -o dlg 1 {f('f.txt')}")
    ok(quib, "/alias closewin /window -c @w | return x")
    ok(quib, f"/loadbuf -e @w {f('c.txt')}")
    assert not custom(quib, "@w")

    ok(quib, "/window @w")
    ok(quib, f"/loadbuf @w {f('f.txt')}")
    ok(quib, f"/savebuf 1-2 @w {f('out.txt')}")
    assert (settings_dir / "out.txt").read_bytes() == b"1\r\n2\r\n"
    ok(quib, f"/savebuf -a 1 @w {f('out.txt')}")
    assert (settings_dir / "out.txt").read_bytes() == b"1\r\n2\r\n5\r\n"
    ok(quib, "/clear", custom(quib, "@w")["hwnd"])
    assert saved(quib, settings_dir, "@w") == b""

    for name in ("@a1", "@a2", "@b1", "@c1"):
        ok(quib, f"/window {name}")
    ok(quib, "/close -@ @a* @b*")
    assert not any(t in titles(quib) for t in ("@a1", "@a2", "@b1"))
    assert "@c1" in titles(quib)
    fails(quib, "/close x")
    assert quib.close_without_question() == 0


def test_added_lines_wrap_and_sorted_windows_keep_wrapped_lines_whole(quib, settings_dir):
    quib.start()
    words = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen"
    # A sorted window: a printed line wrapped into pieces stays whole when a line sorts after it.
    ok(quib, "/window -s @s 0 0 220 300")
    ok(quib, "/aline @s a")
    ok(quib, f"/echo @s b {words}")
    ok(quib, "/aline @s d")
    pieces = saved(quib, settings_dir, "@s").split(b"\r\n")[:-1]
    assert len(pieces) >= 4, pieces
    assert pieces[0] == b"a" and pieces[-1] == b"d", pieces
    assert b"".join(pieces[1:-1]) == f"b {words}".encode()

    # Lines added by the line commands wrap at the window's width as printed ones do; -p
    # keeps a line unwrapped.
    long_line = f"x {words} {words}"
    (settings_dir / "long.txt").write_bytes(long_line.encode() + b"\r\n")
    load = '/loadbuf @w "' + unix_to_windows(settings_dir / "long.txt") + '"'
    for line, wrapped in ((f"/aline @w {long_line}", True), (f"/iline @w 1 {long_line}", True),
                          (f"/rline @w 1 {long_line}", True), (load, True),
                          (f"/aline -p @w {long_line}", False), (f"/rline -p @w 1 {long_line}", False)):
        ok(quib, "/window -c @w")
        ok(quib, "/window @w 0 0 260 330")
        laid_out(quib, "@w")
        if line.startswith("/rline"):
            ok(quib, "/aline @w short")
        ok(quib, line)
        pieces = saved(quib, settings_dir, "@w").split(b"\r\n")[:-1]
        assert b"".join(pieces) == long_line.encode(), line
        assert (len(pieces) > 1) == wrapped, (line, pieces)
    assert quib.close_without_question() == 0


def test_channel_nicks_queries_and_clear_all(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    bob = irc_peer("bob")
    quib.wait_logon()
    bob.send("JOIN #test")
    ok(quib, "/join #test")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#test"))
    box = child_of(quib, chan["hwnd"], ("ListBox",))["hwnd"]
    wait_until(lambda: quib.send(LB_GETCOUNT, window=box) == 2)
    ok(quib, "/window -c #test")
    assert window(quib, "Quib_Channel", "#test")
    fails(quib, "/aline #test x")

    data = lambda: sorted(quib.send(LB_GETITEMDATA, i, 0, window=box) for i in range(2))
    assert data() == [99, 99]
    ok(quib, "/cline -c4 #test bob")
    assert data() == [4, 99]
    ok(quib, "/cline #test bob")
    assert data() == [99, 99]

    # Queries of this connection: /clearall -q empties them and nothing else, /closemsg
    # closes only the first nick's.
    for nick in ("nick1", "nick2"):
        ok(quib, f"/query {nick}")
        ok(quib, f"/echo {nick} text for {nick}")
    ok(quib, "/echo #test channel text")
    ok(quib, "/clearall -q")
    assert saved(quib, settings_dir, "nick1") == b""
    assert saved(quib, settings_dir, "#test") != b""
    ok(quib, "/closemsg nick1 nick2")
    assert not window(quib, "Quib_Query", "nick1")
    assert window(quib, "Quib_Query", "nick2")
    assert quib.close_without_question() == 0


def test_debug_output_into_custom_windows(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    ok(quib, "/debug -t @raw")
    raw = custom(quib, "@raw")
    assert raw and not raw["style"] & WS_MINIMIZE
    ok(quib, "/raw PING :marker1")

    def raw_lines():
        return saved(quib, settings_dir, "@raw").decode(errors="replace").splitlines()
    wait_until(lambda: any("marker1" in line for line in raw_lines()))
    marked = [line for line in raw_lines() if "marker1" in line]
    assert all(line.startswith("[") for line in marked), marked

    fails(quib, "/debug -i @raw")
    ok(quib, "/alias rawfilter return seen $1-")
    ok(quib, "/debug -i @raw rawfilter")
    ok(quib, "/raw PING :marker2")
    wait_until(lambda: any("marker2" in line for line in raw_lines()))
    assert all(line.startswith("seen ") for line in raw_lines() if "marker2" in line)

    ok(quib, "/debug -c off")
    assert not custom(quib, "@raw")
    ok(quib, "/debug -n @raw")
    assert custom(quib, "@raw")["style"] & WS_MINIMIZE
    assert quib.close_without_question() == 0
