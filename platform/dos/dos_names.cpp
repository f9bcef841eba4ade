// The mapping of DOS names onto the host's paths, with the case-blind lookup of the
// parts of a path that are not there as written. A path that is there as written costs
// one stat, or none where the call to be made on it says so itself; the folders are
// walked only for one that is not.
#include "platform/dos/dos_names.h"

#include <cerrno>

namespace acctinfo {

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IsAsciiLetter(char c) { return UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z'; }

bool EqualIgnoringAsciiCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (i >= b.size() || UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return i == b.size();
}

// Appends a part, with one slash between it and what is there already.
void Append(std::string& path, const char* part, size_t length) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(part, length);
}

std::string Join(const std::string& folder, const std::string& part) {
  std::string joined = folder;
  Append(joined, part.data(), part.size());
  return joined;
}

// The entry of the folder that equals the part but for case. When several do (README
// and readme side by side), the smallest name in byte order wins, so that every run picks
// the same file whatever order the folder lists them in.
struct CaseBlindSearch {
  const std::string* part;
  std::string* found;
};

void ConsiderEntry(const char* name, void* context) {
  CaseBlindSearch& search = *static_cast<CaseBlindSearch*>(context);
  if (!EqualIgnoringAsciiCase(name, *search.part)) return;
  if (search.found->empty() || search.found->compare(name) > 0) *search.found = name;
}

bool FindEntryIgnoringCase(const std::string& folder, const std::string& part,
                           std::string& found) {
  found.clear();
  CaseBlindSearch search{&part, &found};
  if (!Host().listFolder(folder.empty() ? "." : folder.c_str(), ConsiderEntry, &search)) {
    return false;
  }
  return !found.empty();
}

enum class Presence : uint8_t { Missing, Folder, Other, Unknown };

Presence Probe(const char* path, HostEntry& entry) {
  const int error = Host().stat(path, entry);
  if (error == 0) {
    return entry.kind == HostEntryKind::Folder ? Presence::Folder : Presence::Other;
  }
  // Any other failure (no search permission, say) is left for the open to report.
  return (error == ENOENT || error == ENOTDIR) ? Presence::Missing : Presence::Unknown;
}

HostPath& NoteLastPart(HostPath& mapped, Presence presence) {
  if (presence == Presence::Missing) mapped.last = LastPart::Missing;
  if (presence == Presence::Folder || presence == Presence::Other) mapped.last = LastPart::Found;
  return mapped;
}

}  // namespace

std::string DriveVariableName(char driveLetter) {
  std::string name = "ACCTINFO_DRIVE_";
  name += UpperAscii(driveLetter);
  return name;
}

std::string DriveFolderFromEnvironment(char driveLetter) {
  return Host().environmentValue(DriveVariableName(driveLetter));
}

bool DosDriveOf(const std::string& dosName, char& driveLetter) {
  if (dosName.size() < 2 || dosName[1] != ':' || !IsAsciiLetter(dosName[0])) return false;
  driveLetter = UpperAscii(dosName[0]);
  return true;
}

HostPath DosNameToHostPath(const std::string& dosName, DriveFolderLookup lookup) {
  std::string name = dosName;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  char driveLetter = 0;
  if (!DosDriveOf(name, driveLetter)) return {0, name};
  std::string driveDirectory = lookup(driveLetter);
  if (driveDirectory.empty()) return {kPathNotFound, name};
  // "C:\BBS\X" and the drive-relative "C:BBS\X" both start in the drive's folder:
  // this program has no notion of a current folder per drive.
  size_t rest = 2;
  while (rest < name.size() && name[rest] == '/') ++rest;
  if (rest == name.size()) return {0, driveDirectory};
  return {0, Join(driveDirectory, name.substr(rest))};
}

std::string JoinPathParts(const std::string& hostPath) {
  std::string path = (!hostPath.empty() && hostPath[0] == '/') ? "/" : "";
  for (size_t start = 0; start < hostPath.size();) {
    size_t end = hostPath.find('/', start);
    if (end == std::string::npos) end = hostPath.size();
    if (end > start) Append(path, hostPath.data() + start, end - start);
    start = end + 1;
  }
  return path;
}

