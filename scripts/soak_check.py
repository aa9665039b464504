#!/usr/bin/env python3
"""Reads the test log of a soak run of the sample game (its "soak" records,
written every N frames, and its "shutdown" record) and says whether the run
lost nothing: the private memory and the handle count do not grow (the
highest sample of the run's last quarter is within the tolerance of the
highest of its second quarter, and the first quarter warms up; where the
log has "soak-round" records, taken at the same point of every round of the
game, those are the samples, so a swing between states of the scene cannot
look like growth wherever the frame-count samples fall), no frame took longer
than the limit (the first frame, which starts the game, against a limit
of its own), the run reached its last frame and ended cleanly. A frame held
by a pause of the platform (Wine's server writing its registry, which stops
every program's calls to it, scripts/registry_saves.py; the host taking the
machine's processors away, scripts/machine_pauses.py; each --platform-pauses
names a file of "START_MS END_MS" lines) is judged apart, against a limit
of its own: each window's slowest frames come with their start on the
calendar clock ("soak-slow" records), and the window's figure is the
slowest of those that no pause overlapped. Prints one
`figure NAME VALUE` line per figure and, for the slowest frame, which frame
it was and the script line it ran last, then "soak passed" or the reasons it
failed (exit status 1).

Usage: soak_check.py LOG --frames N [--tolerance PERCENT]
                     [--frame-limit MS] [--first-frame-limit MS]
                     [--exit-code CODE] [--platform-pauses FILE]...
                     [--held-frame-limit MS]
"""
import argparse
import os
import sys

# The shutdown record of a run that ended its frame and sound threads and
# had its window: anything else is not a clean end.
CLEAN_SHUTDOWN = "frame=255 sound=1 window=1"

# The first frame starts the game cold: it loads the title's pictures, font
# and music and composes the whole window for the first time. It is judged
# on its own, as start-up, not among the frames of play.
FIRST_FRAME_LIMIT = 1000

# A frame held by the platform is judged against this limit instead: a pause
# of the whole system, not the engine's work, but not one without end.
HELD_FRAME_LIMIT = 1000

# How far apart a frame and a pause may be seen and still count as one:
# the watch looks every 2 ms, the frame's start is read after its pump.
PAUSE_MARGIN_MS = 5

# How many slow frames the program names per record (the rest of the
# record's frames were no slower than the last of them).
SLOW_FRAMES_KEPT = 3


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\", "0": ""}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_records(data):
    """(kind, caption, text) of each line of a test log (bytes, Shift-JIS)."""
    records = []
    for line in data.decode("cp932", errors="replace").split("\n"):
        if not line:
            continue
        fields = line.split("\t")
        while len(fields) < 4:
            fields.append("")
        records.append((fields[0], unescape(fields[1]), unescape(fields[2])))
    return records


def parse_samples(records):
    samples = []
    for kind, _, text in records:
        if kind != "soak":
            continue
        # The script line comes last and is the rest of the text.
        text, _, at = text.partition(" longest_at=")
        values = dict(word.split("=", 1) for word in text.split() if "=" in word)
        try:
            sample = {k: int(values[k]) for k in ("frame", "private", "handles", "longest_ms")}
            sample["longest_frame"] = int(values.get("longest_frame", "0"))
            sample["first_ms"] = int(values.get("first_ms", "0"))
        except (KeyError, ValueError):
            continue
        sample["longest_at"] = at or "-"
        samples.append(sample)
    return samples


def parse_slow_frames(records):
    """The "soak-slow" records, each list belonging to the "soak" record before it."""
    windows, current = [], None
    for kind, _, text in records:
        if kind == "soak":
            current = []
            windows.append(current)
        elif kind == "soak-slow" and current is not None:
            text, _, at = text.partition(" at=")
            values = dict(word.split("=", 1) for word in text.split() if "=" in word)
            try:
                current.append({"frame": int(values["frame"]), "ms": int(values["ms"]),
                                "wall_ms": int(values["wall_ms"]), "at": at or "-"})
            except (KeyError, ValueError):
                continue
    return windows


