"""TLS under Wine with the OpenSSL libraries beside quib.exe: script sockets against
openssl s_server, and the server link to ngircd's TLS port."""

import shutil
import struct
import subprocess
import time
from pathlib import Path

import pytest

from conftest import BUILD, Ngircd, free_port, unix_to_windows, wait_until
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


def pe_export_names(data):
    """(file offset, name) of each name in a DLL's export table, in the table's order."""
    def u16(at):
        return struct.unpack_from("<H", data, at)[0]

    def u32(at):
        return struct.unpack_from("<I", data, at)[0]

    pe = u32(0x3C)
    optional = pe + 24
    directories = optional + (112 if u16(optional) == 0x20B else 96)
    first = optional + u16(pe + 20)
    sections = [(u32(at + 12), max(u32(at + 8), u32(at + 16)), u32(at + 20))
                for at in range(first, first + 40 * u16(pe + 6), 40)]

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError(hex(rva))

    table = offset(u32(directories))
    names = offset(u32(table + 32))
    found = []
    for i in range(u32(table + 24)):
        at = offset(u32(names + 4 * i))
        found.append((at, data[at:data.index(b"\0", at)].decode()))
    return found


def libssl_lacking(quib, tmp_path, name):
    """Runs a copy of quib.exe beside the TLS libraries whose libssl no longer exports name:
    its entry in the export table is renamed, keeping the table in the order lookups need."""
    folder = tmp_path / f"without-{name}"
    folder.mkdir()
    for f in ("quib.exe", "libcrypto-3-x64.dll"):
        shutil.copy(BUILD / f, folder / f)
    data = bytearray((BUILD / "libssl-3-x64.dll").read_bytes())
    exports = pe_export_names(bytes(data))
    names = [n for _, n in exports]
    assert names == sorted(names)
    index = names.index(name)
    renamed = name[:-1] + chr(ord(name[-1]) - 1)
    names[index] = renamed
    assert names == sorted(names) and names.count(renamed) == 1
    data[exports[index][0] + len(name) - 1] = ord(renamed[-1])
    (folder / "libssl-3-x64.dll").write_bytes(bytes(data))
    quib.exe = folder / "quib.exe"


@pytest.mark.parametrize("name, available", [
    ("SSL_connect", False),
    # Checked at loading though never called: still required.
    ("SSL_get_verify_result", False),
    # The one optional name.
    ("SSL_CTX_use_RSAPrivateKey_file", True),
])
def test_a_libssl_lacking_a_name_it_must_give_leaves_tls_unavailable(quib, settings_dir, certs, tmp_path,
                                                                    name, available):
    cert, key = make_cert(certs)
    server = TlsEcho(cert, key)
    try:
        libssl_lacking(quib, tmp_path, name)
        start(quib, settings_dir, EVENTS, tls_ini(cert))
        assert value(quib, "$sslready") == ("$true" if available else "$false")
        assert run(quib, f"/sockopen -e s 127.0.0.1 {server.port}") == 1
        if available:
            assert wait_value(quib, "$hget(open,s)", "0 $true") == "0 $true"
            assert run(quib, "/sockwrite -n s hello") == 1
            assert wait_value(quib, "$hget(got,s)", "olleh") == "olleh"
        else:
            assert wait_value(quib, "$hget(close,s)", "5") == "5"
            assert value(quib, "$hget(open,s)") == ""
    finally:
        server.stop()


ECHO_EVENTS = """on *:SOCKREAD:line*:{ var %x | sockread %x | if ($sockbr) sockwrite -tn $sockname %x }
on *:SOCKREAD:byte*:{ sockread &e | if ($sockbr) sockwrite $sockname &e }
"""


def echo_peer(tls_context):
    import socket
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)

    def accept():
        conn, _ = listener.accept()
        listener.close()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.settimeout(30)
        return tls_context.wrap_socket(conn, server_side=True) if tls_context else conn

    return listener.getsockname()[1], accept


