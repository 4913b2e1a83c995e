#!/usr/bin/env python3
"""The web build's figures, for docs/measurements.md (min/median/max):

- size: nightledger.wasm and nightledger.js (and the pthread worker's
  script, when there is one) compressed with gzip -9, as a host would send
  them;
- first screen: from the navigation's start to the game's first wait
  (the page's data-wait leaving "loading", stamped in the page by
  performance.now(), whose zero is the navigation's start), over --loads
  loads in headless Chromium;
- idle cost: the page's renderer process read from /proc, thread by thread
  (CPU time from schedstat, wake-ups as context switches) over --seconds,
  at the introduction's key wait (from --settle seconds after it began:
  V8 tidies a worker's heap a few times in the first seconds after the
  start's work, on its own clock, not the game's), during the countdown at
  the first command line, and, for comparison, for a blank page and for a
  page that only draws what the countdown draws (an 80 x 16 pixel area, 30
  times a second, as the game's page draws it): what any canvas drawn so
  often costs in this browser. A page's renderer is the one whose main
  thread does the work the page is given once, before the measuring.

Usage: measure_web.py [--site build/web/site] [--loads 7] [--seconds 60] [--settle 30] [--runs 3]
  --runs 0  sizes and first screens only
"""

import argparse
import gzip
import os
import statistics
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import devtools  # noqa: E402
from thread_costs import threads  # noqa: E402
import web_support  # noqa: E402

STAMP_FIRST_WAIT = """
new MutationObserver((changes, observer) => {
  const wait = document.body && document.body.dataset.wait;
  if (wait && wait !== 'loading') { window.nightledgerFirstWait = performance.now(); observer.disconnect(); }
}).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-wait']});
"""
BLANK_PAGE = "data:text/html,<!doctype html><html lang=en><title>blank</title><p>blank</p></html>"
# The countdown's drawing alone: a changing 80 x 16 area put into a picture
# and copied onto a desynchronized screen canvas, 30 times a second.
CANVAS_PAGE = "data:text/html," + urllib.parse.quote("""<!doctype html><html lang=en><title>canvas</title>
<canvas id=screen width=640 height=400></canvas><script>
const screen = document.getElementById('screen').getContext('2d', {alpha: false, desynchronized: true});
const picture = document.createElement('canvas');
picture.width = 640; picture.height = 400;
const pictureContext = picture.getContext('2d', {alpha: false});
let pass = 0;
setInterval(() => {
  const area = new ImageData(80, 16);
  area.data.fill(++pass % 256);
  pictureContext.putImageData(area, 256, 32);
  screen.imageSmoothingEnabled = false;
  screen.drawImage(picture, 256, 32, 80, 16, 256, 32, 80, 16);
}, 1000 / 30);
</script></html>""")


def sizes(site):
    rows = []
    for name in ("nightledger.wasm", "nightledger.js", "nightledger.worker.js"):
        path = os.path.join(site, name)
        if os.path.exists(path):
            with open(path, "rb") as built:
                data = built.read()
            rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def first_screens(site_url, loads):
    times = []
    with devtools.Browser() as browser:
        for _ in range(loads):
            page = browser.new_page()
            page.call("Page.addScriptToEvaluateOnNewDocument", {"source": STAMP_FIRST_WAIT})
            page.navigate(site_url + "index.html")
            times.append(page.wait_until("window.nightledgerFirstWait", "the first wait"))
            browser.close_pages()
    return times


