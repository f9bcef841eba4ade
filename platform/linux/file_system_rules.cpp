// The one table of file-system rules, a row for each kind of file system, and how a
// file's kind is found: the line of its mount in /proc/self/mountinfo gives the type (or
// fstatfs on its descriptor, where that line cannot be had or the file lies on a block
// device of this machine), for SMB the options of the mount say whether the server
// enforces byte-range locks, and for FUSE the type names the program that serves it.
//
// The rows, and why:
//
// - Local (and FUSE known to serve local files, and any type not named below):
//   guard and flock. Only the kernel's lock table keeps nodes apart; the guard makes
//   another node's lock refuse our transfer as DOS file sharing does. A DOS emulator on
//   this machine, before each transfer of its own, takes flock(LOCK_EX) and asks
//   F_OFD_GETLK whether anyone holds a conflicting lock: holding the flock for the
//   guard's whole life keeps our short guard out of its sight, so that it meets only our
//   real DOS locks, which it must. An emulator may serve a FUSE mount as well.
// - FUSE reaching a server (sshfs, smbnetfs, rclone, s3fs and their kind): the rules of a
//   local disk, for the same nodes on this machine. Such a file system implements no
//   lock requests, so the kernel keeps every lock in this machine's table and the server,
//   and the nodes of other machines, never see one; the rules say so for the set-up check
//   to report.
// - FUSE of a type not known either way: the rules of a local disk; the set-up check asks
//   the sysop which it is.
// - NFS (0x6969): guard, no flock. The client sends our locks to the server, and taking
//   the guard also makes it revalidate its cached data before the read, where an
//   unlocked read may give another machine's old bytes. The client emulates flock as a
//   lock of the whole file, which would shut every other node out of it.
// - SMB mandatory: no guard and no flock. The server itself
//   refuses a read or write into a range that another client locked, with EACCES (older
//   kernels EIO), so a refused transfer is a sharing conflict; an EIO is one only when a
//   lock probe of the range shows the lock. A guard would be a real lock on the server,
//   making Windows and DOS clients' own transfers fail. This is the row of SMB2/SMB3
//   mounts without POSIX extensions, of any mount with forcemandatorylock (forcemand),
//   and of a mount whose line in mountinfo cannot be read or parsed, since mandatory
//   locks are what today's SMB2/SMB3 mounts have.
// - SMB advisory (unix, the CIFS Unix extensions, or posix, the SMB 3.1.1 POSIX
//   extensions, without forcemand): guard, no flock. The client sends POSIX locks that
//   nobody enforces on transfers, so only the guard keeps a transfer out of a locked
//   range.
// - SMB nobrl: guard, no flock. Locks never reach the server: the guard keeps apart the
//   nodes on this machine, as on a local disk, and nothing keeps out those on other
//   machines; the rules say so for the set-up check to report.
//
// Old smbfs (0x517B) is read by the same options as CIFS (0xFF534D42) and SMB2
// (0xFE534D42).
#include "platform/linux/file_system_rules.h"

#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/mount_info.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr FileSystemRules kRules[] = {
    // kind                         guard  flock  server   stays on  open brings
    //                                            refuses  machine   the size
    {FileSystemKind::Local,         true,  true,  false,   false,    true},
    {FileSystemKind::Nfs,           true,  false, false,   false,    false},
    {FileSystemKind::SmbMandatory,  false, false, true,    false,    true},
    {FileSystemKind::SmbAdvisory,   true,  false, false,   false,    true},
    {FileSystemKind::SmbNoBrl,      true,  false, false,   true,     true},
    {FileSystemKind::FuseNetwork,   true,  true,  false,   true,     true},
    {FileSystemKind::FuseUnknown,   true,  true,  false,   false,    true},
};

// FUSE programs by the name the kernel shows after "fuse." (the subtype, their program's
// name unless mounted with another): those known to fetch and store their files on a
// server, and those known to serve files of this machine, among them knob_fs, the
// passthrough file system of this project's tests.
constexpr std::string_view kFuseReachingServers[] = {
    "smbnetfs", "sshfs", "rclone", "s3fs", "gcsfuse", "curlftpfs", "gvfsd-fuse", "blobfuse",
    "blobfuse2",
};
constexpr std::string_view kFuseServingLocalFiles[] = {
    "fuse-overlayfs", "bindfs", "mergerfs", "gocryptfs", "encfs",   "cryfs",
    "securefs",       "unionfs", "lxcfs",   "squashfuse", "ntfs-3g", "knob_fs",
};

bool Lists(const std::string_view* names, size_t count, std::string_view name) {
  for (size_t i = 0; i < count; ++i) {
    if (names[i] == name) return true;
  }
  return false;
}

