"""Server certificates under Wine: the judgement by trust, dates and name, the certificate
dialog and the list of remembered certificates, against ngircd's TLS port."""

import datetime
import subprocess
import time

import pytest
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

from conftest import Ngircd, free_port, unix_to_windows
from test_irc_servers import status_log
from test_sockets import QUIB_INI, run, value, wait_value

TRUST = "The certificate is certified by a trusted authority."
VALID = "The certificate is within its validity period."
EXPIRED = "The certificate has expired or is not valid yet."
NAME_OK = "The certificate's name matches the server."
NAME_BAD = "The certificate's name is not valid or does not match the server."
INVALID = "* The server's TLS certificate is not valid"


def make_cert(folder, name, cn="irc.test.local", sans=("irc.test.local",), days=(-1, 30), issuer=None):
    """A certificate (self-signed unless issuer=(cert, key) signs it); returns (cert, key)
    objects and writes NAME.crt and NAME.key."""
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.now(datetime.timezone.utc)
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Quib Tests")])
    signer_cert, signer_key = issuer if issuer else (None, key)
    builder = (x509.CertificateBuilder().subject_name(subject)
               .issuer_name(signer_cert.subject if signer_cert else subject)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now + datetime.timedelta(days=days[0]))
               .not_valid_after(now + datetime.timedelta(days=days[1])))
    if sans:
        alt = []
        for s in sans:
            if s[0].isdigit():
                import ipaddress
                alt.append(x509.IPAddress(ipaddress.ip_address(s)))
            else:
                alt.append(x509.DNSName(s))
        builder = builder.add_extension(x509.SubjectAlternativeName(alt), critical=False)
    builder = builder.add_extension(x509.BasicConstraints(ca=issuer is None or name.startswith("ca"), path_length=None),
                                    critical=True)
    cert = builder.sign(signer_key, hashes.SHA256())
    (folder / f"{name}.crt").write_bytes(cert.public_bytes(serialization.Encoding.PEM))
    (folder / f"{name}.key").write_bytes(key.private_bytes(serialization.Encoding.PEM,
                                                           serialization.PrivateFormat.PKCS8,
                                                           serialization.NoEncryption()))
    for f in (folder / f"{name}.crt", folder / f"{name}.key"):
        f.chmod(0o644)
    return cert, key


def fingerprint(path):
    out = subprocess.run(["openssl", "x509", "-noout", "-fingerprint", "-sha1", "-in", str(path)],
                         check=True, capture_output=True, text=True).stdout
    return out.strip().split("=", 1)[1].replace(":", "").upper()


class TlsIrc:
    """ngircd with a TLS port serving the given certificate file (leaf first, then the chain)."""

    def __init__(self, tmp_path, cert_file, key_file):
        self.tls_port = free_port()
        self.server = Ngircd(tmp_path / "ngircd", sections=f"""[SSL]
    CertFile = {cert_file}
    KeyFile = {key_file}
    Ports = {self.tls_port}
""")
        self.server.start()

    def stop(self):
        self.server.stop()


@pytest.fixture
def folder(tmp_path):
    f = tmp_path / "certs"
    f.mkdir()
    f.chmod(0o755)
    return f


def debug_text(path):
    return path.read_bytes() if path.exists() else b""


