"""Fixtures of the end-to-end tests: a display, the Wine prefix, a settings folder per test,
Quib under Wine started and stopped by its own process id, the window probe, screenshots,
and a real IRC server (ngircd) on 127.0.0.1."""

import ctypes
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

import stacks as stacks_module
from scripted_server import ScriptedServer

def no_address_randomization():
    """Turns address randomization off for the programs started from here on (the flag goes
    to every child), for the reason tools/wine-exec gives: with it, about one Wine start in a
    thousand ends at once with exit code 1, before the program's first line has run."""
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(0xFFFFFFFF)
    if current != -1:
        libc.personality(current | 0x0040000)  # ADDR_NO_RANDOMIZE


no_address_randomization()

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("QUIB_BUILD_DIR", ROOT / "build" / "x64"))
CACHE = Path(os.environ.get("QUIB_CACHE", Path.home() / ".cache" / "quib"))
WINE = "/usr/lib/wine/wine64"
ARTIFACTS = Path(os.environ.get("QUIB_ARTIFACTS", ROOT / "build" / "e2e-artifacts"))
# A hang report samples the stacks up to this many times, this many seconds apart, starting no
# sample after the budget. One winedbg attach with its backtraces takes 4 s, and 6 s each with
# three at once on 8 cores at a load of 10; a run stopped at its limit still gives what it printed.
STACK_SAMPLES = 4
STACK_SAMPLE_GAP = 0.5
STACK_SAMPLING_SECONDS = 150
WINEDBG_SECONDS = 60


def unix_to_windows(path):
    """Wine maps the Linux root to drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def set_option_unless_given(settings, key, position, value):
    """Makes quib.ini in the folder hold the value at the position of the [options] key nK,
    unless the file gives that position a value of its own; the rest of the file keeps its
    bytes."""
    path = Path(settings) / "quib.ini"
    text = path.read_bytes().decode("latin-1") if path.exists() else ""
    newline = "\r\n" if "\r\n" in text or not text else "\n"
    lines = text.splitlines(keepends=True)
    if lines and not lines[-1].endswith(("\r", "\n")):
        lines[-1] += newline
    fresh = key + "=" + "," * position + value + newline
    section = None
    header = None
    for i, line in enumerate(lines):
        stripped = line.strip()
        if stripped.startswith("[") and "]" in stripped:
            section = stripped[1:stripped.index("]")].strip().lower()
            if section == "options" and header is None:
                header = i
            continue
        name, _, text_value = line.partition("=")
        if section == "options" and name.strip().lower() == key:
            fields = text_value.rstrip("\r\n").split(",")
            if len(fields) > position and fields[position].strip():
                return
            fields += [""] * (position + 1 - len(fields))
            fields[position] = value
            lines[i] = name + "=" + ",".join(fields) + line[len(line.rstrip("\r\n")):]
            break
    else:
        if header is None:
            lines += ["[options]" + newline, fresh]
        else:
            lines.insert(header + 1, fresh)
    path.write_bytes("".join(lines).encode("latin-1"))


def mark_set_up(settings):
    """Makes quib.ini in the folder say that the user has been through the first start: the
    options dialog start-up opens while n2 position 1 is on would cover every dialog a test
    waits for. A test's own n2 position 1 stays; the rest of the file keeps its bytes."""
    set_option_unless_given(settings, "n2", 1, "0")


def shut_folder_on_connect(settings):
    """Keeps the channels folder from opening at each logon (n4 position 19, on by default):
    it too would cover every dialog a test waits for. A test's own choice stays."""
    set_option_unless_given(settings, "n4", 19, "0")


