#!/usr/bin/env python3
"""The game page in headless Chromium, by keyboard alone: the keys the page
keeps for itself (F2, F4, Alt+Enter) and those it must pass on (Backspace),
the on-screen keyboard's text input, the controls reached with Tab, a
reload, a message box answered by keyboard, and the end of a game with its
offer to play again; and the screen at a whole scale of device pixels.

Usage: page_test.py --site FOLDER --test-site FOLDER --scripts FOLDER [CASE...]
"""

import argparse
import os
import re
import sys
import traceback
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import web_support  # noqa: E402

TIME_LEFT_LINE = re.compile(r"^Time left: \d+ minutes?( \d+ seconds?)?$|^Time left: \d+ seconds?$")
# The reply to "e" at the first command line, from the golden output.
EAST_REPLY = ["Exits: east, west", "",
              "Walking down the hallway, the echos of your footsteps stretch out",
              "for what appears to be eternity. You see JESSE standing off to the", "wall.", ">"]


class Game:
    """The page at its first command line, with what it said so far."""

    def __init__(self, browser, url):
        self.page = browser.new_page(url)
        self.wait, self.waits = web_support.wait_for_game(self.page)
        self.wait, self.waits = web_support.play(self.page, ["", ""], self.waits)
        assert self.wait == "line", f"after the introduction the page waits as {self.wait!r}"

    def lines(self):
        return web_support.heard(self.page).split("\n")[:-1]

    def next_wait(self, what="the next wait"):
        self.wait, self.waits = web_support.wait_after(self.page, self.waits, what)
        return self.wait

    def new_lines_after(self, before, count):
        """Waits until at least count lines follow the first `before`."""
        self.page.wait_until(f"document.querySelectorAll('#heard p').length >= {before + count}",
                             f"{count} new lines in #heard")
        return self.lines()[before:]



def tab_to(page, element_id, limit=30):
    """Presses Tab until the element has the focus; False if it never does."""
    for _ in range(limit):
        if page.evaluate(f"document.activeElement && document.activeElement.id === '{element_id}'"):
            return True
        page.key("Tab")
    return False


def case_time_left_by_f2_and_by_its_button(browser, site):
    game = Game(browser, site.url)
    before = len(game.lines())
    game.page.key("F2")
    said = game.new_lines_after(before, 1)
    assert TIME_LEFT_LINE.match(said[0]), f"F2 said {said!r}"
    assert game.page.evaluate("document.body.dataset.wait") == "line", "F2 ended the command line's wait"
    # The button, reached and pressed by keyboard, says it too, and the
    # game does not take its Enter for a command.
    assert tab_to(game.page, "time-left"), "Tab never reaches #time-left"
    before = len(game.lines())
    waits = game.waits
    game.page.key("Enter")
    said = game.new_lines_after(before, 1)
    assert TIME_LEFT_LINE.match(said[0]), f"#time-left said {said!r}"
    assert web_support.state(game.page) == ["line", waits], "the button's Enter reached the game"
    # The focus goes back where the game reads keys: a command typed now
    # is the game's.
    before = len(game.lines())
    web_support.type_line(game.page, "e")
    game.next_wait("the reply to 'e' typed after the button (its Enter may have stayed with the button)")
    assert game.lines()[before:] == EAST_REPLY, f"'e' typed after the button answered {game.lines()[before:]!r}"


def case_f4_says_the_last_reply_again(browser, site):
    game = Game(browser, site.url)
    before = len(game.lines())
    web_support.type_line(game.page, "e")
    game.next_wait()
    reply = game.lines()[before:]
    assert reply == EAST_REPLY, f"the reply to e: {reply!r}"
    before = len(game.lines())
    game.page.key("F4")
    again = game.new_lines_after(before, len(reply) - 1)
    assert [line for line in again if line != ">"] == [line for line in reply if line != ">"], \
        f"F4 said {again!r}, the last reply was {reply!r}"


def case_backspace_edits_the_command(browser, site):
    game = Game(browser, site.url)
    before = len(game.lines())
    game.page.type_text("w")
    game.page.key("Backspace")
    web_support.type_line(game.page, "e")
    game.next_wait()
    assert game.lines()[before:] == EAST_REPLY, f"'w', Backspace, 'e' answered {game.lines()[before:]!r}"


