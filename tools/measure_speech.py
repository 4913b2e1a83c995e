#!/usr/bin/env python3
"""Measures what --speak costs, on the real game in a private tmux session
(80 x 25, no X display) against a private speech-dispatcher whose module
writes each text it is given, with the time, to a file:

  - latency: from a page shown to its text at the module, over TURNS turns
    walked between two rooms, from two points: when the game's transcript
    (a FIFO read here) receives the page's first line, which the game writes
    at the wait, before it makes the frame; and when the terminal receives
    a line of the page (tmux copies the pane's output to a FIFO read here).
    "At the module" is the clock read by the module's script as it starts.
    Prints min, median, p95 and max. Then a letter typed at the command
    line to its echo on the terminal, with the server answering and with it
    stopped (SIGSTOP), the speech thread then waiting in libspeechd.
    For scale, the same from a message written straight to the server's
    socket to its text at the module: the server's and the module's share.
  - CPU at a key wait (the introduction's "press a key"), over SECONDS: the
    whole process with and without --speak, and the speech thread alone,
    from /proc's schedstat (nanoseconds on a CPU), with the wake-ups
    (context switches) of every thread.

Usage: tools/measure_speech.py [--game BINARY] [--turns N] [--seconds S]
Defaults: build/default/nightledger, 40 turns, 60 s. Needs tmux and
speech-dispatcher. Run it with /usr/bin/python3 or any Python 3.
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

from thread_costs import threads

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def write(path, text, mode=0o644):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(path, mode)


def start_server(folder):
    """A private speech-dispatcher; its module appends "NANOSECONDS TEXT"."""
    os.makedirs(f"{folder}/modules")
    os.makedirs(f"{folder}/log")
    write(f"{folder}/record.sh", "#!/bin/sh\n"
          f"printf '%s %s\\n' \"$(date +%s%N)\" \"$1\" >> '{folder}/said'\n", 0o755)
    write(f"{folder}/speechd.conf",
          f'LogLevel 3\nLogDir "{folder}/log"\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
          'AddModule "recorder" "sd_generic" "recorder.conf"\nDefaultModule recorder\nDefaultLanguage "en"\n')
    write(f"{folder}/modules/recorder.conf",
          f'GenericExecuteSynth "{folder}/record.sh \\\'$DATA\\\'"\nGenericDelimiters "\x01"\n'
          'GenericMaxChunkLength 100000\nAddVoice "en" "MALE1" "en"\nGenericLanguage "en" "en" "utf-8"\n')
    environment = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, XDG_CACHE_HOME=folder,
                       XDG_CONFIG_HOME=folder)
    server = subprocess.Popen(["speech-dispatcher", "-s", "-t", "0", "-C", folder, "-c", "unix_socket",
                               "-S", f"{folder}/socket"], env=environment, start_new_session=True,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until = time.time() + 10
    while not os.path.exists(f"{folder}/socket"):
        if time.time() > until:
            raise SystemExit("speech-dispatcher did not start")
        time.sleep(0.02)
    return server


class Session:
    """A detached tmux session of its own running one command."""

    def __init__(self, name, command):
        self.name = name
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", command)

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-L", self.name, "-f", "/dev/null", *arguments], check=False,
                              capture_output=True, text=True, env=dict(os.environ, TMUX="")).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def pid(self):
        return int(self.tmux("list-panes", "-F", "#{pane_pid}").split()[0])

    def wait_for(self, text, seconds=30):
        until = time.time() + seconds
        while text not in self.screen():
            if time.time() > until:
                raise SystemExit(f"the screen never showed {text!r}:\n{self.screen()}")
            time.sleep(0.02)

    def press_until(self, key, text):
        for _ in range(60):
            self.keys(key)
            try:
                self.wait_for(text, 0.5)
                return
            except SystemExit:
                pass
        raise SystemExit(f"the screen never showed {text!r}")

    def close(self):
        self.tmux("kill-server")


def game_command(game, folder, speak, transcript=None):
    """The shell command tmux runs; exec, so the pane's process is the game."""
    command = (f"exec env -u DISPLAY LANG=C.UTF-8 TERM=tmux-256color SPEECHD_ADDRESS=unix_socket:{folder}/socket "
               f"{game} --terminal")
    if speak:
        command += " --speak"
    if transcript:
        command += f" --transcript {transcript}"
    return command


