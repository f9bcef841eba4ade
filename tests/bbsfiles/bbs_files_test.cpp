// Finding the BBS directory, checking and loading CONFIG.SL2, and opening, lengthening
// and closing NODES.SL2 and CHAT.SL2, on the in-memory disk.
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "multitask/waits.h"
#include "platform/dos/dos_files.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "sharedio/shared_access.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"
#include "tools/bbs_writer.h"

namespace acctinfo {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each test puts encoded CONFIG.SL2, NODES.SL2 and CHAT.SL2 records on an in-memory disk, opens
// them through the code under test, then compares the resulting bytes, the disk's call log, the
// terminal output and the global BbsFiles state. The helpers first build those files and then turn
// the log into comparable lists: byte positions written, and names searched for. The global state
// outlives a test, so the fixture resets it on the way in and closes the files on the way out.
// Paths that end the program run inside RunUntilExit, which hands back the exit code, or -1 when
// the code returned normally.
constexpr const char* kMismatch = "Version mismatch -- Please run CONFIG program";

// The defaults describe a configuration the open accepts: 200 is the lowest version that passes.
// The data path already ends in a backslash, so node and chat files are expected under C:\BBS\DATA
// unless a test changes the path. Node number 1 means a successful node open also reads record 1,
// which needs a node count of at least 1; tests with smaller counts set the node number to 0.
ConfigRecord Config(int16_t nodeCount, int16_t version = 200) {
  ConfigRecord config;
  config.bbsName = "The Test BBS";
  config.nodeNumber = 1;
  config.nodeCount = nodeCount;
  config.configVersion = version;
  config.dataPath = "C:\\BBS\\DATA\\";
  return config;
}

// The returned reference is to the file on the disk, so a test can go on to set a fault on it,
// such as openError, before the open.
FakeDiskFile& AddConfig(const std::string& name, const ConfigRecord& config) {
  return AddFakeFile(name, EncodeConfigRecord(config));
}

// The byte positions of every node record the program wrote, in order: a write, or
// each record of a fill that wrote its zeros.
std::vector<int64_t> WritePositions() {
  std::vector<int64_t> positions;
  for (const std::string& line : TheFakeDisk().log) {
    // The number wanted follows the second space of the line: the start position for a write, and
    // for a fill the start followed by the end.
    const size_t first = line.find(' ', line.find(' ') + 1);
    if (line.rfind("write ", 0) == 0) positions.push_back(std::stoll(line.substr(first + 1)));
    // A refused fill wrote nothing, so counting it would report records that never reached the
    // file.
    if (line.rfind("fill ", 0) != 0 || line.ends_with(" refused")) continue;
    const size_t second = line.find(' ', first + 1);
    const int64_t to = std::stoll(line.substr(second + 1));
    // The end of a fill is exclusive. A fill from 384 to 640 gives 384 and 512, the same list two
    // single-record writes would give, so tests can compare positions whichever way the zeros were
    // written.
    for (int64_t at = std::stoll(line.substr(first + 1)); at < to; at += kNodeRecordSize) {
      positions.push_back(at);
    }
  }
  return positions;
}

// The names that find-first looked for, as paths on the fake disk. Each search looks at
// the name it wants (a stat of a name with an extension); an open makes no look of its
// own, a stat just before a create of the same path is the create's, and the looks at
// the folders on the way have no extension.
std::vector<std::string> FindLog() {
  std::vector<std::string> finds;
  const std::vector<std::string>& log = TheFakeDisk().log;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("stat ", 0) != 0) continue;
    const std::string path = log[i].substr(5);
    // The search for a dot starts at the last slash, so a dot in a folder name further up does not
    // make the path count as one with an extension.
    const size_t base = path.rfind('/');
    if (path.find('.', base == std::string::npos ? 0 : base) == std::string::npos) continue;
    if (i + 1 < log.size() && log[i + 1] == "create " + path) continue;
    finds.push_back(path);
  }
  return finds;
}

std::vector<std::string> FakePaths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(FakePath(name));
  return paths;
}

// Flushing first brings text still held by the console into the fake terminal. Without it, a check
// that nothing was printed could pass merely because the text had not arrived yet.
std::string Output() {
  ConsoleFlush();
  return TheFakeTerminal().output;
}

// The fake host is a member, so it exists before SetUp runs and is destroyed only after TearDown
// has closed the files; the close therefore still reaches the fake disk. Tests that close the
// files themselves rely on a second close doing nothing. The delay method is global and is put
// back to 0, because loading a configuration changes it.
class BbsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSharedFileAccess();
    Multitasking.DelayMethod = 0;
    StartBbsFiles();
  }
  void TearDown() override { CloseBbsFiles(); }

  FakeHostScope host;
};

// ---- Start-up and AddBackslash --------------------------------------------------------

TEST_F(BbsFilesTest, StartUpOpensLaterFilesSharedAndForgetsEverything) {
  // Every value checked below is first set to something else, so the test fails if the start-up
  // leaves any of them as it found it.
  BbsFiles.BbsPath = "C:\\OLD\\";
  BbsFiles.config.nodeCount = 9;
  BbsFiles.configOpen = true;
  SetFileOpenMode(kOpenModeReadOnly);
  StartBbsFiles();
  EXPECT_EQ(FileOpenMode(), kOpenModeReadWriteDenyNone);
  EXPECT_EQ(BbsFiles.BbsPath, "");
  EXPECT_EQ(BbsFiles.config, ConfigRecord{});
  EXPECT_FALSE(BbsFiles.configOpen || BbsFiles.nodeOpen || BbsFiles.chatOpen);
}

