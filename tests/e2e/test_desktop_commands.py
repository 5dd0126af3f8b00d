"""Desktop commands typed into a running Quib: the frame's top-most and maximised state, the
menu bar, the tray options, the URL list file and channel central on ngircd."""

import time

from test_channels import start_quib
from test_frame import option, read_ini
from conftest import wait_until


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


def test_url_list_reaches_its_file(quib):
    quib.start()
    assert quib.command("/url add x http://a.example desc")[0] == 1
    assert quib.command("/url add x http://a.example desc")[0] == 1
    assert quib.command("/url save")[0] == 1
    text = (quib.settings / "urls.ini").read_text()
    assert text.split() == ["[urls]", "n0=x:descURL:http://a.example"]
    assert quib.command("/url add x")[0] == 0
    assert quib.command("/url -n http://a.example")[0] == 1
    opened = quib.journal("url_open")
    assert opened[-1][1] == "http://a.example" and opened[-1][3] == "1"
    assert quib.command("/url on")[0] == 1
    assert option(quib.settings, "n3", 13) == "1"
    assert quib.close_without_question() == 0


def test_channel_asks_channel_central_for_the_ban_list(quib, settings_dir, ngircd):
    start_quib(quib, settings_dir, ngircd.port)
    wait_until(lambda: any(r[1] == "376" for r in quib.journal("event_fire")), timeout=90)
    assert quib.command("/channel #test")[0] == 0  # no such window yet
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: quib.evaluate("$iif($me ison #test,T,F)")[1] == "T")
    assert quib.command("/channel #test")[0] == 1
    assert [r[1] for r in quib.journal("chancentral_request_list")] == ["#test"]
    assert quib.command("/channel bob")[0] == 1  # a fetch is pending: only the wait is told
    assert quib.close_without_question() == 0
