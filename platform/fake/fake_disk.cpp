// The in-memory disk; see fake_disk.h.
#include "platform/fake/fake_disk.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace acctinfo {

namespace {
FakeDisk gDisk;

std::string Key(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

void Log(const std::string& line) { gDisk.log.push_back(line); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of a key: everything before its last separator; "" for none.
std::string FolderOf(const std::string& key) {
  size_t last = key.find_last_of("\\/");
  return last == std::string::npos ? std::string() : key.substr(0, last);
}

// A folder is there when it is the current one or a drive, when an entry is a folder by
// that name, or when any file lies inside it.
bool FolderExists(const std::string& folder) {
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) return true;
  auto entry = gDisk.files.find(folder);
  if (entry != gDisk.files.end()) return (entry->second.attributes & kAttrDirectory) != 0;
  for (const auto& [key, file] : gDisk.files) {
    if (key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 &&
        IsSeparator(key[folder.size()])) {
      return true;
    }
  }
  return false;
}

bool IsHiddenName(const std::string& key) {
  size_t last = key.find_last_of("\\/");
  std::string base = last == std::string::npos ? key : key.substr(last + 1);
  return !base.empty() && base[0] == '.' && base != "." && base != "..";
}

bool Overlaps(const FakeRegion& a, int64_t offset, int64_t length) {
  return a.offset < offset + length && offset < a.offset + a.length;
}

bool AnyOverlap(const std::vector<FakeRegion>& regions, int64_t offset, int64_t length) {
  return std::any_of(regions.begin(), regions.end(),
                     [&](const FakeRegion& r) { return Overlaps(r, offset, length); });
}

// A lock that another holder keeps over the range: a peer's, or one of another handle
// of this program on the same file. A shared peer lock keeps out writes and locks only.
bool HeldByAnother(uint16_t handle, const std::string& key, int64_t offset, int64_t length,
                   bool reading) {
  for (const FakeRegion& r : gDisk.files[key].peerLocks) {
    if (Overlaps(r, offset, length) && !(reading && r.shared)) return true;
  }
  for (const auto& [number, other] : gDisk.handles) {
    if (number != handle && other.key == key && AnyOverlap(other.locks, offset, length)) {
      return true;
    }
  }
  return false;
}

bool PopAnswer(std::deque<DosCode>& answers, DosCode& code) {
  if (answers.empty()) return false;
  code = answers.front();
  answers.pop_front();
  return true;
}

FakeDisk::Handle* FindHandle(uint16_t handle) {
  auto found = gDisk.handles.find(handle);
  return found == gDisk.handles.end() ? nullptr : &found->second;
}

int64_t TrueSize(const FakeDiskFile& file) {
  return static_cast<int64_t>(file.bytes.size()) + file.holeBytes;
}

int64_t VisibleSize(const FakeDisk::Handle& handle) {
  const FakeDiskFile& file = gDisk.files[handle.key];
  return file.handlesSeeSizeAtOpen ? handle.sizeSeen : TrueSize(file);
}

HostOpenResult OpenHandle(const std::string& key, FileAccess access) {
  FakeDiskFile& file = gDisk.files[key];
  uint16_t handle = 5;
  while (gDisk.handles.count(handle) != 0) ++handle;
  gDisk.handles[handle] = FakeDisk::Handle{key, access, {}, TrueSize(file)};
  return HostOpenResult{0, handle};
}

HostOpenResult OpenFile(const std::string& name, FileAccess access) {
  Log("open " + name);
  auto found = gDisk.files.find(Key(name));
  if (found == gDisk.files.end()) return HostOpenResult{FolderExists(FolderOf(Key(name))) ? DosCode{2} : DosCode{3}, 0};
  const FakeDiskFile& file = found->second;
  if (file.openCode != 0) return HostOpenResult{file.openCode, 0};
  if (file.device || (file.attributes & kAttrDirectory)) return HostOpenResult{5, 0};
  if (access == FileAccess::ReadWrite && (file.attributes & kAttrReadOnly)) {
    return HostOpenResult{5, 0};
  }
  HostOpenResult opened = OpenHandle(found->first, access);
  if (gDisk.afterOpen) gDisk.afterOpen(found->first);
  return opened;
}

HostOpenResult CreateFile(const std::string& name) {
  Log("create " + name);
  auto found = gDisk.files.find(Key(name));
  if (found == gDisk.files.end() && !FolderExists(FolderOf(Key(name)))) return HostOpenResult{3, 0};
  if (found != gDisk.files.end()) {
    if (found->second.openCode != 0) return HostOpenResult{found->second.openCode, 0};
    if (found->second.attributes & (kAttrDirectory | kAttrReadOnly)) return HostOpenResult{5, 0};
  }
  gDisk.files[Key(name)].bytes.clear();
  return OpenHandle(Key(name), FileAccess::ReadWrite);
}

HostTransferResult ReadAt(uint16_t handle, int64_t position, void* buffer, uint32_t length) {
  Log("read " + std::to_string(handle) + " " + std::to_string(position) + " " +
      std::to_string(length));
  FakeDisk::Handle* open = FindHandle(handle);
  if (open == nullptr) return HostTransferResult{6, 0};
  DosCode scripted = 0;
  if (PopAnswer(gDisk.readAnswers, scripted)) return HostTransferResult{scripted, 0};
  const FakeDiskFile& file = gDisk.files[open->key];
  if (length > 0 && position >= 0 && HeldByAnother(handle, open->key, position, length, true)) {
    return HostTransferResult{5, 0};
  }
  const int64_t size = VisibleSize(*open);
  if (position < 0 || position >= size) return HostTransferResult{0, 0};
  const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(length, size - position));
  const int64_t kept = static_cast<int64_t>(file.bytes.size());
  const uint32_t fromBytes =
      position >= kept ? 0 : static_cast<uint32_t>(std::min<int64_t>(count, kept - position));
  if (fromBytes > 0) std::memcpy(buffer, file.bytes.data() + position, fromBytes);
  std::memset(static_cast<uint8_t*>(buffer) + fromBytes, 0, count - fromBytes);
  return HostTransferResult{0, count};
}

HostTransferResult WriteAt(uint16_t handle, int64_t position, const void* buffer, uint32_t length) {
  Log("write " + std::to_string(handle) + " " + std::to_string(position) + " " +
      std::to_string(length));
  FakeDisk::Handle* open = FindHandle(handle);
  if (open == nullptr) return HostTransferResult{6, 0};
  DosCode scripted = 0;
  if (PopAnswer(gDisk.writeAnswers, scripted)) return HostTransferResult{scripted, 0};
  if (open->access == FileAccess::ReadOnly) return HostTransferResult{5, 0};
  FakeDiskFile& file = gDisk.files[open->key];
  if (length == 0 || position < 0) return HostTransferResult{0, 0};
  if (HeldByAnother(handle, open->key, position, length, false)) return HostTransferResult{5, 0};
  if (file.holeBytes > 0 && position + length > static_cast<int64_t>(file.bytes.size())) {
    gDisk.writtenFiles.push_back(open->key);
    return HostTransferResult{0, length};
  }
  const int64_t end = position + length;
  const int64_t oldSize = static_cast<int64_t>(file.bytes.size());
  const int64_t growth = std::max<int64_t>(0, end - static_cast<int64_t>(file.bytes.size()));
  uint32_t count = length;
  if (growth > gDisk.freeBytes) count = static_cast<uint32_t>(length - (growth - gDisk.freeBytes));
  if (position + count > static_cast<int64_t>(file.bytes.size())) {
    const int64_t grown = position + count - static_cast<int64_t>(file.bytes.size());
    gDisk.freeBytes -= grown;
    file.bytes.resize(position + count);
  }
  std::memcpy(file.bytes.data() + position, buffer, count);
  // As on Linux, a write that the disk cut short leaves nothing past the old end.
  if (count < length && position + count > oldSize) {
    gDisk.freeBytes += static_cast<int64_t>(file.bytes.size()) - oldSize;
    file.bytes.resize(static_cast<size_t>(oldSize));
  } else {
    open->sizeSeen = std::max(open->sizeSeen, position + count);
  }
  gDisk.writtenFiles.push_back(open->key);
  if (gDisk.afterWrite) gDisk.afterWrite(std::string(open->key));
  return HostTransferResult{0, count};
}

// The same service as the real host's, with nothing of the door's own rules: the range
// is refused where a peer's lock meets it, where the size moved or where the disk has no
// room for all of it, and then nothing is written at all. A file with a hole is left to
// the ordinary writes, which know how to write into it.
bool FillZerosIfItCan(uint16_t handle, int64_t from, int64_t to, int64_t size) {
  FakeDisk::Handle* open = FindHandle(handle);
  if (open == nullptr || open->access == FileAccess::ReadOnly) return false;
  DosCode scripted = 0;
  if (PopAnswer(gDisk.writeAnswers, scripted) && scripted != 0) return false;
  FakeDiskFile& file = gDisk.files[open->key];
  if (from < 0 || to < from || HeldByAnother(handle, open->key, from, to - from, false)) {
    return false;
  }
  if (VisibleSize(*open) != size || file.holeBytes > 0) return false;
  const int64_t kept = static_cast<int64_t>(file.bytes.size());
  const int64_t growth = std::max<int64_t>(0, to - kept);
  if (growth > gDisk.freeBytes) return false;
  gDisk.freeBytes -= growth;
  file.bytes.resize(std::max(to, kept));
  std::fill(file.bytes.begin() + from, file.bytes.begin() + to, 0);
  open->sizeSeen = std::max(open->sizeSeen, to);
  gDisk.writtenFiles.push_back(open->key);
  return true;
}

bool FillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size) {
  const bool filled = FillZerosIfItCan(handle, from, to, size);
  Log("fill " + std::to_string(handle) + " " + std::to_string(from) + " " +
      std::to_string(to) + (filled ? "" : " refused"));
  if (filled && gDisk.afterWrite) gDisk.afterWrite(std::string(gDisk.handles[handle].key));
  return filled;
}

