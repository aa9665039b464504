#!/usr/bin/env python3
"""Reads the test log of a soak run of the sample game (its "soak" records,
written every N frames, and its "shutdown" record) and says whether the run
lost nothing: after the warm-up, the private memory and the handle count of
every sample stay within the tolerance of the first sample after it, no
frame took longer than the limit, the run reached its last frame and ended
cleanly. Prints one `figure NAME VALUE` line per figure, then "soak passed"
or the reasons it failed (exit status 1).

Usage: soak_check.py LOG --frames N [--warmup FRAMES] [--tolerance PERCENT]
                     [--frame-limit MS] [--exit-code CODE]
"""
import argparse
import sys

# The shutdown record of a run that ended its frame and sound threads and
# had its window: anything else is not a clean end.
CLEAN_SHUTDOWN = "frame=255 sound=1 window=1"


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
        values = dict(word.split("=", 1) for word in text.split() if "=" in word)
        try:
            samples.append({k: int(values[k]) for k in ("frame", "private", "handles", "longest_ms")})
        except (KeyError, ValueError):
            continue
    return samples


def check(records, frames, warmup, tolerance, frame_limit, exit_code):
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
    longest = max(s["longest_ms"] for s in samples)
    figures.append(("soak_longest_frame_ms", longest))
    if longest > frame_limit:
        slow = [s["frame"] for s in samples if s["longest_ms"] > frame_limit]
        failures.append("a frame took %d ms (limit %d), in the samples ending at frames %s" % (longest, frame_limit, slow))
    steady = [s for s in samples if s["frame"] > warmup]
    if len(steady) < 2:
        failures.append("fewer than two samples after the warm-up of %d frames" % warmup)
        return figures, failures
    for key, name in (("private", "private_bytes"), ("handles", "handles")):
        base = steady[0][key]
        low, high = min(s[key] for s in steady), max(s[key] for s in steady)
        drift = max(abs(low - base), abs(high - base)) * 100.0 / base if base else float("inf")
        figures.append(("soak_%s_first" % name, base))
        figures.append(("soak_%s_min" % name, low))
        figures.append(("soak_%s_max" % name, high))
        figures.append(("soak_%s_drift_percent" % name, round(drift, 2)))
        if drift > tolerance:
            failures.append("%s moved %.2f %% from %d after the warm-up (range %d..%d, tolerance %g %%)"
                            % (name, drift, base, low, high, tolerance))
    return figures, failures


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--frames", type=int, required=True)
    ap.add_argument("--warmup", type=int, default=None, help="frames not judged (default: a tenth of the run)")
    ap.add_argument("--tolerance", type=float, default=5.0)
    ap.add_argument("--frame-limit", type=int, default=100)
    ap.add_argument("--exit-code", type=int, default=None)
    args = ap.parse_args(argv)
    try:
        with open(args.log, "rb") as f:
            records = read_records(f.read())
    except OSError as e:
        print("cannot read the log: %s" % e)
        return 1
    warmup = args.warmup if args.warmup is not None else args.frames // 10
    figures, failures = check(records, args.frames, warmup, args.tolerance, args.frame_limit, args.exit_code)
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
