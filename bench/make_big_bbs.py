#!/usr/bin/python3
"""Writes a BBS of any size for the benchmarks: ROOT/BBS/CONFIG.SL2,
ROOT/BBS/NODE1/CONFIG.SL2, ROOT/BBS/DATA/NODES.SL2, ROOT/BBS/DATA/USER.SL2 and
ROOT/BBS/ACCTINFO/ACCTINFO.MES, in the BBS's own record layouts.

The user file can hold a million users with the caller anywhere among them, and the node
file can be left short (even empty) so that the door has to lengthen it to the node
count. The door is then run as

    cd ROOT/BBS/NODE1 && ACCTINFO_DRIVE_C=ROOT acctinfo C 'C:\\BBS\\ACCTINFO\\'

With --node-dirs N there are node directories NODE1 to NODEN, each with its own
CONFIG.SL2 naming its node, and node k > 1 has user ((k - 2) mod users) + 1 online.

With --delay-method N every CONFIG.SL2 names that clock for the door's waits (0 the
BIOS time of day, 1 the DOS hundredths, 2 the BIOS data area count; default 0).

Usage: make_big_bbs.py ROOT [--users N] [--caller N] [--nodes N] [--node-records N]
                            [--node-dirs N] [--delay-method N]
"""
import argparse
import os
import struct

CONFIG_SIZE = 6858
NODE_SIZE = 128
USER_HEADER_SIZE = 12
USER_RECORD_SIZE = 256
CONFIG_VERSION = 200
LEVEL_TABLE = 1172
LEVEL_ENTRY_SIZE = 39
WRITE_CHUNK = 4096  # user records per write: 1 MB at a time


def pascal(text, width):
    """A length-prefixed string field of `width` bytes."""
    data = text.encode("cp437")
    assert len(data) < width
    return bytes([len(data)]) + data + bytes(width - 1 - len(data))


def access_profile(attribs, main, file_level, level_byte, daily, session):
    return struct.pack("<IhhBhh", attribs, main, file_level, level_byte, daily, session)


LEVELS = [
    ("New User", access_profile(0x00000002, 10, 10, 0, 30, 30)),
    ("Member", access_profile(0x00000006, 50, 50, 0, 60, 60)),
    ("Sysop", access_profile(0x01FFFFFE, 255, 255, 0, 999, 999)),
]


def config_record(nodes, node_number=1, delay_method=0):
    record = bytearray(CONFIG_SIZE)
    record[0:57] = pascal("Benchmark", 57)
    struct.pack_into("<hhh", record, 57, node_number, nodes, CONFIG_VERSION)
    record[155:201] = pascal("C:\\BBS\\DATA\\", 46)
    record[201] = 0  # chatPath empty
    record[816] = delay_method
    for i, (name, profile) in enumerate(LEVELS):
        at = LEVEL_TABLE + LEVEL_ENTRY_SIZE * i
        record[at:at + 23] = pascal(name, 23)
        record[at + 23:at + 36] = profile
    return bytes(record)


def user_record(number):
    record = bytearray(USER_RECORD_SIZE)
    record[17:202] = pascal("Caller %07d" % number, 185)
    record[202:215] = LEVELS[1][1]
    record[215:218] = bytes([127, 6, 30])  # expires 2027-06-30
    return record


def write_users(path, users):
    with open(path, "wb") as out:
        out.write(struct.pack("<HHiI", 0, USER_RECORD_SIZE, USER_HEADER_SIZE, 0))
        # One record is built and only its name is changed, so a million users take
        # seconds, not minutes.
        record = user_record(0)
        chunk = bytearray()
        for number in range(1, users + 1):
            record[18:32] = ("Caller %07d" % number).encode("ascii")
            chunk += record
            if number % WRITE_CHUNK == 0:
                out.write(chunk)
                chunk = bytearray()
        out.write(chunk)


def online_user(node, caller, users):
    if node == 0:
        return 0
    return caller if node == 1 else (node - 2) % users + 1


def write_nodes(path, records, caller, users):
    with open(path, "wb") as out:
        for node in range(records):
            record = bytearray(NODE_SIZE)
            struct.pack_into("<i", record, 107, online_user(node, caller, users))
            out.write(record)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--users", type=int, default=10)
    parser.add_argument("--caller", type=int, help="record number of the caller (default: the last)")
    parser.add_argument("--nodes", type=int, default=4, help="nodeCount of the configuration")
    parser.add_argument("--node-records", type=int,
                        help="records already in NODES.SL2 (default: nodes + 1); the door "
                             "lengthens a shorter file, and with fewer than 2 records node 1 "
                             "reads a zero record, whose user number 0 lies before record 1")
    parser.add_argument("--node-dirs", type=int, default=1)
    parser.add_argument("--delay-method", type=int, default=0, choices=range(256),
                        metavar="N", help="the clock of the door's waits (default 0)")
    args = parser.parse_args()
    caller = args.caller if args.caller is not None else args.users
    node_records = args.node_records if args.node_records is not None else args.nodes + 1

    bbs = os.path.join(args.root, "BBS")
    for sub in ("DATA", "ACCTINFO"):
        os.makedirs(os.path.join(bbs, sub), exist_ok=True)
    with open(os.path.join(bbs, "CONFIG.SL2"), "wb") as out:
        out.write(config_record(args.nodes, delay_method=args.delay_method))
    for node in range(1, args.node_dirs + 1):
        where = os.path.join(bbs, "NODE%d" % node)
        os.makedirs(where, exist_ok=True)
        with open(os.path.join(where, "CONFIG.SL2"), "wb") as out:
            out.write(config_record(args.nodes, node, args.delay_method))
    write_nodes(os.path.join(bbs, "DATA", "NODES.SL2"), node_records, caller, args.users)
    write_users(os.path.join(bbs, "DATA", "USER.SL2"), args.users)
    with open(os.path.join(bbs, "ACCTINFO", "ACCTINFO.MES"), "wb") as out:
        out.write(b"Thank you for calling the Benchmark BBS.\r\nSee you soon.\r\n")


if __name__ == "__main__":
    main()
