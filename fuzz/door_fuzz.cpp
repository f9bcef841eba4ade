// Fuzz target for the whole door: one run per input, on the fake host, over a node cut
// from the input's bytes, with the host's failures, other nodes' locks, the hang-up, the
// clocks and the machine scripted by the input too (see door_input.h). Whatever the
// input holds, every run must end through the program's own end, with an exit code the
// README documents and the line that goes with it; must leave CONFIG.SL2 and USER.SL2 as
// they were and NODES.SL2 only lengthened by zero records; must put the terminal back;
// and must have closed the user file (and, at a normal end, every file: a stop leaves
// the others to the end of the process). The sanitizers and
// libFuzzer's timeout watch for the rest: reads outside a buffer, undefined arithmetic,
// waits that never end.
//
// With ACCTINFO_FUZZ_REPORT naming a file, each run appends a line to it: the exit code
// and the README lines the door wrote (fuzz/reached_lines.py tallies them). The fake
// disk keeps its log of calls only with ACCTINFO_FUZZ_LOG set: a failed check prints it,
// for replaying a found input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "app/door.h"
#include "bbsfiles/bbs_files.h"
#include "fuzz/door_input.h"
#include "platform/fake/fake_disk.h"
#include "platform/runtime.h"
#include "tests/support/fake_host.h"

namespace {
using namespace acctinfo;

FILE* gReport = nullptr;
bool gKeepLog = false;

// A check that fails says which, with the fake disk's log and what the door wrote, and
// stops the fuzzer on the input.
void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  for (const std::string& line : TheFakeDisk().log) std::fprintf(stderr, "  %s\n", line.c_str());
  std::fprintf(stderr, "output: %s\n", TheFakeTerminal().output.c_str());
  __builtin_trap();
}

bool Says(const std::string& output, std::string_view line) {
  return output.find(line) != std::string::npos;
}

// The runtime errors a file operation of the door can end with: the DOS codes of the
// host's errno table for an open, a read and a close, the runtime's own 100, 101 and 103,
// and 203 for the heap.
bool IsRuntimeErrorCode(int code) {
  switch (code) {
    case 2: case 3: case 4: case 5: case 6: case 8: case 29: case 30:
    case 100: case 101: case 103: case 203:
      return true;
    default:
      return false;
  }
}

// The exit code and the line that goes with it, as the README's tables give them. (A
// message file may hold any text, so no line is looked for where it must be missing.)
void CheckExit(int code, const std::string& output) {
  const std::string runtimeLine = RunErrorLine(code, "");
  const bool runtimeLineWritten = Says(output, runtimeLine.substr(0, runtimeLine.size() - 1));
  if (code == 2) {
    Check(runtimeLineWritten || Says(output, "READ Error ") || Says(output, "WRITE Error ") ||
          Says(output, "Share not detected.  Load SHARE.EXE or equivalent.") ||
          Says(output, "SHARE buffer overflow") || Says(output, "Invalid file handle") ||
          Says(output, "DOS 3.3 or higher is required for running multinode systems."),
          "exit code 2 with its line");
  } else if (code != 0 && code != 1) {
    Check(IsRuntimeErrorCode(code) && runtimeLineWritten, "a runtime error's code with its line");
  }
}

const FakeDiskFile* Planted(const std::string& path) {
  auto found = TheFakeDisk().files.find(path);
  return found == TheFakeDisk().files.end() ? nullptr : &found->second;
}

bool Unchanged(const std::string& path, std::span<const uint8_t> planted) {
  if (path.empty()) return true;
  const FakeDiskFile* file = Planted(path);
  return file != nullptr && FakeFileSize(*file) == static_cast<int64_t>(planted.size()) &&
         std::equal(file->bytes.begin(), file->bytes.end(), planted.begin()) &&
         std::all_of(planted.begin() + static_cast<ptrdiff_t>(file->bytes.size()), planted.end(),
                     [](uint8_t b) { return b == 0; });
}

