"""Scripts acting on other connections: two connections logged on to ngircd (alice and
alice2) and a third that never connects, read with $scon and $scid and driven with /scon."""

import time

from conftest import unix_to_windows, wait_until

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""

ALIASES = """show2 {
  scon 2 | write %out $me $cid | scon -r | write %out $me $cid
}
walk {
  scon -at1 noteme walked
  scon -at8 noteme idle
}
noteme {
  write %out $1 $me
}
stopped {
  scon 9
  write %out not reached
}
"""


def status_lines(settings_dir, nick):
    log = settings_dir / "logs" / f"status.{nick}.log"
    return log.read_text(errors="replace").splitlines() if log.exists() else []


def test_scon_and_scid_reach_the_other_connections(quib, settings_dir, ngircd, tmp_path):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    aliases = tmp_path / "aliases.qbs"
    aliases.write_text(ALIASES)
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    wait_until(lambda: quib.evaluate("$status")[1] == "connected" and quib.evaluate("$me")[1] == "alice", 90)
    assert quib.command(f"/server -m 127.0.0.1 {ngircd.port} -i alice2 alice3 a2@example.org Alice Two")[0] == 1
    assert quib.command(f"/server -n 127.0.0.1 {ngircd.port} -i carol carol2 c@example.org Carol")[0] == 1
    wait_until(lambda: quib.evaluate("$scon(2).me") == (1, "alice2") and
               quib.evaluate("$scon(2).status") == (1, "connected"), 90)

    assert quib.evaluate("$scon(0)") == (1, "3")
    assert quib.evaluate("$scid(0)") == (1, "3")
    assert quib.evaluate("$scon(1).me") == (1, "alice")
    assert quib.evaluate("$scid(99)") == (1, "")
    assert quib.evaluate("$scid($scon(2)).me") == (1, "alice2")
    assert quib.evaluate("$scon(3).status") == (1, "disconnected")
    assert quib.evaluate("$scon(1).calc(1)")[0] == 0

    assert quib.command("/load -a " + unix_to_windows(aliases))[0] == 1
    out = tmp_path / "out.txt"
    assert quib.command("/set %out " + unix_to_windows(out))[0] == 1
    for alias in ("show2", "walk", "stopped"):
        quib.command("/" + alias)
    second = quib.evaluate("$scon(2)")[1]
    # Typed lines run in the active window's connection: the last status window opened.
    started, started_me = quib.evaluate("$cid")[1], quib.evaluate("$me")[1]
    lines = wait_until(lambda: out.exists() and out.read_text().splitlines())
    # The switch lasts for the rest of the alias and -r goes back; -at1 visits the two
    # connected ones, -at8 only the one never connected (the alias run there reads its $me);
    # /scon 9 stops its alias.
    assert lines == [f"alice2 {second}", f"{started_me} {started}", "walked alice", "walked alice2", "idle carol"]
    assert quib.close_without_question() == 0


def test_text_another_user_sent_runs_nowhere_through_scon(quib, settings_dir, ngircd, irc_peer):
    """A common script hands what it heard to every connection; only what it deferred itself
    ($!cid) is evaluated there, and the sender's identifiers and | stay text."""
    (settings_dir / "events.txt").write_text(
        "on *:TEXT:*:?:{ scon -a hadd -m got $!cid $1- | scid $cid hadd -m got by.id $1- }\r\n")
    (settings_dir / "quib.ini").write_text((QUIB_INI + "[rfiles]\nn2=events.txt\n").replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    wait_until(lambda: quib.evaluate("$status")[1] == "connected" and quib.evaluate("$me")[1] == "alice", 90)
    assert quib.command(f"/server -m 127.0.0.1 {ngircd.port} -i alice2 alice3 a2@example.org Alice Two")[0] == 1
    wait_until(lambda: quib.evaluate("$scon(2).status") == (1, "connected"), 90)
    first, second = quib.evaluate("$scon(1)")[1], quib.evaluate("$scon(2)")[1]
    said = "$upper(abc) x | hadd -m got injected yes %y #"
    irc_peer("bob").send(f"PRIVMSG alice :{said}")
    wait_until(lambda: quib.evaluate("$hget(got,by.id)")[1] != "", 30)
    for item in (first, second, "by.id"):
        assert quib.evaluate(f"$hget(got,{item})") == (1, said), item
    assert quib.evaluate("$hget(got,injected)") == (1, "")
    assert quib.evaluate("$hget(got,0).item") == (1, "3")
