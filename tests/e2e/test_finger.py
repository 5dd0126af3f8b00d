"""The finger client and the finger server under Wine, on the real finger port 79 of
127.0.0.1: the client against a scripted server (for the answers no real server gives) and
Debian's in.fingerd behind socat; the server asked by Debian's finger client.

Port 79 is one for the whole machine: the tests that use it take turns through a file lock,
also across parallel workers."""

import fcntl
import socket
import subprocess
import threading
import time

import pytest

from conftest import status_lines, unix_to_windows, wait_until
from test_irc_link import QUIB_INI

FINGER_PORT = 79


@pytest.fixture
def port79():
    with open("/tmp/quib-e2e-port79.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield FINGER_PORT
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


class FingerPeer:
    """A scripted finger server on port 79: each connection's request is recorded, then
    answer(request) gives the bytes sent back (None: stay silent until stopped)."""

    def __init__(self, answer):
        self.answer = answer
        self.requests = []
        self.silent = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", FINGER_PORT))
        self.listener.listen(5)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            sock.settimeout(30)
            data = b""
            try:
                while not data.endswith(b"\n"):
                    chunk = sock.recv(1024)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            self.requests.append(data)
            reply = self.answer(data)
            if reply is None:
                self.silent.append(sock)
                continue
            try:
                sock.sendall(reply)
            except OSError:
                pass
            sock.close()

    def stop(self):
        # Shut down first: that wakes the thread waiting in accept, which holds the port.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        for s in self.silent:
            s.close()


@pytest.fixture
def finger_peer(port79):
    peers = []

    def make(answer):
        p = FingerPeer(answer)
        peers.append(p)
        return p

    yield make
    for p in peers:
        p.stop()


def finger_lines(quib):
    return quib.window_lines("Finger Window")


def wait_finger_end(quib, ends=1):
    return wait_until(lambda: sum(l == "* End of finger" for l in finger_lines(quib)) >= ends and finger_lines(quib))


def start(quib, settings_dir, ini=QUIB_INI, server_port=None):
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.args = ["-nalice"] + ([f"-s127.0.0.1:{server_port}"] if server_port else ["-noconnect"])
    return quib.start()


def test_client_requests_and_answer_shaping(quib, settings_dir, finger_peer):
    answer = b"a\tb\r\n\r\n" + b"y" * 5000 + b"\nlast\n"
    peer = finger_peer(lambda request: answer)
    start(quib, settings_dir)
    quib.command("/finger bob@127.0.0.1")
    lines = wait_finger_end(quib)
    assert peer.requests == [b"bob\n"]
    body = lines[lines.index("* Asking for bob at 127.0.0.1") + 2:]
    # A tab goes to the next multiple of eight, an empty line shows as one blank, a long
    # line is cut at 4150 characters and the rest follows.
    assert body[0:2] == ["a       b", " "], body
    # The control road answers at most 1024 characters: the long line is measured in place.
    n = lines.index(body[2]) + 1
    assert quib.evaluate(f"$count($line(Finger Window,{n}),y)")[1] == "4150"
    assert quib.evaluate(f"$len($line(Finger Window,{n}))")[1] == "4150"
    assert body[3:6] == ["y" * 850, "last", "-"], body
    assert body[6] == "* End of finger"
    for n, target in enumerate(("127.0.0.1", "@127.0.0.1"), start=2):
        quib.command(f"/finger {target}")
        wait_finger_end(quib, n)
        assert peer.requests[-1] == b"@127.0.0.1\n", target
    # The targets fingered are remembered, newest first.
    quib.command("/flushini")
    ini = (settings_dir / "quib.ini").read_text()
    assert "[finger]" in ini
    section = ini.split("[finger]")[1].split("[")[0]
    assert section.split() == ["n0=127.0.0.1", "n1=bob@127.0.0.1"], section


def test_a_second_finger_cancels_the_first(quib, settings_dir, finger_peer):
    peer = finger_peer(lambda request: None)
    start(quib, settings_dir)
    quib.command("/finger bob@127.0.0.1")
    wait_until(lambda: peer.requests == [b"bob\n"])
    quib.command("/finger carol@127.0.0.1")
    assert wait_until(lambda: "* Finger cancelled" in finger_lines(quib))
    # Cancelling starts nothing new.
    time.sleep(1)
    assert peer.requests == [b"bob\n"]


def test_a_nick_without_an_address_is_fingered_at_its_host_after_userhost(quib, settings_dir, ngircd, irc_peer,
                                                                           finger_peer):
    peer = finger_peer(lambda request: b"plan\n")
    irc_peer("bob")
    start(quib, settings_dir, server_port=ngircd.port)
    quib.wait_logon()
    quib.command("/finger bob")
    lines = wait_finger_end(quib)
    # ngircd without name lookups knows bob's host by its address.
    assert peer.requests == [b"@127.0.0.1\n"]
    assert "plan" in lines


@pytest.fixture
def in_fingerd(port79):
    socat = subprocess.Popen(["socat", f"TCP-LISTEN:{FINGER_PORT},bind=127.0.0.1,reuseaddr,fork",
                              "EXEC:/usr/sbin/in.fingerd"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: subprocess.run(["ss", "-tlnH", f"( sport = :{FINGER_PORT} )"], capture_output=True,
                                          text=True).stdout.strip(), 30)
        yield socat
    finally:
        socat.terminate()
        socat.wait(10)


def test_client_against_debian_in_fingerd(quib, settings_dir, in_fingerd):
    start(quib, settings_dir)
    quib.command("/finger root@127.0.0.1")
    lines = wait_finger_end(quib)
    assert any(l.startswith("Login: root") for l in lines), lines
    assert any(l.startswith("Directory: /root") for l in lines), lines


# ---- the server ----

SERVER_INI = QUIB_INI.replace("[options]\n", "[options]\nn3=" + "," * 28 + "1\n") + "[files]\nfinger={file}\n"

FINGER_FILE = """[default]
Nobody by that name; try alice.

[alice]
Alice here.
$me

plan: none


[bob]
bob
"""


def run_finger(target, timeout=30):
    out = subprocess.run(["finger", target], capture_output=True, text=True, timeout=timeout)
    return out.stdout


def listening(port):
    out = subprocess.run(["ss", "-tlnH", f"( sport = :{port} )"], capture_output=True, text=True).stdout
    return bool(out.strip())


def test_server_answers_debian_finger_from_its_sections(quib, settings_dir, tmp_path, port79):
    file = tmp_path / "finger.txt"
    file.write_text(FINGER_FILE.replace("\n", "\r\n"))
    start(quib, settings_dir, SERVER_INI.format(file=unix_to_windows(file)))
    wait_until(lambda: listening(FINGER_PORT))
    assert run_finger("@127.0.0.1") == "Nobody by that name; try alice.\n"
    # $me is evaluated and led by a blank; the inner empty line stays, the trailing ones go.
    assert run_finger("alice@127.0.0.1") == "Alice here.\n alice\n\nplan: none\n"
    assert run_finger("zed@127.0.0.1") == "Nobody by that name; try alice.\n"
    lines = status_lines(quib)
    assert any("Finger request for [default]" in l and "from 127.0.0.1" in l for l in lines), lines
    assert any("Finger request for [alice]" in l for l in lines), lines
    # Without [default] an unknown name is told so.
    file.write_text("[bob]\r\nbob\r\n")
    assert run_finger("zed@127.0.0.1") == "No such user.\n"
    # Without the file: the client is told, the status window says why.
    file.unlink()
    assert run_finger("alice@127.0.0.1") == "No finger information is kept here.\n"
    assert any("Finger request for [alice]" in l and "(no finger file to answer from)" in l
               for l in status_lines(quib))


def test_server_takes_one_client_at_a_time(quib, settings_dir, tmp_path, port79):
    file = tmp_path / "finger.txt"
    file.write_text("[default]\r\nhello\r\n")
    start(quib, settings_dir, SERVER_INI.format(file=unix_to_windows(file)))
    wait_until(lambda: listening(FINGER_PORT))
    first = socket.create_connection(("127.0.0.1", FINGER_PORT), timeout=30)
    try:
        time.sleep(1)
        second = subprocess.Popen(["finger", "@127.0.0.1"], stdout=subprocess.PIPE, text=True)
        # The second is not answered while the first has not asked.
        with pytest.raises(subprocess.TimeoutExpired):
            second.wait(3)
        first.sendall(b"\r\n")
        data = b""
        while True:
            chunk = first.recv(1024)
            if not chunk:
                break
            data += chunk
        assert data == b"hello\n"
        out, _ = second.communicate(timeout=30)
        assert out == "hello\n"
    finally:
        first.close()
