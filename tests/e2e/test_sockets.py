"""Script sockets under Wine against Python peers on 127.0.0.1: connecting, writing and
reading lines and bytes, peers that stay silent, close or reset; listening and accepting;
UDP; the socket list and $sock; $portfree and /bindip; hostile input and many short
connections."""

import pathlib
import re
import shutil
import socket
import struct
import time

from conftest import free_port
from test_channels import wait_until
from test_irc_servers import status_log

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""

# Every event notes what it saw in hash tables the test reads back through $hget.
EVENTS = """on *:SOCKOPEN:*:hadd -m open $sockname $sockerr $sock($sockname).wserr $sock($sockname).port
on *:SOCKWRITE:*:hinc -m writes $sockname
on *:SOCKCLOSE:*:{ hadd -m close $sockname $hget(close,$sockname) $sockerr $sock($sockname).wserr | hadd -m wsmsg $sockname $sock($sockname).wsmsg }
on *:SOCKREAD:lines:{ var %x = none | sockread %x | hadd -m got l1 x $+ %x $+ x | sockread %x | hadd -m got l2 x $+ %x $+ x $sock(lines).rq | var %x | sockread -f %x | hadd -m got l3 %x }
on *:SOCKREAD:bin:{ hadd -m got bin $hget(got,bin) $sock(bin).rq | sockread -n &b | if ($bvar(&b,0)) hadd -m got bin $hget(got,bin) = $bvar(&b,1-) }
on *:SOCKREAD:big:{ var %x | hadd -m got big $hget(got,big) $sock(big).rq | sockread %x | hadd -m got big $hget(got,big) $len(%x) }
on *:SOCKREAD:closer:{ var %x | sockread %x | hadd -m got closer $hget(got,closer) %x }
on *:SOCKREAD:rst:{ hadd -m got rst $hget(got,rst) read $sockerr $sock(rst).wserr | hadd -m wsmsg rst $sock(rst).wsmsg }
on *:SOCKREAD:self:{ sockclose self | hinc -m got self | sockread %x | hinc -m got after }
"""


def net_strings(*ids):
    """The program's own texts of the network string table, by id."""
    rc = (pathlib.Path(__file__).resolve().parents[2] / "src" / "resources" / "net.rc").read_text()
    found = {int(m.group(1)): m.group(2)
             for m in re.finditer(r'^\s*(\d+)\s+"((?:[^"\\]|\\.)*)"', rc, re.M)}
    return [found[i] for i in ids]


def start(quib, settings_dir, script=EVENTS, ini=QUIB_INI):
    (settings_dir / "events.txt").write_text(script.replace("\n", "\r\n"))
    (settings_dir / "quib.ini").write_text((ini + "[rfiles]\nn2=events.txt\n").replace("\n", "\r\n"))
    quib.start()


def value(quib, text):
    answer, result = quib.evaluate(text)
    assert answer == 1, text
    return result


def wait_value(quib, text, wanted, timeout=30):
    """Waits until the text evaluates to wanted; returns what it last gave."""
    deadline = time.time() + timeout
    got = None
    while time.time() < deadline:
        got = value(quib, text)
        if got == wanted:
            return got
        time.sleep(0.1)
    return got


def run(quib, line):
    return quib.command(line)[0]


def receive(conn, count, timeout=30):
    """Exactly count bytes from a socket (fewer when it closes first)."""
    conn.settimeout(timeout)
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


class Listener:
    """A plain TCP listener on 127.0.0.1 whose connections the test takes one by one."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.taken = []

    def accept(self, timeout=30):
        self.sock.settimeout(timeout)
        conn, _ = self.sock.accept()
        self.taken.append(conn)
        return conn

    def close(self):
        for c in self.taken:
            c.close()
        self.sock.close()


def opened(quib, listener, name):
    """/sockopen of name to the listener: the peer's end once SOCKOPEN said 0."""
    assert run(quib, f"/sockopen {name} 127.0.0.1 {listener.port}") == 1
    conn = listener.accept()
    assert wait_value(quib, f"$hget(open,{name})", f"0 0 {listener.port}") == f"0 0 {listener.port}"
    return conn


