"""Files a running Quib receives over DCC from a peer on ngircd: irssi as the real sender dave
(asked about, resumed, passive), and a scripted sender for what no real client does on
purpose: bytes pushed past the offered size, names with folders or device names, and the
program's own files offered back to it."""

import hashlib
import os
import re
import shutil
import socket
import struct
import subprocess
import threading

import pytest

from conftest import BUILD, status_lines, unix_to_windows, wait_until
from irssi_peer import IrssiPeer, have_irssi
from test_proxy import Dante

# alice takes offers herself (n0[14] 1) and overwrites (n3[26] 2) unless a test says otherwise;
# the warning about received files and the file-type filter (n6[27]) are off.
QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
[warn]
dcc=off
[options]
n0=,,,,,,,,,,,,,,{mode}
n3=,,,,,,,,,,,,,,,,,,,,,,,,,,{action}
n6=,,,,,,,,,,,,,,,,,,,,,,,,,,,0
"""

EVENTS = """on *:FILERCVD:*.txt:hinc -m got texts
on *:FILERCVD:*:hadd -m got rcvd $nick $filename
on *:GETFAIL:*:hadd -m got fail $nick $filename
"""


def start(quib, settings_dir, tmp_path, port, action=2, extra="", mode=1):
    """alice on ngircd with the events script; the file her raw lines go to."""
    (settings_dir / "downloads").mkdir(exist_ok=True)
    (settings_dir / "events.txt").write_text(EVENTS.replace("\n", "\r\n"))
    ini = QUIB_INI.format(action=action, mode=mode) + "[rfiles]\nn2=events.txt\n" + extra
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{port}", "-nalice"]
    quib.start()
    wait_until(lambda: debug.exists() and b" 376 alice " in debug.read_bytes(), timeout=90)
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    return debug


def sent(debug, pattern, timeout=30):
    """The first line alice sent that matches the pattern, waited for."""
    rx = re.compile(pattern)

    def find():
        for line in debug.read_text(errors="replace").splitlines():
            if "->" in line:
                m = rx.search(line)
                if m:
                    return m
        return None

    return wait_until(find, timeout=timeout)


def shown(quib, text):
    return wait_until(lambda: next((line for line in status_lines(quib) if text in line), None), timeout=60)


class Sender:
    """A listening sender: offers go out through the IRC peer, the data through the socket."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]

    def accept(self):
        conn, _ = self.listener.accept()
        conn.settimeout(60)
        self.listener.close()
        return conn


def push(conn, data, size, width=4):
    """Sends data while reading acknowledgements until one reaches size; the last one."""
    out = [0]

    def read_acks():
        buf = b""
        while out[0] < size:
            chunk = conn.recv(4096)
            if not chunk:
                return
            buf += chunk
            while len(buf) >= width:
                out[0] = struct.unpack(">I" if width == 4 else ">Q", buf[:width])[0]
                buf = buf[width:]

    reader = threading.Thread(target=read_acks)
    reader.start()
    conn.sendall(data)
    reader.join(60)
    return out[0]


def until_closed(conn):
    conn.settimeout(60)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass
    conn.close()


