"""The file picker of a running Quib: a script's $file picker answers the chosen path, and the
DCC send dialog sends the chosen file to the nick typed in its panel."""

import json

from conftest import unix_to_windows
from test_dcc_get import sent
from test_dcc_send import start_sender


def type_name(quib, box, text):
    """Types into the name field: its edit, inside the combo box when the field is one."""
    combo = next((c for c in box["children"] if c["id"] == 1148 and c["class"] == "ComboBox"), None)
    if combo:
        quib.ctl(combo["hwnd"], 1148, "settext", text)
    else:
        quib.ctl(box, 1152, "settext", text)


def panel(box):
    return next(c["hwnd"] for c in box["children"] if c["class"] == "#32770")


def test_a_scripts_file_picker_answers_the_chosen_file(quib, tmp_path):
    folder = tmp_path / "d"
    folder.mkdir()
    (folder / "a.txt").write_text("a")
    (folder / "b.log").write_text("b")
    quib.start()
    d = unix_to_windows(folder)
    asking = quib.background("evaluate", f'$file="Pick" {d}\\*.txt', 0, 4096)
    box = quib.titled_dialog("Pick")
    type_name(quib, box, "a.txt")
    quib.ctl(box, 1, "click")
    out, _ = asking.communicate(timeout=60)
    assert json.loads(out)["text"].lower() == f"{d}\\a.txt".lower(), out
    assert quib.close_without_question() == 0


def test_the_send_dialog_sends_to_the_typed_nick(quib, settings_dir, tmp_path, ngircd, irc_peer):
    files = tmp_path / "files"
    files.mkdir()
    (files / "x.txt").write_bytes(b"hello")
    debug = start_sender(quib, settings_dir, tmp_path, ngircd.port)
    irc_peer("peer")
    irc_peer("bob")
    sending = quib.background("command", 1, f"/dcc send bob {unix_to_windows(files)}\\*.*", 0, 4096, 0)
    box = quib.titled_dialog("Quib DCC Send")
    nick = panel(box)
    assert quib.ctl(nick, 152) == "bob"
    quib.ctl(nick, 152, "settext", " peer ")
    type_name(quib, box, "x.txt")
    quib.ctl(box, 1, "click")
    sending.communicate(timeout=60)
    assert sent(debug, r"PRIVMSG peer :\x01DCC SEND x.txt 2130706433 \d+ 5\x01")
    assert quib.evaluate("$readini(quib.ini,dccnicks,n0)")[1] == "peer"
    assert quib.close_without_question() == 0
