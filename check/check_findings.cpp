// The findings about a node folder and the BBS's files in the order the door meets them:
// the folder, CONFIG.SL2 and what it says, the drives, the data path, USER.SL2, NODES.SL2,
// this node's record and its caller, and the message folder. The door's own lines and
// rules are quoted from the door's code, never written out again here.
#include "check/check_findings.h"

#include <algorithm>

#include "app/door.h"
#include "app/level_message.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "check/check_texts.h"
#include "platform/cp437.h"
#include "sharedio/file_errors.h"

namespace acctinfo {

namespace {

const std::string kNotFound = Quoted(kBbsFilesNotFoundLine);

// The node count that decides how much a sharing finding weighs: the configuration's, or,
// when it could not be read, that of a BBS whose nodes must be kept apart.
int16_t SharingNodeCount(const NodeFacts& facts) {
  constexpr int16_t kSeveralNodes = 2;
  return facts.configRead ? facts.bbsConfig.nodeCount : kSeveralNodes;
}

// The BBS's own texts (its name, its paths, its level names) are in the DOS character set.
std::string Dos(const std::string& text) { return Cp437TextAsUtf8(text); }

bool EndsInSeparator(const std::string& prefix) {
  if (prefix.empty()) return true;
  const char last = prefix.back();
  return last == '\\' || last == '/' || last == ':';
}

void Add(std::vector<Finding>& out, Verdict verdict, const std::string& text) {
  out.push_back({verdict, text});
}

void Append(std::vector<Finding>& out, const std::vector<Finding>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// ---- The node folder ------------------------------------------------------------------

bool JudgeNodeFolder(const NodeFacts& facts, std::vector<Finding>& out) {
  const std::string name = "node folder " + facts.nodeFolder;
  if (facts.folder.kind != PathKind::Directory) {
    std::string fix = "Give the folder that holds the node's CONFIG.SL2.";
    if (facts.folder.kind == PathKind::NotReachable) {
      fix = "The user the BBS runs doors as needs search permission on every folder on the "
            "way to it.";
    }
    Add(out, Verdict::Fail, name + " " + PathProblem(facts.folder) + ". " + fix);
    return false;
  }
  if (!facts.entered) {
    Add(out, Verdict::Fail,
        name + ": cannot be entered (" + ErrnoText(facts.enterError) +
            "). The user the BBS runs doors as needs search permission on it.");
    return false;
  }
  Add(out, Verdict::Ok, name);
  return true;
}

// ---- CONFIG.SL2 -----------------------------------------------------------------------

void JudgeConfigNotFound(const NodeFacts& facts, std::vector<Finding>& out) {
  std::string text = "CONFIG.SL2: not in the node folder";
  if (facts.nodeFolderConfig.kind != PathKind::Missing) {
    text += " (" + facts.nodeFolderConfig.path + " " + PathProblem(facts.nodeFolderConfig) +
            ")";
  }
  if (!facts.revivSet) {
    text += ", and REVIV is not set";
  } else {
    text += ", nor in " + Dos(facts.bbsFolder.written) + ", the folder REVIV=" + Dos(facts.reviv) +
            " names";
    if (facts.bbsFolder.mapped.code == 0) text += " (" + facts.bbsFolder.mapped.path + ")";
  }
  Add(out, Verdict::Fail,
      text + ": the door says " + kNotFound +
          ". Run the check, and the door, in a node's folder, or set REVIV to the BBS's "
          "folder.");
}

void JudgeConfiguration(const NodeFacts& facts, std::vector<Finding>& out) {
  if (facts.place == ConfigPlace::Nowhere) {
    JudgeConfigNotFound(facts, out);
    return;
  }
  std::string where = "in the node folder";
  if (facts.place == ConfigPlace::Reviv) {
    where = "in " + Dos(facts.bbsFolder.written) + ", the folder REVIV=" + Dos(facts.reviv) +
            " names (" + HostPlace(facts.config.mapped.path) + ")";
  }
  const std::string sizeText = std::to_string(facts.configSize) + " bytes";
  if (!ConfigSizeAccepted(facts.configSize)) {
    Add(out, Verdict::Fail,
        "CONFIG.SL2 found " + where + " is " + sizeText + " long, not " +
            std::to_string(kConfigRecordSize) + ": the door stops with " +
            Quoted(kVersionMismatchLine) +
            ". It belongs to another version of the BBS: run the BBS's CONFIG program.");
  } else if (facts.configRead && !ConfigVersionAccepted(facts.bbsConfig.configVersion)) {
    Add(out, Verdict::Fail,
        "CONFIG.SL2 found " + where + " has version " +
            std::to_string(facts.bbsConfig.configVersion) + ", below " +
            std::to_string(kFirstAcceptedConfigVersion) + ": the door stops with " +
            Quoted(kVersionMismatchLine) + ". Run the BBS's CONFIG program.");
  } else if (facts.configRead) {
    Add(out, Verdict::Ok,
        "CONFIG.SL2 found " + where + ": " + sizeText + ", version " +
            std::to_string(facts.bbsConfig.configVersion));
  } else if (facts.configReadCode != 0) {
    Add(out, Verdict::Fail,
        "CONFIG.SL2 found " + where + " cannot be read (" + DosCodeText(facts.configReadCode) +
            "): the door stops with a " + Quoted("Runtime error") +
            " line. Check the disk, and that no other program keeps it locked.");
  } else {
    // Not opened at all: the permission finding below says why.
    Add(out, Verdict::Ok, "CONFIG.SL2 found " + where + ": " + sizeText);
  }
  if (facts.place == ConfigPlace::Reviv) {
    const bool missing = facts.nodeFolderConfig.kind == PathKind::Missing ||
                         facts.nodeFolderConfig.kind == PathKind::DanglingLink;
    const std::string stop =
        missing ? Quoted(RunErrorLine(2, "open of " + ConfigFileName("")))
                : "a " + Quoted("Runtime error") + " line at the open of CONFIG.SL2";
    Add(out, Verdict::Fail,
        "no CONFIG.SL2 in the node folder: the door finds the BBS's through REVIV, but reads "
        "this node's number from the node folder's own, and stops with " + stop +
            ". Put the node's CONFIG.SL2 in the node folder.");
  }
}

void JudgeBbs(const NodeFacts& facts, std::vector<Finding>& out) {
  const ConfigRecord& config = facts.bbsConfig;
  const std::string nodes = std::to_string(config.nodeCount) +
                            (config.nodeCount == 1 ? " node" : " nodes");
  const std::string locking =
      LockingWanted(config.nodeCount) ? "" : ", so the door takes no region locks";
  if (facts.place != ConfigPlace::NodeFolder) {
    Add(out, Verdict::Ok, "BBS \"" + Dos(config.bbsName) + "\", " + nodes + locking);
    return;
  }
  Add(out, Verdict::Ok,
      "BBS \"" + Dos(config.bbsName) + "\", node " + std::to_string(config.nodeNumber) + " of " +
          nodes + locking);
  if (config.nodeCount < 1) {
    Add(out, Verdict::Warn,
        "CONFIG.SL2 gives " + nodes + ": set the number of nodes in the BBS's CONFIG program.");
  } else if (config.nodeNumber < 1 || config.nodeNumber > config.nodeCount) {
    Add(out, Verdict::Warn,
        "node number " + std::to_string(config.nodeNumber) + " is not one of the BBS's nodes 1 "
        "to " + std::to_string(config.nodeCount) +
            ": set this node's number in its CONFIG.SL2, or the number of nodes in the BBS's "
            "CONFIG program.");
  }
}

// ---- Drives and folders ---------------------------------------------------------------

// Each drive letter once, for the first path that names it.
void JudgeDrives(const std::vector<std::pair<std::string, const FolderFacts*>>& folders,
                 std::vector<Finding>& out) {
  std::string seen;
  for (const auto& [what, folder] : folders) {
    const DriveFacts& drive = folder->drive;
    if (!drive.named || seen.find(drive.letter) != std::string::npos) continue;
    seen.push_back(drive.letter);
    std::string letter(1, drive.letter);
    letter += ":";
    std::string fix = " Set ";
    fix += drive.variable;
    fix += " to the Linux folder that stands for drive ";
    fix += letter;
    fix += ", in the door's environment.";
    std::string text;
    Verdict verdict = Verdict::Fail;
    if (drive.directory.empty()) {
      text = "drive " + letter + " has no folder: ";
      text += what;
      text += " " + Dos(folder->written) + " names it, and ";
      text += drive.variable + " is not set." + fix;
    } else if (drive.onDisk.kind == PathKind::Directory) {
      verdict = Verdict::Ok;
      text = "drive " + letter + " is ";
      text += drive.directory + " (" + drive.variable + ")";
    } else {
      text = drive.variable + "=" + drive.directory + " names no folder: ";
      text += drive.directory + " " + PathProblem(drive.onDisk) + "." + fix;
    }
    Add(out, verdict, text);
  }
}

bool DriveWorks(const DriveFacts& drive) {
  return !drive.named || (!drive.directory.empty() && drive.onDisk.kind == PathKind::Directory);
}

// A folder prefix: where it leads, or why it leads nowhere. A prefix that does not end
// in a separator is no folder of its own: the file names are joined to its last part,
// and the findings of the files themselves tell where that leads.
void JudgeFolder(const std::string& what, const FolderFacts& folder, const std::string& someFile,
                 const std::string& fix, std::vector<Finding>& out) {
  const std::string name = what + " " + Dos(folder.written);
  if (folder.written.empty()) {
    Add(out, Verdict::Ok, what + " empty: the files are looked for in the node folder");
    return;
  }
  if (!DriveWorks(folder.drive)) {
    Add(out, Verdict::Fail, name + " cannot be reached: its drive has no folder (see above).");
    return;
  }
  if (!EndsInSeparator(folder.written)) {
    Add(out, Verdict::Warn,
        name + " does not end in a backslash: the door puts the file names right after it (" +
            Dos(folder.written) + someFile + "). End it with a backslash (a slash for a Linux "
            "path).");
    return;
  }
  if (folder.mapped.code != 0) {
    Add(out, Verdict::Fail,
        name + " leads nowhere: a folder on the way to " + folder.mapped.path +
            " is not there. " + fix);
    return;
  }
  if (folder.onDisk.kind != PathKind::Directory) {
    Add(out, Verdict::Fail,
        name + " leads to " + folder.mapped.path + ", which " + PathProblem(folder.onDisk) + ". " +
            fix);
    return;
  }
  Add(out, Verdict::Ok, name + " is " + HostPlace(folder.mapped.path));
}

// Why a BBS file does not open, in the sysop's words; folder is the one it lies in.
std::string WhyNotOpened(const BbsFileFacts& file, const FolderFacts& folder) {
  if (!DriveWorks(folder.drive)) return "its drive has no folder";
  if (file.mapped.code != 0) return "a folder on the way to it is not there";
  if (file.onDisk.kind == PathKind::Missing) return "no such file";
  if (file.onDisk.kind != PathKind::RegularFile) return "it " + PathProblem(file.onDisk);
  return "it does not open for reading and writing: " + DosCodeText(file.openReadWrite);
}

// What to do about a file that does not open: the usual advice, unless the way to it is
// barred to the user.
std::string FixFor(const BbsFileFacts& file, const std::string& usual) {
  if (file.onDisk.kind != PathKind::NotReachable) return usual;
  return "Give the user the BBS runs doors as search permission on every folder on the way "
         "to it.";
}

std::string FileAt(const BbsFileFacts& file) {
  return file.mapped.code == 0 ? HostPlace(file.mapped.path) : Dos(file.dosName);
}

// ---- USER.SL2 -------------------------------------------------------------------------

void JudgeUserHeader(const NodeFacts& facts, std::vector<Finding>& out) {
  const UserFileHeader& header = facts.header;
  const int64_t size = facts.user.onDisk.size;
  if (header.recordSize == 0) {
    Add(out, Verdict::Fail,
        "USER.SL2: its header gives the record size 0, so the door would show every caller an "
        "empty account. The header is damaged: restore USER.SL2 from a backup.");
    return;
  }
  if (header.dataOffset < 0) {
    Add(out, Verdict::Fail,
        "USER.SL2: its header puts the first record at byte " + std::to_string(header.dataOffset) +
            ", before the file's start. The header is damaged: restore USER.SL2 from a backup.");
    return;
  }
  const int64_t bytes = size > header.dataOffset ? size - header.dataOffset : 0;
  const int64_t records = bytes / header.recordSize;
  const int64_t rest = bytes % header.recordSize;
  Add(out, Verdict::Ok,
      "USER.SL2 is " + FileAt(facts.user) + ": " + std::to_string(size) + " bytes, " +
          std::to_string(records) + " records of " + std::to_string(header.recordSize) +
          " bytes from byte " + std::to_string(header.dataOffset));
  if (header.recordSize < kUserRecordUsedSize) {
    Add(out, Verdict::Warn,
        "USER.SL2: its records of " + std::to_string(header.recordSize) +
            " bytes are shorter than the " + std::to_string(kUserRecordUsedSize) +
            " the door reads of one: the fields past a record's end show as zero. Check that "
            "the data path leads to this BBS's USER.SL2.");
  }
  if (rest != 0) {
    Add(out, Verdict::Warn,
        "USER.SL2 ends in part of a record (" + std::to_string(rest) + " of " +
            std::to_string(header.recordSize) +
            " bytes): the BBS may be adding a user just now; otherwise the file is damaged.");
  }
}

void JudgeUserFile(const NodeFacts& facts, std::vector<Finding>& out) {
  const BbsFileFacts& user = facts.user;
  if (user.onDisk.kind != PathKind::RegularFile) {
    Add(out, Verdict::Fail,
        "USER.SL2 does not open at " + FileAt(user) + " (" + WhyNotOpened(user, facts.dataPath) +
            "): the door says " + kNotFound + ". " +
            FixFor(user, "Put USER.SL2 in the data path, or set the data path in the BBS's "
                         "CONFIG program to its folder."));
    return;
  }
  if (facts.headerRead) {
    JudgeUserHeader(facts, out);
  } else if (facts.headerReadCode != 0) {
    Add(out, Verdict::Fail,
        "USER.SL2: its header cannot be read (" + DosCodeText(facts.headerReadCode) +
            "): the door stops with " +
            Quoted(FileErrorLine(FileErrorKind::Read, facts.headerReadCode, user.dosName)) +
            ". A file shorter than its 12-byte header is damaged: restore it from a backup.");
  }
  Append(out, JudgeSharing("USER.SL2", user, facts.bbsConfig.nodeCount));
}

// ---- NODES.SL2 and this node's caller -------------------------------------------------

int64_t NodeRecordsAfterOpen(const NodeFacts& facts, const BbsFileFacts& file) {
  const int64_t whole = file.onDisk.size / static_cast<int64_t>(kNodeRecordSize);
  return std::max<int64_t>(whole, NodeRecordsWanted(facts.bbsConfig.nodeCount));
}

void JudgeNodeFileSize(const NodeFacts& facts, const BbsFileFacts& file, const std::string& where,
                       std::vector<Finding>& out) {
  const int64_t size = file.onDisk.size;
  const int64_t whole = size / static_cast<int64_t>(kNodeRecordSize);
  const int64_t rest = size % static_cast<int64_t>(kNodeRecordSize);
  const int32_t wanted = NodeRecordsWanted(facts.bbsConfig.nodeCount);
  Add(out, Verdict::Ok,
      "NODES.SL2 is " + FileAt(file) + ", " + where + ": " + std::to_string(size) + " bytes, " +
          std::to_string(whole) + " records");
  if (whole < wanted) {
    Add(out, Verdict::Ok,
        "NODES.SL2: the door lengthens it to " + std::to_string(wanted) + " records (0 to " +
            std::to_string(wanted - 1) + ") with empty ones when it first runs");
  }
  if (rest != 0) {
    Add(out, Verdict::Warn,
        "NODES.SL2 ends in part of a record (" + std::to_string(rest) + " bytes): " +
            (whole < wanted ? "the door overwrites it with an empty record when it lengthens "
                              "the file."
                            : "the door leaves it as it is.") +
            " Unless the BBS is writing it just now, the file is damaged.");
  }
}

void JudgeNodeFile(const NodeFacts& facts, std::vector<Finding>& out) {
  const BbsFileFacts& inDataPath = facts.nodeFiles[0];
  const BbsFileFacts& inBbsFolder = facts.nodeFiles[1];
  if (facts.nodeFileUsed < 0) {
    Add(out, Verdict::Fail,
        "NODES.SL2 opens neither in the data path (" + FileAt(inDataPath) + ": " +
            WhyNotOpened(inDataPath, facts.dataPath) + ") nor in the BBS folder (" +
            FileAt(inBbsFolder) + ": " + WhyNotOpened(inBbsFolder, facts.bbsFolder) +
            "): the door says " + kNotFound + ". " +
            FixFor(inDataPath, "Put NODES.SL2 in the data path, readable and writable by the "
                               "user the BBS runs doors as."));
    Append(out, JudgeSharing("NODES.SL2", inDataPath, facts.bbsConfig.nodeCount));
    return;
  }
  const BbsFileFacts& file = facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)];
  if (facts.nodeFileUsed == 0) {
    JudgeNodeFileSize(facts, file, "in the data path", out);
  } else {
    if (inDataPath.onDisk.kind != PathKind::Missing) {
      Add(out, Verdict::Warn,
          "NODES.SL2 in the data path (" + FileAt(inDataPath) + ") is passed over, as " +
              WhyNotOpened(inDataPath, facts.dataPath) +
              ": the door uses the one in the BBS folder. Remove one of the two, or make the "
              "one in the data path readable and writable.");
    }
    JudgeNodeFileSize(facts, file, "in the BBS folder, as the data path has none that opens",
                      out);
  }
  Append(out, JudgeSharing("NODES.SL2", file, facts.bbsConfig.nodeCount));

