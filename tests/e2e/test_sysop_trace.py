"""The sysop's trace: every stop of the built door other than a normal end leaves one
line in the system log through syslog(3), as acctinfo among the user-level messages,
with the node folder, the exit code, the line the caller saw and the cause; the caller's
line and the exit code are those the door always gives. Three faults that give the
caller the same line (no USER.SL2, NODES.SL2 a folder, USER.SL2 not readable) leave three
different lines. ACCTINFO_SYSLOG=off leaves none, and where there is no log socket the
line is lost without a word.

Each run has a mount namespace of its own, whose /dev is an empty folder with the test's
own log socket at /dev/log (or none), so that no line of the machine's own log is
touched. Skipped where this process may not make a mount namespace.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from door_terminal import DOOR
from sample_bbs import MESSAGE_PATH, make_sample

# Runs inside the namespace: /dev is made a fresh folder, the socket (if wanted) bound
# at /dev/log, the door run with its input a pipe that stays open and silent, or one
# that the caller closes before the door starts ("closed") or once the door shows its
# final prompt ("prompt"), and what it wrote, its exit code and every datagram the socket
# received printed as JSON.
HELPER = r"""
import json, os, socket, subprocess, sys, threading
with_socket, user, cwd, door = sys.argv[1] == "1", int(sys.argv[2]), sys.argv[3], sys.argv[4]
input_ends = sys.argv[5]
args = sys.argv[6:]
if subprocess.run(["mount", "-t", "tmpfs", "none", "/dev"]).returncode != 0:
    sys.exit(77)
log = None
if with_socket:
    log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    log.bind("/dev/log")
    os.chmod("/dev/log", 0o666)
def demote():
    if user >= 0:
        os.setgid(user)
        os.setuid(user)
env = json.loads(os.environ["DOOR_ENVIRONMENT"])
reader, writer = os.pipe()
if input_ends == "closed":
    os.close(writer)
door = subprocess.Popen([door] + args, cwd=cwd, env=env, stdin=reader,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=demote)
os.close(reader)
watchdog = threading.Timer(30, door.kill)  # a door that waits for a key is not meant
watchdog.start()
output = b""
if input_ends == "prompt":
    while b"]:" not in output:  # the end of the final prompt, in any colours
        chunk = os.read(door.stdout.fileno(), 4096)
        if not chunk:
            break
        output += chunk
    os.close(writer)
output += door.stdout.read()
if input_ends == "open":
    os.close(writer)
errors = door.stderr.read()
code = door.wait()
watchdog.cancel()
lines = []
if log is not None:
    log.setblocking(False)
    while True:
        try:
            lines.append(log.recv(4096).decode("utf-8", "replace"))
        except BlockingIOError:
            break
print(json.dumps({"code": code, "output": output.decode("latin-1"),
                  "errors": errors.decode("latin-1"), "log": lines}))
