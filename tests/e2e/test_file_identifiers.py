"""File, path and script identifiers of a running Quib through the evaluate message, over
its own settings folder."""

import os
import subprocess

from test_channels import QUIB_INI

SCRIPT = "; three lines\r\n\r\nalias sl return $scriptline\r\nalias sd return $scriptdir\r\n"


def test_files_and_scripts(quib, settings_dir):
    (settings_dir / "scripts").mkdir(exist_ok=True)
    (settings_dir / "scripts" / "x.qbs").write_text(SCRIPT)
    big = settings_dir / "big.bin"
    subprocess.run(["truncate", "-s", "5G", str(big)], check=True)
    (settings_dir / "quib.ini").write_text(QUIB_INI + "[rfiles]\nn2=scripts\\x.qbs\n")
    quib.start()
    s = quib.evaluate("$quibdir")[1]
    assert s.endswith("\\"), s
    cases = [
        ("$isdir(scripts) $isfile(quib.ini) $isfile(*.ini) $exists(con)", "$true $true $false $false"),
        ("$file(big.bin).size $lof(big.bin)", "5368709120 5368709120"),
        ("$file(big.bin).mtime", str(int(os.stat(big).st_mtime))),
        ("$quibdirscripts\\x.qbs", s + "scripts\\x.qbs"),
        ("$disk(c) $disk(c).type $disk(q)", "$true fixed $false"),
        # Wine names no network drives: a local drive has no network path.
        ("$len($disk(C:\\).unc) $disk(C:\\).type", "0 fixed"),
        ("$scriptline $scriptdir", "0 " + s),
        ("$sl $script(0)", "3 1"),
        ("$script(x.qbs)", s + "scripts\\x.qbs"),
        ("$sd", s + "scripts\\"),
    ]
    for text, want in cases:
        assert quib.evaluate(text) == (1, want), text
    assert quib.evaluate("$script") == (1, "")
    assert quib.close() == 0