def both_ways(conn, data, seconds=120):
    """Sends the data while reading its echo, on one thread: an SSL socket read and written from
    two threads at once can report a close that never happened."""
    import select
    import ssl
    waiting = (BlockingIOError, ssl.SSLWantReadError, ssl.SSLWantWriteError)
    conn.setblocking(False)
    sent, got = 0, b""
    deadline = time.time() + seconds
    while len(got) < len(data):
        assert time.time() < deadline, f"the echo gave {len(got)} of {len(data)} bytes in {seconds} s"
        select.select([conn], [conn] if sent < len(data) else [], [], 0.05)
        if sent < len(data):
            try:
                sent += conn.send(data[sent:sent + 16384])
            except waiting:
                pass
        try:
            while len(got) < len(data):
                part = conn.recv(65536)
                assert part, f"the echo socket closed after {len(got)} of {len(data)} bytes"
                got += part
        except waiting:
            pass
    conn.settimeout(30)
    return got


def receive_exactly(conn, count):
    data = b""
    while len(data) < count:
        part = conn.recv(count - len(data))
        assert part, f"the echo socket closed after {len(data)} of {count} bytes"
        data += part
    return data


@pytest.mark.parametrize("tls", [False, True], ids=["plain", "tls"])
def test_a_script_echo_returns_every_byte_it_was_sent(quib, settings_dir, certs, tls):
    """A socket that echoes lines with /sockread %x and /sockwrite -tn, and one that echoes
    bytes through a binary variable: many writes of varied lengths, each answered before the
    next (the echo of one write is queued while the notice of the last is still pending), then
    bursts. A write must never send more, less or other bytes than it was given."""
    import random
    import ssl
    rng = random.Random(7)
    context = None
    if tls:
        cert, key = make_cert(certs)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(cert), str(key))
    start(quib, settings_dir, ECHO_EVENTS, QUIB_INI + "[ssl]\nshow=2\n")
    switch = "-e " if tls else ""
    # Printable text with single blanks between words, script's own signs included.
    letters = "abcXYZ019$%|(),.{}#&!;:=+-_"

    def text_line(length):
        words = []
        while sum(len(w) + 1 for w in words) < length:
            words.append("".join(rng.choice(letters) for _ in range(rng.randint(1, 40))))
        return " ".join(words)[:length].strip() or "x"

    port, accept = echo_peer(context)
    assert run(quib, f"/sockopen {switch}lines 127.0.0.1 {port}") == 1
    conn = accept()
    pending = b""
    lines = [text_line(rng.choice([1, 2, 7, 8, 9, 30, 200, 899, rng.randint(1, 900)])) for _ in range(300)]
    for line in lines:
        conn.sendall(line.encode() + b"\n")
        while b"\n" not in pending:
            part = conn.recv(65536)
            assert part, "the line echo closed"
            pending += part
        got, pending = pending.split(b"\n", 1)
        assert got == line.encode() + b"\r", (line, got)
    for _ in range(10):
        burst = [text_line(rng.randint(1, 900)) for _ in range(25)]
        conn.sendall(b"".join(b.encode() + b"\n" for b in burst))
        want = b"".join(b.encode() + b"\r\n" for b in burst)
        assert receive_exactly(conn, len(want)) == want
    assert pending == b""
    conn.close()

    port, accept = echo_peer(context)
    assert run(quib, f"/sockopen {switch}bytes 127.0.0.1 {port}") == 1
    conn = accept()
    for _ in range(300):
        chunk = bytes(rng.getrandbits(8) for _ in range(rng.choice([1, 8, 9, 4096, rng.randint(1, 5000)])))
        conn.sendall(chunk)
        assert receive_exactly(conn, len(chunk)) == chunk
    # A stream in and out at once; small enough that the socket's send queue never reaches its
    # limit.
    stream = rng.randbytes(128 * 1024)
    assert both_ways(conn, stream) == stream
    conn.close()


