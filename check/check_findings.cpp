// The findings about a node folder and the BBS's files in the order the door meets them:
// the folder, CONFIG.SL2 and what it says, the drives, the data path, USER.SL2, NODES.SL2,
// this node's record and its caller, and the message files where the door looks for them,
// with the one the caller online is shown. Each failure names its cause and the remedy
// for that cause (check_texts.h). The door's own lines and rules are quoted from the
// door's code, never written out again here.
#include "check/check_findings.h"

#include <algorithm>
#include <cerrno>

#include "app/door.h"
#include "app/level_message.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"
#include "bbsfiles/user_file.h"
#include "check/check_processes.h"
#include "check/check_samba.h"
#include "check/check_sharing_findings.h"
#include "check/check_texts.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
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

// A finding quotes the BBS's texts and names on the disk, which may hold control
// characters: on the sysop's terminal each shows as its glyph on the PC screen, so that
// none of them acts on the terminal.
std::string ControlsAsGlyphs(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 32 || code == 127) {
      AppendUtf8(Cp437ControlGlyph(code), shown);
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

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

// A cause's own remedy, or the finding's usual one where the cause has none.
std::string OrUsual(const std::string& causeFix, const std::string& usual) {
  return causeFix.empty() ? usual : causeFix;
}

// The BBS folder as the sysop knows it: the node folder itself when the door found
// CONFIG.SL2 there, else the folder REVIV names.
std::string BbsFolderText(const NodeFacts& facts) {
  if (facts.place == ConfigPlace::NodeFolder || !facts.revivSet) {
    return "the BBS folder, here the node folder";
  }
  return "the BBS folder " + Dos(facts.bbsFolder.written) + " that REVIV=" + Dos(facts.reviv) +
         " names";
}

// ---- The node folder ------------------------------------------------------------------

bool JudgeNodeFolder(const NodeFacts& facts, std::vector<Finding>& out) {
  const std::string name = "node folder " + facts.nodeFolder;
  if (facts.folder.kind != PathKind::Folder) {
    std::string fix = "Give the folder that holds the node's CONFIG.SL2.";
    if (facts.folder.kind == PathKind::NotReachable) {
      fix = OrUsual(CauseOf(facts.folder.error, Attempt::LookUp).fix, fix);
    }
    Add(out, Verdict::Fail, name + " " + PathProblem(facts.folder) + ". " + fix);
    return false;
  }
  if (!facts.entered) {
    const Cause cause = CauseOf(facts.enterError, Attempt::Enter);
    Add(out, Verdict::Fail,
        name + ": cannot be entered: " + cause.why + ". " +
            OrUsual(cause.fix, "Give the folder that holds the node's CONFIG.SL2."));
    return false;
  }
  Add(out, Verdict::Ok, name);
  return true;
}

// ---- CONFIG.SL2 -----------------------------------------------------------------------

void JudgeConfigNotFound(const NodeFacts& facts, std::vector<Finding>& out) {
  std::string text = "CONFIG.SL2: not in the node folder";
  std::string fix;
  if (facts.nodeFolderConfig.kind != PathKind::Missing) {
    text += " (" + facts.nodeFolderConfig.path + " " + PathProblem(facts.nodeFolderConfig) +
            ")";
    if (facts.nodeFolderConfig.kind == PathKind::NotReachable) {
      fix = " " + CauseOf(facts.nodeFolderConfig.error, Attempt::LookUp).fix;
    }
  }
  if (!facts.revivSet) {
    text += ", and REVIV is not set";
  } else {
    text += ", nor in " + BbsFolderText(facts);
    if (facts.bbsFolder.mapped.code == 0) text += " (" + facts.bbsFolder.mapped.path + ")";
  }
  Add(out, Verdict::Fail,
      text + ": the door says " + kNotFound +
          ". Run the check, and the door, in a node folder, or set REVIV to the BBS folder." +
          fix);
}

// A read of the door's that met another process's lock: the check reads once, where the
// door waits and tries again, so this is a moment's state to look at again. stop is the
// door's line when the door does not wait for it, empty when it does.
void JudgeLockedRead(const std::string& label, const std::string& what, const ReadingFacts& reading,
                     const std::string& stop, std::vector<Finding>& out) {
  std::string text = label + ": " + what + " is held by another process now: " +
                     LockHolderText(reading.holder) + ". ";
  if (stop.empty()) {
    text += "The door waits for it, up to about a minute, as for every node's lock. Run the "
            "check again in a moment; if it stays held, the program that holds it has hung.";
  } else {
    text += "The door does not wait for it: a door started now stops with " + stop +
            ". Run the check again in a moment; if it stays held, find the program that holds "
            "it.";
  }
  Add(out, Verdict::Warn, text);
}

// A read of the door's that failed for another reason than a lock: the door stops with
// its line. shortFix is the remedy for a file that ends too soon.
void JudgeFailedRead(const std::string& label, const std::string& what, DosCode code,
                     const std::string& stop, const std::string& shortFix,
                     std::vector<Finding>& out) {
  // Every other code of a failed read is the device's: the disk, or the mount under it.
  const std::string fix = code == kShortRead ? shortFix : CauseOf(EIO, Attempt::Read).fix;
  Add(out, Verdict::Fail,
      label + ": " + what + " cannot be read (" + DosCodeText(code) + "): the door stops with " +
          stop + (fix.empty() ? "." : ". " + fix));
}

void JudgeConfiguration(const NodeFacts& facts, std::vector<Finding>& out) {
  if (facts.place == ConfigPlace::Nowhere) {
    JudgeConfigNotFound(facts, out);
    return;
  }
  std::string where = "in the node folder";
  if (facts.place == ConfigPlace::Reviv) {
    where = "in " + BbsFolderText(facts) + " (" + HostPlace(facts.config.mapped.path) + ")";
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
  } else if (facts.configReading.code != 0) {
    // The door reads its configuration once, without the waits of its shared reads.
    const DosCode code = facts.configReading.code;
    const std::string stop = Quoted(RunErrorLine(code, "read of " + Dos(facts.config.dosName)));
    if (MetALock(code)) {
      JudgeLockedRead("CONFIG.SL2 found " + where, "its record", facts.configReading, stop, out);
    } else {
      JudgeFailedRead("CONFIG.SL2 found " + where, "its record", code, stop,
                      "Run the BBS's CONFIG program.", out);
    }
  } else {
    // Not opened at all: the permission finding below says why.
    Add(out, Verdict::Ok, "CONFIG.SL2 found " + where + ": " + sizeText);
  }
  if (facts.place == ConfigPlace::Reviv) {
    const std::string stop =
        facts.localConfigOpen != 0
            ? Quoted(RunErrorLine(facts.localConfigOpen, "open of " + ConfigFileName("")))
            : "a " + Quoted("Runtime error") + " line at the open of CONFIG.SL2";
    Add(out, Verdict::Fail,
        "no CONFIG.SL2 in the node folder: the door finds the BBS's in the BBS folder that "
        "REVIV names, but reads this node's number from the node folder's own, and stops "
        "with " + stop +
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
    if (drive.folder.empty()) {
      text = "drive " + letter + " has no folder: ";
      text += what;
      text += " " + Dos(folder->written) + " names it, and ";
      text += drive.variable + " is not set." + fix;
    } else if (drive.onDisk.kind == PathKind::Folder) {
      verdict = Verdict::Ok;
      text = "drive " + letter + " is ";
      text += drive.folder + " (" + drive.variable + ")";
    } else {
      text = drive.variable + "=" + drive.folder + " names no folder: ";
      text += drive.folder + " " + PathProblem(drive.onDisk) + "." + fix;
    }
    Add(out, verdict, text);
  }
}

bool DriveWorks(const DriveFacts& drive) {
  return !drive.named || (!drive.folder.empty() && drive.onDisk.kind == PathKind::Folder);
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
  if (folder.onDisk.kind != PathKind::Folder) {
    Add(out, Verdict::Fail,
        name + " leads to " + folder.mapped.path + ", which " + PathProblem(folder.onDisk) + ". " +
            fix);
    return;
  }
  Add(out, Verdict::Ok, name + " is " + HostPlace(folder.mapped.path));
}

// Why a file does not open, in the sysop's words, and the remedy when the cause has one
// of its own: folder is the one the file lies in, open the door's failed open ("for
// reading and writing: access denied (5)"), and error and attempt what the check's own
// open of the same path met.
Cause WhyNotOpenedAt(const HostPath& mapped, const PathFacts& onDisk, const FolderFacts& folder,
                     const std::string& open, int error, Attempt attempt) {
  if (!DriveWorks(folder.drive)) return {"its drive has no folder", ""};
  if (mapped.code != 0) return {"a folder on the way to it is not there", ""};
  switch (onDisk.kind) {
    case PathKind::Missing: return {"no such file", ""};
    case PathKind::RegularFile: break;
    case PathKind::DanglingLink:
      return {"it " + PathProblem(onDisk),
              "Make the link lead to the file, or put the file in its place."};
    case PathKind::NotReachable: {
      const Cause cause = CauseOf(onDisk.error, Attempt::LookUp);
      return {"it cannot be looked at: " + cause.why, cause.fix};
    }
    default: return {"it " + PathProblem(onDisk), ""};
  }
  const Cause cause = CauseOf(error, attempt);
  return {"it does not open " + open + ", " + cause.why, cause.fix};
}

Cause WhyNotOpened(const BbsFileFacts& file, const FolderFacts& folder) {
  if (file.isBbsConfig) {
    const bool cutShort = file.dosName.find('\0') != std::string::npos;
    return {"it is the BBS's CONFIG.SL2 itself, which the door does not lengthen as a node "
            "file",
            cutShort ? "A NUL ends the data path there: set the data path in the BBS's CONFIG "
                       "program."
                     : "Make NODES.SL2 a file of its own, not a link to CONFIG.SL2."};
  }
  return WhyNotOpenedAt(file.mapped, file.onDisk, folder,
                        "for reading and writing: " + DosCodeText(file.openReadWrite),
                        file.readWriteError, Attempt::ReadWrite);
}

std::string FileAt(const BbsFileFacts& file) {
  return file.mapped.code == 0 ? HostPlace(file.mapped.path) : Dos(file.dosName);
}

// ---- USER.SL2 -------------------------------------------------------------------------

// A damaged header does not stop the door by itself: what it does for the caller online
// (an empty account, a record read from elsewhere, or the stop on a record that is not
// there) is the caller's finding.
void JudgeUserHeader(const NodeFacts& facts, std::vector<Finding>& out) {
  const UserFileHeader& header = facts.header;
  const int64_t size = facts.user.onDisk.size;
  if (header.recordSize == 0) {
    Add(out, Verdict::Warn,
        "USER.SL2: its header gives the record size 0, so the door shows every caller an "
        "empty account. The header is damaged: restore USER.SL2 from a backup.");
    return;
  }
  if (header.dataOffset < 0) {
    Add(out, Verdict::Warn,
        "USER.SL2: its header puts the first record at byte " + std::to_string(header.dataOffset) +
            ", before the file's start, so the door reads each caller's record from the wrong "
            "place. The header is damaged: restore USER.SL2 from a backup.");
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
    const Cause why = WhyNotOpened(user, facts.dataPath);
    Add(out, Verdict::Fail,
        "USER.SL2 does not open at " + FileAt(user) + " (" + why.why + "): the door says " +
            kNotFound + ". " +
            OrUsual(why.fix, "Put USER.SL2 in the data path, or set the data path in the BBS's "
                             "CONFIG program to its folder."));
    return;
  }
  const DosCode code = facts.headerReading.code;
  if (facts.headerRead) {
    JudgeUserHeader(facts, out);
  } else if (MetALock(code)) {
    JudgeLockedRead("USER.SL2", "its header", facts.headerReading, "", out);
  } else if (code != 0) {
    JudgeFailedRead("USER.SL2", "its header", code,
                    Quoted(FileErrorLine(FileErrorKind::Read, code, Dos(user.dosName))),
                    "A file shorter than its 12-byte header is damaged: restore it from a "
                    "backup.",
                    out);
  }
  // A read lock of another process lets the check's read through, but not the door's
  // own lock of the header, a write lock, which it takes only for several nodes.
  if (facts.headerHolder.seen && !MetALock(code) &&
      LockingWanted(facts.bbsConfig.nodeCount)) {
    Add(out, Verdict::Warn,
        "USER.SL2: its header is held by another process now: " +
            LockHolderText(facts.headerHolder) +
            ". A node is reading or changing it, as the BBS does when a caller logs on. The "
            "door's lock of the header waits for it, about 23 seconds at most, and the door "
            "then goes on without it. Run the check again in a moment; if it stays held, the "
            "program that holds it has hung.");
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
    const Cause inData = WhyNotOpened(inDataPath, facts.dataPath);
    Add(out, Verdict::Fail,
        "NODES.SL2 opens neither in the data path (" + FileAt(inDataPath) + ": " + inData.why +
            ") nor in " + BbsFolderText(facts) + " (" + FileAt(inBbsFolder) + ": " +
            WhyNotOpened(inBbsFolder, facts.bbsFolder).why + "): the door says " + kNotFound +
            ". " +
            OrUsual(inData.fix, "Put NODES.SL2 in the data path, readable and writable by the "
                                "user the BBS runs doors as."));
    Append(out, JudgeSharing("NODES.SL2", inDataPath, facts.bbsConfig.nodeCount));
    return;
  }
  const BbsFileFacts& file = facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)];
  if (facts.nodeFileUsed == 0) {
    JudgeNodeFileSize(facts, file, "in the data path", out);
  } else {
    if (inDataPath.onDisk.kind != PathKind::Missing) {
      const Cause passedOver = WhyNotOpened(inDataPath, facts.dataPath);
      Add(out, Verdict::Warn,
          "NODES.SL2 in the data path (" + FileAt(inDataPath) + ") is passed over, as " +
              passedOver.why + ": the door uses the one in " + BbsFolderText(facts) + ". " +
              OrUsual(passedOver.fix, "Remove one of the two, or make the one in the data "
                                      "path readable and writable."));
    }
    JudgeNodeFileSize(facts, file,
                      "in " + BbsFolderText(facts) + ", as the data path has none that opens",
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
            Quoted(FileErrorLine(FileErrorKind::Read, 100, Dos(file.dosName))) +
            ". Set this node's number in its CONFIG.SL2, or the number of nodes in the BBS's "
            "CONFIG program.");
    return;
  }
  if (MetALock(facts.nodeRecordReading.code)) {
    JudgeLockedRead("NODES.SL2", "node " + std::to_string(node) + "'s record",
                    facts.nodeRecordReading, "", out);
    return;
  }
  if (facts.nodeRecordReading.code != 0) {
    JudgeFailedRead("NODES.SL2", "node " + std::to_string(node) + "'s record",
                    facts.nodeRecordReading.code,
                    Quoted(FileErrorLine(FileErrorKind::Read, facts.nodeRecordReading.code,
                                         Dos(file.dosName))),
                    "", out);
    return;
  }
  Add(out, Verdict::Ok, "node " + std::to_string(node) + " has its record in NODES.SL2");
}

