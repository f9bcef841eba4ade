"""acctinfo-check --show against the door itself: for every user of the sample BBS the
preview gives the rows the door shows that user (in plain text) and the very bytes the
door sends from its first byte to its final prompt (with --colour), whether the user is
the caller online or named by number; where the door would stop, the preview stops with
the same line. It writes nothing, NODES.SL2 included, even where the door would lengthen
it, and reads the records the lengthening would add as the door then reads them."""
import os
import subprocess
import tempfile
import shutil
import unittest

from door_terminal import BUILD_DIR
from sample_bbs import MESSAGE_PATH, SampleBbs
from test_check import snapshot

CHECK = os.path.abspath(os.environ.get("ACCTINFO_CHECK")
                        or os.path.join(BUILD_DIR, "acctinfo-check"))
# The door's first bytes in colour mode: the terminal's attributes reset, the screen
# cleared in light grey on black, a blank in white and the screen cleared again.
OPENING = b"\x1b[0m\x1b[37;40m\x1b[2J\x1b[H\x1b[1m \r\n\x1b[2J\x1b[H"
PROMPT = "Press [RETURN]:"
COLOUR_TAIL = b"\x1b[0m\r\n"

# The level table entry that names each sample user's level (0: none matches) and
# whether the user's main level has a message file of its own.
LEVELS = {
    1: ('"SysOp Account", as no entry of the level table matches the user\'s levels, '
        'attributes and time limits', False),
    2: ('"Validated User", entry 3 of the level table', True),
    3: ('"Contributor", entry 4 of the level table', False),
    4: ('"New User", entry 2 of the level table', False),
    5: ('"Undefined Level", as no entry of the level table matches the user\'s levels, '
        'attributes and time limits', True),
    6: ('"Co-SysOp", entry 6 of the level table', False),
}


def show(bbs, *options, node=1, message_path=MESSAGE_PATH, env=None, cwd=None):
    full_env = {k: v for k, v in os.environ.items()
                if not (k.startswith("ACCTINFO_") or k == "REVIV")}
    full_env.update(bbs.env(**(env or {})))
    folders = [cwd or bbs.node(node)] + ([message_path] if message_path else [])
    return subprocess.run([CHECK, "--show"] + [str(o) for o in options] + folders,
                          env=full_env, capture_output=True, timeout=60)


def screen_of(result):
    """The preview's screen rows, after the three lines that say what it shows."""
    lines = result.stdout.decode("utf-8").split("\n")
    assert lines[3] == "" and lines[-1] == "", lines
    return lines[:3], lines[4:-1]