// The first line of the file's device decides, as for SMB; no line, or a damaged one,
// leaves the kind unknown.
FileSystemKind FuseKindFromMountInfo(std::string_view mountInfo, dev_t device) {
  const MountOfDevice mount = FindMountOfDevice(mountInfo, device);
  if (mount.lookup != MountLookup::Found) return FileSystemKind::FuseUnknown;
  return FuseKindOfType(mount.entry.fileSystemType);
}

// The kind of SMB mount that its super options give: the file system's own options, where cifs
// shows unix, posix, forcemand and nobrl. Whole options only: nounix and mapposix are
// options of their own.
FileSystemKind SmbKindOfSuperOptions(const std::vector<std::string>& superOptions) {
  if (HasMountOption(superOptions, "nobrl")) return FileSystemKind::SmbNoBrl;
  const bool forcedMandatory = HasMountOption(superOptions, "forcemand") ||
                               HasMountOption(superOptions, "forcemandatorylock");
  const bool advisory =
      HasMountOption(superOptions, "unix") || HasMountOption(superOptions, "posix");
  return advisory && !forcedMandatory ? FileSystemKind::SmbAdvisory
                                      : FileSystemKind::SmbMandatory;
}

// The first line of the file's device decides; when the rest of that line is damaged it
// is SMB with mandatory locks, and so it is when no line names the device.
FileSystemKind SmbKindFromMountInfo(std::string_view mountInfo, dev_t device) {
  const MountOfDevice mount = FindMountOfDevice(mountInfo, device);
  if (mount.lookup != MountLookup::Found) return FileSystemKind::SmbMandatory;
  return SmbKindOfSuperOptions(mount.entry.superOptions);
}

// The devices whose rules the door's opens have decided; a run that meets more of them
// than this decides each further one at every open.
struct DecidedDevice {
  dev_t device;
  FileSystemRules rules;
};
constexpr size_t kDecidedDeviceCapacity = 8;
DecidedDevice gDecidedDevices[kDecidedDeviceCapacity];
size_t gDecidedDeviceCount = 0;

// The rules decided for the device; nullptr for one not decided yet.
const FileSystemRules* FindDecidedRules(dev_t device) {
  for (size_t i = 0; i < gDecidedDeviceCount; ++i) {
    if (gDecidedDevices[i].device == device) return &gDecidedDevices[i].rules;
  }
  return nullptr;
}

// A device beyond the capacity is decided again at each of its opens.
void KeepDecidedRules(dev_t device, const FileSystemRules& rules) {
  if (gDecidedDeviceCount < kDecidedDeviceCapacity) {
    gDecidedDevices[gDecidedDeviceCount++] = {device, rules};
  }
}

}  // namespace

FileSystemRules RulesOfKind(FileSystemKind kind) {
  for (const FileSystemRules& rules : kRules) {
    if (rules.kind == kind) return rules;
  }
  return kRules[0];
}

// fuseblk is FUSE on a block device of this machine (ntfs-3g, exfat); a bare "fuse" names
// no program.
FileSystemKind FuseKindOfType(std::string_view fileSystemType) {
  constexpr std::string_view kPrefix = "fuse.";
  if (fileSystemType == "fuseblk") return FileSystemKind::Local;
  if (fileSystemType.substr(0, kPrefix.size()) != kPrefix) return FileSystemKind::FuseUnknown;
  const std::string_view program = fileSystemType.substr(kPrefix.size());
  if (Lists(kFuseReachingServers, std::size(kFuseReachingServers), program)) {
    return FileSystemKind::FuseNetwork;
  }
  if (Lists(kFuseServingLocalFiles, std::size(kFuseServingLocalFiles), program)) {
    return FileSystemKind::Local;
  }
  return FileSystemKind::FuseUnknown;
}

