// The in-memory disk; see fake_disk.h.
#include "platform/fake/fake_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/dos/dos_names.h"

namespace acctinfo {

namespace {
FakeDisk gDisk;

void Log(const std::string& line) { gDisk.log.push_back(line); }

// The path without "./" in front and without a trailing slash: the form of the keys.
std::string Clean(const char* path) {
  std::string clean = path;
  while (clean.size() > 2 && clean.compare(0, 2, "./") == 0) clean.erase(0, 2);
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

bool IsCurrentFolder(const std::string& path) { return path.empty() || path == "."; }

// A folder is there when it is the root or the current one, when an entry is a folder
// by that name, or when anything lies inside it.
bool FolderExists(const std::string& path) {
  if (IsCurrentFolder(path) || path == "/") return true;
  auto entry = gDisk.files.find(path);
  if (entry != gDisk.files.end()) return entry->second.folder;
  const std::string prefix = path + "/";
  auto inside = gDisk.files.lower_bound(prefix);
  return inside != gDisk.files.end() && inside->first.compare(0, prefix.size(), prefix) == 0;
}

bool IsDotName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return !base.empty() && base[0] == '.' && base != "." && base != "..";
}

bool Overlaps(const FakeRegion& a, int64_t offset, int64_t length) {
  return a.offset < offset + length && offset < a.offset + a.length;
}

// A lock that another holder keeps over the range: a peer's, or one of another open
// file of this program on the same path. A shared peer lock keeps out writes and locks
// only; a file's own locks keep out nothing of its own.
bool HeldByAnother(int file, const std::string& path, int64_t offset, int64_t length,
                   bool reading) {
  for (const FakeRegion& r : gDisk.files[path].peerLocks) {
    if (Overlaps(r, offset, length) && !(reading && r.shared)) return true;
  }
  for (const auto& [number, other] : gDisk.openFiles) {
    if (number == file || other.path != path) continue;
    for (const FakeRegion& r : other.locks) {
      if (Overlaps(r, offset, length)) return true;
    }
  }
  return false;
}

int PopError(std::deque<int>& errors) {
  if (errors.empty()) return 0;
  const int error = errors.front();
  errors.pop_front();
  return error;
}

FakeDisk::OpenFile* FindOpen(int file) {
  auto found = gDisk.openFiles.find(file);
  return found == gDisk.openFiles.end() ? nullptr : &found->second;
}

int64_t TrueSize(const FakeDiskFile& file) {
  return static_cast<int64_t>(file.bytes.size()) + file.holeBytes;
}

int64_t VisibleSize(const FakeDisk::OpenFile& open) {
  const FakeDiskFile& file = gDisk.files[open.path];
  return file.handlesSeeSizeAtOpen ? open.sizeSeen : TrueSize(file);
}

std::string Number(int64_t value) { return std::to_string(value); }

int OpenFile(const char* rawPath, HostAccess access, bool create, int& number) {
  const std::string path = Clean(rawPath);
  Log((create ? "create " : "open ") + path);
  auto found = gDisk.files.find(path);
  if (found == gDisk.files.end()) {
    if (!create) return ENOENT;
    const size_t slash = path.rfind('/');
    if (!FolderExists(slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash))) {
      return ENOENT;
    }
    found = gDisk.files.emplace(path, FakeDiskFile{}).first;
  }
  FakeDiskFile& file = found->second;
  if (file.openError != 0) return file.openError;
  if (file.folder) return EISDIR;
  if (file.device) return EACCES;
  if (create) access = HostAccess::ReadWrite;
  if (access == HostAccess::ReadWrite && file.readOnly) return EACCES;
  if (create) {
    file.bytes.clear();
    file.holeBytes = 0;
  }
  number = 3;  // the lowest free number, as descriptors are given
  while (gDisk.openFiles.count(number) != 0) ++number;
  gDisk.openFiles[number] = FakeDisk::OpenFile{path, access, {}, TrueSize(file)};
  if (!create && gDisk.afterOpen) gDisk.afterOpen(path);
  return 0;
}

HostTransfer ReadAt(int number, int64_t position, void* buffer, uint32_t length) {
  Log("read " + Number(number) + " " + Number(position) + " " + Number(length));
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return {EBADF, 0, false};
  if (int error = PopError(gDisk.readErrors); error != 0) return {error, 0, false};
  if (length == 0 || position < 0) return {0, 0, false};
  if (HeldByAnother(number, open->path, position, length, true)) return {EAGAIN, 0, true};
  const FakeDiskFile& file = gDisk.files[open->path];
  const int64_t size = VisibleSize(*open);
  if (position >= size) return {0, 0, false};
  const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(length, size - position));
  const int64_t kept = static_cast<int64_t>(file.bytes.size());
  const uint32_t fromBytes =
      position >= kept ? 0 : static_cast<uint32_t>(std::min<int64_t>(count, kept - position));
  if (fromBytes > 0) std::memcpy(buffer, file.bytes.data() + position, fromBytes);
  std::memset(static_cast<uint8_t*>(buffer) + fromBytes, 0, count - fromBytes);
  return {0, count, false};
}

