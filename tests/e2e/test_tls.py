"""TLS under Wine with the OpenSSL libraries beside quib.exe: script sockets against
openssl s_server, and the server link to ngircd's TLS port."""

import subprocess
import time

import pytest

from conftest import Ngircd, free_port, unix_to_windows
from test_irc_servers import status_log
from test_sockets import QUIB_INI, run, start, value, wait_value

EVENTS = """on *:SOCKOPEN:*:hadd -m open $sockname $sockerr $sock($sockname).ssl
on *:SOCKCLOSE:*:hadd -m close $sockname $sockerr
on *:SOCKREAD:*:{ var %x | sockread %x | hadd -m got $sockname $hget(got,$sockname) %x }
"""


def make_cert(folder, name="localhost", san="DNS:localhost,IP:127.0.0.1"):
    """A self-signed certificate and its unencrypted key; returns (cert, key)."""
    cert, key = folder / f"{name}.crt", folder / f"{name}.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", f"/CN={name}", "-addext", f"subjectAltName={san}",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return cert, key


class TlsEcho:
    """openssl s_server -rev: answers each line reversed."""

    def __init__(self, cert, key):
        self.port = free_port()
        self.proc = subprocess.Popen(
            ["openssl", "s_server", "-rev", "-quiet", "-accept", f"127.0.0.1:{self.port}",
             "-cert", str(cert), "-key", str(key)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        import socket
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("s_server did not listen")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


@pytest.fixture
def certs(tmp_path):
    folder = tmp_path / "certs"
    folder.mkdir()
    return folder


def tls_ini(ca):
    return QUIB_INI + f"[ssl]\nca={unix_to_windows(ca)}\n"


def test_script_socket_over_tls_reads_and_writes_after_the_handshake(quib, settings_dir, certs):
    cert, key = make_cert(certs)
    server = TlsEcho(cert, key)
    try:
        start(quib, settings_dir, EVENTS, tls_ini(cert))
        assert value(quib, "$sslready") == "$true"
        assert run(quib, f"/sockopen -e s 127.0.0.1 {server.port}") == 1
        assert wait_value(quib, "$hget(open,s)", "0 $true") == "0 $true"
        assert run(quib, "/sockwrite -n s hello") == 1
        assert wait_value(quib, "$hget(got,s)", "olleh") == "olleh"
        # Several lines in a row come back in order.
        assert run(quib, "/sockwrite -n s abc") == 1
        assert run(quib, "/sockwrite -n s xyz") == 1
        assert wait_value(quib, "$hget(got,s)", "olleh cba zyx") == "olleh cba zyx"
        assert run(quib, "/sockclose s") == 1
        assert value(quib, "$sock(s)") == ""
        # Closed during the handshake: nothing hangs and nothing is left.
        assert run(quib, f"/sockopen -e t 127.0.0.1 {server.port}") == 1
        assert run(quib, "/sockclose t") == 1
        assert value(quib, "$sock(*,0)") == "0"
        assert run(quib, f"/sockopen -e u 127.0.0.1 {server.port}") == 1
        assert wait_value(quib, "$hget(open,u)", "0 $true") == "0 $true"
    finally:
        server.stop()


def test_a_tls_peer_that_is_not_trusted_ends_the_script_socket(quib, settings_dir, certs):
    cert, key = make_cert(certs)
    other, _ = make_cert(certs, "other.test", "DNS:other.test")
    server = TlsEcho(cert, key)
    try:
        start(quib, settings_dir, EVENTS, tls_ini(other) + "show=0\n")
        assert run(quib, f"/sockopen -e s 127.0.0.1 {server.port}") == 1
        assert wait_value(quib, "$gettok($hget(open,s),1,32)", "3") == "3"
        assert value(quib, "$sock(*,0)") == "0"
    finally:
        server.stop()


def test_a_plain_peer_fails_the_handshake(quib, settings_dir, certs):
    import socket
    plain = socket.socket()
    plain.bind(("127.0.0.1", 0))
    plain.listen(4)
    try:
        start(quib, settings_dir, EVENTS, QUIB_INI)
        assert run(quib, f"/sockopen -e s 127.0.0.1 {plain.getsockname()[1]}") == 1
        conn, _ = plain.accept()
        conn.sendall(b"NOTICE * :not tls at all\r\n" * 4)
        assert wait_value(quib, "$gettok($hget(open,s),1,32)", "3") == "3"
        assert value(quib, "$sock(*,0)") == "0"
        conn.close()
    finally:
        plain.close()


def test_the_server_link_logs_on_over_tls(quib, settings_dir, certs, tmp_path):
    cert, key = make_cert(certs)
    tls_port = free_port()
    server = Ngircd(tmp_path / "ngircd", sections=f"""[SSL]
    CertFile = {cert}
    KeyFile = {key}
    Ports = {tls_port}
""")
    for f in (cert, key):
        f.chmod(0o644)
    server.start()
    try:
        debug = tmp_path / "debug.log"
        (settings_dir / "quib.ini").write_text(tls_ini(cert).replace("\n", "\r\n"))
        quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
        quib.args = [f"-s127.0.0.1:+{tls_port}", "-nalice"]
        quib.start()
        deadline = time.time() + 90
        text = b""
        while time.time() < deadline:
            text = debug.read_bytes() if debug.exists() else b""
            if b" 376 alice " in text:
                break
            time.sleep(0.2)
        assert b"<- :irc.test.local 001 alice " in text
        assert b" 376 alice " in text
        assert value(quib, "$ssl") == "$true"
        # Lines go out through the session too.
        run(quib, "/join #tls")
        deadline = time.time() + 30
        while time.time() < deadline and b" 366 alice #tls " not in text:
            time.sleep(0.2)
            text = debug.read_bytes()
        assert b" 366 alice #tls " in text
    finally:
        server.stop()


def test_without_the_libraries_a_tls_port_is_refused_without_retry(quib, settings_dir, tmp_path):
    from test_sockets import without_tls
    listener = __import__("socket").socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    try:
        without_tls(quib, tmp_path)
        (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
        quib.args = [f"-s127.0.0.1:+{listener.getsockname()[1]}", "-nalice"]
        quib.start()
        assert value(quib, "$sslready") == "$false"
        text = "* TLS is not available: install the OpenSSL libraries"
        deadline = time.time() + 30
        while time.time() < deadline and text not in status_log(settings_dir):
            time.sleep(0.2)
        assert status_log(settings_dir).count(text) == 1
        # No attempt reaches the port, now or on a retry.
        listener.settimeout(3)
        with pytest.raises(OSError):
            listener.accept()
        assert status_log(settings_dir).count(text) == 1
    finally:
        listener.close()