def wait_until(check, timeout=60):
    """check()'s first true value; fails the test when none comes in time."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("condition not met in time")


def status_lines(quib, last=None, separators=True):
    """The status window's lines (only the last ones with last); without separators, less the
    "-" lines that follow errors."""
    lines = quib.window_lines("Status Window", last)
    return lines if separators else [line for line in lines if line != "-"]


def new_status_lines(quib, before_count):
    """The status lines printed after the first before_count ones, less the "-" separators
    that follow errors (they come and go with the window's own spacing)."""
    return [line for line in status_lines(quib)[before_count:] if line != "-"]


def ini_section(path, name):
    """The non-empty lines of an ini file's [name] section."""
    lines, inside = [], False
    for line in path.read_text(errors="replace").splitlines():
        if line.startswith("["):
            inside = line.strip().lower() == f"[{name}]"
        elif inside and line:
            lines.append(line)
    return lines


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Parallel workers (pytest -n) are numbered gw0, gw1, ...; a run without them is worker 0.
WORKER = os.environ.get("PYTEST_XDIST_WORKER", "")
WORKER_INDEX = int(WORKER[2:]) if WORKER.startswith("gw") and WORKER[2:].isdigit() else 0


def display_lock_pid(n):
    """The process that holds display n's lock file, or None."""
    try:
        return int(Path(f"/tmp/.X{n}-lock").read_text().strip())
    except (OSError, ValueError):
        return None


class Display:
    def __init__(self, width=1024, height=768):
        self.width, self.height = width, height
        self.proc = None
        self.name = None

    def start(self):
        # Each worker looks in a range of its own, so two workers never start the same
        # display number and take each other's for their own.
        first = 120 + 20 * WORKER_INDEX
        for n in range(first, first + 20):
            if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            proc = subprocess.Popen(
                ["Xvfb", f":{n}", "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 10
            while time.time() < deadline:
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    # Another test session may have taken the number a moment earlier: the
                    # display is ours only when our server holds its lock.
                    if proc.poll() is None and display_lock_pid(n) == proc.pid:
                        self.proc, self.name = proc, f":{n}"
                        return self
                    break
                if proc.poll() is not None:
                    break
                time.sleep(0.05)
            proc.kill()
            proc.wait()
        raise RuntimeError("could not start Xvfb")

    def stop(self):
        if self.proc:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
            self.proc = None

    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", self.name, "-window", "root", str(path)],
                       check=True, timeout=30)
        return path


def wine_env(display):
    env = dict(os.environ)
    env["WINEPREFIX"] = env.get("WINEPREFIX", str(CACHE / "wineprefix"))
    # Wine's own error messages stay on: they name what ended a program before it could say so.
    env["WINEDEBUG"] = os.environ.get("QUIB_WINEDEBUG", "-all,err+all")
    env["WINEARCH"] = "win64"
    env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env["DISPLAY"] = display.name
    return env


def run_wine(args, env, timeout):
    """Runs a Windows program and returns it as subprocess.run would, with text output. The output
    goes through files, not pipes: a Wine service the program starts on the way (rpcss, under
    load) keeps its standard handles, and a pipe would stay open until that service ends."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen([WINE, *args], env=env, stdout=out, stderr=err)
        # Universal newlines, as text=True would give.
        read = lambda f: (f.seek(0), f.read().decode(errors="replace"))[1].replace("\r\n", "\n").replace("\r", "\n")
        try:
            code = p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise subprocess.TimeoutExpired(p.args, timeout, read(out), read(err))
        return subprocess.CompletedProcess(p.args, code, read(out), read(err))


class Prober:
    """The window probe kept running ("probe serve"): one Wine program start per worker instead
    of one per request, which under load cost up to a second each. Every request names the
    frame it looks for and the log it writes to, so all instances of a worker share it. Answers
    as subprocess.run would; a probe that ended is started again."""

    END = re.compile(rb"\x1e(-?\d+)\x1e\r?\n$")

    def __init__(self, env):
        self.env = dict(env)
        self.proc = None
        self.err = None
        self.lock = threading.Lock()

    def stop(self):
        if self.proc:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
            self.proc.stdout.close()
            self.err.close()
            self.proc = None

    def start(self):
        self.stop()
        # Error output through a file, as run_wine does: a Wine service the probe starts keeps it.
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([WINE, str(BUILD / "probe.exe"), "serve"], env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err, bufsize=0)

    def run(self, args, match, log, timeout):
        """Runs one request on the frame whose command line holds match (any frame when it is
        empty), logging the exchange to the Windows path log (none when empty)."""
        with self.lock:
            return self._run(args, match, log, timeout)

    def _run(self, args, match, log, timeout):
        if self.proc is None or self.proc.poll() is not None:
            self.start()
        request = " ".join(word.encode().hex() for word in [match, log, *args])
        error_start = self.err.seek(0, 2)
        read_error = lambda: (self.err.seek(error_start), self.err.read())[1]
        text = lambda b: b.decode(errors="replace").replace("\r\n", "\n").replace("\r", "\n")
        out = b""
        try:
            self.proc.stdin.write(request.encode() + b"\n")
        except OSError:
            pass
        deadline = time.time() + timeout
        fd = self.proc.stdout.fileno()
        while True:
            m = self.END.search(out)
            if m:
                return subprocess.CompletedProcess(args, int(m.group(1)), text(out[:m.start()]), text(read_error()))
            left = deadline - time.time()
            if left <= 0:
                self.proc.kill()
                self.proc.wait()
                raise subprocess.TimeoutExpired(args, timeout, text(out), text(read_error()))
            ready, _, _ = select.select([fd], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    # The probe ended inside the request: its exit code is the request's.
                    code = self.proc.wait()
                    return subprocess.CompletedProcess(args, code, text(out), text(read_error()))
                out += chunk


# The probes of this worker, one per Wine setting (prefix, display, debug channels): the
# instance's own settings travel in each request, and nothing else of its environment reaches
# the probe.
_probers = {}


def prober_for(env):
    key = tuple(sorted((k, v) for k, v in env.items() if k.startswith("WINE") or k == "DISPLAY"))
    if key not in _probers:
        _probers[key] = Prober({k: v for k, v in env.items() if not k.startswith("QUIB_")})
    return _probers[key]


def stop_probers():
    for prober in _probers.values():
        prober.stop()
    _probers.clear()


class Quib:
    """One Quib process under Wine with its own settings folder."""

    def __init__(self, display, settings, args=(), artifacts=None):
        self.display = display
        self.settings = Path(settings)
        # Where this instance's logs and a screenshot go when its test fails.
        self.artifacts = Path(artifacts) if artifacts else ARTIFACTS / "unnamed"
        self.saved = False
        self.args = list(args)
        self.proc = None
        # Only tests of the first start itself start without the first start marked done.
        self.first_start = False
        self.env = wine_env(display)
        self.log = None
        # A test may run a copy from another folder (one without the TLS libraries).
        self.exe = BUILD / "quib.exe"
        # The program's test trace (event firings and a few steps) goes to this file.
        self.journal_path = self.settings.parent / f"{self.settings.name}.trace.log"
        self.env["QUIB_TRACE_JOURNAL"] = unix_to_windows(self.journal_path)
        # Every event firing is noted there too, so tests see which events fired.
        self.env["QUIB_EVENT_TRACE"] = "1"
        # The probe then only sees this instance's frame.
        self.env["QUIB_PROBE_MATCH"] = unix_to_windows(self.settings)
        # Both sides of every external-control exchange log their steps here.
        self.extctl_log = self.settings.parent / f"{self.settings.name}.extctl.log"
        self.env["QUIB_EXTCTL_LOG"] = unix_to_windows(self.extctl_log)
        # How many times settle() has run: each one waits for its own numbered mark.
        self.settles = 0

    def start(self, extra_args=(), wait=True):
        exe = self.exe
        assert exe.exists(), f"{exe} is not built"
        self.settings.mkdir(parents=True, exist_ok=True)
        if not self.first_start:
            mark_set_up(self.settings)
        shut_folder_on_connect(self.settings)
        argv = [WINE, str(exe), "-r" + unix_to_windows(self.settings) + "\\", *self.args, *extra_args]
        self.log = open(self.settings.parent / f"{self.settings.name}.wine.log", "w")
        # Start-up is judged by what this run adds to the journal.
        self.journal_start = self.journal_path.stat().st_size if self.journal_path.exists() else 0
        self.proc = subprocess.Popen(argv, env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        if wait:
            self.wait_frame()
        return self

    def probe(self, *args, timeout=60, any_frame=False):
        """Runs the probe on this instance's frame, or on any "Quib" frame with any_frame."""
        started = time.time()
        try:
            r = self._probe_run([str(a) for a in args], any_frame, timeout)
        except subprocess.TimeoutExpired as e:
            self.note(f"probe {' '.join(map(str, args))[:200]}: did not end in {timeout} s, error output {e.stderr[:300]!r}")
            raise
        # The test's side of the log: what came back, also from a probe that never got to log.
        self.note(f"probe {' '.join(map(str, args))[:200]}: exit {r.returncode} after {time.time() - started:.3f} s, "
                  f"{len(r.stdout)} characters out" + (f", error output {r.stderr[:300]!r}" if r.stderr else ""))
        return r

    def _probe_run(self, args, any_frame, timeout):
        # The settings as they are now: a test may change them after the instance was made.
        match = "" if any_frame else self.env.get("QUIB_PROBE_MATCH", "")
        return prober_for(self.env).run(args, match, self.env.get("QUIB_EXTCTL_LOG", ""), timeout)

    def note(self, text):
        """Appends a line of the test's own to the external-control log."""
        now = time.time()
        stamp = time.strftime("%H:%M:%S", time.localtime(now)) + f".{int(now * 1000) % 1000:03d}"
        self.extctl_log.parent.mkdir(parents=True, exist_ok=True)
        with open(self.extctl_log, "a") as f:
            f.write(f"{stamp} test {os.getpid()} {text}\n")

    def wait_frame(self, seconds=60):
        try:
            r = self.probe("wait", str(seconds), timeout=seconds + 30)
            failed = r.returncode != 0 and f"probe exit {r.returncode}"
        except subprocess.TimeoutExpired:
            # The probe is a Wine program too: on a starved machine its own start can eat the time.
            failed = f"the probe itself did not end in {seconds + 30}s"
        if failed:
            exited = self.proc.poll()
            folder = self.save_artifacts()
            # CI keeps only the output: what the program got to, and where it waits, go in the message.
            raise AssertionError(f"no Quib frame after {seconds}s (exit {exited}, {failed}); "
                                 f"its logs and a screenshot are in {folder}\n" + self.hang_report(folder))
        # The frame exists before it is shown and laid out: give it a moment to get there.
        deadline = time.time() + 10
        while time.time() < deadline:
            r = self.probe("info")
            if r.returncode == 0 and json.loads(r.stdout).get("visible"):
                break
            time.sleep(0.1)
        # The probe's requests are sent messages, which run ahead of the posted start-up steps:
        # a test that acts at once could beat the loading of its scripts. START firing marks
        # the end of start-up.
        if not self.first_start and not self.started_up(30):
            self.note("start: no START event in the journal after 30 s")

    def started_up(self, seconds):
        deadline = time.time() + seconds
        while True:
            if self.journal_path.exists():
                with open(self.journal_path, "rb") as f:
                    f.seek(getattr(self, "journal_start", 0))
                    if b"\nremote_fire_load_start\t65\n" in b"\n" + f.read():
                        return True
            if time.time() >= deadline or self.proc.poll() is not None:
                return False
            time.sleep(0.05)

    def info(self):
        r = self.probe("info")
        assert r.returncode == 0, r.stdout + r.stderr
        return json.loads(r.stdout)

    def close(self, timeout=30):
        """Asks the frame to close and returns the process's exit code."""
        self.probe("close")
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=30):
        return self.proc.wait(timeout)

    def close_without_question(self, timeout=30):
        """Closes with the no-confirmation flag and returns the process's exit code."""
        self.probe("close", "1")
        return self.wait_exit(timeout)

    # ---- External control: the interface other programs use ------------------------------

    def _control(self, *args, timeout=90):
        r = self.probe(*[str(a) for a in args], timeout=timeout)
        assert r.returncode == 0, f"probe {args[0]} exit {r.returncode}: {r.stdout}{r.stderr}"
        return json.loads(r.stdout)

    def command(self, text, mode=1, index=0, size=4096, window=0):
        """Runs a line through WM_USER+200 (mode: its wParam bits) over the mapping
        "Quib<index>" of size bytes, sent to the frame or to the window handle given;
        returns (answer, text written back)."""
        d = self._control("command", mode, text, index, size, window)
        return d["answer"], d["text"]

    def evaluate(self, text, index=0, size=4096):
        """Evaluates a text through WM_USER+201; returns (answer, result written back)."""
        d = self._control("evaluate", text, index, size)
        return d["answer"], d["text"]

    def window_lines(self, name="Status Window", last=None):
        """A window's text lines, oldest first (only the last ones with last)."""
        count = int(self.evaluate(f"$line({name},0)")[1] or 0)
        first = 1 if last is None else max(1, count - last + 1)
        return [self.evaluate(f"$line({name},{n})")[1] for n in range(first, count + 1)]

    def dialog_closed(self, d=None, timeout=30):
        """Waits until the dialog d's window is gone (its controls no longer answer), or with no
        d until no dialog of this instance is shown."""
        if d is None:
            return wait_until(lambda: self.dialog(1) is None, timeout)
        return wait_until(lambda: self.probe("ctl", str(d["hwnd"]), "1", "text").returncode != 0, timeout)

    def wait_logon(self, timeout=90):
        """Waits until the server's end of the welcome (376) has fired its event."""
        return wait_until(lambda: any(r[1] == "376" for r in self.journal("event_fire")), timeout)

    def settle(self, timeout=60):
        """Returns once the program has handled every message posted to it before the call: a
        millisecond timer's message is only made when none is queued. A dialog that such a
        message opens is up by then (a modal loop runs the timer too)."""
        self.settles += 1
        mark = f"settled {self.settles}"
        assert self.command(f"/timer -m 1 1 echo -s {mark}")[0] == 1
        # Searched in the whole window: lines the program goes on printing (retries, say)
        # could push it out of any last few lines between two looks.
        wait_until(lambda: int(self.evaluate(f"$fline(Status Window,{mark},1)")[1] or 0) > 0, timeout)

    def copydata(self, text, wparam=1, size=None):
        """Sends WM_COPYDATA with the text as a block of size bytes (default: with its NUL)."""
        args = ["copydata", wparam, text] + ([size] if size is not None else [])
        return self._control(*args)["answer"]

    def send(self, message, wparam=0, lparam=0, count=1, window=0):
        """Sends a message to the frame, or to the window handle given."""
        return self._control("send", hex(message), wparam, lparam, count, window)["answer"]

    def post(self, message, wparam=0, lparam=0, window=0):
        """Posts a message to the frame, or to the window handle given."""
        r = self.probe("post", hex(message), str(wparam), str(lparam), str(window))
        assert r.returncode == 0, r.stdout + r.stderr

    def tick(self, count=1):
        """Runs the one-second tick count times by sending the frame its timer message."""
        if count > 0:
            self.send(0x0113, 120, 0, count)

    # ---- Dialogs --------------------------------------------------------------------------

    def dialog(self, seconds=30):
        """The first visible dialog box of this instance's process (as info gives the frame),
        or None when none appears in time."""
        line = self._probe_run(["dialog", str(seconds)], False, seconds + 60).stdout.split("\n")[0]
        found = json.loads(line) if line.strip() else {}
        return found or None

    def titled_dialog(self, title, timeout=60):
        """The first visible dialog box titled title; fails the test when none shows in time."""
        return wait_until(lambda: (lambda b: b if b and b["title"] == title else None)(self.dialog(2)), timeout)

    def visible_ids(self, window, ids):
        """Which of the control ids (at any depth under the window or dialog) are visible, as
        a set: reads no control's text, unlike a dialog's dump."""
        hwnd = window["hwnd"] if isinstance(window, dict) else window
        r = self.probe("visible", str(hwnd), *[str(i) for i in ids])
        assert r.returncode == 0, f"visible: {r.stdout}{r.stderr}"
        return set(json.loads(r.stdout))

    def ctl(self, dialog, control_id, op="text", *args):
        """A control of a dialog: "text" returns its text and "rows" a list box's rows (a
        list); "click", "settext", "key", "check" (0 or 1) act."""
        hwnd = dialog["hwnd"] if isinstance(dialog, dict) else dialog
        r = self.probe("ctl", str(hwnd), str(control_id), op, *[str(a) for a in args])
        assert r.returncode == 0, f"ctl {control_id} {op}: {r.stdout}{r.stderr}"
        if op == "rows":
            return r.stdout.splitlines()
        return r.stdout.rstrip("\n") if op == "text" else None

    def background(self, *args):
        """Starts the probe with the arguments without waiting (for commands that open a
        modal dialog and answer only when it closes); communicate() gives its output."""
        exe = BUILD / "probe.exe"
        return subprocess.Popen([WINE, str(exe), *[str(a) for a in args]], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def journal(self, name=None):
        """The test trace's notes, oldest first: lists of [name, field, ...]."""
        if not self.journal_path.exists():
            return []
        rows = [line.split("\t") for line in self.journal_path.read_text(errors="replace").splitlines()]
        return [r for r in rows if name is None or r[0] == name]

    def logs(self):
        """The files this instance's run wrote beside its settings folder: Wine's and the
        program's output, the journal, and the external-control log of both sides."""
        return [p for p in (self.settings.parent / f"{self.settings.name}.wine.log", self.journal_path,
                            self.extctl_log) if p.exists()]

    def hang_report(self, folder):
        """The last lines of this instance's logs and the stacks of its quib.exe threads
        (through winedbg, our frames named from the program's debug information); the whole of
        it is also kept in the folder. The stacks are sampled a short time apart until the main
        thread's stack reads whole, so a thread caught inside a callback, whose callers Wine
        cannot show, is seen again where it waits; every sample is reported."""
        parts = []
        for path in self.logs():
            lines = path.read_text(errors="replace").splitlines()[-15:]
            parts.append(f"-- {path.name}, last lines:\n" + "\n".join(lines))
        trace, samples = [], []
        budget = time.time() + STACK_SAMPLING_SECONDS
        for number in range(1, STACK_SAMPLES + 1):
            if number > 1:
                time.sleep(STACK_SAMPLE_GAP)
                if time.time() > budget:
                    trace.append(f"-- no sample after {number - 1}: the {STACK_SAMPLING_SECONDS} s for them are up")
                    break
            stamp = time.strftime("%H:%M:%S")
            taken, remarks = self.stacks()
            if not taken:
                trace.append(f"-- sample {number} at {stamp}: no process sampled")
            trace += remarks
            for pid, said, stacks in taken:
                samples.append((stamp, pid, stacks))
                trace += stacks_module.describe_sample(number, stamp, pid, stacks)
                trace += [f"winedbg: {line}" for line in said]
            if all(stacks and stacks[0].whole for _, _, stacks in taken):
                break
        trace = stacks_module.summary(samples) + trace
        (folder / "backtrace.txt").write_text("\n".join(trace) + "\n")
        parts.append("-- quib.exe threads, sample by sample:\n" + "\n".join(trace[:160]))
        return "\n".join(parts)

    def windows_pid(self):
        """This instance's process id as the program logged it at its start, or None."""
        try:
            text = self.extctl_log.read_text(errors="replace")
        except OSError:
            return None
        found = re.findall(r"^\S+ quib (\d+) start$", text, re.M)
        return int(found[-1]) if found else None

    def stacks(self):
        """One sample of the stacks of this instance's process (of every quib.exe of the prefix
        when its id is not known, of none when it is gone): a list of (pid, what winedbg said of
        it besides the stacks, the parsed stacks with our frames named), and the report's lines
        on why none was sampled, with what winedbg said when it listed them."""
        listing, remarks = self.winedbg(["--command", "info thread"])
        threads, pid = {}, None
        for line in listing.splitlines():
            m = re.match(r"([0-9a-f]{8}) (.*)$", line)
            if m:
                pid = m.group(1) if m.group(2).strip().lower().endswith("quib.exe") else None
                if pid:
                    threads[pid] = []
            elif pid and re.match(r"\t[0-9a-f]{8}\b", line):
                threads[pid].append(line.split()[0])
        threads, why = stacks_module.choose_processes(threads, self.windows_pid())
        taken = []
        for pid, tids in threads.items():
            commands = self.settings.parent / f"{self.settings.name}.winedbg.txt"
            commands.write_text(stacks_module.backtrace_commands(tids))
            out, said = self.winedbg(["--file", unix_to_windows(commands), f"0x{pid}"])
            out = "\n".join(self.name_frames(out.splitlines()))
            taken.append((pid, stacks_module.messages(out) + said, stacks_module.parse_backtraces(out, tids)))
        return taken, why + ([f"winedbg: {line}" for line in remarks] if not taken else [])

    def name_frames(self, trace):
        """Wine names the frames it can read the debug information of itself
        ("name+0x..() [file:line] in quib (0x...)"); the others are named from their offset."""
        where = re.compile(r"in quib \(\+0x([0-9a-f]+)\)")
        offsets = sorted({m.group(1) for m in map(where.search, trace) if m})
        names = {}
        if offsets:
            try:
                r = subprocess.run(["x86_64-w64-mingw32-addr2line", "-f", "-C", "-e", str(self.exe),
                                    *[hex(0x140000000 + int(o, 16)) for o in offsets]],
                                   capture_output=True, text=True, timeout=60)
                out = r.stdout.splitlines()
                names = {o: f"{out[2 * i]} {out[2 * i + 1].rsplit('/', 1)[-1]}"
                         for i, o in enumerate(offsets) if 2 * i + 1 < len(out)}
            except (OSError, subprocess.SubprocessError):
                pass
        return [where.sub(lambda m: f"in quib {names.get(m.group(1), m.group(0))}", line) for line in trace]

    def winedbg(self, args):
        """winedbg's output (what it printed before it was stopped, if it was), and what else
        there is to say of the run: its error output, its exit code or its time-out."""
        try:
            r = subprocess.run(["winedbg", *args], env=self.env, capture_output=True, timeout=WINEDBG_SECONDS,
                               stdin=subprocess.DEVNULL)
            out, err, end = r.stdout, r.stderr, r.returncode and f"exit code {r.returncode}"
        except subprocess.TimeoutExpired as e:
            out, err, end = e.stdout, e.stderr, f"stopped after {WINEDBG_SECONDS} s"
        said = [f"(error output) {line}" for line in (err or b"").decode(errors="replace").splitlines() if line.strip()]
        return (out or b"").decode(errors="replace"), said + ([end] if end else [])

    def save_artifacts(self):
        """Copies the logs and a screenshot of the display as it is now into the artefacts
        folder of the test (once); returns the folder."""
        folder = self.artifacts
        if self.saved:
            return folder
        self.saved = True
        folder.mkdir(parents=True, exist_ok=True)
        if self.log:
            self.log.flush()
        for path in self.logs():
            shutil.copy2(path, folder / path.name)
        try:
            self.display.screenshot(folder / f"{self.settings.name}.png")
        except (subprocess.SubprocessError, OSError) as e:
            (folder / f"{self.settings.name}.png.error").write_text(str(e))
        return folder

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        if self.log:
            self.log.close()
            self.log = None


@pytest.fixture(scope="session")
def display():
    d = Display().start()
    yield d
    d.stop()


def worker_prefix(base, folder):
    """A Wine prefix of a worker's own, made from the base prefix in a moment: a copy of its
    registry, so the worker has a Wine server (and so window list, instance checks and
    registry) of its own, and its drive C shared through a link (tests keep their files in
    their own temporary folders)."""
    folder.mkdir(parents=True)
    for name in ("system.reg", "user.reg", "userdef.reg", ".update-timestamp"):
        if (base / name).exists():
            shutil.copy2(base / name, folder / name)
    (folder / "drive_c").symlink_to(base / "drive_c")
    (folder / "dosdevices").mkdir()
    for link in (base / "dosdevices").iterdir():
        if link.is_symlink():
            (folder / "dosdevices" / link.name).symlink_to(os.readlink(link))
    return folder


def own_prefix(folder):
    """Points this process's Wine programs at a prefix of their own inside folder, made from
    the base prefix (worker_prefix): its Wine server serves nobody else, so ending it ends
    no other program."""
    base = Path(os.environ.get("WINEPREFIX", str(CACHE / "wineprefix")))
    os.environ["WINEPREFIX"] = str(worker_prefix(base, Path(folder) / "wineprefix"))


@pytest.fixture(scope="session")
def wine_prefix(tmp_path_factory):
    """The prefix of this worker; without parallel workers, the prefix of the environment."""
    base = Path(os.environ.get("WINEPREFIX", str(CACHE / "wineprefix")))
    if WORKER:
        prefix = worker_prefix(base, tmp_path_factory.getbasetemp() / "wineprefix")
        os.environ["WINEPREFIX"] = str(prefix)
    yield Path(os.environ.get("WINEPREFIX", str(base)))


@pytest.fixture(scope="session", autouse=True)
def wineserver(display, wine_prefix):
    """Keeps one Wine server up for the whole session instead of one per process."""
    env = wine_env(display)
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The first Wine program of a session may bring the prefix up to date, which can take a
    # minute; do it here rather than inside a test's time limits.
    subprocess.run([WINE, str(BUILD / "probe.exe"), "gone", "0"], env=env, timeout=600,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A server that was already up (another run, or tools/test) exits at once: leave that one be.
    own = server.poll() is None
    yield
    stop_probers()
    if own:
        subprocess.run(["wineserver", "-k"], env=env, timeout=30)
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()


@pytest.fixture
def settings_dir(tmp_path):
    d = tmp_path / "settings"
    d.mkdir()
    return d


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    # Each phase's report is kept on the test, so its fixtures know at teardown whether it failed.
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


def artifacts_of(node):
    """The artefacts folder of one test, named after it."""
    return ARTIFACTS / "".join(c if c.isalnum() or c in "-_." else "_" for c in node.name)


@pytest.fixture
def quib_factory(display, tmp_path, request):
    started = []

    def make(settings=None, args=(), display_=None):
        q = Quib(display_ or display, settings or (tmp_path / f"settings{len(started)}"), args,
                 artifacts_of(request.node))
        started.append(q)
        return q

    yield make
    # A failed test leaves what its instances logged and showed, taken before they are ended.
    report = getattr(request.node, "report_call", None)
    failed = report is None or report.failed
    for q in started:
        if failed and q.proc:
            q.save_artifacts()
        q.kill()


@pytest.fixture
def quib(quib_factory, settings_dir):
    return quib_factory(settings_dir)


@pytest.fixture
def screenshot(display, request):
    def take(name=None):
        name = name or request.node.name
        return display.screenshot(ARTIFACTS / f"{name}.png")
    return take


class Ngircd:
    def __init__(self, workdir, global_lines=(), limits_lines=(), sections="", ident=False):
        self.workdir = Path(workdir)
        # With ident on, ngircd asks each client's port 113 who it is; it asks only from its
        # resolver, so name lookups go on with it.
        self.ident = ident
        self.port = free_port()
        # Whole further sections of the configuration (such as [SSL]).
        self.sections = sections
        self.proc = None
        # Per-test options: extra lines of the [Global] and [Limits] sections.
        self.global_lines = "".join(f"    {l}\n" for l in global_lines)
        self.limits_lines = "".join(f"    {l}\n" for l in limits_lines)

    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        os.chmod(self.workdir, 0o755)
        motd = self.workdir / "motd"
        motd.write_text("Quib test server\n")
        conf = self.workdir / "ngircd.conf"
        conf.write_text(f"""[Global]
    Name = irc.test.local
    Info = Quib test server
    Listen = 127.0.0.1
    Ports = {self.port}
    MotdFile = {motd}
    PidFile = {self.workdir / 'ngircd.pid'}
{self.global_lines}[Limits]
    MaxNickLength = 30
    PingTimeout = 120
    PongTimeout = 60
    MaxPenaltyTime = 0
{self.limits_lines}[Options]
    PAM = no
    Ident = {'yes' if self.ident else 'no'}
    DNS = {'yes' if self.ident else 'no'}
{self._with_dh_file(self.sections)}""")
        for f in (motd, conf):
            os.chmod(f, 0o644)
        self.proc = subprocess.Popen(["ngircd", "-n", "-f", str(conf)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A start takes one to three seconds on a loaded machine; give it room.
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                    return self
            except OSError:
                if self.proc.poll() is not None:
                    raise RuntimeError("ngircd exited at start")
                time.sleep(0.05)
        raise RuntimeError("ngircd did not listen")

    def _with_dh_file(self, sections):
        """Without a DH file ngircd searches for its own parameters at start, which takes
        seconds of processor time (tens under load): the TLS section gets a fixed group."""
        if "[SSL]" not in sections or "DHFile" in sections:
            return sections
        dh = self.workdir / "dh.pem"
        subprocess.run(["openssl", "genpkey", "-genparam", "-algorithm", "DH", "-pkeyopt", "group:ffdhe2048",
                        "-out", str(dh)], check=True, capture_output=True)
        os.chmod(dh, 0o644)
        return sections.replace("[SSL]\n", f"[SSL]\n    DHFile = {dh}\n", 1)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


@pytest.fixture
def ngircd(tmp_path):
    server = Ngircd(tmp_path / "ngircd").start()
    yield server
    server.stop()


@pytest.fixture
def ngircd_with(tmp_path):
    """Starts ngircd instances with per-test [Global] lines, each in its own folder."""
    servers = []

    def make(*global_lines, limits=(), ident=False):
        s = Ngircd(tmp_path / f"ngircd{len(servers)}", global_lines, limits, ident=ident).start()
        servers.append(s)
        return s

    yield make
    for s in servers:
        s.stop()


class IrcClient:
    """A scripted peer: a plain IRC client speaking raw lines to the test server."""

    def __init__(self, port, nick):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""
        self.nick = nick
        self.send(f"NICK {nick}")
        self.send(f"USER {nick} 0 * :{nick}")
        self.expect(" 001 ")

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def lines(self, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            while b"\n" in self.buf:
                line, self.buf = self.buf.split(b"\n", 1)
                line = line.rstrip(b"\r").decode(errors="replace")
                if line.startswith("PING "):
                    self.send("PONG " + line[5:])
                yield line
            self.sock.settimeout(max(0.05, deadline - time.time()))
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                return
            if not data:
                return
            self.buf += data

    def expect(self, text, timeout=10):
        for line in self.lines(timeout):
            if text in line:
                return line
        raise AssertionError(f"no line with {text!r}")

    def close(self):
        try:
            self.send("QUIT")
        except OSError:
            pass
        self.sock.close()


@pytest.fixture
def irc_peer(ngircd):
    peers = []

    def make(nick):
        p = IrcClient(ngircd.port, nick)
        peers.append(p)
        return p

    yield make
    for p in peers:
        p.close()


# Scripted servers a test starts; each is stopped when the test ends.
@pytest.fixture
def scripted():
    servers = []

    def make(steps=None, tls=None):
        s = ScriptedServer(steps, tls)
        servers.append(s)
        return s

    yield make
    for s in servers:
        s.stop()
