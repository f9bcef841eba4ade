// The mapping of DOS names onto this machine's paths, with the case-blind lookup of the
// parts of a path that are not there as written. A path that is there as written costs
// one stat; the folders are walked only for one that is not.
#include "platform/linux/dos_paths.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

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

struct Look {
  Presence presence;
  struct stat status;
};

Look Probe(const std::string& path) {
  Look look{Presence::Unknown, {}};
  if (Syscalls().stat(path.c_str(), &look.status) == 0) {
    look.presence = S_ISDIR(look.status.st_mode) ? Presence::Directory : Presence::Other;
    return look;
  }
  int error = errno;
  // Any other failure (no search permission, say) is left for the open to report.
  if (error == ENOENT || error == ENOTDIR) look.presence = Presence::Missing;
  return look;
}

// The parts between the slashes; repeated and trailing slashes make no part.
std::vector<std::string> SplitParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The base and the first `count` parts, joined.
std::string Prefix(const std::string& base, const std::vector<std::string>& parts,
                   size_t count) {
  std::string prefix = base;
  for (size_t i = 0; i < count; ++i) prefix = Join(prefix, parts[i]);
  return prefix;
}

HostPath Mapped(std::string path, const Look& look) {
  HostPath mapped{0, std::move(path)};
  if (look.presence == Presence::Missing) mapped.last = LastPart::Missing;
  if (look.presence == Presence::Directory || look.presence == Presence::Other) {
    mapped.last = LastPart::Found;
    mapped.status = look.status;
  }
  return mapped;
}

// The path as written is not there. The folders that are there as written are found
// from the end back, each with one stat; from the first one that is missing on, each
// part is looked for as written, and in its directory's listing when it is not there.
HostPath WalkIgnoringCase(const std::string& hostPath, const std::string& base,
                          const std::vector<std::string>& parts) {
  size_t existing = parts.size() - 1;  // parts that lead to something as written
  Look look{Presence::Missing, {}};
  while (existing > 0) {
    look = Probe(Prefix(base, parts, existing));
    if (look.presence != Presence::Missing) break;
    --existing;
  }
  // The base ("/" or the current directory) is there without a look.
  if (existing > 0 && look.presence == Presence::Other) return {kPathNotFound, hostPath};
  std::string resolved = Prefix(base, parts, existing);
  for (size_t i = existing; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::string candidate = Join(resolved, part);
    // The first part after the folders found is known to be missing as written.
    look = i == existing ? Look{Presence::Missing, {}} : Probe(candidate);
    if (look.presence == Presence::Missing && part != "." && part != "..") {
      if (std::optional<std::string> match = FindEntryIgnoringCase(resolved, part)) {
        candidate = Join(resolved, *match);
        look = Probe(candidate);
      }
    }
    if (!last && (look.presence == Presence::Missing || look.presence == Presence::Other)) {
      return {kPathNotFound, hostPath};
    }
    resolved = candidate;
  }
  return Mapped(resolved, look);
}

}  // namespace

std::string DriveDirectoryFromEnvironment(char driveLetter) {
  std::string name = "ACCTINFO_DRIVE_";
  name += UpperAscii(driveLetter);
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

HostPath DosNameToHostPath(const std::string& dosName, DriveDirectoryLookup lookup) {
  std::string name = dosName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.size() < 2 || name[1] != ':' || !IsAsciiLetter(name[0])) return {0, name};
  std::string driveDirectory = lookup(UpperAscii(name[0]));
  if (driveDirectory.empty()) return {kPathNotFound, name};
  // "C:\BBS\X" and the drive-relative "C:BBS\X" both start in the drive's directory:
  // this program has no notion of a current directory per drive.
  size_t rest = 2;
  while (rest < name.size() && name[rest] == '/') ++rest;
  if (rest == name.size()) return {0, driveDirectory};
  return {0, Join(driveDirectory, name.substr(rest))};
}

HostPath MatchPathCase(const std::string& hostPath) {
  const std::string base = (!hostPath.empty() && hostPath[0] == '/') ? "/" : "";
  const std::vector<std::string> parts = SplitParts(hostPath);
  const std::string written = Prefix(base, parts, parts.size());
  if (parts.empty()) return {0, written};
  const Look look = Probe(written);
  if (look.presence != Presence::Missing) return Mapped(written, look);
  return WalkIgnoringCase(hostPath, base, parts);
}

HostPath MapDosName(const std::string& dosName, DriveDirectoryLookup lookup) {
  HostPath text = DosNameToHostPath(dosName, lookup);
  if (text.code != 0) return text;
  return MatchPathCase(text.path);
}

}  // namespace acctinfo
