#!/usr/bin/env python3
"""Watches a Wine prefix for its server's registry saves and writes one line
per save, "START_MS END_MS" (the host's calendar clock, ms since 1970), until
it is stopped (SIGTERM or SIGINT) or the process it was given ends.

Why: Wine's server writes the whole registry (system.reg alone is about 3 MB)
some 30 s after any program changes it, and every program starting its sound
device does; while it writes, every program's call to the server waits, so
the frame running then takes 50-100 ms whatever the program does. The soak's
judge takes such frames apart (scripts/soak_check.py --platform-pauses).

A save shows as the server's temporary file beside the .reg files (a new
".tmp" file, written, then renamed over its .reg file) and as the .reg
files' new times; it is taken from the first sight of either to the moment
no new temporary file is left and no .reg file has changed for 20 ms.

Usage: registry_saves.py PREFIX OUT [--pid PID]
"""
import argparse
import os
import signal
import sys
import time

POLL = 0.002
QUIET = 0.020


def now_ms():
    return int(time.time() * 1000)


def snapshot(prefix):
    """(names of plain files, {.reg file: mtime_ns})."""
    names, times = set(), {}
    try:
        with os.scandir(prefix) as it:
            for e in it:
                if not e.is_file(follow_symlinks=False):
                    continue
                names.add(e.name)
                if e.name.endswith(".reg"):
                    times[e.name] = e.stat(follow_symlinks=False).st_mtime_ns
    except OSError:
        pass
    return names, times


def alive(pid):
    if pid is None:
        return True
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def watch(prefix, out, pid=None, poll=POLL, quiet=QUIET, clock=now_ms, look=snapshot, stop=lambda: False):
    """Writes each save's line to out as it ends; returns the saves seen."""
    # What is there before the watch is the folder's own, a stale temporary
    # file left by an ended server included.
    own, times = look(prefix)
    saves = []
    start = last_change = None

    def close():
        saves.append((start, last_change))
        out.write("%d %d\n" % (start, last_change))
        out.flush()

    while not stop() and alive(pid):
        names, new_times = look(prefix)
        t = clock()
        extra = {n for n in names - own if n.endswith(".tmp")}
        changed = new_times != times
        times = new_times
        if extra or changed:
            if start is None:
                start = t
            last_change = t
        elif start is not None and t - last_change >= quiet * 1000:
            close()
            start = None
        time.sleep(poll)
    if start is not None:
        close()
    return saves


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("prefix")
    ap.add_argument("out")
    ap.add_argument("--pid", type=int, default=None)
    args = ap.parse_args(argv)
    stopped = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopped.append(1))
    with open(args.out, "w") as out:
        watch(args.prefix, out, args.pid, stop=lambda: bool(stopped))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
