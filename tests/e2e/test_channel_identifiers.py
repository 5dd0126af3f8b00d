"""Channel, nick, address and shape identifiers read through the evaluate message
(WM_USER+201) while Quib is logged on: a scripted server plays a channel whose members hold
every rank of a five-rank PREFIX and a MODE line of four changes, a second connection joins
another channel, and on ngircd a second client joins while a users file is read."""

from test_channels import QUIB_INI, start_quib, wait_until, window

LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
         b":irc.test 005 alice NETWORK=TestNet PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst :are supported\r\n"
         b":irc.test 376 alice :End of MOTD\r\n")

LB_SETSEL = 0x0185
WM_MDIACTIVATE = 0x0222


def value(quib, text):
    answer, got = quib.evaluate(text)
    assert answer == 1, text
    return got


def check(quib, cases):
    for text, want in cases:
        assert quib.evaluate(text) == (1, want), text


def logged_on(quib, settings_dir, server, ini=QUIB_INI):
    start_quib(quib, settings_dir, server.port, ini=ini)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(LOGON)
    return conn


def nick_list(quib, chan):
    for c in quib.info()["children"]:
        if c["parent"] == chan["hwnd"] and c["class"] == "ListBox":
            return c
    return None


def test_nick_lists_by_rank_and_channel_state(quib, settings_dir, scripted):
    server = scripted()
    # ngircd sends every change of a MODE line in a line of its own: the scripted server sends
    # one line with four.
    (settings_dir / "modes.txt").write_text(
        "on *:MODE:#:set %m $mode(0) $mode(0).ban $mode(1).deop $mode(2) $+ . $+ $mode(-1) $+ .\r\n")
    # Channel windows stay open after a kick (option vector 3, value 22 from 0).
    ini = QUIB_INI.replace("[options]\n", "[options]\nn3=" + "," * 22 + "1\n") + "[rfiles]\nn2=modes.txt\n"
    conn = logged_on(quib, settings_dir, server, ini=ini)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#t\r\n"
              b":irc.test 353 alice = #t :alice ~q @o %h +v plain\r\n"
              b":irc.test 366 alice #t :End of /NAMES list.\r\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#t"))
    wait_until(lambda: value(quib, "$nick(#t,0)") == "6")
    check(quib, [
        ("$nick(#t,1)", "q"), ("$nick(#t,5)", "alice"), ("$nick(#t,7)", ""), ("$nick(#t,PLAIN)", "6"),
        ("$nick(#t,nobody)", ""), ("$nick(#t,nobody).idle", "0"), ("$nick(#t,1).pnick", "~q"),
        ("$opnick(#t,1)", "o"), ("$opnick(#t,1,v)", "v"), ("$nick(#t,0,a,r)", "4"), ("$nick(#t,0,r)", "2"),
        ("$nick(#t,0,q)", "1"), ("$nick(#t,0,~)", "1"),
        # The owner symbol "." of their defaults selects nothing with this PREFIX.
        ("$nopnick(#t,0)", "5"), ("$nhnick(#t,0)", "4"),
        ("$vnick(#t,1)", "v"), ("$hnick(#t,1)", "h"), ("$rnick(#t,0)", "2"), ("$nick(#notjoined,0)", ""),
        ("$chan(0)", "1"), ("$chan(1)", "#t"), ("$chan(#t).status", "joined"), ("$chan(#t).cid", value(quib, "$cid")),
        ("$comchan(o,1)", "#t"), ("$comchan(o,1).op", "$false"), ("$comchan(o,0)", "1"),
    ])
    assert quib.evaluate("$nick(#t)")[0] == 0

    # Modes: none, then a key.
    conn.send(b":irc.test 324 alice #t +\r\n")
    wait_until(lambda: value(quib, "$chan(#t).mode") == "")
    conn.send(b":o!~o@127.0.0.1 MODE #t +k key\r\n")
    wait_until(lambda: value(quib, "$chan(#t).mode") == "+k key")
    check(quib, [("$chan(#t).key", "key"), ("$chan(#t).limit", "")])

    # The ban list is complete once its end came.
    assert value(quib, "$chan(#t).ibl") == "$false"
    conn.send(b":irc.test 367 alice #t *!*@bad.example o 1797233951\r\n"
              b":irc.test 368 alice #t :End of Channel Ban List\r\n")
    wait_until(lambda: value(quib, "$chan(#t).ibl") == "$true")

    # The address list is complete once every member's address is known.
    assert value(quib, "$chan(#t).ial") in ("$false", "$inwho")
    conn.send(b"".join(f":irc.test 352 alice #t ~{n} 127.0.0.1 irc.test {n} H :0 {n.title()}\r\n".encode()
                       for n in ("alice", "q", "o", "h", "v", "plain"))
              + b":irc.test 315 alice #t :End of WHO list.\r\n")
    wait_until(lambda: value(quib, "$chan(#t).ial") == "$true")

    # Selected nicks of the nick list: o (row 1) and plain (row 5).
    box = nick_list(quib, chan)
    assert box
    quib.send(LB_SETSEL, 1, 1, window=box["hwnd"])
    quib.send(LB_SETSEL, 1, 5, window=box["hwnd"])
    # $snicks reads the nick list of the window it runs in.
    assert quib.command("//set %s $snicks", window=chan["hwnd"])[0] == 1
    check(quib, [("%s", "o,plain"), ("$snick(#t,0)", "2"), ("$snick(#t,2)", "plain"), ("$snick(#t)", "o,plain")])
    quib.send(LB_SETSEL, 0, 1, window=box["hwnd"])
    quib.send(LB_SETSEL, 0, 5, window=box["hwnd"])
    check(quib, [("$snick(#t,0)", "0"), ("$snick(#t)", "")])

    # A second connection joined to #u sees only its own channel.
    second = scripted()
    assert quib.command(f"/server -m 127.0.0.1 {second.port}")[0] == 1
    conn2 = second.wait_connection()
    conn2.wait_for(b"USER ")
    conn2.send(LOGON + b":alice!~alice@127.0.0.1 JOIN :#u\r\n"
               b":irc.test 353 alice = #u :alice\r\n:irc.test 366 alice #u :End of /NAMES list.\r\n")
    u = wait_until(lambda: window(quib, "Quib_Channel", "#u"))
    client = next(c for c in quib.info()["children"] if c["class"] == "MDIClient")
    quib.send(WM_MDIACTIVATE, u["hwnd"], window=client["hwnd"])
    wait_until(lambda: value(quib, "$active") == "#u")
    check(quib, [("$chan(0)", "1"), ("$chan(1)", "#u"), ("$chan(#t)", "")])
    quib.send(WM_MDIACTIVATE, chan["hwnd"], window=client["hwnd"])
    wait_until(lambda: value(quib, "$active") == "#t")

    # The parameters of a MODE event, and outside one none. MODE lines run for a line that
    # changes a mode of the channel itself (m here); bans and ranks have events of their own.
    assert value(quib, "$mode(0)") == "0"
    conn.send(b":q!~q@127.0.0.1 MODE #t +bbm-o a!*@* b!*@* o\r\n")
    wait_until(lambda: value(quib, "%m").startswith("3 "))
    assert value(quib, "%m") == "3 2 o b!*@*.."

    # An own kick keeps the window, marked.
    conn.send(b":q!~q@127.0.0.1 KICK #t alice :out\r\n")
    wait_until(lambda: value(quib, "$chan(#t).status") == "kicked")
    assert window(quib, "Quib_Channel", "#t")
    assert quib.close_without_question() == 0


