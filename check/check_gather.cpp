// The gathering of a node folder's facts; see check_gather.h. The door's part (search,
// names, opens, reads) goes through the runtime exactly as the door's own code does; the
// machine's part (what a name is, file systems, mounts, locks) through the Linux host's
// system-call table, so that tests can answer any of it.
#include "check/check_gather.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/level_message.h"
#include "app/message_file_names.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"
#include "bbsfiles/user_file.h"
#include "check/check_lock_probe.h"
#include "check/check_processes.h"
#include "check/check_samba.h"
#include "platform/linux/description_locks.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/record_file.h"
#include "platform/runtime.h"
#include "platform/text_file.h"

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
    facts.kind = PathKind::Folder;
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
    facts.drive.folder = DriveFolderFromEnvironment(letter);
    if (!facts.drive.folder.empty()) facts.drive.onDisk = LookAt(facts.drive.folder);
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
  ReadAndClearIoResult();
  SetFileOpenMode(before);
  if (code == 0) {
    CloseFile(file);
    ReadAndClearIoResult();
  }
  return code;
}

// Why an open of the path in that access fails, as Linux says it: the door's open gives
// one DOS code for several causes. The door's open also fails where the file's file
// system cannot tell its type, so that is asked too. 0 when it opens; the check's own
// descriptor is closed again at once, nothing read or written through it.
int OwnOpenError(const std::string& path, int access) {
  int error = 0;
  const int fd = OpenDescription(path.c_str(), access, error);
  if (fd < 0) return error;
  struct statfs type {};
  error = CallRetryingInterrupts([&] { return Syscalls().fstatfs(fd, &type); });
  Syscalls().close(fd);
  return error;
}

// Who holds a lock over [start, start + length) that conflicts with one of the type, on
// a read-only descriptor of the check's own: F_OFD_GETLK asks without taking a lock, and
// answers another process's classic lock with its process, an OFD lock with -1.
LockHolderFacts FindLockHolder(const std::string& path, short type, int64_t start,
                               int64_t length) {
  LockHolderFacts holder;
  int error = 0;
  const int fd = OpenDescription(path.c_str(), O_RDONLY, error);
  if (fd < 0) return holder;
  struct flock probe {};
  const int result = FindConflictingOfdLock(fd, type, start, length, probe);
  Syscalls().close(fd);
  if (result == 0 && probe.l_type != F_UNLCK) {
    holder.seen = true;
    holder.writeLock = probe.l_type == F_WRLCK;
    holder.start = static_cast<int64_t>(probe.l_start);
    holder.length = static_cast<int64_t>(probe.l_len);
    holder.pid = static_cast<int32_t>(probe.l_pid);
  }
  return holder;
}

