"""Reading the thread stacks winedbg prints for the hang report.

Wine 8 cannot unwind past a user-mode callback (a window procedure, a hook or an APC that
the system calls while the thread sits inside a system call): such a stack ends at
KiUserCallbackDispatcher, and the frames that made the system call, up to the thread's
start, are missing. The report says so plainly instead of passing a cut stack off as whole.
"""

import re

FRAME = re.compile(r"^(?:=>|\s)\s*\d+ 0x[0-9a-f]+ ")
# Where every thread's stack ends when winedbg could unwind all of it.
THREAD_START = re.compile(r"\b(?:RtlUserThreadStart|BaseThreadInitThunk)\b")
CALLBACK = re.compile(r"\b(KiUser\w*Dispatcher)\b")
# A frame of the program named from its debug information, by Wine ("name+0x..(..) [file:line]
# in quib") or through addr2line ("in quib name file:line").
PROGRAM_FRAME = re.compile(r"0x[0-9a-f]+ ([A-Za-z_][\w:~<>]*)(?:\+0x[0-9a-f]+)?\(.*\) \[(?:.*[\\/])?([^\\/\]]+:\d+)\] in quib\b"
                           r"|in quib ([A-Za-z_][\w:~<>]*)(?:\(.*\))? (\S+:\d+)")


def backtrace_commands(tids):
    """The commands for winedbg: before each thread's stack, the thread's id printed back as a
    marker, so that a thread gone by then, or an error, is told apart from the next thread's
    stack."""
    return "".join(f"print 0x{t}\nbt 0x{t}\n" for t in tids) + "detach\nquit\n"


MARKER = re.compile(r"^0x([0-9a-f]+)$")


def choose_processes(listed, own):
    """Which of the listed quib.exe processes ({pid: thread ids}, ids in 8 hex digits) are the
    instance's, whose own id is own (None when it never logged it), and why none is, if none:
    the other instances of the prefix belong to other tests, so they stand in only for an
    unknown id, never for one that is gone."""
    if own is None:
        return dict(listed), [] if listed else ["no quib.exe process listed"]
    pid = f"{own:08x}"
    if pid in listed:
        return {pid: listed[pid]}, []
    return {}, [f"process {pid} of this instance is not among the quib.exe processes listed"]


class Stack:
    """One thread's stack in one sample: its frame lines, innermost first, and what winedbg
    said about the thread instead of or besides them."""

    def __init__(self, tid, frames, said=()):
        self.tid = tid
        self.frames = frames
        self.said = list(said)

    @property
    def whole(self):
        return bool(self.frames) and bool(THREAD_START.search(self.frames[-1]))

    @property
    def callback(self):
        """The user-mode callback the stack stops at, or None."""
        if not self.frames or self.whole:
            return None
        m = CALLBACK.search(self.frames[-1])
        return m.group(1) if m else None

    def callback_entry(self):
        """The function the callback came in through (User32CallWindowProc for a window
        procedure, User32CallWindowsHook for a hook), or None."""
        if not self.callback or len(self.frames) < 2:
            return None
        m = re.search(r"0x[0-9a-f]+ (\w+)(?:\+0x[0-9a-f]+)?\(", self.frames[-2])
        return m.group(1) if m else None

    def program_frames(self):
        """(function, file:line) of each named frame of the program, innermost first."""
        found = []
        for line in self.frames:
            m = PROGRAM_FRAME.search(line)
            if m:
                found.append((m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4)))
        return found

    def verdict(self):
        """How far the stack goes, in plain words."""
        if not self.frames:
            return "no stack: winedbg printed none for this thread"
        if self.whole:
            return "whole stack, down to the thread's start"
        if self.callback:
            return (f"stack cut: it stops at {self.callback}, a user-mode callback the system made "
                    "into the thread while it was inside a system call; Wine cannot unwind past it, "
                    "so the frames that made that call, up to the thread's start, are not shown")
        return "stack cut: it stops before the thread's start; the frames below the last one are not shown"

    def where(self):
        """The frames of the program, innermost first, as "function file:line, from ...", or
        None."""
        named = self.program_frames()
        return ", from ".join(f"{f} {at}" for f, at in named) if named else None


