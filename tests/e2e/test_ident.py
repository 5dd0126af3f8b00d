"""The ident server under Wine: a scripted server holds the logon open while the test asks on
the ident port as a server would; ngircd with ident lookups on sees the answered user name."""

import socket
import subprocess
import time

from conftest import IrcClient, free_port, status_lines, wait_until
from test_irc_link import QUIB_INI

IDENT_INI = QUIB_INI + "[ident]\nactive=yes\nuserid=alice\nsystem=UNIX\nport={port}\n"


def start(quib, settings_dir, ident_port, server_port=None):
    (settings_dir / "quib.ini").write_text(IDENT_INI.format(port=ident_port).replace("\n", "\r\n"))
    quib.args = ["-nalice"] + ([f"-s127.0.0.1:{server_port}"] if server_port else [])
    return quib.start()


def listening(port):
    # Not by connecting: an asker takes a logon's one ident answer.
    out = subprocess.run(["ss", "-tlnH", f"( sport = :{port} )"], capture_output=True, text=True).stdout
    return bool(out.strip())


def ask(port):
    return socket.create_connection(("127.0.0.1", port), timeout=30)


def closed_without_more(sock, timeout=30):
    """The bytes the server sent until it closed (None when it stayed open)."""
    sock.settimeout(timeout)
    data = b""
    try:
        while True:
            chunk = sock.recv(1024)
            if not chunk:
                return data
            data += chunk
    except socket.timeout:
        return None
    except ConnectionResetError:
        return data


def test_reply_numbers_only_listener_only_while_logging_on(quib, settings_dir, scripted):
    server = scripted()
    port = free_port()
    start(quib, settings_dir, port)
    # No connection waits for an answer: nobody listens.
    assert not listening(port)
    quib.command(f"/server 127.0.0.1:{server.port}")
    link = server.wait_connection()
    link.wait_for(b"USER ")
    assert wait_until(lambda: listening(port), 30)
    asker = ask(port)
    asker.sendall(b"6191, 23\r\n")
    asker.settimeout(30)
    assert asker.recv(1024) == b"6191, 23 : USERID : UNIX : alice\r\n"
    lines = status_lines(quib)
    assert any(l == "* Ident request from 127.0.0.1" for l in lines), lines
    assert "* Ident reply: 6191, 23 : USERID : UNIX : alice" in lines
    # Three ticks after the reply the client is closed (the program's own one-second timer
    # runs beside the test's ticks, so the exact count is left to the unit tests).
    quib.tick(3)
    assert closed_without_more(asker) == b""
    # Logged on: the listener closes.
    link.send(b":irc.test 001 alice :Welcome\r\n")
    assert wait_until(lambda: not listening(port), 30)


def test_malformed_requests_silence_and_a_second_asker(quib, settings_dir, scripted):
    # Each logon has one ident answer to give: every asker comes for a connection of its own.
    server = scripted()
    port = free_port()
    start(quib, settings_dir, port)

    def logon():
        n = len(server.connections)
        quib.command(f"/server -m 127.0.0.1:{server.port}")
        server.wait_connection(n).wait_for(b"USER ")

    for request in (b"1,2\r\nPRIVMSG #chan :hello!", b"6191 23\r\n", b"5,", b"5"):
        logon()
        asker = ask(port)
        asker.sendall(request)
        assert closed_without_more(asker) == b"", request
    # One asker at a time: the second is answered only once the silent first is closed by its
    # thirty-second countdown.
    logon()
    first = ask(port)
    time.sleep(1)
    logon()
    second = ask(port)
    second.sendall(b"1,2")
    assert closed_without_more(second, 3) is None
    quib.tick(30)
    assert closed_without_more(first) == b""
    second.settimeout(30)
    assert second.recv(1024) == b"1, 2 : USERID : UNIX : alice\r\n"


def who_user(peer, nick):
    """The user name the server shows for nick (WHO), or None while nick is not on."""
    peer.send(f"WHO {nick}")
    user = None
    for line in peer.lines(10):
        words = line.split()
        if len(words) > 7 and words[1] == "352" and words[7] == nick:
            user = words[4]
        if len(words) > 1 and words[1] == "315":
            return user
    return user


def test_ngircd_with_ident_sees_the_user_without_tilde(quib, settings_dir, ngircd_with):
    # ngircd asks on the real ident port.
    server = ngircd_with(ident=True)
    start(quib, settings_dir, 113, server.port)
    peer = IrcClient(server.port, "bob")
    try:
        assert wait_until(lambda: who_user(peer, "alice"), 60)
        assert who_user(peer, "alice") == "alice"
    finally:
        peer.close()
