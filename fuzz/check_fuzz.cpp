// Fuzz target for the sysop's check of a node folder: one check per input, over the
// node that the whole door's input describes (door_input.h), its files and their places
// only: CONFIG.SL2 (the BBS's and the node folder's), NODES.SL2, USER.SL2 and the message
// files, the drive left without its variable and REVIV. The host's failures, other
// nodes' locks, the caller's keys and line, the clocks and the machine of that input are
// left out: the check reads once where the door waits and retries, so only a node at
// rest can be held to the door's outcome.
//
// The check runs on the fake host: the door's own runtime reads the fake disk, and the
// check's own looks at the machine (what a name is, its file system and mount, who
// holds a lock) are answered from the same disk through the system-call table, on a
// mount that the input chooses: a local disk, NFS or SMB with their options, FUSE. The
// lock probe, which forks, is stood in for by a pipe that cannot be made: the probe then
// says it could not run, a WARN. Whatever the input holds, the check must return (never
// end the program), change no byte of any file, leave no file open, send no control
// character to the sysop's terminal, and never pass (no FAIL) a node on which the door,
// run on the same files, ends anywhere but at its final prompt. The one such end that the
// check only warns of is the documented one: nobody online on the node, where the door
// stops on the user file's record 0. The sanitizers and libFuzzer's timeout watch for
// the rest.
//
// With ACCTINFO_FUZZ_LOG set, each run prints the check's findings, and a failed check
// the door's exit code and output. With ACCTINFO_FUZZ_REPORT naming a file, each run
// appends a line to it: the check's exit code, the door's, and 1 when the door reached
// its final prompt (0 otherwise).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/door.h"
#include "check/check_findings.h"
#include "check/check_gather.h"
#include "check/check_lock_probe.h"
#include "fuzz/door_input.h"
#include "platform/console_encoding.h"
#include "platform/dos/dos_codes.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_terminal.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/syscalls.h"
#include "platform/record_file.h"
#include "sharedio/file_errors.h"
#include "tests/support/fake_host.h"

