"""Settings an older copy left in the virtualised store: a start from a program folder whose
copy sits under the local application data shows the offer, and each answer does what it says.
The program is a copy in a folder of the test's own (quib.exe, its libraries, the user's files);
the user's application-data folders are pointed at the test's folders for the test's length."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import BUILD, WINE, mark_set_up, run_wine, unix_to_windows, wait_until

CAPTION = "Quib Files and Settings"
FAILED = "Quib experienced a problem while copying files and settings to your Quib folder."
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"


def tree(folder):
    folder = Path(folder)
    if not folder.exists():
        return {}
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


class Place:
    def __init__(self, quib, root):
        self.quib = quib
        self.prog = root / "prog"
        self.roam = root / "roam"
        self.local = root / "local"
        self.temp = root / "temp"
        for f in (self.prog, self.roam, self.local, self.temp):
            f.mkdir(parents=True)
        # The store mirrors the program folder's path without its drive.
        self.store = self.local / "VirtualStore" / str(self.prog).lstrip("/")
        self.data = self.roam / "Quib"
        shutil.copy(BUILD / "quib.exe", self.prog / "quib.exe")
        for dll in ("libcrypto-3-x64.dll", "libssl-3-x64.dll"):
            shutil.copy(BUILD / dll, self.prog / dll)
        (self.prog / "readme.txt").write_text("read me")
        (self.prog / "defaults").mkdir()
        (self.prog / "defaults" / "servers.ini").write_text("[servers]\n")
        mark_set_up(self.prog)
        with open(self.prog / "quib.ini", "a") as f:
            f.write("[moved]\r\nmark=from the program folder\r\n")
        (self.prog / "a.txt").write_text("a")
        (self.prog / "backup").mkdir()
        (self.prog / "backup" / "o.ini").write_text("o")
        self.store.mkdir(parents=True)
        (self.store / "b.txt").write_text("b")
        env = quib.env
        # The probe finds this instance by the program's folder in its command line.
        env["QUIB_PROBE_MATCH"] = unix_to_windows(self.prog)
        self.program_files = {k: v for k, v in tree(self.prog).items()
                              if k in ("quib.exe", "libcrypto-3-x64.dll", "libssl-3-x64.dll", "readme.txt",
                                       "defaults/servers.ini")}

    def start(self):
        q = self.quib
        q.log = open(self.prog.parent / "prog.wine.log", "a")
        q.journal_start = q.journal_path.stat().st_size if q.journal_path.exists() else 0
        q.proc = subprocess.Popen([WINE, str(self.prog / "quib.exe")], env=q.env, stdout=q.log,
                                  stderr=subprocess.STDOUT)

    def choose(self, d, choice):
        """Picks one of the three answers as the user leaves it, and presses OK."""
        for option in (102, 103, 104):
            self.quib.ctl(d, option, "check", 1 if option == choice else 0)
        self.quib.ctl(d, 1, "click")

    def offer(self):
        d = self.quib.titled_dialog(CAPTION, 90)
        assert self.quib.ctl(d, 100).lower() == (unix_to_windows(self.store) + "\\").lower()
        return d


def reg_value(quib, key, name):
    """(type, data) of a registry value, or None when it is missing."""
    r = run_wine(["reg", "query", key, "/v", name], quib.env, 120)
    for line in r.stdout.splitlines():
        fields = line.strip().split("    ")
        if r.returncode == 0 and len(fields) >= 2 and fields[1].startswith("REG_"):
            return fields[1], (fields[2] if len(fields) > 2 else "")
    return None


def set_reg_value(quib, key, name, kind, data):
    r = run_wine(["reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"], quib.env, 120)
    assert r.returncode == 0, r.stdout + r.stderr


@pytest.fixture
def place(quib, tmp_path):
    p = Place(quib, tmp_path / "place")
    # The worker's prefix is the test's for its length: the user's folders, and the temporary
    # folder (Wine takes it from the registry, not from the environment), are put back after.
    changes = [(SHELL_FOLDERS, "AppData", "REG_EXPAND_SZ", p.roam),
               (SHELL_FOLDERS, "Local AppData", "REG_EXPAND_SZ", p.local),
               ("HKCU\\Environment", "TEMP", "REG_SZ", p.temp),
               ("HKCU\\Environment", "TMP", "REG_SZ", p.temp)]
    saved = [(key, name, reg_value(quib, key, name)) for key, name, _, _ in changes]
    for key, name, kind, folder in changes:
        set_reg_value(quib, key, name, kind, unix_to_windows(folder))
    yield p
    quib.kill()
    for key, name, old in saved:
        if old:
            set_reg_value(quib, key, name, *old)
        else:
            run_wine(["reg", "delete", key, "/v", name, "/f"], quib.env, 120)


def main_file(quib):
    return quib.evaluate("$quibini")[1].lower()


def no_state_files(place):
    return not any(place.temp.iterdir())


def test_moving_the_files_makes_quib_run_from_the_application_data_folder(place):
    quib = place.quib
    place.start()
    d = place.offer()
    assert quib.ctl(d, 1, "click") is None
    quib.wait_frame(120)
    assert main_file(quib) == (unix_to_windows(place.data) + "\\quib.ini").lower()
    assert quib.evaluate("$readini($quibini, moved, mark)")[1] == "from the program folder"
    moved = tree(place.data)
    assert moved["a.txt"] == b"a" and moved["backup/o.ini"] == b"o" and moved["b.txt"] == b"b"
    assert b"from the program folder" in moved["quib.ini"]
    assert tree(place.prog) == place.program_files
    assert not place.store.exists()
    assert no_state_files(place)
    assert quib.close_without_question() == 0


def test_keeping_them_puts_the_store_in_the_backup_folder(place):
    quib = place.quib
    place.start()
    d = place.offer()
    place.choose(d, 103)
    quib.wait_frame(120)
    moved = tree(place.data)
    assert moved["backup/vista/b.txt"] == b"b"
    assert "b.txt" not in moved and moved["backup/o.ini"] == b"o"
    assert not place.store.exists()
    assert quib.close_without_question() == 0


def test_ignoring_them_moves_nothing_and_the_next_start_asks_again(place):
    quib = place.quib
    before = tree(place.prog)
    for start in range(2):
        place.start()
        d = place.offer()
        place.choose(d, 104)
        quib.wait_frame(120)
        assert main_file(quib) == (unix_to_windows(place.prog) + "\\quib.ini").lower()
        assert quib.close_without_question() == 0
    assert tree(place.store) == {"b.txt": b"b"}
    assert tree(place.data) == {}
    # Quib ran from the program folder and saved its settings there; nothing else changed.
    after = tree(place.prog)
    assert b"from the program folder" in after.pop("quib.ini")
    before.pop("quib.ini")
    assert after == before


def test_a_store_that_differs_from_the_movers_own_fails_and_moves_nothing(place):
    quib = place.quib
    other = place.local / "other"
    other.mkdir()
    (other / "c.txt").write_text("c")
    before = tree(place.prog)
    place.start()
    d = place.offer()
    # The shown folder is what the state file names: the mover finds its own and refuses.
    quib.ctl(d, 100, "settext", unix_to_windows(other) + "\\")
    quib.ctl(d, 1, "click")

    def warning():
        box = quib.dialog(2)
        return box if box and box["hwnd"] != d["hwnd"] and any(
            FAILED in (c.get("text") or "") for c in box["children"]) else None

    box = wait_until(warning, 90)
    assert box["title"] == CAPTION
    quib.ctl(box, 2 if any(c["id"] == 2 for c in box["children"]) else 1, "click")
    wait_until(lambda: any(c["id"] == 1 and c["enabled"] for c in quib.dialog(5)["children"]), 30)
    assert tree(place.prog) == before
    assert tree(place.store) == {"b.txt": b"b"}
    assert tree(other) == {"c.txt": b"c"}
    assert tree(place.data) == {}
    assert no_state_files(place)
    # The controls are back: the user chooses anew.
    place.choose(d, 104)
    quib.wait_frame(120)
    assert quib.close_without_question() == 0


def test_a_mover_that_ends_without_a_word_counts_as_failed(place):
    quib = place.quib
    before = tree(place.prog)
    place.start()
    d = place.offer()
    # The program file is swapped (a new file, the running one keeps its own) for one that only
    # notes its arguments and ends: the mover OK starts never writes the state file.
    swap = place.prog / "swap.exe"
    shutil.copy(BUILD / "marker.exe", swap)
    os.replace(swap, place.prog / "quib.exe")
    place.choose(d, 102)

    def warning():
        box = quib.dialog(2)
        return box if box and box["hwnd"] != d["hwnd"] and any(
            FAILED in (c.get("text") or "") for c in box["children"]) else None

    box = wait_until(warning, 90)
    args = (place.prog / "marker.out").read_text().splitlines()[0]
    assert args.lower().startswith("update" + unix_to_windows(place.temp).lower() + "\\")
    quib.ctl(box, 2 if any(c["id"] == 2 for c in box["children"]) else 1, "click")
    wait_until(lambda: any(c["id"] == 1 and c["enabled"] for c in quib.dialog(5)["children"]), 30)
    after = tree(place.prog)
    del after["marker.out"], after["quib.exe"], before["quib.exe"]
    assert after == before
    assert tree(place.store) == {"b.txt": b"b"}
    assert tree(place.data) == {}
    assert no_state_files(place)
    place.choose(d, 104)
    quib.wait_frame(120)
    assert quib.close_without_question() == 0
