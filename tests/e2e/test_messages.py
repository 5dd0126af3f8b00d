"""Conversation text on ngircd: text typed into a channel's edit box, Ctrl+Enter's plain
text, the message commands and raw lines, read by a second client "bob" exactly as the
server passed them on."""

import time

from test_channels import start_quib, wait_until, window


def logged_on(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()


def joined(quib, bob, channel="#test"):
    """Quib joins through a raw line (the channel commands come with their own work);
    bob joins after it, so Quib is the channel's operator."""
    assert quib.command("/quote join " + channel) == (1, "/quote join " + channel)
    chan = wait_until(lambda: window(quib, "Quib_Channel", channel))
    bob.send("JOIN " + channel)
    bob.expect(" 366 ")
    return chan


def edit_box(quib, chan):
    for c in quib.info()["children"]:
        if c["parent"] == chan["hwnd"] and c["class"].lower() in ("edit", "richedit20a"):
            return c
    raise AssertionError("no edit box in the channel window")


def said(bob, text, timeout=30):
    """The first line after bob's prefix-less part: what the server relayed from alice."""
    line = bob.expect(text, timeout=timeout)
    assert line.startswith(":alice!"), line
    return line.split(" ", 1)[1]


def test_typed_text_and_ctrl_enter_reach_the_channel(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    chan = joined(quib, bob)
    # A line typed into the edit box and submitted with Enter.
    edit = edit_box(quib, chan)
    r = quib.probe("type", str(edit["hwnd"]), "hello")
    assert r.returncode == 0, r.stdout + r.stderr
    assert said(bob, "hello") == "PRIVMSG #test :hello"
    # Ctrl+Enter submits plain text: the command is sent as it stands.
    assert quib.command("/join #x", mode=2, window=chan["hwnd"])[0] == 1
    assert said(bob, "/join") == "PRIVMSG #test :/join #x"
    # WM_USER+200 typed input to the channel window runs like typing there.
    assert quib.command("hi again", mode=1, window=chan["hwnd"])[0] == 1
    assert said(bob, "hi again") == "PRIVMSG #test :hi again"
    assert window(quib, "Quib_Channel", "#x") is None
    assert quib.close_without_question() == 0


def test_message_commands_reach_their_targets(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    chan = joined(quib, bob)
    hwnd = chan["hwnd"]
    cases = [
        ("/msg bob hi", "PRIVMSG bob :hi"),
        ("/notice bob hi", "NOTICE bob :hi"),
        ("/me waves", "PRIVMSG #test :\x01ACTION waves\x01"),
        ("/describe bob grins", "PRIVMSG bob :\x01ACTION grins\x01"),
        ("/ctcp bob version", "PRIVMSG bob :\x01VERSION\x01"),
        ("/ctcpreply bob version Quib test", "NOTICE bob :\x01version Quib test\x01"),
        ("/amsg to all", "PRIVMSG #test :to all"),
        ("/privmsg #test hello  world", "PRIVMSG #test :hello world"),
        ("/quote PRIVMSG bob :as typed", "PRIVMSG bob :as typed"),
    ]
    for typed, relayed in cases:
        assert quib.command(typed, mode=1, window=hwnd)[0] == 1, typed
        assert said(bob, relayed.split(" ", 1)[0]) == relayed, typed
    # PING carries the time in seconds.
    before = int(time.time())
    quib.command("/ctcp bob ping", mode=1, window=hwnd)
    ping = said(bob, "PING")
    assert ping.startswith("PRIVMSG bob :\x01PING ") and ping.endswith("\x01")
    assert abs(int(ping[len("PRIVMSG bob :\x01PING "):-1]) - before) < 120
    assert quib.close_without_question() == 0


def test_text_from_outside_cannot_add_a_line(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    chan = joined(quib, bob)
    hwnd = chan["hwnd"]
    quib.command("//privmsg #test x $lf PRIVMSG #test :injected", mode=1, window=hwnd)
    quib.command("//msg #test y $cr $+ $lf PRIVMSG #test :injected too", mode=1, window=hwnd)
    quib.command("/msg #test end", mode=1, window=hwnd)
    seen = []
    for line in bob.lines(timeout=30):
        if line.startswith(":alice!"):
            seen.append(line.split(" ", 1)[1].rstrip(" "))
            if seen[-1] == "PRIVMSG #test :end":
                break
    assert seen == ["PRIVMSG #test :x", "PRIVMSG #test :y", "PRIVMSG #test :end"]
    assert quib.close_without_question() == 0


def test_a_long_message_reaches_the_peer_whole_in_two_lines(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    words = " ".join(f"word{i:03d}" for i in range(100))
    text = words[:700].rstrip(" ")
    text = text + "x" * (700 - len(text))
    assert len(text) == 700 and "  " not in text
    assert quib.command("/msg bob " + text, mode=1)[0] == 1
    pieces = []
    for line in bob.lines(timeout=30):
        if line.startswith(":alice!") and " PRIVMSG bob :" in line:
            pieces.append(line.split(" PRIVMSG bob :", 1)[1])
            if len("".join(pieces)) >= len(text):
                break
    assert len(pieces) == 2, pieces
    assert "".join(pieces) == text
    # The server kept the link: the next message arrives too, and no DISCONNECT fired.
    quib.command("/msg bob still here", mode=1)
    assert said(bob, "still here") == "PRIVMSG bob :still here"
    assert "DISCONNECT" not in [r[1] for r in quib.journal("event_fire")]
    assert quib.close_without_question() == 0


def test_a_utf8_channel_line_draws_its_cjk_characters(quib, settings_dir, ngircd, irc_peer, screenshot):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    joined(quib, bob)
    bob.send("PRIVMSG #test :\u65e5\u672c\u8a9e and text")
    wait_until(lambda: any(r[1] == "TEXT" for r in quib.journal("event_fire")), timeout=30)
    # The window shows the line's CJK characters in a font that has them and the Latin text
    # in the window font: kept as a screenshot, the drawing itself is checked by the
    # display tests.
    time.sleep(1)
    screenshot("utf8-cjk-channel-line")
    assert quib.close_without_question() == 0
