// The seam between the program and the machine it runs on: a few plain calls in the
// machine's own terms (paths, byte ranges, error numbers, microseconds, bytes to and from
// the caller's terminal), and nothing else. Every rule of DOS that the program relies on
// (handle numbers, DOS names and drives, find-first masks, region-lock rules, error
// codes, the PC's clocks and service answers) lies above this seam, in platform/dos, and
// is the same code whichever host is below it. That is why the seam is here and this
// narrow: the Linux host (platform/linux) and the in-memory fake of the tests
// (platform/fake) implement only these calls, so a test on the fake runs every DOS rule
// that the Linux build runs, and the contract test (tests/platform) holds both hosts to
// the same answers.
//
// Error rule: a call that can fail answers the host's own error number, an errno value
// (0 for success); the DOS layer turns it into a DOS code through its one table. A
// transfer says besides whether its error belongs to a lock that keeps it out of the
// range rather than to the transfer itself. A host call never throws and never ends the
// program; only exitProcess does not return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace acctinfo {

// How a file is open: for reading only, or for reading and writing.
enum class FileAccess : uint8_t { ReadOnly, ReadWrite };

// How many ranges one open file may hold locked at a time; a lock of one more is refused
// with ENOLCK, as a share table that is full refuses it.
inline constexpr int kMaxFileLocks = 8;

// One open file as the seam knows it. The table of open files (platform/dos) holds one for
// each DOS handle: openFile fills it in, every later call on the file is given it back,
// and closeFile empties it. Whatever else a host must know of the file it keeps on its own
// side, by the descriptor.
struct HostFile {
  int descriptor = -1;  // the host's own number for the file; -1 when it is not open
  FileAccess access = FileAccess::ReadOnly;
};

struct HostTransfer {
  int error;       // 0, or the errno that stopped it
  uint32_t count;  // bytes moved; fewer than asked with error 0 only at the end of the file
  // The error is that of a lock over the range: another holder keeps the bytes, or the
  // host could not make sure that nobody does.
  bool lockedOut;
};

enum class HostEntryKind : uint8_t { File, Folder, Other };

struct HostEntry {
  HostEntryKind kind = HostEntryKind::Other;
  int64_t size = 0;     // bytes, for a file
  bool hidden = false;  // the host's own sign of a hidden entry (on Linux a leading dot)
};

// Called once for each name in a folder, "." and ".." among them.
using HostFolderVisit = void (*)(const char* name, void* context);

struct HostWallTime {
  int64_t seconds;  // since 1970-01-01 00:00 UTC
  int32_t nanoseconds;
};

struct HostLocalTime {
  int year, month, day;       // month 1 to 12, day 1 to 31
  int hour, minute, second;   // second 0 to 60
};

enum class InputStatus : uint8_t {
  Byte,     // one byte arrived
  Timeout,  // nothing arrived within the time asked for
  Closed,   // the caller is gone: end of input, a read error, or a hang-up signal
};

struct InputResult {
  InputStatus status;
  uint8_t byte;
};

// The cause that hangupCause gives for the caller's line closing, whichever call saw it
// first: an end of input, a terminal's EIO, a poll's hang-up, a broken pipe, a socket's
// reset. Only a call that fails otherwise is named for itself.
inline constexpr const char* kLineDroppedCause = "the line dropped";

// How a line of the system log is marked: a fault the sysop must look at, or an end the
// sysop may want to know of (a caller who hung up).
enum class LogSeverity : uint8_t { Error, Notice };

