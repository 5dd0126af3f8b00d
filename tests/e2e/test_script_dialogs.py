"""Script dialogs in the running program: /dialog -m builds a dialog from a table, its
DIALOG events reach the scripts, ok and cancel close it, and the table and name errors."""

import time

import pytest

from test_channels import QUIB_INI, with_script

SCRIPT = ("dialog t1 {\r\n"
          "  title \"One\"\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20, %typed\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "  button \"Cancel\", 6, 60 40 50 20, cancel\r\n"
          "}\r\n"
          "dialog nosize {\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "}\r\n"
          "dialog twice {\r\n"
          "  size -1 -1 200 100\r\n"
          "  button \"a\", 5, 5 40 50 20\r\n"
          "  button \"b\", 5, 60 40 50 20\r\n"
          "}\r\n"
          "dialog t2 {\r\n"
          "  size -1 -1 300 200\r\n"
          "  edit \"\", 2, 5 5 100 20\r\n"
          "  list 3, 5 30 100 60, multsel\r\n"
          "  button \"OK\", 4, 5 150 50 20, ok\r\n"
          "  text \"old\", 5, 110 5 50 20\r\n"
          "  combo 7, 110 30 80 60, edit drop\r\n"
          "  list 13, 200 30 80 60\r\n"
          "  text \"a\", 20, 200 100 20 20, hide\r\n"
          "  text \"b\", 21, 220 100 20 20, hide\r\n"
          "  text \"c\", 22, 240 100 20 20, hide\r\n"
          "  text \"d\", 30, 260 100 20 20, hide\r\n"
          "  edit \"\", 40, 5 100 100 40, multi autovs\r\n"
          "  menu \"File\", 50\r\n"
          "  item \"Go\", 51, 50\r\n"
          "}\r\n"
          "dialog t3 {\r\n"
          "  size -1 -1 200 100\r\n"
          "  edit \"\", 2, 5 5 100 20, result\r\n"
          "  button \"OK\", 4, 5 40 50 20, ok\r\n"
          "}\r\n"
          "on *:DIALOG:m:init:0:did -a m 2 abc | dialog -k m\r\n"
          "on *:DIALOG:e:init:0:dialog -c e\r\n"
          "on *:DIALOG:n:sclick:4:set %inner $dialog(m,t3)\r\n"
          "on *:DIALOG:*:*:*:write ev.txt $dname $devent $did\r\n")


@pytest.fixture
def dialogs(quib, settings_dir):
    with_script(settings_dir, "d.qbs", SCRIPT)
    quib.start()
    return quib


def events(settings_dir, count=1):
    """The logged events (activation and pointer moves left out) once count of them are there, or after 10 s;
    a modeless dialog closes through a posted message, after the command returns."""
    path = settings_dir / "ev.txt"
    deadline = time.monotonic() + 10
    lines = []
    while True:
        if path.exists():
            lines = [l for l in path.read_bytes().decode().split("\r\n")[:-1] if " active " not in l and " mouse " not in l]
        if len(lines) >= count or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if path.exists():
        path.unlink()
    return lines


def test_open_click_and_close(dialogs, settings_dir):
    quib = dialogs
    assert quib.command("/dialog -m x t1")[0] == 1
    assert events(settings_dir) == ["x init 0"]
    # A name in use, an integer name, a missing table, a table without size, a duplicate id.
    for bad in ("/dialog -m x t1", "/dialog -m 12 t1", "/dialog -m y nosuch", "/dialog -m y nosize",
                "/dialog -m y twice"):
        assert quib.command(bad)[0] == 0, bad
    assert quib.command("/dialog -t x")[0] == 1
    assert quib.command("/dialog -s x -1 -1 300 200")[0] == 1
    # -kc clicks ok alone; the dialog closes with its close event.
    assert quib.command("/dialog -kc x")[0] == 1
    assert events(settings_dir, 2) == ["x sclick 4", "x close 0"]
    assert quib.command("/dialog -t x")[0] == 0
    # -x closes without a cancel click and without a close event.
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -x x")[0] == 1
    assert events(settings_dir) == ["x init 0"]
    assert quib.command("/dialog -x x")[0] == 0
    # The cancel button closes; a rename keeps the dialog under its new name.
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -g x z")[0] == 1
    assert quib.command("/dialog -m w t1")[0] == 1
    assert quib.command("/dialog -g w z")[0] == 0
    assert quib.command("/dialog -c z")[0] == 1
    assert quib.command("/dialog -x w")[0] == 1
    assert events(settings_dir, 4) == ["x init 0", "w init 0", "z sclick 6", "z close 0"]


def test_handlers_that_close_their_dialog(dialogs, settings_dir):
    quib = dialogs
    (settings_dir / "scripts" / "c.qbs").write_text(
        "on *:DIALOG:*:init,sclick,close:*:dialog -x $dname\r\n")
    assert quib.command("/load -rs scripts\\c.qbs")[0] == 1
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -x x")[0] == 0
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.evaluate("$version")[0] == 1


