"""The address book on ngircd: /uwho opens it on its Whois page with the answer, its Ping
button reaches the peer as a CTCP request with the time in seconds, Add stores the answer in
addrbk.ini, Chat offers the stored nick a DCC chat, Connect refuses a server field that reads
as a switch, and a nick that is not online opens nothing."""

import re
import time

from test_channels import start_quib, wait_until

WM_COMMAND = 0x0111


def test_uwho_opens_the_whois_page_whose_buttons_reach_the_peer_and_the_file(quib, settings_dir, ngircd,
                                                                           irc_peer, screenshot):
    start_quib(quib, settings_dir, ngircd.port)
    wait_until(lambda: any(r[1] == "376" for r in quib.journal("event_fire")), timeout=90)
    bob = irc_peer("bob")

    quib.command("/uwho bob")
    d = quib.dialog(60)
    assert d, "no address book"
    assert quib.ctl(d, 151) == "bob"
    assert quib.ctl(d, 154) == "bob"
    assert quib.ctl(d, 157) == "~bob@127.0.0.1"
    # The server and its description; Connect takes the first word.
    assert quib.ctl(d, 167).startswith("irc.test.local ")
    assert quib.ctl(d, 165) == "None"
    assert quib.ctl(d, 170) == "Normal user"
    screenshot("abook-whois-page")

    before = int(time.time())
    quib.ctl(d, 173, "click")
    line = bob.expect("PRIVMSG bob :\x01PING ", timeout=30)
    sent = int(re.search("\x01PING (\\d+)\x01$", line).group(1))
    assert before - 5 <= sent <= int(time.time()) + 5

    # A server field that reads as a switch runs nothing and keeps the book open: the clicks
    # are posted, so Add runs after the refused Connect, and Chat below after anything that
    # Connect posted in turn (an accepted Connect closes the book, and Chat would reach nobody).
    quib.ctl(d, 167, "settext", "-x irc.evil")
    quib.ctl(d, 168, "click")
    quib.ctl(d, 155, "click")
    book = settings_dir / "addrbk.ini"
    wait_until(lambda: book.exists() and b"[bob]" in book.read_bytes(), timeout=30)
    assert book.read_bytes().endswith(b"\r\n[bob]\r\nname=bob\r\nemail=~bob@127.0.0.1\r\n")
    # Add shows the stored entry on the Users page.
    assert quib.ctl(d, 122) == "bob"

    # Chat with the stored nick (no address): a DCC chat offer reaches bob and the book closes.
    quib.ctl(d, 135, "click")
    bob.expect("\x01DCC CHAT chat ", timeout=30)
    wait_until(lambda: quib.dialog(1) is None, timeout=30)

    # No such nick: the lookup ends without showing anything. The server answers a WHOIS sent
    # behind it after it, so once that one's end is seen, whatever the lookup's end posted is
    # queued ahead of the book command posted next: the book that command opens shows no lookup.
    ends = len([r for r in quib.journal("event_fire") if r[1] == "318"])
    quib.command("/uwho nobody")
    quib.command("/raw WHOIS bob")
    wait_until(lambda: len([r for r in quib.journal("event_fire") if r[1] == "318"]) > ends, timeout=30)
    quib.post(WM_COMMAND, 156)
    d = quib.dialog(60)
    assert d, "no address book"
    assert quib.ctl(d, 151) == ""
    quib.ctl(d, 2, "click")
    wait_until(lambda: quib.dialog(1) is None, timeout=30)
    assert quib.close_without_question() == 0
