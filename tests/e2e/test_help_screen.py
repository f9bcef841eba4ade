"""The help screen in a real terminal: shown for "?" alone, ended by Enter with exit
code 0, and the terminal left as it was."""
import unittest

from door_terminal import DoorRun

EXPECTED_HELP = [
    "ACCTINFO - Quick Help:",
    "-" * 22,
    "",
    "ACCTINFO requires only ONE NECESSARY parameter to function:",
    "",
    "Parameter 1: Current User's Graphics Mode (%G)",
    "",
    "Parameter 2: Path to ACCTINFO files. (OPTIONAL)",
    " " * 13 + "YOU *MUST* USE THIS PARAMETER IF YOU ARE RUNNING",
    " " * 13 + "ACCTINFO ON ANOTHER NODE BESIDES THE PRIMARY NODE!",
    "",
    "EXAMPLE:",
    "",
    "ACCTINFO %G C:\\BBS\\  <-- Note the BACKSLASH, it's REQUIRED!",
    "",
    "--Runs ACCTINFO on current node with current users Graphics type.",
    "  The user will be presented with a notice of account expiry",
    "  as well as other select ACCESS info.  The ACCTINFO files",
    "  are located in C:\\BBS\\ for this example.",
    "",
    "ACCTINFO ?  gets you this help screen.",
    "",
    "For more COMPLETE info, please refer to ACCTINFO.DOC",
    "",
    "Press [RETURN]:",
]


class HelpScreen(unittest.TestCase):
    def test_question_mark_shows_help_waits_for_enter_and_restores_terminal(self):
        run = DoorRun(["?", "C:\\IGNORED\\"], rows=26)
        try:
            run.wait_for("Press [RETURN]:")
            self.assertEqual(run.rows()[: len(EXPECTED_HELP)], EXPECTED_HELP)
            for row, text in enumerate(EXPECTED_HELP):
                if text.strip():
                    self.assertEqual({(fg, bold) for _, fg, bold in run.colour_runs(row)},
                                     {("white", True)}, "row %d is not bright white" % (row + 1))
            self.assertFalse(run.exited(), "the door waits for Enter")
            run.type(b"ab\r")
            self.assertEqual(run.wait_exit(), 0)
            self.assertEqual(run.settings_now(), run.settings_before)
        finally:
            run.close()

    def test_other_parameters_do_not_show_help(self):
        for parameter in ["??", "c", "/?", "? "]:
            with self.subTest(parameter=parameter):
                run = DoorRun([parameter])
                try:
                    self.assertEqual(run.wait_exit(), 0)
                    self.assertNotIn(b"Quick Help", run.output)
                    # The report road instead, in an empty folder: no BBS to be found.
                    self.assertEqual(run.text(), "Error!  Could not find CONFIG.SL2 file in path.")
                    self.assertEqual(run.settings_now(), run.settings_before)
                finally:
                    run.close()


if __name__ == "__main__":
    unittest.main()
