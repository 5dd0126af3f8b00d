"""User-list and switch commands typed into Quib on ngircd (network TestNet): the ignore list
as control.ini keeps it and as incoming lines feel it, a mask made from the server's USERHOST
reply, and the raw traffic written to a debug file, with and without a filter."""

import pytest

from conftest import Ngircd, unix_to_windows
from test_channels import start_quib, wait_until, window

TYPES = "private,channel,notice,ctcp,dcc,invite,codes"


@pytest.fixture
def ngircd(tmp_path):
    server = Ngircd(tmp_path / "ngircd", ["Network = TestNet"]).start()
    yield server
    server.stop()


def logged_on(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()


def section(path, name):
    """The n-lines of an INI section, in order."""
    if not path.exists():
        return []
    lines, inside = [], False
    for line in path.read_text(errors="replace").splitlines():
        if line.startswith("["):
            inside = line.strip().lower() == f"[{name}]"
        elif inside and "=" in line:
            lines.append(line.split("=", 1)[1])
    return lines


def test_ignore_entries_reach_control_ini_and_silence_the_sender(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    control = settings_dir / "control.ini"
    bob = irc_peer("bob")
    carol = irc_peer("carol")
    assert quib.command("/ignore bob")[0] == 1
    assert section(control, "ignore") == [f'bob!*@*,{TYPES},"TestNet"']
    assert quib.command("/ignore -w dan")[0] == 1
    assert section(control, "ignore")[1] == f"dan!*@*,{TYPES}"

    bob.send("PRIVMSG alice :psst")
    carol.send("PRIVMSG alice :hello")
    wait_until(lambda: window(quib, "Quib_Query", "carol"))
    quib.tick(2)
    assert window(quib, "Quib_Query", "bob") is None

    # carol shares no channel with alice: her address comes from a USERHOST reply.
    assert quib.command("/ignore carol 2")[0] == 1
    entry = wait_until(lambda: [e for e in section(control, "ignore") if e.startswith("*!*@")], timeout=30)
    assert entry == [f'*!*@127.0.0.1,{TYPES},"TestNet"']

    # Clearing while connected takes only this network's entries.
    assert quib.command("/ignore -r")[0] == 1
    assert section(control, "ignore") == [f"dan!*@*,{TYPES}"]
    assert quib.close_without_question() == 0


def test_debug_writes_the_traffic_to_a_file_through_a_filter(quib, settings_dir, ngircd, tmp_path):
    logged_on(quib, settings_dir, ngircd)
    log = settings_dir / "debug.log"
    assert quib.command("/debug on")[0] == 1
    assert quib.command("/quote PING :probe1")[0] == 1
    data = wait_until(lambda: log.exists() and b"probe1" in log.read_bytes().split(b"-> ", 2)[-1] and
                      b"PONG" in log.read_bytes() and log.read_bytes())
    assert b"-> irc.test.local PING :probe1\r\n" in data
    assert b"\r\r\n" not in data
    for line in data.split(b"\r\n")[:-1]:
        assert line.startswith((b"<- ", b"-> ")), line
    assert data.endswith(b"\r\n")

    assert quib.command("/debug off")[0] == 1
    size = log.stat().st_size
    assert quib.command("/quote PING :probe2")[0] == 1
    quib.tick(2)
    assert log.stat().st_size == size

    filtered = tmp_path / "d.log"
    assert quib.command("/alias rawfilter return F $1-")[0] == 1
    assert quib.command(f'/debug -i "{unix_to_windows(filtered)}" rawfilter')[0] == 1
    assert quib.command("/quote PING :probe3")[0] == 1
    # probe2's answer may come in after the filter is set, and a filtered sent line is written
    # from the message loop, so only probe3's own answer shows that its line is written.
    text = wait_until(lambda: filtered.exists() and b"PONG irc.test.local :probe3" in filtered.read_bytes()
                      and filtered.read_bytes())
    assert b"F -> irc.test.local PING :probe3\r\n" in text
    assert all(line.startswith((b"F <- ", b"F -> ")) for line in text.split(b"\r\n")[:-1])

    # A filter that answers nothing writes nothing.
    assert quib.command("/alias rawfilter return")[0] == 1
    size = filtered.stat().st_size
    assert quib.command("/quote PING :probe4")[0] == 1
    quib.tick(2)
    assert filtered.stat().st_size == size

    for bad in ("/debug 4", f'/debug -i "{unix_to_windows(filtered)}"', "/debug @desktop"):
        assert quib.command(bad)[0] == 0, bad
    assert quib.close_without_question() == 0
