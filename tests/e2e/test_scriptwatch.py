"""A loaded script changed by another program while Quib is logged on to ngircd: the folder
watcher notices it, the prompt names the file, and OK reloads it (or loads it anew with the
checkbox ticked) while Cancel keeps the running lines until the next change."""

from test_channels import QUIB_INI, start_quib, wait_until

BM_CLICK = 0x00F5
# LOAD and START run without the script warning.
NO_WARNING = "n5=" + "," * 26 + "0\n"
SCRIPT = "on *:LOAD:inc %loads\r\nalias wv return 1\r\n"


def loads(quib):
    """How often the script's LOAD lines ran."""
    return int(quib.evaluate("$calc(0 + %loads)")[1])


def append(path, text):
    with open(path, "a", newline="") as f:
        f.write(text)


def prompt(quib, seconds):
    box = quib.dialog(seconds)
    return box if box and box["title"] == "Script Changed" else None


def answered(quib, box, button):
    """Clicks a button of the prompt and waits until the prompt is gone: the click is posted,
    and until the program has taken it the old prompt is still the first dialog."""
    quib.ctl(box, button, "click")
    wait_until(lambda: (quib.dialog(0) or {}).get("hwnd") != box["hwnd"], timeout=30)


def watching(quib):
    """Runs the tick that starts the watcher and waits until its worker has opened its
    notifications on the folders (on its own thread), which it reports once."""
    quib.tick(2)
    wait_until(lambda: ["scriptwatch", "armed"] in quib.journal("scriptwatch"), timeout=30)


def test_a_changed_script_is_offered_and_reloaded_or_loaded_anew(quib, settings_dir, ngircd):
    scripts = settings_dir / "scripts"
    scripts.mkdir()
    script = scripts / "x.qbs"
    script.write_text(SCRIPT, newline="")
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + NO_WARNING + "[rfiles]\nn2=scripts\\x.qbs\n")
    quib.wait_logon()
    assert quib.evaluate("$wv")[1] == "1"
    before = loads(quib)
    watching(quib)

    # OK alone: reloaded, the new alias is in force and LOAD does not run.
    append(script, "alias w2 return 2\r\n")
    box = prompt(quib, 5)
    assert box, "no prompt for the changed script"
    assert "x.qbs" in quib.ctl(box, 101)
    answered(quib, box, 1)
    wait_until(lambda: quib.evaluate("$w2")[1] == "2", timeout=30)
    assert loads(quib) == before

    # Cancel: nothing is reloaded and the same change is not offered again.
    append(script, "alias w3 return 3\r\n")
    box = prompt(quib, 5)
    assert box
    answered(quib, box, 2)
    assert prompt(quib, 3) is None
    assert quib.evaluate("$w3")[1] != "3"

    # With the checkbox ticked the file is loaded anew: LOAD runs.
    append(script, "alias w4 return 4\r\n")
    box = prompt(quib, 5)
    assert box
    check = next(c for c in box["children"] if c["id"] == 102)
    quib.send(BM_CLICK, window=check["hwnd"])
    quib.ctl(box, 1, "click")
    wait_until(lambda: quib.evaluate("$w4")[1] == "4", timeout=30)
    # The change Cancel passed over came in with it.
    assert quib.evaluate("$w3")[1] == "3"
    wait_until(lambda: loads(quib) == before + 1, timeout=30)
    assert quib.close_without_question() == 0


def test_a_script_in_a_folder_named_with_dollar_and_blank_reloads_by_its_path(quib, settings_dir, ngircd):
    # Windows names cannot hold '|' (the native tests take that one).
    folder = settings_dir / "d$me x"
    folder.mkdir()
    script = folder / "s.qbs"
    script.write_text("alias dv return 1\r\n", newline="")
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + NO_WARNING + "[rfiles]\nn2=d$me x\\s.qbs\n")
    quib.wait_logon()
    watching(quib)
    append(script, "alias dv2 return 2\r\n")
    box = prompt(quib, 5)
    assert box
    quib.ctl(box, 1, "click")
    wait_until(lambda: quib.evaluate("$dv2")[1] == "2", timeout=30)
    assert quib.close_without_question() == 0