void JudgeCaller(const NodeFacts& facts, std::vector<Finding>& out) {
  if (facts.place != ConfigPlace::NodeFolder || facts.nodeFileUsed < 0 || !facts.headerRead) {
    return;
  }
  const BbsFileFacts& file = facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)];
  const int16_t node = facts.bbsConfig.nodeNumber;
  if (node < 0 || node >= NodeRecordsAfterOpen(facts, file) ||
      facts.nodeRecordReading.code != 0) {
    return;
  }
  const std::string onNode = "node " + std::to_string(node);
  const int32_t user = facts.nodeRecordRead ? facts.nodeRecord.userRecordNumber : 0;
  const DosCode code = NamesUserRecord(user) ? facts.callerRecordReading.code : kShortRead;
  const std::string stop = Quoted(FileErrorLine(FileErrorKind::Read, code, Dos(facts.user.dosName)));
  if (user == 0) {
    Add(out, Verdict::Warn,
        "nobody is online on " + onNode + " now (its record names user 0): started now, the "
        "door would stop with " + stop +
            ". The BBS writes the caller's number there before it runs the door; run the check "
            "again while a caller is on to check that caller's record.");
    return;
  }
  const std::string record = "user " + std::to_string(user) + "'s record";
  if (MetALock(code)) {
    JudgeLockedRead("USER.SL2", record, facts.callerRecordReading, "", out);
    return;
  }
  if (code == kShortRead) {
    Add(out, Verdict::Fail,
        onNode + "'s record names user " + std::to_string(user) +
            ", who has no record in USER.SL2: the door stops with " + stop +
            ". Check that the data path leads to this BBS's USER.SL2.");
    return;
  }
  if (code != 0) {
    JudgeFailedRead("USER.SL2", record, code, stop, "", out);
    return;
  }
  Add(out, Verdict::Ok,
      "the caller on " + onNode + " is user " + std::to_string(user) +
          ", whose record is in USER.SL2");
}