def test_tcp_sockets_against_echoing_silent_closing_and_resetting_peers(quib, settings_dir):
    peer = Listener()
    try:
        start(quib, settings_dir)
        # Writing: CRLF added, CRLF alone, none after a LF; SOCKWRITE once the queue is sent.
        s = opened(quib, peer, "s")
        assert run(quib, "/sockwrite -n s hello") == 1
        assert run(quib, "/sockwrite -n s") == 1
        assert run(quib, "//sockwrite -n s ab $+ $chr(10)") == 1
        assert receive(s, 12) == b"hello\r\n\r\nab\n"
        assert wait_value(quib, "$hget(writes,s)", "3") == "3"

        # Lines: a line, then an unfinished one that only -f takes. (Unsetting the local
        # %x ends it, so the handler declares it again before the last read.)
        lines = opened(quib, peer, "lines")
        lines.sendall(b"a\r\nb")
        assert wait_value(quib, "$hget(got,l3)", "b") == "b"
        assert value(quib, "$hget(got,l1) $hget(got,l2)") == "xax xx 1"

        # A binary line: its CR LF become zero bytes and the rest fires again at once.
        b = opened(quib, peer, "bin")
        b.sendall(b"ab\r\ncd")
        assert wait_value(quib, "$hget(got,bin)", "6 = 97 98 0 0 2") == "6 = 97 98 0 0 2"

        # A full buffer without a line end is one line; 5000 bytes come as 4096 and 904.
        big = opened(quib, peer, "big")
        big.sendall(b"x" * 4096)
        assert wait_value(quib, "$hget(got,big)", "4096 4096") == "4096 4096"
        big.sendall(b"y" * 5000)
        assert wait_value(quib, "$hget(got,big)", "4096 4096 4096 4096 904 0") == "4096 4096 4096 4096 904 0"

        # A peer that closes: its last lines, then SOCKCLOSE 0 once, and the record is gone.
        closer = opened(quib, peer, "closer")
        closer.sendall(b"one\r\ntwo\r\n")
        closer.shutdown(socket.SHUT_WR)
        assert wait_value(quib, "$hget(close,closer)", "0 0") == "0 0"
        assert value(quib, "$hget(got,closer) < $+ $sock(closer) $+ >") == "one two <>"

        # A peer that resets: $sockerr 3 with the reset's error, in SOCKREAD (close notice)
        # or SOCKCLOSE (failed receive). Wine 8 reports a reset as an orderly close (a close
        # notice without error, a receive of 0 bytes, SO_ERROR 0): then SOCKCLOSE 0. Either
        # way exactly one event ends the socket and the record is gone.
        rst = opened(quib, peer, "rst")
        rst.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        rst.close()
        seen = wait_until(lambda: (value(quib, "$hget(got,rst)"), value(quib, "$hget(close,rst)"))
                          if value(quib, "$hget(got,rst) $+ $hget(close,rst)") else None, timeout=30)
        assert seen in (("read 3 10054", ""), ("", "3 10054"), ("", "0 0")), seen
        if seen != ("", "0 0"):
            assert value(quib, "$hget(wsmsg,rst)").startswith("[10054]")
        assert value(quib, "$sock(rst)") == ""

        # A SOCKREAD that closes its own socket: the read after it finds no socket.
        me = opened(quib, peer, "self")
        me.sendall(b"1\r\n2\r\n3\r\n")
        assert wait_value(quib, "$hget(got,self)", "1") == "1"
        assert value(quib, "< $+ $sock(self) $+ $hget(got,after) $+ $hget(close,self) $+ >") == "<>"

        # A silent peer: a queue may grow past 16384 bytes by one write, not by a second.
        quiet = opened(quib, peer, "quiet")
        assert run(quib, "//bset &big 20000 0 | sockwrite quiet &big | sockwrite quiet &big") == 0
        assert len(receive(quiet, 20000)) == 20000
        quiet.settimeout(1)
        try:
            extra = quiet.recv(1)
        except socket.timeout:
            extra = None
        assert extra is None
        assert wait_value(quib, "$hget(writes,quiet)", "1") == "1"
        log = wait_until(lambda: "'quiet'" in status_log(settings_dir) and status_log(settings_dir), timeout=30)
        assert "* /sockwrite: 'quiet' " + net_strings(5208)[0] in log

        # s never saw more than its own events.
        assert value(quib, "$sock(s).status $hget(close,s)") == "active"
        assert quib.close_without_question() == 0
    finally:
        peer.close()


