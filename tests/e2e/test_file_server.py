"""The built door on a BBS folder behind the tests' FUSE file system (knob_fs), as behind
a file server that lies, dies or stalls: a size told short, a server that dies with and
without another process's lock in the way, and a hang-up while lock calls are slow.
Skipped, saying why, where no FUSE file system can be mounted.
"""
import os
import re
import shutil
import signal
import sys
import subprocess
import tempfile
import time
import unittest

import knob_mount
from door_terminal import DOOR, DoorRun
from knob_mount import KnobMount
from sample_bbs import make_sample

NODES = os.path.join("DATA", "NODES.SL2")
NODE_RECORD = 128
ASAN_WITHOUT_LEAKS = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
# Bounds of the tests, far above what the door takes: each is the whole wait for a step.
STEP_TIMEOUT_SECONDS = 30.0
# Each lock call is held this long once the hang-up test slows them; the door's end then
# waits for the call in flight and for the kernel's releases as it closes its files.
SLOW_LOCK_MS = 3000
HANGUP_END_TIMEOUT_SECONDS = 120.0
# A call of the door's own that locks, unlocks or flocks, as strace -f -ttt starts it.
LOCK_CALL = re.compile(r"^\d+ [\d.]+ (fcntl\(\d+, F_(OFD_)?(SETLKW?|GETLK)\b|flock\()")

# Holds an OFD write lock on [start, start + length) of a file until its input closes.
HOLDER = """
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK,
            struct.pack("@hhqqi4x", fcntl.F_WRLCK, 0, int(sys.argv[2]), int(sys.argv[3]), 0))
print("locked", flush=True)
sys.stdin.read()
"""


def strace_works():
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"],
                          capture_output=True, timeout=30).returncode == 0


def strace_lines(log):
    try:
        with open(log) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def wait_for_line(log, text):
    """The first line of the strace log that holds the text, once it is there."""
    deadline = time.monotonic() + STEP_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        for line in strace_lines(log):
            if text in line:
                return line
        time.sleep(0.01)
    raise AssertionError("no %r in the trace within %.0f s" % (text, STEP_TIMEOUT_SECONDS))


def stamp(line):
    """The -ttt time of a line of an strace -f log: after the process id."""
    return float(line.split()[1])


def write_bbs(root, *options):
    """The Night Owl BBS of the fault tests, node 3's folder at root, its data in DATA."""
    make_sample(root, "--bbs", "night-owl", "--data-path", "DATA\\", *options)


def read(path):
    with open(path, "rb") as f:
        return f.read()