  if (facts.place != ConfigPlace::NodeFolder) return;
  const int16_t node = facts.bbsConfig.nodeNumber;
  const int64_t records = NodeRecordsAfterOpen(facts, file);
  if (node < 0 || node >= records) {
    Add(out, Verdict::Fail,
        "node " + std::to_string(node) + " has no record in NODES.SL2, whose records are 0 to " +
            std::to_string(records - 1) + " once the door has lengthened it: the door stops with " +
            Quoted(FileErrorLine(FileErrorKind::Read, 100, file.dosName)) +
            ". Set this node's number in its CONFIG.SL2, or the number of nodes in the BBS's "
            "CONFIG program.");
    return;
  }
  Add(out, Verdict::Ok, "node " + std::to_string(node) + " has its record in NODES.SL2");
}

void JudgeCaller(const NodeFacts& facts, std::vector<Finding>& out) {
  if (facts.place != ConfigPlace::NodeFolder || facts.nodeFileUsed < 0 || !facts.headerRead ||
      facts.header.recordSize == 0) {
    return;
  }
  const BbsFileFacts& file = facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)];
  const int16_t node = facts.bbsConfig.nodeNumber;
  if (node < 0 || node >= NodeRecordsAfterOpen(facts, file)) return;
  const std::string onNode = "node " + std::to_string(node);
  const int32_t user = facts.nodeRecordRead ? facts.nodeRecord.userRecordNumber : 0;
  const std::string stop =
      Quoted(FileErrorLine(FileErrorKind::Read, 100, facts.user.dosName));
  if (user == 0) {
    Add(out, Verdict::Warn,
        "nobody is online on " + onNode + " now (its record names user 0): started now, the "
        "door would stop with " + stop +
            ". The BBS writes the caller's number there before it runs the door; run the check "
            "again while a caller is on to check that caller's record.");
    return;
  }
  const int64_t size = facts.user.onDisk.size;
  const UserRecordSpan span = UserRecordBytes(facts.header, user);
  const bool inFile = NamesUserRecord(user) && span.position >= 0 &&
                      int64_t{span.position} + span.length <= size;
  if (!inFile) {
    Add(out, Verdict::Fail,
        onNode + "'s record names user " + std::to_string(user) +
            ", who has no record in USER.SL2: the door stops with " + stop +
            ". Check that the data path leads to this BBS's USER.SL2.");
    return;
  }
  Add(out, Verdict::Ok,
      "the caller on " + onNode + " is user " + std::to_string(user) +
          ", whose record is in USER.SL2");
}

