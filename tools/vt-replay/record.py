#!/usr/bin/env python3
"""Records what a program writes to a pseudo-terminal of a given size, for replaying through
vt-replay and the differential test against libvterm.

    record.py --size 80x24 --out FILE [--step SECONDS:KEYS ...] [--settle SECONDS] -- COMMAND ...

The program runs with TERM=xterm-256color on a fresh pty of that size. Each --step waits
SECONDS, then types KEYS (Python escapes allowed: \\r, \\x1b, \\x03). After the last step the
recorder waits --settle seconds (default 1), stops the program and writes every byte it
wrote, nothing else. Nothing answers the program's queries: programs that ask fall back
after their own timeouts, as they would on a terminal that stays silent.

Development only: CI replays the committed recordings and never runs this.
"""
import argparse
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import fcntl


def parse_size(text):
    columns, rows = text.lower().split("x")
    return int(columns), int(rows)


def read_available(fd, until, out):
    while True:
        remaining = until - time.monotonic()
        if remaining <= 0:
            return True
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        out.extend(chunk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="80x24")
    parser.add_argument("--out", required=True)
    parser.add_argument("--step", action="append", default=[])
    parser.add_argument("--settle", type=float, default=1.0)
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()
    columns, rows = parse_size(options.size)

    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.environ["COLUMNS"] = str(columns)
        os.environ["LINES"] = str(rows)
        os.environ.setdefault("LANG", "C.UTF-8")
        os.execvp(options.command[0], options.command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    output = bytearray()
    alive = True
    for step in options.step:
        seconds, _, keys = step.partition(":")
        alive = alive and read_available(fd, time.monotonic() + float(seconds), output)
        if alive:
            os.write(fd, keys.encode("utf-8").decode("unicode_escape").encode("latin-1"))
    if alive:
        read_available(fd, time.monotonic() + options.settle, output)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    with open(options.out, "wb") as out:
        out.write(output)
    print(f"{options.out}: {len(output)} bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
