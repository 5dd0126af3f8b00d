"""Tips made by scripts through the evaluate and command messages, and tips raised by IRC
events while another program's window is in front."""

import json
import subprocess
import time

from conftest import status_lines, wait_until
from test_irc_link import QUIB_INI, start_quib

WM_LBUTTONDBLCLK = 0x0203


def x_caption_is(display, text):
    """Whether a top window on the display has the caption, read from the X server: a flashing
    caption changes every half second, faster than a probe can start to read it."""
    r = subprocess.run(["xdotool", "search", "--name", f"^{text}$"], capture_output=True, timeout=30,
                       env={"DISPLAY": display.name, "PATH": "/usr/bin:/bin"})
    return r.returncode == 0


def tip_windows(quib):
    r = quib.probe("tips")
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout)


def test_tip_identifier_and_commands(quib, settings_dir):
    quib.start()
    # One evaluation, so that the countdown has not started yet: ten seconds.
    made = quib.evaluate("$tip(t1,Hello,Some text) $tip(0) $tip(1) $tip(t1) $tip(t1).delay $tip(t1).title $tip(t1).text")
    assert made == (1, "1 1 t1 1 10 Hello Some text")
    # Any delay gives a minute at most, and the checks below can take longer than that on a
    # busy machine: once the countdown has run a little, the right button held over the tip
    # stops it (as it stops every tip), so the tip lives as long as the checks need.
    quib.command("/tip -c t1")
    assert quib.evaluate("$tip(t1,Hello,Some text,600) $tip(0) $tip(t1).delay") == (1, "1 1 60")
    placed = wait_until(lambda: [w for w in tip_windows(quib) if w["visible"] and w["rect"][3] > 30] or None, 30)
    left, top, width, height = placed[0]["rect"]
    assert wait_until(lambda: int(quib.evaluate("$tip(t1).delay")[1] or 60) <= 59, 30)
    held = quib.probe("rbutton", "down", str(left + width // 2), str(top + height // 2))
    try:
        assert held.returncode == 0 and json.loads(held.stdout) == {"under": "Quib_Tip", "held": 1}, held.stdout
        before = int(quib.evaluate("$tip(t1).delay")[1])
        assert before <= 59
        # Two arguments, and an icon file that cannot be read, are errors; no tip is made.
        for text, message in [("$tip(t1,x)", "* Invalid parameters: $tip"),
                              ("$tip(t2,T,x,5,nosuch.ico)", "* Error loading icon: $tip")]:
            assert quib.evaluate(text)[0] == 0
            assert message in status_lines(quib, 6, separators=False), (text, status_lines(quib, 6, separators=False))
        assert quib.evaluate("$tip(0) $tip(t1) $tip(t1).delay") == (1, f"1 1 {before}")
        # A new text keeps the countdown where it was.
        quib.command("/tip -t t1 new   text")
        assert quib.evaluate("$tip(t1).text $tip(t1).delay") == (1, f"new text {before}")
        for line, message in [("/tip nosuch", "* /tip: invalid parameters"),
                              ("/tip", "* /tip: insufficient parameters")]:
            quib.command(line)
            assert status_lines(quib, 6, separators=False)[-1] == message, (line, status_lines(quib, 6, separators=False))
        assert quib.evaluate("$tip(0) $tip(t1).delay") == (1, f"1 {before}")
    finally:
        assert quib.probe("rbutton", "up").returncode == 0
    quib.command("/tip -c 1")
    assert quib.evaluate("$tip(0)") == (1, "0")
    assert wait_until(lambda: tip_windows(quib) == [], 10)
    # Printed in the second info colour.
    assert quib.command("/color info2 13")[0] == 1
    quib.command("/tips")
    assert status_lines(quib, 6, separators=False)[-1] == "* Tips are on"
    count = int(quib.evaluate("$line(Status Window,0)")[1])
    shown = [n for n in range(count, 0, -1) if quib.evaluate(f"$line(Status Window,{n})")[1] != "-"][0]
    assert quib.evaluate(f"$line(Status Window,{shown}).color") == (1, "13")
    # /tips off closes every tip and is saved.
    assert quib.evaluate("$tip(a,A,x) $tip(b,B,y)") == (1, "1 2")
    assert wait_until(lambda: len(tip_windows(quib)) == 2, 10)
    quib.command("/tips off")
    assert status_lines(quib, 6, separators=False)[-1] == "* Tips are off"
    assert quib.evaluate("$tip(0) $tips") == (1, "0 $false")
    assert tip_windows(quib) == []
    assert wait_until(lambda: "options=0," in (settings_dir / "quib.ini").read_text(errors="replace"), 10)
    quib.command("/tips on")
    assert quib.evaluate("$tips") == (1, "$true")
    assert wait_until(lambda: "options=1," in (settings_dir / "quib.ini").read_text(errors="replace"), 10)
    assert quib.close() == 0


def test_a_double_clicked_tip_whose_command_turns_tips_off_closes_cleanly(quib, settings_dir):
    quib.start()
    assert quib.evaluate("$tip(a,A,first) $tip(d,D,click me,20,,0,/tips off)") == (1, "1 2")
    windows = wait_until(lambda: [w for w in tip_windows(quib) if w["visible"] and w["rect"][3] > 30] or None, 15)
    assert len(tip_windows(quib)) == 2
    # The lower tip is the first; the one above it is the tip with the command.
    target = min(windows, key=lambda w: w["rect"][1])
    quib.post(WM_LBUTTONDBLCLK, 0, (20 << 16) | 20, window=target["hwnd"])
    assert wait_until(lambda: quib.evaluate("$tips") == (1, "$false"), 15)
    assert quib.evaluate("$tip(0)") == (1, "0")
    assert wait_until(lambda: tip_windows(quib) == [], 10)
    assert status_lines(quib, 6, separators=False)[-1] == "* Tips are off"
    assert wait_until(lambda: "options=0," in (settings_dir / "quib.ini").read_text(errors="replace"), 10)
    assert quib.close() == 0


# Channel messages, channel and private CTCP, mode, quit and private messages raise tips;
# the maximum and the delay are as written by default.
TIPS_INI = QUIB_INI + "[tipopts]\noptions=1,1,0,1,0,0,1,0,0,1,1,0,1,0,0,0,0,0,0,0,0,30,10,0\n"


def join_test_channel(quib, settings_dir, ngircd, irc_peer, ini, others=()):
    start_quib(quib, settings_dir, ngircd.port, ini=ini)
    # Joined only once logged on: a JOIN before the welcome is refused by the server.
    assert quib.wait_logon()
    bob = irc_peer("bob")
    bob.send("JOIN #test")
    bob.expect("JOIN")
    peers = [irc_peer(nick) for nick in others]
    for p in peers:
        p.send("JOIN #test")
        p.expect("JOIN")
    quib.command("/join #test")
    assert wait_until(lambda: quib.evaluate("$nick(#test,0)")[1] == str(2 + len(peers)), 60)
    return bob


def hold_another_window_in_front(quib):
    front = quib.background("front", "240")
    assert front.stdout.readline().strip()
    time.sleep(1)
    return front


def quiet(seconds=2):
    """Time for a line to reach Quib and be handled, when what is checked is that nothing came."""
    time.sleep(seconds)


def test_event_tips_while_another_window_is_in_front(quib, settings_dir, ngircd, irc_peer):
    bob = join_test_channel(quib, settings_dir, ngircd, irc_peer, TIPS_INI, others=("carol", "dave"))
    # With Quib in front no tip.
    bob.send("PRIVMSG alice :not shown")
    quiet()
    assert quib.evaluate("$tip(0)") == (1, "0")
    front = hold_another_window_in_front(quib)
    try:
        bob.send("PRIVMSG alice :hi there")
        assert wait_until(lambda: quib.evaluate("$tip(message)")[1] != "", 30)
        assert quib.evaluate("$tip(message).title") == (1, "Private Message")
        assert quib.evaluate("$tip(message).text") == (1, "bob says: hi there")
        quib.command("/tip -c message")
        # bob is operator of #test (he made it). ngircd passes each ban on as a line of its
        # own, after the ops: four texts of one kind and window, merged into one tip.
        bob.send("MODE #test +oobbb carol dave *!*@m1 *!*@m2 *!*@m3")
        assert wait_until(lambda: quib.evaluate("$tip(event).text")[1].count("\r\n") == 3, 30)
        assert quib.evaluate("$tip(event).title") == (1, "Channel Mode")
        assert sorted(quib.evaluate("$tip(event).text")[1].split("\r\n\x0f\x0f")) == \
            ["bob in #test: bans one mask"] * 3 + ["bob in #test: ops carol, dave"]
        quib.command("/tip -c event")
        bob.send("PRIVMSG alice :\x01PING 12345\x01")
        assert wait_until(lambda: quib.evaluate("$tip(message).text")[1] == "CTCP from bob: ping", 30)
        quib.command("/tip -c message")
        bob.send("QUIT :bye")
        # ngircd passes a quit reason on in double quotes.
        assert wait_until(lambda: quib.evaluate("$tip(event).text")[1] == 'bob quit ("bye")', 30)
        assert quib.evaluate("$tip(event).title") == (1, "Quit")
    finally:
        front.kill()
        front.wait()
    assert quib.close_without_question() == 0


# The global switch off, the channel message switch on: #test follows its own "on", #off
# its own "off".
OWN_SETTING_INI = (QUIB_INI + "[tipopts]\noptions=0,1,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,30,10,0\n"
                   "[tips]\n#test=on\n#off=off\n")


def test_a_windows_own_setting_wins_over_the_global_switch(quib, settings_dir, ngircd, irc_peer):
    bob = join_test_channel(quib, settings_dir, ngircd, irc_peer, OWN_SETTING_INI)
    bob.send("JOIN #off")
    bob.expect("JOIN")
    quib.command("/join #off")
    assert wait_until(lambda: quib.evaluate("$nick(#off,0)")[1] == "2", 60)
    front = hold_another_window_in_front(quib)
    try:
        # Private messages follow the global switch: off.
        bob.send("PRIVMSG alice :private")
        bob.send("PRIVMSG #off :in off")
        quiet()
        assert quib.evaluate("$tip(0)") == (1, "0")
        bob.send("PRIVMSG #test :in test")
        assert wait_until(lambda: quib.evaluate("$tip(message).text")[1] == "bob in #test: in test", 30)
        assert quib.evaluate("$tip(message).title") == (1, "Channel Message")
        assert quib.evaluate("$tip(0)") == (1, "1")
    finally:
        front.kill()
        front.wait()
    assert quib.close_without_question() == 0


GREETING = (
    b":srv 001 alice :Welcome to the TestNet IRC Network alice!a@127.0.0.1\r\n"
    b":srv 005 alice NETWORK=TestNet PREFIX=(ov)@+ :are supported\r\n"
    b":srv 376 alice :End of MOTD\r\n"
    b":alice!a@127.0.0.1 JOIN #test\r\n"
    b":srv 353 alice = #test :alice @bob carol dave\r\n"
    b":srv 366 alice #test :End of /NAMES list.\r\n"
)


def test_one_mode_line_of_ops_and_bans_gives_one_text_for_each(quib, settings_dir, scripted):
    # ngircd splits such a line; servers that pass it on whole are played by a scripted one.
    server = scripted()
    start_quib(quib, settings_dir, server.port, ini=TIPS_INI)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(GREETING)
    assert wait_until(lambda: quib.evaluate("$nick(#test,0)")[1] == "4", 60)
    front = hold_another_window_in_front(quib)
    try:
        conn.send(b":bob!b@h MODE #test +oobbb carol dave *!*@m1 *!*@m2 *!*@m3\r\n")
        assert wait_until(lambda: quib.evaluate("$tip(event).text")[1], 30) == \
            "bob in #test: ops carol, dave\r\n\x0f\x0fbob in #test: bans 3 masks"
        assert quib.evaluate("$tip(0)") == (1, "1")
    finally:
        front.kill()
        front.wait()
    assert quib.close_without_question() == 0


def test_three_tips_stack_from_the_bottom_right_corner(quib, display, screenshot):
    quib.start()
    front = hold_another_window_in_front(quib)
    try:
        # The first two texts of one name, title and window merge into one tip.
        made = quib.evaluate("$tip(one,First tip,A script tip made first,60) "
                             "$tip(one,First tip,and a second text merged into it,60) "
                             "$tip(two,Second tip,Another tip with its own text,60) "
                             "$tip(three,Third tip,The third and newest tip,60)")
        assert made == (1, "1 1 2 3")
        assert quib.evaluate("$tip(1).text") == \
            (1, "A script tip made first\r\n\x0f\x0fand a second text merged into it")
        # The frame waits in the background with its caption alternating.
        quib.command("/flash waiting for you")

        def placed():
            tips = [w for w in tip_windows(quib) if w["visible"]]
            rects = sorted((w["rect"] for w in tips), key=lambda r: -r[1])
            if len(rects) != 3 or len({r[3] for r in rects}) == 1 and rects[0][3] == 0:
                return None
            return rects if all(r[1] + r[3] <= 768 - 5 for r in rects) else None

        rects = wait_until(placed, 20)
        time.sleep(1.5)  # the last half-distance steps and the countdown bars
        rects = wait_until(placed, 5)
        # The shot is taken while the caption shows the flash text (it is still shown after).
        for _ in range(10):
            wait_until(lambda: x_caption_is(display, "Quib waiting for you"), 10)
            shot = screenshot("tips-three-in-the-corner")
            if x_caption_is(display, "Quib waiting for you"):
                break
        # Right-aligned 5 pixels from the screen's edge, stacked upward 5 pixels apart.
        assert {r[0] + r[2] for r in rects} == {1024 - 5}
        assert rects[0][1] + rects[0][3] == 768 - 5
        for lower, upper in zip(rects, rects[1:]):
            assert upper[1] + upper[3] + 5 == lower[1]
        # The merged tip holds two lines of text, so it is the tallest.
        assert rects[0][3] > rects[1][3]
        assert shot.exists()
    finally:
        front.kill()
        front.wait()
    assert quib.close_without_question() == 0
