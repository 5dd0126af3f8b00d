#!/usr/bin/env python3
"""Adds up the JUnit-style XML results of every test run (GoogleTest and pytest) and the test
programs that died without writing results; prints the closing line 'N passed, M failed'."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def count(xml_path):
    root = ET.parse(xml_path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    total = failed = skipped = 0
    for s in suites:
        for case in s.iter("testcase"):
            total += 1
            if case.find("failure") is not None or case.find("error") is not None:
                failed += 1
            elif case.find("skipped") is not None or case.get("result") == "skipped" \
                    or case.get("status") == "notrun":
                skipped += 1
    return total, failed, skipped


def main():
    total = failed = skipped = 0
    extra_failed = 0
    for arg in sys.argv[1:]:
        if arg.startswith("crashed="):
            extra_failed += int(arg.split("=", 1)[1])
            continue
        for f in sorted(Path(arg).glob("*.xml")) if Path(arg).is_dir() else [Path(arg)]:
            try:
                t, fl, sk = count(f)
            except (ET.ParseError, OSError):
                extra_failed += 1
                continue
            total += t
            failed += fl
            skipped += sk
    failed += extra_failed
    passed = total - failed - skipped + extra_failed
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
