#!/usr/bin/env python3
"""Adds up the test cases of every test executable in the given build trees
and prints the closing line "N passed, N failed" (", M skipped" when any
were skipped). An executable that failed without a result file (a crash, a
sanitizer stop) counts as one failure; one whose cases all passed but whose
process still failed counts one more.

Usage: summarize.py BUILD... [--skip BUILD REASON]...
A build tree given with --skip was built but not run: each of its tests
counts as skipped, and one line names them and gives the reason."""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

builds, skips = [], []
args = sys.argv[1:]
while args:
    if args[0] == "--skip" and len(args) >= 3:
        skips.append((args[1], args[2]))
        args = args[3:]
    else:
        builds.append(args[0])
        args = args[1:]

passed = failed = skipped = 0
for build, reason in skips:
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True)
    try:
        names = [t["name"] for t in json.loads(listing.stdout)["tests"]]
    except (ValueError, KeyError):
        names = []
    if not names:
        print(f"{build}: no tests listed")
        failed += 1
        continue
    skipped += len(names)
    print(f"skipped {len(names)} tests of {os.path.basename(build)} ({', '.join(names)}): {reason}")
for build in builds:
    junit = os.path.join(build, "ctest-junit.xml")
    if not os.path.exists(junit):
        print(f"{build}: no test run recorded")
        failed += 1
        continue
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
        skip = case.find("skipped")
        if skip is not None:
            # A whole test that said it cannot judge anything here.
            print(f"{name}: skipped ({skip.get('message', '')})")
            skipped += 1
            continue
        proc_failed = case.get("status") not in ("run", None) or case.find("failure") is not None
        result = os.path.join(build, "test-results", name + ".xml")
        if os.path.exists(result):
            root = ET.parse(result).getroot()
            tests = int(root.get("tests", 0))
            fails = int(root.get("failures", 0)) + int(root.get("errors", 0))
            skips = int(root.get("disabled", 0)) + int(root.get("skipped", 0))
            passed += tests - fails - skips
            failed += fails
            skipped += skips
            if proc_failed and fails == 0:
                print(f"{name}: the process failed after its cases passed")
                failed += 1
        elif proc_failed:
            print(f"{name}: failed without results")
            failed += 1
        else:
            passed += 1
line = f"{passed} passed, {failed} failed"
if skipped:
    line += f", {skipped} skipped"
print(line)
sys.exit(1 if failed else 0)
