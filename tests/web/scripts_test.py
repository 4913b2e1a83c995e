#!/usr/bin/env python3
"""Plays one of plain mode's scripts in the game page, typed as keys, and
compares what the page says (#heard) with the expected output beside the
script, and the page's transcript with the expected transcript.

The page's lines are plain mode's but for its own time-limit line (the
keys it names). Plain mode's script ends some games by the end of its
input; in the page the comparison is made at the wait after the script's
last line (or at the end, if the game ends).

Usage: scripts_test.py --site FOLDER [--clock-rate N --hold-until TEXT] SCRIPT.in
  --clock-rate   the test site's clock rate (its URL parameter clock-rate)
  --hold-until   after the script, wait for a wait whose lines hold TEXT
                 (a game that must end on its own clock)
"""

import argparse
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import web_support  # noqa: E402

TRANSCRIPT_HEADER = re.compile(
    r"Transcript of nightledger \d+\.\d+\.\d+, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}$")


def differences(name, expected, actual):
    if expected == actual:
        return []
    return [f"{name} differs:\n" + "".join(difflib.unified_diff(
        expected.splitlines(True), actual.splitlines(True), f"expected {name}", f"{name} of the page"))]


def hold_until(page, waits, text):
    """Waits, wait after wait, for one whose lines hold text."""
    wait = web_support.state(page)[0]
    while text not in web_support.heard(page):
        if wait == "ended":
            return wait, waits
        wait, waits = web_support.wait_after(page, waits, f"a wait after {text!r}")
    return wait, waits


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--clock-rate")
    parser.add_argument("--hold-until")
    parser.add_argument("script")
    arguments = parser.parse_args()

    base = arguments.script[:-len(".in")]
    with open(arguments.script, encoding="utf-8") as script_file:
        lines = script_file.read().split("\n")[:-1]
    with open(base + ".out", encoding="utf-8") as out_file:
        expected_heard = web_support.page_lines(out_file.read())
    with open(base + ".transcript", encoding="utf-8") as transcript_file:
        expected_transcript = transcript_file.read()

    query = f"?clock-rate={arguments.clock_rate}" if arguments.clock_rate else ""
    problems = []
    with web_support.Site(arguments.site) as site, devtools.Browser() as browser:
        page = browser.new_page(site.url + "index.html" + query)
        wait, waits = web_support.wait_for_game(page)
        wait, waits = web_support.play(page, lines, waits)
        if arguments.hold_until:
            wait, waits = hold_until(page, waits, arguments.hold_until)
        heard = web_support.heard(page)
        transcript = page.evaluate("window.nightledgerTranscript()")

    if arguments.clock_rate:
        heard, expected_heard = web_support.fast_clock_steady(heard), web_support.fast_clock_steady(expected_heard)
    problems += differences("#heard", expected_heard, heard)
    for number, line in enumerate(heard.split("\n"), 1):
        if web_support.COUNTDOWN_TEXT.search(line):
            problems.append(f"#heard line {number}: the countdown: {line!r}")

    header, _, body = (transcript or "").partition("\n")
    if not TRANSCRIPT_HEADER.match(header):
        problems.append(f"transcript header: {header!r}")
    # The first time-limit line may be written in either form; every other
    # line is --transcript's own.
    steady = (web_support.fast_clock_steady if arguments.clock_rate else lambda text: text)
    problems += differences("transcript", steady(web_support.page_lines(expected_transcript)),
                            steady(web_support.page_lines(body)))

    for problem in problems:
        print(problem)
    print(f"page script {os.path.basename(base)}: {'FAILED' if problems else 'passed'} (last wait: {wait})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