def parse_backtraces(output, tids):
    """The stacks of one winedbg run of backtrace_commands(tids), in the order of tids."""
    stacks, current = {}, None
    wanted = {int(t, 16): t for t in tids}
    for line in output.splitlines():
        m = MARKER.match(line.strip())
        if m and int(m.group(1), 16) in wanted:
            current = stacks.setdefault(wanted[int(m.group(1), 16)], Stack(wanted[int(m.group(1), 16)], []))
        elif current is None or line.strip() in ("", "Backtrace:"):
            continue
        elif FRAME.match(line):
            current.frames.append(line.strip())
        else:
            current.said.append(line.strip())
    return [stacks.get(t, Stack(t, [])) for t in tids]


def messages(output):
    """What winedbg said before the first thread's stack (a process it could not attach to,
    say), without its greeting and the instruction it stopped at."""
    said = []
    for line in output.splitlines():
        if MARKER.match(line.strip()):
            break
        if line.strip() and not line.startswith("WineDbg starting") and not re.match(r"0x[0-9a-f]+ \S+: ", line):
            said.append(line.strip())
    return said


# How describe_sample writes a sample; read_samples reads it back by the same forms.
SAMPLE_LINE = "-- sample {number} at {stamp}, process {pid}, threads {tids}"
THREAD_LINE = "thread {tid}{main}: {verdict}"
MAIN_MARK = " (main)"
SAID_INDENT = "  winedbg: "
FRAME_INDENT = "  "


def reading(form, **fields):
    """A pattern for a whole line written with the form, each field read by its own pattern."""
    pattern = re.escape(form)
    for name, field in fields.items():
        pattern = pattern.replace(re.escape("{" + name + "}"), f"(?P<{name}>{field})")
    return re.compile(pattern + "$")


SAMPLE_READ = reading(SAMPLE_LINE, number=r"\d+", stamp=r"\S+", pid=r"[0-9a-f]+", tids=r"[0-9a-f ]*")
THREAD_READ = reading(THREAD_LINE, tid=r"[0-9a-f]+", main=f"(?:{re.escape(MAIN_MARK)})?", verdict=".*")


def describe_sample(number, stamp, pid, stacks):
    """The report lines of one sample of a process's stacks; the first thread listed is the
    main thread."""
    lines = [SAMPLE_LINE.format(number=number, stamp=stamp, pid=pid, tids=" ".join(s.tid for s in stacks))]
    for i, stack in enumerate(stacks):
        lines.append(THREAD_LINE.format(tid=stack.tid, main=MAIN_MARK if i == 0 else "", verdict=stack.verdict()))
        lines += [SAID_INDENT + line for line in stack.said]
        lines += [FRAME_INDENT + f for f in stack.frames]
    return lines


def read_samples(text):
    """The samples of a report as describe_sample wrote them, (number, stamp, pid, stacks) each,
    so that a report can be judged by the same rules that wrote it; other lines are skipped."""
    samples, stacks, stack = [], None, None
    for line in text.splitlines():
        head, thread = SAMPLE_READ.match(line), THREAD_READ.match(line)
        if head:
            stacks, stack = [], None
            samples.append((int(head["number"]), head["stamp"], head["pid"], stacks))
        elif stacks is not None and thread:
            stack = Stack(thread["tid"], [])
            stacks.append(stack)
        elif stack is not None and line.startswith(SAID_INDENT):
            stack.said.append(line[len(SAID_INDENT):])
        elif stack is not None and line.startswith(FRAME_INDENT):
            stack.frames.append(line[len(FRAME_INDENT):])
    return samples


def summary(samples):
    """One line per sample: where the main thread was, and whether its stack was cut."""
    lines = []
    for number, (stamp, pid, stacks) in enumerate(samples, 1):
        main = stacks[0] if stacks and stacks[0].frames else None
        if main is None:
            lines.append(f"sample {number} at {stamp}: the main thread's stack was not read")
            continue
        where = main.where() or "no frame of the program"
        if main.whole:
            lines.append(f"sample {number} at {stamp}: main thread {main.tid} in {where}")
        elif main.callback:
            through = f", through {main.callback_entry()}" if main.callback_entry() else ""
            inside = f"in {main.where()}" if main.where() else "that shows no frame of the program"
            lines.append(f"sample {number} at {stamp}: main thread {main.tid} is inside a user-mode "
                         f"callback ({main.callback}{through}) {inside}; the frames that called into it are cut off")
        else:
            lines.append(f"sample {number} at {stamp}: main thread {main.tid} in {where}; {main.verdict()}")
    return lines
