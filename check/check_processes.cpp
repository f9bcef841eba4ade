// The processes of programs that take no locks and hold the BBS's files open; see
// check_processes.h. Only a process whose program is such an emulator has its open files
// looked at, so the check reads no descriptor list but theirs. Every look goes through
// the Linux host's system-call table; each listing is bounded, and a hang-up ends it.
#include "check/check_processes.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "check/check_texts.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// Emulators whose drives take no locks, by their program's name in /proc/PID/comm, and the
// name the sysop knows them by. DOSBox 0.74 makes no fcntl lock and no flock call on its
// drives' files, and answers DOS's lock call with an error as if no file sharing were
// loaded.
struct NoLockEmulator {
  std::string_view program;
  std::string_view name;
};
constexpr NoLockEmulator kNoLockEmulators[] = {
    {"dosbox", "DOSBox"},
};

// Bounds of the listings: far above pid_max's largest value and any process's descriptors
// that a node folder's check has reason to read.
constexpr size_t kProcessEntryBound = 1 << 22;
constexpr size_t kDescriptorEntryBound = 1 << 16;

std::string EmulatorName(const std::string& program) {
  for (const NoLockEmulator& emulator : kNoLockEmulators) {
    if (emulator.program == program) return std::string(emulator.name);
  }
  return program;
}

bool IsPid(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return std::string_view(name).size() <= 9;
}

// The names in a folder, at most bound of them: opendir and readdir are made again while
// interrupted, within the bounded tries that hear a hang-up, and since readdir answers
// null both at the end and when it fails, only a set errno tells a failure. 0, or the
// errno of the failure, which makes the names no listing.
int ListNames(const std::string& path, size_t bound, std::vector<std::string>& names) {
  DIR* listing = nullptr;
  const int openError = CallRetryingInterrupts([&] {
    listing = Syscalls().opendir(path.c_str());
    return listing == nullptr ? -1 : 0;
  });
  if (openError != 0) return openError;
  int error = 0;
  int interruptions = 0;
  while (names.size() < bound && !HangupPending()) {
    errno = 0;
    const struct dirent* entry = Syscalls().readdir(listing);
    if (entry != nullptr) {
      names.emplace_back(entry->d_name);
      interruptions = 0;
      continue;
    }
    if (errno == 0) break;
    error = FailedCallError();
    if (error != EINTR || !RetryAfterInterrupt(interruptions)) break;
    error = 0;
  }
  Syscalls().closedir(listing);
  return error;
}

// Where a link leads; empty when it cannot be read (the process has ended, say).
std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t n = Syscalls().readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// /proc/PID/comm without its newline; empty when it cannot be read.
std::string ProgramOf(const std::string& processFolder) {
  const std::string path = processFolder + "/comm";
  int fd = -1;
  if (CallRetryingInterrupts([&] {
        fd = Syscalls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
        return fd < 0 ? -1 : 0;
      }) != 0) {
    return std::string();
  }
  char text[64];
  ssize_t n = -1;
  (void)CallRetryingInterrupts([&] {
    n = Syscalls().read(fd, text, sizeof text);
    return n < 0 ? -1 : 0;
  });
  Syscalls().close(fd);
  if (n <= 0) return std::string();
  std::string program(text, static_cast<size_t>(n));
  if (!program.empty() && program.back() == '\n') program.pop_back();
  return program;
}

// The BBS files that the process holds open, through the links of its descriptor folder,
// in the order of the files; false with the errno when that folder may not be read.
bool FilesHeldOpen(const std::string& processFolder, const std::vector<WatchedFile>& files,
                   std::vector<std::string>& held, int& error) {
  const std::string folder = processFolder + "/fd";
  std::vector<std::string> descriptors;
  error = ListNames(folder, kDescriptorEntryBound, descriptors);
  if (error != 0) return false;
  std::vector<bool> open(files.size(), false);
  const std::string prefix = folder + "/";
  for (const std::string& descriptor : descriptors) {
    if (!IsPid(descriptor.c_str())) continue;  // "." and ".."; descriptors are numbers too
    const std::string target = LinkTarget(prefix + descriptor);
    for (size_t i = 0; i < files.size(); ++i) open[i] = open[i] || target == files[i].kernelPath;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (open[i]) held.push_back(files[i].label);
  }
  return true;
}

std::string ListText(const std::vector<std::string>& labels) {
  std::string text;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += i + 1 == labels.size() ? " and " : ", ";
    text += labels[i];
  }
  return text;
}

std::string EmulatorNames() {
  std::string names;
  for (const NoLockEmulator& emulator : kNoLockEmulators) {
    names += (names.empty() ? "" : ", ") + std::string(emulator.name);
  }
  return names;
}

