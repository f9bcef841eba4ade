// The Samba findings; see check_samba.h. testparm runs as a child whose output comes
// over a pipe, read with poll until a deadline; past it the child is killed, so a
// testparm that hangs holds the check up for the bound at most.
#include "check/check_samba.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "bbsfiles/bbs_path.h"
#include "check/check_facts.h"
#include "check/check_findings.h"
#include "platform/linux/syscalls.h"

// Finds testparm, runs it under a time bound and turns the shares it prints into findings on
// whether their locking settings protect the BBS's folders. AskSamba looks for the program, has
// RunTestparm collect its output and, on success, has ReadTestparmShares parse it and resolve the
// share paths. JudgeSamba then works from the filled facts, matching canonical share paths against
// canonical folder paths. The folder list from SambaFoldersOf has to exist before AskSamba, which
// stores it in those facts. A lookup other than Read leaves the shares empty.
extern char** environ;

namespace acctinfo {

namespace {

// Where testparm is looked for when PATH is not set, as from a bare cron job: the
// folders Debian installs programs in.
constexpr const char* kDefaultSearchPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// 4 MiB. Output past this makes RunTestparm stop reading and kill the child, so a runaway program
// cannot fill memory before the deadline.
constexpr size_t kMostOutput = size_t{4} << 20;  // far more than any testparm -v prints
constexpr int kExecFailed = 127;  // as a shell gives it for a program it cannot run
// One millisecond between two looks at the child in Reap, which keeps the wait from spinning on
// the processor.
constexpr long kReapPauseNanoseconds = 1000000;
// Completes a sentence of advice: the text before it must end without a full stop.
constexpr const char* kReload = " and run smbcontrol all reload-config.";

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 may be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text of nothing but white space gives an empty string, as begin then meets end before the second
// loop starts.
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Samba's words for true and false; anything else leaves the setting as it was.
void SetBoolean(const std::string& value, bool& setting) {
  const std::string word = Lower(value);
  if (word == "yes" || word == "true" || word == "on" || word == "1") setting = true;
  if (word == "no" || word == "false" || word == "off" || word == "0") setting = false;
}

// Serves both the [global] defaults and a share's own section. The key must already be in lower
// case; a key not listed here is ignored, as most of testparm's lines are.
void SetShareValue(SambaShareFacts& share, const std::string& key, const std::string& value) {
  if (key == "path") {
    share.path = value;
  } else if (key == "printable" || key == "print ok") {
    SetBoolean(value, share.printable);
  } else if (key == "posix locking") {
    SetBoolean(value, share.posixLocking);
  } else if (key == "oplocks") {
    SetBoolean(value, share.oplocks);
  } else if (key == "level2 oplocks") {
    SetBoolean(value, share.level2Oplocks);
  } else if (key == "strict locking") {
    const std::string word = Lower(value);
    if (word == "auto") {
      share.strictLocking = "auto";
    } else {
      // Samba's several words for a boolean are brought to one spelling, so "True" and "1" are
      // both stored as "yes" and JudgeShare can compare plain strings.
      bool strict = share.strictLocking == "yes";
      SetBoolean(word, strict);
      share.strictLocking = strict ? "yes" : "no";
    }
  }
}

// The monotonic clock does not jump when the time of day is set, so a deadline made from it stays
// true.
int64_t NowMilliseconds() {
  struct timespec now {};
  Syscalls().clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// execve searches no PATH, so the full path is worked out here. Doing it before the fork also
// tells a missing testparm (NotInstalled) from one that fails. With "/usr/bin::/bin" the
// candidates lie in /usr/bin and /bin: the empty entry between the colons has end equal to start
// and is skipped.
std::string FindOnPath(const std::string& program) {
  const char* variable = std::getenv("PATH");
  const std::string path = variable != nullptr ? variable : kDefaultSearchPath;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      std::string candidate = path.substr(start, end - start);
      candidate += "/";
      candidate += program;
      struct stat status {};
      // stat follows symbolic links, so a link to a program counts. One execute bit of the three
      // is enough here; if this user still may not run the file, execve fails and the child ends
      // with 127.
      if (Syscalls().stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
          (status.st_mode & 0111) != 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return "";
}

// The child's exit code, once it has ended before the deadline; -1 when it has not.
int Reap(pid_t child, int64_t deadline) {
  // The child is asked after before the deadline is looked at, so one that has already ended is
  // reaped even when no time is left.
  for (;;) {
    int status = 0;
    const pid_t done = Syscalls().waitpid(child, &status, WNOHANG);
    // A death by signal is given as a shell gives it, 128 plus the signal: SIGSEGV, 11, becomes
    // 139. It is thus never negative and cannot be mistaken for the -1 of a timeout.
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With no such child to wait for, more waiting would be pointless, so this counts as a failed
    // run and not as a timeout.
    if (done < 0 && errno != EINTR) return kExecFailed;
    if (NowMilliseconds() >= deadline) return -1;
    const struct timespec pause = {0, kReapPauseNanoseconds};
    Syscalls().nanosleep(&pause, nullptr);
  }
}

// SIGKILL cannot be caught or ignored. The wait afterwards collects the child, which would
// otherwise stay behind as a zombie while this process lives.
void KillAndReap(pid_t child) {
  Syscalls().kill(child, SIGKILL);
  // A killed child ends at once, unless the kernel holds it in a call; then it is left
  // to init rather than waited for.
  (void)Reap(child, NowMilliseconds() + 1000);
}

// testparm -s -v [CONFIG]: -s, so that it waits for no key; -v, so that [global] shows the
// defaults of every share setting, which the shares' own sections leave out.
[[noreturn]] void RunInChild(const std::string& program, const std::string& config, int output) {
  // Standard input and error go to /dev/null, so testparm can neither take keys from the user's
  // terminal nor write its messages there. If the open fails, the child goes on with the inherited
  // ones.
  const int nothing = Syscalls().open("/dev/null", O_RDWR, 0);
  if (nothing >= 0) {
    Syscalls().dup2(nothing, STDIN_FILENO);
    Syscalls().dup2(nothing, STDERR_FILENO);
  }
  // The copy that dup2 makes does not carry close-on-exec, while the pipe's own two ends do. After
  // execve testparm therefore holds the pipe as its standard output alone.
  Syscalls().dup2(output, STDOUT_FILENO);
  // execve takes pointers to mutable characters, hence these local strings. With an empty config
  // the first nullptr ends the argument list, and testparm reads Samba's own configuration.
  std::string name = "testparm";
  std::string suppress = "-s";
  std::string verbose = "-v";
  std::string file = config;
  char* arguments[] = {name.data(), suppress.data(), verbose.data(),
                       config.empty() ? nullptr : file.data(), nullptr};
  // Returns only on failure. The line after it then ends the child with 127, which the parent
  // reports as Failed with that status.
  Syscalls().execve(program.c_str(), arguments, environ);
  Syscalls().exitNow(kExecFailed);
  std::abort();  // not reached: the table's exit does not return
}

// testparm's standard output, or the lookup that stands for its failure.
SambaLookup RunTestparm(const std::string& program, const std::string& config,
                        int boundMilliseconds, std::string& output, int& status) {
  // One deadline covers both reading the output and waiting for the exit, so the two together stay
  // within the bound.
  const int64_t deadline = NowMilliseconds() + boundMilliseconds;
  int ends[2];
  if (Syscalls().pipe2(ends, O_CLOEXEC) != 0) {
    status = errno;
    return SambaLookup::Failed;
  }
  const pid_t child = Syscalls().fork();
  if (child == 0) RunInChild(program, config, ends[1]);
  // Kept before the close below, which may overwrite errno.
  const int forkError = errno;
  // The parent has to give up its copy of the write end: while it held one, read would never
  // report the end of the output, and each run would last until the deadline.
  Syscalls().close(ends[1]);
  if (child < 0) {
    Syscalls().close(ends[0]);
    status = forkError;
    return SambaLookup::Failed;
  }
  bool ended = false;
  while (!ended) {
    // Worked out afresh on each round, so neither a signal nor a slow trickle of output can
    // stretch the bound.
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0) break;
    struct pollfd ready = {ends[0], POLLIN, 0};
    const int polled = Syscalls().poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char chunk[4096];
    const ssize_t n = Syscalls().read(ends[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only a true end of output, a read of 0 bytes, counts as ended. A read error, a poll error,
      // a passed deadline and too much output all leave it false, and the run is reported as
      // TimedOut.
      ended = n == 0;
      break;
    }
    output.append(chunk, static_cast<size_t>(n));
    if (output.size() > kMostOutput) break;
  }
  Syscalls().close(ends[0]);
  // Closing its output does not mean that the child has exited, so it gets what is left of the
  // bound to do so. A -1 from either branch means that it may still be running and has to be
  // killed.
  const int code = ended ? Reap(child, deadline) : -1;
  if (code < 0) {
    KillAndReap(child);
    return SambaLookup::TimedOut;
  }
  status = code;
  return code == 0 ? SambaLookup::Read : SambaLookup::Failed;
}

// The slash in the comparison keeps to whole folder names. Share "/srv/bbs" holds "/srv/bbs/data",
// whose first 9 characters are "/srv/bbs/", but not "/srv/bbs2". The root needs its own case, as
// it already ends in a slash. An empty path, one that was not resolved, matches nothing.
bool Holds(const std::string& share, const std::string& folder) {
  if (share.empty() || folder.empty()) return false;
  if (share == "/") return true;
  return folder == share || folder.compare(0, share.size() + 1, share + "/") == 0;
}

std::string Joined(const std::vector<std::string>& labels) {
  std::string text;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) text += i + 1 == labels.size() ? " and " : ", ";
    text += labels[i];
  }
  return text;
}

// Leaves out the -v of the real run: this is the command shown to the user.
std::string TestparmCommand(const SambaFacts& facts) {
  return "testparm -s" + (facts.config.empty() ? std::string() : " " + facts.config);
}

// Tests the settings from worst to mildest and reports the first that applies, so a share yields
// one finding. Without posix locking the other settings make no difference to the door, hence its
// place at the top.
Finding JudgeShare(const SambaShareFacts& share, const std::string& folders, int16_t nodeCount) {
  const std::string head = "Samba share [" + share.name + "] at " + share.path + " holds " +
                           folders;
  if (!share.posixLocking) {
    const bool several = LockingWanted(nodeCount);
    return {several ? Verdict::Fail : Verdict::Warn,
            head + ", with posix locking = no: smbd keeps its clients' byte-range locks to "
                   "itself, so the SMB nodes and the door never see each other's locks. "
                   "Remove posix locking = no from the share" + kReload +
                (several ? "" : " This does no harm while the BBS has one node.")};
  }
  if (share.strictLocking == "no") {
    return {Verdict::Warn,
            head + ", with strict locking = no: smbd lets every client read and write "
                   "inside the door's locks unchecked. Set strict locking = yes in the share" +
                kReload};
  }
  // "no" has returned above, so anything but "yes" is "auto" here. One kind of oplock left on is
  // enough for the warning.
  if (share.strictLocking != "yes" && (share.oplocks || share.level2Oplocks)) {
    const std::string on = share.oplocks && share.level2Oplocks ? "oplocks and level2 oplocks"
                           : share.oplocks                      ? "oplocks"
                                                                : "level2 oplocks";
    return {Verdict::Warn,
            head + ", with strict locking = auto and " + on + " on: a client that holds an "
                   "oplock or a lease reads and writes inside the door's locks unchecked. Add "
                   "strict locking = yes to the share (or oplocks = no and level2 oplocks = "
                   "no)" + kReload};
  }
  const std::string how = share.strictLocking == "yes"
                              ? "posix locking = yes and strict locking = yes"
                              : "posix locking = yes, strict locking = auto, oplocks = no and "
                                "level2 oplocks = no";
  return {Verdict::Ok, head + ": " + how + ", so SMB clients and the door keep each other out "
                                           "of locked bytes"};
}

}  // namespace

// Each share starts as a copy of the defaults gathered so far, so [global] has to come before the
// shares, as testparm prints it. With "oplocks = No" in [global], a share that does not mention
// oplocks gets false, and one with "oplocks = Yes" turns it back on for itself.
std::vector<SambaShareFacts> ParseTestparmShares(const std::string& text) {
  std::vector<SambaShareFacts> shares;
  SambaShareFacts defaults;
  SambaShareFacts* section = nullptr;
  bool inGlobal = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      inGlobal = Lower(name) == "global";
      section = nullptr;
      if (!inGlobal) {
        shares.push_back(defaults);
        shares.back().name = name;
        // A path set in [global] must not pass for the share's own.
        shares.back().path.clear();
        // push_back may move the vector's elements, so the pointer is taken again after each one
        // and an older one is not used.
        section = &shares.back();
      }
      continue;
    }
    const size_t equals = line.find('=');
    // The search for '=' comes first: a line that has one is not empty, so line[0] exists.
    if (equals == std::string::npos || line[0] == '#' || line[0] == ';') continue;
    const std::string key = Lower(Trimmed(line.substr(0, equals)));
    const std::string value = Trimmed(line.substr(equals + 1));
    if (inGlobal) SetShareValue(defaults, key, value);
    if (section != nullptr) SetShareValue(*section, key, value);
  }
  return shares;
}