def thread_count(quib):
    """The threads of the program's process (under Wine each of its threads is one here)."""
    return len(list(Path(f"/proc/{quib.proc.pid}/task").iterdir()))


def settled_thread_count(quib):
    """The thread count once start-up's own threads (the script folder watcher starts on a
    later tick) have come: unchanged for two seconds."""
    last, since, deadline = thread_count(quib), time.time(), time.time() + 15
    while time.time() < deadline and time.time() - since < 2:
        time.sleep(0.2)
        now = thread_count(quib)
        if now != last:
            last, since = now, time.time()
    return last


def test_closing_a_script_socket_while_its_certificate_dialog_is_open(quib, settings_dir, certs):
    """/sockclose cancels the open dialog instead of waiting on it, the session ends and is
    freed on its thread, and no event comes for the socket."""
    cert, key = make_cert(certs)
    server = TlsEcho(cert, key)
    try:
        start(quib, settings_dir, EVENTS, QUIB_INI + "[ssl]\nshow=1\n")
        threads = settled_thread_count(quib)
        assert run(quib, f"/sockopen -e s 127.0.0.1 {server.port}") == 1
        box = quib.dialog(60)
        assert box, "no certificate dialog"
        assert thread_count(quib) > threads
        assert run(quib, "/sockclose s") == 1
        deadline = time.time() + 10
        while time.time() < deadline and quib.dialog(0.2):
            time.sleep(0.2)
        assert quib.dialog(0.5) is None, "the dialog stayed open"
        assert value(quib, "$sock(*,0)") == "0"
        wait_until(lambda: thread_count(quib) <= threads, 15)
        assert value(quib, "$hget(open,s)") == "" and value(quib, "$hget(close,s)") == ""
        # The program goes on: the same name opens again and, accepted, echoes.
        assert run(quib, f"/sockopen -e s 127.0.0.1 {server.port}") == 1
        box = quib.dialog(60)
        assert box, "no certificate dialog the second time"
        quib.ctl(box, 1, "click")
        assert wait_value(quib, "$hget(open,s)", "0 $true") == "0 $true"
        assert run(quib, "/sockwrite -n s hello") == 1
        assert wait_value(quib, "$hget(got,s)", "olleh") == "olleh"
    finally:
        server.stop()


SWAP_EVENTS = EVENTS + """alias swap { sockclose a | sockopen c 127.0.0.1 $1 }
"""


def test_other_sockets_go_on_while_a_certificate_dialog_waits(quib, settings_dir, certs):
    """While b's certificate is asked about, a TLS socket a writes and reads at once, and a
    command another program sends runs whole: it closes a and opens c, which stays open."""
    from test_sockets import Listener
    trusted, trusted_key = make_cert(certs)
    unknown, unknown_key = make_cert(certs, "unknown")
    good, bad, plain = TlsEcho(trusted, trusted_key), TlsEcho(unknown, unknown_key), Listener()
    try:
        start(quib, settings_dir, SWAP_EVENTS, tls_ini(trusted) + "show=1\n")
        assert run(quib, f"/sockopen -e a 127.0.0.1 {good.port}") == 1
        assert wait_value(quib, "$hget(open,a)", "0 $true") == "0 $true"
        assert run(quib, f"/sockopen -e b 127.0.0.1 {bad.port}") == 1
        box = quib.dialog(60)
        assert box, "no certificate dialog"
        assert run(quib, "/sockwrite -n a hello") == 1
        assert wait_value(quib, "$hget(got,a)", "olleh") == "olleh"
        assert quib.dialog(1), "the dialog closed before the write was answered"
        assert run(quib, f"/swap {plain.port}") == 1
        plain.accept()
        assert wait_value(quib, "$hget(open,c)", "0 $false") == "0 $false"
        assert quib.dialog(1), "the dialog closed before the command ran"
        quib.ctl(box, 2, "click")
        assert wait_value(quib, "$gettok($hget(open,b),1,32)", "3") == "3"
        assert value(quib, "$sock(a) $sock(b) $sock(c) $hget(close,c)") == "c"
    finally:
        for server in (good, bad, plain):
            (server.stop if hasattr(server, "stop") else server.close)()


