#!/usr/bin/env python3
"""Tells whether this machine runs 32-bit x86 Linux programs itself, the kind
Wine's loader and wineserver are. Prints "yes" or "no: REASON" and exits 0
or 1. Usage: probe_i386.py [SCRATCH_FOLDER]

An emulator registered through binfmt_misc (qemu-user) also "runs" them,
far too slowly for the tests, so such a machine counts as one that cannot:
  1. an enabled binfmt_misc entry whose magic matches the Wine loader's
     header would take the loader over (the kernel asks binfmt_misc first);
  2. where binfmt_misc is not visible (a container shows the host's entries
     to nobody), a tiny 32-bit program of our own is started and, while it
     waits on its input, /proc/PID/exe must name that program itself; under
     an emulator it names the emulator;
  3. last, the installed loader itself: "/usr/lib/wine/wine --version".
QX_FORCE_NO_I386=1 makes the probe fail, to try the other kind of machine.
"""
import os
import struct
import subprocess
import sys
import tempfile

LOADER = "/usr/lib/wine/wine"


def binfmt_takeover(loader, folder):
    """Name of an enabled binfmt_misc entry that would run the loader."""
    try:
        with open(os.path.join(folder, "status")) as f:
            if f.read().strip() != "enabled":
                return None
        names = sorted(os.listdir(folder))
        with open(loader, "rb") as f:
            head = f.read(256)
    except OSError:
        return None
    for name in names:
        if name in ("status", "register"):
            continue
        try:
            with open(os.path.join(folder, name), errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        fields = {}
        for line in lines:
            key, _, value = line.partition(" ")
            fields[key] = value.strip()
        if "enabled" not in lines or "magic" not in fields:
            continue  # disabled, or an extension entry (the loader has none)
        try:
            magic = bytes.fromhex(fields["magic"])
            mask = bytes.fromhex(fields["mask"]) if "mask" in fields else b"\xff" * len(magic)
            offset = int(fields.get("offset", "0"))
        except ValueError:
            continue
        chunk = head[offset:offset + len(magic)]
        if len(chunk) == len(magic) and all((c & m) == (g & m) for c, m, g in zip(chunk, mask, magic)):
            return f"{name} ({fields.get('interpreter', '?')})"
    return None


def tiny_i386_program():
    """A static 32-bit ELF: read(0, buf, 1) until end of input, exit(42)."""
    code = bytes([
        0xB8, 3, 0, 0, 0,            # mov eax, 3 (read)
        0x31, 0xDB,                  # xor ebx, ebx
        0x8D, 0x4C, 0x24, 0xF0,      # lea ecx, [esp-16]
        0xBA, 1, 0, 0, 0,            # mov edx, 1
        0xCD, 0x80,                  # int 0x80
        0x85, 0xC0,                  # test eax, eax
        0x7F, 0xEA,                  # jg back to the start
        0xB8, 1, 0, 0, 0,            # mov eax, 1 (exit)
        0xBB, 42, 0, 0, 0,           # mov ebx, 42
        0xCD, 0x80,                  # int 0x80
    ])
    base, ehsize, phsize = 0x08048000, 52, 32
    size = ehsize + phsize + len(code)
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8)
    eh = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + ehsize + phsize, ehsize, 0, 0,
                             ehsize, phsize, 1, 0, 0, 0)
    ph = struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000)
    return eh + ph + code


def runs_natively(folder, launcher=()):
    """None when a 32-bit program of ours runs as itself, else why not.
    launcher (tests only) starts the program through another one, as an
    emulator would."""
    fd, path = tempfile.mkstemp(prefix="qx-i386-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(tiny_i386_program())
        os.chmod(path, 0o755)
        try:
            proc = subprocess.Popen([*launcher, path], stdin=subprocess.PIPE)
        except OSError as e:
            return f"the kernel refuses 32-bit programs ({e.strerror})"
        try:
            exe = os.readlink(f"/proc/{proc.pid}/exe")
        except OSError:
            exe = None
        proc.stdin.close()
        try:
            code = proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return "a 32-bit program did not end within 30 s"
        if exe is not None and os.path.realpath(exe) != os.path.realpath(path):
            return f"32-bit programs run through an emulator ({exe})"
        if code != 42:
            return f"a 32-bit program ended with {code} instead of 42"
        return None
    finally:
        os.unlink(path)


def probe(folder, binfmt_folder):
    if os.environ.get("QX_FORCE_NO_I386", "") not in ("", "0"):
        return "QX_FORCE_NO_I386 is set, simulating a machine without them"
    if not os.access(LOADER, os.X_OK):
        return f"Wine's 32-bit loader {LOADER} is not installed"
    taken = binfmt_takeover(LOADER, binfmt_folder)
    if taken:
        return f"the binfmt_misc entry {taken} would emulate them"
    why = runs_natively(folder)
    if why:
        return why
    try:
        r = subprocess.run([LOADER, "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return f"{LOADER} --version did not end within 60 s"
    except OSError as e:
        return f"{LOADER} cannot start ({e.strerror})"
    if r.returncode != 0 or not r.stdout.startswith(b"wine-"):
        return f"{LOADER} --version failed ({r.returncode})"
    return None


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.gettempdir()
    binfmt = os.environ.get("QX_BINFMT_DIR", "/proc/sys/fs/binfmt_misc")
    why = probe(folder, binfmt)
    print("yes" if why is None else f"no: {why}")
    return 0 if why is None else 1


if __name__ == "__main__":
    sys.exit(main())
