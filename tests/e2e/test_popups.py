"""Popups of a running Quib: right-clicks (and the menu key) open the popups built from
popups.ini, remote `menu` sections and a custom window's own file; the item chosen with the
keyboard runs its command, with the nicks or the word under the pointer, and what it sends
reaches the server or its peers; the links window's load item asks the server again."""

import json
import time

from conftest import unix_to_windows
from test_channels import logged_on, wait_until, window
from test_mouse import last_line, lparam, on_word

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


# ---- Against ngircd: a peer on #t reads what the chosen items send ---------------------------

WM_COMMAND, WM_LBUTTONDOWN, WM_LBUTTONUP = 0x0111, 0x0201, 0x0202
VK_APPS = 0x5D


def on_ngircd(quib, settings_dir, ngircd, popups, ini_extra=""):
    """Quib logged on to ngircd as alice with the popups.ini text given."""
    from test_channels import QUIB_INI, start_quib
    (settings_dir / "popups.ini").write_text(popups.replace("\n", "\r\n"))
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + ini_extra)
    quib.wait_logon()


def ok(quib, line):
    answer, _ = quib.command(line)
    assert answer == 1, line


def last_status_line(quib):
    return quib.evaluate("$line(Status Window,$line(Status Window,0))")[1]


def joined(quib, rows):
    """alice joins #t: the channel window and its nick list once that holds the rows given."""
    ok(quib, "/join #t")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#t"))
    box = next(c for c in quib.info()["children"] if c["parent"] == chan["hwnd"] and c["class"] == "ListBox")
    assert wait_until(lambda: quib.send(LB_GETCOUNT, window=box["hwnd"]) == rows)
    return chan, box


def choose_first(quib):
    for key in (VK_DOWN, VK_RETURN):
        r = quib.probe("keys", str(key))
        assert r.returncode == 0, r.stdout + r.stderr


def test_channel_and_nick_list_items_reach_the_peers(quib, settings_dir, ngircd, irc_peer):
    on_ngircd(quib, settings_dir, ngircd, "[cpopup]\nn0=Join:/join #a\n[lpopup]\nn0=Msg:/msg op $1-\n")
    op, v, plain = irc_peer("op"), irc_peer("v"), irc_peer("plain")
    for peer in (op, v, plain):
        peer.send("JOIN #t")
        peer.expect(" 366 ")
    op.send("JOIN #a")
    op.expect(" 366 ")
    op.send("MODE #t +v v")
    op.expect("MODE #t +v v")
    chan, box = joined(quib, 4)
    # In the channel's text: the channel popup.
    quib.post(WM_RBUTTONUP, 0, lparam(40, 5), window=chan["hwnd"])
    assert wait_until(lambda: quib.evaluate("$menutype")[1] == "channel", timeout=10)
    choose_first(quib)
    assert "alice!" in op.expect("JOIN :#a", timeout=30)
    ok(quib, "/window -a #t")
    # @op, +v, alice, plain: three of them selected, on the list the nick-list popup.
    for row in (0, 1, 3):
        quib.send(LB_SETSEL, 1, row, window=box["hwnd"])
    pane = min((c for c in quib.info()["children"] if c["parent"] == chan["hwnd"]
                and c["class"] not in ("ListBox", "Edit", "RichEdit20A", "ScrollBar")),
               key=lambda c: (c["rect"][0], c["rect"][1]))
    x = box["rect"][0] + box["rect"][2] // 2 - pane["rect"][0]
    y = box["rect"][1] + 5 - pane["rect"][1]
    quib.post(WM_RBUTTONUP, 0, lparam(x, y), window=chan["hwnd"])
    assert wait_until(lambda: quib.evaluate("$menutype")[1] == "nicklist", timeout=10)
    choose_first(quib)
    assert op.expect("PRIVMSG op", timeout=30).endswith("PRIVMSG op :op v plain")
    assert quib.close_without_question() == 0