def case_the_on_screen_keyboard_types(browser, site):
    game = Game(browser, site.url)
    before = len(game.lines())
    game.page.evaluate("document.getElementById('type-here').focus()")
    game.page.call("Input.insertText", {"text": "e"})
    game.page.key("Enter")
    game.next_wait()
    assert game.lines()[before:] == EAST_REPLY, f"'e' typed in #type-here answered {game.lines()[before:]!r}"
    value = game.page.evaluate("document.getElementById('type-here').value")
    assert "e" not in value.lower(), f"#type-here still holds the typed command: {value!r}"


def case_alt_enter_is_full_screen_not_a_key(browser, site):
    page = browser.new_page(site.url)
    wait, waits = web_support.wait_for_game(page)
    assert wait == "key", f"the first wait is {wait!r}"
    heard = web_support.heard(page)
    page.key("Enter", devtools.MODIFIER_ALT)
    page.wait_until("document.fullscreenElement !== null", "full screen")
    # The Enter was the browser's: the key wait still waits, silent.
    assert web_support.state(page) == ["key", waits], "Alt+Enter went on past the key wait"
    assert web_support.heard(page) == heard, "Alt+Enter added lines"
    page.key("Enter", devtools.MODIFIER_ALT)
    page.wait_until("document.fullscreenElement === null", "full screen left")
    page.key("Enter")
    assert web_support.wait_after(page, waits)[0] in ("key", "line"), "Enter after full screen did not go on"


def case_a_reload_starts_afresh(browser, site):
    game = Game(browser, site.url)
    web_support.type_line(game.page, "e")
    game.next_wait()
    first_page = game.lines()
    game.page.reload()
    wait, waits = web_support.wait_for_game(game.page)
    with open(os.path.join(site.scripts, "return_ending.out"), encoding="utf-8") as out_file:
        introduction = out_file.read().split("[Press Enter]\n", 1)[0] + "[Press Enter]\n"
    assert wait == "key", f"after the reload the page waits as {wait!r}"
    heard = web_support.heard(game.page)
    assert heard == introduction, f"after the reload #heard holds {heard!r} (before it: {len(first_page)} lines)"


def case_the_end_offers_to_play_again(browser, site):
    page = browser.new_page(site.url)
    with open(os.path.join(site.scripts, "stay_ending.in"), encoding="utf-8") as script_file:
        lines = script_file.read().split("\n")[:-1]
    wait, waits = web_support.play(page, lines, web_support.wait_for_game(page)[1])
    if wait != "ended":
        wait, waits = web_support.wait_after(page, waits, "the end")
    assert wait == "ended", f"the stay ending waits as {wait!r}"
    shown = page.evaluate("(() => { const e = document.getElementById('ended');"
                          " return e && e.checkVisibility() ? e.innerText : null; })()")
    assert shown and shown.strip(), "#ended is not shown, or says nothing"
    assert tab_to(page, "play-again"), "Tab never reaches #play-again"
    page.connection.events.clear()
    page.key("Enter")
    # Play again may reload the page: the fresh game is what counts.
    page.wait_until("document.body.dataset.wait === 'key' && document.querySelectorAll('#heard p').length > 0"
                    " && [...document.querySelectorAll('#heard p')].every(p => !p.textContent.includes('eternity'))",
                    "a fresh game after #play-again")


# Each row: a window's size in CSS pixels, its device pixel ratio, and the
# one whole scale that fits it: the next one is wider than the window, and
# each leaves room in height for the rest of the page.
SCALES = [((700, 900), 1, 1), ((1400, 1300), 1, 2), ((800, 700), 2, 2), ((1400, 1300), 2, 4)]
CANVAS = ("(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
          " return [c.width, c.height, r.width * devicePixelRatio, r.height * devicePixelRatio, r.left, r.right,"
          " innerWidth, getComputedStyle(c).imageRendering]; })()")


