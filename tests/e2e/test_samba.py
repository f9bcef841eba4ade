"""The built door on the BBS's data folder while a real Samba (smbd, on loopback) shares
that folder and an SMB client works on the same files, both ways round.

- The SMB client holds a byte-range lock on node 1's record in NODES.SL2, on USER.SL2's
  12-byte header or on the caller's user record: smbd turns it into a lock on the file
  (posix locking = yes, Samba's default), the door is refused, waits, and shows the true
  screen once the client lets go. The client lets go only after the door's trace shows
  a refused lock on those bytes, so every run proves that the door met the lock.
- The door holds its lock on USER.SL2's header, held inside it for as long as the client
  needs by a SIGSTOP that strace injects into its header read (SIGCONT lets it go on):
  the SMB client's lock is refused on every share. Its
  read and write of the header are refused too, except where the client holds a batch
  oplock or a lease and the share leaves strict locking at Samba's default (Auto):
  there smbd takes the client's caching for leave to skip its lock check, and both go
  through inside the door's lock. strict locking = yes, or oplocks = no with level2
  oplocks = no, refuse them; strict locking = no lets them through without any oplock.
  The write puts back the header's own bytes.
- An SMB client's exclusive lock through a handle open for reading only is a read lock
  on Linux, and the door's reads of the bytes go on.

Skipped where smbd, python3-impacket or strace is missing, or when not run as root.
"""
import contextlib
import fcntl
import os
import re
import signal
import struct
import tempfile
import time
import unittest

import samba_share
from door_terminal import DOOR, DoorRun
from sample_bbs import MESSAGE_PATH, RECORD_SIZE, DATA_OFFSET, SampleBbs, expected_rows
from test_interrupted_calls import strace_works

CALLER = 3
NODE_COUNT = 4
NODE_RECORD = 128
HEADER = 12
HOLD_SECONDS = 1.5            # how long the SMB client keeps its lock, at the least
DEADLINE_SECONDS = 30.0
STRACE = "/usr/bin/strace"
FLOCK = "@hhqqi4x"  # struct flock on Linux x86-64: type, whence, start, length, pid

REASON = samba_share.missing() or (None if strace_works() else "strace is missing or may not trace here")
server = bbs = None


def setUpModule():
    global server, bbs
    if REASON:
        raise unittest.SkipTest(REASON)
    bbs = SampleBbs("--caller", CALLER, "--node-count", NODE_COUNT)
    unittest.addModuleCleanup(bbs.remove)
    server = samba_share.SambaServer(bbs.data)
    unittest.addModuleCleanup(server.remove)
    server.start()


def data_files():
    return {name: bbs.read("DATA", name) for name in ("NODES.SL2", "USER.SL2")}


def traced_door(test, path, *filters):
    """The door on node 1 under strace, which traces the calls that filters name on
    path into a log; gives the run and the log's path."""
    fd, log = tempfile.mkstemp(prefix="door-", suffix=".strace", dir=server.root)
    os.close(fd)
    env = bbs.env()
    # A sanitizer build's leak check cannot trace a process that strace traces.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    args = ["-qq", "-o", log, "-P", path]
    for f in filters:
        args += ["-e", f]
    run = DoorRun(args + [DOOR, "C", MESSAGE_PATH], cwd=bbs.node(1), env=env, door=STRACE)
    test.addCleanup(run.close)
    return run, log


def traced_child(run):
    """The door that strace runs: its one child."""
    with open("/proc/%d/task/%d/children" % (run.pid, run.pid)) as f:
        return int(f.read().split()[0])


