// Writes a multinode BBS into a folder, for trying the door out, for the end-to-end
// tests, the fuzz corpus and the benchmarks: one of the BBSes of tools/bbs_samples.h,
// changed by the options. The configuration names its data folder the DOS way
// (C:\BBS\DATA\) unless told otherwise, so the folder written is drive C: run the door
// with ACCTINFO_DRIVE_C=<root> and with <root>/BBS/NODE1 as its current folder.
//
// Usage: make_sample_bbs ROOT [options]
//   --bbs NAME         silver-lining (the default), night-owl or benchmark
//   --users N          that many users: the BBS's own, then "Caller 0000007" and on
//   --caller N         the user online on the node of the BBS's own CONFIG.SL2 (node 1,
//                      node 3 of night-owl); 0 for nobody
//   --callers LIST     the users online on nodes 1, 2, ... (node 1 overrides --caller)
//   --nodes K          how many node folders NODE1..NODEK to write (default: the node
//                      count; one for benchmark, none for night-owl)
//   --node-count N     the BBS's number of nodes in CONFIG.SL2 (default 4)
//   --node-records R   records written to NODES.SL2 (default node count + 1, as the BBS
//                      keeps it); fewer leaves the door to lengthen the file
//   --delay-method N   the clock of the door's waits, in every CONFIG.SL2 (default 0)
//   --config-version N the version in every CONFIG.SL2
//   --record-size N    bytes of a user record, in USER.SL2's header and its records
//   --data-path P      dos (C:\BBS\DATA\, the default), linux (the data folder's Linux
//                      path), or the data path as written, such as DATA\ (node-relative)
//   --spare-users F    also writes the spare users, not in USER.SL2, to F: what another
//                      node appends when new callers sign up
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tools/bbs_samples.h"
#include "tools/bbs_writer.h"

namespace acctinfo {
namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path root;
  BbsPlan plan;
  fs::path spareUsers;
};

[[noreturn]] void Usage() {
  (void)std::fprintf(
      stderr,
      "usage: make_sample_bbs ROOT [--bbs silver-lining|night-owl|benchmark] [--users N]\n"
      "         [--caller N] [--callers N,N,...] [--nodes K] [--node-count N]\n"
      "         [--node-records R] [--delay-method N] [--config-version N]\n"
      "         [--record-size N] [--data-path dos|linux|PATH] [--spare-users FILE]\n");
  std::exit(2);
}

[[noreturn]] void Fail(const std::string& line) {
  (void)std::fprintf(stderr, "make_sample_bbs: %s\n", line.c_str());
  std::exit(1);
}

// A whole number within [low, high], or the usage.
long Number(const std::string& text, long low, long high) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) Usage();
  return value;
}

std::vector<int32_t> NumberList(const std::string& text) {
  std::vector<int32_t> numbers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    numbers.push_back(
        static_cast<int32_t>(Number(text.substr(start, comma - start), INT32_MIN, INT32_MAX)));
    start = comma + 1;
  }
  return numbers;
}

