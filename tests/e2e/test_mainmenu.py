"""The main menu of the running program against ngircd, read inside it by the probe's hook
module: the File menu's recent servers connect the current connection (or, with Shift, a new
status window), the Channels menu's recent channels join exactly the text they stored and the
folder entries sit in their folders, and the Windows and Help menus list the open windows and
the help files and act on them."""

import json
import re

from conftest import free_port, unix_to_windows, wait_until
from test_irc_link import QUIB_INI
from test_irc_servers import debug_text, write_ini

WM_COMMAND = 0x0111


def menu(quib, command, open_first=True):
    """The frame menu that holds the command id, opened first as the menu bar opens it."""
    r = quib.probe("mainmenu", str(command), *(["open"] if open_first else []))
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout)["menu"]


def submenu(text, name):
    """The items of the first submenu called name in a menu's text."""
    start = text.index(name + "[") + len(name) + 1
    depth = 1
    for i in range(start, len(text)):
        depth += {"[": 1, "]": -1}.get(text[i], 0)
        if depth == 0:
            return text[start:i]
    raise AssertionError(text)


def choose(quib, command):
    quib.post(WM_COMMAND, command)


def recent_servers(port, dead):
    """Twelve entries in three groups; only the first "b" of Net and "k" lead to the server."""
    entries = [("Net: a", "Net", dead), ("b", "Net", port), ("c", "Net", dead), ("Other d", "Other", dead),
               ("e", "Other", dead), ("f", "Third", dead), ("g", "Third", dead), ("b", "Net", dead),
               ("h", "Third", dead), ("i", "Third", dead), ("j", "Third", dead), ("k", "Net", port),
               ("l", "Net", dead)]
    return "[recent]\n" + "".join(f"n{i}={d}SERVER:127.0.0.1:{p}GROUP:{g}\n" for i, (d, g, p) in enumerate(entries))


def test_recent_servers_are_listed_with_their_groups_and_connect(quib, settings_dir, ngircd, tmp_path):
    debug = tmp_path / "debug.log"
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    write_ini(settings_dir, "servers.ini", recent_servers(ngircd.port, free_port()) + "[success]\nn0=127.0.0.1,1\n")
    # The second connection logs on with the alternative nick.
    quib.args = ["-nalice,alice_"]
    quib.start()
    text = menu(quib, 101)
    # Not connected: Connect on, Disconnect greyed.
    assert text.startswith("101=&Connect 102=&Disconnect! "), text
    recent = submenu(text, "&Recent Servers")
    # Ten items: the repeated caption "Net: b" once; "Net: a" keeps its caption; the
    # eleventh and twelfth entries are found only in their group submenus (ids continuing).
    assert recent == ("6999=&New Server Window - 7000=Net: a 7001=Net: b 7002=Net: c 7003=Other: Other d "
                      "7004=Other: e 7005=Third: f 7006=Third: g 7007=Third: h 7008=Third: i 7009=Third: j "
                      "Net[7010=Net: a 7011=b 7012=c 7020=k 7021=l] Other[7013=Other d 7014=e] "
                      "Third[7015=f 7016=g 7017=h 7018=i 7019=j] - 100=C&lear History"), recent
    # Opened again, one set.
    assert submenu(menu(quib, 101), "&Recent Servers") == recent

    # "Net: b" connects the current connection: ngircd receives NICK and USER and welcomes it.
    choose(quib, 7001)
    wait_until(lambda: quib.evaluate("$server")[1] == "irc.test.local", timeout=90)
    log = debug_text(debug)
    assert f"-> 127.0.0.1 NICK alice" in log and "-> 127.0.0.1 USER " in log, log
    assert quib.evaluate("$scon(0)")[1] == "1"
    # Connected: Connect greyed, Disconnect on.
    assert menu(quib, 101).startswith("101=&Connect! 102=&Disconnect "), menu(quib, 101)

    # The connect put "b" first in [recent]; with Shift it connects a new status window and
    # the first stays.
    recent = submenu(menu(quib, 101), "&Recent Servers")
    k = re.search(r"(\d+)=Net: b\b", recent).group(1)
    assert quib.probe("shiftcommand", k).returncode == 0
    wait_until(lambda: quib.evaluate("$scon(0)")[1] == "2", timeout=30)
    wait_until(lambda: quib.evaluate("$scon(2).server")[1] == "irc.test.local", timeout=90)
    assert quib.evaluate("$scon(2).me")[1] == "alice_"
    assert quib.evaluate("$scon(1).status")[1] == "connected"

    # Clear History empties [recent] and [success]; the list then shows none, both greyed.
    # The two sections go in two rewrites of the file: the test waits for the second.
    choose(quib, 100)
    wait_until(lambda: not re.search(r"\[(recent|success)\]", (settings_dir / "servers.ini").read_text(errors="replace")),
               timeout=10)
    assert submenu(menu(quib, 101), "&Recent Servers") == "6999=&New Server Window - 7000=(none)! - 100=C&lear History!"
    assert quib.close_without_question() == 0


