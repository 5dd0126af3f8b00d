"""Quib as the handler of irc: links: what a start writes under the user's classes, that -noreg
and -portable write nothing, and that with link support off another program's irc class stays."""

import pytest

from conftest import run_wine, unix_to_windows
from test_frame import vector, write_ini

IRC = "HKCU\\Software\\Classes\\irc"


def reg(quib, *args):
    return run_wine(["reg", *args], quib.env, 120)


def value(quib, key, name=None):
    """(type, data) of a value (the default one when name is None), or None when it is missing."""
    r = reg(quib, "query", key, *(["/v", name] if name else ["/ve"]))
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        fields = line.strip().split("    ")
        if len(fields) >= 2 and fields[1].startswith("REG_"):
            return fields[1], (fields[2] if len(fields) > 2 else "")
    return None


@pytest.fixture
def no_irc_class(quib):
    # Every start of the worker's prefix registers: each test begins without the class.
    reg(quib, "delete", IRC, "/f")
    yield
    reg(quib, "delete", IRC, "/f")


def test_a_start_registers_the_irc_protocol(quib, no_irc_class):
    quib.start()
    assert quib.started_up(60)
    exe = unix_to_windows(quib.exe)
    command = value(quib, IRC + "\\Shell\\open\\command")
    assert command[0] == "REG_SZ"
    assert command[1].lower() == f'"{exe}" "%1"'.lower()
    assert value(quib, IRC) == ("REG_SZ", "URL:IRC Protocol")
    assert value(quib, IRC, "EditFlags") == ("REG_BINARY", "02000000")
    assert value(quib, IRC, "URL Protocol") == ("REG_SZ", "")
    icon = value(quib, IRC + "\\DefaultIcon")
    assert icon[1].lower() == f'"{exe}"'.lower()
    assert quib.close_without_question() == 0


@pytest.mark.parametrize("switch", ["-noreg", "-portable"])
def test_no_registry_switches_write_nothing(quib, no_irc_class, switch):
    quib.start(extra_args=[switch])
    # The registration comes before the start event.
    assert quib.started_up(60)
    assert value(quib, IRC) is None
    assert quib.close_without_question() == 0


def test_with_link_support_off_another_programs_class_stays(quib, no_irc_class):
    other = '"C:\\other\\client.exe" "%1"'
    assert reg(quib, "add", IRC + "\\Shell\\open\\command", "/ve", "/d", other, "/f").returncode == 0
    write_ini(quib.settings, "[options]\r\nn4=" + vector(p32=0) + "\r\n")
    quib.start()
    assert quib.started_up(60)
    assert value(quib, IRC + "\\Shell\\open\\command") == ("REG_SZ", other)
    assert quib.close_without_question() == 0
