"""/play, /sound and sound requests on ngircd, read by a second client "bob": the lines a played
file sends and when the job ends, and the files Quib offers to users who ask for its
sounds."""

import time

from conftest import status_lines, unix_to_windows, wait_until
from test_channels import QUIB_INI, start_quib
from test_messages import joined, logged_on

EVENTS = """on *:PLAYEND:hadd -m played $pnick $filename
on *:TEXT:done*:*:hadd -m seen $1 1
"""


def start(quib, settings_dir, ngircd, irc_peer, ini=None):
    (settings_dir / "ev.txt").write_text(EVENTS.replace("\n", "\r\n"))
    if ini:
        start_quib(quib, settings_dir, ngircd.port, ini)
        quib.wait_logon()
    else:
        logged_on(quib, settings_dir, ngircd)
    assert quib.command(f'/load -rs "{unix_to_windows(settings_dir / "ev.txt")}"')[0] == 1
    bob = irc_peer("bob")
    joined(quib, bob)
    return bob


def from_alice(bob, text, timeout=30):
    line = bob.expect(text, timeout=timeout)
    assert line.startswith(":alice!"), line
    return line.split(" ", 1)[1]


def test_a_played_file_goes_a_line_a_tick_and_ends_with_its_event(quib, settings_dir, ngircd, irc_peer):
    bob = start(quib, settings_dir, ngircd, irc_peer)
    lines = settings_dir / "lines.txt"
    lines.write_bytes(b"a\r\n\r\nb\r\n")
    # The job's timer starts with the command, and a line goes at each tick from there.
    started = time.monotonic()
    assert quib.command(f'/play #test "{unix_to_windows(lines)}" 500')[0] == 1
    assert from_alice(bob, ":a") == "PRIVMSG #test :a"
    assert from_alice(bob, ":b") == "PRIVMSG #test :b"
    # The empty line takes a tick of its own: b goes at the third tick, not the second. Counted
    # from the start, since a late tick brings the next one sooner after it.
    assert time.monotonic() - started >= 1.4
    wait_until(lambda: quib.evaluate("$hget(played,#test)")[1] == unix_to_windows(lines), timeout=30)
    assert quib.evaluate("$play(0)")[1] == "0"
    assert any("Finished playing lines.txt" in line for line in status_lines(quib))
    assert quib.close_without_question() == 0


def test_a_missing_nick_stops_its_job_and_the_queue_goes_on(quib, settings_dir, ngircd, irc_peer):
    bob = start(quib, settings_dir, ngircd, irc_peer)
    text = settings_dir / "t.txt"
    text.write_bytes(b"one\r\ntwo\r\nthree\r\n")
    path = unix_to_windows(text)
    assert quib.command(f'/play nosuchnick "{path}" 300')[0] == 1
    assert quib.command(f'/play bob "{path}" 300')[0] == 1
    assert quib.evaluate("$play(2)")[1] == "bob"
    wait_until(lambda: quib.evaluate("$hget(played,nosuchnick)")[1] == path, timeout=30)
    assert from_alice(bob, ":one") == "PRIVMSG bob :one"
    assert from_alice(bob, ":two") == "PRIVMSG bob :two"
    assert from_alice(bob, ":three") == "PRIVMSG bob :three"
    assert any("Stopped playing t.txt" in line for line in status_lines(quib))
    assert quib.close_without_question() == 0


