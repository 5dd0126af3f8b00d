"""The test IRC server answers real clients; later tests build on it."""


def test_two_peers_exchange_a_message(irc_peer):
    alice = irc_peer("alice")
    bob = irc_peer("bob")
    alice.send("JOIN #quib")
    alice.expect("366")
    bob.send("JOIN #quib")
    bob.expect("366")
    alice.send("PRIVMSG #quib :hello there")
    line = bob.expect("PRIVMSG #quib")
    assert line.startswith(":alice!") and line.endswith(":hello there")
