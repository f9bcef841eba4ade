// The table of open files, and the DOS file services over the host; see dos_files.h.
#include "platform/dos/dos_files.h"

#include <cerrno>

#include "platform/dos/dos_names.h"
#include "platform/file_locks.h"
#include "platform/host.h"

namespace acctinfo {

namespace {

// A file's DOS name and the path on the host that it was mapped to.
struct FileNames {
  std::string name;
  std::string path;
};

// One entry of the table of open files: a DOS handle in use, the names of its file for
// the record of failures, the host's record of the file, which holds its access, and the
// regions locked through the handle.
struct OpenFile {
  bool inUse = false;
  FileNames names;
  HostFile host;
  FileLocks regions;
};

OpenFile gOpenFiles[kHandleTableSize - kFirstFileHandle];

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

OpenFile* FindHandle(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kHandleTableSize) return nullptr;
  OpenFile& entry = gOpenFiles[handle - kFirstFileHandle];
  return entry.inUse ? &entry : nullptr;
}

// The lowest free number, as DOS gives it; 0 when the table is full.
uint16_t FreeHandle() {
  for (uint16_t handle = kFirstFileHandle; handle < kHandleTableSize; ++handle) {
    if (!gOpenFiles[handle - kFirstFileHandle].inUse) return handle;
  }
  return 0;
}

// An existing file is opened by its name as written, and looked for in other cases only
// when that open finds nothing: the open answers what a stat before it would. A file to
// be created is looked for first, so that it replaces one whose name differs in case
// only, rather than being made beside it.
DosOpenResult OpenByName(const std::string& dosName, FileAccess access, bool create) {
  // A full table is known before the host is asked, as DOS knows it before it opens.
  const uint16_t handle = FreeHandle();
  if (handle == 0) {
    const HostPath mapped = MapDosName(dosName);
    return {Failed(mapped.code != 0 ? mapped.code : kTooManyOpenFiles, 0, dosName, mapped.path),
            0};
  }
  OpenFile& entry = gOpenFiles[handle - kFirstFileHandle];
  auto open = [&](const char* path) {
    return Host().openFile(path, access, create, entry.host);
  };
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
  // The entry's strings keep their room from one file to the next.
  entry.inUse = true;
  entry.names.name = dosName;
  entry.names.path = mapped.path;
  return {0, handle};
}

// A transfer kept out by a lock over its range is access denied, as DOS file sharing
// answers it (a lock call that kept being interrupted is tried again as a refusal is),
// unless the lock call itself failed for a reason of its own: the kernel's lock table
// full or a bad handle keep their lock codes, and anything else that is no other
// holder's lock (a server gone, a stale handle, a device fault) is the transfer's own
// failure, a fault of the disk, which waiting would not mend.
DosCode TransferCode(const HostTransfer& moved, ErrnoContext context) {
  if (!moved.lockedOut) return DosCodeForErrno(moved.error, context);
  if (moved.error == EAGAIN || moved.error == EACCES || moved.error == EINTR) {
    return kAccessDenied;
  }
  const DosCode code = DosCodeForErrno(moved.error, ErrnoContext::Lock);
  return code == kLockViolation ? DosCodeForErrno(moved.error, context) : code;
}

bool Overlaps(const HostRange& a, int64_t offset, int64_t length) {
  return a.offset < offset + length && offset < a.offset + a.length;
}

// The host merges overlapping locks of one file and splits a region on a partial unlock,
// where DOS refuses both: the regions the handle holds keep DOS's rules.
DosCode LockNewRegion(OpenFile& entry, int64_t offset, int64_t length) {
  const FileLocks& regions = entry.regions;
  for (int i = 0; i < regions.count; ++i) {
    if (Overlaps(regions.ranges[i], offset, length)) return Failed(kLockViolation, 0, entry.names);
  }
  if (int error = Host().lockRange(entry.host, offset, length); error != 0) {
    return Failed(DosCodeForErrno(error, ErrnoContext::Lock), error, entry.names);
  }
  NoteFileLock(entry.regions, offset, length);
  return 0;
}

DosCode UnlockRegion(OpenFile& entry, int64_t offset, int64_t length) {
  const FileLocks& regions = entry.regions;
  bool held = false;
  for (int i = 0; i < regions.count; ++i) {
    held = held || (regions.ranges[i].offset == offset && regions.ranges[i].length == length);
  }
  if (!held) return Failed(kLockViolation, 0, entry.names);
  if (int error = Host().unlockRange(entry.host, offset, length); error != 0) {
    return Failed(DosCodeForErrno(error, ErrnoContext::Lock), error, entry.names);
  }
  ForgetFileLock(entry.regions, offset, length);
  return 0;
}

}  // namespace