def test_an_offered_file_arrives_whole_and_bytes_past_its_size_are_dropped(quib, settings_dir, tmp_path, ngircd,
                                                                             irc_peer):
    start(quib, settings_dir, tmp_path, ngircd.port)
    dave = irc_peer("dave")
    data = os.urandom(1 << 20)
    sender = Sender()
    dave.send(f"PRIVMSG alice :\x01DCC SEND \"my file.bin\" 2130706433 {sender.port} {len(data)}\x01")
    conn = sender.accept()
    # Ten bytes more than offered come with the last block.
    assert push(conn, data + b"0123456789", len(data)) == len(data)
    until_closed(conn)
    target = settings_dir / "downloads" / "my file.bin"
    line = shown(quib, "DCC Get of my file.bin from dave completed")
    log = transfer_log(quib, "Get dave my file.bin")
    assert [line for line in log.splitlines() if line] == ["Accepting...", "Connected", "Receiving...",
                                                            "Transfer complete"], log
    assert quib.evaluate("$hget(got,rcvd)")[1] == "dave " + unix_to_windows(target)
    assert quib.evaluate("$hget(got,texts)")[1] == ""
    assert hashlib.sha256(target.read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    assert re.search(r"completed \(\d\d:\d\d:\d\d .+/Sec\)$", line), line
    assert quib.close_without_question() == 0


def test_a_resume_asks_eight_kilobytes_back_and_the_file_ends_identical(quib, settings_dir, tmp_path, ngircd,
                                                                          irc_peer):
    debug = start(quib, settings_dir, tmp_path, ngircd.port, action=1)
    data = os.urandom(300000)
    target = settings_dir / "downloads" / "f.bin"
    # What arrived before, with a damaged tail the resume writes again.
    target.write_bytes(data[:91808] + b"\xff" * (100000 - 91808))
    dave = irc_peer("dave")
    sender = Sender()
    dave.send(f"PRIVMSG alice :\x01DCC SEND f.bin 2130706433 {sender.port} {len(data)}\x01")
    m = sent(debug, r"PRIVMSG dave :\x01DCC RESUME \"f.bin\" (\d+) (\d+)\x01")
    assert (int(m.group(1)), int(m.group(2))) == (sender.port, 91808)
    assert target.stat().st_size == 100000
    dave.send(f"PRIVMSG alice :\x01DCC ACCEPT \"f.bin\" {sender.port} 91808\x01")
    conn = sender.accept()
    assert push(conn, data[91808:], len(data)) == len(data)
    until_closed(conn)
    shown(quib, "DCC Get of f.bin from dave completed")
    assert target.read_bytes() == data
    assert quib.close_without_question() == 0


# Some senders number their passive offers from 0: that token is answered like any other.
@pytest.mark.parametrize("token", ["4711", "0"])
def test_a_passive_offer_is_answered_with_our_port_and_the_senders_token(quib, settings_dir, tmp_path, ngircd,
                                                                          irc_peer, token):
    debug = start(quib, settings_dir, tmp_path, ngircd.port)
    dave = irc_peer("dave")
    data = os.urandom(70000)
    dave.send(f"PRIVMSG alice :\x01DCC SEND f.bin 2130706433 0 {len(data)} {token}\x01")
    m = sent(debug, r"PRIVMSG dave :\x01DCC SEND f\.bin 2130706433 (\d+) 70000 " + token + r"\x01")
    conn = socket.create_connection(("127.0.0.1", int(m.group(1))), timeout=30)
    assert push(conn, data, len(data)) == len(data)
    until_closed(conn)
    shown(quib, "DCC Get of f.bin from dave completed")
    assert (settings_dir / "downloads" / "f.bin").read_bytes() == data
    # Whoever connected is logged: the offer cannot say who will.
    assert "* Connection from 127.0.0.1" in transfer_log(quib, "Get dave f.bin")
    assert quib.close_without_question() == 0


def test_the_programs_own_files_and_hostile_names_are_never_written(quib, settings_dir, tmp_path, ngircd, irc_peer):
    downloads = settings_dir / "downloads"
    downloads.mkdir()
    (downloads / "aliases.ini").write_bytes(b"[aliases]\r\nn0=x return x\r\n")
    start(quib, settings_dir, tmp_path, ngircd.port, extra="[afiles]\nn0=downloads\\aliases.ini\n")
    assert quib.evaluate("$x")[1] == "x"
    dave = irc_peer("dave")
    # A loaded script is refused before anything connects; so is remote.ini; con.txt is no
    # file name.
    dave.send("PRIVMSG alice :\x01DCC SEND aliases.ini 2130706433 5000 10\x01")
    shown(quib, "aliases.ini is in use by Quib")
    dave.send("PRIVMSG alice :\x01DCC SEND REMOTE.INI 2130706433 5000 10\x01")
    shown(quib, "REMOTE.INI cannot be received")
    dave.send("PRIVMSG alice :\x01DCC SEND con.txt 2130706433 5000 10\x01")
    shown(quib, "Invalid DCC send offer from dave")
    assert (downloads / "aliases.ini").read_bytes() == b"[aliases]\r\nn0=x return x\r\n"
    assert not (downloads / "REMOTE.INI").exists() and not (downloads / "remote.ini").exists()
    # Folders in an offered name go; the file lands in the rule's folder.
    sender = Sender()
    dave.send(f"PRIVMSG alice :\x01DCC SEND ..\\..\\x.txt 2130706433 {sender.port} 3\x01")
    conn = sender.accept()
    assert push(conn, b"abc", 3) == 3
    until_closed(conn)
    shown(quib, "DCC Get of x.txt from dave completed")
    assert (downloads / "x.txt").read_bytes() == b"abc"
    assert quib.evaluate("$hget(got,texts)")[1] == "1"
    assert not (tmp_path / "x.txt").exists()
    assert quib.close_without_question() == 0


def test_a_rule_program_gets_the_received_path_as_one_argument(quib, settings_dir, tmp_path, ngircd, irc_peer):
    tools = tmp_path / "tools"
    tools.mkdir()
    shutil.copy(BUILD / "marker.exe", tools / "marker.exe")
    program = unix_to_windows(tools / "marker.exe")
    start(quib, settings_dir, tmp_path, ngircd.port,
          extra=f"[extensions]\nn0=defaultEXTDIR:downloads\\\nn1=*.txtEXTDIR:downloads\\EXTAPP:{program}\n")
    dave = irc_peer("dave")
    sender = Sender()
    dave.send(f"PRIVMSG alice :\x01DCC SEND \"my notes.txt\" 2130706433 {sender.port} 3\x01")
    conn = sender.accept()
    assert push(conn, b"abc", 3) == 3
    until_closed(conn)
    out = tools / "marker.out"
    text = wait_until(lambda: out.exists() and out.read_text().count("\n") >= 3 and out.read_text(), timeout=60)
    args, cwd, count = text.splitlines()[:3]
    assert args == unix_to_windows(settings_dir / "downloads" / "my notes.txt")
    assert count == "1"
    assert cwd.lower().rstrip("\\") == unix_to_windows(settings_dir).lower().rstrip("\\")
    assert quib.close_without_question() == 0


# ---- irssi as dave ----------------------------------------------------------------------------

needs_irssi = pytest.mark.skipif(not have_irssi(), reason="irssi and tmux are installed by tools/setup")


@pytest.fixture
def dave(tmp_path, ngircd):
    peer = IrssiPeer(tmp_path / "dave", ngircd.port)
    yield peer
    peer.stop()


@needs_irssi
def test_a_file_from_irssi_is_asked_about_and_received(quib, settings_dir, tmp_path, ngircd, dave, screenshot):
    start(quib, settings_dir, tmp_path, ngircd.port, mode=0)
    data = os.urandom(1 << 20)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    dave.type(f"/dcc send alice {source}")
    dialog = quib.dialog()
    assert dialog, "no question about the offer"
    assert quib.ctl(dialog, 152) == "f.bin"
    screenshot("dcc-get-accept-dialog")
    quib.ctl(dialog, 155, "click")
    shown(quib, "DCC Get of f.bin from dave completed")
    target = settings_dir / "downloads" / "f.bin"
    assert hashlib.sha256(target.read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    assert quib.evaluate("$hget(got,rcvd)")[1] == "dave " + unix_to_windows(target)
    assert quib.close_without_question() == 0


@needs_irssi
def test_a_resume_from_irssi_starts_eight_kilobytes_back_and_ends_identical(quib, settings_dir, tmp_path, ngircd,
                                                                             dave):
    debug = start(quib, settings_dir, tmp_path, ngircd.port, action=1)
    data = os.urandom(300000)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    target = settings_dir / "downloads" / "f.bin"
    target.write_bytes(data[:91808] + b"\xff" * (100000 - 91808))
    dave.type(f"/dcc send alice {source}")
    m = sent(debug, r"PRIVMSG dave :\x01DCC RESUME \"f\.bin\" (\d+) (\d+)\x01")
    assert int(m.group(2)) == 91808
    shown(quib, "DCC Get of f.bin from dave completed")
    assert target.read_bytes() == data
    assert quib.close_without_question() == 0


@needs_irssi
def test_a_passive_offer_from_irssi_is_answered_and_irssi_connects(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start(quib, settings_dir, tmp_path, ngircd.port)
    data = os.urandom(200000)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    dave.type(f"/dcc send -passive alice {source}")
    token = wait_until(lambda: re.search(r"<- :dave!\S+ PRIVMSG alice :\x01DCC SEND f\.bin \d+ 0 200000 (\d+)\x01",
                                         debug.read_text(errors="replace")), timeout=30).group(1)
    answer = sent(debug, r"PRIVMSG dave :\x01DCC SEND f\.bin 2130706433 (\d+) 200000 (\d+)\x01")
    assert answer.group(2) == token
    assert 1024 <= int(answer.group(1)) <= 5000
    shown(quib, "DCC Get of f.bin from dave completed")
    assert (settings_dir / "downloads" / "f.bin").read_bytes() == data
    assert quib.close_without_question() == 0


def transfer_log(quib, name):
    """The status log of the transfer window whose title ends in name."""
    window = wait_until(lambda: next((c for c in quib.info()["children"] if c["title"].endswith(name)), None),
                        timeout=30)
    return quib.ctl(window["hwnd"], 118)


# ---- Through a SOCKS5 firewall (dante) ----------------------------------------------------------

def held_by(port):
    """The processes on the local end of established connections to the port (ss output)."""
    return subprocess.run(["ss", "-tnpH", "state", "established", f"( dport = :{port} )"],
                          capture_output=True, text=True).stdout


def test_gets_go_through_the_socks5_firewall_both_ways(quib, settings_dir, tmp_path, ngircd, irc_peer):
    proxy = Dante(tmp_path / "dante", bind=True)
    try:
        socks = f"[socks]\nenabled=yes\nhostname=127.0.0.1\nport={proxy.port}\nmethod=5\ndccs=yes\n"
        debug = start(quib, settings_dir, tmp_path, ngircd.port, extra=socks)
        dave = irc_peer("dave")
        # A plain offer: the firewall connects to the sender for us.
        data = os.urandom(100000)
        sender = Sender()
        dave.send(f"PRIVMSG alice :\x01DCC SEND a.bin 2130706433 {sender.port} {len(data)}\x01")
        conn = sender.accept()
        assert "danted" in held_by(sender.port)
        assert push(conn, data, len(data)) == len(data)
        until_closed(conn)
        shown(quib, "DCC Get of a.bin from dave completed")
        assert (settings_dir / "downloads" / "a.bin").read_bytes() == data
        assert "Connecting through the firewall..." in transfer_log(quib, "Get dave a.bin")
        # A passive offer: the firewall binds a port for the sender, and the answer names it.
        dave.send(f"PRIVMSG alice :\x01DCC SEND b.bin 2130706433 0 {len(data)} 99\x01")
        answer = sent(debug, r"PRIVMSG dave :\x01DCC SEND b\.bin 2130706433 (\d+) 100000 99\x01")
        conn = socket.create_connection(("127.0.0.1", int(answer.group(1))), timeout=30)
        assert push(conn, data, len(data)) == len(data)
        until_closed(conn)
        shown(quib, "DCC Get of b.bin from dave completed")
        assert (settings_dir / "downloads" / "b.bin").read_bytes() == data
    finally:
        proxy.stop()
    assert quib.close_without_question() == 0


def test_a_received_files_window_shows_the_transfer_and_offers_to_open_it(quib, settings_dir, tmp_path, ngircd,
                                                                          irc_peer, screenshot):
    start(quib, settings_dir, tmp_path, ngircd.port)
    dave = irc_peer("dave")
    data = os.urandom(200000)
    sender = Sender()
    dave.send(f"PRIVMSG alice :\x01DCC SEND photo.jpg 2130706433 {sender.port} {len(data)}\x01")
    conn = sender.accept()
    assert push(conn, data, len(data)) == len(data)
    until_closed(conn)
    shown(quib, "DCC Get of photo.jpg from dave completed")
    hwnd = wait_until(lambda: quib.evaluate("$window(Get dave photo.jpg).hwnd")[1], timeout=30)
    assert quib.ctl(hwnd, 103) == "photo.jpg"
    assert quib.ctl(hwnd, 107) == "dave"
    assert quib.ctl(hwnd, 109) == unix_to_windows(settings_dir / "downloads") + "\\"
    assert quib.ctl(hwnd, 121) == "C&lose"
    assert quib.ctl(hwnd, 119) == "&Open"
    assert quib.ctl(hwnd, 120) == "Open &folder"
    assert re.search(r"/Sec$", quib.ctl(hwnd, 116))
    # Each status line once, the last one the end.
    log = [line for line in quib.ctl(hwnd, 118).split("\r\n") if line]
    assert log and len(log) == len(set(log)), log
    screenshot("dcc-get-window-completed")
    assert quib.close_without_question() == 0


# ---- Two senders, one name; a burst of offers ---------------------------------------------------

LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
         b":irc.test 376 alice :End of MOTD\r\n")


def scripted_logon(quib, settings_dir, scripted, action=2):
    """alice logged on to a scripted server, taking offers herself with the existing-file
    action given: the server's connection, to send offers in the order and bursts wanted."""
    (settings_dir / "downloads").mkdir(exist_ok=True)
    (settings_dir / "events.txt").write_text(EVENTS.replace("\n", "\r\n"))
    ini = QUIB_INI.format(action=action, mode=1) + "[rfiles]\nn2=events.txt\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    server = scripted()
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(LOGON)
    quib.wait_logon()
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    return conn


def offer_line(nick, name, port, size, token=None):
    return (f":{nick}!~{nick}@127.0.0.1 PRIVMSG alice :\x01DCC SEND {name} 2130706433 {port} {size}"
            + (f" {token}" if token is not None else "") + "\x01\r\n").encode()


@pytest.mark.parametrize("action,at_once,second", [
    (2, False, "same(1).bin"),  # overwrite: a name another get receives is taken, the next one is used
    (2, True, "same(1).bin"),
    (3, True, None),            # refuse: the second offer is dropped
], ids=["overwrite-while-receiving", "overwrite-at-once", "refuse-at-once"])
def test_two_senders_of_one_name_never_write_one_file(quib, settings_dir, scripted, action, at_once, second):
    """dave and erin offer same.bin: both in one server burst, or erin while dave's file is
    half in. Each file stays whole and apart, and no path is reported received twice."""
    server = scripted_logon(quib, settings_dir, scripted, action)
    a, b = os.urandom(200000), os.urandom(100000)
    dave_sender, erin_sender = Sender(), Sender()
    dave_offer = offer_line("dave", "same.bin", dave_sender.port, len(a))
    erin_offer = offer_line("erin", "same.bin", erin_sender.port, len(b))
    server.send(dave_offer + erin_offer if at_once else dave_offer)
    dave_conn = dave_sender.accept()
    # Half of dave's file is in when erin's get connects.
    assert push(dave_conn, a[:100000], 100000) == 100000
    if not at_once:
        server.send(erin_offer)
    downloads = settings_dir / "downloads"
    if second:
        erin_conn = erin_sender.accept()
        assert push(erin_conn, b, len(b)) == len(b)
        until_closed(erin_conn)
        shown(quib, f"DCC Get of {second} from erin completed")
        assert (downloads / second).read_bytes() == b
    assert (downloads / "same.bin").read_bytes() == a[:100000]
    assert push(dave_conn, a[100000:], len(a)) == len(a)
    until_closed(dave_conn)
    shown(quib, "DCC Get of same.bin from dave completed")
    assert (downloads / "same.bin").read_bytes() == a
    completed = [line for line in status_lines(quib) if "completed" in line]
    assert len(completed) == (2 if second else 1), completed
    assert not any("same.bin from erin completed" in line for line in completed), completed
    if not second:
        # Refused without a word, as for a file on disk: no get is left and erin's sender was
        # never reached (her offer came in the same burst, before dave's data).
        assert quib.evaluate("$get(0)")[1] == "1"
        erin_sender.listener.setblocking(False)
        with pytest.raises(BlockingIOError):
            erin_sender.listener.accept()
    assert quib.close_without_question() == 0


@pytest.mark.parametrize("passive", [False, True], ids=["plain", "passive"])
def test_a_burst_of_offers_stays_within_the_caps_and_the_program_answers(quib, settings_dir, scripted, passive):
    """300 offers from 300 senders in one server burst: external control answers throughout,
    no more than the per-connection cap of gets open windows, sockets and answers, and each
    of the rest is refused with a line."""
    conn = scripted_logon(quib, settings_dir, scripted)
    # The plain offers' senders: one listener that takes every connection and says nothing.
    sink = socket.socket()
    sink.bind(("127.0.0.1", 0))
    sink.listen(64)
    n = 300
    burst = b"".join(offer_line(f"n{i}", f"f{i}.bin", 0 if passive else sink.getsockname()[1], 1000,
                                100 + i if passive else None) for i in range(n))
    conn.send(burst)
    # Asked while the burst is handled, the program answers each time.
    for _ in range(5):
        assert quib.evaluate("$version")[0] == 1
    refused = wait_until(lambda: (lambda c: c if c >= n - 16 else None)(
        sum("too many transfers" in line for line in status_lines(quib))), timeout=120)
    assert refused == n - 16
    windows = wait_until(lambda: (lambda w: w if len(w) == 16 else None)(
        [c for c in quib.info()["children"] if " Get n" in " " + c["title"]]), timeout=120)
    assert len(windows) == 16
    if passive:
        # Every get answered, no more: a few at once, the rest one a second.
        wait_until(lambda: conn.received.count(b"DCC SEND f") == 16, timeout=60)
    assert quib.evaluate("$get(0)")[1] == "16"
    answers = conn.received.count(b"DCC SEND f")
    assert answers == (16 if passive else 0), answers
    sink.close()
    assert quib.close_without_question() == 0
