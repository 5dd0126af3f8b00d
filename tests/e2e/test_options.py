"""The options dialog as a user drives it: a fresh start opens it on Connect, a new user enters
the identity, adds a server and connects, a Connect that lacks the e-mail address stays, nick
and invisible-mode changes reach a connected server, the default port's text, the ident user
id taken from the e-mail address, the category list's keys, Cancel or an OK that changed
nothing leaving the settings files as they were, and the trusted senders and receive folder
boxes of the DCC pages."""

import json
import time

from conftest import unix_to_windows
from test_irc_servers import debug_text, wait_for, write_ini

# No options dialog at start-up (n2 position 1), retry delay 1 s.
CONNECTED_INI = """[quib]
user=Test User
email=tu@example.org
nick=tester
[options]
n2=,0
n7=,,,,,,,,,,,,,,,,,,,1
"""

WM_COMMAND = 0x0111
LB_SETCURSEL, LB_GETCOUNT, LBN_SELCHANGE = 0x0186, 0x018B, 1
MSG_TOGGLE = 0x8045
VK_LEFT, VK_RIGHT, VK_SPACE = 0x25, 0x27, 0x20


def options_box(quib, seconds=60):
    box = wait_for(lambda: (lambda b: b if b and b["title"].startswith("Quib Options") else None)(
        quib.dialog(5)), timeout=seconds, step=0.5)
    assert box, "no options dialog"
    return box


def child(box, control_id):
    found = [c for c in box["children"] if c["id"] == control_id]
    assert found, f"no control {control_id}"
    return found[0]


def focus(quib):
    return json.loads(quib.probe("focus").stdout)["focus"]


def hwnd_of(box, control_id):
    return child(box, control_id)["hwnd"]


def open_options(quib, command=159):
    quib.post(WM_COMMAND, command, 0)
    return options_box(quib)


def fresh_box(quib):
    """The options dialog a fresh start opens."""
    quib.first_start = True
    quib.start()
    return options_box(quib)


def test_a_fresh_start_opens_every_page_on_connect_with_the_focus_in_the_name(quib, settings_dir, screenshot):
    box = fresh_box(quib)
    ids = {c["id"] for c in box["children"]}
    # The first control of each of the 26 pages (no speech page without the agent server).
    firsts = [120, 140, 175, 160, 195, 210, 230, 260, 480, 350, 395, 310, 280, 335, 375, 300, 500, 533, 563,
              573, 518, 588, 460, 420, 440, 598]
    assert [f for f in firsts if f not in ids] == []
    assert 623 not in ids
    assert child(box, 120)["visible"] and not child(box, 175)["visible"]
    assert not child(box, 127)["visible"]
    assert focus(quib) == hwnd_of(box, 120)
    screenshot("options_connect_page")
    # Every group opened, from the last up so that the indexes above stay; then each entry in
    # turn shows its own page.
    for group in (11, 10, 9, 8, 7, 6):
        quib.send(MSG_TOGGLE, group, 0, window=box["hwnd"])
    list_hwnd = hwnd_of(box, 101)
    assert quib.send(LB_GETCOUNT, 0, 0, window=list_hwnd) == len(firsts)
    for index, first in enumerate(firsts):
        quib.send(LB_SETCURSEL, index, 0, window=list_hwnd)
        quib.send(WM_COMMAND, (LBN_SELCHANGE << 16) | 101, list_hwnd, window=box["hwnd"])
        assert quib.visible_ids(box, firsts) == {first}, index
        screenshot(f"options_page_{index:02d}_{first}")
    quib.ctl(box, 2, "click")
    assert quib.dialog_closed()
    assert quib.close_without_question() == 0


def test_a_new_user_adds_a_server_and_logs_on(quib, settings_dir, ngircd, tmp_path):
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    box = fresh_box(quib)
    quib.ctl(box, 120, "settext", "Test User")
    quib.ctl(box, 121, "settext", "  tu@example.org extra")
    quib.ctl(box, 122, "settext", "tester")
    quib.ctl(box, 143, "click")
    entry = wait_for(lambda: (lambda b: b if b and b["hwnd"] != box["hwnd"] else None)(quib.dialog(5)))
    assert entry, "no server entry dialog"
    for control, text in ((130, "Local"), (131, "127.0.0.1"), (132, str(ngircd.port)), (133, "LocalNet")):
        quib.ctl(entry, control, "settext", text)
    quib.ctl(entry, 1, "click")
    assert wait_for(lambda: (lambda b: b and b["hwnd"] == box["hwnd"])(quib.dialog(5)))
    quib.ctl(box, 142, "click")
    quib.ctl(box, 126, "click")
    assert quib.dialog_closed()
    text = wait_for(lambda: " 376 tester " in debug_text(debug) and debug_text(debug), timeout=90)
    assert "NICK tester" in text
    assert ":Test User" in text
    servers = (settings_dir / "servers.ini").read_text()
    assert f"LocalSERVER:127.0.0.1:{ngircd.port}GROUP:LocalNet" in servers
    ini = (settings_dir / "quib.ini").read_text()
    assert "network=LocalNet" in ini
    assert "tu@example.org" in ini and "extra" not in ini
    assert quib.close_without_question() == 0


