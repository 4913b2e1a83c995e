#!/usr/bin/env python3
"""The page's threads need cross-origin isolation. A visitor whose page
cannot have it (opened from a file, or from a host without the two headers
when the page's service worker cannot step in), or whose browser gives an
isolated page no shared memory, reads why, in words, and the game does not
start; on a host without the headers the service worker adds
them and the game runs.

Usage: isolation_test.py --site FOLDER
"""

import argparse
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import web_support  # noqa: E402

SAYS_WHY = ("(() => { const p = document.getElementById('not-isolated');"
            " return p && p.checkVisibility() && p.innerText.trim().split(/\\s+/).length >= 5"
            " ? [p.innerText, document.body.dataset.wait || '', crossOriginIsolated] : null; })()")


def assert_says_why(page, isolated_expected=False):
    text, wait, isolated = page.wait_until(SAYS_WHY, "#not-isolated shown, in words")
    assert isolated == isolated_expected, f"the page is {'' if isolated else 'not '}isolated and says: {text!r}"
    assert wait not in ("line", "key", "box", "ended"), f"the game started all the same (wait {wait!r})"


def case_opened_from_a_file(browser, site):
    page = browser.new_page()
    page.navigate("file://" + os.path.abspath(os.path.join(site, "index.html")))
    assert_says_why(page)


def case_a_host_without_headers_and_no_service_worker(browser, site):
    with web_support.Site(site, isolation=False) as server:
        page = browser.new_page()
        page.call("Network.enable")
        page.call("Network.setBypassServiceWorker", {"bypass": True})
        page.navigate(server.url + "index.html")
        assert_says_why(page)


def case_an_isolated_page_without_shared_memory(browser, site):
    # As WebKitGTK gives it: isolated, yet no SharedArrayBuffer.
    with web_support.Site(site) as server:
        page = browser.new_page()
        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.SharedArrayBuffer;"})
        page.navigate(server.url + "index.html")
        assert_says_why(page, isolated_expected=True)


def case_the_service_worker_isolates_a_host_without_headers(browser, site):
    with web_support.Site(site, isolation=False) as server:
        page = browser.new_page(server.url + "index.html")
        # Its first visit may reload the page once the worker is in place.
        wait, _ = page.wait_until("crossOriginIsolated && document.body.dataset.wait &&"
                                  " document.body.dataset.wait !== 'loading'"
                                  " ? [document.body.dataset.wait, 0] : null", "the game, isolated by the worker")
        assert wait == "key", f"the game's first wait is {wait!r}"
        assert page.evaluate("!document.getElementById('not-isolated') ||"
                             " !document.getElementById('not-isolated').checkVisibility()"), \
            "#not-isolated is shown on an isolated page"


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    arguments = parser.parse_args()
    failed = []
    for name, case in CASES.items():
        # A fresh profile each: no worker left from the case before.
        with devtools.Browser() as browser:
            try:
                case(browser, arguments.site)
                print(f"passed: {name}")
            except (AssertionError, devtools.DevToolsError):
                print(f"FAILED: {name}")
                traceback.print_exc(limit=-1, file=sys.stdout)
                failed.append(name)
    print(f"isolation cases: {len(failed)} failed" if failed else "isolation cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
