"""The update check against a real HTTP server (python3 -m http.server on 127.0.0.1): the check
finds a newer version and opens the update dialog, the download lands in the settings folder's
updates, and only a file whose signature holds under the trusted key is started by Install.
The key pair is the test one under update_key/; the signature is made here. The program's own
build trusts its built-in key alone, so these run its test build (updtest/quib.exe), whose
environment names the key and the check addresses; the shipped program is shown to take
neither from a settings file."""

import base64
import http.server
import socket
import subprocess
import sys
import threading
import time
import zlib
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.serialization import load_pem_private_key

from conftest import BUILD, free_port, run_wine, unix_to_windows, wait_until, wine_env
from test_frame import write_ini

KEYS = Path(__file__).parent / "update_key"
UPDTEST = BUILD / "updtest" / "quib.exe"
TEXTS = {5651: "A new version of Quib is available", 5653: "The update site could not be reached",
         5658: "The download succeeded",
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
    """The served folder and the base address; the server logs each request to server.log."""
    served = tmp_path / "served"
    served.mkdir()
    number = free_port()
    with open(tmp_path / "server.log", "wb") as log:
        server = subprocess.Popen([sys.executable, "-m", "http.server", str(number), "--bind", "127.0.0.1",
                                   "--directory", str(served)], stdout=subprocess.DEVNULL, stderr=log)
    wait_until(lambda: answers(number), 30)
    yield served, f"http://127.0.0.1:{number}"
    server.terminate()
    server.wait(10)


def trust_test_key(quib, base):
    """Runs the test build, trusting the test key and asking the local server."""
    quib.exe = UPDTEST
    quib.env["QUIB_TEST_UPDATE_KEY"] = (KEYS / "test_public.b64").read_text().strip()
    quib.env["QUIB_TEST_UPDATE_ADDRESS1"] = f"{base}/check.txt"
    quib.env["QUIB_TEST_UPDATE_ADDRESS2"] = f"{base}/check.txt"


def ok_enabled(quib):
    d = quib.dialog(5)
    return d and any(c["id"] == 1 and c["enabled"] for c in d["children"])


def offer(quib, settings_dir, served, base, tamper, own="", version="99.9", shown="99.9"):
    program = (BUILD / "marker.exe").read_bytes()
    signature = sign(program)
    # A tampered file differs from what was signed (its CRC is announced to match it, so only
    # the signature can tell).
    body = program + b"tampered" if tamper else program
    (served / "new.exe").write_bytes(body)
    (served / "check.txt").write_text(
        f" version={version} get={base}/new.exe crc={zlib.crc32(body):x} news={base}/news.html sig={signature}"
        f"{own}\r\n")
    trust_test_key(quib, base)
    write_ini(settings_dir, "[update]\ncheck=1\nnext=0\n")
    quib.start()
    d = quib.dialog(120)
    assert d, "the update dialog did not open"
    assert quib.ctl(d, 100).startswith(TEXTS[5651])
    assert quib.ctl(d, 102) == "Quib " + shown
    wait_until(lambda: ok_enabled(quib), 30)  # the buttons are enabled after a second
    quib.ctl(d, 1, "click")
    # The click is posted: wait for the download's end, not merely for "Downloading" to go.
    wait_until(lambda: quib.ctl(d, 100).startswith((TEXTS[5658], TEXTS[5659])), 60)
    return d


def test_a_settings_file_names_neither_the_signer_nor_the_check_address(quib, settings_dir, http_server, tmp_path):
    served, base = http_server
    (served / "check.txt").write_text(f" version=99.9 get={base}/new.exe news={base}/news.html\r\n")
    # The key and addresses a settings file once could choose; the shipped program has none.
    key = (KEYS / "test_public.b64").read_text().strip()
    write_ini(settings_dir, "[update]\ncheck=1\nnext=0\nkey=" + key + f"\naddress1={base}/check.txt\n"
              f"address2={base}/check.txt\n")
    quib.start()
    # The check is due at once; asked for by hand too, it reaches no site.
    quib.post(0x0111, 194, 0)
    d = quib.dialog(60)
    assert d, "the update dialog did not open"
    wait_until(lambda: quib.ctl(d, 100).startswith(TEXTS[5653]), 60)
    assert "GET /check.txt" not in (tmp_path / "server.log").read_text()
    quib.ctl(d, 1, "click")
    assert quib.close_without_question() == 0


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


def test_a_file_swapped_after_its_download_is_refused_at_install(quib, settings_dir, http_server):
    served, base = http_server
    d = offer(quib, settings_dir, served, base, tamper=False)
    assert quib.ctl(d, 100).startswith(TEXTS[5658])
    downloaded = settings_dir / "updates" / "new.exe"
    downloaded.write_bytes((BUILD / "marker.exe").read_bytes() + b"swapped")
    quib.ctl(d, 1, "click")  # Install
    wait_until(lambda: quib.ctl(d, 100).startswith(TEXTS[5659]), 30)
    assert not downloaded.exists()
    assert quib.ctl(d, 1) == "Close"
    quib.ctl(d, 1, "click")
    assert quib.close_without_question() == 0
    assert not (settings_dir / "updates" / "marker.out").exists()


RUNNING = "v0.1"


@pytest.mark.parametrize("whole", [True, False], ids=["whole", "damaged"])
def test_the_running_program_file_is_held_against_its_own_crc(quib, settings_dir, http_server, whole):
    served, base = http_server
    crc = zlib.crc32(UPDTEST.read_bytes())
    # Whole: the running version's own line names 99.8 in place of the plain 99.9. Damaged:
    # the plain attributes stand, and the same version is offered again.
    expected = crc if whole else crc ^ 1
    signed = zlib.crc32((BUILD / "marker.exe").read_bytes())
    own = f" {RUNNING}={expected:08x},99.8,{base}/new.exe,{signed:x},{base}/news.html"
    d = offer(quib, settings_dir, served, base, tamper=False, own=own, version="99.9" if whole else "0.1",
              shown="99.8" if whole else "0.1")
    assert quib.ctl(d, 100).startswith(TEXTS[5658])


class SlowHandler(http.server.SimpleHTTPRequestHandler):
    """http.server's own file handler, sending 4 KiB every 50 ms; it notes how each body ended."""
    ends = []

    def log_message(self, *args):
        pass

    def copyfile(self, source, outputfile):
        sent = 0
        try:
            while block := source.read(4096):
                outputfile.write(block)
                outputfile.flush()
                sent += len(block)
                time.sleep(0.05)
            SlowHandler.ends.append((self.path, "whole", sent))
        except (BrokenPipeError, ConnectionResetError):
            SlowHandler.ends.append((self.path, "cut", sent))


def test_the_dialog_shows_a_slow_download_and_its_cancel(display, tmp_path):
    served = tmp_path / "slow"
    served.mkdir()
    (served / "slow.exe").write_bytes(bytes((i * 13) & 0xFF for i in range(160 * 1024)))  # about 2 s
    (served / "slower.exe").write_bytes(bytes(4 * 1024 * 1024))  # about 50 s
    SlowHandler.ends = []
    handler = lambda *a, **k: SlowHandler(*a, directory=str(served), **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        env = wine_env(display)
        env["QUIB_TEST_SLOW_HTTP"] = f"http://127.0.0.1:{server.server_address[1]}"
        env["QUIB_TEST_SLOW_DIR"] = unix_to_windows(served)
        result = run_wine([str(BUILD / "test_media.exe"), "--gtest_filter=UpdateDialogServer.*"], env, 300)
        assert result.returncode == 0, result.stdout + result.stderr
        assert "[  PASSED  ] 2 tests." in result.stdout, result.stdout
        assert "SKIPPED" not in result.stdout, result.stdout
        # The cancelled body was cut off by the client, early; the other came whole, once.
        wait_until(lambda: any(e[0] == "/slower.exe" for e in SlowHandler.ends), 30)
    finally:
        server.shutdown()
        server.server_close()
    slower = [e for e in SlowHandler.ends if e[0] == "/slower.exe"]
    assert len(slower) == 1 and slower[0][1] == "cut" and slower[0][2] < 4 * 1024 * 1024, SlowHandler.ends
    assert [e for e in SlowHandler.ends if e[0] == "/slow.exe"] == [("/slow.exe", "whole", 160 * 1024)]
