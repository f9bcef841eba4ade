"""The last bytes that the caller's terminal gets when a signal or a dropped line ends the
built door, on real pseudo-terminals. In colour mode, and on the help screen, the door
has left the terminal in its colours; its end puts the terminal's own attributes back
(ESC[0m) and, where the cursor stands mid-line, ends the line, so that what the BBS
writes next is neither bold nor drawn behind the prompt. A line that is gone, or that takes nothing, gets nothing and
does not hold the door. The roads whose bytes are the door's own (plain mode, "ABORTED!",
the normal end) keep them exactly.

Each case starts the door with its standard input and output on one pseudo-terminal, or
on two (the caller's keys on one, which the case drops, the screen on the other, whose
output is sent as written, as a BBS's line sends it), brings it to its prompt,
ends it, and looks at the output's last bytes, the exit code and the settings of the
terminal that the door had made raw. Where the cursor stands at a line's start when the
end comes, no line end follows the reset; the runtime's own tests show that case.
"""
import os
import pty
import select
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import fault_bbs
from door_terminal import DOOR, process_holds_open, wait_for_exit, wait_for_stage

STAGE_TIMEOUT_SECONDS = 10.0
GONE_WITHIN_SECONDS = 3.0  # well inside the 5 s watchdog of a signal
PROMPT_END = b"]:"
RESET = b"\x1b[0m"
CLEARED = b"\x1b[2J\x1b[H"



