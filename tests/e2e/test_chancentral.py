"""Channel central against ngircd: /channel fetches the ban list and opens the dialog on the
channel; its OK sends the changed modes, key and limit, its Remove takes bans off in MODE
lines, and a second client sees each change."""

from conftest import wait_until
from test_channels import start_quib


def joined(quib, settings_dir, ngircd, channel):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.command(f"/join {channel}")[0] == 1
    wait_until(lambda: quib.evaluate(f"$iif($me isop {channel},T,F)")[1] == "T")


def open_central(quib, channel):
    assert quib.command(f"/channel {channel}")[0] == 1
    box = quib.dialog()
    assert box, "no channel central"
    assert box["title"] == f"Channel Central {channel}"
    return box


def test_ok_sends_the_changed_modes_key_and_limit(quib, settings_dir, ngircd, irc_peer):
    joined(quib, settings_dir, ngircd, "#cc")
    assert quib.command("/mode #cc +nt")[0] == 1
    wait_until(lambda: "t" in quib.evaluate("$chan(#cc).mode")[1])
    bob = irc_peer("bob")
    bob.send("JOIN #cc")
    bob.expect("366")

    box = open_central(quib, "#cc")
    assert quib.ctl(box, 139) == "Bans:"
    quib.ctl(box, 130, "check", 1)
    quib.ctl(box, 122, "check", 0)
    quib.ctl(box, 1, "click")
    assert bob.expect("MODE").endswith("MODE #cc +m-t")

    wait_until(lambda: "m" in quib.evaluate("$chan(#cc).mode")[1])
    box = open_central(quib, "#cc")
    assert quib.ctl(box, 122) is not None
    quib.ctl(box, 126, "check", 1)
    quib.ctl(box, 127, "settext", "10")
    quib.ctl(box, 124, "check", 1)
    quib.ctl(box, 125, "settext", "secret")
    quib.ctl(box, 1, "click")
    assert bob.expect("MODE").endswith("MODE #cc +lk 10 secret")

    wait_until(lambda: quib.evaluate("$chan(#cc).key")[1] == "secret")
    box = open_central(quib, "#cc")
    quib.ctl(box, 125, "settext", "new")
    quib.ctl(box, 1, "click")
    # ngircd shows others a removed key as "*".
    line = bob.expect("MODE")
    assert line.endswith("MODE #cc -k secret") or line.endswith("MODE #cc -k *"), line
    assert bob.expect("MODE").endswith("MODE #cc +k new")

    wait_until(lambda: quib.evaluate("$chan(#cc).key")[1] == "new")
    box = open_central(quib, "#cc")
    quib.ctl(box, 126, "check", 0)
    quib.ctl(box, 124, "check", 0)
    quib.ctl(box, 1, "click")
    line = bob.expect("MODE")
    assert line.endswith("MODE #cc -lk new") or line.endswith("MODE #cc -lk *"), line
    assert quib.close_without_question() == 0


def test_remove_takes_bans_off_and_the_list_comes_again(quib, settings_dir, ngircd, irc_peer):
    joined(quib, settings_dir, ngircd, "#cc")
    bob = irc_peer("bob")
    bob.send("JOIN #cc")
    bob.expect("366")
    assert quib.command("/mode #cc +bbb m1!*@* m2!*@* m3!*@*")[0] == 1
    assert quib.command("/mode #cc +bb m4!*@* m5!*@*")[0] == 1
    bob.expect("m5!*@*")

    box = open_central(quib, "#cc")
    items = [c for c in box["children"] if c["id"] == 133][0]
    LB_GETCOUNT, LB_SETSEL = 0x018B, 0x0185
    assert quib.send(LB_GETCOUNT, 0, 0, window=items["hwnd"]) == 5
    quib.send(LB_SETSEL, 1, -1 & 0xFFFFFFFF, window=items["hwnd"])
    quib.ctl(box, 137, "click")
    # ngircd announces MODES itself: every mask goes, in as few lines as it allows.
    removed = []
    while len(removed) < 5:
        line = bob.expect("MODE #cc -b")
        removed += line.split()[4:]
    assert sorted(removed) == ["m1!*@*", "m2!*@*", "m3!*@*", "m4!*@*", "m5!*@*"]
    wait_until(lambda: quib.send(LB_GETCOUNT, 0, 0, window=items["hwnd"]) == 0, timeout=20)
    quib.ctl(box, 2, "click")
    wait_until(lambda: quib.dialog(seconds=1) is None)
    assert quib.close_without_question() == 0
