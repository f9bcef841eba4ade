#!/usr/bin/env python3
"""The round trips of one run to a file server: the tests' FUSE file system, knob_fs,
mounted over the benchmark BBS with a fixed delay per request and its request log (no
attribute, entry or negative cache: every request reaches the server, as on NFS with
actimeo=0 or SMB with oplocks off), and the door and the floor program
(bench/floor_program.c) run on it side by side, interleaved, with 64 keys in a file as
input and their output to /dev/null. Both start in the node folder, as a BBS starts a
door: the benchmark changes into it once for each mount and the programs inherit it, so
neither program's count holds a walk to the node folder (a change of folder in the
child before its exec would add two lookups and an access to each). Prints each
program's requests by kind for one run, from the FUSE library's own trace of every
request (-d; every opcode but FORGET, BATCH_FORGET and INTERRUPT, which the kernel sends
without waiting for an answer), and for each delay the two programs' median and
quartiles and the door's round-by-round ratio to the floor. knob_fs runs single-threaded
(-s) with no other library options, so that the figures of two runs compare. Needs
root and /dev/fuse; run by hand, never by ctest.

Usage: bench/round_trips.py [BUILD_DIR] [--rounds N] [--delays-ms 0,1,5]
"""
import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = b"x" * 64
NOT_ANSWERED = {"FORGET", "BATCH_FORGET", "INTERRUPT"}
MOUNT_TIMEOUT_SECONDS = 20.0
QUIET_TIMEOUT_SECONDS = 10.0
# libfuse's trace of a request: "unique: 12, opcode: LOOKUP (1), nodeid: 1, insize: 50,
# pid: 4242".
TRACE_LINE = re.compile(rb"unique: \d+, opcode: (\w+) \(\d+\), nodeid: \d+, insize: \d+, pid: (\d+)")


def mounted(mountpoint):
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == mountpoint for line in f)


class Mount:
    """knob_fs over real at mountpoint with the delay, and the library's trace of every
    request in trace_path when one is given (the timed runs go without it)."""

    def __init__(self, knob_fs, real, mountpoint, delay_us, trace_path):
        self.mountpoint = mountpoint
        self.trace = open(trace_path if trace_path is not None else os.devnull, "wb")
        command = [knob_fs, "--request-delay-us", str(delay_us), real, mountpoint, "-s"]
        if trace_path is not None:
            command.append("-d")
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=self.trace)
        deadline = time.monotonic() + MOUNT_TIMEOUT_SECONDS
        while not mounted(mountpoint):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                sys.exit("knob_fs did not mount")
            time.sleep(0.01)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        if mounted(self.mountpoint):
            subprocess.run(["fusermount3", "-u", "-z", self.mountpoint], timeout=30)
        self.trace.close()


def requests_of(trace_path, start, pid, own_pid):
    """The requests in the trace from byte start on that the process pid made, by kind.
    A RELEASE comes from the kernel with pid 0 after the process has ended; the benchmark's
    own requests (own_pid) are left out."""
    with open(trace_path, "rb") as f:
        f.seek(start)
        text = f.read()
    counts = collections.Counter()
    for match in TRACE_LINE.finditer(text):
        kind, who = match.group(1).decode(), int(match.group(2))
        if kind in NOT_ANSWERED or who == own_pid:
            continue
        if who in (pid, 0):
            counts[kind] += 1
    return counts


def wait_quiet(mount_path, trace_path, own_pid):
    """Waits until a request of the benchmark's own, made after the run, is in the trace:
    the server is single-threaded, so every request queued before it has been served."""
    with open(trace_path, "rb") as f:
        f.seek(0, os.SEEK_END)
        start = f.tell()
    os.stat(os.path.join(mount_path, "BBS"))
    needle = b"pid: %d" % own_pid
    deadline = time.monotonic() + QUIET_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        with open(trace_path, "rb") as f:
            f.seek(start)
            if needle in f.read():
                return
        time.sleep(0.01)
    sys.exit("the server did not answer the benchmark's own request")


class InNodeFolder:
    """The benchmark's own current folder in the node folder of the mount while it lasts,
    where the programs it starts inherit it; back in the work folder afterwards, so that
    the mount can go."""

    def __init__(self, node, work):
        self.node = node
        self.work = work

    def __enter__(self):
        os.chdir(self.node)
        return self

    def __exit__(self, *exc):
        os.chdir(self.work)


