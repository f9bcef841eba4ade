"""Node folders of the sample BBS damaged at random, from a fixed seed, and the check held
against the door on each of them.

A folder is a copy of the sample BBS (node 1, user 2 of level 20 online, level 20 with a
message file of its own) with one or two damages from DAMAGES applied: files cut,
lengthened, removed, made unreadable or replaced by folders, FIFOs and links that lead
nowhere or round in a loop; fields of CONFIG.SL2, USER.SL2 and NODES.SL2 set to values a
broken BBS holds; the message files and the door's second parameter, REVIV and the drive
variable changed. Folder n is made from its own generator, seeded with SEED and n, so a
folder that shows a fault is made again by its number alone.

On each folder acctinfo-check runs first, as the user the BBS runs doors as (nobody,
when the tests run as root), with a hash of every file before and after it; then the real
door, as that user, in a pseudo-terminal with keys waiting ("x", a plain key, one for
every poll of the screen and the final key). They are compared:

- the check passes (exit code 0, no WARN that quotes a stop of the door's): the door must
  show the status screen and end with exit code 0 after its final key; otherwise it is a
  false OK;
- the check fails with a line that names no caller ("for every caller ..." names those
  of a level, or those whose level has no file of its own): the door must stop; if it
  shows the screen, it is a false FAIL.

Run as a program it checks a number of folders and prints the counts:

    damaged_node_folders.py [COUNT] [FIRST]
"""
import hashlib
import os
import pty
import random
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

from door_terminal import BUILD_DIR, DOOR
from sample_bbs import MESSAGE_PATH, make_sample

CHECK = os.path.abspath(os.environ.get("ACCTINFO_CHECK")
                        or os.path.join(BUILD_DIR, "acctinfo-check"))
SEED = 17
NOBODY = 65534
KEYS = b"x" * 64  # more than the screen has polls, and the final key
DOOR_SECONDS = 20.0
CHECK_SECONDS = 60.0

# A WARN that quotes one of these names a stop of the door's; so does every FAIL.
DOOR_STOP = re.compile(r'"(Error!  Could not find|Version mismatch|READ Error|WRITE Error|'
                       r'Runtime error|Share not detected|SHARE buffer overflow|'
                       r'Invalid file handle|DOS 3\.3)')
# A FAIL of a stop for some callers only, not necessarily the one online.
SOME_CALLERS = "for every caller "

# Where the fields the damages change lie.
CONFIG_NODE_NUMBER, CONFIG_NODE_COUNT, CONFIG_VERSION = 57, 59, 61
CONFIG_DATA_PATH, CONFIG_DATA_PATH_LENGTH = 155, 45
CONFIG_LEVEL_TABLE, LEVEL_ENTRY_SIZE, LEVEL_MAIN = 1172, 39, 27
USER_RECORD_SIZE_AT, USER_DATA_OFFSET_AT = 2, 4
SAMPLE_RECORD_SIZE, SAMPLE_DATA_OFFSET, CALLER = 300, 12, 2
USER_MAIN_LEVEL = 206
NODE_RECORD, NODE_USER = 128, 107


def snapshot(root):
    """Every name under root with its kind and, for files, the hash of its bytes (its
    size and time of change where the tests' own user may not read it)."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            if stat.S_ISREG(info.st_mode):
                try:
                    with open(path, "rb") as f:
                        found[path] = hashlib.sha256(f.read()).hexdigest()
                except PermissionError:
                    found[path] = "unreadable, %d bytes, changed %d" % (info.st_size,
                                                                         info.st_mtime_ns)
            elif stat.S_ISLNK(info.st_mode):
                found[path] = "link to " + os.readlink(path)
            else:
                found[path] = "folder" if stat.S_ISDIR(info.st_mode) else "other"
    return found


def other_user():
    """The user and group the check and the door run as: root reads and writes whatever
    the permissions say, and the user the BBS runs doors as is someone else."""
    return (NOBODY, NOBODY) if os.geteuid() == 0 else None


class Folder:
    """One damaged copy of the sample BBS, with the door's parameter and environment."""

    def __init__(self, root):
        self.root = root
        self.bbs = os.path.join(root, "BBS")
        self.node = os.path.join(self.bbs, "NODE1")
        self.data = os.path.join(self.bbs, "DATA")
        self.messages = os.path.join(self.bbs, "ACCTINFO")
        self.message_path = MESSAGE_PATH  # None: the door is run without it
        self.env = {"ACCTINFO_DRIVE_C": root}
        self.damages = []

    def path(self, *parts):
        return os.path.join(self.bbs, *parts)


