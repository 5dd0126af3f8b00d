"""Files a running Quib sends over DCC to a peer on ngircd: a socket peer that acknowledges as
told (split, early close) or answers passive offers, and irssi as the real receiver dave
(plain, passive and resumed)."""

import hashlib
import os
import re
import socket
import struct

import pytest

from conftest import unix_to_windows, wait_until
from irssi_peer import IrssiPeer, have_irssi
from test_dcc_get import Sender, sent, shown, transfer_log

SEND_EVENTS = """on *:FILESENT:*:hadd -m sent ok $nick $filename
on *:SENDFAIL:*:hadd -m sent fail $nick $filename
"""


def vector(values, length):
    cells = [""] * length
    for i, v in values.items():
        cells[i] = str(v)
    return ",".join(cells)


def start_sender(quib, settings_dir, tmp_path, port, packet=4096, fast=1):
    """alice on ngircd with the send events loaded, the packet size and fast send set; the
    file her raw lines go to."""
    (settings_dir / "send.txt").write_text(SEND_EVENTS.replace("\n", "\r\n"))
    ini = "\n".join(["[quib]", "user=Alice Real", "email=alice@example.org", "[warn]", "dcc=off", "[options]",
                     "n0=" + vector({20: packet}, 21), "n3=" + vector({9: fast}, 10),
                     "[rfiles]", "n2=send.txt", ""])
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{port}", "-nalice"]
    quib.start()
    wait_until(lambda: debug.exists() and b" 376 alice " in debug.read_bytes(), timeout=90)
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    return debug


def offered(debug, name, nick="bob"):
    """The offer alice sent: its port and size."""
    m = sent(debug, r"PRIVMSG " + nick + r" :\x01DCC SEND " + re.escape(name) + r" 2130706433 (\d+) (\d+)\x01")
    return int(m.group(1)), int(m.group(2))


def receive(port, size, ack_pieces=None, stop_at=None):
    """Connects, reads and acknowledges the running total after each read (in the given
    pieces when asked); stops acknowledging at stop_at bytes and closes. The bytes read."""
    return receive_on(socket.create_connection(("127.0.0.1", port), timeout=30), size, ack_pieces, stop_at)


def receive_on(conn, size, ack_pieces=None, stop_at=None):
    """receive on a connection already made."""
    conn.settimeout(30)
    data = bytearray()
    try:
        while len(data) < size:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
            if stop_at is not None and len(data) >= stop_at:
                break
            acknowledgement = struct.pack(">I", len(data) & 0xFFFFFFFF)
            if ack_pieces:
                at = 0
                for n in ack_pieces:
                    conn.sendall(acknowledgement[at:at + n])
                    at += n
            else:
                conn.sendall(acknowledgement)
    finally:
        conn.close()
    return bytes(data)


@pytest.mark.parametrize("packet,fast,pieces", [(512, 1, None), (65536, 1, [1, 3]), (4096, 0, [2, 2])])
def test_a_sent_file_arrives_whole_and_succeeds_at_the_last_acknowledgement(quib, settings_dir, tmp_path, ngircd,
                                                                            irc_peer, packet, fast, pieces):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port, packet, fast)
    bob = irc_peer("bob")
    data = os.urandom(1 << 20)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    assert quib.command(f'/dcc send bob "{unix_to_windows(source)}"')[0] == 1
    assert bob.expect("DCC Send").endswith("NOTICE bob :DCC Send f.bin (127.0.0.1)")
    port, size = offered(debug, "f.bin")
    assert size == len(data)
    got = receive(port, size, pieces)
    assert hashlib.sha256(got).hexdigest() == hashlib.sha256(data).hexdigest()
    line = shown(quib, "DCC Send of f.bin to bob complete")
    assert re.search(r" \(\d\d:\d\d:\d\d \S+/Sec\)$", line), line
    assert quib.evaluate("$hget(sent,ok)")[1] == "bob " + unix_to_windows(source)
    assert quib.evaluate("$hget(sent,fail)")[1] == ""
    assert quib.close_without_question() == 0