struct HostServices {
  // Files by path, each open one kept in a HostFile (EBADF for one that is not open).
  // Locks follow the file's access, as Linux grants them: a file open for reading and
  // writing locks its ranges exclusively, one open for reading only shares them with
  // other readers. A read is refused where another open file (of this process or
  // another) holds an exclusive lock over its range, a write or an exclusive lock where
  // another holds any lock there, a shared lock where another holds an exclusive one; a
  // file's own locks never refuse its own calls. Every refusal by a lock is EAGAIN.
  int (*openFile)(const char* path, FileAccess access, bool create, HostFile& file);
  int (*closeFile)(HostFile& file);  // empties the file whatever it answers
  HostTransfer (*readAt)(HostFile& file, int64_t position, void* buffer, uint32_t length);
  // A write that the disk cuts short (full, or over quota) moves fewer bytes than asked,
  // error 0, and leaves nothing of it past the size the file had before.
  HostTransfer (*writeAt)(HostFile& file, int64_t position, const void* buffer,
                          uint32_t length);
  // The file's size now; asked at the very call after the file's open, with nothing else
  // asked or done in between, a host may answer the size the open saw, as a DOS handle
  // tells the size its file had when it was opened.
  int (*fileSize)(HostFile& file, int64_t& size);
  // Zero bytes over [from, to), made at once while the file is still `size` bytes long,
  // as its reads show it (a size query that tells less is held to them).
  // Never waits: another holder's lock over the range, a size that moved, a full disk or
  // a failed write answer false, and then nothing written past `size` is kept (zeros
  // written below it, over a partial last record, may stay).
  bool (*fillZeros)(HostFile& file, int64_t from, int64_t to, int64_t size);
  // The range joins the file's locks; an unlock takes out the one range that equals it,
  // and an unlock of a range that is not held is no error. The layer above keeps DOS's
  // rules for them and never asks for a lock that overlaps another of the file's.
  int (*lockRange)(HostFile& file, int64_t offset, int64_t length);
  int (*unlockRange)(HostFile& file, int64_t offset, int64_t length);
  // Whether the path leads to the open file itself, not merely to a file of that name (on
  // Linux: the same device and inode), so that what was read through the file need not
  // be read again; ENOENT when the path leads nowhere.
  int (*sameFile)(const HostFile& file, const char* path, bool& same);
  // Whether two open files are one file (on Linux the same device and inode, as their
  // opens saw them), asking nothing of the disk; EBADF when either is not open.
  int (*sameOpenFile)(const HostFile& file, const HostFile& other, bool& same);

  // Folders: what a path is (no file is opened to learn it), and the names in a folder
  // (false when it cannot be listed).
  int (*stat)(const char* path, HostEntry& entry);
  bool (*listFolder)(const char* path, HostFolderVisit visit, void* context);

  // Time: a steady clock, the wall clock and the local calendar of a wall-clock time
  // (each false when it cannot be had), and an idle pause that a hang-up ends early.
  bool (*monotonicNow)(int64_t& microseconds);
  bool (*wallClockNow)(HostWallTime& time);
  bool (*localTime)(const HostWallTime& time, HostLocalTime& local);
  void (*idle)(int milliseconds);

  // The caller's terminal: standard input and output.
  void (*startTerminal)();    // raw keyboard when input is a terminal, hang-up signals caught
  void (*restoreTerminal)();  // the terminal as it was; safe to call more than once
  bool (*outputIsTerminal)();
  bool (*writeOutput)(const char* bytes, size_t length);  // false: the caller is gone
  // The program's last bytes after a hang-up: one write, made only where the output is
  // not known to be gone, and bounded in time, so that a line that takes nothing cannot
  // hold the end; false when not all of them went.
  bool (*writeLastOutput)(const char* bytes, size_t length);
  // -1 waits as long as it takes. Closed whenever hangupRequested would say the caller is
  // gone, so that a key check needs no hang-up check of its own.
  InputResult (*readInput)(int timeoutMilliseconds);
  bool (*hangupRequested)();  // a hang-up or termination signal, or a line that dropped
  // Why the caller counts as gone, in a few words (the signal, kLineDroppedCause, or the
  // failure of a read, write or poll); empty while nothing says so.
  std::string (*hangupCause)();

  // The process.
  int (*parameterCount)();
  std::string (*parameter)(int n);  // 1-based, as the BBS passed it
  std::string (*environmentValue)(const std::string& name);  // empty when not set
  void* (*allocate)(size_t bytes);                           // nullptr when memory is out
  void (*release)(void* block);
  void (*exitProcess)(int code);  // does not return
  std::string (*currentFolder)();  // as an absolute path; empty when it cannot be had
  // One line for the system log, the sysop's trace of a stop. Never fails and never
  // holds the program for long; where nothing keeps a log the line is lost.
  void (*systemLog)(LogSeverity severity, const std::string& line);
};

// The host in force. Start-up installs the Linux host; tests install the fake.
HostServices& Host();
void InstallHost(const HostServices& services);

}  // namespace acctinfo