"""

NOBODY = 65534
NOT_FOUND = "Error!  Could not find CONFIG.SL2 file in path."


def namespace_command():
    """unshare(1) as root; in a user namespace of its own otherwise."""
    if shutil.which("unshare") is None:
        return None
    command = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]
    probe = subprocess.run(command + ["true"], capture_output=True, timeout=30)
    return command if probe.returncode == 0 else None


NAMESPACE = namespace_command()


@unittest.skipIf(NAMESPACE is None, "no mount namespace for this process")
class TheSysopsTrace(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="acctinfo-e2e-trace-")
        os.chmod(self.directory, 0o755)
        make_sample(self.directory, "--caller", 2)
        self.node = os.path.join(self.directory, "BBS", "NODE1")
        self.data = os.path.join(self.directory, "BBS", "DATA")

    def tearDown(self):
        shutil.rmtree(self.directory, ignore_errors=True)

    def run_door(self, with_socket=True, user=-1, input_ends="open", **env):
        door_env = {k: v for k, v in os.environ.items()
                    if not (k.startswith("ACCTINFO_") or k == "REVIV")}
        door_env.update(ACCTINFO_DRIVE_C=self.directory, **env)
        result = subprocess.run(
            NAMESPACE + [sys.executable, "-c", HELPER, "1" if with_socket else "0", str(user),
                         self.node, DOOR, input_ends, "C", MESSAGE_PATH],
            env=dict(os.environ, DOOR_ENVIRONMENT=json.dumps(door_env)),
            capture_output=True, timeout=120)
        if result.returncode == 77:
            self.skipTest("no tmpfs mount in the namespace")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def assert_one_line(self, run, code, caller_line, cause, priority="<11>"):
        """<11> is LOG_USER with LOG_ERR, <13> with LOG_NOTICE."""
        self.assertEqual(run["code"], code, run)
        self.assertEqual(len(run["log"]), 1, run)
        line = run["log"][0]
        self.assertTrue(line.startswith(priority), line)
        self.assertIn(" acctinfo[", line)
        head = "]: node %s, exit %d: " % (self.node, code)
        self.assertIn(head + ('"%s": ' % caller_line if caller_line else ""), line)
        self.assertIn(cause, line)
        return line

    def test_three_faults_behind_one_line_leave_three_causes(self):
        causes = []
        os.remove(os.path.join(self.data, "USER.SL2"))
        run = self.run_door()
        self.assertIn(NOT_FOUND + "\r\n", run["output"])
        causes.append(self.assert_one_line(
            run, 0, NOT_FOUND, "open of %s/USER.SL2: file not found (DOS code 2): "
            "No such file or directory" % self.data))

        self.setUp()
        nodes = os.path.join(self.data, "NODES.SL2")
        os.remove(nodes)
        os.mkdir(nodes)
        run = self.run_door()
        causes.append(self.assert_one_line(
            run, 0, NOT_FOUND, "open of %s: access denied (DOS code 5): Is a directory" % nodes))

        # Not readable for the user the BBS runs doors as: everything else is theirs to
        # read and write.
        self.setUp()
        for folder, _, names in os.walk(self.directory):
            os.chmod(folder, 0o755)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o666)
        users = os.path.join(self.data, "USER.SL2")
        os.chmod(users, 0)
        run = self.run_door(user=NOBODY if os.geteuid() == 0 else -1)
        causes.append(self.assert_one_line(
            run, 0, NOT_FOUND, "open of %s: access denied (DOS code 5): Permission denied"
            % users))
        self.assertEqual(len(set(causes)), 3)

    def test_a_hangup_and_a_runtime_error_leave_their_lines(self):
        # The caller's input closes before the door starts, where the hang-up check and
        # the first read race to see it, or at the final prompt, where the read sees it:
        # one cause, and nothing after it.
        for input_ends in ("closed", "prompt"):
            with self.subTest(input_ends=input_ends):
                run = self.run_door(input_ends=input_ends)
                self.assertEqual("]:" in run["output"], input_ends == "prompt", run)
                line = self.assert_one_line(run, 1, None, "hang-up: the line dropped",
                                            priority="<13>")
                self.assertTrue(line.endswith(", exit 1: hang-up: the line dropped"), line)
        # A runtime error names its file as the door maps it.
        for name in ("ACCTINFO.20", "ACCTINFO.MES"):
            os.remove(os.path.join(self.directory, "BBS", "ACCTINFO", name))
        run = self.run_door()
        self.assert_one_line(run, 2, "Runtime error 002 at open of C:\\BBS\\ACCTINFO\\ACCTINFO.MES.",
                             "/BBS/ACCTINFO/ACCTINFO.MES: file not found (DOS code 2)")

    def test_off_or_no_log_leaves_nothing_and_says_nothing(self):
        os.remove(os.path.join(self.data, "USER.SL2"))
        with_log = self.run_door()
        for run in (self.run_door(ACCTINFO_SYSLOG="off"), self.run_door(with_socket=False)):
            self.assertEqual(run["log"], [])
            self.assertEqual(run["code"], with_log["code"])
            self.assertEqual(run["output"], with_log["output"])
            self.assertEqual(run["errors"], "")


if __name__ == "__main__":
    unittest.main()
