#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets with our own tools: qxasm (its
# sample, the sample game and the end-to-end scripts, as kzbin folders and as
# packs), qxpack (packs of plain files, stored and zlib, with and without
# repair data, one with damaged blocks, and a program with a pack appended)
# and the settings files as the settings tool writes them.
# The image and sound readers get theirs from image_seeds and qxsoundfix,
# the save-data reader from sdtool, the image-set reader from imagesettool.
# Theora movies come from qxtheorafix, E-mote characters from emotetool.
# Usage: make_seeds.sh QXASM QXPACK OUT IMAGE_SEEDS QXSOUNDFIX SDTOOL IMAGESETTOOL QXTHEORAFIX EMOTETOOL
set -euo pipefail
asm=$1 pack=$2 out=$3 images=$4 sounds=$5 sdtool=$6
imagesets=$7 movies=$8 emotes=$9
src=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$out"
work=$out/.work
mkdir -p "$work" "$out"/{pack,appended,kzcfg,kze,kzc,kzt,kzt_list,kzv,kzl,script,settings,thread_state}

# ---------------------------------------------------------------- kzbin folders and their packs
texts=("$src/tools/qxasm/sample.qxa" "$src/demo/game.qxa")
for f in "$src"/tests/e2e/scripts/*.qxa; do
  case "$(basename "$f")" in
    *_prelude.qxa) continue ;;
    var_*.qxa | math_*.qxa) prelude=varmath_prelude.qxa ;;
    *) prelude=flow_prelude.qxa ;;
  esac
  cat "$src/tests/e2e/scripts/$prelude" "$f" > "$work/$(basename "$f")"
  texts+=("$work/$(basename "$f")")
done
i=0
for t in "${texts[@]}"; do
  p=$work/p$i
  "$asm" "$t" -o "$p" >/dev/null
  for f in kzcfg kze kzc kzt kzt_list kzv kzl; do cp "$p/kzbin/$f.qbn" "$out/$f/p$i"; done
  for f in "$p"/kzbin/kzt[0-9]*.qbn; do cp "$f" "$out/script/p$i-$(basename "$f" .qbn)"; done
  if [ $i -lt 3 ]; then
    "$asm" "$t" --pack "$out/pack/p$i.qpf" >/dev/null
    "$asm" "$t" --pack "$out/pack/p$i-zlib.qpf" --zlib >/dev/null
  fi
  i=$((i + 1))
done

# ---------------------------------------------------------------- packs of plain files
files=$work/files
mkdir -p "$files/bg" "$files/se" "$files/text"
python3 - "$files" <<'PY'
import sys
d = sys.argv[1]
open(f"{d}/bg/a.png", "wb").write(bytes((i * 7) & 0xFF for i in range(300)))
open(f"{d}/bg/big.bmp", "wb").write(bytes((i // 13) & 0xFF for i in range(3000)))
open(f"{d}/se/b.wav", "wb").write(b"RIFF" + bytes(60))
open(f"{d}/text/readme.txt", "wb").write("読んでね\n".encode("cp932"))
PY
"$pack" build "$out/pack/files.qpf" --dir "$files" >/dev/null
"$pack" build "$out/pack/files-zlib.qpf" --dir "$files" --zlib >/dev/null
"$pack" build "$out/pack/files-norepair.qpf" --dir "$files" --no-repair >/dev/null
cp "$out/pack/files.qpf" "$out/pack/files-damaged.qpf"
"$pack" damage "$out/pack/files-damaged.qpf" 'bg\big.bmp' 0,2 >/dev/null

# ---------------------------------------------------------------- a program with a pack appended
# The input of the appended target: the build size (4 bytes), then the
# program file: 1 KiB of program, the "KZER" header (data offset 16,
# screen-saver word) and the pack.
for p in p0 files-zlib; do
  python3 - "$out/pack/$p.qpf" "$out/appended/$p" <<'PY'
import struct, sys
pack = open(sys.argv[1], "rb").read()
program = b"MZ" + bytes(0x400 - 2)
open(sys.argv[2], "wb").write(struct.pack("<I", 0x400) + program + b"KZER" +
                              struct.pack("<III", 16, 0, 0) + pack)
PY
done

# ---------------------------------------------------------------- settings files
python3 - "$out/settings" <<'PY'
import struct, sys
d = sys.argv[1]
words = [1, 0, 1, 1, 4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1] + [0] * 17
open(f"{d}/defaults", "wb").write(struct.pack("<32I", *words))
words[8], words[21], words[4] = 3, 2, 0
open(f"{d}/location2", "wb").write(struct.pack("<32I", *words))
open(f"{d}/short", "wb").write(struct.pack("<5I", 0, 1, 0, 0, 9))
PY
# ---------------------------------------------------------------- images and sounds
"$images" "$out" >/dev/null
mkdir -p "$out/wave_chunks" "$out/ogg_memory" "$work/sounds"
"$sounds" seeds "$work/sounds" >/dev/null
for f in "$work"/sounds/*.wav; do cp "$f" "$out/wave_chunks/"; done
# The Ogg target reads its first byte as the count of operation bytes.
for f in "$work"/sounds/*.ogg; do
  { printf '\0'; cat "$f"; } > "$out/ogg_memory/$(basename "$f")"
done

# ---------------------------------------------------------------- sound command lines
# Records as fuzz_sound_commands.cpp reads them: op (0 sound, 1 release,
# 2 info, 3 wait), path, then the arguments.
mkdir -p "$out/sound_commands"
python3 - "$out/sound_commands" <<'PY'
import struct, sys
d = sys.argv[1]
def sound(path, args):
    # args: {id: value}; id 2 takes a file index, others an edge-value index
    # (below 0xF0) or ("raw", n) for four raw bytes.
    mask = 0
    for i in args: mask |= 1 << (i - 1)
    out = bytes([0, path, mask & 0xFF, mask >> 8])
    for i in sorted(args):
        v = args[i]
        if isinstance(v, tuple): out += bytes([0xF0]) + struct.pack("<i", v[1])
        else: out += bytes([v])
    return out
def info(path, q, target): return bytes([2, path, q, target])
def release(path): return bytes([1, path])
def wait(ms): return bytes([3, ms // 4])
# Edge values: 0 0, 1 1, 6 200, 7 256, 13 1000, 15 -500, 16 INT32_MIN, 17 INT32_MAX.
# Paths: 0 "a", 2 "g/", 3 "g/a", 6 ":ROOT". Files: 0 se, 1 odd, 2 st, 3 tone, 5 bad, 7 empty.
seeds = {
  "play-fade": sound(0, {2: 0, 10: 6, 3: 1, 5: 13}) + info(0, 3, 0) + wait(600) + info(0, 5, 0)
               + sound(0, {3: 0, 5: 13}) + wait(1000) + info(0, 0, 0) + release(0),
  "ogg-loop": sound(0, {2: 3, 9: 0, 8: 13, 7: 15, 3: 1}) + wait(800) + info(0, 15, 0) + sound(0, {4: 1})
              + wait(200) + sound(0, {4: 0}) + info(0, 0, 1) + release(0),
  "group": sound(2, {10: 5}) + sound(3, {2: 1, 3: 1, 11: 16, 12: 17}) + wait(100) + info(3, 20, 0)
           + release(2) + info(3, 1, 3),
  "edges": sound(0, {2: 2, 6: ("raw", -2147483648), 7: ("raw", 2147483647), 8: 16, 9: 17, 3: 1})
           + wait(300) + sound(0, {2: 5, 3: 1}) + sound(0, {2: 7, 3: 1}) + wait(100) + info(6, 0, 2),
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

# ---------------------------------------------------------------- integer expression texts
mkdir -p "$out/int_expression"
i=0
for t in '1+2*(3-4)' '7/0' '-7%3' '2*-3' '(1+2' ' 1 +	2' '9223372036854775807+1' '((((5))))*3'; do
  printf '%s' "$t" > "$out/int_expression/seed$i"
  i=$((i + 1))
done

# ---------------------------------------------------------------- CG instructions
# fuzz_cg.cpp reads 20 bytes of layer set-up, then per instruction: the row
# (an index into its row list), two presence masks, then the values; a value
# byte below 128 picks an edge value (8: -5, 9: -3, 13: 1, 0: INT32_MIN, 34:
# INT32_MAX).
mkdir -p "$out/cg"
python3 - "$out/cg" <<'PY'
import random, sys
d = sys.argv[1]
setup = bytes([20, 10, 1, 2, 3, 4, 1, 1, 0, 0x90, 0x80, 12, 7, 5, 6, 7, 8, 0, 2, 64])
rows = list(range(24, 71))
def ins(row, present, more, *values):
    return bytes([rows.index(row), present, more, 13] + list(values))
open(f"{d}/ramp-before-row", "wb").write(setup + ins(61, 0x03, 0, 8, 9))
open(f"{d}/ramp-huge", "wb").write(setup + ins(61, 0x3F, 0, 0, 34, 0, 0, 34, 34))
open(f"{d}/effects-area", "wb").write(setup + b"".join(ins(r, 0x3F, 0, 8, 9, 8, 9, 34, 0) for r in range(42, 63)))
open(f"{d}/two-layers", "wb").write(setup + b"".join(ins(r, 0x7F, 0x01, 12, 12, 12, 12, 34, 34) for r in range(34, 42)))
open(f"{d}/resize-rotate", "wb").write(setup + b"".join(ins(r, 0x43, 0x1E, 13, 8, 20, 20, 34, 0, 0, 0, 34, 34) for r in range(24, 31)))
open(f"{d}/text", "wb").write(setup + ins(64, 0x0C, 0x40, 3, 8, 9))
rng = random.Random(26)
for i in range(4):
    open(f"{d}/random{i}", "wb").write(bytes(rng.randrange(256) for _ in range(160)))
PY

# ---------------------------------------------------------------- CSV files and source lines
mkdir -p "$out/csv" "$out/tokenizer"
printf 'a,b\r\n"x,y", z\r\nc' > "$out/csv/quoted"
printf "don't,a\nb,c\r\n  \t\"\r\n,\r" > "$out/csv/apostrophe"
printf 'name,\x82\xa0\x82\n,end\x82' > "$out/csv/lead-bytes"
# The tokenizer reads its first byte as the block-comment flag.
printf '\0a=1;\r' > "$out/tokenizer/assign"
printf '\0x*=2 x-=2 i++ j+=1 k/=2 #= #a \\(a,b)@$\r' > "$out/tokenizer/operators"
printf '\0"str\r x /* open\r' > "$out/tokenizer/open-comment"
printf '\1still */ y // rest\r' > "$out/tokenizer/in-comment"
printf '\0\x82\xa0word\x82' > "$out/tokenizer/lead-bytes"

