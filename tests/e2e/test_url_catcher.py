"""The URL catcher on ngircd: what bob says in #test lands in the URL list file, mail addresses
only in lines that say mail, nothing from a long line of signs, and at exit the caught entries
nobody marked are dropped when that switch is on, while /saveini keeps them."""

from test_channels import start_quib, wait_until
from test_frame import vector
from test_messages import joined

CATCHER_INI = """[quib]
user=Alice Real
email=alice@example.org
[options]
n0=0,0,0,0,1
n3={n3}
n7=,,,,,,,,,,,,,,,,,,,1
"""

CAUGHT = ["?:http://example.org/pathURL:http://example.org/path", "?:www.test.comURL:www.test.com",
          "?:ftp.x.orgURL:ftp.x.org", "?:http:abcdURL:http:abcd", "?:joe@example.orgURL:joe@example.org"]


def entries(settings):
    path = settings / "urls.ini"
    if not path.exists():
        return []
    lines = path.read_text().split()
    assert lines[0] == "[urls]", lines
    return [line.split("=", 1)[1] for line in lines[1:]]


def last_line(quib):
    count = quib.evaluate("$line(#test,0)")[1]
    return quib.evaluate(f"$line(#test,{count})")[1] if count not in ("", "0") else ""


def test_what_bob_says_is_caught_and_the_exit_drops_the_unmarked(quib, settings_dir, ngircd, irc_peer):
    start_quib(quib, settings_dir, ngircd.port, ini=CATCHER_INI.format(n3=vector(p12=1, p13=1, p17=1)))
    quib.wait_logon()
    bob = irc_peer("bob")
    joined(quib, bob)
    signs = ("@%\x034," * 60)[:400]
    for line in ["see http://example.org/path. and (www.test.com), ftp.x.org,", "http:abc", "http:abcd",
                 "write me: joe2@example.org", "mail me: joe@example.org", signs, "done"]:
        bob.send("PRIVMSG #test :" + line)
    wait_until(lambda: last_line(quib).endswith("done"), timeout=30)
    # Echoed text is no message: its mail address stays out.
    assert quib.command("/echo #test mail me: echo@example.org")[0] == 1
    assert quib.command("/url save")[0] == 1
    assert entries(settings_dir) == CAUGHT

    # A marked entry beside them; /saveini keeps the caught ones.
    assert quib.command("/url add x http://kept.example kept")[0] == 1
    assert quib.command("/saveini")[0] == 1
    assert entries(settings_dir) == CAUGHT + ["x:keptURL:http://kept.example"]

    # The exit empties the unmarked entries; the next start reads none of them.
    assert quib.close_without_question() == 0
    assert [e for e in entries(settings_dir) if e] == ["x:keptURL:http://kept.example"]
    quib.start()
    assert quib.command("/url save")[0] == 1
    assert entries(settings_dir) == ["x:keptURL:http://kept.example"]
    assert quib.close_without_question() == 0
