"""/filter in the running program: files to files, to the status window and to aliases,
ranges, numbering, regular expressions and sorting, the errors, and custom windows (with a
comparator that closes its own target) once the window command is there."""

import pytest

from test_channels import with_script

SRC = b"one error\r\nb\r\ntwo error\r\nkeep x\r\n"
SCRIPT = ("alias show write out.txt got $1-\r\n"
          "alias cmp return $calc($len($1) - $len($2))\r\n"
          "alias closer window -c @a | return 0\r\n"
          "alias each filter -ff a.txt inner.txt *1*\r\n")


def lines(path):
    return path.read_bytes().decode().split("\r\n")[:-1]


@pytest.fixture
def filtering(quib, settings_dir):
    with_script(settings_dir, "f.qbs", SCRIPT)
    (settings_dir / "src.txt").write_bytes(SRC)
    (settings_dir / "n.txt").write_bytes(b"10,x\r\n9,y\r\nabc,z\r\n")
    quib.start()
    return quib


def test_files_status_and_aliases(filtering, settings_dir):
    quib = filtering
    rows = [
        ("/filter -ff src.txt e.txt *error*", "e.txt", ["one error", "two error"]),
        ("/filter -rff 2-3 src.txt r.txt", "r.txt", ["b", "two error"]),
        ("/filter -rff 2- src.txt r2.txt", "r2.txt", ["b", "two error", "keep x"]),
        ("/filter -tuff 1 44 n.txt t.txt", "t.txt", ["9,y", "10,x", "abc,z"]),
        ("/filter -aff src.txt a.txt cmp", "a.txt", ["b", "keep x", "one error", "two error"]),
        ("/filter -nff src.txt n2.txt *b*", "n2.txt", ["2 b"]),
        ("/filter -gff src.txt g.txt ^t", "g.txt", ["two error"]),
        ("/filter -kf src.txt show *", "out.txt", ["got one error", "got b", "got two error", "got keep x"]),
    ]
    for command, name, want in rows:
        assert quib.command(command)[0] == 1, command
        assert lines(settings_dir / name) == want, command
    assert quib.evaluate("$filtered") == (1, "4")
    # The same file as source and target: matches are added, or with c written alone.
    (settings_dir / "f.txt").write_bytes(b"x1\r\ny\r\nx2\r\n")
    assert quib.command("/filter -ff f.txt f.txt *x*")[0] == 1
    assert lines(settings_dir / "f.txt") == ["x1", "y", "x2", "x1", "x2"]
    assert quib.command("/filter -ffc f.txt f.txt *1")[0] == 1
    assert lines(settings_dir / "f.txt") == ["x1", "x1"]
    assert quib.command("/filter -fs src.txt dummy *")[0] == 1
    assert quib.evaluate("$filtered") == (1, "4")
    assert quib.command("/filter -xff src.txt x.txt")[0] == 1
    assert quib.evaluate("$filtered") == (1, "0")
    for bad in ("/filter -fw src.txt #chan", "/filter -fw src.txt @missing", "/filter -ff missing.txt m.txt",
                "/filter -tff 1 300 src.txt s.txt", "/filter -ff src.txt con"):
        assert quib.command(bad)[0] == 0, bad
    assert not (settings_dir / "m.txt").exists()
    assert quib.close() == 0


def test_custom_windows(filtering, settings_dir):
    quib = filtering
    assert quib.command("/window @log")[0] == 1
    assert quib.command("/filter -fw src.txt @log *error*")[0] == 1
    assert quib.evaluate("$filtered") == (1, "2")
    assert quib.command("/filter -wwc @log @log *two*")[0] == 1
    assert quib.evaluate("$filtered") == (1, "1")
    assert quib.command("/filter -wf @log w.txt")[0] == 1
    assert lines(settings_dir / "w.txt") == ["two error"]
    # A comparator that closes the target: the run ends and the program goes on.
    assert quib.command("/window @a")[0] == 1
    quib.command("/filter -afw src.txt @a closer")
    assert quib.evaluate("$filtered") == (1, "0")
    assert quib.command("/filter -ff src.txt after.txt")[0] == 1
    assert len(lines(settings_dir / "after.txt")) == 4
    assert quib.close() == 0


def test_one_file_under_two_spellings_is_read_before_it_is_written(filtering, settings_dir):
    quib = filtering
    a = b"".join(b"line %d of a\r\n" % i for i in range(50))
    (settings_dir / "a.txt").write_bytes(a)
    assert quib.command("/filter -ffc a.txt .\\a.txt *")[0] == 1
    assert (settings_dir / "a.txt").read_bytes() == a
    assert quib.evaluate("$filtered") == (1, "50")
    # Without c the matches are added once, under any spelling.
    assert quib.command("/filter -ff a.txt sub\\..\\A.TXT *1*")[0] == 1
    assert (settings_dir / "a.txt").read_bytes() == a + b"".join(b"line %d of a\r\n" % i for i in range(50)
                                                                if b"1" in b"%d" % i)
    # An alias given each line runs a filter of its own; $filtered counts the outer run.
    assert quib.command("/filter -fk src.txt each *")[0] == 1
    assert quib.evaluate("$filtered") == (1, "4")
    assert not list(settings_dir.glob("quib*.tm_"))
    assert quib.close() == 0
