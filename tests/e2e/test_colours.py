"""The colours dialog in the running program: the frame's menu command opens it, Cancel leaves
the settings file byte for byte as it was, and OK stores the changed scheme; and the Ctrl+K
popup putting a colour number into the edit box."""

import configparser
import time

from test_channels import wait_until, window

WM_COMMAND = 0x0111
WM_LBUTTONDOWN = 0x0201
MK_LBUTTON = 0x0001
LB_SETCURSEL = 0x0186
LBN_SELCHANGE = 1
COLOUR_ACTION = 1  # "Action text"


def open_colours(quib):
    """Runs menu command 133 in the background (it returns when the dialog closes)."""
    opener = quib.background("send", hex(WM_COMMAND), 133, 0)
    box = quib.dialog()
    assert box, "no colours dialog"
    assert box["title"] == "Colours"
    return opener, box


def control(box, control_id):
    found = [c for c in box["children"] if c["id"] == control_id]
    assert found, f"no control {control_id}"
    return found[0]


def palette_cell_centre(box, cell):
    """A palette cell's centre in the dialog's client coordinates. The item list sits at
    (-50, -50) of the client area, which gives the client area's origin on the screen."""
    items = control(box, 143)["rect"]
    origin_x, origin_y = items[0] + 50, items[1] + 50
    left, top, width, height = control(box, 145)["rect"]
    cell_w, cell_h = width // 8 - 2, height // 2 - 2
    row, column = divmod(cell, 8)
    x = left - origin_x + 1 + column * (cell_w + 2) + cell_w // 2
    y = top - origin_y + 1 + row * (cell_h + 2) + cell_h // 2
    return x, y


def choose_item(quib, box, item):
    items = control(box, 143)["hwnd"]
    quib.send(LB_SETCURSEL, item, 0, window=items)
    quib.send(WM_COMMAND, (LBN_SELCHANGE << 16) | 143, items, window=box["hwnd"])


def click_cell(quib, box, cell):
    x, y = palette_cell_centre(box, cell)
    quib.send(WM_LBUTTONDOWN, MK_LBUTTON, (y << 16) | x, window=box["hwnd"])


def settled_ini(quib):
    # What the program writes reaches the disk within a second.
    time.sleep(1.5)
    return (quib.settings / "quib.ini").read_bytes()


def stored_scheme(ini_bytes, name):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read_string(ini_bytes.decode("latin-1"))
    for _, value in ini.items("colors"):
        if value.split(",", 1)[0] == name:
            return [int(v) for v in value.split(",")[1:]]
    return None


def test_menu_command_133_opens_the_colours_dialog_and_cancel_keeps_the_settings(quib):
    quib.start()
    before = settled_ini(quib)
    opener, box = open_colours(quib)
    assert control(box, 140)["class"] == "ComboBox"
    assert quib.ctl(box, 140) == "Quib Classic"
    # Changes to the working copy, all thrown away.
    choose_item(quib, box, COLOUR_ACTION)
    click_cell(quib, box, 4)
    quib.ctl(box, 146, "click")
    quib.ctl(box, 2, "click")
    opener.communicate(timeout=60)
    assert settled_ini(quib) == before
    assert quib.close_without_question() == 0


def test_ok_stores_the_changed_scheme(quib, screenshot):
    quib.start()
    before = stored_scheme(settled_ini(quib), "Quib Classic")
    assert before and before[COLOUR_ACTION] != 4
    opener, box = open_colours(quib)
    choose_item(quib, box, COLOUR_ACTION)
    click_cell(quib, box, 4)
    screenshot("colours-dialog")
    quib.ctl(box, 1, "click")
    opener.communicate(timeout=60)
    after = stored_scheme(settled_ini(quib), "Quib Classic")
    assert after[COLOUR_ACTION] == 4
    # Only that item changed (a built-in scheme may list fewer items than a stored one).
    changed = [i for i in range(len(before)) if before[i] != after[i]]
    assert changed == [COLOUR_ACTION]
    assert quib.close_without_question() == 0


def test_ctrl_k_popup_puts_the_colour_number_into_the_edit_box(quib, screenshot):
    quib.start()
    status = wait_until(lambda: window(quib, "Quib_Status", ""))

    def edit():
        for c in quib.info()["children"]:
            if c["parent"] == status["hwnd"] and c["class"].lower() in ("edit", "richedit20a"):
                return c
        return None

    def popup():
        for c in quib.info()["children"]:
            if c["parent"] == status["hwnd"] and c["class"] == "#32770" and c["visible"]:
                return c
        return None

    assert edit()
    r = quib.probe("keys", str(ord("K")), "ctrl")
    assert r.returncode == 0, r.stdout + r.stderr
    box = wait_until(popup, timeout=30)
    assert wait_until(lambda: edit()["text"] == "\x03", timeout=10)
    screenshot("ctrl-k-colour-popup")
    # The popup's palette is 160 by 40 at (4, 4): cell 4 is the fifth of the first row.
    x, y = 4 + 1 + 4 * 20 + 9, 4 + 1 + 9
    quib.send(WM_LBUTTONDOWN, MK_LBUTTON, (y << 16) | x, window=box["hwnd"])
    assert edit()["text"] == "\x034"
    wait_until(lambda: popup() is None, timeout=10)
    assert quib.close_without_question() == 0

