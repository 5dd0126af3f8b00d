"""The channels folder against ngircd (network LocalNet): the join-on-connect entries go out at
logon with their keys, /join of a folder name joins its entries, and an invitation to a
channel of the folder is answered with the channel's key."""

from conftest import IrcClient, wait_until
from test_channels import start_quib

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