def without_tls(quib, tmp_path):
    """Runs a copy of quib.exe from a folder where the TLS libraries are not."""
    folder = tmp_path / "bare"
    folder.mkdir()
    shutil.copy(quib.exe, folder / "quib.exe")
    quib.exe = folder / "quib.exe"


def test_errors_that_arrive_as_events_and_messages(quib, settings_dir, tmp_path):
    peer = Listener()
    try:
        without_tls(quib, tmp_path)
        start(quib, settings_dir)
        assert value(quib, "$sslready") == "$false"
        # 65537 keeps its low 16 bits: port 1, where nothing listens.
        assert run(quib, "/sockopen one 127.0.0.1 65537") == 1
        assert wait_value(quib, "$hget(open,one)", "3 10061 1") == "3 10061 1"
        assert value(quib, "$sock(one)") == ""
        # TLS is not there: the connection is made, then ends with SOCKCLOSE 5.
        assert run(quib, f"/sockopen -e tls 127.0.0.1 {peer.port}") == 1
        peer.accept()
        assert wait_value(quib, "$hget(close,tls)", "5 0") == "5 0"
        assert value(quib, "$sock(tls) $hget(open,tls)") == ""
        # Command errors: the exact texts, and no socket left behind.
        assert run(quib, "/sockopen s 127.0.0.1 65536") == 0
        assert run(quib, "/sockopen -d x s 127.0.0.1 1") == 0
        assert run(quib, "/sockread %x") == 0
        assert run(quib, f"/sockopen {'n' * 256} 127.0.0.1 1") == 0
        assert run(quib, f"/socklisten {'m' * 256}") == 0
        assert run(quib, "/sockwrite nosuch x") == 0
        assert run(quib, "/sockwrite n* x") == 0
        assert run(quib, "/sockudp -k u") == 1
        assert run(quib, "/sockwrite u x") == 0
        assert value(quib, "$sock(*,0) $sock(*,1)") == "1 u"
        log = wait_until(lambda: "'n*'" in status_log(settings_dir) and status_log(settings_dir), timeout=30)
        too_long, not_found, no_socket, no_match, use_udp = net_strings(5202, 5211, 5213, 5212, 5215)
        assert f"* /sockopen: '{'n' * 256}' {too_long}" in log
        assert f"* /socklisten: '{'m' * 256}' {too_long}" in log
        assert f"* /sockread: {not_found}" in log
        assert f"* /sockwrite: 'nosuch' {no_socket}" in log
        assert f"* /sockwrite: 'n*' {no_match}" in log
        log = wait_until(lambda: use_udp in status_log(settings_dir) and status_log(settings_dir), timeout=30)
        assert f"* /sockwrite: {use_udp}" in log
        assert quib.close_without_question() == 0
    finally:
        peer.close()


LISTENING = """on *:SOCKLISTEN:l:{ hinc -m lst e $+ $sockerr | if (%acc) { sockaccept %acc | sockwrite -n %acc hi | unset %acc } | if (%wild) { sockclose * | hadd -m got wild $sock(*,0) | unset %wild } }
on *:SOCKREAD:*:{ var %x | sockread %x | hadd -m got $sockname %x }
"""


def test_listening_names_a_connection_or_closes_it(quib, settings_dir):
    start(quib, settings_dir, LISTENING)
    port = free_port()
    assert run(quib, f"/socklisten l {port}") == 1
    assert value(quib, "$sock(l).status $sock(l).port $sock(l).bindport") == f"listening {port} {port}"
    # Named in SOCKLISTEN: kept, written to, and its data fires SOCKREAD on it.
    assert run(quib, "/set %acc c") == 1
    c = socket.create_connection(("127.0.0.1", port), timeout=30)
    assert receive(c, 4) == b"hi\r\n"
    c.sendall(b"data\r\n")
    assert wait_value(quib, "$hget(got,c)", "data") == "data"
    assert value(quib, "$sock(c).status $sock(c).ip $sock(c).port") == f"active 127.0.0.1 {c.getsockname()[1]}"
    # Not named: closed at once.
    other = socket.create_connection(("127.0.0.1", port), timeout=30)
    assert receive(other, 1) == b""
    assert value(quib, "$hget(lst,e0) $sock(*,0)") == "2 2"
    # /sockclose * in SOCKLISTEN closes every named socket, the listener too, but not the
    # unnamed one on offer; with its listener gone nothing can name it, so it is closed.
    assert run(quib, "/set %wild 1") == 1
    d = socket.create_connection(("127.0.0.1", port), timeout=30)
    assert receive(d, 1) == b""
    assert receive(c, 1) == b""
    assert value(quib, "$hget(got,wild) $sock(*,0) $hget(lst,e0)") == "0 0 3"
    for s in (c, other, d):
        s.close()
    assert quib.close_without_question() == 0


