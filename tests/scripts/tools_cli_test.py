#!/usr/bin/env python3
"""The author tools (qxasm, qxpack, sdtool, qcgtool, imagesettool) run as an
author runs them, the native sanitizer builds of build/native/bin: for each
tool, --help and the bad inputs (a folder, an empty, cut, unreadable or
missing file, a full disk, a write cut short by a file-size limit) each end
with the exit code of their kind (0 help, 1 failed work, 2 wrong command
line), a message starting with the tool's name that names the file and the
reason, no sanitizer report, no hang, and no output file left behind (or the
old one, unchanged)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BIN = os.environ.get("QX_TOOLS_BIN") or os.path.join(ROOT, "build", "native", "bin")
TOOLS = ["qxasm", "qxpack", "sdtool", "qcgtool", "imagesettool"]
# Reading it fails with an I/O error for every user, root included.
UNREADABLE = "/proc/self/mem"
OLD = b"the old output\n"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def minimal_program():
    """A 32-bit PE image with one .rsrc section holding KZ_RES / 201 /
    language 1041, the build-size resource the appended form patches."""
    v = bytearray(0x400)
    v[0:2] = b"MZ"
    struct.pack_into("<I", v, 60, 64)
    v[64:68] = b"PE\0\0"
    struct.pack_into("<HH", v, 68, 0x14C, 1)
    struct.pack_into("<H", v, 84, 224)
    opt = 88
    struct.pack_into("<H", v, opt, 0x10B)
    struct.pack_into("<I", v, opt + 92, 16)
    struct.pack_into("<II", v, opt + 96 + 16, 0x1000, 0x80)
    sec = opt + 224
    v[sec:sec + 5] = b".rsrc"
    struct.pack_into("<IIII", v, sec + 8, 0x200, 0x1000, 0x200, 0x200)
    r = 0x200
    struct.pack_into("<H", v, r + 12, 1)
    struct.pack_into("<II", v, r + 16, 0x80000000 | 0x60, 0x80000000 | 0x18)
    struct.pack_into("<H", v, r + 0x18 + 14, 1)
    struct.pack_into("<II", v, r + 0x18 + 16, 201, 0x80000000 | 0x30)
    struct.pack_into("<H", v, r + 0x30 + 14, 1)
    struct.pack_into("<II", v, r + 0x30 + 16, 1041, 0x48)
    struct.pack_into("<II", v, r + 0x48, 0x1070, 4)
    struct.pack_into("<H", v, r + 0x60, 6)
    for i, c in enumerate(b"KZ_RES"):
        struct.pack_into("<H", v, r + 0x62 + 2 * i, c)
    struct.pack_into("<I", v, r + 0x70, 4)
    return bytes(v)


def run(tool, args, cwd, size_limit_blocks=None, timeout=120):
    """Runs a tool; with a size limit, through a shell that sets `ulimit -f`.
    SIGXFSZ keeps its default action (subprocess restores it): the tools
    ignore it themselves, so that the write fails instead of killing them."""
    command = [os.path.join(BIN, tool)] + args
    if size_limit_blocks is not None:
        command = ["sh", "-c", 'ulimit -f %d; exec "$@"' % size_limit_blocks, "sh"] + command
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    p = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout, env=env)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")



def png_header(width, height):
    """A PNG signature, a header chunk of the size given and the end chunk:
    no pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IEND", b""))

class ToolsCliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = [t for t in TOOLS if not os.access(os.path.join(BIN, t), os.X_OK)]
        if missing:
            raise unittest.SkipTest("tools not built in %s: %s" % (BIN, ", ".join(missing)))
        cls.work = tempfile.mkdtemp(prefix="qx_tools_")
        w = cls.work
        os.mkdir(os.path.join(w, "folder"))
        write(os.path.join(w, "folder", "inside.txt"), b"x")
        write(os.path.join(w, "empty.bin"), b"")
        write(os.path.join(w, "empty.png"), b"")
        write(os.path.join(w, "program.exe"), minimal_program())
        write(os.path.join(w, "junk.bin"), b"\x07" * 300)
        write(os.path.join(w, "cut.bmp"), b"BM\0\0")
        write(os.path.join(w, "huge.png"), png_header(60000, 60000))
        os.mkdir(os.path.join(w, "nofiles"))
        os.mkdir(os.path.join(w, "seeds"))
        # Valid inputs, made by the tools themselves.
        files = os.path.join(w, "files")
        os.mkdir(files)
        for n, size in (("a.bin", 3000), ("b.bin", 2500), ("c.bin", 1500)):
            write(os.path.join(files, n), bytes((i * 7 + len(n)) % 251 for i in range(size)))
        cls.must(("qxpack", ["build", "good.qpf", "--dir", "files"]))
        pack = read(os.path.join(w, "good.qpf"))
        cls.pack_size = len(pack)
        write(os.path.join(w, "cut.qpf"), pack[:2000])
        write(os.path.join(w, "list.txt"), b"files/a.bin\tdata\\a.bin\tstored\n")
        cls.must(("sdtool", ["seeds", "seeds"]))
        sd = read(os.path.join(w, "seeds", "vars.sd"))
        write(os.path.join(w, "cut.sd"), sd[:-3])
        write(os.path.join(w, "pixels.raw"), bytes(i % 256 for i in range(64 * 64 * 4)))
        write(os.path.join(w, "short.raw"), bytes(64 * 64 * 4 - 1))
        cls.must(("qcgtool", ["--method", "raw", "--raw", "64x64", "pixels.raw", "good.qcg"]))
        qcg = read(os.path.join(w, "good.qcg"))
        write(os.path.join(w, "cut.qcg"), qcg[: len(qcg) // 2])
        cls.must(("imagesettool", ["write", "good.set", "gen:16x16"]))
        iset = read(os.path.join(w, "good.set"))
        write(os.path.join(w, "cut.set"), iset[: len(iset) // 2])
        shutil.copy(os.path.join(ROOT, "tools", "qxasm", "sample.qxa"), os.path.join(w, "good.qxa"))
        source = read(os.path.join(w, "good.qxa"))
        write(os.path.join(w, "bom.qxa"), b"\xef\xbb\xbf" + source)
        write(os.path.join(w, "comments.qxa"), b"// nothing but a comment\n\n")
        write(os.path.join(w, "deep.qxa"), 
            b"script 0\n  exit " + b"(" * 500 + b"1" + b")" * 500 + b"\n")
        write(os.path.join(w, "syntax.qxa"), b"script 0\n  exit 1 + $\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def must(cls, case):
        tool, args = case
        code, out, err = run(tool, args, cls.work)
        if code != 0:
            raise AssertionError("fixture %s %s failed (%d): %s" % (tool, " ".join(args), code, err))

    def leftovers(self):
        found = []
        for base, _, names in os.walk(self.work):
            found += [os.path.join(base, n) for n in names if n.endswith((".qxpart", ".qxnew", ".tmp"))]
        return found

    def check(self, tool, args, code, reason, names=(), output=None, old=False, limit=None):
        """One bad input: the exit code, stderr lines that each start with the
        tool's name (the usage text aside), one of them holding each of names
        and the reason, no sanitizer report, and the output absent (or, with
        old, holding OLD)."""
        label = "%s %s" % (tool, " ".join(a if len(a) < 40 else a[:37] + "..." for a in args))
        with self.subTest(label):
            target = os.path.join(self.work, output) if output and not output.startswith("/") else None
            if target:
                if os.path.isfile(target):
                    os.remove(target)
                if old:
                    write(target, OLD)
            got, out, err = run(tool, args, self.work, limit)
            self.assertNotIn("runtime error", err)
            self.assertNotIn("Sanitizer", err)
            self.assertEqual(got, code, err)
            lines = err.splitlines()
            self.assertTrue(lines, "no message")
            for line in lines:
                if not line.startswith("usage:") and not line.startswith("       "):
                    self.assertTrue(line.startswith(tool + ": "), err)
            told = [line for line in lines if reason in line and all(n in line for n in names)]
            self.assertTrue(told, "%r and %r not in one line of:\n%s" % (reason, names, err))
            if target:
                if old:
                    self.assertEqual(read(target), OLD)
                else:
                    self.assertFalse(os.path.exists(target), target)
            self.assertEqual(self.leftovers(), [])

    def test_help_prints_usage_and_succeeds(self):
        for tool in TOOLS:
            for flag in ("--help", "-h"):
                with self.subTest(tool + " " + flag):
                    code, out, err = run(tool, [flag], self.work)
                    self.assertEqual(code, 0, err)
                    self.assertTrue(out.startswith("usage: " + tool), out)
                    self.assertEqual(err, "")
        # Asked for after a command or in the place of an option's value, help
        # is still help: never an output file named "--help".
        later = [
            ("qxasm", ["good.qxa", "--pack", "--help"]),
            ("qxpack", ["build", "--help", "--dir", "files"]),
            ("imagesettool", ["write", "--help", "gen:4x4"]),
            ("qcgtool", ["pixels.raw", "-h"]),
            ("sdtool", ["dump", "--help"]),
        ]
        for tool, args in later:
            with self.subTest(" ".join([tool] + args)):
                code, out, err = run(tool, args, self.work)
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith("usage: " + tool), out)
                for name in ("--help", "-h"):
                    self.assertFalse(os.path.exists(os.path.join(self.work, name)), name)

    def test_wrong_command_lines_exit_2(self):
        cases = [
            ("qxasm", [], "a source file is needed"),
            ("qxasm", ["good.qxa", "--frobnicate"], "unknown option --frobnicate"),
            ("qxasm", ["good.qxa", "-o"], "-o needs a value"),
            ("qxpack", [], "a command is needed"),
            ("qxpack", ["pack"], "unknown command pack"),
            ("qxpack", ["build", "x.qpf", "--dir", "files", "--level", "3"], "unknown option --level"),
            ("qxpack", ["build", "x.qpf"], "one of --dir and --list"),
            ("qxpack", ["build", "x.qpf", "--version", "abc", "--dir", "files"], "--version takes a number"),
            ("qxpack", ["damage", "good.qpf", "data\\a.bin", "1,x"], "blocks are numbers"),
            ("sdtool", [], "a command is needed"),
            ("sdtool", ["dump"], "wrong arguments"),
            ("qcgtool", [], "an input and an output"),
            ("qcgtool", ["--method", "lzma", "pixels.raw", "x.qcg"], "unknown method lzma"),
            ("qcgtool", ["--raw", "0x5", "pixels.raw", "x.qcg"], "--raw takes WIDTHxHEIGHT"),
            ("qcgtool", ["--raw", "8193x1", "pixels.raw", "x.qcg"], "--raw takes WIDTHxHEIGHT"),
            ("qcgtool", ["info"], "info needs one file"),
            ("qxpack", ["append", "p.exe", "a.qpf", "o.exe", "--preview"], "--preview takes a BMP file"),
            ("qxpack", ["append", "p.exe", "a.qpf", "o.exe", "--preview", "a.bmp", "--screensaver", "1"],
             "--preview makes the screen-saver word itself; not both"),
            ("imagesettool", [], "a command is needed"),
            ("imagesettool", ["write", "x.set"], "at least one frame"),
            ("imagesettool", ["write", "x.set", "--quality", "0", "gen:4x4"], "--quality takes 1..100"),
            ("imagesettool", ["dump"], "dump needs one file"),
        ]
        for tool, args, reason in cases:
            self.check(tool, args, 2, reason, output="x.qpf" if tool == "qxpack" else None)

    def test_bad_inputs_fail_with_the_file_and_the_reason(self):
        cases = [
            # tool, arguments, reason, output
            ("qxasm", ["folder", "--pack", "o.qpf"], "folder: is a folder", "o.qpf"),
            ("qxasm", ["empty.bin", "--pack", "o.qpf"], "empty.bin: is empty", "o.qpf"),
            ("qxasm", ["missing.qxa", "--pack", "o.qpf"], "missing.qxa: no such file", "o.qpf"),
            ("qxasm", [UNREADABLE, "--pack", "o.qpf"], UNREADABLE + ": cannot be read", "o.qpf"),
            ("qxasm", ["comments.qxa", "--pack", "o.qpf"], "comments.qxa: holds no script", "o.qpf"),
            ("qxasm", ["deep.qxa", "--pack", "o.qpf"], "deep.qxa: line 2: expression: expression nested deeper "
             "than 127 levels at column 135", "o.qpf"),
            ("qxasm", ["syntax.qxa", "--pack", "o.qpf"], "syntax.qxa: line 2: expression: unexpected character "
             "at column 12", "o.qpf"),
            ("qxasm", ["good.qxa", "--pack", "folder"], "folder: cannot be written: is a folder", None),
            ("qxpack", ["build", "o.qpf", "--dir", "missing"], "missing: no such folder", "o.qpf"),
            ("qxpack", ["build", "o.qpf", "--dir", "empty.bin"], "empty.bin: is not a folder", "o.qpf"),
            ("qxpack", ["build", "o.qpf", "--dir", "nofiles"], "nofiles: holds no files", "o.qpf"),
            ("qxpack", ["build", "o.qpf", "--list", "folder"], "folder: is a folder", "o.qpf"),
            ("qxpack", ["build", "o.qpf", "--list", "empty.bin"], "empty.bin: names no files", "o.qpf"),
            ("qxpack", ["build", "o.qpf", "--list", UNREADABLE], UNREADABLE + ": cannot be read", "o.qpf"),
            ("qxpack", ["build", "folder", "--dir", "files"], "folder: cannot be written: is a folder", None),
            ("qxpack", ["list", "folder"], "folder: is a folder", None),
            ("qxpack", ["list", "empty.bin"], "empty.bin: is empty", None),
            ("qxpack", ["list", "missing.qpf"], "missing.qpf: no such file", None),
            ("qxpack", ["list", UNREADABLE], UNREADABLE + ": cannot be read", None),
            ("qxpack", ["list", "junk.bin"], "junk.bin: is not a pack", None),
            ("qxpack", ["list", "cut.qpf"], "cut.qpf: damaged: entry a.bin: its data", None),
            ("qxpack", ["append", "folder", "good.qpf", "o.exe"], "folder: is a folder", "o.exe"),
            ("qxpack", ["append", "empty.bin", "good.qpf", "o.exe"], "empty.bin: is empty", "o.exe"),
            ("qxpack", ["append", "junk.bin", "cut.qpf", "o.exe"], "cut.qpf: damaged: entry a.bin", "o.exe"),
            ("qxpack", ["append", "junk.bin", "good.qpf", "o.exe"], "junk.bin: not a program file", "o.exe"),
            ("qxpack", ["append", "program.exe", "good.qpf", "o.exe", "--preview", "junk.bin"],
             "junk.bin: the preview is not an uncompressed 24-bit BMP file", "o.exe"),
            ("qxpack", ["append", "program.exe", "good.qpf", "o.exe", "--preview", "missing.bmp"],
             "missing.bmp: no such file", "o.exe"),
            ("sdtool", ["dump", "folder"], "folder: is a folder", None),
            ("sdtool", ["dump", "empty.bin"], "empty.bin: is empty", None),
            ("sdtool", ["dump", "missing.sd"], "missing.sd: no such file", None),
            ("sdtool", ["dump", UNREADABLE], UNREADABLE + ": cannot be read", None),
            ("sdtool", ["dump", "junk.bin"], "junk.bin: is not a save-data file", None),
            ("sdtool", ["dump", "cut.sd"], "cut.sd: damaged: the section at", None),
            ("sdtool", ["seeds", "missing"], "missing: no such folder", None),
            ("sdtool", ["seeds", "junk.bin"], "junk.bin: is not a folder", None),
            ("qcgtool", ["folder", "o.qcg"], "folder: is a folder", "o.qcg"),
            ("qcgtool", ["empty.png", "o.qcg"], "empty.png: is empty", "o.qcg"),
            ("qcgtool", ["missing.png", "o.qcg"], "missing.png: no such file", "o.qcg"),
            ("qcgtool", [UNREADABLE, "o.qcg"], UNREADABLE + ": cannot be read", "o.qcg"),
            ("qcgtool", ["junk.bin", "o.qcg"], "junk.bin: is not a picture", "o.qcg"),
            # The engine's readers report why, in the tool's words.
            ("qcgtool", ["cut.bmp", "o.qcg"], "cut.bmp: damaged: the BMP header puts the pixels inside itself",
             "o.qcg"),
            ("qcgtool", ["huge.png", "o.qcg"], "huge.png: the picture is empty or larger than 8192 x 8192 pixels",
             "o.qcg"),
            ("qcgtool", ["--raw", "64x64", "short.raw", "o.qcg"], "short.raw: not 64 x 64 pixels of 4 bytes: holds "
             "only 16383 of 16384 bytes", "o.qcg"),
            ("qcgtool", ["--raw", "64x64", "/dev/zero", "o.qcg"], "/dev/zero: not 64 x 64 pixels of 4 bytes: holds "
             "more than 16384 bytes", "o.qcg"),
            ("qcgtool", ["--raw", "64x64", "folder", "o.qcg"], "folder: not 64 x 64 pixels of 4 bytes: is a folder",
             "o.qcg"),
            ("qcgtool", ["--raw", "64x64", "pixels.raw", "folder"], "folder: cannot be written: is a folder", None),
            ("qcgtool", ["info", "folder"], "folder: is a folder", None),
            ("qcgtool", ["info", "empty.bin"], "empty.bin: is empty", None),
            ("qcgtool", ["info", "junk.bin"], "junk.bin: is not a QCG file", None),
            ("qcgtool", ["info", "cut.qcg"], "cut.qcg: damaged", None),
            ("qcgtool", ["info", UNREADABLE], UNREADABLE + ": cannot be read", None),
            ("imagesettool", ["dump", "folder"], "folder: is a folder", None),
            ("imagesettool", ["dump", "empty.bin"], "empty.bin: is empty", None),
            ("imagesettool", ["dump", "missing.set"], "missing.set: no such file", None),
            ("imagesettool", ["dump", UNREADABLE], UNREADABLE + ": cannot be read", None),
            ("imagesettool", ["dump", "cut.set"], "cut.set: damaged", None),
            ("imagesettool", ["write", "o.set", "folder"], "folder: is a folder", "o.set"),
            ("imagesettool", ["write", "o.set", "empty.png"], "empty.png: is empty", "o.set"),
            ("imagesettool", ["write", "o.set", "cut.bmp"], "cut.bmp: damaged: the BMP header puts the pixels", "o.set"),
            ("imagesettool", ["write", "o.set", "gen:4x4", "missing.png"], "missing.png: no such file", "o.set"),
            ("imagesettool", ["write", "o.set", "gen:0x4"], "gen:0x4: a generated frame is", "o.set"),
            ("imagesettool", ["write", "folder", "gen:4x4"], "folder: cannot be written: is a folder", None),
            ("imagesettool", ["seeds", "missing"], "missing: no such folder", None),
        ]
        # Every other case with an output finds an old one of that name,
        # which it must keep as it was.
        for n, (tool, args, reason, output) in enumerate(cases):
            self.check(tool, args, 1, reason, output=output, old=bool(output) and n % 2 == 1)
        self.assertTrue(os.path.isdir(os.path.join(self.work, "folder")))

    def test_a_cut_pack_is_never_listed_as_whole(self):
        code, out, err = run("qxpack", ["list", "cut.qpf"], self.work)
        self.assertEqual(code, 1, err)
        self.assertEqual(out, "")
        self.assertIn("runs past the end of the file (2000 bytes)", err)
        code, out, err = run("qxpack", ["list", "good.qpf"], self.work)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(out.splitlines()), 3)

    def test_the_assembler_takes_a_byte_order_mark(self):
        plain = run("qxasm", ["good.qxa", "--dump"], self.work)
        marked = run("qxasm", ["bom.qxa", "--dump", "--check"], self.work)
        self.assertEqual(plain[0], 0, plain[2])
        self.assertEqual(marked[0], 0, marked[2])
        self.assertEqual(marked[1], plain[1])

    # Every write of every tool: one to a full device and one cut short by a
    # file-size limit of one block, each failing with the reason and leaving
    # no file, or the old one as it was. (tool, arguments, the output, what
    # the message names)
    WRITES = [
        ("qxasm", ["good.qxa", "--pack", "{out}"], "o.qpf", "out/o.qpf"),
        ("qxasm", ["good.qxa", "-o", "out"], None, "out/kzbin/"),
        ("qxpack", ["build", "{out}", "--dir", "files"], "o.qpf", "out/o.qpf"),
        ("qxpack", ["build", "{out}", "--list", "list.txt"], "o.qpf", "out/o.qpf"),
        ("qxpack", ["append", "program.exe", "good.qpf", "{out}"], "o.exe", "out/o.exe"),
        ("sdtool", ["seeds", "out"], None, "out/"),
        ("qcgtool", ["--method", "raw", "--raw", "64x64", "pixels.raw", "{out}"], "o.qcg", "out/o.qcg"),
        ("qcgtool", ["good.qcg", "{out}"], "o.qcg", "out/o.qcg"),
        ("imagesettool", ["write", "{out}", "gen:64x64", "gen:64x64:3"], "o.set", "out/o.set"),
        ("imagesettool", ["seeds", "out"], None, "out/"),
    ]

    def test_full_disks_and_cut_writes_leave_no_half_file(self):
        folder = os.path.join(self.work, "out")
        for tool, args, output, named in self.WRITES:
            target = os.path.join("out", output) if output else None
            if output:
                full = [a.replace("{out}", "/dev/full") for a in args]
                self.check(tool, full, 1, "No space left on device", names=["/dev/full: cannot be written"])
                self.assertTrue(os.path.exists("/dev/full"))
            for old in (False, True) if output else (False,):
                shutil.rmtree(folder, ignore_errors=True)
                os.mkdir(folder)
                cut = [a.replace("{out}", target) if target else a for a in args]
                self.check(tool, cut, 1, "File too large", names=[named, "cannot be written"],
                           output=target, old=old, limit=1)
            # And with room, the same command writes its output.
            ok = [a.replace("{out}", target) if target else a for a in args]
            code, out, err = run(tool, ok, self.work)
            self.assertEqual(code, 0, err)
            if target:
                self.assertNotEqual(read(os.path.join(self.work, target)), OLD)
            self.assertEqual(self.leftovers(), [])

    def test_a_cut_write_leaves_the_old_program_folder_whole(self):
        # The assembler's files are one program: with room for the small ones
        # but not the large, none of the old set may be replaced.
        folder = os.path.join(self.work, "out")
        shutil.rmtree(folder, ignore_errors=True)
        code, _, err = run("qxasm", ["good.qxa", "-o", "out"], self.work)
        self.assertEqual(code, 0, err)
        kzbin = os.path.join(folder, "kzbin")
        for name in os.listdir(kzbin):
            write(os.path.join(kzbin, name), OLD + name.encode())
        before = {name: read(os.path.join(kzbin, name)) for name in os.listdir(kzbin)}
        self.check("qxasm", ["good.qxa", "-o", "out"], 1, "File too large", names=["cannot be written"], limit=1)
        after = {name: read(os.path.join(kzbin, name)) for name in os.listdir(kzbin)}
        self.assertEqual(after, before)
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main()
