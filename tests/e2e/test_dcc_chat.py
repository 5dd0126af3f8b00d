"""DCC chats of a running Quib with a peer on ngircd: the offer Quib sends, the peer's
connection to it, lines both ways, and a peer that sends what no client sends."""

import socket

from conftest import unix_to_windows, wait_until
from test_channels import start_quib

# Scripts see the chat's events: the line of CHAT, the nick of CLOSE.
CHAT_SCRIPT = """on *:CHAT:*:set %said $1-
on *:CLOSE:=:set %closed $nick
"""


def offered_chat(quib, settings_dir, ngircd, irc_peer):
    """alice offers bob a chat; bob connects to the offered port. The connected socket."""
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    bob = irc_peer("bob")
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    assert quib.command("/dcc chat bob")[0] == 1
    notice = bob.expect("DCC Chat")
    assert notice.endswith("NOTICE bob :DCC Chat (127.0.0.1)")
    offer = bob.expect("DCC CHAT chat")
    words = offer.split(":\x01", 1)[1].rstrip("\x01").split()
    assert words[:3] == ["DCC", "CHAT", "chat"] and words[3] == "2130706433"
    port = int(words[4])
    peer = socket.create_connection(("127.0.0.1", port), timeout=10)
    wait_until(lambda: quib.evaluate("$chat(bob).status")[1] == "active")
    return peer


def chat_lines(quib):
    count = int(quib.evaluate("$line(=bob,0)")[1] or 0)
    return [quib.evaluate(f"$line(=bob,{i})")[1] for i in range(1, count + 1)]


def received(peer, want):
    data = b""
    while len(data) < len(want):
        chunk = peer.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def test_an_offered_chat_carries_lines_both_ways(quib, settings_dir, ngircd, irc_peer):
    (settings_dir / "chat.qbs").write_text(CHAT_SCRIPT.replace("\n", "\r\n"))
    peer = offered_chat(quib, settings_dir, ngircd, irc_peer)
    assert quib.command(f'/load -rs "{unix_to_windows(settings_dir / "chat.qbs")}"')[0] == 1
    peer.sendall(b"hi\n")
    wait_until(lambda: any(line.endswith("<bob> hi") for line in chat_lines(quib)))
    assert quib.evaluate("%said")[1] == "hi"
    assert quib.command("/msg =bob yo")[0] == 1
    assert received(peer, b"yo\n") == b"yo\n"
    assert quib.command("/describe =bob waves")[0] == 1
    assert received(peer, b"\x01ACTION waves\x01\n") == b"\x01ACTION waves\x01\n"
    peer.close()
    wait_until(lambda: quib.evaluate("$chat(bob).status")[1] == "inactive")
    assert quib.evaluate("%closed")[1] == "bob"
    assert quib.close_without_question() == 0


def test_hostile_lines_are_shown_cut_and_lose_nothing(quib, settings_dir, ngircd, irc_peer):
    peer = offered_chat(quib, settings_dir, ngircd, irc_peer)
    # 5000 characters without a line end, tabs and carriage returns, NULs, then a reset.
    peer.sendall(b"x" * 5000 + b"\n" + b"a\tb\rc\n" + b"\x01ACTION waves\x01\n" + b"n\x00ul\n" +
                 b"\x01SOUND ..\\none.wav hears\x01\n")
    wait_until(lambda: any(line.endswith("abc") for line in chat_lines(quib)))
    lines = chat_lines(quib)
    xs = [line for line in lines if "xxxx" in line]
    assert len(xs) == 2 and xs[1].endswith("<bob> " + "x" * 849)
    assert any(line.endswith("* bob waves") for line in lines)
    wait_until(lambda: any(line.endswith("<bob> n") for line in chat_lines(quib)))
    # A sound named with a path: looked for by its base name only, shown with its text.
    wait_until(lambda: any(line.endswith("* bob hears") for line in chat_lines(quib)))
    peer.sendall(b"half a line")
    peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
    peer.close()
    wait_until(lambda: quib.evaluate("$chat(bob).status")[1] == "inactive")
    # Still alive and answering.
    assert quib.evaluate("$chat(0)")[1] == "1"
    assert quib.close_without_question() == 0