def test_a_host_name_is_sent_as_the_server_name_and_an_address_is_not(quib, settings_dir, certs):
    import socket
    import ssl
    import threading
    cert, key = make_cert(certs)
    names = []
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(cert), str(key))
    context.sni_callback = lambda connection, name, ctx: names.append(name)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(60)
    peers = []

    def serve():
        for _ in range(2):
            conn, _ = listener.accept()
            try:
                peers.append(context.wrap_socket(conn, server_side=True))
            except (OSError, ssl.SSLError):
                conn.close()

    server = threading.Thread(target=serve, daemon=True)
    server.start()
    try:
        start(quib, settings_dir, EVENTS, tls_ini(cert))
        port = listener.getsockname()[1]
        assert run(quib, f"/sockopen -e named localhost {port}") == 1
        assert wait_value(quib, "$hget(open,named)", "0 $true") == "0 $true"
        assert run(quib, f"/sockopen -e dotted 127.0.0.1 {port}") == 1
        assert wait_value(quib, "$hget(open,dotted)", "0 $true") == "0 $true"
        server.join(30)
        assert names == ["localhost", None]
    finally:
        for p in peers:
            p.close()
        listener.close()


PAUSED_EVENTS = """on *:SOCKOPEN:*:{ sockpause $sockname | hadd -m open $sockname $sockerr }
on *:SOCKREAD:r:{ sockread &b | bwrite %out -1 -1 &b | inc %rx $sockbr }
on *:SOCKREAD:c:{ var %x | sockread %x | hadd -m got c $hget(got,c) %x }
on *:SOCKCLOSE:c:hadd -m close c $sockerr
"""


