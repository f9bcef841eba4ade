// The BBS writer: a plan's records through the layout encoders, the bytes the door gives
// no meaning filled for a BBS in use, and the files laid out in their folders.
#include "tools/bbs_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace acctinfo {

namespace {

namespace fs = std::filesystem;

// Where a BBS in use keeps things of its own among the bytes the door passes over: in
// CONFIG.SL2 the sysop's name after configVersion (bytes 63 to 154), the files path past
// an empty chatPath (bytes 202 to 815) and settings past the level table (2147 on); in a
// user record the password before the name (bytes 0 to 16), the city and the phone
// number past the expiry date (218 on); in a node record the caller's name and doing
// before userRecordNumber (bytes 0 to 106).
constexpr size_t kSysopNameAt = 63;
constexpr size_t kFilesPathAt = 400;
constexpr size_t kConfigTailAt = 2147;
constexpr size_t kPasswordAt = 0;
constexpr size_t kCityAt = 218;
constexpr size_t kPhoneAt = 256;
constexpr size_t kNodeCallerNameAt = 0;
constexpr size_t kNodeDoingAt = 60;
constexpr size_t kUserCountAt = 8;  // in the header, bytes 8 to 11

// A user file is written this many records at a time: 1 MB of 256-byte records.
constexpr int32_t kRecordsPerWrite = 4096;

// A length-prefixed string among the bytes the door does not read, cut to `room`
// characters and to the bytes there are.
void PutFiller(std::span<uint8_t> bytes, size_t offset, const std::string& text, size_t room) {
  if (offset >= bytes.size()) return;
  const size_t length = std::min({text.size(), room, bytes.size() - offset - 1});
  bytes[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// Record `number`'s bytes into `out` (the record size long): the account, and for a BBS
// in use its password, city and phone number.
void PutUserRecord(const BbsPlan& plan, const UserRecord& user, int64_t number,
                   std::span<uint8_t> out) {
  EncodeUserRecord(user, out);
  if (!plan.livedIn) return;
  PutFiller(out, kPasswordAt, "PW" + std::to_string(number * 7919), 16);
  PutFiller(out, kCityAt, plan.city, 37);
  PutFiller(out, kPhoneAt, "555-01" + std::to_string(number + 10), 15);
}

// The bytes before user record 1: the header (with the BBS's own count of its users
// when it is in use), cut or padded with zeros to the data offset.
std::vector<uint8_t> UserFileStart(const BbsPlan& plan) {
  std::vector<uint8_t> bytes = EncodeUserFileHeader(plan.header);
  if (plan.livedIn) {
    const uint32_t count = static_cast<uint32_t>(UserCountOf(plan));
    for (size_t i = 0; i < 4; ++i) bytes[kUserCountAt + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  bytes.resize(static_cast<size_t>(std::max<int32_t>(0, plan.header.dataOffset)), 0);
  return bytes;
}

void Put(std::ofstream& out, std::span<const uint8_t> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> UserRecords(const BbsPlan& plan, int32_t first, int32_t count) {
  const size_t size = plan.header.recordSize;
  std::vector<uint8_t> bytes(size * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    PutUserRecord(plan, UserOf(plan, first + i), first + i,
                  std::span<uint8_t>(bytes).subspan(static_cast<size_t>(i) * size, size));
  }
  return bytes;
}

std::string WriteUserFile(const BbsPlan& plan, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Put(out, UserFileStart(plan));
  const int32_t users = UserCountOf(plan);
  for (int32_t first = 1; out && first <= users; first += kRecordsPerWrite) {
    Put(out, UserRecords(plan, first, std::min(kRecordsPerWrite, users - first + 1)));
  }
  out.close();
  return out ? std::string() : "cannot write " + path.string();
}

std::string MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return error ? "cannot make the folder " + folder.string() + ": " + error.message()
               : std::string();
}

}  // namespace

std::string NumberedCallerName(int32_t number) {
  char name[32];
  (void)std::snprintf(name, sizeof name, "Caller %07d", static_cast<int>(number));
  return name;
}

int32_t UserCountOf(const BbsPlan& plan) {
  return plan.userCount < 0 ? static_cast<int32_t>(plan.users.size()) : plan.userCount;
}

int NodeFoldersOf(const BbsPlan& plan) {
  return plan.nodeFolders < 0 ? std::max<int>(0, plan.config.nodeCount) : plan.nodeFolders;
}

int NodeRecordsOf(const BbsPlan& plan) {
  return plan.nodeRecords < 0 ? std::max<int>(0, plan.config.nodeCount + 1) : plan.nodeRecords;
}

// A node that has a folder of its own and no caller in the list is busy too: node k has
// the user k - 1 places after node 1's, round the user file.
std::vector<int32_t> UsersOnline(const BbsPlan& plan) {
  const int records = NodeRecordsOf(plan);
  const int folders = NodeFoldersOf(plan);
  const int64_t users = UserCountOf(plan);
  std::vector<int32_t> callers = plan.callers;
  if (callers.empty() && plan.lastUserOnNode1) callers.push_back(UserCountOf(plan));
  const int64_t first = callers.empty() ? 1 : std::max(1, callers[0]);
  std::vector<int32_t> online(static_cast<size_t>(records), 0);
  for (int node = 1; node < records; ++node) {
    if (static_cast<size_t>(node) <= callers.size()) {
      online[static_cast<size_t>(node)] = callers[static_cast<size_t>(node) - 1];
    } else if (node <= folders && users > 0) {
      online[static_cast<size_t>(node)] = static_cast<int32_t>((first - 1 + node - 1) % users + 1);
    }
  }
  return online;
}

void SetCaller(BbsPlan& plan, int node, int32_t user) {
  if (node < 1) return;
  const size_t count = static_cast<size_t>(node);
  if (plan.callers.size() < count) plan.callers.resize(count, 0);
  plan.callers[count - 1] = user;
}

UserRecord UserOf(const BbsPlan& plan, int32_t number) {
  if (number >= 1 && static_cast<size_t>(number) <= plan.users.size()) {
    return plan.users[static_cast<size_t>(number) - 1];
  }
  UserRecord user = plan.extraUser;
  user.userName = NumberedCallerName(number);
  return user;
}

std::string DosDataPath(const BbsPlan& plan) {
  std::string path = "C:\\";
  for (char c : plan.bbsFolder) path += c == '/' ? '\\' : c;
  if (!plan.bbsFolder.empty()) path += '\\';
  return path + "DATA\\";
}

std::string LinuxDataPath(const BbsPlan& plan, const fs::path& root) {
  return (fs::absolute(root) / plan.bbsFolder / "DATA").lexically_normal().string() + "/";
}

std::vector<uint8_t> ConfigFileOf(const BbsPlan& plan, int16_t nodeNumber) {
  ConfigRecord config = plan.config;
  config.nodeNumber = nodeNumber;
  std::vector<uint8_t> bytes = EncodeConfigRecord(config);
  if (plan.livedIn) {
    PutFiller(bytes, kSysopNameAt, plan.sysopName, 36);
    PutFiller(bytes, kFilesPathAt, plan.filesPath, 79);
    for (size_t i = kConfigTailAt; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  }
  return bytes;
}

std::vector<uint8_t> NodeFileOf(std::span<const int32_t> usersOnline) {
  std::vector<uint8_t> bytes(usersOnline.size() * kNodeRecordSize);
  for (size_t n = 0; n < usersOnline.size(); ++n) {
    EncodeNodeRecord(NodeRecord{usersOnline[n]},
                     std::span<uint8_t>(bytes).subspan(n * kNodeRecordSize, kNodeRecordSize));
  }
  return bytes;
}

std::vector<uint8_t> NodeFileOf(const BbsPlan& plan) {
  const std::vector<int32_t> online = UsersOnline(plan);
  std::vector<uint8_t> bytes = NodeFileOf(online);
  if (!plan.livedIn) return bytes;
  for (size_t n = 0; n < online.size(); ++n) {
    if (online[n] < 1 || online[n] > UserCountOf(plan)) continue;
    const auto record = std::span<uint8_t>(bytes).subspan(n * kNodeRecordSize, kNodeRecordSize);
    PutFiller(record, kNodeCallerNameAt, UserOf(plan, online[n]).userName, kNodeDoingAt - 1);
    PutFiller(record, kNodeDoingAt, "Running a door", 40);
  }
  return bytes;
}

std::vector<uint8_t> UserFileOf(const BbsPlan& plan) {
  std::vector<uint8_t> bytes = UserFileStart(plan);
  const std::vector<uint8_t> records = UserRecords(plan, 1, UserCountOf(plan));
  bytes.insert(bytes.end(), records.begin(), records.end());
  return bytes;
}

// The spare users are numbered after the last user of USER.SL2.
std::vector<uint8_t> SpareUsersOf(const BbsPlan& plan) {
  const size_t size = plan.header.recordSize;
  std::vector<uint8_t> bytes(size * plan.spareUsers.size());
  for (size_t i = 0; i < plan.spareUsers.size(); ++i) {
    PutUserRecord(plan, plan.spareUsers[i], UserCountOf(plan) + 1 + static_cast<int64_t>(i),
                  std::span<uint8_t>(bytes).subspan(i * size, size));
  }
  return bytes;
}

std::vector<uint8_t> DosTextOf(const std::vector<std::string>& lines) {
  std::vector<uint8_t> bytes;
  for (const std::string& line : lines) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  return bytes;
}

std::string WriteBytesTo(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Put(out, bytes);
  out.close();
  return out ? std::string() : "cannot write " + path.string();
}

std::string WriteBbs(const BbsPlan& plan, const fs::path& root) {
  const fs::path bbs = root / plan.bbsFolder;
  const fs::path messages = bbs / plan.messageFolder;
  std::string error = MakeFolder(bbs / "DATA");
  if (error.empty()) error = MakeFolder(messages);
  if (error.empty()) {
    error = WriteBytesTo(bbs / "CONFIG.SL2", ConfigFileOf(plan, plan.config.nodeNumber));
  }
  for (int node = 1; error.empty() && node <= NodeFoldersOf(plan); ++node) {
    const fs::path folder = bbs / ("NODE" + std::to_string(node));
    error = MakeFolder(folder);
    if (error.empty()) {
      error = WriteBytesTo(folder / "CONFIG.SL2", ConfigFileOf(plan, static_cast<int16_t>(node)));
    }
  }
  if (error.empty()) error = WriteBytesTo(bbs / "DATA" / "NODES.SL2", NodeFileOf(plan));
  if (error.empty()) error = WriteUserFile(plan, bbs / "DATA" / "USER.SL2");
  if (error.empty()) {
    error = WriteBytesTo(messages / "ACCTINFO.MES", DosTextOf(plan.generalMessage));
  }
  for (const auto& [level, lines] : plan.levelMessages) {
    if (error.empty()) {
      error = WriteBytesTo(messages / ("ACCTINFO." + std::to_string(level)), DosTextOf(lines));
    }
  }
  return error;
}

}  // namespace acctinfo
