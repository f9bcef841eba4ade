"""The built door's requests to a file server, as the tests' FUSE file system (knob_fs)
logs them for one run to the final key: each file opened once, the node record and the
message file read once each, and every read still made under a lock of the door's that
covers its bytes (a transfer's guard or the user file's header lock), with the types a
peer sees. Skipped, saying why, where no FUSE file system can be mounted.
"""
import os
import shutil
import tempfile
import unittest

import knob_mount
from door_terminal import DoorRun
from knob_mount import KnobMount
from sample_bbs import make_sample

FILES = ("CONFIG.SL2", "DATA/NODES.SL2", "DATA/USER.SL2", "ACCTINFO.MES")


def byte_range(text):
    start, length = text.split("+")
    return int(start), int(length)


@unittest.skipIf(knob_mount.unavailable(), knob_mount.unavailable())
class RoundTripsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="acctinfo-trips-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.real = os.path.join(self.root, "real")
        self.node = os.path.join(self.root, "node")
        os.mkdir(self.real)
        os.mkdir(self.node)
        make_sample(self.real, "--bbs", "night-owl", "--data-path", "DATA\\")
        self.mount = KnobMount(self.real, self.node)
        self.addCleanup(self.mount.close)

    def run_to_the_end(self):
        run = DoorRun([""], cwd=self.node, env={"ACCTINFO_SYSLOG": "off"})
        run.wait_for("Press [RETURN]:")
        run.type(b"\r")
        self.assertEqual(run.wait_exit(), 0, run.text())
        return [r for r in self.mount.requests() if r[1] == run.pid]

    def test_each_file_is_opened_once_and_each_record_read_once(self):
        requests = self.run_to_the_end()
        for name in FILES:
            path = "/" + name
            with self.subTest(file=name):
                self.assertEqual(sum(1 for r in requests if r[:1] == ("open",) and r[2] == path),
                                 1)
        reads = {name: [r[3] for r in requests if r[0] == "read" and r[2] == "/" + name]
                 for name in FILES}
        self.assertEqual(len(reads["DATA/NODES.SL2"]), 1, "the node record once")
        self.assertEqual(len(reads["ACCTINFO.MES"]), 1, "the message file in one read")

    def test_every_read_is_made_under_a_lock_of_the_doors_over_its_bytes(self):
        requests = self.run_to_the_end()
        held = {}  # path: [(type, start, length)]
        checked = 0
        for kind, _, path, details in requests:
            if kind == "lock":
                command, lock_type, span = details.split()[:3]
                if command != "setlk":
                    continue
                start, length = byte_range(span)
                locks = held.setdefault(path, [])
                if lock_type == "unlck":
                    locks[:] = [l for l in locks if (l[1], l[2]) != (start, length)]
                else:
                    locks.append((lock_type, start, length))
            elif kind == "read":
                start, length = byte_range(details)
                covered = [l for l in held.get(path, [])
                           if l[1] <= start and start + length <= l[1] + l[2]]
                with self.subTest(read=(path, details)):
                    self.assertTrue(covered, "no lock of the door's over the read")
                    # The user file's header under its write lock, every other read under
                    # a read lock: the types a peer sees.
                    header = path == "/DATA/USER.SL2" and (start, length) == (0, 12)
                    self.assertEqual(covered[0][0], "wrlck" if header else "rdlck")
                checked += 1
        self.assertGreaterEqual(checked, 5)


if __name__ == "__main__":
    unittest.main()
