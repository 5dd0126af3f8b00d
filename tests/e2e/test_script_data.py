"""Script data in the running program: hash tables and their files, binary variables,
compression checked with Python's zlib, and /timer against the real clock."""

import time
import zlib

from conftest import wait_until


def test_hash_tables_and_binary_variables(quib, settings_dir):
    quib.start()
    assert quib.command("/hmake t 10000")[0] == 1
    assert quib.evaluate("$hget(t).size $hget(0)") == (1, "10000 1")
    assert quib.command("/hadd -m b k vv")[0] == 1
    assert quib.command("/hsave -b b f.bin")[0] == 1
    assert (settings_dir / "f.bin").read_bytes() == bytes([1, 0, 0x6B, 2, 0, 0x76, 0x76])
    # A binary variable lives as long as its line: what it held is kept in a table.
    assert quib.command("//bset &v 5 65 66 | hadd -m r v $bvar(&v,1-)")[0] == 1
    assert quib.evaluate("$hget(r,v)") == (1, "0 0 0 0 65 66")
    assert quib.evaluate("$bvar(&v,0)") == (1, "0")
    assert quib.command("/hfree nosuch")[0] == 0


def test_a_failed_hash_table_save_keeps_the_previous_save(quib, settings_dir):
    quib.start()
    assert quib.command("/hmake t 10")[0] == 1
    assert quib.command("/hadd t a alpha")[0] == 1
    assert quib.command("/hsave -b t t.bin")[0] == 1
    saved = (settings_dir / "t.bin").read_bytes()
    assert len(saved) == 10
    # An item over 65,535 bytes fails the save before the file is touched.
    assert quib.command("//bset &v 70000 1 | hadd -b t big &v")[0] == 1
    assert quib.evaluate("$hget(t,0).item") == (1, "2")
    assert quib.command("/hsave -b t t.bin")[0] == 0
    assert (settings_dir / "t.bin").read_bytes() == saved
    assert quib.command("/hsave -ba t .\\t.bin")[0] == 0
    assert (settings_dir / "t.bin").read_bytes() == saved
    assert not list(settings_dir.glob("quib*.tm_"))


def test_compression_is_plain_zlib(quib, settings_dir):
    text = b"".join(b"line %d of the file\r\n" % i for i in range(3000))
    (settings_dir / "f.txt").write_bytes(text)
    quib.start()
    assert quib.evaluate("$compress(f.txt,l1)") == (1, "1")
    stream = (settings_dir / "f.txt").read_bytes()
    assert stream[:2] == b"\x78\x01"
    assert zlib.decompress(stream) == text
    assert quib.evaluate("$decompress(f.txt)") == (1, "1")
    assert (settings_dir / "f.txt").read_bytes() == text
    (settings_dir / "p.txt").write_bytes(b"plain")
    assert quib.evaluate("$decompress(p.txt)") == (1, "0")
    assert (settings_dir / "p.txt").read_bytes() == b"plain"
    assert not list(settings_dir.glob("quib*.tm_"))
    # A binary variable compressed in place, its bytes kept in a table for Python to read.
    assert quib.command("//bset -t &d 1 hello hello hello | if ($compress(&d,b)) hadd -m z d $bvar(&d,1-)")[0] == 1
    ok, numbers = quib.evaluate("$hget(z,d)")
    assert zlib.decompress(bytes(int(n) for n in numbers.split())) == b"hello hello hello"


def test_a_timer_runs_on_the_real_clock(quib):
    quib.start()
    # The lasting timer first: the short one may end its three runs before the next command
    # arrives (a slow machine), and a new timer takes the lowest free name, its own.
    assert quib.command("/timer 0 60 echo -s later")[0] == 1
    assert quib.evaluate("$ltimer") == (1, "1")
    assert quib.command("/timer 3 1 hinc -m cnt n")[0] == 1
    assert quib.evaluate("$ltimer") == (1, "2")
    for _ in range(3):
        time.sleep(1.05)
        quib.tick()
    wait_until(lambda: quib.evaluate("$hget(cnt,n)") == (1, "3"), timeout=30)
    # The three runs are done: timer 2 is gone, timer 1 stays.
    assert quib.evaluate("$timer(0)") == (1, "1")
    assert quib.evaluate("$timer(1)") == (1, "1")
    time.sleep(1.05)
    quib.tick()
    assert quib.evaluate("$hget(cnt,n)") == (1, "3")


QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""


def wait_status(quib, wanted, timeout=90):
    deadline = time.time() + timeout
    status = None
    while time.time() < deadline:
        status = quib.evaluate("$status")[1]
        if status == wanted:
            return status
        time.sleep(0.2)
    return status


def test_disconnecting_keeps_only_offline_timers(quib, settings_dir, ngircd):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.args = [f"-s127.0.0.1:{ngircd.port}", "-nalice"]
    quib.start()
    assert wait_status(quib, "connected") == "connected"
    assert quib.command("/timera 0 60 echo a")[0] == 1
    assert quib.command("/timerb -o 0 60 echo b")[0] == 1
    assert quib.evaluate("$timer(0) $timer(a).type $timer(b).type") == (1, "2 online offline")
    quib.command("/quit bye")
    assert wait_status(quib, "disconnected") == "disconnected"
    assert quib.evaluate("$timer(0) $timer(1)") == (1, "1 b")
    assert quib.close_without_question() == 0