HostTransfer WriteAt(int number, int64_t position, const void* buffer, uint32_t length) {
  Log("write " + Number(number) + " " + Number(position) + " " + Number(length));
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr || open->access != HostAccess::ReadWrite) return {EBADF, 0, false};
  if (int error = PopError(gDisk.writeErrors); error != 0) return {error, 0, false};
  if (length == 0 || position < 0) return {0, 0, false};
  if (HeldByAnother(number, open->path, position, length, false)) return {EAGAIN, 0, true};
  FakeDiskFile& file = gDisk.files[open->path];
  if (file.holeBytes > 0 && position + length > static_cast<int64_t>(file.bytes.size())) {
    gDisk.writtenFiles.push_back(open->path);
    return {0, length, false};
  }
  const int64_t end = position + length;
  const int64_t oldSize = static_cast<int64_t>(file.bytes.size());
  const int64_t growth = std::max<int64_t>(0, end - oldSize);
  uint32_t count = length;
  if (growth > gDisk.freeBytes) count = static_cast<uint32_t>(length - (growth - gDisk.freeBytes));
  if (position + count > oldSize) {
    gDisk.freeBytes -= position + count - oldSize;
    file.bytes.resize(static_cast<size_t>(position + count));
  }
  std::memcpy(file.bytes.data() + position, buffer, count);
  // A write that the disk cut short leaves nothing past the old end.
  if (count < length && position + count > oldSize) {
    gDisk.freeBytes += static_cast<int64_t>(file.bytes.size()) - oldSize;
    file.bytes.resize(static_cast<size_t>(oldSize));
  } else {
    open->sizeSeen = std::max(open->sizeSeen, position + count);
  }
  gDisk.writtenFiles.push_back(open->path);
  if (gDisk.afterWrite) gDisk.afterWrite(std::string(open->path));
  return {0, count, false};
}

// The range is refused where another holder's lock meets it, where the size moved or
// where the disk has no room for all of it, and then nothing is written at all. A file
// with a hole is left to the ordinary writes, which know how to write into it.
bool FillZerosIfItCan(int number, int64_t from, int64_t to, int64_t size) {
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr || open->access != HostAccess::ReadWrite) return false;
  if (PopError(gDisk.writeErrors) != 0) return false;
  FakeDiskFile& file = gDisk.files[open->path];
  if (from < 0 || to < from || HeldByAnother(number, open->path, from, to - from, false)) {
    return false;
  }
  if (VisibleSize(*open) != size || file.holeBytes > 0) return false;
  const int64_t kept = static_cast<int64_t>(file.bytes.size());
  const int64_t growth = std::max<int64_t>(0, to - kept);
  if (growth > gDisk.freeBytes) return false;
  gDisk.freeBytes -= growth;
  file.bytes.resize(static_cast<size_t>(std::max(to, kept)));
  std::fill(file.bytes.begin() + from, file.bytes.begin() + to, 0);
  open->sizeSeen = std::max(open->sizeSeen, to);
  gDisk.writtenFiles.push_back(open->path);
  return true;
}

bool FillZeros(int number, int64_t from, int64_t to, int64_t size) {
  const bool filled = FillZerosIfItCan(number, from, to, size);
  Log("fill " + Number(number) + " " + Number(from) + " " + Number(to) +
      (filled ? "" : " refused"));
  if (filled && gDisk.afterWrite) gDisk.afterWrite(std::string(gDisk.openFiles[number].path));
  return filled;
}

int FileSize(int number, int64_t& size) {
  Log("size " + Number(number));
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return EBADF;
  size = VisibleSize(*open);
  return 0;
}

int CloseFile(int number) {
  Log("close " + Number(number));
  return gDisk.openFiles.erase(number) == 0 ? EBADF : 0;
}

