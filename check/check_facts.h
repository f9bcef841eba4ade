// What the sysop's check learns of a node folder, as plain records: the folder itself,
// where CONFIG.SL2 was found by the door's own search and what it holds, the drives and
// folders its paths lead to, the user, node and message files the door would open, and
// for each BBS file its file system, the sharing rules the door uses there and whether
// region locks keep two processes apart, and the processes of emulators without locks
// that hold the files open. check_gather.cpp fills them in, and check_findings.cpp
// judges them without touching the disk, so that the judging can be tested on facts made
// up by hand and carried over when the gathering changes.
//
// Error rule: facts are data; what could not be learned is recorded as such (a kind,
// an errno or a DOS code), never thrown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbsfiles/layouts.h"
#include "check/check_samba.h"
#include "platform/host.h"
#include "platform/dos/dos_names.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/mount_info.h"

namespace acctinfo {

// A name on this machine's disk, looked at without opening it.
enum class PathKind : uint8_t {
  Missing,
  Folder,
  RegularFile,
  OtherFile,     // a FIFO, a device or a socket
  DanglingLink,  // a symbolic link whose target does not exist
  NotReachable,  // the look itself failed (error holds why): no permission on the way,
                 // a loop of symbolic links, a failing disk
};

struct PathFacts {
  std::string path;  // as looked at
  PathKind kind = PathKind::Missing;
  int error = 0;
  std::string linkTarget;  // where the name leads, when it is a symbolic link
  int64_t size = 0;        // of a regular file
};

// A drive that a DOS path names, and the folder its ACCTINFO_DRIVE_ variable gives.
struct DriveFacts {
  bool named = false;  // the path begins with a drive
  char letter = 0;     // in upper case
  std::string variable;
  std::string folder;  // the variable's value; empty when it is not set
  PathFacts onDisk;    // that folder, when the variable is set
};

// A folder prefix as the BBS or the door line writes it, and where it leads.
struct FolderFacts {
  std::string written;  // in DOS form, with its trailing backslash or without
  DriveFacts drive;
  HostPath mapped{0, ""};  // through the drive variables and the case-blind lookup
  PathFacts onDisk;
};

// How another process saw a lock that the check took far past any record.
enum class LockProbe : uint8_t {
  NotRun,        // no second process could be started, or the file could not be opened
  KeptApart,     // the other process saw the lock
  NotKeptApart,  // it did not: locks here do not reach other processes
  LockRefused,   // the lock itself was refused (error)
  ProbeFailed,   // the other process could not ask (error), or a child ended unheard (0)
  NoAnswer,      // a lock call did not come back within the bound
};

struct LockProbeFacts {
  LockProbe outcome = LockProbe::NotRun;
  int error = 0;
  int boundMilliseconds = 0;
};

// Another process's lock over bytes the door reads or locks, as F_OFD_GETLK tells it.
struct LockHolderFacts {
  bool seen = false;  // a lock of another open file conflicts with the door's
  bool writeLock = false;
  int64_t start = 0;
  int64_t length = 0;  // 0: to the end of the file, and beyond
  int32_t pid = 0;     // -1 for an open-file-description lock, which names no process
};

// One read of the door's, as the check made it: once, where the door waits out a
// sharing conflict and tries again.
struct ReadingFacts {
  DosCode code = 0;        // 0 for success
  LockHolderFacts holder;  // who holds the bytes, when the code is a sharing conflict
};

// The codes of a transfer that another process's lock kept out of its bytes.
inline bool MetALock(DosCode code) { return code == kAccessDenied || code == kLockViolation; }

// One of the BBS's files as the door would open it.
struct BbsFileFacts {
  std::string dosName;     // the name the door forms, as it also names it in its reports
  HostPath mapped{0, ""};  // that name on this machine
  PathFacts onDisk;
  // The door's own open: read/write, as it opens every BBS file, and read-only, which
  // tells an unreadable file from one that only cannot be written. 0 for success.
  DosCode openReadWrite = 0;
  DosCode openReadOnly = 0;
  // Why each of them failed, as the check's own open of the same path in the same
  // access tells it (the DOS code stands for several): 0 when it opened.
  int readWriteError = 0;
  int readOnlyError = 0;
  // The file system, known when the file could be opened to look at it and the door's
  // rules for it decided.
  bool fileSystemKnown = false;
  bool typeKnown = false;  // fstatfs answered
  uint32_t fileSystemType = 0;
  FileSystemRules rules{};
  MountOfDevice mount;  // NotListed also when mountinfo could not be read
  bool mountInfoRead = false;
  LockProbeFacts locks;
  // A node file name that leads to the BBS's CONFIG.SL2 itself, which the door does not
  // take for its node file, whether it opens or not.
  bool isBbsConfig = false;
};

enum class ConfigPlace : uint8_t { NodeFolder, Reviv, Nowhere };

// A level message file or the general one, as the door would read it.
struct MessageFileFacts {
  std::string dosName;     // as the door forms it: the message path and the file's name
  HostPath mapped{0, ""};  // that name on this machine
  PathFacts onDisk;
  DosCode open = 0;   // the door's text open, read-only; 0 when it opened
  int openError = 0;  // why it failed, as the check's own read-only open tells it
  ReadingFacts reading;  // its lines read as the door reads them, once it opened
  int lines = 0;         // how many the door shows
};

struct LevelFileFacts {
  int16_t mainLevel = 0;
  std::string levelName;     // in the DOS character set; empty for a level of no entry
  bool inLevelTable = true;  // false for the caller's level when no entry has it
  bool ownFile = false;      // the door's folder search finds ACCTINFO.<level>
  MessageFileFacts file;     // ACCTINFO.<level>, looked at whether found or not
};

// A process of a program that takes no locks (check_processes.h), and what it holds open.
struct NoLockProcessFacts {
  int32_t pid = 0;
  std::string program;             // as /proc/PID/comm gives it
  std::vector<std::string> files;  // the labels of the BBS files it holds open
  int hiddenError = 0;  // why its open files may not be looked at (EACCES); 0 when they were
};

enum class ProcessScan : uint8_t {
  NotRun,     // no BBS file to look for
  Done,
  NotListed,  // the proc folder could not be listed (error)
};

struct ProcessScanFacts {
  ProcessScan outcome = ProcessScan::NotRun;
  int error = 0;
  std::vector<NoLockProcessFacts> processes;  // those holding a BBS file, or hidden
};

struct NodeFacts {
  // The folder the check was given ("." when none), and whether it could run there.
  std::string nodeFolder;
  PathFacts folder;
  bool entered = false;
  int enterError = 0;

