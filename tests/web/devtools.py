"""Headless Chromium driven over the DevTools protocol, with the standard
library only: a small WebSocket client (the handshake, masked text frames
out, frames in), commands with ids, events kept until asked for, and a page
helper that types keys and waits on the page's own state.

Every wait here polls for the state it means, bounded by a generous limit
(PATIENCE_S) that is only a safety net."""

import base64
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import urllib.parse

PATIENCE_S = 60
POLL_S = 0.005

MODIFIER_ALT, MODIFIER_CTRL, MODIFIER_META, MODIFIER_SHIFT = 1, 2, 4, 8


class DevToolsError(Exception):
    pass


class WebSocket:
    """A client's side of RFC 6455, enough for the DevTools endpoint: text
    frames, fragmented or not, pings answered, close seen."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=PATIENCE_S)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise DevToolsError("the DevTools endpoint closed during the handshake")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise DevToolsError(f"handshake refused: {head.decode(errors='replace')}")

    def _exact(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(max(65536, count - len(self.buffer)))
            if not chunk:
                raise DevToolsError("the DevTools endpoint closed the connection")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        length = len(payload)
        if length < 126:
            header += bytes([0x80 | length])
        elif length < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack("!H", length)
        else:
            header += bytes([0x80 | 127]) + struct.pack("!Q", length)
        mask = os.urandom(4)
        self.sock.sendall(header + mask + _masked(payload, mask))

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self, timeout_s):
        """The next whole text message, or None when nothing came in time."""
        self.sock.settimeout(timeout_s)
        message = b""
        try:
            while True:
                first, second = self._exact(2)
                length = second & 0x7F
                if length == 126:
                    length = struct.unpack("!H", self._exact(2))[0]
                elif length == 127:
                    length = struct.unpack("!Q", self._exact(8))[0]
                # Once a frame has begun, the rest of it is waited for whole.
                self.sock.settimeout(PATIENCE_S)
                payload = self._exact(length)
                opcode = first & 0x0F
                if opcode == 0x9:
                    self._send_frame(0xA, payload)
                elif opcode == 0x8:
                    raise DevToolsError("the DevTools endpoint closed the connection")
                elif opcode in (0x0, 0x1, 0x2):
                    message += payload
                    if first & 0x80:
                        return message.decode()
        except socket.timeout:
            if message:
                raise DevToolsError("a message stopped half-way") from None
            return None

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        self.sock.close()


def _masked(payload, mask):
    """payload XOR the repeated mask, as one big integer operation."""
    length = len(payload)
    repeated = (mask * (length // 4 + 1))[:length]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(length, "big")


class Connection:
    """Commands and their answers in order; events kept for wait_event."""

    def __init__(self, url):
        self.socket = WebSocket(url)
        self.next_id = 0
        self.events = []

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + PATIENCE_S
        while time.monotonic() < deadline:
            reply = self._read(deadline - time.monotonic())
            if reply is None:
                continue
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise DevToolsError(f"{method}: {reply['error'].get('message')}")
                return reply.get("result", {})
        raise DevToolsError(f"{method}: no answer in {PATIENCE_S} s")

    def _read(self, timeout_s):
        text = self.socket.receive(max(timeout_s, 0.001))
        if text is None:
            return None
        message = json.loads(text)
        if "method" in message:
            self.events.append(message)
            return None
        return message

    def wait_event(self, method, session=None, timeout_s=PATIENCE_S):
        """The first kept or coming event of that name (removed from the kept ones)."""
        deadline = time.monotonic() + timeout_s
        while True:
            for event in self.events:
                if event["method"] == method and (session is None or event.get("sessionId") == session):
                    self.events.remove(event)
                    return event.get("params", {})
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise DevToolsError(f"no {method} event in {timeout_s} s")
            self._read(remaining)


class Browser:
    """Chromium headless in a profile of its own, removed at the end."""

    def __init__(self, extra_flags=()):
        self.profile = tempfile.mkdtemp(prefix="nightledger-chromium-")
        flags = ["--headless=new", "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                 "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--mute-audio", "--window-size=1280,1024",
                 "--hide-scrollbars", "--disable-dev-shm-usage",
                 # Pixels read back as the page drew them, with no colour
                 # conversion for a screen profile.
                 "--force-color-profile=srgb", *extra_flags]
        # Root (CI) has no user namespace sandbox to give.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        binary = os.environ.get("CHROMIUM", shutil.which("chromium") or "chromium")
        self.process = subprocess.Popen([binary, *flags, "about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        active_port = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + PATIENCE_S
        lines = []
        while len(lines) < 2:
            if self.process.poll() is not None:
                raise DevToolsError(f"chromium ended at start: {self.process.stderr.read().decode(errors='replace')}")
            if time.monotonic() > deadline:
                self.close()
                raise DevToolsError("chromium wrote no DevToolsActivePort")
            if os.path.exists(active_port):
                with open(active_port, encoding="utf-8") as port_file:
                    lines = port_file.read().split()
            if len(lines) < 2:
                time.sleep(POLL_S)
        self.port = int(lines[0])
        self.connection = Connection(f"ws://127.0.0.1:{self.port}{lines[1]}")
        self.pages = []

    def new_page(self, url="about:blank"):
        target = self.connection.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.connection.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self.connection, session, target)
        self.pages.append(page)
        page.call("Page.enable")
        page.call("Runtime.enable")
        if url != "about:blank":
            page.navigate(url)
        return page

    def close_pages(self):
        """Closes the pages opened so far (a game left running costs a core's share)."""
        for page in self.pages:
            self.connection.call("Target.closeTarget", {"targetId": page.target})
        self.pages = []
        self.connection.events.clear()

    def close(self):
        try:
            if hasattr(self, "connection"):
                self.connection.socket.close()
        finally:
            if self.process.poll() is None:
                os.killpg(self.process.pid, signal.SIGTERM)
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(self.process.pid, signal.SIGKILL)
                    self.process.wait()
            self.process.stderr.close()
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# Keys by DOM name: (code, Windows virtual key code, text typed).
NAMED_KEYS = {
    "Enter": ("Enter", 13, "\r"),
    "Backspace": ("Backspace", 8, ""),
    "Escape": ("Escape", 27, ""),
    "Tab": ("Tab", 9, ""),
    "ArrowLeft": ("ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", 38, ""),
    "ArrowRight": ("ArrowRight", 39, ""),
    "ArrowDown": ("ArrowDown", 40, ""),
    "Home": ("Home", 36, ""),
    "End": ("End", 35, ""),
    "Delete": ("Delete", 46, ""),
    **{f"F{n}": (f"F{n}", 111 + n, "") for n in range(1, 13)},
}

# A US layout's punctuation: character -> (code, virtual key, shifted).
PUNCTUATION = {
    " ": ("Space", 32, False), "'": ("Quote", 222, False), '"': ("Quote", 222, True),
    ",": ("Comma", 188, False), ".": ("Period", 190, False), "/": ("Slash", 191, False),
    "?": ("Slash", 191, True), "!": ("Digit1", 49, True), "-": ("Minus", 189, False),
    ";": ("Semicolon", 186, False), ":": ("Semicolon", 186, True),
}


def character_key(character):
    """The keyDown parameters a US keyboard sends for one printable character."""
    if character.isascii() and character.isalpha():
        shifted = character.isupper()
        return {"key": character, "code": f"Key{character.upper()}", "windowsVirtualKeyCode": ord(character.upper()),
                "text": character, "modifiers": MODIFIER_SHIFT if shifted else 0}
    if character.isascii() and character.isdigit():
        return {"key": character, "code": f"Digit{character}", "windowsVirtualKeyCode": ord(character),
                "text": character, "modifiers": 0}
    if character in PUNCTUATION:
        code, virtual_key, shifted = PUNCTUATION[character]
        return {"key": character, "code": code, "windowsVirtualKeyCode": virtual_key, "text": character,
                "modifiers": MODIFIER_SHIFT if shifted else 0}
    raise ValueError(f"no key for {character!r}")


class Page:
    def __init__(self, connection, session, target):
        self.connection = connection
        self.session = session
        self.target = target

    def call(self, method, params=None):
        return self.connection.call(method, params, self.session)

    def navigate(self, url):
        """Loads url and returns once its document has loaded."""
        self.connection.events = [e for e in self.connection.events if e.get("sessionId") != self.session]
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise DevToolsError(f"cannot load {url}: {result['errorText']}")
        self.connection.wait_event("Page.loadEventFired", self.session)

    def reload(self):
        self.connection.events = [e for e in self.connection.events if e.get("sessionId") != self.session]
        self.call("Page.reload", {"ignoreCache": True})
        self.connection.wait_event("Page.loadEventFired", self.session)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise, "userGesture": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise DevToolsError(f"{expression[:80]!r} threw: {text}")
        return result["result"].get("value")

    def wait_until(self, expression, what=None, timeout_s=PATIENCE_S):
        """Polls expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout_s
        last_error = None
        while True:
            try:
                value = self.evaluate(expression)
                if value:
                    return value
            except DevToolsError as error:
                # A page that reloads itself (its service worker's first
                # visit) has no document for a moment.
                last_error = error
            if time.monotonic() > deadline:
                raise DevToolsError(f"waited {timeout_s} s for {what or expression}"
                                    + (f" (last: {last_error})" if last_error else ""))
            time.sleep(POLL_S)

    def key(self, name, modifiers=0):
        """Presses and releases a named key (Enter, F2, ArrowUp...)."""
        code, virtual_key, text = NAMED_KEYS[name]
        self.press({"key": name, "code": code, "windowsVirtualKeyCode": virtual_key, "text": text,
                    "modifiers": modifiers})

    def press(self, down):
        event = {"type": "keyDown" if down.get("text") else "rawKeyDown", **down}
        if not event.get("text"):
            event.pop("text", None)
        self.call("Input.dispatchKeyEvent", event)
        up = {k: v for k, v in down.items() if k != "text"}
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", **up})

    def type_text(self, text):
        for character in text:
            self.press(character_key(character))

    def screenshot_png(self, clip):
        return base64.b64decode(self.call("Page.captureScreenshot",
                                          {"format": "png", "clip": {**clip, "scale": 1},
                                           "captureBeyondViewport": False})["data"])