def read_pauses(data):
    """(start_ms, end_ms) of each line "START END" of a pause file."""
    pauses = []
    for line in data.splitlines():
        words = line.split()
        if len(words) == 2 and all(w.isdigit() for w in words):
            pauses.append((int(words[0]), int(words[1])))
    return pauses


def held_by(frame, pauses, longest_pause=HELD_FRAME_LIMIT):
    """The pause that overlapped the frame, or None. A "pause" longer than
    a held frame may take is no pause of the platform and holds nothing."""
    begin, end = frame["wall_ms"], frame["wall_ms"] + frame["ms"]
    for start, stop in pauses:
        if stop - start > longest_pause:
            continue
        if begin <= stop + PAUSE_MARGIN_MS and end >= start - PAUSE_MARGIN_MS:
            return (start, stop)
    return None


def judge_windows(samples, windows, pauses):
    """Each sample's judged slowest frame (longest_ms etc. replaced by the
    slowest frame no pause held) and the held frames [(sample, frame, pause)]."""
    held = []
    judged = []
    for i, sample in enumerate(samples):
        slow = windows[i] if i < len(windows) else []
        if not slow or not pauses:
            judged.append(sample)
            continue
        free = []
        for f in slow:
            pause = held_by(f, pauses)
            if pause:
                held.append((sample, f, pause))
            else:
                free.append(f)
        s = dict(sample)
        if free:
            s.update(longest_ms=free[0]["ms"], longest_frame=free[0]["frame"], longest_at=free[0]["at"])
        elif len(slow) >= SLOW_FRAMES_KEPT:
            # Every named frame was held: the others were no slower than the last.
            s.update(longest_ms=slow[-1]["ms"], longest_frame=0, longest_at="-")
        else:
            s.update(longest_ms=0, longest_frame=0, longest_at="-")
        judged.append(s)
    return judged, held


def parse_rounds(records):
    rounds = []
    for kind, _, text in records:
        if kind != "soak-round":
            continue
        values = dict(word.split("=", 1) for word in text.split() if "=" in word)
        try:
            rounds.append({k: int(values[k]) for k in ("round", "frame", "private", "handles")})
        except (KeyError, ValueError):
            continue
    return rounds


