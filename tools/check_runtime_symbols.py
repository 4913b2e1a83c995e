#!/usr/bin/env python3
"""Checks that the runtime library holds no symbol of the episode.

Every symbol the story library defines for the linker (strong global
definitions: code, data, read-only data, zero-filled data) must be absent
from the runtime library, neither defined there nor referenced: the runtime
runs whatever story it is handed and links without one. Inline functions
and templates both may instantiate (weak symbols) are left out.

Usage: check_runtime_symbols.py [--nm NM] RUNTIME_LIBRARY STORY_LIBRARY
Exit code 0 when the runtime is free of story symbols, 1 when not (the
symbols are printed), 2 when nm fails.
"""

import argparse
import subprocess
import sys

STRONG_DEFINITIONS = set("TDBRGSC")


def symbols(nm, library, defined_only):
    """(type letter, name) of every global symbol nm lists for the library."""
    command = [nm, "-g"] + (["--defined-only"] if defined_only else []) + [library]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        sys.exit(2)
    found = []
    for line in result.stdout.splitlines():
        fields = line.split()
        # "address type name" for definitions, "U name" for references;
        # "member.o:" headers and blank lines carry no symbol.
        if len(fields) == 3:
            found.append((fields[1], fields[2]))
        elif len(fields) == 2 and len(fields[0]) == 1:
            found.append((fields[0], fields[1]))
    return found


def demangled(names):
    try:
        result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
        return result.stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nm", default="nm")
    parser.add_argument("runtime")
    parser.add_argument("story")
    arguments = parser.parse_args()

    story = {name for kind, name in symbols(arguments.nm, arguments.story, True) if kind in STRONG_DEFINITIONS}
    if not story:
        print(f"{arguments.story} defines no symbol: nothing to check against")
        return 1
    runtime = {name for _, name in symbols(arguments.nm, arguments.runtime, False)}
    shared = sorted(story & runtime)
    if shared:
        print(f"{arguments.runtime} holds {len(shared)} symbol(s) of the story:")
        for name in demangled(shared):
            print(f"    {name}")
        return 1
    print(f"{arguments.runtime}: none of the story's {len(story)} symbols")
    return 0


if __name__ == "__main__":
    sys.exit(main())
