"""$read and $readini in the running program: the space-separated forms evaluated through
WM_USER+201, and a line read as command text whose statements run in order inside the
running alias, before the alias goes on."""

from test_channels import with_script

SCRIPT = ("alias readp {\r\n"
          "  var %n = 2\r\n"
          "  $read(p.txt,p,1) | write out.txt three %n\r\n"
          "  $read -pl1 p.txt\r\n"
          "}\r\n")


def lines(path):
    return path.read_bytes().decode().split("\r\n")[:-1]


def test_read_forms_and_command_text(quib, settings_dir):
    with_script(settings_dir, "t.qbs", SCRIPT)
    (settings_dir / "r.txt").write_bytes(b"3\r\na\r\nb\r\nc\r\n")
    (settings_dir / "e.ini").write_bytes(b"[my s]\r\nk=$me\r\n")
    (settings_dir / "p.txt").write_bytes(b"write out.txt one | write out.txt two %n\r\n")
    quib.start()
    assert quib.evaluate("$read -l2 r.txt") == (1, "b")
    # The form takes every word after it: the count line, then the file as a quoted name.
    assert quib.evaluate('$read(r.txt,0) $read -l0 "r.txt"') == (1, "3 3")
    assert quib.evaluate('$readini -n e.ini "my s" k') == (1, "$me")
    assert quib.command("/readp")[0] == 1
    # The line's statements run where the identifier stood, before the rest of the line,
    # with the alias's own variables.
    assert lines(settings_dir / "out.txt") == ["one", "two 2", "three 2", "one", "two 2"]
    assert quib.close() == 0