# ---- The damages -------------------------------------------------------------------------
# Each takes the generator and the folder, changes the folder and says what it did. A file
# that an earlier damage took away is left alone.

def patch(path, offset, data):
    if not os.path.isfile(path) or os.path.islink(path):
        return False
    with open(path, "r+b") as f:
        if os.fstat(f.fileno()).st_size < offset + len(data):
            return False
        f.seek(offset)
        f.write(data)
    return True


def replace_by(rng, path):
    """Puts something else where the file is: a folder, a FIFO, a link that leads nowhere,
    a loop of links, an empty file."""
    if not os.path.isdir(os.path.dirname(path)):
        return "nothing to replace"
    if os.path.lexists(path):
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    kind = rng.choice(["folder", "fifo", "dangling link", "link loop", "empty file"])
    if kind == "folder":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "dangling link":
        os.symlink(path + ".gone", path)
    elif kind == "link loop":
        os.symlink(os.path.basename(path), path)
    else:
        open(path, "wb").close()
    return kind


def resize(rng, path, sizes):
    if not os.path.isfile(path) or os.path.islink(path):
        return "nothing to resize"
    size = rng.choice(sizes(os.path.getsize(path)))
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(0)
        f.truncate()
        f.write(data[:size] + bytes(rng.randrange(256) for _ in range(max(0, size - len(data)))))
    return "%d bytes" % size


def chmod(rng, path):
    mode = rng.choice([0o000, 0o444, 0o222, 0o111])
    if os.path.lexists(path) and not os.path.islink(path):
        os.chmod(path, mode)
    return "mode %03o" % mode


def lower_case(path):
    """The name in lower case, as a Linux sysop writes it; the door finds it all the same."""
    if not os.path.lexists(path):
        return "nothing to rename"
    folder, name = os.path.split(path)
    os.rename(path, os.path.join(folder, name.lower()))
    return "renamed %s" % name.lower()


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)
    return "removed"


def int16(value):
    return struct.pack("<h", value)


def int32(value):
    return struct.pack("<i", value)


def dos_string(text, width):
    data = text.encode("cp437")[:width]
    return bytes([len(data)]) + data


def config_field(name, offset, values, pack):
    def damage(rng, f):
        value = rng.choice(values)
        patch(f.path("NODE1", "CONFIG.SL2"), offset, pack(value))
        return "%s %s" % (name, value)
    return damage


def data_path(rng, f):
    linux = f.data + "/"
    choices = ["", "C:\\BBS\\DATA", "C:\\BBS\\NODATA\\", "c:\\bbs\\data\\", "D:\\BBS\\DATA\\",
               "..\\DATA\\", "C:\\BBS\\NODE1\\", "C:\\BBS\\ACCTINFO\\"]
    if len(linux) <= CONFIG_DATA_PATH_LENGTH:
        choices.append(linux)
    value = rng.choice(choices)
    patch(f.path("NODE1", "CONFIG.SL2"), CONFIG_DATA_PATH,
          dos_string(value, CONFIG_DATA_PATH_LENGTH))
    return "data path %r" % value


def level_table(rng, f):
    entry = rng.randrange(3)
    level = rng.choice([0, -1, 10, 20, 30, 255, 32767])
    patch(f.path("NODE1", "CONFIG.SL2"),
          CONFIG_LEVEL_TABLE + entry * LEVEL_ENTRY_SIZE + LEVEL_MAIN, int16(level))
    return "level table entry %d of level %d" % (entry + 1, level)


