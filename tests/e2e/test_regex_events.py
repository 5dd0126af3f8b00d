"""Remote lines with a '$' level match channel text by regular expression on ngircd, and
$regml reads their captures; a pattern that meets its limit answers nothing and leaves Quib
answering."""

from test_channels import QUIB_INI, start_quib, wait_until
from test_events import said_by_quib

RULES = r"""on $*:TEXT:/^!w(\d+)/:#:/msg $chan w $regml(1)
on $*:TEXT:/^(\d+):(\d+)$/:#:/msg $chan colon $regml(2)
on *:TEXT:/^x(\d)$/:#:/msg $chan wildcard
on $*:TEXT:/^(a+)+$/:#:/msg $chan slow
"""


def test_regex_lines_answer_a_peer(quib, settings_dir, ngircd, irc_peer):
    (settings_dir / "regex.txt").write_text(RULES.replace("\n", "\r\n"))
    start_quib(quib, settings_dir, ngircd.port, ini=QUIB_INI + "[rfiles]\nn2=regex.txt\n")
    quib.wait_logon()
    peer = irc_peer("peer")
    peer.send("JOIN #t")
    peer.expect(" 366 ")
    assert quib.command("/join #t")[0] == 1
    peer.expect("JOIN")

    peer.send("PRIVMSG #t :!w42")
    assert said_by_quib(peer, "PRIVMSG #t :w ") == "PRIVMSG #t :w 42"
    peer.send("PRIVMSG #t :12:34")
    assert said_by_quib(peer, "PRIVMSG #t :colon") == "PRIVMSG #t :colon 34"
    # Without '$' in the level the field is a wildcard text: x1 does not fit it.
    peer.send("PRIVMSG #t :x1")
    # The catastrophic pattern on 40 a and a b would backtrack for hours without the match
    # limit; with it there is no answer, and the next line is still answered.
    peer.send("PRIVMSG #t :" + "a" * 40 + "b")
    peer.send("PRIVMSG #t :!w7")
    assert said_by_quib(peer, "PRIVMSG #t :") == "PRIVMSG #t :w 7"
    assert quib.evaluate("$calc(6*7)") == (1, "42")
    assert quib.close_without_question() == 0
