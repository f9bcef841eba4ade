// The mapping of DOS names onto this machine's paths, with the case-blind lookup of the
// parts of a path that are not there as written.
#include "platform/linux/dos_paths.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr DosCode kPathNotFound = 3;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (i >= b.size() || UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return i == b.size();
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty()) return part;
  if (directory.back() == '/') return directory + part;
  return directory + "/" + part;
}

// The entry of the directory that equals the part but for case. When several do (README
// and readme side by side), the smallest name in byte order wins, so that every run picks
// the same file whatever order the directory lists them in.
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory,
                                                 const std::string& part) {
  DIR* listing = Syscalls().opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const struct dirent* entry = Syscalls().readdir(listing)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, part)) continue;
    if (!best || std::string(entry->d_name) < *best) best = std::string(entry->d_name);
  }
  Syscalls().closedir(listing);
  return best;
}

enum class Presence : uint8_t { Missing, Directory, Other, Unknown };

Presence Probe(const std::string& path) {
  struct stat status {};
  if (Syscalls().stat(path.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode) ? Presence::Directory : Presence::Other;
  }
  int error = errno;
  // Any other failure (no search permission, say) is left for the open to report.
  return (error == ENOENT || error == ENOTDIR) ? Presence::Missing : Presence::Unknown;
}

}  // namespace

std::string DriveVariableName(char driveLetter) {
  std::string name = "ACCTINFO_DRIVE_";
  name += UpperAscii(driveLetter);
  return name;
}

std::string DriveDirectoryFromEnvironment(char driveLetter) {
  const char* value = std::getenv(DriveVariableName(driveLetter).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

bool DosDriveOf(const std::string& dosName, char& driveLetter) {
  if (dosName.size() < 2 || dosName[1] != ':' || !IsAsciiLetter(dosName[0])) return false;
  driveLetter = UpperAscii(dosName[0]);
  return true;
}

HostPath DosNameToHostPath(const std::string& dosName, DriveDirectoryLookup lookup) {
  std::string name = dosName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  char driveLetter = 0;
  if (!DosDriveOf(name, driveLetter)) return {0, name};
  std::string driveDirectory = lookup(driveLetter);
  if (driveDirectory.empty()) return {kPathNotFound, name};
  // "C:\BBS\X" and the drive-relative "C:BBS\X" both start in the drive's directory:
  // this program has no notion of a current directory per drive.
  size_t rest = 2;
  while (rest < name.size() && name[rest] == '/') ++rest;
  if (rest == name.size()) return {0, driveDirectory};
  return {0, Join(driveDirectory, name.substr(rest))};
}

HostPath MatchPathCase(const std::string& hostPath) {
  std::string resolved = (!hostPath.empty() && hostPath[0] == '/') ? "/" : "";
  size_t start = 0;
  while (start <= hostPath.size()) {
    size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    std::string part = hostPath.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    bool last = hostPath.find_first_not_of('/', end) == std::string::npos;
    std::string candidate = Join(resolved, part);
    Presence presence = Probe(candidate);
    if (presence == Presence::Missing && part != "." && part != "..") {
      if (std::optional<std::string> match = FindEntryIgnoringCase(resolved, part)) {
        candidate = Join(resolved, *match);
        presence = Probe(candidate);
      }
    }
    if (!last && (presence == Presence::Missing || presence == Presence::Other)) {
      return {kPathNotFound, hostPath};
    }
    resolved = candidate;
  }
  return {0, resolved};
}

HostPath MapDosName(const std::string& dosName, DriveDirectoryLookup lookup) {
  HostPath text = DosNameToHostPath(dosName, lookup);
  if (text.code != 0) return text;
  return MatchPathCase(text.path);
}

}  // namespace acctinfo
