"""The account status screen as a caller on node 1 of the sample BBS sees it: the rows and
their colours, the plain screen, the level names and message files of each sample user,
the character set of a name above 127, and how the keyboard ends or aborts the screen."""
import itertools
import unittest

from sample_bbs import SampleBbs, USERS, expected_rows, message_for

B = True  # bright PC colours arrive as bold plus the normal colour
LIGHT_BLUE, WHITE, MAGENTA, YELLOW = ("blue", B), ("white", B), ("magenta", B), ("brown", B)
RED, GREY, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED = (
    ("red", False), ("white", False), ("green", B), ("cyan", B), ("red", B))


def runs(*pieces):
    return [(text,) + colour for text, colour in pieces]


class StatusScreen(unittest.TestCase):
    def sample(self, *options):
        bbs = SampleBbs(*options)
        self.addCleanup(bbs.remove)
        return bbs

    def start(self, bbs, **kw):
        run = bbs.run(**kw)
        self.addCleanup(run.close)
        return run

    def assertRowsAre(self, run, expected):
        rows = run.rows()
        for index, row in enumerate(expected):
            self.assertEqual(rows[index], row, "row %d; screen:\n%s" % (index + 1, run.text()))
        self.assertEqual(rows[len(expected):], [""] * (len(rows) - len(expected)))

    def test_colour_screen_row_by_row(self):
        bbs = self.sample("--caller", 2)
        run = self.start(bbs, mode="C").wait_for("Press [RETURN]:")
        self.assertRowsAre(run, expected_rows(2))
        heading = "Silver Lining BBS - Node 1  User Status:"
        expected = {
            0: runs(("ACCTINFO v.1.6", WHITE)),
            3: runs((heading, MAGENTA)),
            4: runs(("-" * len(heading), YELLOW)),
            5: runs(("(Press SPACEBAR or ^C to Abort)", RED)),
            7: runs(("User Name:", LIGHT_BLUE), ("Anna Lindqvist", WHITE)),
            8: runs(("Access Level Name:", LIGHT_BLUE), ("Validated User", WHITE)),
            9: runs(("Main/File Access:", LIGHT_BLUE), ("20", WHITE), ("/", GREY), ("20", WHITE)),
            10: runs(("Security Attribs:", LIGHT_BLUE), ("AB", WHITE)),
            11: runs(("Daily Time Limit:", LIGHT_BLUE), ("60 minutes", WHITE)),
            12: runs(("Session Time Limit:", LIGHT_BLUE), ("30 minutes", WHITE)),
            14: runs(("Your Account", WHITE), ("EXPIRES", LIGHT_RED), ("on:", WHITE),
                     ("March 5, 1993", LIGHT_GREEN), (".", WHITE)),
            16: runs((message_for(2)[0], LIGHT_CYAN)),
            17: runs((message_for(2)[1], LIGHT_CYAN)),
            19: runs(("Press [", WHITE), ("RETURN", GREY), ("]:", WHITE)),
        }
        for row, pieces in expected.items():
            with self.subTest(row=row + 1):
                self.assertEqual(run.colour_runs(row), pieces)
        with self.subTest(row=2):
            self.assertTrue(run.colour_runs(1), "a second banner line")
            self.assertEqual({piece[1:] for piece in run.colour_runs(1)}, {WHITE})
        # Every character stands on black.
        backgrounds = {run.cell(row, column).bg for row in range(25) for column in range(80)
                       if run.cell(row, column).data != " "}
        self.assertEqual(backgrounds, {"black"})

    def test_plain_screen_sends_no_escape_sequence(self):
        # Anything but a capital C is the plain screen, an empty mode included.
        for mode in ["", "c", "G", "CC"]:
            with self.subTest(mode=mode):
                bbs = self.sample("--caller", 3)
                run = self.start(bbs, mode=mode).wait_for("Press [RETURN]:")
                self.assertRowsAre(run, expected_rows(3))
                run.type(b"\r")
                self.assertEqual(run.wait_exit(), 0)
                self.assertNotIn(b"\x1b", run.output)
                self.assertEqual(run.text(), "", "the screen is cleared at the end")

    def test_each_user_sees_own_level_name_and_message(self):
        # Row 9 names a matching level, "SysOp Account" (levels 255/255 with no entry:
        # the sysop level differs in an attribute bit no screen shows) or "Undefined
        # Level"; ACCTINFO.20 is shown for level 20, ACCTINFO.MES for the others.
        for user in range(1, 7):
            with self.subTest(user=user, level=USERS[user]["level"]):
                bbs = self.sample("--caller", user)
                run = self.start(bbs, mode="C").wait_for("Press [RETURN]:")
                self.assertRowsAre(run, expected_rows(user))
                run.type(b"q")
                self.assertEqual(run.wait_exit(), 0)

    def test_name_above_127_in_either_character_set(self):
        name = USERS[4]["name"]
        cases = [
            ({}, b"J\x81rgen M\x81ller", "cp437"),
            ({"ACCTINFO_CHARSET": "utf-8"}, name.encode("utf-8"), "utf-8"),
        ]
        for env, raw, charset in cases:
            with self.subTest(charset=charset):
                bbs = self.sample("--caller", 4)
                run = self.start(bbs, mode="C", env=env, charset=charset)
                run.wait_for("Press [RETURN]:")
                self.assertIn(raw, run.output)
                self.assertEqual(run.rows()[7], "User Name:          " + name)
                if charset == "cp437":
                    self.assertNotIn(b"\xc3", run.output, "no UTF-8 unless asked for")

    def test_final_key_clears_screen_and_restores_terminal(self):
        # Any key ends the prompt, Space and Ctrl-C too: they abort only while the
        # screen is being written.
        for key in [b"\r", b" ", b"\x03", b"\x1b[A"]:
            with self.subTest(key=key):
                bbs = self.sample()
                run = self.start(bbs, mode="C").wait_for("Press [RETURN]:")
                self.assertFalse(run.exited(), "the door waits for the final key")
                run.type(key)
                self.assertEqual(run.wait_exit(), 0)
                self.assertEqual(run.text(), "")
                self.assertNotIn(b"ABORTED!", run.output)
                self.assertEqual(run.settings_now(), run.settings_before)


