// The DOS handle table, and the DOS file services over the host; see dos_files.h.
#include "platform/dos/dos_files.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/host.h"

namespace acctinfo {

namespace {

struct LockedRegion {
  int64_t offset;
  int64_t length;
};

struct DosHandle {
  bool inUse = false;
  int file = -1;  // the host's number for the open file
  FileAccess access = FileAccess::ReadOnly;
  // Locked through this handle, as function 5Ch asked. The host merges overlapping
  // locks of one file and splits a region on a partial unlock, where DOS refuses both:
  // this list keeps the DOS rules.
  std::vector<LockedRegion> regions;
};

constexpr size_t kMaxHandles = 0x10000 - kFirstFileHandle;

std::vector<DosHandle>& HandleTable() {
  static std::vector<DosHandle> table;
  return table;
}

DosHandle* FindHandle(uint16_t handle) {
  std::vector<DosHandle>& table = HandleTable();
  if (handle < kFirstFileHandle) return nullptr;
  const size_t index = handle - kFirstFileHandle;
  if (index >= table.size() || !table[index].inUse) return nullptr;
  return &table[index];
}

// The lowest free number, as DOS gives it; 0 when the table is full.
uint16_t AddHandle(int file, FileAccess access) {
  std::vector<DosHandle>& table = HandleTable();
  size_t index = 0;
  while (index < table.size() && table[index].inUse) ++index;
  if (index == table.size()) {
    if (table.size() >= kMaxHandles) return 0;
    table.emplace_back();
  }
  DosHandle& entry = table[index];
  entry.inUse = true;
  entry.file = file;
  entry.access = access;
  entry.regions.clear();
  return static_cast<uint16_t>(index + kFirstFileHandle);
}

DosOpenResult OpenByName(const std::string& dosName, FileAccess access, bool create) {
  const HostPath mapped = MapDosName(dosName);
  if (mapped.code != 0) return {mapped.code, 0};
  int file = -1;
  const HostAccess hostAccess =
      access == FileAccess::ReadWrite ? HostAccess::ReadWrite : HostAccess::ReadOnly;
  if (int error = Host().openFile(mapped.path.c_str(), hostAccess, create, file); error != 0) {
    return {DosCodeForErrno(error, ErrnoContext::Open), 0};
  }
  const uint16_t handle = AddHandle(file, access);
  if (handle == 0) {
    Host().closeFile(file);
    return {kTooManyOpenFiles, 0};
  }
  return {0, handle};
}

// A transfer kept out by a lock over its range is access denied, as DOS file sharing
// answers it, unless the lock call itself failed for a reason of its own (the kernel's
// lock table full, a bad handle).
DosCode TransferCode(const HostTransfer& moved, ErrnoContext context) {
  if (!moved.lockedOut) return DosCodeForErrno(moved.error, context);
  const DosCode code = DosCodeForErrno(moved.error, ErrnoContext::Lock);
  return code == kLockViolation ? kAccessDenied : code;
}

bool Overlaps(const LockedRegion& a, int64_t offset, int64_t length) {
  return a.offset < offset + length && offset < a.offset + a.length;
}

DosCode LockNewRegion(DosHandle& handle, int64_t offset, int64_t length) {
  for (const LockedRegion& held : handle.regions) {
    if (Overlaps(held, offset, length)) return kLockViolation;
  }
  if (int error = Host().lockRange(handle.file, offset, length); error != 0) {
    return DosCodeForErrno(error, ErrnoContext::Lock);
  }
  handle.regions.push_back({offset, length});
  return 0;
}

DosCode UnlockRegion(DosHandle& handle, int64_t offset, int64_t length) {
  auto held = std::find_if(handle.regions.begin(), handle.regions.end(),
                           [&](const LockedRegion& r) {
                             return r.offset == offset && r.length == length;
                           });
  if (held == handle.regions.end()) return kLockViolation;
  if (int error = Host().unlockRange(handle.file, offset, length); error != 0) {
    return DosCodeForErrno(error, ErrnoContext::Lock);
  }
  handle.regions.erase(held);
  return 0;
}

}  // namespace

void ResetDosFiles() { HandleTable().clear(); }

int DosHostFile(uint16_t handle) {
  const DosHandle* entry = FindHandle(handle);
  return entry == nullptr ? -1 : entry->file;
}

DosOpenResult DosOpenFile(const std::string& dosName, FileAccess access) {
  // The share bits of a DOS open mode mean nothing on a host without share modes:
  // deny-none is simply how every open already behaves.
  return OpenByName(dosName, access, false);
}

DosOpenResult DosCreateFile(const std::string& dosName) {
  return OpenByName(dosName, FileAccess::ReadWrite, true);
}

DosTransferResult DosReadAt(uint16_t handle, int64_t position, void* buffer, uint32_t length) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  if (length == 0 || position < 0) return {0, 0};
  const HostTransfer moved = Host().readAt(entry->file, position, buffer, length);
  if (moved.error != 0) return {TransferCode(moved, ErrnoContext::Read), moved.count};
  return {0, moved.count};
}

