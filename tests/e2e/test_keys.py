"""Keys as a real terminal sends them: the escape sequence of a cursor or function key
typed at the final prompt ends the screen as one key, and none of its bytes is left in
the terminal's input for the BBS to read after the door has gone. (A sequence split
across packets is covered by the runtime's own tests, on a fake clock.)"""
import fcntl
import os
import termios
import time
import unittest

from sample_bbs import SampleBbs


def unread_input(run):
    """What the caller typed that nobody has read from the terminal. The door has put the
    terminal back in line mode, where a read sees nothing before a line end; the bytes
    are taken raw instead (this changes the settings: compare them first)."""
    settings = termios.tcgetattr(run.slave)
    settings[3] &= ~termios.ICANON
    settings[6][termios.VMIN] = 0
    settings[6][termios.VTIME] = 0
    termios.tcsetattr(run.slave, termios.TCSANOW, settings)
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
                    self.assertEqual(run.rows(), [""] * 25, "the screen is cleared at the end")
                    self.assertEqual(run.settings_now(), run.settings_before)
                    self.assertEqual(unread_input(run), b"", "bytes of the key were left behind")
                finally:
                    run.close()

    def test_a_key_typed_after_the_door_has_gone_stays_for_the_bbs(self):
        # The check above sees bytes that nobody read: a key typed once the door has
        # ended is still there for the BBS.
        run = self.bbs.run("C")
        try:
            run.wait_for("Press [RETURN]:")
            run.type(b"q")
            self.assertEqual(run.wait_exit(), 0)
            run.type(b"\x1b[A")
            time.sleep(0.1)
            self.assertEqual(unread_input(run), b"\x1b[A")
        finally:
            run.close()


if __name__ == "__main__":
    unittest.main()
