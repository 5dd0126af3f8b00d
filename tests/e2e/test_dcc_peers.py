"""DCC chats of a running Quib with irssi as the real peer dave on ngircd: offers both ways,
the accept question, passive offers both ways, and a chat through a SOCKS5 proxy (dante)
that binds a port for the peer."""

import hashlib
import os
import re
import subprocess

import pytest

from conftest import status_lines, unix_to_windows, wait_until
from irssi_peer import IrssiPeer, have_irssi
from test_proxy import Dante
from test_sockets import QUIB_INI

pytestmark = pytest.mark.skipif(not have_irssi(), reason="irssi and tmux are installed by tools/setup")

# OPEN's two phases, CHAT's line and CLOSE, where the test reads them back.
EVENTS = """on ^*:OPEN:=:hinc -m seen before
on *:OPEN:=:hinc -m seen after
on *:CHAT:*:set %said $1-
on *:CLOSE:=:set %closed $nick
"""


@pytest.fixture
def dave(tmp_path, ngircd):
    peer = IrssiPeer(tmp_path / "dave", ngircd.port)
    yield peer
    peer.stop()


def start(quib, settings_dir, tmp_path, port, ini=""):
    """alice on ngircd with the events script, her raw lines in a debug file; the file."""
    debug = tmp_path / "debug.log"
    (settings_dir / "events.txt").write_text(EVENTS.replace("\n", "\r\n"))
    (settings_dir / "quib.ini").write_text((QUIB_INI + "[rfiles]\nn2=events.txt\n" + ini).replace("\n", "\r\n"))
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:{port}", "-nalice"]
    quib.start()
    wait_until(lambda: debug.exists() and b" 376 alice " in debug.read_bytes(), timeout=90)
    assert quib.command("/localinfo localhost 127.0.0.1")[0] == 1
    return debug


def sent_lines(debug):
    """What alice sent, as the debug file shows it."""
    return [line for line in debug.read_text(errors="replace").splitlines() if "->" in line]


def sent(debug, pattern):
    """The first line alice sent that matches the pattern, waited for."""
    rx = re.compile(pattern)
    return wait_until(lambda: next((m for m in map(rx.search, sent_lines(debug)) if m), None), timeout=30)


def chat_lines(quib, nick="dave"):
    """The lines of the chat window, also before the chat is connected (by its window name)."""
    count = int(quib.evaluate(f"$line(Chat {nick},0)")[1] or 0)
    return [quib.evaluate(f"$line(Chat {nick},{i})")[1] for i in range(1, count + 1)]


def shown(quib, text, nick="dave"):
    wait_until(lambda: any(line.endswith(text) for line in chat_lines(quib, nick)), timeout=30)


def chat_window(quib, nick="dave"):
    return wait_until(lambda: next((c for c in quib.info()["children"] if c["title"].startswith(f"Chat {nick}")),
                                   None), timeout=30)


def connected(quib, dave, after):
    dave.wait("connected CHAT alice 127.0.0.1", after=after)
    wait_until(lambda: quib.evaluate("$chat(dave).status")[1] == "active", timeout=30)
    assert quib.evaluate("$hget(seen,before) $hget(seen,after)")[1] == "1 1"


def lines_both_ways(quib, dave, chat="alice"):
    """dave's line shows as his; alice's typed line reaches dave; then dave's close ends it.
    chat: irssi's id of the chat."""
    n = len(dave.events())
    dave.type(f"/msg ={chat} hi")
    shown(quib, "<dave> hi")
    assert quib.evaluate("%said")[1] == "hi"
    assert quib.command("yo", mode=1, window=chat_window(quib)["hwnd"])[0] == 1
    assert dave.wait("chat alice", after=n) == "chat alice yo"
    dave.type(f"/dcc close chat {chat}")
    wait_until(lambda: quib.evaluate("$chat(dave).status")[1] == "inactive", timeout=30)
    assert quib.evaluate("%closed")[1] == "dave"