// ---- The message folder ---------------------------------------------------------------

void JudgeMessages(const NodeFacts& facts, std::vector<Finding>& out) {
  if (!facts.messageFolderGiven) return;
  JudgeFolder("message folder", facts.messageFolder, "ACCTINFO.MES",
              "Give the folder of the message files, as the door line gives it.", out);
  if (facts.generalMessageOpen == 0) {
    Add(out, Verdict::Ok, "ACCTINFO.MES is there: " + HostPlace(facts.generalMessage.path));
  } else {
    std::string why = DosCodeText(facts.generalMessageOpen);
    if (facts.generalMessage.kind != PathKind::Missing && !facts.generalMessage.path.empty()) {
      why = facts.generalMessage.path + " " + PathProblem(facts.generalMessage);
    }
    Add(out, Verdict::Fail,
        "no ACCTINFO.MES in the message folder (" + why + "): the door stops with " +
            Quoted(RunErrorLine(facts.generalMessageOpen,
                                "open of " + Dos(facts.generalMessageName))) +
            " for every caller whose level has no file of its own. Put an ACCTINFO.MES there.");
  }
  if (!facts.configRead) return;
  std::string own;
  for (const LevelFileFacts& level : facts.levelFiles) {
    if (!level.ownFile) continue;
    if (!own.empty()) own += ", ";
    own += std::to_string(level.mainLevel);
    if (!level.levelName.empty()) own += " (" + Dos(level.levelName) + ")";
  }
  if (own.empty()) {
    Add(out, Verdict::Ok,
        "no level of the level table has a file of its own: every caller is shown ACCTINFO.MES");
  } else {
    Add(out, Verdict::Ok,
        "levels with a file of their own: " + own + "; every other level is shown ACCTINFO.MES");
  }
}

}  // namespace