# ---------------------------------------------------------------- thread state texts
# Over the fixed game's script "blocks.kzs": no frames; one block, one call
# and one loop; and a bad header.
python3 - "$out/thread_state" <<'PY'
import sys
d = sys.argv[1]
def letters(bs):
    return "".join(chr(97 + (b >> 4)) + chr(97 + (b & 15)) for b in bs)
def u32(v):
    return list(v.to_bytes(4, "big"))
head = bytes(range(1, 9))
name = b"blocks.kzs"
tail = letters(u32(0) + u32(1) + u32(len(name))).encode() + name
open(f"{d}/empty", "wb").write(head + letters([0, 0, 0]).encode() + tail)
frames = letters([1, 0] + u32(1) + u32(4) + [1, 1, 0] + u32(2) + u32(0) + [1, 0] + u32(1) + u32(3) + u32(2) + u32(5)).encode()
open(f"{d}/frames", "wb").write(head + frames + tail)
open(f"{d}/badhead", "wb").write(b"\x01\x02" + frames)
PY

# ---------------------------------------------------------------- save data
mkdir -p "$out/savedata"
"$sdtool" seeds "$out/savedata" >/dev/null

# ---------------------------------------------------------------- image sets
mkdir -p "$out/imageset"
"$imagesets" seeds "$out/imageset" >/dev/null

