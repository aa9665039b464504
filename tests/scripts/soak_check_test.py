#!/usr/bin/env python3
"""The soak run's judge (scripts/soak_check.py) on logs written the way the
program writes them: a steady run passes; growth past the tolerance after
the warm-up, a slow frame, a run cut short, an unclean end, a failing exit
code or a log without samples each fail with their reason; the warm-up's own
growth is not judged."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import soak_check  # noqa: E402


def log_bytes(samples, shutdown="frame=255 sound=1 window=1", extra=b""):
    lines = [b"watch\t1090:0\t1\t1\n", extra]
    for frame, private, handles, longest in samples:
        lines.append(("soak\t\tframe=%d private=%d handles=%d longest_ms=%d\t\n"
                      % (frame, private, handles, longest)).encode())
    if shutdown is not None:
        lines.append(("shutdown\t\t%s\t\n" % shutdown).encode())
    return b"".join(lines)


def steady(count=10, every=10000, private=40000000, handles=300, longest=20):
    return [(every * (i + 1), private, handles, longest) for i in range(count)]


class SoakCheckTest(unittest.TestCase):
    def judge(self, data, frames=100000, warmup=10000, exit_code=0):
        records = soak_check.read_records(data)
        return soak_check.check(records, frames, warmup, 5.0, 100, exit_code)

    def test_steady_run_passes_with_its_figures(self):
        # Warm-up growth (the first sample) is not judged.
        samples = [(10000, 20000000, 200, 90)] + steady()[1:]
        samples[5] = (60000, 41900000, 309, 35)  # within 5 % of the first steady sample
        figures, failures = self.judge(log_bytes(samples))
        self.assertEqual(failures, [])
        got = dict(figures)
        self.assertEqual(got["soak_frames"], 100000)
        self.assertEqual(got["soak_longest_frame_ms"], 90)
        self.assertEqual(got["soak_private_bytes_first"], 40000000)
        self.assertEqual(got["soak_private_bytes_max"], 41900000)
        self.assertEqual(got["soak_private_bytes_drift_percent"], 4.75)
        self.assertEqual(got["soak_handles_drift_percent"], 3.0)

    def test_each_fault_fails_with_its_reason(self):
        leak = [(f, p + i * 600000, h, l) for i, (f, p, h, l) in enumerate(steady())]
        handle_leak = steady()
        handle_leak[-1] = (100000, 40000000, 316, 20)
        slow = steady()
        slow[4] = (50000, 40000000, 300, 101)
        cases = [
            ("private", log_bytes(leak), 0),
            ("handles moved", log_bytes(handle_leak), 0),
            ("a frame took 101 ms", log_bytes(slow), 0),
            ("stopped at frame 50000", log_bytes(steady(5)), 0),
            ("did not end cleanly", log_bytes(steady(), shutdown="frame=1 sound=1 window=1"), 0),
            ("did not end cleanly", log_bytes(steady(), shutdown=None), 0),
            ("exit code 3", log_bytes(steady()), 3),
            ("no soak samples", log_bytes([]), 0),
            ("fewer than two samples", log_bytes([(10000, 1, 1, 1), (100000, 1, 1, 1)]), 0),
        ]
        for reason, data, code in cases:
            with self.subTest(reason=reason):
                _, failures = self.judge(data, warmup=10000 if reason != "fewer than two samples" else 90000,
                                         exit_code=code)
                self.assertTrue(any(reason in f for f in failures), failures)

    def test_damaged_lines_and_escapes(self):
        # A soak line without its numbers is skipped; escaped texts are read back.
        extra = b"soak\t\tframe=x private=1\t\nmsgbox\tA\\tB\tline\\none\t0\n"
        records = soak_check.read_records(log_bytes(steady(), extra=extra))
        self.assertIn(("msgbox", "A\tB", "line\none"), records)
        self.assertEqual(len(soak_check.parse_samples(records)), 10)

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "log.txt")
            with open(path, "wb") as f:
                f.write(log_bytes(steady()))
            self.assertEqual(soak_check.main([path, "--frames", "100000", "--exit-code", "0"]), 0)
            self.assertEqual(soak_check.main([path, "--frames", "200000"]), 1)
            self.assertEqual(soak_check.main([os.path.join(d, "missing.txt"), "--frames", "1"]), 1)


if __name__ == "__main__":
    unittest.main()