// The empty path stays empty because it stands for the current directory; a backslash would turn
// it into the root. "C:" stays as it is for the same reason: on DOS it means the current directory
// of that drive, while "C:\" is the drive's root.
TEST(AddBackslashTest, MakesAPrefixOfADirectory) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"", ""},
      {"C:\\BBS", "C:\\BBS\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"C:", "C:"},
      {"BBS", "BBS\\"},
      {"\\", "\\"},
  };
  for (Case& c : cases) {
    std::string path = c.path;
    AddBackslash(path);
    EXPECT_EQ(path, c.expected) << "for " << c.path;
  }
}

// ---- Locating CONFIG.SL2 --------------------------------------------------------------

struct LocateCase {
  // Used as the test's name once its spaces are replaced, so it must be unique among the cases and
  // otherwise hold only letters, digits and underscores.
  const char* what;
  std::optional<std::string> reviv;  // nullopt: not set
  std::string configAt;              // where CONFIG.SL2 lies; empty: nowhere
  bool found;
  std::string bbsPath;
  // The exact searches in order, as DOS names; FakePaths turns them into the form the disk log
  // uses.
  std::vector<std::string> finds;
};

// Three characters of "C:\" and 67 letters make 70, ten more than the 60 that are kept. The two
// strings further down put a colon or a backslash at character 60, so the cut itself leaves a path
// that needs no backslash. These constants are initialized in the order they are written, so
// kLongCut has to follow kLongReviv.
const std::string kLongReviv = "C:\\" + std::string(67, 'A');  // 70 characters
const std::string kLongCut = kLongReviv.substr(0, 60);
const std::string kLongColon = std::string(59, 'B') + ":" + std::string(10, 'C');
const std::string kLongSlash = std::string(59, 'B') + "\\" + std::string(10, 'C');

class LocateConfigTest : public BbsFilesTest, public ::testing::WithParamInterface<LocateCase> {};

// A search in the current directory comes first and leaves BbsPath empty when it succeeds. Only
// after it fails is REVIV taken as the path, cut to 60 characters and given a backslash where
// needed, and a second search made. With REVIV not set, the second search still happens and looks
// for the same name again. When REVIV names a directory without a configuration, BbsPath keeps
// that directory although the open returns false.
TEST_P(LocateConfigTest, LooksInTheCurrentDirectoryThenWhereRevivSays) {
  const LocateCase& c = GetParam();
  if (c.reviv) TheFakeProcess().environment["REVIV"] = *c.reviv;
  if (!c.configAt.empty()) AddConfig(c.configAt, Config(1));
  EXPECT_EQ(OpenBbsFiles(kConfigFile), c.found);
  EXPECT_EQ(BbsFiles.BbsPath, c.bbsPath);
  EXPECT_THAT(FindLog(), ElementsAreArray(FakePaths(c.finds)));
  EXPECT_EQ(BbsFiles.configOpen, c.found);
  if (c.found) {
    EXPECT_EQ(BbsFiles.configFile.name, c.bbsPath + "CONFIG.SL2");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocateConfigTest,
    ::testing::Values(
        LocateCase{"current directory first", "C:\\BBS", "CONFIG.SL2", true, "",
                   {"CONFIG.SL2"}},
        LocateCase{"reviv gains a backslash", "C:\\BBS", "C:\\BBS\\CONFIG.SL2", true,
                   "C:\\BBS\\", {"CONFIG.SL2", "C:\\BBS\\CONFIG.SL2"}},
        LocateCase{"reviv with backslash", "C:\\BBS\\", "C:\\BBS\\CONFIG.SL2", true,
                   "C:\\BBS\\", {"CONFIG.SL2", "C:\\BBS\\CONFIG.SL2"}},
        LocateCase{"reviv a drive", "C:", "C:CONFIG.SL2", true, "C:",
                   {"CONFIG.SL2", "C:CONFIG.SL2"}},
        LocateCase{"reviv not set", std::nullopt, "C:\\BBS\\CONFIG.SL2", false, "",
                   {"CONFIG.SL2", "CONFIG.SL2"}},
        LocateCase{"reviv names no config", "C:\\BBS", "", false, "C:\\BBS\\",
                   {"CONFIG.SL2", "C:\\BBS\\CONFIG.SL2"}},
        LocateCase{"long reviv cut to 60", kLongReviv, kLongCut + "\\CONFIG.SL2", true,
                   kLongCut + "\\", {"CONFIG.SL2", kLongCut + "\\CONFIG.SL2"}},
        LocateCase{"cut ends in a colon", kLongColon, kLongColon.substr(0, 60) + "CONFIG.SL2",
                   true, kLongColon.substr(0, 60),
                   {"CONFIG.SL2", kLongColon.substr(0, 60) + "CONFIG.SL2"}},
        LocateCase{"cut ends in a backslash", kLongSlash,
                   kLongSlash.substr(0, 60) + "CONFIG.SL2", true, kLongSlash.substr(0, 60),
                   {"CONFIG.SL2", kLongSlash.substr(0, 60) + "CONFIG.SL2"}}),
    [](const auto& info) {
      std::string name = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in the name of a parameterized
      // case.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// The configuration lies where REVIV points, yet the open fails: a path that is already set gets
// its backslash and is the only place searched. The single entry in the find log shows that
// neither the current directory nor REVIV was tried.
TEST_F(BbsFilesTest, AKnownBbsPathIsNeverReplacedByReviv) {
  BbsFiles.BbsPath = "D:\\OTHER";
  TheFakeProcess().environment["REVIV"] = "C:\\BBS";
  AddConfig("C:\\BBS\\CONFIG.SL2", Config(1));
  EXPECT_FALSE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_EQ(BbsFiles.BbsPath, "D:\\OTHER\\");
  EXPECT_THAT(FindLog(), ElementsAreArray(FakePaths({"D:\\OTHER\\CONFIG.SL2"})));
}

// The search finds the name but the open is denied. That gives a quiet false with no text and no
// exit, unlike a wrong size or version, which stops the program.
TEST_F(BbsFilesTest, AConfigThatCannotBeOpenedIsNotFound) {
  AddConfig("CONFIG.SL2", Config(1)).openError = EACCES;
  EXPECT_FALSE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_FALSE(BbsFiles.configOpen);
  EXPECT_EQ(Output(), "");
}

// ---- Size and version -----------------------------------------------------------------

TEST_F(BbsFilesTest, AConfigOfTheWrongSizeIsAVersionMismatch) {
  // One byte too few and one too many: the size must match exactly. The output, log, stop trace
  // and system log are emptied for each size, so that the second round cannot pass on what the
  // first one left.
  for (size_t size : {kConfigRecordSize - 1, kConfigRecordSize + 1}) {
    std::vector<uint8_t> bytes = EncodeConfigRecord(Config(1));
    bytes.resize(size);
    AddFakeFile("CONFIG.SL2", bytes);
    TheFakeTerminal().output.clear();
    TheFakeDisk().log.clear();
    ResetStopTrace();
    TheFakeProcess().systemLog.clear();
    EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile | kNodeFile); }), 1) << size;
    EXPECT_THAT(TheFakeTerminal().output, HasSubstr(std::string(kMismatch) + "\r\n"));
    EXPECT_EQ(CountFakeLog("open"), 0) << "nothing is opened when the size is wrong";
    EXPECT_THAT(TheFakeProcess().systemLog,
                ElementsAre(HasSubstr("/CONFIG.SL2 is " + std::to_string(size) +
                                      " bytes long, not 6858")));
  }
}

