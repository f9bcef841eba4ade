"""The tests' FUSE file system on the kernel's real FUSE path: its passthrough of reads,
writes and locks, and each of its knobs (a size that lies, slow and interrupted lock
calls, a server that dies, locks kept on this machine, the type name, the request log).
Skipped, saying why, where no FUSE file system can be mounted.
"""
import errno
import fcntl
import os
import struct
import tempfile
import time
import unittest

import knob_mount
from knob_mount import KnobMount

# The kernel's ERESTARTSYS, which a FUSE lock call hands back when its server answered
# EINTR and no signal is pending.
RESTART_SYS = 512
CONTENT = bytes(range(256)) * 3  # 768 bytes, six records of 128


def lock(fd, kind, start, length, command=fcntl.F_OFD_SETLK):
    fcntl.fcntl(fd, command, struct.pack("@hhqqi4x", kind, os.SEEK_SET, start, length, 0))


def conflicting_type(fd, kind, start, length):
    answer = fcntl.fcntl(fd, fcntl.F_OFD_GETLK, struct.pack("@hhqqi4x", kind, os.SEEK_SET, start, length, 0))
    return struct.unpack("@hhqqi4x", answer)[0]


@unittest.skipIf(knob_mount.unavailable(), knob_mount.unavailable())
class KnobFsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.real = os.path.join(self.root, "real")
        self.mountpoint = os.path.join(self.root, "mnt")
        os.mkdir(self.real)
        os.mkdir(self.mountpoint)
        with open(os.path.join(self.real, "NODES.SL2"), "wb") as f:
            f.write(CONTENT)
        self.fds = []

    def tearDown(self):
        for fd in self.fds:
            try:
                os.close(fd)
            except OSError:
                pass

    def mount(self, *knobs, **options):
        mount = KnobMount(self.real, self.mountpoint, *knobs, **options)
        self.addCleanup(mount.close)
        return mount

    def open(self, folder, name="NODES.SL2"):
        fd = os.open(os.path.join(folder, name), os.O_RDWR)
        self.fds.append(fd)
        return fd

    def test_short_size_is_reported_while_reads_and_writes_reach_the_real_file(self):
        for shortness in (1, 128, 300):
            with self.subTest(shortness=shortness):
                mount = self.mount("--short", "nodes.sl2:%d" % shortness)
                fd = self.open(self.mountpoint)
                told = os.fstat(fd).st_size
                self.assertEqual(told, len(CONTENT) - shortness)
                self.assertEqual(os.pread(fd, 4096, told), CONTENT[told:])
                os.pwrite(fd, b"\x01\x02", 10)
                os.close(fd)
                self.fds.remove(fd)
                with open(os.path.join(self.real, "NODES.SL2"), "rb") as f:
                    self.assertEqual(f.read(), CONTENT[:10] + b"\x01\x02" + CONTENT[12:])
                with open(os.path.join(self.real, "NODES.SL2"), "wb") as f:
                    f.write(CONTENT)
                mount.close()

    def test_locks_and_flock_pass_through_to_the_real_files(self):
        self.mount()
        through_mount = self.open(self.mountpoint)
        beside = self.open(self.mountpoint)
        real = self.open(self.real)
        lock(through_mount, fcntl.F_WRLCK, 0, 12)
        with self.assertRaises(OSError) as refused:
            lock(real, fcntl.F_WRLCK, 4, 4)
        self.assertEqual(refused.exception.errno, errno.EAGAIN)
        # Each open on the mount is an owner of its own.
        self.assertEqual(conflicting_type(beside, fcntl.F_RDLCK, 0, 12), fcntl.F_WRLCK)
        lock(real, fcntl.F_RDLCK, 100, 10)
        with self.assertRaises(OSError):
            lock(through_mount, fcntl.F_WRLCK, 105, 1)
        lock(through_mount, fcntl.F_UNLCK, 0, 12)
        lock(real, fcntl.F_WRLCK, 0, 12)
        fcntl.flock(through_mount, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with self.assertRaises(BlockingIOError):
            fcntl.flock(real, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def test_local_locks_stay_on_this_machine(self):
        mount = self.mount("--local-locks")
        through_mount = self.open(self.mountpoint)
        beside = self.open(self.mountpoint)
        real = self.open(self.real)
        lock(through_mount, fcntl.F_WRLCK, 0, 12)
        lock(real, fcntl.F_WRLCK, 0, 12)  # the server never heard of the mount's lock
        self.assertEqual(conflicting_type(beside, fcntl.F_WRLCK, 0, 12), fcntl.F_WRLCK)
        self.assertEqual(mount.requests("lock") + mount.requests("flock"), [])

    def test_lock_calls_answer_eintr_as_512_while_the_knob_says_so(self):
        mount = self.mount("--lock-eintr", "2")
        fd = self.open(self.mountpoint)
        for _ in range(2):
            with self.assertRaises(OSError) as interrupted:
                lock(fd, fcntl.F_WRLCK, 0, 12)
            self.assertEqual(interrupted.exception.errno, RESTART_SYS)
        lock(fd, fcntl.F_WRLCK, 0, 12)
        # Flipped mid-run: every call, flock too, until the knob goes again.
        mount.set(lock_eintr=-1)
        for _ in range(3):
            with self.assertRaises(OSError) as interrupted:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            self.assertEqual(interrupted.exception.errno, RESTART_SYS)
        mount.set(lock_eintr=0)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def test_delays_hold_each_request_and_each_lock_call(self):
        mount = self.mount("--request-delay-us", "20000")
        started = time.monotonic()
        os.stat(os.path.join(self.mountpoint, "NODES.SL2"))
        self.assertGreaterEqual(time.monotonic() - started, 0.02)
        mount.set(lock_delay_ms=300)
        fd = self.open(self.mountpoint)
        started = time.monotonic()
        lock(fd, fcntl.F_WRLCK, 0, 12)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_the_log_has_one_line_per_request_with_its_kind_and_caller(self):
        mount = self.mount()
        fd = self.open(self.mountpoint)
        os.pread(fd, 128, 256)
        lock(fd, fcntl.F_WRLCK, 0, 12)
        os.close(fd)
        self.fds.remove(fd)
        kinds = [kind for kind, pid, path, _ in mount.requests() if path == "/NODES.SL2"]
        # The release follows the close when the kernel gets round to it: not waited for.
        for kind in ("open", "read", "lock", "flush"):
            self.assertIn(kind, kinds)
        self.assertIn(("read", os.getpid(), "/NODES.SL2", "256+128"), mount.requests("read"))
        self.assertIn(("lock", os.getpid(), "/NODES.SL2", "setlk wrlck 0+12"), mount.requests("lock"))

    def test_a_dead_server_leaves_a_mount_that_answers_enotconn(self):
        mount = self.mount()
        fd = self.open(self.mountpoint)
        mount.die()
        for call in (lambda: os.pread(fd, 128, 0), lambda: lock(fd, fcntl.F_WRLCK, 0, 12),
                     lambda: os.stat(os.path.join(self.mountpoint, "NODES.SL2"))):
            with self.assertRaises(OSError) as failed:
                call()
            self.assertEqual(failed.exception.errno, errno.ENOTCONN)

    def test_the_type_name_is_the_one_asked_for(self):
        self.mount(fuse_options=("-o", "subtype=smbnetfs"))
        self.assertEqual(knob_mount.mount_type(os.path.realpath(self.mountpoint)), "fuse.smbnetfs")


if __name__ == "__main__":
    unittest.main()
