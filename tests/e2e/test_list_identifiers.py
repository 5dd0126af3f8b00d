"""List and script-state identifiers read through the evaluate message (WM_USER+201): the
servers file on disk, the notify list while a second client comes and goes on ngircd, timed
and permanent ignores, the links window, alias files, groups, timers, sound folders and DDE
requests (the DDE client answers nothing yet; its journal shows what was asked)."""

import math
import os
import time

from conftest import unix_to_windows, wait_until
from test_channel_identifiers import check, value
from test_channels import QUIB_INI, links_window, start_quib

SERVERS = "[servers]\r\nn0=NetSERVER:h.example:6667,7000-7002GROUP:Net\r\nn1=P2SERVER:h2:6667:secretGROUP:G\r\n"


def ok(quib, line):
    assert quib.command(line)[0] == 1, line


def test_servers_file_entries_and_an_entry_added_on_disk(quib, settings_dir):
    (settings_dir / "servers.ini").write_text(SERVERS)
    quib.start()
    check(quib, [
        ("$server(0)", "2"), ("$server(h.example).port", "6667,7000-7002"), ("$server(h.example).pass", ""),
        ("$server(h.example).group", "Net"), ("$server(h.example).desc", "Net"), ("$server(2).pass", "secret"),
        ("$lock(foo)", ""),
    ])
    path = settings_dir / "servers.ini"
    with open(path, "a") as f:
        f.write("n2=NewSERVER:h3:6667GROUP:New\r\n")
    # A change within the second of the last read still counts: the time moves on.
    stamp = path.stat().st_mtime + 5
    os.utime(path, (stamp, stamp))
    wait_until(lambda: value(quib, "$server(0)") == "3")
    assert value(quib, "$server(3).group") == "New"
    assert quib.close() == 0


def test_notify_ignores_and_links(quib, settings_dir, ngircd, irc_peer):
    ini = QUIB_INI.replace("[options]\n", "[options]\nn0=,,,,,1\n") + "[notify]\nn0=carol\nn1=bob\n"
    start_quib(quib, settings_dir, ngircd.port, ini=ini)
    quib.wait_logon()
    check(quib, [("$notify(0)", "2"), ("$notify(bob).ison", "$false")])
    # The list keeps its own order: a nick's position names it again.
    for nick in ("bob", "carol"):
        assert value(quib, f"$notify($notify({nick}))") == nick

    bob = irc_peer("bob")

    def online():
        quib.tick(61)
        return value(quib, "$notify(bob).ison") == "$true"
    wait_until(online)
    bob.close()

    def offline():
        quib.tick(61)
        return value(quib, "$notify(bob).ison") == "$false"
    wait_until(offline)

    ok(quib, "/ignore -u60 bob")
    ok(quib, "/ignore carol")
    wait_until(lambda: value(quib, "$ignore(0)") == "2")
    secs = int(value(quib, "$ignore(1).secs"))
    assert 0 < secs <= 60, secs
    assert value(quib, "$ignore(2).secs") == "0"

    ok(quib, "/links")
    wait_until(lambda: (links_window(quib) or {}).get("title") == "Links List [1]")
    assert value(quib, "$link(1)") != ""
    assert value(quib, "$link(1)") == value(quib, "$server")
    assert quib.close_without_question() == 0


def test_aliases_groups_timers_sounds_and_dde(quib, settings_dir):
    (settings_dir / "a1.ini").write_text("[aliases]\r\nn0=greet echo -a hello $1\r\n")
    (settings_dir / "a2.ini").write_text("[aliases]\r\nn0=other echo -a other\r\n")
    (settings_dir / "groups.txt").write_text(
        "#away off\r\non *:TEXT:*:*:echo away\r\n#away end\r\n#work on\r\non *:TEXT:*:*:echo work\r\n#work end\r\n")
    ini = QUIB_INI + "[afiles]\nn0=a1.ini\nn1=a2.ini\n[rfiles]\nn2=groups.txt\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.start()
    check(quib, [
        ("$alias(0)", "2"), ("$alias(a2.ini)", unix_to_windows(settings_dir / "a2.ini")),
        ("$isalias(greet).alias", "echo -a hello $1"), ("$isalias(nothere)", "$false"),
        ("$group(0)", "2"), ("$group(1)", "#away"), ("$group(#away)", "off"), ("$group(#work)", "on"),
    ])
    ok(quib, "/enable #away")
    check(quib, [("$group(#away)", "on")])

    ok(quib, "/timerfirst 0 60 echo first")
    ok(quib, "/timermine 0 60 echo mine")
    check(quib, [("$timer(0)", "2"), ("$timer(mine)", "2"), ("$timer(1)", "first"), ("$timer(mine).reps", "0"),
                 ("$timer(mine).time", "")])

    # Seconds to the next run against the program's own clock: a start time two minutes on
    # and one a minute gone (tomorrow's), read in one evaluation with the clock they used.
    def clock():
        h, m, sec = (int(x) for x in value(quib, "$time(HH:nn:ss)").split(":"))
        return h * 3600 + m * 60 + sec

    def left(target, now):
        minute = now - now % 60
        return (target - minute if target >= minute else 86400 + target - minute) - now % 60

    now = clock()
    ahead, gone = (now // 60 * 60 + 120) % 86400, (now // 60 * 60 - 60) % 86400
    for name, at in (("ahead", ahead), ("gone", gone)):
        ok(quib, f"/timer{name} {at // 3600:02d}:{at // 60 % 60:02d} 1 0 echo {name}")
        assert value(quib, f"$timer({name}).time") == f"{at // 3600:02d}:{at // 60 % 60:02d}"
        secs, stamp = value(quib, f"$timer({name}).secs $time(HH:nn:ss)").split(" ")
        h, m, sec = (int(x) for x in stamp.split(":"))
        # The clock may turn a second between the two reads.
        expected = left(at, h * 3600 + m * 60 + sec)
        assert int(secs) in (expected, expected + 1), (name, secs, stamp)
    assert 0 < int(value(quib, "$timer(ahead).secs")) <= 120
    # A day less one to two minutes: the minute may have turned since the timer was made.
    assert 86400 - 180 < int(value(quib, "$timer(gone).secs")) <= 86400 - 60

    # An interval timer counts down from its last run (here its start).
    started = time.monotonic()
    ok(quib, "/timerslow 0 600 echo slow")
    time.sleep(3.5)
    secs = int(value(quib, "$timer(slow).secs"))
    waited = time.monotonic() - started
    assert 600 - math.ceil(waited) - 1 <= secs <= 597, (secs, waited)
    check(quib, [("$timer(slow).delay", "600"), ("$timer(slow).reps", "0"), ("$timer(0)", "5")])

    mp3s = value(quib, "$mp3dir")
    assert mp3s
    check(quib, [("$sound(mp3)", mp3s), ("$sound(song.mp3)", mp3s), ("$sound(midi)", value(quib, "$mididir"))])
    # No audio device under the test display: nothing is playing.
    check(quib, [("$insound(x.mid)", "$false"), ("$inwave", "$false"), ("$inmidi", "$false"),
                 ("$insong", "$false")])

    assert quib.evaluate("$dde(s,t)") == (1, "")
    assert quib.evaluate("$dde(s,t,i,99)") == (1, "")
    assert quib.evaluate("$dde(s)")[0] == 0
    assert quib.close() == 0