namespace {
using namespace acctinfo;

bool gKeepLog = false;
FILE* gReport = nullptr;

// The one device of the fake disk, and the mounts that may hold it, as the file system's
// magic number and the device's line of mountinfo (nullptr: mountinfo cannot be read).
// The door on the fake host shares its files alike on all of them; the check judges each
// mount by its own rules.
const dev_t kFakeDevice = makedev(8, 1);
struct FakeMount {
  uint32_t magic;
  const char* mountInfo;
};
constexpr FakeMount kFakeMounts[] = {
    {0xEF53, "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"},
    {kNfsMagic, "25 1 8:1 / /C rw - nfs4 server:/bbs rw,vers=4.2,hard,local_lock=none\n"},
    {kNfsMagic, "25 1 8:1 / /C rw - nfs server:/bbs rw,vers=3,nolock,local_lock=all\n"},
    {kNfsMagic, "25 1 8:1 / /C rw - nfs server:/bbs rw,vers=3,local_lock=posix\n"},
    {kSmb2Magic, "25 1 8:1 / /C rw - smb3 //nas/bbs rw,vers=3.1.1,cache=strict,nounix\n"},
    {kCifsMagic, "25 1 8:1 / /C rw - cifs //nas/bbs rw,vers=1.0,cache=strict,unix\n"},
    {kCifsMagic, "25 1 8:1 / /C rw - cifs //nas/bbs rw,vers=3.0,cache=loose,nobrl\n"},
    {kCifsMagic, "25 1 8:1 / /C rw - cifs //nas/bbs rw,vers=3.0,cache=none,forcemandatorylock\n"},
    {kSmb2Magic, nullptr},
    {kFuseMagic, "25 1 8:1 / /C rw - fuse.sshfs host:/bbs rw,user_id=0\n"},
    {0xEF53, "25 1 8:1 damaged\n"},
};
const FakeMount* gMount = &kFakeMounts[0];

// The check's own descriptors of fake files, by number.
std::map<int, HostFile> gDescriptors;
int gNextDescriptor = 1000;

int Fail(int error) {
  errno = error;
  return -1;
}

int FakeStat(const char* path, struct stat* status) {
  HostEntry entry;
  if (const int error = Host().stat(path, entry); error != 0) return Fail(error);
  *status = {};
  status->st_dev = kFakeDevice;
  status->st_nlink = 1;
  switch (entry.kind) {
    case HostEntryKind::File:
      status->st_mode = S_IFREG | 0644;
      status->st_size = static_cast<off_t>(entry.size);
      break;
    case HostEntryKind::Folder: status->st_mode = S_IFDIR | 0755; break;
    case HostEntryKind::Other: status->st_mode = S_IFIFO | 0644; break;
  }
  return 0;
}

ssize_t FakeReadlink(const char*, char*, size_t) { return Fail(EINVAL); }  // no links

int FakeOpen(const char* path, int flags, mode_t) {
  HostFile file;
  const FileAccess access =
      (flags & O_ACCMODE) == O_RDONLY ? FileAccess::ReadOnly : FileAccess::ReadWrite;
  if (const int error = Host().openFile(path, access, (flags & O_CREAT) != 0, file); error != 0) {
    return Fail(error);
  }
  const int fd = gNextDescriptor++;
  gDescriptors[fd] = file;
  return fd;
}

HostFile* Descriptor(int fd) {
  auto found = gDescriptors.find(fd);
  return found == gDescriptors.end() ? nullptr : &found->second;
}

int FakeClose(int fd) {
  HostFile* file = Descriptor(fd);
  if (file == nullptr) return Fail(EBADF);
  const int error = Host().closeFile(*file);
  gDescriptors.erase(fd);
  return error == 0 ? 0 : Fail(error);
}

int FakeFstat(int fd, struct stat* status) {
  HostFile* file = Descriptor(fd);
  if (file == nullptr) return Fail(EBADF);
  int64_t size = 0;
  if (const int error = Host().fileSize(*file, size); error != 0) return Fail(error);
  *status = {};
  status->st_dev = kFakeDevice;
  status->st_nlink = 1;
  status->st_mode = S_IFREG | 0644;
  status->st_size = static_cast<off_t>(size);
  return 0;
}

int FakeFstatfs(int fd, struct statfs* status) {
  if (Descriptor(fd) == nullptr) return Fail(EBADF);
  *status = {};
  status->f_type = static_cast<__fsword_t>(gMount->magic);
  return 0;
}

bool FakeMountInfo(std::string& text) {
  if (gMount->mountInfo == nullptr) return false;
  text = gMount->mountInfo;
  return true;
}

// Who holds a lock: nobody, as the node is at rest. Nothing else is asked of fcntl.
int FakeFcntl(int fd, int command, void* argument) {
  if (Descriptor(fd) == nullptr) return Fail(EBADF);
  if (command != F_OFD_GETLK) return Fail(EINVAL);
  static_cast<struct flock*>(argument)->l_type = F_UNLCK;
  return 0;
}

// The check's folder is the fake disk's current one, the node folder.
int FakeChdir(const char* path) {
  return std::string_view(path) == "." ? 0 : Fail(ENOENT);
}

// The lock probe's stand-in: its first pipe cannot be made, so no child is forked.
int NoPipe(int[2], int) { return Fail(EMFILE); }
pid_t NoFork() { return Fail(EAGAIN); }

LinuxSyscalls FakeMachineCalls() {
  LinuxSyscalls calls = RealSyscalls();
  calls.stat = FakeStat;
  calls.lstat = FakeStat;
  calls.readlink = FakeReadlink;
  calls.open = FakeOpen;
  calls.close = FakeClose;
  calls.fstat = FakeFstat;
  calls.fstatfs = FakeFstatfs;
  calls.readMountInfo = FakeMountInfo;
  calls.fcntl = FakeFcntl;
  calls.chdir = FakeChdir;
  calls.pipe2 = NoPipe;
  calls.fork = NoFork;
  return calls;
}

// The input's files and places, nothing of its machine, faults, keys or clocks: the
// door's graphics mode is colour, and its caller presses a key at the final prompt. The
// byte that chooses the door's multitasker chooses the check's mount instead.
DoorInput FilesOnly(DoorInput input) {
  gMount = &kFakeMounts[input.header[2] % std::size(kFakeMounts)];
  input.header[0] &= kDoorInputMessageFolder;
  for (size_t at = 2; at <= 4; ++at) input.header[at] = 0;  // no multitasker, DOS 6.22
  for (size_t at = 7; at <= 20; ++at) input.header[at] = 0;
  input.parameter1 = "C";
  input.keys.clear();
  input.script.clear();
  return input;
}

// What a file holds and what it is; the locks and open marks are left out.
struct FileState {
  std::vector<uint8_t> bytes;
  int64_t trailingZeros = 0;
  bool folder = false;
  bool device = false;
  bool operator==(const FileState&) const = default;
};
using DiskState = std::map<std::string, FileState>;

DiskState Snapshot() {
  DiskState state;
  for (const auto& [path, file] : TheFakeDisk().files) {
    state[path] = {file.bytes, file.trailingZeros, file.folder, file.device};
  }
  return state;
}

// The input's node at rest: a node folder's CONFIG.SL2 that the whole door's input has
// another program put there late is there from the start.
void PlantAtRest(const DoorInput& input) {
  (void)PlantDoorInput(input);
  FinishPendingTails();
}

bool SendsAControl(const Finding& finding) {
  return std::any_of(finding.text.begin(), finding.text.end(), [](char c) {
    const auto code = static_cast<uint8_t>(c);
    return code < 32 || code == 127;
  });
}

struct CheckRun {
  NodeFacts facts;
  std::vector<Finding> findings;
};

struct DoorRun {
  int code = -1;
  std::string output;
};

[[noreturn]] void Failed(const char* what, const DoorRun* door) {
  std::fprintf(stderr, "check failed: %s\n", what);
  if (gKeepLog && door != nullptr) {
    std::fprintf(stderr, "door: exit %d, output: %s\n", door->code, door->output.c_str());
  }
  __builtin_trap();
}

void Check(bool holds, const char* what, const DoorRun* door = nullptr) {
  if (!holds) Failed(what, door);
}

CheckRun RunCheck(const DoorInput& input) {
  FakeHostScope host;
  TheFakeDisk().keepLog = false;
  TheFakeTerminal().keepLog = false;
  PlantAtRest(input);
  const DiskState expected = Snapshot();
  gDescriptors.clear();
  Syscalls() = FakeMachineCalls();
  CheckArguments arguments;
  arguments.messageFolderGiven = (input.flags() & kDoorInputMessageFolder) != 0;
  if (arguments.messageFolderGiven) arguments.messageFolder = kDoorMessageFolder;
  CheckRun run;
  const int code = RunUntilExit(
      [&] { run.facts = GatherNodeFacts(arguments, kDefaultProbeBoundMilliseconds); });
  Syscalls() = RealSyscalls();
  run.findings = JudgeNodeFacts(run.facts);
  if (gKeepLog) {
    for (const Finding& finding : run.findings) {
      std::fprintf(stderr, "  %s\n", FindingLine(finding).c_str());
    }
  }
  Check(code == -1, "the check returns, never ending the program");
  Check(std::none_of(run.findings.begin(), run.findings.end(), SendsAControl),
        "no finding sends a control character to the sysop's terminal");
  Check(gDescriptors.empty() && TheFakeDisk().openFiles.empty(), "the check leaves no file open");
  const DiskState after = Snapshot();
  if (gKeepLog && after != expected) {
    for (const auto& [path, state] : after) {
      auto found = expected.find(path);
      if (found == expected.end() || !(found->second == state)) {
        std::fprintf(stderr, "changed: %s (%zu bytes)\n", path.c_str(), state.bytes.size());
      }
    }
    for (const auto& [path, state] : expected) {
      if (after.count(path) == 0) std::fprintf(stderr, "gone: %s\n", path.c_str());
    }
  }
  Check(after == expected, "the check changes no byte");
  return run;
}

DoorRun RunTheDoor(const DoorInput& input) {
  FakeHostScope host;
  TheFakeDisk().keepLog = false;
  TheFakeTerminal().keepLog = false;
  PlantAtRest(input);
  DoorRun run;
  run.code = RunUntilExit([] { RunDoor(); });
  run.output = TheFakeTerminal().output;
  return run;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The door's normal end in colour mode: the prompt, the key, the screen cleared and the
// terminal's attributes reset.
bool ReachedTheFinalPrompt(const DoorRun& door) {
  return door.code == 0 && EndsWith(door.output, "]:\x1b[2J\x1b[H\x1b[0m");
}

// The door's line for the user file's record 0: the file's name as the check forms it,
// as the door's report names an assigned file (up to a NUL) and as its console encodes
// a field in the input's character set.
bool StopsOnTheUserFile(const DoorInput& input, const NodeFacts& facts, const std::string& output) {
  ConsoleEncoder encoder;
  encoder.utf8 = input.header[5] == 1 || input.header[5] == 2;  // "utf-8" or "UTF8"
  RecordFile file;
  AssignFile(file, facts.user.dosName);
  std::string line;
  EncodeField(encoder, FileErrorLine(FileErrorKind::Read, kShortRead, FileNameOf(file)), line);
  line += "\r\n";
  return output.find(line) != std::string::npos;
}

// Nobody online on the node, as the check reads its record: the door's stop on the user
// file's record 0 is what the check warns of.
bool NobodyOnline(const NodeFacts& facts) {
  return facts.place == ConfigPlace::NodeFolder &&
         (!facts.nodeRecordRead || facts.nodeRecord.userRecordNumber == 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gKeepLog = std::getenv("ACCTINFO_FUZZ_LOG") != nullptr;
  if (const char* path = std::getenv("ACCTINFO_FUZZ_REPORT")) gReport = std::fopen(path, "a");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DoorInput input = FilesOnly(SplitDoorInput(std::span<const uint8_t>(data, size)));
  const CheckRun check = RunCheck(input);
  const int verdict = CheckExitCode(check.findings);
  if (gReport != nullptr) {
    // The check's exit code, and the door's with whether it reached its final prompt.
    const DoorRun door = RunTheDoor(input);
    std::fprintf(gReport, "%d\t%d\t%d\n", verdict, door.code, ReachedTheFinalPrompt(door));
    std::fflush(gReport);
  }
  if (verdict != kCheckPassed) return 0;
  const DoorRun door = RunTheDoor(input);
  if (NobodyOnline(check.facts)) {
    Check(ReachedTheFinalPrompt(door) || (door.code == 2 && StopsOnTheUserFile(input, check.facts, door.output)),
          "a node the check passes, with nobody online, ends the door at the prompt or on "
          "the user file's record 0",
          &door);
    return 0;
  }
  Check(ReachedTheFinalPrompt(door), "a node the check passes runs the door to its final prompt",
        &door);
  return 0;
}
