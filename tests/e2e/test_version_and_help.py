"""The sysop's --version and --help, for the door and for its check tool: each answers on
standard output with exit code 0 and touches nothing else; the version is the package's,
as debian/changelog gives it; the door's usage names every environment variable its
manual page names. Only the whole of the door's parameter 1 asks: any near miss is a
graphics mode like any other, and the door runs."""
import os
import re
import subprocess
import unittest

from door_terminal import BUILD_DIR, DOOR, DoorRun
from test_check import CHECK

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NOT_FOUND = "Error!  Could not find CONFIG.SL2 file in path."


def package_version():
    with open(os.path.join(ROOT, "debian", "changelog"), encoding="utf-8") as f:
        return re.match(r"acctinfo \(([^)]+)\)", f.readline()).group(1)


def manual_environment(page):
    """The variables that the ENVIRONMENT section of a manual page names."""
    with open(os.path.join(ROOT, "man", page), encoding="utf-8") as f:
        text = f.read()
    section = text.split(".SH ENVIRONMENT\n", 1)[1].split("\n.SH ", 1)[0]
    return set(re.findall(r"\b(REVIV|ACCTINFO_[A-Z]+_?)", section))


def run(program, *args, stdout=subprocess.PIPE):
    return subprocess.run([program] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                          timeout=30, cwd=BUILD_DIR)


class VersionAndHelp(unittest.TestCase):
    def test_version_is_the_packages(self):
        for program, name, extra in [(DOOR, "acctinfo", []), (DOOR, "acctinfo", ["C:\\X\\"]),
                                     (CHECK, "acctinfo-check", [])]:
            with self.subTest(program=name, extra=extra):
                result = run(program, "--version", *extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), "%s %s\n" % (name, package_version()))
                self.assertEqual(result.stderr, b"")

    def test_help_says_how_to_run_it(self):
        cases = [
            (DOOR, "acctinfo", ["MODE", "MESSAGE-FOLDER", "acctinfo ?", "man acctinfo"],
             manual_environment("acctinfo.1")),
            (CHECK, "acctinfo-check",
             ["NODE-FOLDER", "MESSAGE-FOLDER", "--show [USER]", "--colour", "--version",
              "man acctinfo-check"],
             manual_environment("acctinfo-check.1")),
        ]
        for program, name, words, variables in cases:
            with self.subTest(program=name):
                self.assertIn("REVIV", variables)
                result = run(program, "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                usage = result.stdout.decode()
                self.assertTrue(usage.startswith("usage: %s " % name), usage)
                for word in words:
                    self.assertIn(word, usage)
                self.assertEqual(set(re.findall(r"\b(REVIV|ACCTINFO_[A-Z]+_?)", usage)), variables)
                for line in usage.splitlines():
                    self.assertLessEqual(len(line), 80, line)

    def test_an_answer_that_cannot_be_written_is_an_error(self):
        for program in (DOOR, CHECK):
            for option in ("--version", "--help"):
                with self.subTest(program=os.path.basename(program), option=option):
                    with open("/dev/full", "wb") as full:
                        result = run(program, option, stdout=full)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"No space left on device", result.stderr)

    def test_only_the_whole_parameter_asks(self):
        # In an empty folder the door's report road ends at once with its one line.
        for parameter in ["--Version", "--versions", "-v", "-V", "--help=1", "-h", "--HELP",
                          "version"]:
            with self.subTest(parameter=parameter):
                with DoorRun([parameter]) as door:
                    self.assertEqual(door.wait_exit(), 0)
                    self.assertEqual(door.text(), NOT_FOUND)
                    self.assertNotIn(b"usage:", door.output)


if __name__ == "__main__":
    unittest.main()
