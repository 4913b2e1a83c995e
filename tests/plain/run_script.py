#!/usr/bin/env python3
"""Plays a script through `nightledger --plain` and compares what it wrote
with the expected output beside the script.

The script's lines go into a pipe all at once, before the game has shown
anything: each must wait for its turn. SCRIPT.out is the expected standard
output; SCRIPT.transcript the expected --transcript file after its header
line. The exit code must be 0 (or --status), standard error empty
and the output a clean plain stream (plain_support.stream_problems).

Usage: run_script.py --game BINARY [--preload LIB --clock-rate N]
                     [--hold-input-until TEXT] [--status N] [--regenerate] SCRIPT.in
  --hold-input-until  keep the input open after the script until TEXT is
                      written (a game that must end on its own clock)
  --regenerate        write the outputs of this run as the expected ones
                      (read them before committing them)
"""

import argparse
import difflib
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plain_support  # noqa: E402


# On a fast clock the time told at the first command line depends on how
# fast the machine reached it (a sanitized build, a busy one): its minutes
# are left out of the comparison there.
FIRST_TIME_LEFT = re.compile(r"(?m)^Time left: \d+ minutes?\. Type \?")


def steady(text, fast_clock):
    return FIRST_TIME_LEFT.sub("Time left: N minutes. Type ?", text) if fast_clock else text


def compare(name, expected_path, actual, regenerate, fast_clock=False):
    if regenerate:
        with open(expected_path, "w", encoding="utf-8") as expected_file:
            expected_file.write(actual)
        return True
    with open(expected_path, encoding="utf-8") as expected_file:
        expected = expected_file.read()
    if steady(expected, fast_clock) == steady(actual, fast_clock):
        return True
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                               expected_path, f"{name} of this run"))
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--preload")
    parser.add_argument("--clock-rate")
    parser.add_argument("--hold-input-until")
    parser.add_argument("--regenerate", action="store_true")
    parser.add_argument("--status", type=int, default=0, help="the exit status the game must end with")
    parser.add_argument("script")
    arguments = parser.parse_args()

    base = arguments.script[:-len(".in")] if arguments.script.endswith(".in") else arguments.script
    with open(arguments.script, "rb") as script_file:
        script = script_file.read()
    env = {}
    if arguments.preload:
        env["LD_PRELOAD"] = arguments.preload
        env["FAST_CLOCK_RATE"] = arguments.clock_rate or "1"
        # The preloaded clock comes before AddressSanitizer's runtime in a
        # sanitized build, which it would otherwise refuse to start with.
        env["ASAN_OPTIONS"] = (os.environ.get("ASAN_OPTIONS", "") + " verify_asan_link_order=0").strip()

    with tempfile.TemporaryDirectory() as folder:
        transcript_path = os.path.join(folder, "transcript.txt")
        game = plain_support.Game([arguments.game, "--plain", "--transcript", transcript_path], env)
        game.send(script)
        if arguments.hold_input_until:
            if not game.wait_for_output(lambda text: arguments.hold_input_until in text):
                print(f"never written: {arguments.hold_input_until!r}")
        game.close_input()
        code = game.finish()
        with open(transcript_path, encoding="utf-8") as transcript_file:
            transcript = transcript_file.read().split("\n", 1)

    ok = True
    if code != arguments.status:
        print(f"exit code {code}, not {arguments.status}")
        ok = False
    if game.errors:
        print(f"standard error: {game.errors.decode('utf-8', 'replace')}")
        ok = False
    for problem in plain_support.stream_problems(game.output):
        print(problem)
        ok = False
    if not plain_support.TRANSCRIPT_HEADER.match(transcript[0]):
        print(f"transcript header: {transcript[0]!r}")
        ok = False
    for problem in plain_support.stream_problems(transcript[-1].encode("utf-8")):
        print(f"transcript: {problem}")
        ok = False
    # The transcript is the output with the typed lines after their prompts.
    shown = re.sub(r"(?m)^> .*$", ">", transcript[-1])
    if shown != game.output.decode("utf-8", "replace"):
        print("the transcript, typed lines aside, is not what was written")
        ok = False
    fast_clock = arguments.clock_rate is not None
    ok &= compare("output", base + ".out", game.output.decode("utf-8", "replace"), arguments.regenerate, fast_clock)
    ok &= compare("transcript", base + ".transcript", transcript[1] if len(transcript) > 1 else "",
                  arguments.regenerate, fast_clock)
    print("plain script passed" if ok else "plain script FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
