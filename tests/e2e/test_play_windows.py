"""The play centre and the play dialog on ngircd, read by a second client "bob": the centre
pauses, reorders, paces and removes the /play jobs it lists, and the dialog runs the /play
command a preset or its own fields describe."""

from conftest import status_lines, unix_to_windows, wait_until
from test_channels import QUIB_INI
from test_sounds import from_alice, start

WM_COMMAND = 0x0111
CB_GETCOUNT, CB_SETCURSEL = 0x0146, 0x014E
LB_SETSEL, LB_GETCOUNT, LB_SETCARETINDEX = 0x0185, 0x018B, 0x019E
SELCHANGE = 1  # CBN_SELCHANGE and LBN_SELCHANGE


def child(box, control_id):
    return next(c for c in box["children"] if c["id"] == control_id)["hwnd"]


def value(quib, text):
    return quib.evaluate(text)[1]


def test_the_centre_pauses_reorders_paces_and_removes_jobs(quib, settings_dir, ngircd, irc_peer):
    bob = start(quib, settings_dir, ngircd, irc_peer)
    long = settings_dir / "long.txt"
    long.write_bytes(b"".join(b"c%d\r\n" % i for i in range(1, 60)))
    short = settings_dir / "b.txt"
    short.write_bytes(b"".join(b"b%d\r\n" % i for i in range(1, 20)))
    assert quib.command(f'/play #test "{unix_to_windows(long)}" 1000')[0] == 1
    assert from_alice(bob, ":c1") == "PRIVMSG #test :c1"
    assert quib.command(f'/play bob "{unix_to_windows(short)}" 1000')[0] == 1

    # Alone, /play opens the centre; a second time it is the same one.
    assert quib.command("/play")[0] == 1
    centre = quib.titled_dialog("Play Centre")
    assert quib.command("/play")[0] == 1
    assert quib.titled_dialog("Play Centre")["hwnd"] == centre["hwnd"]
    jobs = child(centre, 101)
    assert quib.send(LB_GETCOUNT, window=jobs) == 2

    # Pause holds the lines back until Continue.
    quib.ctl(centre, 102, "click")
    wait_until(lambda: quib.ctl(centre, 102) == "&Continue")
    assert value(quib, "$play(1).status") == "paused"
    list(bob.lines(0.3))
    assert [line for line in bob.lines(2.5) if "PRIVMSG" in line] == []
    quib.ctl(centre, 102, "click")
    wait_until(lambda: quib.ctl(centre, 102) == "&Pause")
    assert from_alice(bob, ":c").startswith("PRIVMSG #test :c")

    # Moving bob's job up makes it current at once.
    quib.send(LB_SETSEL, 1, 1, window=jobs)
    quib.send(LB_SETCARETINDEX, 1, 0, window=jobs)
    quib.send(WM_COMMAND, (SELCHANGE << 16) | 101, jobs, window=centre["hwnd"])
    quib.ctl(centre, 107, "click")
    assert from_alice(bob, ":b1") == "PRIVMSG bob :b1"
    assert value(quib, "$play(1)") == "bob"
    assert any("Interrupting for b.txt to bob" in line for line in status_lines(quib))

    # "+" paces the selected job 100 ms slower.
    quib.ctl(centre, 103, "click")
    wait_until(lambda: value(quib, "$play(1).delay") == "1100")

    # Removing the current job resumes the other, with no end event for the removed one.
    quib.ctl(centre, 106, "click")
    wait_until(lambda: value(quib, "$play(0)") == "1")
    assert value(quib, "$play(1)") == "#test"
    assert from_alice(bob, ":c").startswith("PRIVMSG #test :c")
    # Said where the job was started: the status window here.
    assert any("Continuing long.txt to #test" in line for line in status_lines(quib))
    assert value(quib, "$hget(played,bob)") == ""

    assert quib.command("/play stop")[0] == 1
    wait_until(lambda: quib.send(LB_GETCOUNT, window=jobs) == 0)
    quib.ctl(centre, 1, "click")
    wait_until(lambda: value(quib, "$readini(quib.ini,windows,playctrl)") != "")
    assert quib.close_without_question() == 0


def test_the_dialog_runs_presets_and_its_own_fields(quib, settings_dir, ngircd, irc_peer):
    ini = QUIB_INI + "[play]\nn0=p1,\"lines.txt\",0,3,#test,500,1,0\n[playfile]\n"
    # Seventeen recent files, one of them missing: the first sixteen that exist are offered.
    for i in range(17):
        ini += f"n{i}=f{i}.txt\n"
        if i != 2:
            (settings_dir / f"f{i}.txt").write_bytes(b"x\r\n")
    (settings_dir / "lines.txt").write_bytes(b"l1\r\nl2\r\nl3\r\nl4\r\n")
    (settings_dir / "t.txt").write_bytes(b"[intro]\r\nhello\r\nthere\r\n\r\n[outro]\r\nbye\r\n")
    bob = start(quib, settings_dir, ngircd, irc_peer, ini)

    assert quib.command("/play")[0] == 1
    centre = quib.titled_dialog("Play Centre")
    quib.ctl(centre, 105, "click")
    box = quib.titled_dialog("Play")
    assert quib.send(CB_GETCOUNT, window=child(box, 108)) == 16
    assert quib.send(CB_GETCOUNT, window=child(box, 101)) == 1

    # Choosing the preset fills the dialog; Play runs it and keeps it first.
    quib.send(CB_SETCURSEL, 0, 0, window=child(box, 101))
    quib.send(WM_COMMAND, (SELCHANGE << 16) | 101, child(box, 101), window=box["hwnd"])
    wait_until(lambda: quib.ctl(box, 104) == "3")
    assert quib.ctl(box, 106) == "#test"
    assert quib.ctl(box, 105) == "500"
    quib.ctl(box, 1, "click")
    assert from_alice(bob, ":l") == "PRIVMSG #test :l3"
    assert from_alice(bob, ":l") == "PRIVMSG #test :l4"
    assert value(quib, "$readini(quib.ini,play,n0)") == 'p1,"lines.txt",0,3,#test,500,1,0'
    assert value(quib, "$readini(quib.ini,playfile,n0)") == "lines.txt"

    # The topic method sends the section to the channel.
    quib.ctl(centre, 105, "click")
    box = quib.titled_dialog("Play")
    quib.ctl(box, 108, "settext", unix_to_windows(settings_dir / "t.txt"))
    quib.send(CB_SETCURSEL, 2, 0, window=child(box, 103))
    quib.send(WM_COMMAND, (SELCHANGE << 16) | 103, child(box, 103), window=box["hwnd"])
    wait_until(lambda: quib.send(CB_GETCOUNT, window=child(box, 104)) == 2)
    quib.ctl(box, 104, "settext", "intro")
    quib.ctl(box, 106, "settext", "#test")
    quib.ctl(box, 110, "check", 1)
    quib.ctl(box, 1, "click")
    assert from_alice(bob, ":hello") == "PRIVMSG #test :hello"
    assert from_alice(bob, ":there") == "PRIVMSG #test :there"
    wait_until(lambda: value(quib, "$hget(played,#test)") == unix_to_windows(settings_dir / "t.txt"))
    assert value(quib, "$readini(quib.ini,playfile,n0)") == "t.txt"
    assert value(quib, "$readini(quib.ini,playfile,n1)") == "lines.txt"
    assert quib.close_without_question() == 0
