// Every row of the sysop's tables of the door's error lines and exit codes, as the README
// and the door's manual page give them, run: each case below brings the door, whole and
// in-process on a BBS on disk, to one documented line and exit code. The tables are read
// from the two documents themselves, so that a row that no case reaches, a case whose
// row has gone, a code that a row names but no case gives, or a row that the two
// documents do not share fails here.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
// g++ 12 with the sanitizers warns of a member of libstdc++'s own regex automaton that it
// cannot see initialised; the warning lies in the library's code, not in this file's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faults_support.h"
#include "sharedio/region_lock.h"

namespace acctinfo {
namespace {

// ---- The tables as the documents give them ----------------------------------------------

struct DocumentedRow {
  std::vector<std::string> keys;  // the error lines, or the exit code, of the row
  std::string meaning;
};

std::string SourceText(const char* name) {
  std::ifstream in(std::filesystem::path(ACCTINFO_SOURCE_DIR) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the table under a README heading: the texts in backquotes of the first
// cell are its keys (the cell itself when it has none).
std::vector<DocumentedRow> ReadmeTable(const std::string& heading) {
  std::vector<DocumentedRow> rows;
  bool inSection = false;
  bool headerSeen = false;
  for (const std::string& line : Lines(SourceText("README.md"))) {
    if (line.rfind('#', 0) == 0) {
      if (inSection) break;
      inSection = line == heading;
      continue;
    }
    if (!inSection || line.rfind('|', 0) != 0 || line.rfind("|---", 0) == 0) continue;
    if (!headerSeen) {
      headerSeen = true;
      continue;
    }
    const size_t split = line.find('|', 1);
    const std::string first = line.substr(1, split - 1);
    DocumentedRow row;
    static const std::regex kQuoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(first.begin(), first.end(), kQuoted);
         it != std::sregex_iterator(); ++it) {
      row.keys.push_back((*it)[1]);
    }
    if (row.keys.empty()) row.keys.push_back(Trimmed(first));
    row.meaning = line.substr(split + 1);
    rows.push_back(row);
  }
  return rows;
}

// A line of the manual page as text: the macro in front dropped, the quotes and the
// escapes the page uses undone.
std::string RoffText(std::string line) {
  if (line.rfind('.', 0) == 0) {
    const size_t space = line.find(' ');
    line = space == std::string::npos ? "" : line.substr(space + 1);
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
  }
  line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  return std::regex_replace(line, std::regex(R"(\\e)"), "\\");
}

// The tagged entries (.TP, and .TQ for a second tag) of a section of the door's page.
std::vector<DocumentedRow> ManualEntries(const std::string& section) {
  std::vector<DocumentedRow> rows;
  const std::vector<std::string> lines = Lines(SourceText("man/acctinfo.1"));
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH ", 0) == 0) {
      if (inSection) break;
      inSection = line == ".SH " + section;
    } else if (!inSection || line.rfind(".\\\"", 0) == 0) {
      continue;
    } else if ((line == ".TP" || line == ".TQ") && i + 1 < lines.size()) {
      if (line == ".TP") rows.emplace_back();
      rows.back().keys.push_back(RoffText(lines[++i]));
    } else if (!rows.empty()) {
      rows.back().meaning += RoffText(line) + " ";
    }
  }
  return rows;
}

struct DocumentedTables {
  std::vector<DocumentedRow> errorLines;
  std::vector<DocumentedRow> exitCodes;
};

const DocumentedTables& Readme() {
  static const DocumentedTables tables{ReadmeTable("### What the error lines mean"),
                                       ReadmeTable("### Exit codes")};
  return tables;
}

const DocumentedTables& Manual() {
  static const DocumentedTables tables{ManualEntries("DIAGNOSTICS"),
                                       ManualEntries("EXIT STATUS")};
  return tables;
}

const DocumentedRow* RowWithKey(const std::vector<DocumentedRow>& rows, const std::string& key) {
  for (const DocumentedRow& row : rows) {
    for (const std::string& k : row.keys) {
      if (k == key) return &row;
    }
  }
  return nullptr;
}

bool NamesNumber(const std::string& text, const std::string& number) {
  return std::regex_search(text, std::regex("(^|[^0-9A-Za-z.])" + number + "($|[^0-9A-Za-z])"));
}

// The numbers a row's meaning names, in a row whose line has a placeholder for a code.
std::set<std::string> NumbersNamed(const DocumentedRow& row) {
  std::set<std::string> numbers;
  static const std::regex kNumber("(^|[^0-9A-Za-z.])([0-9]+)(?=$|[^0-9A-Za-z])");
  for (auto it = std::sregex_iterator(row.meaning.begin(), row.meaning.end(), kNumber);
       it != std::sregex_iterator(); ++it) {
    numbers.insert((*it)[2]);
  }
  return numbers;
}

bool HasCodePlaceholder(const DocumentedRow& row) {
  for (const std::string& key : row.keys) {
    if (key.find(" N ") != std::string::npos || key.find(" NNN ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// ---- The cases --------------------------------------------------------------------------

struct Door {
  DoorOnDisk& disk;
  SyscallFaultScope& faults;

  void Parameters(std::vector<std::string> parameters) {
    TheFakeProcess().parameters = std::move(parameters);
  }
  void Remove(const std::filesystem::path& path) { std::filesystem::remove(path); }
  void Config(void (*change)(ConfigRecord&)) {
    const std::filesystem::path path = disk.bbs.root / "CONFIG.SL2";
    ConfigRecord config = DecodeConfigRecord(ReadBytes(path));
    change(config);
    WriteBytes(path, EncodeConfigRecord(config));
  }
  // The node file with the caller's node (3) holding this user.
  void Online(int32_t user) { WriteBytes(disk.bbs.Nodes(), NodeFileOf(std::vector<int32_t>{0, 0, 0, user, 0})); }
  // A node file of three records, which the open lengthens with two.
  void ShortNodeFile() { WriteBytes(disk.bbs.Nodes(), SampleNodeFile(3)); }
};

struct OutcomeCase {
  const char* name;
  const char* row;   // its line in the table of error lines; "" for an end without one
  // The number in the row's meaning that this case stands for (the code it gives, or
  // the record number behind it); "" for none.
  const char* number;
  void (*setup)(Door& door);
  int exitCode;
  const char* line;  // stands on a row of its own in what the door wrote
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kNotFoundRow = "Error!  Could not find CONFIG.SL2 file in path.";
constexpr const char* kMismatchRow = "Version mismatch -- Please run CONFIG program";
constexpr const char* kReadRow = "READ Error N on file NAME";
constexpr const char* kWriteRow = "WRITE Error N on file NAME";
constexpr const char* kLockRow = "LOCK Error 33 on file NAME";
constexpr const char* kUnlockRow = "UNLOCK Error N on file NAME";
constexpr const char* kNoShareRow = "Share not detected.  Load SHARE.EXE or equivalent.";
constexpr const char* kOutOfLocksRow = "SHARE buffer overflow";
constexpr const char* kRuntimeRow = "Runtime error NNN at OPERATION of FILE.";

// The caller's final key comes later than the screen's polls look for it.
void FinalKey(Door&) { FakeType("q", kLaterKeyMilliseconds); }

const OutcomeCase kOutcomeCases[] = {
    // The ends without an error line.
    {"TheCallerPressesAKey", "", "", FinalKey, 0, kFinalPrompt},
    {"TheHelpScreen", "", "",
     [](Door& d) {
       d.Parameters({"?"});
       FakeType("\r", kLaterKeyMilliseconds);
     },
     0, "ACCTINFO - Quick Help:"},
    {"SpaceAborts", "", "", [](Door&) { FakeType(" "); }, 1, "ABORTED!"},
    {"CtrlCAborts", "", "", [](Door&) { FakeType("\x03"); }, 1, "ABORTED!"},
    // No key comes, and the caller's line closes at the final prompt.
    {"TheCallerHangsUp", "", "", [](Door&) {}, 1, kFinalPrompt},

    // The BBS's files not found or not opened.
    {"NoConfigAnywhere", kNotFoundRow, "", [](Door& d) { d.Remove(d.disk.bbs.root / "CONFIG.SL2"); },
     0, kNotFoundLine},
    {"RevivNamesAFolderWithoutOne", kNotFoundRow, "",
     [](Door& d) {
       d.Remove(d.disk.bbs.root / "CONFIG.SL2");
       TheFakeProcess().environment["REVIV"] = "C:\\DATA";
     },
     0, kNotFoundLine},
    {"ConfigNotOpenedReadWrite", kNotFoundRow, "",
     [](Door& d) { d.faults.Arm({Call::Open, "CONFIG.SL2", 1, EACCES}); }, 0, kNotFoundLine},
    {"NoNodeFile", kNotFoundRow, "", [](Door& d) { d.Remove(d.disk.bbs.Nodes()); }, 0,
     kNotFoundLine},
    {"NoUserFile", kNotFoundRow, "", [](Door& d) { d.Remove(d.disk.bbs.Users()); }, 0,
     kNotFoundLine},
    {"UserFileNotOpenedReadWrite", kNotFoundRow, "",
     [](Door& d) { d.faults.Arm({Call::Open, "USER.SL2", 1, EACCES, true}); }, 0, kNotFoundLine},

    // Another version's configuration.
    {"ConfigOfAnotherSize", kMismatchRow, "",
     [](Door& d) {
       std::vector<uint8_t> config = ReadBytes(d.disk.bbs.root / "CONFIG.SL2");
       config.pop_back();
       WriteBytes(d.disk.bbs.root / "CONFIG.SL2", config);
     },
     1, "Version mismatch -- Please run CONFIG program"},
    {"ConfigOfAnOlderVersion", kMismatchRow, "",
     [](Door& d) { d.Config([](ConfigRecord& c) { c.configVersion = 199; }); }, 1,
     "Version mismatch -- Please run CONFIG program"},

    // Transfers that fail.
    {"ReadKeptOutForAMinute", kReadRow, "5",
     [](Door& d) { d.faults.Arm({Call::Pread, "USER.SL2", 2, EAGAIN, true}); }, 2,
     "READ Error 5 on file C:\\DATA\\USER.SL2"},
    {"WriteKeptOutForAMinute", kWriteRow, "5",
     [](Door& d) {
       d.ShortNodeFile();
       d.faults.Arm({Call::Pwrite, "NODES.SL2", 1, EAGAIN, true});
     },
     2, "WRITE Error 5 on file C:\\DATA\\NODES.SL2"},
    {"NodeNumberAboveTheNodeCount", kReadRow, "100",
     [](Door& d) { d.Config([](ConfigRecord& c) { c.nodeNumber = 5; }); }, 2,
     "READ Error 100 on file C:\\DATA\\NODES.SL2"},
    {"CallersRecordPastTheEnd", kReadRow, "100", [](Door& d) { d.Online(3); }, 2,
     "READ Error 100 on file C:\\DATA\\USER.SL2"},
    {"NobodyOnline", kReadRow, "0", [](Door& d) { d.Online(0); }, 2,
     "READ Error 100 on file C:\\DATA\\USER.SL2"},
    {"DiskFullWhileLengthening", kWriteRow, "101",
     [](Door& d) {
       d.ShortNodeFile();
       d.faults.Arm({Call::Pwrite, "NODES.SL2", 0, ENOSPC, false, -1, 0});
     },
     2, "WRITE Error 101 on file C:\\DATA\\NODES.SL2"},
    {"QuotaReachedWhileLengthening", kWriteRow, "101",
     [](Door& d) {
       d.ShortNodeFile();
       d.faults.Arm({Call::Pwrite, "NODES.SL2", 0, EDQUOT, false, -1, 0});
     },
     2, "WRITE Error 101 on file C:\\DATA\\NODES.SL2"},
    {"WriteFault", kWriteRow, "29",
     [](Door& d) {
       d.ShortNodeFile();
       d.faults.Arm({Call::Pwrite, "NODES.SL2", 1, EIO, true});
     },
     2, "WRITE Error 29 on file C:\\DATA\\NODES.SL2"},
    {"ReadFault", kReadRow, "30",
     [](Door& d) { d.faults.Arm({Call::Pread, "USER.SL2", 2, EIO}); }, 2,
     "READ Error 30 on file C:\\DATA\\USER.SL2"},
    {"ReadInterruptedTenTimes", kReadRow, "30",
     [](Door& d) { d.faults.Arm({Call::Pread, "USER.SL2", 1, EINTR, true}); }, 2,
     "READ Error 30 on file C:\\DATA\\USER.SL2"},
    // The node record's read is guarded by a short lock, which the system has no room for.
    {"OutOfLocksOnATransfer", kReadRow, "36",
     [](Door& d) { d.faults.Arm({Call::Fcntl, "NODES.SL2", 1, ENOLCK}); }, 2,
     "READ Error 36 on file C:\\DATA\\NODES.SL2"},

    // Locks.
    {"HeaderHeldByAnotherNode", kLockRow, "",
     [](Door& d) { d.faults.Arm({Call::Fcntl, "USER.SL2", 1, EAGAIN, true}); }, 2,
     "LOCK Error 33 on file C:\\DATA\\USER.SL2\r\nREAD Error 5 on file C:\\DATA\\USER.SL2"},
    // The second lock call on USER.SL2 unlocks the header; it fails at every try, and
    // the calls after them (around the record's read) go through.
    {"HeaderNotUnlocked", kUnlockRow, "",
     [](Door& d) {
       FinalKey(d);
       d.faults.Arm({Call::Fcntl, "USER.SL2", 2, EIO, true});
       Faults().beforeCall = [](Call, const std::string&) {
         if (Faults().injected >= kLockAttempts) Faults().armed = false;
       };
     },
     0, "UNLOCK Error 33 on file C:\\DATA\\USER.SL2"},
    {"NoByteRangeLocking", kNoShareRow, "",
     [](Door& d) { d.faults.Arm({Call::Fcntl, "USER.SL2", 1, EINVAL}); }, 2,
     "Share not detected.  Load SHARE.EXE or equivalent."},
    {"OutOfLocks", kOutOfLocksRow, "",
     [](Door& d) { d.faults.Arm({Call::Fcntl, "USER.SL2", 1, ENOMEM}); }, 2,
     "SHARE buffer overflow"},

    // Files that the door does not test itself.
    {"NoGeneralMessageFile", kRuntimeRow, "2",
     [](Door& d) { d.Remove(d.disk.bbs.root / "ACCTINFO.MES"); }, 2,
     "Runtime error 002 at open of ACCTINFO.MES."},
    {"NoConfigInTheCurrentFolder", kRuntimeRow, "2",
     [](Door& d) {
       std::filesystem::create_directory(d.disk.bbs.root / "ELSEWHERE");
       std::filesystem::current_path(d.disk.bbs.root / "ELSEWHERE");
       TheFakeProcess().environment["REVIV"] = "C:\\";
     },
     2, "Runtime error 002 at open of CONFIG.SL2."},
    {"NoMessageFolder", kRuntimeRow, "3", [](Door& d) { d.Parameters({"", "C:\\NOWHERE\\"}); },
     3, "Runtime error 003 at open of C:\\NOWHERE\\ACCTINFO.MES."},
    {"MessageFileNotReadable", kRuntimeRow, "5",
     [](Door& d) { d.faults.Arm({Call::Open, "ACCTINFO.MES", 1, EACCES}); }, 5,
     "Runtime error 005 at open of ACCTINFO.MES."},
    {"ConfigReadFault", kRuntimeRow, "30",
     [](Door& d) { d.faults.Arm({Call::Pread, "CONFIG.SL2", 1, EIO}); }, 30,
     "Runtime error 030 at read of CONFIG.SL2."},
    {"ConfigReadInterruptedTenTimes", kRuntimeRow, "30",
     [](Door& d) { d.faults.Arm({Call::Pread, "CONFIG.SL2", 1, EINTR, true}); }, 30,
     "Runtime error 030 at read of CONFIG.SL2."},
    // Another program keeps the flock of CONFIG.SL2: its read is not retried.
    {"ConfigHeldByAnotherProgram", kRuntimeRow, "5",
     [](Door& d) { d.faults.Arm({Call::Flock, "CONFIG.SL2", 1, EWOULDBLOCK, true}); }, 5,
     "Runtime error 005 at read of CONFIG.SL2."},
    {"ConfigReadOutOfLocks", kRuntimeRow, "36",
     [](Door& d) { d.faults.Arm({Call::Fcntl, "CONFIG.SL2", 1, ENOLCK}); }, 36,
     "Runtime error 036 at read of CONFIG.SL2."},
};

std::string ExitRowOf(int exitCode) {
  return exitCode <= 2 ? std::to_string(exitCode) : std::string("other");
}

class DocumentedOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {
 protected:
  DoorOnDisk disk;
  SyscallFaultScope faults;
};

TEST_P(DocumentedOutcomeTest, EndsWithTheLineAndCodeItsRowGives) {
  const OutcomeCase& c = GetParam();
  Door door{disk, faults};
  c.setup(door);

  const int exitCode = disk.Run();

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, c.exitCode) << output;
  EXPECT_TRUE(HasLine(output, c.line)) << output;
  for (const DocumentedTables* tables : {&Readme(), &Manual()}) {
    const DocumentedRow* exitRow = RowWithKey(tables->exitCodes, ExitRowOf(c.exitCode));
    ASSERT_NE(exitRow, nullptr) << "no row for exit code " << c.exitCode;
    if (*c.row == '\0') continue;
    const DocumentedRow* row = RowWithKey(tables->errorLines, c.row);
    ASSERT_NE(row, nullptr) << "no row for " << c.row;
    if (*c.number != '\0') {
      EXPECT_TRUE(NamesNumber(row->meaning, c.number)) << row->meaning;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentedOutcomeTest, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentedOutcomeTablesTest, EveryRowOfBothDocumentsHasACase) {
  for (const DocumentedTables* tables : {&Readme(), &Manual()}) {
    ASSERT_GE(tables->errorLines.size(), 8u);
    ASSERT_EQ(tables->exitCodes.size(), 4u);
    for (const DocumentedRow& row : tables->errorLines) {
      std::set<std::string> numbers;
      for (const std::string& key : row.keys) {
        SCOPED_TRACE(key);
        bool reached = false;
        for (const OutcomeCase& c : kOutcomeCases) {
          if (c.row != key) continue;
          reached = true;
          numbers.insert(c.number);
        }
        EXPECT_TRUE(reached) << "no case reaches this line";
      }
      if (!HasCodePlaceholder(row)) continue;
      for (const std::string& number : NumbersNamed(row)) {
        EXPECT_TRUE(numbers.count(number)) << "no case stands for the " << number << " in "
                                           << row.meaning;
      }
    }
    for (const DocumentedRow& row : tables->exitCodes) {
      bool reached = false;
      for (const OutcomeCase& c : kOutcomeCases) reached |= ExitRowOf(c.exitCode) == row.keys[0];
      EXPECT_TRUE(reached) << "no case ends with exit code " << row.keys[0];
    }
  }
  // The two documents list the same lines and codes.
  for (auto table : {&DocumentedTables::errorLines, &DocumentedTables::exitCodes}) {
    std::vector<std::vector<std::string>> readme, manual;
    for (const DocumentedRow& row : Readme().*table) readme.push_back(row.keys);
    for (const DocumentedRow& row : Manual().*table) manual.push_back(row.keys);
    EXPECT_EQ(readme, manual);
  }
}

}  // namespace
}  // namespace acctinfo