def parent(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


def browser_processes(browser, renderers_only=False):
    """The pids of this browser's processes, or of its renderers only (other
    Chromiums may run on a shared machine)."""
    found = set()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if renderers_only and b"--type=renderer" not in cmdline.read():
                    continue
            ancestor = int(pid)
            while ancestor > 1 and ancestor != browser.process.pid:
                ancestor = parent(ancestor)
            if ancestor == browser.process.pid:
                found.add(int(pid))
        except OSError:
            pass
    return found


def group(pid, tid, name):
    # The renderer's main thread is the process's first one.
    if tid == str(pid):
        return "main"
    if name.startswith("DedicatedWorker"):
        return "workers"
    return "other"


def cost(browser, pid, seconds):
    """{group: (% of a core, wake-ups a second)} of the page's renderer over
    seconds, and of the browser's other processes (its compositing among
    them) as "rest of the browser"."""
    others = browser_processes(browser) - {pid}
    snapshot = lambda: {(owner, tid): value for owner in {pid} | others for tid, value in threads(owner).items()}
    before, started = snapshot(), time.monotonic()
    time.sleep(seconds)  # the interval measured, not a wait for an event
    after, elapsed = snapshot(), time.monotonic() - started
    totals = {key: [0, 0] for key in ("main", "workers", "other", "process", "rest of the browser")}
    for (owner, tid), (name, cpu_ns, switches) in after.items():
        _, cpu_before, switches_before = before.get((owner, tid), (name, 0, 0))
        keys = (group(pid, tid, name), "process") if owner == pid else ("rest of the browser",)
        for key in keys:
            totals[key][0] += cpu_ns - cpu_before
            totals[key][1] += switches - switches_before
    return {key: (100 * ns / 1e9 / elapsed, count / elapsed) for key, (ns, count) in totals.items()}


def main_thread_ns(pid):
    return threads(pid).get(str(pid), ("", 0, 0))[1]


def busiest_renderer(browser, page):
    """The renderer whose main thread did most of a fixed sum the page is
    given (a sum, not a time: the machine may be shared), and its share."""
    before = {pid: main_thread_ns(pid) for pid in browser_processes(browser, renderers_only=True)}
    page.evaluate("(() => { let x = 0; for (let i = 0; i < 2e8; i++) x = (x + i) % 65521; return x; })()")
    spent = sorted(((main_thread_ns(pid) - ns, pid) for pid, ns in before.items()), reverse=True)
    return spent[0][1], spent[0][0] / max(1, sum(ns for ns, _ in spent))


def open_measured(browser, url, then=None):
    """Opens url in a new page; returns the page and its renderer's pid:
    the same busiest renderer twice in a row, with most of the work. A
    browser just started has other renderers busy for a while."""
    page = browser.new_page(url)
    if then:
        then(page)
    last = None
    for _ in range(10):
        pid, share = busiest_renderer(browser, page)
        if pid == last and share > 0.8:
            return page, pid
        last = pid if share > 0.8 else None
    raise SystemExit("cannot tell the page's renderer: another one stays as busy")


def idle_costs(site_url, seconds, settle):
    results = {}
    with devtools.Browser() as browser:
        for state, url in (("blank page", BLANK_PAGE), ("canvas at 30/s", CANVAS_PAGE)):
            _, pid = open_measured(browser, url)
            results[state] = cost(browser, pid, seconds)
            browser.close_pages()

        page, pid = open_measured(browser, site_url + "index.html", web_support.wait_for_game)
        time.sleep(settle)  # the start's aftermath, left out (see above)
        results["key wait"] = cost(browser, pid, seconds)
        wait, waits = web_support.play(page, ["", ""], web_support.state(page)[1])
        if wait != "line":
            raise SystemExit(f"after the introduction the page waits as {wait!r}")
        results["countdown"] = cost(browser, pid, seconds)
        browser.close_pages()
    return results


def spread(values, digits):
    return " / ".join(f"{value:.{digits}f}" for value in (min(values), statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", default=os.path.join(ROOT, "build", "web", "site"))
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=30)
    parser.add_argument("--runs", type=int, default=3)
    arguments = parser.parse_args()

    print("| file | bytes | gzip -9 |\n|---|---:|---:|")
    rows = sizes(arguments.site)
    for name, raw, packed in rows:
        print(f"| {name} | {raw} | {packed} |")
    wasm_js = sum(packed for name, _, packed in rows if name in ("nightledger.wasm", "nightledger.js"))
    print(f"| .wasm + .js | | {wasm_js} ({wasm_js / 1024:.1f} KB) |\n")

    with web_support.Site(arguments.site) as site:
        times = first_screens(site.url, arguments.loads)
        print(f"First screen over {len(times)} loads, ms (min / median / max): {spread(times, 0)}")
        print("  each: " + ", ".join(f"{t:.0f}" for t in times) + "\n")

        runs = [idle_costs(site.url, arguments.seconds, arguments.settle) for _ in range(arguments.runs)]
    if not runs:
        return 0
    print(f"Idle cost over {arguments.seconds:.0f} s, {arguments.runs} runs (min / median / max):\n")
    print("| state | threads | % of a core | wake-ups a second |\n|---|---|---:|---:|")
    for state in ("blank page", "canvas at 30/s", "key wait", "countdown"):
        for key in ("main", "workers", "other", "process", "rest of the browser"):
            percents = [run[state][key][0] for run in runs]
            wakeups = [run[state][key][1] for run in runs]
            print(f"| {state} | {key} | {spread(percents, 3)} | {spread(wakeups, 1)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
