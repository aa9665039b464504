#!/usr/bin/env python3
"""The floors of src/: every folder has a floor, and a file may include only
headers of its own folder or of a folder on a lower floor. Reads every
#include "..." and #include <...> in src/ (C++ sources and headers; a path
starting with ./ or ../ is taken from the including file's folder), and fails (exit 1) on an
include that runs up, on a cycle between folders, on a source folder that has
no floor and on an include of a src/ header that does not exist.

Usage: check_layers.py [SRC_DIR]   (default: the src/ beside this script)

The floors, ground first (the README's Layout section says why):
  core    the ground: Shift-JIS, error reports, debug log, clock, lock,
          the engine switches, '/'-path strings, start-up state
  files   file system, packs, the appended data, compression, save-data files
  scene   the object trees, the layer records they hold, and drawing
  vm      the script machine: code, threads, variables, expressions
  media   sound and movies
  gpu     the Direct3D renderer: device, layer textures, sprites, frames
  text    message windows and text drawing
  image   image files, effects and the layer and CG commands
  app     the roof: program entry, start-up, the frame step, windows,
          shutdown, the command table and the wiring of every hook
"""
import os
import re
import sys

FLOORS = ["core", "files", "scene", "vm", "media", "gpu", "text", "image", "app"]
SOURCE_SUFFIXES = (".cpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def read_includes(src):
    """(file, line number, included path) for every include, paths relative
    to src with '/' separators (a relative one resolved from its file)."""
    found = []
    for folder, dirs, names in os.walk(src):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(2)
                    if target.startswith(("./", "../")):
                        target = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                    found.append((rel, number, target))
    return found


def source_folders(src):
    """The folders of src that hold C++ sources (resources hold none)."""
    out = set()
    for folder, _, names in os.walk(src):
        if any(n.endswith(SOURCE_SUFFIXES) for n in names):
            rel = os.path.relpath(folder, src).replace(os.sep, "/")
            out.add(rel.split("/")[0] if rel != "." else ".")
    return out


def folder_cycles(edges):
    """Strongly connected groups of more than one folder (Tarjan)."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def check(src, floors=FLOORS):
    """The list of faults found, each one line; empty when the tree keeps
    its floors."""
    rank = {name: n for n, name in enumerate(floors)}
    faults = []
    for folder in sorted(source_folders(src)):
        if folder not in rank:
            faults.append("src/%s: a source folder with no floor" % folder)
    edges = set()
    for rel, number, target in read_includes(src):
        if "/" not in target:
            continue  # a system header or one beside the file
        to_folder = target.split("/")[0]
        if to_folder not in rank and not os.path.isdir(os.path.join(src, to_folder)):
            continue  # not a src/ path (a tool's or a library's header)
        where = "src/%s:%d" % (rel, number)
        if not os.path.isfile(os.path.join(src, target)):
            faults.append("%s: includes %s, which src/ does not have" % (where, target))
            continue
        from_folder = rel.split("/")[0]
        if from_folder == to_folder:
            continue
        edges.add((from_folder, to_folder))
        if from_folder in rank and to_folder in rank and rank[to_folder] > rank[from_folder]:
            faults.append("%s: includes %s, a floor up (%s is below %s)" % (where, target, from_folder, to_folder))
    for group in folder_cycles(edges):
        faults.append("folders in a cycle: %s" % " ".join(group))
    return faults


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print("%d layering faults; floors, ground first: %s" % (len(faults), " ".join(FLOORS)))
        return 1
    print("layers hold: %s" % " < ".join(FLOORS))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