def check(records, frames, tolerance, frame_limit, exit_code, first_frame_limit=FIRST_FRAME_LIMIT,
          pauses=None, held_frame_limit=HELD_FRAME_LIMIT, held=None):
    """Returns (figures, failures); the frames a pause held go into the list
    `held` where one is given, as [(sample, frame, pause)]."""
    samples = parse_samples(records)
    if held is None:
        held = []
    if pauses is not None:
        samples, held[:] = judge_windows(samples, parse_slow_frames(records), pauses)
    figures, failures = [], []
    if exit_code is not None:
        figures.append(("soak_exit_code", exit_code))
        if exit_code != 0:
            failures.append("the program ended with exit code %d" % exit_code)
    shutdowns = [text for kind, _, text in records if kind == "shutdown"]
    if shutdowns != [CLEAN_SHUTDOWN]:
        failures.append("the program did not end cleanly (shutdown records: %r)" % shutdowns)
    if not samples:
        failures.append("no soak samples in the log")
        return figures, failures
    last = samples[-1]["frame"]
    figures.append(("soak_frames", last))
    if last < frames:
        failures.append("the run stopped at frame %d of %d" % (last, frames))
    slowest = max(samples, key=lambda s: s["longest_ms"])
    figures.append(("soak_longest_frame_ms", slowest["longest_ms"]))
    figures.append(("soak_longest_frame", slowest["longest_frame"]))
    figures.append(("soak_longest_frame_at", slowest["longest_at"]))
    figures.append(("soak_window_longest_ms", ",".join(str(s["longest_ms"]) for s in samples)))
    if slowest["longest_ms"] > frame_limit:
        slow = ["%d (%d ms, %s)" % (s["longest_frame"], s["longest_ms"], s["longest_at"])
                for s in samples if s["longest_ms"] > frame_limit]
        failures.append("a frame took %d ms (limit %d): frames %s"
                        % (slowest["longest_ms"], frame_limit, ", ".join(slow)))
    if pauses is not None:
        figures.append(("soak_platform_pauses", len(pauses)))
        figures.append(("soak_platform_held_frames", len(held)))
        figures.append(("soak_platform_held_longest_ms", max((f["ms"] for _, f, _ in held), default=0)))
        for _, f, (start, stop) in held:
            if f["ms"] > held_frame_limit:
                failures.append("frame %d took %d ms while the platform paused (limit %d)"
                                % (f["frame"], f["ms"], held_frame_limit))
    first = max(s["first_ms"] for s in samples)
    figures.append(("soak_first_frame_ms", first))
    if first > first_frame_limit:
        failures.append("the first frame took %d ms (limit %d)" % (first, first_frame_limit))
    rounds = parse_rounds(records)
    if rounds:
        figures.append(("soak_rounds", len(rounds)))
        n = len(rounds)
        second = rounds[n // 4:n // 2]
        fourth = rounds[n - n // 4:]
        if not second or not fourth:
            failures.append("%d rounds are too few to judge growth (at least 4)" % n)
            return figures, failures
    else:
        second = [s for s in samples if frames // 4 < s["frame"] <= frames // 2]
        fourth = [s for s in samples if s["frame"] > frames - frames // 4]
        if not second or not fourth:
            failures.append("no samples in the second or the last quarter of the run")
            return figures, failures
    for key, name in (("private", "private_bytes"), ("handles", "handles")):
        base = max(s[key] for s in second)
        end = max(s[key] for s in fourth)
        growth = (end - base) * 100.0 / base if base else float("inf")
        figures.append(("soak_%s_min" % name, min(s[key] for s in (rounds or samples))))
        figures.append(("soak_%s_second_quarter_max" % name, base))
        figures.append(("soak_%s_last_quarter_max" % name, end))
        figures.append(("soak_%s_growth_percent" % name, round(growth, 2)))
        if growth > tolerance:
            failures.append("%s grew %.2f %% from the second quarter's highest %d to the last quarter's %d "
                            "(tolerance %g %%)" % (name, growth, base, end, tolerance))
    return figures, failures


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--frames", type=int, required=True)
    ap.add_argument("--tolerance", type=float, default=1.0)
    ap.add_argument("--frame-limit", type=int, default=100)
    ap.add_argument("--first-frame-limit", type=int, default=FIRST_FRAME_LIMIT)
    ap.add_argument("--exit-code", type=int, default=None)
    ap.add_argument("--platform-pauses", action="append", default=None)
    ap.add_argument("--held-frame-limit", type=int, default=HELD_FRAME_LIMIT)
    args = ap.parse_args(argv)
    try:
        with open(args.log, "rb") as f:
            records = read_records(f.read())
        # Each pause with the file that named it, for the printout.
        pauses = None if args.platform_pauses is None else []
        source = {}
        for name in args.platform_pauses or []:
            with open(name) as f:
                for pause in read_pauses(f.read()):
                    pauses.append(pause)
                    source.setdefault(pause, os.path.basename(name))
    except OSError as e:
        print("cannot read the log: %s" % e)
        return 1
    held = []
    figures, failures = check(records, args.frames, args.tolerance, args.frame_limit, args.exit_code,
                              args.first_frame_limit, pauses, args.held_frame_limit, held)
    for name, value in figures:
        print("figure %s %s" % (name, value))
    for _, f, (start, stop) in held:
        print("held by the platform: frame %d (%d ms, %s), a pause from %d to %d ms (%s)"
              % (f["frame"], f["ms"], f["at"], start, stop, source[(start, stop)]))
    if failures:
        for f in failures:
            print("soak failed: " + f)
        return 1
    print("soak passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