def wait_bytes(path, needle, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if needle in debug_text(path):
            return True
        time.sleep(0.2)
    return False


def wait_log(settings_dir, text, timeout=60, count=1):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if status_log(settings_dir).count(text) >= count:
            return True
        time.sleep(0.2)
    return False


def start_linked(quib, settings_dir, tmp_path, port, ssl_lines=""):
    debug = tmp_path / "debug.log"
    # A refused certificate ends the link before logon, which offers the connection-help tip;
    # these tests are about the certificate dialog alone, so the tips count as already seen.
    ini = QUIB_INI + "[wizard]\nwarning=7\n[ssl]\n" + ssl_lines
    (settings_dir / "quib.ini").write_text(ini.replace("\n", "\r\n"))
    quib.env["QUIB_DEBUG_TARGET"] = unix_to_windows(debug)
    quib.args = [f"-s127.0.0.1:+{port}", "-nalice"]
    quib.start()
    return debug


def ini_text(settings_dir):
    return (settings_dir / "quib.ini").read_text(errors="replace")


def test_asking_shows_why_and_remembering_accepts_the_next_time(quib, settings_dir, folder, tmp_path, screenshot):
    make_cert(folder, "self")
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port, "show=1\n")
        box = quib.dialog(60)
        assert box, "no certificate dialog"
        assert box["title"] == "Server Certificate"
        assert quib.ctl(box, 102).startswith(f"You are connecting to 127.0.0.1, port +{irc.tls_port}")
        assert quib.ctl(box, 103) == "Self-signed certificate"
        assert quib.ctl(box, 104) == VALID
        assert quib.ctl(box, 105) == NAME_BAD
        screenshot("tls_certificate_dialog")
        shown = {c["id"]: bool(c["visible"]) for c in box["children"]}
        assert shown[103] and shown[104] and shown[105] and not shown[106]
        # The view button swaps the three lines for the details.
        quib.ctl(box, 108, "click")
        time.sleep(0.5)
        box = quib.dialog(10)
        shown = {c["id"]: bool(c["visible"]) for c in box["children"]}
        assert shown[106] and not shown[103]
        details = quib.ctl(box, 106)
        assert details.startswith("Issued to:")
        assert "Host: irc.test.local" in details and "Organisation: Quib Tests" in details
        assert "Issued by:" in details and "Valid from " in details
        assert not wait_bytes(debug, b" 001 alice ", timeout=1)
        quib.ctl(box, 107, "key", 0x20)
        time.sleep(0.3)
        quib.ctl(box, 1, "click")
        assert wait_bytes(debug, b" 376 alice ")
        assert value(quib, "$ssl") == "$true"
        # Written at once, as the certificate's SHA-1 digest.
        deadline = time.time() + 5
        while time.time() < deadline and "[sslcache]" not in ini_text(settings_dir):
            time.sleep(0.1)
        assert f"n0={fingerprint(folder / 'self.crt')} {irc.tls_port} 127.0.0.1" in ini_text(settings_dir)
        # The next connection asks nothing.
        run(quib, "/disconnect")
        debug.write_bytes(b"")
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        assert wait_bytes(debug, b" 376 alice ")
        assert quib.dialog(1) is None
    finally:
        irc.stop()


def test_a_remembered_certificate_vouches_only_for_its_own_server(quib, settings_dir, folder, tmp_path):
    """An entry an older run wrote (the fingerprint alone) is asked about once more; accepted
    and remembered, it serves that host and port only: the same certificate under another
    name of the server is asked about again."""
    make_cert(folder, "self")
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        fp = fingerprint(folder / "self.crt")
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port, f"show=1\n[sslcache]\nn0={fp}\n")
        box = quib.dialog(60)
        assert box, "an entry without a host was taken for this one"
        quib.ctl(box, 107, "key", 0x20)
        time.sleep(0.3)
        quib.ctl(box, 1, "click")
        assert wait_bytes(debug, b" 376 alice ")
        deadline = time.time() + 5
        while time.time() < deadline and f"n0={fp} " not in ini_text(settings_dir):
            time.sleep(0.1)
        cache = ini_text(settings_dir).split("[sslcache]\n", 1)[1].split("[", 1)[0]
        assert cache.split() == [f"n0={fp}", str(irc.tls_port), "127.0.0.1"]
        run(quib, "/disconnect")
        debug.write_bytes(b"")
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        assert wait_bytes(debug, b" 376 alice ")
        assert quib.dialog(1) is None
        run(quib, "/disconnect")
        run(quib, f"/server localhost:+{irc.tls_port}")
        box = quib.dialog(60)
        assert box, "the certificate was taken on trust for another host"
        assert quib.ctl(box, 102).startswith(f"You are connecting to localhost, port +{irc.tls_port}")
        quib.ctl(box, 2, "click")
        gone(quib)
    finally:
        irc.stop()


def test_refusing_stops_the_retries_and_a_disconnect_closes_an_open_dialog(quib, settings_dir, folder, tmp_path):
    make_cert(folder, "self")
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port)
        box = quib.dialog(60)
        assert box, "no certificate dialog"
        quib.ctl(box, 2, "click")
        # Refused: no retry, so no second dialog, and no logon.
        gone(quib)
        closed_for_good(quib)
        assert quib.dialog(0) is None
        assert b" 001 alice " not in debug_text(debug)
        assert "[sslcache]" not in ini_text(settings_dir)
        # While the dialog is open, a disconnect cancels it and the program goes on.
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        box = quib.dialog(60)
        assert box, "no certificate dialog the second time"
        run(quib, "/disconnect")
        deadline = time.time() + 10
        while time.time() < deadline and quib.dialog(0.2):
            time.sleep(0.2)
        assert quib.dialog(0.5) is None
        assert value(quib, "$status") == "disconnected"
        assert b" 001 alice " not in debug_text(debug)
        # Left alone, the dialog cancels itself when its minute is up (its timer, fired now).
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        box = quib.dialog(60)
        assert box, "no certificate dialog the third time"
        assert quib.probe("timer", str(box["hwnd"]), "120").returncode == 0
        gone(quib)
        closed_for_good(quib)
        assert quib.dialog(0) is None
        assert b" 001 alice " not in debug_text(debug)
    finally:
        irc.stop()


