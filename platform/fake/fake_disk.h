// An in-memory disk for the tests of every layer above the host: files and folders by
// path, open files, byte-range locks of this program and of "peer" processes (for good,
// or until the fake clock reaches a moment), scripted failures given as errno values (by
// kind of call, file and count), a disk that fills, sparse files whose trailing zeros
// cost no memory, and a log of every call. It keeps only the host's contract (host.h), by
// the simplest means, and makes only states that the Linux host meets too: each knob
// below that a real temporary folder cannot show says which file system or which failure
// it stands for, and the contract test holds the rest to Linux's answers. Every DOS rule
// lies above it, in the same code the Linux build runs.
//
// Error rule: each call answers as host.h says, with the errno a Linux host would give:
// ENOENT for a missing path, EISDIR for a folder opened as a file, EACCES for a device
// or a write open of a read-only file, EBADF for a file that is not open, EAGAIN for a
// range that another holder keeps locked, ENOLCK for a lock past a file's room for them.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_locks.h"
#include "platform/host.h"

namespace acctinfo {

// A range that another process holds locked.
struct FakeRegion {
  int64_t offset;
  int64_t length;
  // A shared (read) lock: reads and other shared locks pass it, writes and exclusive
  // locks do not. One of this program's files holds shared locks when it is open for
  // reading only.
  bool shared = false;
  // The lock lasts until the fake monotonic clock (fake_process.h) reaches this
  // microsecond: another node that holds a range for a while, then lets it go.
  int64_t heldUntil = INT64_MAX;
};

// A name that begins with a dot is hidden, as the Linux host tells it; no other name is.
struct FakeDiskFile {
  std::vector<uint8_t> bytes;
  bool folder = false;    // a folder: opened never, listed by what lies inside it
  bool device = false;    // a FIFO or device: neither a file nor a folder
  // A write open is refused, as permission bits refuse it to a program that may only
  // read the file.
  bool readOnly = false;
  // An errno that every open of the file meets, as the Linux tests make an open fail
  // through the system-call table (a link loop, a full descriptor table, a failing disk).
  int openError = 0;
  std::vector<FakeRegion> peerLocks;  // ranges that another process holds locked
  // An open file keeps the size it saw when it was opened, until it writes past it: an
  // NFS mount's attribute cache, whose size, taken when the file was opened (close-to-open
  // consistency), a later fstat and the reads are held to until the cache times out, so
  // that another machine's append shows in neither. A local disk shows an append at once.
  bool handlesSeeSizeAtOpen = false;
  // Zero bytes that follow `bytes` up to the end of the file, kept as a count: the hole
  // at the end of a sparse file, such as one lengthened by ftruncate or by a write past
  // its end, which every Linux file system here keeps without blocks. A test sets it for
  // a file of gigabytes. Zeros written past `bytes` (a fill, or a write whose last bytes
  // are zeros) join it when the file has one or when they are at least the disk's
  // longZeroRun, so that megabytes of zero records are neither stored nor copied; other
  // bytes written into it are kept in `bytes`, the zeros before them too. The contents
  // are the same either way.
  int64_t trailingZeros = 0;
  // The size query tells this many bytes fewer than the file holds, while reads and
  // writes reach the whole file: a FUSE file system with direct I/O whose attributes
  // under-report the file, as a server's stale ones can.
  int64_t sizeToldShortBy = 0;
};

// The kinds of host call a scripted fault can strike.
enum class FakeCall : uint8_t { Open, Close, Read, Write, Size, Fill, Lock, Unlock, Stat, List };

// The calls of one kind on one path (any path when empty) fail with `error` from the nth
// of them on, counted from 1 from the moment the fault is scripted, for `times` calls
// (-1: every later one). A failed close still closes, as on Linux; a fault on a fill
// refuses it.
struct FakeFault {
  FakeCall call;
  std::string path;  // as the disk keys it (FakeDiskKey), or empty
  int nth = 1;
  int error = EIO;
  int times = 1;
  int seen = 0;  // the matching calls made so far
};

struct FakeDisk {
  std::map<std::string, FakeDiskFile> files;  // by path
  // The failures that the Linux tests make through the system-call table. Every fault
  // of a call's kind and path counts the call; the first in the list that strikes gives
  // the call its errno.
  std::vector<FakeFault> faults;
  // A full disk: writes that grow the files by more than this are cut short, as ENOSPC
  // cuts them; bytes that overwrite a file's own need no room.
  int64_t freeBytes = INT64_MAX;
  // Zeros written past a file's bytes that are kept as its trailingZeros even when it has
  // none yet: shorter runs stay in the bytes a test looks at. The fuzz target makes one
  // zero record enough, so that a lengthening record by record stores nothing either.
  int64_t longZeroRun = 64 * 1024;
  // "open PATH", "create PATH", "read F POS LEN", "fill F FROM TO" (with " refused" when
  // it was refused), "stat PATH", "same F PATH", "list PATH", ... F is the host's number
  // of the file.
  std::vector<std::string> log;
  std::vector<std::string> writtenFiles;  // the path of every write, in order
  bool keepLog = true;  // the fuzz target, which looks at neither, keeps neither
  // Called after every write that moved bytes, with the file's path: another node's work
  // that lands between two of this program's calls.
  std::function<void(const std::string& path)> afterWrite;
  // Runs after each successful open, with the file's path: another node that acts at
  // that moment.
  std::function<void(const std::string& path)> afterOpen;

  struct OpenFile {
    std::string path;
    FileAccess access;
    FileLocks locks;  // shared when the file is open for reading only
    int64_t sizeSeen;
  };
  std::map<int, OpenFile> openFiles;  // by the host's number of the file
};

FakeDisk& TheFakeDisk();
void ResetFakeDisk();
void FillFakeDiskServices(HostServices& services);

// Conveniences for tests, by paths of the disk as they are (tests/fake_disk_by_dos_name.h
// gives them by the names the program writes).
FakeDiskFile& AddFakeFileAt(const std::string& path, std::vector<uint8_t> bytes = {});
FakeDiskFile& AddFakeFolderAt(const std::string& path);
FakeDiskFile* FindFakeFileAt(const std::string& path);  // nullptr when there is none
// The path as the disk keys it and the log shows it.
std::string FakeDiskKey(const std::string& path);
int CountFakeLog(const std::string& prefix);  // log lines that start with prefix
int64_t FakeFileSize(const FakeDiskFile& file);  // the kept bytes and the trailing zeros
// The whole contents, the trailing zeros written out.
std::vector<uint8_t> FakeFileContents(const FakeDiskFile& file);

}  // namespace acctinfo
