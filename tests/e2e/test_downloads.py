"""The download worker against a real HTTP server (python3 -m http.server on 127.0.0.1): the
worker's Wine unit tests of DownloadServer run with its address, and the server's log shows
what was asked."""

import re
import socket
import subprocess
import sys
import time

from conftest import BUILD, run_wine, unix_to_windows, wine_env, free_port


def test_downloads_from_a_real_server(display, tmp_path):
    served = tmp_path / "served"
    served.mkdir()
    (served / "big.bin").write_bytes(bytes((i * 7) & 0xFF for i in range(300000)))
    (served / "new.exe").write_bytes(b"MZ marker program")
    port = free_port()
    log = tmp_path / "server.log"
    with open(log, "wb") as err:
        server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                                   "--directory", str(served)], stdout=subprocess.DEVNULL, stderr=err)
    try:
        deadline = time.time() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                assert time.time() < deadline, "the HTTP server did not start"
                time.sleep(0.1)
        env = wine_env(display)
        env["QUIB_TEST_HTTP"] = f"http://127.0.0.1:{port}"
        env["QUIB_TEST_HTTP_DIR"] = unix_to_windows(served)
        result = run_wine([str(BUILD / "test_media.exe"), "--gtest_filter=DownloadServer.*"], env, 300)
        assert result.returncode == 0, result.stdout + result.stderr
        assert "[  PASSED  ] 3 tests." in result.stdout, result.stdout
        assert "SKIPPED" not in result.stdout, result.stdout
    finally:
        server.terminate()
        server.wait(10)
    requests = re.findall(r'"GET (\S+) HTTP/1\.[01]" (\d+)', log.read_text())
    # One request each for the file on disk and in memory; the missing one by the socket, the
    # library by whole address and by host; none for the update already there.
    assert requests.count(("/big.bin", "200")) == 2, requests
    assert requests.count(("/missing.txt", "404")) == 6, requests
    assert not [r for r in requests if r[0] == "/new.exe"], requests