void ResetDosFiles() {
  for (OpenFile& entry : gOpenFiles) entry = OpenFile{};
  gLastFailure = DosFailure{};
}

const DosFailure& LastDosFailure() { return gLastFailure; }

const HostFile* HostFileOfHandle(uint16_t handle) {
  const OpenFile* entry = FindHandle(handle);
  return entry == nullptr ? nullptr : &entry->host;
}

bool DosHandlesShareFile(uint16_t handle, uint16_t other) {
  const OpenFile* entry = FindHandle(handle);
  const OpenFile* otherEntry = FindHandle(other);
  if (entry == nullptr || otherEntry == nullptr) return false;
  bool same = false;
  return Host().sameOpenFile(entry->host, otherEntry->host, same) == 0 && same;
}

int DosHostFile(uint16_t handle) {
  const HostFile* file = HostFileOfHandle(handle);
  return file == nullptr ? -1 : file->descriptor;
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
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr) return {NoSuchHandle(), 0};
  if (length == 0 || position < 0) return {0, 0};
  const HostTransfer moved = Host().readAt(entry->host, position, buffer, length);
  if (moved.error != 0) {
    return {Failed(TransferCode(moved, ErrnoContext::Read), moved.error, entry->names),
            moved.count};
  }
  return {0, moved.count};
}

DosTransferResult DosWriteAt(uint16_t handle, int64_t position, const void* buffer,
                             uint32_t length) {
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr) return {NoSuchHandle(), 0};
  if (length == 0 || position < 0) return {0, 0};
  if (entry->host.access != FileAccess::ReadWrite) {
    return {Failed(kAccessDenied, 0, entry->names), 0};
  }
  // A full disk moves fewer bytes than asked without an error: the runtime's short write.
  const HostTransfer moved = Host().writeAt(entry->host, position, buffer, length);
  if (moved.error != 0) {
    return {Failed(TransferCode(moved, ErrnoContext::Write), moved.error, entry->names),
            moved.count};
  }
  return {0, moved.count};
}

DosSizeResult DosFileSize(uint16_t handle) {
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr) return {NoSuchHandle(), 0};
  int64_t size = 0;
  if (int error = Host().fileSize(entry->host, size); error != 0) {
    return {Failed(DosCodeForErrno(error, ErrnoContext::Read), error, entry->names), 0};
  }
  return {0, size};
}

bool DosFillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size) {
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr || entry->host.access != FileAccess::ReadWrite) return false;
  if (from < 0 || to <= from) return from >= 0 && to == from;
  return Host().fillZeros(entry->host, from, to, size);
}

DosCode DosCloseFile(uint16_t handle) {
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr) return NoSuchHandle();
  // The handle is free whatever the host says: the host has let go of the file either way.
  const int error = Host().closeFile(entry->host);
  const DosCode code =
      error == 0 ? 0 : Failed(DosCodeForErrno(error, ErrnoContext::Write), error, entry->names);
  entry->inUse = false;
  entry->host = HostFile{};
  entry->regions = FileLocks{};
  entry->names.name.clear();
  entry->names.path.clear();
  return code;
}

DosCode DosLockHandleRegion(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length) {
  OpenFile* entry = FindHandle(handle);
  if (entry == nullptr) return NoSuchHandle();
  if (operation > 1) return Failed(kInvalidFunction, 0, entry->names);
  // A DOS region of no bytes locks nothing, and to a host a length of 0 may mean the
  // whole rest of the file: it is granted without a call.
  if (length == 0) return 0;
  if (operation == 0) return LockNewRegion(*entry, offset, length);
  return UnlockRegion(*entry, offset, length);
}

DosFoundFile DosFindFirst(const std::string& dosName, uint8_t attributeMask) {
  const HostPath mapped =
      MapDosName(dosName, DriveFolderFromEnvironment, LastPartLook::ListFirst);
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
  // DOS gives a folder the size 0, not the size of its listing.
  return {0, folder ? 0 : entry.size};
}

}  // namespace acctinfo
