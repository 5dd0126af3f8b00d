"""The scripts editor in the running program: opened from the frame's menu commands on their
tabs, an edit applies when the page is left, Cancel reads the file back from disk and OK
writes it; its file commands; and the edit commands a right click offers in any edit box."""

import json
import re

import pytest

from conftest import unix_to_windows
from test_channels import logged_on, wait_until, window

WM_COMMAND = 0x0111
EM_SETMODIFY = 0x00B9
EM_SETSEL = 0x00B1
WM_CONTEXTMENU = 0x007B
VK_ESCAPE = 0x1B


def open_editor(quib):
    quib.post(WM_COMMAND, 200)
    box = quib.dialog(60)
    assert box and box["title"].startswith("Script Editor"), box
    return box


def type_into(quib, box, text):
    """Replaces the text of the edit control as a user's typing leaves it: changed."""
    quib.ctl(box, 300, "settext", text)
    # Loading a page may put a new control in the old one's place: read the children now.
    shown = quib.dialog(5)
    assert shown and shown["hwnd"] == box["hwnd"], shown
    edit = next(c for c in shown["children"] if c["id"] == 300)
    quib.send(EM_SETMODIFY, 1, 0, window=edit["hwnd"])


def close_editor(quib, box, button):
    """Posts OK or Cancel; when saving is asked about first (the option may be on), answers
    No, which closes without writing."""
    quib.post(WM_COMMAND, button, 0, window=box["hwnd"])

    def closed():
        shown = quib.dialog(1)
        if shown and shown["title"] == "Script Files Changed":
            quib.ctl(shown, 7, "click")
            return False
        return shown is None
    wait_until(closed, timeout=60)


def test_an_edit_applies_on_leaving_the_page_cancel_reverts_and_ok_writes(quib, settings_dir):
    aliases = settings_dir / "aliases.ini"
    aliases.write_bytes(b"[aliases]\r\nn0=greet return hello\r\n")
    quib.start()
    assert quib.command("/load -a " + unix_to_windows(aliases))[0] == 1
    before = aliases.read_bytes()

    box = open_editor(quib)
    assert box["title"].endswith(" - aliases.ini")
    assert quib.ctl(box, 301) == "File: aliases.ini"
    type_into(quib, box, "greet2 return hi")
    quib.send(WM_COMMAND, 331, 0, window=box["hwnd"])  # the popups tab: the page is applied
    assert quib.evaluate("$isalias(greet2)") == (1, "$true")
    assert quib.evaluate("$isalias(greet)") == (1, "$false")

    close_editor(quib, box, 2)
    assert quib.evaluate("$isalias(greet2)") == (1, "$false")
    assert quib.evaluate("$isalias(greet)") == (1, "$true")
    assert aliases.read_bytes() == before

    box = open_editor(quib)
    type_into(quib, box, "greet2 return hi")
    close_editor(quib, box, 1)
    written = aliases.read_bytes()
    assert b"n0=greet2 return hi" in written and b"greet return hello" not in written, written
    assert quib.evaluate("$isalias(greet2)") == (1, "$true")
    assert quib.close_without_question() == 0


def test_order_moves_change_the_answering_file_at_once(quib, settings_dir):
    first = settings_dir / "first.ini"
    second = settings_dir / "second.ini"
    first.write_bytes(b"[aliases]\r\nn0=op return first\r\n")
    second.write_bytes(b"[aliases]\r\nn0=op return second\r\n")
    quib.start()
    for f in (first, second):
        assert quib.command("/load -a " + unix_to_windows(f))[0] == 1
    assert quib.evaluate("$op") == (1, "first")

    box = open_editor(quib)
    quib.post(WM_COMMAND, 406, 0, window=box["hwnd"])
    order = quib.titled_dialog("Script Order")
    quib.ctl(order, 133, "click")  # the first file (selected) one place down
    # Searched in the new order before the dialog or the editor ends.
    assert quib.evaluate("$op") == (1, "second")
    quib.ctl(order, 1, "click")
    close_editor(quib, box, 2)
    assert quib.evaluate("$op") == (1, "second")
    assert quib.close_without_question() == 0


