// Helpers for the tests of the Linux file services: the scratch directory and file
// makers of tests/scratch_files.h, the DOS file services over the Linux host and the
// host's record of each file, the syscall scope of tests/syscall_faults.h, and the lock
// peer, another process driven over pipes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_files.h"
#include "platform/host.h"
#include "platform/linux/file_records.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "tests/scratch_files.h"
#include "tests/syscall_faults.h"

namespace acctinfo {

// The DOS file services over the Linux host's files and environment, in force for the
// object's life with an empty handle table, under the names the tests call them by.
struct LinuxDosFiles {
  HostServices previous = Host();
  DosOpenResult (*openFile)(const std::string&, FileAccess) = DosOpenFile;
  DosOpenResult (*createFile)(const std::string&) = DosCreateFile;
  DosTransferResult (*readAt)(uint16_t, int64_t, void*, uint32_t) = DosReadAt;
  DosTransferResult (*writeAt)(uint16_t, int64_t, const void*, uint32_t) = DosWriteAt;
  DosSizeResult (*fileSize)(uint16_t) = DosFileSize;
  bool (*fillZeros)(uint16_t, int64_t, int64_t, int64_t) = DosFillZeros;
  DosCode (*closeFile)(uint16_t) = DosCloseFile;
  DosCode (*lockHandleRegion)(uint8_t, uint16_t, uint32_t, uint32_t) = DosLockHandleRegion;
  DosFoundFile (*findFirst)(const std::string&, uint8_t) = DosFindFirst;

  LinuxDosFiles() {
    ForgetDecidedDevicesForTests();
    HostServices services{};
    FillLinuxFileServices(services);
    FillLinuxProcessServices(services, 0, nullptr);
    InstallHost(services);
    ResetDosFiles();
  }
  ~LinuxDosFiles() {
    ResetDosFiles();
    InstallHost(previous);
  }
  LinuxDosFiles(const LinuxDosFiles&) = delete;
  LinuxDosFiles& operator=(const LinuxDosFiles&) = delete;
};

// The Linux host's record of the file behind a DOS handle, nullptr when it is not open.
inline const LinuxFile* LinuxFileOfHandle(uint16_t handle) {
  return FindLinuxFile(DosHostFile(handle));
}

// How many descriptors this process has open, to see that none is left behind.
inline int OpenDescriptors() {
  int count = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (readdir(listing) != nullptr) ++count;
    closedir(listing);
  }
  return count;
}

// Another node: tests/platform/lock_peer, started by fork and exec so that its locks
// belong to a process of its own (a child that only forked would share our
// descriptions and their locks).
struct LockPeer {
  pid_t pid = -1;
  int toPeer = -1;
  int fromPeer = -1;
  std::string pending;

  explicit LockPeer(const std::string& file) {
    int down[2];
    int up[2];
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(down[0], 0);
      dup2(up[1], 1);
      execl(LOCK_PEER_PATH, LOCK_PEER_PATH, file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(down[0]);
    close(up[1]);
    toPeer = down[1];
    fromPeer = up[0];
  }

  ~LockPeer() {
    if (toPeer >= 0) {
      (void)!write(toPeer, "quit\n", 5);
      close(toPeer);
    }
    if (fromPeer >= 0) close(fromPeer);
    if (pid > 0) {
      // A peer that does not leave within a generous time is killed.
      for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
      }
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // Sends one command; the peer's answer ("ok", "err 11"), or "timeout" when none
  // comes within five seconds.
  std::string Ask(const std::string& command) {
    std::string line = command + "\n";
    if (toPeer < 0 || write(toPeer, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return "no peer";
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "timeout";
      pollfd ready{fromPeer, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      ssize_t n = read(fromPeer, chunk, sizeof chunk);
      if (n <= 0) return "peer gone";
      pending.append(chunk, static_cast<size_t>(n));
    }
    size_t end = pending.find('\n');
    std::string answer = pending.substr(0, end);
    pending.erase(0, end + 1);
    return answer;
  }
};

}  // namespace acctinfo
