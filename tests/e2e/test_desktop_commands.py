"""Desktop commands typed into a running Quib: the frame's top-most and maximised state, the
menu bar, the tray options, the URL list file and channel central on ngircd."""

import shutil
import time

import pytest

from test_channels import start_quib
from test_frame import option, read_ini
from conftest import BUILD, run_wine, unix_to_windows, wait_until

HTTP_OPEN = "HKCR\\http\\shell\\open\\command"


@pytest.fixture
def fake_browser(quib, tmp_path):
    """The marker program as the worker prefix's web browser for http links (Wine reads the
    classes of the machine); its output file is returned. Wine's own command is put back
    afterwards."""
    folder = tmp_path / "browser"
    folder.mkdir()
    shutil.copy(BUILD / "marker.exe", folder / "br.exe")
    before = run_wine(["reg", "query", HTTP_OPEN, "/ve"], quib.env, 120).stdout
    old = next((line.split("REG_SZ", 1)[1].strip() for line in before.splitlines() if "REG_SZ" in line), None)
    command = f'"{unix_to_windows(folder / "br.exe")}" -osint -url "%1"'
    r = run_wine(["reg", "add", HTTP_OPEN, "/ve", "/d", command, "/f"], quib.env, 120)
    assert r.returncode == 0, r.stdout + r.stderr
    yield folder / "marker.out"
    if old is None:
        run_wine(["reg", "delete", HTTP_OPEN, "/f"], quib.env, 120)
    else:
        run_wine(["reg", "add", HTTP_OPEN, "/ve", "/d", old, "/f"], quib.env, 120)


def test_frame_menu_bar_and_tray_options(quib):
    quib.start()
    assert quib.command("/showquib -ox")[0] == 1
    info = wait_until(lambda: (lambda i: i if i["zoomed"] and i["topmost"] else None)(quib.info()))
    assert info["zoomed"] == 1 and info["topmost"] == 1
    assert quib.command("/showquib -p")[0] == 1
    assert quib.info()["topmost"] == 0
    assert quib.info()["menu"] == 1
    assert quib.command("/menubar off")[0] == 1
    assert quib.command("/menubar off")[0] == 1
    assert quib.info()["menu"] == 0
    assert option(quib.settings, "n5", 33) == "0"
    assert quib.command("/tray -m0")[0] == 1
    assert option(quib.settings, "n6", 11) == "0"
    assert quib.command("/tray -m5")[0] == 1
    assert option(quib.settings, "n6", 11) == "1"
    assert quib.command("/tray")[0] == 0
    assert quib.command("/tray -i1 missing.ico")[0] == 0
    assert quib.command("/mdi -ct")[0] == 1
    assert quib.close_without_question() == 0


def test_url_list_reaches_its_file(quib, fake_browser):
    quib.start()
    assert quib.command("/url add x http://a.example desc")[0] == 1
    assert quib.command("/url add x http://a.example desc")[0] == 1
    assert quib.command("/url save")[0] == 1
    text = (quib.settings / "urls.ini").read_text()
    assert text.split() == ["[urls]", "n0=x:descURL:http://a.example"]
    assert quib.command("/url add x")[0] == 0
    # The browser has no DDE service: the browser program gets the address as its one argument.
    assert quib.command("/url -n http://a.example")[0] == 1
    text = wait_until(lambda: fake_browser.exists() and fake_browser.read_text().count("\n") >= 3 and
                      fake_browser.read_text())
    assert text.splitlines()[0] == "http://a.example" and text.splitlines()[2] == "1"
    # Hostile addresses open nothing, nor do texts that are no web address, though a browser is known.
    fake_browser.unlink()
    for hostile in ['x%00y', 'a"b', '-a -new-window', 'irc:\\\\host\\share\\x.exe', 'a%zz', 'C:\\w\\calc.exe',
                    '\\\\host\\share\\x.exe', 'file:///C:/w/calc.exe', 'javascript:alert(1)']:
        assert quib.command(f"/url {hostile}")[0] == 1
    time.sleep(1)
    assert not fake_browser.exists()
    assert quib.command("/url on")[0] == 1
    assert option(quib.settings, "n3", 13) == "1"
    assert quib.close_without_question() == 0


def test_channel_asks_channel_central_for_the_ban_list(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    quib.wait_logon()
    assert quib.command("/channel #test")[0] == 0  # no such window yet
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: quib.evaluate("$iif($me ison #test,T,F)")[1] == "T")
    assert quib.command("/channel #test")[0] == 1
    # The list's end opens channel central on the channel; another /channel only shows it.
    box = quib.dialog()
    assert box and box["title"] == "Channel Central #test"
    assert quib.command("/channel bob")[0] == 1
    quib.ctl(box, 2, "click")
    wait_until(lambda: quib.dialog(seconds=1) is None)
    assert quib.close_without_question() == 0
