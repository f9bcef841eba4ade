"""The sample BBS that tools/make_sample_bbs writes, set up in a temporary folder for one
test, with what the tests need to know about it: where its files are, who its users are
and how the door is started on one of its nodes (drive C: is the sample's root)."""
import os
import shutil
import subprocess
import tempfile

from door_terminal import BUILD_DIR, DoorRun

MAKE_SAMPLE = os.path.join(BUILD_DIR, "make_sample_bbs")
MESSAGE_PATH = "C:\\BBS\\ACCTINFO\\"

BBS_NAME = "Silver Lining"
RECORD_SIZE = 300
DATA_OFFSET = 12

# What the status screen shows for each sample user, by record number: name (as the
# caller reads it), level name, levels, attribute letters, limits and expiry text.
USERS = {
    1: dict(name="Frank Castellan", level="SysOp Account", main=255, file=255,
            letters="ABCDEFGHIJKLMNOPQRSTUVWX", daily=999, session=999,
            expiry="No Expiration Date Set"),
    2: dict(name="Anna Lindqvist", level="Validated User", main=20, file=20,
            letters="AB", daily=60, session=30, expiry="March 5, 1993"),
    3: dict(name="Bob Miller", level="Contributor", main=30, file=30,
            letters="ABC", daily=90, session=45, expiry="No Expiration Date Set"),
    4: dict(name="J\u00fcrgen M\u00fcller", level="New User", main=10, file=10,
            letters="", daily=30, session=15, expiry="December 31, 1999"),
    5: dict(name="Carla Diaz", level="Undefined Level", main=20, file=20,
            letters="AB", daily=75, session=30, expiry="July 4, 1996"),
    6: dict(name="Dana Kowalski", level="Co-SysOp", main=100, file=100,
            letters="ABCDEFGHIJKLMNOP", daily=180, session=90, expiry="January 1, 1998"),
    # The spare users, which a peer appends to USER.SL2 (records 7 and 8).
    7: dict(name="Erik Newcomer", level="New User", main=10, file=10,
            letters="", daily=30, session=15, expiry="June 30, 1997"),
    8: dict(name="Fiona Late", level="Privileged", main=50, file=50,
            letters="ABCDE", daily=120, session=60, expiry="No Expiration Date Set"),
}

GENERAL_MESSAGE = [
    "Thank you for calling Silver Lining!",
    "To upgrade your access, leave a note to the SysOp.",
    "",
    "Remember: the file areas are open around the clock.",
]
LEVEL_20_MESSAGE = [
    "As a Validated User you may download 2 MB a day.",
    "Upload something and become a Contributor!",
]


def message_for(user):
    return LEVEL_20_MESSAGE if USERS[user]["main"] == 20 else GENERAL_MESSAGE


def make_sample(root, *options):
    """Runs the tool on root with the options; gives its summary."""
    result = subprocess.run([MAKE_SAMPLE, root] + [str(o) for o in options],
                            capture_output=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError("make_sample_bbs failed: %r" % result.stderr)
    return result.stdout.decode("utf-8", errors="replace")


class SampleBbs:
    """A freshly written sample BBS; remove() deletes it."""

    def __init__(self, *options):
        self.root = tempfile.mkdtemp(prefix="acctinfo-bbs-")
        self.bbs = os.path.join(self.root, "BBS")
        self.data = os.path.join(self.bbs, "DATA")
        self.messages = os.path.join(self.bbs, "ACCTINFO")
        self.spare_users = os.path.join(self.root, "spare-users.bin")
        self.options = ["--spare-users", self.spare_users] + list(options)
        self.summary = make_sample(self.root, *self.options)

    def rewrite(self, *options):
        """Writes the sample again over this one, with more options after its own."""
        self.summary = make_sample(self.root, *(self.options + list(options)))

    def node(self, number):
        return os.path.join(self.bbs, "NODE%d" % number)

    def path(self, *parts):
        return os.path.join(self.bbs, *parts)

    def env(self, **extra):
        env = {"ACCTINFO_DRIVE_C": self.root}
        env.update(extra)
        return env

    def run(self, mode="C", node=1, message_path=MESSAGE_PATH, cwd=None, env=None, **kw):
        """Starts the door as the BBS would on a node: in the node's folder, with the
        graphics mode and the message folder as its parameters."""
        args = [mode] if message_path is None else [mode, message_path]
        return DoorRun(args, cwd=cwd or self.node(node), env=self.env(**(env or {})), **kw)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write(self, data, *parts):
        with open(self.path(*parts), "wb") as f:
            f.write(data)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def expected_rows(user, node=1, bbs_name=BBS_NAME):
    """The status screen's rows, as the caller reads them, for a sample user."""
    u = USERS[user]
    heading = "%s BBS - Node %d  User Status:" % (bbs_name, node)
    rows = [
        " " * 33 + "ACCTINFO v.1.6",
        " " * 30 + "Account Status Report",
        "",
        heading,
        "-" * len(heading),
        "(Press SPACEBAR or ^C to Abort)",
        "",
        "User Name:          " + u["name"],
        "Access Level Name:  " + u["level"],
        "Main/File Access:   %d/%d" % (u["main"], u["file"]),
        ("Security Attribs:   " + u["letters"]).rstrip(),
        "Daily Time Limit:   %d minutes" % u["daily"],
        "Session Time Limit: %d minutes" % u["session"],
        "",
        "Your Account EXPIRES on: %s." % u["expiry"],
        "",
    ]
    rows += message_for(user)
    rows += ["", "Press [RETURN]:"]
    return rows
