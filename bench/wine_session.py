"""What the benches that drive quib.exe under Wine share: a display, a folder with a Wine
prefix and server of their own, and a Quib without the test harness's journals."""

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
