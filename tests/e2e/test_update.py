"""The update check against a real HTTP server (python3 -m http.server on 127.0.0.1): the check
finds a newer version and opens the update dialog, the download lands in the settings folder's
updates, and only a file whose signature holds under the configured key is started by Install.
The key pair is the test one under update_key/; the signature is made here."""

import base64
import socket
import subprocess
import sys
import zlib
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.serialization import load_pem_private_key

from conftest import BUILD, free_port, wait_until
from test_frame import write_ini

KEYS = Path(__file__).parent / "update_key"
TEXTS = {5651: "A new version of Quib is available", 5658: "The download succeeded",
         5659: "The download failed or its signature is not valid"}


def sign(data):
    key = load_pem_private_key((KEYS / "test_private.pem").read_bytes(), None)
    return base64.b64encode(key.sign(data)).decode()


def answers(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


@pytest.fixture
def http_server(tmp_path):
    served = tmp_path / "served"
    served.mkdir()
    number = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(number), "--bind", "127.0.0.1",
                               "--directory", str(served)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: answers(number), 30)
    yield served, f"http://127.0.0.1:{number}"
    server.terminate()
    server.wait(10)


def ok_enabled(quib):
    d = quib.dialog(5)
    return d and any(c["id"] == 1 and c["enabled"] for c in d["children"])


def offer(quib, settings_dir, served, base, tamper):
    program = (BUILD / "marker.exe").read_bytes()
    signature = sign(program)
    # A tampered file differs from what was signed (its CRC is announced to match it, so only
    # the signature can tell).
    body = program + b"tampered" if tamper else program
    (served / "new.exe").write_bytes(body)
    (served / "check.txt").write_text(
        f" version=99.9 get={base}/new.exe crc={zlib.crc32(body):x} news={base}/news.html sig={signature}\r\n")
    key = (KEYS / "test_public.b64").read_text().strip()
    write_ini(settings_dir, "[update]\ncheck=1\nnext=0\nkey=" + key + f"\naddress1={base}/check.txt\n"
              f"address2={base}/check.txt\n")
    quib.start()
    d = quib.dialog(120)
    assert d, "the update dialog did not open"
    assert quib.ctl(d, 100).startswith(TEXTS[5651])
    assert quib.ctl(d, 102) == "Quib 99.9"
    wait_until(lambda: ok_enabled(quib), 30)  # the buttons are enabled after a second
    quib.ctl(d, 1, "click")
    wait_until(lambda: not quib.ctl(d, 100).startswith("Downloading"), 60)
    return d


def test_a_signed_update_is_downloaded_and_started_by_install(quib, settings_dir, http_server):
    served, base = http_server
    d = offer(quib, settings_dir, served, base, tamper=False)
    assert quib.ctl(d, 100).startswith(TEXTS[5658])
    downloaded = settings_dir / "updates" / "new.exe"
    assert downloaded.read_bytes() == (BUILD / "marker.exe").read_bytes()
    quib.ctl(d, 1, "click")  # Install
    assert quib.wait_exit(60) == 0
    marker = settings_dir / "updates" / "marker.out"
    # marker.exe writes three lines: wait for all of them, not for the file alone.
    text = wait_until(lambda: marker.exists() and marker.read_text().count("\n") >= 3 and marker.read_text())
    assert text.splitlines()[0].lower().endswith("quib.exe")


def test_a_tampered_update_is_deleted_and_nothing_starts(quib, settings_dir, http_server):
    served, base = http_server
    d = offer(quib, settings_dir, served, base, tamper=True)
    assert quib.ctl(d, 100).startswith(TEXTS[5659])
    assert not (settings_dir / "updates" / "new.exe").exists()
    assert quib.ctl(d, 1) == "Close"
    quib.ctl(d, 1, "click")
    # Leaving the program is what could start a pending update: exit first, then look.
    assert quib.close_without_question() == 0
    assert not (settings_dir / "updates" / "marker.out").exists()
