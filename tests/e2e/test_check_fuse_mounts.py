"""acctinfo-check on the sample BBS seen through the tests' FUSE file system, knob_fs,
mounted under the type name of each kind of FUSE mount: as smbnetfs, whose locks stay on
this machine, it fails a BBS of four nodes; under a name it does not know, it warns; as
itself, a passthrough to this machine's files, it passes with nothing but OK lines.
Skipped, saying why, where no FUSE file system can be mounted."""
import os
import shutil
import tempfile
import unittest

import knob_mount
from knob_mount import KnobMount
from test_check import run_check
from sample_bbs import SampleBbs, MESSAGE_PATH

# Every line of the check about the mount, for each of the three files.
BBS_FILES = ("CONFIG.SL2", "USER.SL2", "NODES.SL2")


@unittest.skipIf(knob_mount.unavailable(), knob_mount.unavailable())
class CheckOnFuseMounts(unittest.TestCase):
    def check_through(self, knobs, fuse_options):
        """The check's exit code and lines on node 1 of a sample BBS of four nodes, seen
        through a knob_fs mount, and the mount point."""
        bbs = SampleBbs("--caller", 2)
        self.addCleanup(bbs.remove)
        mountpoint = tempfile.mkdtemp(prefix="acctinfo-mount-")
        self.addCleanup(shutil.rmtree, mountpoint, True)
        mount = KnobMount(bbs.root, mountpoint, *knobs, fuse_options=fuse_options)
        self.addCleanup(mount.close)
        result = run_check([os.path.join(mount.mountpoint, "BBS", "NODE1"), MESSAGE_PATH],
                           env={"ACCTINFO_DRIVE_C": mount.mountpoint})
        self.assertEqual(result.stderr, "")
        return result.returncode, result.stdout.splitlines(), mount.mountpoint

    def test_smbnetfs_fails_a_bbs_of_several_nodes(self):
        code, lines, mountpoint = self.check_through(["--local-locks"],
                                                     ["-o", "subtype=smbnetfs"])
        report = "\n".join(lines)
        self.assertEqual(code, 1, report)
        for name in BBS_FILES:
            self.assertIn("FAIL %s: the fuse.smbnetfs mount at %s reaches its files on a "
                          "server, and the door's region locks stay on this machine: nodes on "
                          "other machines do not see this node's locks, nor this node theirs."
                          % (name, mountpoint), report)
        self.assertEqual([line for line in lines if line.startswith("FAIL ")
                          and "fuse.smbnetfs" not in line], [])

    def test_a_fuse_type_it_does_not_know_is_a_warning(self):
        code, lines, mountpoint = self.check_through([], ["-o", "subtype=mystery"])
        report = "\n".join(lines)
        self.assertEqual(code, 0, report)
        for name in BBS_FILES:
            self.assertIn("WARN %s: the fuse.mystery mount at %s is a FUSE file system the door "
                          "does not know, and it takes it for a local disk." % (name, mountpoint),
                          report)

    def test_the_tests_own_passthrough_is_a_local_disk(self):
        code, lines, mountpoint = self.check_through([], [])
        report = "\n".join(lines)
        self.assertEqual(code, 0, report)
        self.assertEqual([line for line in lines if not line.startswith("OK ")], [])
        for name in BBS_FILES:
            self.assertIn("OK   %s: on fuse.knob_fs at %s (type 0x65735546); the door's rules "
                          "for local disks" % (name, mountpoint), report)
            self.assertIn("OK   %s: region locks keep two processes apart" % name, report)


if __name__ == "__main__":
    unittest.main()
