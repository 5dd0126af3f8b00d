"""The program's dialogs under Wine: the modal runner opening built dialogs, the ask box
behind $input, and the options lock (its start-up password, its channel list and the
program lock), driven through the window probe."""

import time

import pytest

from conftest import run_wine
from test_channels import start_quib, wait_until

RECORD = ("pbkdf2-sha256$1000$000102030405060708090a0b0c0d0e0f$"
          "69ebe085b7b1cc2dc10399570936a6f9b825889902f62730b9759c08a6718f8d")
LOCK_NAMES = ("LockOptions", "Channels", "LockPassword")


def reg(quib, *args):
    return run_wine(["reg", *args], quib.env, 120)


@pytest.fixture
def lock_values(quib):
    """Sets the protected lock values of the worker's prefix; they are removed afterwards."""
    def put(**values):
        for name, value in values.items():
            r = reg(quib, "add", f"HKCU\\Software\\Quib\\{name}", "/ve", "/d", value, "/f")
            assert r.returncode == 0, r.stdout + r.stderr
    yield put
    for name in LOCK_NAMES:
        reg(quib, "delete", f"HKCU\\Software\\Quib\\{name}", "/f")


def stored(quib, name):
    r = reg(quib, "query", f"HKCU\\Software\\Quib\\{name}", "/ve")
    for line in r.stdout.splitlines():
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def shown(box):
    return {c["id"]: bool(c["visible"]) for c in box["children"]}


def answer_password(quib, text):
    box = quib.dialog(60)
    assert box, "no password dialog"
    quib.ctl(box, 131, "settext", text)
    quib.ctl(box, 1, "click")
    return box


# ---- The runner opens built dialogs -----------------------------------------------------------


def test_menu_command_155_opens_the_log_viewer(quib):
    quib.start()
    opener = quib.background("send", hex(0x0111), 155, 0)
    box = quib.dialog()
    assert box, "no log viewer"
    assert box["title"] == "Log Viewer"
    assert any(c["id"] == 103 and c["class"] == "ListBox" for c in box["children"])
    quib.ctl(box, 1, "click")
    opener.communicate(timeout=60)
    assert quib.close_without_question() == 0


# ---- $input -----------------------------------------------------------------------------------


def test_input_returns_what_was_typed_or_picked(quib):
    quib.start()
    asking = quib.background("evaluate", "$input(Your name?,e,Ask,Bob)")
    box = quib.dialog()
    assert box and box["title"] == "Ask"
    assert quib.ctl(box, 182) == "Bob"
    quib.ctl(box, 182, "settext", "Alice")
    quib.ctl(box, 1, "click")
    out, _ = asking.communicate(timeout=60)
    assert '"text":"Alice"' in out.replace(" ", "")

    asking = quib.background("evaluate", "$input(pick,m,T,b,a,b,c)")
    box = quib.dialog()
    combo = [c for c in box["children"] if c["id"] == 182][0]
    assert combo["class"] == "ComboBox"
    quib.ctl(box, 1, "click")
    out, _ = asking.communicate(timeout=60)
    assert '"text":"b"' in out.replace(" ", "")
    assert quib.close_without_question() == 0


# ---- The options lock -------------------------------------------------------------------------


def test_three_wrong_passwords_end_the_program_before_any_frame(quib, lock_values):
    lock_values(LockOptions="0,1", LockPassword=RECORD)
    quib.start(wait=False)
    box = None
    for text in ("a", "b", "c"):
        box = answer_password(quib, text)
        if text == "a":
            assert not shown(box)[132] and not shown(box)[133]
            assert box["title"]
        time.sleep(0.3)
    assert quib.wait_exit(60) == 0
    assert quib.probe("gone", "1").returncode == 0


def test_the_right_password_starts_the_program(quib, lock_values):
    lock_values(LockOptions="0,1", LockPassword=RECORD)
    quib.start(wait=False)
    answer_password(quib, "pw")
    quib.wait_frame()
    assert quib.close_without_question() == 0


def test_an_old_hash_is_replaced_by_a_record(quib, lock_values):
    lock_values(LockOptions="7370496,1")
    quib.start(wait=False)
    answer_password(quib, "pw")
    quib.wait_frame()
    assert stored(quib, "LockOptions") == "0,1"
    assert stored(quib, "LockPassword").startswith("pbkdf2-sha256$600000$")
    assert quib.close_without_question() == 0