def case_the_screen_at_a_whole_scale_of_device_pixels(browser, site):
    for (width, height), ratio, scale in SCALES:
        page = browser.new_page()
        page.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
        page.navigate(site.url)
        web_support.wait_for_game(page)
        store_w, store_h, shown_w, shown_h, left, right, inner, rendering = page.evaluate(CANVAS)
        where = f"{width} x {height} at ratio {ratio}"
        assert (store_w, store_h) == (640 * scale, 400 * scale), f"{where}: the canvas is {store_w} x {store_h}"
        # One device pixel for each of the canvas's: nothing resampled.
        assert (shown_w, shown_h) == (store_w, store_h), f"{where}: shown as {shown_w} x {shown_h} device pixels"
        assert 0 <= left and right <= inner, f"{where}: the canvas spans {left}..{right} of {inner}"
        # Either keeps each pixel a sharp block at a whole scale.
        assert rendering in ("pixelated", "crisp-edges"), f"{where}: image-rendering {rendering!r}"
        browser.close_pages()


# Play raises no message box (only run-time errors and the runtime's own
# diagnostics do): the test site's nightledgerTestBox(style) asks one through
# the runtime, from a thread of its own as a run-time error would, and puts
# the answer in data-box-answer.
BOX_STATE = ("[document.getElementById('box').open, document.activeElement && document.activeElement.textContent,"
             " document.body.dataset.wait, document.body.dataset.boxAnswer]")
BOX_TEXT = "Line: 1 (in main module)\nIllegal function call\nContinue?"
YES_NO, OK = 2, 0
# Each row: the box's style, its buttons, the keys pressed, the answer.
BOX_CASES = [
    (YES_NO, ["Yes", "No"], ["Enter"], "6"),
    (YES_NO, ["Yes", "No"], ["Tab", "Enter"], "7"),
    (YES_NO, ["Yes", "No"], ["Escape"], "7"),
    (OK, ["OK"], ["Escape"], "1"),
]


def case_a_message_box_answered_by_keyboard(browser, site):
    game = Game(browser, site.test_url)
    heard = web_support.heard(game.page)
    for style, buttons, keys, answer in BOX_CASES:
        game.page.evaluate(f"delete document.body.dataset.boxAnswer; window.nightledgerTestBox({style})")
        game.wait, game.waits = web_support.wait_after(game.page, game.waits, "the box's wait")
        is_open, focused, wait, _ = game.page.evaluate(BOX_STATE)
        assert (is_open, focused, wait) == (True, buttons[0], "box"), \
            f"the box: open {is_open}, focus on {focused!r}, wait {wait!r}"
        shown = game.page.evaluate("[document.getElementById('box-text').textContent,"
                                   " [...document.querySelectorAll('#box button')].map(b => b.textContent)]")
        assert shown == [BOX_TEXT, buttons], f"the box shows {shown!r}"
        # A key meant for the box never reaches the game behind it.
        game.page.type_text("e")
        for key in keys:
            game.page.key(key)
        given = game.page.wait_until("document.body.dataset.boxAnswer", f"the answer by {keys}")
        assert given == answer, f"{keys} answered {given}, not {answer}"
        is_open, _, wait, _ = game.page.evaluate(BOX_STATE)
        assert (is_open, wait) == (False, "line"), f"after the box: open {is_open}, the page waits as {wait!r}"
    web_support.type_line(game.page, "e")
    game.next_wait()
    assert web_support.heard(game.page) == heard + "\n".join(EAST_REPLY) + "\n", \
        "after the boxes, 'e' did not answer as the first command"


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--test-site", required=True, help="the test build's site (its test box)")
    parser.add_argument("--scripts", required=True)
    parser.add_argument("cases", nargs="*", help=f"of {', '.join(CASES)} (all when none is named)")
    arguments = parser.parse_args()
    unknown = set(arguments.cases) - set(CASES)
    if unknown:
        parser.error(f"no such case: {', '.join(sorted(unknown))}")
    failed = []
    with web_support.Site(arguments.site) as served, web_support.Site(arguments.test_site) as test_served, \
            devtools.Browser() as browser:
        site = types.SimpleNamespace(url=served.url + "index.html", test_url=test_served.url + "index.html",
                                     scripts=arguments.scripts)
        for name in arguments.cases or CASES:
            try:
                CASES[name](browser, site)
                print(f"passed: {name}")
            except (AssertionError, devtools.DevToolsError):
                print(f"FAILED: {name}")
                traceback.print_exc(limit=-1, file=sys.stdout)
                failed.append(name)
            finally:
                browser.close_pages()
    print(f"page cases: {len(failed)} failed" if failed else "page cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