// Bytes of a file, read through the door's own open and read, in the first mode the
// file opens in: read/write as the door opens it, else read-only. Made once: where
// another process holds the bytes, the door waits and tries again, and the check says
// who holds them instead.
ReadingFacts DoorRead(const BbsFileFacts& file, int32_t position, std::vector<uint8_t>& bytes) {
  const uint8_t before = FileOpenMode();
  SetFileOpenMode(file.openReadWrite == 0 ? kOpenModeReadWriteDenyNone : kOpenModeReadOnly);
  RecordFile handle;
  AssignFile(handle, file.dosName);
  DosCode code = OpenExistingFile(handle, 1);
  SetFileOpenMode(before);
  if (code == 0) code = SeekRecord(handle, position);
  if (code == 0) code = ReadRecords(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
  if (handle.isOpen) CloseFile(handle);
  ReadAndClearIoResult();
  ReadingFacts reading;
  reading.code = code;
  if (MetALock(code)) {
    reading.holder = FindLockHolder(file.mapped.path, F_RDLCK, position,
                                    static_cast<int64_t>(bytes.size()));
  }
  return reading;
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
    file.fileSystemKnown = DecideFileSystemRules(fd, status.st_dev, file.rules) == 0;
    struct statfs type {};
    if (CallRetryingInterrupts([&] { return Syscalls().fstatfs(fd, &type); }) == 0) {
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
  if (file.mapped.code == 0) {
    if (file.openReadWrite != 0) file.readWriteError = OwnOpenError(file.mapped.path, O_RDWR);
    if (file.openReadOnly != 0) file.readOnlyError = OwnOpenError(file.mapped.path, O_RDONLY);
  }
  const bool opens = file.openReadWrite == 0 || file.openReadOnly == 0;
  if (opens && file.onDisk.kind == PathKind::RegularFile) {
    LookAtFileSystem(file, gathering.mountInfoRead, gathering.mountInfo);
    file.locks = ProbeRegionLocks(file.mapped.path, gathering.probeBound);
  }
  return file;
}

bool Opens(const BbsFileFacts& file) { return file.openReadWrite == 0 || file.openReadOnly == 0; }

// A file whose lock service did not answer the probe is not read: the door's read takes
// a lock too, and would wait there as long.
bool Readable(const BbsFileFacts& file) {
  return Opens(file) && file.locks.outcome != LockProbe::NoAnswer;
}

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
  if (!ConfigSizeAccepted(facts.configSize) || !Readable(facts.config)) return;
  std::vector<uint8_t> bytes(kConfigRecordSize);
  facts.configReading = DoorRead(facts.config, 0, bytes);
  if (facts.configReading.code != 0) return;
  facts.configRead = true;
  facts.bbsConfig = DecodeConfigRecord(bytes);
}

void LookAtUserFile(NodeFacts& facts, const Gathering& gathering) {
  facts.user = LookAtBbsFile(UserFileName(facts.bbsConfig), gathering);
  if (!Readable(facts.user)) return;
  // The door locks the header before it reads it, with a write lock, which any lock of
  // another process over it keeps out: a node reading or changing the header just now.
  facts.headerHolder = FindLockHolder(facts.user.mapped.path, F_WRLCK,
                                      kSharedHeaderOffset, kSharedHeaderLength);
  std::vector<uint8_t> bytes(kUserFileHeaderSize);
  facts.headerReading = DoorRead(facts.user, 0, bytes);
  if (facts.headerReading.code != 0) return;
  facts.headerRead = true;
  facts.header = DecodeUserFileHeader(bytes);
}

// The caller's record as ReadUserRecord reads it: the first min(recordSize, 256) bytes
// of the record into a zeroed buffer, so that the fields past a short record read as
// zero.
void ReadCallerRecord(NodeFacts& facts) {
  const int32_t user = facts.nodeRecordRead ? facts.nodeRecord.userRecordNumber : 0;
  if (!facts.headerRead || !NamesUserRecord(user) || !Readable(facts.user)) return;
  const UserRecordSpan span = UserRecordBytes(facts.header, user);
  std::vector<uint8_t> bytes(span.length);
  facts.callerRecordReading = DoorRead(facts.user, span.position, bytes);
  if (facts.callerRecordReading.code != 0) return;
  UserRecordBuffer buffer{};
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  facts.callerRecordRead = true;
  facts.callerRecord = DecodeUserRecord(buffer);
}

// Whether a name leads to the file that another name opens, as the door tells its node
// file from its open CONFIG.SL2.
bool LeadsToFileOf(const std::string& name, const std::string& openedName) {
  const uint8_t before = FileOpenMode();
  SetFileOpenMode(kOpenModeReadOnly);
  RecordFile handle;
  AssignFile(handle, openedName);
  OpenExistingFile(handle, 1);
  SetFileOpenMode(before);
  const bool same = NameLeadsToOpenFile(name, handle);
  if (handle.isOpen) CloseFile(handle);
  ReadAndClearIoResult();
  return same;
}

void LookAtNodeFile(NodeFacts& facts, const std::string& bbsPath, const Gathering& gathering) {
  const std::array<std::string, 2> names = NodeFileNames(facts.bbsConfig, bbsPath);
  for (size_t i = 0; i < names.size(); ++i) {
    facts.nodeFiles[i] = LookAtBbsFile(names[i], gathering);
    if (facts.nodeFiles[i].openReadWrite != 0) continue;
    facts.nodeFiles[i].isBbsConfig = LeadsToFileOf(names[i], facts.config.dosName);
    if (!facts.nodeFiles[i].isBbsConfig) {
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
  if (node < 0 || (node + 1) * recordSize > file.onDisk.size || !Readable(file)) return;
  std::vector<uint8_t> bytes(kNodeRecordSize);
  facts.nodeRecordReading = DoorRead(file, static_cast<int32_t>(node * recordSize), bytes);
  if (facts.nodeRecordReading.code != 0) return;
  facts.nodeRecordRead = true;
  facts.nodeRecord = DecodeNodeRecord(bytes);
}

// Where the text a DOS text file has handed out ends: what was read ahead, less what is
// still waiting in the buffer.
int64_t TextPosition(const TextFile& text) {
  return text.fileOffset - static_cast<int64_t>(text.bufferLength - text.bufferPos);
}

// The lines of an open message file as the door reads them: at most eight, up to a
// Ctrl-Z or the end, so the same bytes are read. A line that takes nothing from the
// file is the end the door's test finds before it. Answers the code of a failed read.
DosCode ReadMessageLines(TextFile& text, int& lines) {
  lines = 0;
  std::string line;
  while (lines < kMessageLineCapacity) {
    const int64_t before = TextPosition(text);
    if (DosCode code = ReadTextLine(text, line, kMessageLineLength); code != 0) return code;
    if (TextPosition(text) == before) break;
    ++lines;
  }
  return 0;
}

// A message file as the door opens it, as a text file for reading, and, when it is one
// the door would show, its lines read as the door reads them.
MessageFileFacts LookAtMessageFile(const std::string& dosName, bool readLines) {
  MessageFileFacts file;
  file.dosName = dosName;
  file.mapped = MapDosName(dosName);
  if (file.mapped.code == 0) file.onDisk = LookAt(file.mapped.path);
  TextFile text;
  AssignText(text, dosName);
  file.open = OpenTextForReading(text);
  if (file.open != 0) {
    if (file.mapped.code == 0) file.openError = OwnOpenError(file.mapped.path, O_RDONLY);
    return file;
  }
  if (readLines) {
    file.reading.code = ReadMessageLines(text, file.lines);
    if (MetALock(file.reading.code)) {
      file.reading.holder = FindLockHolder(file.mapped.path, F_RDLCK, 0, 0);
    }
  }
  CloseText(text);
  return file;
}

// A level's own file, found or passed over by the door's own search; looked at either
// way, so that the findings can say why the search passes it over.
void AddLevelFile(NodeFacts& facts, int16_t mainLevel, const std::string& levelName,
                  bool inLevelTable, bool readLines) {
  LevelFileFacts level;
  level.mainLevel = mainLevel;
  level.levelName = levelName;
  level.inLevelTable = inLevelTable;
  const std::string name = LevelMessageFileName(facts.messagePath, mainLevel);
  level.ownFile = FindFirstFile(name, kLevelFileProbeMask).code == 0;
  level.file = LookAtMessageFile(name, level.ownFile && readLines);
  facts.levelFiles.push_back(level);
}

int LevelFileIndex(const NodeFacts& facts, int16_t mainLevel) {
  for (size_t i = 0; i < facts.levelFiles.size(); ++i) {
    if (facts.levelFiles[i].mainLevel == mainLevel) return static_cast<int>(i);
  }
  return -1;
}

// The message files where the door looks for them: the prefix is the door's second
// parameter as the runtime hands it over (its first 255 characters), and empty, the
// node folder, when there is none.
void LookAtMessages(NodeFacts& facts, const Gathering& gathering) {
  constexpr size_t kParameterLength = 255;
  facts.messageFolderGiven = gathering.arguments.messageFolderGiven;
  facts.messagePath = facts.messageFolderGiven
                          ? gathering.arguments.messageFolder.substr(0, kParameterLength)
                          : std::string();
  facts.messageFolder = LookAtFolder(facts.messagePath);
  // The door's reads take a short lock where the file system wants one, as the check's
  // do: a lock service that does not answer is found first, in a child of the probe,
  // and then no message file is read.
  const std::string general = GeneralMessageFileName(facts.messagePath);
  const HostPath generalPath = MapDosName(general);
  if (generalPath.code == 0 && LookAt(generalPath.path).kind == PathKind::RegularFile) {
    facts.messageLocks = ProbeRegionLocks(generalPath.path, gathering.probeBound);
  }
  const bool readLines = facts.messageLocks.outcome != LockProbe::NoAnswer;
  facts.generalMessage = LookAtMessageFile(general, readLines);
  if (facts.configRead) {
    for (const LevelEntry& entry : facts.bbsConfig.levelTable) {
      if (entry == LevelEntry{}) continue;  // an unused entry
      if (LevelFileIndex(facts, entry.profile.mainLevel) >= 0) continue;
      AddLevelFile(facts, entry.profile.mainLevel, entry.levelName, true, readLines);
    }
  }
  if (!facts.callerRecordRead) return;
  const int16_t callerLevel = facts.callerRecord.profile.mainLevel;
  if (LevelFileIndex(facts, callerLevel) < 0) {
    AddLevelFile(facts, callerLevel, "", false, readLines);
  }
  facts.callerLevelFile = LevelFileIndex(facts, callerLevel);
}

}  // namespace

NodeFacts GatherNodeFacts(const CheckArguments& arguments, int probeBoundMilliseconds) {
  NodeFacts facts;
  Gathering gathering{arguments, probeBoundMilliseconds, false, std::string()};
  facts.nodeFolder = arguments.nodeFolder.empty() ? "." : arguments.nodeFolder;
  facts.folder = LookAt(facts.nodeFolder);
  if (facts.folder.kind != PathKind::Folder) return facts;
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
  // The status report opens the node folder's own CONFIG.SL2 for the node's number, in
  // the open mode of every BBS file.
  if (facts.place == ConfigPlace::Reviv) {
    facts.localConfigOpen = DoorOpen(ConfigFileName(""), kOpenModeReadWriteDenyNone);
  }
  if (facts.configRead) {
    facts.dataPath = LookAtFolder(facts.bbsConfig.dataPath);
    LookAtUserFile(facts, gathering);
    LookAtNodeFile(facts, bbsPath, gathering);
    ReadCallerRecord(facts);
  }
  if (facts.place != ConfigPlace::Nowhere) {
    facts.samba = AskSamba(SambaFoldersOf(facts), kSambaBoundMilliseconds);
  }
  LookAtMessages(facts, gathering);
  facts.noLockProcesses = FindNoLockEmulators("/proc", WatchedBbsFiles(facts));
  return facts;
}

}  // namespace acctinfo
