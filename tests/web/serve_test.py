#!/usr/bin/env python3
"""tools/serve_web.py on its own: the two isolation headers on every file
(or none with --no-isolation), the types a browser insists on, only the
folder served, and a clear refusal of a folder without a page."""

import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_support  # noqa: E402

FILES = {
    "index.html": ("text/html", b"<!doctype html><title>t</title>"),
    "nightledger.js": ("text/javascript", b"0;"),
    "nightledger.wasm": ("application/wasm", b"\0asm\1\0\0\0"),
    "sw.js": ("text/javascript", b"0;"),
    "style.css": ("text/css", b"body{}"),
}
ISOLATION = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=30) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, b""


def check_site(folder, isolation):
    problems = []
    with web_support.Site(folder, isolation=isolation) as site:
        for name, (mime, body) in FILES.items():
            status, headers, data = fetch(site.url + name)
            if status != 200 or data != body:
                problems.append(f"{name}: status {status}, {len(data)} bytes")
            if (headers.get("Content-Type") or "").split(";")[0] != mime:
                problems.append(f"{name}: Content-Type {headers.get('Content-Type')!r}, not {mime}")
            for header, value in ISOLATION.items():
                wanted = value if isolation else None
                if headers.get(header) != wanted:
                    problems.append(f"{name} ({'isolated' if isolation else '--no-isolation'}):"
                                    f" {header} is {headers.get(header)!r}, not {wanted!r}")
        status, _, _ = fetch(site.url + "..%2f..%2fetc%2fpasswd")
        if status != 404:
            problems.append(f"a path out of the folder answered {status}")
        status, headers, _ = fetch(site.url)
        if status != 200 or (headers.get("Content-Type") or "").split(";")[0] != "text/html":
            problems.append(f"the folder's address answered {status} {headers.get('Content-Type')!r}")
    return problems


def main():
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for name, (_, body) in FILES.items():
            with open(os.path.join(folder, name), "wb") as site_file:
                site_file.write(body)
        problems += check_site(folder, isolation=True)
        problems += check_site(folder, isolation=False)
    with tempfile.TemporaryDirectory() as empty:
        refused = subprocess.run([sys.executable, web_support.SERVER, empty, "--port", "0"],
                                 capture_output=True, text=True, timeout=30)
        if refused.returncode == 0 or "index.html" not in refused.stderr:
            problems.append(f"an empty folder: exit {refused.returncode}, {refused.stderr!r}")
    for problem in problems:
        print(problem)
    print("server FAILED" if problems else "server passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