// ---- The message folder ---------------------------------------------------------------

// The name of a message file as the door forms it, without its folder: with a message
// path that does not end in a separator, the file names joined to its last part.
std::string MessageLabel(const MessageFileFacts& file) {
  const size_t folderEnd = file.dosName.find_last_of("\\/:");
  return Dos(folderEnd == std::string::npos ? file.dosName : file.dosName.substr(folderEnd + 1));
}

std::string MessagePlace(const MessageFileFacts& file) {
  return file.mapped.code == 0 ? HostPlace(file.mapped.path) : Dos(file.dosName);
}

// Why the door's text open of a message file fails; the remedy when its cause has one.
Cause WhyMessageNotOpened(const MessageFileFacts& file, const FolderFacts& folder) {
  return WhyNotOpenedAt(file.mapped, file.onDisk, folder, "for reading: " + DosCodeText(file.open),
                        file.openError, Attempt::Read);
}

// What becomes of the callers a message file is shown to: nothing when it opens and
// reads, or the door's stop for them. who names them ("for every caller of level 30"),
// or is empty for the caller online now, for whom the door stops whenever it is run.
// Answers whether the file is shown.
bool JudgeShownMessage(const NodeFacts& facts, const MessageFileFacts& file,
                       const std::string& label, const std::string& who,
                       const std::string& usualFix, std::vector<Finding>& out) {
  const std::string callers = who.empty() ? "" : " " + who;
  if (file.open != 0) {
    const Cause why = WhyMessageNotOpened(file, facts.messageFolder);
    Add(out, Verdict::Fail,
        label + " does not open at " + MessagePlace(file) + " (" + why.why +
            "): the door stops with " +
            Quoted(RunErrorLine(file.open, "open of " + Dos(file.dosName))) + callers + ". " +
            OrUsual(why.fix, usualFix));
    return false;
  }
  const DosCode code = file.reading.code;
  if (code == 0) return true;
  const std::string stop = Quoted(RunErrorLine(code, "read of " + Dos(file.dosName)));
  if (MetALock(code)) {
    JudgeLockedRead(label, "the file", file.reading, stop + callers, out);
  } else {
    JudgeFailedRead(label, "the file", code, stop + callers, "", out);
  }
  return false;
}

