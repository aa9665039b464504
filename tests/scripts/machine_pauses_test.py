#!/usr/bin/env python3
"""The watch on the machine's own pauses (scripts/machine_pauses.py): late
wakes of the processors' watchers make a pause only where enough processors
were late at the same moment, spanning the whole stretch of late wakes; and
once for real, the watch's processes stopped for a while as a host would
stop the machine."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import machine_pauses  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "machine_pauses.py")


class MachinePausesTest(unittest.TestCase):
    def test_pauses_from_late_wakes(self):
        # (processors, late wakes (processor, start, end), pauses)
        cases = [
            # Half of eight late at once, the stretch carried on by wakes
            # within the join: one pause from the first start to the last end.
            (8, [(0, 1000, 1011), (5, 1000, 1014), (1, 1002, 1020), (7, 1005, 1020), (3, 1025, 1060)],
             [(1000, 1060)]),
            # Three of eight at once: the host took some processors, the
            # machine went on.
            (8, [(0, 1000, 1020), (1, 1005, 1025), (2, 1010, 1030), (3, 1030, 1040)], []),
            # Wakes that only touch were not late together.
            (2, [(0, 1000, 1010), (1, 1010, 1020)], []),
            (2, [(0, 1000, 1010), (1, 1009, 1020)], [(1000, 1020)]),
            (2, [(1, 500, 520)], []),
            # On one processor, any late wake is the machine's.
            (1, [(0, 500, 520)], [(500, 520)]),
            # Two storms further apart than the join, with a lone late wake
            # between them that belongs to neither.
            (4, [(0, 100, 130), (1, 110, 140), (2, 500, 510), (3, 900, 950), (2, 905, 940)],
             [(100, 140), (900, 950)]),
            # The wakes arrive in any order.
            (4, [(3, 905, 940), (1, 110, 140), (0, 100, 130), (2, 900, 950)], [(100, 140), (900, 950)]),
            (3, [], []),
        ]
        for processors, gaps, want in cases:
            with self.subTest(processors=processors, gaps=gaps):
                self.assertEqual(machine_pauses.pauses_from_gaps(gaps, processors), want)
        self.assertEqual([machine_pauses.quorum(n) for n in (1, 2, 3, 4, 8, 9)], [1, 2, 2, 2, 4, 5])

    def test_a_stopped_machine_is_seen(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "pauses.txt")
            watch = subprocess.Popen([sys.executable, SCRIPT, out, "--processors", "2"],
                                     stderr=subprocess.PIPE, start_new_session=True)
            time.sleep(0.5)
            begin = time.time() * 1000
            os.killpg(watch.pid, signal.SIGSTOP)
            time.sleep(0.2)
            os.killpg(watch.pid, signal.SIGCONT)
            end = time.time() * 1000
            time.sleep(0.3)
            watch.send_signal(signal.SIGTERM)
            _, err = watch.communicate(timeout=10)
            self.assertEqual(watch.returncode, 0)
            with open(out) as f:
                pauses = [tuple(int(w) for w in line.split()) for line in f]
            if b"no real-time priority" in err:
                self.assertEqual(pauses, [])
                self.skipTest("no real-time priority here")
            # The stop is one of the pauses (a real host may add its own).
            seen = [(s, e) for s, e in pauses if s <= begin + 10 and e >= end - 10]
            self.assertEqual(len(seen), 1, (begin, end, pauses))
            self.assertLess(seen[0][1] - seen[0][0], end - begin + 300)


if __name__ == "__main__":
    unittest.main()
