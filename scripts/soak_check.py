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
of its own), the run reached its last frame and ended cleanly. Prints one
`figure NAME VALUE` line per figure and, for the slowest frame, which frame
it was and the script line it ran last, then "soak passed" or the reasons it
failed (exit status 1).

Usage: soak_check.py LOG --frames N [--tolerance PERCENT]
                     [--frame-limit MS] [--first-frame-limit MS]
                     [--exit-code CODE]
"""
import argparse
import sys

# The shutdown record of a run that ended its frame and sound threads and
# had its window: anything else is not a clean end.
CLEAN_SHUTDOWN = "frame=255 sound=1 window=1"

# The first frame starts the game cold: it loads the title's pictures, font
# and music and composes the whole window for the first time. It is judged
# on its own, as start-up, not among the frames of play.
FIRST_FRAME_LIMIT = 1000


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


def check(records, frames, tolerance, frame_limit, exit_code, first_frame_limit=FIRST_FRAME_LIMIT):
    """Returns (figures, failures)."""
    samples = parse_samples(records)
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
    if slowest["longest_ms"] > frame_limit:
        slow = ["%d (%d ms, %s)" % (s["longest_frame"], s["longest_ms"], s["longest_at"])
                for s in samples if s["longest_ms"] > frame_limit]
        failures.append("a frame took %d ms (limit %d): frames %s"
                        % (slowest["longest_ms"], frame_limit, ", ".join(slow)))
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
    args = ap.parse_args(argv)
    try:
        with open(args.log, "rb") as f:
            records = read_records(f.read())
    except OSError as e:
        print("cannot read the log: %s" % e)
        return 1
    figures, failures = check(records, args.frames, args.tolerance, args.frame_limit, args.exit_code,
                              args.first_frame_limit)
    for name, value in figures:
        print("figure %s %s" % (name, value))
    if failures:
        for f in failures:
            print("soak failed: " + f)
        return 1
    print("soak passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
