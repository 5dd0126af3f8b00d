"""The channels folder against ngircd (network LocalNet): the join-on-connect entries go out at
logon with their keys, /join of a folder name joins its entries, and an invitation to a
channel of the folder is answered with the channel's key."""

from conftest import IrcClient, status_lines, unix_to_windows, wait_until
from test_channels import outgoing, start_quib
from test_dialogs import lock_values  # noqa: F401 (fixture)

# Invitations joined (n3[10]); the folder dialog not shown on connect (n4[19]).
FOLDER_INI = """[quib]
user=Alice Real
email=alice@example.org
[options]
n3=,,,,,,,,,,1
n4=,,,,,,,,,,,,,,,,,,,0
n7=,,,,,,,,,,,,,,,,,,,1
[chanfolder]
n0=#cf,"a, b",k,"LocalNet",1
n1=#f1,,,,,,Fav
n2=#f2,,f2key,,,,"Fav"
n3=#inv,,ik,"LocalNet"
n4=#elsewhere,,,"OtherNet",1
"""


def keyed_channel(peer, channel, key):
    peer.send(f"JOIN {channel}")
    peer.expect(" 366 ")
    peer.send(f"MODE {channel} +k {key}")
    peer.expect(f"MODE {channel} +k")


def on_channel(quib, channel):
    return quib.evaluate(f"$iif($me ison {channel},T,F)")[1] == "T"


def test_keys_folders_and_invitations_join_from_the_folder(quib, settings_dir, ngircd_with):
    server = ngircd_with("Network = LocalNet")
    bob = IrcClient(server.port, "bob")
    try:
        for channel, key in (("#cf", "k"), ("#f2", "f2key"), ("#inv", "ik")):
            keyed_channel(bob, channel, key)

        start_quib(quib, settings_dir, server.port, FOLDER_INI)
        # Logon: the join-on-connect entry of this network, with its key; not the other network's.
        assert "JOIN :#cf" in bob.expect("JOIN", timeout=90)
        wait_until(lambda: on_channel(quib, "#cf"), timeout=30)
        assert not on_channel(quib, "#elsewhere")

        # /join of a folder name joins its entries, keyed ones with their keys.
        assert quib.command("/join Fav")[0] == 1
        wait_until(lambda: on_channel(quib, "#f1") and on_channel(quib, "#f2"), timeout=30)

        # An invitation to a keyed channel of the folder joins with the folder's key.
        bob.send("INVITE alice #inv")
        wait_until(lambda: on_channel(quib, "#inv"), timeout=30)
        assert not on_channel(quib, "#elsewhere")
    finally:
        bob.close()
    assert quib.close_without_question() == 0


def test_the_options_lock_refuses_a_folder_channel(quib, settings_dir, ngircd_with, lock_values, tmp_path):
    # /join meets the lock with its whole text before it looks for a folder of that name, so
    # the folder's name is let through too.
    lock_values(LockOptions="0,2", Channels="#cf,#f1,#inv,Fav")
    server = ngircd_with("Network = LocalNet")
    bob = IrcClient(server.port, "bob")
    try:
        for channel, key in (("#cf", "k"), ("#f2", "f2key")):
            keyed_channel(bob, channel, key)
        debug = tmp_path / "debug.log"
        quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
        start_quib(quib, settings_dir, server.port, FOLDER_INI)
        wait_until(lambda: on_channel(quib, "#cf"), timeout=90)

        # Fav holds #f1 (allowed) and #f2 (not): the one is joined, the other refused aloud.
        assert quib.command("/join Fav")[0] == 1
        wait_until(lambda: on_channel(quib, "#f1"), timeout=30)
        wait_until(lambda: "* Channel #f2 is locked in the options" in status_lines(quib), timeout=30)
        quib.tick(2)
        assert not [line for line in outgoing(debug) if line.startswith("JOIN #f2")]
        assert not on_channel(quib, "#f2")
    finally:
        bob.close()
    assert quib.close_without_question() == 0


def long_name(i):
    # Thirty-five characters: eleven make a join line of exactly 401, the longest allowed.
    return f"#ch{i:02d}" + "a" * 30


def test_thirty_join_on_connect_entries_go_out_in_lines_of_at_most_401(quib, settings_dir, ngircd_with, tmp_path):
    server = ngircd_with("Network = LocalNet", limits=("MaxJoins = 50",))
    bob = IrcClient(server.port, "bob")
    keyless = [long_name(i) for i in range(1, 31)]
    entries = keyless[:15] + ["#ch15zz,,k,,1"] + keyless[15:]
    ini = FOLDER_INI.split("[chanfolder]")[0] + "[chanfolder]\n" + "".join(
        f"n{n}={e if ',' in e else e + ',,,,1'}\n" for n, e in enumerate(entries))
    try:
        keyed_channel(bob, "#ch15zz", "k")
        debug = tmp_path / "debug.log"
        quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
        start_quib(quib, settings_dir, server.port, ini)
        wait_until(lambda: on_channel(quib, keyless[-1]) and on_channel(quib, "#ch15zz"), timeout=120)
        joins = [line for line in outgoing(debug) if line.startswith("JOIN ")]
        # Gathered greedily, the keyed entry sending what was gathered before it.
        assert joins == [
            "JOIN " + ",".join(keyless[0:11]),
            "JOIN " + ",".join(keyless[11:15]),
            "JOIN #ch15zz k",
            "JOIN " + ",".join(keyless[15:26]),
            "JOIN " + ",".join(keyless[26:30]),
        ]
        assert len("/join " + ",".join(keyless[0:11])) == 401
        assert all(on_channel(quib, c) for c in keyless)
    finally:
        bob.close()
    assert quib.close_without_question() == 0