def end_stopped_door(pid):
    """A door that a failed test left stopped would keep its lock when strace is gone;
    a pid that has ended and gone to another program is left alone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if f.read().split(b"\0")[0] != os.fsencode(DOOR):
                return
        os.kill(pid, signal.SIGKILL)
    except (FileNotFoundError, ProcessLookupError):
        pass


def read_text(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def ends_with_true_screen(test, run):
    run.wait_for("Press [RETURN]:", timeout=DEADLINE_SECONDS)
    test.assertEqual(run.rows()[:len(expected_rows(CALLER))], expected_rows(CALLER))
    test.assertNotIn("Error", run.decoded())
    run.type(b"\r")
    test.assertEqual(run.wait_exit(DEADLINE_SECONDS), 0, run.decoded()[-300:])


class AnSmbLockIsWaitedOut(unittest.TestCase):
    # The file, and the bytes the SMB client locks.
    CASES = [
        ("NODES.SL2", NODE_RECORD, NODE_RECORD),                       # node 1's record
        ("USER.SL2", 0, HEADER),                                       # the header
        ("USER.SL2", DATA_OFFSET + (CALLER - 1) * RECORD_SIZE, RECORD_SIZE),  # the caller
    ]

    def test_the_door_waits_for_the_smb_clients_lock_then_shows_the_true_screen(self):
        for name, offset, length in self.CASES:
            with self.subTest(file=name, offset=offset):
                before = data_files()
                with contextlib.closing(samba_share.OpenFile(server, "bbs", name)) as client:
                    self.wait_out(client, name, offset, length)
                self.assertEqual(data_files(), before)

    def wait_out(self, client, name, offset, length):
        self.assertEqual(samba_share.status_name(client.lock(offset, length)),
                         "STATUS_SUCCESS")
        run, log = traced_door(self, bbs.path("DATA", name), "trace=fcntl")
        started = time.monotonic()
        refused = re.compile(r"F_OFD_SETLK, \{l_type=F_(RD|WR)LCK, l_whence=SEEK_SET, "
                             r"l_start=%d, .*= -1 EAGAIN" % offset)
        while not refused.search(read_text(log)) or time.monotonic() - started < HOLD_SECONDS:
            self.assertLess(time.monotonic() - started, DEADLINE_SECONDS,
                            "the door was never refused: %s" % run.text())
            self.assertFalse(run.exited(), run.decoded())
            run.poll()
            time.sleep(0.02)
        self.assertFalse(run.shows("User Name:"), "shown while the SMB lock held")
        self.assertEqual(samba_share.status_name(client.lock(offset, length, unlock=True)),
                         "STATUS_SUCCESS")
        ends_with_true_screen(self, run)


def lock_over(path, start, length):
    """The lock of another open file that a write lock over the bytes would meet, as
    (type, first byte, length, pid), the type F_RDLCK or F_WRLCK and the pid -1 for an
    open-file-description lock; None when there is none. Asked with F_OFD_GETLK, which
    looks at the file's own locks: /proc/locks can skip a line while other programs'
    locks come and go."""
    fd = os.open(path, os.O_RDONLY)
    try:
        asked = struct.pack(FLOCK, fcntl.F_WRLCK, os.SEEK_SET, start, length, 0)
        found = fcntl.fcntl(fd, fcntl.F_OFD_GETLK, asked)
    finally:
        os.close(fd)
    kind, _, first, size, pid = struct.unpack(FLOCK, found)
    return None if kind == fcntl.F_UNLCK else (kind, first, size, pid)


def door_header_lock_held(path):
    """True while an open-file-description write lock is on bytes 0 to 11 of path: the
    door's, as smbd is refused every lock there."""
    return lock_over(path, 0, HEADER) == (fcntl.F_WRLCK, 0, HEADER, -1)


class ALockThroughAReadOnlyHandle(unittest.TestCase):
    # Linux grants a write lock only to a file open for writing, so smbd takes a read lock
    # for an SMB client's exclusive lock on a read-only handle: the door's reads of those
    # bytes go on, where DOS would refuse them; such a node cannot write them.
    def test_lets_the_doors_reads_go_on(self):
        offset = DATA_OFFSET + (CALLER - 1) * RECORD_SIZE
        user_file = bbs.path("DATA", "USER.SL2")
        before = data_files()
        with contextlib.closing(samba_share.OpenFile(server, "bbs", "USER.SL2",
                                                     read_only=True)) as client:
            self.assertEqual(samba_share.status_name(client.lock(offset, RECORD_SIZE)),
                             "STATUS_SUCCESS")
            held = lock_over(user_file, offset, RECORD_SIZE)
            self.assertEqual(held, (fcntl.F_RDLCK, offset, RECORD_SIZE, -1))
            run = bbs.run(mode="C", node=1)
            self.addCleanup(run.close)
            run.wait_for("Press [RETURN]:", timeout=DEADLINE_SECONDS)
            self.assertEqual(lock_over(user_file, offset, RECORD_SIZE), held,
                             "the client's lock went before the door showed its screen")
            ends_with_true_screen(self, run)
            self.assertEqual(samba_share.status_name(client.lock(offset, RECORD_SIZE, unlock=True)),
                             "STATUS_SUCCESS")
        self.assertEqual(data_files(), before)


