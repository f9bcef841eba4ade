// The DOS handle table, and the DOS file services over the host; see dos_files.h.
#include "platform/dos/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/host.h"

namespace acctinfo {

namespace {

struct LockedRegion {
  int64_t offset;
  int64_t length;
};

// A file's DOS name and the path on the host that it was mapped to.
struct FileNames {
  std::string name;
  std::string path;
};

struct DosHandle {
  bool inUse = false;
  int file = -1;  // the host's number for the open file
  FileNames names;  // for the record of failures
  FileAccess access = FileAccess::ReadOnly;
  // Locked through this handle, as function 5Ch asked. The host merges overlapping
  // locks of one file and splits a region on a partial unlock, where DOS refuses both:
  // this list keeps the DOS rules.
  std::vector<LockedRegion> regions;
};

constexpr size_t kMaxHandles = 0x10000 - kFirstFileHandle;

DosFailure gLastFailure;

// Keeps the failure and answers its code. Failures are few in a run; the copies are made
// in this one place, which is made small rather than fast.
[[gnu::cold]] DosCode Failed(DosCode code, int hostError, const std::string& name,
                             const std::string& path) {
  gLastFailure.code = code;
  gLastFailure.hostError = hostError;
  gLastFailure.name = name;
  gLastFailure.path = path;
  return code;
}

[[gnu::cold]] DosCode Failed(DosCode code, int hostError, const FileNames& names) {
  return Failed(code, hostError, names.name, names.path);
}

[[gnu::cold]] DosCode NoSuchHandle() { return Failed(kInvalidHandle, 0, {}, {}); }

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
uint16_t AddHandle(int file, FileAccess access, const std::string& name,
                   const std::string& path) {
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
  entry.names.name = name;
  entry.names.path = path;
  entry.access = access;
  entry.regions.clear();
  return static_cast<uint16_t>(index + kFirstFileHandle);
}

// An existing file is opened by its name as written, and looked for in other cases only
// when that open finds nothing: the open answers what a stat before it would. A file to
// be created is looked for first, so that it replaces one whose name differs in case
// only, rather than being made beside it.
DosOpenResult OpenByName(const std::string& dosName, FileAccess access, bool create) {
  int file = -1;
  const HostAccess hostAccess =
      access == FileAccess::ReadWrite ? HostAccess::ReadWrite : HostAccess::ReadOnly;
  auto open = [&](const char* path) { return Host().openFile(path, hostAccess, create, file); };
  HostPath mapped;
  int error = 0;
  if (create) {
    mapped = MapDosName(dosName);
    if (mapped.code == 0) error = open(mapped.path.c_str());
  } else {
    error = CallOnDosName(dosName, mapped, open);
  }
  if (mapped.code != 0) return {Failed(mapped.code, 0, dosName, mapped.path), 0};
  if (error != 0) {
    return {Failed(DosCodeForErrno(error, ErrnoContext::Open), error, dosName, mapped.path), 0};
  }
  const uint16_t handle = AddHandle(file, access, dosName, mapped.path);
  if (handle == 0) {
    Host().closeFile(file);
    return {Failed(kTooManyOpenFiles, 0, dosName, mapped.path), 0};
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
    if (Overlaps(held, offset, length)) return Failed(kLockViolation, 0, handle.names);
  }
  if (int error = Host().lockRange(handle.file, offset, length); error != 0) {
    return Failed(DosCodeForErrno(error, ErrnoContext::Lock), error, handle.names);
  }
  handle.regions.push_back({offset, length});
  return 0;
}

DosCode UnlockRegion(DosHandle& handle, int64_t offset, int64_t length) {
  auto held = std::find_if(handle.regions.begin(), handle.regions.end(),
                           [&](const LockedRegion& r) {
                             return r.offset == offset && r.length == length;
                           });
  if (held == handle.regions.end()) return Failed(kLockViolation, 0, handle.names);
  if (int error = Host().unlockRange(handle.file, offset, length); error != 0) {
    return Failed(DosCodeForErrno(error, ErrnoContext::Lock), error, handle.names);
  }
  handle.regions.erase(held);
  return 0;
}

}  // namespace

void ResetDosFiles() {
  HandleTable().clear();
  gLastFailure = DosFailure{};
}

const DosFailure& LastDosFailure() { return gLastFailure; }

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
  if (entry == nullptr) return {NoSuchHandle(), 0};
  if (length == 0 || position < 0) return {0, 0};
  const HostTransfer moved = Host().readAt(entry->file, position, buffer, length);
  if (moved.error != 0) {
    return {Failed(TransferCode(moved, ErrnoContext::Read), moved.error, entry->names),
            moved.count};
  }
  return {0, moved.count};
}