def test_addresses_users_list_and_mode_parameters(quib, settings_dir, ngircd, irc_peer):
    (settings_dir / "users.ini").write_text("[users]\r\nn0=10:*!*@127.0.0.1 friend\r\nn1=5:carol!*@*\r\n")
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + "[rfiles]\nn0=users.ini\n")
    quib.wait_logon()
    assert quib.command("/quote join #t")[0] == 1
    wait_until(lambda: window(quib, "Quib_Channel", "#t"))
    bob = irc_peer("bob")
    bob.send("JOIN #t")
    bob.expect(" 366 ")
    wait_until(lambda: value(quib, "$address(bob,5)") == "bob!~bob@127.0.0.1")
    check(quib, [
        ("$address(bob,2)", "*!*@127.0.0.1"), ("$address(nobody,2)", ""),
        ("$mask(bob!~bob@127.0.0.1,4)", "*!*@127.0.0.*"), ("$mask(bob!~bob@127.0.0.1,3)", "*!*bob@127.0.0.*"),
        ("$mask(bob,2)", "bob"), ("$mask(bob!@h,2)", "bob"),
        ("$level(bob!~bob@127.0.0.1)", "10"), ("$level($null)", "1"), ("$ulist(*,0)", "2"),
        ("$ulist(bob!~bob@127.0.0.1)", "*!*@127.0.0.1"), ("$ulist(bob!~bob@127.0.0.1).info", "friend"),
        ("$ulist(*,5,1)", "carol!*@*"), ("$mode(0)", "0"),
    ])
    assert quib.close_without_question() == 0


def test_point_and_polygon_tests(quib):
    quib.start()
    check(quib, [
        ("$inrect(10,10,0,0,10,10)", "$false"), ("$inrect(0,0,0,0,10,10)", "$true"),
        ("$inellipse(0,5,0,0,10,10)", "$false"), ("$inellipse(5,5,0,0,10,10)", "$true"),
        ("$inroundrect(0,0,0,0,100,100,20,20)", "$false"), ("$inroundrect(50,0,0,0,100,100,20,20)", "$true"),
        ("$inpoly(5,5,0,0,10,0,10,10,0,10)", "$true"), ("$inpoly(5,5)", "$false"),
        ("$onpoly(2,3,0,0,10,0,5,-5,5,5,6,6)", "$true"), ("$onpoly(1,1,5,5,5,5)", "$false"),
    ])
    for bad in ("$inpoly(1,2,3)", "$onpoly(0,1,1,1,2,2)"):
        assert quib.evaluate(bad)[0] == 0, bad
    assert quib.close() == 0