class TheDoorsHeaderLockHolds(unittest.TestCase):
    REFUSED = ("STATUS_FILE_LOCK_CONFLICT", "STATUS_FILE_LOCK_CONFLICT")
    WENT_THROUGH = ("STATUS_SUCCESS", "STATUS_SUCCESS")
    # The share, the SMB dialect, the oplock asked for, whether a lease is asked for, the
    # oplock level granted (0 none, 9 batch, 255 a lease) and the lease state (7: read,
    # handle and write caching), and the statuses of the read and the write.
    CASES = [
        ("bbs", "2.0.2", None, False, 0, None, REFUSED),
        ("bbs", "2.0.2", "batch", False, 9, None, WENT_THROUGH),
        ("bbsstrict", "2.0.2", "batch", False, 9, None, REFUSED),
        ("bbsnooplocks", "2.0.2", "batch", False, 0, None, REFUSED),
        ("bbs", "3.0", None, True, 255, 7, WENT_THROUGH),
        ("bbsstrict", "3.0", None, True, 255, 7, REFUSED),
        ("bbsnooplocks", "3.0", None, True, 0, None, REFUSED),
        ("bbsnostrict", "2.0.2", None, False, 0, None, WENT_THROUGH),
    ]

    def test_the_smb_clients_lock_read_and_write_inside_the_doors_header_lock(self):
        for share, dialect, oplock, lease, granted, lease_state, statuses in self.CASES:
            with self.subTest(share=share, dialect=dialect, oplock=oplock, lease=lease):
                before = data_files()
                # Each case's client is closed before the next one opens the file: an open
                # that smbd still has would lower the next one's oplock.
                with contextlib.closing(samba_share.OpenFile(server, share, "USER.SL2",
                                                             dialect, oplock, lease)) as client:
                    self.inside_the_lock(client, granted, lease_state, statuses, before)
                self.assertEqual(data_files(), before)

    def inside_the_lock(self, client, granted, lease_state, statuses, before):
        user_file = bbs.path("DATA", "USER.SL2")
        self.assertEqual((client.oplock, client.lease_state), (granted, lease_state))
        run, log = traced_door(self, user_file, "trace=pread64",
                               "inject=pread64:signal=SIGSTOP:when=1")
        deadline = time.monotonic() + DEADLINE_SECONDS
        while "stopped by SIGSTOP" not in read_text(log):
            self.assertLess(time.monotonic(), deadline, "the door was never stopped")
            self.assertFalse(run.exited(), run.decoded())
            time.sleep(0.01)
        door = traced_child(run)
        self.addCleanup(end_stopped_door, door)
        self.assertTrue(door_header_lock_held(user_file), "stopped outside its header lock")
        lock = samba_share.status_name(client.lock(0, HEADER))
        read_status, read = client.read(0, HEADER)
        write_status = client.write(0, before["USER.SL2"][:HEADER])
        self.assertTrue(door_header_lock_held(user_file), "the door let go of its header lock")
        os.kill(door, signal.SIGCONT)
        self.assertEqual(lock, "STATUS_LOCK_NOT_GRANTED")
        self.assertEqual((samba_share.status_name(read_status),
                          samba_share.status_name(write_status)), statuses)
        if read_status == samba_share.STATUS_SUCCESS:
            self.assertEqual(read, before["USER.SL2"][:HEADER])
        ends_with_true_screen(self, run)


if __name__ == "__main__":
    unittest.main()
