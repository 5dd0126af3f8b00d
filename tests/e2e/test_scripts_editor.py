"""The scripts editor in the running program: opened from the frame's menu command, an edit
applies when the page is left, Cancel reads the file back from disk and OK writes it."""

from conftest import unix_to_windows
from test_channels import wait_until

WM_COMMAND = 0x0111
EM_SETMODIFY = 0x00B9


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