DosTransferResult DosWriteAt(uint16_t handle, int64_t position, const void* buffer,
                             uint32_t length) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  if (length == 0 || position < 0) return {0, 0};
  if (entry->access != FileAccess::ReadWrite) return {kAccessDenied, 0};
  // A full disk moves fewer bytes than asked without an error: the runtime's short write.
  const HostTransfer moved = Host().writeAt(entry->file, position, buffer, length);
  if (moved.error != 0) return {TransferCode(moved, ErrnoContext::Write), moved.count};
  return {0, moved.count};
}

DosSizeResult DosFileSize(uint16_t handle) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  int64_t size = 0;
  if (int error = Host().fileSize(entry->file, size); error != 0) {
    return {DosCodeForErrno(error, ErrnoContext::Read), 0};
  }
  return {0, size};
}

bool DosFillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr || entry->access != FileAccess::ReadWrite) return false;
  if (from < 0 || to <= from) return from >= 0 && to == from;
  return Host().fillZeros(entry->file, from, to, size);
}

DosCode DosCloseFile(uint16_t handle) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return kInvalidHandle;
  // The handle is free whatever the host says: the host has let go of the file either way.
  const int error = Host().closeFile(entry->file);
  *entry = DosHandle{};
  return error == 0 ? 0 : DosCodeForErrno(error, ErrnoContext::Write);
}

DosCode DosLockHandle(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return kInvalidHandle;
  if (operation > 1) return kInvalidFunction;
  // A DOS region of no bytes locks nothing, and to a host a length of 0 may mean the
  // whole rest of the file: it is granted without a call.
  if (length == 0) return 0;
  if (operation == 0) return LockNewRegion(*entry, offset, length);
  return UnlockRegion(*entry, offset, length);
}

DosFoundFile DosFindFirst(const std::string& dosName, uint8_t attributeMask) {
  const HostPath mapped = MapDosName(dosName);
  if (mapped.code != 0) return {mapped.code, 0};
  // The mapping has mostly looked the name up already: it is not asked twice.
  if (mapped.last == LastPart::Missing) return {kFileNotFound, 0};
  HostEntry entry = mapped.entry;
  if (mapped.last != LastPart::Found) {
    if (int error = Host().stat(mapped.path.c_str(), entry); error != 0) {
      const DosCode code = DosCodeForErrno(error, ErrnoContext::Open);
      return {code == kPathNotFound ? kPathNotFound : kFileNotFound, 0};
    }
  }
  // What is neither a file nor a folder (a device, a socket, a FIFO) is never found: it
  // is not a file a BBS keeps its data in.
  const bool folder = entry.kind == HostEntryKind::Folder;
  if (!folder && entry.kind != HostEntryKind::File) return {kFileNotFound, 0};
  // As in DOS, every special attribute of the entry must be in the mask; read-only and
  // archive never keep an entry out.
  uint8_t special = folder ? kAttrDirectory : 0;
  if (entry.hidden) special |= kAttrHidden;
  if ((special & ~attributeMask) != 0) return {kFileNotFound, 0};
  // DOS gives a directory the size 0, not the size of its listing.
  return {0, folder ? 0 : entry.size};
}

}  // namespace acctinfo