def test_another_link_logs_on_while_a_certificate_dialog_waits(quib, settings_dir, folder, tmp_path):
    """The first link's certificate is asked about; a second link, to a server the
    authorities file trusts, makes its handshake and logs on meanwhile, and closing it then
    leaves the first link's question standing."""
    make_cert(folder, "self")
    make_cert(folder, "good", sans=("127.0.0.1",))
    asked = TlsIrc(tmp_path / "asked", folder / "self.crt", folder / "self.key")
    trusted = TlsIrc(tmp_path / "trusted", folder / "good.crt", folder / "good.key")
    try:
        debug = start_linked(quib, settings_dir, tmp_path, asked.tls_port,
                             f"show=1\nca={unix_to_windows(folder / 'good.crt')}\n")
        box = quib.dialog(60)
        assert box, "no certificate dialog"
        run(quib, f"/server -m 127.0.0.1:+{trusted.tls_port}")
        assert wait_bytes(debug, b" 376 alice ")
        assert quib.dialog(1), "the dialog closed before the second link logged on"
        assert value(quib, "$scon(0) $scon(2).ssl") == "2 $true"
        assert run(quib, "/scon 2 /disconnect") == 1
        assert quib.dialog(1), "the dialog closed with the second link"
        quib.ctl(box, 2, "click")
        gone(quib)
        assert value(quib, "$scon(1).status") == "disconnected"
    finally:
        asked.stop()
        trusted.stop()


def closed_for_good(quib):
    """Waits until the link is closed with no retry armed (a pending retry reads as
    connecting), then until everything the close posted is handled: a retry's dialog or line
    would have come by then."""
    assert wait_value(quib, "$status", "disconnected") == "disconnected"
    quib.settle()


def gone(quib, timeout=10):
    deadline = time.time() + timeout
    while time.time() < deadline and quib.dialog(0.2):
        time.sleep(0.2)
    assert quib.dialog(0.5) is None, "the dialog stayed open"


KEY_FAILED = "* Unable to load the TLS private key file"


def encrypt_key(folder, name, passphrase, cipher="-aes256", form=()):
    """NAME.key under the cipher with the passphrase, as NAME-locked.key (PKCS#8 unless form
    says otherwise)."""
    locked = folder / f"{name}-locked.key"
    subprocess.run(["openssl", "pkey", "-in", str(folder / f"{name}.key"), cipher, *form, "-passout",
                    f"pass:{passphrase}", "-out", str(locked)], check=True, capture_output=True)
    locked.chmod(0o644)
    return locked


def locked_client_key(folder, *cipher_and_form):
    """A server certificate and alice's client certificate, her key locked by "sesame"."""
    make_cert(folder, "self")
    make_cert(folder, "client", cn="alice", sans=())
    return encrypt_key(folder, "client", "sesame", *cipher_and_form)


def start_asking_passphrase(quib, settings_dir, tmp_path, irc, folder, locked):
    """Quib started to link to irc with alice's certificate and locked key: the debug log and
    the passphrase dialog it asks with."""
    debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port,
                         f"show=2\ncert={unix_to_windows(folder / 'client.crt')}\n"
                         f"key={unix_to_windows(locked)}\n")
    box = quib.dialog(60)
    assert box, "no passphrase dialog"
    return debug, box


