"""Stands in for another node's BBS program that is busy with the user file: it locks the
header and every record of USER.SL2, holds them for a while, appends new users while it
still holds them, and lets go.

Usage: lock_holder.py FILE ofd|classic SECONDS [APPEND_FILE]

It prints "locked" once it holds the locks, then "releasing T" (T its CLOCK_MONOTONIC
time, comparable with the test's time.monotonic()) right before it unlocks, and ends.
OFD locks belong to the open file, classic ones (F_SETLK) to the process; the door must
wait out either kind.
"""
import fcntl
import os
import struct
import sys
import time


def lock(fd, command, kind, start, length):
    # struct flock on Linux x86-64: l_type, l_whence, l_start, l_len, l_pid (0 for OFD).
    fcntl.fcntl(fd, command, struct.pack("@hhqqi4x", kind, os.SEEK_SET, start, length, 0))


def main():
    path, kind, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    appended = b""
    if len(sys.argv) > 4:
        with open(sys.argv[4], "rb") as f:
            appended = f.read()
    command = fcntl.F_OFD_SETLK if kind == "ofd" else fcntl.F_SETLK
    fd = os.open(path, os.O_RDWR)
    lock(fd, command, fcntl.F_WRLCK, 0, 12)   # the header
    lock(fd, command, fcntl.F_WRLCK, 12, 0)   # every record, and whatever is added
    print("locked", flush=True)
    time.sleep(seconds)
    if appended:
        os.pwrite(fd, appended, os.fstat(fd).st_size)
    print("releasing %.6f" % time.monotonic(), flush=True)
    lock(fd, command, fcntl.F_UNLCK, 0, 0)
    os.close(fd)


if __name__ == "__main__":
    main()
