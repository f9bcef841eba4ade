"""The built door while one of its system calls on one file, or on the caller's line,
fails with EINTR every time, as on a mount or a line whose calls are interrupted again
and again; strace's fault injection makes them fail so (a door that is statically linked
takes no stand-in library). Without a signal the door gives up on the call after its
bounded tries and ends with its own report; with a SIGTERM in the storm it ends on its
hang-up road, with exit code 1, at once. A call interrupted only a few times, with EINTR
or with the kernel's ERESTARTSYS that some file systems let out, is made again and the
caller sees the screen of a run without interruptions. Skipped where strace is missing
or may not trace.
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import fault_bbs
from door_terminal import DOOR, wait_for_exit

# Each injected call is held this long when a SIGTERM is to come in the storm, so that
# the storm of ten tries lasts seconds past the signal however slowly the test runs.
HELD_MICROSECONDS = 300000
TRIES_OF_AN_INTERRUPTED_CALL = 10
STORM_TIMEOUT_SECONDS = 20.0


def strace_works():
    if shutil.which("strace") is None:
        return False
    result = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                            capture_output=True, timeout=30)
    return result.returncode == 0


class StracedRun:
    """The door under strace, EINTR injected into every `call` on `path`, its terminal a
    pseudo-terminal."""

    def __init__(self, root, call, path, held, error="EINTR", when=None):
        self.master, self.slave = pty.openpty()
        self.settings_before = termios.tcgetattr(self.slave)
        self.log = os.path.join(root, "strace.log")
        if path == "TERMINAL":
            path = os.ttyname(self.slave)
        inject = ("inject=%s:error=%s" % (call, error) + (":when=%s" % when if when else "")
                  + (":delay_exit=%d" % HELD_MICROSECONDS if held else ""))
        env = {k: v for k, v in os.environ.items()
               if not (k.startswith("ACCTINFO_") or k == "REVIV")}
        # A sanitizer build's leak check stops the process's threads by tracing them,
        # which it cannot do to a process that strace traces already: it would end the
        # door with a code of its own.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        self.process = subprocess.Popen(
            ["strace", "-qq", "-o", self.log, "-P", path, "-e", "trace=" + call, "-e", inject,
             DOOR, ""], cwd=root, stdin=self.slave, stdout=self.slave, stderr=subprocess.DEVNULL,
            env=env, start_new_session=True)
        self.output = b""

    def pump(self, seconds):
        ready, _, _ = select.select([self.master], [], [], seconds)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:
                pass

    def injected(self):
        return self.injections() > 0

    def injections(self):
        """How many calls strace has interrupted so far."""
        try:
            with open(self.log, "rb") as f:
                return f.read().count(b"(INJECTED)")
        except OSError:
            return 0

    def door_pid(self):
        """The traced door: strace's one child."""
        with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
            return int(f.read().split()[0])

    def wait_exit(self, seconds):
        return wait_for_exit(self, seconds)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            os.close(fd)