def run(program, env, keys_path):
    """One run from fork to exit, in seconds, and its pid, started in the benchmark's own
    current folder; exit code 0 or the benchmark ends."""
    with open(keys_path, "rb") as keys:
        started = time.perf_counter()
        process = subprocess.Popen(program, env=env, stdin=keys,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        code = process.wait()
        elapsed = time.perf_counter() - started
    if code != 0:
        sys.exit("%s ended with exit code %d" % (program[0], code))
    return elapsed, process.pid


def quartiles(values):
    q = statistics.quantiles(values, n=4)
    return q[0], statistics.median(values), q[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--rounds", type=int, default=40)
    parser.add_argument("--delays-ms", default="0,1,5")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    knob_fs = os.path.join(build, "tests", "fusefs", "knob_fs")
    door = os.path.join(build, "acctinfo")
    floor = os.path.join(build, "bench", "floor_program")
    for path in (knob_fs, door, floor):
        if not os.access(path, os.X_OK):
            sys.exit("no program at %s (build the tests' target)" % path)
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        sys.exit("mounting knob_fs needs root and /dev/fuse")
    own_pid = os.getpid()

    with tempfile.TemporaryDirectory() as work:
        real = os.path.join(work, "real")
        mountpoint = os.path.join(work, "mnt")
        os.mkdir(mountpoint)
        subprocess.run([os.path.join(build, "make_sample_bbs"), real, "--bbs", "benchmark"],
                       check=True, stdout=subprocess.DEVNULL)
        keys_path = os.path.join(work, "keys")
        with open(keys_path, "wb") as f:
            f.write(KEYS)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("ACCTINFO_") and k != "REVIV"}
        env["ACCTINFO_DRIVE_C"] = mountpoint
        env["ACCTINFO_SYSLOG"] = "off"
        node = os.path.join(mountpoint, "BBS", "NODE1")
        programs = [
            ("door", [door, "C", "C:\\BBS\\ACCTINFO\\"]),
            ("floor program", [floor, "CONFIG.SL2", "../DATA/NODES.SL2", "../DATA/USER.SL2"]),
        ]

        # The requests of one run of each, with no delay.
        trace_path = os.path.join(work, "trace")
        mount = Mount(knob_fs, real, mountpoint, 0, trace_path)
        counts = {}
        try:
            with InNodeFolder(node, work):
                for name, program in programs:
                    wait_quiet(mountpoint, trace_path, own_pid)
                    start = os.path.getsize(trace_path)
                    _, pid = run(program, env, keys_path)
                    wait_quiet(mountpoint, trace_path, own_pid)
                    counts[name] = requests_of(trace_path, start, pid, own_pid)
        finally:
            mount.close()
        kinds = sorted(set().union(*counts.values()),
                       key=lambda k: (-max(c[k] for c in counts.values()), k))
        print("| program | requests | " + " | ".join(k.lower() for k in kinds) + " |")
        print("|---|---|" + "---|" * len(kinds))
        for name, _ in programs:
            c = counts[name]
            print("| %s | %d | %s |" % (name, sum(c.values()),
                                        " | ".join(str(c[k]) if c[k] else "-" for k in kinds)))
        print()

        print("| delay a request | floor program: median (quartiles) | door: median (quartiles)"
              " | door against the floor, round by round: median (quartiles) |")
        print("|---|---|---|---|")
        for delay_ms in (float(d) for d in options.delays_ms.split(",")):
            mount = Mount(knob_fs, real, mountpoint, int(delay_ms * 1000), None)
            times = {name: [] for name, _ in programs}
            ratios = []
            try:
                with InNodeFolder(node, work):
                    for _, program in programs:  # one run each to warm the caches
                        run(program, env, keys_path)
                    for r in range(options.rounds):
                        order = programs if r % 2 == 0 else programs[::-1]
                        this_round = {}
                        for name, program in order:
                            this_round[name], _ = run(program, env, keys_path)
                            times[name].append(this_round[name])
                        ratios.append(this_round["door"] / this_round["floor program"])
            finally:
                mount.close()
            f1, fm, f3 = (t * 1000 for t in quartiles(times["floor program"]))
            d1, dm, d3 = (t * 1000 for t in quartiles(times["door"]))
            r1, rm, r3 = quartiles(ratios)
            print("| %g ms | %.1f ms (%.1f, %.1f) | %.1f ms (%.1f, %.1f) | %.2f (%.2f, %.2f) |"
                  % (delay_ms, fm, f1, f3, dm, d1, d3, rm, r1, r3))


if __name__ == "__main__":
    main()