def user_header(rng, f):
    path = f.path("DATA", "USER.SL2")
    if rng.random() < 0.5:
        size = rng.choice([0, 1, 100, 217, 218, 255, 256, 257, 299, 301, 600, 65535])
        patch(path, USER_RECORD_SIZE_AT, struct.pack("<H", size))
        return "record size %d" % size
    offset = rng.choice([-2 ** 31, -300, -1, 0, 11, 13, 312, 1812, 10 ** 6, 2 ** 31 - 1])
    patch(path, USER_DATA_OFFSET_AT, int32(offset))
    return "first record at %d" % offset


def caller_level(rng, f):
    level = rng.choice([0, -1, 10, 30, 50, 255, 32767, -32768])
    patch(f.path("DATA", "USER.SL2"),
          SAMPLE_DATA_OFFSET + (CALLER - 1) * SAMPLE_RECORD_SIZE + USER_MAIN_LEVEL, int16(level))
    return "caller of level %d" % level


def caller_number(rng, f):
    user = rng.choice([0, -1, 1, 6, 7, 100, 2 ** 31 - 1, -2 ** 31])
    patch(f.path("DATA", "NODES.SL2"), NODE_RECORD + NODE_USER, int32(user))
    return "node 1's caller user %d" % user


def user_sizes(size):
    record2 = SAMPLE_DATA_OFFSET + SAMPLE_RECORD_SIZE
    return [0, 5, 11, 12, 100, record2, record2 + 255, record2 + 256, record2 + 299,
            size - 1, size + 1, size + 299]


def node_sizes(size):
    return [0, 100, 128, 200, 256, 300, 512, 639, size + 1, size + 127, size + 128]


def message_text(rng, f):
    name = rng.choice(["ACCTINFO.MES", "ACCTINFO.20"])
    kind = rng.choice(["empty", "ctrl-z first", "long lines", "random bytes", "many lines"])
    data = {"empty": b"", "ctrl-z first": b"\x1aHidden\r\n",
            "long lines": b"x" * 300 + b"\r\n" + b"y" * 81,
            "random bytes": bytes(rng.randrange(256) for _ in range(rng.randrange(1, 5000))),
            "many lines": b"line\r\n" * 1000}[kind]
    path = os.path.join(f.messages, name)
    # Only over a file, or where there is nothing: a FIFO would hold the write.
    if not os.path.isdir(f.messages) or (os.path.lexists(path) and not os.path.isfile(path)):
        return "no file to write %s in" % name
    with open(path, "wb") as out:
        out.write(data)
    return "%s %s" % (name, kind)


def other_level_file(rng, f):
    """A file of its own for another level of the level table, or of none, that the door
    cannot show."""
    level = rng.choice([10, 30, 255])
    path = os.path.join(f.messages, "ACCTINFO.%d" % level)
    if not os.path.isdir(f.messages):
        return "no message folder for ACCTINFO.%d" % level
    with open(path, "wb") as out:
        out.write(b"Level %d\r\n" % level)
    how = rng.choice(["readable", "unreadable", "replaced"])
    if how == "unreadable":
        os.chmod(path, 0o000)
    elif how == "replaced":
        how = replace_by(rng, path)
    return "ACCTINFO.%d %s" % (level, how)


def message_path(rng, f):
    f.message_path = rng.choice([
        None, None, "C:\\BBS\\ACCTINFO", "c:\\bbs\\acctinfo\\", f.messages + "/", f.messages,
        "C:\\BBS\\NOWHERE\\", "D:\\MSG\\", "", "C:\\BBS\\DATA\\USER.SL2\\"])
    return "message path %r" % f.message_path


