// Writes a small but realistic multinode BBS into a folder, for trying the door out and
// for the end-to-end tests: the BBS's CONFIG.SL2 with its table of access levels, one
// folder per node with that node's own CONFIG.SL2, the shared NODES.SL2 and USER.SL2,
// and the door's message files. The configuration names its folders the DOS way
// (C:\BBS\DATA\), so the folder written is drive C: run the door with
// ACCTINFO_DRIVE_C=<root> and with <root>/BBS/NODE1 as its current folder.
//
// Usage: make_sample_bbs ROOT [--caller N] [--callers N,N,...] [--nodes K]
//                        [--node-count N] [--node-records R] [--spare-users FILE]
//   --caller N        user record online on node 1 (default 2)
//   --callers LIST    the users online on nodes 1, 2, ... (node 1 overrides --caller)
//   --nodes K         how many node folders NODE1..NODEK to write (default: node count)
//   --node-count N    the BBS's number of nodes in CONFIG.SL2 (default 4)
//   --node-records R  records written to NODES.SL2 (default node count + 1, as the BBS
//                     keeps it); fewer leaves the door to lengthen the file
//   --spare-users F   also writes two more user records, not in USER.SL2, to F: what
//                     another node appends when new callers sign up
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbsfiles/layouts.h"
#include "platform/cp437.h"
#include "tools/sample_bbs_contents.h"