class EndRun:
    """One run of the door in a mode (C, plain, or ? for the help screen), its keys on one
    pseudo-terminal and its screen on the same one or, with two_lines, on a second."""

    def __init__(self, root, mode, two_lines, typed_first=b""):
        """typed_first is on the line before the door starts: a key that its first
        abort check finds, whenever that comes."""
        self.keys_master, self.keys_slave = pty.openpty()
        if two_lines:
            self.screen_master, self.screen_slave = pty.openpty()
            settings = termios.tcgetattr(self.screen_slave)
            settings[1] &= ~termios.OPOST
            termios.tcsetattr(self.screen_slave, termios.TCSANOW, settings)
        else:
            self.screen_master, self.screen_slave = self.keys_master, self.keys_slave
        self.settings_before = termios.tcgetattr(self.keys_slave)
        self.output = b""
        if typed_first:
            os.write(self.keys_master, typed_first)
        self.process = subprocess.Popen(
            [DOOR, mode], cwd=root, stdin=self.keys_slave, stdout=self.screen_slave,
            stderr=subprocess.DEVNULL, start_new_session=True, close_fds=True,
            env={k: v for k, v in os.environ.items()
                 if not (k.startswith("ACCTINFO_") or k == "REVIV")})

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while self.screen_master is not None:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.screen_master], [], [], min(left, 0.02))
            if ready:
                try:
                    self.output += os.read(self.screen_master, 65536)
                except OSError:
                    return

    def read_until(self, condition):
        """Reads what the door wrote until the condition holds or a few seconds pass: the
        kernel hands bytes on to the reading side a moment after the write."""
        deadline = time.monotonic() + STAGE_TIMEOUT_SECONDS
        while not condition() and time.monotonic() < deadline:
            self.pump(0.02)

    def wait_until(self, condition, what):
        wait_for_stage(self, condition, what, STAGE_TIMEOUT_SECONDS)

    def holds_open(self, name):
        return process_holds_open(self.process.pid, name)

    def in_raw_mode(self):
        return not termios.tcgetattr(self.keys_slave)[3] & termios.ICANON

    def fill_screen_line(self):
        """The screen's line takes no more: its buffer is filled from this side, as a
        caller's terminal that stopped reading leaves it."""
        # An open of its own: the door's descriptor must stay blocking.
        # The kernel moves bytes on to the reading side's own buffer after a write, which
        # makes room again; the line is full once a round of writes takes nothing.
        filler = os.open(os.ttyname(self.screen_slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        try:
            for _ in range(500):
                taken = 0
                try:
                    while True:
                        taken += os.write(filler, b"." * 4096)
                except BlockingIOError:
                    pass
                if taken == 0:
                    _, writable, _ = select.select([], [filler], [], 0)
                    if not writable:
                        return
                time.sleep(0.01)
            raise AssertionError("the screen's line never filled")
        finally:
            os.close(filler)

    def drop_keys(self):
        if self.keys_master is self.screen_master:
            self.screen_master = None
        os.close(self.keys_master)
        self.keys_master = None

    def wait_gone(self):
        return wait_for_exit(self, GONE_WITHIN_SECONDS)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in {self.keys_master, self.keys_slave, self.screen_master, self.screen_slave}:
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass


class TheEndOnEachRoad(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="acctinfo-e2e-end-")
        self.root = self.directory.name
        fault_bbs.write_bbs(self.root)

    def tearDown(self):
        self.directory.cleanup()

    def reach_prompt(self, run):
        run.wait_until(lambda: b"Press [" in run.output
                       and run.output.endswith(PROMPT_END) and run.in_raw_mode(),
                       "the final prompt")

    def test_each_road_leaves_its_last_bytes_and_the_settings(self):
        # mode, two lines, how the door is ended, the last bytes after the prompt (None:
        # the line is gone or full, and nothing more can be seen), whether the raw
        # terminal can still be asked for its settings.
        cases = [
            ("C", False, "SIGTERM", RESET + b"\r\n", True),
            ("C", False, "SIGHUP", RESET + b"\r\n", True),
            ("C", True, "SIGTERM", RESET + b"\r\n", True),
            ("C", True, "drop keys", RESET + b"\r\n", False),
            ("C", True, "drop keys, screen full", None, False),
            ("C", True, "SIGTERM, screen full", None, True),
            ("C", False, "drop keys", None, False),
            ("?", False, "SIGTERM", RESET + b"\r\n", True),  # the help screen, in white
            ("", False, "SIGTERM", b"", True),
            ("", False, "SIGHUP", b"", True),
            ("", True, "drop keys", b"", False),
        ]
        for mode, two_lines, how, tail, settings_left in cases:
            with self.subTest(mode=mode, two_lines=two_lines, how=how):
                run = EndRun(self.root, mode, two_lines)
                try:
                    self.reach_prompt(run)
                    seen = run.output
                    if how.endswith("screen full"):
                        run.fill_screen_line()
                    if how.startswith("SIG"):
                        os.kill(run.process.pid, getattr(signal, how.split(",")[0]))
                    else:
                        run.drop_keys()
                    started = time.monotonic()
                    if how.endswith("screen full"):
                        # Nobody reads the screen's line: only the exit is waited for.
                        while run.process.poll() is None and \
                                time.monotonic() - started < GONE_WITHIN_SECONDS:
                            time.sleep(0.01)
                        code = run.process.poll()
                    else:
                        code = run.wait_gone()
                    self.assertIsNotNone(code, "still there %.1f s after %s"
                                         % (GONE_WITHIN_SECONDS, how))
                    self.assertEqual(code, 1)
                    if tail is not None:
                        run.read_until(lambda: len(run.output) >= len(seen + tail))
                        self.assertEqual(run.output, seen + tail,
                                         "the last bytes: %r" % run.output[-40:])
                    if mode == "":
                        self.assertNotIn(b"\x1b", run.output)
                    if settings_left:
                        self.assertEqual(termios.tcgetattr(run.keys_slave),
                                         run.settings_before,
                                         "the terminal's settings were not put back")
                finally:
                    run.close()

    def test_the_roads_of_the_door_itself_keep_their_bytes(self):
        # Space aborts the screen at its first poll: "ABORTED!" in red, no line end, then
        # the reset that every colour end has; any key at the prompt ends it normally,
        # with the screen cleared.
        cases = [
            ("C", b" ", b"\x1b[0m\x1b[31;40mABORTED!\x1b[0m", 1),
            ("", b" ", b"ABORTED!", 1),
            ("C", b"x", PROMPT_END + CLEARED + RESET, 0),
        ]
        for mode, key, tail, exit_code in cases:
            with self.subTest(mode=mode, key=key):
                aborts = key == b" "
                run = EndRun(self.root, mode, False, typed_first=key if aborts else b"")
                try:
                    if not aborts:
                        self.reach_prompt(run)
                        os.write(run.keys_master, key)
                    self.assertEqual(run.wait_gone(), exit_code)
                    run.read_until(lambda: run.output.endswith(tail))
                    self.assertTrue(run.output.endswith(tail), "the last bytes: %r"
                                    % run.output[-40:])
                    self.assertEqual(termios.tcgetattr(run.keys_slave), run.settings_before)
                finally:
                    run.close()


if __name__ == "__main__":
    unittest.main()
