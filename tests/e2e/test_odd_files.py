"""Files that are not what they should be: a NODES.SL2 that is a folder, a sparse file
of gigabytes or the node's CONFIG.SL2 itself, message files that are a FIFO or a device, and a message path as long as a
parameter can be. The door
never opens anything but an ordinary file, so none of these can hang it: each ends with
the door's own line and exit code."""
import hashlib
import os
import unittest

from sample_bbs import SampleBbs, GENERAL_MESSAGE

NOT_FOUND = "Error!  Could not find CONFIG.SL2 file in path."


class OddFiles(unittest.TestCase):
    def sample(self, *options):
        bbs = SampleBbs(*options)
        self.addCleanup(bbs.remove)
        return bbs

    def finish(self, run, code):
        self.addCleanup(run.close)
        self.assertEqual(run.wait_exit(timeout=10), code, "screen:\n%s" % run.text())
        self.assertEqual(run.settings_now(), run.settings_before)
        return run

    def test_node_file_that_is_a_folder_counts_as_missing(self):
        bbs = self.sample("--caller", 2)
        os.remove(bbs.path("DATA", "NODES.SL2"))
        os.mkdir(bbs.path("DATA", "NODES.SL2"))
        run = self.finish(bbs.run("C"), 0)
        self.assertEqual(run.text(), NOT_FOUND)
        self.assertTrue(os.path.isdir(bbs.path("DATA", "NODES.SL2")))

    def test_node_file_that_is_the_config_is_passed_over(self):
        # With 60 nodes the lengthening would write zero records over the end of the
        # configuration and past it, and the next run would say "Version mismatch". A
        # link passed over leaves the node folder's NODES.SL2, where there is one; the
        # data path cut short leaves none (its USER.SL2 would be the configuration too).
        cut_data_path = b"C:\\BBS\\NODE1\\CONFIG.SL2\0"
        data_path_at = 155
        for road, fallback in [("symbolic link", False), ("symbolic link", True),
                               ("hard link", False), ("hard link", True),
                               ("data path cut by a NUL", False)]:
            with self.subTest(road=road, fallback=fallback):
                bbs = self.sample("--caller", 2, "--node-count", 60)
                config = os.path.join(bbs.node(1), "CONFIG.SL2")
                nodes = bbs.path("DATA", "NODES.SL2")
                in_node_folder = os.path.join(bbs.node(1), "NODES.SL2")
                if fallback:
                    os.rename(nodes, in_node_folder)
                else:
                    os.remove(nodes)
                if road == "symbolic link":
                    os.symlink(os.path.join("..", "NODE1", "CONFIG.SL2"), nodes)
                elif road == "hard link":
                    os.link(config, nodes)
                else:
                    with open(config, "r+b") as f:
                        f.seek(data_path_at)
                        f.write(bytes([len(cut_data_path)]) + cut_data_path)
                before = bbs.read("NODE1", "CONFIG.SL2")
                if fallback:
                    run = bbs.run("C").wait_for("Press [RETURN]:", timeout=10)
                    self.addCleanup(run.close)
                    self.assertIn("User Name:          Anna Lindqvist", run.rows())
                    run.type(b"\r")
                    self.finish(run, 0)
                    self.assertEqual(os.path.getsize(in_node_folder), 61 * 128)
                else:
                    run = self.finish(bbs.run("C"), 0)
                    self.assertEqual(run.text(), NOT_FOUND)
                self.assertEqual(bbs.read("NODE1", "CONFIG.SL2"), before)
                bbs.remove()

    def test_node_file_of_gigabytes_is_long_enough_and_never_written(self):
        # More records than a 32-bit count holds: nothing to lengthen, and the caller's
        # node record stays where it is.
        for size in [2**31 - 128, 2**31 + 128, 2**32 + 128]:
            with self.subTest(size=size):
                bbs = self.sample("--caller", 2)
                nodes = bbs.path("DATA", "NODES.SL2")
                os.truncate(nodes, size)
                before = hashlib.sha256(open(nodes, "rb").read(4096)).hexdigest()
                run = bbs.run("C").wait_for("Press [RETURN]:", timeout=10)
                self.addCleanup(run.close)
                self.assertIn("User Name:          Anna Lindqvist", run.rows())
                run.type(b"\r")
                self.finish(run, 0)
                self.assertEqual(os.path.getsize(nodes), size)
                self.assertEqual(hashlib.sha256(open(nodes, "rb").read(4096)).hexdigest(), before)
                bbs.remove()

    def test_level_file_that_is_a_fifo_is_passed_over_for_the_general_file(self):
        bbs = self.sample("--caller", 2)  # main level 20: ACCTINFO.20 is the level file
        os.remove(bbs.path("ACCTINFO", "ACCTINFO.20"))
        os.mkfifo(bbs.path("ACCTINFO", "ACCTINFO.20"))
        run = bbs.run("C").wait_for("Press [RETURN]:")
        self.addCleanup(run.close)
        for line in GENERAL_MESSAGE:
            if line:
                self.assertIn(line, run.rows())
        run.type(b"\r")
        self.finish(run, 0)

    def test_general_file_that_is_a_fifo_or_a_device_is_refused(self):
        for kind in ["fifo", "device"]:
            with self.subTest(kind=kind):
                bbs = self.sample("--caller", 3)  # level 30 has no file of its own
                general = bbs.path("ACCTINFO", "ACCTINFO.MES")
                os.remove(general)
                if kind == "fifo":
                    os.mkfifo(general)
                else:
                    os.symlink("/dev/zero", general)
                run = self.finish(bbs.run("C"), 5)
                self.assertEqual(run.text(),
                                 "Runtime error 005 at open of C:\\BBS\\ACCTINFO\\ACCTINFO.MES.")

    def test_message_path_of_255_characters(self):
        bbs = self.sample("--caller", 2)
        for length in [255, 300]:  # a longer parameter is cut to 255, as DOS strings are
            with self.subTest(length=length):
                path = "C:\\" + "A" * (length - 3)
                run = self.finish(bbs.run("C", message_path=path), 3)
                kept = "C:\\" + "A" * 252
                self.assertEqual(run.decoded().count("Runtime error 003 at open of " + kept), 1)
                self.assertIn("ACCTINFO.MES.", run.decoded())


if __name__ == "__main__":
    unittest.main()