HostSizeResult FileSize(uint16_t handle) {
  Log("size " + std::to_string(handle));
  FakeDisk::Handle* open = FindHandle(handle);
  if (open == nullptr) return HostSizeResult{6, 0};
  return HostSizeResult{0, VisibleSize(*open)};
}

DosCode CloseFile(uint16_t handle) {
  Log("close " + std::to_string(handle));
  if (gDisk.handles.erase(handle) == 0) return 6;
  return 0;
}

DosCode LockRegion(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length) {
  Log(std::string(operation == 0 ? "lock " : "unlock ") + std::to_string(handle) + " " +
      std::to_string(offset) + " " + std::to_string(length));
  DosCode scripted = 0;
  if (PopAnswer(gDisk.lockAnswers, scripted)) {
    if (scripted != 0) return scripted;
  }
  FakeDisk::Handle* open = FindHandle(handle);
  if (open == nullptr) return 6;
  if (operation > 1) return 1;
  if (length == 0) return 0;
  if (operation == 0) {
    if (HeldByAnother(handle, open->key, offset, length, false) ||
        AnyOverlap(open->locks, offset, length)) {
      return 33;
    }
    open->locks.push_back(FakeRegion{offset, length});
    return 0;
  }
  auto exact = std::find_if(open->locks.begin(), open->locks.end(), [&](const FakeRegion& r) {
    return r.offset == offset && r.length == length;
  });
  if (exact == open->locks.end()) return 33;
  open->locks.erase(exact);
  return 0;
}