BbsPlan NamedBbs(const std::string& name) {
  if (name == "silver-lining") return SilverLiningBbs();
  if (name == "night-owl") return NightOwlBbs();
  if (name == "benchmark") return BenchmarkBbs();
  Usage();
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  std::string bbs = "silver-lining";
  std::vector<std::pair<std::string, std::string>> changes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options.root.empty()) Usage();
      options.root = arg;
    } else if (i + 1 >= argc) {
      Usage();
    } else if (arg == "--bbs") {
      bbs = argv[++i];
    } else {
      changes.emplace_back(arg, argv[++i]);
    }
  }
  if (options.root.empty()) Usage();

  BbsPlan& plan = options.plan;
  plan = NamedBbs(bbs);
  std::string dataPath = "dos";
  bool callersListed = false;
  bool callerGiven = false;
  int32_t caller = 0;
  for (const auto& change : changes) {
    const std::string& option = change.first;
    const std::string& value = change.second;
    const auto number = [&value](long low, long high) { return Number(value, low, high); };
    if (option == "--users") {
      plan.userCount = static_cast<int32_t>(number(0, INT32_MAX));
    } else if (option == "--caller") {
      caller = static_cast<int32_t>(number(INT32_MIN, INT32_MAX));
      callerGiven = true;
    } else if (option == "--callers") {
      plan.callers = NumberList(value);
      callersListed = true;
    } else if (option == "--nodes") {
      plan.nodeFolders = static_cast<int>(number(0, INT16_MAX));
    } else if (option == "--node-count") {
      plan.config.nodeCount = static_cast<int16_t>(number(INT16_MIN, INT16_MAX));
    } else if (option == "--node-records") {
      plan.nodeRecords = static_cast<int>(number(0, 1 << 24));
    } else if (option == "--delay-method") {
      plan.config.delayMethod = static_cast<uint8_t>(number(0, UINT8_MAX));
    } else if (option == "--config-version") {
      // Stored as the BBS stores it: 32768 and above read back as negative.
      plan.config.configVersion = static_cast<int16_t>(number(INT16_MIN, UINT16_MAX));
    } else if (option == "--record-size") {
      plan.header.recordSize = static_cast<uint16_t>(number(0, UINT16_MAX));
    } else if (option == "--data-path") {
      dataPath = value;
    } else if (option == "--spare-users") {
      options.spareUsers = value;
    } else {
      Usage();
    }
  }
  if (callerGiven && !callersListed) SetCaller(plan, plan.config.nodeNumber, caller);
  if (dataPath == "linux") plan.config.dataPath = LinuxDataPath(plan, options.root);
  else if (dataPath != "dos") plan.config.dataPath = dataPath;
  if (plan.config.dataPath.size() > 45) {
    Fail("the data path " + plan.config.dataPath + " is longer than 45 characters");
  }
  return options;
}

void PrintSummary(const Options& options) {
  const BbsPlan& plan = options.plan;
  const bool driveC = plan.config.dataPath.rfind("C:\\", 0) == 0;
  std::printf("Sample BBS \"%s\" written to %s%s\n", plan.config.bbsName.c_str(),
              options.root.c_str(), driveC ? " (drive C:)" : "");
  std::printf("  %d nodes configured, folders NODE1..NODE%d, NODES.SL2 of %d records\n",
              plan.config.nodeCount, NodeFoldersOf(plan), NodeRecordsOf(plan));
  std::printf("  USER.SL2: record size %u, data offset %d\n", plan.header.recordSize,
              plan.header.dataOffset);
  const int32_t users = UserCountOf(plan);
  for (int32_t n = 1; n <= users && static_cast<size_t>(n) <= plan.users.size(); ++n) {
    // The summary goes to the sysop's Linux terminal, which wants UTF-8, not DOS bytes;
    // the name is padded by its DOS width, one column a byte.
    const std::string name = plan.users[static_cast<size_t>(n) - 1].userName;
    const size_t note = static_cast<size_t>(n) - 1;
    std::printf("    user %d  %s%*s %s\n", n, Cp437TextAsUtf8(name).c_str(),
                static_cast<int>(18 - std::min<size_t>(name.size(), 18)), "",
                note < plan.userNotes.size() ? plan.userNotes[note].c_str() : "");
  }
  const int32_t listed = static_cast<int32_t>(plan.users.size());
  if (users > listed) {
    std::printf("    users %d to %d  %s to %s\n", listed + 1, users,
                NumberedCallerName(listed + 1).c_str(), NumberedCallerName(users).c_str());
  }
  const std::vector<int32_t> online = UsersOnline(plan);
  for (size_t node = 1; node < online.size(); ++node) {
    if (online[node] != 0 || static_cast<int>(node) <= NodeFoldersOf(plan)) {
      std::printf("  node %zu: user %d online\n", node, online[node]);
    }
  }
  if (!options.spareUsers.empty()) {
    std::printf("  spare users %d to %zu written to %s\n", users + 1,
                static_cast<size_t>(users) + plan.spareUsers.size(), options.spareUsers.c_str());
  }
}

}  // namespace
}  // namespace acctinfo

int main(int argc, char** argv) {
  const acctinfo::Options options = acctinfo::ParseOptions(argc, argv);
  std::string error = acctinfo::WriteBbs(options.plan, options.root);
  if (error.empty() && !options.spareUsers.empty()) {
    error = acctinfo::WriteBytesTo(options.spareUsers, acctinfo::SpareUsersOf(options.plan));
  }
  if (!error.empty()) acctinfo::Fail(error);
  acctinfo::PrintSummary(options);
  return 0;
}
