"""Server links through a firewall under Wine: real SOCKS4 and SOCKS5 (dante) and HTTP
CONNECT (tinyproxy) proxies in front of ngircd, and a scripted proxy for replies in parts,
refusals and what a real one cannot send."""

import subprocess
import time

import pytest

from conftest import Ngircd, free_port, unix_to_windows
from test_irc_servers import status_log
from test_sockets import QUIB_INI
from test_tls_certs import make_cert


def wait_for(check, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return True
        time.sleep(0.2)
    return False


class Dante:
    def __init__(self, folder, bind=False):
        folder.mkdir(parents=True, exist_ok=True)
        self.port = free_port()
        conf = folder / "danted.conf"
        conf.write_text(f"""logoutput: {folder / 'danted.log'}
internal: 127.0.0.1 port = {self.port}
external: 127.0.0.1
clientmethod: none
socksmethod: none
user.privileged: root
user.unprivileged: nobody
client pass {{ from: 127.0.0.0/8 to: 0.0.0.0/0 }}
socks pass {{ from: 127.0.0.0/8 to: 127.0.0.0/8 command: connect }}
""" + ("""socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: bind }
socks pass { from: 0.0.0.0/0 to: 127.0.0.0/8 command: bindreply }
""" if bind else ""))
        self.proc = subprocess.Popen(["danted", "-f", str(conf), "-p", str(folder / "danted.pid")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listening(self.port, self.proc)

    def stop(self):
        stop(self.proc)


class Tinyproxy:
    def __init__(self, folder, connect_port, auth=None):
        folder.mkdir(parents=True, exist_ok=True)
        self.port = free_port()
        conf = folder / "tinyproxy.conf"
        conf.write_text(f"""Port {self.port}
Listen 127.0.0.1
Timeout 60
MaxClients 10
ConnectPort {connect_port}
Allow 127.0.0.1
LogFile "{folder / 'tinyproxy.log'}"
""" + (f"BasicAuth {auth[0]} {auth[1]}\n" if auth else ""))
        self.proc = subprocess.Popen(["tinyproxy", "-d", "-c", str(conf)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        listening(self.port, self.proc)

    def stop(self):
        stop(self.proc)


def listening(port, proc):
    import socket
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            if proc.poll() is not None:
                raise RuntimeError("proxy exited at start")
            time.sleep(0.05)
    raise RuntimeError("proxy did not listen")


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()


def socks_ini(port, method, user="", password="", extra="", ssl=""):
    return QUIB_INI + (f"[socks]\nenabled=yes\nhostname=127.0.0.1\nport={port}\nmethod={method}\n"
                       f"userid={user}\n{extra}") + ssl


def start_linked(quib, settings_dir, tmp_path, target, ini, password=None):
    debug = tmp_path / "debug.log"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s{target}", "-nalice"]
    quib.start()
    if password is not None:
        # The password is stored enciphered: /firewall writes it.
        quib.command(f"/firewall on 127.0.0.1 {ini.split('port=')[1].split()[0]} u {password}")
        quib.command("/server")
    return debug


def connected_to(port):
    """The processes that hold a connection to the local port (ss output)."""
    return subprocess.run(["ss", "-tnpH", "state", "established", f"( dport = :{port} )"],
                          capture_output=True, text=True).stdout


def logged_on(debug, timeout=60):
    return wait_for(lambda: debug.exists() and b" 376 alice " in debug.read_bytes(), timeout)


@pytest.fixture
def ircd(tmp_path):
    server = Ngircd(tmp_path / "ngircd").start()
    yield server
    server.stop()


@pytest.mark.parametrize("method", ["4", "5"])
def test_logon_through_dante(quib, settings_dir, tmp_path, ircd, method):
    dante = Dante(tmp_path / "dante")
    try:
        debug = start_linked(quib, settings_dir, tmp_path, f"127.0.0.1:{ircd.port}", socks_ini(dante.port, method))
        assert logged_on(debug)
        assert "danted" in connected_to(ircd.port)
    finally:
        dante.stop()


def test_logon_through_tinyproxy_and_its_refusals(quib, settings_dir, tmp_path, ircd):
    proxy = Tinyproxy(tmp_path / "tinyproxy", ircd.port)
    refused_port = free_port()
    try:
        debug = start_linked(quib, settings_dir, tmp_path, f"127.0.0.1:{ircd.port}", socks_ini(proxy.port, "proxy"))
        assert logged_on(debug)
        assert "tinyproxy" in connected_to(ircd.port)
        # A port the proxy cannot reach: refused at once.
        quib.command(f"/server 127.0.0.1:{refused_port}")
        assert wait_for(lambda: "* Firewall: request refused or failed" in status_log(settings_dir), 20)
    finally:
        proxy.stop()


def test_a_wrong_proxy_password_fails_at_once(quib, settings_dir, tmp_path, ircd):
    proxy = Tinyproxy(tmp_path / "tinyproxy", ircd.port, auth=("u", "p"))
    try:
        started = time.time()
        debug = start_linked(quib, settings_dir, tmp_path, f"127.0.0.1:{ircd.port}", socks_ini(proxy.port, "proxy"),
                             password="wrong")
        assert wait_for(lambda: "* Firewall: request refused or failed" in status_log(settings_dir), 30)
        assert time.time() - started < 60
        assert not logged_on(debug, 1)
        # The right one: through to the server.
        quib.command(f"/firewall on 127.0.0.1 {proxy.port} u p")
        quib.command("/server")
        assert logged_on(debug)
    finally:
        proxy.stop()


def test_tls_through_dante(quib, settings_dir, tmp_path):
    folder = tmp_path / "certs"
    folder.mkdir()
    folder.chmod(0o755)
    make_cert(folder, "self")
    tls_port = free_port()
    server = Ngircd(tmp_path / "ngircd", sections=f"""[SSL]
    CertFile = {folder / 'self.crt'}
    KeyFile = {folder / 'self.key'}
    Ports = {tls_port}
""").start()
    dante = Dante(tmp_path / "dante")
    try:
        debug = start_linked(quib, settings_dir, tmp_path, f"127.0.0.1:+{tls_port}",
                             socks_ini(dante.port, "5", ssl="[ssl]\nshow=2\n"))
        assert logged_on(debug)
    finally:
        dante.stop()
        server.stop()


def serve_irc(conn):
    """After the proxy's reply the scripted proxy plays the server."""
    conn.wait_for(b"NICK alice")
    conn.send(b":srv 001 alice :Welcome\r\n:srv 376 alice :End\r\n")


def test_replies_in_parts_and_bytes_right_after_the_reply(quib, settings_dir, tmp_path, scripted):
    def socks4_in_parts(conn):
        conn.wait_for(b"\x00", timeout=30)
        conn.send(b"\x00\x5a\x00")
        time.sleep(0.2)
        conn.send(b"\x00\x00\x00\x00\x00:srv NOTICE * :hi right after\r\n")
        serve_irc(conn)

    proxy = scripted(socks4_in_parts)
    debug = start_linked(quib, settings_dir, tmp_path, "127.0.0.1:6667", socks_ini(proxy.port, "4", user="u"))
    assert logged_on(debug)
    first = proxy.wait_connection()
    assert first.received.startswith(bytes([4, 1, 0x1A, 0x0B, 0x7F, 0, 0, 1]) + b"u\x00")
    assert wait_for(lambda: "hi right after" in status_log(settings_dir), 10)


def test_scripted_refusals(quib, settings_dir, tmp_path, scripted):
    def no_method(conn):
        conn.wait_for(b"\x05", timeout=30)
        conn.send(b"\x05\xff")

    proxy = scripted(no_method)
    start_linked(quib, settings_dir, tmp_path, "127.0.0.1:6667", socks_ini(proxy.port, "5"))
    text = "* Firewall: no acceptable authentication method"
    assert wait_for(lambda: text in status_log(settings_dir), 30)
    # The link retries by its own rules: the proxy hears from it again.
    proxy.wait_connection(1, timeout=90)


def test_masked_hosts_go_direct(quib, settings_dir, tmp_path, ircd, scripted):
    proxy = scripted()
    debug = start_linked(quib, settings_dir, tmp_path, f"127.0.0.1:{ircd.port}",
                         socks_ini(proxy.port, "5", extra="masks=10.*,127.0.0.*\n"))
    assert logged_on(debug)
    assert proxy.connections == []