UDP = """on *:UDPREAD:u:{ sockread &d | hadd -m got u $sock(u).saddr $sock(u).sport $bvar(&d,0) $bvar(&d,1-4) }
on *:SOCKCLOSE:*:hadd -m close $sockname $sockerr $sock($sockname).wserr
"""


def test_udp_sockets_keep_receive_send_and_end_on_an_oversized_datagram(quib, settings_dir):
    start(quib, settings_dir, UDP)
    port, gone = free_port(), free_port()
    assert run(quib, f"/sockudp -k u {port}") == 1
    assert value(quib, "$sock(u).type $sock(u).port $sock(u).status") == f"udp {port} active"
    assert run(quib, f"/sockudp v {gone}") == 1
    assert value(quib, "$sock(v)") == ""
    py = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    py.bind(("127.0.0.1", 0))
    py.settimeout(30)
    py.sendto(b"ping", ("127.0.0.1", port))
    want = f"127.0.0.1 {py.getsockname()[1]} 4 112 105 110 103"
    assert wait_value(quib, "$hget(got,u)", want) == want
    assert run(quib, f"/sockudp -kn u {port} 127.0.0.1 {py.getsockname()[1]} hi") == 1
    assert py.recvfrom(100) == (b"hi\r\n", ("127.0.0.1", port))
    # Another port for the same name is refused with the socket's own port.
    assert run(quib, f"/sockudp u {port + 1}") == 0
    log = wait_until(lambda: "already" in status_log(settings_dir) and status_log(settings_dir), timeout=30)
    assert f"* /sockudp: 'u' is already using port {port}" in log
    # A datagram larger than the receive buffer ends the socket.
    py.sendto(b"x" * 5000, ("127.0.0.1", port))
    assert wait_value(quib, "$hget(close,u) $sock(u)", "3 10040") == "3 10040"
    py.close()
    assert quib.close_without_question() == 0


LISTS = """on *:SOCKOPEN:*:hadd -m open $sockname $sockerr
on *:SOCKREAD:*:{ var %x | sockread %x | hadd -m got $sockname $hget(got,$sockname) %x | hadd -m got ev $sock(x,-1).name }
"""


def test_socket_list_and_sock_properties(quib, settings_dir):
    peer = Listener()
    try:
        start(quib, settings_dir, LISTS)
        assert run(quib, f"/sockopen s localhost {peer.port}") == 1
        conn = peer.accept()
        assert wait_value(quib, "$hget(open,s)", "0") == "0"
        bindport = conn.getpeername()[1]
        assert value(quib, "$sock(s).addr $sock(s).ip $sock(s).bindip $sock(s).bindport") == \
            f"localhost 127.0.0.1 127.0.0.1 {bindport}"
        listen_port = free_port()
        assert run(quib, f"/socklisten l {listen_port}") == 1
        assert run(quib, "/socklist") == 1
        assert run(quib, "/socklist -l") == 1
        assert value(quib, "$sock(*,0) $sock(s*,0) $sock(*,2)") == "2 1 l"

        conn.sendall(b"one\r\n")
        assert wait_value(quib, "$hget(got,s)", "one") == "one"
        assert value(quib, "$hget(got,ev)") == "s"
        assert run(quib, "/sockmark s a b") == 1
        assert value(quib, "$sock(s).mark") == "a b"
        # Paused: the data waits in the system until reading resumes.
        assert run(quib, "/sockpause s") == 1
        assert value(quib, "$sock(s).pause") == "$true"
        conn.sendall(b"two\r\n")
        time.sleep(1)
        assert value(quib, "$hget(got,s)") == "one"
        assert run(quib, "/sockpause -r s") == 1
        assert wait_value(quib, "$hget(got,s)", "one two") == "one two"
        # Renamed: everything moves, the old name is free.
        assert run(quib, "/sockrename s t") == 1
        assert value(quib, "$sock(s) $sock(t).mark $sock(t).port $sock(t).rcvd") == f"a b {peer.port} 10"
        conn.sendall(b"three\r\n")
        assert wait_value(quib, "$hget(got,t)", "three") == "three"

        assert run(quib, "/sockclose *") == 1
        assert run(quib, "/socklist") == 1
        header, none = net_strings(5216, 5217)
        log = wait_until(lambda: none in status_log(settings_dir) and status_log(settings_dir), timeout=30)
        lines = [l.split("] ", 1)[-1] for l in log.splitlines()]
        first = lines.index(header)
        # The header (and the separator the status window puts after a printed line), a
        # line per socket, a separator.
        assert lines[first:first + 5] == [
            header, "-", f"s localhost:{peer.port} (127.0.0.1) tcp active (on: 127.0.0.1 {bindport})",
            f"l {listen_port} tcp listening", "-"], lines[first:]
        second = lines.index(header, first + 1)
        assert lines[second + 2:second + 4] == [f"l {listen_port} tcp listening", "-"], lines[second:]
        assert lines[second + 4] == none
        assert quib.close_without_question() == 0
    finally:
        peer.close()


