// The check's Samba findings: a table of testparm outputs judged against a BBS folder and
// a data folder on the disk, and testparm itself asked: the real one on a private
// configuration, one that fails, one that never answers, and none at all.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/check_findings.h"
#include "check/check_samba.h"
#include "tests/check/check_support.h"
#include "tests/scratch_files.h"

namespace acctinfo {
namespace {

// ROOT in a case's text stands for the scratch folder, which holds NODE1 (the BBS
// folder) and DATA (the data folder), and LINK, a symbolic link to DATA.
struct SambaCase {
  const char* what;
  // Placed after kGlobal, so a setting that the share leaves out takes the value given there.
  const char* testparm;  // the shares as testparm -s -v prints them
  // Decides how grave posix locking = no is: Fail with 4 nodes, Warn with 1.
  int16_t nodeCount;
  size_t lines;  // one per share that holds a folder
  // Several pieces may belong to one line: the case of posix locking = no with one node has two
  // pieces but lines is 1.
  std::vector<std::pair<Verdict, std::string>> findings;  // each a verdict and a piece
};

// The defaults every case starts from: posix locking on, strict locking Auto, both kinds of oplock
// on. A case may open [global] again, and its later value then wins, as the one that sets strict
// locking = yes for all shares relies on.
const char kGlobal[] =
    "[global]\n"
    "\tserver role = standalone server\n"
    "\tlevel2 oplocks = Yes\n"
    "\toplocks = Yes\n"
    "\tposix locking = Yes\n"
    "\tstrict locking = Auto\n"
    "\tpath = \n\n";

// Must stay above the table: both are initialised at run time in the order they are defined, and
// the table's first case copies this text.
const std::string kAddStrict =
    "Add strict locking = yes to the share (or oplocks = no and level2 oplocks = no) and run "
    "smbcontrol all reload-config.";

// Under strict locking = auto a share is Ok only when both oplock settings are off; turning off
// oplocks alone still warns. Strict locking = yes is Ok whatever the oplocks, and strict locking =
// no warns even without them. The last cases expect no line at all: folders elsewhere, a missing
// folder, a sibling whose name is a prefix of NODE1, printers, homes, and a path with %U.
const SambaCase kSambaCases[] = {
    {"Samba's defaults: a client with an oplock or lease is not checked",
     "[bbs]\n\tpath = ROOT/DATA\n\tread only = No\n", 4, 1,
     {{Verdict::Warn, "Samba share [bbs] at ROOT/DATA holds the data folder, with strict "
                      "locking = auto and oplocks and level2 oplocks on: a client that holds an "
                      "oplock or a lease reads and writes inside the door's locks unchecked. " +
                          kAddStrict}}},
    {"strict locking yes", "[bbs]\n\tpath = ROOT/DATA\n\tstrict locking = Yes\n", 4, 1,
     {{Verdict::Ok, "Samba share [bbs] at ROOT/DATA holds the data folder: posix locking = yes "
                    "and strict locking = yes, so SMB clients and the door keep each other out "
                    "of locked bytes"}}},
    {"no oplocks of either kind under Auto",
     "[bbs]\n\tpath = ROOT/DATA\n\toplocks = No\n\tlevel2 oplocks = no\n", 4, 1,
     {{Verdict::Ok, "strict locking = auto, oplocks = no and level2 oplocks = no, so SMB "
                    "clients and the door keep each other out"}}},
    {"level2 oplocks left on", "[bbs]\n\tpath = ROOT/DATA\n\toplocks = No\n", 4, 1,
     {{Verdict::Warn, "with strict locking = auto and level2 oplocks on: " }}},
    {"posix locking no, several nodes",
     "[bbs]\n\tpath = ROOT/DATA\n\tposix locking = No\n\tstrict locking = Yes\n", 4, 1,
     {{Verdict::Fail, "holds the data folder, with posix locking = no: smbd keeps its clients' "
                      "byte-range locks to itself, so the SMB nodes and the door never see each "
                      "other's locks. Remove posix locking = no from the share and run "
                      "smbcontrol all reload-config."}}},
    {"posix locking no, one node", "[bbs]\n\tpath = ROOT/DATA\n\tposix locking = No\n", 1, 1,
     {{Verdict::Warn, "with posix locking = no: smbd keeps"},
      {Verdict::Warn, "This does no harm while the BBS has one node."}}},
    {"strict locking no, without oplocks",
     "[bbs]\n\tpath = ROOT/DATA\n\tstrict locking = No\n\toplocks = No\n\tlevel2 oplocks = No\n",
     4, 1,
     {{Verdict::Warn, "with strict locking = no: smbd lets every client read and write inside "
                      "the door's locks unchecked. Set strict locking = yes in the share and run "
                      "smbcontrol all reload-config."}}},
    {"strict locking set for every share in global",
     "[global]\n\tstrict locking = yes\n\n[bbs]\n\tpath = ROOT/DATA\n", 4, 1,
     {{Verdict::Ok, "posix locking = yes and strict locking = yes"}}},
    {"a share above both folders names both", "[all]\n\tpath = ROOT\n", 4, 1,
     {{Verdict::Warn, "Samba share [all] at ROOT holds the BBS folder and the data folder, with"}}},
    {"a share through a symbolic link", "[link]\n\tpath = ROOT/LINK\n\tstrict locking = Yes\n", 4, 1,
     {{Verdict::Ok, "Samba share [link] at ROOT/LINK holds the data folder:"}}},
    {"each share that holds a folder has its line",
     "[node]\n\tpath = ROOT/NODE1\n\tstrict locking = Yes\n"
     "[data]\n\tpath = ROOT/DATA\n\tposix locking = No\n",
     4, 2,
     {{Verdict::Ok, "Samba share [node] at ROOT/NODE1 holds the BBS folder:"},
      {Verdict::Fail, "Samba share [data] at ROOT/DATA holds the data folder, with posix"}}},
    {"shares that hold neither folder", "[other]\n\tpath = /var/tmp\n[gone]\n\tpath = ROOT/GONE\n",
     4, 0, {}},
    {"a folder named like a share's path, but beside it", "[node]\n\tpath = ROOT/NODE\n", 4, 0, {}},
    {"printers, homes and a path for each user are never the BBS's",
     "[printers]\n\tpath = ROOT\n\tprintable = Yes\n[homes]\n\tread only = No\n"
     "[users]\n\tpath = ROOT/%U\n",
     4, 0, {}},
};

std::string WithRoot(std::string text, const std::string& root) {
  for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at)) {
    text.replace(at, 4, root);
    // Continues behind the inserted text, so a root that itself contained ROOT could not be
    // replaced for ever. With root /tmp/x, ROOT/DATA becomes /tmp/x/DATA and the search goes on at
    // 6.
    at += root.size();
  }
  return text;
}

