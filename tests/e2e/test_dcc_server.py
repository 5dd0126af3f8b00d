"""The DCC server of a running Quib on ngircd, reached by Python peers without IRC: chats, a
file-server session on a fixture tree (with names that try to leave its home), files fetched
with a second connection, files offered to us, refusals and silence."""

import socket
import struct
import time

from conftest import free_port, unix_to_windows, wait_until
from test_channels import start_quib

# The DCC server listens on a free port and takes chats, files and file-server sessions;
# chats and gets are accepted without asking (n0[14], n0[17]); the file-type filter (n6[27])
# and both warnings are off.
QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
[warn]
dcc=off
fserve=off
[options]
n0=,,,,,,,,,,,,,,1,,,1
n6=,,,,,,,,,,,,,,,,,,,,,,,,,,,0
[dccserver]
n0=1,{port},1,1,1,0
[fileserver]
homedir={home}
"""


def fixture_tree(tmp_path):
    home = tmp_path / "share"
    (home / "sub").mkdir(parents=True)
    (home / "a.txt").write_bytes(b"".join(b"line %d\r\n" % i for i in range(1, 13)))
    (home / "b.txt").write_bytes(b"bee\r\n")
    (home / "sub" / "d.txt").write_bytes(b"dee\r\n")
    (tmp_path / "secret.txt").write_bytes(b"SECRET\r\n")
    return home


def started(quib, settings_dir, ngircd, tmp_path):
    """alice on ngircd with the DCC server on; its port."""
    port = free_port()
    home = fixture_tree(tmp_path)
    (settings_dir / "downloads").mkdir(exist_ok=True)
    start_quib(quib, settings_dir, ngircd.port, QUIB_INI.format(port=port, home=unix_to_windows(home)))
    wait_until(lambda: any(r[1] == "376" for r in quib.journal("event_fire")), timeout=90)
    return port


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=20)


def read_until(sock, end):
    data = b""
    while not data.endswith(end):
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    return data


def read_all(sock):
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except (ConnectionResetError, socket.timeout):
            break
        if not chunk:
            break
        data += chunk
    return data


def test_a_chat_request_opens_a_chat_and_refusals_close_quietly(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    peer = connect(port)
    peer.sendall(b"100 b|ob more words\n")
    assert read_until(peer, b"\n") == b"101 alice\n"
    wait_until(lambda: quib.evaluate("$chat(b_ob).status")[1] == "active")
    peer.sendall(b"hello there\n")
    wait_until(lambda: quib.evaluate("$line(=b_ob,0)")[1] not in ("", "0") and any(
        quib.evaluate(f"$line(=b_ob,{i})")[1].endswith("<b_ob> hello there")
        for i in range(1, int(quib.evaluate("$line(=b_ob,0)")[1]) + 1)))
    # Lines the server does not take close without a word; it goes on listening after each.
    for line in (b"200 x\n", b"hello\n", b"100\n", b"1"):
        bad = connect(port)
        bad.sendall(line)
        assert read_all(bad) == b""
    for line, reply in ((b"120 bob -5 f.txt\n", b"150 unavailable\n"), (b"130 bob a.txt\n", b"150 unavailable\n")):
        refused = connect(port)
        refused.sendall(line)
        assert read_all(refused) == reply
    # A client that says nothing is closed after fifteen seconds of ticks, not before. The
    # program's own one-second timer counts too: under load the loop below takes real seconds.
    silent = connect(port)
    silent.setblocking(False)
    silent_since = time.monotonic()
    ticks = 0
    while ticks < 40:
        quib.tick(1)
        ticks += 1
        quib.evaluate("$true")
        try:
            if silent.recv(1) == b"":
                break
        except BlockingIOError:
            pass
    real_ticks = int(time.monotonic() - silent_since) + 1
    assert 15 - real_ticks <= ticks < 40
    still = connect(port)
    still.sendall(b"100 carol\n")
    assert read_until(still, b"\n") == b"101 alice\n"
    peer.close()
    still.close()
    assert quib.close_without_question() == 0


def test_a_file_server_session_browses_home_and_never_leaves_it(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    peer = connect(port)
    peer.sendall(b"110 bob\n")
    greeting = read_until(peer, b"[\\]\n")
    assert greeting.startswith(b"111 alice\nQuib ") and b" File Server\n" in greeting

    def ask(line, end):
        peer.sendall(line + b"\n")
        return read_until(peer, end)

    listing = ask(b"dir", b"End of list\n")
    assert listing.startswith(b"[\\*.*]\nSUB\na.txt")
    assert b"b.txt" in listing and b"secret" not in listing
    assert ask(b"dir ..\\*.*", b"End of list\n") == listing
    assert ask(b"cd sub", b"]\n") == b"[\\sub]\n"
    assert ask(b"cd ..\\..", b"]\n") == b"[\\]\n"
    assert ask(b"cd ..", b"]\n") == b"[\\]\n"
    assert ask(b"cd a/b", b"\n").startswith(b"Invalid folder name")
    page = ask(b"read -2 a.txt", b"---\n")
    assert page.startswith(b"line 1\nline 2\nline 3\nline 4\nline 5\n--- 40% read")
    assert ask(b"s", b"]\n") == b"[\\]\n"
    for line in (b"read ..\\secret.txt", b"read sub\\..\\..\\secret.txt", b"read ../secret.txt"):
        assert ask(line, b"\n") == b"Cannot read that file\n", line
    # Files come through a second connection with the session's own request.
    for name in (b"..\\secret.txt", b"sub\\..\\..\\secret.txt", b"../secret.txt", b"nosuch.txt"):
        other = connect(port)
        other.sendall(b"130 bob " + name + b"\n")
        assert read_all(other) == b"150 unavailable\n", name
    getter = connect(port)
    getter.sendall(b"130 bob ..\\a.txt\n")
    want = (tmp_path / "share" / "a.txt").read_bytes()
    assert read_until(getter, b"\n") == b"131 alice %d\n" % len(want)
    getter.sendall(b"132 bob 0\n")
    data = b""
    while len(data) < len(want):
        chunk = getter.recv(65536)
        assert chunk
        data += chunk
        getter.sendall(struct.pack(">I", len(data)))
    assert data == want
    getter.close()
    peer.sendall(b"bye\n")
    assert read_all(peer) == b""
    assert b"SECRET" not in data
    assert quib.close_without_question() == 0


def test_an_offered_file_lands_in_the_receive_folder(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    sender = connect(port)
    sender.sendall(b"120 bob 10 ..\\f.txt\n")
    assert read_until(sender, b"\n") == b"121 alice 0\n"
    sender.sendall(b"0123456789")
    acks = b""
    while len(acks) < 4 or struct.unpack(">I", acks[-4:])[0] < 10:
        chunk = sender.recv(64)
        assert chunk
        acks += chunk
    target = settings_dir / "downloads" / "f.txt"
    wait_until(lambda: target.exists() and target.read_bytes() == b"0123456789")
    sender.close()
    assert quib.close_without_question() == 0