// The version is compared as a signed number: 0x8000 is -32768 and is refused, while 0x7FFF is
// 32767 and accepted. Unlike a wrong size, a bad version is known only after the file has been
// opened and read, so the refusal must close it before ending the program. The version read stays
// in BbsFiles.configVersion either way.
TEST_F(BbsFilesTest, VersionsBelow200AreRefusedAfterTheConfigIsClosed) {
  struct Case {
    int16_t version;
    int exitCode;  // -1: accepted
  } cases[] = {{199, 1}, {200, -1}, {static_cast<int16_t>(0x8000), 1}, {0, 1}, {0x7FFF, -1}};
  for (const Case& c : cases) {
    StartBbsFiles();
    AddConfig("CONFIG.SL2", Config(1, c.version));
    TheFakeTerminal().output.clear();
    ResetStopTrace();
    TheFakeProcess().systemLog.clear();
    EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile); }), c.exitCode) << c.version;
    const bool refused = c.exitCode == 1;
    EXPECT_EQ(TheFakeTerminal().output.find(kMismatch) != std::string::npos, refused);
    EXPECT_EQ(TheFakeProcess().systemLog.size(), refused ? 1u : 0u);
    if (refused) {
      EXPECT_THAT(TheFakeProcess().systemLog[0],
                  HasSubstr("has version " + std::to_string(c.version) + ", below 200"));
    }
    EXPECT_EQ(BbsFiles.configOpen, !refused) << c.version;
    EXPECT_EQ(BbsFiles.configVersion, c.version);
    if (refused) {
      EXPECT_TRUE(TheFakeDisk().openFiles.empty()) << "config file left open";
    }
    CloseBbsFiles();
  }
}

// Locking is on only from two nodes up, so 0, 1 and -1 all leave it off. It is set to the opposite
// of the expected value before each open, which shows that the load writes it in both directions.
TEST_F(BbsFilesTest, TheConfigurationSetsLockingAndTheWaitClock) {
  struct Case {
    int16_t nodeCount;
    bool locking;
  } cases[] = {{-1, false}, {0, false}, {1, false}, {2, true}, {250, true}};
  for (const Case& c : cases) {
    StartBbsFiles();
    SharedAccess.LockingEnabled = !c.locking;
    ConfigRecord config = Config(c.nodeCount);
    // Taking the low two bits of the node count varies the delay method between cases: -1, 0, 1, 2
    // and 250 give 3, 0, 1, 2 and 2.
    config.delayMethod = static_cast<uint8_t>(c.nodeCount & 3);
    AddConfig("CONFIG.SL2", config);
    ASSERT_TRUE(OpenBbsFiles(kConfigFile)) << c.nodeCount;
    EXPECT_EQ(SharedAccess.LockingEnabled, c.locking) << c.nodeCount;
    EXPECT_EQ(Multitasking.DelayMethod, config.delayMethod);
    EXPECT_EQ(BbsFiles.config, config);
    EXPECT_EQ(BbsFiles.nodeCount, c.nodeCount);
    CloseBbsFiles();
  }
}

