// What the fault tests share: a small multinode BBS written to a temporary directory and
// run by the whole door in-process, with the Linux file services real on that directory
// and the terminal, PC and process faked; system calls of the Linux host made to fail at
// the Nth call on a chosen file, or a disk with room for only so many bytes, and every
// call counted by file; and the checks that every fault must pass: the door's one line,
// its exit code, no data file changed and no descriptor left on USER.SL2.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/door.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/layouts.h"
#include "bbsfiles/user_file.h"
#include "multitask/waits.h"
#include "platform/fake/fake_terminal.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/runtime.h"
#include "sample_caller.h"
#include "sharedio/shared_access.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_pc.h"
#include "tests/syscall_faults.h"
#include "tools/bbs_writer.h"

namespace acctinfo {

// ---- Injected system-call failures ----------------------------------------------------

enum class Call { Open, Close, Pread, Pwrite, Fcntl, Fstat, Flock, Stat, Fstatfs };

inline const char* CallName(Call call) {
  static const char* const kNames[] = {"open",  "close", "pread", "pwrite", "fcntl",
                                       "fstat", "flock", "stat",  "fstatfs"};
  return kNames[static_cast<int>(call)];
}

// The nth call (from 1) of that kind on the file (its last path part), and every later
// one when sticky: a full disk stays full. A transfer given a byte count moves that many
// bytes and reports them instead of failing.
//
// A pwrite fault with room of 0 or more is a disk instead: it holds that many bytes past
// the end the file has at its first pwrite, and no more. A write that would grow the
// file beyond them writes what fits, and the next call fails with the error; a file cut
// back gives its room back, and bytes inside the file are always overwritten.
struct SyscallFault {
  Call call;
  const char* file;
  int nth;
  int error;
  bool sticky = false;
  int transferBytes = -1;
  int64_t room = -1;
  int lastNth = 0;  // a sticky fault ends after this call; 0 never
};

struct FaultState {
  bool armed = false;
  SyscallFault fault{};
  int matchingCalls = 0;
  int injected = 0;
  std::map<int, std::string> fileOfFd;  // the open descriptors of the run, by last path part
  std::map<std::string, int> refusedLocks;  // real lock calls refused, by file
  void (*onLockRefused)(const std::string& file) = nullptr;
  // Runs before each call of the stand-ins, with the file it is made on: another node
  // that acts at that moment.
  void (*beforeCall)(Call call, const std::string& file) = nullptr;
  std::map<std::pair<std::string, Call>, int> calls;  // every call made, by file and kind
  off_t diskEnd = -1;  // where the disk's room ends, once the first pwrite has set it
};

inline FaultState& Faults() {
  static FaultState state;
  return state;
}

inline std::string LastPart(const char* path) {
  std::string text = path;
  size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

inline std::string FileOfFd(int fd) {
  auto found = Faults().fileOfFd.find(fd);
  return found == Faults().fileOfFd.end() ? std::string() : found->second;
}

// How many calls of the kind the run made on the file (its last path part).
inline int CallCount(const std::string& file, Call call) {
  auto found = Faults().calls.find({file, call});
  return found == Faults().calls.end() ? 0 : found->second;
}

// Counts the call and lets the hook act before it.
inline void Note(Call call, const std::string& file) {
  ++Faults().calls[{file, call}];
  if (Faults().beforeCall != nullptr) Faults().beforeCall(call, file);
}

// True when this call is the one to fail.
inline bool Strikes(Call call, const std::string& file) {
  FaultState& state = Faults();
  Note(call, file);
  if (!state.armed || state.fault.room >= 0 || state.fault.call != call ||
      file != state.fault.file) {
    return false;
  }
  ++state.matchingCalls;
  bool strikes = state.fault.sticky ? state.matchingCalls >= state.fault.nth
                                    : state.matchingCalls == state.fault.nth;
  if (state.fault.lastNth > 0 && state.matchingCalls > state.fault.lastNth) strikes = false;
  if (strikes) ++state.injected;
  return strikes;
}

inline int FailWith(int error) {
  errno = error;
  return -1;
}

// The disk of a fault with room: the bytes of the write that fit, and whether any are
// left out.
inline size_t BytesThatFit(int fd, size_t length, off_t offset, bool& cut) {
  FaultState& state = Faults();
  cut = false;
  if (!state.armed || state.fault.room < 0 || state.fault.call != Call::Pwrite ||
      FileOfFd(fd) != state.fault.file) {
    return length;
  }
  struct stat status {};
  if (RealSyscalls().fstat(fd, &status) != 0) return length;
  if (state.diskEnd < 0) state.diskEnd = status.st_size + static_cast<off_t>(state.fault.room);
  const off_t end = std::max(state.diskEnd, status.st_size);
  const size_t fits = offset >= end ? 0 : std::min(length, static_cast<size_t>(end - offset));
  cut = fits < length;
  if (cut) ++state.injected;
  return fits;
}

inline int FaultyOpen(const char* path, int flags, mode_t mode) {
  if (Strikes(Call::Open, LastPart(path))) return FailWith(Faults().fault.error);
  int fd = RealSyscalls().open(path, flags, mode);
  if (fd >= 0) Faults().fileOfFd[fd] = LastPart(path);
  return fd;
}

// Linux releases the descriptor even when close reports an error.
inline int FaultyClose(int fd) {
  std::string file = FileOfFd(fd);
  bool strikes = Strikes(Call::Close, file);
  int result = RealSyscalls().close(fd);
  if (result == 0) Faults().fileOfFd.erase(fd);
  return strikes ? FailWith(Faults().fault.error) : result;
}

inline size_t TransferLength(size_t length) {
  int bytes = Faults().fault.transferBytes;
  return bytes >= 0 && static_cast<size_t>(bytes) < length ? static_cast<size_t>(bytes) : length;
}

inline ssize_t FaultyPread(int fd, void* buffer, size_t length, off_t offset) {
  if (Strikes(Call::Pread, FileOfFd(fd))) {
    if (Faults().fault.transferBytes < 0) return FailWith(Faults().fault.error);
    return RealSyscalls().pread(fd, buffer, TransferLength(length), offset);
  }
  return RealSyscalls().pread(fd, buffer, length, offset);
}

inline ssize_t FaultyPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  const bool strikes = Strikes(Call::Pwrite, FileOfFd(fd));
  bool cut = false;
  const size_t fits = BytesThatFit(fd, length, offset, cut);
  if (cut && fits == 0) return FailWith(Faults().fault.error);
  if (cut) return RealSyscalls().pwrite(fd, buffer, fits, offset);
  if (strikes) {
    // The disk takes what fits, then is full: the rest of the write fails.
    if (Faults().fault.transferBytes < 0) return FailWith(Faults().fault.error);
    ssize_t written = RealSyscalls().pwrite(fd, buffer, TransferLength(length), offset);
    Faults().fault.transferBytes = -1;
    Faults().fault.sticky = true;
    return written;
  }
  return RealSyscalls().pwrite(fd, buffer, length, offset);
}

inline int FaultyFcntl(int fd, int command, void* argument) {
  std::string file = FileOfFd(fd);
  if (Strikes(Call::Fcntl, file)) return FailWith(Faults().fault.error);
  int result = RealSyscalls().fcntl(fd, command, argument);
  if (result != 0 && (errno == EAGAIN || errno == EACCES)) {
    int saved = errno;
    ++Faults().refusedLocks[file];
    if (Faults().onLockRefused != nullptr) Faults().onLockRefused(file);
    errno = saved;
  }
  return result;
}

inline int FaultyFstat(int fd, struct stat* status) {
  if (Strikes(Call::Fstat, FileOfFd(fd))) return FailWith(Faults().fault.error);
  return RealSyscalls().fstat(fd, status);
}

inline int FaultyFlock(int fd, int operation) {
  if (Strikes(Call::Flock, FileOfFd(fd))) return FailWith(Faults().fault.error);
  return RealSyscalls().flock(fd, operation);
}

// A statx by descriptor is that file's fstat, one by name its stat.
inline int FaultyStatx(int dirfd, const char* path, int flags, unsigned int mask,
                       struct statx* status) {
  const bool byDescriptor = (flags & AT_EMPTY_PATH) != 0 && path[0] == '\0';
  if (byDescriptor ? Strikes(Call::Fstat, FileOfFd(dirfd)) : Strikes(Call::Stat, LastPart(path))) {
    return FailWith(Faults().fault.error);
  }
  return RealSyscalls().statx(dirfd, path, flags, mask, status);
}

inline int FaultyStat(const char* path, struct stat* status) {
  if (Strikes(Call::Stat, LastPart(path))) return FailWith(Faults().fault.error);
  return RealSyscalls().stat(path, status);
}

inline int FaultyFstatfs(int fd, struct statfs* status) {
  if (Strikes(Call::Fstatfs, FileOfFd(fd))) return FailWith(Faults().fault.error);
  return RealSyscalls().fstatfs(fd, status);
}

// With an fstatfs fault armed mountinfo cannot be read, so that fstatfs decides the
// file-system rules at the open, as it does where the mount's line cannot be had.
inline bool FaultyReadMountInfo(std::string& text) {
  if (Faults().armed && Faults().fault.call == Call::Fstatfs) return false;
  return RealSyscalls().readMountInfo(text);
}

// The watching stand-ins in force for the scope's life, the real table back afterwards.
struct SyscallFaultScope {
  SyscallFaultScope() {
    Faults() = FaultState{};
    syscalls.Replace(&LinuxSyscalls::open, FaultyOpen);
    syscalls.Replace(&LinuxSyscalls::close, FaultyClose);
    syscalls.Replace(&LinuxSyscalls::pread, FaultyPread);
    syscalls.Replace(&LinuxSyscalls::pwrite, FaultyPwrite);
    syscalls.Replace(&LinuxSyscalls::fcntl, FaultyFcntl);
    syscalls.Replace(&LinuxSyscalls::fstat, FaultyFstat);
    syscalls.Replace(&LinuxSyscalls::statx, FaultyStatx);
    syscalls.Replace(&LinuxSyscalls::flock, FaultyFlock);
    syscalls.Replace(&LinuxSyscalls::stat, FaultyStat);
    syscalls.Replace(&LinuxSyscalls::fstatfs, FaultyFstatfs);
    syscalls.Replace(&LinuxSyscalls::readMountInfo, FaultyReadMountInfo);
  }
  ~SyscallFaultScope() {
    syscalls.Restore();
    Faults() = FaultState{};
  }
  SyscallFaultScope(const SyscallFaultScope&) = delete;
  SyscallFaultScope& operator=(const SyscallFaultScope&) = delete;

