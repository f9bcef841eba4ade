"""acctinfo-check on node folders of the sample BBS, as a sysop runs it: a good node folder
passes with nothing but OK lines and exit code 0; each broken one (broken the way
sysops break them: a folder that is no node, dangling links, a file where a folder
should be, files that cannot be read or written, a drive variable that names nothing,
files of another BBS version or of the wrong length) gives the FAIL or WARN line that
names the problem, what caused it and its exit code. Without a message folder the
message files are looked for in the node folder, as the door looks for them; a header
that another node holds just now is a warning to look again, never a damaged file. No
run changes a byte of the BBS or leaves a file behind, and arguments it cannot take give
exit code 2.

The check run is the build's, or the one ACCTINFO_CHECK names (an installed one)."""
import os
import shutil
import subprocess
import tempfile
import unittest

from damaged_node_folders import CHECK, NOBODY, open_to_everyone, snapshot
from sample_bbs import SampleBbs, MESSAGE_PATH

NOT_FOUND = "Error!  Could not find CONFIG.SL2 file in path."


def run_check(args, env=None, cwd=None, other_user=False):
    full_env = {k: v for k, v in os.environ.items()
                if not (k.startswith("ACCTINFO_") or k == "REVIV")}
    full_env.update(env or {})
    preexec = None
    if other_user and os.geteuid() == 0:
        # Root reads and writes whatever the permissions say: the user the BBS runs doors
        # as is someone else.
        def preexec():
            os.setgid(NOBODY)
            os.setuid(NOBODY)
    return subprocess.run([CHECK] + list(args), env=full_env, cwd=cwd, capture_output=True,
                          text=True, timeout=60, preexec_fn=preexec)


def restore_permissions(path):
    """The tests' own user may again list, enter and remove everything under path."""
    if os.path.islink(path):
        return
    if os.path.isdir(path):
        os.chmod(path, 0o755)
        for name in os.listdir(path):
            restore_permissions(os.path.join(path, name))
    else:
        os.chmod(path, 0o644)