// Both settings are taken from the record before its version is judged, so they already hold when
// the mismatch is reported and the program ends.
TEST_F(BbsFilesTest, LockingAndTheClockAreSetEvenWhenTheVersionIsRefused) {
  ConfigRecord config = Config(3, 150);
  config.delayMethod = 2;
  AddConfig("CONFIG.SL2", config);
  EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile); }), 1);
  EXPECT_TRUE(SharedAccess.LockingEnabled);
  EXPECT_EQ(Multitasking.DelayMethod, 2);
}

// An access error on the read is fatal, with exit code 5 and the matching runtime error text,
// whereas the same error on the open only makes the configuration count as not found.
TEST_F(BbsFilesTest, AConfigRecordThatCannotBeReadStopsWithTheRuntimeError) {
  AddConfig("CONFIG.SL2", Config(1));
  TheFakeDisk().faults.push_back({FakeCall::Read, "", 1, EACCES});
  EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile | kNodeFile); }), 5);
  EXPECT_THAT(TheFakeTerminal().output, HasSubstr("Runtime error 005 at "));
}

// ---- NODES.SL2 ------------------------------------------------------------------------

struct LengthenCase {
  const char* what;
  std::vector<uint8_t> before;
  int16_t nodeCount;
  size_t sizeAfter;
  std::vector<int64_t> writes;
  size_t keptBytes;  // the leading bytes that must be as they were
};

class NodeLengthenTest : public BbsFilesTest,
                         public ::testing::WithParamInterface<LengthenCase> {};

// The file needs node count plus one records of 128 bytes, because record 0 exists besides the
// numbered nodes: a count of 4 gives 5 records, or 640 bytes. Whole records already there are kept
// and a longer file is not shortened. With 300 bytes and a count of 2, two whole records (256
// bytes) stay, the 44 bytes after them are replaced, and the file ends at 384. A count of -1 needs
// no records, so nothing is written.
TEST_P(NodeLengthenTest, GivesEveryConfiguredNodeARecord) {
  const LengthenCase& c = GetParam();
  ConfigRecord config = Config(c.nodeCount);
  // Opening the node file also reads this node's own record. Record 0 is there in every case,
  // while record 1 would lie past the end for counts of 0 and -1 and stop the program.
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", c.before);
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_EQ(WritePositions(), c.writes);
  EXPECT_EQ(CountFakeLog("fill"), c.writes.empty() ? 0 : 1) << "the records go at once";
  EXPECT_EQ(CountFakeLog("write"), 0);
  const std::vector<uint8_t>& after = FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes;
  ASSERT_EQ(after.size(), c.sizeAfter);
  for (size_t i = 0; i < after.size(); ++i) {
    const uint8_t expected = i < c.keptBytes ? c.before[i] : 0;
    ASSERT_EQ(after[i], expected) << "byte " << i;
  }
}

// The fill value should not be zero in these tests, or kept bytes could not be told from the zeros
// that the lengthening writes.
std::vector<uint8_t> Bytes(size_t count, uint8_t fill) { return std::vector<uint8_t>(count, fill); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NodeLengthenTest,
    ::testing::Values(
        LengthenCase{"empty_count_4", {}, 4, 640, {0, 128, 256, 384, 512}, 0},
        LengthenCase{"three_records", Bytes(384, 0xA5), 4, 640, {384, 512}, 384},
        LengthenCase{"five_records", Bytes(640, 0xA5), 4, 640, {}, 640},
        LengthenCase{"six_records", Bytes(768, 0xA5), 4, 768, {}, 768},
        LengthenCase{"count_0_empty", {}, 0, 128, {0}, 0},
        LengthenCase{"partial_record", Bytes(300, 0xA5), 2, 384, {256}, 256},
        LengthenCase{"negative_count", Bytes(128, 0xA5), -1, 128, {}, 128}),
    [](const auto& info) { return std::string(info.param.what); });

// The sysop's preview opens the node file without lengthening it and must read every
// node's record as the door reads it after the lengthening: each node of each file, once
// each way, on a fresh disk.
struct NodeReading {
  int exitCode;  // -1: the record was read
  int32_t user;
  std::string output;
  std::vector<uint8_t> fileAfter;
  int writes;
  bool operator==(const NodeReading&) const = default;
};

// With lengthen set, the files open as the door opens them and the record comes from the
// lengthened file. Otherwise the node file is opened as it is, and the reader is given the node
// count so that it can treat records the lengthening would add as zeros. Exit code and output are
// returned along with the user number, so that two failing reads can be compared as well as two
// successful ones.
NodeReading ReadNodeAfterOpen(const std::vector<uint8_t>& nodes, int16_t nodeCount,
                              int16_t node, bool lengthen) {
  FakeHostScope host;
  StartSharedFileAccess();
  StartBbsFiles();
  ConfigRecord config = Config(nodeCount);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", nodes);
  NodeRecord record;
  const int exitCode = RunUntilExit([&] {
    if (lengthen) {
      if (!OpenBbsFiles(kConfigFile | kNodeFile)) return;
      ReadNodeRecord(record, node);
    } else {
      if (!OpenBbsFiles(kConfigFile) || !OpenNodeFileWithoutLengthening()) return;
      ReadNodeRecordAsLengthened(record, node, nodeCount);
    }
  });
  CloseBbsFiles();
  return {exitCode, record.userRecordNumber, Output(),
          FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes,
          CountFakeLog("write") + CountFakeLog("fill")};
}

