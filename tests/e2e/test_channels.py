"""Channels and conversation with Quib logged on: a scripted server plays the channel side
(own join, NAMES, modes, bans); a second client "bob" on ngircd sends private messages and
CTCP requests and reads the exact answers."""

import pathlib
import re
import time

from conftest import unix_to_windows, wait_until



QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
[options]
n7=,,,,,,,,,,,,,,,,,,,1
"""

LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
         b":irc.test 005 alice NETWORK=TestNet PREFIX=(ohv)@%+ CHANMODES=beI,k,l,imnpst :are supported\r\n"
         b":irc.test 376 alice :End of MOTD\r\n")


def start_quib(quib, settings_dir, port, ini=QUIB_INI, nicks="alice"):
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{port}", f"-n{nicks}"]
    return quib.start()


def with_script(settings_dir, name, script):
    """Settings whose one remote script is scripts\\name, holding script."""
    (settings_dir / "scripts").mkdir(exist_ok=True)
    (settings_dir / "scripts" / name).write_text(script)
    (settings_dir / "quib.ini").write_text(QUIB_INI + f"[rfiles]\nn2=scripts\\{name}\n")


def window(quib, cls, title_start):
    for c in quib.info()["children"]:
        if c["class"] == cls and c["title"].startswith(title_start):
            return c
    return None


def links_window(quib):
    for c in quib.info()["children"]:
        if c["title"].startswith("Links List"):
            return c
    return None


def logged_on(quib, settings_dir, server):
    start_quib(quib, settings_dir, server.port)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(LOGON)
    return conn


def test_own_join_opens_the_channel_and_keeps_its_state(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#test\r\n"
              b":irc.test 353 alice = #test :@alice\r\n"
              b":irc.test 366 alice #test :End of /NAMES list.\r\n")
    conn.wait_for(b"MODE #test\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#test"))
    assert chan["title"] == "#test (TestNet, alice) [1]"
    conn.send(b":irc.test 324 alice #test +\r\n:irc.test 329 alice #test 1797233951\r\n")
    conn.send(b":bob!~bob@127.0.0.1 JOIN :#test\r\n"
              b":alice!~alice@127.0.0.1 MODE #test +vk bob key\r\n"
              b":irc.test 332 alice #test :new topic\r\n")
    wait_until(lambda: window(quib, "Quib_Channel", "#test")["title"].endswith("new topic"))
    assert window(quib, "Quib_Channel", "#test")["title"] == "#test (TestNet, alice) [2] [+k key]: new topic"
    # A ban set by alice is listed with its setter and time.
    conn.send(b":alice!~alice@127.0.0.1 MODE #test +b *!*@bad.example\r\n")
    wait_until(lambda: quib.evaluate("$ibl(#test,0)")[1] == "1")
    assert quib.evaluate("$ibl(#test,1).by")[1] == "alice!~alice@127.0.0.1"
    assert quib.evaluate("$ibl(#test,1).ctime")[1].isdigit()
    assert quib.evaluate("$ibl(#test)")[1] == ""
    conn.send(b":alice!~alice@127.0.0.1 MODE #test -b *!*@bad.example\r\n")
    wait_until(lambda: quib.evaluate("$ibl(#test,0)")[1] == "0")
    # The server's part ends the channel.
    conn.send(b":alice!~alice@127.0.0.1 PART #test\r\n")
    wait_until(lambda: window(quib, "Quib_Channel", "#test") is None)
    assert quib.close_without_question() == 0


def test_refused_own_join_is_parted(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    long_name = b"#" + b"x" * 260
    conn.send(b":alice!~alice@127.0.0.1 JOIN :" + long_name + b"\r\n")
    conn.wait_for(b"PART " + long_name + b"\n")
    assert window(quib, "Quib_Channel", "#x") is None
    assert quib.close_without_question() == 0


def test_private_message_opens_a_query_with_the_partners_address(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    bob = irc_peer("bob")
    quib.wait_logon()
    bob.send("PRIVMSG alice :are you there")
    query = wait_until(lambda: window(quib, "Quib_Query", "bob"))
    assert query["title"].startswith("bob (")
    assert query["title"].endswith("(~bob@127.0.0.1)")
    fired = [r[1] for r in quib.journal("event_fire") if r[1] in ("OPEN", "TEXT")]
    assert fired == ["OPEN", "OPEN", "TEXT", "TEXT"]
    assert quib.close_without_question() == 0


def test_ctcp_answers_reach_the_requester_byte_for_byte(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    bob = irc_peer("bob")
    quib.wait_logon()
    bob.send("PRIVMSG alice :\x01VERSION\x01")
    version = bob.expect("VERSION", timeout=30)
    assert version.startswith(":alice!")
    assert version.split(" ", 1)[1].startswith("NOTICE bob :\x01VERSION Quib ")
    assert version.endswith("\x01")
    quib.tick(10)
    bob.send("PRIVMSG alice :\x01PING 123456\x01")
    assert bob.expect("PING", timeout=30).split(" ", 1)[1] == "NOTICE bob :\x01PING 123456\x01"
    quib.tick(10)
    bob.send("PRIVMSG alice :\x01PING abc\x01")
    quib.tick(10)
    bob.send("PRIVMSG alice :\x01FINGER\x01")
    finger = bob.expect("FINGER", timeout=30).split(" ", 1)[1]
    assert finger.startswith("NOTICE bob :\x01FINGER Alice Real (alice@example.org) Idle ")
    assert finger.endswith(" seconds\x01")
    quib.tick(10)
    bob.send("PRIVMSG alice :\x01TIME\x01")
    assert bob.expect("TIME", timeout=30).split(" ", 1)[1].startswith("NOTICE bob :\x01TIME ")
    # No reply ever came for the unsafe PING argument.
    bob.send("PRIVMSG alice :\x01PING 999\x01")
    later = bob.expect("PING", timeout=30)
    assert "abc" not in later
    assert quib.close_without_question() == 0


def string_table(*ids):
    """The program's own texts of the IRC string table, by id."""
    rc = (pathlib.Path(__file__).resolve().parents[2] / "src" / "resources" / "irc.rc").read_text()
    found = {}
    for m in re.finditer(r'^\s*(\d+)\s+"((?:[^"\\]|\\.)*)"', rc, re.M):
        found[int(m.group(1))] = m.group(2)
    return [found[i] for i in ids]


