// The judging of a node folder's facts, on facts made up by hand: a good node's facts
// give nothing but OK lines and exit code 0, and each broken fact gives its own WARN or
// FAIL line, naming the problem and the door's own line where the door would stop.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "check/check_findings.h"
#include "check/check_texts.h"
#include "tests/check/check_support.h"

namespace acctinfo {
namespace {

// The error and the link target keep their defaults; a row that needs an errno or a dangling link
// sets them afterwards.
PathFacts OnDisk(const std::string& path, PathKind kind, int64_t size = 0) {
  PathFacts facts;
  facts.path = path;
  facts.kind = kind;
  facts.size = size;
  return facts;
}

// The results of the two opens are not set here: their defaults stand for success, and a row makes
// an open fail by storing a DOS code such as 2 or 5. The size given here is what the judging
// divides into records, so it must agree with the header and the node count in GoodFacts.
BbsFileFacts GoodFile(const std::string& dosName, const std::string& path, int64_t size) {
  BbsFileFacts file;
  file.dosName = dosName;
  file.mapped = {0, path};
  file.onDisk = OnDisk(path, PathKind::RegularFile, size);
  file.fileSystemKnown = true;
  file.typeKnown = true;
  file.fileSystemType = 0xEF53;
  file.rules = RulesOfKind(FileSystemKind::Local);
  file.mountInfoRead = true;
  file.mount.lookup = MountLookup::Found;
  file.mount.entry = MountEntry{"ext4", "/dev/sda1", "/", {"rw"}};
  // The 5000 is the probe's waiting time in milliseconds, which the finding for a lock call
  // without an answer gives as 5 s.
  file.locks = LockProbeFacts{LockProbe::KeptApart, 0, 5000};
  return file;
}

// A message file in the message folder C:\BBS\ACCTINFO\ that opens, with its lines.
MessageFileFacts MessageOn(const std::string& name, int lines) {
  // The DOS folder and the Linux folder are fixed, and have to match the message folder that
  // GoodFacts sets up. The file is made as present; a caller that wants it absent sets the kind to
  // Missing afterwards, as GoodFacts does for level 10.
  MessageFileFacts file;
  file.dosName = "C:\\BBS\\ACCTINFO\\" + name;
  file.mapped = {0, "/srv/bbs/BBS/ACCTINFO/" + name};
  file.onDisk = OnDisk(file.mapped.path, PathKind::RegularFile, 90);
  file.lines = lines;
  return file;
}

// The folder as the BBS writes it and the Linux path it leads to are given apart, and nothing here
// checks that they agree. The drive's facts are the same for each folder, so a row that breaks
// drive C has to change them in the data path and the message folder alike.
FolderFacts DriveCFolder(const std::string& written, const std::string& path) {
  FolderFacts folder;
  folder.written = written;
  folder.drive = DriveFacts{true, 'C', "ACCTINFO_DRIVE_C", "/srv/bbs",
                            OnDisk("/srv/bbs", PathKind::Folder)};
  folder.mapped = {0, path};
  folder.onDisk = OnDisk(path, PathKind::Folder);
  return folder;
}

// Node 1 of a BBS of four, its files on drive C (/srv/bbs), user 2 of six online, level
// 20 with a message file of its own.
NodeFacts GoodFacts() {
  // The numbers depend on one another. USER.SL2 has 12 + 6 * 300 = 1812 bytes, so the header must
  // say 300 and 12 and the caller must be one of users 1 to 6. NODES.SL2 has 640 bytes, five
  // records of 128 for numbers 0 to 4, as four nodes need. Changing one number without the others
  // brings a WARN or FAIL into each test that starts from here.
  NodeFacts facts;
  facts.nodeFolder = "/srv/bbs/BBS/NODE1";
  facts.folder = OnDisk(facts.nodeFolder, PathKind::Folder);
  facts.entered = true;
  facts.nodeFolderConfig = OnDisk("CONFIG.SL2", PathKind::RegularFile, 6858);
  facts.place = ConfigPlace::NodeFolder;
  facts.configSize = 6858;
  facts.config = GoodFile("CONFIG.SL2", "CONFIG.SL2", 6858);
  facts.configRead = true;
  ConfigRecord& config = facts.bbsConfig;
  config.bbsName = "Silver Lining";
  config.nodeNumber = 1;
  config.nodeCount = 4;
  config.configVersion = 210;
  config.dataPath = "C:\\BBS\\DATA\\";
  // Levels 10 and 20 here and the two entries of levelFiles below describe the same level table,
  // so they have to be changed together.
  config.levelTable[0].levelName = "New User";
  config.levelTable[0].profile.mainLevel = 10;
  config.levelTable[1].levelName = "Validated User";
  config.levelTable[1].profile.mainLevel = 20;
  facts.dataPath = DriveCFolder("C:\\BBS\\DATA\\", "/srv/bbs/BBS/DATA");
  facts.user = GoodFile("C:\\BBS\\DATA\\USER.SL2", "/srv/bbs/BBS/DATA/USER.SL2", 12 + 6 * 300);
  facts.headerRead = true;
  facts.header = UserFileHeader{300, 12};
  facts.nodeFiles[0] = GoodFile("C:\\BBS\\DATA\\NODES.SL2", "/srv/bbs/BBS/DATA/NODES.SL2", 640);
  // This is an index into nodeFiles: 0 is the file in the data path, 1 the one in the BBS folder,
  // and -1 means that neither can be used.
  facts.nodeFileUsed = 0;
  facts.nodeRecordRead = true;
  // The node's record names user 2, and the caller's record below has to be that user's: its
  // level, 20, selects the message file that is shown.
  facts.nodeRecord = NodeRecord{2};
  facts.callerRecordRead = true;
  facts.callerRecord.profile.mainLevel = 20;
  facts.messageFolderGiven = true;
  facts.messagePath = "C:\\BBS\\ACCTINFO\\";
  facts.messageFolder = DriveCFolder("C:\\BBS\\ACCTINFO\\", "/srv/bbs/BBS/ACCTINFO");
  facts.generalMessage = MessageOn("ACCTINFO.MES", 4);
  facts.levelFiles = {{10, "New User", true, false, MessageOn("ACCTINFO.10", 0)},
                      {20, "Validated User", true, true, MessageOn("ACCTINFO.20", 2)}};
  // MessageOn makes a file that is there, so level 10's is taken away here. Its ownFile is false
  // to match, and callers of that level fall back to ACCTINFO.MES.
  facts.levelFiles[0].file.onDisk.kind = PathKind::Missing;
  // This is the index in levelFiles of the caller's level, here level 20. It is -1 when the
  // caller's record was not read, since the level is then unknown.
  facts.callerLevelFile = 1;
  return facts;
}

TEST(CheckFindings, AGoodNodeGivesOnlyOkLines) {
  // The whole list is compared, so the order of the findings and the absence of any further line
  // are held as well as the words. A new check that speaks about a good node needs its line here,
  // at its place in the order.
  const std::vector<Finding> findings = JudgeNodeFacts(GoodFacts());
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed);
  EXPECT_EQ(Lines(findings), (std::vector<std::string>{
      "OK   node folder /srv/bbs/BBS/NODE1",
      "OK   CONFIG.SL2 found in the node folder: 6858 bytes, version 210",
      "OK   BBS \"Silver Lining\", node 1 of 4 nodes",
      "OK   CONFIG.SL2: readable and writable by this user",
      "OK   CONFIG.SL2: on ext4 at / (type 0xEF53); the door's rules for local disks: a short "
      "lock around each read and write, under flock for the nodes of DOS emulators on this machine whose "
      "drives take flock and OFD locks",
      "OK   CONFIG.SL2: region locks keep two processes apart (a lock far past the records, "
      "seen by a second process)",
      "OK   drive C: is /srv/bbs (ACCTINFO_DRIVE_C)",
      "OK   data path C:\\BBS\\DATA\\ is /srv/bbs/BBS/DATA",
      "OK   USER.SL2 is /srv/bbs/BBS/DATA/USER.SL2: 1812 bytes, 6 records of 300 bytes from "
      "byte 12",
      "OK   USER.SL2: readable and writable by this user",
      "OK   USER.SL2: on ext4 at / (type 0xEF53); the door's rules for local disks: a short "
      "lock around each read and write, under flock for the nodes of DOS emulators on this machine whose "
      "drives take flock and OFD locks",
      "OK   USER.SL2: region locks keep two processes apart (a lock far past the records, seen "
      "by a second process)",
      "OK   NODES.SL2 is /srv/bbs/BBS/DATA/NODES.SL2, in the data path: 640 bytes, 5 records",
      "OK   NODES.SL2: readable and writable by this user",
      "OK   NODES.SL2: on ext4 at / (type 0xEF53); the door's rules for local disks: a short "
      "lock around each read and write, under flock for the nodes of DOS emulators on this machine whose "
      "drives take flock and OFD locks",
      "OK   NODES.SL2: region locks keep two processes apart (a lock far past the records, "
      "seen by a second process)",
      "OK   node 1 has its record in NODES.SL2",
      "OK   the caller on node 1 is user 2, whose record is in USER.SL2",
      "OK   message folder C:\\BBS\\ACCTINFO\\ is /srv/bbs/BBS/ACCTINFO",
      "OK   ACCTINFO.MES is there, in the message folder: /srv/bbs/BBS/ACCTINFO/ACCTINFO.MES, 4 "
      "lines",
      "OK   levels with a file of their own: 20 (Validated User); the level table's others are "
      "shown ACCTINFO.MES",
      "OK   the caller on node 1, of level 20, is shown ACCTINFO.20: 2 lines",
  }));
}


// The BBS's texts may hold control characters, a name chosen to send escape sequences
// among them; the sysop's terminal is shown each as its PC glyph, the DOS character set
// in UTF-8, never a control of its own.
TEST(CheckFindings, ControlCharactersOfTheBbsFilesNeverReachTheTerminal) {
  NodeFacts facts = GoodFacts();
  // These are an escape character at the front, as a terminal sequence would begin, and a DEL at
  // the end. They must come out as the arrow U+2190 and the house U+2302, with the harmless "[2J"
  // left as plain text.
  facts.bbsConfig.bbsName = "\x1b[2JSilver\x7f";
  // A hex escape takes in every hex digit that follows it, so the letter after \x81 must not be
  // one of 0-9 or A-F; the T ends it here. Byte 0x0c is shown as U+2640, and 0x81, a letter in the
  // DOS character set, as U+00FC.
  const std::string dataPath = std::string("C:\\BBS\\D\x0c\x81TA\\");
  facts.bbsConfig.dataPath = dataPath;
  // GoodFacts has already built this name from the plain data path, so changing the configuration
  // alone would leave the quoted door line without its control characters.
  facts.user.dosName = dataPath + "USER.SL2";
  facts.nodeRecord = NodeRecord{0};  // nobody online: the check quotes the user file's name
  // With user 0 on the node there is no caller's record to read and no level to choose a file by,
  // so both facts are withdrawn to agree with the node's record.
  facts.callerRecordRead = false;
  facts.callerLevelFile = -1;
  const std::vector<Finding> findings = JudgeNodeFacts(facts);
  const std::vector<std::string> lines = Lines(findings);
  for (const std::string& line : lines) {
    for (char c : line) {
      // Where char is signed, the UTF-8 bytes of the glyphs are negative and would fail the test
      // for 32 and above. As unsigned values they are 128 or more and pass, while 0 to 31 and 127
      // do not.
      const auto code = static_cast<uint8_t>(c);
      EXPECT_TRUE(code >= 32 && code != 127) << "control " << int{code} << " in: " << line;
    }
  }
  // The loop above would also pass if the texts were dropped altogether, so these searches make
  // sure that each character is shown as its glyph.
  auto shows = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(shows("BBS \"\u2190[2JSilver\u2302\", node 1 of 4 nodes"));
  EXPECT_TRUE(shows("\"READ Error 100 on file C:\\BBS\\D\u2640\u00fcTA\\USER.SL2\""));
}
// A row changes the good facts through a plain function pointer, so its lambda can capture
// nothing, and a named function such as NotInNodeFolder can stand in its place. The exit code
// belongs to all the findings together, not to the one the row looks for: a row may expect an OK
// line and still exit with 1, because the same change makes another finding fail.
struct FindingCase {
  const char* what;
  void (*change)(NodeFacts&);
  Verdict verdict;
  const char* text;  // a part of the finding's text
  int exitCode;
  const char* absent = nullptr;  // a text that no finding may hold
};

// GoogleTest finds this by the argument's namespace and uses it to name a failing row. Without it
// the row would be printed as raw bytes.
void PrintTo(const FindingCase& c, std::ostream* out) { *out << c.what; }

// The facts about the file itself are reset too. Left as GoodFacts made them, they would still
// describe a CONFIG.SL2 that opens and keeps its locks, though none was found. The 2 is the DOS
// code for a file that is not there.
void NotInNodeFolder(NodeFacts& f) {
  f.place = ConfigPlace::Nowhere;
  f.nodeFolderConfig = OnDisk("CONFIG.SL2", PathKind::Missing);
  f.nodeFolderSearch = 2;
  f.configRead = false;
  f.config = BbsFileFacts{};
}

// The node's record names the user, whose record the door's read does not get.
void CallerRecordFails(NodeFacts& f, int32_t user, DosCode code) {
  // The code decides what is said: 100, the end of the file, means the user has no record; 30 is a
  // disk fault; and 5 together with a holder is another process's lock. The level is part of the
  // record that was not read, so no level file is chosen.
  f.nodeRecord.userRecordNumber = user;
  f.callerRecordRead = false;
  f.callerRecordReading.code = code;
  f.callerLevelFile = -1;
}

// The number and the missing record are set together, because the good facts hold a record that
// was read for node 1.
void NoRecordFor(NodeFacts& f, int16_t node) {
  f.bbsConfig.nodeNumber = node;
  f.nodeRecordRead = false;
}

// Each row starts from fresh good facts, so rows do not affect one another and their order is
// free. A change has to leave facts that could occur together, for example no header read from a
// file that does not open. The sizes of the node file are multiples of 128 with something over:
// 300 is 2 * 128 + 44, below the 640 that four nodes need, so the door writes over the 44 bytes,
// while 690 is 5 * 128 + 50 and its tail stays.
const FindingCase kFindingCases[] = {
    // The node folder.
    {"node folder not there",
     [](NodeFacts& f) { f.folder.kind = PathKind::Missing; f.entered = false; }, Verdict::Fail,
     "node folder /srv/bbs/BBS/NODE1 is not there. Give the folder that holds the node's "
     "CONFIG.SL2.", 1},
    {"node folder a dangling link",
     [](NodeFacts& f) {
       // The kind alone says that the link leads nowhere; the target is stored because the finding
       // quotes it, so that the sysop sees which path is stale.
       f.folder.kind = PathKind::DanglingLink;
       f.folder.linkTarget = "/srv/old/NODE1";
       f.entered = false;
     },
     Verdict::Fail, "is a symbolic link to /srv/old/NODE1, which does not exist", 1},
    {"node folder a file",
     [](NodeFacts& f) { f.folder.kind = PathKind::RegularFile; f.entered = false; }, Verdict::Fail,
     "node folder /srv/bbs/BBS/NODE1 is a file, not a folder.", 1},
    {"node folder not to be entered",
     [](NodeFacts& f) { f.entered = false; f.enterError = EACCES; }, Verdict::Fail,
     "cannot be entered: no permission for the user it runs as (Permission denied). Give the user "
     "the BBS runs doors as search permission on every folder on the way to it.", 1},
    // CONFIG.SL2.
    {"not a node, no REVIV", NotInNodeFolder, Verdict::Fail,
     "CONFIG.SL2: not in the node folder, and REVIV is not set: the door says \"Error!  Could "
     "not find CONFIG.SL2 file in path.\"", 1},
    {"CONFIG.SL2 a dangling link",
     [](NodeFacts& f) {
       // The call comes first because it marks CONFIG.SL2 as missing; the next line then replaces
       // that with the dangling link. In the other order the link would be lost.
       NotInNodeFolder(f);
       f.nodeFolderConfig = OnDisk("CONFIG.SL2", PathKind::DanglingLink);
       f.nodeFolderConfig.linkTarget = "../CONFIG.SL2";
     },
     Verdict::Fail, "(CONFIG.SL2 is a symbolic link to ../CONFIG.SL2, which does not exist)", 1},
    {"REVIV names a folder without one",
     [](NodeFacts& f) {
       // REVIV is given without its last backslash while the folder made from it has one, and the
       // finding must show both forms, the variable as set and the folder that was searched.
       NotInNodeFolder(f);
       f.revivSet = true;
       f.reviv = "C:\\BBS";
       f.bbsFolder = DriveCFolder("C:\\BBS\\", "/srv/bbs/BBS");
     },
     Verdict::Fail,
     "nor in the BBS folder C:\\BBS\\ that REVIV=C:\\BBS names (/srv/bbs/BBS): the door says",
     1},
    {"found through REVIV only",
     [](NodeFacts& f) {
       // Finding the file through REVIV is still a failure, since the node number is read from the
       // node folder's own copy. The code 2 of that open becomes the 002 in the door's line.
       f.place = ConfigPlace::Reviv;
       f.nodeFolderConfig = OnDisk("CONFIG.SL2", PathKind::Missing);
       f.localConfigOpen = 2;
       f.revivSet = true;
       f.reviv = "C:\\BBS";
       f.bbsFolder = DriveCFolder("C:\\BBS\\", "/srv/bbs/BBS");
     },
     Verdict::Fail,
     "reads this node's number from the node folder's own, and stops with \"Runtime error 002 "
     "at open of CONFIG.SL2.\"", 1},
    {"CONFIG.SL2 of 6857 bytes",
     [](NodeFacts& f) { f.configSize = 6857; f.configRead = false; }, Verdict::Fail,
     "CONFIG.SL2 found in the node folder is 6857 bytes long, not 6858: the door stops with "
     "\"Version mismatch -- Please run CONFIG program\"", 1},
    {"version 199", [](NodeFacts& f) { f.bbsConfig.configVersion = 199; }, Verdict::Fail,
     "has version 199, below 200: the door stops with \"Version mismatch -- Please run CONFIG "
     "program\"", 1},
    {"version 0x8000 reads as negative", [](NodeFacts& f) { f.bbsConfig.configVersion = -32768; },
     Verdict::Fail, "has version -32768, below 200", 1},
    {"CONFIG.SL2 readable only",
     [](NodeFacts& f) {
       // The read-only open keeps its success, which is what makes the finding say readable but
       // not writable. The errno adds the cause in the system's words and leads to the advice on
       // permissions.
       f.config.openReadWrite = 5;
       f.config.readWriteError = EACCES;
     },
     Verdict::Fail,
     "CONFIG.SL2: readable but not writable by this user (access denied (5), no permission for "
     "the user it runs as (Permission denied)): the door opens it for reading and writing, and "
     "says \"Error!  Could not find CONFIG.SL2 file in path.\". Give the user the BBS runs doors "
     "as read and write permission on it.", 1},
    {"CONFIG.SL2 unreadable",
     [](NodeFacts& f) {
       // With both opens refused the record cannot have been read either, so configRead has to go
       // with them; the number of nodes is then unknown to the judging.
       f.config.openReadWrite = f.config.openReadOnly = 5;
       f.configRead = false;
     },
     Verdict::Fail, "CONFIG.SL2: neither readable nor writable by this user", 1},
    {"CONFIG.SL2 unreadable is still found",
     [](NodeFacts& f) {
       // The facts are those of the row before, looked at for another finding: the file is there
       // with its right size, which is said as OK. The exit code is still 1 through the finding
       // about the failed opens.
       f.config.openReadWrite = f.config.openReadOnly = 5;
       f.configRead = false;
     },
     Verdict::Ok, "CONFIG.SL2 found in the node folder: 6858 bytes", 1},
    {"locks of an unreadable CONFIG.SL2 weigh as for several nodes",
     [](NodeFacts& f) {
       // The node count comes from the record, which was not read. Without it the judging may not
       // assume a BBS of one node, where the same lock result would be no more than a warning, so
       // this has to fail.
       f.config.openReadOnly = 0;
       f.config.openReadWrite = 5;
       f.config.locks.outcome = LockProbe::NotKeptApart;
       f.configRead = false;
     },
     Verdict::Fail, "CONFIG.SL2: a region lock that one process took was not seen by another", 1},
    {"no nodes", [](NodeFacts& f) { f.bbsConfig.nodeCount = 0; }, Verdict::Warn,
     "CONFIG.SL2 gives 0 nodes: set the number of nodes", 0},
    {"node number above the node count, its record there",
     [](NodeFacts& f) { f.bbsConfig.nodeNumber = 5; f.nodeFiles[0].onDisk.size = 768; },
     Verdict::Warn, "node number 5 is not one of the BBS's nodes 1 to 4", 0},
    // Drives and the data path.
    {"drive not set",
     [](NodeFacts& f) {
       // The data path and the message folder are on the same drive, so both get the same facts.
       // Were one left as it was, drive C would be set and not set at once.
       f.dataPath.drive.folder.clear();
       f.dataPath.drive.onDisk = PathFacts{};
       f.messageFolder.drive = f.dataPath.drive;
     },
     Verdict::Fail,
     "drive C: has no folder: the data path C:\\BBS\\DATA\\ names it, and ACCTINFO_DRIVE_C is "
     "not set. Set ACCTINFO_DRIVE_C to the Linux folder that stands for drive C:", 1},
    {"drive variable names nothing",
     [](NodeFacts& f) {
       // The folder and the look at it are changed together, as the finding quotes the variable's
       // value first and then the path that is not there.
       f.dataPath.drive.folder = "/srv/nothing";
       f.dataPath.drive.onDisk = OnDisk("/srv/nothing", PathKind::Missing);
     },
     Verdict::Fail, "ACCTINFO_DRIVE_C=/srv/nothing names no folder: /srv/nothing is not there.", 1},
    {"drive variable names a file",
     [](NodeFacts& f) { f.dataPath.drive.onDisk.kind = PathKind::RegularFile; }, Verdict::Fail,
     "ACCTINFO_DRIVE_C=/srv/bbs names no folder: /srv/bbs is a file, not a folder.", 1},
    {"data path a file", [](NodeFacts& f) { f.dataPath.onDisk.kind = PathKind::RegularFile; },
     Verdict::Fail, "data path C:\\BBS\\DATA\\ leads to /srv/bbs/BBS/DATA, which is a file, not a "
                    "folder.", 1},
    {"data path through a missing folder", [](NodeFacts& f) { f.dataPath.mapped.code = 3; },
     Verdict::Fail, "data path C:\\BBS\\DATA\\ leads nowhere: a folder on the way to "
                    "/srv/bbs/BBS/DATA is not there.", 1},
    {"data path without its backslash",
     [](NodeFacts& f) { f.dataPath.written = f.bbsConfig.dataPath = "C:\\BBS\\DATA"; },
     Verdict::Warn, "data path C:\\BBS\\DATA does not end in a backslash: the door puts the file "
                    "names right after it (C:\\BBS\\DATAUSER.SL2).", 0},
    // USER.SL2.
    {"no USER.SL2",
     [](NodeFacts& f) {
       // The missing file shows in three facts: the look at the path, the code 2 of both opens,
       // and the header that was not read. The door's line speaks of CONFIG.SL2 although USER.SL2
       // is the file that does not open, so the finding has to name the right one itself.
       f.user.onDisk.kind = PathKind::Missing;
       f.user.openReadWrite = f.user.openReadOnly = 2;
       f.headerRead = false;
     },
     Verdict::Fail, "USER.SL2 does not open at /srv/bbs/BBS/DATA/USER.SL2 (no such file): the "
                    "door says \"Error!  Could not find CONFIG.SL2 file in path.\"", 1},
    {"USER.SL2 a folder",
     [](NodeFacts& f) {
       // DOS code 5 by itself would read as access denied. The kind of the path gives the better
       // cause, a folder where the file should be, and the finding must prefer it.
       f.user.onDisk.kind = PathKind::Folder;
       f.user.openReadWrite = f.user.openReadOnly = 5;
       f.headerRead = false;
     },
     Verdict::Fail, "(it is a folder, not a file)", 1},
    {"USER.SL2 behind a folder the user may not search",
     [](NodeFacts& f) {
       // The look at the file failed on the way to it, so nothing is known about the file's own
       // permissions. The advice must therefore be search permission on the folders, not read and
       // write permission on the file.
       f.user.onDisk.kind = PathKind::NotReachable;
       f.user.onDisk.error = EACCES;
       f.user.openReadWrite = f.user.openReadOnly = 5;
       f.headerRead = false;
     },
     Verdict::Fail, "(it cannot be looked at: no permission for the user it runs as (Permission "
                    "denied)): the door says \"Error!  Could not find CONFIG.SL2 file in path.\". "
                    "Give the user the BBS runs doors as search permission on every folder on the "
                    "way to it.", 1},
    {"USER.SL2 shorter than its header",
     [](NodeFacts& f) { f.headerRead = false; f.headerReading.code = 100; }, Verdict::Fail,
     "its header cannot be read (the file ends too soon (100)): the door stops with \"READ Error "
     "100 on file C:\\BBS\\DATA\\USER.SL2\". A file shorter than its 12-byte header is damaged: "
     "restore it from a backup.", 1},
    // A damaged header stops the door only for the callers whose record it misplaces.
    {"record size 0", [](NodeFacts& f) { f.header.recordSize = 0; }, Verdict::Warn,
     "its header gives the record size 0, so the door shows every caller an empty account", 0},
    {"records shorter than the door reads", [](NodeFacts& f) { f.header.recordSize = 200; },
     Verdict::Warn, "its records of 200 bytes are shorter than the 218 the door reads of one", 0},
    {"a first record before the file's start", [](NodeFacts& f) { f.header.dataOffset = -4; },
     Verdict::Warn, "puts the first record at byte -4", 0},
    {"USER.SL2 ends in part of a record", [](NodeFacts& f) { f.user.onDisk.size += 100; },
     Verdict::Warn, "USER.SL2 ends in part of a record (100 of 300 bytes)", 0},
    // NODES.SL2 and the caller.
    {"no record for the node",
     [](NodeFacts& f) { NoRecordFor(f, 7); }, Verdict::Fail,
     "node 7 has no record in NODES.SL2, whose records are 0 to 4 once the door has lengthened "
     "it: the door stops with \"READ Error 100 on file C:\\BBS\\DATA\\NODES.SL2\"", 1},
    {"a negative node number", [](NodeFacts& f) { NoRecordFor(f, -1); }, Verdict::Fail,
     "node -1 has no record in NODES.SL2", 1},
    {"a node file the door lengthens", [](NodeFacts& f) { f.nodeFiles[0].onDisk.size = 384; },
     Verdict::Ok, "NODES.SL2: the door lengthens it to 5 records (0 to 4) with empty ones", 0},
    {"a node record the lengthening writes", [](NodeFacts& f) {
       // 128 bytes hold record 0 alone, while node 1's record is bytes 128 to 255. The door
       // lengthens the file to five records with empty ones, so node 1 would get an empty record
       // that names user 0. That is a node with nobody online, not a missing record, hence a
       // warning and exit code 0.
       f.nodeFiles[0].onDisk.size = 128;
       f.nodeRecordRead = false;
     },
     Verdict::Warn, "nobody is online on node 1 now (its record names user 0)", 0},
    {"a partial node record the door overwrites",
     [](NodeFacts& f) { f.nodeFiles[0].onDisk.size = 300; }, Verdict::Warn,
     "NODES.SL2 ends in part of a record (44 bytes): the door overwrites it with an empty record",
     0},
    {"a partial node record the door leaves",
     [](NodeFacts& f) { f.nodeFiles[0].onDisk.size = 690; }, Verdict::Warn,
     "NODES.SL2 ends in part of a record (50 bytes): the door leaves it as it is.", 0},
    {"NODES.SL2 in the BBS folder",
     [](NodeFacts& f) {
       // The copy has to be made while the first entry is still good, since it gives the second
       // its size, opens and locks. After that the data path's file is marked as missing, and the
       // index moves to 1.
       f.nodeFiles[1] = f.nodeFiles[0];
       f.nodeFiles[1].dosName = "NODES.SL2";
       f.nodeFiles[1].mapped.path = "NODES.SL2";
       f.nodeFiles[0].onDisk.kind = PathKind::Missing;
       f.nodeFiles[0].openReadWrite = f.nodeFiles[0].openReadOnly = 2;
       // An OK is expected although the data path has no node file, as the BBS folder is the
       // second place the door looks in.
       f.nodeFileUsed = 1;
     },
     Verdict::Ok, "NODES.SL2 is NODES.SL2 in the node folder, in the BBS folder, here the node "
                  "folder, as the data path has none that opens", 0},
    {"NODES.SL2 of the data path passed over",
     [](NodeFacts& f) {
       // The good entry is copied before the first one is spoiled, so only the data path's file
       // refuses to open.
       f.nodeFiles[1] = f.nodeFiles[0];
       f.nodeFiles[1].mapped.path = "NODES.SL2";
       // The read-only open still succeeds. A file that can be read but not written is passed over
       // all the same, since the door needs it for both.
       f.nodeFiles[0].openReadWrite = 5;
       f.nodeFileUsed = 1;
     },
     Verdict::Warn, "NODES.SL2 in the data path (/srv/bbs/BBS/DATA/NODES.SL2) is passed over, as "
                    "it does not open for reading and writing: access denied (5)", 0},
    {"NODES.SL2 of the data path that is CONFIG.SL2",
     [](NodeFacts& f) {
       // The mark is set on the first entry after the copy, so the second stays an ordinary node
       // file that the door can use.
       f.nodeFiles[1] = f.nodeFiles[0];
       f.nodeFiles[1].mapped.path = "NODES.SL2";
       f.nodeFiles[0].isBbsConfig = true;
       f.nodeFileUsed = 1;
     },
     Verdict::Warn, "is passed over, as it is the BBS's CONFIG.SL2 itself, which the door does "
                    "not lengthen as a node file: the door uses the one in the BBS folder, here "
                    "the node folder. Make NODES.SL2 a file of its own, not a link to "
                    "CONFIG.SL2.", 0},
    {"NODES.SL2 where a NUL ends the data path at CONFIG.SL2's name",
     [](NodeFacts& f) {
       // The length must be given, because a string made from the literal alone would stop at the
       // NUL. The name before it has 23 characters, the NUL is one and NODES.SL2 nine, 33 in all;
       // a change to the text needs a new count.
       f.nodeFiles[0].dosName = std::string("C:\\BBS\\NODE1\\CONFIG.SL2\0NODES.SL2", 33);
       f.nodeFiles[0].isBbsConfig = true;
       // The BBS folder has no file to fall back on, so index -1 follows and the finding is a
       // failure. With one there, as in the row before, it would be a warning.
       f.nodeFiles[1].mapped = {0, "NODES.SL2"};
       f.nodeFiles[1].openReadWrite = f.nodeFiles[1].openReadOnly = 2;
       f.nodeFileUsed = -1;
     },
     Verdict::Fail, "(NODES.SL2 in the node folder: no such file): the door says \"Error!  Could "
                    "not find CONFIG.SL2 file in path.\". A NUL ends the data path there: set the "
                    "data path in the BBS's CONFIG program.", 1},
    {"NODES.SL2 nowhere",
     [](NodeFacts& f) {
       f.nodeFiles[0].onDisk.kind = PathKind::Missing;
       f.nodeFiles[0].openReadWrite = f.nodeFiles[0].openReadOnly = 2;
       // The second entry was empty in the good facts, so it needs its path as well as its codes:
       // the finding names both places that were tried, each with its own cause.
       f.nodeFiles[1].mapped = {0, "NODES.SL2"};
       f.nodeFiles[1].openReadWrite = f.nodeFiles[1].openReadOnly = 2;
       f.nodeFileUsed = -1;
     },
     Verdict::Fail,
     "NODES.SL2 opens neither in the data path (/srv/bbs/BBS/DATA/NODES.SL2: no such file) nor "
     "in the BBS folder, here the node folder (NODES.SL2 in the node folder: no such file)", 1},
    {"nobody online", [](NodeFacts& f) { f.nodeRecord.userRecordNumber = 0; }, Verdict::Warn,
     "nobody is online on node 1 now (its record names user 0): started now, the door would "
     "stop with \"READ Error 100 on file C:\\BBS\\DATA\\USER.SL2\"", 0},
    {"a caller past the last user", [](NodeFacts& f) { CallerRecordFails(f, 7, 100); },
     Verdict::Fail, "node 1's record names user 7, who has no record in USER.SL2: the door stops "
                    "with \"READ Error 100 on file C:\\BBS\\DATA\\USER.SL2\"", 1},
    {"the last user", [](NodeFacts& f) { f.nodeRecord.userRecordNumber = 6; }, Verdict::Ok,
     "the caller on node 1 is user 6, whose record is in USER.SL2", 0},
    {"a caller whose record cannot be read",
     [](NodeFacts& f) { CallerRecordFails(f, 2, 30); }, Verdict::Fail,
     "USER.SL2: user 2's record cannot be read (read fault (30)): the door stops with \"READ "
     "Error 30 on file C:\\BBS\\DATA\\USER.SL2\". Check the disk and the mount", 1},
    {"a negative caller", [](NodeFacts& f) { f.nodeRecord.userRecordNumber = -3; }, Verdict::Fail,
     "node 1's record names user -3, who has no record", 1},
    // Sharing.
    {"locks that do not keep processes apart",
     [](NodeFacts& f) { f.user.locks.outcome = LockProbe::NotKeptApart; }, Verdict::Fail,
     "USER.SL2: a region lock that one process took was not seen by another", 1},
    {"locks that do not keep processes apart, one node",
     [](NodeFacts& f) {
       // The same lock result fails in the row before. Here one node has no other to be kept apart
       // from, so it weighs as a warning.
       f.user.locks.outcome = LockProbe::NotKeptApart;
       f.bbsConfig.nodeCount = 1;
     },
     Verdict::Warn, "This does no harm while the BBS has one node.", 0},
    {"no locks on the file system",
     [](NodeFacts& f) { f.user.locks = LockProbeFacts{LockProbe::LockRefused, EOPNOTSUPP, 5000}; },
     Verdict::Fail, "USER.SL2: a region lock is refused here (Operation not supported): the door "
                    "stops with \"Share not detected.  Load SHARE.EXE or equivalent.\"", 1},
    {"no locks on the file system, one node",
     [](NodeFacts& f) {
       // One node turns this into a warning too, and the words change with it: the finding names
       // the file system's lack of locks and not a line that stops the door.
       f.user.locks = LockProbeFacts{LockProbe::LockRefused, EOPNOTSUPP, 5000};
       f.bbsConfig.nodeCount = 1;
     },
     Verdict::Warn, "USER.SL2: this file system keeps no region locks (Operation not supported)",
     0},
    {"out of locks",
     [](NodeFacts& f) { f.user.locks = LockProbeFacts{LockProbe::LockRefused, ENOLCK, 5000}; },
     Verdict::Fail, "the door stops with \"SHARE buffer overflow\"", 1},
    {"a lock service that does not answer",
     [](NodeFacts& f) { f.user.locks = LockProbeFacts{LockProbe::NoAnswer, 0, 5000}; },
     Verdict::Fail, "USER.SL2: a lock call did not come back within 5 s", 1},
    {"a probe that could not ask",
     [](NodeFacts& f) { f.user.locks = LockProbeFacts{LockProbe::ProbeFailed, EIO, 5000}; },
     Verdict::Warn, "could not be tested: the second process could not ask (Input/output error)",
     0},
    // The message folder.
    {"no ACCTINFO.MES",
     [](NodeFacts& f) {
       // The code 2 is what the door's line shows as 002, and the kind gives the cause in words.
       // The caller's own level file stays, so the failure concerns the callers of other levels.
       f.generalMessage.open = 2;
       f.generalMessage.onDisk.kind = PathKind::Missing;
     },
     Verdict::Fail, "ACCTINFO.MES does not open at /srv/bbs/BBS/ACCTINFO/ACCTINFO.MES (no such "
                    "file): the door stops with \"Runtime error 002 at open of "
                    "C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\" for every caller whose level has no file "
                    "of its own. Put an ACCTINFO.MES there.", 1},
    {"no level file of its own", [](NodeFacts& f) { f.levelFiles[1].ownFile = false; },
     Verdict::Ok, "no level of the level table has a file of its own: their callers are shown "
                  "ACCTINFO.MES", 0},
    {"message folder without its backslash",
     [](NodeFacts& f) { f.messageFolder.written = "C:\\BBS\\ACCTINFO"; }, Verdict::Warn,
     "message folder C:\\BBS\\ACCTINFO does not end in a backslash: the door puts the file names "
     "right after it (C:\\BBS\\ACCTINFOACCTINFO.MES).", 0},
    {"no message folder given",
     [](NodeFacts& f) {
       // Without a folder the file names stand alone, so the message path is emptied and both
       // names of ACCTINFO.MES lose their folder. The finding then has to say that the node folder
       // is meant.
       f.messageFolderGiven = false;
       f.messagePath.clear();
       f.generalMessage.dosName = "ACCTINFO.MES";
       f.generalMessage.mapped.path = "ACCTINFO.MES";
     },
     Verdict::Ok, "message folder not given: the door, run without its second parameter, looks "
                  "for the message files in the node folder, and so does the check", 0},
    {"no message folder given, and none in the node folder",
     [](NodeFacts& f) {
       // The advice differs from that for a given folder: besides putting the file there, the
       // sysop may have left out the second parameter, so the finding offers that as well.
       f.messageFolderGiven = false;
       f.messagePath.clear();
       f.generalMessage.dosName = "ACCTINFO.MES";
       f.generalMessage.mapped.path = "ACCTINFO.MES";
       f.generalMessage.onDisk = OnDisk("ACCTINFO.MES", PathKind::Missing);
       f.generalMessage.open = 2;
       // Level 20 loses its own file too, so that the caller online depends on the missing
       // ACCTINFO.MES.
       f.levelFiles[1].ownFile = false;
     },
     Verdict::Fail, "ACCTINFO.MES does not open at ACCTINFO.MES in the node folder (no such "
                    "file): the door stops with \"Runtime error 002 at open of ACCTINFO.MES.\" for "
                    "every caller whose level has no file of its own. Put an ACCTINFO.MES in the "
                    "node folder, or give the door, and the check, the message folder as their "
                    "second parameter.", 1},
    // Each road of the level message, for the caller online now and for a level's callers.
    {"the caller's level has no file of its own, and no ACCTINFO.MES",
     [](NodeFacts& f) {
       // Without a file of its own, level 20 falls back to ACCTINFO.MES, which is missing. The
       // general finding is given as before; this row looks for the one that says it of the caller
       // who is online now.
       f.levelFiles[1].ownFile = false;
       f.generalMessage.open = 2;
       f.generalMessage.onDisk.kind = PathKind::Missing;
     },
     Verdict::Fail, "the caller on node 1, of level 20, is shown ACCTINFO.MES, which does not open "
                    "(no such file): the door stops with \"Runtime error 002 at open of "
                    "C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\"", 1},
    {"ACCTINFO.MES a folder",
     [](NodeFacts& f) {
       // The code still gives the 005 of the door's line, but the cause is taken from the kind, so
       // the sysop reads that a folder is in the way and not that access is denied.
       f.generalMessage.open = 5;
       f.generalMessage.openError = EISDIR;
       f.generalMessage.onDisk.kind = PathKind::Folder;
     },
     Verdict::Fail, "ACCTINFO.MES does not open at /srv/bbs/BBS/ACCTINFO/ACCTINFO.MES (it is a "
                    "folder, not a file): the door stops with \"Runtime error 005 at open of "
                    "C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\" for every caller whose level has no file "
                    "of its own. Put an ACCTINFO.MES there.", 1},
    {"ACCTINFO.MES unreadable",
     [](NodeFacts& f) {
       // The file is there and its kind is unchanged, so the errno leads to the advice: read
       // permission is enough, as the door opens message files for reading.
       f.generalMessage.open = 5;
       f.generalMessage.openError = EACCES;
     },
     Verdict::Fail, "(it does not open for reading: access denied (5), no permission for the user "
                    "it runs as (Permission denied)): the door stops with \"Runtime error 005 at "
                    "open of C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\" for every caller whose level has "
                    "no file of its own. Give the user the BBS runs doors as read permission on "
                    "it.", 1},
    {"ACCTINFO.MES on a failing disk",
     [](NodeFacts& f) { f.generalMessage.reading.code = 30; }, Verdict::Fail,
     "ACCTINFO.MES: the file cannot be read (read fault (30)): the door stops with \"Runtime error "
     "030 at read of C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\" for every caller whose level has no "
     "file of its own. Check the disk and the mount", 1},
    {"the caller's level file found but unreadable",
     [](NodeFacts& f) {
       // The door's search finds this file, so there is no falling back to ACCTINFO.MES: the
       // refused open stops it for each caller of level 20.
       f.levelFiles[1].file.open = 5;
       f.levelFiles[1].file.openError = EACCES;
     },
     Verdict::Fail, "ACCTINFO.20, the file of level 20 (Validated User), does not open at "
                    "/srv/bbs/BBS/ACCTINFO/ACCTINFO.20 (it does not open for reading: access "
                    "denied (5), no permission for the user it runs as (Permission denied)): the "
                    "door stops with \"Runtime error 005 at open of C:\\BBS\\ACCTINFO\\ACCTINFO.20.\" "
                    "for every caller of level 20.", 1},
    {"the caller's level file found but unreadable stops the door for the caller",
     [](NodeFacts& f) {
       // This uses the facts of the row before to look for the second finding they give, the one
       // about the caller on the node.
       f.levelFiles[1].file.open = 5;
       f.levelFiles[1].file.openError = EACCES;
     },
     Verdict::Fail, "the caller on node 1, of level 20, is shown ACCTINFO.20, which does not open "
                    "(it does not open for reading", 1},
    {"another level's file unreadable stops only that level's callers",
     [](NodeFacts& f) {
       // The good facts have level 10 without a file, so the file is first made present and the
       // level's own, and then refused. The caller is of level 20 and is still told OK; the exit
       // code 1 comes from level 10's finding.
       f.levelFiles[0].ownFile = true;
       f.levelFiles[0].file.onDisk.kind = PathKind::RegularFile;
       f.levelFiles[0].file.open = 5;
       f.levelFiles[0].file.openError = EACCES;
     },
     Verdict::Ok, "the caller on node 1, of level 20, is shown ACCTINFO.20: 2 lines", 1},
    {"a level file hidden from the door's search",
     [](NodeFacts& f) { f.levelFiles[0].file.onDisk.kind = PathKind::RegularFile; }, Verdict::Ok,
     "ACCTINFO.10 is hidden (its name begins with a dot): the door's search passes it over, and "
     "callers of level 10 are shown ACCTINFO.MES.", 0},
    {"a level file hidden by a message path that ends in a dot",
     [](NodeFacts& f) {
       // A message path that ends in a dot joins with the file name to make .ACCTINFO.10, a hidden
       // name. ownFile stays false, as the search does not see the file, while the look at the
       // path does.
       f.levelFiles[0].file.dosName = "C:\\BBS\\ACCTINFO\\.ACCTINFO.10";
       f.levelFiles[0].file.onDisk.kind = PathKind::RegularFile;
     },
     Verdict::Ok, ".ACCTINFO.10 is hidden (its name begins with a dot)", 0},
    {"a message folder the user may not search, said once",
     [](NodeFacts& f) {
       // One folder without search permission hides both files, so they get the same errno. The
       // cause is to be said for ACCTINFO.MES, and the row's last text makes sure that it is not
       // repeated for ACCTINFO.10.
       for (MessageFileFacts* file : {&f.generalMessage, &f.levelFiles[0].file}) {
         file->onDisk.kind = PathKind::NotReachable;
         file->onDisk.error = EACCES;
         file->open = 5;
       }
     },
     Verdict::Fail, "ACCTINFO.MES does not open at /srv/bbs/BBS/ACCTINFO/ACCTINFO.MES (it cannot "
                    "be looked at: no permission for the user it runs as (Permission denied))", 1,
     "ACCTINFO.10 cannot be looked at"},
    {"a level file that is a folder",
     [](NodeFacts& f) { f.levelFiles[0].file.onDisk.kind = PathKind::Folder; }, Verdict::Warn,
     "ACCTINFO.10 is a folder, not a file: the door's search passes it over, and callers of level "
     "10 are shown ACCTINFO.MES. Put the level's file in its place, or remove it.", 0},
    {"the caller's level is not in the level table",
     [](NodeFacts& f) {
       // The new entry is the third, so its index is 2. It has no level name and is marked as not
       // being in the level table: it is there because the caller has that level, and it falls
       // back to ACCTINFO.MES.
       f.levelFiles.push_back({30, "", false, false, MessageOn("ACCTINFO.30", 0)});
       f.levelFiles.back().file.onDisk.kind = PathKind::Missing;
       f.callerLevelFile = 2;
     },
     Verdict::Ok, "the caller on node 1, of level 30, is shown ACCTINFO.MES: 4 lines", 0},
    {"the caller's own level file of no entry, unreadable",
     [](NodeFacts& f) {
       // Level 255 has a file of its own but no entry in the level table, so the finding about the
       // caller has to carry the cause, the door's line and the next step all by itself.
       f.levelFiles.push_back({255, "", false, true, MessageOn("ACCTINFO.255", 0)});
       f.levelFiles.back().file.open = 5;
       f.levelFiles.back().file.openError = EACCES;
       f.callerLevelFile = 2;
     },
     Verdict::Fail, "the caller on node 1, of level 255, is shown ACCTINFO.255, which does not open "
                    "(it does not open for reading: access denied (5), no permission for the user "
                    "it runs as (Permission denied)): the door stops with \"Runtime error 005 at "
                    "open of C:\\BBS\\ACCTINFO\\ACCTINFO.255.\". Give the user the BBS runs doors "
                    "as read permission on it.", 1},
    // Another process's lock, met by a read the door would wait out: a moment's state.
    {"the header held by another node",
     [](NodeFacts& f) {
       f.headerRead = false;
       // The 5 is the DOS code of the refused read; the rest describes the lock: found, a write
       // lock, from byte 0, 12 bytes long, held by process 812. The last byte is 0 + 12 - 1 = 11.
       // In the read-lock row further down, length 0 means up to the end of the file, and process
       // -1 means that the holder's number is not known.
       f.headerReading = {5, {true, true, 0, 12, 812}};
       // The caller's record cannot be located without the header, so these facts are withdrawn as
       // well. The row forbids the word "backup", since a file that is locked for a moment must
       // not be called damaged.
       f.callerRecordRead = false;
       f.callerLevelFile = -1;
     },
     Verdict::Warn, "USER.SL2: its header is held by another process now: bytes 0 to 11 are "
                    "locked by process 812 (a write lock). The door waits for it, up to about a "
                    "minute, as for every node's lock. Run the check again in a moment", 0,
     "backup"},
    {"the header under another program's lock that is gone when the probe looks",
     [](NodeFacts& f) {
       f.headerRead = false;
       // The read was refused, but no holder was found afterwards. The finding can then give only
       // the possible reasons, and it stays a warning.
       f.headerReading = {5, {}};
     },
     Verdict::Warn, "another program held a lock on them (a flock, as a DOS emulator takes one, or "
                    "a lock it has let go of since)", 0, "backup"},
    {"a read lock on the header the door's own lock waits for",
     [](NodeFacts& f) { f.headerHolder = {true, false, 0, 0, -1}; }, Verdict::Warn,
     "USER.SL2: its header is held by another process now: bytes 0 to the end are locked by "
     "another program (a read lock). A node is reading or changing it, as the BBS does when a "
     "caller logs on. The door's lock of the header waits for it", 0},
    {"CONFIG.SL2 held by another program, which the door does not wait for",
     [](NodeFacts& f) {
       f.configRead = false;
       // The lock covers 6858 bytes from 0, that is 0 to 6857. Code 5 with a holder makes this a
       // warning, as the state passes, even though a door started now would stop at once and not
       // wait as it does for USER.SL2.
       f.configReading = {5, {true, true, 0, 6858, 77}};
     },
     Verdict::Warn, "CONFIG.SL2 found in the node folder: its record is held by another process "
                    "now: bytes 0 to 6857 are locked by process 77 (a write lock). The door does not "
                    "wait for it: a door started now stops with \"Runtime error 005 at read of "
                    "CONFIG.SL2.\". Run the check again in a moment", 0},
    {"CONFIG.SL2 on a failing disk",
     [](NodeFacts& f) {
       f.configRead = false;
       // Unlike code 5, a read fault does not pass by waiting, so the same failed read is a
       // failure here and the advice is to look at the disk.
       f.configReading.code = 30;
     },
     Verdict::Fail, "CONFIG.SL2 found in the node folder: its record cannot be read (read fault "
                    "(30)): the door stops with \"Runtime error 030 at read of CONFIG.SL2.\". Check "
                    "the disk and the mount", 1},
    {"the node's record held by another node",
     [](NodeFacts& f) {
       f.nodeRecordRead = false;
       // Node n's record begins at n * 128, so node 1's is bytes 128 to 255, the very range the
       // holder has locked.
       f.nodeRecordReading = {5, {true, true, 128, 128, 90}};
     },
     Verdict::Warn, "NODES.SL2: node 1's record is held by another process now: bytes 128 to 255 "
                    "are locked by process 90 (a write lock). The door waits for it", 0},
    {"the caller's record held by another node",
     [](NodeFacts& f) {
       CallerRecordFails(f, 2, 5);
       // User 2's record begins at 12 + (2 - 1) * 300 = 312 and ends at 611. The helper gives the
       // code 5, and the holder added here turns the failure into a warning.
       f.callerRecordReading.holder = {true, true, 312, 300, 91};
     },
     Verdict::Warn, "USER.SL2: user 2's record is held by another process now: bytes 312 to 611 "
                    "are locked by process 91 (a write lock). The door waits for it", 0, "backup"},
    {"the caller's message file held by another program",
     [](NodeFacts& f) { f.levelFiles[1].file.reading = {5, {true, true, 0, 0, 92}}; },
     Verdict::Warn, "the caller on node 1, of level 20, is shown ACCTINFO.20, which is held by "
                    "another process now: a door started now stops with \"Runtime error 005 at "
                    "read of C:\\BBS\\ACCTINFO\\ACCTINFO.20.\"", 0},
    {"the record size 0 gives the caller an empty record",
     [](NodeFacts& f) {
       // A record size of 0 makes the door read nothing, so the caller's record is empty and its
       // level is 0. An entry for level 0 is added as the third, without a file, and the caller is
       // shown ACCTINFO.MES.
       f.header.recordSize = 0;
       f.callerRecord = UserRecord{};
       f.levelFiles.push_back({0, "", false, false, MessageOn("ACCTINFO.0", 0)});
       f.levelFiles.back().file.onDisk.kind = PathKind::Missing;
       f.callerLevelFile = 2;
     },
     Verdict::Ok, "the caller on node 1, of level 0, is shown ACCTINFO.MES: 4 lines", 0},
    {"a lock service under the message files that does not answer",
     [](NodeFacts& f) { f.messageLocks = LockProbeFacts{LockProbe::NoAnswer, 0, 5000}; },
     Verdict::Fail, "ACCTINFO.MES: a lock call did not come back within 5 s, and the door would "
                    "wait there as long", 1, "is shown"},
    {"a region lock kept out by another process's lock over every record",
     [](NodeFacts& f) { f.user.locks = LockProbeFacts{LockProbe::LockRefused, EAGAIN, 5000}; },
     Verdict::Ok, "USER.SL2: region locks keep two processes apart (another process's lock over "
                  "the records and past them kept out a lock far past the records)", 0},
};

// ---- The remedy follows the cause -----------------------------------------------------

// Where the check met the errno: a look at USER.SL2 on the way through the data folder,
// the entry into the node folder, the read/write open of USER.SL2, the read-only open
// of ACCTINFO.MES.
enum class Met : uint8_t { LookUp, Enter, ReadWrite, Read };

// The place is part of the row because one errno can need different steps: EACCES met on the way
// to a file asks for search permission, met at an open for permission on the file itself.
struct CauseCase {
  int error;
  Met met;
  // What the next step turns on: the words a rewording keeps, and that tell this
  // remedy from the others.
  const char* step;
};

// A failing row is named by the system's words for its errno, the same words the finding has to
// hold.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << ErrnoText(c.error); }

void MeetError(NodeFacts& f, const CauseCase& c) {
  // Each branch sets the facts that such an error leaves behind and no others. There is no default
  // branch, so a compiler that warns about unhandled enum values can point here when a place is
  // added.
  switch (c.met) {
    case Met::LookUp:
      // The path could not be looked at, so both opens fail with code 5 and no header was read;
      // leaving any of these as good would contradict the errno.
      f.user.onDisk.kind = PathKind::NotReachable;
      f.user.onDisk.error = c.error;
      f.user.openReadWrite = f.user.openReadOnly = 5;
      f.headerRead = false;
      return;
    case Met::Enter:
      f.entered = false;
      f.enterError = c.error;
      return;
    case Met::ReadWrite:
      // Only the open for reading and writing fails. The file can still be read, so its header and
      // the caller's record stay as they were.
      f.user.openReadWrite = 5;
      f.user.readWriteError = c.error;
      return;
    case Met::Read:
      f.generalMessage.open = 5;
      f.generalMessage.openError = c.error;
      return;
  }
}

// What a finding of each place names first, and the door's own line that it quotes (none
// for a node folder that cannot be entered: the BBS cannot start the door there).
struct Place {
  // The finding must begin with this text, which also keeps the finding about the caller on the
  // node from being taken for the one about the file.
  const char* file;
  const char* doorLine;
};

Place PlaceOf(Met met) {
  switch (met) {
    case Met::LookUp:
    // Both ways of failing at USER.SL2 end in the same door line, which names CONFIG.SL2. The
    // finding therefore has to say first which file is really meant.
    case Met::ReadWrite: return {"USER.SL2", "\"Error!  Could not find CONFIG.SL2 file in path.\""};
    case Met::Enter: return {"node folder", nullptr};
    case Met::Read:
      return {"ACCTINFO.MES", "\"Runtime error 005 at open of C:\\BBS\\ACCTINFO\\ACCTINFO.MES.\""};
  }
  // This is reached only for a value outside the enum; it is there so that every path returns
  // something.
  return {};
}

// One row for each errno that looking, entering or opening can give, each where it meets
// the sysop; the last, one that no row names.
const CauseCase kCauseCases[] = {
    {ENOENT, Met::Read, "ACCTINFO.MES there"},
    {ENOTDIR, Met::Enter, "CONFIG.SL2"},
    {EISDIR, Met::Read, "ACCTINFO.MES there"},
    {EACCES, Met::LookUp, "search permission on every folder"},
    {EACCES, Met::Enter, "search permission on every folder"},
    {EACCES, Met::ReadWrite, "read and write permission"},
    {EACCES, Met::Read, "read permission"},
    {EPERM, Met::ReadWrite, "chattr -i -a"},
    {EROFS, Met::ReadWrite, "read/write"},
    {ELOOP, Met::LookUp, "symbolic link"},
    {ELOOP, Met::Read, "symbolic link"},
    {ENAMETOOLONG, Met::LookUp, "shorter path"},
    {EIO, Met::LookUp, "dmesg"},
    {EIO, Met::Read, "dmesg"},
    {ESTALE, Met::LookUp, "share again"},
    {ETIMEDOUT, Met::LookUp, "server"},
    {ENOTCONN, Met::LookUp, "server"},
    {EHOSTDOWN, Met::LookUp, "server"},
    {EHOSTUNREACH, Met::LookUp, "server"},
    {ECONNREFUSED, Met::LookUp, "server"},
    {EMFILE, Met::ReadWrite, "ulimit -n"},
    {ENFILE, Met::ReadWrite, "fs.file-max"},
    {ENOMEM, Met::LookUp, "memory"},
    {EAGAIN, Met::ReadWrite, "let go"},
    {ETXTBSY, Met::ReadWrite, "in its place"},
    {ENXIO, Met::ReadWrite, "in its place"},
    {ENODEV, Met::ReadWrite, "in its place"},
    {EOVERFLOW, Met::ReadWrite, "the file it should be"},
    {EFBIG, Met::ReadWrite, "the file it should be"},
    {EXDEV, Met::ReadWrite, "file system"},
};

// The next step of a finding: the sentence of its own that follows the cause, or "" when
// none follows it.
std::string NextStepAfter(const std::string& text, size_t causeEnd) {
  // A full stop and a space end a sentence only if a capital follows, so the search goes on past
  // others. For example, after the door's line the text runs on with "for every caller whose level
  // has no file of its own. Put an ACCTINFO.MES there.", and the result is "Put an ACCTINFO.MES
  // there." The result reaches to the end of the text, so it may hold more than one sentence.
  for (size_t stop = text.find(". ", causeEnd); stop != std::string::npos;
       stop = text.find(". ", stop + 1)) {
    // The length is tested first so that a text ending in a full stop and a space is not read past
    // its end. The cast is needed because isupper is undefined for negative values, which UTF-8
    // bytes can be.
    if (stop + 2 < text.size() && std::isupper(static_cast<unsigned char>(text[stop + 2]))) {
      return text.substr(stop + 2);
    }
  }
  return "";
}

class CheckCauseTest : public ::testing::TestWithParam<CauseCase> {};

// A failing look or open is said as the sysop acts on it: the file first, the cause in
// the system's own words, the door's line that the caller would see, and then the next
// step as a sentence of its own.
TEST_P(CheckCauseTest, NamesTheFileTheCauseTheDoorsLineAndTheNextStep) {
  const CauseCase& c = GetParam();
  const Place place = PlaceOf(c.met);
  NodeFacts facts = GoodFacts();
  MeetError(facts, c);
  const std::vector<Finding> findings = JudgeNodeFacts(facts);
  const std::string systemWords = ErrnoText(c.error);
  const Finding* said = nullptr;
  for (const Finding& finding : findings) {
    // Both conditions are needed: one errno can appear in several findings, and one file can have
    // several failures. If more than one finding fits, the last is kept.
    if (finding.verdict == Verdict::Fail && finding.text.rfind(place.file, 0) == 0 &&
        finding.text.find(systemWords) != std::string::npos) {
      said = &finding;
    }
  }
  // The test has to stop here when nothing was found, as the pointer is used right after. All the
  // findings are printed to show what was said instead.
  ASSERT_NE(said, nullptr) << place.file << ", " << systemWords << "\nin:\n" << Joined(findings);
  const std::string& text = said->text;
  size_t causeEnd = text.find(systemWords) + systemWords.size();
  if (place.doorLine != nullptr) {
    // The search starts where the cause ends, so a door's line that comes before the cause does
    // not count. The end then moves past that line, and the next step is looked for only after
    // both.
    const size_t line = text.find(place.doorLine, causeEnd);
    ASSERT_NE(line, std::string::npos) << "the door's line after the cause:\n" << text;
    causeEnd = line + std::string(place.doorLine).size();
  } else {
    EXPECT_EQ(text.find("the door"), std::string::npos) << "the door never starts:\n" << text;
  }
  const std::string step = NextStepAfter(text, causeEnd);
  EXPECT_NE(step.find(c.step), std::string::npos) << "the next step:\n" << text;
  // The emptiness is tested before back(), which is undefined for an empty string. A text cut off
  // in the middle of a sentence would fail here too.
  EXPECT_TRUE(!step.empty() && step.back() == '.') << "a whole sentence:\n" << text;
  // Only a folder that cannot be searched asks for search permission.
  const bool search = c.error == EACCES && (c.met == Met::LookUp || c.met == Met::Enter);
  // This is checked both ways: search permission must be advised for a refused look or entry, and
  // must not appear for a refused open or for another errno.
  EXPECT_EQ(HasFinding(findings, Verdict::Fail, "search permission"), search) << Joined(findings);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCauseTest, ::testing::ValuesIn(kCauseCases),
                         [](const ::testing::TestParamInfo<CauseCase>& info) {
                           // GoogleTest needs a different name for each row. The errno's words
                           // alone would repeat, as EACCES has four rows, so the number of the
                           // place is added: 0 for LookUp up to 3 for Read.
                           return CaseName(ErrnoText(info.param.error).c_str()) +
                                  std::to_string(static_cast<int>(info.param.met));
                         });

class CheckFindingTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(CheckFindingTest, NamesTheProblemAndItsExitCode) {
  const FindingCase& c = GetParam();
  NodeFacts facts = GoodFacts();
  // The change works on a fresh copy of the good facts, so whatever differs from the all-OK list
  // comes from this row alone.
  c.change(facts);
  const std::vector<Finding> findings = JudgeNodeFacts(facts);
  EXPECT_TRUE(HasFinding(findings, c.verdict, c.text)) << Joined(findings);
  // The code is that of the whole list. A warning row that expects 0 thereby also holds that its
  // change causes no failure elsewhere.
  EXPECT_EQ(CheckExitCode(findings), c.exitCode) << Joined(findings);
  // The unwanted text is looked for under each of the three verdicts, so it cannot slip through as
  // a mere warning or an OK line.
  if (c.absent != nullptr) {
    for (Verdict verdict : {Verdict::Ok, Verdict::Warn, Verdict::Fail}) {
      EXPECT_FALSE(HasFinding(findings, verdict, c.absent)) << Joined(findings);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckFindingTest, ::testing::ValuesIn(kFindingCases),
                         [](const ::testing::TestParamInfo<FindingCase>& info) {
                           // The row's description becomes the test's name, so two rows must not
                           // have descriptions that CaseName turns into the same name.
                           return CaseName(info.param.what);
                         });

}  // namespace
}  // namespace acctinfo
