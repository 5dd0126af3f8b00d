"""Receive rules and the filters of offered files in a running Quib: what a first start
writes and creates, where $getdir says files go, which offers from a peer on ngircd the
file-type filter refuses, who is exempt, and a filter switched off that comes back on
time across a restart."""

from conftest import unix_to_windows, wait_until
from test_channels import QUIB_INI, start_quib
from test_frame import read_ini, vector


def folder(path):
    return unix_to_windows(path) + "\\"


def test_a_first_start_seeds_the_rules_and_makes_the_downloads_folder(quib, settings_dir):
    quib.start()
    rules = read_ini(settings_dir)["extensions"]
    assert rules["n0"] == "defaultEXTDIR:downloads\\"
    # The five sound folders share one folder inside the settings folder: one rule.
    assert rules["n1"] == "*.wav,*.mid,*.mp3,*.wma,*.oggEXTDIR:sounds\\"
    assert "n2" not in rules
    assert (settings_dir / "downloads").is_dir()
    assert not (settings_dir / "download").exists()
    assert quib.evaluate("$getdir")[1] == folder(settings_dir / "downloads")
    assert quib.evaluate("$getdir(tune.MP3)")[1] == folder(settings_dir / "sounds")
    assert quib.close_without_question() == 0


def test_old_settings_migrate_and_rules_pick_folders_by_name(quib, settings_dir):
    (settings_dir / "download").mkdir()
    (settings_dir / "pics").mkdir()
    # The old single get folder is gone from disk: the default rule takes "download".
    (settings_dir / "quib.ini").write_text(
        "[dirs]\r\ngetdir=C:\\no\\such\\folder\r\n"
        "[extensions]\r\nn1=*.jpg,*.gifEXTDIR:pics\\\r\nn2=*.txtEXTDIR:gone\\\r\n")
    quib.start()
    ini = read_ini(settings_dir)
    assert "getdir" not in ini["dirs"]
    assert ini["extensions"]["n0"] == "defaultEXTDIR:download\\"
    assert ini["extensions"]["n1"] == "*.jpg,*.gifEXTDIR:pics\\"
    assert not (settings_dir / "downloads").exists()
    cases = {
        "$getdir(A.JPG)": folder(settings_dir / "pics"),
        "$getdir(b.gif)": folder(settings_dir / "pics"),
        "$getdir(c.txt)": folder(settings_dir / "download"),  # its folder is gone
        "$getdir(d.bin)": folder(settings_dir / "download"),
    }
    assert {k: quib.evaluate(k)[1] for k in cases} == cases
    assert quib.close_without_question() == 0


def offer(peer, name):
    peer.send(f"PRIVMSG alice :\x01DCC SEND {name} 2130706433 5000 10\x01")


def refusals(quib):
    return int(quib.evaluate("$fline(Status Window,*file type not accepted*,0)")[1] or 0)


def handled(quib, name):
    """Waits until the offer of the file has been taken in (its CTCP event fired): whatever
    the filter does with it is then done."""
    text = f"DCC SEND {name} 2130706433 5000 10"
    wait_until(lambda: any(r[1:] == ["CTCP", text] for r in quib.journal("event_fire_text")))


def test_the_file_type_filter_refuses_offers_and_trusted_senders_pass(quib, settings_dir, ngircd, irc_peer):
    # Accept only pictures; no file-type warning dialog. A level entry comes before the mask
    # that trusts dave.
    ini = (QUIB_INI.replace("[options]\n", f"[options]\nn0={vector(p33=0)}\n")
           + "[text]\naccept=*.jpg\n[trusted]\nn0=friends\nn1=dave!*@*\n")
    start_quib(quib, settings_dir, ngircd.port, ini)
    quib.wait_logon()
    dave = irc_peer("dave")
    offer(dave, "f.bin")
    handled(quib, "f.bin")
    assert refusals(quib) == 1
    assert quib.evaluate("$dccignore(f.bin)")[1] == "$true"
    assert quib.evaluate("$dccignore(a.JPG)")[1] == "$false"
    # Trusted senders are exempt once offers are taken only from them.
    assert quib.command("/dcc trust on")[0] == 1
    offer(dave, "g.bin")
    offer(dave, "pic.jpg")
    handled(quib, "pic.jpg")
    assert refusals(quib) == 1
    # Ignore the listed types: the accept list no longer matters.
    assert quib.command("/dcc trust off")[0] == 1
    assert quib.command("/dcc ignore ignore")[0] == 1
    offer(dave, "h.bin")
    offer(dave, "run.exe")
    handled(quib, "run.exe")
    assert refusals(quib) == 2
    last = int(quib.evaluate("$fline(Status Window,*file type not accepted*,2)")[1])
    assert quib.evaluate(f"$line(Status Window,{last})")[1].endswith("DCC send of run.exe: file type not accepted")


def test_a_filter_switched_off_returns_after_its_minutes_across_a_restart(quib, settings_dir):
    # The frame's own tick runs too while the test works, so the countdown is read from the
    # file and the checks leave the real seconds a wide margin.
    (settings_dir / "quib.ini").write_text("[text]\r\naccept=*.jpg\r\n")
    quib.start()
    assert quib.evaluate("$dccignore(x.bin)")[1] == "$true"
    assert quib.evaluate("$dccignore")[1] == "$true"
    assert quib.command("/dcc ignore -u10 off")[0] == 1
    assert quib.evaluate("$dccignore(x.bin)")[1] == "$false"
    assert quib.evaluate("$dccignore")[1] == "$false"
    quib.tick(100)
    assert quib.close_without_question() == 0
    options = read_ini(settings_dir)["options"]
    assert options["n6"].split(",")[27] == "0"
    assert options["n4"].split(",")[3] == "1"
    left = int(options["n3"].split(",")[32])
    assert 300 < left <= 500
    quib.start()
    quib.tick(left - 200)
    assert quib.evaluate("$dccignore(x.bin)")[1] == "$false"
    quib.tick(200)
    assert quib.evaluate("$dccignore(x.bin)")[1] == "$true"
    assert quib.close_without_question() == 0
    options = read_ini(settings_dir)["options"]
    assert options["n6"].split(",")[27] == "1"
    assert options["n4"].split(",")[3] == "0"
    assert options["n3"].split(",")[32] == "600"