def test_a_locked_client_key_asks_for_its_passphrase_once_per_run(quib, settings_dir, folder, tmp_path):
    locked = locked_client_key(folder)
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        debug, box = start_asking_passphrase(quib, settings_dir, tmp_path, irc, folder, locked)
        assert box["title"] == "Enter the password of the TLS private key"
        shown = {c["id"]: bool(c["visible"]) for c in box["children"]}
        assert shown[131] and not shown[132] and not shown[133]
        # A wrong passphrase: the key does not load, the link fails and is not retried.
        quib.ctl(box, 131, "settext", "wrong")
        quib.ctl(box, 1, "click")
        assert wait_log(settings_dir, KEY_FAILED)
        closed_for_good(quib)
        assert quib.dialog(0) is None
        assert b" 001 alice " not in debug_text(debug)
        # The next attempt asks again; left alone, the question cancels itself.
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        box = quib.dialog(60)
        assert box, "not asked again after a wrong passphrase"
        assert quib.probe("timer", str(box["hwnd"]), "120").returncode == 0
        # One answer serves the whole load, though the library may ask once per key format.
        gone(quib)
        assert wait_log(settings_dir, KEY_FAILED, count=2)
        # The right one logs on, and is not asked for again in this run.
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        box = quib.dialog(60)
        assert box, "not asked after a cancelled question"
        quib.ctl(box, 131, "settext", "sesame")
        quib.ctl(box, 1, "click")
        assert wait_bytes(debug, b" 376 alice ")
        run(quib, "/disconnect")
        debug.write_bytes(b"")
        run(quib, f"/server 127.0.0.1:+{irc.tls_port}")
        assert wait_bytes(debug, b" 376 alice ")
        assert quib.dialog(1) is None
        assert "sesame" not in ini_text(settings_dir)
    finally:
        irc.stop()


@pytest.mark.parametrize("cipher, form, header", [
    # Older key files: the traditional form with its cipher named in the PEM header, and
    # PKCS#8 under 3DES.
    ("-des3", ("-traditional",), b"DEK-Info: DES-EDE3-CBC,"),
    ("-aes128", ("-traditional",), b"DEK-Info: AES-128-CBC,"),
    ("-des3", (), b"-----BEGIN ENCRYPTED PRIVATE KEY-----"),
])
def test_locked_client_keys_of_older_forms_log_on_with_their_passphrase(quib, settings_dir, folder, tmp_path,
                                                                        cipher, form, header):
    locked = locked_client_key(folder, cipher, form)
    assert header in locked.read_bytes()
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        debug, box = start_asking_passphrase(quib, settings_dir, tmp_path, irc, folder, locked)
        quib.ctl(box, 131, "settext", "sesame")
        quib.ctl(box, 1, "click")
        assert wait_bytes(debug, b" 376 alice ")
        assert status_log(settings_dir).count(KEY_FAILED) == 0
    finally:
        irc.stop()


@pytest.mark.parametrize("lines, message", [
    # A key of another kind than the certificate's loads, and then does not match it; one of
    # the same kind is refused as it loads.
    ("cert={client}\nkey={rsa_key}\n", "* The TLS private key does not match the certificate"),
    ("cert={client}\nkey={other_key}\n", KEY_FAILED),
    ("ca={missing}\n", "* Unable to load the trusted certificate authorities file"),
    ("cert={missing}\n", "* Unable to load the TLS certificate file"),
    ("cert={client}\nkey={broken}\n", KEY_FAILED),
])
def test_client_files_that_do_not_load_stop_the_link(quib, settings_dir, folder, tmp_path, lines, message):
    """The reason shows once in the status window and the link is not retried; a script
    socket with the same files just ends (SOCKCLOSE 5) without a message."""
    make_cert(folder, "self")
    make_cert(folder, "client", cn="alice", sans=())
    make_cert(folder, "other", cn="bob", sans=())
    broken = folder / "broken.key"
    broken.write_text("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n")
    rsa_key = folder / "rsa.key"
    subprocess.run(["openssl", "genrsa", "-out", str(rsa_key), "2048"], check=True, capture_output=True)
    rsa_key.chmod(0o644)
    names = {"client": folder / "client.crt", "other_key": folder / "other.key", "missing": folder / "none.crt",
             "broken": broken, "rsa_key": rsa_key}
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        (settings_dir / "events.txt").write_text(
            "on *:SOCKOPEN:*:hadd -m open $sockname $sockerr\r\non *:SOCKCLOSE:*:hadd -m close $sockname $sockerr\r\n")
        ssl_lines = "show=2\n" + lines.format(**{k: unix_to_windows(v) for k, v in names.items()})
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port, ssl_lines + "[rfiles]\nn2=events.txt\n")
        assert wait_log(settings_dir, message)
        closed_for_good(quib)
        assert status_log(settings_dir).count(message) == 1
        assert b" 001 alice " not in debug_text(debug)
        run(quib, f"/sockopen -e s 127.0.0.1 {irc.tls_port}")
        deadline = time.time() + 30
        while time.time() < deadline and value(quib, "$hget(close,s)$hget(open,s)") == "":
            time.sleep(0.2)
        assert value(quib, "$hget(close,s)") == "5"
        assert value(quib, "$hget(open,s)") == ""
        assert status_log(settings_dir).count(message) == 1
    finally:
        irc.stop()