def messages_in_node_folder(rng, f):
    names = rng.choice([["ACCTINFO.MES"], ["ACCTINFO.20"], ["ACCTINFO.MES", "ACCTINFO.20"]])
    for name in names:
        source = os.path.join(f.messages, name)
        if os.path.isfile(source):
            shutil.copy(source, f.node)
    if rng.random() < 0.5:
        f.message_path = None
    return "%s in the node folder, message path %r" % (" and ".join(names), f.message_path)


def hidden_messages(rng, f):
    """The message path ends in a dot, so the names the door forms begin with one: a level
    file hidden from the door's search, beside the general file."""
    for name in ("ACCTINFO.MES", "ACCTINFO.20"):
        source = os.path.join(f.messages, name)
        if os.path.isfile(source) and rng.random() < 0.8:
            shutil.copy(source, os.path.join(f.messages, "." + name))
    f.message_path = MESSAGE_PATH + "."
    return "message path %r, with hidden copies" % f.message_path


def reviv(rng, f):
    value = rng.choice(["C:\\BBS", "C:\\BBS\\", f.bbs, "C:\\NOWHERE", "C:"])
    f.env["REVIV"] = value
    if rng.random() < 0.7:
        remove(f.path("NODE1", "CONFIG.SL2"))
        return "REVIV=%s, no CONFIG.SL2 in the node folder" % value
    return "REVIV=%s" % value


def drive(rng, f):
    value = rng.choice([None, f.root + "/nowhere", f.root + "/", f.bbs])
    if value is None:
        del f.env["ACCTINFO_DRIVE_C"]
    else:
        f.env["ACCTINFO_DRIVE_C"] = value
    return "ACCTINFO_DRIVE_C=%s" % value


def second_node_file(rng, f):
    """A NODES.SL2 in the node folder or the BBS folder too, where the door takes it when the
    data path has none that opens."""
    source = f.path("DATA", "NODES.SL2")
    target = rng.choice([f.node, f.bbs])
    if os.path.isfile(source):
        shutil.copy(source, target)
    return "NODES.SL2 in %s too" % os.path.basename(target)


def on(*parts):
    return lambda f: f.path(*parts)


def in_messages(name):
    return lambda f: os.path.join(f.messages, name)


def file_damages(what, where, sizes=None):
    damages = [
        ("%s removed" % what, lambda rng, f: remove(where(f))),
        ("%s replaced" % what, lambda rng, f: replace_by(rng, where(f))),
        ("%s permissions" % what, lambda rng, f: chmod(rng, where(f))),
        ("%s in lower case" % what, lambda rng, f: lower_case(where(f))),
    ]
    if sizes:
        damages.append(("%s resized" % what, lambda rng, f: resize(rng, where(f), sizes)))
    return damages


DAMAGES = (
    file_damages("node CONFIG.SL2", on("NODE1", "CONFIG.SL2"),
                 lambda size: [0, 100, 6857, 6859, 7000])
    + [
        ("node number", config_field("node number", CONFIG_NODE_NUMBER,
                                     [-32768, -1, 0, 2, 4, 5, 6, 32767], int16)),
        ("node count", config_field("node count", CONFIG_NODE_COUNT,
                                    [-32768, -1, 0, 1, 2, 5, 100], int16)),
        ("configuration version", config_field("version", CONFIG_VERSION,
                                               [-32768, -1, 0, 199, 200, 32767], int16)),
        ("data path", data_path),
        ("level table", level_table),
        ("REVIV", reviv),
    ]
    + file_damages("BBS folder CONFIG.SL2", on("CONFIG.SL2"), lambda size: [0, 6857, 6859])
    + file_damages("data folder", on("DATA"))
    + file_damages("USER.SL2", on("DATA", "USER.SL2"), user_sizes)
    + [
        ("USER.SL2 header", user_header),
        ("caller's level", caller_level),
    ]
    + file_damages("NODES.SL2", on("DATA", "NODES.SL2"), node_sizes)
    + [
        ("node 1's caller", caller_number),
        ("a second NODES.SL2", second_node_file),
    ]
    + file_damages("message folder", on("ACCTINFO"))
    + file_damages("ACCTINFO.MES", in_messages("ACCTINFO.MES"))
    + file_damages("ACCTINFO.20", in_messages("ACCTINFO.20"))
    + [
        ("message text", message_text),
        ("another level's file", other_level_file),
        ("message path", message_path),
        ("message files in the node folder", messages_in_node_folder),
        ("hidden message files", hidden_messages),
        ("drive variable", drive),
    ]
)