std::string LevelText(const LevelFileFacts& level) {
  std::string text = "level " + std::to_string(level.mainLevel);
  if (!level.levelName.empty()) text += " (" + Dos(level.levelName) + ")";
  return text;
}

// A level's own file that the door's search passes over: why, and that its callers are
// shown the general file. A hidden file is one the sysop hid to switch it off.
std::string PassedOver(const LevelFileFacts& level, const NodeFacts& facts,
                       Verdict& verdict) {
  const MessageFileFacts& file = level.file;
  const std::string general = MessageLabel(facts.generalMessage);
  std::string why;
  verdict = Verdict::Warn;
  std::string fix = " Put the level's file in its place, or remove it.";
  if (file.onDisk.kind == PathKind::RegularFile) {
    verdict = Verdict::Ok;
    why = "is hidden (its name begins with a dot)";
    fix.clear();
  } else if (file.onDisk.kind == PathKind::NotReachable) {
    why = PathProblem(file.onDisk);
    fix = " " + OrUsual(CauseOf(file.onDisk.error, Attempt::LookUp).fix, fix.substr(1));
  } else {
    why = PathProblem(file.onDisk);
  }
  return MessageLabel(file) + " " + why +
         ": the door's search passes it over, and callers of level " +
         std::to_string(level.mainLevel) + " are shown " + general + "." + fix;
}