class TranscriptReader(threading.Thread):
    """Reads a FIFO (the game's transcript, or what tmux copies of the
    terminal's output), noting when each line and each chunk came."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.lines = []  # (nanoseconds, text)
        self.chunks = []  # (nanoseconds, bytes)
        self.lock = threading.Lock()

    def run(self):
        pending = b""
        while True:
            select.select([self.descriptor], [], [], 1.0)
            try:
                chunk = os.read(self.descriptor, 65536)
            except BlockingIOError:
                continue
            now = time.time_ns()
            if not chunk:
                time.sleep(0.001)
                continue
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.chunks.append((now, chunk))
                self.lines += [(now, line.decode("utf-8", "replace")) for line in complete]

    def first_showing(self, moment, text):
        """When the bytes received after `moment` first held `text`."""
        seen = b""
        with self.lock:
            for when, chunk in self.chunks:
                if when <= moment:
                    continue
                seen += chunk
                if text.encode("utf-8") in seen:
                    return when
        return None

    def after(self, moment):
        with self.lock:
            return [(when, text) for when, text in self.lines if when > moment]


def said_after(folder, moment):
    try:
        with open(f"{folder}/said", encoding="utf-8") as file:
            records = [line.rstrip("\n").split(" ", 1) for line in file]
    except FileNotFoundError:
        return []
    return [(int(when), text) for when, text in records if int(when) > moment]


def wait_until(condition, seconds=30):
    until = time.time() + seconds
    while not condition():
        if time.time() > until:
            raise SystemExit("timed out")
        time.sleep(0.001)


def echo_latencies(session, terminal, count):
    """A letter typed at the command line to its echo, as the terminal
    receives it; each letter is rubbed out again."""
    latencies = []
    for number in range(count):
        letter = "QZXJ"[number % 4]
        sent = time.time_ns()
        session.keys(letter.lower())
        wait_until(lambda: terminal.first_showing(sent, letter) is not None)
        latencies.append((terminal.first_showing(sent, letter) - sent) / 1e6)
        session.keys("BSpace")
        time.sleep(0.05)
    return latencies


def measure_latency(game, folder, turns, server_group):
    fifo = f"{folder}/transcript"
    os.mkfifo(fifo)
    reader = TranscriptReader(fifo)
    reader.start()
    session = Session(f"nl-speech-latency-{os.getpid()}", game_command(game, folder, True, fifo))
    terminal_fifo = f"{folder}/terminal"
    os.mkfifo(terminal_fifo)
    terminal = TranscriptReader(terminal_fifo)
    terminal.start()
    session.tmux("pipe-pane", "-O", f"cat > {terminal_fifo}")
    try:
        session.wait_for("You awaken")
        session.press_until("Enter", "Episode Sixteen:")
        wait_until(lambda: any(text.endswith(">") for _, text in said_after(folder, 0)))
        latencies = []
        drawn = []
        for turn in range(turns):
            sent = time.time_ns()
            session.keys("e" if turn % 2 == 0 else "w", "Enter")
            # A line of the room reached, as the terminal receives it.
            marker = "echos of your footsteps" if turn % 2 == 0 else "A faint mist"
            wait_until(lambda: terminal.first_showing(sent, marker) is not None)
            # The reply's last message ends with the prompt.
            wait_until(lambda: any(text.endswith(">") for _, text in said_after(folder, sent)))
            # The page's first line; the command's own line ("> E") comes first.
            wait_until(lambda: any(not text.startswith(">") for _, text in reader.after(sent)))
            shown = next(when for when, text in reader.after(sent) if not text.startswith(">"))
            heard = said_after(folder, sent)[0][0]
            latencies.append((heard - shown) / 1e6)
            drawn.append((heard - terminal.first_showing(sent, marker)) / 1e6)
        echoes = {"answering": echo_latencies(session, terminal, turns)}
        # The server stopped: the speech thread waits in libspeechd for an
        # answer that does not come; keys must echo as before.
        os.killpg(server_group, signal.SIGSTOP)
        try:
            echoes["stopped"] = echo_latencies(session, terminal, turns)
        finally:
            os.killpg(server_group, signal.SIGCONT)
        return latencies, drawn, echoes
    finally:
        session.close()


def ssip(connection, command):
    """Sends one SSIP command; returns the server's last reply line."""
    connection.sendall(command.encode("utf-8") + b"\r\n")
    reply = b""
    while True:
        reply += connection.recv(4096)
        lines = reply.decode("utf-8", "replace").split("\r\n")
        finished = [line for line in lines if len(line) > 3 and line[3] == " "]
        if finished:
            return finished[-1]