def test_sound_requests_offer_files_from_the_sound_folder(quib, settings_dir, ngircd, irc_peer):
    # Serving "!nick file" requests is off until the user turns it on.
    bob = start(quib, settings_dir, ngircd, irc_peer, QUIB_INI + "n1=" + "," * 19 + "1\n")
    sounds = settings_dir / "sounds"
    for name in ["beep", "s1", "s2", "s3", "s4", "s5", "s6"]:
        (sounds / f"{name}.wav").write_bytes(b"RIFF\x24\x00\x00\x00WAVE")

    def asked(text, file):
        bob.send(text)
        line = from_alice(bob, "DCC SEND")
        assert line.startswith(f"PRIVMSG bob :\x01DCC SEND {file} "), line

    def settled(mark):
        # Lines are taken in order: once the mark is seen, everything before it was handled.
        bob.send(f"PRIVMSG #test :{mark}")
        wait_until(lambda: quib.evaluate(f"$hget(seen,{mark})")[1] == "1", timeout=30)

    asked("PRIVMSG #test :!alice beep.wav", "beep.wav")
    # Two blanks, another nick, a path out of the folder, a device: plain messages.
    for text in ["!alice  s1.wav", "!carol s1.wav", "!alice ..\\..\\quib.ini", "!alice con"]:
        bob.send(f"PRIVMSG #test :{text}")
    settled("done1")
    assert quib.evaluate("$send(0)")[1] == "1"
    # A folder in the request is ignored: the name is looked up in the sound folder.
    asked("PRIVMSG #test :!alice ..\\..\\s1.wav", "s1.wav")
    # Asked privately, with no query open, the request is shown in the status window.
    asked("PRIVMSG alice :!ALICE s2", "s2.wav")
    wait_until(lambda: any("[bob GET] s2.wav" in line for line in status_lines(quib)), timeout=30)
    asked('PRIVMSG #test :!alice "s3.wav"', "s3.wav")
    # Four sound sends wait for bob: a fifth starts, a sixth and a repeat do not.
    asked("PRIVMSG #test :!alice s4.wav", "s4.wav")
    bob.send("PRIVMSG #test :!alice s5.wav")
    bob.send("PRIVMSG #test :!alice s2.wav")
    settled("done2")
    assert quib.evaluate("$send(0)")[1] == "5"
    assert quib.close_without_question() == 0


def test_sound_plays_here_and_asks_the_channel(quib, settings_dir, ngircd, irc_peer):
    bob = start(quib, settings_dir, ngircd, irc_peer)
    (settings_dir / "sounds" / "beep.wav").write_bytes(b"RIFF\x24\x00\x00\x00WAVE")
    # Played here first, then asked of #test.
    assert quib.command("/sound #test beep.wav hi")[0] == 1
    assert from_alice(bob, "SOUND") == "PRIVMSG #test :\x01SOUND beep.wav hi\x01"
    assert quib.command("/sound #test nosuch.wav")[0] == 0
    assert quib.command("/sound off")[0] == 1
    assert any("Sound requests are off" in line for line in status_lines(quib))
    assert quib.close_without_question() == 0


def test_notices_echoes_and_the_clipboard_as_bob_sees_them(quib, settings_dir, ngircd, irc_peer):
    bob = start(quib, settings_dir, ngircd, irc_peer)
    lines = settings_dir / "lines.txt"
    lines.write_bytes(b"a\r\n\r\nb\r\n")
    path = unix_to_windows(lines)
    # -e only shows the commands: bob gets nothing of them.
    assert quib.command(f'/play -e bob "{path}" 100')[0] == 1
    wait_until(lambda: quib.evaluate("$hget(played,bob)")[1] == path, timeout=30)
    assert any(line.endswith("/msg bob a") for line in status_lines(quib))
    assert quib.command(f'/play -n #test "{path}" 100')[0] == 1
    first = from_alice(bob, " #test :")
    assert first == "NOTICE #test :a", first
    assert from_alice(bob, " #test :") == "NOTICE #test :b"
    # -b plays a copy of the clipboard, deleted at the end.
    assert quib.command("//clipboard x $+ $crlf $+ y")[0] == 1
    assert quib.command("/play -b #test 100")[0] == 1
    assert from_alice(bob, " #test :") == "PRIVMSG #test :x"
    assert from_alice(bob, " #test :") == "PRIVMSG #test :y"
    wait_until(lambda: quib.evaluate("$play(0)")[1] == "0", timeout=30)
    wait_until(lambda: not list(settings_dir.glob("playq*.txt")), timeout=30)
    assert quib.close_without_question() == 0
