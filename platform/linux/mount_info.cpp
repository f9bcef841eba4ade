// The mountinfo reader: one line, its fields and its escapes; see mount_info.h.
#include "platform/linux/mount_info.h"

#include <sys/sysmacros.h>

namespace acctinfo {

namespace {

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

// A mountinfo line: mount id, parent id, major:minor, root, mount point, mount options,
// none or more optional fields ("shared:1"), a lone "-", then the file system type, the
// source and the super options, each separated by one space.
MountOfDevice ParseMountLine(const std::vector<std::string_view>& fields) {
  constexpr size_t kMountPointField = 4;
  constexpr size_t kFirstOptionalField = 6;
  constexpr size_t kFieldsAfterSeparator = 3;
  MountOfDevice mount;
  mount.lookup = MountLookup::Damaged;
  for (size_t i = kFirstOptionalField; i < fields.size(); ++i) {
    if (fields[i] != "-") continue;
    if (fields.size() != i + 1 + kFieldsAfterSeparator) break;
    mount.lookup = MountLookup::Found;
    mount.entry.mountPoint = Unescape(fields[kMountPointField]);
    mount.entry.fileSystemType = Unescape(fields[i + 1]);
    mount.entry.source = Unescape(fields[i + 2]);
    for (std::string_view option : Split(fields[i + 3], ',')) {
      mount.entry.superOptions.push_back(Unescape(option));
    }
    break;
  }
  return mount;
}

}  // namespace

MountOfDevice FindMountOfDevice(std::string_view mountInfo, dev_t device) {
  for (std::string_view line : Split(mountInfo, '\n')) {
    std::vector<std::string_view> fields = Split(line, ' ');
    if (fields.size() < 3 || !IsDeviceField(fields[2], device)) continue;
    return ParseMountLine(fields);
  }
  return MountOfDevice{};
}

MountOfDevice FindMountById(std::string_view mountInfo, uint64_t mountId) {
  for (std::string_view line : Split(mountInfo, '\n')) {
    std::vector<std::string_view> fields = Split(line, ' ');
    unsigned id = 0;
    if (fields.size() < 3 || !ParseNumber(fields[0], id) || id != mountId) continue;
    return ParseMountLine(fields);
  }
  return MountOfDevice{};
}

bool HasMountOption(const std::vector<std::string>& options, std::string_view name) {
  for (const std::string& option : options) {
    if (option == name) return true;
  }
  return false;
}

std::string MountOptionValue(const std::vector<std::string>& options, std::string_view name) {
  for (const std::string& option : options) {
    if (option.size() > name.size() && option.compare(0, name.size(), name) == 0 &&
        option[name.size()] == '=') {
      return option.substr(name.size() + 1);
    }
  }
  return std::string();
}

}  // namespace acctinfo
