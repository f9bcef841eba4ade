// The whole door run over BBS files that are damaged in the ways a broken BBS, a bad
// copy or a half-written record leaves them: string lengths of 255, user record sizes
// the program's buffer does not match, data offsets and node numbers that name no
// record, node counts at the ends of their range. Each gives the system's own error line
// or a defined screen and exit code. Every byte the door gives no meaning holds a marker
// byte, so a read outside a field or a record would show on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/door.h"
#include "bbsfiles/layouts.h"
#include "bbsfiles/user_file.h"
#include "fuzz/door_input.h"
#include "platform/fake/fake_terminal.h"
#include "sample_caller.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"
#include "tools/bbs_writer.h"

namespace acctinfo {
namespace {

constexpr uint8_t kMarker = 0xB1;  // a shade block: in no text the door writes
constexpr char kFiller = '.';      // field bytes that a length of 255 takes in
constexpr int32_t kDataOffset = 12;
constexpr uint16_t kRecordSize = 256;
constexpr int64_t kSampleNodeFileSize = 5 * kNodeRecordSize;

using Bytes = std::vector<uint8_t>;

void Mark(Bytes& bytes, size_t from, size_t to) {
  for (size_t i = from; i < to && i < bytes.size(); ++i) bytes[i] = kMarker;
}

// A string field's unused tail, after its length byte and text.
void MarkStringTail(Bytes& bytes, size_t offset, size_t extent) {
  Mark(bytes, offset + 1 + bytes[offset], offset + extent);
}

Bytes MarkedConfig() {
  ConfigRecord config = SampleConfig();
  config.dataPath = "DATA\\";
  Bytes bytes = EncodeConfigRecord(config);
  MarkStringTail(bytes, 0, 57);
  Mark(bytes, 63, 155);
  MarkStringTail(bytes, 155, 46);
  Mark(bytes, 202, 816);  // after the empty chatPath
  Mark(bytes, 817, 1172);
  for (size_t entry = 1172; entry < 2147; entry += kLevelEntrySize) {
    MarkStringTail(bytes, entry, 23);
    Mark(bytes, entry + 36, entry + kLevelEntrySize);
  }
  Mark(bytes, 2147, kConfigRecordSize);
  return bytes;
}

Bytes MarkedUserRecord(const UserRecord& user, uint16_t recordSize) {
  Bytes bytes = EncodeUserRecord(user, recordSize);
  Mark(bytes, 0, 17);
  if (bytes.size() > 17) MarkStringTail(bytes, 17, 185);
  Mark(bytes, kUserRecordUsedSize, bytes.size());
  return bytes;
}

// Record 1 is someone else, record 2 the sample caller, online on node 3.
Bytes MarkedUserFile(uint16_t recordSize, int32_t dataOffset = kDataOffset) {
  Bytes bytes = EncodeUserFileHeader(UserFileHeader{recordSize, dataOffset});
  Mark(bytes, 0, 2);
  Mark(bytes, 8, 12);
  for (const UserRecord& user : NightOwlBbs().users) {
    Bytes record = MarkedUserRecord(user, recordSize);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

Bytes MarkedNodeFile() {
  Bytes bytes = NodeFileOf(NightOwlBbs());
  for (size_t record = 0; record < bytes.size(); record += kNodeRecordSize) {
    Mark(bytes, record, record + 107);
    Mark(bytes, record + 111, record + kNodeRecordSize);
  }
  return bytes;
}

DoorInput MarkedBbs() {
  DoorInput input;
  input.config = MarkedConfig();
  input.nodes = MarkedNodeFile();
  input.users = MarkedUserFile(kRecordSize);
  const std::string message = JoinRows(SampleMessage()) + "\r\n";
  input.message.assign(message.begin(), message.end());
  return input;
}

// ---- Damage ---------------------------------------------------------------------------

// The length byte says 255; the field's own bytes after the text become part of it.
void Length255(Bytes& bytes, size_t offset, size_t extent) {
  for (size_t i = offset + 1 + bytes[offset]; i < offset + extent; ++i) bytes[i] = kFiller;
  bytes[offset] = 255;
}

constexpr size_t kCallerRecordAt = kDataOffset + kRecordSize;
constexpr size_t kRegularMemberEntryAt = 1172 + 5 * kLevelEntrySize;

void PutInt16(Bytes& bytes, size_t offset, int16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void AllStringsLength255(DoorInput& bbs) {
  Length255(bbs.config, 0, 57);
  Length255(bbs.config, 155, 46);
  bbs.config[201] = 255;
  for (size_t entry = 1172; entry < 2147; entry += kLevelEntrySize) Length255(bbs.config, entry, 23);
  for (size_t record = kDataOffset; record < bbs.users.size(); record += kRecordSize) {
    Length255(bbs.users, record + 17, 185);
  }
}

// ---- What the door shows --------------------------------------------------------------

const std::string kNotFound = "Error!  Could not find CONFIG.SL2 file in path.\r\n";
const std::string kUserReadError = "READ Error 100 on file DATA\\USER.SL2\r\n";
const std::string kNodeReadError = "READ Error 100 on file DATA\\NODES.SL2\r\n";

std::string SampleScreen() { return JoinRows(SampleScreenRows()); }

// What the door wrote, cut at each clear of the screen: the door runs in plain mode,
// where a clear is a form feed and no text ever sends one.
std::vector<std::string> Screens(const std::string& output) {
  std::vector<std::string> screens(1);
  for (char c : output) {
    if (c == '\f') {
      screens.emplace_back();
    } else {
      screens.back().push_back(c);
    }
  }
  return screens;
}

std::string ScreenWith(size_t row, const std::string& text) {
  std::vector<std::string> rows = SampleScreenRows();
  rows[row] = text;
  return JoinRows(rows);
}

// A record that holds nothing the door reads: every field zero, the general message.
std::string EmptyAccountScreen() {
  std::vector<std::string> rows = SampleScreenRows();
  rows[7] = "User Name:          ";
  rows[8] = "Access Level Name:  ";  // the first level entry with a zero profile is unnamed
  rows[9] = "Main/File Access:   0/0";
  rows[10] = "Security Attribs:   ";
  rows[11] = "Daily Time Limit:   0 minutes";
  rows[12] = "Session Time Limit: 0 minutes";
  rows[14] = "Your Account EXPIRES on: No Expiration Date Set.";
  return JoinRows(rows);
}

std::string LongNameScreen() {
  std::vector<std::string> rows = SampleScreenRows();
  rows[3] = "Night Owl" + std::string(56 - 9, kFiller) + " BBS - Node 3  User Status:";
  rows[4] = std::string(56 + 27, '-');
  return JoinRows(rows);
}

struct DamageCase {
  const char* what;
  void (*damage)(DoorInput& bbs);
  int exitCode;
  std::string (*lastScreen)();  // what stands on the screen at the end
  bool clearedAtTheEnd;         // the normal end clears the status screen away
  int64_t nodeFileSize = kSampleNodeFileSize;
  // Zero bytes that follow the node file's records as a sparse file's hole.
  int64_t nodeFileHole = 0;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedFilesTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  FakeHostScope host;
};

TEST_P(DamagedFilesTest, GivesTheSystemsOwnLinesAndNothingFromOutsideARecord) {
  DoorInput bbs = MarkedBbs();
  GetParam().damage(bbs);
  PlantDoorInputAt(bbs, "DATA\\");  // where the BBS keeps them, whatever the damage says
  FindFakeFile("DATA\\NODES.SL2")->trailingZeros = GetParam().nodeFileHole;

  EXPECT_EQ(RunUntilExit([] { RunDoor(); }), GetParam().exitCode);

  const std::string& output = TheFakeTerminal().output;
  EXPECT_EQ(output.find(static_cast<char>(kMarker)), std::string::npos) << output;
  std::vector<std::string> screens = Screens(output);
  ASSERT_GE(screens.size(), 2u) << output;
  if (GetParam().clearedAtTheEnd) {
    EXPECT_EQ(screens.back(), "");
    screens.pop_back();
  }
  EXPECT_EQ(screens.back(), GetParam().lastScreen()) << output;
  const FakeDiskFile& nodes = *FindFakeFile("DATA\\NODES.SL2");
  EXPECT_EQ(FakeFileSize(nodes), GetParam().nodeFileSize);
  if (GetParam().nodeFileHole > 0) {
    EXPECT_EQ(nodes.bytes, MarkedNodeFile()) << "the records before the hole are kept";
    EXPECT_EQ(CountFakeLog("write") + CountFakeLog("fill"), 0)
        << "a file of any size is long enough as it is";
  }
  // An error stop leaves the BBS files to the operating system; the user file's exit
  // handler closes it at every end.
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
  // Every stop leaves the sysop one line, with its line and the code that caused it.
  const std::vector<std::string>& trace = TheFakeProcess().systemLog;
  if (GetParam().clearedAtTheEnd) {
    EXPECT_EQ(trace, std::vector<std::string>{});
  } else {
    ASSERT_EQ(trace.size(), 1u);
    std::string line = GetParam().lastScreen();
    line.erase(line.find("\r\n"));
    EXPECT_NE(trace[0].find("\"" + line + "\": "), std::string::npos) << trace[0];
    EXPECT_NE(trace[0].find("(DOS code "), std::string::npos) << trace[0];
  }
  if (GetParam().clearedAtTheEnd) {
    EXPECT_TRUE(TheFakeDisk().openFiles.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, DamagedFilesTest,
    ::testing::Values(
        DamageCase{"undamaged", [](DoorInput&) {}, 0, SampleScreen, true},
        DamageCase{"bbs_name_255", [](DoorInput& bbs) { Length255(bbs.config, 0, 57); }, 0,
                   LongNameScreen, true},
        // The directory is cut to its field and names no folder that holds NODES.SL2.
        DamageCase{"data_path_255", [](DoorInput& bbs) { Length255(bbs.config, 155, 46); }, 0,
                   [] { return kNotFound; }, false},
        // The chat path is never shown, and CHAT.SL2 is not asked for.
        DamageCase{"chat_path_255", [](DoorInput& bbs) { bbs.config[201] = 255; }, 0,
                   SampleScreen, true},
        DamageCase{"level_name_255",
                   [](DoorInput& bbs) { Length255(bbs.config, kRegularMemberEntryAt, 23); }, 0,
                   [] { return ScreenWith(8, "Access Level Name:  Regular Member" +
                                                 std::string(22 - 14, kFiller)); },
                   true},
        DamageCase{"user_name_255",
                   [](DoorInput& bbs) { Length255(bbs.users, kCallerRecordAt + 17, 185); }, 0,
                   [] { return ScreenWith(7, "User Name:          Jane Caller" +
                                                 std::string(184 - 11, kFiller)); },
                   true},
        DamageCase{"every_string_255", AllStringsLength255, 0, [] { return kNotFound; },
                   false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    UserFileHeader, DamagedFilesTest,
    ::testing::Values(
        DamageCase{"record_size_0", [](DoorInput& bbs) { bbs.users = MarkedUserFile(0); }, 0,
                   EmptyAccountScreen, true},
        DamageCase{"record_size_1", [](DoorInput& bbs) { bbs.users = MarkedUserFile(1); }, 0,
                   EmptyAccountScreen, true},
        // The day of expiry lies past a record of 217 bytes.
        DamageCase{"record_size_217", [](DoorInput& bbs) { bbs.users = MarkedUserFile(217); },
                   0, [] { return ScreenWith(14, "Your Account EXPIRES on: March 0, 1993."); },
                   true},
        DamageCase{"record_size_257", [](DoorInput& bbs) { bbs.users = MarkedUserFile(257); },
                   0, SampleScreen, true},
        DamageCase{"record_size_65535",
                   [](DoorInput& bbs) { bbs.users = MarkedUserFile(65535); }, 0, SampleScreen,
                   true},
        DamageCase{"data_offset_negative",
                   [](DoorInput& bbs) { bbs.users = MarkedUserFile(kRecordSize, -1000); }, 2,
                   [] { return kUserReadError; }, false},
        DamageCase{"data_offset_past_the_file",
                   [](DoorInput& bbs) { bbs.users = MarkedUserFile(kRecordSize, 1 << 20); }, 2,
                   [] { return kUserReadError; }, false},
        // Record 2's position wraps round in 32 bits, to before the file.
        DamageCase{"data_offset_at_the_top",
                   [](DoorInput& bbs) { bbs.users = MarkedUserFile(kRecordSize, INT32_MAX); },
                   2, [] { return kUserReadError; }, false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(
    Nodes, DamagedFilesTest,
    ::testing::Values(
        DamageCase{"node_number_negative", [](DoorInput& bbs) { PutInt16(bbs.config, 57, -1); },
                   2, [] { return kNodeReadError; }, false},
        DamageCase{"node_number_above_node_count",
                   [](DoorInput& bbs) { PutInt16(bbs.config, 57, 5); }, 2,
                   [] { return kNodeReadError; }, false},
        DamageCase{"node_number_top", [](DoorInput& bbs) { PutInt16(bbs.config, 57, INT16_MAX); },
                   2, [] { return kNodeReadError; }, false},
        DamageCase{"node_count_top", [](DoorInput& bbs) { PutInt16(bbs.config, 59, INT16_MAX); },
                   0, SampleScreen, true, (size_t{INT16_MAX} + 1) * kNodeRecordSize},
        DamageCase{"node_count_minus_one",
                   [](DoorInput& bbs) { PutInt16(bbs.config, 59, -1); }, 0, SampleScreen, true},
        DamageCase{"node_count_zero", [](DoorInput& bbs) { PutInt16(bbs.config, 59, 0); }, 0,
                   SampleScreen, true},
        // Sparse node files of gigabytes: a record count that a 32-bit number cannot hold
        // must not wrap round into one that asks for lengthening inside the file.
        DamageCase{"node_file_2gib_less_128", [](DoorInput&) {}, 0, SampleScreen, true,
                   (int64_t{1} << 31) - 128, (int64_t{1} << 31) - 128 - kSampleNodeFileSize},
        DamageCase{"node_file_2gib_and_128", [](DoorInput&) {}, 0, SampleScreen, true,
                   (int64_t{1} << 31) + 128, (int64_t{1} << 31) + 128 - kSampleNodeFileSize},
        DamageCase{"node_file_4gib_and_128", [](DoorInput&) {}, 0, SampleScreen, true,
                   (int64_t{1} << 32) + 128, (int64_t{1} << 32) + 128 - kSampleNodeFileSize}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace acctinfo
