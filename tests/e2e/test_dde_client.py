"""Quib as a DDE client of another program: /dde requests worked off one per timer 123 period,
$dde answers and their limits, one conversation shared until 30 idle ticks end it, $isdde,
/speak to a speech server and /url to the browser's service, against the DDE peer serving a
name. The queue timer's period is set far out, so the test alone drives it."""

import os
import shutil
import subprocess

import pytest

from conftest import BUILD, WINE, run_wine, unix_to_windows, wait_until
from test_desktop_commands import HTTP_OPEN
from test_frame import vector, write_ini

WM_TIMER = 0x0113
TIMER_DDE_QUEUE = 123


class Peer:
    """The DDE peer serving a name; its lines (step, topic, rest...) are read from its output
    file, without the time column."""

    def __init__(self, quib, tmp_path, name):
        self.name = name
        self.out_path = tmp_path / f"peer-{name}.log"
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([WINE, str(BUILD / "ddepeer.exe"), "serve", name, "600000"], env=quib.env,
                                     stdout=self.out, stderr=subprocess.DEVNULL)
        assert wait_until(lambda: self.lines()[:1] == [("serve", name, "on")]), self.lines()

    def lines(self):
        text = self.out_path.read_text() if self.out_path.exists() else ""
        out = []
        for line in text.splitlines():
            fields = line.split("\t")[1:]
            while fields and fields[-1] == "":
                fields.pop()
            out.append(tuple(fields))
        return out

    def after_serve(self):
        return self.lines()[1:]

    def wait(self, count):
        """The lines after the first, once there are at least count of them."""
        got = wait_until(lambda: len(self.after_serve()) >= count and self.after_serve())
        assert got, self.after_serve()
        return got

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.out.close()


@pytest.fixture
def peers(quib, tmp_path):
    made = []

    def make(name):
        made.append(Peer(quib, tmp_path, name))
        return made[-1]

    yield make
    for p in made:
        p.stop()


def start(quib):
    # The queue timer waits ten minutes: only the test's timer messages work the queue.
    write_ini(quib.settings, "[options]\r\nn0=" + vector(p6=600000) + "\r\n")
    quib.start()


def queue_tick(quib):
    quib.send(WM_TIMER, TIMER_DDE_QUEUE, 0, 1)


def test_queued_requests_go_one_per_timer_period(quib, peers):
    start(quib)
    peer = peers(f"Peer{os.getpid()}")
    name = peer.name
    for line in (f"/dde {name} T a\\b one", f"/dde -e {name} T cmd two", f"/dde -r {name} T three"):
        assert quib.command(line)[0] == 1, line
    # The first goes at once; its backslash is sent as a slash.
    assert peer.wait(2) == [("connect", "T"), ("poke", "T", "a/b", "one")]
    queue_tick(quib)
    assert peer.wait(3)[2:] == [("exec", "T", "cmd two")]
    queue_tick(quib)
    assert peer.wait(4)[3:] == [("request", "T", "three")]
    # The last one stopped the timer: the next request goes at once.
    assert quib.command(f"/dde {name} T last")[0] == 1
    sent = lambda: [line for line in peer.after_serve() if line[0] in ("poke", "exec", "request")]
    assert wait_until(lambda: len(sent()) >= 4), peer.after_serve()
    assert sent()[3] == ("poke", "T", "last")
    assert quib.close_without_question() == 0


def test_dde_answers_share_one_conversation_until_idle(quib, peers):
    start(quib)
    peer = peers(f"Peer{os.getpid()}")
    name = peer.name
    # (Wine's DDE library hands a server's 0-byte answer on as none at all, so the 0-byte case
    # is left to the unit tests.)
    cases = [("hello", "got hello"), ("empty", ""), ("long", "$error"), ("none", "")]
    for item, want in cases:
        assert quib.evaluate(f"$dde({name},T,{item})") == (1, want), item
    assert peer.wait(5) == [("connect", "T")] + [("request", "T", item) for item, _ in cases]
    # Thirty idle seconds end it.
    quib.tick(30)
    assert peer.wait(6)[5:] == [("disconnect", "T")]
    assert quib.evaluate(f"$isdde({name})")[1] == "$true"
    assert quib.evaluate(f"$isdde(None{os.getpid()})")[1] == "$false"
    assert quib.evaluate(f"$dde(None{os.getpid()},T,x)") == (1, "")
    assert quib.close_without_question() == 0


def test_speak_pokes_the_speech_server_that_answers(quib, peers):
    start(quib)
    # No speech server: nothing is poked.
    assert quib.command("/speak nobody hears")[0] == 1
    peer = peers("TASSDDE")
    assert quib.command("/speak hello there")[0] == 1
    assert peer.wait(4)[2:] == [("connect", "TALK"), ("poke", "TALK", "ITEM", "hello there")]
    assert quib.close_without_question() == 0


@pytest.fixture
def netscp_browser(quib, tmp_path):
    """The marker program as the prefix's web browser, under a name the browser services
    follow; its output file is returned."""
    folder = tmp_path / "browser"
    folder.mkdir()
    shutil.copy(BUILD / "marker.exe", folder / "netscp6.exe")
    command = f'"{unix_to_windows(folder / "netscp6.exe")}" "%1"'
    r = run_wine(["reg", "add", HTTP_OPEN, "/ve", "/d", command, "/f"], quib.env, 120)
    assert r.returncode == 0, r.stdout + r.stderr
    yield folder / "marker.out"
    run_wine(["reg", "delete", HTTP_OPEN, "/f"], quib.env, 120)


def test_url_asks_the_browsers_dde_service(quib, peers, netscp_browser):
    start(quib)
    peer = peers("NETSCAPE")
    assert quib.command("/url -n http://a.example/")[0] == 1
    got = peer.wait(2)
    assert got[0] == ("connect", "WWW_OpenURL")
    assert got[1][:2] == ("request", "WWW_OpenURL") and got[1][2].startswith('"http://a.example/",""'), got
    # The service answered: the program itself is not started.
    assert not netscp_browser.exists()
    assert quib.close_without_question() == 0
