"""The DDE server as another program on the desktop sees it: request topics, commands and
links poked in, data past the size limit, a name another server already answers, the state of
a connection on ngircd, and start-up with the name served elsewhere or too long to register."""

import os
import subprocess
import time

from conftest import BUILD, WINE, run_wine, status_lines, wait_until


def start_quib(quib, settings_dir, name):
    ini = f"[quib]\nuser=Alice Real\nemail=alice@example.org\nnick=alice\n[DDE]\nServiceName={name}\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.args = ["-noconnect"]
    return quib.start()


def peer(quib, *steps):
    """Runs the DDE peer's steps; returns its lines as (step, topic, outcome, text)."""
    r = run_wine([str(BUILD / "ddepeer.exe"), *[str(s) for s in steps]], quib.env, 120)
    assert r.returncode == 0, r.stdout + r.stderr
    return [tuple((line.split("\t") + [""])[1:5]) for line in r.stdout.splitlines() if line]


# The peer's note for a request the server answered without data.
NO_DATA = str(0x4009)


def var(quib, name):
    return quib.evaluate(name)[1]


def test_requests_commands_and_links(quib, settings_dir):
    name = f"QuibT{os.getpid()}"
    start_quib(quib, settings_dir, name)
    version = quib.evaluate("$version")[1]
    got = peer(quib,
               "reqx", name, "VERSION",
               "req", name, "EVALUATE", "$calc(1+2) $me",
               "reqx", name, "NOPE",
               "reqx", name, "CONNECTED",
               "req", name, "USERS", "#zz",
               "exec", name, "COMMAND", "/set %dde $calc(2+3)",
               "poke", name, "COMMAND", "ITEM", "//set %poked $me",
               "poke", name, "CONNECT", "ITEM", "#x | //set %pwned 1",
               "exec", name, "CONNECT", "127.0.0.1:1,#y -k | /set %pwned 2",
               "exec", name, "NOPE", "/set %pwned 3",
               "execn", name, "COMMAND", 4151,
               "execn", name, "COMMAND", 4150)
    assert got == [
        ("req", "VERSION", "ok", "Quib v" + version),
        ("req", "EVALUATE", "ok", "3 alice"),
        ("req", "NOPE", "none", NO_DATA),
        ("req", "CONNECTED", "ok", "not connected"),
        ("req", "USERS", "none", NO_DATA),
        ("exec", "COMMAND", "ack", ""),
        ("poke", "COMMAND", "ack", ""),
        ("poke", "CONNECT", "ack", ""),
        ("exec", "CONNECT", "ack", ""),
        ("exec", "NOPE", "refused", ""),
        ("execn", "COMMAND", "ack", ""),
        ("execn", "COMMAND", "ack", ""),
    ]
    # A command runs evaluated, as typed with the command character doubled.
    assert var(quib, "%dde") == "5"
    assert var(quib, "%poked") == "alice"
    # Link text is a link, never a command; a topic of its own is refused.
    assert var(quib, "%pwned") == ""
    # Past 4150 bytes the data is ignored; at 4150 it runs.
    assert var(quib, "%n4151") == ""
    assert var(quib, "%n4150") == "1"
    assert quib.close_without_question() == 0