def test_a_new_remote_script_written_with_ok_fires_its_load_once(quib):
    quib.start()
    quib.post(WM_COMMAND, 203)
    box = quib.dialog(60)
    assert box and box["title"].startswith("Script Editor"), box
    quib.send(WM_COMMAND, 400, 0, window=box["hwnd"])
    assert "script" in quib.ctl(box, 301), quib.ctl(box, 301)
    type_into(quib, box, "on *:LOAD:/echo -s loaded")
    quib.post(WM_COMMAND, 1, 0, window=box["hwnd"])

    def loaded_or_asked():
        shown = quib.dialog(1)
        if shown and shown["title"] == "Script Warning":
            quib.ctl(shown, 1, "click")  # yes: let its LOAD run
            return False
        return "loaded" in quib.window_lines()
    wait_until(loaded_or_asked, timeout=60)
    quib.settle()
    assert quib.window_lines().count("loaded") == 1, quib.window_lines()
    assert quib.close_without_question() == 0


def menu_of(quib, *args):
    r = quib.probe(*args)
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout)["menu"]


def menu_item(bar, command):
    """The text of the item with the command id in a menu dump, and whether it is greyed."""
    found = re.search(r"(?:^|[ \[])%d=(.*?)(?= \d+=| -|\]|$)" % command, bar)
    assert found, "no item %d in %s" % (command, bar)
    text = found.group(1).rstrip("*")
    return text.rstrip("!"), text.endswith("!")


def test_opening_commands_pick_the_tab_and_its_menus(quib, settings_dir):
    aliases = settings_dir / "aliases.ini"
    aliases.write_bytes(b"[aliases]\r\nn0=greet return hello\r\n")
    (settings_dir / "vars.ini").write_bytes(b"[variables]\r\nn0=%a 1\r\n")
    quib.start()
    assert quib.command("/load -a " + unix_to_windows(aliases))[0] == 1
    assert quib.command("/load -rv " + unix_to_windows(settings_dir / "vars.ini"))[0] == 1

    box = open_editor(quib)
    assert box["title"].endswith(" - aliases.ini"), box["title"]
    assert quib.ctl(box, 301) == "File: aliases.ini"
    bar = menu_of(quib, "windowmenu", box["hwnd"])
    assert "&Alias[" in bar and "&Popup[" not in bar and "&Listen[" not in bar, bar
    for command, tab, fourth in ((202, 1, "&Popup["), (203, 2, "&Listen[")):
        quib.post(WM_COMMAND, command)
        assert wait_until(lambda: fourth in menu_of(quib, "windowmenu", box["hwnd"]), timeout=30)
        assert quib.dialog(5)["hwnd"] == box["hwnd"]  # the same editor, on another tab
    # Users (tab 3): the check is greyed; variables (tab 4): it sorts instead.
    quib.send(WM_COMMAND, 333, 0, window=box["hwnd"])
    check, greyed = menu_item(menu_of(quib, "windowmenu", box["hwnd"]), 427)
    assert check.startswith("C&heck Brackets") and greyed, check
    quib.send(WM_COMMAND, 334, 0, window=box["hwnd"])
    assert menu_item(menu_of(quib, "windowmenu", box["hwnd"]), 427) == ("&Sort Variables\tCtrl+H", False)
    assert "%a 1" in quib.ctl(box, 300)
    close_editor(quib, box, 2)
    # Closed on the variables tab: the remote command opens there again.
    quib.post(WM_COMMAND, 203)
    box = quib.dialog(60)
    assert box and box["title"].startswith("Script Editor"), box
    assert wait_until(lambda: "%a 1" in quib.ctl(box, 300), timeout=30)
    close_editor(quib, box, 2)
    assert quib.close_without_question() == 0


def other_dialog(quib, box):
    """The first dialog shown over the editor."""
    return wait_until(lambda: (lambda d: d if d and d["hwnd"] != box["hwnd"] else None)(quib.dialog(2)), timeout=60)


def remote_switch(settings_dir):
    """The listen switch of the remote scripts as written in the settings file (n2, sixth)."""
    text = (settings_dir / "quib.ini").read_text(errors="replace")
    line = re.search(r"^n2=(.*)$", text, re.M).group(1)
    return line.split(",")[5]


