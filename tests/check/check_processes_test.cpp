// The processes of emulators that take no locks: a real process run under the program
// name dosbox with the BBS's files open is found through the real /proc, another program
// holding them is not; a process whose open files may not be read is told as such; a
// folder of /proc's shape shows which entries count; and the judging of each kind of
// finding, on facts made up by hand.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check_processes.h"
#include "tests/check/check_support.h"

namespace acctinfo {
namespace {

// Three levels of test cover the search for emulators that hold the BBS's files. The live tests
// start real children, pass a ScratchNode through GatherNodeFacts and JudgeNodeFacts, and look for
// pieces of text in the findings. One test points the scan at a folder built to look like /proc,
// and the last judges facts written by hand. In the live tests the children are declared after the
// scratch folders and the CheckScope, so they are killed and reaped before those are torn down.
constexpr int kBound = 5000;

// A copy of sleep, run under the program name given, with files open on descriptors
// 100, 101, ...; started once it has executed (its close-on-exec pipe has closed), killed and
// reaped at the end.
struct ProgramHoldingFiles {
  pid_t pid = -1;
  // pid stays -1 when the pipe or the fork fails, which the tests assert against. A child that
  // cannot open a file or execute ends with 127; that closes its pipe end too, so the constructor
  // returns in either case.
  ProgramHoldingFiles(const std::string& folder, const std::string& program,
                      const std::vector<std::string>& files) {
    // Linux takes a process's comm from the base name of the executed file, not from argv[0], so
    // the copy itself has to bear the program name.
    const std::string copy = folder + "/" + program;
    std::filesystem::copy_file("/bin/sleep", copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0755);
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Far above the pipe's ends, which must stay open until the exec closes them.
      int target = 100;
      for (const std::string& file : files) {
        // Opened without close-on-exec, so this low descriptor survives the exec beside its
        // duplicate: the program holds each file twice, yet the finding must name it once.
        const int fd = open(file.c_str(), O_RDONLY);
        // _exit rather than exit: the forked child must not run the test program's exit handlers
        // or flush its copied buffers.
        if (fd < 0 || dup2(fd, target++) < 0) _exit(127);
      }
      // Ten minutes is far longer than a test needs; the destructor ends the child, not the sleep.
      execl(copy.c_str(), program.c_str(), "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent's own write end must go first, or the read below would wait for an end of file
    // that never comes.
    close(started[1]);
    char byte;
    // Nothing is ever written to the pipe: read returns 0 once the child's write end closes at the
    // exec or at its exit, and only an interrupting signal repeats it.
    while (read(started[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
  }
  ~ProgramHoldingFiles() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Without reaping, the killed child would stay in /proc as a zombie while the test program
    // runs.
    waitpid(pid, nullptr, 0);
  }
};

// The closing parenthesis is part of the search, so pid 81 is not found in "(pid 812)".
bool NamesPid(const std::vector<Finding>& findings, pid_t pid) {
  return HasFinding(findings, Verdict::Warn, "(pid " + std::to_string(pid) + ")");
}

TEST(CheckProcesses, FindsADosboxHoldingTheBbsFilesThroughTheRealProc) {
  ScratchNode bbs;
  CheckScope scope;
  ScratchDir programs;
  // A second dosbox needs its own folder: in the first one, the copy would have to overwrite a
  // file that is being executed, which Linux refuses with ETXTBSY.
  ScratchDir otherPrograms;
  ProgramHoldingFiles dosbox(programs.path, "dosbox",
                             {bbs.data + "USER.SL2", bbs.data + "NODES.SL2", "/dev/null"});
  ProgramHoldingFiles other(programs.path, "sleep", {bbs.data + "USER.SL2"});
  // The right program with the wrong file, where the sleep above is the wrong program with the
  // right file: each breaks one of the two conditions.
  ProgramHoldingFiles idle(otherPrograms.path, "dosbox", {"/dev/null"});
  ASSERT_GT(dosbox.pid, 0);
  ASSERT_GT(other.pid, 0);
  ASSERT_GT(idle.pid, 0);

  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_TRUE(HasFinding(findings, Verdict::Warn,
                         "dosbox (pid " + std::to_string(dosbox.pid) +
                             ") holds USER.SL2 and NODES.SL2 open, and DOSBox takes no locks on "
                             "its drives: its DOS nodes and this door can overwrite each "
                             "other's records, and its writes reach the files only when it "
                             "closes them."))
      << Joined(findings);
  EXPECT_FALSE(NamesPid(findings, other.pid)) << "sleep takes locks as it likes:\n"
                                              << Joined(findings);
  EXPECT_FALSE(NamesPid(findings, idle.pid)) << "a DOSBox of other files:\n" << Joined(findings);
  // Warnings alone leave the exit code at passed.
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
}

TEST(CheckProcesses, NoDosboxHoldingTheFilesIsAnOkLine) {
  ScratchNode bbs;
  CheckScope scope;
  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_TRUE(HasFinding(findings, Verdict::Ok,
                         "no process of DOSBox, which takes no locks, holds the BBS's files open"))
      << Joined(findings);
}

// The descriptor folder of the one process is refused, as Linux refuses another user's.
pid_t gRefusedPid = 0;
DIR* RefusingOpendir(const char* path) {
  const std::string refused = "/proc/" + std::to_string(gRefusedPid) + "/fd";
  if (refused == path) {
    // The finding's "Permission denied" comes from this errno.
    errno = EACCES;
    return nullptr;
  }
  return RealSyscalls().opendir(path);
}

TEST(CheckProcesses, ADosboxWhoseFilesMayNotBeSeenIsSaidSo) {
  ScratchNode bbs;
  CheckScope scope;
  ScratchDir programs;
  ProgramHoldingFiles dosbox(programs.path, "dosbox", {"/dev/null"});
  ASSERT_GT(dosbox.pid, 0);
  // The pid is known only after the fork, and must be in place before the facts are gathered.
  gRefusedPid = dosbox.pid;
  scope.syscalls.Replace(&LinuxSyscalls::opendir, RefusingOpendir);

  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_TRUE(HasFinding(findings, Verdict::Warn,
                         "dosbox (pid " + std::to_string(dosbox.pid) +
                             "): the check may not look at which files this process of DOSBox "
                             "holds open (Permission denied; a process of another user)."))
      << Joined(findings);
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
}

// A folder shaped as /proc: which entries are processes, which programs count, which
// links are the BBS's files.
TEST(CheckProcesses, OnlyEmulatorsHoldingTheWatchedFilesCount) {
  ScratchDir proc;
  ScratchDir files;
  WriteBytes(files / "USER.SL2", "u");
  WriteBytes(files / "NODES.SL2", "n");
  const std::vector<WatchedFile> watched = {{"USER.SL2", KernelPathOf(files / "USER.SL2")},
                                            {"NODES.SL2", KernelPathOf(files / "NODES.SL2")}};
  // An empty path could not serve as a link's target either: symlink refuses it.
  ASSERT_FALSE(watched[0].kernelPath.empty());
  struct Entry {
    const char* name;
    const char* comm;  // nullptr: no comm file (the process has ended)
    std::vector<std::string> links;
    // False leaves out the fd folder, so opening it fails with ENOENT; unlike a refusal with
    // EACCES, that is not reported.
    bool fdFolder = true;
  };
  // Only 100 and 600 may be found. 100 links NODES.SL2 twice and names it once; 200 is another
  // program; 300 holds nothing watched; 400 has no comm; 500 has no fd folder; self is not a
  // number. 600 has a comm without a newline, and its "(deleted)" link adds no second name.
  const Entry entries[] = {
      {"100", "dosbox\n", {watched[1].kernelPath, "/dev/null", watched[1].kernelPath}},
      {"200", "bash\n", {watched[0].kernelPath}},
      {"300", "dosbox\n", {"/dev/null", "socket:[4711]"}},
      {"400", nullptr, {watched[0].kernelPath}},
      {"500", "dosbox\n", {}, false},
      {"self", "dosbox\n", {watched[0].kernelPath}},
      {"600", "dosbox", {watched[0].kernelPath + " (deleted)", watched[0].kernelPath}},
  };
  for (const Entry& entry : entries) {
    const std::string folder = proc / entry.name;
    mkdir(folder.c_str(), 0755);
    if (entry.comm != nullptr) WriteBytes(folder + "/comm", entry.comm);
    if (!entry.fdFolder) continue;
    mkdir((folder + "/fd").c_str(), 0755);
    for (size_t i = 0; i < entry.links.size(); ++i) {
      // The targets need not exist: symlink stores any text, so "socket:[4711]" can be imitated as
      // /proc shows it.
      ASSERT_EQ(symlink(entry.links[i].c_str(), (folder + "/fd/" + std::to_string(i)).c_str()), 0);
    }
  }

  const ProcessScanFacts scan = FindNoLockEmulators(proc.path, watched);
  EXPECT_EQ(scan.outcome, ProcessScan::Done);
  ASSERT_EQ(scan.processes.size(), 2u);
  std::vector<std::pair<int32_t, std::vector<std::string>>> found;
  for (const NoLockProcessFacts& process : scan.processes) {
    EXPECT_EQ(process.program, "dosbox");
    EXPECT_EQ(process.hiddenError, 0);
    found.emplace_back(process.pid, process.files);
  }
  // A folder lists its entries in no promised order, so they are sorted by pid before being
  // compared by position.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found[0], (std::pair<int32_t, std::vector<std::string>>{100, {"NODES.SL2"}}));
  EXPECT_EQ(found[1], (std::pair<int32_t, std::vector<std::string>>{600, {"USER.SL2"}}));

  EXPECT_EQ(FindNoLockEmulators(proc / "missing", watched).outcome, ProcessScan::NotListed);
  // With no files to watch the scan is not run at all, even though the folder could be listed.
  EXPECT_EQ(FindNoLockEmulators(proc.path, {}).outcome, ProcessScan::NotRun);
}

// The match is exact and case-sensitive: neither a longer name nor the spelling DOSBox counts.
TEST(CheckProcesses, IsNoLockEmulatorNamesDosboxOnly) {
  EXPECT_TRUE(IsNoLockEmulator("dosbox"));
  for (const char* program : {"DOSBox", "dosbox-x", "dosemu", "dosbox2", "", "sleep"}) {
    EXPECT_FALSE(IsNoLockEmulator(program)) << program;
  }
}

struct JudgingCase {
  const char* what;
  ProcessScanFacts scan;
  std::vector<std::string> lines;
};

// gtest finds this by argument-dependent lookup, so it must stay in JudgingCase's namespace;
// without it a failure would print the case as raw bytes.
void PrintTo(const JudgingCase& c, std::ostream* out) { *out << c.what; }

const JudgingCase kJudgingCases[] = {
    {"not run: no line", {}, {}},
    {"none found", {ProcessScan::Done, 0, {}},
     {"OK   no process of DOSBox, which takes no locks, holds the BBS's files open"}},
    {"the processes cannot be listed", {ProcessScan::NotListed, EACCES, {}},
     {"WARN whether a process of DOSBox, which takes no locks, holds the BBS's files open could "
      "not be looked at: the processes cannot be listed (Permission denied)."}},
    {"one holding three files, one hidden",
     {ProcessScan::Done,
      0,
      {{812, "dosbox", {"CONFIG.SL2", "USER.SL2", "NODES.SL2"}, 0}, {913, "dosbox", {}, EACCES}}},
     {"WARN dosbox (pid 812) holds CONFIG.SL2, USER.SL2 and NODES.SL2 open, and DOSBox takes no "
      "locks on its drives: its DOS nodes and this door can overwrite each other's records, and "
      "its writes reach the files only when it closes them. Run the BBS's DOS nodes in an "
      "emulator whose drives take flock and OFD locks, or keep DOSBox away from the BBS's files "
      "while the BBS runs.",
      "WARN dosbox (pid 913): the check may not look at which files this process of DOSBox holds "
      "open (Permission denied; a process of another user). DOSBox takes no locks: if it holds "
      "the BBS's files, its DOS nodes and this door can overwrite each other's records, and its "
      "writes reach the files only when it closes them. Run the check as root to see."}},
};

class CheckProcessJudgingTest : public ::testing::TestWithParam<JudgingCase> {};

TEST_P(CheckProcessJudgingTest, SaysWhatFollowsAndNeverFails) {
  const JudgingCase& c = GetParam();
  const std::vector<Finding> findings = JudgeNoLockEmulators(c.scan);
  // Whole lines in order are compared, verdict included, so an extra finding fails as surely as a
  // missing one.
  EXPECT_EQ(Lines(findings), c.lines);
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckProcessJudgingTest, ::testing::ValuesIn(kJudgingCases),
                         [](const ::testing::TestParamInfo<JudgingCase>& info) {
                           // gtest wants distinct names of letters, digits and underscores, so two
                           // descriptions may not differ in punctuation alone.
                           return CaseName(info.param.what);
                         });

}  // namespace
}  // namespace acctinfo
