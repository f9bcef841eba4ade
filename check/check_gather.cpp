// The gathering of a node folder's facts; see check_gather.h. The door's part (search,
// names, opens, reads) goes through the runtime exactly as the door's own code does; the
// machine's part (what a name is, file systems, mounts, locks) through the Linux host's
// system-call table, so that tests can answer any of it.
#include "check/check_gather.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/level_message.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "check/check_lock_probe.h"
#include "platform/linux/syscalls.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {

bool MeansMissing(int error) { return error == ENOENT || error == ENOTDIR; }

PathFacts LookAt(const std::string& path) {
  PathFacts facts;
  facts.path = path;
  const std::string name = path.empty() ? "." : path;
  // lstat before stat: stat follows a symbolic link, and one whose target is gone would
  // look like a name that is not there at all.
  struct stat entry {};
  if (Syscalls().lstat(name.c_str(), &entry) != 0) {
    const int error = errno;
    facts.kind = MeansMissing(error) ? PathKind::Missing : PathKind::NotReachable;
    facts.error = error;
    return facts;
  }
  const bool link = S_ISLNK(entry.st_mode);
  if (link) {
    char target[4096];
    const ssize_t n = Syscalls().readlink(name.c_str(), target, sizeof target);
    if (n > 0) facts.linkTarget.assign(target, static_cast<size_t>(n));
  }
  struct stat status {};
  if (Syscalls().stat(name.c_str(), &status) != 0) {
    const int error = errno;
    facts.error = error;
    if (MeansMissing(error)) {
      facts.kind = link ? PathKind::DanglingLink : PathKind::Missing;
    } else {
      facts.kind = PathKind::NotReachable;  // ELOOP among them: a link that leads round
    }
    return facts;
  }
  if (S_ISDIR(status.st_mode)) {
    facts.kind = PathKind::Directory;
  } else if (S_ISREG(status.st_mode)) {
    facts.kind = PathKind::RegularFile;
    facts.size = static_cast<int64_t>(status.st_size);
  } else {
    facts.kind = PathKind::OtherFile;
  }
  return facts;
}

FolderFacts LookAtFolder(const std::string& written) {
  FolderFacts facts;
  facts.written = written;
  char letter = 0;
  if (DosDriveOf(written, letter)) {
    facts.drive.named = true;
    facts.drive.letter = letter;
    facts.drive.variable = DriveVariableName(letter);
    facts.drive.directory = DriveDirectoryFromEnvironment(letter);
    if (!facts.drive.directory.empty()) facts.drive.onDisk = LookAt(facts.drive.directory);
  }
  facts.mapped = MapDosName(written);
  if (facts.mapped.code == 0) facts.onDisk = LookAt(facts.mapped.path);
  return facts;
}

// The door's own open of an existing file in an open mode, closed again at once.
DosCode DoorOpen(const std::string& name, uint8_t mode) {
  const uint8_t before = FileOpenMode();
  SetFileOpenMode(mode);
  RecordFile file;
  AssignFile(file, name);
  const DosCode code = OpenExistingFile(file, 1);
  TakeIoResult();
  SetFileOpenMode(before);
  if (code == 0) {
    CloseFile(file);
    TakeIoResult();
  }
  return code;
}

