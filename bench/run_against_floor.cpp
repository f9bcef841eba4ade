// A whole run of the door side by side with the floor program (floor_program.c), on a
// pseudo-terminal, as a BBS runs it, and with a file as standard input: each round runs
// every program once in each setting, in an order that turns from round to round, so
// that the machine's load falls on all of them alike. A run is timed from the fork to
// waitpid. On the pseudo-terminal the key is typed once the prompt ("RETURN") has
// arrived; from a file (64 keys, more than the screen has abort checks) the output goes
// to /dev/null. Every run must end with exit code 0. The programs run from copies made
// at the start, each written in one go into one scratch folder: how the page cache holds
// a program's file (as the linker wrote it, or as one write did) moved a run by up to a
// tenth on the machine of bench/README.md, so every program is held alike.
//
// Reported for each setting and program: the median and the quartiles of its runs; for
// each door, the median of its ratios to the floor's run of the same round, with their
// quartiles, and the ratio of the medians.
//
// Run by hand: build/bench/run_against_floor BBS_ROOT FLOOR DOOR [DOOR...] [--rounds N]
// (BBS_ROOT written by make_sample_bbs ROOT --bbs benchmark; see bench/README.md).
// Targets: a door's run at most 1.15 times the floor's on the pseudo-terminal and 1.10
// times with a file as input.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Setting { Terminal, FileInput };
constexpr Setting kSettings[] = {Setting::Terminal, Setting::FileInput};
const char* SettingName(Setting setting) {
  return setting == Setting::Terminal ? "pseudo-terminal" : "file as input";
}

struct Program {
  std::string name;  // as given
  std::string path;  // the copy that runs
  std::vector<std::string> arguments;
  std::vector<double> times[2];  // microseconds, one list per setting
};

std::string gNodeFolder;
std::string gKeysFile;
std::vector<std::string> gEnvironment;

double NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "run_against_floor: %s\n", what.c_str());
  std::exit(1);
}

// In the child: the node's folder, the standard descriptors, the program.
[[noreturn]] void Exec(const Program& program, int input, int output) {
  if (chdir(gNodeFolder.c_str()) != 0) _exit(126);
  dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  if (input > STDERR_FILENO) close(input);
  if (output > STDERR_FILENO && output != input) close(output);
  std::vector<char*> argv{const_cast<char*>(program.path.c_str())};
  for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : gEnvironment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  execve(program.path.c_str(), argv.data(), envp.data());
  _exit(127);
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the terminal until the prompt has come, types the key, and reads on until the
// program has closed its side.
void TalkThroughTerminal(int master) {
  const std::string prompt = "RETURN";
  std::string tail;
  bool typed = false;
  char buffer[4096];
  for (;;) {
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, 10000) <= 0) Fail("a program went silent on the terminal");
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return;  // EIO: the program's side is closed
    if (typed) continue;
    tail.append(buffer, static_cast<size_t>(n));
    if (tail.find(prompt) != std::string::npos) {
      if (write(master, "x\n", 2) != 2) Fail("the key could not be typed");
      typed = true;
    } else if (tail.size() > prompt.size()) {
      tail.erase(0, tail.size() - prompt.size());
    }
  }
}

double RunOnTerminal(const Program& program) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("no pseudo-terminal");
  const double start = NowMicroseconds();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    close(master);
    Exec(program, slave, slave);
  }
  close(slave);
  TalkThroughTerminal(master);
  const int code = Reap(pid);
  const double took = NowMicroseconds() - start;
  close(master);
  if (code != 0) Fail(program.name + " ended with " + std::to_string(code) + " on the terminal");
  return took;
}

double RunFromFile(const Program& program) {
  const int input = open(gKeysFile.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (input < 0 || output < 0) Fail("no keys file or /dev/null");
  const double start = NowMicroseconds();
  const pid_t pid = fork();
  if (pid == 0) Exec(program, input, output);
  const int code = Reap(pid);
  const double took = NowMicroseconds() - start;
  close(input);
  close(output);
  if (code != 0) Fail(program.name + " ended with " + std::to_string(code) + " from a file");
  return took;
}

// The program's bytes, read whole and written in one write.
void CopyProgram(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("no program at " + from);
  std::string bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(in, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  close(in);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Fail("cannot copy " + from);
  }
  close(out);
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(q * double(values.size() - 1) + 0.5);
  return values[at];
}

void Report(const std::vector<Program>& programs, int s) {
  const Program& floor = programs[0];
  std::printf("== %s\n", SettingName(kSettings[s]));
  for (const Program& program : programs) {
    const std::vector<double>& t = program.times[s];
    std::printf("  %-60s median %7.1f us  (quartiles %7.1f, %7.1f)\n", program.name.c_str(),
                Quantile(t, 0.5), Quantile(t, 0.25), Quantile(t, 0.75));
  }
  for (size_t p = 1; p < programs.size(); ++p) {
    std::vector<double> ratios;
    for (size_t r = 0; r < floor.times[s].size(); ++r) {
      ratios.push_back(programs[p].times[s][r] / floor.times[s][r]);
    }
    std::printf("  %s against the floor: %.3f times (round by round; quartiles %.3f, %.3f);"
                " medians %.3f\n",
                programs[p].name.c_str(), Quantile(ratios, 0.5), Quantile(ratios, 0.25),
                Quantile(ratios, 0.75),
                Quantile(programs[p].times[s], 0.5) / Quantile(floor.times[s], 0.5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  int rounds = 1000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() < 3 || rounds < 1) {
    std::fprintf(stderr, "usage: run_against_floor BBS_ROOT FLOOR DOOR [DOOR...] [--rounds N]\n");
    return 2;
  }
  const std::string root = positional[0];
  gNodeFolder = root + "/BBS/NODE1";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "ACCTINFO_", 9) != 0 && std::strncmp(*entry, "REVIV=", 6) != 0) {
      gEnvironment.push_back(*entry);
    }
  }
  gEnvironment.push_back("ACCTINFO_DRIVE_C=" + root);

  char keys[] = "/tmp/run_against_floor.XXXXXX";
  const int keysFd = mkstemp(keys);
  if (keysFd < 0 || write(keysFd, std::string(64, 'x').data(), 64) != 64) Fail("no keys file");
  close(keysFd);
  gKeysFile = keys;

  char copies[] = "/tmp/run_against_floor.XXXXXX";
  if (mkdtemp(copies) == nullptr) Fail("no scratch folder");
  std::vector<Program> programs;
  for (size_t p = 1; p < positional.size(); ++p) {
    const std::string copy = std::string(copies) + "/" + std::to_string(p);
    CopyProgram(positional[p], copy);
    programs.push_back({positional[p], copy, {"C", "C:\\BBS\\ACCTINFO\\"}, {}});
  }
  programs[0].arguments = {"CONFIG.SL2", "../DATA/NODES.SL2", "../DATA/USER.SL2"};
  for (int warm = 0; warm < 20; ++warm) {
    for (const Program& program : programs) {
      RunOnTerminal(program);
      RunFromFile(program);
    }
  }
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < programs.size(); ++k) {
      Program& program = programs[(k + static_cast<size_t>(r)) % programs.size()];
      program.times[0].push_back(RunOnTerminal(program));
      program.times[1].push_back(RunFromFile(program));
    }
  }
  unlink(keys);
  for (const Program& program : programs) unlink(program.path.c_str());
  rmdir(copies);
  std::printf("%d rounds\n", rounds);
  for (int s = 0; s < 2; ++s) Report(programs, s);
  return 0;
}