int LockRange(int number, int64_t offset, int64_t length) {
  Log("lock " + Number(number) + " " + Number(offset) + " " + Number(length));
  if (int error = PopError(gDisk.lockErrors); error != 0) return error;
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return EBADF;
  if (HeldByAnother(number, open->path, offset, length, false)) return EAGAIN;
  open->locks.push_back(FakeRegion{offset, length});
  return 0;
}

int UnlockRange(int number, int64_t offset, int64_t length) {
  Log("unlock " + Number(number) + " " + Number(offset) + " " + Number(length));
  if (int error = PopError(gDisk.lockErrors); error != 0) return error;
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return EBADF;
  auto exact = std::find_if(open->locks.begin(), open->locks.end(), [&](const FakeRegion& r) {
    return r.offset == offset && r.length == length;
  });
  if (exact != open->locks.end()) open->locks.erase(exact);
  return 0;
}

int Stat(const char* rawPath, HostEntry& entry) {
  const std::string path = Clean(rawPath);
  Log("stat " + path);
  auto found = gDisk.files.find(path);
  if (found == gDisk.files.end()) {
    if (!FolderExists(path)) return ENOENT;
    entry = HostEntry{HostEntryKind::Folder, 0, IsDotName(path)};
    return 0;
  }
  const FakeDiskFile& file = found->second;
  entry.kind = file.folder   ? HostEntryKind::Folder
               : file.device ? HostEntryKind::Other
                             : HostEntryKind::File;
  entry.size = file.folder ? 0 : TrueSize(file);
  entry.hidden = file.hidden || IsDotName(path);
  return 0;
}

bool ListFolder(const char* rawPath, HostFolderVisit visit, void* context) {
  const std::string path = Clean(rawPath);
  Log("list " + path);
  if (!FolderExists(path)) return false;
  const std::string prefix = IsCurrentFolder(path) ? "" : path == "/" ? "/" : path + "/";
  std::set<std::string> names = {".", ".."};
  for (const auto& [key, file] : gDisk.files) {
    if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) continue;
    // Relative keys are in the current folder, absolute ones are not.
    if (prefix.empty() && key[0] == '/') continue;
    const size_t end = key.find('/', prefix.size());
    names.insert(key.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size()));
  }
  for (const std::string& name : names) visit(name.c_str(), context);
  return true;
}

// Where the DOS layer maps a name, by the text alone (the file may not be there yet).
std::string PathOf(const std::string& name) {
  return DosNameToHostPath(name, DriveDirectoryFromEnvironment).path;
}

}  // namespace

FakeDisk& TheFakeDisk() { return gDisk; }
void ResetFakeDisk() { gDisk = FakeDisk{}; }

void FillFakeDiskServices(HostServices& services) {
  services.openFile = OpenFile;
  services.closeFile = CloseFile;
  services.readAt = ReadAt;
  services.writeAt = WriteAt;
  services.fileSize = FileSize;
  services.fillZeros = FillZeros;
  services.lockRange = LockRange;
  services.unlockRange = UnlockRange;
  services.stat = Stat;
  services.listFolder = ListFolder;
}

FakeDiskFile& AddFakeFile(const std::string& name, std::vector<uint8_t> bytes) {
  FakeDiskFile& file = gDisk.files[Clean(PathOf(name).c_str())];
  file = FakeDiskFile{};
  file.bytes = std::move(bytes);
  return file;
}

FakeDiskFile& AddFakeFolder(const std::string& name) {
  FakeDiskFile& folder = AddFakeFile(name);
  folder.folder = true;
  return folder;
}

FakeDiskFile* FindFakeFile(const std::string& name) {
  // As the program finds it: the case of each part matched on the disk. The looks that
  // takes are the test's, not the program's, and stay out of the log.
  const size_t logged = gDisk.log.size();
  const HostPath mapped = MapDosName(name);
  gDisk.log.resize(logged);
  auto found = gDisk.files.find(Clean(mapped.path.c_str()));
  if (found == gDisk.files.end()) found = gDisk.files.find(Clean(PathOf(name).c_str()));
  return found == gDisk.files.end() ? nullptr : &found->second;
}

std::string FakePath(const std::string& name) { return Clean(PathOf(name).c_str()); }

int CountFakeLog(const std::string& prefix) {
  return static_cast<int>(std::count_if(gDisk.log.begin(), gDisk.log.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

}  // namespace acctinfo