def test_joins_are_held_to_the_allowed_channels(quib, settings_dir, ngircd, irc_peer, lock_values, tmp_path):
    from conftest import unix_to_windows
    lock_values(LockOptions="0,2", Channels="#ok")
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.evaluate("$lock(channels)")[1] == "$true"
    quib.command("/join #no")
    quib.command("/join #ok")
    text = wait_until(lambda: debug.exists() and "JOIN #ok" in debug.read_text(errors="replace")
                      and debug.read_text(errors="replace"))
    assert "JOIN #no" not in text
    assert quib.close_without_question() == 0


def test_program_lock_and_unlock(quib, lock_values):
    lock_values(LockOptions="0,0", LockPassword=RECORD)
    quib.start()
    assert quib.send(0x8043, 0, 1) == 1
    assert quib.evaluate("$locked")[1] == "$true"
    unlocking = quib.background("send", hex(0x8043), 0, 2)
    box = quib.dialog()
    assert box
    # A second request while the dialog is open is answered 0 at once.
    assert quib.send(0x8043, 0, 2) == 0
    quib.ctl(box, 131, "settext", "pw")
    quib.ctl(box, 1, "click")
    out, _ = unlocking.communicate(timeout=60)
    assert '"answer":1' in out.replace(" ", "")
    assert quib.evaluate("$locked")[1] == "$false"
    assert quib.close_without_question() == 0


def test_input_outlives_its_window_and_connection(quib, settings_dir, ngircd):
    """While $input waits in a channel window, the window is closed and the link dropped (a
    DISCONNECT script runs inside the box's loop); the answer comes back and nothing freed
    is touched."""
    from test_channels import QUIB_INI, window
    (settings_dir / "events.txt").write_text("on *:DISCONNECT:/echo -s gone $server\r\n")
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + "[rfiles]\nn2=events.txt\n")
    quib.wait_logon()
    assert quib.command("/join #gone")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#gone"))
    asking = quib.background("command", 1, "//echo -s $input(Still there?,e,Ask,yes)", 0, 4096, chan["hwnd"])
    box = quib.dialog()
    if not box:
        asking.kill()
        out, err = asking.communicate(timeout=60)
        raise AssertionError(out + err)
    assert box["title"] == "Ask"
    quib.send(0x0010, 0, 0, 1, chan["hwnd"])  # WM_CLOSE
    wait_until(lambda: window(quib, "Quib_Channel", "#gone") is None, timeout=30)
    assert quib.command("/disconnect")[0] == 1
    quib.ctl(box, 1, "click")
    out, err = asking.communicate(timeout=60)
    assert '"answer":' in out.replace(" ", ""), out + err
    assert quib.evaluate("$calc(1+1)")[1] == "2"
    assert quib.close_without_question() == 0


def test_typing_is_not_sent_while_the_program_is_locked(quib, settings_dir, ngircd, lock_values, tmp_path):
    from conftest import unix_to_windows
    from test_channels import window
    from test_messages import edit_box
    lock_values(LockOptions="0,0", LockPassword=RECORD)
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.command("/join #test")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#test"))
    edit = edit_box(quib, chan)
    assert quib.send(0x8043, 0, 1) == 1
    r = quib.probe("type", str(edit["hwnd"]), "typed while locked")
    assert r.returncode == 0, r.stdout + r.stderr
    quib.command("/quote PING :after")
    text = wait_until(lambda: debug.exists() and "PING :after" in debug.read_text(errors="replace")
                      and debug.read_text(errors="replace"))
    assert "typed while locked" not in text
    assert quib.close_without_question() == 0


# ---- Connection help --------------------------------------------------------------------------


def test_failed_connect_offers_connection_help_until_unticked(quib, settings_dir):
    from conftest import free_port
    closed = free_port()
    start_quib(quib, settings_dir, closed)
    box = quib.dialog(90)
    assert box, "no connection help after the refused connect"
    assert box["title"] == "Connection Problem"
    assert quib.ctl(box, 130) == "'Unable to connect to server'"
    quib.ctl(box, 132, "check", 0)  # always show: off
    quib.ctl(box, 2, "click")
    wait_until(lambda: "warning=2" in (settings_dir / "quib.ini").read_text(errors="replace"))
    # The retries go on failing (every 3 seconds here), and no tip comes back: two failures,
    # then every message they posted handled.
    def failures():
        return sum("Unable to connect" in line for line in quib.window_lines())
    before = failures()
    quib.command(f"/server 127.0.0.1 {closed}")
    wait_until(lambda: failures() >= before + 2, timeout=60)
    quib.settle()
    assert quib.dialog(0) is None
    assert quib.close_without_question() == 0