const char* const kOverwrite =
    "its DOS nodes and this door can overwrite each other's records, and its writes reach the "
    "files only when it closes them";

Finding ProcessFinding(const NoLockProcessFacts& process) {
  const std::string name = EmulatorName(process.program);
  const std::string who = process.program + " (pid " + std::to_string(process.pid) + ")";
  if (process.hiddenError != 0) {
    return {Verdict::Warn,
            who + ": the check may not look at which files this process of " + name +
                " holds open (" + ErrnoText(process.hiddenError) + "; a process of another "
                "user). " + name + " takes no locks: if it holds the BBS's files, " + kOverwrite +
                ". Run the check as root to see."};
  }
  return {Verdict::Warn,
          who + " holds " + ListText(process.files) + " open, and " + name +
              " takes no locks on its drives: " + kOverwrite + ". Run the BBS's DOS nodes in an "
              "emulator whose drives take flock and OFD locks, or keep " + name +
              " away from the BBS's files while the BBS runs."};
}

}  // namespace

bool IsNoLockEmulator(const std::string& program) {
  for (const NoLockEmulator& emulator : kNoLockEmulators) {
    if (emulator.program == program) return true;
  }
  return false;
}

std::string KernelPathOf(const std::string& path) {
  // O_NONBLOCK: a FIFO put in the file's place cannot hold the check in its open.
  int fd = -1;
  if (CallRetryingInterrupts([&] {
        fd = Syscalls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        return fd < 0 ? -1 : 0;
      }) != 0) {
    return std::string();
  }
  std::string kernelPath = LinkTarget("/proc/self/fd/" + std::to_string(fd));
  Syscalls().close(fd);
  return kernelPath;
}

std::vector<WatchedFile> WatchedBbsFiles(const NodeFacts& facts) {
  std::vector<std::pair<const char*, const BbsFileFacts*>> opened;
  if (facts.place != ConfigPlace::Nowhere) opened.emplace_back("CONFIG.SL2", &facts.config);
  if (facts.configRead) opened.emplace_back("USER.SL2", &facts.user);
  if (facts.nodeFileUsed >= 0) {
    opened.emplace_back("NODES.SL2", &facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)]);
  }
  std::vector<WatchedFile> files;
  for (const auto& [label, file] : opened) {
    if (file->mapped.code != 0 || file->onDisk.kind != PathKind::RegularFile) continue;
    const std::string kernelPath = KernelPathOf(file->mapped.path);
    if (!kernelPath.empty()) files.push_back({label, kernelPath});
  }
  return files;
}

ProcessScanFacts FindNoLockEmulators(const std::string& procRoot,
                                     const std::vector<WatchedFile>& files) {
  ProcessScanFacts scan;
  if (files.empty()) return scan;
  std::vector<std::string> entries;
  scan.error = ListNames(procRoot, kProcessEntryBound, entries);
  if (scan.error != 0) {
    scan.outcome = ProcessScan::NotListed;
    return scan;
  }
  scan.outcome = ProcessScan::Done;
  const std::string prefix = procRoot + "/";
  for (const std::string& name : entries) {
    if (HangupPending()) break;
    if (!IsPid(name.c_str())) continue;
    const std::string folder = prefix + name;
    NoLockProcessFacts process;
    process.program = ProgramOf(folder);
    if (!IsNoLockEmulator(process.program)) continue;
    process.pid = static_cast<int32_t>(std::stol(name));
    int error = 0;
    if (!FilesHeldOpen(folder, files, process.files, error)) {
      if (error == ENOENT || error == ESRCH) continue;  // it has ended meanwhile
      process.hiddenError = error;
    }
    if (process.hiddenError != 0 || !process.files.empty()) scan.processes.push_back(process);
  }
  return scan;
}

std::vector<Finding> JudgeNoLockEmulators(const ProcessScanFacts& scan) {
  std::vector<Finding> out;
  switch (scan.outcome) {
    case ProcessScan::NotRun: return out;
    case ProcessScan::NotListed:
      out.push_back({Verdict::Warn, "whether a process of " + EmulatorNames() +
                                        ", which takes no locks, holds the BBS's files open "
                                        "could not be looked at: the processes cannot be listed (" +
                                        ErrnoText(scan.error) + ")."});
      return out;
    case ProcessScan::Done: break;
  }
  if (scan.processes.empty()) {
    out.push_back({Verdict::Ok, "no process of " + EmulatorNames() +
                                    ", which takes no locks, holds the BBS's files open"});
    return out;
  }
  for (const NoLockProcessFacts& process : scan.processes) out.push_back(ProcessFinding(process));
  return out;
}

}  // namespace acctinfo
