"""The DCC server of a running Quib on ngircd, reached by Python peers without IRC: chats, a
file-server session on a fixture tree (with names that try to leave its home), files fetched
with a second connection, files offered to us, refusals by limits, the ignore list and scripts,
silence, idle file-server sessions, the default port and a new port given on the options page."""

import os
import socket
import struct
import time

import pytest

from conftest import free_port, status_lines, unix_to_windows, wait_until
from test_channels import start_quib
from test_options import open_options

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


def started(quib, settings_dir, ngircd, tmp_path, options="", manual_tick=False):
    """alice on ngircd with the DCC server on, and more [options] lines; its port. With
    manual_tick the program runs no one-second tick of its own: only the test's ticks count."""
    port = free_port()
    if manual_tick:
        quib.env["QUIB_MANUAL_TICK"] = "1"
    home = fixture_tree(tmp_path)
    (settings_dir / "downloads").mkdir(exist_ok=True)
    start_quib(quib, settings_dir, ngircd.port, QUIB_INI.format(port=port, home=unix_to_windows(home)).replace("[options]\n", "[options]\n" + options))
    quib.wait_logon()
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


def wait_accepted(port):
    """Waits until the program has taken every connection waiting on its listener (its
    accept queue, the receive queue of a listening socket in /proc/net/tcp, is empty)."""
    def queue():
        with open("/proc/net/tcp") as table:
            for row in table.read().splitlines()[1:]:
                fields = row.split()
                if fields[1].endswith(f":{port:04X}") and fields[3] == "0A":
                    return int(fields[4].split(":")[1], 16)
        return None
    wait_until(lambda: queue() == 0)


def still_open(quib, sock):
    """True when nothing came and the socket is open, once the program is done with what it
    was sent (a non-blocking socket)."""
    quib.evaluate("$true")
    try:
        sock.recv(65536)
    except BlockingIOError:
        return True
    return False


def read_to_close(sock):
    """What comes until the program closes the socket; a socket left open fails the test."""
    sock.settimeout(20)
    data = b""
    try:
        while chunk := sock.recv(65536):
            data += chunk
    except ConnectionResetError:
        pass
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
    port = started(quib, settings_dir, ngircd, tmp_path, manual_tick=True)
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
    # A client that says nothing is closed on the fifteenth tick after it was taken.
    silent = connect(port)
    wait_accepted(port)
    silent.setblocking(False)
    quib.tick(14)
    assert still_open(quib, silent)
    quib.tick(1)
    assert read_to_close(silent) == b""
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


def refused_with(port, line):
    sock = connect(port)
    sock.sendall(line)
    return read_all(sock)


# A script that answers offered files as %answer says.
ANSWER_SCRIPT = "on *:DCCSERVER:send:if (%answer == halt) halt | elseif (%answer == reject) dcc reject\r\n"


