"""Keys as a real terminal sends them: the escape sequence of a cursor or function key
typed at the final prompt ends the screen as one key, and none of its bytes is left in
the terminal's input for the BBS to read after the door has gone."""
import fcntl
import os
import time
import unittest

from sample_bbs import SampleBbs


def unread_input(run):
    """What the caller typed that nobody has read from the terminal."""
    flags = fcntl.fcntl(run.slave, fcntl.F_GETFL)
    fcntl.fcntl(run.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        return os.read(run.slave, 1024)
    except BlockingIOError:
        return b""


class KeysAtTheFinalPrompt(unittest.TestCase):
    def setUp(self):
        self.bbs = SampleBbs("--caller", 2)

    def tearDown(self):
        self.bbs.remove()

    def test_escape_sequences_end_the_screen_as_one_key(self):
        keys = {
            "up": b"\x1b[A", "up in application mode": b"\x1bOA", "home": b"\x1b[1~",
            "page down": b"\x1b[6~", "F1": b"\x1bOP", "F12": b"\x1b[24~",
            "ctrl+right": b"\x1b[1;5C", "lone escape": b"\x1b", "plain key": b"q",
        }
        for name, sequence in keys.items():
            with self.subTest(key=name):
                run = self.bbs.run("C")
                try:
                    run.wait_for("Press [RETURN]:")
                    time.sleep(0.1)
                    run.type(sequence)
                    self.assertEqual(run.wait_exit(), 0)
                    self.assertEqual(unread_input(run), b"", "bytes of the key were left behind")
                    self.assertEqual(run.rows(), [""] * 25, "the screen is cleared at the end")
                    self.assertEqual(run.settings_now(), run.settings_before)
                finally:
                    run.close()

    def test_a_sequence_split_across_packets_is_still_one_key(self):
        run = self.bbs.run("C")
        try:
            run.wait_for("Press [RETURN]:")
            run.type(b"\x1b[")
            time.sleep(0.02)  # a slow line: the rest arrives within the escape time
            run.type(b"B")
            self.assertEqual(run.wait_exit(), 0)
            self.assertEqual(unread_input(run), b"")
        finally:
            run.close()


if __name__ == "__main__":
    unittest.main()
