"""acctinfo-check on a node folder of the sample BBS whose data folder a Samba on this
machine shares, its settings asked of Debian's testparm with a private configuration
(ACCTINFO_SMB_CONF; the system's smb.conf is never touched): the check names the share
and FAILs posix locking = no, WARNs Samba's default strict locking while oplocks are on,
and passes strict locking = yes. Skipped where testparm is missing."""
import os
import shutil
import tempfile
import unittest

from sample_bbs import MESSAGE_PATH, SampleBbs
from test_check import run_check


@unittest.skipIf(shutil.which("testparm") is None, "testparm is missing (Debian's samba-common-bin)")
class CheckSambaShares(unittest.TestCase):
    # The share's own lines, the exit code, and the line the check gives about it.
    CASES = [
        (["posix locking = no", "strict locking = yes"], 1,
         "FAIL Samba share [bbs] at {data} holds the data folder, with posix locking = no: "
         "smbd keeps its clients' byte-range locks to itself, so the SMB nodes and the door "
         "never see each other's locks. Remove posix locking = no from the share and run "
         "smbcontrol all reload-config."),
        ([], 0,
         "WARN Samba share [bbs] at {data} holds the data folder, with strict locking = auto "
         "and oplocks and level2 oplocks on: a client that holds an oplock or a lease reads "
         "and writes inside the door's locks unchecked. Add strict locking = yes to the share "
         "(or oplocks = no and level2 oplocks = no) and run smbcontrol all reload-config."),
        (["strict locking = yes"], 0,
         "OK   Samba share [bbs] at {data} holds the data folder: posix locking = yes and "
         "strict locking = yes, so SMB clients and the door keep each other out of locked "
         "bytes"),
    ]

    def test_the_check_judges_the_share_that_holds_the_data_folder(self):
        bbs = SampleBbs("--caller", 2)
        self.addCleanup(bbs.remove)
        folder = tempfile.mkdtemp(prefix="acctinfo-smbconf-")
        self.addCleanup(shutil.rmtree, folder, True)
        config = os.path.join(folder, "smb.conf")
        data = os.path.realpath(bbs.data)
        for lines, code, wanted in self.CASES:
            with self.subTest(settings=lines):
                with open(config, "w") as f:
                    f.write("[global]\nserver role = standalone server\n[bbs]\npath = %s\n%s\n"
                            % (data, "\n".join(lines)))
                result = run_check([bbs.node(1), MESSAGE_PATH],
                                   env=bbs.env(ACCTINFO_SMB_CONF=config))
                self.assertEqual(result.returncode, code, result.stdout)
                samba = [line for line in result.stdout.splitlines() if "Samba" in line]
                self.assertEqual(samba, [wanted.format(data=data)])

    def test_a_configuration_testparm_cannot_load_is_a_warning(self):
        bbs = SampleBbs("--caller", 2)
        self.addCleanup(bbs.remove)
        missing = os.path.join(bbs.root, "no-such-smb.conf")
        result = run_check([bbs.node(1), MESSAGE_PATH], env=bbs.env(ACCTINFO_SMB_CONF=missing))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("WARN Samba: testparm -s %s ended with code 1, so whether a Samba share "
                      "holds the BBS's files is not known. Run testparm -s %s to see why."
                      % (missing, missing), result.stdout.splitlines())


if __name__ == "__main__":
    unittest.main()
