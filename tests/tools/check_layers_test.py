#!/usr/bin/env python3
"""The layering check on tiny trees: a clean one passes; an upward include, a
circle between folders of one layer and an include of an unlayered folder
fail, and the offending line is printed. On trees of the project's own
folders: a library header outside its home, a front end included by anything
but app/, and a front end including the runtime's inside fail too."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tree_run import run_on_tree  # noqa: E402
LAYERS = "low middle,side high"


def run_check(files, layers=LAYERS):
    """Checks the files (path -> text) as a tree, with the given layers or
    (None) the project's own."""
    return run_on_tree("check_layers.py", files, *(["--layers", layers] if layers else []))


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


# The project's folders as the rules want them: each library in its home, the
# front ends on the contract and the frame types, clients free to reach in.
PROJECT_CLEAN = {
    "platform/linux_time.cpp": "#include <linux/futex.h>\n#include <sys/syscall.h>\n",
    "core/front_end.h": "#pragma once\n#include <cstdint>\n",
    "core/runtime_state.h": "#pragma once\n",
    "console/cp437.h": "#pragma once\n",
    "console/text_screen.h": "#pragma once\n",
    "display/frame_builder.h": '#pragma once\n#include "console/text_screen.h"\n',
    "input/key_intake.h": '#pragma once\n#include "core/runtime_state.h"\n',
    "runtime/lifecycle.cpp": '#include "core/front_end.h"\n#include "input/key_intake.h"\n',
    "window/window.cpp": ('#include <GL/freeglut.h>\n#include <X11/Xlib.h>\n#include <SDL.h>\n#include <malloc.h>\n'
                          '#include "window.h"\n#include "core/front_end.h"\n#include "display/frame_builder.h"\n'),
    "window/window.h": '#pragma once\n#include "core/front_end.h"\n',
    "terminal/terminal.cpp": ('#include <ncursesw/curses.h>\n#include <sys/eventfd.h>\n'
                              '#include "console/cp437.h"\n#include "platform/platform.h"\n'),
    "plain/plain.cpp": '#include <sys/eventfd.h>\n#include "display/frame_builder.h"\n',
    "app/main.cpp": '#include "window/window.h"\n#include "plain/plain.h"\n#include "terminal/terminal.h"\n',
    "tests/window/window_test.cpp": '#include <X11/Xlib.h>\n#include "runtime/lifecycle.h"\n#include "window/window.h"\n',
}


class CheckProjectRules(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, output = run_check(PROJECT_CLEAN, layers=None)
        self.assertEqual(code, 0, output)

    def test_libraries_outside_their_home_and_a_front_end_including_another_fail(self):
        code, output = run_check({**PROJECT_CLEAN,
                                  "core/leak.h": "#pragma once\n#include <X11/Xlib.h>\n#include <ncursesw/curses.h>\n",
                                  "plain/plain_turn.cpp": '#include "core/front_end.h"\n#include "terminal/terminal.h"\n'},
                                 layers=None)
        self.assertEqual(code, 1, output)
        self.assertIn("core/leak.h:2: #include <X11/Xlib.h>", output)
        self.assertIn("core/leak.h:3: #include <ncursesw/curses.h>", output)
        self.assertIn('plain/plain_turn.cpp:2: #include "terminal/terminal.h"', output)
        self.assertIn("3 problem(s)", output)

    def test_each_broken_rule_fails_and_names_its_line(self):
        cases = [  # (file, its text; the offending line as printed)
            ("terminal/draw.cpp", "#include <GL/gl.h>\n", "terminal/draw.cpp:1: #include <GL/gl.h>"),
            ("window/dialog.cpp", "#include <ncurses.h>\n", "window/dialog.cpp:1: #include <ncurses.h>"),
            ("display/wake.cpp", "#include <cstdint>\n#include <sys/eventfd.h>\n",
             "display/wake.cpp:2: #include <sys/eventfd.h>"),
            ("core/park.cpp", "#include <linux/futex.h>\n", "core/park.cpp:1: #include <linux/futex.h>"),
            ("runtime/start.cpp", '#include "window/window.h"\n', 'runtime/start.cpp:1: #include "window/window.h"'),
            ("window/keys.cpp", '#include "plain/plain.h"\n', 'window/keys.cpp:1: #include "plain/plain.h"'),
            ("plain/turn.cpp", '#include "input/key_intake.h"\n', 'plain/turn.cpp:1: #include "input/key_intake.h"'),
            ("window/close.cpp", '#include "runtime/lifecycle.h"\n',
             'window/close.cpp:1: #include "runtime/lifecycle.h"'),
            ("window/flags.cpp", '#include "core/front_end.h"\n#include "core/runtime_state.h"\n',
             'window/flags.cpp:2: #include "core/runtime_state.h"'),
            ("terminal/cells.cpp", '#include "console/text_screen.h"\n',
             'terminal/cells.cpp:1: #include "console/text_screen.h"'),
            ("core/keys.h", "#include <story/episode.h>\n", "core/keys.h:1: #include <story/episode.h>"),
        ]
        for path, text, line in cases:
            with self.subTest(path=path):
                code, output = run_check({**PROJECT_CLEAN, path: text}, layers=None)
                self.assertEqual(code, 1, output)
                self.assertIn(line, output)
                self.assertIn("1 problem(s)", output)


if __name__ == "__main__":
    unittest.main()
