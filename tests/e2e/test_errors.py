"""The door's one-line answers when the BBS's files are missing, of the wrong version or
too short, and when a message file cannot be had: each line on the cleared screen and
the exit code the BBS gets, with the caller's terminal left as it was."""
import os
import tempfile
import shutil
import unittest

from sample_bbs import SampleBbs, GENERAL_MESSAGE

NOT_FOUND = "Error!  Could not find CONFIG.SL2 file in path."
MISMATCH = "Version mismatch -- Please run CONFIG program"


class DoorErrors(unittest.TestCase):
    def sample(self, *options):
        bbs = SampleBbs(*options)
        self.addCleanup(bbs.remove)
        return bbs

    def empty_folder(self):
        folder = tempfile.mkdtemp(prefix="acctinfo-cwd-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def finish(self, run, code):
        """Waits for the door to end by itself and checks its code and the terminal."""
        self.addCleanup(run.close)
        self.assertEqual(run.wait_exit(), code, "screen:\n%s" % run.text())
        self.assertEqual(run.settings_now(), run.settings_before)
        return run

    def assertOnlyLine(self, run, line):
        self.assertEqual(run.text(), line)

    def test_bbs_files_not_found(self):
        # No CONFIG.SL2 in the current folder nor in REVIV's, or no USER.SL2 in the data
        # folder: the same line, and exit code 0, for the BBS treats it as a normal end.
        cases = [
            ("no CONFIG.SL2 anywhere", lambda bbs: {"cwd": self.empty_folder()}),
            ("REVIV names a folder without one",
             lambda bbs: {"cwd": self.empty_folder(), "env": {"REVIV": "C:\\BBS\\DATA"}}),
            ("REVIV names a drive nobody mapped",
             lambda bbs: {"cwd": self.empty_folder(), "env": {"REVIV": "D:\\BBS"}}),
            ("no USER.SL2", lambda bbs: os.remove(bbs.path("DATA", "USER.SL2")) or {}),
        ]
        for name, setup in cases:
            for mode in ["C", ""]:
                with self.subTest(name, mode=mode):
                    bbs = self.sample()
                    run = self.finish(bbs.run(mode=mode, **setup(bbs)), 0)
                    self.assertOnlyLine(run, NOT_FOUND)
                    self.assertEqual(run.rows()[0], NOT_FOUND)

    def test_reviv_is_used_only_when_the_current_folder_has_no_config(self):
        """REVIV names the BBS folder for a door started outside any node folder. Then the
        BBS's files are found and opened through it, but the door still reads the node's
        own CONFIG.SL2 from the current folder for the node's number, and that open is
        not tested: "Runtime error 002", exit code 2. That the line is this one and not
        the "could not find" one shows that REVIV was followed, with or without its
        trailing backslash."""
        for reviv in ["C:\\BBS", "C:\\BBS\\"]:
            with self.subTest(reviv=reviv):
                bbs = self.sample()
                run = self.finish(bbs.run(cwd=self.empty_folder(), env={"REVIV": reviv}), 2)
                self.assertTrue(run.text().startswith("Runtime error 002 at "), run.text())
                self.assertNotIn("User Name:", run.text())

    def test_current_folder_comes_before_reviv(self):
        """With a CONFIG.SL2 in the node's folder REVIV is never looked at: one naming a
        folder whose CONFIG.SL2 is of the wrong size does no harm, and node 2 shows its
        own caller."""
        bbs = self.sample("--callers", "2,5")
        config = bbs.read("CONFIG.SL2")
        bbs.write(config[:-1], "CONFIG.SL2")
        run = bbs.run(node=2, env={"REVIV": "C:\\BBS\\"}).wait_for("Press [RETURN]:")
        self.addCleanup(run.close)
        self.assertEqual(run.rows()[3], "Silver Lining BBS - Node 2  User Status:")
        self.assertEqual(run.rows()[7], "User Name:          Carla Diaz")
        run.type(b"\r")
        self.finish(run, 0)

    def test_configuration_of_the_wrong_size_or_version(self):
        def resize(size):
            return lambda config: (config + bytes(size))[:size]

        cases = [
            ("6857 bytes", [], resize(6857), 1),
            ("6859 bytes", [], resize(6859), 1),
            ("version 199", ["--config-version", 199], None, 1),
            ("version 0x8000 reads as negative", ["--config-version", 0x8000], None, 1),
            ("version 200 is accepted", ["--config-version", 200], None, 0),
        ]
        for name, options, change, code in cases:
            with self.subTest(name):
                bbs = self.sample(*options)
                path = ("NODE1", "CONFIG.SL2")
                if change:
                    bbs.write(change(bbs.read(*path)), *path)
                run = bbs.run()
                if code == 0:
                    run.wait_for("Press [RETURN]:").type(b"\r")
                    self.finish(run, 0)
                else:
                    self.assertOnlyLine(self.finish(run, code), MISMATCH)

    def test_records_that_are_not_there(self):
        # A caller whose user record lies past the end of USER.SL2, and a node whose
        # record lies past the end of NODES.SL2 even after it was lengthened to the
        # configured four nodes: the READ report names the file as the door opened it.
        cases = [
            ("user record 99", ["--caller", 99], 1,
             "READ Error 100 on file C:\\BBS\\DATA\\USER.SL2"),
            ("node 5 of 4", ["--nodes", 5, "--node-records", 5], 5,
             "READ Error 100 on file C:\\BBS\\DATA\\NODES.SL2"),
        ]
        for name, options, node, line in cases:
            with self.subTest(name):
                bbs = self.sample(*options)
                run = self.finish(bbs.run(node=node), 2)
                self.assertOnlyLine(run, line)

    def test_message_file_that_cannot_be_had(self):
        # The level file is shown when there is one; otherwise ACCTINFO.MES; neither, or a
        # message folder that does not exist, stops the door with the runtime error line
        # before any row of the screen.
        def drop_general(bbs):
            os.remove(bbs.path("ACCTINFO", "ACCTINFO.MES"))

        cases = [
            ("level 20 still has its own file", 2, drop_general, "C:\\BBS\\ACCTINFO\\", None),
            ("level 30 has neither", 3, drop_general, "C:\\BBS\\ACCTINFO\\", 2),
            ("no such message folder", 2, None, "C:\\BBS\\NOWHERE\\", 3),
            ("no parameter 2: the node folder has none", 2, None, None, 2),
        ]
        for name, caller, setup, message_path, code in cases:
            with self.subTest(name):
                bbs = self.sample("--caller", caller)
                if setup:
                    setup(bbs)
                run = bbs.run(message_path=message_path)
                if code is None:
                    run.wait_for("Press [RETURN]:").type(b"\r")
                    self.finish(run, 0)
                else:
                    self.finish(run, code)
                    self.assertTrue(run.text().startswith("Runtime error %03d at " % code),
                                    run.text())
                    self.assertNotIn("User Name:", run.text())

    def test_without_parameter_2_the_node_folder_holds_the_messages(self):
        bbs = self.sample("--caller", 3)
        shutil.copy(bbs.path("ACCTINFO", "ACCTINFO.MES"), bbs.node(1))
        run = bbs.run(message_path=None).wait_for("Press [RETURN]:")
        self.addCleanup(run.close)
        self.assertEqual(run.rows()[16:16 + len(GENERAL_MESSAGE)], GENERAL_MESSAGE)
        run.type(b"\r")
        self.finish(run, 0)


if __name__ == "__main__":
    unittest.main()
