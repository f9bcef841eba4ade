// Support for the terminal tests that run console_pty_helper as a child process: start
// it on chosen descriptors, read its reports with a time limit, and always reap it (a
// child that outlives its limit is killed, and the test fails instead of hanging).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace acctinfo::testing {

inline int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Starts the helper with input and output on the given descriptors and nothing else
// open but stderr. With controllingTerminal, input is made the child's controlling
// terminal in a new session, as a login line is for the BBS.
inline pid_t StartHelper(const std::vector<std::string>& arguments, int input, int output,
                         bool controllingTerminal) {
  std::vector<std::string> words{CONSOLE_PTY_HELPER_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (controllingTerminal) {
    setsid();
    ioctl(input, TIOCSCTTY, 0);
  }
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  close_range(3, ~0U, 0);
  execv(argv[0], argv.data());
  _exit(127);
}

// Reads from fd into seen until it holds wanted, the writer is gone, or time runs out.
inline bool ReadUntil(int fd, std::string& seen, const std::string& wanted, int timeoutMs) {
  const int64_t deadline = MonotonicMs() + timeoutMs;
  while (wanted.empty() || seen.find(wanted) == std::string::npos) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    struct pollfd watched {fd, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) return wanted.empty();
    seen.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

// The helper's report lines after its "READY" line (or all of them when there is none).
inline std::vector<std::string> ReportLines(const std::string& seen) {
  size_t start = seen.find("READY\n");
  start = start == std::string::npos ? 0 : start + 6;
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = start; i < seen.size(); ++i) {
    if (seen[i] == '\r') continue;
    if (seen[i] != '\n') {
      line += seen[i];
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

struct ChildEnd {
  bool ended = false;     // within the time limit
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  int64_t elapsedMs = 0;  // from the call
};

// Waits for the child; past the limit it is killed and reaped, and ended stays false.
inline ChildEnd Reap(pid_t pid, int timeoutMs) {
  ChildEnd end;
  const int64_t start = MonotonicMs();
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return end;
    if (MonotonicMs() - start > timeoutMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return end;
    }
    usleep(5000);
  }
  end.ended = true;
  end.elapsedMs = MonotonicMs() - start;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

}  // namespace acctinfo::testing