TEST_F(BbsFilesTest, APreviewReadsTheRecordsTheLengtheningWouldWriteAsZeros) {
  const std::vector<int32_t> online = {11, 22, 33, 44, 55, 66};
  const std::vector<uint8_t> full = NodeFileOf(online);
  struct FileCase {
    size_t bytes;
    int16_t nodeCount;
  };
  for (const FileCase& c : {FileCase{0, 4}, FileCase{384, 4}, FileCase{640, 4}, FileCase{768, 4},
                            FileCase{300, 2}, FileCase{0, 0}, FileCase{128, -1}}) {
    // Each file is a prefix of the same six records of 128 bytes, 768 bytes in full. Cutting at
    // 300 leaves records 0 and 1 whole and record 2 partial, which must read as zeros, not as its
    // surviving 44 bytes.
    const std::vector<uint8_t> nodes(full.begin(), full.begin() + static_cast<long>(c.bytes));
    // The range goes from below the first record to past the last one the lengthening makes. For a
    // count of 4 it is -1 to 6, where records 0 to 4 are guaranteed; reads outside the file have
    // to end the same way in both modes.
    for (int16_t node = -1; node <= c.nodeCount + 2; ++node) {
      SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.nodeCount << " nodes, node "
                                      << node);
      NodeReading preview = ReadNodeAfterOpen(nodes, c.nodeCount, node, false);
      const NodeReading door = ReadNodeAfterOpen(nodes, c.nodeCount, node, true);
      EXPECT_EQ(preview.writes, 0);
      EXPECT_EQ(preview.fileAfter, nodes);
      // The two modes should differ only in the file contents and the number of writes. Those were
      // checked for the preview just above, so they are made equal here and the comparison covers
      // the exit code, user number and output.
      preview.fileAfter = door.fileAfter;
      preview.writes = door.writes;
      EXPECT_EQ(preview, door);
    }
  }
}

// The end of the file has to be looked up again before each single write. After the zero record at
// 0, the other node's record takes 128 to 255, so the next write must go to 256; a position worked
// out in advance would be 128 and would erase that record.
TEST_F(BbsFilesTest, ARecordAnotherNodeWritesMeanwhileIsNotOverwritten) {
  ConfigRecord config = Config(4);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  // The records cannot be written at once, so they go one by one; right after this
  // node's first zero record lands, another node appends its own.
  TheFakeDisk().faults.push_back({FakeCall::Fill, "", 1, EIO});
  TheFakeDisk().afterWrite = [](const std::string& key) {
    std::vector<uint8_t>& bytes = TheFakeDisk().files[key].bytes;
    // The condition holds only when the file is exactly one record long, so the other node appends
    // once and later writes leave the file alone.
    if (bytes.size() == kNodeRecordSize) bytes.resize(2 * kNodeRecordSize, 0x5A);
  };
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_THAT(WritePositions(), ElementsAreArray({0, 256, 384, 512}));
  const std::vector<uint8_t>& after = FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes;
  ASSERT_EQ(after.size(), 640u);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i], (i >= 128 && i < 256) ? 0x5A : 0) << "byte " << i;
  }
}

// The node file's handle may still see the size the file had at its open (another node
// appended records since): the lengthening must start from the file's true end, not
// from the one this handle knows, or the other node's records become zeros.
TEST_F(BbsFilesTest, RecordsAppendedSinceTheOpenAreNotOverwritten) {
  ConfigRecord config = Config(4);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2").handlesSeeSizeAtOpen = true;
  TheFakeDisk().afterOpen = [](const std::string& key) {
    std::vector<uint8_t>& bytes = TheFakeDisk().files[key].bytes;
    // The two records appear right after the file is opened, and only while it is empty, so
    // another open of it cannot add them again. The handle keeps seeing size 0, while the true end
    // is at 256.
    if (key.ends_with("NODES.SL2") && bytes.empty()) bytes.assign(2 * kNodeRecordSize, 0x5A);
  };
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  const std::vector<uint8_t>& after = FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes;
  ASSERT_EQ(after.size(), 5 * kNodeRecordSize);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i], i < 2 * kNodeRecordSize ? 0x5A : 0) << "byte " << i;
  }
}

// A size query that tells the node file short while its reads reach the whole of it
// (a FUSE file system with direct I/O, attributes that under-report): the lengthening
// takes the end from the reads, every record there stays as it was, a partial last
// record becomes zeros, and a file long enough as it is gets no write.
struct ShortSizeCase {
  const char* what;
  size_t bytes;
  int64_t toldShortBy;
  size_t keptBytes;
  size_t sizeAfter;
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const ShortSizeCase& c, std::ostream* out) { *out << c.what; }

class ShortSizeTest : public BbsFilesTest, public ::testing::WithParamInterface<ShortSizeCase> {};