  void Arm(const SyscallFault& fault) {
    Faults().fault = fault;
    Faults().armed = true;
  }

  SyscallScope syscalls;
};

// ---- The BBS on disk ------------------------------------------------------------------

inline constexpr int kSampleNodeCount = 4;  // more than one node: the header is locked
inline constexpr int kCallerUserRecord = 2;

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The Night Owl's NODES.SL2 of that many records.
inline std::vector<uint8_t> SampleNodeFile(int records) {
  BbsPlan bbs = NightOwlBbs();
  bbs.nodeRecords = records;
  return NodeFileOf(bbs);
}

// Where the caller's user record lies in the sample USER.SL2.
inline constexpr off_t kCallerRecordOffset = 12 + (kCallerUserRecord - 1) * 256;

// The BBS directory stands for drive C:, so that the door names its files as on DOS.
struct DiskBbs {
  std::filesystem::path root;
  std::filesystem::path previousDirectory;

  DiskBbs() {
    char pattern[] = "/tmp/acctinfo-faults-XXXXXX";
    root = mkdtemp(pattern);
    BbsPlan bbs = NightOwlBbs();  // its data path is C:\DATA\, drive C: being the root
    bbs.config.nodeCount = kSampleNodeCount;
    bbs.config.delayMethod = kNoClockMethod;
    const std::string error = WriteBbs(bbs, root);
    if (!error.empty()) ADD_FAILURE() << error;
    previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(root);
    setenv("ACCTINFO_DRIVE_C", root.c_str(), 1);
  }
  ~DiskBbs() {
    std::filesystem::current_path(previousDirectory);
    unsetenv("ACCTINFO_DRIVE_C");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  DiskBbs(const DiskBbs&) = delete;
  DiskBbs& operator=(const DiskBbs&) = delete;

  std::filesystem::path Nodes() const { return root / "DATA" / "NODES.SL2"; }
  std::filesystem::path Users() const { return root / "DATA" / "USER.SL2"; }

  std::map<std::string, std::vector<uint8_t>> DataFiles() const {
    return {{"CONFIG.SL2", ReadBytes(root / "CONFIG.SL2")},
            {"NODES.SL2", ReadBytes(Nodes())},
            {"USER.SL2", ReadBytes(Users())}};
  }
};

// The descriptors of this process that are open on a file under dir.
inline std::vector<std::string> OpenFilesUnder(const std::filesystem::path& dir) {
  std::vector<std::string> open;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
    if (!linkError && target.string().rfind(dir.string(), 0) == 0) open.push_back(target);
  }
  return open;
}

// ---- Another node ---------------------------------------------------------------------

// A node's program reduced to its lock: it takes an open-file-description lock on the
// region, says so on the pipe, and sleeps until it is killed.
inline pid_t StartLockingPeer(const std::string& path, off_t offset, off_t length) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, even one that crashes
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    char answer = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char answer = 'n';
  (void)!read(ready[0], &answer, 1);
  close(ready[0]);
  if (answer != 'y' && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// ---- The whole door in-process --------------------------------------------------------

// The fakes for terminal, PC and process, the real Linux files, drive C: the BBS
// directory in the fake environment; DOS 6.22 answers function 30h. The door's own
// state is put back to its start each time.
struct DoorOnDisk {
  FakeHostScope fakes;
  DiskBbs bbs;

  DoorOnDisk() {
    FillLinuxFileServices(Host());
    TheFakeProcess().environment["ACCTINFO_DRIVE_C"] = bbs.root.string();
    TheFakeProcess().currentFolder = bbs.root.string();
    FakePcAnswerFunction(0x21, 0x30, FakePcReply{.ax = 0x1606});
    TheFakeProcess().parameters = {""};
  }
  ~DoorOnDisk() {
    // A stop leaves the BBS files for the end of the process to close; here the test
    // process goes on, so they are closed by hand.
    CloseUserFile();
    CloseBbsFiles();
    SharedAccess.LockingEnabled = false;
  }

  int Run() { return RunUntilExit([] { RunDoor(); }); }

  // Everything the door wrote, as text: colour sequences dropped, clears kept as '\f'.
  static std::string Output() {
    ConsoleFlush();
    std::string text;
    const std::string& out = TheFakeTerminal().output;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
        size_t end = i + 2;
        while (end < out.size() && !(out[end] >= '@' && out[end] <= '~')) ++end;
        if (end < out.size() && out[end] == 'J') text.push_back('\f');
        i = end;
      } else {
        text.push_back(out[i]);
      }
    }
    return text;
  }
};