class CheckNodeFolders(unittest.TestCase):
    def sample(self, *options):
        bbs = SampleBbs(*options)
        self.addCleanup(bbs.remove)
        return bbs

    def check(self, bbs, args, env=None, cwd=None, other_user=False):
        """Runs the check on the sample with its drive C (env: more variables, None taking
        one away) and checks that the BBS's files are as they were."""
        env = {k: v for k, v in bbs.env(**(env or {})).items() if v is not None}
        before = snapshot(bbs.root)
        result = run_check(args, env=env, cwd=cwd, other_user=other_user)
        self.assertEqual(snapshot(bbs.root), before, "the check changed the BBS's files")
        self.assertEqual(result.stderr, "")
        lines = result.stdout.splitlines()
        for line in lines:
            self.assertRegex(line, r"^(OK|WARN|FAIL) ")
        return result.returncode, lines

    def test_a_good_node_folder_passes(self):
        bbs = self.sample("--caller", 2)
        code, lines = self.check(bbs, [bbs.node(1), MESSAGE_PATH])
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertEqual([line for line in lines if not line.startswith("OK ")], [])
        self.assertIn("OK   BBS \"Silver Lining\", node 1 of 4 nodes", lines)
        self.assertIn("OK   the caller on node 1 is user 2, whose record is in USER.SL2", lines)
        self.assertIn("OK   the caller on node 1, of level 20, is shown ACCTINFO.20: 2 lines", lines)

    def test_the_node_folder_is_the_current_one_by_default(self):
        bbs = self.sample("--callers", "2,5")
        shutil.copy(bbs.path("ACCTINFO", "ACCTINFO.MES"), bbs.node(2))
        code, lines = self.check(bbs, [], cwd=bbs.node(2))
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("OK   node folder .", lines)
        self.assertIn("OK   the caller on node 2 is user 5, whose record is in USER.SL2", lines)

    def test_without_a_message_folder_the_message_files_are_the_node_folders(self):
        """As the door without its second parameter: a node folder with no ACCTINFO.MES is a
        stop for the caller online, and one that holds the message files passes."""
        bbs = self.sample("--caller", 2)
        code, lines = self.check(bbs, [bbs.node(1)])
        report = "\n".join(lines)
        self.assertEqual(code, 1, report)
        self.assertIn("OK   message folder not given: the door, run without its second parameter, "
                      "looks for the message files in the node folder, and so does the check",
                      lines)
        self.assertIn("FAIL the caller on node 1, of level 20, is shown ACCTINFO.MES, which does "
                      "not open (no such file): the door stops with \"Runtime error 002 at open of "
                      "ACCTINFO.MES.\"", lines)
        with bbs.run(message_path=None) as door:
            self.assertEqual(door.wait_exit(), 2)
            self.assertIn("Runtime error 002 at open of ACCTINFO.MES.", door.text())

        for name in ("ACCTINFO.MES", "ACCTINFO.20"):
            shutil.copy(bbs.path("ACCTINFO", name), bbs.node(1))
        code, lines = self.check(bbs, [bbs.node(1)])
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("OK   ACCTINFO.MES is there, in the node folder: ACCTINFO.MES in the node "
                      "folder, 4 lines", lines)
        self.assertIn("OK   the caller on node 1, of level 20, is shown ACCTINFO.20: 2 lines", lines)

    def test_a_header_another_node_holds_now_is_a_warning_to_look_again(self):
        """A healthy BBS with a caller logging on: another node holds USER.SL2's header and
        records for a moment. The check says who holds which bytes and to run it again,
        never that the file is damaged, and passes once the node has let go."""
        bbs = self.sample("--caller", 2)
        holder = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "lock_holder.py"),
             bbs.path("DATA", "USER.SL2"), "classic", "30"],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "locked")
        code, lines = self.check(bbs, [bbs.node(1), MESSAGE_PATH])
        report = "\n".join(lines)
        self.assertEqual(code, 0, report)
        # The holder's locks of the header and of every record are one to Linux.
        self.assertIn("WARN USER.SL2: its header is held by another process now: bytes 0 to "
                      "the end are locked by process %d (a write lock). The door waits for it, "
                      "up to about a minute, as for every node's lock. Run the check again in a "
                      "moment; if it stays held, the program that holds it has hung."
                      % holder.pid, lines)
        self.assertIn("OK   USER.SL2: region locks keep two processes apart (another process's "
                      "lock over the records and past them kept out a lock far past the "
                      "records)", lines)
        self.assertNotIn("backup", report)
        holder.kill()
        holder.wait()
        code, lines = self.check(bbs, [bbs.node(1), MESSAGE_PATH])
        self.assertEqual([line for line in lines if not line.startswith("OK ")], [])

    def test_a_dosbox_holding_the_files_is_a_warning_with_its_pid(self):
        """A DOSBox process (here a copy of sleep under that program name) holds NODES.SL2
        and USER.SL2 open: the check warns with its pid and what follows, and passes. Run
        as a user who may not look at the process's open files, it says that instead."""
        bbs = self.sample("--caller", 2)
        programs = tempfile.mkdtemp(prefix="acctinfo-programs-")
        self.addCleanup(shutil.rmtree, programs)
        dosbox = os.path.join(programs, "dosbox")
        shutil.copy("/bin/sleep", dosbox)
        files = [open(bbs.path("DATA", name), "rb") for name in ("NODES.SL2", "USER.SL2")]
        for f in files:
            self.addCleanup(f.close)
        # Popen returns once the program has been executed, so /proc shows it as dosbox.
        process = subprocess.Popen([dosbox, "600"], stdin=files[0], stdout=files[1])
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        code, lines = self.check(bbs, [bbs.node(1), MESSAGE_PATH])
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("WARN dosbox (pid %d) holds USER.SL2 and NODES.SL2 open, and DOSBox takes "
                      "no locks on its drives: its DOS nodes and this door can overwrite each "
                      "other's records, and its writes reach the files only when it closes "
                      "them. Run the BBS's DOS nodes in an emulator whose drives take flock and "
                      "OFD locks, or keep DOSBox away from the BBS's files while the BBS runs."
                      % process.pid, lines)
        self.assertEqual([line for line in lines if line.startswith("WARN ")
                          and "(pid %d)" % process.pid not in line], [])
        if os.geteuid() != 0:
            print("skipped the run as another user: it needs root to change users")
            return
        open_to_everyone(bbs.root)
        code, lines = self.check(bbs, [bbs.node(1), MESSAGE_PATH], other_user=True)
        self.assertEqual(code, 0, "\n".join(lines))
        self.assertIn("WARN dosbox (pid %d): the check may not look at which files this process "
                      "of DOSBox holds open (Permission denied; a process of another user)."
                      % process.pid, "\n".join(lines))

    def test_broken_node_folders(self):
        """Each case breaks the sample BBS in one way. setup(bbs) breaks it and gives the
        check's arguments and environment; the check must give a line with the verdict and
        the text, and the exit code."""

        def folder(path):
            return lambda bbs: {"args": [path(bbs), MESSAGE_PATH]}

        def node1(**more):
            return dict({"args": [None, MESSAGE_PATH]}, **more)

        def replace(relative, data_of):
            def setup(bbs):
                bbs.write(data_of(bbs.read(*relative)), *relative)
                return node1()
            return setup

        def written(*options, node=1):
            def setup(bbs):
                bbs.rewrite(*options)
                return {"args": [bbs.node(node), MESSAGE_PATH]}
            return setup

        def remove(*relative):
            def setup(bbs):
                os.remove(bbs.path(*relative))
                return node1()
            return setup

        def dangling(*relative):
            def setup(bbs):
                os.remove(bbs.path(*relative))
                os.symlink(os.path.join(bbs.root, "gone"), bbs.path(*relative))
                return node1()
            return setup

        def config_as_nodes(bbs):
            os.remove(bbs.path("DATA", "NODES.SL2"))
            os.symlink(os.path.join("..", "NODE1", "CONFIG.SL2"), bbs.path("DATA", "NODES.SL2"))
            return node1()

        def file_for_folder(bbs):
            shutil.rmtree(bbs.data)
            bbs.write(b"not a folder", "DATA")
            return node1()

        def empty_folder(bbs):
            os.mkdir(os.path.join(bbs.root, "empty"))
            return {"args": [os.path.join(bbs.root, "empty")]}

        def dangling_node(bbs):
            os.symlink(os.path.join(bbs.root, "NODE9"), os.path.join(bbs.root, "node-link"))
            return {"args": [os.path.join(bbs.root, "node-link")]}

        def reviv_only(bbs):
            os.mkdir(os.path.join(bbs.root, "elsewhere"))
            return {"args": [os.path.join(bbs.root, "elsewhere")], "env": {"REVIV": "C:\\BBS"}}

        def permissions(mode, *relative):
            def setup(bbs):
                open_to_everyone(bbs.root)
                os.chmod(bbs.path(*relative), mode)
                return node1(other_user=True)
            return setup

        def loop(*relative):
            def setup(bbs):
                os.remove(bbs.path(*relative))
                os.symlink(bbs.path(*relative), bbs.path(*relative))
                return node1()
            return setup

        cases = [
            ("a folder that is not a node", empty_folder, "FAIL",
             "CONFIG.SL2: not in the node folder, and REVIV is not set: the door says \"%s\""
             % NOT_FOUND, 1),
            ("a node folder that is not there", folder(lambda bbs: bbs.node(9)), "FAIL",
             "NODE9 is not there.", 1),
            ("a node folder that is a dangling link", dangling_node, "FAIL",
             "NODE9, which does not exist. Give the folder that holds the node's CONFIG.SL2.",
             1),
            ("a file where the node folder should be",
             folder(lambda bbs: bbs.path("NODE1", "CONFIG.SL2")), "FAIL",
             "CONFIG.SL2 is a file, not a folder.", 1),
            ("CONFIG.SL2 a dangling link", dangling("NODE1", "CONFIG.SL2"), "FAIL",
             "CONFIG.SL2: not in the node folder (CONFIG.SL2 is a symbolic link to", 1),
            ("CONFIG.SL2 one byte short", replace(("NODE1", "CONFIG.SL2"), lambda d: d[:-1]),
             "FAIL", "CONFIG.SL2 found in the node folder is 6857 bytes long, not 6858: the door "
             "stops with \"Version mismatch -- Please run CONFIG program\"", 1),
            ("CONFIG.SL2 of version 199", written("--config-version", 199), "FAIL",
             "CONFIG.SL2 found in the node folder has version 199, below 200", 1),
            ("CONFIG.SL2 only through REVIV", reviv_only, "FAIL",
             "no CONFIG.SL2 in the node folder: the door finds the BBS's in the BBS folder "
             "that REVIV names", 1),
            ("no drive variable", lambda bbs: node1(env={"ACCTINFO_DRIVE_C": None}), "FAIL",
             "drive C: has no folder: the data path C:\\BBS\\DATA\\ names it, and "
             "ACCTINFO_DRIVE_C is not set.", 1),
            ("a drive variable that names nothing",
             lambda bbs: node1(env={"ACCTINFO_DRIVE_C": bbs.root + "/nothing"}), "FAIL",
             "/nothing names no folder: ", 1),
            ("a file where the data folder should be", file_for_folder, "FAIL",
             "data path C:\\BBS\\DATA\\ leads to ", 1),
            ("no USER.SL2", remove("DATA", "USER.SL2"), "FAIL",
             "USER.SL2 does not open at ", 1),
            ("USER.SL2 a dangling link", dangling("DATA", "USER.SL2"), "FAIL",
             "(it is a symbolic link to ", 1),
            ("USER.SL2 a loop of symbolic links", loop("DATA", "USER.SL2"), "FAIL",
             "(it cannot be looked at: a loop of symbolic links (Too many levels of symbolic "
             "links)): the door says \"%s\". Make each symbolic link on the way lead to a real "
             "file or folder." % NOT_FOUND, 1),
            ("USER.SL2 not readable", permissions(0o000, "DATA", "USER.SL2"), "FAIL",
             "USER.SL2: neither readable nor writable by this user", 1),
            ("USER.SL2 read-only", permissions(0o444, "DATA", "USER.SL2"), "FAIL",
             "USER.SL2: readable but not writable by this user (access denied (5), no "
             "permission for the user it runs as (Permission denied)): the door "
             "opens it for reading and writing, and says \"%s\"" % NOT_FOUND, 1),
            ("a node folder the user may not enter", permissions(0o600, "NODE1"), "FAIL",
             "cannot be entered: no permission for the user it runs as (Permission denied)", 1),
            ("no NODES.SL2", remove("DATA", "NODES.SL2"), "FAIL",
             "NODES.SL2 opens neither in the data path", 1),
            ("NODES.SL2 a link to CONFIG.SL2", config_as_nodes, "FAIL",
             "(NODES.SL2 in the node folder: no such file): the door says \"%s\". Make "
             "NODES.SL2 a file of its own, not a link to CONFIG.SL2." % NOT_FOUND, 1),
            ("a node number past the node file",
             written("--nodes", 7, "--node-records", 5, node=7), "FAIL",
             "node 7 has no record in NODES.SL2, whose records are 0 to 4 once the door has "
             "lengthened it: the door stops with \"READ Error 100 on file "
             "C:\\BBS\\DATA\\NODES.SL2\"", 1),
            ("a caller past the last user", written("--caller", 9), "FAIL",
             "node 1's record names user 9, who has no record in USER.SL2: the door stops with "
             "\"READ Error 100 on file C:\\BBS\\DATA\\USER.SL2\"", 1),
            ("nobody online", written("--caller", 0), "WARN",
             "nobody is online on node 1 now", 0),
            ("a node file the door lengthens",
             replace(("DATA", "NODES.SL2"), lambda d: d[:3 * 128]), "OK",
             "NODES.SL2: the door lengthens it to 5 records (0 to 4)", 0),
            ("a user file ending in part of a record",
             replace(("DATA", "USER.SL2"), lambda d: d + bytes(100)), "WARN",
             "USER.SL2 ends in part of a record (100 of 300 bytes)", 0),
            ("no ACCTINFO.MES", remove("ACCTINFO", "ACCTINFO.MES"), "FAIL",
             "(no such file): the door stops with \"Runtime error 002 at open of "
             "C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\" for every caller whose level has no file of its "
             "own", 1),
            ("ACCTINFO.MES a folder", lambda bbs: (os.remove(bbs.path("ACCTINFO", "ACCTINFO.MES")),
                                                   os.mkdir(bbs.path("ACCTINFO", "ACCTINFO.MES")),
                                                   node1())[-1], "FAIL",
             "(it is a folder, not a file): the door stops with \"Runtime error 005 at open of "
             "C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\"", 1),
            ("the caller's level file unreadable", permissions(0o000, "ACCTINFO", "ACCTINFO.20"),
             "FAIL", "the caller on node 1, of level 20, is shown ACCTINFO.20, which does not "
             "open (it does not open for reading: access denied (5), no permission for the user "
             "it runs as (Permission denied)): the door stops with \"Runtime error 005 at open "
             "of C:\\BBS\\ACCTINFO\\ACCTINFO.20.\"", 1),
            ("a message folder without its backslash",
             lambda bbs: {"args": [None, "C:\\BBS\\ACCTINFO"]}, "WARN",
             "message folder C:\\BBS\\ACCTINFO does not end in a backslash", 1),
        ]
        for name, setup, verdict, text, code in cases:
            with self.subTest(name):
                bbs = self.sample("--caller", 2)
                how = setup(bbs)
                args = [bbs.node(1) if a is None else a for a in how["args"]]
                got, lines = self.check(bbs, args, env=how.get("env"),
                                        other_user=how.get("other_user", False))
                report = "\n".join(lines)
                self.assertTrue(any(line.startswith(verdict + " ") and text in line
                                    for line in lines), report)
                self.assertEqual(got, code, report)
                restore_permissions(bbs.root)
                bbs.remove()

    def test_arguments_it_cannot_take(self):
        bbs = self.sample()
        for args in (["a", "b", "c"], ["-x"], [""], ["--verbose", bbs.node(1)]):
            with self.subTest(args=args):
                result = run_check(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn("usage: acctinfo-check [NODE-FOLDER] [MESSAGE-FOLDER]",
                              result.stderr)
        result = run_check(["--help"])
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: acctinfo-check", result.stdout)


if __name__ == "__main__":
    unittest.main()
