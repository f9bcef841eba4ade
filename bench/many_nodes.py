#!/usr/bin/python3
"""Thirty-two nodes at once on one data folder while a peer holds and releases the
header lock of USER.SL2, for each clock the BBS can configure for the door's waits
(delay methods 0, 1 and 2, one after the other in one run): every door must get through
to its final prompt and end with exit code 0 once its key comes, and the processor time
that all the doors together spend while they wait must stay a small share of one
processor (target: at most 3 % of one CPU in total for each method; must hold: 5 %).

The peer takes a classic POSIX write lock on bytes 0 to 11 of USER.SL2, which conflicts
with the door's own locks as another node's would: it holds it for --hold seconds, lets
go for a moment, holds it again for half as long, and lets go for good. The doors are
started while the first hold is on, so each one's header lock is refused and waited out.
Their standard input is a pipe that stays silent until every door shows its final
prompt; then each gets one key.

Reported for each method:
- waiting: the processor time of all the doors together (from /proc, to the nanosecond
  where the kernel keeps schedstat) between a second
  after the last door started (start-up is over, every door waits) and the peer's last
  release, as a share of one processor over that wall time. This is the figure the
  target is about.
- whole runs: each door's processor time over its whole life (getrusage of the child as
  wait4 reports it), start-up and screen included, as a share of its own wall time.

Usage: many_nodes.py [--build DIR] [--nodes 32] [--hold 4] [--methods 0,1,2]
"""
import argparse
import fcntl
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER_BYTES = 12
PROMPT = b"RETURN"
SETTLE_SECONDS = 1.0


def cpu_seconds(pid):
    """The time a live process has spent on a processor, in nanoseconds from
    /proc/PID/schedstat where the kernel keeps it; else utime + stime from /proc/PID/stat,
    whose clock ticks (10 ms) are too coarse for a door that sleeps."""
    try:
        with open("/proc/%d/schedstat" % pid) as stat:
            return int(stat.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_door(door, root, node, out_path):
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.chdir(os.path.join(root, "BBS", "NODE%d" % node))
            os.dup2(read_end, 0)
            out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(out, 1)
            os.dup2(out, 2)
            env = dict(os.environ, ACCTINFO_DRIVE_C=root)
            os.execve(door, [door, "C", "C:\\BBS\\ACCTINFO\\"], env)
        finally:
            os._exit(127)
    os.close(read_end)
    return pid, write_end


def hold_lock(user_file, seconds):
    fcntl.lockf(user_file, fcntl.LOCK_EX, HEADER_BYTES, 0, os.SEEK_SET)
    time.sleep(seconds)
    fcntl.lockf(user_file, fcntl.LOCK_UN, HEADER_BYTES, 0, os.SEEK_SET)


def run_method(door, method, nodes, hold, work):
    root = os.path.join(work, "bbs%d" % method)
    subprocess.run([os.path.join(os.path.dirname(door), "make_sample_bbs"), root,
                    "--bbs", "benchmark", "--users", "100", "--node-count", str(nodes),
                    "--nodes", str(nodes), "--delay-method", str(method)],
                   check=True, stdout=subprocess.DEVNULL)
    user_file = open(os.path.join(root, "BBS", "DATA", "USER.SL2"), "r+b")
    fcntl.lockf(user_file, fcntl.LOCK_EX, HEADER_BYTES, 0, os.SEEK_SET)

    started = time.monotonic()
    doors = {}
    for node in range(1, nodes + 1):
        out_path = os.path.join(work, "m%d-node%d.out" % (method, node))
        pid, keys = start_door(door, root, node, out_path)
        doors[pid] = {"node": node, "keys": keys, "out": out_path, "start": time.monotonic()}

    time.sleep(SETTLE_SECONDS)
    settled = time.monotonic()
    settled_cpu = sum(cpu_seconds(pid) for pid in doors)
    time.sleep(max(0.0, hold - (settled - started)))
    fcntl.lockf(user_file, fcntl.LOCK_UN, HEADER_BYTES, 0, os.SEEK_SET)
    time.sleep(0.2)
    hold_lock(user_file, hold / 2)
    released = time.monotonic()
    waiting_cpu = sum(cpu_seconds(pid) for pid in doors) - settled_cpu
    waiting_wall = released - settled

    # The final key comes late: only once every door is waiting at its prompt. When
    # each prompt appeared shows that the doors did wait for the peer.
    deadline = released + 60
    while time.monotonic() < deadline:
        for d in doors.values():
            if "prompt" not in d and PROMPT in open(d["out"], "rb").read():
                d["prompt"] = time.monotonic() - started
        if all("prompt" in d for d in doors.values()):
            break
        time.sleep(0.1)
    prompts = [d.get("prompt", float("nan")) for d in doors.values()]
    time.sleep(0.5)
    for d in doors.values():
        os.write(d["keys"], b"x")
        os.close(d["keys"])

    failures = []
    total_cpu = total_wall = 0.0
    for _ in range(len(doors)):
        pid, status, usage = os.wait4(-1, 0)
        d = doors[pid]
        total_cpu += usage.ru_utime + usage.ru_stime
        total_wall += time.monotonic() - d["start"]
        output = open(d["out"], "rb").read()
        if os.waitstatus_to_exitcode(status) != 0 or PROMPT not in output:
            failures.append((d["node"], os.waitstatus_to_exitcode(status), output[-200:]))
    user_file.close()

    print("method %d: prompts appeared %.1f s to %.1f s after the start" %
          (method, min(prompts), max(prompts)))
    print("  waiting: cpu %.3f s in %.2f s wall = %.2f %% of one CPU for all %d doors"
          " (%.3f %% per door)" %
          (waiting_cpu, waiting_wall, 100 * waiting_cpu / waiting_wall, nodes,
           100 * waiting_cpu / waiting_wall / nodes))
    print("  whole runs: cpu %.3f s of %.1f s wall = %.2f %% per door, %.1f ms cpu per door" %
          (total_cpu, total_wall, 100 * total_cpu / total_wall, 1000 * total_cpu / nodes))
    for node, code, tail in failures:
        print("  node %d ended with %d: %r" % (node, code, tail))
    print("  all %d finished at their final prompt with exit code 0" % nodes if not failures
          else "  %d of %d failed" % (len(failures), nodes))
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--nodes", type=int, default=32)
    parser.add_argument("--hold", type=float, default=4.0)
    parser.add_argument("--methods", default="0,1,2",
                        help="the delay methods to measure, comma-separated (default 0,1,2)")
    args = parser.parse_args()
    if args.hold <= SETTLE_SECONDS:
        parser.error("--hold must be longer than %.1f s" % SETTLE_SECONDS)
    door = os.path.abspath(os.path.join(args.build, "acctinfo"))
    methods = [int(m) for m in args.methods.split(",")]

    print("nodes: %d, peer held the header lock %.1f s, then %.1f s" %
          (args.nodes, args.hold, args.hold / 2))
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for method in methods:
            ok = run_method(door, method, args.nodes, args.hold, work) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