def test_rejecting_and_accepting_without_asking(quib_factory, settings_dir, folder, tmp_path):
    make_cert(folder, "self")
    irc = TlsIrc(tmp_path, folder / "self.crt", folder / "self.key")
    try:
        quib = quib_factory(settings_dir)
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port, "show=0\n")
        assert wait_log(settings_dir, INVALID)
        assert quib.dialog(1) is None
        assert b" 001 alice " not in debug_text(debug)
        quib.close_without_question()
        quib.kill()

        quib = quib_factory(settings_dir)
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port, "show=2\n")
        assert wait_bytes(debug, b" 376 alice ")
        quib.close_without_question()
    finally:
        irc.stop()


def test_dates_and_names_of_certificates_signed_by_a_known_authority(quib, settings_dir, folder, tmp_path):
    """[ssl] ca names the test authority: a valid leaf for 127.0.0.1 passes silently; an
    expired one or one for another name is asked about with the reason marked."""
    ca = make_cert(folder, "ca", cn="Quib Test Authority", sans=())
    make_cert(folder, "good", sans=("localhost", "127.0.0.1"), days=(-1, 9300), issuer=ca)
    make_cert(folder, "old", sans=("127.0.0.1",), days=(-30, -1), issuer=ca)
    make_cert(folder, "other", sans=("other.test",), issuer=ca)
    ca_line = f"ca={unix_to_windows(folder / 'ca.crt')}\n"
    servers = {n: TlsIrc(tmp_path / n, folder / f"{n}.crt", folder / f"{n}.key") for n in ("good", "old", "other")}
    try:
        debug = start_linked(quib, settings_dir, tmp_path, servers["good"].tls_port, ca_line)
        assert wait_bytes(debug, b" 376 alice ")
        assert quib.dialog(1) is None
        run(quib, "/disconnect")

        # The library names the expiry itself; the name check is the program's.
        for name, trust, dates, names in (("old", "Certificate has expired", EXPIRED, NAME_OK),
                                          ("other", TRUST, VALID, NAME_BAD)):
            run(quib, f"/server 127.0.0.1:+{servers[name].tls_port}")
            box = quib.dialog(60)
            assert box, f"no dialog for {name}"
            assert quib.ctl(box, 103) == trust, name
            assert quib.ctl(box, 104) == dates, name
            assert quib.ctl(box, 105) == names, name
            quib.ctl(box, 2, "click")
            gone(quib)
            assert quib.dialog(5) is None
    finally:
        for s in servers.values():
            s.stop()


def test_an_authority_missing_from_the_chain_is_not_trusted(quib_factory, settings_dir, folder, tmp_path):
    """Leaf signed by an intermediate whose root is not in [ssl] ca (the chain sent, the right
    name): refused with the notice under show=0; with the root in [ssl] ca it passes silently."""
    root = make_cert(folder, "ca-root", cn="Quib Test Root", sans=())
    make_cert(folder, "ca-other", cn="Quib Other Root", sans=())
    middle = make_cert(folder, "ca-middle", cn="Quib Test Intermediate", sans=(), issuer=root)
    make_cert(folder, "leaf", sans=("127.0.0.1",), issuer=middle)
    chain = folder / "chain.crt"
    chain.write_bytes((folder / "leaf.crt").read_bytes() + (folder / "ca-middle.crt").read_bytes())
    chain.chmod(0o644)
    irc = TlsIrc(tmp_path, chain, folder / "leaf.key")
    try:
        quib = quib_factory(settings_dir)
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port,
                             f"show=0\nca={unix_to_windows(folder / 'ca-other.crt')}\n")
        assert wait_log(settings_dir, INVALID)
        assert b" 001 alice " not in debug_text(debug)
        quib.close_without_question()
        quib.kill()

        quib = quib_factory(settings_dir)
        debug = start_linked(quib, settings_dir, tmp_path, irc.tls_port,
                             f"show=0\nca={unix_to_windows(folder / 'ca-root.crt')}\n")
        assert wait_bytes(debug, b" 376 alice ")
        quib.close_without_question()
    finally:
        irc.stop()
