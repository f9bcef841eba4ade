#!/usr/bin/python3
"""Thirty-two nodes at once on one data folder while a peer holds and releases the
header lock of USER.SL2: every door must get through to its final prompt and end with
exit code 0 once its key comes, and the processor time that the doors spend while they
wait must stay a small share of their wall time (target: under 2 %).

The peer takes a classic POSIX write lock on bytes 0 to 11 of USER.SL2, which conflicts
with the door's own locks as another node's would: it holds it for --hold seconds, lets
go for a moment, holds it again for half as long, and lets go for good. The doors are
started while the first hold is on, so each one's header lock is refused and waited out.
Their standard input is a pipe that stays silent until every door shows its final
prompt; then each gets one key.

Two shares are reported: over the lock phase (start until the peer lets go for good,
processor time read from /proc), and over each door's whole life (getrusage of the
child as wait4 reports it).

Usage: many_nodes.py [--build DIR] [--nodes 32] [--hold 4]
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


def cpu_seconds(pid):
    """utime + stime of a live process, from /proc/PID/stat."""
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--nodes", type=int, default=32)
    parser.add_argument("--hold", type=float, default=4.0)
    args = parser.parse_args()
    door = os.path.abspath(os.path.join(args.build, "acctinfo"))

    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "bbs")
        subprocess.run([sys.executable, os.path.join(HERE, "make_big_bbs.py"), root,
                        "--users", "100", "--nodes", str(args.nodes),
                        "--node-dirs", str(args.nodes)], check=True)
        user_file = open(os.path.join(root, "BBS", "DATA", "USER.SL2"), "r+b")
        fcntl.lockf(user_file, fcntl.LOCK_EX, HEADER_BYTES, 0, os.SEEK_SET)

        started = time.monotonic()
        doors = {}
        for node in range(1, args.nodes + 1):
            out_path = os.path.join(work, "node%d.out" % node)
            pid, keys = start_door(door, root, node, out_path)
            doors[pid] = {"node": node, "keys": keys, "out": out_path, "start": time.monotonic()}

        time.sleep(args.hold)
        fcntl.lockf(user_file, fcntl.LOCK_UN, HEADER_BYTES, 0, os.SEEK_SET)
        time.sleep(0.2)
        hold_lock(user_file, args.hold / 2)
        released = time.monotonic()
        lock_phase_cpu = sum(cpu_seconds(pid) for pid in doors)
        lock_phase_wall = sum(released - d["start"] for d in doors.values())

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
            wall = time.monotonic() - d["start"]
            cpu = usage.ru_utime + usage.ru_stime
            total_cpu += cpu
            total_wall += wall
            output = open(d["out"], "rb").read()
            if os.waitstatus_to_exitcode(status) != 0 or PROMPT not in output:
                failures.append((d["node"], os.waitstatus_to_exitcode(status), output[-200:]))
        user_file.close()

    print("nodes: %d, peer held the header lock %.1f s, then %.1f s" % (args.nodes, args.hold, args.hold / 2))
    print("prompts appeared %.1f s to %.1f s after the start" % (min(prompts), max(prompts)))
    print("lock phase: cpu %.3f s of %.1f s wall = %.2f %%" %
          (lock_phase_cpu, lock_phase_wall, 100 * lock_phase_cpu / lock_phase_wall))
    print("whole runs: cpu %.3f s of %.1f s wall = %.2f %%, %.1f ms cpu per door" %
          (total_cpu, total_wall, 100 * total_cpu / total_wall, 1000 * total_cpu / len(doors)))
    for node, code, tail in failures:
        print("node %d ended with %d: %r" % (node, code, tail))
    print("all %d finished at their final prompt with exit code 0" % len(doors) if not failures
          else "%d of %d failed" % (len(failures), len(doors)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