// A level file that cannot be looked at for the reason ACCTINFO.MES beside it cannot:
// the folder is barred, and the general file's finding says so once for them all.
bool FolderBarred(const MessageFileFacts& file, const NodeFacts& facts) {
  const PathFacts& general = facts.generalMessage.onDisk;
  return file.onDisk.kind == PathKind::NotReachable && general.kind == PathKind::NotReachable &&
         file.onDisk.error == general.error;
}

bool PassedOverButThere(const LevelFileFacts& level) {
  return !level.ownFile && level.file.mapped.code == 0 &&
         level.file.onDisk.kind != PathKind::Missing;
}

void JudgeMessageFolder(const NodeFacts& facts, std::vector<Finding>& out) {
  if (!facts.messageFolderGiven) {
    Add(out, Verdict::Ok,
        "message folder not given: the door, run without its second parameter, looks for the "
        "message files in the node folder, and so does the check");
    return;
  }
  JudgeFolder("message folder", facts.messageFolder, "ACCTINFO.MES",
              "Give the folder of the message files, as the door line gives it.", out);
}

void JudgeLevelFiles(const NodeFacts& facts, std::vector<Finding>& out) {
  const std::string general = MessageLabel(facts.generalMessage);
  std::string own;
  bool failed = false;
  for (const LevelFileFacts& level : facts.levelFiles) {
    if (!level.inLevelTable) continue;
    const std::string label = MessageLabel(level.file);
    if (level.ownFile) {
      const std::string who = "for every caller of level " + std::to_string(level.mainLevel);
      if (!JudgeShownMessage(facts, level.file, label + ", the file of " + LevelText(level) + ",",
                             who, "Make it readable, or remove it.", out)) {
        failed = true;
        continue;
      }
      if (!own.empty()) own += ", ";
      own += std::to_string(level.mainLevel);
      if (!level.levelName.empty()) own += " (" + Dos(level.levelName) + ")";
    } else if (PassedOverButThere(level) && !FolderBarred(level.file, facts)) {
      Verdict verdict = Verdict::Warn;
      const std::string text = PassedOver(level, facts, verdict);
      Add(out, verdict, text);
    }
  }
  if (!facts.configRead) return;
  if (own.empty()) {
    if (failed) return;  // the failing files' lines say it
    Add(out, Verdict::Ok,
        "no level of the level table has a file of its own: their callers are shown " + general);
  } else {
    Add(out, Verdict::Ok,
        "levels with a file of their own: " + own + "; the level table's others are shown " +
            general);
  }
}

