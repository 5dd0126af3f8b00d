"""Channel and connection commands typed into a running Quib logged on to ngircd: a second
client "bob" watches what the server relays."""

import time

from test_channels import start_quib, wait_until


def logged_on(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()


def evaluate_until(quib, text, want, timeout=30):
    deadline = time.time() + timeout
    got = None
    while time.time() < deadline:
        got = quib.evaluate(text)[1]
        if got == want:
            return got
        time.sleep(0.2)
    raise AssertionError(f"{text} gave {got!r}, not {want!r}")


def test_join_nick_and_part_reach_the_channel(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    assert quib.command("/join #t")[0] == 1
    evaluate_until(quib, "$iif($me isop #t,T,F)", "T")
    bob.send("JOIN #t")
    bob.expect(" 366 ")
    evaluate_until(quib, "$iif(bob ison #t,T,F)", "T")
    assert quib.evaluate("$iif(nobody ison #t,T,F)") == (1, "F")
    # Joining again only brings the window forward: the server hears nothing.
    assert quib.command("/join #t")[0] == 1
    assert quib.command("/nick alice2")[0] == 1
    assert bob.expect("NICK").split(" ", 1)[1] == "NICK :alice2"
    assert quib.command("/part #t bye now")[0] == 1
    assert bob.expect("PART").split(" ", 1)[1] == "PART #t :bye now"
    assert quib.close_without_question() == 0


def test_server_m_opens_a_second_status_window_that_logs_on(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    answer = quib.command(f"/server -m 127.0.0.1 {ngircd.port} -i tester tester2 t@example.com Test User")
    assert answer[0] == 1
    wait_until(lambda: len([c for c in quib.info()["children"] if c["class"] == "Quib_Status"]) == 2)
    bob = irc_peer("bob")

    def tester_online():
        bob.send("ISON tester")
        for line in bob.lines(2):
            if " 303 " in line:
                return line.endswith(":tester")
        return False

    wait_until(tester_online, timeout=90)
    assert quib.close_without_question() == 0