def test_a_name_in_use_is_reported_and_not_registered(quib, settings_dir):
    name = f"QuibU{os.getpid()}"
    start_quib(quib, settings_dir, name)
    other = f"Peer{os.getpid()}"
    server = subprocess.Popen([WINE, str(BUILD / "ddepeer.exe"), "serve", other, "20000"], env=quib.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert server.stdout.readline().split("\t")[1:4] == ["serve", other, "on\n"]
        quib.command(f"/ddeserver on {other}")
        assert peer(quib, "reqx", name, "VERSION") == [("req", "VERSION", "noconv", "")]
        status = status_lines(quib)
        assert any(other in line and "in use" in line for line in status), status
        assert quib.evaluate("$ddename")[1] == other
        # Switched on again under its own name, it answers.
        quib.command(f"/ddeserver on {name}")
        assert peer(quib, "reqx", name, "CONNECTED") == [("req", "CONNECTED", "ok", "not connected")]
    finally:
        server.kill()
        server.wait()
    assert quib.close_without_question() == 0



def test_the_state_of_a_connection_on_ngircd(quib, settings_dir, ngircd, irc_peer):
    name = f"QuibN{os.getpid()}"
    ini = f"[quib]\nuser=Alice Real\nemail=alice@example.org\nnick=alice\n[DDE]\nServiceName={name}\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    quib.wait_logon()
    quib.command("/join #a")
    wait_until(lambda: quib.evaluate("$chan(#a)")[1] == "#a")
    quib.command("/join #b")
    wait_until(lambda: quib.evaluate("$active")[1] == "#b")
    # Channels in the order they opened, the active one marked.
    quib.command("/window -a #a")
    wait_until(lambda: quib.evaluate("$active")[1] == "#a")
    bob = irc_peer("bob")
    bob.send("JOIN #a,#c,#d")
    wait_until(lambda: quib.evaluate("$nick(#a,0)")[1] == "2")
    got = peer(quib,
               "req", name, "CHANNELS", "x",
               "req", name, "USERS", "#a",
               "req", name, "USERS", "#zz",
               "req", name, "NICKNAME", "x",
               "req", name, "SERVERPORT", "x",
               "req", name, "CONNECTED", "x",
               "poke", name, "COMMAND", "ITEM", "/join #c",
               "poke", name, "CONNECT", "ITEM", "#d",
               "poke", name, "CONNECT", "ITEM", "#x | //quit")
    assert got == [
        ("req", "CHANNELS", "ok", "*#a #b"),
        ("req", "USERS", "ok", "#a @alice bob"),
        ("req", "USERS", "none", NO_DATA),
        ("req", "NICKNAME", "ok", "alice"),
        ("req", "SERVERPORT", "ok", f"127.0.0.1:{ngircd.port}"),
        ("req", "CONNECTED", "ok", "connected"),
        ("poke", "COMMAND", "ack", ""),
        ("poke", "CONNECT", "ack", ""),
        ("poke", "CONNECT", "ack", ""),
    ]
    # The server saw both joins; the link with a command in it ran nothing.
    joins = []
    for line in bob.lines(20):
        if line.startswith(":alice!") and line.split()[1] == "JOIN":
            joins.append(line.split()[2].lstrip(":"))
            if len(joins) == 2:
                break
    assert joins == ["#c", "#d"]
    assert peer(quib, "req", name, "CONNECTED", "x") == [("req", "CONNECTED", "ok", "connected")]
    assert quib.evaluate("$chan(#x)")[1] == ""
    quib.command("/quit")
    wait_until(lambda: peer(quib, "req", name, "CONNECTED", "x") == [("req", "CONNECTED", "ok", "not connected")])
    assert quib.close_without_question() == 0


def test_start_up_with_the_name_served_elsewhere_or_unusable(quib, settings_dir):
    other = f"Peer{os.getpid()}"
    server = subprocess.Popen([WINE, str(BUILD / "ddepeer.exe"), "serve", other, "20000"], env=quib.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert server.stdout.readline().split("\t")[1:4] == ["serve", other, "on\n"]
        ini = f"[quib]\nnick=alice\n[DDE]\nServiceName={other}\nCheckName=on\n"
        (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
        quib.args = ["-noconnect"]
        quib.start()
        # Nothing registered, nothing said: the peer still answers its name alone.
        assert quib.evaluate("$ddename")[1] == other
        assert not any("DDE" in line for line in status_lines(quib)), status_lines(quib)
        assert peer(quib, "reqx", other, "VERSION") == [("req", "VERSION", "ok", "got ITEM")]
        assert quib.close_without_question() == 0
    finally:
        server.kill()
        server.wait()
    # A name the system cannot hold (longer than its 255-character limit) fails to register.
    ini = "[quib]\nnick=alice\n[DDE]\nServiceName=" + "Q" * 256 + "\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.start()
    wait_until(lambda: "* Unable to start the DDE server" in status_lines(quib))
    assert quib.close_without_question() == 0
