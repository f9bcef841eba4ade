"""The licence, told alike wherever it is told: LICENSE at the root, the machine-readable
debian/copyright that the package ships, and the README's last section; the holder of
the copyright is the project's maintainer as debian/control names it."""
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding="utf-8") as f:
        return f.read()


def words(text):
    return " ".join(text.split())


class Licence(unittest.TestCase):
    def setUp(self):
        self.licence = read("LICENSE")
        self.copyright = read("debian", "copyright")
        self.maintainer = re.search(r"^Maintainer: (.+)$", read("debian", "control"), re.M).group(1)

    def test_licence_file_is_mit_with_the_maintainer_as_holder(self):
        self.assertTrue(self.licence.startswith("MIT License\n"))
        self.assertRegex(self.licence, r"\nCopyright \(c\) \d{4} %s\n" % re.escape(self.maintainer))

    def test_debian_copyright_gives_the_same_terms_for_every_file(self):
        self.assertTrue(self.copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        stanzas = [s for s in self.copyright.split("\n\n") if s.strip()]
        files = [s for s in stanzas if s.startswith("Files:")]
        self.assertEqual(len(files), 1)
        self.assertIn("Files: *\n", files[0])
        year = re.search(r"Copyright \(c\) (\d{4})", self.licence).group(1)
        self.assertIn("Copyright: %s %s\n" % (year, self.maintainer), files[0])
        self.assertIn("License: Expat", files[0])
        text = [s for s in stanzas if s.startswith("License: Expat\n")]
        self.assertEqual(len(text), 1)
        body = "\n".join(line[1:] for line in text[0].splitlines()[1:])
        terms = self.licence.split("\n\n", 2)[2]  # after the title and the copyright line
        self.assertEqual(words(body.replace("\n.\n", "\n\n")), words(terms))

    def test_readme_ends_with_the_licence(self):
        readme = read("README.md")
        last = readme[readme.rindex("\n## "):]
        self.assertTrue(last.startswith("\n## Licence\n"), last[:40])
        self.assertIn("MIT licence", last)
        self.assertIn("(LICENSE)", last)


if __name__ == "__main__":
    unittest.main()
