"""`make install` and `make uninstall` as a sysop runs them, with PREFIX=/usr and a
staging folder as DESTDIR: exactly the door and its check tool, their manual pages, the
README, the manual in DOS text (ACCTINFO.DOC, which the help screen names) and the sample
message file are installed, the installed door shows the status screen on the sample BBS
and the installed check tool passes its node folder, and uninstalling removes exactly
what was installed and leaves the sysop's own files where they are."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from door_terminal import BUILD_DIR
from sample_bbs import MESSAGE_PATH, SampleBbs, expected_rows

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# What the install puts under DESTDIR, and where it comes from: the source tree, or the
# build folder for what the build makes.
INSTALLED = {
    "usr/bin/acctinfo": None,
    "usr/bin/acctinfo-check": None,
    "usr/share/man/man1/acctinfo.1": "man/acctinfo.1",
    "usr/share/man/man1/acctinfo-check.1": "man/acctinfo-check.1",
    "usr/share/doc/acctinfo/README.md": "README.md",
    "usr/share/doc/acctinfo/ACCTINFO.MES": "doc/ACCTINFO.MES",
    "usr/share/doc/acctinfo/ACCTINFO.DOC": os.path.join(os.path.abspath(BUILD_DIR), "ACCTINFO.DOC"),
}


def make(target, destdir):
    # A make of its own, not a part of the make that may be running the tests.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    return subprocess.run(
        ["make", "-C", SOURCE_DIR, target, "BUILD=" + os.path.abspath(BUILD_DIR),
         "PREFIX=/usr", "DESTDIR=" + destdir],
        env=env, capture_output=True, text=True, timeout=600)


def tree(root):
    """Every file and folder under root, as paths relative to it; folders end in /."""
    found = set()
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        for name in folders:
            found.add(os.path.normpath(os.path.join(relative, name)) + "/")
        for name in files:
            found.add(os.path.normpath(os.path.join(relative, name)))
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


class InstallAndUninstall(unittest.TestCase):
    def setUp(self):
        self.stage = tempfile.mkdtemp(prefix="acctinfo-destdir-")
        self.addCleanup(shutil.rmtree, self.stage, ignore_errors=True)

    def test_install_runs_from_where_it_lands_and_uninstall_takes_exactly_it_back(self):
        # A folder and a file of the sysop's, there before the install.
        os.makedirs(os.path.join(self.stage, "usr/bin"))
        with open(os.path.join(self.stage, "usr/bin/own-tool"), "w") as f:
            f.write("#!/bin/sh\n")
        before = tree(self.stage)

        result = make("install", self.stage)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        files = {path for path in tree(self.stage) - before if not path.endswith("/")}
        self.assertEqual(files, set(INSTALLED))
        for path, source in INSTALLED.items():
            if source:
                self.assertEqual(read(os.path.join(self.stage, path)),
                                 read(os.path.join(SOURCE_DIR, source)), path)
        door = os.path.join(self.stage, "usr/bin/acctinfo")
        check = os.path.join(self.stage, "usr/bin/acctinfo-check")
        for program in (door, check):
            self.assertTrue(os.stat(program).st_mode & stat.S_IXOTH,
                            "everyone may run " + program)

        bbs = SampleBbs("--caller", 2)
        self.addCleanup(bbs.remove)
        run = bbs.run("C", door=door)
        try:
            run.wait_for("Press [RETURN]:")
            self.assertEqual(run.rows()[:20], expected_rows(2))
            run.type(b"q")
            self.assertEqual(run.wait_exit(), 0)
        finally:
            run.close()
        checked = subprocess.run([check, bbs.node(1), MESSAGE_PATH], env=bbs.env(),
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("OK   the caller on node 1 is user 2, whose record is in USER.SL2",
                      checked.stdout.splitlines())

        result = make("uninstall", self.stage)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        left = tree(self.stage)
        self.assertEqual(left - before,
                         {"usr/share/", "usr/share/doc/", "usr/share/man/", "usr/share/man/man1/"},
                         "the shared folders stay; the door's own documents folder goes")
        self.assertEqual(before - left, set(), "nothing of the sysop's is removed")


if __name__ == "__main__":
    unittest.main()
