"""Runs one of tools/' checks on a tree the test writes: shared by the tests
of the checks."""

import os
import subprocess
import sys
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")


def run_on_tree(check, files, *options):
    """Writes the files (path -> text) into a fresh tree and runs
    tools/`check` on it with --root and the options: its exit code and
    standard output."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, os.path.join(TOOLS, check), "--root", root, *options],
                                capture_output=True, text=True, check=False)
    return result.returncode, result.stdout