// The one file the door shows the caller online now, and whether it can: a file that
// fails stops the door whenever it is started for this caller. Why it fails, and what to
// do, is said by the file's own line, or here for a level the level table does not have.
void JudgeCallerMessage(const NodeFacts& facts, std::vector<Finding>& out) {
  if (facts.callerLevelFile < 0) return;
  const LevelFileFacts& level = facts.levelFiles[static_cast<size_t>(facts.callerLevelFile)];
  const MessageFileFacts& shown = level.ownFile ? level.file : facts.generalMessage;
  const bool ownLine = level.ownFile && !level.inLevelTable;
  if (!level.inLevelTable && PassedOverButThere(level) && !FolderBarred(level.file, facts)) {
    Verdict verdict = Verdict::Warn;
    const std::string text = PassedOver(level, facts, verdict);
    Add(out, verdict, text);
  }
  const std::string label = MessageLabel(shown);
  const std::string caller = "the caller on node " + std::to_string(facts.bbsConfig.nodeNumber) +
                             ", of level " + std::to_string(level.mainLevel) + ", is shown " +
                             label;
  if (shown.open != 0) {
    const Cause why = WhyMessageNotOpened(shown, facts.messageFolder);
    Add(out, Verdict::Fail,
        caller + ", which does not open (" + why.why + "): the door stops with " +
            Quoted(RunErrorLine(shown.open, "open of " + Dos(shown.dosName))) +
            (ownLine ? ". " + OrUsual(why.fix, "Make it readable, or remove it.") : ""));
    return;
  }
  const DosCode code = shown.reading.code;
  const std::string stop = Quoted(RunErrorLine(code, "read of " + Dos(shown.dosName)));
  if (MetALock(code)) {
    Add(out, Verdict::Warn,
        caller + ", which is held by another process now: a door started now stops with " +
            stop + ". Run the check again in a moment.");
    return;
  }
  if (code != 0) {
    Add(out, Verdict::Fail,
        caller + ", which cannot be read (" + DosCodeText(code) + "): the door stops with " +
            stop);
    return;
  }
  Add(out, Verdict::Ok,
      caller + ": " + std::to_string(shown.lines) + (shown.lines == 1 ? " line" : " lines"));
}