def test_connect_without_an_email_address_stays_and_cancel_keeps_the_perform_lines(quib, settings_dir, ngircd,
                                                                                   tmp_path):
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    entry = f"LocalSERVER:127.0.0.1:{ngircd.port}GROUP:LocalNet"
    # Perform on (n0 position 18).
    ini = CONNECTED_INI.replace("[options]", f"host={entry}\n[options]\nn0=,,,,,,,,,,,,,,,,,,1")
    write_ini(settings_dir, "quib.ini", ini)
    write_ini(settings_dir, "servers.ini", f"[servers]\nn0={entry}\n")
    write_ini(settings_dir, "perform.ini", "[perform]\nn0=LocalNet,/join #auto\n")
    perform = (settings_dir / "perform.ini").read_bytes()
    quib.start()
    box = open_options(quib)
    quib.ctl(box, 121, "settext", "")
    quib.ctl(box, 126, "click")
    assert wait_for(lambda: focus(quib) == hwnd_of(box, 121), timeout=30)
    assert quib.dialog(1)["hwnd"] == box["hwnd"]
    time.sleep(2)
    assert "-> " not in debug_text(debug)
    # A second Connect still stops; then Cancel.
    quib.ctl(box, 126, "click")
    assert wait_for(lambda: focus(quib) == hwnd_of(box, 121), timeout=30)
    quib.ctl(box, 2, "click")
    assert quib.dialog_closed()
    assert (settings_dir / "perform.ini").read_bytes() == perform
    # With the address given, Connect logs on and the perform lines run.
    box = open_options(quib)
    quib.ctl(box, 121, "settext", "tu@example.org")
    quib.ctl(box, 126, "click")
    assert quib.dialog_closed()
    text = wait_for(lambda: "JOIN #auto" in debug_text(debug) and debug_text(debug), timeout=90)
    assert "JOIN #auto" in text
    assert quib.close_without_question() == 0


def test_nick_and_invisible_changes_reach_a_connected_server(quib, settings_dir, ngircd, tmp_path):
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    write_ini(settings_dir, "quib.ini", CONNECTED_INI)
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-ntester"]
    quib.start()
    wait_for(lambda: " 376 tester " in debug_text(debug), timeout=90)
    # Only the alternative nick changed: nothing is sent.
    box = open_options(quib)
    quib.ctl(box, 123, "settext", "other")
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    time.sleep(1)
    assert "NICK :" not in debug_text(debug)
    # Untouched invisible mode sends nothing; a new nick is sent.
    box = open_options(quib)
    quib.ctl(box, 122, "settext", "tester2")
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    assert wait_for(lambda: "NICK :tester2" in debug_text(debug), timeout=30)
    assert "MODE tester -i" not in debug_text(debug) and "MODE tester2 -i" not in debug_text(debug)
    # Clicking the box against the mode the server gave sends the change.
    box = open_options(quib)
    before = debug_text(debug).count(" MODE tester2 ")
    quib.ctl(box, 124, "key", VK_SPACE)
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    assert wait_for(lambda: debug_text(debug).count(" MODE tester2 ") > before, timeout=30)
    assert "MODE tester2 -i" in debug_text(debug)
    assert quib.close_without_question() == 0


def test_the_default_port_text_is_kept_as_a_number(quib, settings_dir):
    write_ini(settings_dir, "quib.ini", CONNECTED_INI)
    quib.start()
    for typed, stored in (("+6697", "+6697"), (" 7000 ", "7000"), ("abc", "6667"), ("0", "6667"),
                          ("-5", "6667")):
        box = open_options(quib)
        quib.ctl(box, 182, "settext", typed)
        quib.ctl(box, 1, "click")
        assert quib.dialog_closed()
        ini = (settings_dir / "quib.ini").read_text()
        assert f"defport={stored}\n" in ini.replace("\r", ""), typed
    assert quib.close_without_question() == 0


def test_an_empty_ident_user_id_is_taken_from_the_email_address(quib, settings_dir):
    write_ini(settings_dir, "quib.ini", CONNECTED_INI.replace("tu@example.org", "jdoe@x.org") +
              "[ident]\nactive=no\nuserid=old\n")
    quib.start()
    box = open_options(quib)
    quib.ctl(box, 197, "settext", "")
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    ini = (settings_dir / "quib.ini").read_text().replace("\r", "")
    section = ini[ini.index("[ident]"):]
    assert "userid=jdoe\n" in section
    assert "active=yes\n" in section
    box = open_options(quib)
    assert quib.ctl(box, 197) == "jdoe"
    quib.ctl(box, 2, "click")
    assert quib.close_without_question() == 0


