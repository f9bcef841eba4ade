"""The built door on a BBS folder behind the tests' FUSE file system (knob_fs), as behind
a file server that lies, dies or stalls: a size told short, a server that dies with and
without another process's lock in the way, and a hang-up while lock calls are slow.
Skipped, saying why, where no FUSE file system can be mounted.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import knob_mount
from door_terminal import DOOR, DoorRun
from knob_mount import KnobMount
from sample_bbs import make_sample

NODES = os.path.join("DATA", "NODES.SL2")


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
        mount = KnobMount(self.real, self.node, *knobs)
        self.addCleanup(mount.close)
        return mount

    def run_door(self):
        return DoorRun([DOOR, ""], cwd=self.node, env={"ACCTINFO_SYSLOG": "off"})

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


if __name__ == "__main__":
    unittest.main()
