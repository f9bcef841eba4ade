// acctinfo-check: looks at a node folder the way the door would, without writing to the
// BBS's files, and prints one line per finding; or, with --show, the screen the door
// would show a user there (check_show.h). Usage:
//   acctinfo-check [NODE-FOLDER] [MESSAGE-FOLDER]
//   acctinfo-check --show [USER] [--colour] [NODE-FOLDER] [MESSAGE-FOLDER]
// Exit code 0 when the door would run (or the screen was shown), 1 when a finding says
// it would not (or that the nodes are not kept apart, or the door would stop before the
// screen), 2 for arguments it cannot take.
#include <cstdio>
#include <string>

#include "check/check_findings.h"
#include "check/check_gather.h"
#include "check/check_lock_probe.h"
#include "check/check_show.h"
#include "platform/linux/linux_host.h"

namespace {

constexpr const char* kUsage =
    "usage: acctinfo-check [NODE-FOLDER] [MESSAGE-FOLDER]\n"
    "       acctinfo-check --show [USER] [--colour] [NODE-FOLDER] [MESSAGE-FOLDER]\n"
    "       acctinfo-check --help | --version\n"
    "Checks a node folder (default: the current one) as the door would meet it,\n"
    "with the message folder as the door's second parameter gives it, and prints\n"
    "one line per finding: OK, WARN or FAIL. Exit code 0: the door would run; 1: a\n"
    "FAIL; 2: bad arguments.\n"
    "--show prints the screen that the door there would show user number USER (the\n"
    "caller online on the node when no number is given), with the level's name and\n"
    "the message file it chooses, and writes nothing; --colour prints the colour\n"
    "screen's bytes instead. Exit code 0: the screen; 1: the door would stop with the\n"
    "line printed instead.\n"
    "Both read REVIV and the ACCTINFO_DRIVE_<letter> variables as the door does,\n"
    "and --colour ACCTINFO_CHARSET.\n"
    "The check asks testparm -s for the Samba shares on this machine, reading\n"
    "the configuration file ACCTINFO_SMB_CONF names when it is set.\n"
    "See man acctinfo-check.\n";

// The answer to --help or --version; exit code 1 when standard output does not take it.
int Answer(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("acctinfo-check");
    return acctinfo::kCheckFailed;
  }
  return acctinfo::kCheckPassed;
}

// The arguments, or false (with the reason) when they cannot be taken.
bool ParseArguments(int argc, char** argv, acctinfo::CheckArguments& arguments,
                    std::string& problem) {
  if (argc > 3) {
    problem = "too many arguments";
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    }
  }
  if (argc >= 2) {
    arguments.nodeFolder = argv[1];
    if (arguments.nodeFolder.empty()) {
      problem = "the node folder is empty";
      return false;
    }
  }
  if (argc == 3) {
    arguments.messageFolderGiven = true;
    arguments.messageFolder = argv[2];
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    return Answer(kUsage);
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    return Answer("acctinfo-check " ACCTINFO_VERSION "\n");
  }
  std::string problem;
  if (acctinfo::AsksForShow(argc, argv)) {
    acctinfo::ShowArguments show;
    if (!acctinfo::ParseShowArguments(argc, argv, show, problem)) {
      (void)std::fprintf(stderr, "acctinfo-check: %s\n%s", problem.c_str(), kUsage);
      return acctinfo::kCheckBadArguments;
    }
    return acctinfo::RunShow(show, argc, argv);
  }
  acctinfo::CheckArguments arguments;
  if (!ParseArguments(argc, argv, arguments, problem)) {
    (void)std::fprintf(stderr, "acctinfo-check: %s\n%s", problem.c_str(), kUsage);
    return acctinfo::kCheckBadArguments;
  }
  // The door's own file and process services; the terminal is never touched.
  acctinfo::HostServices services{};
  acctinfo::FillLinuxFileServices(services);
  acctinfo::FillLinuxProcessServices(services, argc, argv);
  acctinfo::InstallHost(services);

  const acctinfo::NodeFacts facts =
      acctinfo::GatherNodeFacts(arguments, acctinfo::kDefaultProbeBoundMilliseconds);
  const std::vector<acctinfo::Finding> findings = acctinfo::JudgeNodeFacts(facts);
  for (const acctinfo::Finding& finding : findings) {
    std::puts(acctinfo::FindingLine(finding).c_str());
  }
  return acctinfo::CheckExitCode(findings);
}
