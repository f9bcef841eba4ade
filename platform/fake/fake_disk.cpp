// The in-memory disk; see fake_disk.h.
#include "platform/fake/fake_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/fake/fake_process.h"
#include "platform/file_locks.h"

namespace acctinfo {

namespace {
FakeDisk gDisk;

void Append(std::string& line, std::string_view part) { line.append(part); }
void Append(std::string& line, int64_t number) { line.append(std::to_string(number)); }

// The line is made only when the log is kept: making it costs more than most calls.
template <typename... Parts>
void Log(const Parts&... parts) {
  if (!gDisk.keepLog) return;
  std::string line;
  (Append(line, parts), ...);
  gDisk.log.push_back(std::move(line));
}

void NoteWrite(const std::string& path) {
  if (gDisk.keepLog) gDisk.writtenFiles.push_back(path);
}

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

bool Overlaps(int64_t aOffset, int64_t aLength, int64_t offset, int64_t length) {
  return aOffset < offset + length && offset < aOffset + aLength;
}

// A lock that another holder keeps over the range and that conflicts with a request of
// this kind: a peer's, or one of another open file of this program on the same path. As
// on Linux, a shared request (a read, or a lock of a file open for reading only) meets
// exclusive locks only, an exclusive one (a write, a fill, or a lock of a file open for
// writing) meets every lock; a file's own locks keep out nothing of its own.
bool HeldByAnother(int file, const std::string& path, int64_t offset, int64_t length,
                   bool exclusive) {
  const auto conflicts = [&](int64_t heldOffset, int64_t heldLength, bool shared) {
    return Overlaps(heldOffset, heldLength, offset, length) && (exclusive || !shared);
  };
  const int64_t now = TheFakeProcess().clockMicroseconds;
  for (const FakeRegion& r : gDisk.files[path].peerLocks) {
    if (now < r.heldUntil && conflicts(r.offset, r.length, r.shared)) return true;
  }
  for (const auto& [number, other] : gDisk.openFiles) {
    if (number == file || other.path != path) continue;
    const bool shared = other.access == FileAccess::ReadOnly;
    for (int i = 0; i < other.locks.count; ++i) {
      const HostRange& held = other.locks.ranges[i];
      if (conflicts(held.offset, held.length, shared)) return true;
    }
  }
  return false;
}

// Every fault of the call's kind and path counts the call; the first that strikes gives
// its error.
int ScriptedFault(FakeCall call, const std::string& path) {
  int error = 0;
  for (FakeFault& fault : gDisk.faults) {
    if (fault.call != call || (!fault.path.empty() && fault.path != path)) continue;
    ++fault.seen;
    const bool strikes =
        fault.seen >= fault.nth && (fault.times < 0 || fault.seen < fault.nth + fault.times);
    if (strikes && error == 0) error = fault.error;
  }
  return error;
}

FakeDisk::OpenFile* FindOpen(int file) {
  auto found = gDisk.openFiles.find(file);
  return found == gDisk.openFiles.end() ? nullptr : &found->second;
}

int64_t TrueSize(const FakeDiskFile& file) {
  return static_cast<int64_t>(file.bytes.size()) + file.trailingZeros;
}

// Puts `count` bytes at `at` (zeros when data is null), the file growing as far as they
// reach. The zeros at the end of them that lie past the kept bytes join the trailing
// zeros when the file has some or when they make a long run; the rest is kept.
void Store(FakeDiskFile& file, int64_t at, const uint8_t* data, int64_t count) {
  const int64_t kept = static_cast<int64_t>(file.bytes.size());
  const int64_t size = kept + file.trailingZeros;
  const int64_t end = at + count;
  int64_t zerosFrom = end;
  const int64_t floor = std::max(at, kept);
  if (data == nullptr) {
    zerosFrom = floor;
  } else {
    while (zerosFrom > floor && data[zerosFrom - 1 - at] == 0) --zerosFrom;
  }
  int64_t keptEnd = end;
  if (zerosFrom < end && (file.trailingZeros > 0 || end - zerosFrom >= gDisk.longZeroRun)) {
    // Nothing but zeros past the kept bytes: none of them is kept.
    keptEnd = zerosFrom == floor ? kept : zerosFrom;
  }
  if (keptEnd > kept) file.bytes.resize(static_cast<size_t>(keptEnd));
  const int64_t within = std::min(keptEnd, static_cast<int64_t>(file.bytes.size())) - at;
  if (within > 0) {
    if (data != nullptr) {
      std::memcpy(file.bytes.data() + at, data, static_cast<size_t>(within));
    } else {
      std::memset(file.bytes.data() + at, 0, static_cast<size_t>(within));
    }
  }
  file.trailingZeros = std::max(size, end) - static_cast<int64_t>(file.bytes.size());
}

// Cuts the file back to `size` bytes, which it has at least.
void CutBack(FakeDiskFile& file, int64_t size) {
  if (size >= static_cast<int64_t>(file.bytes.size())) {
    file.trailingZeros = size - static_cast<int64_t>(file.bytes.size());
  } else {
    file.bytes.resize(static_cast<size_t>(size));
    file.trailingZeros = 0;
  }
}

int64_t VisibleSize(const FakeDisk::OpenFile& open) {
  const FakeDiskFile& file = gDisk.files[open.path];
  return file.handlesSeeSizeAtOpen ? open.sizeSeen : TrueSize(file);
}

int OpenFile(const char* rawPath, FileAccess access, bool create, HostFile& opened) {
  const std::string path = Clean(rawPath);
  Log(create ? "create " : "open ", path);
  if (int error = ScriptedFault(FakeCall::Open, path); error != 0) return error;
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
  if (create) access = FileAccess::ReadWrite;
  if (access == FileAccess::ReadWrite && file.readOnly) return EACCES;
  if (create) {
    file.bytes.clear();
    file.trailingZeros = 0;
  }
  int number = 3;  // the lowest free number, as descriptors are given
  while (gDisk.openFiles.count(number) != 0) ++number;
  gDisk.openFiles[number] = FakeDisk::OpenFile{path, access, {}, TrueSize(file)};
  opened = HostFile{};
  opened.descriptor = number;
  opened.access = access;
  if (!create && gDisk.afterOpen) gDisk.afterOpen(path);
  return 0;
}

HostTransfer ReadAt(HostFile& opened, int64_t position, void* buffer, uint32_t length) {
  const int number = opened.descriptor;
  Log("read ", number, " ", position, " ", length);
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return {EBADF, 0, false};
  if (int error = ScriptedFault(FakeCall::Read, open->path); error != 0) {
    return {error, 0, false};
  }
  if (length == 0 || position < 0) return {0, 0, false};
  if (HeldByAnother(number, open->path, position, length, false)) return {EAGAIN, 0, true};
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

HostTransfer WriteAt(HostFile& opened, int64_t position, const void* buffer, uint32_t length) {
  const int number = opened.descriptor;
  Log("write ", number, " ", position, " ", length);
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr || open->access != FileAccess::ReadWrite) return {EBADF, 0, false};
  if (int error = ScriptedFault(FakeCall::Write, open->path); error != 0) {
    return {error, 0, false};
  }
  if (length == 0 || position < 0) return {0, 0, false};
  if (HeldByAnother(number, open->path, position, length, true)) return {EAGAIN, 0, true};
  FakeDiskFile& file = gDisk.files[open->path];
  const int64_t oldSize = TrueSize(file);
  const int64_t growth = std::max<int64_t>(0, position + length - oldSize);
  uint32_t count = length;
  if (growth > gDisk.freeBytes) count = static_cast<uint32_t>(length - (growth - gDisk.freeBytes));
  Store(file, position, static_cast<const uint8_t*>(buffer), count);
  // A write that the disk cut short leaves nothing past the old end.
  if (count < length && position + count > oldSize) {
    CutBack(file, oldSize);
  } else {
    gDisk.freeBytes -= std::max<int64_t>(0, position + count - oldSize);
    open->sizeSeen = std::max(open->sizeSeen, position + count);
  }
  NoteWrite(open->path);
  if (gDisk.afterWrite) gDisk.afterWrite(std::string(open->path));
  return {0, count, false};
}

// The range is refused where another holder's lock meets it or where the file is no
// longer `size` bytes long, and then nothing is written; and where the disk has no room
// for the growth, as a real disk refuses the first write past its room, after the zeros
// below `size` are in place (they overwrite bytes the file has, and need none).
bool FillZerosIfItCan(int number, int64_t from, int64_t to, int64_t size, bool& wrote) {
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr || open->access != FileAccess::ReadWrite) return false;
  if (ScriptedFault(FakeCall::Fill, open->path) != 0) return false;
  FakeDiskFile& file = gDisk.files[open->path];
  if (from < 0 || to < from || HeldByAnother(number, open->path, from, to - from, true)) {
    return false;
  }
  // The file's own size, not the one this handle may still see: another node's bytes
  // past the size the caller knows must stay.
  if (TrueSize(file) != size) return false;
  const int64_t growth = std::max<int64_t>(0, to - size);
  const bool room = growth <= gDisk.freeBytes;
  const int64_t end = room ? to : std::min(to, size);
  if (end > from) {
    Store(file, from, nullptr, end - from);
    NoteWrite(open->path);
    wrote = true;
  }
  if (!room) return false;
  gDisk.freeBytes -= growth;
  open->sizeSeen = std::max(open->sizeSeen, to);
  return true;
}

bool FillZeros(HostFile& opened, int64_t from, int64_t to, int64_t size) {
  const int number = opened.descriptor;
  bool wrote = false;
  const bool filled = FillZerosIfItCan(number, from, to, size, wrote);
  Log("fill ", number, " ", from, " ", to, filled ? "" : " refused");
  if (wrote && gDisk.afterWrite) gDisk.afterWrite(std::string(gDisk.openFiles[number].path));
  return filled;
}

int FileSize(HostFile& opened, int64_t& size) {
  Log("size ", opened.descriptor);
  FakeDisk::OpenFile* open = FindOpen(opened.descriptor);
  if (open == nullptr) return EBADF;
  if (int error = ScriptedFault(FakeCall::Size, open->path); error != 0) return error;
  size = std::max<int64_t>(0, VisibleSize(*open) - gDisk.files[open->path].sizeToldShortBy);
  return 0;
}

int CloseFile(HostFile& opened) {
  const int number = opened.descriptor;
  Log("close ", number);
  FakeDisk::OpenFile* open = FindOpen(number);
  if (open == nullptr) return EBADF;
  const int error = ScriptedFault(FakeCall::Close, open->path);
  gDisk.openFiles.erase(number);
  opened = HostFile{};
  return error;
}

// A file open for reading and writing locks exclusively, one open for reading only
// shares its lock with other readers, as Linux grants them.
int LockRange(HostFile& opened, int64_t offset, int64_t length) {
  const int number = opened.descriptor;
  Log("lock ", number, " ", offset, " ", length);
  FakeDisk::OpenFile* open = FindOpen(number);
  const std::string path = open == nullptr ? std::string() : open->path;
  if (int error = ScriptedFault(FakeCall::Lock, path); error != 0) return error;
  if (open == nullptr) return EBADF;
  if (FileLocksFull(open->locks)) return ENOLCK;
  const bool exclusive = open->access == FileAccess::ReadWrite;
  if (HeldByAnother(number, open->path, offset, length, exclusive)) return EAGAIN;
  NoteFileLock(open->locks, offset, length);
  return 0;
}

int UnlockRange(HostFile& opened, int64_t offset, int64_t length) {
  const int number = opened.descriptor;
  Log("unlock ", number, " ", offset, " ", length);
  FakeDisk::OpenFile* open = FindOpen(number);
  const std::string path = open == nullptr ? std::string() : open->path;
  if (int error = ScriptedFault(FakeCall::Unlock, path); error != 0) return error;
  if (open == nullptr) return EBADF;
  ForgetFileLock(open->locks, offset, length);
  return 0;
}

// The fake keeps a file by its path alone (an open file reads whatever its path holds),
// so the file a path leads to is the open one when the two paths are the same.
int SameFile(const HostFile& opened, const char* rawPath, bool& same) {
  const std::string path = Clean(rawPath);
  Log("same ", opened.descriptor, " ", path);
  FakeDisk::OpenFile* open = FindOpen(opened.descriptor);
  if (open == nullptr) return EBADF;
  if (gDisk.files.count(path) == 0 && !FolderExists(path)) return ENOENT;
  same = open->path == path;
  return 0;
}

int SameOpenFile(const HostFile& opened, const HostFile& other, bool& same) {
  Log("same open ", opened.descriptor, " ", other.descriptor);
  FakeDisk::OpenFile* open = FindOpen(opened.descriptor);
  FakeDisk::OpenFile* otherOpen = FindOpen(other.descriptor);
  if (open == nullptr || otherOpen == nullptr) return EBADF;
  same = open->path == otherOpen->path;
  return 0;
}

int Stat(const char* rawPath, HostEntry& entry) {
  const std::string path = Clean(rawPath);
  Log("stat ", path);
  if (int error = ScriptedFault(FakeCall::Stat, path); error != 0) return error;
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
  entry.hidden = IsDotName(path);
  return 0;
}

bool ListFolder(const char* rawPath, HostFolderVisit visit, void* context) {
  const std::string path = Clean(rawPath);
  Log("list ", path);
  if (ScriptedFault(FakeCall::List, path) != 0 || !FolderExists(path)) return false;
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
  services.sameFile = SameFile;
  services.sameOpenFile = SameOpenFile;
  services.stat = Stat;
  services.listFolder = ListFolder;
}

FakeDiskFile& AddFakeFileAt(const std::string& path, std::vector<uint8_t> bytes) {
  FakeDiskFile& file = gDisk.files[Clean(path.c_str())];
  file = FakeDiskFile{};
  file.bytes = std::move(bytes);
  return file;
}

FakeDiskFile& AddFakeFolderAt(const std::string& path) {
  FakeDiskFile& folder = AddFakeFileAt(path);
  folder.folder = true;
  return folder;
}

FakeDiskFile* FindFakeFileAt(const std::string& path) {
  auto found = gDisk.files.find(Clean(path.c_str()));
  return found == gDisk.files.end() ? nullptr : &found->second;
}

std::string FakeDiskKey(const std::string& path) { return Clean(path.c_str()); }

int CountFakeLog(const std::string& prefix) {
  return static_cast<int>(std::count_if(gDisk.log.begin(), gDisk.log.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

int64_t FakeFileSize(const FakeDiskFile& file) { return TrueSize(file); }

std::vector<uint8_t> FakeFileContents(const FakeDiskFile& file) {
  std::vector<uint8_t> contents = file.bytes;
  contents.resize(static_cast<size_t>(TrueSize(file)), 0);
  return contents;
}

}  // namespace acctinfo
