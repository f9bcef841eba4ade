"""How long the built door takes from a SIGTERM to its end while one of its system calls
keeps failing with EINTR, on the real binary: strace injects the EINTR into every such
call on one file (or on the terminal), each held 10 ms at its exit so that the storm
lasts, and the SIGTERM is sent to the door 30 ms into the storm; the time runs from the
kill to strace's end, which follows the door's at once. What is measured is thus the
door's road plus at most one held call (10 ms) plus strace's own slowness. A door still
there 5 s after the signal, or one that ends otherwise than with exit code 1, counts as
not ended. Needs strace; run by hand, never by ctest.

Usage: python3 bench/hangup_under_strace.py [--build DIR] [--runs N]
Target: within 50 ms of the signal.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

HELD_MICROSECONDS = 10000
GIVE_UP_SECONDS = 5  # a door still there then is counted as not ended
CASES = [("pread64", "BBS/DATA/USER.SL2"), ("pwrite64", "BBS/DATA/NODES.SL2"),
         ("fcntl", "BBS/DATA/USER.SL2"), ("flock", "BBS/DATA/USER.SL2"),
         ("poll", "TERMINAL"), ("read", "TERMINAL")]


def injected(log):
    try:
        with open(log, "rb") as f:
            return b"(INJECTED)" in f.read()
    except OSError:
        return False


def run_once(build, root, call, path):
    subprocess.run([os.path.join(build, "make_sample_bbs"), root, "--bbs", "benchmark",
                    "--node-records", "2"], check=True, capture_output=True)
    master, slave = pty.openpty()
    target = os.ttyname(slave) if path == "TERMINAL" else os.path.join(root, path)
    log = os.path.join(root, "strace.log")
    env = dict(os.environ, ACCTINFO_DRIVE_C=root, ACCTINFO_SYSLOG="off")
    strace = subprocess.Popen(
        ["strace", "-qq", "-o", log, "-P", target, "-e", "trace=" + call,
         "-e", "inject=%s:error=EINTR:delay_exit=%d" % (call, HELD_MICROSECONDS),
         os.path.join(build, "acctinfo"), "C", "C:\\BBS\\ACCTINFO\\"],
        cwd=os.path.join(root, "BBS", "NODE1"), stdin=slave, stdout=slave, env=env,
        start_new_session=True)
    try:
        deadline = time.monotonic() + 20
        output = b""
        while not injected(log):
            if call == "read" and b"]:" in output:
                os.write(master, b"q")  # the read comes with a key
            if strace.poll() is not None or time.monotonic() > deadline:
                return None
            if select.select([master], [], [], 0.005)[0]:
                output += os.read(master, 65536)
        time.sleep(0.03)
        with open("/proc/%d/task/%d/children" % (strace.pid, strace.pid)) as f:
            door = int(f.read().split()[0])
        os.kill(door, signal.SIGTERM)
        killed = time.monotonic()
        while strace.poll() is None:
            if time.monotonic() > killed + GIVE_UP_SECONDS:
                return None
            if select.select([master], [], [], 0.001)[0]:
                try:
                    os.read(master, 65536)
                except OSError:
                    pass
        ended = time.monotonic()
        return (ended - killed) * 1000 if strace.returncode == 1 else None
    finally:
        if strace.poll() is None:
            strace.kill()
            strace.wait()
        os.close(master)
        os.close(slave)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=21)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    if shutil.which("strace") is None:
        raise SystemExit("strace is needed (apt-get install strace)")
    print("%-9s %5s %10s %8s %10s" % ("call", "runs", "median ms", "max ms", "not ended"))
    for call, path in CASES:
        latencies, failed = [], 0
        for _ in range(options.runs):
            with tempfile.TemporaryDirectory(prefix="acctinfo-bench-") as root:
                latency = run_once(build, root, call, path)
            if latency is None:
                failed += 1
            else:
                latencies.append(latency)
        median = statistics.median(latencies) if latencies else 0
        print("%-9s %5d %10.1f %8.1f %10d" % (call, options.runs, median,
                                               max(latencies, default=0), failed))


if __name__ == "__main__":
    main()