def measure_server_alone(folder, count):
    """The server's and the module's own share: a message sent straight over
    the socket (SSIP, as libspeechd sends it) to its text at the module."""
    import socket
    latencies = []
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        connection.connect(f"{folder}/socket")
        ssip(connection, "SET SELF CLIENT_NAME measure:speech:main")
        ssip(connection, "SET SELF LANGUAGE en")
        ssip(connection, "SET SELF PRIORITY message")
        for number in range(count):
            sent = time.time_ns()
            ssip(connection, "SPEAK")
            ssip(connection, f"probe {number}\r\n.")
            wait_until(lambda: said_after(folder, sent))
            latencies.append((said_after(folder, sent)[0][0] - sent) / 1e6)
            time.sleep(0.05)
    return latencies


def summary(latencies):
    latencies = sorted(latencies)
    p95 = latencies[min(len(latencies) - 1, int(round(0.95 * (len(latencies) - 1))))]
    return (f"min {latencies[0]:.1f} ms, median {statistics.median(latencies):.1f} ms, p95 {p95:.1f} ms, "
            f"max {latencies[-1]:.1f} ms")


def measure_key_wait(game, folder, seconds):
    """Both games wait at the introduction side by side; returns, for each,
    (CPU percent of a core, wake-ups a second, speech thread's CPU ns and
    wake-ups)."""
    sessions = {speak: Session(f"nl-speech-idle-{int(speak)}-{os.getpid()}", game_command(game, folder, speak))
                for speak in (False, True)}
    try:
        for session in sessions.values():
            session.wait_for("You awaken")
        time.sleep(1)  # start-up's own work done
        pids = {speak: session.pid() for speak, session in sessions.items()}
        before = {speak: threads(pid) for speak, pid in pids.items()}
        time.sleep(seconds)
        results = {}
        for speak, pid in pids.items():
            cpu = wakes = speech_cpu = speech_wakes = 0
            for tid, (name, cpu_now, wakes_now) in threads(pid).items():
                if tid not in before[speak]:
                    continue
                _, cpu_then, wakes_then = before[speak][tid]
                cpu += cpu_now - cpu_then
                wakes += wakes_now - wakes_then
                if name == "speech":
                    speech_cpu = cpu_now - cpu_then
                    speech_wakes = wakes_now - wakes_then
            results[speak] = (100 * cpu / (seconds * 1e9), wakes / seconds, speech_cpu, speech_wakes)
        return results
    finally:
        for session in sessions.values():
            session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", default=f"{ROOT}/build/default/nightledger")
    parser.add_argument("--turns", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=60)
    arguments = parser.parse_args()
    for tool in ("tmux", "speech-dispatcher"):
        if shutil.which(tool) is None:
            raise SystemExit(f"needs {tool}")
    folder = tempfile.mkdtemp(prefix="nl-speech-")
    server = start_server(folder)
    try:
        latencies, drawn, echoes = measure_latency(arguments.game, folder, arguments.turns, server.pid)
        print(f"page written (transcript) to its text at the module, {len(latencies)} turns: {summary(latencies)}")
        print(f"page drawn (the terminal receives it) to its text at the module: {summary(drawn)}")
        for state, echo in echoes.items():
            print(f"a key to its echo on the terminal, server {state}: {summary(echo)}")
        alone = measure_server_alone(folder, arguments.turns)
        print(f"  of which the server and module alone (SSIP straight to the socket): {summary(alone)}")
        results = measure_key_wait(arguments.game, folder, arguments.seconds)
        for speak, (cpu, wakes, speech_cpu, speech_wakes) in results.items():
            print(f"key wait, {'with' if speak else 'without'} --speak, {arguments.seconds:.0f} s: "
                  f"{cpu:.4f}% of a core, {wakes:.2f} wake-ups a second")
        _, _, speech_cpu, speech_wakes = results[True]
        print(f"  speech thread alone: {speech_cpu / 1e3:.0f} us of CPU ({100 * speech_cpu / (arguments.seconds * 1e9):.5f}% "
              f"of a core), {speech_wakes} wake-ups")
    finally:
        os.killpg(server.pid, signal.SIGKILL)
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