// Bytes of a file, read through the door's own open and read, in the first mode the
// file opens in: read/write as the door opens it, else read-only.
DosCode DoorRead(const BbsFileFacts& file, int32_t position, std::vector<uint8_t>& bytes) {
  const uint8_t before = FileOpenMode();
  SetFileOpenMode(file.openReadWrite == 0 ? kOpenModeReadWriteDenyNone : kOpenModeReadOnly);
  RecordFile handle;
  AssignFile(handle, file.dosName);
  DosCode code = OpenExistingFile(handle, 1);
  SetFileOpenMode(before);
  if (code == 0) code = SeekRecord(handle, position);
  if (code == 0) code = ReadRecords(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
  if (handle.isOpen) CloseFile(handle);
  TakeIoResult();
  return code;
}

// The Linux side of one file: its file system's type and mount, and the rules the door
// decides for it, all on a read-only descriptor of the check's own.
void LookAtFileSystem(BbsFileFacts& file, bool mountInfoRead, const std::string& mountInfo) {
  // O_NONBLOCK: a FIFO put in the file's place cannot hold the check in its open.
  const int fd = Syscalls().open(file.mapped.path.c_str(),
                                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) return;
  struct stat status {};
  if (Syscalls().fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    file.fileSystemKnown = true;
    file.rules = DecideFileSystemRules(fd, status.st_dev);
    struct statfs type {};
    if (Syscalls().fstatfs(fd, &type) == 0) {
      file.typeKnown = true;
      // f_type is a signed word; the magic numbers are 32-bit patterns.
      file.fileSystemType = static_cast<uint32_t>(type.f_type);
    }
    file.mountInfoRead = mountInfoRead;
    if (mountInfoRead) file.mount = FindMountOfDevice(mountInfo, status.st_dev);
  }
  Syscalls().close(fd);
}

struct Gathering {
  const CheckArguments& arguments;
  int probeBound;
  bool mountInfoRead = false;
  std::string mountInfo;
};

BbsFileFacts LookAtBbsFile(const std::string& dosName, const Gathering& gathering) {
  BbsFileFacts file;
  file.dosName = dosName;
  file.mapped = MapDosName(dosName);
  if (file.mapped.code == 0) file.onDisk = LookAt(file.mapped.path);
  file.openReadWrite = DoorOpen(dosName, kOpenModeReadWriteDenyNone);
  file.openReadOnly =
      file.openReadWrite == 0 ? DosCode{0} : DoorOpen(dosName, kOpenModeReadOnly);
  const bool opens = file.openReadWrite == 0 || file.openReadOnly == 0;
  if (opens && file.onDisk.kind == PathKind::RegularFile) {
    LookAtFileSystem(file, gathering.mountInfoRead, gathering.mountInfo);
    file.locks = ProbeRegionLocks(file.mapped.path, gathering.probeBound);
  }
  return file;
}

bool Opens(const BbsFileFacts& file) { return file.openReadWrite == 0 || file.openReadOnly == 0; }

// CONFIG.SL2 as the door looks for it: the node folder first, and only when that has
// none, the folder that REVIV names. The answer is the BBS folder prefix it was found
// under.
std::string FindConfiguration(NodeFacts& facts) {
  const std::string nodeFolderName = ConfigFileName("");
  const HostPath local = MapDosName(nodeFolderName);
  facts.nodeFolderConfig = LookAt(local.path);
  FoundFile found = FindFirstFile(nodeFolderName, kConfigSearchMask);
  facts.nodeFolderSearch = found.code;
  std::string bbsPath;
  if (found.code == 0) {
    facts.place = ConfigPlace::NodeFolder;
  } else {
    facts.reviv = EnvironmentValue("REVIV");
    facts.revivSet = !facts.reviv.empty();
    bbsPath = BbsPathFromReviv(facts.reviv);
    // An empty REVIV sends the door's second search to the node folder again, with the
    // same answer.
    if (!bbsPath.empty()) {
      facts.bbsFolder = LookAtFolder(bbsPath);
      found = FindFirstFile(ConfigFileName(bbsPath), kConfigSearchMask);
      facts.revivSearch = found.code;
      if (found.code == 0) facts.place = ConfigPlace::Reviv;
    }
  }
  if (facts.place != ConfigPlace::Nowhere) facts.configSize = found.size;
  return bbsPath;
}

void ReadConfiguration(NodeFacts& facts) {
  if (!ConfigSizeAccepted(facts.configSize) || !Opens(facts.config)) return;
  std::vector<uint8_t> bytes(kConfigRecordSize);
  facts.configReadCode = DoorRead(facts.config, 0, bytes);
  if (facts.configReadCode != 0) return;
  facts.configRead = true;
  facts.bbsConfig = DecodeConfigRecord(bytes);
}

void LookAtUserFile(NodeFacts& facts, const Gathering& gathering) {
  facts.user = LookAtBbsFile(UserFileName(facts.bbsConfig), gathering);
  if (!Opens(facts.user)) return;
  std::vector<uint8_t> bytes(kUserFileHeaderSize);
  facts.headerReadCode = DoorRead(facts.user, 0, bytes);
  if (facts.headerReadCode != 0) return;
  facts.headerRead = true;
  facts.header = DecodeUserFileHeader(bytes);
}

void LookAtNodeFile(NodeFacts& facts, const std::string& bbsPath, const Gathering& gathering) {
  const std::array<std::string, 2> names = NodeFileNames(facts.bbsConfig, bbsPath);
  for (size_t i = 0; i < names.size(); ++i) {
    facts.nodeFiles[i] = LookAtBbsFile(names[i], gathering);
    if (facts.nodeFiles[i].openReadWrite == 0) {
      facts.nodeFileUsed = static_cast<int>(i);
      break;
    }
  }
  // This node's record as the file holds it now; one that the door's lengthening would
  // add reads as zeros then, and is not looked for here. The node's own CONFIG.SL2
  // names the node: with the configuration found in the node folder, it is this one.
  if (facts.nodeFileUsed < 0 || facts.place != ConfigPlace::NodeFolder) return;
  const BbsFileFacts& file = facts.nodeFiles[static_cast<size_t>(facts.nodeFileUsed)];
  const int64_t node = facts.bbsConfig.nodeNumber;
  const int64_t recordSize = static_cast<int64_t>(kNodeRecordSize);
  if (node < 0 || (node + 1) * recordSize > file.onDisk.size) return;
  std::vector<uint8_t> bytes(kNodeRecordSize);
  facts.nodeRecordReadCode = DoorRead(file, static_cast<int32_t>(node * recordSize), bytes);
  if (facts.nodeRecordReadCode != 0) return;
  facts.nodeRecordRead = true;
  facts.nodeRecord = DecodeNodeRecord(bytes);
}

// The general message file is opened as the door opens it, as a text file for reading;
// each level of the level table is looked for by the door's own search.
void LookAtMessageFolder(NodeFacts& facts, const Gathering& gathering) {
  facts.messageFolderGiven = gathering.arguments.messageFolderGiven;
  if (!facts.messageFolderGiven) return;
  const std::string& prefix = gathering.arguments.messageFolder;
  facts.messageFolder = LookAtFolder(prefix);
  facts.generalMessageName = GeneralMessageFileName(prefix);
  const HostPath general = MapDosName(facts.generalMessageName);
  if (general.code == 0) facts.generalMessage = LookAt(general.path);
  TextFile text;
  AssignText(text, facts.generalMessageName);
  facts.generalMessageOpen = OpenTextForReading(text);
  if (facts.generalMessageOpen == 0) CloseText(text);
  if (!facts.configRead) return;
  for (const LevelEntry& entry : facts.bbsConfig.levelTable) {
    if (entry == LevelEntry{}) continue;  // an unused entry
    bool known = false;
    for (const LevelFileFacts& level : facts.levelFiles) {
      known |= level.mainLevel == entry.profile.mainLevel;
    }
    if (known) continue;
    LevelFileFacts level;
    level.mainLevel = entry.profile.mainLevel;
    level.levelName = entry.levelName;
    level.fileName = LevelMessageFileName(prefix, entry.profile.mainLevel);
    level.ownFile = FindFirstFile(level.fileName, kLevelFileProbeMask).code == 0;
    facts.levelFiles.push_back(level);
  }
}

}  // namespace

NodeFacts GatherNodeFacts(const CheckArguments& arguments, int probeBoundMilliseconds) {
  NodeFacts facts;
  Gathering gathering{arguments, probeBoundMilliseconds, false, std::string()};
  facts.nodeFolder = arguments.nodeFolder.empty() ? "." : arguments.nodeFolder;
  facts.folder = LookAt(facts.nodeFolder);
  if (facts.folder.kind != PathKind::Directory) return facts;
  if (Syscalls().chdir(facts.nodeFolder.c_str()) != 0) {
    facts.enterError = errno;
    return facts;
  }
  facts.entered = true;
  gathering.mountInfoRead = Syscalls().readMountInfo(gathering.mountInfo);

  const std::string bbsPath = FindConfiguration(facts);
  if (facts.place != ConfigPlace::Nowhere) {
    facts.config = LookAtBbsFile(ConfigFileName(bbsPath), gathering);
    ReadConfiguration(facts);
  }
  if (facts.configRead) {
    facts.dataPath = LookAtFolder(facts.bbsConfig.dataPath);
    LookAtUserFile(facts, gathering);
    LookAtNodeFile(facts, bbsPath, gathering);
  }
  LookAtMessageFolder(facts, gathering);
  return facts;
}

}  // namespace acctinfo
