// The lines of /proc/self/mountinfo, read for the mount that holds a file: its file
// system type, its source, where it is mounted and the file system's own ("super")
// options, where NFS shows nolock and local_lock= and CIFS shows unix, posix, nobrl and
// cache=. The file-system rules of an opened file and the sysop's check of a node folder
// both read the mounts through this one reader.
//
// Error rule: reading a text never fails. A line that cannot be parsed is passed over,
// unless it is the first line of the device asked for: then the answer says that it is
// damaged, and the caller decides what that means.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace acctinfo {

struct MountEntry {
  std::string fileSystemType;  // "ext4", "nfs4", "cifs", "smb3"
  std::string source;          // "//nas/bbs", "server:/export/bbs"
  std::string mountPoint;
  std::vector<std::string> superOptions;  // unescaped, in their order
};

enum class MountLookup : uint8_t {
  Found,
  Damaged,    // the first line of the device could not be parsed
  NotListed,  // no line names the device
};

struct MountOfDevice {
  MountLookup lookup = MountLookup::NotListed;
  MountEntry entry;  // filled in when Found
};

// The mount of the device st_dev: the first line that names it decides.
MountOfDevice FindMountOfDevice(std::string_view mountInfo, dev_t device);
// The mount of the id that statx gives (stx_mnt_id), the first field of its line.
MountOfDevice FindMountById(std::string_view mountInfo, uint64_t mountId);

// Whether an option is there whole ("nobrl"; "nounix" is not "unix").
bool HasMountOption(const std::vector<std::string>& options, std::string_view name);
// The value of an option "name=value"; empty when it is not there.
std::string MountOptionValue(const std::vector<std::string>& options, std::string_view name);

}  // namespace acctinfo