namespace acctinfo {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSampleRecordSize = 300;  // the BBS keeps more per user than the door reads
constexpr int32_t kSampleDataOffset = 12;
constexpr int16_t kSampleVersion = 210;

struct Options {
  fs::path root;
  std::vector<int32_t> callers;  // node 1 first
  int nodes = -1;                // -1: as many as the node count
  int16_t nodeCount = 4;
  int nodeRecords = -1;  // -1: nodeCount + 1
  fs::path spareUsers;
};

// Bytes the door gives no meaning still hold something, as the BBS's own files do, so
// that a reader that strays outside its fields shows it.
void PutString(std::vector<uint8_t>& bytes, size_t offset, const std::string& text) {
  bytes[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) bytes[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

std::vector<uint8_t> ConfigBytes(int16_t nodeNumber, int16_t nodeCount) {
  ConfigRecord config;
  config.bbsName = "Silver Lining";
  config.nodeNumber = nodeNumber;
  config.nodeCount = nodeCount;
  config.configVersion = kSampleVersion;
  config.dataPath = "C:\\BBS\\DATA\\";
  config.delayMethod = 0;
  std::vector<LevelEntry> levels = SampleLevels();
  for (size_t i = 0; i < levels.size(); ++i) config.levelTable[i] = levels[i];
  std::vector<uint8_t> bytes = EncodeConfigRecord(config);
  PutString(bytes, 63, "Frank Castellan");  // the sysop's name, among the BBS's settings
  PutString(bytes, 400, "C:\\BBS\\FILES\\");
  for (size_t i = 2147; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

std::vector<uint8_t> UserBytes(const SampleUser& sample, size_t number) {
  UserRecord user;
  user.userName = sample.name;
  SetProfile(user, sample.profile);
  user.expiryYear = sample.year;
  user.expiryMonth = sample.month;
  user.expiryDay = sample.day;
  std::vector<uint8_t> bytes = EncodeUserRecord(user, kSampleRecordSize);
  PutString(bytes, 0, "PW" + std::to_string(number * 7919));
  PutString(bytes, 218, "Springfield");
  PutString(bytes, 256, "555-01" + std::to_string(10 + number));
  return bytes;
}

std::vector<uint8_t> NodeBytes(int32_t caller, const std::vector<SampleUser>& users) {
  std::vector<uint8_t> bytes = EncodeNodeRecord(NodeRecord{caller});
  if (caller >= 1 && static_cast<size_t>(caller) <= users.size()) {
    PutString(bytes, 0, users[static_cast<size_t>(caller) - 1].name);
    PutString(bytes, 60, "Running a door");
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!bytes.empty()) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (!out) {
    (void)std::fprintf(stderr, "make_sample_bbs: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void WriteText(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";  // DOS line ends
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int32_t CallerOf(const Options& options, int node, size_t userCount) {
  if (static_cast<size_t>(node) <= options.callers.size()) return options.callers[node - 1];
  // Nodes nobody chose get the users in turn, starting after node 1's.
  const int32_t first = options.callers.empty() ? 1 : std::max(1, options.callers.front());
  return static_cast<int32_t>((first - 1 + node - 1) % static_cast<int32_t>(userCount)) + 1;
}

void WriteSample(const Options& options) {
  const fs::path bbs = options.root / "BBS";
  fs::create_directories(bbs / "DATA");
  fs::create_directories(bbs / "ACCTINFO");
  WriteFile(bbs / "CONFIG.SL2", ConfigBytes(1, options.nodeCount));
  for (int node = 1; node <= options.nodes; ++node) {
    const fs::path folder = bbs / ("NODE" + std::to_string(node));
    fs::create_directories(folder);
    WriteFile(folder / "CONFIG.SL2", ConfigBytes(static_cast<int16_t>(node), options.nodeCount));
  }

  const std::vector<SampleUser> users = SampleUsers();
  std::vector<uint8_t> userFile =
      EncodeUserFileHeader(UserFileHeader{kSampleRecordSize, kSampleDataOffset});
  userFile[8] = static_cast<uint8_t>(users.size());  // the BBS's own count of users
  for (size_t i = 0; i < users.size(); ++i) {
    std::vector<uint8_t> record = UserBytes(users[i], i + 1);
    userFile.insert(userFile.end(), record.begin(), record.end());
  }
  WriteFile(bbs / "DATA" / "USER.SL2", userFile);
  if (!options.spareUsers.empty()) {
    std::vector<uint8_t> spare;
    const std::vector<SampleUser> spares = SpareUsers();
    for (size_t i = 0; i < spares.size(); ++i) {
      std::vector<uint8_t> record = UserBytes(spares[i], users.size() + i + 1);
      spare.insert(spare.end(), record.begin(), record.end());
    }
    WriteFile(options.spareUsers, spare);
  }

  std::vector<uint8_t> nodeFile;
  for (int record = 0; record < options.nodeRecords; ++record) {
    const int32_t caller =
        record >= 1 && record <= options.nodes ? CallerOf(options, record, users.size()) : 0;
    std::vector<uint8_t> bytes = NodeBytes(caller, users);
    nodeFile.insert(nodeFile.end(), bytes.begin(), bytes.end());
  }
  WriteFile(bbs / "DATA" / "NODES.SL2", nodeFile);

  WriteText(bbs / "ACCTINFO" / "ACCTINFO.MES", kGeneralMessage);
  WriteText(bbs / "ACCTINFO" / ("ACCTINFO." + std::to_string(kLevelWithMessage)), kLevelMessage);
}

void PrintSummary(const Options& options) {
  const std::vector<SampleUser> users = SampleUsers();
  std::printf("Sample BBS \"Silver Lining\" written to %s (drive C:)\n", options.root.c_str());
  std::printf("  %d nodes configured, folders NODE1..NODE%d, NODES.SL2 of %d records\n",
              options.nodeCount, options.nodes, options.nodeRecords);
  std::printf("  USER.SL2: record size %u, data offset %d\n", kSampleRecordSize,
              kSampleDataOffset);
  for (size_t i = 0; i < users.size(); ++i) {
    // The summary goes to the sysop's Linux terminal, which wants UTF-8, not DOS bytes;
    // the name is padded by its DOS width, one column a byte.
    const std::string name = users[i].name;
    std::printf("    user %zu  %s%*s %s\n", i + 1, Cp437TextAsUtf8(name).c_str(),
                static_cast<int>(18 - std::min<size_t>(name.size(), 18)), "", users[i].why);
  }
  for (int node = 1; node <= options.nodes && node < options.nodeRecords; ++node) {
    std::printf("  node %d: user %d online\n", node, CallerOf(options, node, users.size()));
  }
  if (!options.spareUsers.empty()) {
    std::printf("  spare users %zu and %zu written to %s\n", users.size() + 1,
                users.size() + 2, options.spareUsers.c_str());
  }
}

std::vector<int32_t> ParseList(const std::string& text) {
  std::vector<int32_t> numbers;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    numbers.push_back(static_cast<int32_t>(std::strtol(text.substr(start, comma - start).c_str(), nullptr, 10)));
    start = comma + 1;
  }
  return numbers;
}

[[noreturn]] void Usage() {
  (void)std::fprintf(stderr,
               "usage: make_sample_bbs ROOT [--caller N] [--callers N,N,...] [--nodes K]\n"
               "                       [--node-count N] [--node-records R] [--spare-users FILE]\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  int32_t caller = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options.root.empty()) Usage();
      options.root = arg;
      continue;
    }
    if (i + 1 >= argc) Usage();
    const std::string value = argv[++i];
    if (arg == "--caller") caller = std::atoi(value.c_str());
    else if (arg == "--callers") options.callers = ParseList(value);
    else if (arg == "--nodes") options.nodes = std::atoi(value.c_str());
    else if (arg == "--node-count") options.nodeCount = static_cast<int16_t>(std::atoi(value.c_str()));
    else if (arg == "--node-records") options.nodeRecords = std::atoi(value.c_str());
    else if (arg == "--spare-users") options.spareUsers = value;
    else Usage();
  }
  if (options.root.empty()) Usage();
  if (options.callers.empty()) options.callers.push_back(caller);
  if (options.nodes < 0) options.nodes = options.nodeCount;
  if (options.nodeRecords < 0) options.nodeRecords = options.nodeCount + 1;
  return options;
}

}  // namespace
}  // namespace acctinfo

int main(int argc, char** argv) {
  const acctinfo::Options options = acctinfo::ParseOptions(argc, argv);
  acctinfo::WriteSample(options);
  acctinfo::PrintSummary(options);
  return 0;
}
