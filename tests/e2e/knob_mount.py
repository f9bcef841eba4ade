"""The tests' FUSE file system, knob_fs (tests/fusefs), mounted over a real folder for one
test: its knobs at mount time, flipped mid-run through its control file, its request log
read back, and its server made to die. Mounting needs root and /dev/fuse; `unavailable()`
says why it cannot be done here, for the tests' skip line.

    with KnobMount(real, mountpoint, "--short", "NODES.SL2:128") as mount:
        mount.set(**{"lock-delay-ms": 3000})  # from the next request on
        mount.requests("lock")                # [(kind, pid, path, details), ...]
        mount.die()                           # the mount answers ENOTCONN from now on
"""
import os
import signal
import subprocess
import time

from door_terminal import BUILD_DIR

KNOB_FS = os.path.join(BUILD_DIR, "tests", "fusefs", "knob_fs")
MOUNT_TIMEOUT_SECONDS = 20.0


def unavailable():
    """Why knob_fs cannot be mounted on this machine, or None."""
    if not os.path.exists(KNOB_FS):
        return "knob_fs is not built: libfuse3's headers (libfuse3-dev) were missing"
    if os.geteuid() != 0:
        return "mounting a FUSE file system needs root"
    if not os.path.exists("/dev/fuse"):
        return "this machine has no /dev/fuse"
    return None


def mount_type(mountpoint):
    """The file system type that /proc/self/mountinfo gives the mount point, or None."""
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            if fields[4] == mountpoint:
                return fields[fields.index("-") + 1]
    return None


class KnobMount:
    def __init__(self, real, mountpoint, *knobs, fuse_options=()):
        self.mountpoint = os.path.realpath(mountpoint)
        base = os.path.dirname(self.mountpoint)
        name = os.path.basename(self.mountpoint)
        self.log = os.path.join(base, name + ".requests")
        self.control = os.path.join(base, name + ".knobs")
        # The server's messages go to a file, which no pipe left unread can fill.
        self.messages = os.path.join(base, name + ".stderr")
        with open(self.messages, "wb") as messages:
            self.process = subprocess.Popen(
                [KNOB_FS, "--log", self.log, "--control", self.control, *knobs, real,
                 self.mountpoint, *fuse_options],
                stdout=subprocess.DEVNULL, stderr=messages)
        deadline = time.monotonic() + MOUNT_TIMEOUT_SECONDS
        while mount_type(self.mountpoint) is None:
            if self.process.poll() is not None:
                with open(self.messages) as messages:
                    raise RuntimeError("knob_fs ended: %s" % messages.read())
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("knob_fs did not mount within %.0f s" % MOUNT_TIMEOUT_SECONDS)
            time.sleep(0.01)

    def set(self, **knobs):
        """The control file anew, with these knobs (names as knob_fs's, "-" or "_"); the
        server reads it at its next request."""
        temporary = self.control + ".new"
        with open(temporary, "w") as f:
            for name, value in knobs.items():
                f.write("%s %s\n" % (name.replace("_", "-"), value))
        os.rename(temporary, self.control)

    def requests(self, kind=None):
        """The requests logged so far, each (kind, pid, path, details)."""
        try:
            with open(self.log) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        result = []
        for line in lines:
            parts = line.split(" ", 3) + [""]
            entry = (parts[0], int(parts[1]), parts[2], parts[3])
            if kind is None or entry[0] == kind:
                result.append(entry)
        return result

    def die(self):
        """The server ends at once, the mount left behind dead."""
        self.process.send_signal(signal.SIGUSR1)
        self.process.wait(timeout=30)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if mount_type(self.mountpoint) is not None:
            subprocess.run(["fusermount3", "-u", "-z", self.mountpoint],
                           stderr=subprocess.DEVNULL, timeout=30)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
