"""Speech characters where the system has no character server (as under Wine): each /g
command says why, nothing loads, the identifiers answer 0 but still count the character
files on disk, and speech of IRC events switches itself off quietly."""

import json
import os
from pathlib import Path

import pytest

from conftest import new_status_lines, status_lines, wait_until
from test_channels import QUIB_INI, start_quib
from test_messages import joined




@pytest.fixture
def character_file(quib):
    """A character file in the Wine prefix's character folder (shared by every test there):
    removed again whatever the test's outcome."""
    chars = Path(os.environ["WINEPREFIX"]) / "drive_c" / "windows" / "msagent" / "chars"
    chars.mkdir(parents=True, exist_ok=True)
    made = chars / "a.acs"
    made.write_bytes(b"not a real character")
    yield made
    made.unlink(missing_ok=True)


def test_without_the_server_every_command_says_why_and_speech_turns_off(quib, settings_dir, ngircd, irc_peer,
                                                                          character_file):
    start_quib(quib, settings_dir, ngircd.port, QUIB_INI + "[agent]\nenable=1\n")
    quib.wait_logon()
    bob = irc_peer("bob")
    joined(quib, bob)

    # No server, no speech submenu in a channel's system menu; the beep submenu beside it is there.
    channel = next(c for c in quib.info()["children"] if c["class"] == "Quib_Channel" and c["title"].startswith("#test"))
    r = quib.probe("sysmenu", str(channel["hwnd"]))
    assert r.returncode == 0, r.stdout + r.stderr
    menu = json.loads(r.stdout)["menu"]
    assert "297=" in menu and "299=" in menu, menu
    assert not [i for i in (286, 287, 288) if f"{i}=" in menu], menu
    assert "Speech" not in menu, menu

    cases = [
        ("/gload merlin", ["* /gload: unable to load agent merlin (default)"]),
        ("/gload merlin 1", ["* /gload: unable to load agent merlin (a.acs)"]),
        ("/gload merlin 2", ["* /gload: unable to load agent merlin (default)"]),
        ("/gshow merlin", ["* /gshow: agent merlin is not loaded"]),
        ("/gtalk merlin hi", ["* /gtalk: agent merlin is not loaded"]),
        ("/gunload merlin", []),
        ("/gmove", ["* /gmove: insufficient parameters"]),
        ("/gqreq off", ["* Agent requests are not queued"]),
        ("/gqreq on", ["* Agent requests are queued"]),
    ]
    for line, said in cases:
        before = len(status_lines(quib))
        quib.command(line)
        assert new_status_lines(quib, before) == said, line

    identifiers = [
        ("$agentver $agentstat $agent(0)", "0 0 0"),
        ("$agent(0).char $agent(a.acs).char $agent(a).char $agent(1).char", "1 1 0 a.acs"),
    ]
    for text, want in identifiers:
        assert quib.evaluate(text) == (1, want), text
    assert quib.evaluate("$agent(1,2,3)")[0] == 0

    # Speech of a channel message finds no character: it turns itself off, reporting nothing.
    before = len(status_lines(quib))
    bob.send("PRIVMSG #test :hello there")
    wait_until(lambda: "hello there" in quib.evaluate("$line(#test,$line(#test,0))")[1], timeout=30)
    quib.command("/saveini")
    ini = (settings_dir / "quib.ini").read_bytes().decode("latin-1")
    assert "\r\nenable=0\r\n" in ini
    assert new_status_lines(quib, before) == []
    assert quib.close_without_question() == 0


AGENT_SECTIONS = ("[agent]\nenable=0\nspeech=200,70,80\nlang=zz\npos= 5 ,x\n"
                  "[lexicon]\nn0=brb,be right back\nn1=nocomma\nn2=lol,\nn4=x,y\n")


def raw_section(data, name):
    """The bytes of an ini file's [name] section, its heading to the next one."""
    start = data.find(f"[{name}]\r\n".encode())
    assert start >= 0, name
    end = data.find(b"\r\n[", start)
    return data[start:] if end < 0 else data[start:end + 2]


def test_a_session_without_speech_leaves_the_speech_sections_as_they_were(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port, QUIB_INI + AGENT_SECTIONS)
    before = (settings_dir / "quib.ini").read_bytes()
    quib.wait_logon()
    bob = irc_peer("bob")
    joined(quib, bob)
    bob.send("PRIVMSG #test :hello there")
    wait_until(lambda: "hello there" in quib.evaluate("$line(#test,$line(#test,0))")[1], timeout=30)
    assert quib.close_without_question() == 0
    after = (settings_dir / "quib.ini").read_bytes()
    for name in ("agent", "lexicon"):
        assert raw_section(after, name) == raw_section(before, name), name