class KeysTypedEarly(unittest.TestCase):
    """Keys the caller typed before the door started wait in the terminal and meet the
    screen's polls: one key is taken by each poll, Space or Ctrl-C aborts."""

    # The polls while the screen is written: 16 in colour mode, 19 in plain mode.
    POLLS = {"C": 16, "": 19}

    def start(self, mode, early, isig=True, env=None):
        bbs = SampleBbs("--caller", 2)
        self.addCleanup(bbs.remove)
        run = bbs.run(mode=mode, early_input=early, isig=isig, crnl=False, env=env)
        self.addCleanup(run.close)
        return run

    def test_space_or_ctrl_c_before_the_screen_aborts(self):
        for mode, key in [("C", b" "), ("C", b"\x03"), ("", b" ")]:
            with self.subTest(mode=mode, key=key):
                run = self.start(mode, key, isig=False)
                self.assertEqual(run.wait_exit(), 1)
                self.assertEqual(run.rows()[0], "ABORTED!")
                self.assertEqual(run.text(), "ABORTED!", "nothing of the screen is written")
                if mode == "C":
                    self.assertEqual(run.colour_runs(0), runs(("ABORTED!", RED)))
                self.assertEqual(run.settings_now(), run.settings_before)

    def test_abort_after_other_keys_stops_the_screen_part_way(self):
        # Two keys are swallowed by the polls before rows 1 and 2; the Space is taken
        # by the poll before row 3, so the banner stands above "ABORTED!".
        run = self.start("C", b"ab ")
        self.assertEqual(run.wait_exit(), 1)
        rows = run.rows()
        self.assertEqual(rows[0], " " * 33 + "ACCTINFO v.1.6")
        self.assertEqual(rows[2], "ABORTED!")
        self.assertNotIn("Silver Lining", run.text())

    def test_each_poll_swallows_one_key(self):
        # A key of several bytes is still one key to a poll: the Enter key as telnet
        # clients send it (the NUL of CR NUL, taken alone, would read as Ctrl-C) and a
        # character from a terminal that speaks UTF-8.
        keys = {"x": (b"x", {}), "CR LF": (b"\r\n", {}), "CR NUL": (b"\r\0", {}),
                "e acute in UTF-8": ("\u00e9".encode(), {"ACCTINFO_CHARSET": "utf-8"})}
        for (mode, polls), (name, (key, env)) in itertools.product(self.POLLS.items(),
                                                                   keys.items()):
            with self.subTest(mode=mode, key=name, keys=polls):
                run = self.start(mode, key * polls, env=env)
                run.wait_for("Press [RETURN]:")
                self.assertRowsAreComplete(run)
                self.assertFalse(run.exited(), "every key was swallowed; the prompt waits")
                run.type(b"\r")
                self.assertEqual(run.wait_exit(), 0)
            with self.subTest(mode=mode, key=name, keys=polls + 1):
                run = self.start(mode, key * (polls + 1), env=env)
                self.assertEqual(run.wait_exit(), 0, "the key left over ends the prompt")
                self.assertIn("RETURN", run.decoded())
                self.assertEqual(run.text(), "")
                self.assertEqual(run.settings_now(), run.settings_before)
                self.assertEqual(run.unread_input(), b"", "nothing of the keys is left")

    def assertRowsAreComplete(self, run):
        rows = run.rows()
        self.assertEqual(rows[7], "User Name:          Anna Lindqvist")
        self.assertEqual(rows[19], "Press [RETURN]:")


if __name__ == "__main__":
    unittest.main()