# ---------------------------------------------------------------- Theora movies
mkdir -p "$out/theora"
"$movies" seeds "$out/theora" >/dev/null
# ---------------------------------------------------------------- E-mote characters
mkdir -p "$out/emote"
for frames in 1 60 600; do "$emotes" sample "$out/emote/sample-$frames.psb" "$frames"; done

# ---------------------------------------------------------------- movie and Flash command lines
# Records as fuzz_movie_commands.cpp reads them, after its set-up byte (bit 0
# MCI, bits 2-4 / 5-7 the presentation width / height from its table; 148 is
# 640 x 480). Value indices: 0 0, 1 1, 8 -7, 13 INT32_MAX, 14 INT32_MIN,
# 17 INT64_MAX, 18 INT64_MIN. Names: 0 "two.mpg", 2 "intro.swf".
mkdir -p "$out/movie_commands"
python3 - "$out/movie_commands" <<'PY'
import sys
d = sys.argv[1]
def rect_cmd(op, args):
    # args: {id: value index}; id 0 a name index; ids 2..5 (operator, value index)
    mask = 0
    for i in args: mask |= 1 << i
    out = bytes([op, mask])
    for i in sorted(args):
        v = args[i]
        out += bytes(v) if isinstance(v, tuple) else bytes([v])
    return out
