"""Eight nodes of one BBS running the door at the same moment, each from its own folder
with its own CONFIG.SL2, all sharing one data folder, while another node's program holds
the user file locked and signs up two new users: every node waits, then shows its own
caller and ends normally, and the BBS's files keep every byte they had; the node file is
only lengthened to the configured number of nodes."""
import os
import subprocess
import sys
import time
import unittest

from sample_bbs import SampleBbs, USERS

NODES = 8
NODE_COUNT = 10       # the BBS is configured for ten nodes; eight are busy
NODE_RECORDS = 9      # NODES.SL2 as written: records 0 to 8, short of nodes 9 and 10
CALLERS = [2, 3, 4, 5, 6, 1, 7, 8]  # 7 and 8 are the users the peer appends
RECORD = 128
HOLD_SECONDS = 1.5
DEADLINE_SECONDS = 60
LOCK_HOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lock_holder.py")


class Multinode(unittest.TestCase):
    def snapshot(self, bbs):
        files = [("CONFIG.SL2",)] + [("NODE%d" % n, "CONFIG.SL2") for n in range(1, NODES + 1)]
        return {parts: bbs.read(*parts) for parts in files + [("DATA", "USER.SL2"),
                                                              ("DATA", "NODES.SL2")]}

    def start_peer(self, bbs, kind):
        peer = subprocess.Popen([sys.executable, LOCK_HOLDER, bbs.path("DATA", "USER.SL2"),
                                 kind, str(HOLD_SECONDS), bbs.spare_users],
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop, peer)
        self.assertEqual(peer.stdout.readline().strip(), "locked")
        return peer

    @staticmethod
    def stop(peer):
        if peer.poll() is None:
            peer.kill()
        peer.wait()
        peer.stdout.close()

    def run_nodes(self, bbs):
        """Starts every node's door, answers each prompt with Enter as it appears, and
        gives what each showed at its prompt and when the prompt was first seen."""
        runs = {}
        for node in range(1, NODES + 1):
            runs[node] = bbs.run(mode="C", node=node)
            self.addCleanup(runs[node].close)
        shown, seen_at = {}, {}
        deadline = time.monotonic() + DEADLINE_SECONDS
        while not all(run.exited() for run in runs.values()):
            if time.monotonic() > deadline:
                self.fail("not every node ended; still running: %s" %
                          [n for n, r in runs.items() if not r.exited()])
            for node, run in runs.items():
                run.poll()
                if node not in shown and run.shows("Press [RETURN]:"):
                    seen_at[node] = time.monotonic()
                    shown[node] = run.rows()
                    run.type(b"\r")
            time.sleep(0.02)
        for run in runs.values():
            run.wait_exit()
        return runs, shown, seen_at

    def test_eight_nodes_share_the_files_while_a_peer_holds_the_user_file(self):
        for kind in ["ofd", "classic"]:
            with self.subTest(lock=kind):
                bbs = SampleBbs("--nodes", NODES, "--node-count", NODE_COUNT,
                                "--node-records", NODE_RECORDS,
                                "--callers", ",".join(str(c) for c in CALLERS))
                self.addCleanup(bbs.remove)
                before = self.snapshot(bbs)
                with open(bbs.spare_users, "rb") as f:
                    spare = f.read()
                peer = self.start_peer(bbs, kind)
                runs, shown, seen_at = self.run_nodes(bbs)
                released_at = float(peer.stdout.readline().split()[1])
                self.assertEqual(peer.wait(timeout=30), 0)

                for node, run in runs.items():
                    with self.subTest(node=node):
                        self.assertEqual(run.exit_code, 0, run.decoded()[-300:])
                        rows = shown.get(node)
                        self.assertIsNotNone(rows, "node %d never showed its prompt" % node)
                        self.assertEqual(rows[3], "Silver Lining BBS - Node %d  User Status:" % node)
                        self.assertEqual(rows[7], "User Name:          " + USERS[CALLERS[node - 1]]["name"])
                        self.assertEqual(rows[8], "Access Level Name:  " + USERS[CALLERS[node - 1]]["level"])
                        self.assertNotIn("Error", "\n".join(rows))
                        self.assertGreater(seen_at[node], released_at,
                                           "the header was read while the peer held it")
                        self.assertEqual(run.text(), "")
                        self.assertEqual(run.settings_now(), run.settings_before)

                after = self.snapshot(bbs)
                for parts in before:
                    if parts[0] == "DATA":
                        continue
                    self.assertEqual(after[parts], before[parts], os.path.join(*parts))
                users = ("DATA", "USER.SL2")
                self.assertEqual(after[users], before[users] + spare,
                                 "USER.SL2 holds the peer's new users and no other change")
                nodes = ("DATA", "NODES.SL2")
                self.assertEqual(len(after[nodes]), (NODE_COUNT + 1) * RECORD)
                self.assertEqual(after[nodes][:NODE_RECORDS * RECORD], before[nodes])
                self.assertEqual(after[nodes][NODE_RECORDS * RECORD:],
                                 bytes((NODE_COUNT + 1 - NODE_RECORDS) * RECORD))


if __name__ == "__main__":
    unittest.main()
