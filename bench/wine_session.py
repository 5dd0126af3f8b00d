"""What the benches that drive quib.exe under Wine share: a display, a folder with a Wine
prefix and server of their own, a Quib without the test harness's journals, and one logged on
to a scripted server."""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import BUILD, WINE, Display, Quib, own_prefix, wine_env  # noqa: E402
from scripted_server import ScriptedServer  # noqa: E402

LOGON = b":irc.test 001 alice :Welcome alice!~alice@127.0.0.1\r\n:irc.test 376 alice :End of MOTD\r\n"


@contextlib.contextmanager
def wine_session(prefix):
    """Yields (display, folder): the caller's display or a new Xvfb, and a temporary folder
    with a prefix of its own whose Wine server is kept up (the shared one's serves others, and
    another Quib there would take the instance over), brought up to date before any timing.
    Afterwards the server and the display end and the folder goes."""
    display = Display()
    if os.environ.get("DISPLAY"):
        display.name = os.environ["DISPLAY"]
    else:
        display.start()
    folder = Path(tempfile.mkdtemp(prefix=prefix))
    own_prefix(folder)
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=wine_env(display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The first Wine program may bring the prefix up to date first; not inside a timing.
        subprocess.run([WINE, str(BUILD / "probe.exe"), "gone", "0"], env=wine_env(display), timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        yield display, folder
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(display), timeout=30)
        server.terminate()
        display.stop()
        shutil.rmtree(folder, ignore_errors=True)


def bench_quib(display, settings, args=()):
    """A Quib for timing: the test harness's journals would write a line per event."""
    quib = Quib(display, settings, list(args))
    for name in ("QUIB_EVENT_TRACE", "QUIB_TRACE_JOURNAL"):
        quib.env.pop(name, None)
    return quib


@contextlib.contextmanager
def logged_on(display, settings, real_name, logon=LOGON):
    """Yields (quib, conn): a bench Quib started as alice on a scripted server, logged on with
    logon once it sent its real name, the server's PING answered. A failure shows how Quib
    ended and the end of its Wine log. Afterwards Quib is killed and the server stops."""
    server = ScriptedServer()
    quib = bench_quib(display, settings, [f"-s127.0.0.1:{server.port}", "-nalice"])
    try:
        quib.start()
        conn = server.wait_connection()
        conn.wait_for(b":" + real_name.encode() + b"\n")
        conn.send(logon + b"PING :ready\r\n")
        conn.wait_for(b"PONG :ready")
        yield quib, conn
    except BaseException:
        log = settings.parent / f"{settings.name}.wine.log"
        print(f"quib exit {quib.proc.poll() if quib.proc else None}; its log ends:")
        print(log.read_text(errors="replace")[-2000:] if log.exists() else "(none)")
        raise
    finally:
        quib.kill()
        server.stop()