HostPath MatchPathCase(const std::string& hostPath, bool missingAsWritten, LastPartLook look) {
  // The base ("/" or the current folder) is there without a look.
  HostPath mapped{0, JoinPathParts(hostPath)};
  std::string& path = mapped.path;
  const size_t base = (!hostPath.empty() && hostPath[0] == '/') ? 1 : 0;
  if (path.size() == base) return mapped;
  // Back from the end to the longest part of the path that is there as written, one stat
  // a step: in the common case the whole path, at the first. Each shorter part is looked
  // at in place, the path cut short by a NUL where the slash after it stands.
  size_t end = path.size();
  Presence presence = Presence::Missing;
  for (bool known = missingAsWritten;; known = false) {
    if (end < path.size()) path[end] = '\0';
    presence = known ? Presence::Missing : Probe(path.c_str(), mapped.entry);
    if (end < path.size()) path[end] = '/';
    if (presence != Presence::Missing) break;
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos || slash < base) {
      end = base;
      break;
    }
    // The folder's listing, where it answers, both shows the folder is there and finds
    // the part: the stat of the folder would only repeat it, on a file server a round
    // trip for each part of its path. Where it fails, the walk back goes on as always.
    if (look == LastPartLook::ListFirst && end == path.size() && slash > base) {
      const std::string folder = path.substr(0, slash);
      const std::string part = path.substr(slash + 1);
      std::string match;
      CaseBlindSearch search{&part, &match};
      if (part != "." && part != ".." &&
          Host().listFolder(folder.c_str(), ConsiderEntry, &search)) {
        if (match.empty()) return NoteLastPart(mapped, Presence::Missing);
        path = Join(folder, match);
        return NoteLastPart(mapped, Probe(path.c_str(), mapped.entry));
      }
    }
    end = slash;
  }
  if (end == path.size()) return NoteLastPart(mapped, presence);
  if (end > base && presence == Presence::Other) return {kPathNotFound, hostPath};
  // From there on each part is looked for as written, and in its folder's listing when
  // it is not there; the first of them is known to be missing as written.
  const std::string written = path;
  path.resize(end);
  bool knownMissing = true;
  std::string match;
  for (size_t start = end == base ? base : end + 1; start < written.size();) {
    size_t partEnd = written.find('/', start);
    if (partEnd == std::string::npos) partEnd = written.size();
    const std::string part = written.substr(start, partEnd - start);
    start = partEnd + 1;
    const size_t directoryLength = path.size();
    Append(path, part.data(), part.size());
    presence = knownMissing ? Presence::Missing : Probe(path.c_str(), mapped.entry);
    knownMissing = false;
    if (presence == Presence::Missing && part != "." && part != "..") {
      path.resize(directoryLength);
      const bool found = FindEntryIgnoringCase(path, part, match);
      Append(path, found ? match.data() : part.data(), found ? match.size() : part.size());
      if (found) presence = Probe(path.c_str(), mapped.entry);
    }
    if (partEnd < written.size() &&
        (presence == Presence::Missing || presence == Presence::Other)) {
      return {kPathNotFound, hostPath};
    }
  }
  return NoteLastPart(mapped, presence);
}

bool DosNameLeadsToFile(const std::string& dosName, const HostFile* hostFile) {
  if (hostFile == nullptr) return false;
  bool same = false;
  HostPath mapped;
  const int error = CallOnDosName(dosName, mapped, [&](const char* path) {
    return Host().sameFile(*hostFile, path, same);
  });
  return mapped.code == 0 && error == 0 && same;
}

HostPath MapDosName(const std::string& dosName, DriveFolderLookup lookup, LastPartLook look) {
  HostPath text = DosNameToHostPath(dosName, lookup);
  if (text.code != 0) return text;
  return MatchPathCase(text.path, false, look);
}

}  // namespace acctinfo
