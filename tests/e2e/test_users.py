"""Other users on ngircd: a WHOIS typed in a channel is answered there, the own away state
follows the server, and a nick on the notify list is reported when it comes online and when
it leaves. Window text is read from the windows' log files (channels are logged by option)."""

from conftest import ini_section
from test_channels import QUIB_INI, start_quib, wait_until, window

# A server that keeps a WATCH list for its clients.
WATCH_LOGON = (b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n"
               b":irc.test 005 alice NETWORK=TestNet WATCH=128 PREFIX=(ov)@+ :are supported\r\n"
               b":irc.test 376 alice :End of MOTD\r\n")

# Channel windows log themselves; the status window always does.
LOGGED_INI = QUIB_INI.replace("[options]\n", "[options]\nn1=,,,,,,,,,,,,1\n")


def log_lines(settings_dir, name):
    # The network joins the name once the server has named it ("status.TestNet.log").
    paths = sorted((settings_dir / "logs").glob(f"{name}.*log"))
    # Drop the time stamp and any colour code in front of it.
    out = []
    for line in (l for p in paths for l in p.read_text(errors="replace").splitlines()):
        line = line.lstrip("\x03").lstrip("0123456789")
        if line.startswith("["):
            line = line.split("] ", 1)[-1]
        out.append(line)
    return out


def logged_on(quib, settings_dir, ngircd, ini=LOGGED_INI):
    start_quib(quib, settings_dir, ngircd.port, ini=ini)
    quib.wait_logon()


def lines_past(settings_dir, window, last):
    """The window's logged lines once a line follows `last` (the closing separator is written
    after the reply's end line), else None."""
    got = log_lines(settings_dir, window)
    return got if last in got and got.index(last) + 1 < len(got) else None


def test_whois_typed_in_a_channel_is_shown_there(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    assert quib.command("/quote join #test")[0] == 1
    chan = wait_until(lambda: window(quib, "Quib_Channel", "#test"))
    bob.send("JOIN #test")
    bob.expect(" 366 ")
    assert quib.command("/whois bob", mode=1, window=chan["hwnd"])[0] == 1
    lines = wait_until(lambda: lines_past(settings_dir, "#test", "bob End of WHOIS list"))
    first = lines.index("bob is ~bob@127.0.0.1 * bob")
    end = lines.index("bob End of WHOIS list")
    assert lines[first - 1] == "-" and lines[end + 1] == "-", lines
    body = lines[first:end + 1]
    assert "bob using irc.test.local Quib test server" in body, body
    assert "bob on #test" in body, body
    assert any(l.startswith("bob has been idle ") for l in body), body
    # Nothing of it reached the status window.
    assert not [l for l in log_lines(settings_dir, "status") if "WHOIS" in l or l.startswith("bob ")]
    assert quib.close_without_question() == 0


def test_an_away_answer_is_framed_unless_inside_a_whois(quib, settings_dir, ngircd, irc_peer):
    logged_on(quib, settings_dir, ngircd)
    bob = irc_peer("bob")
    bob.send("AWAY :gone fishing")
    bob.expect(" 306 ")
    # The server's answer to a message: a line of its own between separators.
    assert quib.command("/quote PRIVMSG bob :hi")[0] == 1
    away = "bob is away: gone fishing"
    lines = wait_until(lambda: lines_past(settings_dir, "status", away))
    at = lines.index(away)
    assert lines[at - 1] == "-" and lines[at + 1] == "-", lines
    # Inside a WHOIS it is one of the reply's lines.
    assert quib.command("/whois bob")[0] == 1
    lines = wait_until(lambda: lines_past(settings_dir, "status", "bob End of WHOIS list"))
    first = lines.index("bob is ~bob@127.0.0.1 * bob")
    end = lines.index("bob End of WHOIS list")
    body = lines[first:end + 1]
    assert away in body and "-" not in body, body
    assert lines[first - 1] == "-" and lines[end + 1] == "-", lines
    assert quib.close_without_question() == 0


def test_away_follows_the_server(quib, settings_dir, ngircd):
    logged_on(quib, settings_dir, ngircd)
    assert quib.command("/quote AWAY :lunch")[0] == 1
    wait_until(lambda: quib.evaluate("$away")[1] == "$true")
    assert quib.command("/quote AWAY")[0] == 1
    wait_until(lambda: quib.evaluate("$away")[1] == "$false")
    assert quib.close_without_question() == 0


def test_a_notify_entry_is_reported_coming_and_leaving(quib, settings_dir, ngircd, irc_peer):
    ini = LOGGED_INI.replace("[options]\n", "[options]\nn0=,,,,,1\n") + "[notify]\nn0=bob\nn1=carol\n"
    logged_on(quib, settings_dir, ngircd, ini=ini)
    # Nobody is online after the first cycle.
    wait_until(lambda: "* Nobody on your notify list is on IRC" in log_lines(settings_dir, "status"))
    bob = irc_peer("bob")
    quib.tick(61)
    wait_until(lambda: "* bob is on IRC" in log_lines(settings_dir, "status"))
    # Bob shares no channel with us: his leaving is found by the next poll.
    bob.close()
    quib.tick(61)
    wait_until(lambda: "* bob has left IRC" in log_lines(settings_dir, "status"))
    assert quib.close_without_question() == 0


def test_notify_commands_keep_the_servers_watch_list(quib, settings_dir, scripted):
    server = scripted()
    start_quib(quib, settings_dir, server.port, ini=LOGGED_INI)
    conn = server.wait_connection()
    conn.wait_for(b":Alice Real\n")
    conn.send(WATCH_LOGON)
    quib.wait_logon()
    status = lambda: log_lines(settings_dir, "status")

    assert quib.command("/notify bob")[0] == 1
    conn.wait_for(b"WATCH +bob\n")
    wait_until(lambda: "* Added bob to your notify list" in status())
    assert quib.command("/notify bob")[0] == 1
    wait_until(lambda: "* bob is already in your notify list" in status())
    assert quib.command("/notify -n dan NetA,NetB friend from work")[0] == 1
    ini = settings_dir / "quib.ini"
    wait_until(lambda: ini_section(ini, "notify") == ["n0=bob", "n1=danNOTE:friend from workNETWORK:NetA,NetB"])

    assert quib.command("/notify -r bob")[0] == 1
    conn.wait_for(b"WATCH -bob\n")
    wait_until(lambda: "* Removed bob from your notify list" in status())
    wait_until(lambda: ini_section(ini, "notify") == ["n0=danNOTE:friend from workNETWORK:NetA,NetB"])
    assert quib.command("/notify off")[0] == 1
    conn.wait_for(b"WATCH C\n")
    wait_until(lambda: "* Notify is off" in status())
    assert quib.close_without_question() == 0