namespace {
// mountinfo's text, read once for a decision: `readable` false where it could not be.
struct MountInfoText {
  bool read = false;
  bool readable = false;
  std::string text;
};

const MountInfoText& Read(MountInfoText& mountInfo) {
  if (!mountInfo.read) {
    mountInfo.readable = Syscalls().readMountInfo(mountInfo.text);
    mountInfo.read = true;
  }
  return mountInfo;
}

// The rules of the file system that fstatfs has described, which holds the device.
FileSystemRules RulesOfFileSystem(const struct statfs& status, dev_t device,
                                  MountInfoText& mountInfo) {
  // f_type is a signed word; the magic numbers are 32-bit patterns.
  switch (static_cast<uint32_t>(status.f_type)) {
    case kNfsMagic: return RulesOfKind(FileSystemKind::Nfs);
    case kSmb2Magic:
    case kCifsMagic:
    case kSmbfsMagic: {
      if (!Read(mountInfo).readable) return RulesOfKind(FileSystemKind::SmbMandatory);
      return RulesOfKind(SmbKindFromMountInfo(mountInfo.text, device));
    }
    case kFuseMagic: {
      if (!Read(mountInfo).readable) return RulesOfKind(FileSystemKind::FuseUnknown);
      return RulesOfKind(FuseKindFromMountInfo(mountInfo.text, device));
    }
    default: return RulesOfKind(FileSystemKind::Local);
  }
}

// The types in mountinfo of the file systems whose magic numbers fstatfs gives as
// FUSE's (fuse.PROGRAM, a bare fuse, fuseblk, virtiofs), SMB's and NFS's.
bool IsFuseType(std::string_view type) {
  return type == "fuse" || type == "fuseblk" || type == "virtiofs" ||
         type.substr(0, 5) == "fuse.";
}
bool IsSmbType(std::string_view type) {
  return type == "cifs" || type == "smb3" || type == "smbfs";
}
bool IsNfsType(std::string_view type) { return type == "nfs" || type == "nfs4"; }

// A file system on a block device of this machine (a disk, or fuseblk's NTFS on one)
// has a device number of its own; NFS, SMB and FUSE mounts, like every file system with
// no device, have an anonymous one, major 0. fstatfs there asks no server.
bool OnABlockDevice(dev_t device) { return major(device) != 0; }

int DecideByFstatfs(int fd, dev_t device, MountInfoText& mountInfo, FileSystemRules& rules) {
  struct statfs status {};
  if (int error = CallRetryingInterrupts([&] { return Syscalls().fstatfs(fd, &status); })) {
    return error;
  }
  rules = RulesOfFileSystem(status, device, mountInfo);
  switch (static_cast<uint32_t>(status.f_type)) {
    case kNfsMagic:
    case kSmb2Magic:
    case kCifsMagic:
    case kSmbfsMagic:
    case kFuseMagic: rules.walksAskAServer = true; break;
    default: rules.walksAskAServer = false; break;
  }
  return 0;
}
}  // namespace

bool RulesOfMountId(std::string_view mountInfo, uint64_t mountId, FileSystemRules& rules) {
  const MountOfDevice mount = FindMountById(mountInfo, mountId);
  if (mount.lookup != MountLookup::Found) return false;
  const std::string& type = mount.entry.fileSystemType;
  if (IsNfsType(type)) {
    rules = RulesOfKind(FileSystemKind::Nfs);
  } else if (IsSmbType(type)) {
    rules = RulesOfKind(SmbKindOfSuperOptions(mount.entry.superOptions));
  } else if (IsFuseType(type)) {
    rules = RulesOfKind(FuseKindOfType(type));
  } else {
    rules = RulesOfKind(FileSystemKind::Local);
    rules.walksAskAServer = false;
    return true;
  }
  rules.walksAskAServer = true;
  return true;
}

int DecideFileSystemRules(int fd, dev_t device, FileSystemRules& rules) {
  MountInfoText mountInfo;
  return DecideByFstatfs(fd, device, mountInfo, rules);
}

int RulesOfDevice(int fd, dev_t device, uint64_t mountId, FileSystemRules& rules) {
  if (const FileSystemRules* decided = FindDecidedRules(device)) {
    rules = *decided;
    return 0;
  }
  // The mount's own line first, which the kernel writes without asking the file's
  // server; fstatfs, which FUSE and NFS send to the server, where the line cannot be had
  // (no mount id from statx before Linux 5.8, a mount that left this namespace), and on
  // a disk of this machine, where it asks nobody and costs less than the line.
  MountInfoText mountInfo;
  const bool byMount = mountId != 0 && !OnABlockDevice(device) && Read(mountInfo).readable &&
                       RulesOfMountId(mountInfo.text, mountId, rules);
  if (!byMount) {
    if (int error = DecideByFstatfs(fd, device, mountInfo, rules)) return error;
  }
  KeepDecidedRules(device, rules);
  return 0;
}

bool WalkBringsAttributes(dev_t device, uint64_t mountId) {
  FileSystemRules rules{};
  const FileSystemRules* decided = FindDecidedRules(device);
  bool known = decided != nullptr;
  if (known) rules = *decided;
  // A disk of this machine: a stat asks no server there, so nothing is worth learning.
  if (!known && mountId != 0 && !OnABlockDevice(device)) {
    MountInfoText mountInfo;
    known = Read(mountInfo).readable && RulesOfMountId(mountInfo.text, mountId, rules);
    if (known) KeepDecidedRules(device, rules);
  }
  return known && rules.walksAskAServer && rules.kind != FileSystemKind::Nfs;
}

const FileSystemRules* DecidedRulesOfDevice(dev_t device) { return FindDecidedRules(device); }

bool SomeDecidedDeviceAsksAServer() {
  for (size_t i = 0; i < gDecidedDeviceCount; ++i) {
    if (gDecidedDevices[i].rules.walksAskAServer) return true;
  }
  return false;
}

void ForgetDecidedDevicesForTests() { gDecidedDeviceCount = 0; }

}  // namespace acctinfo
