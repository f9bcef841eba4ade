#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus, fuzz/corpus/<target>/, from sample BBS folders
that tools/make_sample_bbs writes: for the whole door one input for each road of a run
(the screens, the help, REVIV, every wait method, other nodes' locks, the host's
failures, hang-ups, the clock at midnight, the multitaskers) and for each error line and
exit code of the README; for the check, the door's roads that only the files make and a
few of its own; the sample's message files (and a few made to sit on the text
reader's chunk edge) for the message reader; and the sample's records for the layout
decoders.

Usage: fuzz/make_corpus.py BUILD_DIR   (BUILD_DIR holds make_sample_bbs)
The door input's layout is the one fuzz/door_input.h reads; the names below are its.
"""
import errno
import pathlib
import struct
import subprocess
import sys
import tempfile

FUZZ = pathlib.Path(__file__).resolve().parent

# Header flags.
NO_FINAL_KEY, NOT_A_TERMINAL, HEAP_OUT, MESSAGE_FOLDER = 0x01, 0x02, 0x04, 0x08
SIZE_AT_OPEN, NO_MONOTONIC, NO_WALL_CLOCK, NO_LOCAL_TIME = 0x10, 0x20, 0x40, 0x80
# Where things are (header byte 1).
NODE_FOLDER, REVIV_ONLY, REVIV_AND_LATE, REVIV_AND_FOLDER = 0, 1, 2, 3
GENERAL, LEVEL_AND_GENERAL, LEVEL_ONLY, NO_MESSAGE = 0 << 2, 1 << 2, 2 << 2, 3 << 2
CONFIG_READ_ONLY, NODES_READ_ONLY, USERS_READ_ONLY, NODES_IN_BBS_FOLDER = 0x10, 0x20, 0x40, 0x80
# The multitasker that answers (header byte 2).
DESQVIEW, WINDOWS_ENHANCED, OS2, WINDOWS_STANDARD, DOUBLE_DOS, DOUBLE_DOS_INVISIBLE = 1, 2, 3, 4, 5, 6
RELEASE_REFUSED = 0x08
# Script records: host calls by FakeCall's order, the locks, and the files.
OPEN, CLOSE, READ, WRITE, SIZE, FILL, LOCK, UNLOCK, STAT, LIST = range(10)
PEER_LOCK, SHARED_PEER_LOCK = 10, 11
ANY, CONFIG, NODES, USERS, GENERAL_MESSAGE, LEVEL_MESSAGE, LOCAL_CONFIG, NODE_FOLDER_FILE = range(8)
# kDoorErrnos, in its order.
ERRNOS = [errno.EINTR, errno.EIO, errno.ENOENT, errno.ENOTDIR, errno.ENAMETOOLONG, errno.ELOOP,
          errno.EMFILE, errno.ENFILE, errno.EACCES, errno.EPERM, errno.EROFS, errno.EISDIR,
          errno.ETXTBSY, errno.EAGAIN, errno.EBADF, errno.ENOMEM, errno.ENOLCK, errno.EINVAL,
          errno.EOPNOTSUPP, errno.ENOSYS, errno.ENOSPC, errno.EDQUOT, errno.EFBIG, errno.ESTALE,
          errno.EDEADLK, errno.EOVERFLOW, errno.ENXIO, errno.ENODEV, errno.ETIMEDOUT,
          errno.ECONNRESET]
FOREVER = 0xFFFF
DELAY_METHOD_AT, NODE_NUMBER_AT, NODE_COUNT_AT, VERSION_AT = 816, 57, 59, 61
DATA_PATH_AT = 155


def fault(call, file, nth, error, times=1):
    return struct.pack("<BHBBB", call | file << 4, nth, ERRNOS.index(error), times, 0)


def peer_lock(file, offset, length, ticks, shared=False):
    kind = SHARED_PEER_LOCK if shared else PEER_LOCK
    return struct.pack("<BHBH", kind | file << 4, offset, length % 256, ticks)


def door_input(files, flags=0, places=0, machine=0, dos=(0, 0), charset=0, no_drive=0,
               writes=0, hangup=0, room=0, before_midnight=0, date=(0, 0, 0),
               users_at_open=0, nodes_at_open=0, parameter1=b"", reviv=b"", config=None,
               local_config=b"", keys=b"", script=b""):
    pieces = [parameter1, reviv, files["config"] if config is None else config, local_config,
              files["nodes"], files["users"], files["message"], keys, script]
    header = struct.pack("<8BHHHBBBHH", flags, places, machine, dos[0], dos[1], charset,
                         no_drive, writes, hangup, room, before_midnight, *date,
                         users_at_open, nodes_at_open)
    header += struct.pack("<9H", *(len(p) for p in pieces))
    return header + b"".join(pieces)


def changed(config, at, value, width=1):
    data = bytearray(config)
    data[at:at + width] = value.to_bytes(width, "little", signed=True)
    return bytes(data)


def sample(tool, root, *options):
    subprocess.run([str(tool), str(root), *options], check=True, stdout=subprocess.DEVNULL)
    bbs = root / "BBS"
    return {
        "config": (bbs / "NODE1" / "CONFIG.SL2").read_bytes(),
        "nodes": (bbs / "DATA" / "NODES.SL2").read_bytes(),
        "users": (bbs / "DATA" / "USER.SL2").read_bytes(),
        "message": (bbs / "ACCTINFO" / "ACCTINFO.MES").read_bytes(),
        "level20": (bbs / "ACCTINFO" / "ACCTINFO.20").read_bytes(),
    }


def message_input(level, flags, text):
    return struct.pack("<hB", level, flags) + text


def write(target, name, data):
    folder = FUZZ / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def door_runs(base, node_file_short, two_nodes, caller1):
    """(name, files, options) for every road of the whole door."""
    record_size, data_offset = struct.unpack_from("<Hi", base["users"], 2)
    caller_at = data_offset + record_size  # the caller is user 2

    def header_lock(ticks):
        return peer_lock(USERS, 0, 12, ticks)

    conflict = peer_lock(USERS, caller_at, 16, 30)  # the caller's record, for 30 ticks
    utf8_keys = "é€\r\n".encode("utf-8")
    config = base["config"]
    runs = [
        # The screens and the keys.
        ("validated_plain", base, {}),
        ("sysop_colour_keys", caller1, dict(parameter1=b"C", keys=b"x\x1b[Ay")),
        ("abort_space", base, dict(keys=b"ab ")),
        ("abort_ctrl_c_colour", two_nodes, dict(parameter1=b"C", keys=b"\x03")),
        ("short_node_file", node_file_short, dict(parameter1=b"C")),
        ("hangup_after_keys", base, dict(flags=NO_FINAL_KEY, keys=b"zzzz")),
        ("help", base, dict(parameter1=b"?", keys=b"ab\x08\x7fc\x1b[D\r")),
        ("not_help", base, dict(parameter1=b"??")),
        ("utf8_colour", base, dict(parameter1=b"C", charset=1, keys=utf8_keys)),
        ("utf8_plain_pipe", base, dict(charset=2, flags=NOT_A_TERMINAL, keys=b"\xc3")),
        ("cp437_charset", base, dict(charset=3, keys=b"\r\x00")),
        ("level_message", base, dict(places=LEVEL_AND_GENERAL)),
        ("level_message_in_folder", base, dict(places=LEVEL_ONLY, flags=MESSAGE_FOLDER)),
        ("line_breaks", base, dict(writes=3)),
        # REVIV and the node folder.
        ("reviv_no_local_config", base, dict(places=REVIV_ONLY, reviv=b"C:\\BBS")),
        ("reviv_late_local", base, dict(places=REVIV_AND_LATE, reviv=b"C:\\BBS\\",
                                          local_config=config)),
        ("reviv_short_local", base, dict(places=REVIV_AND_LATE, local_config=config[:100])),
        ("reviv_folder_local", base, dict(places=REVIV_AND_FOLDER, reviv=b"C:")),
        ("reviv_no_drive", base, dict(places=REVIV_ONLY, no_drive=3)),
        ("nodes_in_bbs_folder", base, dict(places=REVIV_AND_LATE | NODES_IN_BBS_FOLDER,
                                           local_config=config)),
        # The files cannot be had.
        ("config_read_only", base, dict(places=CONFIG_READ_ONLY)),
        ("users_read_only", base, dict(places=USERS_READ_ONLY)),
        ("nodes_read_only_short", node_file_short, dict(places=NODES_READ_ONLY)),
        ("version_short", base, dict(config=config[:-1])),
        ("version_old", base, dict(config=changed(config, VERSION_AT, 199, 2))),
        ("no_message", base, dict(places=NO_MESSAGE)),
        ("no_message_folder", base, dict(places=NO_MESSAGE, flags=MESSAGE_FOLDER)),
        ("node_past_count", base, dict(config=changed(config, NODE_NUMBER_AT, 9, 2))),
        # Other nodes' locks, waited out by every method, under every multitasker.
        ("conflict_bios_clock", base, dict(script=conflict)),
        ("conflict_dos_clock", base, dict(config=changed(config, DELAY_METHOD_AT, 1),
                                          script=conflict)),
        ("conflict_tick_counter", base, dict(config=changed(config, DELAY_METHOD_AT, 2),
                                             script=conflict)),
        ("conflict_no_clock", base, dict(config=changed(config, DELAY_METHOD_AT, 3),
                                         script=conflict)),
        ("conflict_desqview", base, dict(machine=DESQVIEW, script=conflict)),
        ("conflict_windows", base, dict(machine=WINDOWS_ENHANCED | RELEASE_REFUSED,
                                        script=conflict)),
        ("conflict_os2", base, dict(machine=OS2, script=conflict)),
        ("conflict_windows_standard", base, dict(machine=WINDOWS_STANDARD, script=conflict)),
        ("conflict_double_dos", base, dict(machine=DOUBLE_DOS, script=conflict)),
        ("conflict_double_dos_invisible", base, dict(machine=DOUBLE_DOS_INVISIBLE,
                                                     script=conflict)),
        ("shared_lock_passes_reads", base, dict(script=peer_lock(USERS, 0, 0, FOREVER, True))),
        ("header_held_a_while", base, dict(script=header_lock(500))),
        ("header_held_for_good", base, dict(script=header_lock(FOREVER))),
        ("record_held_for_good", base, dict(config=changed(config, DELAY_METHOD_AT, 2),
                                            script=peer_lock(USERS, caller_at + 32, 10, FOREVER))),
        ("lengthening_held", node_file_short, dict(script=peer_lock(NODES, 300, 10, FOREVER))),
        ("midnight_bios_clock", base, dict(before_midnight=1, date=(15, 12, 30),
                                           script=conflict)),
        ("midnight_tick_counter", base, dict(before_midnight=1, date=(20, 2, 27),
                                             config=changed(config, DELAY_METHOD_AT, 2),
                                             script=conflict)),
        ("hangup_in_a_wait", base, dict(hangup=10, script=conflict)),
        ("hangup_at_once", base, dict(hangup=1)),
        ("clocks_fail", base, dict(flags=NO_MONOTONIC | NO_WALL_CLOCK, script=conflict)),
        ("local_time_fails", base, dict(flags=NO_LOCAL_TIME, script=conflict)),
        # Another node appends while the door reads.
        ("users_grow", base, dict(flags=SIZE_AT_OPEN, users_at_open=200)),
        ("users_grow_heap_out", base, dict(flags=SIZE_AT_OPEN | HEAP_OUT, users_at_open=200)),
        ("nodes_grow", base, dict(flags=SIZE_AT_OPEN, nodes_at_open=100)),
        # The host's failures.
        ("read_fault", base, dict(script=fault(READ, USERS, 2, errno.EIO))),
        ("read_interrupted", base, dict(script=fault(READ, ANY, 1, errno.EINTR, 3))),
        ("write_fault", node_file_short, dict(script=fault(FILL, NODES, 1, errno.EIO) +
                                              fault(WRITE, NODES, 1, errno.EIO))),
        ("disk_full", node_file_short, dict(room=101)),
        ("lock_no_share", base, dict(script=fault(LOCK, USERS, 1, errno.EINVAL))),
        ("lock_buffer_overflow", base, dict(script=fault(LOCK, USERS, 1, errno.ENOLCK))),
        ("lock_bad_handle", base, dict(script=fault(LOCK, USERS, 1, errno.EBADF))),
        ("unlock_refused", base, dict(script=fault(UNLOCK, USERS, 1, errno.EAGAIN, 255))),
        ("old_dos", base, dict(dos=(3, 20))),
        ("open_fault_config", base, dict(script=fault(OPEN, CONFIG, 1, errno.EMFILE))),
        ("open_fault_local", base, dict(script=fault(OPEN, CONFIG, 2, errno.ENOMEM))),
        ("size_fault", node_file_short, dict(script=fault(SIZE, NODES, 1, errno.EIO))),
        ("stat_fault", base, dict(script=fault(STAT, ANY, 1, errno.EACCES, 255))),
        ("list_fault", base, dict(script=fault(LIST, ANY, 1, errno.EIO, 255))),
        ("close_fault", base, dict(script=fault(CLOSE, GENERAL_MESSAGE, 1, errno.EIO))),
        ("message_read_fault", base, dict(script=fault(READ, GENERAL_MESSAGE, 1, errno.EIO))),
        ("level_file_stat_fault", base, dict(places=LEVEL_AND_GENERAL,
                                             script=fault(STAT, LEVEL_MESSAGE, 1, errno.EIO))),
    ]
    return runs


# The door's roads that only the files and their places make, which the check target
# holds the check to.
CHECK_ROADS = {
    "validated_plain", "sysop_colour_keys", "short_node_file", "level_message",
    "level_message_in_folder", "reviv_no_local_config", "reviv_late_local",
    "reviv_short_local", "reviv_folder_local", "reviv_no_drive", "nodes_in_bbs_folder",
    "config_read_only", "users_read_only", "nodes_read_only_short", "version_short",
    "version_old", "no_message", "no_message_folder", "node_past_count",
}


def check_runs(base, idle, two_nodes):
    """(name, files, options) for the check's own roads besides the door's."""
    config = base["config"]
    record_size, data_offset = struct.unpack_from("<Hi", base["users"], 2)
    one_user = dict(base, users=base["users"][:data_offset + record_size])
    return [
        ("nobody_online", idle, {}),
        ("caller_past_end", one_user, {}),
        ("two_nodes_level_files", two_nodes, dict(places=LEVEL_AND_GENERAL)),
        # The check target's mounts, chosen by the machine's byte: NFS with nolock, SMB
        # with mandatory locks, CIFS with nobrl, SMB whose mountinfo cannot be read.
        ("mount_nfs_nolock", base, dict(machine=2)),
        ("mount_smb_mandatory", two_nodes, dict(machine=4)),
        ("mount_cifs_nobrl", base, dict(machine=6)),
        ("mount_unreadable", base, dict(machine=8)),
        # Control characters in the BBS's name and its data path, which the findings quote.
        ("controls_in_names", base,
         dict(config=changed(changed(config, 1, 0x1B), DATA_PATH_AT + 9, 0x0C))),
        # A node folder's CONFIG.SL2 of its own beside the BBS's, there from the start.
        ("local_config_node_past_count", base,
         dict(places=REVIV_AND_LATE, local_config=changed(config, NODE_NUMBER_AT, 9, 2))),
        ("local_config_nobody_online", base,
         dict(places=REVIV_AND_LATE, local_config=changed(config, NODE_NUMBER_AT, 0, 2))),
    ]


def main():
    tool = pathlib.Path(sys.argv[1]) / "make_sample_bbs"
    # Inputs that fuzzing found (found_*) stay as they were found: no sample writes them.
    for seed in (FUZZ / "corpus" / "door_fuzz").glob("*"):
        if not seed.name.startswith("found_"):
            seed.unlink()
    for seed in (FUZZ / "corpus" / "check_fuzz").glob("*"):
        seed.unlink()
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        base = sample(tool, root / "base", "--caller", "2")
        caller1 = sample(tool, root / "caller1", "--caller", "1")
        short = sample(tool, root / "short", "--caller", "3", "--node-records", "2")
        two = sample(tool, root / "two", "--caller", "6", "--node-count", "2")
        for name, files, options in door_runs(base, short, two, caller1):
            write("door_fuzz", name, door_input(files, **options))
            if name in CHECK_ROADS:
                write("check_fuzz", name, door_input(files, **options))
        idle = sample(tool, root / "idle", "--caller", "0")
        for name, files, options in check_runs(base, idle, two):
            write("check_fuzz", name, door_input(files, **options))

        write("level_message_fuzz", "general", message_input(20, 0, base["message"]))
        write("level_message_fuzz", "level_file", message_input(20, 1, base["level20"]))
        write("level_message_fuzz", "hidden_level_file", message_input(20, 3, base["level20"]))
        write("level_message_fuzz", "ctrl_z_long_line",
              message_input(-5, 0, b"A" * 90 + b"\r\nshort\nlf only\r\r\n\x1aafter"))
        edge = b"x" * 4095 + b"\r\n" + b"next\r\n" * 8
        write("level_message_fuzz", "cr_on_chunk_edge", message_input(0, 0, edge))

        config, users = base["config"], base["users"]
        write("layouts_fuzz", "config", config)
        write("layouts_fuzz", "user_record", users[12:12 + 300])
        write("layouts_fuzz", "user_file_start", users[:256])
        write("layouts_fuzz", "node_record", base["nodes"][128:256])
        write("layouts_fuzz", "level_entry", config[1172 + 2 * 39:1172 + 3 * 39])


if __name__ == "__main__":
    main()
