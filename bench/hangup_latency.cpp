// How long the door takes from a SIGTERM to its end while one system call keeps failing
// with EINTR: the whole door, on the Linux host, in a child process of its own, on the
// benchmark BBS (4 nodes, its node file lengthened by the door when the writes are the
// calls to fail). The call's slot in the system-call table fails every time; at its
// third call the stand-in notes the moment and raises SIGTERM, as a BBS's signal would
// land in the storm. The child's end is taken when waitpid returns. Its standard input
// is a pipe holding keys (the abort checks read them), its output a pipe read to the end.
//
// Run by hand: build/bench/hangup_latency BBS_ROOT [RUNS]   (BBS_ROOT written by
// make_sample_bbs ROOT --bbs benchmark --node-records 2; see bench/README.md).
// Target: the door ends within 50 ms of the signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/door.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace {

using namespace acctinfo;

int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Shared with the parent: when the signal was raised.
int64_t* gRaisedAt = nullptr;
const char* gFile = nullptr;  // the last path part the call must be made on; null: stdin
int gCalls = 0;

bool OnTheFile(int fd) {
  if (gFile == nullptr) return fd == STDIN_FILENO;
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : target, gFile) == 0;
}

// EINTR, and at the third time the BBS's SIGTERM.
int Interrupted() {
  if (++gCalls == 3) {
    *gRaisedAt = NowNanoseconds();
    raise(SIGTERM);
  }
  errno = EINTR;
  return -1;
}

ssize_t InterruptedPread(int fd, void* buffer, size_t length, off_t offset) {
  return OnTheFile(fd) ? Interrupted() : RealSyscalls().pread(fd, buffer, length, offset);
}
ssize_t InterruptedPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  return OnTheFile(fd) ? Interrupted() : RealSyscalls().pwrite(fd, buffer, length, offset);
}
int InterruptedFcntl(int fd, int command, void* argument) {
  return OnTheFile(fd) ? Interrupted() : RealSyscalls().fcntl(fd, command, argument);
}
int InterruptedFlock(int fd, int operation) {
  return OnTheFile(fd) ? Interrupted() : RealSyscalls().flock(fd, operation);
}
int InterruptedPoll(struct pollfd* fds, nfds_t count, int timeout) {
  return OnTheFile(fds[0].fd) ? Interrupted() : RealSyscalls().poll(fds, count, timeout);
}
ssize_t InterruptedRead(int fd, void* buffer, size_t length) {
  return OnTheFile(fd) ? Interrupted() : RealSyscalls().read(fd, buffer, length);
}

struct CallCase {
  const char* call;
  const char* file;
  void (*install)(LinuxSyscalls& table);
};

const CallCase kCases[] = {
    {"pread", "USER.SL2", [](LinuxSyscalls& t) { t.pread = InterruptedPread; }},
    {"pwrite", "NODES.SL2", [](LinuxSyscalls& t) { t.pwrite = InterruptedPwrite; }},
    {"fcntl", "USER.SL2", [](LinuxSyscalls& t) { t.fcntl = InterruptedFcntl; }},
    {"flock", "USER.SL2", [](LinuxSyscalls& t) { t.flock = InterruptedFlock; }},
    {"poll", nullptr, [](LinuxSyscalls& t) { t.poll = InterruptedPoll; }},
    {"read", nullptr, [](LinuxSyscalls& t) { t.read = InterruptedRead; }},
};

// One run: the latency in microseconds, or -1 when the door did not end by the road.
double RunOnce(const std::string& root, const CallCase& c) {
  std::string nodes = root + "/BBS/DATA/NODES.SL2";
  truncate(nodes.c_str(), 2 * 128);  // the door lengthens it again
  int input[2];
  int output[2];
  if (pipe(input) != 0 || pipe(output) != 0) return -1;
  const std::string keys(64, 'x');
  (void)!write(input[1], keys.data(), keys.size());
  *gRaisedAt = 0;
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    const std::string node = root + "/BBS/NODE1";
    if (chdir(node.c_str()) != 0) _exit(120);
    setenv("ACCTINFO_DRIVE_C", root.c_str(), 1);
    setenv("ACCTINFO_SYSLOG", "off", 1);  // the machine's log is not the bench's
    gFile = c.file;
    char name[] = "acctinfo";
    char mode[] = "C";
    char messages[] = "C:\\BBS\\ACCTINFO\\";
    char* argv[] = {name, mode, messages, nullptr};
    InstallHangupSignals();
    c.install(Syscalls());
    InstallLinuxHost(3, argv);
    RunDoor();
  }
  close(input[0]);
  close(output[1]);
  char drain[4096];
  while (read(output[0], drain, sizeof drain) > 0) {
  }
  int status = 0;
  waitpid(child, &status, 0);
  const int64_t ended = NowNanoseconds();
  close(input[1]);
  close(output[0]);
  if (*gRaisedAt == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 1) return -1;
  return static_cast<double>(ended - *gRaisedAt) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BBS_ROOT [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  gRaisedAt = static_cast<int64_t*>(
      mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  std::printf("%-8s %6s %12s %12s %12s\n", "call", "runs", "median us", "max us", "not ended");
  for (const CallCase& c : kCases) {
    std::vector<double> latencies;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
      const double latency = RunOnce(root, c);
      if (latency < 0) {
        ++failed;
      } else {
        latencies.push_back(latency);
      }
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double highest = latencies.empty() ? 0 : latencies.back();
    std::printf("%-8s %6d %12.1f %12.1f %12d\n", c.call, runs, median, highest, failed);
  }
  return 0;
}
