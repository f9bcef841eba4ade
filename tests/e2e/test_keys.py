"""Keys as a real terminal sends them: the escape sequence of a cursor or function key,
the Enter key as CR LF or CR NUL (as telnet clients send it), and a character of several
bytes from a terminal that speaks UTF-8, typed at the final prompt, each end the screen
as one key, and none of their bytes is left in the terminal's input for the BBS to read
after the door has gone. So do they when the network splits them, at any byte, with the
rest a while after the first part, at the final prompt and at the screen's abort checks
(where an Enter key cut off after its CR would leave a NUL, which is Ctrl-2, whose scan
code 3 aborts)."""
import time
import unittest

from sample_bbs import SampleBbs

UTF8 = {"ACCTINFO_CHARSET": "utf-8"}


class KeysAtTheFinalPrompt(unittest.TestCase):
    def setUp(self):
        self.bbs = SampleBbs("--caller", 2)

    def tearDown(self):
        self.bbs.remove()

    def test_each_key_ends_the_screen_whole(self):
        # name: (bytes typed, the door's environment, what is left unread)
        keys = {
            "up": (b"\x1b[A", {}, b""), "up in application mode": (b"\x1bOA", {}, b""),
            "home": (b"\x1b[1~", {}, b""), "page down": (b"\x1b[6~", {}, b""),
            "F1": (b"\x1bOP", {}, b""), "F12": (b"\x1b[24~", {}, b""),
            "ctrl+right": (b"\x1b[1;5C", {}, b""), "lone escape": (b"\x1b", {}, b""),
            "plain key": (b"q", {}, b""),
            "CR LF": (b"\r\n", {}, b""), "CR NUL": (b"\r\0", {}, b""), "CR": (b"\r", {}, b""),
            "CR LF in UTF-8": (b"\r\n", UTF8, b""),
            "e acute in UTF-8": ("\u00e9".encode(), UTF8, b""),
            "box line in UTF-8": ("\u2550".encode(), UTF8, b""),
            "euro sign in UTF-8": ("\u20ac".encode(), UTF8, b""),
            "emoji in UTF-8": ("\U0001f600".encode(), UTF8, b""),
            # In the DOS character set each byte is a character: the first ends the
            # screen, the second is the caller's next key.
            "two DOS characters": (b"\xc3\xa9", {}, b"\xa9"),
        }
        for name, (sequence, env, left) in keys.items():
            with self.subTest(key=name):
                run = self.bbs.run("C", env=env)
                try:
                    run.wait_for("Press [RETURN]:")
                    time.sleep(0.1)
                    run.type(sequence)
                    self.assertEqual(run.wait_exit(), 0)
                    self.assertEqual(run.rows(), [""] * 25, "the screen is cleared at the end")
                    self.assertEqual(run.settings_now(), run.settings_before)
                    self.assertEqual(run.unread_input(), left, "bytes of the key were left behind")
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
            self.assertEqual(run.unread_input(), b"\x1b[A")
        finally:
            run.close()


SPLIT_GAPS_SECONDS = (0, 0.05, 0.12)


class KeysSplitAcrossPackets(unittest.TestCase):
    def setUp(self):
        self.bbs = SampleBbs("--caller", 2)

    def tearDown(self):
        self.bbs.remove()

    def test_a_key_split_at_any_byte_is_one_key_at_the_final_prompt(self):
        keys = {
            "up": (b"\x1b[A", {}), "F12": (b"\x1b[24~", {}), "F1": (b"\x1bOP", {}),
            "CR LF": (b"\r\n", {}), "CR NUL": (b"\r\0", {}),
            "e acute in UTF-8": ("\u00e9".encode(), UTF8),
            "box line in UTF-8": ("\u2550".encode(), UTF8),
        }
        for name, (sequence, env) in keys.items():
            for split in range(1, len(sequence)):
                for gap in SPLIT_GAPS_SECONDS:
                    with self.subTest(key=name, split=split, gap=gap):
                        run = self.bbs.run("C", env=env)
                        try:
                            run.wait_for("Press [RETURN]:")
                            time.sleep(0.05)
                            run.type(sequence[:split])
                            time.sleep(gap)
                            run.type(sequence[split:])
                            self.assertEqual(run.wait_exit(), 0)
                            self.assertEqual(run.unread_input(), b"",
                                             "bytes of the key were left behind")
                        finally:
                            run.close()

    def test_an_enter_key_split_after_its_cr_is_one_key_at_the_abort_checks(self):
        for tail in (b"\0", b"\n"):
            for gap in SPLIT_GAPS_SECONDS:
                with self.subTest(tail=tail, gap=gap):
                    run = self.bbs.run("C", early_input=b"\r", isig=False, crnl=False)
                    try:
                        time.sleep(gap)
                        run.type(tail)
                        run.wait_for("Press [RETURN]:")
                        time.sleep(0.05)
                        run.type(b"q")
                        self.assertEqual(run.wait_exit(), 0, run.text())
                        self.assertFalse(run.shows("ABORTED!"))
                        self.assertEqual(run.unread_input(), b"")
                    finally:
                        run.close()


if __name__ == "__main__":
    unittest.main()
