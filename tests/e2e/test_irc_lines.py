"""Server lines in: the greeting and the on-connect sequence, keep-alive, nick in use and
redirects, played by a scripted server."""

import time


from test_irc_link import QUIB_INI, start_quib

GREETING = (
    b":srv 001 alice :Welcome to the TestNet IRC Network alice!a@127.0.0.1\r\n"
    b":srv 004 alice srv test-1.0 iow imnst\r\n"
    b":srv 005 alice NETWORK=TestNet NAMESX UHNAMES PREFIX=(ov)@+ :are supported\r\n"
    b":srv 376 alice :End of MOTD\r\n"
)


def test_greeting_runs_the_on_connect_sequence_and_pings_are_answered(quib, settings_dir, scripted):
    server = scripted()
    ini = QUIB_INI + "[perform]\nn0=/raw PERFORMED\n"
    start_quib(quib, settings_dir, server.port, ini=ini)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(GREETING)
    got = conn.wait_for(b"PROTOCTL UHNAMES\n")
    tail = got[got.index(b"MODE alice +i\n"):]
    assert tail.startswith(b"MODE alice +i\nPROTOCTL NAMESX\nPROTOCTL UHNAMES\n")
    assert [r[1] for r in quib.journal("event_fire") if r[1] == "CONNECT"] == ["CONNECT"]
    # The old main-file perform list moved to perform.ini as an all-network entry.
    deadline = time.time() + 30
    while time.time() < deadline and not (settings_dir / "perform.ini").exists():
        time.sleep(0.1)
    assert b"All Networks,/raw PERFORMED" in (settings_dir / "perform.ini").read_bytes()
    for _ in range(3):
        conn.send(b"PING :srv\r\n")
    got = conn.wait_for(b"PONG :srv\nPONG :srv\nPONG :srv\n")
    assert not conn.closed


def test_nick_in_use_during_logon_tries_the_alternative_once(quib, settings_dir, scripted):
    server = scripted()
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice,alice_"]
    quib.start()
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(b":srv 433 * alice :Nickname already in use\r\n")
    conn.wait_for(b"NICK alice_\n")
    conn.send(b":srv 433 * alice_ :Nickname already in use\r\n")
    # The second refusal gives up: the client sends nothing more, and later lines still arrive.
    conn.send(b"PING :after\r\n")
    got = conn.wait_for(b"PONG :after\n")
    assert got.count(b"NICK ") == 2


def test_redirect_goes_to_the_announced_server_without_the_password(quib, settings_dir, scripted):
    first = scripted()
    second = scripted()
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    # The configured server carries a password.
    (settings_dir / "servers.ini").write_text(
        f"[servers]\r\nn0=HomeSERVER:127.0.0.1:{first.port}:secretGROUP:Home\r\n")
    quib.args = [f"-s127.0.0.1:{first.port}", "-nalice"]
    quib.start()
    conn = first.wait_connection()
    got = conn.wait_for(b":Alice Real\n")
    assert got.startswith(b"PASS secret\n")
    conn.send(f":srv 010 alice localhost {second.port} :use this\r\n".encode())
    conn.close()
    other = second.wait_connection(timeout=90)
    got = other.wait_for(b":Alice Real\n")
    assert got.startswith(b"NICK alice\n")
    assert b"PASS" not in got
    assert b"secret" not in got


def test_a_burst_of_messages_that_each_open_a_window_loses_and_doubles_nothing(quib, settings_dir, scripted):
    # Each message opens a query window, which takes a reader burst past its time: the burst
    # yields in the middle of the one write and the rest comes later, in order.
    server = scripted()
    start_quib(quib, settings_dir, server.port)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(GREETING)
    conn.wait_for(b"MODE alice +i\n")
    count = 150
    burst = b"".join(b":peer%d!~p%d@127.0.0.1 PRIVMSG alice :message %d\r\n:srv NOTICE alice :seq %d\r\n"
                     % (i, i, i, i) for i in range(count))
    conn.send(burst + b"PING :all\r\n")
    conn.wait_for(b"PONG :all\n", timeout=300)
    assert quib.evaluate("$query(0)")[1] == str(count)
    seen = [line.split("seq ", 1)[1] for line in quib.window_lines() if "seq " in line]
    assert seen == [str(i) for i in range(count)]
    for i in (0, count // 2, count - 1):
        messages = [line for line in quib.window_lines(f"peer{i}") if "message" in line]
        assert len(messages) == 1 and messages[0].endswith(f"message {i}"), (i, messages)
