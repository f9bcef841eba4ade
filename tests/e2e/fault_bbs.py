"""A small multinode BBS written into a directory for the fault tests: CONFIG.SL2 for
four nodes with this node as node 3, DATA\\NODES.SL2 with every node's record, and
DATA\\USER.SL2 whose second account is the caller on node 3. The layouts are the BBS's
own: little-endian numbers, strings with a length byte in front.
"""
import os
import struct

CONFIG_SIZE = 6858
NODE_SIZE = 128
USER_RECORD_SIZE = 256
USER_DATA_OFFSET = 12
CALLER_RECORD = 2
HEADER_LENGTH = 12


def _put_string(buffer, offset, text):
    data = text.encode("cp437")
    buffer[offset] = len(data)
    buffer[offset + 1:offset + 1 + len(data)] = data


def config_bytes(node_number=3, node_count=4, delay_method=0):
    config = bytearray(CONFIG_SIZE)
    _put_string(config, 0, "Night Owl")
    struct.pack_into("<hhh", config, 57, node_number, node_count, 200)
    _put_string(config, 155, "DATA\\")
    config[816] = delay_method
    # Level entry 1: the caller's access profile, so that the level has a name.
    _put_string(config, 1172, "Regular Member")
    struct.pack_into("<4shhBhh", config, 1172 + 23, bytes([0x0A, 0, 0x80, 0]), 20, 30, 0, 60, 45)
    return bytes(config)


def user_record(name):
    record = bytearray(USER_RECORD_SIZE)
    _put_string(record, 17, name)
    struct.pack_into("<4shhBhhBBB", record, 202, bytes([0x0A, 0, 0x80, 0]), 20, 30, 0, 60, 45, 93, 3, 5)
    return bytes(record)


def write_bbs(root, delay_method=0):
    """Writes the BBS into root; returns the path of USER.SL2."""
    data = os.path.join(root, "DATA")
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(root, "CONFIG.SL2"), "wb") as f:
        f.write(config_bytes(delay_method=delay_method))
    with open(os.path.join(root, "ACCTINFO.MES"), "wb") as f:
        f.write(b"Welcome back, regular member!\r\n")
    with open(os.path.join(data, "NODES.SL2"), "wb") as f:
        for node in range(5):
            record = bytearray(NODE_SIZE)
            struct.pack_into("<i", record, 107, CALLER_RECORD if node == 3 else 0)
            f.write(record)
    users = os.path.join(data, "USER.SL2")
    with open(users, "wb") as f:
        f.write(struct.pack("<HHiI", 0, USER_RECORD_SIZE, USER_DATA_OFFSET, 0))
        f.write(user_record("Someone Else"))
        f.write(user_record("Jane Caller"))
    return users


def data_files(root):
    """The bytes of every data file, to show that a run changed none."""
    names = ["CONFIG.SL2", os.path.join("DATA", "NODES.SL2"), os.path.join("DATA", "USER.SL2")]
    result = {}
    for name in names:
        with open(os.path.join(root, name), "rb") as f:
            result[name] = f.read()
    return result
