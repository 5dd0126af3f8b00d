"""Highlight rules on ngircd: a channel line from bob holding a rule's word is drawn in the
rule's colour, a line where the word is only part of a longer one is not, and $highlight
answers from the rules start-up loaded."""

import time

from test_channels import start_quib, wait_until
from test_messages import joined

HIGHLIGHT_INI = """[quib]
user=Alice Real
email=alice@example.org
[options]
n0=0,0,0,0,1
n7=,,,,,,,,,,,,,,,,,,,1
[highlight]
n0=5,1,1,5,"beep","","hello,help",0,0,0,3
"""


def line_colour(quib, text):
    """The colour of the last line of #test that ends with the text."""
    count = int(quib.evaluate("$line(#test,0)")[1])
    for n in range(count, 0, -1):
        if quib.evaluate(f"$line(#test,{n})")[1].endswith(text):
            return int(quib.evaluate(f"$line(#test,{n}).color")[1])
    return None


def test_a_channel_line_with_a_rule_word_takes_the_rule_colour(quib, settings_dir, ngircd, irc_peer, screenshot):
    start_quib(quib, settings_dir, ngircd.port, ini=HIGHLIGHT_INI)
    quib.wait_logon()
    bob = irc_peer("bob")
    joined(quib, bob)
    assert quib.evaluate("$highlight(0)") == (1, "1")
    assert quib.evaluate("$highlight(1)") == (1, "hello,help")

    bob.send("PRIVMSG #test :helpful")
    bob.send("PRIVMSG #test :help me")
    wait_until(lambda: line_colour(quib, "help me") is not None, timeout=30)
    assert line_colour(quib, "help me") == 4
    assert line_colour(quib, "helpful") not in (None, 4)
    # Matched as a whole text, $highlight names the rule's words; the longer word none.
    assert quib.evaluate("$highlight(help me)") == (1, "hello,help")
    assert quib.evaluate("$highlight(helpful)") == (1, "")
    time.sleep(1)
    screenshot("highlight-channel-line")
    assert quib.close_without_question() == 0
