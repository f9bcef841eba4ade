"""Runs the built door in a real pseudo-terminal and reads its screen as a terminal
emulator (pyte) renders it: what the caller would see, with each cell's colours.

The door writes the DOS character set (CP437) unless ACCTINFO_CHARSET=utf-8, so the
bytes are decoded accordingly before they reach the emulator.
"""
import os
import pty
import select
import signal
import termios
import time

import pyte

BUILD_DIR = os.environ.get("ACCTINFO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DOOR = os.path.join(BUILD_DIR, "acctinfo")


class DoorRun:
    """One run of the door: its raw output, the rendered screen and its exit code."""

    def __init__(self, args, cwd=None, env=None, columns=80, rows=25, charset="cp437"):
        self.charset = charset
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.output = b""
        self.exit_code = None
        self.signal = None
        master, slave = pty.openpty()
        self.master = master
        self.slave = slave
        self.settings_before = termios.tcgetattr(slave)
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.pid = os.fork()
        if self.pid == 0:  # the child: the slave side becomes its terminal
            try:
                os.setsid()
                os.dup2(slave, 0)
                os.dup2(slave, 1)
                os.dup2(slave, 2)
                os.close(master)
                if cwd:
                    os.chdir(cwd)
                os.execve(DOOR, [DOOR] + list(args), full_env)
            finally:
                os._exit(127)

    def _read_available(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return False
        if not data:
            return False
        self.output += data
        self.stream.feed(data.decode(self.charset, errors="replace"))
        return True

    def wait_for(self, text, timeout=10.0):
        """Reads output until text is in the raw output (decoded) or the time runs out."""
        deadline = time.monotonic() + timeout
        while text not in self.output.decode(self.charset, errors="replace"):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (text, self.text()))
            self._read_available(0.05)
            if self.exited():
                self._drain()
                if text not in self.output.decode(self.charset, errors="replace"):
                    raise AssertionError("door ended (%s) before %r; screen:\n%s" % (self.exit_code, text, self.text()))
        return self

    def type(self, data):
        os.write(self.master, data)
        return self

    def exited(self):
        if self.exit_code is not None or self.signal is not None:
            return True
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return False
        if os.WIFEXITED(status):
            self.exit_code = os.WEXITSTATUS(status)
        else:
            self.signal = os.WTERMSIG(status)
        return True

    def _drain(self):
        while self._read_available(0.05):
            pass

    def wait_exit(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not self.exited():
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise AssertionError("door did not end; screen:\n%s" % self.text())
            self._read_available(0.05)
        self._drain()
        return self.exit_code

    def settings_now(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if not self.exited():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    # ---- what the caller sees ----
    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.rows()).rstrip()

    def cell(self, row, column):
        return self.screen.buffer[row][column]

    def colour_runs(self, row):
        """The row as (text, foreground, bold) pieces of equal colour, blanks ignored."""
        runs = []
        line = self.screen.buffer[row]
        for column in range(self.screen.columns):
            char = line[column]
            if char.data == " " and not runs:
                continue
            key = (char.fg, char.bold)
            if runs and runs[-1][1:] == key:
                runs[-1][0] += char.data
            else:
                runs.append([char.data, char.fg, char.bold])
        return [(text.rstrip(), fg, bold) for text, fg, bold in runs if text.strip()]
