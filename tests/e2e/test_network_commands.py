"""DCC and network commands typed into a running Quib: the settings they write to quib.ini,
the DCC and finger services they ask, and what ngircd and a second user see."""

import socket

from test_channels import QUIB_INI, start_quib
from conftest import unix_to_windows, wait_until
from test_frame import option, read_ini


def listening(port):
    """Whether something takes connections on the port of this machine."""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


def test_dcc_and_network_settings_reach_quib_ini(quib):
    quib.start()
    for line in ("/dcc maxcps 100", "/dcc packetsize 1000", "/dcc passive on", "/creq +m auto",
                 "/sreq ignore", "/fsend off", "/pdcc on"):
        assert quib.command(line)[0] == 1, line
    assert option(quib.settings, "n5", 27) == "512"
    assert option(quib.settings, "n0", 20) == "1024"
    assert option(quib.settings, "n3", 36) == "1"
    assert (option(quib.settings, "n0", 17), option(quib.settings, "n0", 19)) == ("1", "1")
    assert option(quib.settings, "n0", 14) == "2"
    assert option(quib.settings, "n3", 9) == "0"
    assert option(quib.settings, "n5", 11) == "500000"

    assert quib.command("/firewall -m5 on 127.0.0.1:1081 user pw")[0] == 1
    socks = read_ini(quib.settings)["socks"]
    assert (socks["enabled"], socks["method"], socks["hostname"], socks["port"], socks["userid"]) == \
        ("yes", "5", "127.0.0.1", "1081", "user")
    assert socks["pw"] and "pw" not in socks["pw"]
    assert quib.command("/firewall +d off")[0] == 1
    socks = read_ini(quib.settings)["socks"]
    assert (socks["enabled"], socks["dccs"]) == ("no", "yes")

    assert quib.command("/identd on quib")[0] == 1
    ident = read_ini(quib.settings)["ident"]
    assert (ident["active"], ident["userid"]) == ("yes", "quib")
    # With no logon waiting for an answer nothing listens yet (test_ident covers the listener).
    assert quib.command("/identd off")[0] == 1
    assert read_ini(quib.settings)["ident"]["active"] == "no"

    assert quib.command("/dcc server +s-cf on 59")[0] == 1
    assert read_ini(quib.settings)["dccserver"]["n0"] == "1,59,1,0,0,1"
    wait_until(lambda: listening(59))
    assert quib.command("/dcc server off")[0] == 1
    assert read_ini(quib.settings)["dccserver"]["n0"].startswith("0,59,")
    wait_until(lambda: not listening(59))

    assert quib.command("/dcc trust 1.2.3.4")[0] == 1
    assert quib.command("/dcc trust 1.2.3.4")[0] == 1
    trusted = read_ini(quib.settings)["trusted"]
    assert trusted == {"n0": "1.2.3.4"}

    assert quib.command("/dcc foo")[0] == 0
    assert quib.command("/dcc")[0] == 0
    assert quib.command("/dcc chat bob")[0] == 1
    # Not connected: no chat starts (tests/e2e/test_dcc_chat.py follows connected ones).
    assert quib.evaluate("$chat(0)")[1] == "0"
    # A nick is found through USERHOST, which needs a connection (tests/e2e/test_finger.py).
    assert quib.command("/finger bob")[0] == 0
    assert quib.close_without_question() == 0

    # What was written is what the next start reads.
    quib.start()
    assert quib.evaluate("$dccport")[1] == "59"
    assert quib.command("/firewall")[0] == 1
    assert quib.close_without_question() == 0


def test_lookups_local_address_and_busy_notices_on_ngircd(quib, settings_dir, ngircd, irc_peer, tmp_path):
    # At most no file-server sessions: a request from outside is turned away.
    ini = QUIB_INI.replace("[options]\n", "[options]\nn2=" + "," * 21 + "0\n")
    start_quib(quib, settings_dir, ngircd.port, ini)
    quib.wait_logon()
    assert quib.command("/join #test")[0] == 1
    wait_until(lambda: quib.evaluate("$iif($me ison #test,T,F)")[1] == "T")
    bob = irc_peer("bob")
    bob.send("JOIN #test")
    bob.expect("JOIN")
    # bob's join gives the address list his address.
    wait_until(lambda: quib.evaluate("$iif(bob ison #test,T,F)")[1] == "T")

    # The own address from the server's USERHOST answer.
    assert quib.command("/localinfo -u")[0] == 1
    wait_until(lambda: quib.evaluate("$ip")[1] == "127.0.0.1")
    assert quib.command("/localinfo myhost 10.1.2.3")[0] == 1
    assert quib.command("/saveini")[0] == 1
    local = read_ini(quib.settings)["local"]
    assert (local["local"], local["localip"], local["longip"]) == ("myhost", "10.1.2.3", "167838211")

    # Lookups: a host, a nick the address list knows, and one only the server can answer.
    assert quib.command("/dns 127.0.0.1")[0] == 1
    assert quib.command("/dns bob")[0] == 1
    assert quib.command("/dns nobody")[0] == 1
    fired = wait_until(lambda: (lambda d: d if len(d) >= 3 else None)(
        [r for r in quib.journal("event_fire") if r[1].upper() == "DNS"]), timeout=60)
    assert len(fired) >= 3

    # A command the server knows and Quib does not passes through: ngircd answers 421.
    assert quib.command("/dccallow +x")[0] == 1
    wait_until(lambda: any(r[1] == "421" for r in quib.journal("event_fire")))

    # From outside, with no room for a file server, bob is told so.
    share = tmp_path / "share"
    share.mkdir()
    assert quib.command(f"/fserve bob 3 {unix_to_windows(share)}", mode=5)[0] == 0
    line = bob.expect("NOTICE bob")
    assert "file server is busy" in line
    assert quib.close_without_question() == 0