@pytest.mark.parametrize("size", [10000, 300000])
def test_input_waiting_beyond_what_a_read_takes_comes_whole_and_in_order(quib, settings_dir, certs, tmp_path,
                                                                         scripted, size):
    """The socket is paused while the session takes in more than one read of the socket's
    buffer can hold (the larger size more than the session takes in for a reader that stopped):
    each read takes only what fits, and the session tells again that input waits, so resuming
    brings every byte in order."""
    cert, key = make_cert(certs)
    data = bytes((i * 7 + i // 251) % 256 for i in range(size))
    server = scripted(lambda conn: conn.send(data), tls=(cert, key))
    out = tmp_path / "got.bin"
    start(quib, settings_dir, PAUSED_EVENTS, tls_ini(cert))
    run(quib, f"/set %out {unix_to_windows(out)}")
    assert run(quib, f"/sockopen -e r 127.0.0.1 {server.port}") == 1
    assert wait_value(quib, "$hget(open,r)", "0") == "0"
    # A record a pass, a pass at least every quarter second while nobody reads.
    time.sleep(5)
    assert value(quib, "$sock(r).pause %rx") == "$true"
    assert run(quib, "/sockpause -r r") == 1
    assert wait_value(quib, "%rx", str(len(data))) == str(len(data))
    assert out.read_bytes() == data


def test_what_came_before_a_tls_peer_hung_up_is_read_before_the_close(quib, settings_dir, certs, scripted):
    """The session keeps the news of the end until the owner has read what came before it:
    a paused socket whose peer sent a last line and hung up reads that line when it resumes,
    and only then closes."""
    cert, key = make_cert(certs)

    def last_words(conn):
        conn.send(b"last words\n")
        conn.close()

    server = scripted(last_words, tls=(cert, key))
    start(quib, settings_dir, PAUSED_EVENTS, tls_ini(cert))
    assert run(quib, f"/sockopen -e c 127.0.0.1 {server.port}") == 1
    assert wait_value(quib, "$hget(open,c)", "0") == "0"
    time.sleep(3)
    assert value(quib, "$sock(c).pause $hget(close,c)") == "$true"
    assert run(quib, "/sockpause -r c") == 1
    deadline = time.time() + 30
    while time.time() < deadline and value(quib, "$hget(close,c)") == "":
        time.sleep(0.1)
    assert value(quib, "$hget(got,c)") == "last words"
    assert value(quib, "$hget(close,c)") != ""
    assert value(quib, "$sock(c)") == ""


GREETING = (b":srv 001 alice :Welcome alice\r\n"
            b":srv 376 alice :End of MOTD\r\n")


def event_count(quib, name):
    return [r[1] for r in quib.journal("event_fire")].count(name)


def wait_event(quib, name, count=1, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline and event_count(quib, name) < count:
        time.sleep(0.1)
    return event_count(quib, name)


def test_a_tls_server_that_closes_ends_the_link_at_once(quib, settings_dir, certs, scripted):
    """With nothing left to read, the end of the session still reaches the link: at once,
    not at the next lag check, whether the server says goodbye in TLS or just hangs up."""
    cert, key = make_cert(certs)
    server = scripted(tls=(cert, key))
    (settings_dir / "quib.ini").write_text(tls_ini(cert).replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:+{server.port}", "-nalice"]
    quib.start()
    for index, goodbye in enumerate((True, False)):
        conn = server.wait_connection(index)
        conn.wait_for(b":Alice Real\n")
        conn.send(GREETING)
        assert wait_event(quib, "CONNECT", index + 1) == index + 1
        assert value(quib, "$ssl") == "$true"
        if goodbye:
            with conn.io:
                conn.sock.settimeout(5)
                try:
                    conn.sock.unwrap().close()
                except (OSError, ValueError):
                    pass
        else:
            conn.close()
        assert wait_event(quib, "DISCONNECT", index + 1) == index + 1, "the link did not notice the close"
        if index == 0:
            run(quib, f"/server 127.0.0.1:+{server.port}")


def test_a_redirect_from_a_tls_link_stays_tls_and_keeps_the_password_home(quib, settings_dir, certs, scripted,
                                                                          tmp_path):
    cert, key = make_cert(certs)
    first = scripted(tls=(cert, key))
    tls_port = free_port()
    irc = Ngircd(tmp_path / "ngircd", sections=f"""[SSL]
    CertFile = {cert}
    KeyFile = {key}
    Ports = {tls_port}
""")
    for f in (cert, key):
        f.chmod(0o644)
    irc.start()
    try:
        debug = tmp_path / "debug.log"
        (settings_dir / "quib.ini").write_text(tls_ini(cert).replace("\n", "\r\n"))
        entry = f"[servers]\r\nn0=HomeSERVER:127.0.0.1:+{first.port}:secretGROUP:Home\r\n"
        (settings_dir / "servers.ini").write_text(entry)
        quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
        quib.args = [f"-s127.0.0.1:+{first.port}", "-nalice"]
        quib.start()
        conn = first.wait_connection()
        got = conn.wait_for(b":Alice Real\n")
        assert got.startswith(b"PASS secret\n")
        # The announced port has no "+": the link asked for TLS, so TLS it stays.
        conn.send(f":srv 010 alice localhost {tls_port} :use this\r\n".encode())
        conn.close()
        deadline = time.time() + 90
        text = b""
        while time.time() < deadline and b" 376 alice " not in text:
            time.sleep(0.2)
            text = debug.read_bytes() if debug.exists() else b""
        assert b"<- :irc.test.local 001 alice " in text
        after = text[text.index(b" 010 alice "):]
        assert b"PASS" not in after and b"secret" not in after
        assert value(quib, "$ssl $server") == "$true irc.test.local"
        # The entry saved is the configured one, not the announced one.
        assert f"n0=HomeSERVER:127.0.0.1:+{first.port}:secretGROUP:Home" in (settings_dir / "servers.ini").read_text()
    finally:
        irc.stop()