class ShowGivesTheDoorsScreen(unittest.TestCase):
    def sample(self, *options):
        bbs = SampleBbs(*options)
        self.addCleanup(bbs.remove)
        return bbs

    def door_screen(self, bbs, mode, env=None):
        """The door's output up to its final prompt, raw, with the rows as shown."""
        run = bbs.run(mode=mode, env=env).wait_for(PROMPT)
        self.addCleanup(run.close)
        output, rows = run.output, run.rows()
        run.type(b"\r")
        self.assertEqual(run.wait_exit(), 0)
        return output, rows

    def test_every_sample_user_online_or_by_number(self):
        # Dana is online on the BBS that every other user is looked up on by number.
        elsewhere = self.sample("--caller", 6)
        for user, (level, own_file) in LEVELS.items():
            with self.subTest(user=user):
                bbs = self.sample("--caller", user)
                door_plain, door_rows = self.door_screen(bbs, "")
                for preview, who in [
                        (show(bbs), "user %d, the caller online on node 1" % user),
                        (show(elsewhere, user),
                         "user %d, as if online on node 1, where user 6 is" % user
                         if user != 6 else "user 6, the caller online on node 1")]:
                    self.assertEqual(preview.returncode, 0, preview.stderr)
                    self.assertEqual(preview.stderr, b"")
                    said, rows = screen_of(preview)
                    name = "ACCTINFO.20" if own_file else "ACCTINFO.MES"
                    self.assertEqual(said, [
                        who, "level name: " + level,
                        "message file: C:\\BBS\\ACCTINFO\\" + name +
                        (", the level's own" if own_file else
                         ", as the level has no file of its own")])
                    self.assertEqual([row.rstrip() for row in rows], door_rows[:len(rows)])
                    self.assertEqual(rows[-1], PROMPT)
                    # Byte for byte too: the door's plain screen after its last clear.
                    door_text = door_plain.rsplit(b"\f", 1)[1].decode("cp437")
                    self.assertEqual("\n".join(rows), door_text.replace("\r\n", "\n"))

                for charset in ["", "utf-8"]:
                    env = {"ACCTINFO_CHARSET": charset} if charset else None
                    door_colour, _ = self.door_screen(bbs, "C", env=env)
                    preview = show(bbs, "--colour", env=env)
                    self.assertEqual(preview.returncode, 0, preview.stderr)
                    self.assertTrue(preview.stdout.endswith(COLOUR_TAIL), preview.stdout[-20:])
                    # From the door's first byte, its clearing of the screen included, to
                    # the final prompt; then the preview's own end.
                    self.assertTrue(door_colour.startswith(OPENING), door_colour[:40])
                    self.assertEqual(preview.stdout[:-len(COLOUR_TAIL)], door_colour,
                                     "charset %r" % charset)

    def test_writes_nothing_where_the_door_lengthens_the_node_file(self):
        # NODES.SL2 holds nodes 0 and 1 only; the door would add nodes 2 to 4 as zeros,
        # so node 3 has nobody online.
        bbs = self.sample("--node-records", 2)
        before = snapshot(bbs.root)
        times = {path: os.stat(path).st_mtime_ns for path in before}

        online = show(bbs, node=1)
        self.assertEqual(online.returncode, 0, online.stderr)
        self.assertIn(b"User Name:          Anna Lindqvist\n", online.stdout)
        by_number = show(bbs, 4, node=3)
        self.assertEqual(by_number.returncode, 0, by_number.stderr)
        self.assertTrue(by_number.stdout.startswith(
            "user 4, as if online on node 3, where nobody is\n".encode()), by_number.stdout)
        nobody = show(bbs, node=3)
        self.assertEqual(nobody.returncode, 1)
        self.assertEqual(nobody.stdout, b"READ Error 100 on file C:\\BBS\\DATA\\USER.SL2\r\n")
        self.assertIn(b"nobody is online on node 3", nobody.stderr)
        self.assertEqual(snapshot(bbs.root), before)
        self.assertEqual({path: os.stat(path).st_mtime_ns for path in before}, times)

        # The door on that node lengthens the file, then stops on the same line.
        run = bbs.run(node=3)
        self.addCleanup(run.close)
        self.assertEqual(run.wait_exit(), 2)
        self.assertEqual(run.text(), "READ Error 100 on file C:\\BBS\\DATA\\USER.SL2")
        self.assertEqual(len(bbs.read("DATA", "NODES.SL2")), 5 * 128)

    def test_stops_where_the_door_stops_with_its_line(self):
        empty = tempfile.mkdtemp(prefix="acctinfo-cwd-")
        self.addCleanup(shutil.rmtree, empty, True)

        def shorten_config(bbs):
            bbs.write(bbs.read("NODE1", "CONFIG.SL2")[:-1], "NODE1", "CONFIG.SL2")

        cases = [
            ("no CONFIG.SL2", None, {"cwd": empty}),
            ("REVIV leads to the BBS, but the node's own CONFIG.SL2 is missing", None,
             {"cwd": empty, "env": {"REVIV": "C:\\BBS"}}),
            ("CONFIG.SL2 of another version", shorten_config, {}),
            ("no USER.SL2", lambda bbs: os.remove(bbs.path("DATA", "USER.SL2")), {}),
            ("the caller's record is past the end", ["--caller", 99], {}),
            ("no such message folder", None, {"message_path": "C:\\BBS\\NOWHERE\\"}),
        ]
        for name, setup, where in cases:
            with self.subTest(name):
                bbs = self.sample(*(setup if isinstance(setup, list) else []))
                if callable(setup):
                    setup(bbs)
                run = bbs.run(**where)
                self.addCleanup(run.close)
                run.wait_exit()
                door_line = run.text()
                self.assertNotIn("User Name:", door_line)
                preview = show(bbs, **where)
                self.assertEqual(preview.returncode, 1, preview.stderr)
                self.assertEqual(preview.stdout.decode("cp437"), door_line + "\r\n")

    def test_arguments_it_cannot_take(self):
        bbs = self.sample()
        cases = [
            ["--colour"],
            ["--show", "--show"],
            ["--show", "2", "--frobnicate"],
            ["--show", "99999999999"],
            ["--show", "1", "a", "b", "c"],
            ["--show", ""],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = subprocess.run([CHECK] + args, cwd=bbs.node(1), capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"usage: acctinfo-check", result.stderr)


if __name__ == "__main__":
    unittest.main()
