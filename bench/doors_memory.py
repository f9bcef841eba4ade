#!/usr/bin/python3
"""The memory of 32 doors at once, each waiting at its final prompt on a node of one BBS,
for each build given, side by side: what the machine pays for a busy BBS, not what one
door's resident set says. Every door's file pages (its code and constants) are shared
with the other doors of its build, so one door's RSS counts them whole; its PSS counts
its share of them, and its private pages (written data, heap, stack, and file pages no
other process maps) are what each further door adds.

Each door runs on a pseudo-terminal of its own, as a BBS runs it, on its own node of a
benchmark BBS of 32 nodes (make_sample_bbs --nodes 32). Once every door of the set shows
its prompt, /proc/PID/smaps_rollup is read for each; then each gets its key and must end
with exit code 0. The builds take turns, a set of one build at a time (so that no door
shares a page with a door of another build), --rounds times; the figures are the
medians over the rounds of the sums over the doors.

Reported for each build: the PSS of all the doors together, their private memory
together (Private_Clean + Private_Dirty), and one door's RSS for comparison.

Usage: doors_memory.py [--doors 32] [--rounds 3] BUILD_DIR [BUILD_DIR...]
       (the first build's make_sample_bbs writes the BBS)
"""
import argparse
import os
import pty
import select
import statistics
import subprocess
import sys
import tempfile
import time

PROMPT = b"RETURN"
FIELDS = ("Rss", "Pss", "Private_Clean", "Private_Dirty")


def start_door(door, root, node):
    master, slave = pty.openpty()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            os.chdir(os.path.join(root, "BBS", "NODE%d" % node))
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(master)
            os.close(slave)
            env = {k: v for k, v in os.environ.items()
                   if not (k.startswith("ACCTINFO_") or k == "REVIV")}
            env["ACCTINFO_DRIVE_C"] = root
            os.execve(door, [door, "C", "C:\\BBS\\ACCTINFO\\"], env)
        finally:
            os._exit(127)
    os.close(slave)
    return pid, master


def read_output(master, output):
    try:
        data = os.read(master, 65536)
    except OSError:
        return False
    output += data
    return bool(data)


def rollup(pid):
    """The fields of /proc/PID/smaps_rollup, in kilobytes."""
    values = {}
    with open("/proc/%d/smaps_rollup" % pid) as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in FIELDS:
                values[name] = int(rest.split()[0])
    return values


def measure_set(door, root, doors):
    """Starts the doors, waits for every prompt, reads their memory, lets them end."""
    started = {}
    for node in range(1, doors + 1):
        pid, master = start_door(door, root, node)
        started[pid] = {"master": master, "output": bytearray(), "node": node}
    deadline = time.monotonic() + 60
    waiting = set(started)
    while waiting:
        if time.monotonic() > deadline:
            raise SystemExit("doors without a prompt after 60 s: nodes %s" %
                             sorted(started[p]["node"] for p in waiting))
        masters = {started[p]["master"]: p for p in waiting}
        ready, _, _ = select.select(list(masters), [], [], 0.5)
        for fd in ready:
            pid = masters[fd]
            read_output(fd, started[pid]["output"])
            if PROMPT in started[pid]["output"]:
                waiting.discard(pid)
    time.sleep(0.2)  # each door is now in its wait for the key
    memory = {pid: rollup(pid) for pid in started}
    for d in started.values():
        os.write(d["master"], b"x")
    failures = []
    for _ in range(doors):
        pid, status = os.wait()
        d = started[pid]
        while read_output(d["master"], d["output"]):
            pass
        os.close(d["master"])
        if os.waitstatus_to_exitcode(status) != 0:
            failures.append((d["node"], os.waitstatus_to_exitcode(status)))
    if failures:
        raise SystemExit("doors that did not end with exit code 0: %s" % failures)
    return {
        "pss": sum(m["Pss"] for m in memory.values()),
        "private": sum(m["Private_Clean"] + m["Private_Dirty"] for m in memory.values()),
        "rss": statistics.median(m["Rss"] for m in memory.values()),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--doors", type=int, default=32)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    doors = [os.path.abspath(os.path.join(b, "acctinfo")) for b in args.builds]
    tool = os.path.join(os.path.dirname(doors[0]), "make_sample_bbs")
    results = {door: [] for door in doors}
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "bbs")
        subprocess.run([tool, root, "--bbs", "benchmark", "--users", "100",
                        "--node-count", str(args.doors), "--nodes", str(args.doors)],
                       check=True, stdout=subprocess.DEVNULL)
        for _ in range(args.rounds):
            for door in doors:
                results[door].append(measure_set(door, root, args.doors))
    print("%d doors at once, median of %d rounds, KB" % (args.doors, args.rounds))
    base = None
    for door in doors:
        pss = statistics.median(r["pss"] for r in results[door])
        private = statistics.median(r["private"] for r in results[door])
        rss = statistics.median(r["rss"] for r in results[door])
        base = base or pss
        print("%s: PSS %d (%.1f a door), private %d (%.1f a door), one door's RSS %d;"
              " PSS %.3f times the first build's" %
              (door, pss, pss / args.doors, private, private / args.doors, rss, pss / base))
    return 0


if __name__ == "__main__":
    sys.exit(main())
