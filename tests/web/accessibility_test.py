#!/usr/bin/env python3
"""What a screen reader gets from the game page, read from Chromium's
accessibility tree over three turns: the polite log holds the lines the
page said, in order; no typed command comes back, neither while it is typed
nor after Enter, and no countdown; the drawn screen is hidden; the page has
a title, a language and a heading.

Usage: accessibility_test.py --site FOLDER [--dump FILE]
  --dump  write the tree's text after the three turns to FILE
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
import web_support  # noqa: E402

# The first turns of the all-rooms script: the commands are words the
# replies never hold as a whole line.
TURNS = ["look", "inventory", "examine gold coins"]


def tree(page):
    return page.call("Accessibility.getFullAXTree")["nodes"]


def text_of(node, field):
    return str(node.get(field, {}).get("value", "") or "")


def spoken(nodes):
    """The names and values of the nodes a screen reader can reach."""
    return [(node, text) for node in nodes if not node.get("ignored")
            for text in (text_of(node, "name"), text_of(node, "value")) if text]


def log_lines(nodes):
    """The text under the live region, in document order."""
    by_id = {node["nodeId"]: node for node in nodes}
    logs = [node for node in nodes if text_of(node, "role") == "log" and not node.get("ignored")]
    if len(logs) != 1:
        return None, [f"{len(logs)} log regions in the tree"]
    problems = []
    live = {p["name"]: p.get("value", {}).get("value") for p in logs[0].get("properties", [])}
    if live.get("live") != "polite":
        problems.append(f"the log is live {live.get('live')!r}, not polite")
    lines = []

    def walk(node_id):
        node = by_id.get(node_id)
        if node is None:
            return
        if text_of(node, "role") == "StaticText" and not node.get("ignored"):
            lines.append(text_of(node, "name"))
            return
        for child in node.get("childIds", []):
            walk(child)

    walk(logs[0]["nodeId"])
    return lines, problems


def echo_problems(nodes, typed):
    problems = []
    for node, text in spoken(nodes):
        bare = text.strip().lstrip(">").strip().lower()
        for command in typed:
            # A command of several words is an echo wherever it stands; a
            # one-word one only as a line of its own (a reply may hold it).
            if bare == command.lower() or (" " in command and command.lower() in text.lower()):
                problems.append(f"{text_of(node, 'role')} {text!r} echoes the typed {command!r}")
        if web_support.COUNTDOWN_TEXT.search(text):
            problems.append(f"{text_of(node, 'role')} {text!r} reads the countdown")
    return problems


def page_problems(page, nodes):
    problems = []
    roots = [node for node in nodes if text_of(node, "role") == "RootWebArea"]
    if not roots or "Nightledger" not in text_of(roots[0], "name"):
        problems.append(f"the page's title is {text_of(roots[0], 'name') if roots else None!r}")
    if page.evaluate("document.documentElement.lang") != "en":
        problems.append(f"the page's language is {page.evaluate('document.documentElement.lang')!r}")
    headings = [node for node in nodes if text_of(node, "role") == "heading" and not node.get("ignored")
                and any(p["name"] == "level" and p["value"]["value"] == 1 for p in node.get("properties", []))]
    if len(headings) != 1 or not text_of(headings[0], "name").strip():
        problems.append(f"level-1 headings: {[text_of(h, 'name') for h in headings]!r}")
    document = page.call("DOM.getDocument")["root"]["nodeId"]
    canvas = page.call("DOM.querySelector", {"nodeId": document, "selector": "canvas#screen"})["nodeId"]
    if not canvas:
        problems.append("no canvas#screen")
    else:
        shown = [node for node in page.call("Accessibility.getPartialAXTree",
                                            {"nodeId": canvas, "fetchRelatives": False})["nodes"]
                 if not node.get("ignored")]
        if shown:
            problems.append(f"the drawn screen is in the tree: {[text_of(n, 'role') for n in shown]}")
    return problems


def dump(nodes, path):
    with open(path, "w", encoding="utf-8") as dump_file:
        for node, text in spoken(nodes):
            dump_file.write(f"{text_of(node, 'role')}: {text}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--dump")
    arguments = parser.parse_args()
    problems = []
    with web_support.Site(arguments.site) as site, devtools.Browser() as browser:
        page = browser.new_page(site.url + "index.html")
        page.call("Accessibility.enable")
        page.call("DOM.enable")
        wait, waits = web_support.wait_for_game(page)
        wait, waits = web_support.play(page, ["", ""], waits)
        for command in TURNS:
            # Typed but not yet entered: nothing is said, nothing echoed.
            before = web_support.heard(page)
            page.type_text(command)
            problems += echo_problems(tree(page), [command])
            if web_support.heard(page) != before:
                problems.append(f"typing {command!r} changed #heard")
            page.key("Enter")
            wait, waits = web_support.wait_after(page, waits, f"the reply to {command!r}")
            # A reply that waits for a key is gone past, as a player would.
            while wait == "key":
                page.key("Enter")
                wait, waits = web_support.wait_after(page, waits)
        nodes = tree(page)
        heard = [line for line in web_support.heard(page).split("\n") if line]
        lines, log_problems = log_lines(nodes)
        problems += log_problems
        if lines is not None and lines != heard:
            problems.append(f"the log reads {len(lines)} lines, #heard holds {len(heard)}; the first differing:"
                            f" {next(((a, b) for a, b in zip(lines, heard) if a != b), None)!r}")
        problems += echo_problems(nodes, TURNS)
        problems += page_problems(page, nodes)
        if arguments.dump:
            dump(nodes, arguments.dump)
    for problem in problems:
        print(problem)
    print("accessibility FAILED" if problems else "accessibility passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