struct SambaFolders {
  // Has to be declared before root, whose initialiser reads its path.
  ScratchDir scratch;
  std::string root = CanonicalFolder(scratch.path);
  SambaFolders() {
    mkdir((root + "/NODE1").c_str(), 0755);
    // Exists so that the share at ROOT/NODE is a real folder beside NODE1, and is passed over for
    // its place rather than for being missing. ROOT/GONE is the one never made.
    mkdir((root + "/NODE").c_str(), 0755);
    mkdir((root + "/DATA").c_str(), 0755);
    (void)!symlink((root + "/DATA").c_str(), (root + "/LINK").c_str());
  }
  // The descriptions appear word for word in the findings, and in this order when one share holds
  // both folders.
  std::vector<SambaFolder> Folders() const {
    return {{"the BBS folder", root + "/NODE1"}, {"the data folder", root + "/DATA"}};
  }
};

class SambaJudgingTest : public ::testing::TestWithParam<SambaCase> {};

// No testparm runs here: the case's text is parsed straight into the facts, which are then judged
// with the case's node count.
TEST_P(SambaJudgingTest, NamesTheShareAndWhatItsSettingsDo) {
  const SambaCase& c = GetParam();
  SambaFolders disk;
  SambaFacts facts;
  facts.folders = disk.Folders();
  ReadTestparmShares(std::string(kGlobal) + WithRoot(c.testparm, disk.root), facts);
  const std::vector<Finding> findings = JudgeSamba(facts, c.nodeCount);
  std::vector<std::pair<Verdict, std::string>> wanted;
  // The expected pieces name folders too, so they get the same root as the input.
  for (const auto& [verdict, piece] : c.findings) wanted.emplace_back(verdict, WithRoot(piece, disk.root));
  // The exact count catches surplus findings, and for the cases that expect none it is the only
  // check, since the loop below has nothing to go through.
  ASSERT_EQ(findings.size(), c.lines) << Joined(findings);
  for (const auto& [verdict, piece] : wanted) {
    EXPECT_TRUE(HasFinding(findings, verdict, piece)) << piece << "\n" << Joined(findings);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SambaJudgingTest, ::testing::ValuesIn(kSambaCases),
                         [](const auto& info) { return CaseName(info.param.what); });

// The environment of one test: PATH and the configuration variable as it sets them, and
// as they were afterwards.
struct EnvironmentScope {
  // A copy, because the text getenv points to may not outlast the setenv that changes PATH.
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ~EnvironmentScope() {
    setenv("PATH", path.c_str(), 1);
    // The variable is removed rather than put back, so each test starts from the plain testparm -s
    // unless it sets the variable itself.
    unsetenv(kSambaConfigVariable);
  }
};

void WriteProgram(const std::string& path, const std::string& text) {
  WriteBytes(path, text);
  // Without the execute bit the script could not be run as a program.
  chmod(path.c_str(), 0755);
}

TEST(SambaAskTest, ARealTestparmReadsAPrivateConfiguration) {
  if (access("/usr/bin/testparm", X_OK) != 0) GTEST_SKIP() << "no testparm (Debian's samba-common-bin)";
  CheckScope scope;
  EnvironmentScope environment;
  SambaFolders disk;
  const std::string config = disk.root + "/smb.conf";
  // Only [data] turns posix locking off. [node] sets nothing but its path, so the strict locking =
  // auto and oplocks on expected below are the real testparm's own defaults.
  WriteBytes(config, "[global]\nserver role = standalone server\n"
                     "[data]\npath = " + disk.root + "/DATA\nposix locking = no\n"
                     "[node]\npath = " + disk.root + "/NODE1\n");
  // Has to come before AskSamba, which would otherwise ask about the machine's own configuration.
  setenv(kSambaConfigVariable, config.c_str(), 1);
  const SambaFacts facts = AskSamba(disk.Folders(), kSambaBoundMilliseconds);
  // The judging below means something only if the answer was read; the status is printed to show
  // how testparm ended if it was not.
  ASSERT_EQ(facts.lookup, SambaLookup::Read) << facts.status;
  // Four nodes, so that posix locking = no is a Fail and not a Warn.
  const std::vector<Finding> findings = JudgeSamba(facts, 4);
  ASSERT_EQ(findings.size(), 2u) << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail, "Samba share [data] at " + disk.root +
                                                      "/DATA holds the data folder, with posix "
                                                      "locking = no"))
      << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Warn, "Samba share [node] at " + disk.root +
                                                      "/NODE1 holds the BBS folder, with strict "
                                                      "locking = auto and oplocks and level2 "
                                                      "oplocks on"))
      << Joined(findings);
}

