"""The server link against real and scripted servers: a host name looked up, rotation
through a server group, the network and success record, a refused password, unknown
commands in the status log, and held replies let go by the flood check's answer."""

import re
import time

import pytest

from conftest import free_port, unix_to_windows
from test_irc_link import QUIB_INI

# Retry delay 1 s (n7 position 19) and five retries (n4 position 15).
RETRY_INI = QUIB_INI + "n4=,,,,,,,,,,,,,,,5\n"


def write_ini(settings_dir, name, text):
    (settings_dir / name).write_text(text.replace("\n", "\r\n"))


def wait_for(predicate, timeout=90, step=0.2):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def status_log(settings_dir):
    """The status window's log text (every status log file, joined)."""
    text = ""
    for f in sorted((settings_dir / "logs").rglob("*")):
        if f.is_file() and "status" in f.name.lower():
            text += f.read_text(errors="replace")
    return text


def debug_text(path):
    return path.read_bytes().decode(errors="replace") if path.exists() else ""


@pytest.mark.parametrize("through_group", [True, False], ids=["group", "bare"])
def test_a_host_name_is_looked_up_and_logs_on(quib, settings_dir, ngircd, tmp_path, through_group):
    debug = tmp_path / "debug.log"
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    write_ini(settings_dir, "servers.ini", f"[servers]\nn0=LSERVER:localhost:{ngircd.port}GROUP:Loc\n")
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    # A name without a dot that names no group is a host of its own.
    quib.args = ["-sLoc" if through_group else f"-slocalhost:{ngircd.port}", "-nalice"]
    quib.start()
    text = wait_for(lambda: " 376 alice " in debug_text(debug) and debug_text(debug))
    assert "-> localhost NICK alice" in text
    assert "<- :irc.test.local 001 alice " in text
    assert quib.evaluate("$server")[1] == "irc.test.local"
    # The on-connect sequence: invisible mode, and no PROTOCTL for a server that offers none.
    text = wait_for(lambda: "-> irc.test.local MODE alice +i" in debug_text(debug) and debug_text(debug))
    assert "PROTOCTL" not in text


def test_server_pings_are_answered_even_when_halted_and_the_link_stays(quib, settings_dir, ngircd_with, tmp_path):
    server = ngircd_with(limits=("PingTimeout = 6",))
    debug = tmp_path / "debug.log"
    write_ini(settings_dir, "halt.txt", "on ^*:PING:halt\n")
    write_ini(settings_dir, "quib.ini", QUIB_INI + "[rfiles]\nn2=halt.txt\n")
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    # The server pings an idle link every few seconds and drops it when no answer comes.
    pings = lambda: [l for l in debug_text(debug).split("\r\n") if l == "<- PING :irc.test.local"]
    assert wait_for(lambda: len(pings()) >= 3, timeout=90), debug_text(debug)
    lines = debug_text(debug).split("\r\n")
    for i, l in enumerate(lines):
        if l == "<- PING :irc.test.local" and i + 1 < len(lines) and lines[i + 1]:
            assert lines[i + 1] == "-> irc.test.local PONG :irc.test.local", lines[i:i + 2]
    assert quib.evaluate("$server")[1] == "irc.test.local"
    assert [r for r in quib.journal("event_fire") if r[1] == "PING"]
    assert "Ping? Pong!" not in status_log(settings_dir)  # hidden by default


def test_a_nick_in_use_on_a_real_server_logs_on_with_the_alternative(quib, settings_dir, ngircd, irc_peer):
    irc_peer("alice")
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice,alice_"]
    quib.start()
    assert wait_for(lambda: quib.evaluate("$me")[1] == "alice_", timeout=90)
    assert "Nickname already in use" in wait_for(lambda: status_log(settings_dir), timeout=10)


def test_group_rotation_tries_each_server_then_records_the_one_that_worked(quib, settings_dir, ngircd):
    a, b = free_port(), free_port()  # nothing listens there
    write_ini(settings_dir, "quib.ini", RETRY_INI)
    write_ini(settings_dir, "servers.ini",
              f"[servers]\nn0=ASERVER:127.0.0.1:{a}GROUP:Test\nn1=BSERVER:127.0.0.1:{b}GROUP:Test\n"
              f"n2=CSERVER:127.0.0.1:{ngircd.port}GROUP:Test\n")
    quib.args = ["-sTest", "-nalice"]
    quib.start()
    assert wait_for(lambda: quib.evaluate("$server")[1] == "irc.test.local", timeout=120)
    log = status_log(settings_dir)
    tried = [int(p) for p in re.findall(r"onnecting to 127\.0\.0\.1 \((\d+)\)", log)]
    assert tried[:3] == [a, b, ngircd.port], log
    servers = (settings_dir / "servers.ini").read_text()
    section = servers.split("[servers]")[1].split("[")[0]
    order = re.findall(r"n\d=(\w)SERVER", section)
    assert order == ["C", "B", "A"], servers
    recent = servers.split("[recent]")[1].split("[")[0]
    assert re.findall(r"n\d=(\w)SERVER", recent) == ["C", "B", "A"], servers
    quib_ini = (settings_dir / "quib.ini").read_text()
    assert f"host=CSERVER:127.0.0.1:{ngircd.port}GROUP:Test" in quib_ini


