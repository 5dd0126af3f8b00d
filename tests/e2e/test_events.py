"""Remote events with Quib logged on: a script file named in [rfiles] answers a peer on
ngircd (TEXT, INPUT, raw numerics, CTCP, event identifiers), and a scripted server's MODE
lines fan out into RAWMODE, MODE and the per-change events in order."""

from test_channels import LOGON, QUIB_INI, start_quib, wait_until, window
from test_messages import edit_box

REPLIES = """on *:TEXT:*hello*:#:/msg $chan hi $nick
on *:TEXT:*private*:?:/msg $nick chan=[ $+ $chan $+ ]
on *:INPUT:#:if ($1 == secret) halt
raw 332:*:/msg peer topic $2-
ctcp *:PING:*:/msg $nick pinged
on *:ACTION:*:#:/msg $chan event $event
on *:JOIN:#:/msg $chan knick=[ $+ $knick $+ ] wildsite= $+ $wildsite
"""

MODES = """on *:RAWMODE:#:/msg peer rawmode $1-
on *:MODE:#:/msg peer mode $1-
on *:SERVERMODE:#:/msg peer servermode $1-
on *:OP:#:/msg peer op $opnick $modefirst $modelast
on *:SERVEROP:#:/msg peer serverop $opnick
on *:VOICE:#:/msg peer voice $vnick $modefirst $modelast
on *:UNBAN:#:/msg peer unban $banmask $modefirst $modelast
on *:BAN:#:/msg peer ban $banmask bnick=[ $+ $bnick $+ ]
"""


def with_script(settings_dir, text):
    (settings_dir / "events.txt").write_text(text.replace("\n", "\r\n"))
    return QUIB_INI + "[rfiles]\nn2=events.txt\n"


def said_by_quib(peer, text, timeout=30):
    line = peer.expect(text, timeout=timeout)
    assert line.startswith(":alice!"), line
    return line.split(" ", 1)[1]


def test_a_script_answers_a_peer_on_the_server(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port, ini=with_script(settings_dir, REPLIES))
    quib.wait_logon()
    peer = irc_peer("peer")
    peer.send("JOIN #t")
    peer.expect(" 366 ")
    peer.send("TOPIC #t :the topic text")
    peer.expect("TOPIC #t")
    # Joining a channel that has a topic runs the 332 line.
    assert quib.command("/quote join #t")[0] == 1
    topic = said_by_quib(peer, "topic")
    assert topic.startswith("PRIVMSG peer :topic ") and topic.endswith("the topic text"), topic
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#t"))

    # The peer's own join: $knick has no value, $wildsite is built from its address.
    peer.send("PART #t")
    peer.send("JOIN #t")
    assert said_by_quib(peer, "knick=") == "PRIVMSG #t :knick=[] wildsite=*!*@127.0.0.1"

    peer.send("PRIVMSG #t :hello there")
    assert said_by_quib(peer, " :hi ") == "PRIVMSG #t :hi peer"
    # The same text in private does not answer; a private TEXT body has no $chan.
    peer.send("PRIVMSG alice :hello there")
    peer.send("PRIVMSG alice :private")
    assert said_by_quib(peer, "chan=") == "PRIVMSG peer :chan=[]"

    peer.send("PRIVMSG #t :\x01ACTION waves\x01")
    assert said_by_quib(peer, "event ") == "PRIVMSG #t :event action"

    peer.send("PRIVMSG alice :\x01PING 12345\x01")
    assert said_by_quib(peer, "pinged") == "PRIVMSG peer :pinged"

    # A halting INPUT body keeps the typed line from the server.
    edit = edit_box(quib, chan)
    for typed in ("secret", "other"):
        r = quib.probe("type", str(edit["hwnd"]), typed)
        assert r.returncode == 0, r.stdout + r.stderr
    line = said_by_quib(peer, "PRIVMSG #t :")
    assert line == "PRIVMSG #t :other", line
    assert quib.close_without_question() == 0


def test_mode_changes_fan_out_in_order(quib, settings_dir, scripted):
    server = scripted()
    start_quib(quib, settings_dir, server.port, ini=with_script(settings_dir, MODES))
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(LOGON)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#t\r\n"
              b":irc.test 353 alice = #t :@alice bob\r\n"
              b":irc.test 366 alice #t :End of /NAMES list.\r\n"
              b":peer!p@127.0.0.1 MODE #t +b x!*@*\r\n")
    conn.wait_for(b"PRIVMSG peer :ban x!*@*")
    start = len(conn.lines())
    conn.send(b":peer!p@127.0.0.1 MODE #t +ovm-b alice bob x!*@*\r\n")
    conn.wait_for(b"PRIVMSG peer :unban")

    def events_since(first):
        got = []
        for raw in conn.lines()[first:]:
            text = raw.rstrip(b"\r").decode(errors="replace")
            if text.startswith("PRIVMSG peer :"):
                got.append(text[len("PRIVMSG peer :"):])
        return got

    got = events_since(start - 1)
    assert [g.split(" ")[0] for g in got] == ["rawmode", "mode", "op", "voice", "unban"], got
    assert got[2:] == ["op alice $true $false", "voice bob $false $false", "unban x!*@* $false $true"], got
    # A server's change is SERVEROP, not OP; a host-only ban mask names no nick.
    start = len(conn.lines())
    conn.send(b":irc.test MODE #t +o bob\r\n"
              b":peer!p@127.0.0.1 MODE #t +b *!*@h\r\n")
    conn.wait_for(b"PRIVMSG peer :ban *!*@h")
    got = events_since(start - 1)
    assert "serverop bob" in got and not any(g.startswith("op ") for g in got), got
    assert "ban *!*@h bnick=[]" in got, got
    assert quib.close_without_question() == 0


def test_start_up_runs_start_once_and_aliases_answer_as_identifiers(quib, settings_dir):
    (settings_dir / "aliases.ini").write_text("[aliases]\r\nn0=greet return $1 - $2 - $0\r\n")
    (settings_dir / "events.txt").write_text("on *:START:/inc %starts\r\non *:LOAD:/inc %loads\r\n")
    ini = QUIB_INI + "[afiles]\nn0=aliases.ini\n[rfiles]\nn2=events.txt\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.start()
    # The evaluate message reaches an alias as a custom identifier.
    assert wait_until(lambda: quib.evaluate("$greet(a b, c)") == (1, "a b - c - 2"))
    # START ran once at start-up; LOAD is for files loaded later.
    assert quib.evaluate("%starts") == (1, "1")
    assert quib.evaluate("$len(%loads)") == (1, "0")
    # Files on disk stay where they are: no scripts folder is made.
    assert not (settings_dir / "scripts").exists()
    assert quib.close_without_question() == 0