def movie(args): return rect_cmd(0, args)
def flash(args): return rect_cmd(3, args)
def info(q, out=0): return bytes([2, q, out])
def flash_info(q, out=0): return bytes([5, q, out])
def theora(w, h): return bytes([6]) + bytes(w) + bytes(h)
def wait(ms): return bytes([8, ms // 4])
def extremes(v): return {0: 0, 1: 1, 2: (0, v), 3: (0, v), 4: (0, v), 5: (0, v), 6: v}
seeds = {
  # The reproducers of the rectangle and volume overflows, one per command.
  "graph-int64-max": bytes([148]) + movie(extremes(17)) + info(1) + info(3) + bytes([1]),
  "graph-int64-min": bytes([148]) + movie(extremes(18)) + info(2) + info(4) + bytes([1]),
  "mci-int64-max": bytes([149]) + movie(extremes(17)) + info(5) + bytes([1]),
  "mci-int64-min": bytes([149]) + movie(extremes(18)) + info(0) + bytes([1]),
  "mci-volume": bytes([149]) + movie({0: 0, 1: 1, 6: 17}) + movie({6: 18}) + movie({1: 1}),
  "flash-int64": bytes([148]) + flash({0: 2, 1: 1, 2: (0, 17), 3: (0, 18), 4: (0, 17), 5: (0, 18), 6: 17})
                 + flash_info(4) + flash_info(6) + bytes([4]),
  "theora-size": bytes([148]) + movie({0: 0}) + theora((0, 17), (0, 18)) + movie({1: 1}) + info(3) + info(4),
  # Operators that carry a stored extreme further: add, multiply, divide.
  "operators": bytes([20]) + movie({0: 0, 2: (0, 13), 3: (0, 14)}) + movie({1: 1, 2: (1, 17), 3: (3, 18), 4: (4, 2)})
               + wait(40) + bytes([1]),
  "ordinary": bytes([148]) + movie({0: 0, 1: 1, 2: (0, 4), 3: (0, 3), 4: (0, 9), 5: (0, 10), 6: 5}) + info(0)
              + movie({1: 0}) + flash({0: 2, 1: 1}) + flash_info(8) + flash_info(1) + bytes([4, 7, 8]),
}
for name, data in seeds.items():
    open(f"{d}/{name}", "wb").write(data)
PY

rm -rf "$work"
touch "$out/.stamp"