def test_the_category_list_boxes_and_letters(quib, settings_dir):
    write_ini(settings_dir, "quib.ini", CONNECTED_INI)
    quib.start()
    # The DCC command opens the shut DCC group on its own page.
    box = open_options(quib, 153)
    assert child(box, 500)["visible"] and not child(box, 120)["visible"]
    list_hwnd = hwnd_of(box, 101)
    height = quib.send(0x01A1, 0, 0, window=list_hwnd)  # LB_GETITEMHEIGHT
    assert height > 0
    # Entries: Connect and its five pages, IRC, Sounds, Mouse, DCC, ...
    irc, mouse = 6, 8
    # A click on IRC's box opens it; a double click on Mouse's opens it once only.
    quib.probe("clicks", str(list_hwnd), "5", str(irc * height + height // 2), "1")
    time.sleep(0.5)
    mouse += 5  # IRC's five pages now come before Mouse
    quib.probe("clicks", str(list_hwnd), "5", str(mouse * height + height // 2), "2")
    time.sleep(0.5)
    # 'd' goes to the next entry starting with d after Mouse: Drag-drop.
    quib.ctl(box, 101, "key", 0x44)
    assert wait_for(lambda: (lambda b: {c["id"]: c["visible"] for c in b["children"]}.get(304))(quib.dialog(2)))
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    ini = (settings_dir / "quib.ini").read_text().replace("\r", "")
    n6 = [line for line in ini.splitlines() if line.startswith("n6=")][0][3:].split(",")
    # Connect, IRC, Other, Mouse, Sounds, DCC (its own page asked for: still shut), Display.
    assert n6[3:10] == ["1", "1", "0", "1", "0", "0", "0"]
    assert quib.close_without_question() == 0


def test_cancel_and_an_unchanged_ok_leave_the_files_as_they_were(quib, settings_dir, ngircd):
    write_ini(settings_dir, "quib.ini", CONNECTED_INI)
    write_ini(settings_dir, "servers.ini", f"[servers]\nn0=LocalSERVER:127.0.0.1:{ngircd.port}GROUP:LocalNet\n")
    write_ini(settings_dir, "perform.ini", "[perform]\nn0=LocalNet,/join #auto\n")
    quib.start()
    # One OK first, so that the files are in the form the program writes them in.
    box = open_options(quib)
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    quib.command("/saveini")
    time.sleep(2)
    files = {name: (settings_dir / name).read_bytes() for name in ("quib.ini", "servers.ini", "perform.ini")}
    box = open_options(quib)
    for control, text in ((120, "Other Name"), (121, "x@y.z"), (122, "nick2"), (123, "nick3"), (182, "7000"),
                          (163, "host.example"), (164, "10.1.2.3"), (197, "someone"), (199, "OS"), (201, "1113"),
                          (215, "proxy.example"), (217, "user"), (219, "secret"), (221, "1081"),
                          (223, "a.example")):
        quib.ctl(box, control, "settext", text)
    for control in (124, 175, 176, 165, 195, 202):
        quib.ctl(box, control, "key", VK_SPACE)
    quib.ctl(box, 2, "click")
    assert quib.dialog_closed()
    time.sleep(2)
    for name, data in files.items():
        assert (settings_dir / name).read_bytes() == data, name
    # An OK that changed nothing writes the same bytes.
    box = open_options(quib)
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    time.sleep(2)
    for name in ("quib.ini", "servers.ini"):
        assert (settings_dir / name).read_bytes() == files[name], name
    assert quib.close_without_question() == 0


def test_the_dcc_pages_boxes_store_trusted_senders_and_receive_folders(quib, settings_dir, screenshot):
    write_ini(settings_dir, "quib.ini", CONNECTED_INI)
    quib.start()
    box = open_options(quib, 153)
    screenshot("options_dcc_page")
    # Trusted...: a nick mask is completed, a level stays as typed.
    quib.ctl(box, 507, "click")
    trusted = quib.titled_dialog("Trusted Senders")
    for typed in ("bob!*", "friends"):
        quib.ctl(trusted, 101, "settext", typed)
        quib.ctl(trusted, 102, "click")
        # The click is posted and Add empties the box: typing the next sender before it ran
        # would overtake it.
        assert wait_for(lambda: quib.ctl(trusted, 101) == "", timeout=30)
    screenshot("options_dcc_trusted_senders")
    quib.ctl(trusted, 1, "click")
    box = quib.titled_dialog(box["title"])
    # Add on the receive folders page: the masks up to the first blank, in the folder shown
    # (the default rule's; the folder picker is not driven here).
    quib.ctl(box, 565, "click")
    rule = quib.titled_dialog("Receive Folder")
    quib.ctl(rule, 130, "settext", "*.txt,*.log more")
    screenshot("options_dcc_receive_folder")
    quib.ctl(rule, 1, "click")
    box = quib.titled_dialog(box["title"])
    quib.ctl(box, 1, "click")
    assert quib.dialog_closed()
    ini = (settings_dir / "quib.ini").read_text().replace("\r", "")
    assert "[trusted]\nn0=bob!*@*\nn1=friends\n" in ini
    rules = ini[ini.index("[extensions]"):].split("\n[")[0].split()
    assert rules[1] == "n0=defaultEXTDIR:downloads\\"
    assert rules[-1] == "n2=*.txt,*.logEXTDIR:downloads\\"
    assert quib.close_without_question() == 0