def open_to_everyone(root):
    """Folders everyone may enter and files everyone may read and write, so that the user
    the check and the door run as meets only the permissions a damage takes away."""
    for folder, folders, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o666)


def make_folder(template, root, index):
    """Folder number index: a copy of the template with its damages, 0 to 2 of them."""
    rng = random.Random("%d:%d" % (SEED, index))
    shutil.copytree(template, root, symlinks=True)
    open_to_everyone(root)
    f = Folder(root)
    count = rng.choice([0, 1, 1, 2, 2, 2, 2])
    old_mask = os.umask(0)  # what a damage makes, the other user may use
    try:
        for name, damage in rng.sample(DAMAGES, count):
            try:
                done = damage(rng, f)
            except OSError as error:  # what the damage needs, an earlier one took away
                done = "not made (%s)" % error.strerror
            f.damages.append("%s: %s" % (name, done))
    finally:
        os.umask(old_mask)
    return f


# ---- The runs ----------------------------------------------------------------------------

def as_other_user(cwd=None):
    ids = other_user()

    def preexec():
        if ids:
            os.setgroups([])
            os.setgid(ids[1])
            os.setuid(ids[0])
        if cwd:
            os.chdir(cwd)
    return preexec


def environment(f):
    """The folder's variables over the tests' own, without the door's that they set."""
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("ACCTINFO_") or k == "REVIV")}
    env.update(f.env)
    return env


def run_check(f):
    args = [CHECK, f.node] + ([] if f.message_path is None else [f.message_path])
    result = subprocess.run(args, env=environment(f), capture_output=True,
                            timeout=CHECK_SECONDS, preexec_fn=as_other_user())
    return result.returncode, result.stdout.decode("utf-8", "replace"), \
        result.stderr.decode("utf-8", "replace")


def run_door(f):
    """The door as the BBS starts it in the node folder, its keys waiting: its exit code
    (None when it did not end in time) and what it wrote."""
    args = [DOOR, "C"] + ([] if f.message_path is None else [f.message_path])
    master, slave = pty.openpty()
    try:
        try:
            door = subprocess.Popen(args, env=environment(f), stdin=slave, stdout=slave, stderr=slave,
                                    start_new_session=True, preexec_fn=as_other_user(f.node))
        except (OSError, subprocess.SubprocessError) as error:
            return "not started: %s" % error, b""
        os.close(slave)
        slave = None
        os.write(master, KEYS)
        output = b""
        deadline = time.monotonic() + DOOR_SECONDS
        while True:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # every end of the terminal is closed: the door has ended
                    data = b""
                if data:
                    output += data
                    continue
                break
            if time.monotonic() > deadline:
                door.send_signal(signal.SIGKILL)
                door.wait()
                return None, output
        return door.wait(timeout=DOOR_SECONDS), output
    finally:
        os.close(master)
        if slave is not None:
            os.close(slave)


ANSI_SEQUENCE = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def door_text(output):
    """What the door wrote, without its colours."""
    return ANSI_SEQUENCE.sub("", output.decode("cp437", "replace"))


def door_showed_the_screen(code, output):
    text = door_text(output)
    return code == 0 and "Press [RETURN]:" in text and "User Name:" in text


