"""Nick lists and recent targets with Quib logged on: a netsplit in a big channel played by a
scripted server, and Tab in an empty edit box offering the last private-message partner of a
client on ngircd."""

import time

from test_channels import LOGON, logged_on, start_quib, wait_until, window

LB_GETCOUNT = 0x018B
WM_KEYDOWN, WM_CHAR = 0x0100, 0x0102
WM_MDIACTIVATE = 0x0222
VK_TAB = 0x09


def child_of(quib, parent, classes):
    for c in quib.info()["children"]:
        if c["parent"] == parent and c["class"] in classes:
            return c
    return None


def list_rows(quib, chan):
    box = child_of(quib, chan["hwnd"], ("ListBox",))
    return quib.send(LB_GETCOUNT, window=box["hwnd"]) if box else -1


def test_netsplit_of_two_thousand_in_a_channel_of_five_thousand(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    nicks = [f"user{i:05d}" for i in range(5000)]
    burst = [b":alice!~alice@127.0.0.1 JOIN :#big\r\n"]
    for i in range(0, len(nicks), 50):
        members = " ".join(("@" if i == 0 and k == 0 else "") + n for k, n in enumerate(nicks[i:i + 50]))
        burst.append(f":irc.test 353 alice = #big :{'alice ' if i == 0 else ''}{members}\r\n".encode())
    burst.append(b":irc.test 366 alice #big :End of /NAMES list.\r\n")
    burst.append(b"PING :names\r\n")
    conn.send(b"".join(burst))
    conn.wait_for(b"PONG :names\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#big"))
    assert wait_until(lambda: list_rows(quib, chan) == 5001)

    # Every second member of the first 4,000 leaves in one burst, with their addresses.
    gone = nicks[0:4000:2]
    split = b"".join(f":{n}!~{n}@split.example QUIT :hub.one leaf.two\r\n".encode() for n in gone)
    start = time.time()
    conn.send(split + b"PING :split\r\n")
    conn.wait_for(b"PONG :split\n", timeout=120)
    done = time.time() - start
    answer, _ = quib.evaluate("$len(done)")
    answered = time.time() - start
    print(f"netsplit: 2,000 QUITs from 5,001 handled in {done:.2f} s; WM_USER+201 answered after {answered:.2f} s")
    assert answer == 1
    assert list_rows(quib, chan) == 3001
    assert window(quib, "Quib_Channel", "#big")["title"].startswith("#big (TestNet, alice) [3001]")
    assert quib.close_without_question() == 0


def test_tab_in_an_empty_status_box_offers_the_last_private_partner(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port)
    bob = irc_peer("bob")
    quib.wait_logon()
    bob.send("PRIVMSG alice :hello there")
    wait_until(lambda: window(quib, "Quib_Query", "bob"))
    status = window(quib, "Quib_Status", "")
    edit = child_of(quib, status["hwnd"], ("RichEdit20A", "Edit"))
    assert edit
    # The status window in front, its box takes the keys: Tab proposes "/msg bob ", the typed
    # text follows it.
    client = next(c for c in quib.info()["children"] if c["class"] == "MDIClient")
    quib.send(WM_MDIACTIVATE, status["hwnd"], window=client["hwnd"])
    quib.send(WM_KEYDOWN, VK_TAB, 0x000F0001, window=edit["hwnd"])
    # The box posts the completion to its window, and characters sent straight to the box
    # overtake a posted step (typed keys would not): type once the proposal is in.
    box = lambda: child_of(quib, status["hwnd"], ("RichEdit20A", "Edit"))["text"]
    assert wait_until(lambda: box() == "/msg bob ", timeout=30)
    for ch in "hi\r":
        quib.send(WM_CHAR, ord(ch), 1, window=edit["hwnd"])
    assert bob.expect("PRIVMSG bob :hi", timeout=30)
    assert quib.close_without_question() == 0