def ini_ports(settings_dir):
    text = (settings_dir / "quib.ini").read_text(errors="replace")
    section = re.search(r"^\[ports\]\r?\n((?:[^\[].*\r?\n?)*)", text, re.M)
    return dict(l.strip().split("=", 1) for l in section.group(1).splitlines() if "=" in l) if section else {}


def test_portfree_and_bindip(quib, settings_dir):
    start(quib, settings_dir, "on *:SOCKOPEN:*:hadd -m open $sockname $sockerr\n")
    held = Listener()
    # A connection closed from this side first leaves its port in TIME_WAIT.
    server = Listener()
    client = socket.socket()
    client.bind(("127.0.0.1", 0))
    waiting = client.getsockname()[1]
    client.connect(("127.0.0.1", server.port))
    accepted = server.accept()
    client.close()
    time.sleep(0.2)
    accepted.close()
    try:
        free = free_port()
        assert value(quib, f"$portfree({held.port}) $portfree({waiting}) $portfree({free})") == "$false $false $true"

        on_text, off_text = (t.replace("%s", "127.0.0.1") for t in
                             re.findall(r'^\s*97[01]\s+"(.*)"', (pathlib.Path(__file__).resolve().parents[2] /
                                        "src" / "resources" / "script.rc").read_text(), re.M))
        assert run(quib, "/bindip on 127.0.0.1") == 1
        assert wait_until(lambda: ini_ports(settings_dir).get("bind") == "on", timeout=10)
        assert ini_ports(settings_dir)["address"] == "127.0.0.1"
        assert run(quib, "/bindip") == 1
        assert run(quib, "/bindip off") == 1
        assert wait_until(lambda: ini_ports(settings_dir).get("bind") == "off", timeout=10)
        assert run(quib, "/bindip on") == 1
        assert wait_until(lambda: ini_ports(settings_dir).get("bind") == "on", timeout=10)
        assert ini_ports(settings_dir)["address"] == "127.0.0.1"
        # Bound to the address: the connection comes from it.
        assert run(quib, f"/sockopen b 127.0.0.1 {held.port}") == 1
        assert held.accept().getpeername()[0] == "127.0.0.1"
        assert wait_value(quib, "$hget(open,b) $sock(b).bindip", "0 127.0.0.1") == "0 127.0.0.1"
        assert run(quib, "/bindip off 127.0.0.2") == 1
        assert wait_until(lambda: ini_ports(settings_dir).get("address") == "127.0.0.2", timeout=10)
        assert ini_ports(settings_dir)["bind"] == "off"
        log = status_log(settings_dir)
        assert log.count(on_text) == 3 and log.count(off_text.replace("127.0.0.1", "127.0.0.2")) >= 1, log
        # A wildcard address binds nothing; sockets still open, on the wildcard address.
        assert run(quib, "/bindip on 127.0.0.*") == 1
        before = wait_until(lambda: "(127.0.0.*)" in status_log(settings_dir) and status_log(settings_dir))
        assert run(quib, "/socklisten w") == 1
        assert value(quib, "$sock(w).status $sock(w).bindip") == "listening 0.0.0.0"
        assert run(quib, f"/sockopen c 127.0.0.1 {held.port}") == 1
        held.accept()
        assert wait_value(quib, "$hget(open,c)", "0") == "0"
        assert status_log(settings_dir) == before
        assert quib.close_without_question() == 0
    finally:
        for l in (held, server):
            l.close()