DosTransferResult DosWriteAt(uint16_t handle, int64_t position, const void* buffer,
                             uint32_t length) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return {NoSuchHandle(), 0};
  if (length == 0 || position < 0) return {0, 0};
  if (entry->access != FileAccess::ReadWrite) {
    return {Failed(kAccessDenied, 0, entry->names), 0};
  }
  // A full disk moves fewer bytes than asked without an error: the runtime's short write.
  const HostTransfer moved = Host().writeAt(entry->file, position, buffer, length);
  if (moved.error != 0) {
    return {Failed(TransferCode(moved, ErrnoContext::Write), moved.error, entry->names),
            moved.count};
  }
  return {0, moved.count};
}

DosSizeResult DosFileSize(uint16_t handle) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return {NoSuchHandle(), 0};
  int64_t size = 0;
  if (int error = Host().fileSize(entry->file, size); error != 0) {
    return {Failed(DosCodeForErrno(error, ErrnoContext::Read), error, entry->names), 0};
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
  if (entry == nullptr) return NoSuchHandle();
  // The handle is free whatever the host says: the host has let go of the file either way.
  const int error = Host().closeFile(entry->file);
  if (error != 0) Failed(DosCodeForErrno(error, ErrnoContext::Write), error, entry->names);
  *entry = DosHandle{};
  return error == 0 ? 0 : gLastFailure.code;
}

DosCode DosLockHandle(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length) {
  DosHandle* entry = FindHandle(handle);
  if (entry == nullptr) return NoSuchHandle();
  if (operation > 1) return Failed(kInvalidFunction, 0, entry->names);
  // A DOS region of no bytes locks nothing, and to a host a length of 0 may mean the
  // whole rest of the file: it is granted without a call.
  if (length == 0) return 0;
  if (operation == 0) return LockNewRegion(*entry, offset, length);
  return UnlockRegion(*entry, offset, length);
}

DosFoundFile DosFindFirst(const std::string& dosName, uint8_t attributeMask) {
  const HostPath mapped = MapDosName(dosName);
  const std::string& path = mapped.path;
  if (mapped.code != 0) return {Failed(mapped.code, 0, dosName, path), 0};
  // The mapping has mostly looked the name up already: it is not asked twice.
  if (mapped.last == LastPart::Missing) return {Failed(kFileNotFound, ENOENT, dosName, path), 0};
  HostEntry entry = mapped.entry;
  if (mapped.last != LastPart::Found) {
    if (int error = Host().stat(mapped.path.c_str(), entry); error != 0) {
      const DosCode code = DosCodeForErrno(error, ErrnoContext::Open);
      return {Failed(code == kPathNotFound ? kPathNotFound : kFileNotFound, error, dosName, path),
              0};
    }
  }
  // What is neither a file nor a folder (a device, a socket, a FIFO) is never found: it
  // is not a file a BBS keeps its data in.
  const bool folder = entry.kind == HostEntryKind::Folder;
  if (!folder && entry.kind != HostEntryKind::File) {
    return {Failed(kFileNotFound, 0, dosName, path), 0};
  }
  // As in DOS, every special attribute of the entry must be in the mask; read-only and
  // archive never keep an entry out.
  uint8_t special = folder ? kAttrDirectory : 0;
  if (entry.hidden) special |= kAttrHidden;
  if ((special & ~attributeMask) != 0) return {Failed(kFileNotFound, 0, dosName, path), 0};
  // DOS gives a directory the size 0, not the size of its listing.
  return {0, folder ? 0 : entry.size};
}

}  // namespace acctinfo