def test_a_receiver_that_closes_before_the_last_acknowledgement_fails_the_send(quib, settings_dir, tmp_path,
                                                                               ngircd, irc_peer):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    irc_peer("bob")
    source = tmp_path / "g.bin"
    source.write_bytes(os.urandom(300000))
    assert quib.command(f'/dcc send bob "{unix_to_windows(source)}"')[0] == 1
    port, size = offered(debug, "g.bin")
    receive(port, size, stop_at=100000)
    shown(quib, "DCC Send of g.bin to bob failed")
    assert quib.evaluate("$hget(sent,fail)")[1] == "bob " + unix_to_windows(source)
    assert quib.evaluate("$hget(sent,ok)")[1] == ""
    assert quib.close_without_question() == 0


def test_an_empty_file_completes_when_the_receiver_connects(quib, settings_dir, tmp_path, ngircd, irc_peer):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    irc_peer("bob")
    source = tmp_path / "empty.txt"
    source.write_bytes(b"")
    assert quib.command(f'/dcc send bob "{unix_to_windows(source)}"')[0] == 1
    port, size = offered(debug, "empty.txt")
    assert size == 0
    conn = socket.create_connection(("127.0.0.1", port), timeout=30)
    shown(quib, "DCC Send of empty.txt to bob complete")
    conn.close()
    assert quib.close_without_question() == 0


# ---- irssi as dave ----------------------------------------------------------------------------

needs_irssi = pytest.mark.skipif(not have_irssi(), reason="irssi and tmux are installed by tools/setup")


@pytest.fixture
def dave(tmp_path, ngircd):
    peer = IrssiPeer(tmp_path / "dave", ngircd.port)
    yield peer
    peer.stop()


