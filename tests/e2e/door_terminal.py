"""Runs the built door in a real pseudo-terminal and reads its screen as a terminal
emulator (pyte) renders it: what the caller would see, with each cell's colours.

The door writes the DOS character set (CP437) unless ACCTINFO_CHARSET=utf-8, so the
bytes are decoded accordingly before they reach the emulator; a form feed clears the
screen, as on a BBS terminal.

Each run starts from a clean environment as far as the door is concerned (no drive
mapping, REVIV or character set inherited from the shell that runs the tests) and, unless
told otherwise, in an empty temporary folder of its own.

The door run is the build's, or the one ACCTINFO_DOOR names (an installed door).
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import tempfile
import termios
import time

import pyte

BUILD_DIR = os.environ.get("ACCTINFO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
DOOR = os.environ.get("ACCTINFO_DOOR") or os.path.join(BUILD_DIR, "acctinfo")


def process_holds_open(pid, name):
    """Whether the process has a file whose path ends with name open, by its /proc fds."""
    fd_dir = "/proc/%d/fd" % pid
    try:
        return any(os.readlink(os.path.join(fd_dir, fd)).endswith(name)
                   for fd in os.listdir(fd_dir))
    except OSError:
        return False


def wait_for_exit(run, seconds):
    """Pumps the run's output until the door ends or the time runs out, then reads what
    is left; the exit code, or None when the door is still there."""
    deadline = time.monotonic() + seconds
    while run.process.poll() is None and time.monotonic() < deadline:
        run.pump(0.01)
    run.pump(0.05)
    return run.process.poll()


def fill_pipe(writer):
    """Fills the pipe's buffer, shrunk to one page, so that the next write blocks."""
    fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
    os.set_blocking(writer, False)
    try:
        while True:
            os.write(writer, b"." * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(writer, True)


def blocked_in_pipe_write(pid):
    """Whether the process sleeps in a write to a pipe that takes no more."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return "pipe_write" in f.read()
    except OSError:
        return False


def wait_for_stage(run, condition, what, timeout):
    """Pumps the run's output until condition() holds; fails when the door ends first or
    the time runs out. The run has process, output and pump(seconds)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if run.process.poll() is not None:
            raise AssertionError("door ended (%s) before %s; output %r"
                                 % (run.process.returncode, what, run.output))
        if time.monotonic() > deadline:
            raise AssertionError("door never reached %s; output %r" % (what, run.output))
        run.pump(0.02)


class DoorRun:
    """One run of the door: its raw output, the rendered screen and its exit code."""

    def __init__(self, args, cwd=None, env=None, columns=80, rows=25, charset=None,
                 early_input=b"", isig=True, crnl=True, door=None):
        """early_input is in the terminal's input before the door starts, so that its first
        look finds it: keys the caller typed while the BBS started the door.
        isig=False turns off the terminal's signal keys first (as a BBS's raw line has
        them), so that a Ctrl-C typed early reaches the door as a key; crnl=False turns
        off the translation of CR into LF on input likewise, so that an Enter typed early
        reaches the door as the CR the caller sent. door is the program to run, DOOR
        unless given."""
        door = door or DOOR
        full_env = {k: v for k, v in os.environ.items()
                    if not (k.startswith("ACCTINFO_") or k == "REVIV")}
        full_env.update(env or {})
        if charset is None:
            charset = "utf-8" if full_env.get("ACCTINFO_CHARSET", "").lower() == "utf-8" else "cp437"
        self.charset = charset
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.Stream(self.screen)
        self.output = b""
        self.exit_code = None
        self.signal = None
        self._own_cwd = None
        if cwd is None:
            cwd = self._own_cwd = tempfile.mkdtemp(prefix="acctinfo-e2e-")
        master, slave = pty.openpty()
        self.master = master
        self.slave = slave
        if not isig or not crnl:
            settings = termios.tcgetattr(slave)
            if not isig:
                settings[3] &= ~termios.ISIG
            if not crnl:
                settings[0] &= ~termios.ICRNL
            termios.tcsetattr(slave, termios.TCSANOW, settings)
        self.settings_before = termios.tcgetattr(slave)
        if early_input:
            self._type_before_the_start(early_input)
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
                os.execve(door, [door] + list(args), full_env)
            finally:
                os._exit(127)

    def _type_before_the_start(self, data, timeout=10.0):
        """Writes data on the master and waits until the slave's input holds all of it: the
        kernel hands bytes from one side to the other in a worker of its own, so a door
        started at once could look before they are there. The count of waiting bytes
        covers only whole lines while the line is canonical, so the bytes go in with
        ICANON off, and the settings are then put back as they were (without a flush:
        the bytes stay, readable)."""
        settings = termios.tcgetattr(self.slave)
        settings[3] &= ~termios.ICANON
        termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        os.write(self.master, data)
        deadline = time.monotonic() + timeout
        while self._bytes_waiting() < len(data):
            if time.monotonic() > deadline:
                raise AssertionError("the terminal took %d of %d early bytes"
                                     % (self._bytes_waiting(), len(data)))
            time.sleep(0.001)
        termios.tcsetattr(self.slave, termios.TCSANOW, self.settings_before)

    def _bytes_waiting(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def poll(self):
        """Takes what output is there without waiting; True when there was some."""
        got = False
        while self._read_available(0):
            got = True
        return got

    def decoded(self):
        return self.output.decode(self.charset, errors="replace")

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
        # A BBS terminal clears its screen on a form feed, which is how the door clears
        # it when it sends no escape sequences; pyte would take it for a line feed.
        self.stream.feed(data.decode(self.charset, errors="replace").replace("\f", "\x1b[2J\x1b[H"))
        return True

    def shows(self, text):
        """True when text is on the screen as rendered, or in the raw output (decoded);
        the screen is what counts for text written in several colours."""
        return text in self.text() or text in self.decoded()

    def wait_for(self, text, timeout=10.0):
        """Reads output until the door shows text or the time runs out."""
        deadline = time.monotonic() + timeout
        while not self.shows(text):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s" % (text, self.text()))
            self._read_available(0.05)
            if self.exited():
                self._drain()
                if not self.shows(text):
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
                self.kill()
                raise AssertionError("door did not end; screen:\n%s" % self.text())
            self._read_available(0.05)
        self._drain()
        return self.exit_code

    def settings_now(self):
        return termios.tcgetattr(self.slave)

    def unread_input(self):
        """What the caller typed that nobody has read from the terminal. The door has put
        the terminal back in line mode, where a read sees nothing before a line end; the
        bytes are taken raw instead (this changes the settings: compare them first)."""
        settings = termios.tcgetattr(self.slave)
        settings[3] &= ~termios.ICANON
        settings[6][termios.VMIN] = 0
        settings[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, settings)
        flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
        fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            return os.read(self.slave, 1024)
        except BlockingIOError:
            return b""

    def kill(self):
        """Ends a door that is still running; it is reaped, so exited() stays true."""
        if not self.exited():
            os.kill(self.pid, signal.SIGKILL)
            _, status = os.waitpid(self.pid, 0)
            self.signal = os.WTERMSIG(status) if os.WIFSIGNALED(status) else None
            self.exit_code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else None

    def close(self):
        self.kill()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        if self._own_cwd:
            shutil.rmtree(self._own_cwd, ignore_errors=True)
            self._own_cwd = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # ---- what the caller sees ----
    def rows(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.rows()).rstrip()

    def cell(self, row, column):
        return self.screen.buffer[row][column]

    def colour_runs(self, row):
        """The row as (text, foreground, bold) pieces of equal colour. A blank carries no
        visible colour, so it joins the piece before it; blanks before the first piece
        and at the ends of pieces are dropped."""
        runs = []
        line = self.screen.buffer[row]
        for column in range(self.screen.columns):
            char = line[column]
            if char.data == " ":
                if runs:
                    runs[-1][0] += " "
                continue
            key = (char.fg, char.bold)
            if runs and (runs[-1][1], runs[-1][2]) == key:
                runs[-1][0] += char.data
            else:
                if runs:
                    runs[-1][0] = runs[-1][0].rstrip()
                runs.append([char.data, char.fg, char.bold])
        return [(text.rstrip(), fg, bold) for text, fg, bold in runs]
