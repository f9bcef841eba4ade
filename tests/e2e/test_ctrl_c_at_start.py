"""A Ctrl-C that the caller types while the door starts, on a pseudo-terminal that is the
door's controlling terminal (so the line discipline turns a ^C into SIGINT while the
terminal is not yet raw). From the moment the door's own code runs, its hang-up handlers
are in place, and the terminal goes raw right after: a ^C that comes before that is a
hang-up, one that comes after is the abort key. Either way the door ends with exit code
1 and the terminal put back, never killed by the signal. The ^C is typed at delays spread
over the first milliseconds of the door's own code, many times over.

Before the door's first instruction (the C library's start, and in a sanitizer build the
dynamic loader and the sanitizer's own start) no handler of any program can be in place,
so the delays count from the moment the kernel shows SIGINT caught (/proc/PID/status).
Another node holds USER.SL2's header meanwhile, so that the door is still waiting for it,
before its screen and its first key check, whichever the delay; it lets go once the ^C is
typed.
"""
import fcntl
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
from door_terminal import DOOR

DELAYS_MS = (0, 0.05, 0.1, 0.2, 0.5, 1, 2, 5)
ROUNDS = 3
HANDLERS_WITHIN_SECONDS = 10.0
GONE_WITHIN_SECONDS = 10.0

PEER_PROGRAM = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, %d, 0)
print("locked", flush=True)
time.sleep(120)  # killed by the test long before
""" % fault_bbs.HEADER_LENGTH


def catches_sigint(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)))
    except OSError:
        pass
    return False


class CtrlCWhileTheDoorStarts(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="acctinfo-e2e-ctrl-c-")
        self.root = self.directory.name
        self.users = fault_bbs.write_bbs(self.root)

    def tearDown(self):
        self.directory.cleanup()

    def hold_header(self):
        peer = subprocess.Popen([sys.executable, "-c", PEER_PROGRAM, self.users],
                                stdout=subprocess.PIPE)
        self.assertEqual(peer.stdout.readline(), b"locked\n")
        return peer

    def start_door(self, slave):
        """The door as a login line's program: a session of its own, the terminal its
        controlling terminal, and so the foreground that a ^C signals. Returns once the
        door's program has replaced the child (the child itself catches SIGINT, as the
        test's own Python does, until then)."""
        exec_done, exec_note = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(exec_done)
                fcntl.fcntl(exec_note, fcntl.F_SETFD, fcntl.FD_CLOEXEC)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.chdir(self.root)
                env = {k: v for k, v in os.environ.items()
                       if not (k.startswith("ACCTINFO_") or k == "REVIV")}
                os.execve(DOOR, [DOOR, ""], env)
            finally:
                os._exit(127)
        os.close(exec_note)
        os.read(exec_done, 1)  # the end of the pipe: the exec has closed it
        os.close(exec_done)
        return pid

    def run_once(self, delay_ms):
        master, slave = pty.openpty()
        settings_before = termios.tcgetattr(slave)
        peer = self.hold_header()
        pid = self.start_door(slave)
        try:
            deadline = time.monotonic() + HANDLERS_WITHIN_SECONDS
            while not catches_sigint(pid):
                self.assertLess(time.monotonic(), deadline, "the door never caught SIGINT")
            if delay_ms:
                time.sleep(delay_ms / 1000.0)
            os.write(master, b"\x03")
            time.sleep(0.02)
        finally:
            peer.kill()
            peer.wait()
            peer.stdout.close()
        output = b""
        status = None
        deadline = time.monotonic() + GONE_WITHIN_SECONDS
        while status is None:
            ready, _, _ = select.select([master], [], [], 0.02)
            if ready:
                try:
                    output += os.read(master, 65536)
                except OSError:
                    pass
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                status = code
            elif time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                self.fail("the door was still there %.0f s after the ^C; output %r"
                          % (GONE_WITHIN_SECONDS, output))
        settings_after = termios.tcgetattr(slave)
        os.close(master)
        os.close(slave)
        return status, output, settings_before, settings_after

    def test_a_ctrl_c_in_the_first_milliseconds_is_never_a_death_by_signal(self):
        for round_number in range(ROUNDS):
            for delay_ms in DELAYS_MS:
                with self.subTest(delay_ms=delay_ms, round=round_number):
                    status, output, before, after = self.run_once(delay_ms)
                    self.assertFalse(os.WIFSIGNALED(status),
                                     "killed by signal %d" % os.WTERMSIG(status)
                                     if os.WIFSIGNALED(status) else "")
                    self.assertEqual(os.WEXITSTATUS(status), 1, output)
                    self.assertEqual(after, before, "the terminal's settings were not put back")
                    self.assertNotIn(b"Error", output)


if __name__ == "__main__":
    unittest.main()