// The whole records of the node file stay as they were; whatever lies past them is zero
// (a partial record at the end is overwritten by the first zero record, also by one that
// a full disk cut short), and the file is as long as before or a whole number of records.
bool OnlyLengthenedByZeroRecords(const std::string& path, std::span<const uint8_t> planted) {
  const FakeDiskFile* file = Planted(path);
  if (file == nullptr) return false;
  const int64_t size = FakeFileSize(*file);
  const int64_t before = static_cast<int64_t>(planted.size());
  if (Unchanged(path, planted)) return true;
  if (size < before || (size != before && size % static_cast<int64_t>(kNodeRecordSize) != 0)) {
    return false;
  }
  const size_t whole = planted.size() / kNodeRecordSize * kNodeRecordSize;
  const std::vector<uint8_t>& bytes = file->bytes;
  auto zero = [](uint8_t b) { return b == 0; };
  // Kept bytes short of the whole records stand for zeros there, which the records held.
  const size_t kept = std::min(whole, bytes.size());
  return std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(kept), planted.begin()) &&
         std::all_of(planted.begin() + static_cast<ptrdiff_t>(kept),
                     planted.begin() + static_cast<ptrdiff_t>(whole), zero) &&
         std::all_of(bytes.begin() + static_cast<ptrdiff_t>(kept), bytes.end(), zero);
}

// The rows of what the door wrote, colours left out, each without its line end.
std::vector<std::string> Rows(const std::string& output) {
  std::vector<std::string> rows(1);
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~' && output[i] != '[')) ++i;
      if (i < output.size() && output[i] == 'J') rows.emplace_back();  // a clear
    } else if (c == '\n' || c == '\f') {
      rows.emplace_back();
    } else if (c != '\r') {
      rows.back().push_back(c);
    }
  }
  while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
  return rows;
}

// The exit code, the last row the door wrote (where a stop leaves its line) and every
// LOCK or UNLOCK report, which the door goes on after.
void Report(int code, const std::string& output) {
  const std::vector<std::string> rows = Rows(output);
  std::string line = std::to_string(code) + "\t" + rows.back();
  for (const std::string& row : rows) {
    if (row.rfind("LOCK Error ", 0) == 0 || row.rfind("UNLOCK Error ", 0) == 0) line += "\t" + row;
  }
  std::fprintf(gReport, "%s\n", line.c_str());
  std::fflush(gReport);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* path = std::getenv("ACCTINFO_FUZZ_REPORT")) gReport = std::fopen(path, "a");
  gKeepLog = std::getenv("ACCTINFO_FUZZ_LOG") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh host and runtime each time; RunDoor's own start-up resets every module.
  FakeHostScope host;
  TheFakeDisk().keepLog = gKeepLog;
  TheFakeTerminal().keepLog = false;
  const DoorInput input = SplitDoorInput(std::span<const uint8_t>(data, size));
  const DoorPlanted planted = PlantDoorInput(input);
  const int code = RunUntilExit([] { RunDoor(); });  // RunDoor never returns: -1 is a fault
  Check(code >= 0, "the door ends through its own end");
  FinishPendingTails();
  const std::string& output = TheFakeTerminal().output;
  CheckExit(code, output);
  if (!planted.oneFileForTwo) {
    Check(Unchanged(planted.config, planted.configBytes), "CONFIG.SL2 unchanged");
    Check(Unchanged(planted.localConfig, planted.localConfigBytes), "the local CONFIG.SL2 unchanged");
    Check(Unchanged(planted.users, planted.userBytes), "USER.SL2 unchanged");
    Check(OnlyLengthenedByZeroRecords(planted.nodes, planted.nodeBytes),
          "NODES.SL2 only lengthened by zero records");
  }
  Check(!TheFakeTerminal().raw, "the terminal restored");
  Check(!BbsFiles.userFile.isOpen, "the user file closed");
  if (code == 0) Check(TheFakeDisk().openFiles.empty(), "every file closed at a normal end");
  if (gReport != nullptr) Report(code, output);
  return 0;
}
