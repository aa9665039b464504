#!/usr/bin/env python3
"""The 32-bit probe of scripts/probe_i386.py: an emulator registered through
binfmt_misc or standing between the kernel and the program is not taken for
a machine that runs 32-bit programs, and QX_FORCE_NO_I386 makes it fail."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import probe_i386  # noqa: E402

# The entry Debian's qemu-user-static registers for i386 programs.
QEMU_I386 = """enabled
interpreter /usr/libexec/qemu-binfmt/i386-binfmt-P
flags: POCF
offset 0
magic 7f454c4601010100000000000000000002000300
mask fffffffffffefe00fffffffffffffffffeffffff
"""
# An entry for another machine's programs (aarch64).
QEMU_ARM64 = """enabled
interpreter /usr/libexec/qemu-binfmt/aarch64-binfmt-P
flags: POCF
offset 0
magic 7f454c460201010000000000000000000200b700
mask ffffffffffffff00fffffffffffffffffeffffff
"""


class BinfmtTakeover(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        self.other = tempfile.TemporaryDirectory()
        self.loader = os.path.join(self.other.name, "loader")
        with open(self.loader, "wb") as f:
            f.write(probe_i386.tiny_i386_program())

    def tearDown(self):
        self.dir.cleanup()
        self.other.cleanup()

    def entries(self, status, **entries):
        with open(os.path.join(self.folder, "status"), "w") as f:
            f.write(status + "\n")
        for name, text in entries.items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)

    def test_cases(self):
        cases = [
            ("enabled", {"qemu-i386": QEMU_I386}, "qemu-i386"),
            ("enabled", {"qemu-aarch64": QEMU_ARM64}, None),
            ("enabled", {"qemu-i386": QEMU_I386.replace("enabled", "disabled", 1)}, None),
            ("disabled", {"qemu-i386": QEMU_I386}, None),
            ("enabled", {"ext": "enabled\ninterpreter /x\nflags: \nextension .exe\n"}, None),
            ("enabled", {"bad": "enabled\nmagic 7f45zz\n", "odd": "\x80\xff"}, None),
        ]
        for status, entries, expected in cases:
            for name in os.listdir(self.folder):
                os.unlink(os.path.join(self.folder, name))
            self.entries(status, **entries)
            found = probe_i386.binfmt_takeover(self.loader, self.folder)
            if expected is None:
                self.assertIsNone(found, (status, entries))
            else:
                self.assertIn(expected, found or "")

    def test_no_binfmt_folder(self):
        self.assertIsNone(probe_i386.binfmt_takeover(self.loader, os.path.join(self.folder, "none")))


class Probe(unittest.TestCase):
    def test_program_run_through_another_is_emulated(self):
        # What an emulator does: the process the kernel runs is the emulator,
        # which then runs our program (here python reads stdin and exits 42).
        launcher = (sys.executable, "-c", "import sys; sys.stdin.read(); sys.exit(42)")
        why = probe_i386.runs_natively(tempfile.gettempdir(), launcher)
        self.assertIsNotNone(why)
        self.assertIn("emulator", why)

    def test_forced_failure(self):
        os.environ["QX_FORCE_NO_I386"] = "1"
        try:
            why = probe_i386.probe(tempfile.gettempdir(), "/nonexistent")
        finally:
            del os.environ["QX_FORCE_NO_I386"]
        self.assertIn("QX_FORCE_NO_I386", why)

    def test_tiny_program_is_a_32_bit_executable(self):
        elf = probe_i386.tiny_i386_program()
        self.assertEqual(elf[:5], b"\x7fELF\x01")
        self.assertEqual(elf[18], 3)  # EM_386


if __name__ == "__main__":
    unittest.main()
