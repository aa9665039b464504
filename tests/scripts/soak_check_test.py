#!/usr/bin/env python3
"""The soak run's judge (scripts/soak_check.py) on logs written the way the
program writes them: a run whose memory swings between two states without
growing passes; growth from the second quarter to the last past the
tolerance, a slow frame (named with its frame and script line), a run cut
short, an unclean end, a failing exit code, a slow first (start-up) frame
or a log without samples each fail with their reason; the first quarter's own growth is not judged;
a frame that a pause of the platform overlapped is judged apart, the window's figure then the
slowest of its named frames that no pause held."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import soak_check  # noqa: E402


def log_bytes(samples, shutdown="frame=255 sound=1 window=1", extra=b"", first_ms=70):
    lines = [b"watch\t1090:0\t1\t1\n", extra]
    for frame, private, handles, longest in samples:
        lines.append(("soak\t\tframe=%d private=%d handles=%d longest_ms=%d longest_frame=%d first_ms=%d "
                      "longest_at=game kzs:%d\t\n" % (frame, private, handles, longest, frame - 3, first_ms, frame % 97))
                     .encode())
    if shutdown is not None:
        lines.append(("shutdown\t\t%s\t\n" % shutdown).encode())
    return b"".join(lines)


def round_lines(privates, handles=66):
    return b"".join(("soak-round\t\tround=%d frame=%d private=%d handles=%d\t\n"
                     % (i + 1, 1500 * (i + 1), p, handles)).encode() for i, p in enumerate(privates))


def steady(count=20, every=10000, private=40000000, handles=300, longest=20):
    # The scene holds two more pictures during part of each round.
    return [(every * (i + 1), private + (2490368 if i % 2 else 0), handles, longest) for i in range(count)]


class SoakCheckTest(unittest.TestCase):
    def judge(self, data, frames=200000, exit_code=0):
        records = soak_check.read_records(data)
        return soak_check.check(records, frames, 1.0, 100, exit_code)

    def test_a_swing_without_growth_passes_with_its_figures(self):
        # The first quarter's growth is warm-up and not judged.
        samples = steady()
        samples[0] = (10000, 20000000, 200, 90)
        figures, failures = self.judge(log_bytes(samples))
        self.assertEqual(failures, [])
        got = dict(figures)
        self.assertEqual(got["soak_frames"], 200000)
        self.assertEqual(got["soak_longest_frame_ms"], 90)
        self.assertEqual(got["soak_longest_frame"], 9997)
        self.assertEqual(got["soak_longest_frame_at"], "game kzs:9")
        self.assertEqual(got["soak_first_frame_ms"], 70)
        self.assertEqual(got["soak_private_bytes_second_quarter_max"], 42490368)
        self.assertEqual(got["soak_private_bytes_last_quarter_max"], 42490368)
        self.assertEqual(got["soak_private_bytes_growth_percent"], 0.0)
        self.assertEqual(got["soak_handles_growth_percent"], 0.0)

    def test_each_fault_fails_with_its_reason(self):
        leak = [(f, p + i * 60000, h, l) for i, (f, p, h, l) in enumerate(steady())]
        handle_leak = steady()
        handle_leak[-1] = (200000, 40000000, 304, 20)
        slow = steady()
        slow[4] = (50000, 40000000, 300, 101)
        cases = [
            ("private_bytes grew", log_bytes(leak), 0),
            ("handles grew", log_bytes(handle_leak), 0),
            ("a frame took 101 ms (limit 100): frames 49997 (101 ms, game kzs:45)", log_bytes(slow), 0),
            ("stopped at frame 50000", log_bytes(steady(5)), 0),
            ("did not end cleanly", log_bytes(steady(), shutdown="frame=1 sound=1 window=1"), 0),
            ("did not end cleanly", log_bytes(steady(), shutdown=None), 0),
            ("exit code 3", log_bytes(steady()), 3),
            ("the first frame took 1001 ms (limit 1000)", log_bytes(steady(), first_ms=1001), 0),
            ("no soak samples", log_bytes([]), 0),
            ("no samples in the second or the last quarter", log_bytes([(10000, 1, 1, 1), (200000, 1, 1, 1)]), 0),
        ]
        for reason, data, code in cases:
            with self.subTest(reason=reason):
                _, failures = self.judge(data, exit_code=code)
                self.assertTrue(any(reason in f for f in failures), failures)

    def test_growth_within_the_tolerance_passes(self):
        grown = steady()
        grown[-1] = (200000, 42490368 + 400000, 302, 20)  # 0.94 % and 0.67 %
        self.assertEqual(self.judge(log_bytes(grown))[1], [])

    def test_round_samples_judge_growth_wherever_the_frame_samples_fall(self):
        # Frame-count samples that happen to catch the scene holding its two
        # pictures late in the run look like growth; the memory at the same
        # point of every round says there is none, and that is what counts.
        skewed = [(f, 40000000 if f <= 150000 else 42490368, h, l) for f, p, h, l in steady()]
        self.assertTrue(any("private_bytes grew" in f for f in self.judge(log_bytes(skewed))[1]))
        flat = round_lines([38000000] * 4 + [40000000 + (i % 3) * 1000 for i in range(16)])
        figures, failures = self.judge(log_bytes(skewed, extra=flat))
        self.assertEqual(failures, [])
        got = dict(figures)
        self.assertEqual(got["soak_rounds"], 20)
        self.assertEqual(got["soak_private_bytes_second_quarter_max"], 40002000)
        self.assertEqual(got["soak_private_bytes_growth_percent"], 0.0)
        cases = [
            ("private_bytes grew", round_lines([40000000 + i * 60000 for i in range(20)])),
            ("handles grew", round_lines([40000000] * 10) + round_lines([40000000] * 10, handles=70)),
            ("3 rounds are too few", round_lines([40000000] * 3)),
        ]
        for reason, rounds in cases:
            with self.subTest(reason=reason):
                _, failures = self.judge(log_bytes(steady(), extra=rounds))
                self.assertTrue(any(reason in f for f in failures), failures)

    def test_damaged_lines_and_escapes(self):
        # A soak line without its numbers is skipped; escaped texts are read back;
        # a record of the older form (no slowest-frame fields) still reads.
        extra = (b"soak\t\tframe=x private=1\t\nmsgbox\tA\\tB\tline\\none\t0\n"
                 b"soak\t\tframe=5 private=1 handles=2 longest_ms=3\t\n")
        records = soak_check.read_records(log_bytes(steady(), extra=extra))
        self.assertIn(("msgbox", "A\tB", "line\none"), records)
        samples = soak_check.parse_samples(records)
        self.assertEqual(len(samples), 21)
        self.assertEqual((samples[0]["longest_frame"], samples[0]["longest_at"]), (0, "-"))

    def test_frames_a_platform_pause_held_are_judged_apart(self):
        # Window 2's slowest frame (70 ms) ran while the platform paused
        # (it started inside the pause); the window's figure is
        # its next frame. Window 3's 40 ms frame ended 6 ms before a pause
        # began: outside the margin, it counts. Window 4 named three frames,
        # all held: the rest were no slower than the last of them.
        def slow(frame, ms, wall, at="game kzs:1"):
            return ("soak-slow\t\tframe=%d ms=%d wall_ms=%d at=%s\t\n" % (frame, ms, wall, at)).encode()

        samples = [(f, p, h, longest) for (f, p, h, _), longest in zip(steady(4), (20, 70, 40, 90))]
        windows = [
            [slow(9000, 20, 1000)],
            [slow(15000, 70, 5000), slow(16000, 25, 6000, "game kzs:7")],
            [slow(25000, 40, 9954)],
            [slow(31000, 90, 20000), slow(32000, 60, 20050), slow(33000, 50, 20100)],
        ]
        lines = log_bytes(samples, shutdown=None).split(b"\n")
        data = lines[0] + b"\n"
        for i, line in enumerate(lines[1:5]):
            data += line + b"\n" + b"".join(windows[i])
        data += b"shutdown\t\tframe=255 sound=1 window=1\t\n"
        # A "pause" of 5 s (over the held frames' limit) is no registry save
        # and holds nothing.
        pauses = soak_check.read_pauses("4900 5070\n10000 10090\n19990 20200\nbroken line\n900 5900\n")
        self.assertEqual(pauses, [(4900, 5070), (10000, 10090), (19990, 20200), (900, 5900)])
        records = soak_check.read_records(data)
        figures, failures = soak_check.check(records, 40000, 1.0, 100, 0, pauses=pauses)
        got = dict(figures)
        self.assertEqual(got["soak_window_longest_ms"], "20,25,40,50")
        self.assertEqual(got["soak_longest_frame_ms"], 50)
        self.assertEqual(got["soak_platform_pauses"], 4)
        self.assertEqual(got["soak_platform_held_frames"], 4)
        self.assertEqual(got["soak_platform_held_longest_ms"], 90)
        _, held = soak_check.judge_windows(soak_check.parse_samples(records), soak_check.parse_slow_frames(records),
                                           pauses)
        self.assertEqual([(f["frame"], p) for _, f, p in held],
                         [(15000, (4900, 5070)), (31000, (19990, 20200)), (32000, (19990, 20200)),
                          (33000, (19990, 20200))])
        self.assertFalse(any("a frame took" in f for f in failures), failures)
        # Without the pauses the held frames count as any other; a held frame
        # past its own limit still fails.
        self.assertEqual(dict(soak_check.check(records, 40000, 1.0, 100, 0)[0])["soak_window_longest_ms"], "20,70,40,90")
        _, failures = soak_check.check(records, 40000, 1.0, 100, 0, pauses=pauses, held_frame_limit=80)
        self.assertTrue(any("frame 31000 took 90 ms while the platform paused (limit 80)" in f for f in failures),
                        failures)

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "log.txt")
            with open(path, "wb") as f:
                f.write(log_bytes(steady()))
            self.assertEqual(soak_check.main([path, "--frames", "200000", "--exit-code", "0"]), 0)
            self.assertEqual(soak_check.main([path, "--frames", "400000"]), 1)
            self.assertEqual(soak_check.main([os.path.join(d, "missing.txt"), "--frames", "1"]), 1)
            pauses = os.path.join(d, "pauses.txt")
            with open(pauses, "w") as f:
                f.write("1000 1050\n")
            self.assertEqual(soak_check.main([path, "--frames", "200000", "--platform-pauses", pauses]), 0)
            self.assertEqual(soak_check.main([path, "--frames", "200000", "--platform-pauses", pauses + "x"]), 1)

    def test_pauses_from_several_files_each_named(self):
        # Window 1's 150-ms frame ran in a registry save, window 2's in a
        # pause of the machine: both files are read, and each held frame is
        # said with the file that held it.
        samples = [(10000, 40000000, 300, 150), (20000, 40000000, 300, 120)]
        lines = log_bytes(samples, shutdown=None).split(b"\n")
        slow = [b"soak-slow\t\tframe=5000 ms=150 wall_ms=3000 at=game kzs:4\t\n"
                b"soak-slow\t\tframe=5001 ms=20 wall_ms=3200 at=game kzs:4\t\n",
                b"soak-slow\t\tframe=15000 ms=120 wall_ms=8000 at=game kzs:9\t\n"
                b"soak-slow\t\tframe=15001 ms=18 wall_ms=8120 at=game kzs:9\t\n"]
        data = lines[0] + b"\n" + lines[1] + b"\n" + slow[0] + lines[2] + b"\n" + slow[1]
        data += b"shutdown\t\tframe=255 sound=1 window=1\t\n"
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "log.txt")
            with open(path, "wb") as f:
                f.write(data)
            files = {"registry-saves.txt": "2990 3100\n", "machine-pauses.txt": "7000 7100\n8010 8090\n"}
            args = [path, "--frames", "20000"]
            for name, text in files.items():
                with open(os.path.join(d, name), "w") as f:
                    f.write(text)
                args += ["--platform-pauses", os.path.join(d, name)]
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                code = soak_check.main(args)
            text = out.getvalue()
            self.assertEqual(code, 0, text)
            self.assertIn("figure soak_window_longest_ms 20,18\n", text)
            self.assertIn("figure soak_platform_pauses 3\n", text)
            self.assertIn("frame 5000 (150 ms, game kzs:4), a pause from 2990 to 3100 ms (registry-saves.txt)", text)
            self.assertIn("frame 15000 (120 ms, game kzs:9), a pause from 8010 to 8090 ms (machine-pauses.txt)", text)
            # Either file alone leaves the other's frame over the limit.
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(soak_check.main(args[:5]), 1)


if __name__ == "__main__":
    unittest.main()
