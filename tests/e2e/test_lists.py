"""The channels list against ngircd: /list typed through the external control fills the
"Channels List" window and writes the network's cache file."""

import re

from conftest import IrcClient, wait_until

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""


def child(quib, cls, title_start=""):
    for c in quib.info()["children"]:
        if c["class"] == cls and c["title"].startswith(title_start):
            return c
    return None


def logged_on(quib, settings_dir, server, nick="alice"):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{server.port}", f"-n{nick}"]
    quib.start()
    quib.wait_logon()


def test_list_fills_the_window_and_caches_the_network_file(quib, settings_dir, ngircd_with):
    server = ngircd_with("Network = TestNet")
    logged_on(quib, settings_dir, server)
    bob = IrcClient(server.port, "bob")
    bob.send("JOIN #test")
    bob.expect(" 366 ")
    bob.send("TOPIC #test :new topic")
    bob.expect("TOPIC")
    bob.send("JOIN #_odd")
    bob.expect(" 366 ")
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: child(quib, "Quib_Channel", "#test"))

    assert quib.command("/list")[0] == 1
    # /list asks with no lower bound: #test (2 users) and ngircd's &SERVER (0) are shown,
    # #_odd is neither shown nor cached.
    try:
        done = wait_until(lambda: re.fullmatch(r"Channels List \[(\d+)/(\d+)\] on (irc\.test\.local .+)",
                                               (child(quib, "Quib_ChanList", "Channels List") or {}).get("title", "")))
    except AssertionError:
        raise AssertionError([(c["class"], c["title"]) for c in quib.info()["children"]])
    assert done.group(1) == "2"
    assert done.group(2) == "3"
    cache = settings_dir / "channels" / "TestNet.txt"
    data = wait_until(lambda: cache.exists() and cache.read_bytes())
    lines = data.split(b"\r\n")
    assert lines[0].decode() == done.group(3)
    assert lines[-1] == b""
    assert sorted(lines[1:-1]) == [b"#test 2 new topic", b"&SERVER 0 Server Messages"]
    assert b"\n" not in data.replace(b"\r\n", b"")
    assert quib.close_without_question() == 0
    bob.close()


# ---- The channels list dialog and its lock ------------------------------------------------------


def ini_text(settings_dir):
    path = settings_dir / "quib.ini"
    return path.read_text(errors="replace") if path.exists() else ""


def option_n4(text):
    options = text.split("[options]", 1)[-1].split("\n[", 1)[0]
    found = re.search(r"^n4=(.*)$", options, re.M)
    return found.group(1).strip().split(",") if found else []


def open_list_dialog(quib):
    opener = quib.background("send", hex(0x0111), 150, 0)
    box = wait_until(lambda: quib.dialog(5))
    assert box["title"] == "Channels List"
    return opener, box


def control(box, control_id):
    return next(c for c in box["children"] if c["id"] == control_id)


def test_the_dialog_saves_on_cancel_and_its_lock_hides_the_hide_settings(quib, settings_dir, screenshot):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.start()
    opener, box = open_list_dialog(quib)
    # Not connected: List! is off; no cache file yet: Apply is off.
    assert not control(box, 139)["enabled"]
    assert not control(box, 142)["enabled"]
    quib.ctl(box, 130, "settext", "  Foo   bar ")
    quib.ctl(box, 134, "settext", "5")
    quib.ctl(box, 135, "settext", "70")
    quib.ctl(box, 2, "click")
    opener.communicate(timeout=60)
    saved = wait_until(lambda: "n0=Foo bar" in ini_text(settings_dir) and ini_text(settings_dir))
    assert option_n4(saved)[5:7] == ["5", "70"]
    assert "last=channels.txt" in saved

    # A match text already in the history moves to the front, compared without case.
    opener, box = open_list_dialog(quib)
    quib.ctl(box, 130, "settext", "other")
    quib.ctl(box, 1, "click")
    opener.communicate(timeout=60)
    opener, box = open_list_dialog(quib)
    quib.ctl(box, 130, "settext", "FOO BAR")
    quib.ctl(box, 2, "click")
    opener.communicate(timeout=60)
    saved = wait_until(lambda: "n0=FOO BAR" in ini_text(settings_dir) and ini_text(settings_dir))
    history = re.findall(r"^n(\d+)=(.*)$", saved.split("[channelslist]")[1].split("\n[")[0], re.M)
    assert [v.strip() for _, v in history] == ["FOO BAR", "other"]

    # The lock: a confirmation that differs clears both fields; a matching pair locks.
    opener, box = open_list_dialog(quib)
    full_height = box["rect"][3]
    screenshot("chanlist-dialog-open")
    quib.ctl(box, 136, "click")
    lock = quib.titled_dialog("Password")
    quib.ctl(lock, 131, "settext", "s3cret")
    quib.ctl(lock, 133, "settext", "s3creT")
    quib.ctl(lock, 1, "click")
    wait_until(lambda: quib.ctl(lock, 131) == "" and quib.ctl(lock, 133) == "")
    quib.ctl(lock, 131, "settext", "s3cret")
    quib.ctl(lock, 133, "settext", "s3cret")
    quib.ctl(lock, 1, "click")
    wait_until(lambda: quib.ctl(box, 136) == "&Unlock")
    box = quib.dialog(5)
    assert box["rect"][3] < full_height
    assert not control(box, 137)["enabled"]
    screenshot("chanlist-dialog-locked")
    stored = wait_until(lambda: "check=" in ini_text(settings_dir) and ini_text(settings_dir))
    assert "s3cret" not in stored
    # Unlocking: a wrong password clears the field, the right one removes the lock.
    quib.ctl(box, 136, "click")
    lock = quib.titled_dialog("Password")
    assert not control(lock, 133)["visible"]
    quib.ctl(lock, 131, "settext", "wrong")
    quib.ctl(lock, 1, "click")
    wait_until(lambda: quib.ctl(lock, 131) == "")
    quib.ctl(lock, 131, "settext", "s3cret")
    quib.ctl(lock, 1, "click")
    wait_until(lambda: quib.ctl(box, 136) == "&Lock")
    quib.ctl(box, 1, "click")
    opener.communicate(timeout=60)
    wait_until(lambda: "check=" not in ini_text(settings_dir))
    assert quib.close_without_question() == 0
