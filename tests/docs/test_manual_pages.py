"""The manual pages: each renders without a single warning from groff, and each says word
for word what the README says on the points a sysop looks up. The door's page: every
error line with what it means, every exit code with when it is given, and the
environment variables. The check tool's page: what it looks at, and its exit codes. All
are written by hand; this is what keeps them from drifting apart. The door's page is
also the sysop's manual in DOS text, ACCTINFO.DOC, which the build makes from it."""
import glob
import os
import re
import shlex
import subprocess
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAN_PAGES = sorted(glob.glob(os.path.join(ROOT, "man", "*.1")))
DOOR_PAGE = os.path.join(ROOT, "man", "acctinfo.1")
CHECK_PAGE = os.path.join(ROOT, "man", "acctinfo-check.1")
README = os.path.join(ROOT, "README.md")
BUILD_DIR = os.environ.get("ACCTINFO_BUILD_DIR", os.path.join(ROOT, "build"))
MANUAL_TEXT = os.path.join(BUILD_DIR, "ACCTINFO.DOC")

# The roff escapes the pages use, as plain text. Any other escape fails the comparison,
# so that text the conversion does not understand is never compared as equal.
ESCAPES = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(dq": '"', r"\&": "",
           r"\fB": "", r"\fI": "", r"\fR": "", r"\fP": ""}
ESCAPE = re.compile(r"\\\(..|\\f.|\\.")
FONT_MACROS = {".B", ".I", ".BR", ".RB", ".BI", ".IB", ".IR", ".RI"}
ENVIRONMENT_NAME = re.compile(r"\b(REVIV|ACCTINFO_DRIVE_|ACCTINFO_[A-Z]+(?:_[A-Z]+)*)")


def squeeze(text):
    return " ".join(text.split())


def plain(roff_text):
    def replace(match):
        if match.group(0) not in ESCAPES:
            raise ValueError("unknown roff escape %r in %r" % (match.group(0), roff_text))
        return ESCAPES[match.group(0)]
    return ESCAPE.sub(replace, roff_text)


def roff_line_text(line):
    """The text a line of the page puts on the page: a font macro's arguments run
    together (as .BR and its kind join them), a text line as it is."""
    if line.startswith("."):
        macro, _, rest = line.partition(" ")
        if macro not in FONT_MACROS:
            raise ValueError("no text macro: %r" % line)
        return plain("".join(shlex.split(rest, posix=True)))
    return plain(line)


def man_sections(path):
    sections, name = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith(".SH "):
                name = line[4:].strip().strip('"')
                sections[name] = []
            elif name is not None and not line.startswith('.\\"'):
                sections[name].append(line)
    return sections


def man_tagged_entries(lines):
    """The .TP entries of a section: (tags, body), the tags one line each (.TQ adds one)."""
    entries = []
    lines = iter(lines)
    for line in lines:
        if line in (".TP", ".TQ"):
            tag = roff_line_text(next(lines))
            if line == ".TQ":
                entries[-1][0].append(tag)
            else:
                entries.append(([tag], []))
        elif line in (".PP", ".RS", ".RE", ".br"):
            if entries:
                entries.append(None)  # the entries have ended
        elif entries and entries[-1] is not None:
            entries[-1][1].append(roff_line_text(line))
    return [(tags, squeeze(" ".join(body))) for tags, body in
            (e for e in entries if e is not None)]


def man_bullets(lines):
    """The items of the section's bullet list (.IP \\(bu), each as one line of text."""
    items = []
    for line in lines:
        if line.startswith(".IP \\(bu"):
            items.append([])
        elif line.startswith(".") and line.split(" ")[0] not in FONT_MACROS:
            if items and items[-1] is not None:
                items.append(None)  # the list has ended
        elif items and items[-1] is not None:
            items[-1].append(roff_line_text(line))
    return [squeeze(" ".join(item)) for item in items if item is not None]


