#!/usr/bin/env python3
"""Adds up the test cases of every test executable in the given build trees
and prints the closing line "N passed, N failed". An executable that failed
without a result file (a crash, a sanitizer stop) counts as one failure; one
whose cases all passed but whose process still failed counts one more."""
import os
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for build in sys.argv[1:]:
    junit = os.path.join(build, "ctest-junit.xml")
    if not os.path.exists(junit):
        print(f"{build}: no test run recorded")
        failed += 1
        continue
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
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
