#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus, fuzz/corpus/<target>/, from sample BBS folders
that tools/make_sample_bbs writes: a few callers and screens for the whole door, the
sample's message files (and a few made to sit on the text reader's chunk edge) for the
message reader, and the sample's records for the layout decoders.

Usage: fuzz/make_corpus.py BUILD_DIR   (BUILD_DIR holds make_sample_bbs)
The door input's layout is the one fuzz/door_input.h reads.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

FUZZ = pathlib.Path(__file__).resolve().parent
COLOUR, NO_FINAL_KEY = 0x01, 0x02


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


def door_input(files, flags, keys=b""):
    pieces = [files["config"], files["nodes"], files["users"], files["message"], keys]
    header = struct.pack("<B5H", flags, *(len(p) for p in pieces))
    return header + b"".join(pieces)


def message_input(level, flags, text):
    return struct.pack("<hB", level, flags) + text


def write(target, name, data):
    folder = FUZZ / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def main():
    tool = pathlib.Path(sys.argv[1]) / "make_sample_bbs"
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        runs = [
            ("validated_plain", ["--caller", "2"], 0, b""),
            ("sysop_colour_keys", ["--caller", "1"], COLOUR, b"x\x1b[Ay"),
            ("dos_name_abort", ["--caller", "4"], 0, b"ab "),
            ("short_node_file", ["--caller", "3", "--node-records", "2"], COLOUR, b""),
            ("undefined_level_hangup", ["--caller", "5"], COLOUR | NO_FINAL_KEY, b"zzzz"),
            ("cosysop_two_nodes", ["--caller", "6", "--node-count", "2"], 0, b"\x03"),
        ]
        first = None
        for name, options, flags, keys in runs:
            files = sample(tool, root / name, *options)
            first = first or files
            write("door_fuzz", name, door_input(files, flags, keys))

        write("level_message_fuzz", "general", message_input(20, 0, first["message"]))
        write("level_message_fuzz", "level_file", message_input(20, 1, first["level20"]))
        write("level_message_fuzz", "hidden_level_file", message_input(20, 3, first["level20"]))
        write("level_message_fuzz", "ctrl_z_long_line",
              message_input(-5, 0, b"A" * 90 + b"\r\nshort\nlf only\r\r\n\x1aafter"))
        edge = b"x" * 4095 + b"\r\n" + b"next\r\n" * 8
        write("level_message_fuzz", "cr_on_chunk_edge", message_input(0, 0, edge))

        config, users = first["config"], first["users"]
        write("layouts_fuzz", "config", config)
        write("layouts_fuzz", "user_record", users[12:12 + 300])
        write("layouts_fuzz", "user_file_start", users[:256])
        write("layouts_fuzz", "node_record", first["nodes"][128:256])
        write("layouts_fuzz", "level_entry", config[1172 + 2 * 39:1172 + 3 * 39])


if __name__ == "__main__":
    main()
