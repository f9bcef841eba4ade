// The preview's arguments, its road through the BBS's files and its run; see
// check_show.h. The road calls the door's own operations in the door's order; it differs
// from the door's only where the door writes: the node file is opened without its
// lengthening, and records the lengthening would add read as zeros.
#include "check/check_show.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/door.h"
#include "app/level_message.h"
#include "app/message_file_names.h"
#include "app/level_naming.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "check/check_findings.h"
#include "check/check_show_text.h"
#include "multitask/multitasker.h"
#include "platform/console_encoded.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/runtime.h"
#include "sharedio/shared_access.h"

namespace acctinfo {

namespace {

constexpr const char* kShow = "--show";
constexpr const char* kColour = "--colour";

bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The door's line, and the end of the preview: the screen is not made.
[[noreturn]] void StopAsTheDoor(const char* line) {
  ConsoleWrite(line);
  ConsoleWriteLineEnd();
  EndProgram(kCheckFailed);
}

// Every end through the door's runtime is a stop with one of the door's lines, or the
// sysop's terminal gone: either way there is no screen to show.
[[noreturn]] void EndAsStopped(int) {
  (void)std::fflush(stdout);
  std::exit(kCheckFailed);
}

void LeaveTerminalAlone() {}
bool NoHangup() { return false; }

}  // namespace

bool AsksForShow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == kShow || argument == kColour) return true;
  }
  return false;
}

bool ParseShowArguments(int argc, char** argv, ShowArguments& arguments, std::string& problem) {
  bool show = false;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == kShow) {
      if (show) {
        problem = "--show is given twice";
        return false;
      }
      show = true;
      if (i + 1 >= argc || !IsDecimal(argv[i + 1])) continue;
      const std::string number = argv[++i];
      // Ten digits hold every record number there can be; the value must fit as well.
      if (number.size() > 10 || std::strtoll(number.c_str(), nullptr, 10) > INT32_MAX) {
        problem = "no user record can have the number " + number;
        return false;
      }
      arguments.userGiven = true;
      arguments.user = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
    } else if (argument == kColour) {
      arguments.colour = true;
    } else if (!argument.empty() && argument[0] == '-') {
      problem = "unknown option " + argument;
      return false;
    } else {
      folders.push_back(argument);
    }
  }
  if (!show) {
    problem = "--colour goes with --show";
    return false;
  }
  if (folders.size() > 2) {
    problem = "too many arguments";
    return false;
  }
  if (!folders.empty()) {
    arguments.folders.nodeFolder = folders[0];
    if (folders[0].empty()) {
      problem = "the node folder is empty";
      return false;
    }
  }
  if (folders.size() == 2) {
    arguments.folders.messageFolderGiven = true;
    arguments.folders.messageFolder = folders[1];
  }
  return true;
}

ShownScreen FindShownScreen(const ShowArguments& arguments) {
  // The BBS's files as the door opens them; a CONFIG.SL2 of the wrong size or version
  // stops here with the door's own line.
  if (!OpenBbsFiles(kConfigFile) || !OpenNodeFileWithoutLengthening()) {
    StopAsTheDoor(kBbsFilesNotFoundLine);
  }
  ReadNodeRecordAsLengthened(BbsFiles.nodeBuffer, BbsFiles.nodeNumber, BbsFiles.nodeCount);
  if (!OpenUserFile()) StopAsTheDoor(kBbsFilesNotFoundLine);

  // The caller, as the report finds it: the node folder's own CONFIG.SL2 names the node.
  StatusReportState& report = StatusReport;
  ReadLocalConfigRecord();
  ReadNodeRecordAsLengthened(report.CallerNode, report.LocalConfig.nodeNumber,
                             BbsFiles.nodeCount);
  ShownScreen shown;
  shown.node = report.LocalConfig.nodeNumber;
  shown.onlineUser = report.CallerNode.userRecordNumber;
  shown.user = arguments.userGiven ? arguments.user : shown.onlineUser;
  if (!arguments.userGiven && !NamesUserRecord(shown.onlineUser)) {
    // The door's own line follows; this says what it means here.
    (void)std::fprintf(stderr,
                       "acctinfo-check: nobody is online on node %d; give a user number: "
                       "--show USER\n",
                       static_cast<int>(shown.node));
  }
  ReadUserRecord(report.CallerRecord, shown.user);

  const std::string folder =
      arguments.folders.messageFolderGiven ? arguments.folders.messageFolder : std::string();
  const int16_t level = report.CallerRecord.profile.mainLevel;
  shown.messageFile = LoadLevelMessageFrom(folder, level);
  shown.levelsOwnFile = shown.messageFile == LevelMessageFileName(folder, level);
  shown.levelEntry = MatchingLevelEntry(report.CallerRecord, BbsFiles.config);
  shown.levelName = LevelNameFor(report.CallerRecord, BbsFiles.config);
  shown.screen = BuildStatusTable(
      report.LocalConfig, report.CallerRecord, shown.levelName,
      std::span(report.MessageLines.data(), static_cast<size_t>(report.MessageLineCount)));
  CloseUserFile();
  CloseBbsFiles();
  return shown;
}

int RunShow(const ShowArguments& arguments, int argc, char** argv) {
  HostServices services{};
  FillLinuxFileServices(services);
  FillLinuxClockServices(services);  // the waits between the retries of a transfer
  FillLinuxTerminalServices(services);
  FillLinuxProcessServices(services, argc, argv);
  // The door's lines reach standard output as the door writes them, but the sysop's
  // terminal is neither put in raw mode nor watched for a hang-up: Ctrl-C ends the
  // preview, also while it waits out another node's lock, as it ends any command.
  services.startTerminal = LeaveTerminalAlone;
  services.restoreTerminal = LeaveTerminalAlone;
  services.hangupRequested = NoHangup;
  services.exitProcess = EndAsStopped;
  InstallHost(services);

  // The node folder becomes the current one, as it is the door's when the BBS starts it.
  const std::string folder =
      arguments.folders.nodeFolder.empty() ? std::string(".") : arguments.folders.nodeFolder;
  if (Syscalls().chdir(folder.c_str()) != 0) {
    const int error = errno;
    (void)std::fprintf(stderr, "acctinfo-check: cannot enter the node folder %s: %s\n",
                       folder.c_str(), std::strerror(error));
    return kCheckFailed;
  }

  // The door's start-up, its lines in plain text.
  StartRuntime();
  ConsoleUseBiosOutput(ConsoleRendering::PlainText);
  DetectMultitasker();
  StartSharedFileAccess();
  StartBbsFiles();
  StartUserFile();

  const ShownScreen shown = FindShownScreen(arguments);
  ConsoleFlush();  // a LOCK report that the header met on the way
  // The console's encoder is the door's as its start leaves it: the door's lines on the
  // way, in plain text, set no colour.
  const std::string answer = arguments.colour ? ShownScreenColourBytes(shown, ConsoleEncoderState())
                                              : ShownScreenText(shown);
  if (std::fwrite(answer.data(), 1, answer.size(), stdout) != answer.size() ||
      std::fflush(stdout) != 0) {
    const int error = errno;
    (void)std::fprintf(stderr, "acctinfo-check: cannot write the screen: %s\n",
                       std::strerror(error));
    return kCheckFailed;
  }
  return kCheckPassed;
}

}  // namespace acctinfo
