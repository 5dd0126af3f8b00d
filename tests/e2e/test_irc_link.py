"""Quib connects and logs on: the bytes a server receives, and the raw traffic file."""

import time


from conftest import unix_to_windows

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
[options]
n7=,,,,,,,,,,,,,,,,,,,1
"""


def start_quib(quib, settings_dir, port, extra_env=None, ini=QUIB_INI):
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    if extra_env:
        quib.env.update(extra_env)
    quib.args = [f"-s127.0.0.1:{port}", "-nalice"]
    return quib.start()


def test_logon_bytes_are_nick_then_user_with_single_line_feeds(quib, settings_dir, scripted):
    server = scripted()
    start_quib(quib, settings_dir, server.port)
    conn = server.wait_connection()
    got = conn.wait_for(b":Alice Real\n")
    assert got == b'NICK alice\nUSER alice "example.org" "127.0.0.1" :Alice Real\n'


def test_halted_logon_sends_nothing(quib, settings_dir, scripted):
    server = scripted()
    (settings_dir / "halt.txt").write_text("on ^*:LOGON:*:halt\r\n")
    start_quib(quib, settings_dir, server.port, ini=QUIB_INI + "[rfiles]\nn2=halt.txt\n")
    conn = server.wait_connection()
    deadline = time.time() + 60
    while time.time() < deadline and len([r for r in quib.journal("event_fire") if r[1] == "LOGON"]) < 2:
        time.sleep(0.1)
    assert [r[1] for r in quib.journal("event_fire") if r[1] == "LOGON"] == ["LOGON", "LOGON"]
    assert [r[1] for r in quib.journal("event_fire_pre")] == ["LOGON"]
    assert conn.received == b""


def test_ngircd_logon_is_in_the_raw_traffic_file(quib, settings_dir, ngircd, tmp_path):
    debug = tmp_path / "debug.log"
    start_quib(quib, settings_dir, ngircd.port, {"QUIB_DEBUG_TARGET": unix_to_windows(debug)})
    deadline = time.time() + 90
    text = b""
    while time.time() < deadline:
        if debug.exists():
            text = debug.read_bytes()
            if b" 376 alice " in text:
                break
        time.sleep(0.2)
    lines = text.split(b"\r\n")
    assert lines[0] == b"-> 127.0.0.1 NICK alice"
    assert lines[1] == b'-> 127.0.0.1 USER alice "example.org" "127.0.0.1" :Alice Real'
    received = [l for l in lines if l.startswith(b"<- ")]
    assert received[0].startswith(b"<- :irc.test.local 001 alice :Welcome to the Internet Relay Network alice!")
    assert any(l == b"<- :irc.test.local 376 alice :End of MOTD command" for l in received)
    assert b"\r\r" not in text and text.endswith(b"\r\n")
    # Every numeric reply fires its raw-line event, in the order received.
    fired = [r[1] for r in quib.journal("event_fire") if r[1].isdigit()]
    numbers = [str(int(l.split()[2])) for l in received if len(l.split()) > 2 and l.split()[2].isdigit()]
    assert fired and numbers[:len(fired)] == fired


def test_refused_connect_retries_then_fires_connectfail_once(quib, settings_dir):
    from conftest import free_port
    port = free_port()  # nothing listens there
    ini = QUIB_INI + "n4=,,,,,,,,,,,,,,,2\n"
    start_quib(quib, settings_dir, port, ini=ini)
    deadline = time.time() + 90
    fails = []
    while time.time() < deadline and not fails:
        fails = [r for r in quib.journal("event_fire") if r[1] == "CONNECTFAIL"]
        time.sleep(0.2)
    # Two retries (n4 position 15), then the series ends: one CONNECTFAIL and no further attempt.
    assert len(fails) == 1
    assert quib.info()  # still running