def test_other_sockets_and_the_server_link_take_their_ports_from_the_range(quib, settings_dir, scripted):
    server = scripted()
    ini = QUIB_INI + "[options]\nn4=,,,,,,,,,,,,20000,,,,,,,,,,,,,20010\n[ports]\nother=1\nrandom=on\n"
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{server.port}", "-nalice"]
    quib.start()
    link = server.wait_connection()
    assert 20000 <= link.sock.getpeername()[1] <= 20010
    assert run(quib, "/socklisten l") == 1
    assert run(quib, "/sockudp -k u") == 1
    ports = [int(p) for p in value(quib, "$sock(l).bindport $sock(u).bindport").split()]
    assert all(20000 <= p <= 20010 for p in ports), ports
    assert link.sock.getpeername()[1] != ports[0]
    assert quib.close_without_question() == 0


ROBUST = """on *:SOCKOPEN:*:hadd -m open $sockname $sockerr $sock($sockname).wserr $sock($sockname).port
on *:SOCKREAD:text:{ var %x | sockread %x | hadd -m got text $hget(got,text) $sockbr $+ : $+ $len(%x) }
on *:SOCKREAD:bytes:{ sockread &b | hadd -m got bytes $hget(got,bytes) $bvar(&b,1-) }
on *:SOCKREAD:spin:{ hinc -m n spin | sockread -n &b }
on *:SOCKREAD:mb:{ var %x | sockread %x | if ($sockbr) hinc -m n mb $sockbr }
on *:SOCKLISTEN:many:{ inc %n | if ($calc(%n % 2) == 0) { sockaccept a $+ %n | sockwrite -n a $+ %n hi } }
on *:SOCKCLOSE:a*:hinc -m n closed
"""


def test_hostile_bytes_a_megabyte_without_line_end_and_many_short_connections(quib, settings_dir):
    peer = Listener()
    try:
        start(quib, settings_dir, ROBUST)
        odd = b"a\0b\r\n" + b"c\rd\re\r\n" + b"\0\0\r\n" + b"\r\r\r\n" + b"f\rg"
        text = opened(quib, peer, "text")
        text.sendall(odd)
        # Each line's bytes count whole; its text ends at the first NUL; CRs inside stay.
        assert wait_value(quib, "$hget(got,text)", "5:1 7:5 4:0 4:2") == "5:1 7:5 4:0 4:2"
        assert value(quib, "$sock(text).rq") == "3"
        raw = opened(quib, peer, "bytes")
        raw.sendall(odd)
        want = " ".join(str(b) for b in odd)
        assert wait_value(quib, "$hget(got,bytes)", want) == want

        # A full buffer without a LF that the handler only reads by lines fires every round;
        # the loop yields, so the program keeps answering and /sockclose ends it.
        spin = opened(quib, peer, "spin")
        spin.sendall(b"q" * 5000)
        assert wait_until(lambda: int(value(quib, "$hget(n,spin)") or 0) > 200, timeout=30)
        assert run(quib, "/sockclose spin") == 1
        rounds = value(quib, "$hget(n,spin)")
        time.sleep(0.5)
        assert value(quib, "$hget(n,spin) $sock(spin)") == rounds

        mb = opened(quib, peer, "mb")
        mb.sendall(b"z" * (1 << 20))
        assert wait_value(quib, "$hget(n,mb)", str(1 << 20), timeout=60) == str(1 << 20)
        assert run(quib, "/sockclose *") == 1

        port = free_port()
        assert run(quib, f"/socklisten many {port}") == 1
        for i in range(1, 1001):
            c = socket.create_connection(("127.0.0.1", port), timeout=30)
            assert receive(c, 4) == (b"hi\r\n" if i % 2 == 0 else b""), i
            c.close()
        assert wait_value(quib, "$hget(n,closed) $sock(*,0)", "500 1") == "500 1"
        assert run(quib, "/sockclose many") == 1
        assert run(quib, "/socklist") == 1
        none = net_strings(5217)[0]
        assert wait_until(lambda: none in status_log(settings_dir), timeout=30)
        assert value(quib, "$sock(*,0) %n") == "0 1000"
        assert quib.close_without_question() == 0
    finally:
        peer.close()