// The kernel's own name for an open descriptor gives the resolved path. O_PATH needs no read
// permission on the folder itself, and O_DIRECTORY turns away anything else. An empty path means
// the current folder.
std::string CanonicalFolder(const std::string& path) {
  const int fd = Syscalls().open(path.empty() ? "." : path.c_str(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return "";
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[4096];
  const ssize_t n = Syscalls().readlink(link.c_str(), buffer, sizeof buffer);
  Syscalls().close(fd);
  // readlink adds no terminating zero and cuts a long path silently, so a completely filled buffer
  // counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/') return "";
  return std::string(buffer, static_cast<size_t>(n));
}

// A folder that cannot be opened is left out, so no share is matched against it. The first two
// cases exclude each other, so the list has at most one BBS folder and one data folder.
std::vector<SambaFolder> SambaFoldersOf(const NodeFacts& facts) {
  std::vector<SambaFolder> folders;
  const auto add = [&folders](const char* label, const std::string& path) {
    const std::string canonical = CanonicalFolder(path);
    if (!canonical.empty()) folders.push_back({label, canonical});
  };
  if (facts.place == ConfigPlace::NodeFolder) add("the BBS folder", ".");
  if (facts.place == ConfigPlace::Reviv && facts.bbsFolder.mapped.code == 0) {
    add("the BBS folder", facts.bbsFolder.mapped.path);
  }
  if (facts.configRead && facts.dataPath.mapped.code == 0) {
    add("the data folder", facts.dataPath.mapped.path);
  }
  return folders;
}

void ReadTestparmShares(const std::string& output, SambaFacts& facts) {
  facts.lookup = SambaLookup::Read;
  facts.shares = ParseTestparmShares(output);
  for (SambaShareFacts& share : facts.shares) {
    // A path with substitutions is a different folder for each user or client, and an
    // empty one (as [homes] has) the home folder of each.
    if (!share.printable && !share.path.empty() && share.path.find('%') == std::string::npos) {
      // Shares passed over here keep an empty canonicalPath, which Holds matches to no folder, so
      // they bring no finding.
      share.canonicalPath = CanonicalFolder(share.path);
    }
  }
}

SambaFacts AskSamba(const std::vector<SambaFolder>& folders, int boundMilliseconds) {
  SambaFacts facts;
  facts.folders = folders;
  facts.boundMilliseconds = boundMilliseconds;
  const char* config = std::getenv(kSambaConfigVariable);
  facts.config = config != nullptr ? config : "";
  const std::string program = FindOnPath("testparm");
  // The lookup is still NotInstalled here, its initial value.
  if (program.empty()) return facts;
  std::string output;
  facts.lookup = RunTestparm(program, facts.config, boundMilliseconds, output, facts.status);
  if (facts.lookup == SambaLookup::Read) ReadTestparmShares(output, facts);
  return facts;
}

std::vector<Finding> JudgeSamba(const SambaFacts& facts, int16_t nodeCount) {
  std::vector<Finding> out;
  // Rounded up, so that a bound of 1500 ms reads as 2 s and one under a second does not read as 0.
  const std::string seconds = std::to_string((facts.boundMilliseconds + 999) / 1000);
  switch (facts.lookup) {
    case SambaLookup::NotInstalled: return out;
    case SambaLookup::Failed:
      out.push_back({Verdict::Warn,
                     "Samba: " + TestparmCommand(facts) + " ended with code " +
                         std::to_string(facts.status) + ", so whether a Samba share holds the "
                         "BBS's files is not known. Run " + TestparmCommand(facts) +
                         " to see why."});
      return out;
    case SambaLookup::TimedOut:
      out.push_back({Verdict::Warn, "Samba: " + TestparmCommand(facts) + " gave no answer within " +
                                        seconds + " s, so whether a Samba share holds the "
                                        "BBS's files is not known."});
      return out;
    case SambaLookup::Read: break;
  }
  for (const SambaShareFacts& share : facts.shares) {
    std::vector<std::string> labels;
    for (const SambaFolder& folder : facts.folders) {
      if (Holds(share.canonicalPath, folder.path)) labels.push_back(folder.label);
    }
    // A share that holds both folders gets one finding naming both; a share that holds neither is
    // passed over.
    if (!labels.empty()) out.push_back(JudgeShare(share, Joined(labels), nodeCount));
  }
  return out;
}

}  // namespace acctinfo