@needs_irssi
@pytest.mark.parametrize("packet,fast", [(512, 1), (65536, 0)])
def test_a_file_sent_to_irssi_arrives_identical(quib, settings_dir, tmp_path, ngircd, dave, packet, fast):
    start_sender(quib, settings_dir, tmp_path, ngircd.port, packet, fast)
    incoming = tmp_path / "dave-files"
    incoming.mkdir()
    dave.type(f"/set dcc_download_path {incoming}")
    data = os.urandom(1 << 20)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    assert quib.command(f'/dcc send dave "{unix_to_windows(source)}"')[0] == 1
    dave.wait("request GET alice")
    dave.type("/dcc get alice")
    line = shown(quib, "DCC Send of f.bin to dave complete")
    assert re.search(r" \(\d\d:\d\d:\d\d \S+/Sec\)$", line), line
    assert hashlib.sha256((incoming / "f.bin").read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    assert quib.evaluate("$hget(sent,ok)")[1] == "dave " + unix_to_windows(source)
    # The window's log ends with the completion, once.
    log = transfer_log(quib, "Send dave f.bin")
    assert log.endswith("Transfer complete") and log.count("Transfer complete") == 1, log
    assert quib.close_without_question() == 0


@needs_irssi
def test_an_empty_file_sent_to_irssi_completes_when_it_connects(quib, settings_dir, tmp_path, ngircd, dave):
    start_sender(quib, settings_dir, tmp_path, ngircd.port)
    incoming = tmp_path / "dave-files"
    incoming.mkdir()
    dave.type(f"/set dcc_download_path {incoming}")
    source = tmp_path / "empty.txt"
    source.write_bytes(b"")
    assert quib.command(f'/dcc send dave "{unix_to_windows(source)}"')[0] == 1
    dave.wait("request GET alice")
    dave.type("/dcc get alice")
    shown(quib, "DCC Send of empty.txt to dave complete")
    assert quib.close_without_question() == 0


def passive_offers(debug, nick, name):
    """The tokens of alice's passive offers of the file to the nick, in order."""
    rx = re.compile(r"-> .*PRIVMSG " + nick + r" :\x01DCC SEND " + re.escape(name) + r" 2130706433 0 \d+ (\d+)\x01")
    return [m.group(1) for m in map(rx.search, debug.read_text(errors="replace").splitlines()) if m]


def test_a_cancelled_send_is_resent_passively_under_a_new_token(quib, settings_dir, tmp_path, ngircd, irc_peer,
                                                                 screenshot):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    bob = irc_peer("bob")
    assert quib.command("/dcc passive on")[0] == 1
    data = os.urandom(300000)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    assert quib.command(f'/dcc send bob "{unix_to_windows(source)}"')[0] == 1
    first = wait_until(lambda: passive_offers(debug, "bob", "f.bin"), timeout=30)[0]
    # bob listens and answers; alice connects and sends, and bob never acknowledges.
    sender = Sender()
    bob.send(f"PRIVMSG alice :\x01DCC SEND f.bin 2130706433 {sender.port} {len(data)} {first}\x01")
    conn = sender.accept()
    assert conn.recv(1024)
    window = wait_until(lambda: quib.evaluate("$window(Send bob f.bin).hwnd")[1], timeout=30)
    assert quib.ctl(window, 121) == "&Cancel"
    quib.ctl(window, 121, "click")
    shown(quib, "DCC Send of f.bin to bob failed")
    assert quib.evaluate("$hget(sent,fail)")[1] == "bob " + unix_to_windows(source)
    assert quib.ctl(window, 121) == "C&lose"
    assert quib.ctl(window, 119) == "&Resend"
    screenshot("dcc-send-cancelled")
    conn.close()
    # Resent: a new passive offer under a token of its own, which bob's answer names.
    quib.ctl(window, 119, "click")
    tokens = wait_until(lambda: len(passive_offers(debug, "bob", "f.bin")) == 2 and passive_offers(debug, "bob", "f.bin"),
                        timeout=30)
    assert tokens[1] != first, tokens
    assert quib.ctl(window, 121) == "&Cancel"
    sender = Sender()
    bob.send(f"PRIVMSG alice :\x01DCC SEND f.bin 2130706433 {sender.port} {len(data)} {tokens[1]}\x01")
    got = receive_on(sender.accept(), len(data))
    assert hashlib.sha256(got).hexdigest() == hashlib.sha256(data).hexdigest()
    shown(quib, "DCC Send of f.bin to bob complete")
    assert quib.evaluate("$hget(sent,ok)")[1] == "bob " + unix_to_windows(source)
    assert quib.close_without_question() == 0


@needs_irssi
def test_a_passive_send_to_irssi_connects_to_its_answer(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    incoming = tmp_path / "dave-files"
    incoming.mkdir()
    dave.type(f"/set dcc_download_path {incoming}")
    assert quib.command("/dcc passive on")[0] == 1
    data = os.urandom(300000)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    assert quib.command(f'/dcc send dave "{unix_to_windows(source)}"')[0] == 1
    token = wait_until(lambda: passive_offers(debug, "dave", "f.bin"), timeout=30)[0]
    assert dave.wait("request GET alice").split()[3:5] == ["127.0.0.1", "0"]
    dave.type("/dcc get alice")
    # dave listens and answers with his port and alice's token; alice connects to it.
    answer = wait_until(lambda: re.search(r"<- :dave!\S+ PRIVMSG alice :\x01DCC SEND \"?f\.bin\"? \d+ (\d+) 300000 (\d+)\x01",
                                          debug.read_text(errors="replace")), timeout=30)
    assert answer.group(2) == token and int(answer.group(1)) > 0
    shown(quib, "DCC Send of f.bin to dave complete")
    assert hashlib.sha256((incoming / "f.bin").read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    assert quib.close_without_question() == 0


@needs_irssi
def test_irssi_resuming_a_send_is_accepted_at_its_position(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    incoming = tmp_path / "dave-files"
    incoming.mkdir()
    dave.type(f"/set dcc_download_path {incoming}")
    data = os.urandom(300000)
    source = tmp_path / "f.bin"
    source.write_bytes(data)
    # What dave has of the file from before.
    (incoming / "f.bin").write_bytes(data[:100000])
    assert quib.command(f'/dcc send dave "{unix_to_windows(source)}"')[0] == 1
    port, _ = offered(debug, "f.bin", "dave")
    dave.wait("request GET alice")
    dave.type("/dcc resume alice")
    m = sent(debug, r"PRIVMSG dave :\x01DCC ACCEPT \"f\.bin\" (\d+) (\d+)\x01")
    assert (int(m.group(1)), int(m.group(2))) == (port, 100000)
    shown(quib, "DCC Send of f.bin to dave complete")
    assert "Resuming..." in transfer_log(quib, "Send dave f.bin")
    assert hashlib.sha256((incoming / "f.bin").read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    assert quib.close_without_question() == 0