TEST(SambaAskTest, ATestparmThatFailsOrNeverAnswersIsAWarningAndNoneIsNoLine) {
  CheckScope scope;
  EnvironmentScope environment;
  SambaFolders disk;
  const std::string bin = disk.root + "/bin";
  mkdir(bin.c_str(), 0755);
  // PATH now holds only this empty folder, so a testparm installed on the machine is not found,
  // and a machine without Samba gets no line.
  setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(JudgeSamba(AskSamba(disk.Folders(), kSambaBoundMilliseconds), 4).size(), 0u);

  // The scripts name /bin/sh and /bin/sleep by full path, as PATH leads nowhere else. The exit
  // code 3 returns in the finding; the message on stderr does not.
  WriteProgram(bin + "/testparm", "#!/bin/sh\necho 'Can not load' >&2\nexit 3\n");
  // The file need not exist, since the script never opens it; the path is there to be seen in the
  // command that the finding quotes.
  setenv(kSambaConfigVariable, "/etc/nowhere.conf", 1);
  SambaFacts facts = AskSamba(disk.Folders(), kSambaBoundMilliseconds);
  EXPECT_EQ(facts.lookup, SambaLookup::Failed);
  EXPECT_EQ(Lines(JudgeSamba(facts, 4)),
            std::vector<std::string>{
                "WARN Samba: testparm -s /etc/nowhere.conf ended with code 3, so whether a Samba "
                "share holds the BBS's files is not known. Run testparm -s /etc/nowhere.conf to "
                "see why."});

  // Past its bound the child is killed and reaped: the check goes on without its answer.
  WriteProgram(bin + "/testparm", "#!/bin/sh\necho '[bbs]'\nexec /bin/sleep 60\n");
  // Without the variable the command quoted below is testparm -s with no file after it.
  unsetenv(kSambaConfigVariable);
  // The script prints a share's heading and then sleeps 60 s, far past 300 ms: output cut short
  // counts as no answer. The finding gives the bound as 1 s, not as 0.
  facts = AskSamba(disk.Folders(), 300);
  EXPECT_EQ(facts.lookup, SambaLookup::TimedOut);
  EXPECT_EQ(Lines(JudgeSamba(facts, 4)),
            std::vector<std::string>{
                "WARN Samba: testparm -s gave no answer within 1 s, so whether a Samba share "
                "holds the BBS's files is not known."});
}

}  // namespace
}  // namespace acctinfo
