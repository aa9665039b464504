#!/usr/bin/env python3
"""Watches for moments when the machine itself stopped running its programs
and writes one line per such pause, "START_MS END_MS" (the host's calendar
clock, ms since 1970), once it is stopped (SIGTERM or SIGINT).

Why: on a virtual machine the host now and then takes every processor away
for tens of milliseconds (the kernel counts it as stolen time). A frame of
the game that runs then takes as long, whatever the program does: the frame
thread, Wine's server and the X server each wait for a processor in turn.
The soak's judge takes such frames apart (scripts/soak_check.py
--platform-pauses), as it does the registry saves.

How: one watcher per processor, pinned to it at real-time priority, sleeps
2 ms over and over and notes each time it woke late (by LATE_MS or more).
At real-time priority nothing of the machine's own load keeps a watcher from
its processor, so a late watcher means the processor was not running. A
single late processor is common and harmless; a pause is a stretch of late
watchers in which at least half of the processors (every one of them on a
machine of two) were late at the same moment, from the first of those late
wakes' start to the last one's end. Without real-time priority a busy
machine would look like a paused one: the watch then says so on standard
error and writes no pause.

Usage: machine_pauses.py OUT [--processors N]
"""
import argparse
import os
import select
import signal
import sys
import time

SLEEP = 0.002
# A wake this much later than asked counts as the processor's pause.
LATE_MS = 5
# Late wakes this close together belong to one stretch.
JOIN_MS = 10
RT_PRIORITY = 10


def quorum(processors):
    """How many processors late at once make the machine's pause."""
    if processors <= 2:
        return processors
    return (processors + 1) // 2


def pauses_from_gaps(gaps, processors, join_ms=JOIN_MS):
    """The machine's pauses [(start_ms, end_ms)] in the late wakes
    [(processor, start_ms, end_ms)]: each stretch of wakes no further than
    join_ms apart in which quorum(processors) processors were late at once."""
    need = quorum(processors)
    pauses = []
    stretch = []
    end = None

    def close():
        # The most processors late at one moment, over the stretch's wakes.
        events = sorted([(s, 1, p) for p, s, _ in stretch] + [(e, -1, p) for p, _, e in stretch],
                        key=lambda ev: (ev[0], ev[1]))
        late, most = {}, 0
        for _, step, p in events:
            late[p] = late.get(p, 0) + step
            most = max(most, sum(1 for n in late.values() if n > 0))
        if most >= need:
            pauses.append((min(s for _, s, _ in stretch), max(e for _, _, e in stretch)))

    for gap in sorted(gaps, key=lambda g: g[1]):
        if stretch and gap[1] > end + join_ms:
            close()
            stretch = []
        end = max(end, gap[2]) if stretch else gap[2]
        stretch.append(gap)
    if stretch:
        close()
    return pauses


def watcher(processor, out_fd, parent):
    """One processor's watcher (a child process): writes "P START END" for
    each late wake, "rt P 0|1" first."""
    rt = 1
    try:
        os.sched_setaffinity(0, {processor})
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(RT_PRIORITY))
    except (OSError, AttributeError):
        rt = 0
    os.write(out_fd, b"rt %d %d\n" % (processor, rt))
    last = time.monotonic()
    while os.getppid() == parent:
        time.sleep(SLEEP)
        now = time.monotonic()
        gap = (now - last) * 1000
        if gap - SLEEP * 1000 >= LATE_MS:
            wall = time.time() * 1000
            os.write(out_fd, b"%d %d %d\n" % (processor, int(wall - gap), int(wall)))
        last = now


def watch(processors, stop):
    """Runs the watchers until stop() and returns (late wakes, every watcher
    had real-time priority)."""
    read_fd, write_fd = os.pipe()
    parent = os.getpid()
    children = []
    for p in processors:
        pid = os.fork()
        if pid == 0:
            os.close(read_fd)
            for sig in (signal.SIGTERM, signal.SIGINT):
                signal.signal(sig, signal.SIG_DFL)
            try:
                watcher(p, write_fd, parent)
            finally:
                os._exit(0)
        children.append(pid)
    os.close(write_fd)
    gaps, rt, pending = [], {}, b""

    def take(data):
        nonlocal pending
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            words = line.split()
            if len(words) == 3 and words[0] == b"rt":
                rt[int(words[1])] = words[2] == b"1"
            elif len(words) == 3:
                gaps.append(tuple(int(w) for w in words))

    while not stop():
        ready, _, _ = select.select([read_fd], [], [], 0.05)
        if ready:
            take(os.read(read_fd, 65536))
    for pid in children:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in children:
        os.waitpid(pid, 0)
    while True:
        data = os.read(read_fd, 65536)
        if not data:
            break
        take(data)
    os.close(read_fd)
    return gaps, len(rt) == len(processors) and all(rt.values())


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--processors", type=int, default=None,
                    help="watch only the first N processors this process may use")
    args = ap.parse_args(argv)
    processors = sorted(os.sched_getaffinity(0))
    if args.processors:
        processors = processors[:args.processors]
    stopped = []
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: stopped.append(1))
    # The file is there from the start: a watch that ends badly leaves it
    # empty, not missing.
    with open(args.out, "w") as out:
        gaps, rt = watch(processors, lambda: bool(stopped))
        if not rt:
            sys.stderr.write("machine_pauses: no real-time priority here, so a busy machine "
                             "cannot be told from a paused one: no pause written\n")
            return 0
        for start, end in pauses_from_gaps(gaps, len(processors)):
            out.write("%d %d\n" % (start, end))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