def accept_question(quib):
    """Dialog 150 over dave's offer: its nick and address, then Accept."""
    dialog = quib.dialog()
    assert dialog, "no question about the offer"
    assert quib.ctl(dialog, 101) == "dave"
    assert quib.ctl(dialog, 102) == "~dave@127.0.0.1"
    quib.ctl(dialog, 105, "click")


def test_our_offer_is_accepted_by_irssi(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start(quib, settings_dir, tmp_path, ngircd.port)
    assert quib.command("/dcc chat dave")[0] == 1
    sent(debug, r"NOTICE dave :DCC Chat \(127\.0\.0\.1\)$")
    port = int(sent(debug, r"PRIVMSG dave :\x01DCC CHAT chat 2130706433 (\d+)\x01$").group(1))
    assert 1024 <= port <= 5000
    shown(quib, "* Waiting for acceptance...")
    # irssi sees the offer with the same port, and dave accepts it.
    assert dave.wait("request CHAT alice").split()[3:5] == ["127.0.0.1", str(port)]
    n = len(dave.events())
    dave.type("/dcc chat alice")
    connected(quib, dave, n)
    shown(quib, "* DCC Chat connection established")
    lines_both_ways(quib, dave)
    assert quib.close_without_question() == 0


def test_irssi_offer_is_asked_about_and_accepted(quib, settings_dir, tmp_path, ngircd, dave):
    start(quib, settings_dir, tmp_path, ngircd.port)
    assert quib.evaluate("$hget(seen,before)")[1] == ""
    dave.type("/dcc chat alice")
    accept_question(quib)
    connected(quib, dave, 0)
    lines_both_ways(quib, dave)
    assert quib.close_without_question() == 0


def test_irssi_offer_is_dropped_when_chats_are_ignored(quib, settings_dir, tmp_path, ngircd, dave):
    start(quib, settings_dir, tmp_path, ngircd.port)
    assert quib.command("/creq ignore")[0] == 1
    dave.type("/dcc chat alice")
    wait_until(lambda: any("Ignored a DCC chat offer from dave" in line for line in status_lines(quib)), timeout=30)
    assert quib.evaluate("$chat(0)")[1] == "0"
    assert quib.dialog(seconds=1) is None
    assert quib.close_without_question() == 0


def test_passive_offer_of_ours_is_answered_by_irssi(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start(quib, settings_dir, tmp_path, ngircd.port)
    assert quib.command("/dcc passive on")[0] == 1
    assert quib.command("/dcc chat dave")[0] == 1
    token = sent(debug, r"PRIVMSG dave :\x01DCC CHAT chat 2130706433 0 (\d+)\x01$").group(1)
    assert int(token) > 0
    # irssi listens and answers with its port and our token; Quib connects without asking.
    assert dave.wait("request CHAT alice").split()[3:5] == ["127.0.0.1", "0"]
    n = len(dave.events())
    dave.type("/dcc chat alice")
    connected(quib, dave, n)
    lines_both_ways(quib, dave)
    assert quib.close_without_question() == 0


def answered_passive_offer(quib, dave, debug):
    """dave offers passively and alice accepts; the port of alice's answer, once dave took it.
    irssi takes an answer to its passive offer for a new offer (an id with a number added)
    that dave accepts in turn, which connects him to the port the answer named."""
    n = len(dave.events())
    dave.type("/dcc chat -passive alice")
    token = wait_until(lambda: re.search(r"<- :dave!\S+ PRIVMSG alice :\x01DCC CHAT CHAT \d+ 0 (\d+)\x01",
                                         debug.read_text(errors="replace")), timeout=30)
    accept_question(quib)
    # The answer carries our address, a port, and dave's token.
    answer = sent(debug, r"PRIVMSG dave :\x01DCC CHAT chat 2130706433 (\d+) (\d+)\x01$")
    assert answer.group(2) == token.group(1)
    request = dave.wait("request CHAT alice", after=n).split()
    assert request[3:5] == ["127.0.0.1", answer.group(1)]
    dave.type("/dcc chat " + request[5])
    return int(answer.group(1)), request[5]


def test_passive_offer_of_irssi_is_answered_with_our_port(quib, settings_dir, tmp_path, ngircd, dave):
    debug = start(quib, settings_dir, tmp_path, ngircd.port)
    port, chat = answered_passive_offer(quib, dave, debug)
    assert 1024 <= port <= 5000
    connected(quib, dave, 0)
    lines_both_ways(quib, dave, chat)
    assert quib.close_without_question() == 0


def accepted_by(port):
    """The processes that hold an accepted connection on the local port (ss output)."""
    return subprocess.run(["ss", "-tnpH", "state", "established", f"( sport = :{port} )"],
                          capture_output=True, text=True).stdout


def test_passive_offer_of_irssi_through_dante(quib, settings_dir, tmp_path, ngircd, dave):
    proxy = Dante(tmp_path / "dante", bind=True)
    try:
        socks = f"[socks]\nenabled=yes\nhostname=127.0.0.1\nport={proxy.port}\nmethod=5\ndccs=yes\n"
        debug = start(quib, settings_dir, tmp_path, ngircd.port, socks)
        # The answer names the proxy's address and the port it bound for dave.
        port, chat = answered_passive_offer(quib, dave, debug)
        shown(quib, "* Connecting through the firewall...")
        connected(quib, dave, 0)
        # dave reached the proxy's port, and the proxy holds his side.
        assert dave.wait("connected CHAT alice").split()[4] == str(port)
        assert "danted" in accepted_by(port)
        lines_both_ways(quib, dave, chat)
    finally:
        proxy.stop()
    assert quib.close_without_question() == 0


def test_irssi_browses_our_file_server_and_fetches_a_file(quib, settings_dir, tmp_path, ngircd, dave):
    home = tmp_path / "share"
    (home / "sub").mkdir(parents=True)
    data = os.urandom(150000)
    (home / "b.txt").write_bytes(data)
    (home / "a.txt").write_bytes(b"aye\r\n")
    debug = start(quib, settings_dir, tmp_path, ngircd.port, "[warn]\nfserve=off\n")
    assert quib.command(f"/fserve dave 2 {unix_to_windows(home)}")[0] == 1
    dave.wait("request CHAT alice")
    n = len(dave.events())
    dave.type("/dcc chat alice")
    dave.wait("connected CHAT alice 127.0.0.1", after=n)
    # The greeting ends with the prompt at home.
    dave.wait("chat alice [\\]", after=n)
    n = len(dave.events())
    dave.type("/msg =alice dir")
    dave.wait("chat alice End of list", after=n)
    listing = [line[len("chat alice "):] for line in dave.events()[n:] if line.startswith("chat alice ")]
    # The folder (in capitals) before the files, each file with its size.
    assert listing[:2] == ["[\\*.*]", "SUB"], listing
    assert listing[3].split()[:3] == ["b.txt", "146", "KB"], listing
    n = len(dave.events())
    dave.type("/msg =alice get b.txt")
    # A quiet send over IRC: the offer reaches dave, nothing about it in the session.
    sent(debug, r"PRIVMSG dave :\x01DCC SEND b\.txt 2130706433 \d+ 150000\x01")
    dave.wait("request GET alice", after=n)
    dave.type("/dcc get alice b.txt")
    dave.wait("closed GET alice", after=n, timeout=90)
    got = dave.home / "b.txt"
    assert hashlib.sha256(got.read_bytes()).hexdigest() == hashlib.sha256(data).hexdigest()
    n = len(dave.events())
    dave.type("/msg =alice bye")
    dave.wait("closed CHAT alice", after=n)
    assert quib.close_without_question() == 0