def test_limits_the_ignore_list_and_scripts_refuse_requests(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    # Four chats from one address, then a fifth.
    chats = []
    for n in range(1, 5):
        chats.append(connect(port))
        chats[-1].sendall(b"100 bob%d\n" % n)
        assert read_until(chats[-1], b"\n") == b"101 alice\n", n
    assert refused_with(port, b"100 eve\n") == b"150 unavailable\n"
    # One file-server session from one address.
    session = connect(port)
    session.sendall(b"110 bob\n")
    assert read_until(session, b"[\\]\n").startswith(b"111 alice\n")
    assert refused_with(port, b"110 carl\n") == b"150 unavailable\n"
    # Files from an ignored address are rejected; the list is switched on by the addition.
    assert quib.command("/ignore -d *!*@127.0.0.1")[0] == 1
    assert refused_with(port, b"120 bob 10 f.txt\n") == b"151 rejected\n"
    assert quib.command("/ignore -r *!*@127.0.0.1")[0] == 1
    # A script that halts the event makes it unavailable; one that rejects the file, rejected.
    (settings_dir / "answer.qbs").write_text(ANSWER_SCRIPT)
    assert quib.command(f'/load -rs "{unix_to_windows(settings_dir / "answer.qbs")}"')[0] == 1
    for answer, reply in (("halt", b"150 unavailable\n"), ("reject", b"151 rejected\n")):
        assert quib.command(f"/set %answer {answer}")[0] == 1
        assert refused_with(port, b"120 bob 10 f.txt\n") == reply, answer
    assert quib.evaluate("$get(0)")[1] == "0"
    # After every refusal the server still takes a file.
    assert quib.command("/unset %answer")[0] == 1
    sender = connect(port)
    sender.sendall(b"120 bob 3 g.txt\n")
    assert read_until(sender, b"\n") == b"121 alice 0\n"
    sender.sendall(b"abc")
    wait_until(lambda: (settings_dir / "downloads" / "g.txt").exists() and
               (settings_dir / "downloads" / "g.txt").read_bytes() == b"abc")
    for sock in chats + [session, sender]:
        sock.close()
    assert quib.close_without_question() == 0


IDLE_WARNING = b"The file server will close soon for lack of activity\n"


@pytest.mark.parametrize("limit, warned", [(120, True), (20, False)])
def test_an_idle_file_server_session_is_warned_then_ended(quib, settings_dir, ngircd, tmp_path, limit, warned):
    # The idle limit is the twentieth number of n2. A limit under 30 ends with no warning.
    port = started(quib, settings_dir, ngircd, tmp_path, options="n2=" + "," * 19 + f"{limit}\n",
                   manual_tick=True)
    peer = connect(port)
    peer.sendall(b"110 bob\n")
    read_until(peer, b"[\\]\n")
    peer.setblocking(False)
    quiet = limit - 30 if warned else limit
    quib.tick(quiet - 1)
    assert still_open(quib, peer)
    quib.tick(1)
    peer.settimeout(20)
    if warned:
        assert read_until(peer, IDLE_WARNING) == IDLE_WARNING
        peer.setblocking(False)
        quib.tick(29)
        assert still_open(quib, peer)
        quib.tick(1)
    assert IDLE_WARNING not in read_to_close(peer)
    peer.close()
    assert quib.close_without_question() == 0


def test_without_a_port_the_server_asks_for_port_59(quib, settings_dir, ngircd, tmp_path):
    home = fixture_tree(tmp_path)
    ini = QUIB_INI.format(port=0, home=unix_to_windows(home)).replace("n0=1,0,1,1,1,0", "n0=1")
    start_quib(quib, settings_dir, ngircd.port, ini)
    quib.wait_logon()
    quib.command("/dcc server")
    assert wait_until(lambda: any("DCC server is on, port 59 (" in line for line in status_lines(quib)))
    # Only a privileged user may listen there; otherwise the bind fails and nothing listens.
    if os.geteuid() == 0:
        assert refused_with(59, b"100 bob\n") == b"101 alice\n"
    else:
        with pytest.raises(ConnectionRefusedError):
            connect(59)
    # A failed bind leaves nothing in the way of another port.
    other = free_port()
    assert quib.command(f"/dcc server on {other}")[0] == 1
    peer = wait_until(lambda: try_connect(other), timeout=30)
    peer.sendall(b"100 bob\n")
    assert read_until(peer, b"\n") == b"101 alice\n"
    peer.close()
    assert quib.close_without_question() == 0


def try_connect(port):
    try:
        return connect(port)
    except ConnectionRefusedError:
        return None


def test_a_new_port_on_the_options_page_moves_the_server(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    first = connect(port)
    first.sendall(b"100 bob\n")
    assert read_until(first, b"\n") == b"101 alice\n"
    new = free_port()
    box = open_options(quib, 153)
    quib.ctl(box, 590, "settext", str(new))
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    peer = wait_until(lambda: try_connect(new), timeout=30)
    peer.sendall(b"100 carol\n")
    assert read_until(peer, b"\n") == b"101 alice\n"
    with pytest.raises(ConnectionRefusedError):
        connect(port)
    ini = (settings_dir / "quib.ini").read_text().replace("\r", "")
    assert f"[dccserver]\nn0=1,{new},1,1,1,0\n" in ini
    # The chat that came through the old port goes on.
    assert quib.evaluate("$chat(bob).status")[1] == "active"
    for sock in (first, peer):
        sock.close()
    assert quib.close_without_question() == 0


def test_a_peer_that_reads_slowly_gets_every_line_once(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    home = tmp_path / "share"
    # Long names make a listing of a quarter megabyte.
    names = [f"f{n:04d}" + "n" * 100 + ".txt" for n in range(2000)]
    for name in names:
        (home / name).write_bytes(b"x")
    rows = [b"row %06d " % n + b"x" * 88 for n in range(10507)]
    (home / "long.txt").write_bytes(b"".join(row + b"\r\n" for row in rows))
    # A small receive window, read a little at a time. Wine takes whole sends into its own
    # buffers here, so output left over part way is tested on the host build.
    peer = socket.socket()
    peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
    peer.settimeout(20)
    peer.connect(("127.0.0.1", port))

    def slowly(end, pause=True):
        if pause:
            time.sleep(0.3)
        data = b""
        while not data.endswith(end):
            chunk = peer.recv(700)
            assert chunk, data[-200:]
            data += chunk
        return data

    peer.sendall(b"110 bob\n")
    slowly(b"[\\]\n")
    peer.sendall(b"dir\n")
    listing = slowly(b"End of list\n").decode()
    assert [name for name in names if listing.count(name) != 1] == []
    peer.sendall(b"read -50 long.txt\n")
    got = []
    while True:
        page = slowly(b"---\n" if len(got) + 50 < len(rows) else b"]\n", len(got) % 2500 == 0)
        got += [line for line in page.split(b"\n") if line.startswith(b"row ")]
        if page.endswith(b"]\n"):
            break
        peer.sendall(b"c\n")
    assert got == rows
    peer.sendall(b"bye\n")
    peer.close()
    assert quib.close_without_question() == 0


UNKNOWN = b"Unknown command; type help for the list\n"
NO_FOLDER = b"No such folder\n"
NO_READ = b"Cannot read that file\n"


def test_hostile_session_lines_get_their_answers_and_the_session_goes_on(quib, settings_dir, ngircd, tmp_path):
    port = started(quib, settings_dir, ngircd, tmp_path)
    peer = connect(port)
    peer.sendall(b"110 bob\n")
    read_until(peer, b"[\\]\n")
    # A line of 5,000 characters reaches the session cut in two.
    for line, reply in ((b"x" * 5000, UNKNOWN * 2), (b"cd " + b"a" * 300, NO_FOLDER),
                        (b"read -x " + b"b" * 200, NO_READ), (b"cd lpt1", NO_FOLDER), (b"read con", NO_READ),
                        (b"read nul.txt", NO_READ), (b"\x01\x02\xff", UNKNOWN)):
        peer.sendall(line + b"\n")
        got = b""
        while len(got) < len(reply):
            chunk = peer.recv(65536)
            assert chunk, got
            got += chunk
        assert got == reply, line[:20]
    many = b"dir" + b"".join(b" -%d" % (n % 9 + 1) for n in range(45))
    peer.sendall(many + b"\n")
    assert read_until(peer, b"End of list\n").startswith(b"[\\*.*]\n")
    # Blanks alone get nothing; the next command is answered as ever.
    peer.sendall(b"         \nfoo\n")
    assert read_until(peer, b"\n") == UNKNOWN
    peer.sendall(b"bye\n")
    assert read_all(peer) == b""
    assert quib.close_without_question() == 0