class Outcome:
    def __init__(self, index, folder, code, lines, stderr, changed, door_code, door_output):
        self.index, self.folder = index, folder
        self.code, self.lines, self.stderr, self.changed = code, lines, stderr, changed
        self.door_code, self.door_output = door_code, door_output
        self.door_ok = door_showed_the_screen(door_code, door_output)
        fails = [line for line in lines if line.startswith("FAIL ")]
        stop_warnings = [line for line in lines
                         if line.startswith("WARN ") and DOOR_STOP.search(line)]
        self.check_ok = code == 0 and not stop_warnings
        self.check_stop = any(SOME_CALLERS not in line for line in fails)
        self.some_callers = bool(fails) and not self.check_stop
        self.malformed = (code not in (0, 1) or stderr != ""
                          or any(not re.match(r"^(OK  |WARN|FAIL) ", line) for line in lines))

    @property
    def false_ok(self):
        return self.check_ok and not self.door_ok

    @property
    def false_fail(self):
        return self.check_stop and self.door_ok

    @property
    def faulty(self):
        return (self.false_ok or self.false_fail or self.changed or self.malformed
                or self.door_code is None)

    def report(self):
        return "\n".join(
            ["folder %d (seed %d): %s" % (self.index, SEED, "; ".join(self.folder.damages)
                                          or "no damage"),
             "check exit code %s%s%s" % (self.code, ", changed files" if self.changed else "",
                                          ", stderr " + self.stderr if self.stderr else "")]
            + ["  " + line for line in self.lines]
            + ["door exit code %s: %s" % (
                self.door_code,
                " | ".join(line.strip() for line in door_text(self.door_output).splitlines()
                           if line.strip())[-600:])])


def hold_check_against_door(template, work, index):
    root = os.path.join(work, "%06d" % index)
    f = make_folder(template, root, index)
    try:
        before = snapshot(root)
        code, stdout, stderr = run_check(f)
        changed = snapshot(root) != before
        door_code, door_output = run_door(f)
        return Outcome(index, f, code, stdout.splitlines(), stderr, changed, door_code,
                       door_output)
    finally:
        for folder, folders, files in os.walk(root):
            for name in folders:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(root, ignore_errors=True)


def make_template(work):
    template = os.path.join(work, "template")
    os.mkdir(template)
    make_sample(template, "--caller", CALLER)
    return template


class Tally:
    def __init__(self):
        self.folders = self.check_ok = self.check_stop = self.some_callers = 0
        self.false_ok = self.false_fail = self.faulty = 0
        self.faults = []  # the first few faulty outcomes' reports

    def add(self, outcome):
        self.folders += 1
        self.check_ok += outcome.check_ok
        self.check_stop += outcome.check_stop
        self.some_callers += outcome.some_callers
        self.false_ok += outcome.false_ok
        self.false_fail += outcome.false_fail
        if outcome.faulty:
            self.faulty += 1
            if len(self.faults) < 10:
                self.faults.append(outcome.report())

    def summary(self):
        return ("%d damaged node folders (seed %d): the check passed %d, named a stop for the "
                "caller on %d, a stop for other callers only on %d; false OKs %d, false FAILs "
                "%d; folders with any fault %d"
                % (self.folders, SEED, self.check_ok, self.check_stop, self.some_callers,
                   self.false_ok, self.false_fail, self.faulty))


def hold(count, first=0, progress=None):
    """Checks folders first to first + count - 1; the tally."""
    work = tempfile.mkdtemp(prefix="acctinfo-damaged-")
    os.chmod(work, 0o755)
    tally = Tally()
    try:
        template = make_template(work)
        for index in range(first, first + count):
            tally.add(hold_check_against_door(template, work, index))
            if progress and tally.folders % 1000 == 0:
                progress(tally)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return tally


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    first = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    started = time.monotonic()
    tally = hold(count, first, progress=lambda t: print(t.summary(), flush=True))
    for fault in tally.faults:
        print(fault + "\n")
    print(tally.summary())
    print("%.1f s" % (time.monotonic() - started))
    return 1 if tally.faulty else 0


if __name__ == "__main__":
    sys.exit(main())