void JudgeMessages(const NodeFacts& facts, std::vector<Finding>& out) {
  JudgeMessageFolder(facts, out);
  if (facts.messageLocks.outcome == LockProbe::NoAnswer) {
    // The door would wait there for every caller, and the check read none of them.
    Add(out, Verdict::Fail, NoLockAnswerText("ACCTINFO.MES", facts.messageLocks));
    return;
  }
  const std::string where = facts.messageFolderGiven ? "the message folder" : "the node folder";
  const std::string label = MessageLabel(facts.generalMessage);
  const std::string fix =
      facts.messageFolderGiven
          ? "Put an ACCTINFO.MES there."
          : "Put an ACCTINFO.MES in the node folder, or give the door, and the check, the "
            "message folder as their second parameter.";
  if (JudgeShownMessage(facts, facts.generalMessage, label,
                        "for every caller whose level has no file of its own", fix, out)) {
    Add(out, Verdict::Ok,
        label + " is there, in " + where + ": " + MessagePlace(facts.generalMessage) + ", " +
            std::to_string(facts.generalMessage.lines) +
            (facts.generalMessage.lines == 1 ? " line" : " lines"));
  }
  JudgeLevelFiles(facts, out);
  JudgeCallerMessage(facts, out);
}

// Every finding, in the order the sysop reads them.
void JudgeEverything(const NodeFacts& facts, std::vector<Finding>& out) {
  if (!JudgeNodeFolder(facts, out)) return;
  JudgeConfiguration(facts, out);
  std::vector<std::pair<std::string, const FolderFacts*>> folders;
  if (facts.place != ConfigPlace::NodeFolder && facts.revivSet) {
    folders.emplace_back("REVIV", &facts.bbsFolder);
  }
  if (facts.configRead) folders.emplace_back("the data path", &facts.dataPath);
  if (facts.messageFolderGiven && !facts.messagePath.empty()) {
    folders.emplace_back("the message folder", &facts.messageFolder);
  }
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
  Append(out, JudgeSamba(facts.samba, SharingNodeCount(facts)));
  Append(out, JudgeNoLockEmulators(facts.noLockProcesses));
  JudgeMessages(facts, out);
}

}  // namespace

std::vector<Finding> JudgeNodeFacts(const NodeFacts& facts) {
  std::vector<Finding> out;
  JudgeEverything(facts, out);
  for (Finding& finding : out) finding.text = ControlsAsGlyphs(finding.text);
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
