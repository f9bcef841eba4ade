"""A DOS node of the same BBS under a DOS emulator on this machine, busy with the BBS's
files while the door runs again and again on node 1: the lock peer
(tests/platform/lock_peer) in its DOS-node role makes each of its transfers as such an
emulator does, under flock, refused with DOS error 5 when another open file holds a
conflicting lock over the range. Each DOS node is busy before the door's first run
starts and until its last has ended. The door holds no DOS lock on any of the ranges it
uses, so the DOS node must never be refused, neither its writes nor its reads; and every
run of the door must still show its caller's screen, with every file as it was except
the node file's zero records."""
import os
import subprocess
import unittest

from door_terminal import BUILD_DIR
from sample_bbs import SampleBbs, USERS

LOCK_PEER = os.path.join(BUILD_DIR, "tests", "platform", "lock_peer")
DOOR_RUNS = 20
PAUSE_MICROSECONDS = 10   # between two transfers of the DOS node
NODE_RECORDS = 2          # NODES.SL2 cut back to records 0 and 1 before each run
NODE_COUNT = 4
RECORD = 128
CALLER = 1                # record 1 of USER.SL2: bytes 12 to 311, of which the door reads 256

# What each DOS node writes (w) and reads (r) in turn, by file: in USER.SL2 the caller's
# record, the next one and a range across both; in NODES.SL2 node 1's record and the
# records that the door adds; the whole of the BBS's CONFIG.SL2.
RANGES = {
    ("DATA", "USER.SL2"): [("rw", 12, 256), ("rw", 312, 300), ("rw", 200, 200)],
    ("DATA", "NODES.SL2"): [("rw", RECORD, RECORD), ("r", 2 * RECORD, 3 * RECORD)],
    ("CONFIG.SL2",): [("rw", 0, 6858)],
}


class DosNode:
    """The lock peer on one file, busy as a DOS node until stopped."""

    def __init__(self, path, ranges):
        self.process = subprocess.Popen([LOCK_PEER, path], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        words = " ".join("%s %d %d" % r for r in ranges)
        self.process.stdin.write("dos-busy %d %s\n" % (PAUSE_MICROSECONDS, words))
        self.process.stdin.flush()

    def wait_busy(self):
        """Returns once every range has had a transfer."""
        answer = self.process.stdout.readline().strip()
        if answer != "busy":
            raise AssertionError("the DOS node answered %r" % answer)

    def stop(self):
        """The counts: reads, refused reads, writes, refused writes."""
        self.process.stdin.write("stop\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().split()
        self.process.stdin.write("quit\n")
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        if len(answer) != 8 or answer[0] != "reads":
            raise AssertionError("the DOS node answered %r" % answer)
        return int(answer[1]), int(answer[3]), int(answer[5]), int(answer[7])

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class EmulatedDosNode(unittest.TestCase):
    def test_an_emulated_dos_node_is_never_refused_where_the_door_holds_no_lock(self):
        bbs = SampleBbs("--caller", CALLER, "--node-count", NODE_COUNT,
                        "--node-records", NODE_RECORDS)
        self.addCleanup(bbs.remove)
        before = {parts: bbs.read(*parts) for parts in RANGES}
        nodes = {}
        for parts, ranges in RANGES.items():
            nodes[parts] = DosNode(bbs.path(*parts), ranges)
            self.addCleanup(nodes[parts].kill)
        for node in nodes.values():
            node.wait_busy()

        for _ in range(DOOR_RUNS):
            # Each run lengthens the node file again: the door writes while the DOS node
            # reads the records it adds.
            os.truncate(bbs.path("DATA", "NODES.SL2"), NODE_RECORDS * RECORD)
            with bbs.run(mode="C", node=1) as run:
                run.wait_for("Press [RETURN]:", timeout=30)
                rows = run.rows()
                run.type(b"\r")
                self.assertEqual(run.wait_exit(), 0, run.decoded()[-300:])
                self.assertIn("User Name:          " + USERS[CALLER]["name"], rows)
                self.assertNotIn("Error", run.decoded())

        counts = {parts: node.stop() for parts, node in nodes.items()}
        for parts, (reads, refused_reads, writes, refused_writes) in counts.items():
            with self.subTest(file=os.path.join(*parts)):
                self.assertGreater(reads, 0)
                self.assertGreater(writes, 0)
                self.assertEqual((refused_reads, refused_writes), (0, 0),
                                 "%d of %d reads and %d of %d writes refused over %d door runs"
                                 % (refused_reads, reads, refused_writes, writes, DOOR_RUNS))
        for parts in [("DATA", "USER.SL2"), ("CONFIG.SL2",)]:
            self.assertEqual(bbs.read(*parts), before[parts], os.path.join(*parts))
        nodes_file = bbs.read("DATA", "NODES.SL2")
        self.assertEqual(nodes_file[:NODE_RECORDS * RECORD], before[("DATA", "NODES.SL2")])
        self.assertEqual(nodes_file[NODE_RECORDS * RECORD:],
                         bytes((NODE_COUNT + 1 - NODE_RECORDS) * RECORD))


if __name__ == "__main__":
    unittest.main()
