#!/usr/bin/env python3
"""Plain mode beyond the scripts: the end of input, "?", the thresholds of
the time left, the error prompt, hostile input, the transcript file, Ctrl+C
and a reader that goes away. The real program (and, for the clock and the error,
the probe episode) through pipes, with no display and no terminal.

Usage: plain_cases_test.py --game BINARY --probe BINARY --scripts FOLDER
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plain_support  # noqa: E402

GAME = PROBE = SCRIPTS = None
SANITIZER = ""

TIME_LEFT = re.compile(r"^Time left: (\d+ minutes?)?( ?\d+ seconds?)?$")
FIRST_TIME_LEFT = "Time left: 30 minutes. Type ? for the time left, /again to hear the last reply, /screen for the whole screen."

# Runs argv[3:] with the resource limit named argv[1] (RLIMIT_FSIZE...) at
# argv[2], and SIGXFSZ as a shell leaves it (Python ignores it).
LIMITED = (
    "import os, resource, signal, sys\n"
    "limit = int(sys.argv[2])\n"
    "resource.setrlimit(getattr(resource, sys.argv[1]), (limit, limit))\n"
    "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
    "os.execv(sys.argv[3], sys.argv[3:])\n")


def play(command, data, env=None):
    """All of `data` at once, then the end of input: the exit code and the game."""
    game = plain_support.Game(command, env)
    game.send(data)
    game.close_input()
    return game.finish(), game


def script(name):
    with open(os.path.join(SCRIPTS, name + ".in"), "rb") as script_file:
        return script_file.read()


def expected_output(name):
    with open(os.path.join(SCRIPTS, name + ".out"), encoding="utf-8") as output_file:
        return output_file.read()


class PlainCases(unittest.TestCase):
    def assert_clean(self, game):
        self.assertEqual(plain_support.stream_problems(game.output), [])

    def test_end_of_input_ends_the_game_after_what_is_pending(self):
        cases = [
            (b"", "[Press Enter]", 4),                  # at the first screen
            (b"\n\n", ">", 4),                          # at the command line
            (b"\n\nhelp\n", "[Press Enter]", 4),         # at an information screen
            (b"\n\ne\nlook\n\nend\n", "[Press Enter]", 0),  # at the closing prompt: the game had ended
        ]
        for data, last_line, status in cases:
            with self.subTest(data=data):
                code, game = play([GAME, "--plain"], data)
                self.assertEqual(code, status, game.errors)
                self.assertEqual(game.lines()[-1], last_line)
                self.assertEqual(game.errors, b"")
                self.assert_clean(game)

    def test_end_of_input_while_the_game_waits_ends_it_at_once(self):
        game = plain_support.Game([GAME, "--plain"])
        game.send(b"\n\n")
        self.assertTrue(game.wait_for_output(lambda text: text.endswith("\n>\n")), game.output)
        game.close_input()
        self.assertEqual(game.finish(), 4)
        self.assertEqual(game.lines()[-1], ">")

    def test_every_wait_says_it_waits_and_the_exits_are_said_whole_on_arrival(self):
        # North and back: the exits of both rooms are said whole, though the
        # compass of the first did not change; LOOK and the blank screen
        # after the introduction say that a key is due, and so does an
        # examine; an unknown line and an empty one say nothing happened.
        code, game = play([GAME, "--plain"], b"\n\nn\nlook\n\ns\nxyzzy\nexamine jesse\n\ne\nexamine jesse\n\n")
        lines = game.lines()
        self.assertEqual(lines[lines.index("Nightledger") - 2:lines.index("Nightledger")], ["[Press Enter]"] * 2)
        self.assertEqual([line for line in lines if line.startswith("Exits: ")],
                         ["Exits: north, east", "Exits: north, south", "Exits: north, east", "Exits: east, west"])
        at = lines.index("NORTH OR SOUTH")
        self.assertEqual(lines[at:at + 3], ["NORTH OR SOUTH", "[Press Enter]", ">"])
        self.assertEqual(lines.count("Nothing happens."), 3, lines)  # xyzzy, jesse not here, and the last empty line
        # No art read as punctuation.
        for line in lines:
            self.assertNotRegex(line, r"[*_/\\]{2,}|^[*_/\\+ -]+$", line)
        self.assert_clean(game)

    def test_plain_modes_own_lines_repeat_the_reply_and_show_the_screen_taking_no_game_time(self):
        code, game = play([GAME, "--plain"], b"\n\nn\n/again\n/screen\nlook\n/a\n\n")
        lines = game.lines()
        self.assertIn(FIRST_TIME_LEFT, lines)
        reply = ["Exits: north, south", "", "A cold breeze brushes past you and howls like a lone wolf.", ">"]
        at = lines.index(reply[0])
        # The reply, the reply again, then the whole screen and its prompt.
        self.assertEqual(lines[at:at + 8], reply + reply)
        screen_at = at + 8
        self.assertEqual(lines[screen_at:screen_at + 2], ["Nightledger", "Written by: Halvorsk"])
        self.assertEqual(lines[screen_at + 9:screen_at + 12],
                         ["A cold breeze brushes past you and howls like a lone wolf.", ">", "NORTH OR SOUTH"])
        # /a at a key wait: the LOOK screen again; the wait then takes its key.
        look = lines.index("NORTH OR SOUTH")
        self.assertEqual(lines[look:look + 5], ["NORTH OR SOUTH", "[Press Enter]", "NORTH OR SOUTH", "[Press Enter]", ">"])
        self.assert_clean(game)

    def test_a_time_left_line_while_the_player_types_at_a_terminal_starts_a_line_of_its_own(self):
        # 61.5 seconds left on a pty: the threshold comes while a line is due.
        import pty
        main_end, player_end = pty.openpty()
        game = subprocess.Popen([PROBE, "countdown", "61.5"], stdin=player_end, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=plain_support.environment())
        os.close(player_end)
        output = b""
        while b"1 minute left" not in output:
            chunk = game.stdout.read1(4096)
            self.assertTrue(chunk, output)
            output += chunk
        self.assertIn(b">\n\n1 minute left\n", output)
        game.kill()
        game.wait()
        game.stdout.close()
        os.close(main_end)

    def test_width_wraps_every_line_at_word_boundaries(self):
        code, game = play([GAME, "--plain", "--width", "40"], script("return_ending"))
        self.assertEqual(code, 0, game.errors)
        lines = game.lines()
        self.assertLessEqual(max(len(line) for line in lines), 40)
        # The same words in the same order: none was split.
        self.assertEqual(" ".join(lines).split(), expected_output("return_ending").split())

    def test_a_file_on_standard_input_plays_as_a_pipe_does(self):
        with tempfile.TemporaryFile() as lines:
            lines.write(script("return_ending"))
            lines.seek(0)
            game = plain_support.Game([GAME, "--plain"], stdin=lines)
            self.assertEqual(game.finish(), 0)
        self.assertEqual(game.output.decode("utf-8"), expected_output("return_ending"))

    def test_question_mark_tells_the_time_left_and_spends_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            transcript_path = os.path.join(folder, "t.txt")
            code, game = play([GAME, "--plain", "--transcript", transcript_path], b"\n\n?\nlook\n")
            with open(transcript_path, encoding="utf-8") as transcript_file:
                transcript = transcript_file.read().split("\n")
        self.assertEqual(code, 4)
        lines = game.lines()
        prompt = lines.index(">")
        self.assertRegex(lines[prompt + 1], TIME_LEFT)
        # The prompt again, and the command line went on as if nothing was
        # typed: LOOK was taken.
        self.assertEqual(lines[prompt + 2:], [">", "NORTH OR EAST", "[Press Enter]"])
        at = transcript.index("> ?")
        self.assertRegex(transcript[at + 1], TIME_LEFT)
        self.assertEqual(transcript[at + 2], "> LOOK")
        self.assert_clean(game)

    def test_the_time_left_is_written_at_a_threshold_and_never_streamed(self):
        # 61.5 seconds left: the one-minute threshold comes after 1.5 s.
        game = plain_support.Game([PROBE, "countdown", "61.5"])
        self.assertTrue(game.wait_for_output(lambda text: "1 minute left\n" in text), game.output)
        first = "Time left: 1 minute. Type ? for the time left, /again to hear the last reply, /screen for the whole screen."
        self.assertEqual(game.lines(), ["Last line:", first, ">", "1 minute left"])
        game.send(b"?\n")
        self.assertTrue(game.wait_for_output(lambda text: len(text.split("\n")) > 6), game.output)
        self.assertRegex(game.lines()[4], r"^Time left: (59|[1-5]?\d) seconds?$")
        self.assertEqual(game.lines()[5], ">")
        game.send(b"next line\n")
        self.assertTrue(game.wait_for_output(lambda text: "Last line: NEXT LINE\n>\n" in text), game.output)
        game.close_input()
        game.finish()
        self.assertEqual(game.lines()[6:], ["Last line: NEXT LINE", ">"])
        self.assert_clean(game)

    def test_an_error_box_is_a_prompt_answered_by_a_line(self):
        # The line is the probe's own source line.
        prompt = ["The probe is ready.", "[Press Enter]", "Unhandled Error #5", "Line: # (in main module)",
                  "Illegal function call", "Continue?", "Answer (Yes or No):"]
        carried_on = ["Carried on after the error."]
        # Carried on, the probe waits on until the input ends.
        cases = [
            (b"\ny\n", 4, prompt + carried_on),
            (b"\nYES\n", 4, prompt + carried_on),
            (b"\n\n", 4, prompt + carried_on),  # Enter takes the default, Yes
            (b"\n", 4, prompt + carried_on),    # so does the end of input
            (b"\nn\n", 3, prompt),
            (b"\nmaybe\nNo\n", 3, prompt + ["Answer (Yes or No):"]),  # asked again
        ]
        for data, exit_code, lines in cases:
            with self.subTest(data=data):
                code, game = play([PROBE, "error"], data)
                self.assertEqual(code, exit_code)
                written = [re.sub(r"^Line: \d+ ", "Line: # ", line) for line in game.lines()]
                self.assertEqual(written[:len(lines)], lines)
                if exit_code != 3:
                    self.assertNotIn("Answer (Yes or No):", written[len(lines):])
                else:
                    self.assertEqual(written, lines)
                self.assert_clean(game)

    def test_hostile_lines_are_ignored_as_unknown_keys_are(self):
        # The return route with NUL bytes, bytes that are no UTF-8, CR LF
        # line ends and a line over 4 KB: the same play as the clean script.
        hostile = b"".join([
            b"\x00\n",                   # a key all the same
            b"\xff\xfe\x80\n",           # a key all the same
            b"E\x00\r\n",                # E
            b"x" * 5000 + b"\n",         # not a line at all
            b"\xc3(e\xe2\x82\n",         # e, between broken sequences
            b"n\xed\xa0\x80\n",          # n, and a surrogate
            b"\xf4\x90\x80\x80n\n",      # n, after a code past U+10FFFF
            b"w\n",
            b"give\x00 gold \xc0\xafcoins\n",
            b"\n",
            b"\n",
        ])
        code, game = play([GAME, "--plain"], hostile)
        self.assertEqual(code, 0)
        self.assertEqual(game.output.decode("utf-8"), expected_output("return_ending"))

    def test_the_transcript_is_appended_to(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "t.txt")
            with open(path, "w", encoding="utf-8") as existing:
                existing.write("kept\n")
            for _ in range(2):
                code, _ = play([GAME, "--plain", "--transcript", path], b"")
                self.assertEqual(code, 4)
            with open(path, encoding="utf-8") as transcript_file:
                lines = transcript_file.read().split("\n")
        self.assertEqual(lines[:2], ["kept", ""])
        headers = [number for number, line in enumerate(lines) if plain_support.TRANSCRIPT_HEADER.match(line)]
        self.assertEqual(len(headers), 2, lines)
        self.assertEqual(lines[headers[1] - 1], "")
        self.assertEqual(lines[headers[0] + 1:headers[1] - 1], lines[headers[1] + 1:-1])

    def test_a_transcript_that_cannot_be_written_warns_once_and_play_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            # The file-size limit is met halfway through the game (SIGXFSZ
            # would end it).
            limited = [sys.executable, "-c", LIMITED, "RLIMIT_FSIZE", "2048"]
            cases = [([], "/nonexistent-folder/t.txt"), ([], "/dev/full"), (limited, os.path.join(folder, "t.txt"))]
            for wrapper, path in cases:
                with self.subTest(path=path):
                    self.assert_transcript_warns_once(wrapper, path)

    def assert_transcript_warns_once(self, wrapper, path):
        code, game = play(wrapper + [GAME, "--plain", "--transcript", path], script("return_ending"))
        self.assertEqual(code, 0)
        warnings = game.errors.decode("utf-8").splitlines()
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn(path, warnings[0])
        self.assertEqual(game.output.decode("utf-8"), expected_output("return_ending"))

    def test_a_thread_the_system_refuses_ends_the_game_with_one_line(self):
        # Decided here, not in a decorator: the build's sanitizer is known
        # only once the arguments are read.
        if SANITIZER == "thread":
            self.skipTest("ThreadSanitizer ends a process whose thread cannot start itself")
        # A terabyte of stack for every new thread: the system refuses it.
        code, game = play([sys.executable, "-c", LIMITED, "RLIMIT_STACK", str(1 << 40), GAME, "--plain"], b"")
        self.assertEqual(code, 1)
        lines = game.errors.decode("utf-8").splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("refused the game a thread", lines[0])

    def test_ctrl_c_ends_the_game_as_break_does(self):
        game = plain_support.Game([GAME, "--plain"])
        game.send(b"\n\n")
        self.assertTrue(game.wait_for_output(lambda text: text.endswith("\n>\n")), game.output)
        os.kill(game.process.pid, signal.SIGINT)
        self.assertEqual(game.finish(), 130)
        game.close_input()

    def test_a_reader_that_goes_away_ends_the_game(self):
        game = subprocess.Popen([GAME, "--plain"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=plain_support.environment())
        game.stdout.close()
        # Input stays open: only the lost reader can end the game.
        self.assertEqual(game.wait(timeout=plain_support.PATIENCE_S), 141)
        game.stdin.close()

    def test_a_reader_that_goes_away_while_the_game_waits_for_a_line_ends_it(self):
        game = subprocess.Popen([GAME, "--plain"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=plain_support.environment())
        game.stdin.write(b"\n\n")
        game.stdin.flush()
        output = b""
        while not output.endswith(b"\n>\n"):
            chunk = game.stdout.read1(4096)
            self.assertTrue(chunk, output)
            output += chunk
        # The game now waits for a line, with nothing more to write: only
        # watching its output can tell it the reader went away.
        game.stdout.close()
        self.assertEqual(game.wait(timeout=plain_support.PATIENCE_S), 141)
        game.stdin.close()


def main():
    global GAME, PROBE, SCRIPTS, SANITIZER
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--scripts", required=True)
    parser.add_argument("--sanitizer", default="", help="the build's sanitizer (address, thread), if any")
    arguments, rest = parser.parse_known_args()
    GAME, PROBE, SCRIPTS, SANITIZER = arguments.game, arguments.probe, arguments.scripts, arguments.sanitizer
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
