"""Settings reach the disk: a menu toggle is in quib.ini after one tick and survives the
process being killed, and a read-only quib.ini loses nothing that waits in memory."""

import configparser
import os
import stat

WM_COMMAND = 0x0111
MENU_BAR_TOGGLE = 110
MENU_BAR_SHOWN = (5, 33)  # n5[33]


def menu_bar_shown(settings):
    """n5[33] as quib.ini holds it, or None while the file has no options."""
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.read(settings / "quib.ini")
    vector, position = MENU_BAR_SHOWN
    if not ini.has_option("options", f"n{vector}"):
        return None
    return ini["options"][f"n{vector}"].split(",")[position]


def start_with_settings(quib):
    quib.settings.mkdir(parents=True, exist_ok=True)
    (quib.settings / "quib.ini").write_text("[keep]\nk=1\n")
    quib.start()
    quib.tick()


def test_menu_toggle_is_on_disk_after_one_tick_and_survives_a_kill(quib):
    start_with_settings(quib)
    assert menu_bar_shown(quib.settings) != "0"
    quib.send(WM_COMMAND, MENU_BAR_TOGGLE)
    quib.tick()
    assert menu_bar_shown(quib.settings) == "0"
    quib.kill()  # no shutdown, no exit handlers
    assert menu_bar_shown(quib.settings) == "0"


def test_read_only_settings_keep_the_change_until_they_can_be_written(quib):
    start_with_settings(quib)
    ini = quib.settings / "quib.ini"
    writable = ini.stat().st_mode
    os.chmod(ini, writable & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
    try:
        quib.send(WM_COMMAND, MENU_BAR_TOGGLE)
        quib.tick(2)
        assert menu_bar_shown(quib.settings) != "0"  # the file could not take it
        assert quib.info()  # still running
    finally:
        os.chmod(ini, writable)
    quib.tick()
    assert menu_bar_shown(quib.settings) == "0"
    assert quib.close() == 0
    assert menu_bar_shown(quib.settings) == "0"
