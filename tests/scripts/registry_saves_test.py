#!/usr/bin/env python3
"""The watch on Wine's registry saves (scripts/registry_saves.py), fed a
prefix folder as a series of looks: a save is seen from the server's
temporary file (or a .reg file's new time, whichever comes first) to the
folder's being back to its own files with nothing changing for the quiet
time; a save still going when the watch stops is written as far as seen;
files that were there before the watch began are the folder's own. And once
over a real folder, stopped by the end of the process it follows."""
import io
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import registry_saves  # noqa: E402

OWN = {"system.reg": 1, "user.reg": 1, "userdef.reg": 1, ".update-timestamp": None}


def folder(reg_times=None, extra=()):
    times = {n: t for n, t in OWN.items() if t is not None}
    times.update(reg_times or {})
    return set(OWN) | set(extra), times


class RegistrySavesTest(unittest.TestCase):
    def run_looks(self, looks, quiet=0.020):
        """Each look lasts 2 ms; returns (saves, written text)."""
        state = {"i": 0}

        def look(_):
            return looks[min(state["i"], len(looks) - 1)]

        def clock():
            return 1000 + 2 * state["i"]

        def stop():
            state["i"] += 1
            return state["i"] > len(looks)

        out = io.StringIO()
        saves = registry_saves.watch("prefix", out, poll=0, quiet=quiet, clock=clock, look=look, stop=stop)
        return saves, out.getvalue()

    def test_saves_from_their_first_sign_to_a_quiet_folder(self):
        idle = folder()
        first = [idle] * 3 + [folder(extra={"reg1a0000.tmp"})] * 20 + [folder({"system.reg": 2})] + \
                [folder({"system.reg": 2}, {"reg1a0001.tmp"})] * 4 + [folder({"system.reg": 2, "user.reg": 2})]
        # The second save shows only as new times (its file came and went
        # between two looks).
        second = [folder({"system.reg": 2, "user.reg": 2})] * 15 + [folder({"system.reg": 3, "user.reg": 2})]
        tail = [folder({"system.reg": 3, "user.reg": 2})] * 15
        looks = [idle] + first + second + tail
        saves, text = self.run_looks(looks)
        # Look k (the first, 0, is the folder before the watch) at 1000 + 2 k.
        self.assertEqual(saves, [(1008, 1058), (1090, 1090)])
        self.assertEqual(text, "1008 1058\n1090 1090\n")

    def test_a_save_going_on_at_the_end_and_files_there_before(self):
        # A temporary file left from before the watch is the folder's own
        # until it changes; the save still going is written as far as seen.
        looks = [folder(extra={"old.tmp"})] * 3 + [folder(extra={"old.tmp", "reg2b0000.tmp"})] * 3
        saves, _ = self.run_looks(looks)
        self.assertEqual(saves, [(1006, 1012)])
        # Only new temporary files are a save's sign.
        saves, _ = self.run_looks([folder()] * 3 + [folder(extra={"notes.txt"})] * 6)
        self.assertEqual(saves, [])

    def test_over_a_real_folder_until_its_process_ends(self):
        with tempfile.TemporaryDirectory() as d:
            for n in ("system.reg", "user.reg"):
                with open(os.path.join(d, n), "w") as f:
                    f.write("x")
            sleeper = subprocess.Popen(["sleep", "1.5"])
            out = os.path.join(d, "saves.txt")
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                  "registry_saves.py")
            watcher = subprocess.Popen([sys.executable, script, d, out, "--pid", str(sleeper.pid)])
            time.sleep(0.5)
            before = int(time.time() * 1000)
            tmp = os.path.join(d, "reg1c0000.tmp")
            with open(tmp, "w") as f:
                f.write("y")
            time.sleep(0.1)
            os.replace(tmp, os.path.join(d, "system.reg"))
            after = int(time.time() * 1000)
            sleeper.wait()
            self.assertEqual(watcher.wait(timeout=10), 0)
            with open(out) as f:
                lines = [tuple(int(w) for w in line.split()) for line in f]
            self.assertEqual(len(lines), 1, lines)
            start, end = lines[0]
            self.assertTrue(before <= start <= before + 50 and after - 10 <= end <= after + 50, (before, after, lines))


if __name__ == "__main__":
    unittest.main()