HostFoundFile FindFirst(const std::string& name, uint8_t attributeMask) {
  Log("find " + name);
  auto found = gDisk.files.find(Key(name));
  if (found == gDisk.files.end()) {
    return HostFoundFile{FolderExists(FolderOf(Key(name))) ? DosCode{2} : DosCode{3}, 0};
  }
  const FakeDiskFile& file = found->second;
  if (file.device) return HostFoundFile{2, 0};
  if ((file.attributes & kAttrDirectory) && !(attributeMask & kAttrDirectory)) return {2, 0};
  const bool hidden = (file.attributes & kAttrHidden) || IsHiddenName(found->first);
  if (hidden && !(attributeMask & kAttrHidden)) return {2, 0};
  if ((file.attributes & kAttrSystem) && !(attributeMask & kAttrSystem)) return {2, 0};
  return HostFoundFile{0, TrueSize(file)};
}
}  // namespace

FakeDisk& TheFakeDisk() { return gDisk; }
void ResetFakeDisk() { gDisk = FakeDisk{}; }

void FillFakeDiskServices(HostServices& services) {
  services.openFile = OpenFile;
  services.createFile = CreateFile;
  services.readAt = ReadAt;
  services.writeAt = WriteAt;
  services.fileSize = FileSize;
  services.fillZeros = FillZeros;
  services.closeFile = CloseFile;
  services.lockRegion = LockRegion;
  services.findFirst = FindFirst;
}

FakeDiskFile& AddFakeFile(const std::string& name, std::vector<uint8_t> bytes) {
  FakeDiskFile& file = gDisk.files[Key(name)];
  file = FakeDiskFile{};
  file.bytes = std::move(bytes);
  return file;
}

FakeDiskFile* FindFakeFile(const std::string& name) {
  auto found = gDisk.files.find(Key(name));
  return found == gDisk.files.end() ? nullptr : &found->second;
}

int CountFakeLog(const std::string& prefix) {
  return static_cast<int>(std::count_if(gDisk.log.begin(), gDisk.log.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0;
  }));
}

}  // namespace acctinfo
