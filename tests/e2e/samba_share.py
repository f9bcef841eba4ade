"""A real Samba (Debian's smbd) on loopback, serving one folder as several shares that
differ only in their locking settings, and an SMB2/SMB3 client (on python3-impacket)
that opens a file with an oplock or a lease, takes and releases byte-range locks, and
reads and writes, each answer its NT status.

The server has a configuration of its own in a private folder (no system smb.conf, its
databases and sockets in that folder too), listens only on 127.0.0.1 at a port of its
own, lets guests in as the user who runs the tests, and is run without nmbd or winbind.
It runs as a session of its own, which stop() ends as a whole, whatever happened.

impacket's own lock call does not build its request in Python 3, and its create gives
back no granted oplock or lease: both are built here from its structures.
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import uuid

try:
    from impacket import nt_errors
    from impacket import smb3structs as smb2
    from impacket.smbconnection import SMBConnection
except ImportError:  # the tests that need it skip, saying why
    smb2 = None

SMBD = shutil.which("smbd") or "/usr/sbin/smbd"
START_SECONDS = 30.0
STOP_SECONDS = 10.0
PORT_TRIES = 5

STATUS_SUCCESS = 0
STATUS_LOCK_NOT_GRANTED = 0xC0000055
STATUS_FILE_LOCK_CONFLICT = 0xC0000054

# Each share of the one folder, by name, with its lines; the defaults of Samba 4.17 are
# strict locking = Auto, oplocks = yes, level2 oplocks = yes, posix locking = yes.
SHARES = {
    "bbs": [],
    "bbsstrict": ["strict locking = yes"],
    "bbsnooplocks": ["oplocks = no", "level2 oplocks = no"],
    "bbsnostrict": ["strict locking = no", "oplocks = no", "level2 oplocks = no"],
}


def missing():
    """Why the Samba tests cannot run here, or None."""
    if os.geteuid() != 0:
        return "smbd must run as root to serve a share"
    if not os.path.exists(SMBD):
        return "smbd is not installed (Debian's samba)"
    if smb2 is None:
        return "python3-impacket is not installed"
    return None


def status_name(status):
    if status == STATUS_SUCCESS:
        return "STATUS_SUCCESS"
    return nt_errors.ERROR_MESSAGES.get(status, ("0x%08x" % status,))[0]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SambaServer:
    """smbd serving folder under the names of SHARES."""

    def __init__(self, folder):
        self.folder = folder
        self.root = tempfile.mkdtemp(prefix="acctinfo-smbd-")
        self.process = None
        self.port = None

    def config_text(self, port):
        own = {name: os.path.join(self.root, name) for name in
               ("private", "lock", "state", "cache", "pid", "ncalrpc")}
        for path in own.values():
            os.makedirs(path, exist_ok=True)
        user = subprocess.run(["id", "-un"], capture_output=True, text=True,
                              check=True).stdout.strip()
        lines = ["[global]",
                 "server role = standalone server",
                 "smb ports = %d" % port,
                 "interfaces = 127.0.0.1",
                 "bind interfaces only = yes",
                 "private dir = %s" % own["private"],
                 "binddns dir = %s" % own["private"],
                 "lock directory = %s" % own["lock"],
                 "state directory = %s" % own["state"],
                 "cache directory = %s" % own["cache"],
                 "pid directory = %s" % own["pid"],
                 "ncalrpc dir = %s" % own["ncalrpc"],
                 "passdb backend = tdbsam:%s" % os.path.join(own["private"], "passdb.tdb"),
                 "log file = %s" % os.path.join(self.root, "smbd.log"),
                 "log level = 1",
                 "map to guest = Bad User",
                 "guest account = %s" % user,
                 "load printers = no",
                 "printcap name = /dev/null",
                 "disable spoolss = yes",
                 "server min protocol = SMB2_02"]
        for name, settings in SHARES.items():
            lines += ["[%s]" % name, "path = %s" % self.folder, "read only = no",
                      "guest ok = yes"] + settings
        return "\n".join(lines) + "\n"

    def start(self):
        """Starts smbd and waits, bounded, until it takes connections. A port that
        another program took meanwhile makes smbd end: another port is tried."""
        for _ in range(PORT_TRIES):
            port = free_port()
            self.config = os.path.join(self.root, "smb.conf")
            with open(self.config, "w") as f:
                f.write(self.config_text(port))
            self.output = open(os.path.join(self.root, "smbd.out"), "wb")
            self.process = subprocess.Popen(
                [SMBD, "--foreground", "--no-process-group", "--debug-stdout",
                 "--configfile=" + self.config], stdin=subprocess.DEVNULL,
                stdout=self.output, stderr=subprocess.STDOUT, start_new_session=True)
            if self.wait_listening(port):
                self.port = port
                return self
            self.stop()
        raise AssertionError("smbd did not start: %s" % self.log_tail())

    def wait_listening(self, port):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.05)
        return False

    def log_tail(self):
        try:
            with open(os.path.join(self.root, "smbd.out"), "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        """Ends smbd and every child it forked for a connection (its session)."""
        if self.process is not None:
            for sig, seconds in ((signal.SIGTERM, STOP_SECONDS), (signal.SIGKILL, STOP_SECONDS)):
                try:
                    os.killpg(self.process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.process.wait(timeout=seconds)
                    break
                except subprocess.TimeoutExpired:
                    continue
            self.process = None
            self.output.close()

    def remove(self):
        self.stop()
        shutil.rmtree(self.root, ignore_errors=True)


class OpenFile:
    """One file of a share, opened through a connection of its own."""

    def __init__(self, server, share, name, dialect="2.0.2", oplock=None, lease=False,
                 read_only=False):
        dialects = {"2.0.2": smb2.SMB2_DIALECT_002, "3.0": smb2.SMB2_DIALECT_30}
        self.connection = SMBConnection("127.0.0.1", "127.0.0.1", sess_port=server.port,
                                        preferredDialect=dialects[dialect], timeout=30)
        self.connection.login("", "")
        self.smb = self.connection.getSMBServer()
        self.tree = self.connection.connectTree(share)
        level = {None: smb2.SMB2_OPLOCK_LEVEL_NONE, "batch": smb2.SMB2_OPLOCK_LEVEL_BATCH}[oplock]
        access = smb2.FILE_READ_DATA | (0 if read_only else smb2.FILE_WRITE_DATA)
        self.file, self.oplock, self.lease_state = self.create(
            name, access, smb2.SMB2_OPLOCK_LEVEL_LEASE if lease else level, lease)

    def create(self, name, access, oplock_level, lease):
        """CREATE of an existing file with the access given, shared with everyone; gives
        the file id, the granted oplock level and, with a lease asked for, the granted
        lease state."""
        request = smb2.SMB2Create()
        request["SecurityFlags"] = 0
        request["RequestedOplockLevel"] = oplock_level
        request["ImpersonationLevel"] = smb2.SMB2_IL_IMPERSONATION
        request["DesiredAccess"] = access
        request["FileAttributes"] = 0
        request["ShareAccess"] = smb2.FILE_SHARE_READ | smb2.FILE_SHARE_WRITE
        request["CreateDisposition"] = smb2.FILE_OPEN
        request["CreateOptions"] = smb2.FILE_NON_DIRECTORY_FILE
        request["NameLength"] = len(name) * 2
        request["Buffer"] = name.encode("utf-16le")
        if lease:
            # A version 2 lease request, as SMB3 clients send it: read, handle and write
            # caching.
            state = (smb2.SMB2_LEASE_READ_CACHING | smb2.SMB2_LEASE_HANDLE_CACHING |
                     smb2.SMB2_LEASE_WRITE_CACHING)
            data = uuid.uuid4().bytes + struct.pack("<LLQ16sHH", state, 0, 0, bytes(16), 0, 0)
            context = struct.pack("<LHHHHL", 0, 16, 4, 0, 24, len(data)) + b"RqLs" + bytes(4) + data
            offset = len(smb2.SMB2Packet()) + smb2.SMB2Create.SIZE + len(request["Buffer"])
            padding = (8 - offset % 8) % 8
            request["Buffer"] += bytes(padding)
            request["CreateContextsOffset"] = offset + padding
            request["CreateContextsLength"] = len(context)
            request["Buffer"] += context
        else:
            request["CreateContextsOffset"] = 0
            request["CreateContextsLength"] = 0
        answer = self.send(smb2.SMB2_CREATE, request)
        if answer["Status"] != STATUS_SUCCESS:
            raise AssertionError("CREATE of %s: %s" % (name, status_name(answer["Status"])))
        response = smb2.SMB2Create_Response(answer["Data"])
        lease_state = None
        if lease and response["CreateContextsLength"]:
            # The response's one context: its data starts 24 bytes in, the lease key
            # first, then the state.
            start = response["CreateContextsOffset"] - len(smb2.SMB2Packet())
            raw = answer["Data"][start:]
            data_offset = struct.unpack_from("<H", raw, 10)[0]
            lease_state = struct.unpack_from("<L", raw, data_offset + 16)[0]
        return response["FileID"].getData(), response["OplockLevel"], lease_state

    def send(self, command, data):
        packet = self.smb.SMB_PACKET()
        packet["Command"] = command
        packet["TreeID"] = self.tree
        packet["Data"] = data
        return self.smb.recvSMB(self.smb.sendSMB(packet))

    def lock(self, offset, length, unlock=False):
        """An exclusive lock that fails at once where another holds the bytes (or the
        unlock of one); gives the status."""
        flags = (smb2.SMB2_LOCKFLAG_UNLOCK if unlock else
                 smb2.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | smb2.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)
        element = smb2.SMB2_LOCK_ELEMENT()
        element["Offset"], element["Length"], element["Flags"] = offset, length, flags
        request = smb2.SMB2Lock()
        request["FileID"] = self.file
        request["LockCount"] = 1
        request["LockSequence"] = 0
        request["Locks"] = element.getData()
        return self.send(smb2.SMB2_LOCK, request)["Status"]

    def read(self, offset, length):
        """(status, bytes): a read of at most length bytes at offset."""
        request = smb2.SMB2Read()
        request["Padding"] = 0x50
        request["FileID"] = self.file
        request["Length"] = length
        request["Offset"] = offset
        answer = self.send(smb2.SMB2_READ, request)
        if answer["Status"] != STATUS_SUCCESS:
            return answer["Status"], b""
        return STATUS_SUCCESS, smb2.SMB2Read_Response(answer["Data"])["Buffer"]

    def write(self, offset, data):
        """The status of a write of data at offset."""
        request = smb2.SMB2Write()
        request["FileID"] = self.file
        request["Length"] = len(data)
        request["Offset"] = offset
        request["WriteChannelInfoOffset"] = 0
        request["Buffer"] = data
        return self.send(smb2.SMB2_WRITE, request)["Status"]

    def close(self):
        try:
            request = smb2.SMB2Close()
            request["Flags"] = 0
            request["FileID"] = self.file
            self.send(smb2.SMB2_CLOSE, request)
        finally:
            self.connection.close()
