"""Identifiers evaluated by a running Quib through the evaluate message."""

import time

from test_irc_link import start_quib


def test_nick_prefix_sort_uses_the_servers_prefix(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    deadline = time.time() + 90
    prefix = ""
    while time.time() < deadline:
        prefix = quib.evaluate("$prefix")[1]
        if prefix:
            break
        time.sleep(0.2)
    assert prefix.endswith("@%+") or prefix.endswith("@+"), prefix
    # The server's PREFIX comes after the welcome: sort once it no longer changes around the call.
    while True:
        got = quib.evaluate("$sorttok(b +v @o ~q,32,c)")
        after = quib.evaluate("$prefix")[1]
        if after == prefix or time.time() >= deadline:
            break
        prefix = after
    assert got == (1, "~q @o +v b" if "~" in prefix else "@o +v b ~q"), prefix
    assert quib.evaluate("$sorttok(b +v @o,32,cr)") == (1, "b +v @o")


def test_calculation_and_tokens_through_the_message(quib):
    quib.start()
    cases = [
        ("$calc(2*(3+4)) $calc(7/2) $calc(1/0)", "14 3.5 0"),
        ("$gettok(a b c d e,2-4,32)", "b c d"),
        ("$base(255,10,16) $longip(192.168.1.1) $crc(abc,0)", "FF 3232235777 352441C2"),
        ("$wrap(abcdefghij,Arial,10,1000,0)", "1"),
    ]
    for text, want in cases:
        assert quib.evaluate(text) == (1, want), text
    assert quib.evaluate("$gettok(a,1)") == (0, "")
    assert quib.close() == 0
