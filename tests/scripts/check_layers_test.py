#!/usr/bin/env python3
"""The layering check (scripts/check_layers.py) on small trees written for
the case: a tree whose includes run down passes; an include that runs up, a
cycle between folders, a source folder without a floor and an include of a
header src/ does not have each fail with their reason; system headers,
headers beside the file and other trees' headers are not judged. The real
src/ keeps its floors."""
import os
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "scripts"))
import check_layers  # noqa: E402

FLOORS = ["base", "mid", "roof"]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


GOOD = {
    "base/clock.h": "#pragma once\n#include <cstdint>\n",
    "base/clock.cpp": '#include "base/clock.h"\n#include "clock.h"\n',
    "mid/tree.h": '#pragma once\n#include "base/clock.h"\n',
    "mid/tree.cpp": '#include "mid/tree.h"\n#include "tools/helper.h"\n',
    "roof/main.cpp": '#include "mid/tree.h"\n  #  include "base/clock.h"\n',
    "resources/app.rc": '#include "roof/none.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def faults(self, changes):
        files = dict(GOOD)
        files.update(changes)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            return check_layers.check(root, FLOORS)

    def test_includes_that_run_down_pass(self):
        self.assertEqual(self.faults({}), [])

    def test_each_fault_fails_with_its_reason(self):
        cases = [
            ("an include a floor up",
             {"base/clock.cpp": '#include "base/clock.h"\n#include "mid/tree.h"\n'},
             ["src/base/clock.cpp:2: includes mid/tree.h, a floor up (base is below mid)",
              "folders in a cycle: base mid"]),
            ("two floors up, from a header",
             {"base/clock.h": '#pragma once\n#include "roof/main.h"\n', "roof/main.h": "#pragma once\n"},
             ["src/base/clock.h:2: includes roof/main.h, a floor up (base is below roof)",
              "folders in a cycle: base mid roof"]),
            ("written in angle brackets",
             {"base/clock.cpp": '#include "base/clock.h"\n#include <mid/tree.h>\n'},
             ["src/base/clock.cpp:2: includes mid/tree.h, a floor up (base is below mid)",
              "folders in a cycle: base mid"]),
            ("written from the file's folder",
             {"base/clock.cpp": '#include "base/clock.h"\n#include "../mid/tree.h"\n'},
             ["src/base/clock.cpp:2: includes mid/tree.h, a floor up (base is below mid)",
              "folders in a cycle: base mid"]),
            ("a folder without a floor",
             {"extra/thing.cpp": '#include "base/clock.h"\n'},
             ["src/extra: a source folder with no floor"]),
            ("a header src/ does not have",
             {"mid/tree.cpp": '#include "mid/tree.h"\n#include "base/gone.h"\n'},
             ["src/mid/tree.cpp:2: includes base/gone.h, which src/ does not have"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.faults(changes), expected)

    def test_a_cycle_between_unranked_folders_fails(self):
        # Folders without a floor still count in the cycle search.
        faults = self.faults({"x/a.h": '#include "y/b.h"\n', "y/b.h": '#include "x/a.h"\n'})
        self.assertIn("folders in a cycle: x y", faults)

    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {"core/a.h": '#include "app/b.h"\n', "app/b.h": "#pragma once\n"})
            self.assertEqual(check_layers.main(["check_layers.py", root]), 1)

    def test_the_source_tree_keeps_its_floors(self):
        src = os.path.join(here, "..", "..", "src")
        self.assertEqual(check_layers.check(src), [])


if __name__ == "__main__":
    unittest.main()
