"""Window, line, mouse and picture identifiers read through the evaluate message
(WM_USER+201): a scripted server plays channels on two connections and a private message,
custom windows are made with /window, the pointer is moved with xdotool on the test display
and picture windows are clicked with mouse messages."""

import subprocess

from test_channel_identifiers import LOGON, check, logged_on, nick_list, value
from test_channels import wait_until, window

WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0201, 0x0202
WM_MDIACTIVATE, WM_SYSCOMMAND = 0x0222, 0x0112
SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE = 0xF020, 0xF030, 0xF120
LB_SETSEL, EM_SETSEL = 0x0185, 0x00B1


def ok(quib, line):
    assert quib.command(line)[0] == 1, line


def child(quib, parent, classes):
    for c in quib.info()["children"]:
        if c["parent"] == parent["hwnd"] and c["class"] in classes:
            return c
    return None


def custom(quib, title):
    return next((c for c in quib.info()["children"] if c["class"] == "Quib_Custom" and c["title"] == title), None)


def activate(quib, w):
    client = next(c for c in quib.info()["children"] if c["class"] == "MDIClient")
    quib.send(WM_MDIACTIVATE, w["hwnd"], window=client["hwnd"])


def joined(quib, conn, chan, names):
    conn.send(f":alice!~alice@127.0.0.1 JOIN :{chan}\r\n:irc.test 353 alice = {chan} :{names}\r\n"
              f":irc.test 366 alice {chan} :End of /NAMES list.\r\n".encode())
    return wait_until(lambda: window(quib, "Quib_Channel", chan))


def test_windows_and_their_lines(quib, settings_dir, scripted):
    server, other = scripted(), scripted()
    conn = logged_on(quib, settings_dir, server)
    t = joined(quib, conn, "#t", "alice ~q @o %h +v plain")
    ok(quib, f"/server -m 127.0.0.1 {other.port}")
    conn2 = other.wait_connection()
    conn2.wait_for(b"USER ")
    conn2.send(LOGON)
    u = joined(quib, conn2, "#u", "alice")
    activate(quib, u)
    wait_until(lambda: value(quib, "$active") == "#u")
    uid = value(quib, "$window(#u).wid")
    activate(quib, t)
    wait_until(lambda: value(quib, "$active") == "#t")
    conn.send(b":bob!~bob@127.0.0.1 PRIVMSG alice :hi\r\n")
    wait_until(lambda: window(quib, "Quib_Query", "bob"))
    activate(quib, t)
    wait_until(lambda: value(quib, "$active") == "#t")
    ok(quib, "/window @w 0 0 160 300")
    ok(quib, "/window -l @list")
    ok(quib, "/window -p @pic 0 0 200 150")
    activate(quib, t)
    wait_until(lambda: value(quib, "$active") == "#t")

    # Custom windows of every connection; every window of this one (status, #t, bob and the
    # three custom windows).
    check(quib, [
        ("$window(0)", "3"), ("$window(*,0)", "6"), ("$window(-2)", ""), ("$window(-2).type", "quib"),
        ("$window(-3).type", "mdi"), ("$window(-1).type", "desktop"), (f"$window(@{uid})", "#u"),
        ("$window(#t).type", "channel"), ("$window(bob).type", "query"), ("$window(@w).type", "custom"),
        ("$window(@list).type", "listbox"), ("$window(@pic).type", "picture"), ("$window(2)", "@list"),
        ("$window(@w).state", "normal"),
    ])
    assert value(quib, "$window(1).type") == "custom"
    assert value(quib, "$window(#t).title") == window(quib, "Quib_Channel", "#t")["title"].split(" ", 1)[1]
    w = custom(quib, "@w")
    quib.send(WM_SYSCOMMAND, SC_MAXIMIZE, 0, window=w["hwnd"])
    wait_until(lambda: value(quib, "$window(@w).state") == "maximized")
    quib.send(WM_SYSCOMMAND, SC_RESTORE, 0, window=w["hwnd"])
    wait_until(lambda: value(quib, "$window(@w).state") == "normal")
    quib.send(WM_SYSCOMMAND, SC_MINIMIZE, 0, window=w["hwnd"])
    wait_until(lambda: value(quib, "$window(@w).state") == "minimized")

    # Lines: the nick list, a list window, a wrapped line, searches.
    check(quib, [("$line(#t,0,1)", "6"), ("$line(#t,1,1)", "q"), ("$fline(#t,o,1,1)", "2")])
    ok(quib, "/aline @list first item")
    ok(quib, "/aline @list second item")
    long_line = "a wrapped line " * 12 + "joined whole"
    ok(quib, "/aline @w An ERROR here")
    ok(quib, f"/aline @w {long_line}")
    ok(quib, "/aline @w no error at all")
    ok(quib, "//aline @w $chr(2) $+ err in bold")
    ok(quib, "/aline @w errand")
    check(quib, [
        ("$line(@list,1)", "first item"), ("$line(@list,0)", "2"), ("$line(@w,2)", long_line),
        ("$fline(@w,*error*,0)", "2"), ("$fline(@w,^err,1,2)", "4"), ("$fline(@w,^err,2,2).text", "errand"),
        ("$fline(@w,*err*bold,1).text", "\x02err in bold"), ("$fline(@w,*zzz*,0)", "0"),
    ])

    # Selected nick-list rows and the edit box.
    box = nick_list(quib, t)
    quib.send(LB_SETSEL, 1, 5, window=box["hwnd"])
    check(quib, [("$sline(#t,1)", "plain"), ("$sline(#t,1).ln", "6"), ("$sline(#t,0)", "1")])
    ok(quib, "/editbox #t hello world")
    edit = child(quib, t, ("RichEdit20A", "Edit"))
    quib.send(EM_SETSEL, 2, 5, window=edit["hwnd"])
    check(quib, [("$editbox(#t)", "hello world"), ("$editbox(#t).selstart", "3"),
                 ("$editbox(#t).selend", "6")])
    check(quib, [("$query(bob)", "bob"), ("$query(bob).addr", "~bob@127.0.0.1"),
                 ("$query(bob).address", "~bob@127.0.0.1")])

    # The clipboard: "a" CR LF "b" CR LF, then a character outside ASCII read as UTF-8.
    ok(quib, "/clipboard -n a")
    ok(quib, "/clipboard -an b")
    check(quib, [("$cb(0)", "2"), ("$cb(2)", "b"), ("$cb", "a"), ("$cb(0).len", "6")])
    ok(quib, "//clipboard $chr(233)")
    check(quib, [("$len($cb(1,u))", "2"), ("$asc($left($cb(1,u),1))", "195"), ("$asc($right($cb(1,u),1))", "169")])

    # Palette items by name.
    ok(quib, "/color nick text 3")
    check(quib, [("$color(nick)", "3"), ("$color(nick).dd", "03"),
                 ("$color(bogus)", value(quib, "$color(normal text)"))])

    # A window the switchbar parks out of sight keeps its state while the shown switchbar
    # still has its button, and is hidden without the button. With neither bar shown the
    # window comes back as an icon (an invisible one reads hidden: the Wine unit test).
    ok(quib, "/switchbar on")
    ok(quib, "/treebar off")
    ok(quib, "/window -h bob")
    wait_until(lambda: value(quib, "$window(bob).state") == "hidden")
    assert not window(quib, "Quib_Query", "bob")["visible"]
    ok(quib, "/window -w1 bob")
    wait_until(lambda: value(quib, "$window(bob).state") == "minimized")
    assert not window(quib, "Quib_Query", "bob")["visible"]
    ok(quib, "/switchbar off")
    wait_until(lambda: window(quib, "Quib_Query", "bob")["visible"])
    assert value(quib, "$window(bob).state") == "minimized"
    assert quib.close_without_question() == 0


