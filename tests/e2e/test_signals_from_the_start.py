"""The hang-up handlers of the built door are in place before any other code of it runs,
traced with strace: in the static door the first system call after the C library's own
start (the calls of a C program that does nothing, linked the same way) is the
rt_sigaction of SIGINT, and SIGTERM, SIGHUP and SIGQUIT follow at once; in the sanitizer
build, whose start is the sanitizer's and the shared libraries', the four still come
first of the door's own calls, SIGINT first.

A SIGINT that strace delivers in the middle of those installs, with SIGINT's handler in
place, is a hang-up for the door (exit code 1, never a death by the signal), while
--help and --version, which are no door, end on it as any command does: killed by it,
also where it comes while they write their answer to a pipe that takes no more.
"""
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from door_terminal import BUILD_DIR, DOOR, blocked_in_pipe_write, fill_pipe

REFERENCE = os.path.join(BUILD_DIR, "tests", "e2e", "c_library_start")
THE_FOUR = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"]
DOOR_SIGNALS = set(THE_FOUR) | {"SIGALRM", "SIGPIPE"}
CALL = re.compile(r"^\d+\s+(\w+)\((.*)$")
STAGE_TIMEOUT_SECONDS = 10.0


def is_static(path):
    """No program interpreter in the ELF program headers (PT_INTERP, type 3)."""
    with open(path, "rb") as f:
        header = f.read(64)
        phoff = int.from_bytes(header[32:40], "little")
        phentsize = int.from_bytes(header[54:56], "little")
        phnum = int.from_bytes(header[56:58], "little")
        f.seek(phoff)
        table = f.read(phentsize * phnum)
    return all(int.from_bytes(table[i * phentsize:i * phentsize + 4], "little") != 3
               for i in range(phnum))


def traced_calls(program, *args, options=()):
    """The system calls that the program makes after its execve, as (name, arguments),
    and its exit status as strace passes it on. A sanitizer's runtime catches SIGSEGV as
    its own start ends (handle_segv), which the trace shows."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "handle_segv=1"]))
    with tempfile.TemporaryDirectory(prefix="acctinfo-e2e-trace-") as folder:
        log = os.path.join(folder, "trace")
        result = subprocess.run(["strace", "-f", "-o", log] + list(options)
                                + [program] + list(args),
                                cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        calls = []
        with open(log) as f:
            for line in f:
                match = CALL.match(line)
                if match:
                    calls.append((match.group(1), match.group(2)))
    names = [name for name, _ in calls]
    start = names.index("execve") + 1 if "execve" in names else 0  # unless left out
    return calls[start:], result


def signal_installed(call):
    name, arguments = call
    return arguments.split(",")[0] if name == "rt_sigaction" else None


class TheHandlersComeFirst(unittest.TestCase):
    def test_sigint_is_caught_first_then_the_other_three(self):
        door_static = is_static(DOOR)
        if door_static:
            reference, _ = traced_calls(REFERENCE)
            self.assertEqual(reference[-1][0], "exit_group")
            c_library_start = [name for name, _ in reference][:-1]  # up to its exit_group
        for args in ([""], ["--version"], ["--help"], ["C"]):
            with self.subTest(args=args):
                calls, _ = traced_calls(DOOR, *args)
                door_installs = [i for i, call in enumerate(calls)
                                 if signal_installed(call) in DOOR_SIGNALS]
                self.assertTrue(door_installs, "the door caught no signal")
                first = door_installs[0]
                self.assertEqual([signal_installed(c) for c in calls[first:first + 4]], THE_FOUR,
                                 calls[first:first + 4])
                if door_static:
                    self.assertEqual([name for name, _ in calls[:first]], c_library_start,
                                     "calls before SIGINT's handler that are not the C "
                                     "library's start")
                else:
                    sanitizer_start = [i for i, call in enumerate(calls)
                                       if signal_installed(call) == "SIGSEGV"]
                    self.assertTrue(sanitizer_start and sanitizer_start[0] < first,
                                    "the door's handlers came before the sanitizer's start")

    def test_a_sigint_between_the_installs_is_a_hangup_for_the_door_and_ends_the_answers(self):
        # SIGINT comes as the door enters the rt_sigaction of SIGTERM: after SIGINT's own.
        calls, _ = traced_calls(DOOR, "--version")
        installs = [signal_installed(c) for c in calls if c[0] == "rt_sigaction"]
        when = installs.index("SIGTERM") + 1
        inject = ["-e", "trace=rt_sigaction",
                  "-e", "inject=rt_sigaction:signal=SIGINT:when=%d" % when]
        cases = [([""], 1), (["--version"], -signal.SIGINT), (["--help"], -signal.SIGINT)]
        for args, status in cases:
            with self.subTest(args=args):
                _, result = traced_calls(DOOR, *args, options=inject)
                self.assertEqual(result.returncode, status, result.stdout)
                if status < 0:
                    self.assertEqual(result.stdout, b"", "answered after the ^C")


class TheAnswersEndOnACtrlC(unittest.TestCase):
    def test_an_answer_blocked_on_a_full_pipe_is_killed_by_sigint(self):
        for option in ("--help", "--version"):
            with self.subTest(option=option):
                reader, writer = os.pipe()
                try:
                    fill_pipe(writer)
                    process = subprocess.Popen([DOOR, option], stdout=writer,
                                               stderr=subprocess.DEVNULL)
                    try:
                        deadline = time.monotonic() + STAGE_TIMEOUT_SECONDS
                        while not blocked_in_pipe_write(process.pid):
                            self.assertIsNone(process.poll(), "ended before its write blocked")
                            self.assertLess(time.monotonic(), deadline, "its write never blocked")
                            time.sleep(0.01)
                        os.kill(process.pid, signal.SIGINT)
                        self.assertEqual(process.wait(timeout=STAGE_TIMEOUT_SECONDS),
                                         -signal.SIGINT)
                    finally:
                        if process.poll() is None:
                            process.kill()
                            process.wait()
                finally:
                    os.close(reader)
                    os.close(writer)


if __name__ == "__main__":
    unittest.main()
