"""What the web tests share: the site served by tools/serve_web.py, the game
page opened in Chromium, its waits, the lines it says, and the images the
pixel test compares."""

import os
import re
import struct
import subprocess
import sys
import zlib


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "tools", "serve_web.py")

# The page's lines, as the tests read them (one <p> a line).
HEARD_TEXT = "[...document.querySelectorAll('#heard p')].map(p => p.textContent).join('\\n') + '\\n'"

# Plain mode's first time-limit line names its typed commands; the page's
# names its keys. Every other line is the same.
PLAIN_TIME_LIMIT = re.compile(
    r"(?m)^Time left: (\d+) minutes?\. Type \? for the time left, /again to hear the last reply, "
    r"/screen for the whole screen\.$")
PAGE_TIME_LIMIT = "Time left: \\1 minutes. Press F2 for the time left, F4 to hear the last reply again."
PAGE_TIME_LIMIT_ANY = re.compile(
    r"(?m)^Time left: \d+ minutes?\. Press F2 for the time left, F4 to hear the last reply again\.$")
# The countdown as the screen draws it ("29:59.967"): never heard.
COUNTDOWN_TEXT = re.compile(r"\d+: ?\d+\.\d{3}")


def page_lines(plain_text):
    """Plain mode's expected text with the page's own time-limit line."""
    return PLAIN_TIME_LIMIT.sub(PAGE_TIME_LIMIT, plain_text)


def fast_clock_steady(text):
    """On a fast clock the minutes told at the first command line depend on
    how fast the page got there: they are left out of the comparison."""
    return re.sub(r"(?m)^Time left: \d+ minutes?\. Press F2", "Time left: N minutes. Press F2", text)


class Site:
    """tools/serve_web.py on a free port, for the length of a with-block."""

    def __init__(self, folder, isolation=True):
        if not os.path.isfile(os.path.join(folder, "index.html")):
            raise SystemExit(f"no page in {folder}: build the web preset first")
        command = [sys.executable, SERVER, folder, "--port", "0"] + ([] if isolation else ["--no-isolation"])
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:\d+/", line)
        if not match:
            self.close()
            raise SystemExit(f"the server said no address: {line!r}")
        self.url = match.group(0)

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def state(page):
    return page.evaluate("[document.body.dataset.wait, Number(document.body.dataset.waits || 0)]")


def wait_for_game(page):
    """Waits until the game runs (its first wait has begun); returns (wait, waits)."""
    return tuple(page.wait_until(
        "(() => { const d = document.body.dataset;"
        " return d.wait && d.wait !== 'loading' ? [d.wait, Number(d.waits || 0)] : null; })()",
        "the game's first wait"))


def wait_after(page, waits, what="the next wait"):
    """Waits until a wait later than the one counted `waits` has begun, or
    the game has ended; returns (wait, waits)."""
    return tuple(page.wait_until(
        "(() => { const d = document.body.dataset, n = Number(d.waits || 0);"
        f" return n > {waits} || d.wait === 'ended' ? [d.wait, n] : null; }})()", what))


def heard(page):
    return page.evaluate(HEARD_TEXT)


def type_line(page, line):
    page.type_text(line)
    page.key("Enter")


def play(page, lines, waits):
    """Types a plain-mode script into the page as plain mode reads it: a
    line at a command line, Enter at a key wait; each only once the game
    waits for it. Returns the last (wait, waits) seen."""
    wait = None
    for number, line in enumerate(lines, 1):
        wait, waits = wait_after(page, waits, f"the wait for script line {number}") if wait else state(page)
        if wait == "ended":
            raise AssertionError(f"the game ended before script line {number} ({line!r})")
        if wait == "key":
            if line:
                raise AssertionError(f"script line {number} ({line!r}) meets a key wait")
            page.key("Enter")
        elif wait == "line":
            type_line(page, line)
        else:
            raise AssertionError(f"script line {number}: the page waits as {wait!r}")
    return wait_after(page, waits, "the wait after the script")


def read_png(data):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        length, kind = struct.unpack("!I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack("!IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected PNG form: depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                row[i] = (row[i] + predictor) & 0xFF
        previous = row
        rows.append(bytes(row) if channels == 3 else bytes(b for i, b in enumerate(row) if i % 4 != 3))
    return width, height, rows


def read_ppm(data):
    """(width, height, rows of RGB bytes) of a binary PPM (P6, maximum 255)."""
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    magic, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if magic != b"P6" or maximum != 255:
        raise ValueError(f"not an 8-bit P6 PPM: {magic!r}, maximum {maximum}")
    pixels = data[position + 1:]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{len(pixels)} bytes of pixels for {width} x {height}")
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def write_png(path, width, rows):
    """Rows of RGB bytes as an 8-bit RGB PNG (no filtering)."""
    def chunk(kind, body):
        return struct.pack("!I", len(body)) + kind + body + struct.pack("!I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack("!IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
