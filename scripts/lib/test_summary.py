#!/usr/bin/env python3
"""The summary that ends scripts/test: for each preset, in the order asked, how far it got and
its tests' passed, failed and skipped counts from CTest's JUnit file, then every skipped test
with the reason it gave, the presets that did not run, and the whole run's counts. Exit status
0 when every preset ran and no test failed, 1 otherwise.

    test_summary.py LOG-FOLDER PRESET...

LOG-FOLDER holds, for each preset that started, PRESET.status (one word: configure, build or
tests when that step failed, passed when all passed), PRESET.xml (ctest --output-junit) and
PRESET.seconds (its wall time, when known).
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

from shared.usage import Parser

STEPS = {"configure": "configure failed", "build": "build failed", "tests": "tests failed",
         "passed": "passed"}


def counts(junit):
    """(passed, failed, skipped, [(test, reason)]) of a CTest JUnit file."""
    passed = failed = skipped = 0
    reasons = []
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = case.get("status")
        if case.find("skipped") is not None or status in ("notrun", "disabled"):
            skipped += 1
            out = case.findtext("system-out") or ""
            said = [line[len("skipped: "):] for line in out.splitlines()
                    if line.startswith("skipped: ")]
            reasons.append((case.get("name"), "; ".join(said) or "no reason given"))
        elif status == "run" and case.find("failure") is None:
            passed += 1
        else:
            failed += 1
    return passed, failed, skipped, reasons


def summarise(folder, presets):
    """The summary's lines and whether the whole run passed."""
    rows, skips, missing = [], [], []
    ok = True
    for preset in presets:
        status_file = os.path.join(folder, f"{preset}.status")
        if not os.path.exists(status_file):
            missing.append(preset)
            rows.append((preset, "-", "-", "-", "did not run"))
            ok = False
            continue
        with open(status_file) as f:
            word = f.read().strip()
        result = STEPS.get(word, f"unknown status {word!r}")
        junit = os.path.join(folder, f"{preset}.xml")
        if word in ("tests", "passed") and os.path.exists(junit):
            passed, failed, skipped, reasons = counts(junit)
            skips += [(preset, test, reason) for test, reason in reasons]
            if word == "passed" and failed:
                result = "tests failed"
            rows.append((preset, passed, failed, skipped, result))
        else:
            rows.append((preset, "-", "-", "-", result))
        if result != "passed":
            ok = False
    lines = ["== summary", f"{'preset':12} {'passed':>7} {'failed':>7} {'skipped':>8}  result"]
    for preset, passed, failed, skipped, result in rows:
        seconds = os.path.join(folder, f"{preset}.seconds")
        if os.path.exists(seconds):
            with open(seconds) as f:
                result += f" in {f.read().strip()} s"
        lines.append(f"{preset:12} {passed:>7} {failed:>7} {skipped:>8}  {result}")
    for preset, test, reason in skips:
        lines.append(f"skipped in {preset}: {test}: {reason}")
    if missing:
        lines.append("did not run: " + " ".join(missing))
    # The whole run's counts last, on the one line that tools reading a run's end look for.
    totals = [sum(row[column] for row in rows if row[column] != "-") for column in (1, 2, 3)]
    lines.append("total: {} passed, {} failed, {} skipped".format(*totals))
    return lines, ok


def main():
    parser = Parser(__doc__)
    parser.add_argument("folder", help="the folder of the presets' status and JUnit files")
    parser.add_argument("presets", nargs="+", help="the presets asked for, in order")
    options = parser.parse_args()
    lines, ok = summarise(options.folder, options.presets)
    print("\n".join(lines))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
