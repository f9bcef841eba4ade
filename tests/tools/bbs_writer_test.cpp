// The BBS writer: what each file of a written BBS decodes to, a user file of more than
// one block written alike the one built whole, who is online on which node, where the
// data folder is named, and the bytes a BBS in use fills, which lie outside every field
// the door reads.
#include "tools/bbs_writer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/scratch_files.h"
#include "tools/bbs_samples.h"

namespace acctinfo {
namespace {

// A missing file doesn't come back empty: ReadBytes gives the text "<missing>", so its nine bytes
// arrive here and fail the size or content check that follows.
std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The index in the result is the node number, because record 0, which belongs to no node, is kept
// as entry 0. A partial record at the end is dropped.
std::vector<int32_t> UsersOnlineIn(std::span<const uint8_t> nodeFile) {
  std::vector<int32_t> online;
  for (size_t at = 0; at + kNodeRecordSize <= nodeFile.size(); at += kNodeRecordSize) {
    online.push_back(DecodeNodeRecord(nodeFile.subspan(at, kNodeRecordSize)).userRecordNumber);
  }
  return online;
}

// User numbers count from 1: with a data offset of 12 and records of 300 bytes, user 2 starts at
// 12 + 1 * 300 = 312. Nothing checks the range, so callers assert the file's size first and pass n
// of at least 1.
UserRecord UserIn(std::span<const uint8_t> userFile, const UserFileHeader& header, int32_t n) {
  const size_t at = static_cast<size_t>(header.dataOffset) +
                    static_cast<size_t>(n - 1) * header.recordSize;
  return DecodeUserRecord(userFile.subspan(at, header.recordSize));
}

TEST(BbsWriter, EachFileOfTheWrittenSampleDecodesToThePlan) {
  ScratchDir scratch;
  BbsPlan plan = SilverLiningBbs();
  // WriteUserFile writes 4096 records at a time, so 5000 users make one full block and one of 904.
  plan.userCount = 5000;  // the six listed, then numbered callers over two blocks
  ASSERT_EQ(WriteBbs(plan, scratch.path), "");
  const std::string bbs = scratch / "BBS";

  for (int node = 0; node <= 4; ++node) {  // 0: the BBS's own copy, node 1's
    ConfigRecord expected = plan.config;
    expected.nodeNumber = static_cast<int16_t>(node == 0 ? 1 : node);
    const std::string folder = node == 0 ? bbs : bbs + "/NODE" + std::to_string(node);
    const std::vector<uint8_t> config = FileBytes(folder + "/CONFIG.SL2");
    EXPECT_EQ(config.size(), kConfigRecordSize) << folder;
    EXPECT_EQ(DecodeConfigRecord(config), expected) << folder;
  }
  // The plan sets no folder count of its own, so the folders follow nodeCount and stop at 4.
  EXPECT_EQ(ReadBytes(bbs + "/NODE5/CONFIG.SL2"), "<missing>");
  // Node 1 has the listed user 2. Nodes 2 to 4 have folders but no listed caller, so they take the
  // next users in turn: 3, 4 and 5.
  EXPECT_EQ(UsersOnlineIn(FileBytes(bbs + "/DATA/NODES.SL2")),
            (std::vector<int32_t>{0, 2, 3, 4, 5}));

  const std::vector<uint8_t> users = FileBytes(bbs + "/DATA/USER.SL2");
  ASSERT_EQ(users.size(), 12u + 5000u * 300u);
  // UserFileOf encodes all the records in one go, so equality shows that the block boundaries
  // neither lose, repeat nor shift a record.
  EXPECT_EQ(users, UserFileOf(plan));
  EXPECT_EQ(DecodeUserFileHeader(users), (UserFileHeader{300, 12}));
  EXPECT_EQ(UserIn(users, plan.header, 2), plan.users[1]);
  EXPECT_EQ(UserIn(users, plan.header, 6), plan.users[5]);
  // User 7 is the first one past the six listed, 4096 ends the first block, 4097 starts the second
  // and 5000 is the last in the file.
  for (int32_t n : {7, 4096, 4097, 5000}) {
    UserRecord expected = plan.extraUser;
    expected.userName = NumberedCallerName(n);
    EXPECT_EQ(UserIn(users, plan.header, n), expected) << n;
  }
  EXPECT_EQ(NumberedCallerName(4097), "Caller 0004097");

  // The spare users are records alone, with no header before them, ready to be appended to a user
  // file.
  const std::vector<uint8_t> spares = SpareUsersOf(plan);
  ASSERT_EQ(spares.size(), 2u * 300u);
  EXPECT_EQ(DecodeUserRecord(std::span(spares).first(300)), plan.spareUsers[0]);
  EXPECT_EQ(DecodeUserRecord(std::span(spares).last(300)), plan.spareUsers[1]);

  // The empty string in the plan's message becomes a bare line end, hence the doubled one; the
  // last line is ended too.
  EXPECT_EQ(ReadBytes(bbs + "/ACCTINFO/ACCTINFO.MES"),
            "Thank you for calling Silver Lining!\r\n"
            "To upgrade your access, leave a note to the SysOp.\r\n\r\n"
            "Remember: the file areas are open around the clock.\r\n");
  EXPECT_EQ(ReadBytes(bbs + "/ACCTINFO/ACCTINFO.20"),
            "As a Validated User you may download 2 MB a day.\r\n"
            "Upload something and become a Contributor!\r\n");
}

// The Night Owl is one node's folder: its CONFIG.SL2 names node 3 and its data folder
// by drive C, and nothing else is written beside DATA.
TEST(BbsWriter, TheNightOwlIsOneNodesFolder) {
  ScratchDir scratch;
  const BbsPlan plan = NightOwlBbs();
  ASSERT_EQ(WriteBbs(plan, scratch.path), "");
  const ConfigRecord config = DecodeConfigRecord(FileBytes(scratch / "CONFIG.SL2"));
  EXPECT_EQ(config.nodeNumber, 3);
  EXPECT_EQ(config.dataPath, "C:\\DATA\\");
  EXPECT_EQ(config.levelTable[5].levelName, "Regular Member");
  // The caller list {0, 0, 2} puts user 2 on node 3. Node 4 stays empty because this plan has no
  // node folders to fill in turn.
  EXPECT_EQ(UsersOnlineIn(FileBytes(scratch / "DATA/NODES.SL2")),
            (std::vector<int32_t>{0, 0, 0, 2, 0}));
  const std::vector<uint8_t> users = FileBytes(scratch / "DATA/USER.SL2");
  EXPECT_EQ(users.size(), 12u + 2u * 256u);
  EXPECT_EQ(UserIn(users, plan.header, 2).userName, "Jane Caller");
  EXPECT_EQ(ReadBytes(scratch / "ACCTINFO.MES"),
            "Welcome back, regular member!\r\nAsk the sysop about an upgrade.\r\n");
  EXPECT_EQ(ReadBytes(scratch / "NODE1/CONFIG.SL2"), "<missing>");
}

// The folder, record and user counts go into the plan as they are; being zero or more, they
// override what would be derived from the configuration and the user list. `records` includes
// record 0, so it equals the length of `online`.
struct OnlineCase {
  const char* what;
  std::vector<int32_t> callers;
  bool lastUserOnNode1;
  int folders;
  int records;
  int32_t users;
  std::vector<int32_t> online;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OnlineCase; a failing case is then shown by its description.
void PrintTo(const OnlineCase& c, std::ostream* out) { *out << c.what; }

class UsersOnlineTest : public ::testing::TestWithParam<OnlineCase> {};

TEST_P(UsersOnlineTest, ListedCallersThenTheUsersInTurnOnTheNodeFolders) {
  const OnlineCase& c = GetParam();
  BbsPlan plan;
  plan.callers = c.callers;
  plan.lastUserOnNode1 = c.lastUserOnNode1;
  plan.nodeFolders = c.folders;
  plan.nodeRecords = c.records;
  plan.userCount = c.users;
  EXPECT_EQ(UsersOnline(plan), c.online);
  // The same list must survive encoding and decoding, including the negative number.
  EXPECT_EQ(UsersOnlineIn(NodeFileOf(plan)), c.online);
}

// Node k past the list gets (first - 1 + k - 1) % users + 1, where first is node 1's user, raised
// to at least 1. From user 5 of 6, node 2 gets 6 and node 3 wraps to (4 + 2) % 6 + 1 = 1. With -1
// listed, first counts as 1, so node 2 gets 2. A listed caller needs no folder, and a list that
// isn't empty overrides the last-user flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsersOnlineTest,
    ::testing::Values(
        OnlineCase{"in turn after node 1's", {3}, false, 4, 5, 6, {0, 3, 4, 5, 6}},
        OnlineCase{"round the user file", {5}, false, 4, 5, 6, {0, 5, 6, 1, 2}},
        OnlineCase{"nobody past the folders", {2}, false, 2, 5, 6, {0, 2, 3, 0, 0}},
        OnlineCase{"listed past the folders", {0, 0, 2}, false, 0, 5, 2, {0, 0, 0, 2, 0}},
        OnlineCase{"the last of a million", {}, true, 2, 3, 1000000, {0, 1000000, 1}},
        OnlineCase{"a list before the last user", {7}, true, 1, 2, 10, {0, 7}},
        OnlineCase{"a negative number as listed", {-1}, false, 2, 3, 6, {0, -1, 2}},
        OnlineCase{"no users", {}, false, 3, 4, 0, {0, 0, 0, 0}},
        OnlineCase{"a short node file", {2}, false, 4, 2, 6, {0, 2}}));

TEST(BbsWriter, SetCallerLeavesTheNodesBeforeItWithNobodyOrTheirOwn) {
  BbsPlan plan;
  SetCaller(plan, 3, 7);
  EXPECT_EQ(plan.callers, (std::vector<int32_t>{0, 0, 7}));
  // Setting an earlier node must neither shorten the list nor disturb node 3, so the higher node
  // is set first.
  SetCaller(plan, 1, 4);
  EXPECT_EQ(plan.callers, (std::vector<int32_t>{4, 0, 7}));
}

TEST(BbsWriter, TheDataFolderIsNamedByDriveCOrByItsLinuxPath) {
  const BbsPlan tree = SilverLiningBbs();
  const BbsPlan flat = NightOwlBbs();
  EXPECT_EQ(DosDataPath(tree), "C:\\BBS\\DATA\\");
  EXPECT_EQ(DosDataPath(flat), "C:\\DATA\\");
  EXPECT_EQ(LinuxDataPath(tree, "/srv/bbs/"), "/srv/bbs/BBS/DATA/");
  EXPECT_EQ(LinuxDataPath(flat, "/srv/bbs"), "/srv/bbs/DATA/");
  const std::string relative = LinuxDataPath(flat, "here");
  // The result depends on the working directory, so only its absolute start and its end can be
  // checked.
  EXPECT_EQ(relative.front(), '/') << relative;
  EXPECT_TRUE(relative.ends_with("/here/DATA/")) << relative;
}

// Decoded, a BBS in use reads as the same BBS with those bytes zero; its bytes differ.
// Records of 218 bytes end with the expiry day: the city and phone number have no room.
TEST(BbsWriter, TheBytesABbsInUseFillsLieOutsideEveryField) {
  for (uint16_t recordSize : {300, 256, 218}) {
    BbsPlan inUse = SilverLiningBbs();
    // The size is set before the copy, so the two plans differ in livedIn alone.
    inUse.header.recordSize = recordSize;
    BbsPlan unused = inUse;
    unused.livedIn = false;

    const std::vector<uint8_t> config = ConfigFileOf(inUse, 2);
    EXPECT_EQ(DecodeConfigRecord(config), DecodeConfigRecord(ConfigFileOf(unused, 2)));
    EXPECT_NE(config, ConfigFileOf(unused, 2));

    const std::vector<uint8_t> nodes = NodeFileOf(inUse);
    EXPECT_EQ(UsersOnlineIn(nodes), UsersOnline(unused));
    EXPECT_NE(nodes, NodeFileOf(unused));

    const std::vector<uint8_t> users = UserFileOf(inUse);
    // Filling must not change the file's length, and the reads of users 1 to 6 below rely on it.
    ASSERT_EQ(users.size(), UserFileOf(unused).size()) << recordSize;
    EXPECT_EQ(DecodeUserFileHeader(users), inUse.header);
    for (int32_t n = 1; n <= 6; ++n) {
      EXPECT_EQ(UserIn(users, inUse.header, n), inUse.users[static_cast<size_t>(n) - 1])
          << recordSize << " " << n;
    }
    // Even at 218 bytes the files differ, since the filler before each name and the user count in
    // the header still fit.
    EXPECT_NE(users, UserFileOf(unused));
  }
}

}  // namespace
}  // namespace acctinfo