// For a count of 6 the file needs 7 records, 896 bytes. If 640 bytes are told as 340, the size
// alone suggests two whole records, and zeros from 256 on would destroy records 2 to 4. Reading on
// finds the end at 640, so only 640 to 895 are written. With 600 real bytes, the four whole
// records end at 512 and the 88 bytes after them become zeros.
TEST_P(ShortSizeTest, TheEndComesFromTheReads) {
  const ShortSizeCase& c = GetParam();
  ConfigRecord config = Config(6);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  std::vector<uint8_t> before(c.bytes);
  // The values run from 1 to 251 and are never zero, so a kept byte cannot pass for a filled one.
  // The period of 251 does not fit the 128-byte records, so a record that landed in another's
  // place would show up too.
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i % 251 + 1);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", before).sizeToldShortBy = c.toldShortBy;
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  const std::vector<uint8_t>& after = FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes;
  ASSERT_EQ(after.size(), c.sizeAfter);
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i], i < c.keptBytes ? before[i] : 0) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortSizeTest,
    ::testing::Values(ShortSizeCase{"short_by_1", 640, 1, 640, 896},
                      ShortSizeCase{"short_by_128", 640, 128, 640, 896},
                      ShortSizeCase{"short_by_300", 640, 300, 640, 896},
                      ShortSizeCase{"short_by_300_of_a_partial_record", 600, 300, 512, 896},
                      ShortSizeCase{"long_enough_as_it_is", 896, 300, 896, 896}),
    [](const auto& info) { return std::string(info.param.what); });

// The reads that look for the end fail: the lengthening stops with its WRITE report and
// has written nothing.
TEST_F(BbsFilesTest, AReadPastAShortSizeThatFailsStopsBeforeAnyWrite) {
  ConfigRecord config = Config(6);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  const std::vector<uint8_t> before(640, 0xA5);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", before).sizeToldShortBy = 128;
  // The fault is tied to the path of the node file, so the configuration still loads and the
  // failure falls on the reads in the lengthening.
  TheFakeDisk().faults.push_back(
      FakeFault{FakeCall::Read, FakePath("C:\\BBS\\DATA\\NODES.SL2"), 1, EIO, -1});
  EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile | kNodeFile); }), 2);
  EXPECT_THAT(TheFakeTerminal().output,
              HasSubstr("WRITE Error 30 on file C:\\BBS\\DATA\\NODES.SL2\r\n"));
  EXPECT_EQ(FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes, before);
  EXPECT_EQ(CountFakeLog("write"), 0);
}

// A record's place is its node number times the record size, counted from record 0, so node 2 is
// the third entry, 33. The file already holds the four records a count of 3 needs. Opening fills
// BbsFiles.nodeBuffer with this node's record; reading another one goes into the caller's record.
TEST_F(BbsFilesTest, ThisNodesRecordIsReadFromItsPlace) {
  ConfigRecord config = Config(3);
  config.nodeNumber = 2;
  AddConfig("CONFIG.SL2", config);
  const std::vector<int32_t> usersOnline = {11, 22, 33, 44};
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", NodeFileOf(usersOnline));
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_EQ(BbsFiles.nodeBuffer.userRecordNumber, 33);
  NodeRecord other;
  ReadNodeRecord(other, 3);
  EXPECT_EQ(other.userRecordNumber, 44);
  EXPECT_EQ(NodeRecordCount(), 4);
}

// The data directory is tried exactly once, and only its failure leads to the BBS directory. The
// file found there is lengthened like any other: one node needs two records, 256 bytes.
TEST_F(BbsFilesTest, NodesIsTakenFromTheBbsDirectoryWhenTheDataDirectoryHasNone) {
  TheFakeProcess().environment["REVIV"] = "C:\\BBS";
  AddConfig("C:\\BBS\\CONFIG.SL2", Config(1));
  AddFakeFile("C:\\BBS\\NODES.SL2");
  AddFakeFolder("C:\\BBS\\DATA");
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_EQ(BbsFiles.nodeFile.name, "C:\\BBS\\NODES.SL2");
  EXPECT_EQ(FindFakeFile("C:\\BBS\\NODES.SL2")->bytes.size(), 256u);
  EXPECT_EQ(CountFakeLog("open " + FakePath("C:\\BBS\\DATA\\NODES.SL2")), 1);
}

TEST_F(BbsFilesTest, TheDataDirectoryComesFirstForNodes) {
  TheFakeProcess().environment["REVIV"] = "C:\\BBS";
  AddConfig("C:\\BBS\\CONFIG.SL2", Config(1));
  AddFakeFile("C:\\BBS\\NODES.SL2");
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_EQ(BbsFiles.nodeFile.name, "C:\\BBS\\DATA\\NODES.SL2");
  // Still empty, so the file in the BBS directory was not lengthened once the one in the data
  // directory had opened.
  EXPECT_TRUE(FindFakeFile("C:\\BBS\\NODES.SL2")->bytes.empty());
}

// The configuration was open by the time the node file turned out to be missing. A failed open
// must leave no file open behind it, and here it prints nothing.
TEST_F(BbsFilesTest, NoNodeFileAnywhereClosesTheConfig) {
  AddConfig("CONFIG.SL2", Config(1));
  EXPECT_FALSE(OpenBbsFiles(kConfigFile | kNodeFile));
  EXPECT_FALSE(BbsFiles.configOpen);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
  EXPECT_EQ(Output(), "");
}

// A node file name that leads to the CONFIG.SL2 the door has open (a data path that a
// NUL ends after the configuration's name, as a DOS name ends there) is
// passed over as a node file that does not open: with 60 nodes, the lengthening would
// write zero records over the end of the configuration and past it.
struct ConfigAsNodesCase {
  const char* what;
  const char* reviv;         // "" for the node folder's configuration
  std::string dataPath;
  const char* bbsFolderNodes;  // NODES.SL2 in the BBS folder, or null
  const char* nodeFileUsed;    // null: none opens
};

