#!/usr/bin/env python3
"""Adds up the JUnit-style XML results of every test run (GoogleTest and pytest) and the test
programs that died without writing results; prints the closing line 'N passed, M failed'."""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def count(xml_path, failures):
    root = ET.parse(xml_path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    total = failed = skipped = 0
    for s in suites:
        for case in s.iter("testcase"):
            total += 1
            bad = case.find("failure")
            if bad is None:
                bad = case.find("error")
            if bad is not None:
                failed += 1
                text = (bad.get("message") or bad.text or "").strip().splitlines()
                failures.append(f"{xml_path.stem}: {case.get('classname')}.{case.get('name')}: "
                                + " | ".join(text[:3])[:300])
            elif case.find("skipped") is not None or case.get("result") == "skipped" \
                    or case.get("status") == "notrun":
                skipped += 1
    return total, failed, skipped


def main():
    total = failed = skipped = 0
    extra_failed = 0
    failures = []
    for arg in sys.argv[1:]:
        if arg.startswith("crashed="):
            extra_failed += int(arg.split("=", 1)[1])
            continue
        for f in sorted(Path(arg).glob("*.xml")) if Path(arg).is_dir() else [Path(arg)]:
            try:
                t, fl, sk = count(f, failures)
            except (ET.ParseError, OSError):
                extra_failed += 1
                continue
            total += t
            failed += fl
            skipped += sk
    failed += extra_failed
    # The failures again, short, so that a log cut in the middle still names them.
    for line in failures[:40]:
        print("FAILED", line)
    passed = total - failed - skipped + extra_failed
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
