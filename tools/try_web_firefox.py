#!/usr/bin/env python3
"""The built page tried in Firefox (Debian's firefox-esr), headless, over
WebDriver BiDi: not one of the tests (they run Chromium), a check by hand
that the page works in a second engine. It opens the site as served by
tools/serve_web.py and reports:

- whether the page is cross-origin isolated, and how long to its first wait;
- the live region's lines for the reply to "e" at the first command line;
- what F2 says;
- the screen at scale 1 against the window's raster of the introduction,
  pixel for pixel (the raster tool of the default build).

Usage: try_web_firefox.py [--site build/web/site] [--raster-tool build/default/tests/raster/window_raster]
Needs: apt-get install firefox-esr
"""

import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import devtools  # noqa: E402
import pixels_test  # noqa: E402
import web_support  # noqa: E402

ENTER, F2 = "\ue007", "\ue032"  # WebDriver's key values


class Firefox:
    """One headless Firefox in a profile of its own, one BiDi session."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="nightledger-firefox-")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--profile", self.profile, f"--remote-debugging-port={port}",
             "--width=1280", "--height=1024"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.monotonic() + devtools.PATIENCE_S
        while True:
            try:
                self.socket = devtools.WebSocket(f"ws://127.0.0.1:{port}/session")
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise SystemExit("firefox-esr opened no WebDriver BiDi endpoint")
                time.sleep(0.1)
        self.last_id = 0
        self.call("session.new", {"capabilities": {}})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]

    def call(self, method, params):
        self.last_id += 1
        self.socket.send(json.dumps({"id": self.last_id, "method": method, "params": params}))
        while True:
            text = self.socket.receive(devtools.PATIENCE_S)
            if text is None:
                raise SystemExit(f"no answer to {method}")
            message = json.loads(text)
            if message.get("id") == self.last_id:
                if message.get("type") == "error":
                    raise SystemExit(f"{method}: {message.get('message')}")
                return message["result"]

    def navigate(self, url):
        self.call("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def evaluate(self, expression):
        """The value of a JavaScript expression, passed through JSON."""
        result = self.call("script.evaluate", {"expression": f"JSON.stringify({expression})",
                                               "target": {"context": self.context}, "awaitPromise": True})
        value = result["result"].get("value")
        return None if value is None else json.loads(value)

    def wait_until(self, expression, what):
        deadline = time.monotonic() + devtools.PATIENCE_S
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(devtools.POLL_S)
        raise SystemExit(f"never came: {what}")

    def keys(self, values):
        actions = [{"type": kind, "value": value} for value in values for kind in ("keyDown", "keyUp")]
        self.call("input.performActions",
                  {"context": self.context, "actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def screenshot(self, box):
        return base64.b64decode(self.call("browsingContext.captureScreenshot",
                                          {"context": self.context, "origin": "document",
                                           "clip": {"type": "box", **box}})["data"])

    def close(self):
        self.socket.close()
        self.process.terminate()
        self.process.wait(devtools.PATIENCE_S)
        shutil.rmtree(self.profile, ignore_errors=True)


WAITS = "Number(document.body.dataset.waits)"
HEARD = "[...document.querySelectorAll('#heard p')].map((p) => p.textContent)"


def play(firefox, values):
    """Presses the keys and waits for the wait after them."""
    waits = firefox.evaluate(WAITS)
    firefox.keys(values)
    firefox.wait_until(f"{WAITS} > {waits}", f"the wait after {values!r}")
    return firefox.evaluate("document.body.dataset.wait")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", default=os.path.join(ROOT, "build", "web", "site"))
    parser.add_argument("--raster-tool", default=os.path.join(ROOT, "build", "default", "tests", "raster",
                                                              "window_raster"))
    arguments = parser.parse_args()
    if not shutil.which("firefox-esr"):
        raise SystemExit("no firefox-esr: apt-get install firefox-esr")

    with web_support.Site(arguments.site) as site:
        firefox = Firefox()
        try:
            started = time.monotonic()
            firefox.navigate(site.url + "index.html")
            first = firefox.wait_until("document.body.dataset.wait !== 'loading' && document.body.dataset.wait",
                                       "the first wait")
            print(f"{firefox.evaluate('navigator.userAgent')}")
            print(f"isolated: {firefox.evaluate('window.crossOriginIsolated')}; first wait {first!r} after "
                  f"{time.monotonic() - started:.2f} s; keys' home: #{firefox.evaluate('document.activeElement.id')}")
            play(firefox, [ENTER])
            if play(firefox, [ENTER]) != "line":
                raise SystemExit("the introduction did not lead to the command line")
            before = len(firefox.evaluate(HEARD))
            play(firefox, ["e", ENTER])
            print("the reply to e:\n  " + "\n  ".join(firefox.evaluate(HEARD)[before:]))
            before = len(firefox.evaluate(HEARD))
            firefox.keys([F2])
            firefox.wait_until(f"{HEARD}.length > {before}", "what F2 says")
            print(f"F2: {firefox.evaluate(HEARD)[-1]}")

            firefox.navigate(site.url + "index.html?scale=1")
            firefox.wait_until("document.body.dataset.wait === 'key'", "the introduction at scale 1")
            left, top = firefox.evaluate("(() => { const box = document.getElementById('screen')"
                                         ".getBoundingClientRect(); return [box.left + scrollX, box.top + scrollY]; })()")
            png = firefox.screenshot({"x": round(left), "y": round(top), "width": 640, "height": 400})
        finally:
            firefox.close()

    window = subprocess.run([arguments.raster_tool], stdout=subprocess.PIPE, check=True).stdout
    _, _, expected = web_support.read_ppm(window)
    width, height, actual = web_support.read_png(png)
    count, box, first = pixels_test.differences(expected, actual) if (width, height) == (640, 400) else (-1, 0, 0)
    print(f"the screen at scale 1: {width} x {height}, {count} pixels differ from the window's"
          + (f" (within {box}, first {first})" if count else ""))
    return 0 if count == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