def status_title(quib):
    for c in quib.info()["children"]:
        if c["class"] == "Quib_Status":
            return c["title"]
    return None


def test_status_caption_follows_logon_and_the_retry(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    on_server, retrying, choosing, connecting = string_table(605, 607, 608, 609)
    registered = "Status: alice [+]" + on_server % f"TestNet (irc.test:{server.port})" + " (00:00)"
    wait_until(lambda: status_title(quib) == registered)
    # The server drops the link: the caption leaves the registered form for a retry form (this
    # server takes the retry at once, so the countdown may be over before it is read).
    conn.close()
    forms = [re.escape("Status: alice" + f).replace(re.escape("%d"), r"\d+").replace(re.escape("%s"), ".*")
             for f in (retrying, choosing, connecting)]
    wait_until(lambda: any(re.fullmatch(f, status_title(quib) or "") for f in forms))
    assert quib.close_without_question() == 0


def test_channels_list_links_and_invitation_replies(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    conn.send(b":irc.test 321 alice Channel :Users  Name\r\n"
              b":irc.test 322 alice #a 5 :first topic\r\n"
              b":irc.test 322 alice #b 2 :\r\n"
              b":irc.test 323 alice :End of /LIST\r\n"
              b":irc.test 364 alice hub.test irc.test :0 The hub\r\n"
              b":irc.test 365 alice * :End of /LINKS list.\r\n"
              b":irc.test 341 alice carol #test\r\n")
    wait_until(lambda: any(r[1] == "341" for r in quib.journal("event_fire")))
    # A listing nobody asked for is shown through the default filters (at least 3 users)
    # and not cached.
    chanlist = wait_until(lambda: window(quib, "Quib_ChanList", "Channels List"))
    assert chanlist["title"] == "Channels List [1/2]"
    # The links reply fills the links window, which $link reads; its caption counts the lines.
    wait_until(lambda: (links_window(quib) or {}).get("title") == "Links List [1]")
    assert quib.evaluate("$link(0)") == (1, "1")
    assert quib.evaluate("$link(1)") == (1, "hub.test")
    assert quib.close_without_question() == 0


def test_list_links_and_invite_against_ngircd(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    bob = irc_peer("bob")
    bob.send("JOIN #b")
    bob.expect(" 366 ")
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: window(quib, "Quib_Channel", "#test"))

    assert quib.command("/quote LIST")[0] == 1
    # ngircd lists its own server channel too; one user each is below the default filter.
    listed = wait_until(lambda: re.fullmatch(r"Channels List \[0/(\d+)\]",
                                             (window(quib, "Quib_ChanList", "Channels List") or {}).get("title", "")))
    assert int(listed.group(1)) >= 3

    before = len(quib.journal())
    assert quib.command("/links")[0] == 1
    # ngircd links only itself.
    wait_until(lambda: (links_window(quib) or {}).get("title") == "Links List [1]")
    assert quib.evaluate("$link(0)") == (1, "1")

    assert quib.command("/invite bob #test")[0] == 1
    assert bob.expect("INVITE").split(" ", 1)[1] in ("INVITE bob :#test", "INVITE bob #test")
    wait_until(lambda: any(r[1] == "341" for r in quib.journal("event_fire")))
    assert quib.close_without_question() == 0


def test_ban_and_kick_of_a_nick_known_only_by_names_wait_for_userhost(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    bob = irc_peer("bob")
    bob.send("JOIN #c")
    bob.expect(" 366 ")
    # alice joins second: NAMES tells her bob's nick but not his address.
    assert quib.command("/join #c")[0] == 1
    bob.expect("JOIN")
    bob.send("MODE #c +o alice")
    bob.expect("MODE")
    wait_until(lambda: quib.evaluate("$iif($me isop #c,T,F)")[1] == "T")
    assert quib.command("/ban -k #c bob 2 go away")[0] == 1
    assert bob.expect("MODE #c +b").split(" ", 1)[1] == "MODE #c +b *!*@127.0.0.1"
    assert bob.expect("KICK").split(" ", 1)[1] == "KICK #c bob :go away"
    assert quib.close_without_question() == 0


def outgoing(debug):
    text = debug.read_bytes().decode(errors="replace") if debug.exists() else ""
    return [line[3:].split(" ", 1)[1] for line in text.splitlines() if line.startswith("-> ")]


def logged_on_with_traffic_file(quib, settings_dir, ngircd, tmp_path, options):
    """Quib logged on to ngircd with extra option lines; the raw traffic file's path."""
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + options)
    quib.wait_logon()
    return debug


def after_logon(sent):
    """The lines sent, without the logon's own user mode, which may be written after the
    end of the MOTD has fired."""
    return [line for line in sent if not line.startswith("MODE alice +i")]


def test_join_on_invite_takes_the_channel_word_and_nothing_else(quib, settings_dir, ngircd, irc_peer, tmp_path):
    debug = logged_on_with_traffic_file(quib, settings_dir, ngircd, tmp_path, "n3=,,,,,,,,,,1\n")
    victim = irc_peer("victim")
    bob = irc_peer("bob")
    before = len(outgoing(debug))
    # ngircd relays the whole trailing text of an invitation to a channel that does not exist.
    bob.send("INVITE alice :#zz | msg victim hi $me")
    wait_until(lambda: window(quib, "Quib_Channel", "#zz"))
    quib.tick(3)
    sent = after_logon(outgoing(debug)[before:])
    assert sent[0] == "JOIN #zz"
    assert not [line for line in sent if not line.startswith(("JOIN #zz", "MODE #zz", "PONG"))], sent
    assert not [line for line in victim.lines(timeout=2) if "PRIVMSG" in line]
    assert quib.close_without_question() == 0


def test_rejoin_after_a_kick_sends_the_key_as_the_operator_set_it(quib, settings_dir, ngircd, irc_peer, tmp_path):
    debug = logged_on_with_traffic_file(quib, settings_dir, ngircd, tmp_path, "n0=,,,,,,,1\n")
    bob = irc_peer("bob")
    bob.send("JOIN #k")
    bob.expect(" 366 ")
    assert quib.command("/join #k")[0] == 1
    bob.expect("JOIN")
    wait_until(lambda: window(quib, "Quib_Channel", "#k"))
    # alice learns the key from the operator's MODE line.
    bob.send("MODE #k +k $me")
    bob.expect("MODE")
    wait_until(lambda: "$me" in window(quib, "Quib_Channel", "#k")["title"])
    before = len(outgoing(debug))
    bob.send("KICK #k alice :out")
    # The rejoin goes through only with the key as it stands: ngircd refuses any other.
    assert "JOIN" in bob.expect("alice!", timeout=30)
    quib.tick(3)
    sent = after_logon(outgoing(debug)[before:])
    assert sent[0] == "JOIN #k $me"
    assert not [line for line in sent if not line.startswith(("JOIN #k", "MODE #k", "PONG"))], sent
    assert quib.close_without_question() == 0
