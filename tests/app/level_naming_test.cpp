// Naming the caller's access level from the BBS's level table: the first entry with the
// caller's whole profile, else "SysOp Account" for 255/255 and "Undefined Level".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/level_naming.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"

namespace acctinfo {
namespace {

// Runs LevelNameFor and MatchingLevelEntry on the same caller and table, so that the name and the
// entry number have to agree. A case lists just the entries that matter to it; ConfigWith fills
// the table first and then places them by number. Several cases change a single field of a
// profile, which the default arguments of Profile keep short to write. The last test goes through
// FindLevelName instead, which works on the globals BbsFiles and StatusReport, so it sets them
// beforehand and empties both configurations afterwards.
AccessProfile Profile(int16_t mainLevel, int16_t fileLevel, AttributeSet attribs = {0x02, 0, 0, 0},
                      uint8_t levelByte = 0, int16_t daily = 60, int16_t session = 30) {
  return AccessProfile{attribs, mainLevel, fileLevel, levelByte, daily, session};
}

LevelEntry Entry(const std::string& name, const AccessProfile& p) {
  return LevelEntry{name, p};
}

// The name and the expiry month are the same in all cases, which leaves the profile as the one
// thing that varies between callers.
UserRecord User(const AccessProfile& p) {
  UserRecord user;
  user.userName = "Jane Caller";
  user.profile = p;
  user.expiryMonth = 3;
  return user;
}

struct TableEntry {
  int number;  // 1 to 25
  LevelEntry entry;
};

struct NamingCase {
  const char* what;
  std::vector<TableEntry> table;  // the other entries hold a profile no caller has
  AccessProfile caller;
  const char* name;
  int entry = 0;  // the entry that names it; 0 when none does
};
// googletest finds this by argument type and prints the description in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const NamingCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

ConfigRecord ConfigWith(const std::vector<TableEntry>& table) {
  ConfigRecord config;
  // The filler has to come first, or it would overwrite the entries of the case. Its levels -1/-1
  // match no caller here; the case with negative levels uses -20/-1.
  for (LevelEntry& unused : config.levelTable) unused = Entry("Unused", Profile(-1, -1));
  // Entry numbers count from 1 and indexes from 0, so entry 25 lands in levelTable[24].
  for (const TableEntry& e : table) config.levelTable[static_cast<size_t>(e.number - 1)] = e.entry;
  return config;
}

class LevelNamingTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(LevelNamingTest, NamesTheFirstEntryWithTheCallersProfile) {
  const NamingCase& c = GetParam();
  EXPECT_EQ(LevelNameFor(User(c.caller), ConfigWith(c.table)), c.name);
  EXPECT_EQ(MatchingLevelEntry(User(c.caller), ConfigWith(c.table)), c.entry);
}

// Takes all the defaults: attributes {0x02, 0, 0, 0}, level byte 0, limits 60 and 30. The case for
// the daily limit repeats these values up to a 61, so that one field differs.
const AccessProfile kRegular = Profile(20, 20);
// Attributes and limits differ from kRegular too, so a table that holds kRegular alone leaves this
// caller to the 255/255 fallback.
const AccessProfile kSysOp = Profile(255, 255, {0xFE, 0xFF, 0xFF, 0x01}, 0, 999, 999);

INSTANTIATE_TEST_SUITE_P(
    Table, LevelNamingTest,
    ::testing::Values(
        NamingCase{"the lower of two equal entries",
                   {{3, Entry("Regular", kRegular)}, {7, Entry("Duplicate", kRegular)}},
                   kRegular, "Regular", 3},
        NamingCase{"entry 1", {{1, Entry("New User", kRegular)}}, kRegular, "New User", 1},
        NamingCase{"entry 25", {{25, Entry("Last", kRegular)}}, kRegular, "Last", 25},
        NamingCase{"255/255 that an entry defines", {{5, Entry("Co-SysOp", kSysOp)}}, kSysOp,
                   "Co-SysOp", 5},
        NamingCase{"255/255 without an entry", {{5, Entry("Regular", kRegular)}}, kSysOp,
                   "SysOp Account"},
        NamingCase{"255/255 whatever its attributes and limits", {},
                   Profile(255, 255, {0, 0, 0, 0}, 7, -1, 0), "SysOp Account"},
        NamingCase{"main level 255 only", {}, Profile(255, 20), "Undefined Level"},
        NamingCase{"file level 255 only", {}, Profile(20, 255), "Undefined Level"},
        NamingCase{"no entry", {{2, Entry("Regular", kRegular)}}, Profile(21, 20),
                   "Undefined Level"},
        NamingCase{"an empty name still matches",
                   {{4, Entry("", kRegular)}, {9, Entry("Regular", kRegular)}}, kRegular, "", 4},
        NamingCase{"unshown bit 0 of byte 0 differs",
                   {{1, Entry("Regular", Profile(20, 20, {0x03, 0, 0, 0}))}},
                   Profile(20, 20, {0x02, 0, 0, 0}), "Undefined Level"},
        NamingCase{"unshown bit 7 of byte 3 differs",
                   {{1, Entry("Regular", Profile(20, 20, {0x02, 0, 0, 0x80}))}},
                   Profile(20, 20, {0x02, 0, 0, 0}), "Undefined Level"},
        NamingCase{"shown letter differs",
                   {{1, Entry("Regular", Profile(20, 20, {0x02, 0, 0, 0}))}},
                   Profile(20, 20, {0x06, 0, 0, 0}), "Undefined Level"},
        NamingCase{"level byte differs", {{1, Entry("Regular", Profile(20, 20, {2, 0, 0, 0}, 1))}},
                   Profile(20, 20, {2, 0, 0, 0}, 0), "Undefined Level"},
        NamingCase{"daily limit differs",
                   {{1, Entry("Regular", Profile(20, 20, {2, 0, 0, 0}, 0, 61))}}, kRegular,
                   "Undefined Level"},
        NamingCase{"session limit differs",
                   {{1, Entry("Regular", Profile(20, 20, {2, 0, 0, 0}, 0, 60, 31))}}, kRegular,
                   "Undefined Level"},
        NamingCase{"file level differs", {{1, Entry("Regular", Profile(20, 21))}}, kRegular,
                   "Undefined Level"},
        NamingCase{"negative levels are whole values", {{1, Entry("Odd", Profile(-20, -1))}},
                   Profile(-20, -1), "Odd", 1}),
    [](const ::testing::TestParamInfo<NamingCase>& info) {
      std::string name;
      // A test name may hold only letters, digits and underscores, so "entry 1" becomes "entry_1".
      // Descriptions must stay distinct after this change, because googletest wants unique names.
      for (const char* p = info.param.what; *p; ++p) name.push_back(std::isalnum(*p) ? *p : '_');
      return name;
    });

// The level table is the BBS's own configuration, not the node's copy of CONFIG.SL2.
TEST(FindLevelNameTest, SearchesTheLoadedConfiguration) {
  // Both configurations hold the caller's profile, under different names, so the resulting text
  // tells which of them was searched.
  StatusReport.LocalConfig = ConfigWith({{1, Entry("From the node's copy", kRegular)}});
  BbsFiles.config = ConfigWith({{2, Entry("From the BBS", kRegular)}});
  StatusReport.CallerRecord = User(kRegular);
  FindLevelName();
  EXPECT_EQ(StatusReport.LevelNameText, "From the BBS");
  // These globals outlive the test, so they are emptied for whatever test runs next in the same
  // process.
  BbsFiles.config = ConfigRecord{};
  StatusReport.LocalConfig = ConfigRecord{};
}

}  // namespace
}  // namespace acctinfo
