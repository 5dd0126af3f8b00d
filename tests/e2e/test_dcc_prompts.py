"""The DCC prompts in the running program: /dcc chat without a nick asks for one and keeps it
first among the recent nicks, and /fserve warns first and writes the warning's switch."""

import configparser

from conftest import unix_to_windows, wait_until
from test_channels import QUIB_INI, start_quib


def settings_path(quib):
    return quib.settings / "quib.ini"


def ini_value(quib, section, key):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read_string((settings_path(quib)).read_text(errors="replace"))
    return parser.get(section, key, fallback=None)


def asked(quib, *command):
    """Runs the command in the background; the dialog it opens (the probe's process, the box)."""
    running = quib.background("command", *command)
    box = quib.dialog()
    if not box:
        running.kill()
        out, err = running.communicate(timeout=60)
        raise AssertionError("no dialog: " + out + err)
    return running, box


def test_chat_without_a_nick_asks_for_one_and_keeps_it_first(quib, settings_dir, ngircd, irc_peer, screenshot):
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + "[dccnicks]\nn0=carol\nn1=Bob\n")
    quib.wait_logon()
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    bob = irc_peer("bob")
    running, box = asked(quib, 1, "/dcc chat", 0, 4096, 0)
    assert box["title"] == "DCC Chat"
    screenshot("dcc_nick_290")
    quib.ctl(box, 176, "settext", "bob")
    quib.ctl(box, 1, "click")
    out, err = running.communicate(timeout=60)
    assert '"answer":1' in out.replace(" ", ""), out + err
    offer = bob.expect("DCC CHAT chat")
    assert "2130706433" in offer
    wait_until(lambda: ini_value(quib, "dccnicks", "n0") == "bob")
    # Its equal in another case went.
    assert ini_value(quib, "dccnicks", "n2") is None
    assert quib.close_without_question() == 0


def test_file_server_warning_writes_its_switch_when_cancelled(quib, settings_dir, ngircd, irc_peer, tmp_path,
                                                              screenshot):
    share = tmp_path / "share"
    share.mkdir()
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    bob = irc_peer("bob")
    running, box = asked(quib, 1, f"/fserve bob 3 {unix_to_windows(share)}", 0, 4096, 0)
    assert box["title"] == "File Server Warning"
    assert quib.ctl(box, 286) == "bob"
    screenshot("dcc_fserve_warning_820")
    quib.ctl(box, 288, "check", 0)
    quib.ctl(box, 2, "click")
    out, err = running.communicate(timeout=60)
    assert '"answer":0' in out.replace(" ", ""), out + err
    wait_until(lambda: ini_value(quib, "warn", "fserve") == "off")
    # Switched off, the next /fserve offers without asking.
    assert quib.command(f"/fserve bob 3 {unix_to_windows(share)}")[0] == 1
    assert "DCC CHAT" in bob.expect("DCC CHAT")
    assert quib.close_without_question() == 0
