// The one table of file-system rules, and how a file's row is found: fstatfs on its
// descriptor gives the type, and for SMB the options of its mount in
// /proc/self/mountinfo say whether the server enforces byte-range locks.
//
// The rows, and why:
//
// - Local (and FUSE, and any type not named below, and a type that cannot be asked):
//   guard and flock. Only the kernel's lock table keeps nodes apart; the guard makes
//   another node's lock refuse our transfer as DOS file sharing does. A DOS emulator on
//   this machine, before each transfer of its own, takes flock(LOCK_EX) and asks
//   F_OFD_GETLK whether anyone holds a conflicting lock: holding the flock for the
//   guard's whole life keeps our short guard out of its sight, so that it meets only our
//   real DOS locks, which it must. An emulator may serve a FUSE mount as well.
// - NFS (0x6969): guard, no flock. The client sends our locks to the server, and taking
//   the guard also makes it revalidate its cached data before the read, where an
//   unlocked read may give another machine's old bytes. The client emulates flock as a
//   lock of the whole file, which would shut every other node out of it.
// - SMB mandatory: no guard, no flock, and no second description. The server itself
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

#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr FileSystemRules kRules[] = {
    // row                         guard  flock  server refuses  stays on this machine
    {FileSystemRow::Local,         true,  true,  false,          false},
    {FileSystemRow::Nfs,           true,  false, false,          false},
    {FileSystemRow::SmbMandatory,  false, false, true,           false},
    {FileSystemRow::SmbAdvisory,   true,  false, false,          false},
    {FileSystemRow::SmbNoBrl,      true,  false, false,          true},
};

FileSystemRules RulesOfRow(FileSystemRow row) {
  for (const FileSystemRules& rules : kRules) {
    if (rules.row == row) return rules;
  }
  return kRules[0];
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes a space, tab, newline or backslash inside a field as a backslash and
// three octal digits; any other backslash is kept as it is.
std::string Unescape(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i > 3 &&
        IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A decimal number of at most nine digits, so that it cannot overflow.
bool ParseNumber(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// Field 3 of a mountinfo line, "major:minor".
bool IsDeviceField(std::string_view field, dev_t device) {
  size_t colon = field.find(':');
  unsigned major = 0;
  unsigned minor = 0;
  if (colon == std::string_view::npos || !ParseNumber(field.substr(0, colon), major) ||
      !ParseNumber(field.substr(colon + 1), minor)) {
    return false;
  }
  return major == ::major(device) && minor == ::minor(device);
}

// The row that a mount's super options give: the file system's own options, where cifs
// shows unix, posix, forcemand and nobrl. Whole options only: nounix and mapposix are
// options of their own.
FileSystemRow RowOfSuperOptions(std::string_view superOptions) {
  bool advisory = false;
  bool forcedMandatory = false;
  for (std::string_view option : Split(superOptions, ',')) {
    const std::string name = Unescape(option);
    if (name == "nobrl") return FileSystemRow::SmbNoBrl;
    if (name == "forcemand" || name == "forcemandatorylock") forcedMandatory = true;
    if (name == "unix" || name == "posix") advisory = true;
  }
  return advisory && !forcedMandatory ? FileSystemRow::SmbAdvisory
                                      : FileSystemRow::SmbMandatory;
}

// A mountinfo line: mount id, parent id, major:minor, root, mount point, mount options,
// none or more optional fields ("shared:1"), a lone "-", then the file system type, the
// source and the super options, each separated by one space. The first line of the
// file's device decides; when the rest of that line is damaged it is the mandatory row,
// and so it is when no line names the device.
FileSystemRow SmbRowFromMountInfo(std::string_view mountInfo, dev_t device) {
  constexpr size_t kFirstOptionalField = 6;
  constexpr size_t kFieldsAfterSeparator = 3;
  for (std::string_view line : Split(mountInfo, '\n')) {
    std::vector<std::string_view> fields = Split(line, ' ');
    if (fields.size() < 3 || !IsDeviceField(fields[2], device)) continue;
    for (size_t i = kFirstOptionalField; i < fields.size(); ++i) {
      if (fields[i] != "-") continue;
      if (fields.size() != i + 1 + kFieldsAfterSeparator) break;
      return RowOfSuperOptions(fields[i + kFieldsAfterSeparator]);
    }
    return FileSystemRow::SmbMandatory;
  }
  return FileSystemRow::SmbMandatory;
}

}  // namespace

FileSystemRules DecideFileSystemRules(int fd, dev_t device) {
  struct statfs status {};
  if (Syscalls().fstatfs(fd, &status) != 0) return RulesOfRow(FileSystemRow::Local);
  // f_type is a signed word; the magic numbers are 32-bit patterns.
  switch (static_cast<uint32_t>(status.f_type)) {
    case kNfsMagic: return RulesOfRow(FileSystemRow::Nfs);
    case kSmb2Magic:
    case kCifsMagic:
    case kSmbfsMagic: {
      std::string mountInfo;
      if (!Syscalls().readMountInfo(mountInfo)) return RulesOfRow(FileSystemRow::SmbMandatory);
      return RulesOfRow(SmbRowFromMountInfo(mountInfo, device));
    }
    default: return RulesOfRow(FileSystemRow::Local);  // kFuseMagic among them
  }
}

}  // namespace acctinfo
