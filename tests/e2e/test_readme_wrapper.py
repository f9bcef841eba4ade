"""The README's one wrapper for every node, taken from the README as written, with only its
example places put where this test has them: the BBS's drive C (/srv/bbs/dosc) at a fresh
sample BBS, and the door (/usr/bin/acctinfo) at the one under test. Started as the door
line starts it, with the node number and the graphics mode, it runs the door in that
node's folder with the message folder, passes the door's exit code on, and refuses an
argument that is no node number without starting the door."""
import os
import re
import shutil
import stat
import tempfile
import unittest

from door_terminal import DOOR, DoorRun
from sample_bbs import SampleBbs

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(SOURCE_DIR, "README.md")
HEADING = "### One wrapper for every node"


def readme_wrapper():
    """The code block under the heading: its lines indented four spaces, as one script."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n" + HEADING + "\n"):]
    section = section[:section.index("\n#", len(HEADING) + 2)]
    lines = [line[4:] for line in section.splitlines() if re.match(r"^ {4}\S", line)]
    return "\n".join(lines) + "\n"


class TheReadmesWrapper(unittest.TestCase):
    def setUp(self):
        script = readme_wrapper()
        self.assertTrue(script.startswith("#!/bin/sh\n"), script)
        for place in ("/srv/bbs/dosc", "/usr/bin/acctinfo"):
            self.assertIn(place, script)
        self.bbs = SampleBbs("--caller", 2)
        self.addCleanup(self.bbs.remove)
        folder = tempfile.mkdtemp(prefix="acctinfo-wrapper-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.wrapper = os.path.join(folder, "acctinfo-door")
        with open(self.wrapper, "w", encoding="utf-8") as f:
            f.write(script.replace("/srv/bbs/dosc", self.bbs.root)
                    .replace("/usr/bin/acctinfo", os.path.abspath(DOOR)))
        os.chmod(self.wrapper, stat.S_IRWXU)

    def test_runs_the_door_on_the_node_and_passes_its_exit_code_on(self):
        # (mode, key typed before the door starts, exit code, what the screen shows)
        cases = [
            ("C", b"", 0, "Silver Lining BBS - Node 1  User Status:"),
            ("x", b"", 0, "User Name:          Anna Lindqvist"),
            ("C", b" ", 1, "ABORTED!"),
        ]
        for mode, early, code, shown in cases:
            with self.subTest(mode=mode, early=early):
                with DoorRun(["1", mode], door=self.wrapper, early_input=early,
                             isig=False) as run:
                    run.wait_for(shown)
                    if code == 0:
                        run.wait_for("Press [RETURN]:").type(b"\r")
                    self.assertEqual(run.wait_exit(), code, run.decoded()[-300:])

    def test_refuses_what_is_no_node_number(self):
        # "1/." names node 1's folder too: only the check of the number refuses it.
        for node in ("", "1a", "1/."):
            with self.subTest(node=node):
                with DoorRun([node, "C"], door=self.wrapper) as run:
                    self.assertEqual(run.wait_exit(), 2)
                    self.assertNotIn("ACCTINFO", run.decoded())


if __name__ == "__main__":
    unittest.main()
