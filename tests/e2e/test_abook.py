"""The address book on ngircd: /uwho opens it on its Whois page with the answer, its Ping
button reaches the peer as a CTCP request with the time in seconds, Add stores the answer in
addrbk.ini, Chat offers the stored nick a DCC chat, Connect refuses a server field that reads
as a switch, reconnects, and with Shift opens a second connection, and a nick that is not
online opens nothing; the Notify, Control, Nick colours and Highlight pages reach their lists
and files."""

import re
import time

from conftest import ini_section
from test_channels import QUIB_INI, start_quib, wait_until

WM_COMMAND = 0x0111


def test_uwho_opens_the_whois_page_whose_buttons_reach_the_peer_and_the_file(quib, settings_dir, ngircd,
                                                                           irc_peer, screenshot):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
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


def test_the_book_pages_reach_the_notify_list_control_ini_and_nick_colours(quib, settings_dir, ngircd, irc_peer,
                                                                           screenshot):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    irc_peer("dave")
    ini = settings_dir / "quib.ini"

    # Notify: dave added and notify turned on; OK rebuilds the list and asks the server about
    # him, which finds him online.
    quib.command("/abook -n")
    book = quib.titled_dialog("Address Book")
    quib.ctl(book, 182, "click")
    entry = quib.titled_dialog("Add Notify")
    quib.ctl(entry, 101, "settext", "dave")
    quib.ctl(entry, 1, "click")
    quib.dialog_closed(entry)
    # The list stays shown with its new row.
    assert quib.visible_ids(book, [181]) == {181}
    quib.ctl(book, 180, "check", 1)
    screenshot("abook-notify-page")
    # The settings dialog, left with Cancel.
    quib.ctl(book, 185, "click")
    settings = quib.titled_dialog("Notify Settings")
    screenshot("abook-notify-settings")
    quib.ctl(settings, 2, "click")
    quib.dialog_closed(settings)
    quib.ctl(book, 1, "click")
    quib.dialog_closed(book)
    wait_until(lambda: quib.evaluate("$notify(dave).ison")[1] == "$true", timeout=30)
    wait_until(lambda: [line[:7] for line in ini_section(ini, "notify")] == ["n0=dave"], timeout=30)

    # Control: a timed ignore entry for private and CTCP messages of one network.
    quib.command("/abook -c")
    book = quib.titled_dialog("Address Book")
    quib.ctl(book, 208, "click")
    entry = quib.titled_dialog("Add Ignore Entry")
    quib.ctl(entry, 101, "settext", "*!*@x")
    for box in (103, 106, 109):
        quib.ctl(entry, box, "check", 1)
    quib.ctl(entry, 110, "settext", "60")
    quib.ctl(entry, 113, "settext", "Net")
    quib.ctl(entry, 1, "click")
    quib.dialog_closed(entry)
    screenshot("abook-control-page")
    quib.ctl(book, 1, "click")
    quib.dialog_closed(book)
    control = settings_dir / "control.ini"
    wait_until(lambda: control.exists() and ini_section(control, "ignore") == ['n0=*!*@x,private,ctcp,"Net"'],
               timeout=30)

    # Nick colours: a rule with no criterion matches every nick.
    quib.command("/abook -l")
    book = quib.titled_dialog("Address Book")
    quib.ctl(book, 226, "click")
    entry = quib.titled_dialog("Add Nick Colour")
    quib.ctl(entry, 1, "click")
    quib.dialog_closed(entry)
    screenshot("abook-nick-colours-page")
    quib.ctl(book, 1, "click")
    quib.dialog_closed(book)
    wait_until(lambda: ini_section(ini, "cnicks") == ["n0=,99,,,1,1,0,0,0"], timeout=30)
    assert quib.close_without_question() == 0


def test_connect_reconnects_and_with_shift_opens_a_second_connection(quib, settings_dir, ngircd, irc_peer):
    # The second connection logs on with the alternative nick.
    start_quib(quib, settings_dir, ngircd.port, nicks="alice,alice_")
    quib.wait_logon()
    irc_peer("bob")
    server = f"127.0.0.1:{ngircd.port} test server"
    logons = lambda: len([r for r in quib.journal("event_fire") if r[1] == "376"])

    # Without Shift the book's connection goes to the server in the field: it logs on again.
    quib.command("/uwho bob")
    d = quib.dialog(60)
    assert d, "no address book"
    assert quib.ctl(d, 154) == "bob"
    quib.ctl(d, 167, "settext", server)
    quib.ctl(d, 168, "click")
    quib.dialog_closed(d)
    wait_until(lambda: logons() == 2, timeout=90)
    wait_until(lambda: quib.evaluate("$scon(1).status")[1] == "connected", timeout=30)
    assert quib.evaluate("$scon(0)")[1] == "1"

    # With Shift (held in the program's own key state while the button's command runs) a
    # second connection goes there and the first stays.
    quib.command("/uwho bob")
    d = quib.dialog(60)
    assert d, "no address book"
    assert quib.ctl(d, 154) == "bob"
    quib.ctl(d, 167, "settext", server)
    assert quib.probe("shiftcommand", "168", str(d["hwnd"])).returncode == 0
    quib.dialog_closed(d)
    wait_until(lambda: quib.evaluate("$scon(0)")[1] == "2", timeout=30)
    wait_until(lambda: quib.evaluate("$scon(2).server")[1] == "irc.test.local", timeout=90)
    assert quib.evaluate("$scon(1).status")[1] == "connected"
    nicks = {quib.evaluate(f"$scon({i}).me")[1] for i in (1, 2)}
    assert nicks == {"alice", "alice_"}, nicks
    assert quib.close_without_question() == 0


def test_turning_notify_on_alone_asks_the_server_without_rebuilding_the_list(quib, settings_dir, ngircd,
                                                                            irc_peer, screenshot):
    # Notify off; the list as an older file may hold it: text after a blank is dropped when
    # read, so a rebuild of the list would save it back as "n0=dave".
    ini = settings_dir / "quib.ini"
    start_quib(quib, settings_dir, ngircd.port,
               ini=QUIB_INI + 'n0=,,,,,0\n[notify]\nn0=dave (old form)\n'
               '[highlight]\nn0=5,1,1,5,"beep","","hello,help",0,0,0,3\n')
    quib.wait_logon()
    irc_peer("dave")
    assert quib.evaluate("$notify(dave).ison")[1] == "$false"

    # The Highlight page lists the rule (looked at in the screenshot); left with Cancel.
    quib.command("/abook -h")
    book = quib.titled_dialog("Address Book")
    assert quib.visible_ids(book, [245, 246]) == {245, 246}
    screenshot("abook-highlight-page")
    quib.ctl(book, 2, "click")
    quib.dialog_closed(book)

    quib.command("/abook -n")
    book = quib.titled_dialog("Address Book")
    quib.ctl(book, 180, "check", 1)
    quib.ctl(book, 1, "click")
    quib.dialog_closed(book)
    # The list is asked about again, which finds dave online ...
    wait_until(lambda: quib.evaluate("$notify(dave).ison")[1] == "$true", timeout=30)
    # ... and the list was not rebuilt (a rebuild saves it): a setting written after the OK
    # reaches the disk in the same write as anything the OK left unwritten. (The program's
    # exit saves the list anyway.)
    quib.command("/writeini quib.ini mark seen 1")
    quib.command("/flushini quib.ini")
    wait_until(lambda: ini_section(ini, "mark") == ["seen=1"], timeout=30)
    assert ini_section(ini, "notify") == ["n0=dave (old form)"]
    assert quib.close_without_question() == 0
