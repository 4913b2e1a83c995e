#!/usr/bin/env python3
"""The layering check on tiny trees: a clean one passes; an upward include, a
circle between folders of one layer and an include of an unlayered folder
fail, and the offending line is printed."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")
LAYERS = "low middle,side high"


def run_check(files):
    """Writes the files (path -> text) into a fresh tree and checks it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        result = subprocess.run([sys.executable, CHECK, "--root", root, "--layers", LAYERS],
                                capture_output=True, text=True, check=False)
    return result.returncode, result.stdout


CLEAN = {
    "low/base.h": "#pragma once\n#include <cstdint>\n",
    "low/base.cpp": '#include "low/base.h"\n#include "base.h"\n',
    "middle/part.h": '#pragma once\n#include "low/base.h"\n',
    "side/other.cpp": '#include "middle/part.h"\n#include "low/base.h"\n',
    "high/top.cpp": '#include "middle/part.h"\n#include "side/other.h"\n#include "low/base.h"\n',
}


class CheckLayers(unittest.TestCase):
    def test_a_tree_whose_includes_point_down_passes(self):
        code, output = run_check(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn("passed", output)

    def test_an_upward_include_fails_and_names_its_line(self):
        code, output = run_check({**CLEAN, "low/base.cpp": '#include "low/base.h"\n  #  include "high/top.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn('low/base.cpp:2:   #  include "high/top.h"', output)
        self.assertIn("points up: 'low' (layer 0) includes 'high' (layer 2)", output)

    def test_folders_of_one_layer_including_each_other_close_a_circle(self):
        code, output = run_check({**CLEAN, "middle/part.cpp": '#include "side/other.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("circle: middle -> side -> middle", output)
        self.assertIn('middle/part.cpp:1: #include "side/other.h"', output)
        self.assertIn('side/other.cpp:1: #include "middle/part.h"', output)

    def test_an_include_of_a_folder_without_a_layer_fails(self):
        code, output = run_check({**CLEAN, "high/top.cpp": '#include "elsewhere/thing.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("high/top.cpp:1:", output)
        self.assertIn("'elsewhere', which has no layer", output)


if __name__ == "__main__":
    unittest.main()