def test_did_changes_and_reads_controls(dialogs, settings_dir):
    quib = dialogs
    assert quib.command("/dialog -m x t2")[0] == 1
    assert events(settings_dir) == ["x init 0"]

    def ev(expr):
        ok, value = quib.evaluate(expr)[:2]
        assert ok == 1, expr
        return value

    for line in ("/did -a x 5 new", "/did -a x 3 i1", "/did -a x 3 i2", "/did -a x 3 i3",
                 "/did -a x 2 typed", "/did -a x 7 c1", "/did -a x 7 c2", "/did -a x 13 s1"):
        assert quib.command(line)[0] == 1, line
    cases = [("$did(x,5)", "new"), ("$did(x,3)", ""), ("$did(x,3,1)", "i1"), ("$did(x,3).lines", "3"),
             ("$did(x,2)", "typed"), ("$did(x,13).sel", "0"), ("$did(x,13,0).sel", "0"),
             ("$didwm(x,3,*z*)", "0"), ("$didwm(x,3,$null)", ""), ("$didwm(x,3,*3)", "3"),
             ("$didreg(x,3,i[23])", "2"), ("$didreg(x,3,i[23],3)", "3"), ("$didtok(x,3,32)", "i1 i2 i3"),
             ("$did(x,51)", "Go"), ("$did(x,51).state", "0"),
             ("$did(x,50).isid", "$true"), ("$did(x,60).isid", "$false")]
    for expr, want in cases:
        assert ev(expr) == want, expr
    # Selections: all, none, one kept alongside another.
    assert quib.command("/did -c x 3")[0] == 1
    assert ev("$did(x,3,0).sel") == "3"
    assert quib.command("/did -u x 3")[0] == 1
    assert ev("$did(x,3,0).sel") == "0"
    assert quib.command("/did -c x 3 1")[0] == 1
    assert quib.command("/did -ck x 3 2")[0] == 1
    assert (ev("$did(x,3,0).sel"), ev("$did(x,3,1).sel"), ev("$did(x,3,2).sel")) == ("2", "1", "2")
    assert quib.command("/did -c x 13 1")[0] == 1
    assert (ev("$did(x,13,0).sel"), ev("$did(x,13).seltext")) == ("1", "s1")
    # Combo boxes select with u as with c; item 0 is their edit text.
    assert quib.command("/did -u x 7 2")[0] == 1
    assert (ev("$did(x,7).sel"), ev("$did(x,7,2).state")) == ("2", "1")
    assert quib.command("/did -d x 3 0")[0] == 0
    assert quib.command("/did -d x 7 0")[0] == 1
    assert ev("$did(x,7)") == ""
    # Delete, insert and overwrite lines of a multi-line edit and items of a list.
    assert quib.command("/didtok x 40 44 l1,,l2,l3")[0] == 1
    assert ev("$didtok(x,40,32)") == "l1 l2 l3 "
    assert quib.command("/did -d x 40 2")[0] == 1
    assert quib.command("/did -o x 40 1 L one")[0] == 1
    assert quib.command("/did -i x 40 2 mid")[0] == 1
    assert ev("$didtok(x,40,124)") == "L one|mid|l3|"
    assert quib.command("/did -o x 3 2 two")[0] == 1
    assert quib.command("/did -i x 3 1 zero")[0] == 1
    assert quib.command("/didtok x 3 44 a,,b")[0] == 1
    assert ev("$didtok(x,3)") == "zero,i1,two,i3,a,b"
    # Ranges and lists; a range whose end is not above its start acts on its start alone.
    assert quib.command("/did -v x 20-22,30")[0] == 1
    assert [ev("$did(x,%d).visible" % i) for i in (20, 21, 22, 30)] == ["$true"] * 4
    assert quib.command("/did -h x 21-20")[0] == 1
    assert [ev("$did(x,%d).visible" % i) for i in (20, 21, 22)] == ["$true", "$false", "$true"]
    # A missing id stops a range there; the ids before it stay changed.
    assert quib.command("/did -h x 20-30")[0] == 0
    assert [ev("$did(x,%d).visible" % i) for i in (20, 22, 30)] == ["$false", "$false", "$true"]
    assert quib.command("/did -a x 99 t")[0] == 0
    for bad in ("$did(x,99)", "$did(x,3001)", "$did(nosuch,3)", "$did(x,0)"):
        assert quib.evaluate(bad)[0] == 0, bad
    # Menu commands check and read back.
    assert quib.command("/did -c x 51")[0] == 1
    assert ev("$did(x,51).state") == "1"
    assert quib.command("/did -b x 51")[0] == 1
    assert ev("$did(x,51).enabled") == "0"
    # Buttons: check states are not for push buttons here, enable and disable are.
    assert quib.command("/did -b x 4")[0] == 1
    assert ev("$did(x,4).enabled") == "$false"
    assert quib.command("/did -e x 4")[0] == 1
    # The modified flag clears with j.
    assert quib.command("/did -j x 2")[0] == 1
    assert ev("$did(x,2).edited") == "$false"
    # Nothing of this fired an event.
    assert events(settings_dir, 1) == []
    assert quib.command("/dialog -x x")[0] == 1