def test_mouse_clicks_and_pictures(quib, settings_dir, scripted, display):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    t = joined(quib, conn, "#t", "alice bob")
    ok(quib, "/window -p @pic 0 0 200 150")
    pic = wait_until(lambda: custom(quib, "@pic"))
    for x, y in ((10, 20), (30, 40), (50, 60)):
        quib.send(WM_LBUTTONDOWN, 1, (y << 16) | x, window=pic["hwnd"])
        quib.send(WM_LBUTTONUP, 0, (y << 16) | x, window=pic["hwnd"])
    check(quib, [("$click(@pic,0)", "3"), ("$click(@pic,1).y", "20"), ("$click(@pic,3)", "50 60")])

    def pointer(x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], env={"DISPLAY": display.name}, check=True,
                       timeout=30)

    frame = quib.info()
    fx, fy, fw, fh = frame["rect"]
    # A point of the desktop outside the frame.
    spot = (fx + fw + 5, fy + 5) if fx + fw + 5 < display.width else (max(fx - 5, 0), fy + fh + 5)
    pointer(*spot)
    wait_until(lambda: value(quib, "$mouse.x") == "")
    assert value(quib, "$mouse.dx").lstrip("-").isdigit()
    box = nick_list(quib, window(quib, "Quib_Channel", "#t"))
    bx, by, bw, bh = box["rect"]
    pointer(bx + bw // 2, by + bh // 2)
    wait_until(lambda: value(quib, "$mouse.lb") == "$true")
    assert value(quib, "$mouse.win") == "#t"
    pane = next(c for c in quib.info()["children"] if c["parent"] == t["hwnd"] and c["class"] not in
                ("ListBox", "RichEdit20A", "Edit", "ScrollBar") and c["visible"])
    px, py, pw, ph = pane["rect"]
    pointer(px + pw // 2, py + ph // 2)
    wait_until(lambda: value(quib, "$mouse.lb") == "$false")

    assert int(value(quib, "$width(abc,Arial,10,1)")) > int(value(quib, "$width(abc,Arial,10)"))
    check(quib, [("$pic(missing.png)", "0"), ("$getdot(@pic,5000,5000)", "4294967295"),
                 ("$getdot(#t,1,1)", "")])
    assert quib.close_without_question() == 0