class ConfigAsNodesTest : public BbsFilesTest,
                          public ::testing::WithParamInterface<ConfigAsNodesCase> {};

// Sixty nodes need 61 records, 7808 bytes, but the configuration has 6858, of which 53 whole
// records cover 6784. Lengthening it as a node file would put zeros from 6784 on, so its bytes are
// compared after the open. When the BBS directory has a real node file, that one is used and
// lengthened instead; with none, everything is closed and failureCause names the reason.
TEST_P(ConfigAsNodesTest, IsNoNodeFile) {
  const ConfigAsNodesCase& c = GetParam();
  ConfigRecord config = Config(60);
  config.dataPath = c.dataPath;
  const std::string configName = *c.reviv == '\0' ? "CONFIG.SL2" : "C:\\BBS\\CONFIG.SL2";
  if (*c.reviv != '\0') TheFakeProcess().environment["REVIV"] = c.reviv;
  const std::vector<uint8_t> configBytes = EncodeConfigRecord(config);
  AddFakeFile(configName, configBytes);
  const std::vector<int32_t> usersOnline = {0, 7};
  if (c.bbsFolderNodes != nullptr) AddFakeFile(c.bbsFolderNodes, NodeFileOf(usersOnline));

  EXPECT_EQ(OpenBbsFiles(kConfigFile | kNodeFile), c.nodeFileUsed != nullptr);
  EXPECT_EQ(FindFakeFile(configName)->bytes, configBytes);
  if (c.nodeFileUsed == nullptr) {
    EXPECT_TRUE(TheFakeDisk().openFiles.empty());
    EXPECT_THAT(BbsFiles.failureCause,
                HasSubstr("CONFIG.SL2: it is the CONFIG.SL2 open as the BBS's configuration"));
    return;
  }
  EXPECT_EQ(BbsFiles.nodeFile.name, c.nodeFileUsed);
  EXPECT_EQ(BbsFiles.nodeBuffer.userRecordNumber, 7);
  EXPECT_EQ(FindFakeFile(c.nodeFileUsed)->bytes.size(), 61 * kNodeRecordSize);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigAsNodesTest,
    ::testing::Values(
        ConfigAsNodesCase{"alone", "", std::string("CONFIG.SL2\0", 11), nullptr, nullptr},
        ConfigAsNodesCase{"then_the_bbs_folders", "", std::string("CONFIG.SL2\0", 11),
                          "NODES.SL2", "NODES.SL2"},
        ConfigAsNodesCase{"through_reviv", "C:\\BBS",
                          std::string("C:\\BBS\\CONFIG.SL2\0", 18), "C:\\BBS\\NODES.SL2",
                          "C:\\BBS\\NODES.SL2"}),
    [](const auto& info) { return std::string(info.param.what); });

// A count of 2 gives records 0 to 2, so record 3 would start at 384, exactly at the end of the
// file. The lengthening comes first and stays in place; the read after it then stops the program
// with exit code 2.
TEST_F(BbsFilesTest, ANodeRecordPastTheEndIsAFailedRead) {
  ConfigRecord config = Config(2);
  config.nodeNumber = 3;
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  EXPECT_EQ(RunUntilExit([] { OpenBbsFiles(kConfigFile | kNodeFile); }), 2);
  EXPECT_THAT(TheFakeTerminal().output,
              HasSubstr("READ Error 100 on file C:\\BBS\\DATA\\NODES.SL2\r\n"));
  EXPECT_EQ(FindFakeFile("C:\\BBS\\DATA\\NODES.SL2")->bytes.size(), 384u);
}

// Sparse node and chat files of gigabytes hold more records than any node count; the
// count of their records must not wrap round to one that asks for lengthening.
class HugeFileTest : public BbsFilesTest, public ::testing::WithParamInterface<int64_t> {};

// A count of 32767 needs 32768 records, about 4 MB, and each size here holds far more. At 2^31 +
// 128 bytes there are 16777217 records, whose low 16 bits are 1; at 2^40 there are 2^33, whose low
// 32 bits are 0. Narrowing either count before comparing it would ask for lengthening. Both count
// functions therefore stop at 32767 and do not wrap.
TEST_P(HugeFileTest, IsLongEnoughAsItIsAndNeverWrittenTo) {
  ConfigRecord config = Config(INT16_MAX);
  config.nodeNumber = 0;
  AddConfig("CONFIG.SL2", config);
  const std::vector<uint8_t> nodeRecord = EncodeNodeRecord(NodeRecord{7});
  FakeDiskFile& nodes = AddFakeFile("C:\\BBS\\DATA\\NODES.SL2", nodeRecord);
  // The size wanted is the real bytes plus the trailing zeros, so the bytes stored are subtracted.
  // Only the first part has contents, and gigabytes need no memory.
  nodes.trailingZeros = GetParam() - static_cast<int64_t>(nodeRecord.size());
  FakeDiskFile& chat = AddFakeFile("C:\\BBS\\DATA\\CHAT.SL2", Bytes(512, 0x77));
  chat.trailingZeros = GetParam() - 512;

  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
  EXPECT_EQ(CountFakeLog("write"), 0);
  EXPECT_EQ(CountFakeLog("fill"), 0);
  EXPECT_EQ(BbsFiles.nodeBuffer.userRecordNumber, 7);
  EXPECT_EQ(NodeRecordCount(), INT16_MAX);
  EXPECT_EQ(ChatRecordCount(), INT16_MAX);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeFileTest,
                         ::testing::Values((int64_t{1} << 31) - 128, (int64_t{1} << 31) + 128,
                                           (int64_t{1} << 32) + 128, (int64_t{1} << 40)));