// The line stands on a row of its own in what the door wrote (the final prompt has
// no line end: the clear that follows it ends its row).
inline bool HasLine(const std::string& output, const std::string& line) {
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
    bool rowStart = at == 0 || output[at - 1] == '\n' || output[at - 1] == '\f';
    const size_t end = at + line.size();
    bool rowEnd = end == output.size() || output[end] == '\f' ||
                  output.compare(end, 2, "\r\n") == 0;
    if (rowStart && rowEnd) return true;
  }
  return false;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The sysop's trace of the run. A stop leaves exactly one line, which names the node's
// folder and the exit code and holds the cause given (a part of it); a normal end
// (cause nullptr) leaves none.
inline void ExpectTrace(const std::filesystem::path& nodeFolder, int exitCode,
                        const char* cause) {
  const std::vector<std::string>& lines = TheFakeProcess().systemLog;
  if (cause == nullptr) {
    EXPECT_EQ(lines, std::vector<std::string>{}) << "a normal end leaves no trace";
    return;
  }
  ASSERT_EQ(lines.size(), 1u) << "a stop leaves one line";
  const std::string head = "node " + nodeFolder.string() + ", exit " + std::to_string(exitCode);
  EXPECT_EQ(lines[0].find(head), lines[0].find(' ') + 1) << lines[0];
  EXPECT_NE(lines[0].find(cause), std::string::npos) << lines[0];
}

inline constexpr const char* kNotFoundLine = "Error!  Could not find CONFIG.SL2 file in path.";
inline constexpr const char* kFinalPrompt = "Press [RETURN]:";

}  // namespace acctinfo
