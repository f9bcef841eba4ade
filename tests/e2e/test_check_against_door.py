"""acctinfo-check held against the real door on damaged node folders (see
damaged_node_folders.py): on every folder the check writes nothing and gives only OK, WARN
and FAIL lines; where it passes, the door shows the status screen and ends with exit code
0; where it fails for the caller online, the door stops. The counts are printed.

The folders are the first ACCTINFO_DAMAGED_FOLDERS (300 unless set;
bench/check_against_door.sh runs 10,000 unless told otherwise) made from the fixed seed, so a fault found once is found again."""
import os
import unittest

import damaged_node_folders

FOLDERS = int(os.environ.get("ACCTINFO_DAMAGED_FOLDERS") or 300)


class CheckAgainstDoor(unittest.TestCase):
    def test_the_check_says_what_the_door_will_do(self):
        tally = damaged_node_folders.hold(FOLDERS)
        print("\n" + tally.summary())
        faults = "\n\n".join(tally.faults)
        self.assertEqual(tally.folders, FOLDERS)
        self.assertEqual(tally.faulty, 0, faults)
        self.assertEqual((tally.false_ok, tally.false_fail), (0, 0), faults)
        # The folders cover both answers, and the damages that stop only some callers.
        self.assertGreater(tally.check_ok, FOLDERS // 5, tally.summary())
        self.assertGreater(tally.check_stop, FOLDERS // 5, tally.summary())
        self.assertGreater(tally.some_callers, 0, tally.summary())


if __name__ == "__main__":
    unittest.main()