std::vector<Finding> JudgeNodeFacts(const NodeFacts& facts) {
  std::vector<Finding> out;
  if (!JudgeNodeFolder(facts, out)) return out;
  JudgeConfiguration(facts, out);
  std::vector<std::pair<std::string, const FolderFacts*>> folders;
  if (facts.place != ConfigPlace::NodeFolder && facts.revivSet) {
    folders.emplace_back("REVIV", &facts.bbsFolder);
  }
  if (facts.configRead) folders.emplace_back("the data path", &facts.dataPath);
  if (facts.messageFolderGiven) folders.emplace_back("the message folder", &facts.messageFolder);
  if (facts.configRead) JudgeBbs(facts, out);
  if (facts.place != ConfigPlace::Nowhere) {
    Append(out, JudgeSharing("CONFIG.SL2", facts.config, SharingNodeCount(facts)));
  }
  JudgeDrives(folders, out);
  if (facts.configRead) {
    JudgeFolder("data path", facts.dataPath, "USER.SL2",
                "Create it, or set the data path in the BBS's CONFIG program.", out);
    JudgeUserFile(facts, out);
    JudgeNodeFile(facts, out);
    JudgeCaller(facts, out);
  }
  JudgeMessages(facts, out);
  return out;
}

int CheckExitCode(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    if (finding.verdict == Verdict::Fail) return kCheckFailed;
  }
  return kCheckPassed;
}

std::string FindingLine(const Finding& finding) {
  switch (finding.verdict) {
    case Verdict::Ok: return "OK   " + finding.text;
    case Verdict::Warn: return "WARN " + finding.text;
    case Verdict::Fail: return "FAIL " + finding.text;
  }
  return finding.text;
}

}  // namespace acctinfo