def test_new_unload_and_the_listen_switch(quib, settings_dir):
    aliases = settings_dir / "aliases.ini"
    aliases.write_bytes(b"[aliases]\r\nn0=greet return hello\r\n")
    remote = settings_dir / "remote.ini"
    remote.write_bytes(b"[script]\r\nn0=on *:UNLOAD:/echo -s unloaded\r\n")
    quib.start()
    assert quib.command("/load -a " + unix_to_windows(aliases))[0] == 1
    assert quib.command("/load -rs " + unix_to_windows(remote))[0] == 1

    # New: the next free number beside the current file.
    box = open_editor(quib)
    quib.send(WM_COMMAND, 400, 0, window=box["hwnd"])
    assert quib.ctl(box, 301) == "File: aliases1.ini"
    assert quib.evaluate("$alias(0)") == (1, "2")

    # Back to the first file (View's first item); Unload with an edit asks first, and Yes
    # writes the edit before the file goes.
    quib.send(WM_COMMAND, 500, 0, window=box["hwnd"])
    assert quib.ctl(box, 301) == "File: aliases.ini"
    type_into(quib, box, "greet2 return hi")
    quib.post(WM_COMMAND, 402, 0, window=box["hwnd"])
    asked = other_dialog(quib, box)
    assert asked["title"] == "Script Files Changed", asked
    quib.ctl(asked, 1, "click")  # Yes
    assert wait_until(lambda: quib.ctl(box, 301) == "File: aliases1.ini", timeout=30)
    assert b"n0=greet2 return hi" in aliases.read_bytes()
    assert quib.evaluate("$isalias(greet2)") == (1, "$false")
    assert quib.evaluate("$alias(0)") == (1, "1")

    # The remote tab: Unload fires the script's UNLOAD once.
    quib.send(WM_COMMAND, 332, 0, window=box["hwnd"])
    assert quib.ctl(box, 301) == "File: remote.ini"
    quib.post(WM_COMMAND, 402, 0, window=box["hwnd"])
    assert wait_until(lambda: "unloaded" in quib.window_lines(), timeout=30)
    quib.settle()
    assert quib.window_lines().count("unloaded") == 1, quib.window_lines()
    assert wait_until(lambda: quib.ctl(box, 301) != "File: remote.ini", timeout=30)

    # The listen switch is written at once, and back again.
    before = remote_switch(settings_dir)
    quib.send(WM_COMMAND, 432, 0, window=box["hwnd"])
    assert remote_switch(settings_dir) != before
    quib.send(WM_COMMAND, 432, 0, window=box["hwnd"])
    assert remote_switch(settings_dir) == before
    close_editor(quib, box, 2)
    assert quib.close_without_question() == 0


def test_a_right_click_in_an_edit_box_offers_the_edit_commands(quib, settings_dir, scripted):
    server = scripted()
    conn = logged_on(quib, settings_dir, server)
    conn.send(b":alice!~alice@127.0.0.1 JOIN :#test\r\n"
              b":irc.test 353 alice = #test :@alice\r\n"
              b":irc.test 366 alice #test :End of /NAMES list.\r\n")
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#test"))
    status = window(quib, "Quib_Status", "")
    for owner, tail in ((status, ""), (chan, " - 7007=&Options")):
        edit = next(c for c in quib.info()["children"] if c["parent"] == owner["hwnd"] and "Edit" in c["class"])
        quib.ctl(owner, edit["id"], "settext", "hello world")
        for selection, on in (((0, 5), ""), ((3, 3), "!")):
            quib.send(EM_SETSEL, *selection, window=edit["hwnd"])
            quib.post(WM_CONTEXTMENU, edit["hwnd"], 0, window=edit["hwnd"])
            assert quib.probe("menu", "10").returncode == 0, "no menu on " + owner["title"]
            shown = menu_of(quib, "shownmenu")
            # Paste follows the clipboard, which this test does not set.
            shown = re.sub(r"7003=&Paste!?", "7003=&Paste", shown)
            assert shown == ("7000=&Undo! - 7001=Cu&t%s 7002=&Copy%s 7003=&Paste 7004=&Delete%s - 7005=Select &All%s"
                             % (on, on, on, tail)), owner["title"] + ": " + shown
            assert quib.probe("keys", str(VK_ESCAPE)).returncode == 0
            assert wait_until(lambda: quib.probe("menu", "0.2").returncode == 1, timeout=10)
    assert quib.close_without_question() == 0