  // CONFIG.SL2 as the door looks for it: in the node folder, then through REVIV.
  PathFacts nodeFolderConfig;  // CONFIG.SL2 of the node folder on the disk
  DosCode nodeFolderSearch = 0;
  bool revivSet = false;
  std::string reviv;
  FolderFacts bbsFolder;  // the BBS folder that REVIV gives, when it was asked
  DosCode revivSearch = 0;
  ConfigPlace place = ConfigPlace::Nowhere;
  int64_t configSize = 0;  // as the folder search reports it
  BbsFileFacts config;
  bool configRead = false;
  ReadingFacts configReading;
  ConfigRecord bbsConfig;
  // The node folder's own CONFIG.SL2 as the status report opens it, when the door finds
  // the BBS's through REVIV: 0 when it opens.
  DosCode localConfigOpen = 0;

  // The data path and the files in it.
  FolderFacts dataPath;
  BbsFileFacts user;
  bool headerRead = false;
  ReadingFacts headerReading;
  UserFileHeader header;
  // A lock that another process holds now over the header, which the door's own header
  // lock would wait for (a write lock of the door's conflicts with any).
  LockHolderFacts headerHolder;
  std::array<BbsFileFacts, 2> nodeFiles;  // in the order the door tries them
  int nodeFileUsed = -1;  // the one the door opens; -1 when neither opens
  bool nodeRecordRead = false;  // this node's record, where the file holds it now
  ReadingFacts nodeRecordReading;
  NodeRecord nodeRecord;
  // The record of the caller online on this node, read as the door reads it, when the
  // node's record names one.
  bool callerRecordRead = false;
  ReadingFacts callerRecordReading;
  UserRecord callerRecord;

  // The message files where the door looks for them: under the message folder when the
  // check was given one, as the door's second parameter, else in the node folder.
  bool messageFolderGiven = false;
  std::string messagePath;  // the door's second parameter: the prefix of the file names
  FolderFacts messageFolder;
  // The lock probe on ACCTINFO.MES, where it is a file: when its lock service does not
  // answer, no message file is read, for the door's reads would wait there too.
  LockProbeFacts messageLocks;
  MessageFileFacts generalMessage;
  // One per distinct level of the level table, and the caller's when no entry has it.
  std::vector<LevelFileFacts> levelFiles;
  int callerLevelFile = -1;  // the caller's among them; -1 while the caller is not known

  // The processes of programs that take no locks and hold the BBS's files open.
  ProcessScanFacts noLockProcesses;
  // The Samba shares on this machine that hold the BBS folder or the data folder.
  SambaFacts samba;
};

}  // namespace acctinfo