def test_a_query_item_takes_the_nick_right_clicked_in_the_querys_text(
        quib, settings_dir, ngircd, irc_peer, tmp_path):
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    on_ngircd(quib, settings_dir, ngircd, "[qpopup]\nn0=W:/msg peer $1-\n")
    peer = irc_peer("peer")
    carol = irc_peer("carol")
    # carol wrote first, so her name in peer's text is a nick Quib knows.
    carol.send("PRIVMSG alice :hi")
    wait_until(lambda: window(quib, "Quib_Query", "carol"))
    peer.send("PRIVMSG alice :ask carol about it")
    wait_until(lambda: window(quib, "Quib_Query", "peer"))
    wait_until(lambda: "ask carol" in last_line(quib, "peer"), timeout=30)
    # The query came up in the background: brought to the front, it shows its text.
    ok(quib, "/query peer")
    query = wait_until(lambda: (q := window(quib, "Quib_Query", "peer")) and q["visible"] and q)
    quib.post(WM_RBUTTONUP, 0, lparam(*on_word(quib, query, "peer", "carol")), window=query["hwnd"])
    assert wait_until(lambda: quib.evaluate("$menutype")[1] == "query", timeout=10)
    choose_first(quib)
    line = peer.expect("PRIVMSG peer", timeout=30)
    # Not the query's own nick: the one under the pointer.
    assert line.endswith("PRIVMSG peer :carol"), line
    # Away from any nick, the item takes the query's partner.
    quib.post(WM_RBUTTONUP, 0, lparam(40, 5), window=query["hwnd"])
    assert wait_until(lambda: quib.evaluate("$menutype")[1] == "query", timeout=10)
    choose_first(quib)
    line = peer.expect("PRIVMSG peer", timeout=30)
    assert line.endswith("PRIVMSG peer :peer"), line
    assert quib.close_without_question() == 0


def test_the_menu_key_centres_the_nick_list_popup_on_the_list_and_gives_it_the_focus_back(
        quib, settings_dir, ngircd, irc_peer):
    on_ngircd(quib, settings_dir, ngircd, "[lpopup]\nn0=Msg:/msg peer $1-\nn1=Two:/echo -s two\n")
    peer = irc_peer("peer")
    peer.send("JOIN #t")
    peer.expect(" 366 ")
    chan, box = joined(quib, 2)
    # The frame in front first, then a click on the list's first row gives it the focus.
    assert quib.probe("keys", str(0x10)).returncode == 0
    quib.post(WM_LBUTTONDOWN, 1, (5 << 16) | 5, window=box["hwnd"])
    quib.post(WM_LBUTTONUP, 0, (5 << 16) | 5, window=box["hwnd"])
    assert wait_until(lambda: json.loads(quib.probe("focus").stdout)["focus"] == box["hwnd"], timeout=10)
    assert quib.probe("keys", str(VK_APPS)).returncode == 0
    r = quib.probe("menu", "10")
    assert r.returncode == 0, "no popup from the menu key"
    left, top, width, height = json.loads(r.stdout)["rect"]
    bl, bt, bw, bh = box["rect"]
    assert abs((left + width // 2) - (bl + bw // 2)) <= 2
    assert top <= bt + bh // 2 <= top + height
    choose_first(quib)
    line = peer.expect("PRIVMSG peer", timeout=30)
    # The first row is the channel's operator (peer came first), its symbol left out.
    assert line.endswith("PRIVMSG peer :peer"), line
    assert wait_until(lambda: json.loads(quib.probe("focus").stdout)["focus"] == box["hwnd"], timeout=10)
    # Closed with Escape: the state is gone a second later and the list has the focus again.
    assert quib.probe("keys", str(VK_APPS)).returncode == 0
    assert quib.probe("menu", "10").returncode == 0
    assert quib.evaluate("$menutype")[1] == "nicklist"
    assert quib.probe("keys", str(VK_ESCAPE)).returncode == 0
    time.sleep(1.5)
    assert quib.evaluate("$len($menutype)")[1] == "0"
    assert json.loads(quib.probe("focus").stdout)["focus"] == box["hwnd"]
    assert quib.close_without_question() == 0


def test_a_system_command_while_a_popup_is_open_is_no_item_of_it(quib, settings_dir, ngircd, irc_peer):
    on_ngircd(quib, settings_dir, ngircd, "[mpopup]\nn0=Join:/join #a\n")
    peer = irc_peer("peer")
    peer.send("JOIN #a")
    peer.expect(" 366 ")
    status = wait_until(lambda: window(quib, "Quib_Status", ""))
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=status["hwnd"])
    assert quib.probe("menu", "10").returncode == 0
    assert quib.evaluate("$menutype")[1] == "status"
    # A window's system command reaches the frame while the popup is open: it is no item of
    # the popup, whose state and menu stay.
    quib.post(WM_COMMAND, 261, 0)
    time.sleep(0.5)
    assert quib.probe("menu", "2").returncode == 0
    assert quib.evaluate("$menutype")[1] == "status"
    choose_first(quib)
    peer.expect("JOIN :#a", timeout=30)
    assert quib.close_without_question() == 0


def test_submenu_items_of_an_alias_run_their_own_command_before_the_teardown(quib, settings_dir):
    (settings_dir / "popups.ini").write_text(
        "[mpopup]\r\nn0=Type:/set %mt $menutype\r\nn1=$submenu($sm($1))\r\n")
    (settings_dir / "aliases.ini").write_text(
        "[aliases]\r\nn0=sm if ($1 isnum 1-3) return Item $1:/echo -s got $1\r\n")
    from test_channels import QUIB_INI
    (settings_dir / "quib.ini").write_text((QUIB_INI + "[afiles]\nn0=aliases.ini\n").replace("\n", "\r\n"))
    quib.start()
    status = wait_until(lambda: window(quib, "Quib_Status", ""))
    # Chosen at once: the popup's state is still there when the command runs.
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=status["hwnd"])
    choose_first(quib)
    assert wait_until(lambda: quib.evaluate("%mt")[1] == "status", timeout=10)
    # Type, Item 1, Item 2, Item 3: the third entry prints "got 2".
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=status["hwnd"])
    for key in (VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN):
        assert quib.probe("keys", str(key)).returncode == 0
    assert wait_until(lambda: last_status_line(quib) == "got 2", timeout=10)
    time.sleep(1.5)
    assert quib.evaluate("$len($menutype)")[1] == "0"
    assert quib.close_without_question() == 0


