"""The built door, stopped at each stage of a run by a terminating signal or by the
caller's line going away: while it waits for another node's lock on USER.SL2's header,
while it writes the screen (to an output that takes no more), and at the final prompt.
Each time the door must be gone within a second with exit code 1, through its own end
rather than the watchdog's (which comes after five seconds), with the terminal's
settings put back and every data file as it was.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import fault_bbs
from door_terminal import (DOOR, blocked_in_pipe_write, fill_pipe, process_holds_open,
                           wait_for_exit, wait_for_stage)

GONE_WITHIN_SECONDS = 3.0  # well inside the 5 s watchdog, which would also give exit 1
STAGE_TIMEOUT_SECONDS = 10.0
ACTIONS = ("SIGTERM", "SIGHUP", "SIGINT", "drop")

PEER_PROGRAM = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, %d, 0)
print("locked", flush=True)
time.sleep(120)  # killed by the test long before; never left behind for ever
""" % fault_bbs.HEADER_LENGTH


class FaultRun:
    """One run of the door. input_kind: "pty" or "pipe"; output_kind: "pty" or "full-pipe",
    a pipe that the caller has stopped reading, with room for only part of the screen."""

    def __init__(self, root, input_kind="pty", output_kind="pty"):
        self.master, self.slave = pty.openpty()
        self.settings_before = termios.tcgetattr(self.slave)
        self.output = b""
        self.input_writer = None
        self.output_reader = None
        stdin = self.slave
        stdout = self.slave
        if input_kind == "pipe":
            reader, self.input_writer = os.pipe()
            stdin = reader
        if output_kind == "full-pipe":
            self.output_reader, writer = os.pipe()
            self._fill(writer)
            stdout = writer
        self.process = subprocess.Popen(
            [DOOR, ""], cwd=root, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
            start_new_session=True, close_fds=True)
        for fd in {stdin, stdout} - {self.slave}:
            os.close(fd)

    def _fill(self, writer):
        fill_pipe(writer)
        os.read(self.output_reader, 200)  # room for the first rows of the screen

    def pump(self, seconds):
        """Reads what the door writes to the terminal for a while."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or self.master is None:
                return
            ready, _, _ = select.select([self.master], [], [], min(left, 0.02))
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                self.output += data

    def wait_until(self, condition, what):
        wait_for_stage(self, condition, what, STAGE_TIMEOUT_SECONDS)

    def holds_open(self, name):
        return process_holds_open(self.process.pid, name)

    def blocked_in_write(self):
        return blocked_in_pipe_write(self.process.pid)

    def drop(self):
        """The caller's line goes: the end of the door's input or of its output closes."""
        if self.input_writer is not None:
            os.close(self.input_writer)
            self.input_writer = None
        elif self.output_reader is not None:
            os.close(self.output_reader)
            self.output_reader = None
        else:
            os.close(self.master)
            self.master = None

    def wait_gone(self, seconds):
        """The exit code, or None when the door is still there after the time given."""
        return wait_for_exit(self, seconds)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave, self.input_writer, self.output_reader):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass


class SignalsAndDroppedLinesTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="acctinfo-e2e-faults-")
        self.root = self.directory.name
        self.users = fault_bbs.write_bbs(self.root)
        self.before = fault_bbs.data_files(self.root)
        self.peer = None

    def tearDown(self):
        if self.peer is not None:
            self.peer.kill()
            self.peer.wait()
            self.peer.stdout.close()
        self.directory.cleanup()

    def hold_header(self):
        """Another node, a process of its own, holds USER.SL2's header locked. (A lock of
        this test's own process would go the moment the test reads the file to compare
        it: a classic lock dies with any descriptor of its process on the file.)"""
        self.peer = subprocess.Popen([sys.executable, "-c", PEER_PROGRAM, self.users],
                                     stdout=subprocess.PIPE)
        self.assertEqual(self.peer.stdout.readline(), b"locked\n")

    def stop_and_check(self, run, action, terminal_checked):
        if action == "drop":
            run.drop()
        else:
            os.kill(run.process.pid, getattr(signal, action))
        started = time.monotonic()
        code = run.wait_gone(GONE_WITHIN_SECONDS)
        elapsed = time.monotonic() - started
        self.assertIsNotNone(code, "still running %.1f s after %s" % (GONE_WITHIN_SECONDS, action))
        self.assertEqual(code, 1)
        if terminal_checked:
            self.assertEqual(termios.tcgetattr(run.slave), run.settings_before,
                             "the terminal's settings were not put back")
        self.assertNotIn(b"Error", run.output)
        self.assertEqual(fault_bbs.data_files(self.root), self.before)
        return elapsed

    def run_stage(self, reach, input_kind="pty", output_kind="pty", actions=ACTIONS):
        for action in actions:
            with self.subTest(action=action, input=input_kind, output=output_kind):
                run = FaultRun(self.root, input_kind, output_kind)
                try:
                    reach(run)
                    # A dropped pseudo-terminal can no longer be asked for its settings.
                    terminal_checked = not (action == "drop" and input_kind == "pty" and output_kind == "pty")
                    self.stop_and_check(run, action, terminal_checked)
                finally:
                    run.close()

    def reach_lock_wait(self, run):
        run.wait_until(lambda: run.holds_open("USER.SL2"), "the open of USER.SL2")
        run.pump(0.3)  # inside the waits between lock attempts now
        self.assertIsNone(run.process.poll())
        self.assertNotIn(b"User Name", run.output, "the door did not wait for the lock")

    def reach_blocked_screen(self, run):
        run.wait_until(run.blocked_in_write, "a write to an output that takes no more")
        run.pump(0.2)
        self.assertIsNone(run.process.poll())
        self.assertTrue(run.holds_open("USER.SL2"))

    def reach_final_prompt(self, run):
        run.wait_until(lambda: b"Press [" in run.output and b"]:" in run.output.split(b"Press [")[-1],
                       "the final prompt")
        run.pump(0.1)

    def test_while_waiting_for_another_nodes_lock(self):
        self.hold_header()
        self.run_stage(self.reach_lock_wait)
        self.run_stage(self.reach_lock_wait, input_kind="pipe", actions=("drop",))

    def test_while_writing_the_screen(self):
        self.run_stage(self.reach_blocked_screen, output_kind="full-pipe")

    def test_at_the_final_prompt(self):
        self.run_stage(self.reach_final_prompt)
        self.run_stage(self.reach_final_prompt, input_kind="pipe", actions=("drop",))


if __name__ == "__main__":
    unittest.main()
