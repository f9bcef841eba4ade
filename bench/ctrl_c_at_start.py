"""How often a Ctrl-C in the first instants after exec kills the built door, against a
static C program that catches SIGINT first in main (sigint_first_in_main.c): the floor of
any program that has no start-up hook. Each round runs both on a pseudo-terminal of their
own that is their controlling terminal, with its signal keys on (ISIG, as a console's
line has them), so that the line discipline turns the ^C into SIGINT until a program
makes its terminal raw; the ^C is typed the same delay after the exec for both (drawn
from 0 to 3 ms, the exec counted done when its close-on-exec pipe closes), in an order
that turns from round to round. A run that ends otherwise (an exit code, or a key at the
door's prompt) is not a death. Run by hand, never by ctest.

Usage: python3 bench/ctrl_c_at_start.py [--build DIR] [--door PATH] [--rounds N] [--seed S]
(the door is DIR/acctinfo unless given)
Target: the door dies by SIGINT no more often than the C program.
"""
import argparse
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import subprocess
import tempfile
import termios
import time

GIVE_UP_SECONDS = 10  # a program still there then is killed and counted as stuck


def run_once(argv, cwd, env, delay_seconds):
    """'signal' when SIGINT killed the program, 'ended' otherwise, 'stuck' when it had to
    be killed."""
    master, slave = pty.openpty()
    exec_done, exec_note = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(exec_done)
            os.close(master)
            fcntl.fcntl(exec_note, fcntl.F_SETFD, fcntl.FD_CLOEXEC)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    os.close(exec_note)
    os.read(exec_done, 1)
    os.close(exec_done)
    started = time.perf_counter()
    while time.perf_counter() - started < delay_seconds:
        pass  # a sleep this short overshoots by more than the whole window
    os.write(master, b"\x03")
    deadline = time.monotonic() + GIVE_UP_SECONDS
    keyed = False
    outcome = None
    while outcome is None:
        if select.select([master], [], [], 0.01)[0]:
            try:
                output = os.read(master, 65536)
            except OSError:
                output = b""
            if b"]:" in output and not keyed:
                os.write(master, b"x")  # the ^C came as a key while the screen was written
                keyed = True
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            outcome = "signal" if os.WIFSIGNALED(status) and \
                os.WTERMSIG(status) == signal.SIGINT else "ended"
        elif time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            outcome = "stuck"
    os.close(master)
    os.close(slave)
    return outcome


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--door")
    parser.add_argument("--rounds", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = tempfile.mkdtemp(prefix="acctinfo-bench-ctrl-c-")
    try:
        subprocess.run([os.path.join(build, "make_sample_bbs"), root, "--bbs", "benchmark"],
                       check=True, capture_output=True)
        node = os.path.join(root, "BBS", "NODE1")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "ACCTINFO_DRIVE_C": root,
               "ACCTINFO_SYSLOG": "off"}
        programs = {
            "door": [os.path.abspath(args.door or os.path.join(build, "acctinfo")), "C",
                     "C:\\BBS\\ACCTINFO\\"],
            "C program": [os.path.join(build, "bench", "sigint_first_in_main")],
        }
        counts = {name: {"signal": 0, "ended": 0, "stuck": 0} for name in programs}
        draw = random.Random(args.seed)
        names = list(programs)
        for round_number in range(args.rounds):
            delay = draw.uniform(0.0, 0.003)
            order = names if round_number % 2 == 0 else names[::-1]
            for name in order:
                counts[name][run_once(programs[name], node, env, delay)] += 1
        print("%d paired runs, ^C 0 to 3 ms after exec (seed %d)" % (args.rounds, args.seed))
        print("| program | killed by SIGINT | ended otherwise | stuck |")
        print("|---|---|---|---|")
        for name in names:
            c = counts[name]
            print("| %s | %d (%.1f %%) | %d | %d |" % (name, c["signal"],
                                                     100.0 * c["signal"] / args.rounds,
                                                     c["ended"], c["stuck"]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
