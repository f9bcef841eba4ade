// How the door shares one opened file with the BBS's other nodes depends on the file
// system that holds it. The rules are decided once, when the file is opened, from the
// file system's type (the line of the file's mount in mountinfo, or fstatfs where that
// line cannot be had) and, for SMB mounts, from the mount's options, for FUSE mounts
// from the type name after "fuse.", and they are kept with the handle. The table,
// and the reason for each row, are in file_system_rules.cpp.
//
// Error rule: deciding fails only where the file system's type cannot be asked (fstatfs
// fails, or stays interrupted past the bound of interrupted calls): it answers that
// errno, and nothing is decided or kept, since no row is safe on every file system (a
// flock on NFS locks the whole file, a guard on SMB with mandatory locks is a real lock
// on the server). An SMB mount whose options cannot be read or parsed counts as one with
// mandatory locks, and a FUSE mount whose line cannot be read as FUSE of a kind not known.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace acctinfo {

// The kinds of file system that the door tells apart, one row of the rules table each.
enum class FileSystemKind : uint8_t {
  Local,         // local disks, FUSE known to serve local files, and every file system
                 // not named below
  FuseNetwork,   // FUSE known to reach its files on a server: sshfs, smbnetfs, rclone...
  FuseUnknown,   // FUSE of any other type name, which may be either
  Nfs,           // NFS
  SmbMandatory,  // SMB2/3, CIFS or old smbfs whose byte-range locks the server enforces
  SmbAdvisory,   // the same with POSIX locks (unix or posix) that nobody enforces
  SmbNoBrl,      // the same mounted nobrl: locks never leave this machine
};

struct FileSystemRules {
  FileSystemKind kind;
  // A short lock of the transfer's range (on a second description of the file while it
  // holds ranges of its own), so that another process's lock over the range refuses the
  // transfer.
  bool transferGuard;
  // flock(LOCK_EX) on the handle's own description around every guard and every region
  // lock and unlock: a DOS emulator's nodes on this machine look for locks under it.
  bool emulatorFlock;
  // The server refuses transfers into another client's locked range: a transfer that
  // fails with EIO is a sharing conflict when a lock probe of its range shows the lock.
  bool serverRefusesTransfers;
  // Region locks are kept on this machine only, so nodes on other machines are not
  // kept out; a check of the set-up reports it.
  bool locksStayOnThisMachine;
  // The open of a file brings its size as it is then (a local disk's own inode, FUSE's
  // lookup of the name, SMB's create reply), so that a size asked before anything else is
  // asked or done may be the one the open saw. Not on NFS, whose open revalidates the
  // attributes only under close-to-open consistency, which a mount may turn off (nocto).
  bool openBringsSize;
  // Each folder of a walk is a request to a server (NFS, SMB, any FUSE): the folders the
  // door works in are worth keeping open (kept_folders.h). Set from the type alone.
  bool walksAskAServer = false;
};

// File system types as fstatfs gives them in f_type.
inline constexpr uint32_t kNfsMagic = 0x6969;
inline constexpr uint32_t kSmb2Magic = 0xFE534D42;
inline constexpr uint32_t kCifsMagic = 0xFF534D42;
inline constexpr uint32_t kSmbfsMagic = 0x517B;
inline constexpr uint32_t kFuseMagic = 0x65735546;

// The rules of a kind of file system, as its row of the table gives them.
FileSystemRules RulesOfKind(FileSystemKind kind);

// The kind of a FUSE mount by its type in mountinfo: "fuse.sshfs", "fuseblk", "fuse".
FileSystemKind FuseKindOfType(std::string_view fileSystemType);

// The rules for the file open on fd, on the device st_dev: fstatfs through the
// system-call table and, for an SMB or FUSE type, the mount's line in
// /proc/self/mountinfo. 0 with the rules set, or the errno of fstatfs.
int DecideFileSystemRules(int fd, dev_t device, FileSystemRules& rules);

// The rules of the mount whose id statx gave (stx_mnt_id), from its line in mountinfo:
// its type names the same file systems that fstatfs's magic numbers name (nfs and nfs4;
// cifs, smb3 and smbfs by their super options; fuse, fuse.PROGRAM, fuseblk and virtiofs
// by FuseKindOfType; any other type a local disk's), so that a file's rules are the same
// either way, walksAskAServer with them. False where no good line has that id.
bool RulesOfMountId(std::string_view mountInfo, uint64_t mountId, FileSystemRules& rules);

// The rules for a file that the door opens on the device: decided for the first file of
// each device, and kept for every later one there. A file system keeps its type and its
// mount options while it stays mounted, and the BBS's files lie on one or two. They are
// taken from the line of the file's mount (mountId, 0 where statx gave none) where it
// can be had, which asks no server, and otherwise decided by fstatfs as above; so they
// are on a block device of this machine, where fstatfs asks nobody either. A device
// whose rules could not be decided is asked again at its next open.
int RulesOfDevice(int fd, dev_t device, uint64_t mountId, FileSystemRules& rules);
// Whether the walk of a name on the device (on the mount of that id, 0 where statx gave
// none) brings the name's attributes from the server with it, so that a stat of the
// name may take them as the kernel holds them: on FUSE, whose lookup reply carries them,
// and SMB, whose walk revalidates the name's attributes. Not on NFS, whose walk
// revalidates the folder and leaves the name's attributes as they were (an open alone
// asks again), nor on any other file system, where a stat asks no server or may know
// better than the walk. The rules are the device's decided ones, or those of the mount's
// line, then kept for the device; false where neither can be had, and on a block device
// of this machine, whose stat asks no server.
bool WalkBringsAttributes(dev_t device, uint64_t mountId);
// The rules that an open of a file on the device has decided; nullptr before any has.
const FileSystemRules* DecidedRulesOfDevice(dev_t device);
// Whether the open of any file so far has found a file system whose walks ask a server.
bool SomeDecidedDeviceAsksAServer();
// Forgets the devices decided, for tests whose stand-ins make one device answer as each
// kind of file system in turn.
void ForgetDecidedDevicesForTests();

}  // namespace acctinfo
