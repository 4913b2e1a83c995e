"""Running the program in plain mode through pipes, and what its output
stream must be, for the plain tests (run_script.py, plain_cases_test.py)."""

import os
import re
import select
import subprocess
import time

# The countdown as the command line draws it ("  29:59.967"): never streamed.
COUNTDOWN_TEXT = re.compile(r"\d+: ?\d+\.\d{3}")
TRANSCRIPT_HEADER = re.compile(
    r"Transcript of nightledger \d+\.\d+\.\d+, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}$")
# A safety net only: every wait below ends on the event it waits for.
PATIENCE_S = 60


def stream_problems(output):
    """What is wrong with bytes written in plain mode, as texts (none: empty).
    Plain lines of UTF-8: no control byte but the line end (so no escape
    sequence and no cursor movement), every line ended, no spaces at a
    line's end, and no countdown text."""
    problems = []
    try:
        text = output.decode("utf-8")
    except UnicodeDecodeError as error:
        return [f"not UTF-8: {error}"]
    if text and not text.endswith("\n"):
        problems.append("the last line has no line end")
    for number, line in enumerate(text.split("\n")[:-1], 1):
        controls = sorted({f"0x{ord(c):02x}" for c in line if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0})
        if controls:
            problems.append(f"line {number}: control characters {', '.join(controls)}: {line!r}")
        if line != line.rstrip(" "):
            problems.append(f"line {number}: spaces at the end: {line!r}")
        if COUNTDOWN_TEXT.search(line):
            problems.append(f"line {number}: the countdown streamed: {line!r}")
    return problems


def environment(extra=None):
    """No display and no terminal type: plain mode needs neither."""
    env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY", "TERM")}
    env.update(extra or {})
    return env


class Game:
    """The program with its standard input and output as pipes; the output
    is read as it comes."""

    def __init__(self, command, env=None, stdin=subprocess.PIPE):
        self.process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=environment(env))
        self.output = b""
        self.errors = b""

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_input(self):
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()

    def _read_some(self, timeout_s):
        streams = [s for s in (self.process.stdout, self.process.stderr) if not s.closed]
        if not streams:
            return False
        ready, _, _ = select.select(streams, [], [], timeout_s)
        for stream in ready:
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                stream.close()
            elif stream is self.process.stdout:
                self.output += chunk
            else:
                self.errors += chunk
        return True

    def wait_for_output(self, condition):
        """Reads until condition(output text) holds; False if the program
        ended (or the patience ran out) first."""
        until = time.monotonic() + PATIENCE_S
        while not condition(self.output.decode("utf-8", "replace")):
            if time.monotonic() > until or not self._read_some(until - time.monotonic()):
                return condition(self.output.decode("utf-8", "replace"))
        return True

    def finish(self):
        """Reads to the end and waits for the exit; the exit code."""
        until = time.monotonic() + PATIENCE_S
        while self._read_some(max(0.0, until - time.monotonic())) and time.monotonic() < until:
            pass
        try:
            return self.process.wait(timeout=max(0.0, until - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def lines(self):
        return self.output.decode("utf-8", "replace").split("\n")[:-1]
