#!/usr/bin/env python3
"""Checks that every #include keeps to the layers and to the homes of the
libraries.

The folders are stacked in layers, lowest first. A file may include headers
of its own folder and of any folder in a lower layer; an include that points
up, or a set of folders that include each other in a circle, fails the check.
Quoted and angle-bracket includes are both read. On top of the layers:
  - a library's headers are included only in their home folder (X11, GL,
    GLUT, GLEW and SDL in window/, curses in terminal/, Linux-only headers in
    platform/ and the front ends);
  - a front end is included by app/ alone: never by another front end, nor by
    the runtime, which reaches it through the FrontEnd record;
  - a front end includes nothing of the runtime's inside: only the contract
    (core/), the operating system (platform/), the code page and the frame
    types with the renderers the front ends share (display/).
The folders above everything (tests/, bench/, tools/) are bound by the layers
alone. Every offending #include line is printed as file:line.

Usage: check_layers.py [--root DIR] [--layers "a b,c d"]
  --root    the tree to check (default: the repository holding this script)
  --layers  the layers, lowest first, separated by spaces; folders sharing a
            layer are joined by commas (default: the project's own layers)
Exit code 0 when the tree is clean, 1 when an include breaks a rule.
"""

import argparse
import fnmatch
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
    ["runtime", "window", "terminal", "plain", "web"],  # start-up and the ways out; the front ends (window, terminal, plain, web)
    ["story"],     # the episode
    ["app"],       # the program entry
    ["tests", "bench", "tools"],  # clients of everything, included by nothing below
]

# Clients of everything: only the layers bind them (a window test reads the
# window's pixels through X11, a benchmark drives the runtime's inside).
CLIENTS = ["tests", "bench", "tools"]

FRONT_ENDS = ["window", "terminal", "plain", "web"]

LINUX_ONLY = ["linux/*", "asm/*", "sys/syscall.h", "sys/prctl.h", "sys/eventfd.h", "sys/epoll.h",
              "sys/timerfd.h", "sys/signalfd.h", "sys/inotify.h", "sys/sysinfo.h", "malloc.h"]

# Headers that only some folders may include, whatever the layers allow:
# (headers, as globs on the path the #include names; the folders that may
# include them; why).
HEADER_HOMES = [
    (["X11/*", "GL/*", "GLFW/*", "EGL/*", "SDL.h", "SDL_*.h", "SDL2/*"], ["window"],
     "X11, GL, GLUT, GLEW and SDL belong to window/"),
    (["curses.h", "ncurses.h", "ncurses/*", "ncursesw/*", "term.h", "panel.h"], ["terminal"],
     "curses belongs to terminal/"),
    (LINUX_ONLY, ["platform", *FRONT_ENDS],
     "Linux-only headers belong to platform/ and the front ends"),
    (["emscripten.h", "emscripten/*"], ["platform", "web"],
     "emscripten's headers belong to platform/ and web/"),
] + [
    ([f"{end}/*"], [end, "app"],
     f"{end}/ is a front end: app/ picks it; another front end or the runtime never includes it")
    for end in FRONT_ENDS
]

# All a front end may include of the project outside its own folder: the
# contract and the key codes, the operating system, the code page, the frame
# types and the renderers the front ends share. Anything not listed (input/,
# runtime/, story/, strings/, the rest of console/) is the runtime's inside.
FRONT_END_MAY_INCLUDE = ["core/*", "platform/*", "console/cp437.h", "display/*"]
FRONT_END_MAY_NOT_INCLUDE = ["core/runtime_state.h"]  # the threads' flags, though in core/

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')


def parse_layers(text):
    return [layer.split(",") for layer in text.split()]


def matches(path, patterns):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in patterns)


def read_includes(root, layers):
    """Yields (file, line number, line text, from folder, header) for every
    include of a file in a layered folder. The header is the path as
    included; a quoted bare name is a file beside the includer, so it is
    given its folder."""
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
                            quoted, header = match.group(1) == '"', match.group(2)
                            if quoted and "/" not in header:
                                header = f"{folder}/{header}"
                            yield os.path.relpath(path, root), number, line.rstrip(), folder, header, quoted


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


def layer_problem(rank, folder, to_folder):
    """Why an include from one layered folder of another breaks the layers, or None."""
    if to_folder not in rank:
        return f"includes from folder '{to_folder}', which has no layer"
    if rank[to_folder] > rank[folder]:
        return f"points up: '{folder}' (layer {rank[folder]}) includes '{to_folder}' (layer {rank[to_folder]})"
    return None


def home_problem(folder, header):
    """Why a folder may not include a header that has a home, or None."""
    for headers, homes, why in HEADER_HOMES:
        if matches(header, headers) and folder not in homes:
            return f"'{folder}' includes {header}: {why}"
    return None


def front_end_problem(folder, header):
    """Why a front end may not include a project header, or None."""
    if folder not in FRONT_ENDS or header.split("/")[0] in FRONT_ENDS:
        return None  # its own folder; another front end is HEADER_HOMES' business
    if matches(header, FRONT_END_MAY_INCLUDE) and not matches(header, FRONT_END_MAY_NOT_INCLUDE):
        return None
    return (f"front end '{folder}' includes {header}, of the runtime's inside: a front end includes only "
            + ", ".join(FRONT_END_MAY_INCLUDE) + " (not " + ", ".join(FRONT_END_MAY_NOT_INCLUDE) + ")")


def check(root, layers):
    """The list of problems found, each a printable text."""
    rank = {folder: index for index, layer in enumerate(layers) for folder in layer}
    problems = []
    edges = {}  # (from folder, to folder) -> first include making it
    for path, number, line, folder, header, quoted in read_includes(root, layers):
        where = f"{path}:{number}: {line}"
        to_folder = header.split("/")[0]
        # An angle-bracket include names the project only by a layered folder;
        # the rest are system and library headers.
        in_project = to_folder in rank or (quoted and "/" in header)
        reasons = []
        if folder not in CLIENTS:
            reasons.append(home_problem(folder, header))
        if in_project:
            reasons.append(layer_problem(rank, folder, to_folder))
            reasons.append(front_end_problem(folder, header))
            if to_folder in rank and to_folder != folder:
                edges.setdefault((folder, to_folder), where)
        reasons = [reason for reason in reasons if reason]
        if reasons:
            problems.append(where + "".join(f"\n    {reason}" for reason in reasons))
    circle = find_circle(edges)
    if circle:
        lines = "\n".join(f"    {edges[(a, b)]}" for a, b in zip(circle, circle[1:]))
        problems.append("folders include each other in a circle: " + " -> ".join(circle) + "\n" + lines)
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repository = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=repository)
    parser.add_argument("--layers", type=parse_layers, default=PROJECT_LAYERS)
    arguments = parser.parse_args()
    problems = check(arguments.root, arguments.layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check failed: {len(problems)} problem(s)")
        return 1
    print("layering check passed: every include points down and keeps to its folder's rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