def readme_section(heading):
    """The lines under a README heading, up to the next heading."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    start = text.index("\n" + heading + "\n") + len(heading) + 2
    lines = []
    for line in text[start:].splitlines():
        if line.startswith("#"):
            break
        lines.append(line)
    return lines


def readme_bullets(heading):
    """The items of the first bullet list under a README heading, each as one line."""
    items = []
    for line in readme_section(heading):
        if line.startswith("- "):
            items.append(line[2:])
        elif items and line.startswith("  "):
            items[-1] += " " + line.strip()
        elif items:
            break
    return [markdown_text(item) for item in items]


def readme_table(heading):
    """The rows of the table under a README heading, as lists of cells."""
    rows = []
    for line in readme_section(heading):
        if line.startswith("|") and not line.startswith("|---"):
            rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows[1:]  # without the header row


def markdown_text(cell):
    return squeeze(cell.replace("`", ""))


class ManualPagesRender(unittest.TestCase):
    def test_every_page_renders_without_a_warning(self):
        self.assertIn(DOOR_PAGE, MAN_PAGES)
        for page in MAN_PAGES:
            with self.subTest(page=os.path.basename(page)):
                result = subprocess.run(["groff", "-man", "-ww", "-z", page],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout + result.stderr, "")


class DoorPageAgreesWithTheReadme(unittest.TestCase):
    def setUp(self):
        self.sections = man_sections(DOOR_PAGE)

    def test_error_lines_and_what_they_mean(self):
        readme = [(re.findall(r"`([^`]+)`", line), markdown_text(meaning))
                  for line, meaning in readme_table("### What the error lines mean")]
        manual = man_tagged_entries(self.sections["DIAGNOSTICS"])
        self.assertGreaterEqual(len(readme), 8)
        self.assertEqual(manual, readme)

    def test_exit_codes_and_when_they_are_given(self):
        readme = [([code], markdown_text(meaning))
                  for code, meaning in readme_table("### Exit codes")]
        manual = man_tagged_entries(self.sections["EXIT STATUS"])
        self.assertEqual([tags for tags, _ in readme], [["0"], ["1"], ["2"], ["other"]])
        self.assertEqual(manual, readme)

    def test_environment_variables(self):
        """The door's variables are on its page; the README names those and the check
        tool's own, which are on the check tool's page."""
        with open(README, encoding="utf-8") as f:
            readme = set(ENVIRONMENT_NAME.findall(f.read()))
        manual = set()
        for tags, _ in man_tagged_entries(self.sections["ENVIRONMENT"]):
            manual.update(ENVIRONMENT_NAME.findall(tags[0]))
        self.assertEqual(manual, {"REVIV", "ACCTINFO_DRIVE_", "ACCTINFO_CHARSET",
                                  "ACCTINFO_SYSLOG"})
        check = set()
        for tags, _ in man_tagged_entries(man_sections(CHECK_PAGE)["ENVIRONMENT"]):
            check.update(ENVIRONMENT_NAME.findall(tags[0]))
        self.assertEqual(check - manual, {"ACCTINFO_SMB_CONF"})
        self.assertEqual(readme, manual | check)


class ManualPagesTellTheOptions(unittest.TestCase):
    def test_each_page_tells_version_and_help(self):
        for page in (DOOR_PAGE, CHECK_PAGE):
            with self.subTest(page=os.path.basename(page)):
                entries = man_tagged_entries(man_sections(page)["PARAMETERS"])
                tags = {tag for names, _ in entries for tag in names}
                self.assertLessEqual({"--version", "--help"}, tags)


class ManualInDosText(unittest.TestCase):
    """ACCTINFO.DOC: the door's page as a DOS text file, for the sysop whom the help screen
    sends there: CR LF line ends, characters of the DOS character set that print (plain
    ASCII), no escape sequence or overstriking, 80 columns at most, and the page's text."""

    def setUp(self):
        with open(MANUAL_TEXT, "rb") as f:
            self.text = f.read()

    def test_is_a_dos_text_file(self):
        self.assertTrue(self.text.endswith(b"\r\n"))
        lines = self.text.split(b"\r\n")[:-1]
        self.assertGreater(len(lines), 100)
        for number, line in enumerate(lines, 1):
            self.assertRegex(line, rb"^[ -~]*$", "line %d: %r" % (number, line))
            self.assertLessEqual(len(line), 80, "line %d: %r" % (number, line))

    def test_holds_the_pages_text(self):
        text = squeeze(self.text.decode("ascii"))
        sections = man_sections(DOOR_PAGE)
        for name in sections:
            self.assertIn(name, text)
        for tags, meaning in man_tagged_entries(sections["DIAGNOSTICS"]):
            for tag in tags:
                self.assertIn(squeeze(tag), text)
            self.assertIn(meaning, text)


class CheckPageAgreesWithTheReadme(unittest.TestCase):
    HEADING = "### Checking a node folder"

    def setUp(self):
        self.sections = man_sections(CHECK_PAGE)

    def test_what_it_looks_at(self):
        readme = readme_bullets(self.HEADING)
        manual = man_bullets(self.sections["DESCRIPTION"])
        self.assertEqual(len(readme), 5)
        self.assertEqual(manual, readme)

    def test_exit_codes_and_when_they_are_given(self):
        readme = [([code], markdown_text(meaning))
                  for code, meaning in readme_table(self.HEADING)]
        manual = man_tagged_entries(self.sections["EXIT STATUS"])
        self.assertEqual([tags for tags, _ in readme], [["0"], ["1"], ["2"]])
        self.assertEqual(manual, readme)


if __name__ == "__main__":
    unittest.main()
