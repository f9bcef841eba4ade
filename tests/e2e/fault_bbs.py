"""A small multinode BBS written into a directory for the fault tests: the Night Owl BBS
of the sample-BBS tool, whose folder is node 3's, with CONFIG.SL2 for four nodes and
ACCTINFO.MES, and DATA\\NODES.SL2 with every node's record and DATA\\USER.SL2, whose
second account is the caller on node 3. The data path is DATA\\, from this folder.
"""
import os

from sample_bbs import make_sample

HEADER_LENGTH = 12


def write_bbs(root, delay_method=0):
    """Writes the BBS into root; returns the path of USER.SL2."""
    make_sample(root, "--bbs", "night-owl", "--data-path", "DATA\\",
                "--delay-method", delay_method)
    return os.path.join(root, "DATA", "USER.SL2")


def data_files(root):
    """The bytes of every data file, to show that a run changed none."""
    names = ["CONFIG.SL2", os.path.join("DATA", "NODES.SL2"), os.path.join("DATA", "USER.SL2")]
    result = {}
    for name in names:
        with open(os.path.join(root, name), "rb") as f:
            result[name] = f.read()
    return result
