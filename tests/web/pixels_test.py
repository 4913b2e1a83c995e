#!/usr/bin/env python3
"""The page's screen at scale 1 against the window's own raster of the
introduction's first frame: the pixels Chromium shows for the canvas (a
screenshot of its rectangle) must be the window's, every one.

Usage: pixels_test.py --site FOLDER --raster-tool PATH [--save-page FILE.png] [--save-window FILE.png]
  --raster-tool  the native program that writes the window's raster of that
                 frame as a binary PPM on standard output
  --save-page    keep the page's screenshot
  --save-window  keep the window's raster (as PNG), to set beside it
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import web_support  # noqa: E402

WIDTH, HEIGHT = 640, 400


def differences(expected, actual):
    """The differing pixels' count and bounding box, and the first of them."""
    count, box, first = 0, None, None
    for y, (expected_row, actual_row) in enumerate(zip(expected, actual)):
        if expected_row == actual_row:
            continue
        for x in range(WIDTH):
            if expected_row[3 * x:3 * x + 3] != actual_row[3 * x:3 * x + 3]:
                count += 1
                first = first or (x, y, expected_row[3 * x:3 * x + 3].hex(), actual_row[3 * x:3 * x + 3].hex())
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
    return count, box, first


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--raster-tool", required=True)
    parser.add_argument("--save-page")
    parser.add_argument("--save-window")
    arguments = parser.parse_args()
    if not os.access(arguments.raster_tool, os.X_OK):
        print(f"no raster tool at {arguments.raster_tool}: build the default preset first")
        return 1
    window = subprocess.run([arguments.raster_tool], stdout=subprocess.PIPE, check=True).stdout
    width, height, expected = web_support.read_ppm(window)
    if (width, height) != (WIDTH, HEIGHT):
        print(f"the window's raster is {width} x {height}")
        return 1
    # Two blank screens would agree too: the introduction has text.
    if len({row[i:i + 3] for row in expected for i in range(0, len(row), 3)}) < 2:
        print("the window's raster is of one colour: not the introduction")
        return 1
    if arguments.save_window:
        web_support.write_png(arguments.save_window, width, expected)

    problems = []
    with web_support.Site(arguments.site) as site, devtools.Browser() as browser:
        page = browser.new_page()
        # One device pixel per CSS pixel, whatever the host's screen.
        page.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 1024, "deviceScaleFactor": 1, "mobile": False})
        page.navigate(site.url + "index.html?scale=1")
        wait, _ = web_support.wait_for_game(page)
        if wait != "key":
            problems.append(f"the introduction's first wait is {wait!r}, not a key wait")
        canvas = page.evaluate("(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
                               " return {width: c.width, height: c.height, x: r.left + window.scrollX,"
                               " y: r.top + window.scrollY, shownWidth: r.width, shownHeight: r.height}; })()")
        if (canvas["width"], canvas["height"], canvas["shownWidth"], canvas["shownHeight"]) != (WIDTH, HEIGHT) * 2:
            problems.append(f"at scale 1 the canvas is {canvas}")
        png = page.screenshot_png({"x": canvas["x"], "y": canvas["y"], "width": WIDTH, "height": HEIGHT})
    if arguments.save_page:
        with open(arguments.save_page, "wb") as page_file:
            page_file.write(png)
    width, height, actual = web_support.read_png(png)
    if (width, height) != (WIDTH, HEIGHT):
        problems.append(f"the screenshot is {width} x {height}")
    else:
        count, box, first = differences(expected, actual)
        if count:
            problems.append(f"{count} pixels differ from the window's, within {box}; the first (x, y, window,"
                            f" page): {first}")
    for problem in problems:
        print(problem)
    print("pixels FAILED" if problems else "pixels passed: the page's screen is the window's, pixel for pixel")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