def test_network_name_and_success_record_from_a_real_logon(quib, settings_dir, ngircd_with):
    server = ngircd_with("Network = TestNet")
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    assert wait_for(lambda: quib.evaluate("$network")[1] == "TestNet", timeout=90)
    # The welcome names the network; the server's feature lines come after it, before 376.
    assert quib.wait_logon()
    assert quib.evaluate("$server")[1] == "irc.test.local"
    assert quib.evaluate("$me")[1] == "alice"
    # What the server announced about itself.
    assert quib.evaluate("$chantypes")[1] == "#&+"
    assert quib.evaluate("$chanmodes")[1] == "beI,k,l,imMnOPQRstVz"
    assert quib.evaluate("$modespl")[1] == "5"
    assert quib.evaluate("$ip")[1] == "127.0.0.1"
    # Its replies as the status window shows them, and its answer to an unknown command.
    quib.command("/quote FOO")
    log = wait_for(lambda: "Unknown command" in status_log(settings_dir) and status_log(settings_dir), timeout=30)
    assert "irc.test.local ngircd-26.1 abBcCFiIoqrRswx abehiIklmMnoOPqQrRstvVz" in log
    assert "message of the day, irc.test.local" in log
    assert "Current local  users: 1  Max: 1" in log
    assert "Current global users: 1  Max: 1" in log
    assert "FOO Unknown command" in log
    success = wait_for(lambda: "[success]" in (settings_dir / "servers.ini").read_text(errors="replace")
                       and (settings_dir / "servers.ini").read_text(errors="replace"))
    assert "n0=127.0.0.1,1" in success.split("[success]")[1]


def test_a_refused_password_shows_the_error_and_retries(quib, settings_dir, ngircd_with, tmp_path):
    server = ngircd_with("Password = secret")
    debug = tmp_path / "debug.log"
    write_ini(settings_dir, "quib.ini", RETRY_INI)
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    # The server drops the link after its ERROR; the retry series logs on again and again.
    assert wait_for(lambda: debug_text(debug).count("-> 127.0.0.1 NICK alice") >= 2, timeout=120), debug_text(debug)
    assert "PASS" not in debug_text(debug)
    log = wait_for(lambda: "Bad password" in status_log(settings_dir) and status_log(settings_dir))
    assert "ERROR Access denied: Bad password?" in log
    assert "Retry 1: connecting to 127.0.0.1" in log


def test_unknown_commands_show_in_the_status_window_and_its_log(quib, settings_dir, scripted):
    server = scripted()
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    # DATA is an ordinary unknown command on a plain server; once version 5.0 makes the
    # server an IRCX one, its DATA lines are never shown.
    conn.send(b":srv 001 alice :Welcome alice\r\n"
              b":srv FOO bar :baz qux\r\n"
              b"FOO x\r\n"
              b":srv DATA alice :plain-data\r\n"
              b":srv 004 alice srv 5.0 io lmnst\r\n"
              b":srv DATA alice :ircx-data\r\n"
              b"PING :done\r\n")
    conn.wait_for(b"PONG :done\n")
    log = wait_for(lambda: "FOO x" in status_log(settings_dir) and status_log(settings_dir), timeout=30)
    assert "srv FOO bar baz qux" in log
    assert "srv FOO x" in log  # a prefixless line gets the server's name
    assert "srv DATA alice plain-data" in log
    assert "ircx-data" not in log
    assert b"IRCX\n" in conn.received
    # Scripts see every one of them, the hidden IRCX DATA too.
    fired = [r[1] for r in quib.journal("event_fire") if r[1] in ("FOO", "DATA")]
    assert fired == ["FOO", "FOO", "DATA", "DATA"]


def test_held_replies_go_after_the_flood_check_answer(quib, settings_dir, ngircd, irc_peer, tmp_path):
    debug = tmp_path / "debug.log"
    # Flood protection on (n5 position 17); the CTCP guard off (n7 position 9).
    ini = QUIB_INI.replace("n7=,,,,,,,,,,,,,,,,,,,1", "n7=,,,,,,,,,0,,,,,,,,,,1") + "n5=,,,,,,,,,,,,,,,,,1\n"
    write_ini(settings_dir, "quib.ini", ini)
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    assert wait_for(lambda: " 376 alice " in debug_text(debug))
    bob = irc_peer("bob")
    for i in range(20):
        bob.send(f"PRIVMSG alice :\x01PING {1000 + i}\x01")
    replies = []
    deadline = time.time() + 90
    pong = ":FLOODCHECK"
    while time.time() < deadline:
        for line in bob.lines(timeout=2):
            if "NOTICE bob :\x01PING" in line:
                replies.append(int(line.split("PING ")[1].rstrip("\x01")))
        lines = debug_text(debug).split("\r\n")
        got_pong = [i for i, l in enumerate(lines) if l.startswith("<- ") and " PONG " in l and l.endswith(pong)]
        if got_pong and any(" NOTICE bob " in l for l in lines[got_pong[0]:]):
            break
        quib.tick()  # the upkeep paces the queue once a second
    lines = debug_text(debug).split("\r\n")
    # After 001 the raw file names the server by its own name.
    ping = [i for i, l in enumerate(lines) if l == "-> irc.test.local PING :FLOODCHECK"]
    got_pong = [i for i, l in enumerate(lines) if l.startswith("<- ") and " PONG " in l and l.endswith(pong)]
    assert ping and got_pong and ping[0] < got_pong[0], "\n".join(lines)
    # Held while the answer is awaited, let go after it, in the order asked.
    assert not [l for l in lines[ping[0]:got_pong[0]] if " NOTICE bob " in l]
    assert [l for l in lines[got_pong[0]:] if l.startswith("-> ") and " NOTICE bob " in l]
    for line in bob.lines(timeout=2):
        if "NOTICE bob :\x01PING" in line:
            replies.append(int(line.split("PING ")[1].rstrip("\x01")))
    assert replies == sorted(replies) and len(replies) > 7, replies
    assert "FLOODCHECK" not in status_log(settings_dir)
