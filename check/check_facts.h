// What the sysop's check learns of a node folder, as plain records: the folder itself,
// where CONFIG.SL2 was found by the door's own search and what it holds, the drives and
// folders its paths lead to, the user, node and message files the door would open, and
// for each BBS file its file system, the sharing rules the door uses there and whether
// region locks keep two processes apart. check_gather.cpp fills them in, and
// check_findings.cpp judges them without touching the disk, so that the judging can be
// tested on facts made up by hand and carried over when the gathering changes.
//
// Error rule: facts are data; what could not be learned is recorded as such (a kind,
// an errno or a DOS code), never thrown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbsfiles/layouts.h"
#include "platform/host.h"
#include "platform/dos/dos_names.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/mount_info.h"

namespace acctinfo {

// A name on this machine's disk, looked at without opening it.
enum class PathKind : uint8_t {
  Missing,
  Directory,
  RegularFile,
  OtherFile,     // a FIFO, a device or a socket
  DanglingLink,  // a symbolic link whose target does not exist
  NotReachable,  // the look itself failed (error holds why): no permission on the way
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
  std::string directory;  // the variable's value; empty when it is not set
  PathFacts onDisk;       // that folder, when the variable is set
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

// One of the BBS's files as the door would open it.
struct BbsFileFacts {
  std::string dosName;     // the name the door forms, as it also names it in its reports
  HostPath mapped{0, ""};  // that name on this machine
  PathFacts onDisk;
  // The door's own open: read/write, as it opens every BBS file, and read-only, which
  // tells an unreadable file from one that only cannot be written. 0 for success.
  DosCode openReadWrite = 0;
  DosCode openReadOnly = 0;
  // The file system, known when the file could be opened to look at it.
  bool fileSystemKnown = false;
  bool typeKnown = false;  // fstatfs answered
  uint32_t fileSystemType = 0;
  FileSystemRules rules{};
  MountOfDevice mount;  // NotListed also when mountinfo could not be read
  bool mountInfoRead = false;
  LockProbeFacts locks;
};

enum class ConfigPlace : uint8_t { NodeFolder, Reviv, Nowhere };

struct LevelFileFacts {
  int16_t mainLevel = 0;
  std::string levelName;  // in the DOS character set
  std::string fileName;   // ACCTINFO.<level> under the message folder
  bool ownFile = false;   // the door's directory search finds it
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
  int64_t configSize = 0;  // as the directory search reports it
  BbsFileFacts config;
  bool configRead = false;
  DosCode configReadCode = 0;
  ConfigRecord bbsConfig;

  // The data path and the files in it.
  FolderFacts dataPath;
  BbsFileFacts user;
  bool headerRead = false;
  DosCode headerReadCode = 0;
  UserFileHeader header;
  std::array<BbsFileFacts, 2> nodeFiles;  // in the order the door tries them
  int nodeFileUsed = -1;  // the one the door opens; -1 when neither opens
  bool nodeRecordRead = false;  // this node's record, where the file holds it now
  DosCode nodeRecordReadCode = 0;
  NodeRecord nodeRecord;

  // The message folder, when the check was given one.
  bool messageFolderGiven = false;
  FolderFacts messageFolder;
  std::string generalMessageName;
  DosCode generalMessageOpen = 0;
  PathFacts generalMessage;
  std::vector<LevelFileFacts> levelFiles;  // one per distinct level of the level table
};

}  // namespace acctinfo