def test_the_view_menu_lists_twenty_five_files_then_more_and_the_popup_kinds(quib, settings_dir):
    quib.start()
    for i in range(1, 31):
        path = settings_dir / ("a%d.ini" % i)
        path.write_bytes(b"[aliases]\r\nn0=x%d return 1\r\n" % i)
        assert quib.command("/load -a " + unix_to_windows(path))[0] == 1
    box = open_editor(quib)
    bar = menu_of(quib, "windowmenu", box["hwnd"])
    view = re.search(r"&View\[(.*?)\] &Alias\[", bar).group(1)
    files = re.findall(r"(\d+)=(?:&\d )?(a\d+\.ini)", view)
    assert [name for _, name in files] == ["a%d.ini" % i for i in range(1, 26)], view
    assert view.endswith(" 426=&More..."), view
    # The popup tab: the five kinds, the shown one checked.
    quib.send(WM_COMMAND, 331, 0, window=box["hwnd"])
    bar = menu_of(quib, "windowmenu", box["hwnd"])
    view = re.search(r"&View\[(.*?)\] &Popup\[", bar).group(1)
    assert re.findall(r"(\d+)=", view) == ["500", "501", "502", "503", "504"], view
    assert len(re.findall(r"\*", view)) == 1, view
    quib.send(WM_COMMAND, 502, 0, window=box["hwnd"])
    view = re.search(r"&View\[(.*?)\] &Popup\[", menu_of(quib, "windowmenu", box["hwnd"])).group(1)
    assert "502=&3 Query*" in view and view.count("*") == 1, view
    close_editor(quib, box, 2)
    assert quib.close_without_question() == 0


def save_as_notice(quib, box, path):
    """Save As onto the path through the file picker; the notice or question that follows."""
    from test_pickers import type_name
    quib.post(WM_COMMAND, 404, 0, window=box["hwnd"])
    picker = quib.titled_dialog("Save As")
    type_name(quib, picker, unix_to_windows(path))
    quib.ctl(picker, 1, "click")

    def notice():
        shown = quib.dialog(2)
        return shown if shown and any(c["id"] == 180 for c in shown["children"]) else None
    return wait_until(notice, timeout=60)


def test_save_as_refuses_another_loaded_file_and_asks_before_overwriting(quib, settings_dir):
    first = settings_dir / "first.ini"
    other = settings_dir / "other.ini"
    notes = settings_dir / "notes.txt"
    first.write_bytes(b"[aliases]\r\nn0=one return 1\r\n")
    other.write_bytes(b"[aliases]\r\nn0=two return 2\r\n")
    notes.write_bytes(b"kept\r\n")
    quib.start()
    for f in (first, other):
        assert quib.command("/load -a " + unix_to_windows(f))[0] == 1
    box = open_editor(quib)
    shown = quib.ctl(box, 301)
    assert shown in ("File: first.ini", "File: other.ini"), shown
    type_into(quib, box, "changed return 3")
    target = other if shown == "File: first.ini" else first
    before = target.read_bytes()

    refused = save_as_notice(quib, box, target)
    assert "already loaded" in quib.ctl(refused, 180), refused
    quib.ctl(refused, 1, "click")
    quib.dialog_closed(refused)
    assert target.read_bytes() == before
    assert quib.ctl(box, 301) == shown

    asked = save_as_notice(quib, box, notes)
    assert "already exists" in quib.ctl(asked, 180), asked
    no = next(c for c in asked["children"] if c["text"] == "&No" and c["visible"])
    quib.ctl(asked, no["id"], "click")
    quib.dialog_closed(asked)
    assert notes.read_bytes() == b"kept\r\n"
    assert quib.ctl(box, 301) == shown
    close_editor(quib, box, 2)
    assert quib.close_without_question() == 0


