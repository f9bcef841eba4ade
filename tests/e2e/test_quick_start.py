"""The README's quick start, run as the README writes it: its commands are taken from the
README's code blocks under "## Quick start", in their order. `make demo` is run as its
script (tools/run-demo.sh) on a build folder of the programs that this build made, in a
folder of its own; the commands after it run there as one shell session, word for word,
in a real terminal, on the fresh sample that the demo wrote. The install that ends the
quick start is the package try-out's (tools/try-package.sh), which installs on the
machine; here it is only held to its place and its form."""
import os
import re
import shutil
import tempfile
import unittest

from door_terminal import BUILD_DIR, DoorRun

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(SOURCE_DIR, "README.md")
PROGRAMS = ("acctinfo", "acctinfo-check", "make_sample_bbs")


def quick_start_commands():
    """The lines of the code blocks (indented four spaces or more past their list item)
    under the quick start's heading, up to the next heading."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Quick start\n"):]
    section = section[:section.index("\n## ", 1)]
    return [line.strip() for line in section.splitlines() if re.match(r"^ {7,}\S", line)]


class QuickStart(unittest.TestCase):
    def setUp(self):
        self.commands = quick_start_commands()
        self.folder = tempfile.mkdtemp(prefix="acctinfo-quick-start-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        build = os.path.join(self.folder, "build")
        os.mkdir(build)
        for program in PROGRAMS:
            os.symlink(os.path.abspath(os.path.join(BUILD_DIR, program)),
                       os.path.join(build, program))

    def test_commands_begin_with_the_demo_and_end_with_the_install(self):
        self.assertEqual(self.commands[0], "make demo")
        self.assertEqual(self.commands[-2:],
                         ["make deb", "sudo apt install ./build-deb/acctinfo_*_*.deb"])

    def run_in_terminal(self, *args):
        return DoorRun(list(args), cwd=self.folder, door="/bin/bash",
                       env={"PATH": "/usr/bin:/bin", "TERM": "ansi"})

    def test_the_demo_then_the_door_and_the_check_as_written(self):
        with self.run_in_terminal(os.path.join(SOURCE_DIR, "tools", "run-demo.sh"), "build") as demo:
            demo.wait_for("Anna Lindqvist").wait_for("Press [RETURN]:")
            demo.type(b"\r").wait_exit()
            self.assertIn("(the door ended with exit code 0)", demo.decoded())
        steps = self.commands[1:-2]
        self.assertTrue(steps)
        self.assertFalse([step for step in steps if step.startswith(("make", "sudo"))], steps)
        # The shell stops at the first command that fails, as a reader would.
        script = "set -e\n" + "\n".join(steps) + "\necho 'quick start: every step ran'\n"
        with self.run_in_terminal("-c", script) as session:
            session.wait_for("User Name:          Anna Lindqvist").wait_for("Press [RETURN]:")
            session.type(b"\r")
            session.wait_for("quick start: every step ran", timeout=60)
            session.wait_exit()
            self.assertEqual(session.exit_code, 0)
            output = session.decoded()
        check = output[output.index("OK   node folder"):output.index("Bob Miller")]
        findings = [line for line in check.splitlines() if line.strip()]
        self.assertGreater(len(findings), 5)
        self.assertFalse([line for line in findings if line.startswith(("FAIL", "WARN"))], check)
        self.assertIn("Contributor", output[output.index("Bob Miller"):])


if __name__ == "__main__":
    unittest.main()