@unittest.skipIf(knob_mount.unavailable(), knob_mount.unavailable())
class FileServerTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="acctinfo-server-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.real = os.path.join(self.root, "real")
        self.node = os.path.join(self.root, "node")
        os.mkdir(self.real)
        os.mkdir(self.node)

    def mount(self, *knobs):
        return self.mount_at(self.node, *knobs)

    def mount_at(self, mountpoint, *knobs):
        mount = KnobMount(self.real, mountpoint, *knobs)
        self.addCleanup(mount.close)
        return mount

    def run_door(self, cwd=None):
        return DoorRun([""], cwd=cwd or self.node, env={"ACCTINFO_SYSLOG": "off"})

    def traced_door(self, log, *strace_options, cwd=None):
        """The door under strace, each call's time stamped (-ttt), writing to log. A
        sanitizer build's leak check cannot trace a traced process: it is left out."""
        return DoorRun(["-qq", "-f", "-ttt", "-o", log, *strace_options, DOOR, ""],
                       door=shutil.which("strace"), cwd=cwd or self.node,
                       env={"ACCTINFO_SYSLOG": "off", "ASAN_OPTIONS": ASAN_WITHOUT_LEAKS})

    def hold(self, path, start, length):
        """Another process holds a write lock on the bytes until the test ends."""
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, path, str(start), str(length)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.stdin.close)
        self.addCleanup(holder.stdout.close)
        self.assertEqual(holder.stdout.readline(), b"locked\n")

    def test_a_node_file_told_short_keeps_every_byte_it_has(self):
        # Five records on the disk; with six nodes the door adds records 5 and 6.
        for shortness in (1, 128, 300):
            with self.subTest(shortness=shortness):
                shutil.rmtree(self.real)
                os.mkdir(self.real)
                write_bbs(self.real, "--node-count", "6", "--node-records", "5")
                # Nodes 2 and 4 busy: records of bytes that zeros would show over.
                with open(os.path.join(self.real, NODES), "r+b") as f:
                    for record in (2, 4):
                        f.seek(record * 128)
                        f.write(bytes([0x40 + record]) * 128)
                before = read(os.path.join(self.real, NODES))
                self.assertEqual(len(before), 640)
                mount = self.mount("--short", "NODES.SL2:%d" % shortness)
                self.assertEqual(os.stat(os.path.join(self.node, NODES)).st_size, 640 - shortness)
                run = self.run_door().wait_for("Press [RETURN]:")
                run.type(b"\r")
                self.assertEqual(run.wait_exit(), 0, run.text())
                after = read(os.path.join(self.real, NODES))
                self.assertEqual(after[:640], before)
                self.assertEqual(after[640:], bytes(2 * 128))
                mount.close()


    @unittest.skipUnless(strace_works(), "strace is missing or may not trace here")
    def test_a_guard_lock_that_fails_enotconn_is_a_failed_disk_at_once(self):
        # On a disk of its own, the node file's guard locks fail as on a dead mount.
        write_bbs(self.node)
        log = os.path.join(self.root, "strace.log")
        run = self.traced_door(log, "-P", os.path.join(self.node, NODES), "-e", "trace=fcntl",
                               "-e", "inject=fcntl:error=ENOTCONN")
        self.assertEqual(run.wait_exit(STEP_TIMEOUT_SECONDS), 2, run.text())
        ended = time.time()
        self.assertIn("READ Error 30 on file DATA\\NODES.SL2", run.text())
        lines = strace_lines(log)
        injected = [line for line in lines if "(INJECTED)" in line]
        self.assertEqual(len(injected), 1, "\n".join(lines))
        self.assertLess(ended - stamp(injected[0]), 1.0)

    @unittest.skipUnless(strace_works(), "strace is missing or may not trace here")
    def test_a_server_that_dies_behind_another_process_lock_ends_the_wait(self):
        # Locks that reach the server, and locks that the kernel keeps on this machine and
        # that go on refusing the door's after the server is dead.
        for knobs in ((), ("--local-locks",)):
            with self.subTest(knobs=knobs):
                shutil.rmtree(self.real)
                os.mkdir(self.real)
                write_bbs(self.real)
                mount = self.mount(*knobs)
                nodes = os.path.join(self.node, NODES)
                self.hold(nodes, 3 * NODE_RECORD, NODE_RECORD)  # the caller's node record
                log = os.path.join(self.root, "strace-%d.log" % len(knobs))
                run = self.traced_door(log, "-P", nodes, "-e", "trace=fcntl")
                wait_for_line(log, "EAGAIN")
                mount.die()
                died = time.monotonic()
                self.assertEqual(run.wait_exit(STEP_TIMEOUT_SECONDS), 2, run.text())
                self.assertLess(time.monotonic() - died, 2.0)
                self.assertIn("READ Error 30 on file DATA\\NODES.SL2", run.text())
                mount.close()


    @unittest.skipUnless(strace_works(), "strace is missing or may not trace here")
    def test_after_a_hangup_during_a_slow_lock_call_the_door_makes_no_lock_call(self):
        write_bbs(self.real)
        mount = self.mount()
        nodes = os.path.join(self.node, NODES)
        self.hold(nodes, 3 * NODE_RECORD, NODE_RECORD)  # the door waits behind it
        log = os.path.join(self.root, "strace.log")
        run = self.traced_door(log, "-e", "trace=fcntl,flock")
        wait_for_line(log, "EAGAIN")
        mount.set(lock_delay_ms=SLOW_LOCK_MS)
        # The first lock call that the delay holds: the door is inside it.
        held = "held %dms" % SLOW_LOCK_MS
        deadline = time.monotonic() + STEP_TIMEOUT_SECONDS
        slow = []
        while not slow and time.monotonic() < deadline:
            slow = [pid for kind, pid, _, details in mount.requests()
                    if kind in ("lock", "flock") and details.endswith(held)]
            time.sleep(0.01)
        self.assertTrue(slow, "no slow lock call of the door's")
        os.kill(slow[0], signal.SIGHUP)
        self.assertEqual(run.wait_exit(HANGUP_END_TIMEOUT_SECONDS), 1, run.text())
        lines = strace_lines(log)
        signalled = [i for i, line in enumerate(lines) if "--- SIGHUP" in line]
        self.assertEqual(len(signalled), 1, "\n".join(lines))
        after = lines[signalled[0] + 1:]
        self.assertEqual([line for line in after if LOCK_CALL.match(line)], [],
                         "\n".join(lines[-40:]))
        # The trace before the signal shows the door's locking (the filter caught them).
        self.assertTrue([line for line in lines[:signalled[0]] if "F_OFD_SETLK" in line],
                        "\n".join(lines))

    def test_a_run_from_the_node_folder_asks_the_server_each_thing_once(self):
        """The benchmark BBS, its files named by absolute DOS paths (C:\\BBS\\DATA\\...),
        the door run from the node folder: the requests that reach the server, as its log
        shows them by path (a look-up of a name and a look at an open file's attributes
        both log as getattr)."""
        drive = os.path.join(self.root, "drive")
        os.mkdir(drive)
        make_sample(self.real, "--bbs", "benchmark")
        mount = self.mount_at(drive)
        node = os.path.join(drive, "BBS", "NODE1")
        run = DoorRun(["C", "C:\\BBS\\ACCTINFO\\"], cwd=node,
                      env={"ACCTINFO_SYSLOG": "off", "ACCTINFO_DRIVE_C": drive})
        run.wait_for("]:", STEP_TIMEOUT_SECONDS)
        run.type(b"q")
        self.assertEqual(run.wait_exit(STEP_TIMEOUT_SECONDS), 0, run.text())
        requests = [(kind, path, details) for kind, pid, path, details in mount.requests()
                    if pid == run.pid]
        first_file = next(i for i, r in enumerate(requests) if r[1].endswith("CONFIG.SL2"))
        # Every file is reached from the node folder (../DATA/USER.SL2): the BBS folder
        # is looked up only by the start in the node folder, before the door's first file.
        self.assertEqual([r for r in requests[first_file:] if r[1] == "/BBS"], [], requests)

        def looks(path):
            return len([r for r in requests if r[0] == "getattr" and r[1] == path])
        # One look-up at each open, the open's own look at the file taken from it; the node
        # file's size for the lengthening too, asked right after its open, and no look by
        # name to tell it from CONFIG.SL2, which compares the two open files.
        self.assertEqual(looks("/BBS/DATA/USER.SL2"), 1, requests)
        self.assertEqual(looks("/BBS/ACCTINFO/ACCTINFO.MES"), 1, requests)
        self.assertEqual(looks("/BBS/DATA/NODES.SL2"), 1, requests)
        # CONFIG.SL2's name is looked up by the search, the open and the look at the node
        # folder's copy; the search takes the attributes its look-up brought.
        self.assertEqual(looks("/BBS/NODE1/CONFIG.SL2"), 3, requests)
        # The message folder is looked up once, to be kept; its listing reads its names
        # and asks nothing of its attributes.
        self.assertEqual(looks("/BBS/ACCTINFO"), 1, requests)
        # The header's lock under the flock, its unlock without: a peer looks at the locks
        # under its own flock, and a lock that goes surprises none.
        user = [(kind, details) for kind, path, details in requests
                if path == "/BBS/DATA/USER.SL2" and kind in ("flock", "lock")]
        self.assertEqual(user[:4], [("flock", "ex"), ("lock", "setlk wrlck 0+12"),
                                    ("flock", "un"), ("lock", "setlk unlck 0+12")], requests)


if __name__ == "__main__":
    unittest.main()