def test_did_text_read_back_is_data(dialogs, settings_dir):
    quib = dialogs
    assert quib.command("/dialog -m x t2")[0] == 1
    events(settings_dir)
    # Text that looks like script stays text through a control and back.
    assert quib.command("//did -a x 5 $chr(36) $+ me")[0] == 1
    assert quib.command("//did -a x 3 $chr(36) $+ +(a,b)")[0] == 1
    assert quib.evaluate("$did(x,5)") == (1, "$me")
    assert quib.evaluate("$did(x,3,1) $didtok(x,3)") == (1, "$+(a,b) $+(a,b)")
    assert quib.command("/dialog -x x")[0] == 1


def test_dialog_identifier(dialogs, settings_dir):
    quib = dialogs
    assert quib.evaluate("$dialog(0)") == (1, "0")
    assert quib.command("/dialog -m x t1")[0] == 1
    assert quib.command("/dialog -s x -1 -1 300 200")[0] == 1
    cases = [("$dialog(0)", "1"), ("$dialog(1)", "x"), ("$dialog(2)", ""), ("$dialog(X)", "x"),
             ("$dialog(x).ok", "4"), ("$dialog(x).cancel", "6"), ("$dialog(x).result", ""),
             ("$dialog(x).modal", "$false"), ("$dialog(x).table", "t1"), ("$dialog(x).cw", "300"),
             ("$dialog(x).ch", "200"), ("$dialog(x).title", "One"), ("$dialog(x).bogus", "")]
    for expr, want in cases:
        assert quib.evaluate(expr) == (1, want), expr
    # An integer name, a name in use, a missing table, a table error: no dialog, an error.
    for bad in ("$dialog(12,t1)", "$dialog(x,t1)", "$dialog(y,nosuch)", "$dialog(y,nosize)", "$dialog(a,b,c,d)"):
        assert quib.evaluate(bad)[0] == 0, bad
    assert quib.evaluate("$dialog(0)") == (1, "1")
    # A modal dialog's result is its result control's text when ok closes it, else empty.
    assert quib.evaluate("$dialog(m,t3)") == (1, "abc")
    assert quib.evaluate("$dialog(e,t3)") == (1, "")
    assert quib.evaluate("$dialog(0) $dialog(m)") == (1, "1")
    # Inside a DIALOG event a modal dialog opens.
    assert quib.command("/dialog -m n t1")[0] == 1
    assert quib.command("/dialog -k n")[0] == 1
    assert quib.evaluate("%inner") == (1, "abc")


def test_modal_dialog_refused_in_a_server_event(quib, settings_dir, ngircd, irc_peer):
    from test_channels import start_quib, wait_until
    (settings_dir / "scripts").mkdir(exist_ok=True)
    (settings_dir / "scripts" / "d.qbs").write_text(
        SCRIPT + "on *:TEXT:*modal*:?:{ write got.txt $dialog(m,t3) | write got.txt reached }\r\n"
        "on *:TEXT:*after*:?:msg $nick after\r\n")
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + "[rfiles]\nn2=scripts\\d.qbs\n")
    quib.wait_logon()
    peer = irc_peer("peer")
    peer.send("PRIVMSG alice :modal")
    peer.send("PRIVMSG alice :after")
    assert peer.expect(" :after", timeout=30).startswith(":alice!")
    # The handler stopped at $dialog: no dialog opened, nothing after it ran.
    assert not (settings_dir / "got.txt").exists()
    assert not (settings_dir / "ev.txt").exists()
    assert quib.evaluate("$dialog(0)") == (1, "0")


def test_bound_variable_takes_the_text_at_close(dialogs, settings_dir):
    quib = dialogs
    (settings_dir / "scripts" / "c.qbs").write_text(
        "on *:DIALOG:x:close:0:set %atclose $did(2) / $did(x,2) / $did(2).lines\r\n")
    assert quib.command("/load -rs scripts\\c.qbs")[0] == 1
    assert quib.command("/dialog -m x t1")[0] == 1
    assert events(settings_dir) == ["x init 0"]
    assert quib.command("//did -a x 2 $chr(36) $+ me, typed")[0] == 1
    assert quib.command("/dialog -kc x")[0] == 1
    assert events(settings_dir, 2) == ["x sclick 4", "x close 0"]
    assert quib.evaluate("%typed") == (1, "$me, typed")
    # In the close event the controls still read, by id alone or with the name.
    assert quib.evaluate("%atclose") == (1, "$me, typed / $me, typed / 1")
    # Outside a DIALOG event an id alone names no dialog.
    assert quib.evaluate("$did(2)")[0] == 0