@unittest.skipUnless(strace_works(), "strace is missing or may not trace here")
class InterruptedForEver(unittest.TestCase):
    # call, the file or the line it is made on, the exit code and the last line without
    # a signal.
    CASES = [
        ("pread64", "CONFIG.SL2", 30, b"Runtime error 030 at read of CONFIG.SL2."),
        ("pread64", "DATA/USER.SL2", 2, b"READ Error 30 on file DATA\\USER.SL2"),
        ("pwrite64", "DATA/NODES.SL2", 2, b"WRITE Error 29 on file DATA\\NODES.SL2"),
        # The short locks of the configuration's read: the read is kept out, and the
        # configuration is not read again.
        ("fcntl", "CONFIG.SL2", 5, b"Runtime error 005 at read of CONFIG.SL2."),
        ("flock", "CONFIG.SL2", 5, b"Runtime error 005 at read of CONFIG.SL2."),
        # The caller's line: it counts as gone.
        ("poll", "TERMINAL", 1, None),
        ("read", "TERMINAL", 1, None),
    ]

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="acctinfo-e2e-eintr-")

    def tearDown(self):
        self.directory.cleanup()

    def start(self, call, path, held):
        """A fresh BBS for each run, its node file a record short when the writes are
        the calls to fail, so that the door lengthens it."""
        self.root = tempfile.mkdtemp(dir=self.directory.name)
        fault_bbs.write_bbs(self.root)
        if call == "pwrite64":
            with open(os.path.join(self.root, "DATA", "NODES.SL2"), "r+b") as f:
                f.truncate(4 * 128)
        self.before = fault_bbs.data_files(self.root)
        run = StracedRun(self.root, call, os.path.join(self.root, path) if path != "TERMINAL"
                         else path, held)
        if call == "read":
            # The read comes when a key is there to be read.
            deadline = time.monotonic() + STORM_TIMEOUT_SECONDS
            while b"]:" not in run.output and run.process.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no final prompt: %r" % run.output)
                run.pump(0.02)
            os.write(run.master, b"q")
        return run

    def test_without_a_signal_each_ends_with_its_report(self):
        for call, path, code, line in self.CASES:
            with self.subTest(call=call, path=path):
                run = self.start(call, path, held=False)
                try:
                    self.assertEqual(run.wait_exit(STORM_TIMEOUT_SECONDS), code, run.output)
                    self.assertTrue(run.injected(), "no call was interrupted")
                    if line is not None:
                        self.assertTrue(run.output.endswith(line + b"\r\n"), run.output)
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                finally:
                    run.close()
                self.assertEqual(fault_bbs.data_files(self.root), self.before)

    def test_a_sigterm_in_the_storm_ends_the_door_at_once(self):
        for call, path, _, _ in self.CASES:
            with self.subTest(call=call, path=path):
                run = self.start(call, path, held=True)
                try:
                    deadline = time.monotonic() + STORM_TIMEOUT_SECONDS
                    while not run.injected():
                        self.assertIsNone(run.process.poll(), "ended before the storm")
                        self.assertLess(time.monotonic(), deadline, "no storm: %r" % run.output)
                        run.pump(0.01)
                    run.pump(0.1)  # well inside the storm of ten held calls
                    self.assertIsNone(run.process.poll(), "the storm ended by itself")
                    os.kill(run.door_pid(), signal.SIGTERM)
                    code = run.wait_exit(STORM_TIMEOUT_SECONDS)
                    self.assertEqual(code, 1, run.output)
                    # At once: the door ended in the storm, before its tries ran out.
                    self.assertLess(run.injections(), TRIES_OF_AN_INTERRUPTED_CALL)
                    self.assertNotIn(b"Error", run.output)
                    self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
                finally:
                    run.close()
                self.assertEqual(fault_bbs.data_files(self.root), self.before)


@unittest.skipUnless(strace_works(), "strace is missing or may not trace here")
class InterruptedThenAnswering(unittest.TestCase):
    """Each call interrupted five times in a row, then let through: the door's bytes are
    those of a run that strace traced without injecting anything."""
    # call, the file or folder it is made on (from the BBS's folder), the error.
    CASES = [
        # The look at CONFIG.SL2 once it is open (strace's -P matches the calls made on
        # its descriptor; the search's look by the name relative to the folder it misses).
        ("statx", "CONFIG.SL2", "EINTR"),
        ("statx", "CONFIG.SL2", "512"),
        # The header lock and the transfers' short locks, as a FUSE mount interrupts them.
        ("fcntl", "DATA/USER.SL2", "512"),
        # The listing of the folder, in which the message file is found by its lower-case
        # name (after the listing for the level file, which has none).
        ("getdents64", ".", "EINTR"),
        ("getdents64", ".", "513"),
    ]

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="acctinfo-e2e-eintr-")

    def tearDown(self):
        self.directory.cleanup()

    def run_door(self, call, path, error, when):
        """The door's exit code and bytes, on a fresh BBS whose general message file has
        a lower-case name; the key comes at the final prompt."""
        root = tempfile.mkdtemp(dir=self.directory.name)
        fault_bbs.write_bbs(root)
        os.rename(os.path.join(root, "ACCTINFO.MES"), os.path.join(root, "acctinfo.mes"))
        before = fault_bbs.data_files(root)
        run = StracedRun(root, call, os.path.join(root, path), False, error, when)
        try:
            deadline = time.monotonic() + STORM_TIMEOUT_SECONDS
            while b"]:" not in run.output and run.process.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no final prompt: %r" % run.output)
                run.pump(0.02)
            os.write(run.master, b"q")
            code = run.wait_exit(STORM_TIMEOUT_SECONDS)
            injected = run.injected()
            self.assertEqual(termios.tcgetattr(run.slave), run.settings_before)
        finally:
            run.close()
        self.assertEqual(fault_bbs.data_files(root), before)
        return code, run.output, injected

    def test_the_screen_of_a_run_without_interruptions(self):
        for call, path, error in self.CASES:
            with self.subTest(call=call, path=path, error=error):
                # when=100 is past every call of a run: strace traces and injects nothing.
                clean_code, clean, _ = self.run_door(call, path, error, "100")
                self.assertEqual(clean_code, 0, clean)
                code, output, injected = self.run_door(call, path, error, "1..5")
                self.assertTrue(injected, "no call was interrupted")
                self.assertEqual(code, 0, output)
                self.assertEqual(output, clean)


if __name__ == "__main__":
    unittest.main()
