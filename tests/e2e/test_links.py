"""irc: links handed to a running Quib: the server command they become, and the refusal of
links whose fields would add a switch or a second command."""

QUIB_INI = """[quib]
user=Alice Real
email=alice@example.org
nick=alice
[options]
n4=""" + "," * 33 + """0
"""


def start_quib(quib, settings_dir):
    (settings_dir / "quib.ini").write_text(QUIB_INI.replace("\n", "\r\n"))
    quib.args = ["-noconnect"]
    return quib.start()


def test_link_password_goes_to_the_server_and_the_nick_stays(quib, settings_dir, scripted):
    server = scripted()
    start_quib(quib, settings_dir)
    assert quib.copydata(f"irc://pw@127.0.0.1:{server.port}/c") == 1
    conn = server.wait_connection()
    got = conn.wait_for(b":Alice Real\n")
    assert got.startswith(b"PASS pw\nNICK alice\n")
    assert quib.close_without_question() == 0


def test_hostile_links_run_nothing(quib, settings_dir, scripted):
    server = scripted()
    start_quib(quib, settings_dir)
    for link in (f"irc://-m@127.0.0.1:{server.port}/c",
                 f"irc://127.0.0.1:{server.port}/c?-x",
                 f"irc://127.0.0.1:{server.port}/c\x03" "4",
                 f"127.0.0.1:{server.port},#x | //set %pwned 1"):
        assert quib.copydata(link) == 1
    # A good link after them: the first connection the server sees is its own.
    assert quib.copydata(f"irc://127.0.0.1:{server.port}/ok") == 1
    got = server.wait_connection().wait_for(b":Alice Real\n")
    assert got.startswith(b"NICK alice\n")
    assert len(server.connections) == 1
    assert quib.evaluate("$var(%pwned,0)")[1] == "0"
    assert quib.close_without_question() == 0