// ---- CHAT.SL2 and closing -------------------------------------------------------------

TEST_F(BbsFilesTest, AMissingChatFileIsCreatedInTheDataDirectory) {
  AddConfig("CONFIG.SL2", Config(2));
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
  EXPECT_TRUE(BbsFiles.chatOpen);
  EXPECT_EQ(CountFakeLog("create " + FakePath("C:\\BBS\\DATA\\CHAT.SL2")), 1);
  const FakeDiskFile* chat = FindFakeFile("C:\\BBS\\DATA\\CHAT.SL2");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->bytes, std::vector<uint8_t>(3 * kChatRecordSize, 0));
  EXPECT_EQ(ChatRecordCount(), 3);
}

// A chat path in the configuration replaces the data directory as the prefix of the name. Of the
// 600 bytes, the first 512 are whole records and stay; the remaining 88 are a partial record and
// become zeros with the rest of the new length.
TEST_F(BbsFilesTest, AChatPathIsUsedWholeAndAnExistingFileLengthened) {
  ConfigRecord config = Config(2);
  config.chatPath = "D:\\CHAT\\";
  AddConfig("CONFIG.SL2", config);
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  AddFakeFile("D:\\CHAT\\CHAT.SL2", Bytes(600, 0x77));
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
  EXPECT_EQ(CountFakeLog("create"), 0);
  const std::vector<uint8_t>& chat = FindFakeFile("D:\\CHAT\\CHAT.SL2")->bytes;
  ASSERT_EQ(chat.size(), 3 * kChatRecordSize);
  EXPECT_TRUE(std::all_of(chat.begin(), chat.begin() + 512, [](uint8_t b) { return b == 0x77; }));
  EXPECT_TRUE(std::all_of(chat.begin() + 512, chat.end(), [](uint8_t b) { return b == 0; }));
}

// The chat file is opened last, so the failure comes with the other two already open; both must be
// closed and their marks cleared before the open returns false.
TEST_F(BbsFilesTest, AChatFileThatCannotBeMadeClosesTheOthers) {
  AddConfig("CONFIG.SL2", Config(2));
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  AddFakeFile("C:\\BBS\\DATA\\CHAT.SL2").openError = EACCES;
  EXPECT_FALSE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
  EXPECT_FALSE(BbsFiles.configOpen || BbsFiles.nodeOpen || BbsFiles.chatOpen);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
}

TEST_F(BbsFilesTest, CloseClosesEachOpenFileOnceInOrder) {
  AddConfig("CONFIG.SL2", Config(1));
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile));
  // The expected lines are built before the close, while the three handles still lead to their
  // host files. Comparing the whole log proves the order (configuration, nodes, chat) and that the
  // second close made no disk call.
  const std::vector<std::string> expected = {
      "close " + std::to_string(DosHostFile(BbsFiles.configFile.handle)),
      "close " + std::to_string(DosHostFile(BbsFiles.nodeFile.handle)),
      "close " + std::to_string(DosHostFile(BbsFiles.chatFile.handle))};
  TheFakeDisk().log.clear();
  CloseBbsFiles();
  CloseBbsFiles();
  EXPECT_EQ(TheFakeDisk().log, expected);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
}

// A close that fails interrupted while the caller hangs up ends the program inside it:
// the file is not marked open, and a later close leaves it alone.
TEST_F(BbsFilesTest, CloseThatEndsTheProgramLeavesTheFileUnmarked) {
  AddConfig("CONFIG.SL2", Config(1));
  AddFakeFile("C:\\BBS\\DATA\\NODES.SL2");
  ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
  TheFakeDisk().faults.push_back({FakeCall::Close, "", 1, EINTR});
  TheFakeTerminal().hangupRequested = true;
  TheFakeDisk().log.clear();
  EXPECT_EQ(RunUntilExit([] { CloseBbsFiles(); }), 1);
  // The mark must be cleared although the close did not return. If it stayed set, the next
  // CloseBbsFiles would close a handle that is already given up.
  EXPECT_FALSE(BbsFiles.configOpen);
  EXPECT_TRUE(BbsFiles.nodeOpen) << "the stop leaves the rest to the end of the process";
  // The hangup request has to be withdrawn first, so that the next close can run through. It finds
  // only the node file marked open, which makes two closes in the log, the interrupted one
  // included.
  TheFakeTerminal().hangupRequested = false;
  CloseBbsFiles();
  EXPECT_EQ(CountFakeLog("close "), 2) << "each file closed once";
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
}

// The log is also empty because the fixture's start-up makes no logged disk call, so opening the
// BBS files is what first touches the disk.
TEST_F(BbsFilesTest, CloseBeforeAnyOpenDoesNothing) {
  CloseBbsFiles();
  EXPECT_TRUE(TheFakeDisk().log.empty());
}

}  // namespace
}  // namespace acctinfo
