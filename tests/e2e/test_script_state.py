"""Identifiers the evaluator answers from the connection, read back over WM_USER+201 while
Quib is linked to a real server."""

import time

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""


def wait_status_not(quib, left, timeout=90):
    deadline = time.time() + timeout
    status = None
    while time.time() < deadline:
        status = quib.evaluate("$status")[1]
        if status != left:
            return status
        time.sleep(0.2)
    return status


def test_connection_state_while_logging_on_with_ngircd(quib, settings_dir, ngircd):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    # On the way: a connect or a logon in progress, never a state of its own making. The
    # command line's connect starts from the message loop, which a loaded machine may reach
    # only after the frame shows.
    first = wait_status_not(quib, "disconnected", timeout=20)
    assert first in ("connecting", "loggingon", "connected"), first
    # Once the link is up the server's address is known, in the usual byte order.
    assert wait_status_not(quib, "connecting") in ("loggingon", "connected")
    assert quib.evaluate("$serverip") == (1, "127.0.0.1")
    assert quib.evaluate("$me $cid $port") == (1, "alice 1 " + str(ngircd.port))
    assert quib.evaluate("$away $awaytime") == (1, "$false 0")
    # Empty until the server's MODE line, which may come at any moment after 001.
    assert quib.evaluate("$usermode") in ((1, ""), (1, "+i")), quib.evaluate("$usermode")
    # The server's welcome (001) makes the connection count as connected.
    assert wait_status_not(quib, "loggingon") == "connected"
    assert quib.evaluate("$server") != (1, "")
    # Once QUIT is sent the connection is on its way out until the server closes it.
    quib.command("//quit bye | set %state $status", 1)
    assert quib.evaluate("%state") == (1, "disconnecting")
    assert wait_status_not(quib, "disconnecting") == "disconnected"
    assert quib.close_without_question() == 0


def test_program_state_without_a_server(quib):
    quib.start()
    assert quib.evaluate("$status $server $serverip") == (1, "disconnected")
    answer = quib.evaluate("$os $ctime $ticks $time")[1].split(" ")
    assert answer[0] in ("95", "98", "ME", "NT", "2K", "XP", "2003", "Vista"), answer
    assert abs(int(answer[1]) - time.time()) < 600, answer
    assert int(answer[2]) > 0, answer
    assert len(answer[3]) == 8 and answer[3][2] == ":" and answer[3][5] == ":", answer
    assert quib.evaluate("$aop $protect $remote $creq") == (1, "$false $false 7 ask")
    assert quib.close() == 0
