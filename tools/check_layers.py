#!/usr/bin/env python3
"""Checks that every #include between folders points down the layers.

The folders are stacked in layers, lowest first. A file may include headers
of its own folder and of any folder in a lower layer; an include that points
up, or a set of folders that include each other in a circle, fails the check
and the offending #include lines are printed. Only quoted includes are read:
system and library headers (<...>) are outside the layers.

Usage: check_layers.py [--root DIR] [--layers "a b,c d"]
  --root    the tree to check (default: the repository holding this script)
  --layers  the layers, lowest first, separated by spaces; folders sharing a
            layer are joined by commas (default: the project's own layers)
Exit code 0 when the tree is clean, 1 when an include breaks the layers.
"""

import argparse
import os
import re
import sys

# Lowest first. Folders on one line share a layer and may not include each
# other in a circle.
PROJECT_LAYERS = [
    ["platform"],  # the operating system behind one header
    ["core"],      # process-wide flags, park and exit, run-time errors, message boxes, the front-end contract
    ["strings"],   # counted byte strings and the statement macros
    ["console"],   # the text screen, printing, number pictures
    ["display"],   # frames of cells from the page
    ["input"],     # key intake, polling and time, the timed command line
    ["runtime", "window", "terminal", "plain"],  # start-up and the ways out; the front ends (window, terminal, plain)
    ["story"],     # the episode
    ["app"],       # the program entry
    ["tests", "bench", "tools"],  # clients of everything, included by nothing below
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def parse_layers(text):
    return [layer.split(",") for layer in text.split()]


def read_includes(root, layers):
    """Yields (file, line number, line text, from folder, to folder) for every
    quoted include of a file in a layered folder."""
    for layer in layers:
        for folder in layer:
            top = os.path.join(root, folder)
            for directory, _, names in sorted(os.walk(top)):
                for name in sorted(names):
                    if not name.endswith(SOURCE_SUFFIXES):
                        continue
                    path = os.path.join(directory, name)
                    with open(path, encoding="utf-8", errors="replace") as source:
                        for number, line in enumerate(source, 1):
                            match = INCLUDE.match(line)
                            if not match:
                                continue
                            target = match.group(1)
                            # A bare name is a file beside the includer.
                            to_folder = target.split("/")[0] if "/" in target else folder
                            yield os.path.relpath(path, root), number, line.rstrip(), folder, to_folder


def find_circle(edges):
    """One circle in the folder graph as a list of folders, or None."""
    graph = {}
    for (source, target) in edges:
        graph.setdefault(source, set()).add(target)
    state = {}  # 1: on the current path, 2: finished
    path = []

    def visit(folder):
        state[folder] = 1
        path.append(folder)
        for target in sorted(graph.get(folder, ())):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if state.get(target) is None:
                found = visit(target)
                if found:
                    return found
        path.pop()
        state[folder] = 2
        return None

    for folder in sorted(graph):
        if state.get(folder) is None:
            found = visit(folder)
            if found:
                return found
    return None


def check(root, layers):
    """The list of problems found, each a printable text."""
    rank = {folder: index for index, layer in enumerate(layers) for folder in layer}
    problems = []
    edges = {}  # (from folder, to folder) -> first include making it
    for path, number, line, folder, to_folder in read_includes(root, layers):
        where = f"{path}:{number}: {line}"
        if to_folder not in rank:
            problems.append(f"{where}\n    includes from folder '{to_folder}', which has no layer")
            continue
        if to_folder == folder:
            continue
        if rank[to_folder] > rank[folder]:
            problems.append(f"{where}\n    points up: '{folder}' (layer {rank[folder]}) includes "
                            f"'{to_folder}' (layer {rank[to_folder]})")
        edges.setdefault((folder, to_folder), where)
    circle = find_circle(edges)
    if circle:
        lines = "\n".join(f"    {edges[(a, b)]}" for a, b in zip(circle, circle[1:]))
        problems.append("folders include each other in a circle: " + " -> ".join(circle) + "\n" + lines)
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--layers", type=parse_layers, default=PROJECT_LAYERS)
    arguments = parser.parse_args()
    problems = check(arguments.root, arguments.layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check failed: {len(problems)} problem(s)")
        return 1
    print("layering check passed: every include between folders points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