# ---- Custom windows --------------------------------------------------------------------------

def test_a_script_window_shows_its_own_scripts_menu_first(quib, settings_dir):
    (settings_dir / "b.qbs").write_text("menu @chat {\r\n  FromB:/echo -s from b\r\n}\r\n")
    (settings_dir / "a.qbs").write_text(
        "alias mkchat window @chat\r\nmenu @chat {\r\n  FromA:/echo -s from a\r\n}\r\n")
    from test_channels import QUIB_INI
    (settings_dir / "quib.ini").write_text(
        (QUIB_INI + "[rfiles]\nn0=users.ini\nn1=vars.ini\nn2=b.qbs\nn3=a.qbs\n").replace("\n", "\r\n"))
    quib.start()
    ok(quib, "/mkchat")
    chat = wait_until(lambda: window(quib, "Quib_Custom", "@chat"))
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=chat["hwnd"])
    choose_first(quib)
    assert wait_until(lambda: last_status_line(quib) == "from a", timeout=10)
    assert quib.close_without_question() == 0


def test_a_window_with_its_own_popup_file_shows_its_items_and_runs_them(quib, settings_dir):
    (settings_dir / "p.txt").write_text("sclick:/echo -s s\r\nClear:/clear\r\n")
    quib.start()
    ok(quib, f"/window @x 10 10 400 300 {unix_to_windows(settings_dir / 'p.txt')}")
    x = wait_until(lambda: window(quib, "Quib_Custom", "@x"))
    for i in range(3):
        ok(quib, f"/echo @x line {i}")
    assert quib.evaluate("$line(@x,0)")[1] == "3"
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=x["hwnd"])
    choose_first(quib)
    # The only entry is Clear: the event item is no entry.
    assert wait_until(lambda: quib.evaluate("$line(@x,0)")[1] == "0", timeout=10)
    # The file was let go after the command: changed on disk, the next popup shows the change.
    (settings_dir / "p.txt").write_text("Said:/echo -s said\r\nClear:/clear\r\n")
    ok(quib, "/echo @x again")
    quib.post(WM_RBUTTONUP, 0, (40 << 16) | 40, window=x["hwnd"])
    choose_first(quib)
    assert wait_until(lambda: last_status_line(quib) == "said", timeout=10)
    assert quib.evaluate("$line(@x,0)")[1] == "1"
    assert quib.close_without_question() == 0


# ---- List windows ------------------------------------------------------------------------------

def test_the_links_windows_load_item_asks_the_server_again(quib, settings_dir, ngircd, tmp_path):
    from test_channels import links_window, outgoing
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    on_ngircd(quib, settings_dir, ngircd, "")
    ok(quib, "/links")
    wait_until(lambda: (links_window(quib) or {}).get("title") == "Links List [1]")
    assert [line for line in outgoing(debug) if line.startswith("LINKS")] == ["LINKS"]
    links = links_window(quib)
    quib.post(WM_RBUTTONUP, 0, lparam(40, 10), window=links["hwnd"])
    assert quib.probe("menu", "10").returncode == 0, "no popup on the links window"
    # Connect, copy, then past the separator the load item.
    for key in (VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN):
        assert quib.probe("keys", str(key)).returncode == 0
    wait_until(lambda: [line for line in outgoing(debug) if line.startswith("LINKS")] == ["LINKS", "LINKS"],
               timeout=30)
    # The list was emptied for the new answer, which fills it again.
    wait_until(lambda: (links_window(quib) or {}).get("title") == "Links List [1]")
    assert quib.evaluate("$link(0)")[1] == "1"
    assert quib.close_without_question() == 0
