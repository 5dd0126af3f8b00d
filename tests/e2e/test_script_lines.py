"""Odd script lines typed through WM_USER+200, and a script file whose first line is a group
with no end: Quib runs them, gives their results and keeps answering."""

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
"""


def start_with_script(quib, settings_dir, text):
    (settings_dir / "groups.txt").write_text(text.replace("\n", "\r\n"))
    (settings_dir / "quib.ini").write_text((QUIB_INI + "[rfiles]\nn2=groups.txt\n").replace("\n", "\r\n"))
    quib.start()


def test_a_first_line_group_without_an_end_loads_at_start(quib, settings_dir):
    start_with_script(quib, settings_dir, "#g off\nalias hidden return no\nalias shown return yes\n")
    # Start-up finished: the program answers, and the group that is off hides its aliases.
    assert quib.evaluate("$status") == (1, "disconnected")
    assert quib.evaluate("[ $shown ] [ $hidden ]") == (1, "")
    assert quib.command("//set %r $shown $+ . $+ $hidden")[0] == 1
    assert quib.evaluate("%r") == (1, ".")
    assert quib.close() == 0


def test_lines_that_crashed_or_hung_run_and_leave_quib_answering(quib, settings_dir):
    start_with_script(quib, settings_dir, "alias shown return yes\n#g on\nalias two return 2\n")
    lines = [
        ("//set %j a $& | b $& | c", "%j", "a b c"),
        ("//set %j a $& | b $& | c $&", "%j", "a b c"),
        ("//echo -s a $& | echo -s b $& | echo -s c | set %j done", "%j", "done"),
        ("//set %j a [ $+ b ] c", "%j", "ab c"),
        ("//set %j [ { x ]", "%j", "x"),
        ("//set %j a [ b $+ ] [ c ] d", "%j", "a b c d"),
        ("//set %j a [ $+ b $+ ] [ c ] d", "%j", "ab c d"),
        ("//set %j $len($bytes(1e300,bd))", "%j", "401"),
        ("//set %j $len($calc(10 ^ 56)) $len($abs(-1e60))", "%j", "57 60"),
        ("//var %i = 0 | set %j | while (%i < 3) { inc %i | set %j %j $& | %i }", "%j", "1 2 3"),
        ("//set %j $two $shown", "%j", "2 yes"),
    ]
    for line, name, want in lines:
        answer, _ = quib.command(line)
        assert answer == 1, line
        assert quib.evaluate(name) == (1, want), line
    assert quib.evaluate("$status") == (1, "disconnected")
    assert quib.close() == 0