def test_recent_and_folder_channels_join_as_stored(quib, settings_dir, ngircd, irc_peer):
    folder = "[chanfolder]\n" + "".join(f"n{i}=#c{i:02d}\n" for i in range(25)) + 'n25=#in,desc,,,,,"F"\n'
    write_ini(settings_dir, "quib.ini", QUIB_INI + folder)
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    wait_until(lambda: quib.evaluate("$server")[1] == "irc.test.local", timeout=90)
    bob = irc_peer("bob")
    bob.send("JOIN #x$me|y")
    bob.expect("JOIN :#x$me|y")
    # Typed lines join; the channels go to the recent list as sent.
    for channel in ("#b", "#x$me|y"):
        assert quib.command(f"/join {channel}", mode=0)[0] == 1
        wait_until(lambda: quib.evaluate(f"$chan(0)")[1] != "0", timeout=30)
    bob.expect("alice!")
    wait_until(lambda: quib.evaluate("$chan(0)")[1] == "2", timeout=30)
    assert quib.command("/part #x$me|y", mode=0)[0] == 1
    bob.expect("PART #x$me|y")
    wait_until(lambda: quib.evaluate("$chan(0)")[1] == "1", timeout=30)

    text = menu(quib, 142)
    recent = submenu(text, "&Recent Channels")
    items = dict((caption, int(i)) for i, caption in re.findall(r"(\d+)=(#\S+)", recent))
    assert sorted(items) == ["#b", "#x$me|y"] and sorted(items.values()) == [3000, 3001], recent
    assert recent.endswith(" - 140=C&lear History"), recent
    # Folder entries: the one with folder F in its submenu, nineteen more, then More.
    after = text.split("142=&Organise Channels...\tAlt+J ", 1)[1]
    assert after.startswith("- F[4001=#in] 4002=#c00 "), after
    assert after.endswith("4020=#c18 4000=" + after.rsplit("4000=", 1)[1]) and "#c19" not in after, after

    # The recent channel joins exactly its stored text: bob sees the join of "#x$me|y".
    choose(quib, items["#x$me|y"])
    assert bob.expect("JOIN").endswith("JOIN :#x$me|y")
    wait_until(lambda: quib.evaluate("$chan(0)")[1] == "2", timeout=30)

    # Clear History empties the list. The command is posted and the probe's menu read is sent,
    # which the program takes first: the read waits until the posted command has run.
    choose(quib, 140)
    quib.settle()
    recent = submenu(menu(quib, 142), "&Recent Channels")
    assert re.fullmatch(r"3000=\(none\)! - 140=C&lear History!", recent), recent
    assert quib.close_without_question() == 0


def test_windows_and_help_files_are_listed_and_act(quib, settings_dir, ngircd_with):
    server = ngircd_with("Network = TestNet")
    for name in ("a.chm", "b.txt", "c.htm"):
        (settings_dir / name).write_text("x")
    write_ini(settings_dir, "quib.ini", QUIB_INI)
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    wait_until(lambda: quib.evaluate("$network")[1] == "TestNet", timeout=90)
    channels = [f"#w{i}" for i in range(10)]
    for c in channels:
        assert quib.command(f"/join {c}", mode=0)[0] == 1
    wait_until(lambda: quib.evaluate("$chan(0)")[1] == "10", timeout=60)
    quib.command("/window -a #w9", mode=0)
    wait_until(lambda: quib.evaluate("$active")[1] == "#w9", timeout=30)

    text = menu(quib, 176)
    listed = text.split("176=C&lose\tAlt+Z - ", 1)[1]
    # Status (named by its network) and ten channels: &1..&9, &0, then three blanks and 6010.
    # Channel windows by their titles.
    want = (["6000=&1 TestNet alice"] + [f"{6001 + i}=&{i + 2} #w{i} (TestNet, alice) [1]" for i in range(8)] +
            ["6009=&0 #w8 (TestNet, alice) [1]", "6010=   #w9 (TestNet, alice) [1]*"])
    assert re.split(r" (?=60\d\d=)", listed) == want, listed

    # 6003 activates the fourth window.
    choose(quib, 6003)
    wait_until(lambda: quib.evaluate("$active")[1] == "#w2", timeout=30)
    assert "6003=&4 #w2 (TestNet, alice) [1]*" in menu(quib, 176)

    # Help: the settings folder's files in their groups, ids from 5000; opened twice, one set.
    help_text = menu(quib, 190)
    assert "[5000=a.chm" in help_text and "=c.htm" in help_text and "=b.txt" in help_text, help_text
    assert menu(quib, 190) == help_text
    assert help_text.count("b.txt") == 1
    assert quib.close_without_question() == 0