@pytest.mark.parametrize("no_question, written", [(False, False), (True, True)])
def test_closing_the_program_with_the_editor_open(quib, settings_dir, no_question, written):
    """A plain close cancels the editor first, then the program ends; a close that asks nothing
    keeps the edit as OK would."""
    aliases = settings_dir / "aliases.ini"
    aliases.write_bytes(b"[aliases]\r\nn0=greet return hello\r\n")
    quib.start()
    assert quib.command("/load -a " + unix_to_windows(aliases))[0] == 1
    box = open_editor(quib)
    type_into(quib, box, "greet2 return hi")
    quib.send(WM_COMMAND, 331, 0, window=box["hwnd"])  # applied in memory
    if no_question:
        assert quib.close_without_question() == 0
    else:
        # The editor's own question first (the ask-when-saving option is on): No drops the edit.
        quib.probe("close")
        quib.ctl(quib.titled_dialog("Script Files Changed"), 7, "click")
        assert quib.wait_exit(60) == 0
    assert (b"n0=greet2 return hi" in aliases.read_bytes()) == written, aliases.read_bytes()
    # The editor's place was written as it closed.
    ini = (settings_dir / "quib.ini").read_text(errors="replace")
    assert re.search(r"^scripts=-?\d+,\d+,-?\d+,\d+,0,0,0\s*$", ini, re.M), ini


def edit_control(quib, box):
    shown = quib.dialog(5)
    assert shown and shown["hwnd"] == box["hwnd"], shown
    return next(c for c in shown["children"] if c["id"] == 300)


def test_saving_an_edited_script_keeps_every_line_it_read(quib, settings_dir):
    """A script whose lines end in bare CRs is read line by line: an edit of its first line and
    Save keep the other 200 lines. A script with a line longer than the editor holds is shown
    read-only with a notice, and Save writes nothing over it."""
    crs = settings_dir / "crfile.qbs"
    aliases = [b"alias a%d return %d" % (i, i) for i in range(200)]
    crs.write_bytes(b"\r".join([b"; header"] + aliases) + b"\r")
    long_line = b"; " + b"x" * 6000 + b"END"
    long = settings_dir / "long.qbs"
    long.write_bytes(long_line + b"\r\nalias b1 return 1\r\n")
    long_before = long.read_bytes()
    quib.start()
    assert quib.command("/load -rs " + unix_to_windows(crs))[0] == 1
    assert quib.evaluate("$a199") == (1, "199")

    quib.post(WM_COMMAND, 203)
    box = quib.dialog(60)
    assert box and box["title"].startswith("Script Editor"), box
    assert quib.ctl(box, 301) == "File: crfile.qbs"
    edit = edit_control(quib, box)
    quib.send(EM_SETSEL, 0, 0, window=edit["hwnd"])
    quib.ctl(box, 300, "key", 0x2E)  # Delete: the first line loses its ';'
    wait_until(lambda: quib.ctl(box, 300).startswith(" header"), timeout=30)
    quib.send(WM_COMMAND, 403, 0, window=box["hwnd"])
    assert crs.read_bytes() == b"\r\n".join([b"header"] + aliases) + b"\r\n"
    assert quib.evaluate("$a199") == (1, "199")
    close_editor(quib, box, 2)

    assert quib.command("/unload -rs " + unix_to_windows(crs))[0] == 1
    assert quib.command("/load -rs " + unix_to_windows(long))[0] == 1
    quib.post(WM_COMMAND, 203)
    notice = quib.titled_dialog("Line Too Long")
    assert "Line 1 of this file" in quib.ctl(notice, 180), quib.ctl(notice, 180)
    quib.ctl(notice, 1, "click")
    quib.dialog_closed(notice)
    box = quib.dialog(60)
    assert box and box["title"].startswith("Script Editor"), box
    assert quib.ctl(box, 301) == "File: long.qbs"
    edit = edit_control(quib, box)
    quib.send(EM_SETSEL, 0, 0, window=edit["hwnd"])
    quib.ctl(box, 300, "key", 0x2E)
    quib.post(WM_COMMAND, 403, 0, window=box["hwnd"])
    quib.ctl(quib.titled_dialog("Line Too Long"), 1, "click")
    close_editor(quib, box, 1)
    assert long.read_bytes() == long_before
    assert quib.evaluate("$b1") == (1, "1")
    assert quib.close_without_question() == 0
