// One fuzz input for the whole door run, cut into the node it stands for: the command
// line, the environment, the BBS's files where the configuration puts them, the level
// message files, the keys the caller types, and the script of the fake host, which says
// which host calls fail with which errno, which ranges other nodes hold locked and for
// how long, when the caller hangs up, how the clocks stand and which machine the door
// runs on. The fuzz target and the regression tests share it, so a saved crash input
// replays as it was found.
//
// Layout: a header of kDoorInputHeaderSize bytes, then the pieces in the order of
// DoorPiece, each as long as the header says (a piece whose length runs past the input's
// end takes what is there; of the keys only the first kDoorKeysKept count). Numbers are
// little-endian.
//
//   0      flags (kDoorInput...)
//   1      where things are: bits 0-1 CONFIG.SL2 (DoorConfigPlace), bits 2-3 the message
//          files (DoorMessagePlace), bit 4 CONFIG.SL2, bit 5 NODES.SL2, bit 6 USER.SL2
//          read-only, bit 7 NODES.SL2 in the BBS folder instead of the data folder
//   2      the machine: bits 0-2 the multitasker that answers (DoorMultitasker), bit 3
//          the multiplex release is refused
//   3, 4   DOS major and minor version (major 0: DOS 6.22)
//   5      ACCTINFO_CHARSET: 0 not set, 1 "utf-8", 2 "UTF8", any other "cp437"
//   6      1 to 26: the drive (A to Z) that has no ACCTINFO_DRIVE_ variable
//   7      1 to 255: the terminal's line breaks at that write (0: never)
//   8-9    1 to 65535: the caller hangs up at that look at the line (0: never)
//   10-11  1 to 65535: the disk has room for that many bytes less one (0: no limit)
//   12-13  the local time at start, in seconds before midnight (0: midnight itself)
//   14-16  the date at start: year less 1980, month, day (month 0: 28 February 1996)
//   17-18  1 to 65535: the bytes of USER.SL2 there when it is first opened; another node
//          appends the rest right after (0: the whole file is there)
//   19-20  the same for NODES.SL2
//   21-38  the lengths of the nine pieces
//
// The script piece is a list of records of kDoorScriptRecordSize bytes. Byte 0: the low
// nibble what (0 to 9 a failing host call, FakeCall's order; 10 a peer's lock; 11 a
// peer's read lock), the high nibble which file (DoorFile). A failure: bytes 1-2 the
// first failing call, counted from 1 (0 counts as 1), byte 3 the errno (an index into
// kDoorErrnos), byte 4 how many calls fail (0 counts as 1, 255 all later ones). A lock:
// bytes 1-2 the offset, byte 3 the length (0 counts as 256), bytes 4-5 how many clock
// ticks the peer holds it (65535 for good).
//
// Error rule: nothing here fails; any byte string is an input.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/level_message.h"
#include "app/message_file_names.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"
#include "bbsfiles/layouts.h"
#include "bbsfiles/user_file.h"
#include "platform/dos/dos_names.h"
#include "platform/fake/fake_terminal.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_pc.h"

namespace acctinfo {

inline constexpr uint8_t kDoorInputNoFinalKey = 0x01;     // the line drops after the keys
inline constexpr uint8_t kDoorInputNotATerminal = 0x02;   // standard output is a pipe
inline constexpr uint8_t kDoorInputHeapOut = 0x04;        // every allocation fails
inline constexpr uint8_t kDoorInputMessageFolder = 0x08;  // parameter 2 is kDoorMessageFolder
inline constexpr uint8_t kDoorInputSizeAtOpen = 0x10;     // handles keep the size seen at open
inline constexpr uint8_t kDoorInputNoMonotonicClock = 0x20;
inline constexpr uint8_t kDoorInputNoWallClock = 0x40;
inline constexpr uint8_t kDoorInputNoLocalTime = 0x80;

enum class DoorConfigPlace : uint8_t {
  NodeFolder,     // the node's folder, which serves as the BBS's too
  RevivOnly,      // only in the folder REVIV names
  RevivAndLate,   // there, and the local piece as CONFIG.SL2 in the node folder, which
                  // another program puts there once the door has opened the BBS's
  RevivAndFolder, // there, and a folder named CONFIG.SL2 in the node folder
};

enum class DoorMessagePlace : uint8_t { General, LevelAndGeneral, LevelOnly, None };

enum class DoorMultitasker : uint8_t {
  None, Desqview, WindowsEnhanced, Os2, WindowsStandard, DoubleDos, DoubleDosInvisible,
  DesqviewAndWindows,
};

enum class DoorFile : uint8_t { Any, Config, Nodes, Users, GeneralMessage, LevelMessage,
                                LocalConfig, NodeFolder };

enum class DoorPiece : uint8_t {
  Parameter1, Reviv, Config, LocalConfig, Nodes, Users, Message, Keys, Script, Count
};

inline constexpr size_t kDoorInputHeaderSize = 21 + 2 * static_cast<size_t>(DoorPiece::Count);
inline constexpr size_t kDoorScriptRecordSize = 6;
inline constexpr size_t kDoorScriptRecords = 16;  // the rest of a longer script is ignored
// The keys a caller types before the line drops or the door's final key. The door takes
// a few; only the help screen's line reads on, and a line holds 255 characters. Longer
// pieces would only make the fuzzer spend its time typing.
inline constexpr size_t kDoorKeysKept = 256;
inline constexpr uint8_t kDoorScriptPeerLock = 10;
inline constexpr uint8_t kDoorScriptSharedPeerLock = 11;
inline constexpr const char* kDoorMessageFolder = "C:\\MSG\\";
inline constexpr const char* kDoorDefaultReviv = "C:\\BBS";
// DOS 6.22 (AL major, AH minor): new enough for the region locks of a multinode BBS.
inline constexpr uint16_t kDosVersionAx = (22 << 8) | 6;

// Every errno that the Linux host's file calls can answer, EINTR included.
inline constexpr int kDoorErrnos[] = {
    EINTR,  EIO,    ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP,  EMFILE,     ENFILE, EACCES,
    EPERM,  EROFS,  EISDIR, ETXTBSY, EAGAIN,       EBADF,  ENOMEM,     ENOLCK, EINVAL,
    EOPNOTSUPP, ENOSYS, ENOSPC, EDQUOT, EFBIG,     ESTALE, EDEADLK,    EOVERFLOW,
    ENXIO,  ENODEV, ETIMEDOUT, ECONNRESET,
};

struct DoorInput {
  uint8_t header[kDoorInputHeaderSize] = {};
  std::string parameter1, reviv, keys;
  std::vector<uint8_t> config, localConfig, nodes, users, message, script;

  uint8_t flags() const { return header[0]; }
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(header[at] | (header[at + 1] << 8)); }
  DoorConfigPlace configPlace() const { return static_cast<DoorConfigPlace>(header[1] & 3); }
  DoorMessagePlace messagePlace() const {
    return static_cast<DoorMessagePlace>((header[1] >> 2) & 3);
  }
};

inline DoorInput SplitDoorInput(std::span<const uint8_t> bytes) {
  DoorInput input;
  const size_t headerBytes = std::min(bytes.size(), kDoorInputHeaderSize);
  std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(headerBytes), input.header);
  size_t at = headerBytes;
  auto take = [&](DoorPiece piece) {
    const size_t length = input.Word(21 + 2 * static_cast<size_t>(piece));
    const size_t n = std::min(length, bytes.size() - at);
    std::vector<uint8_t> taken(bytes.begin() + static_cast<ptrdiff_t>(at),
                               bytes.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    return taken;
  };
  auto text = [](const std::vector<uint8_t>& piece) { return std::string(piece.begin(), piece.end()); };
  input.parameter1 = text(take(DoorPiece::Parameter1));
  input.reviv = text(take(DoorPiece::Reviv));
  input.config = take(DoorPiece::Config);
  input.localConfig = take(DoorPiece::LocalConfig);
  input.nodes = take(DoorPiece::Nodes);
  input.users = take(DoorPiece::Users);
  input.message = take(DoorPiece::Message);
  input.keys = text(take(DoorPiece::Keys));
  if (input.keys.size() > kDoorKeysKept) input.keys.resize(kDoorKeysKept);
  input.script = take(DoorPiece::Script);
  return input;
}

// Where the planted files lie on the fake disk, as it keys them (empty for a file that
// was not planted), and what they held: the input's own pieces, which must outlive it.
// The fuzz target checks them after the run.
struct DoorPlanted {
  std::string config, localConfig, nodes, users, generalMessage, levelMessage;
  std::span<const uint8_t> configBytes, localConfigBytes, nodeBytes, userBytes;
  // Two of the files are one: a name that the configuration cuts short with a NUL, as
  // DOS names end at one, can make the node file the user file. The door then does to
  // the one file what it does to each, and no file keeps a rule of its own.
  bool oneFileForTwo = false;
};

namespace door_input_detail {

// The bytes that another program appends to a file right after the first open of a
// file (mostly the same one; a file that is not there yet is made).
struct PendingTail {
  std::string path;
  std::vector<uint8_t> bytes;
  std::string openedFirst;  // the file whose open brings them
  bool appended = false;
};
inline std::vector<PendingTail>& PendingTails() {
  static std::vector<PendingTail> tails;
  return tails;
}

inline void AppendPendingTail(const std::string& opened) {
  for (PendingTail& tail : PendingTails()) {
    if (tail.openedFirst != opened || tail.appended) continue;
    std::vector<uint8_t>& bytes = TheFakeDisk().files[tail.path].bytes;
    bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
    tail.appended = true;
  }
}

// Puts a file there with only `there` of its bytes when above 0, the rest to follow.
inline FakeDiskFile& PlantGrowing(const std::string& path, const std::vector<uint8_t>& bytes,
                                  uint16_t there) {
  if (there == 0 || there >= bytes.size()) return AddFakeFileAt(path, bytes);
  const auto cut = bytes.begin() + there;
  PendingTails().push_back(
      {FakePath(path), std::vector<uint8_t>(cut, bytes.end()), FakePath(path)});
  return AddFakeFileAt(path, std::vector<uint8_t>(bytes.begin(), cut));
}

// The caller's main level as the door will find it: this node's record in the node
// file, the record it names in the user file. Whatever is missing reads as zero.
inline int16_t CallerMainLevel(const std::vector<uint8_t>& localConfig,
                               const std::vector<uint8_t>& nodes,
                               const std::vector<uint8_t>& users) {
  const size_t head = std::min(localConfig.size(), kConfigDelayMethodAt);  // the node number's part
  const int16_t node = DecodeConfigRecord(std::span(localConfig).first(head)).nodeNumber;
  const size_t nodeAt = static_cast<size_t>(std::max<int32_t>(0, node)) * kNodeRecordSize;
  if (node < 0 || nodeAt >= nodes.size()) return 0;
  const int32_t n = DecodeNodeRecord(std::span(nodes).subspan(nodeAt)).userRecordNumber;
  const UserFileHeader header = DecodeUserFileHeader(users);
  if (!NamesUserRecord(n)) return 0;
  const uint32_t at = static_cast<uint32_t>(RecordPosition(header.recordSize, header.dataOffset, n));
  if (at >= users.size()) return 0;
  const size_t length = std::min<size_t>({header.recordSize, kUserRecordBufferSize, users.size() - at});
  std::vector<uint8_t> record(kUserRecordBufferSize, 0);
  std::copy_n(users.begin() + at, length, record.begin());
  return DecodeUserRecord(record).profile.mainLevel;
}

inline std::string KeyOf(const std::string& dosName) { return FakePath(dosName); }

inline const std::string& PathOfFile(const DoorPlanted& planted, DoorFile file) {
  static const std::string kNodeFolder = ".";
  switch (file) {
    case DoorFile::Config: return planted.config;
    case DoorFile::Nodes: return planted.nodes;
    case DoorFile::Users: return planted.users;
    case DoorFile::GeneralMessage: return planted.generalMessage;
    case DoorFile::LevelMessage: return planted.levelMessage;
    case DoorFile::LocalConfig: return planted.localConfig;
    case DoorFile::NodeFolder: return kNodeFolder;
    default: {
      static const std::string kAny;
      return kAny;
    }
  }
}

inline void PlantScript(const DoorInput& input, const DoorPlanted& planted) {
  const std::vector<uint8_t>& script = input.script;
  for (size_t at = 0, records = 0; at + kDoorScriptRecordSize <= script.size() &&
                                   records < kDoorScriptRecords;
       at += kDoorScriptRecordSize, ++records) {
    const uint8_t what = script[at] & 0x0F;
    const auto file = static_cast<DoorFile>(script[at] >> 4);
    const std::string& path = PathOfFile(planted, file);
    const uint16_t first = static_cast<uint16_t>(script[at + 1] | (script[at + 2] << 8));
    const uint16_t ticks = static_cast<uint16_t>(script[at + 4] | (script[at + 5] << 8));
    if (what <= static_cast<uint8_t>(FakeCall::List)) {
      FakeFault fault{static_cast<FakeCall>(what), path};
      fault.nth = std::max<int>(1, first);
      fault.error = kDoorErrnos[script[at + 3] % std::size(kDoorErrnos)];
      fault.times = script[at + 4] == 255 ? -1 : std::max<int>(1, script[at + 4]);
      TheFakeDisk().faults.push_back(fault);
    } else if ((what == kDoorScriptPeerLock || what == kDoorScriptSharedPeerLock) &&
               !path.empty() && TheFakeDisk().files.count(path) != 0) {
      FakeRegion lock{first, script[at + 3] == 0 ? 256 : script[at + 3]};
      lock.shared = what == kDoorScriptSharedPeerLock;
      if (ticks != 0xFFFF) lock.heldUntil = int64_t{ticks} * kMicrosecondsPerTick;
      TheFakeDisk().files[path].peerLocks.push_back(lock);
    }
  }
}

// The answers of the multitasker probes and of DOS's version.
inline void PlantMachine(const DoorInput& input) {
  const uint8_t machine = input.header[2];
  switch (static_cast<DoorMultitasker>(machine & 7)) {
    case DoorMultitasker::None: break;
    case DoorMultitasker::DesqviewAndWindows:
      FakePcAnswerAx(0x2F, 0x1600, FakePcReply{.al = 0x03});
      [[fallthrough]];
    case DoorMultitasker::Desqview:
      FakePcAnswerAx(0x21, 0x2B01, FakePcReply{.al = 0x00});
      break;
    case DoorMultitasker::WindowsEnhanced:
      FakePcAnswerAx(0x2F, 0x1600, FakePcReply{.al = 0x03});
      break;
    case DoorMultitasker::Os2:
      FakePcAnswerFunction(0x21, 0x30, FakePcReply{.ax = 20});
      break;
    case DoorMultitasker::WindowsStandard:
      FakePcAnswerAx(0x2F, 0x4680, FakePcReply{.ax = 0x0000});
      break;
    case DoorMultitasker::DoubleDos:
      FakePcAnswerFunction(0x21, 0xE4, FakePcReply{.al = 1});
      break;
    case DoorMultitasker::DoubleDosInvisible:
      FakePcAnswerFunction(0x21, 0xE4, FakePcReply{.al = 2});
      break;
  }
  if (machine & 0x08) FakePcAnswerAx(0x2F, 0x1680, FakePcReply{.al = 0x80});
  const uint8_t major = input.header[3];
  FakePcAnswerFunction(0x21, 0x30, FakePcReply{
      .ax = major == 0 ? kDosVersionAx : static_cast<uint16_t>(major | (input.header[4] << 8))});
}

inline void PlantClocks(const DoorInput& input) {
  FakeProcess& process = TheFakeProcess();
  const uint16_t beforeMidnight = input.Word(12);
  process.startSecond = beforeMidnight == 0 ? 0 : 86400 - std::min<int>(beforeMidnight, 86399);
  if (input.header[15] != 0) {
    const int year = 1980 + input.header[14];
    const int month = 1 + (input.header[15] - 1) % 12;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = month == 2 && !leap ? 28 : kDays[month - 1];
    process.today = FakeDate{year, month, 1 + input.header[16] % last};
  }
  process.monotonicFails = input.flags() & kDoorInputNoMonotonicClock;
  process.wallClockFails = input.flags() & kDoorInputNoWallClock;
  process.localTimeFails = input.flags() & kDoorInputNoLocalTime;
}

}  // namespace door_input_detail

// Puts the input's node on the fake disk and in the fake host, NODES.SL2 and USER.SL2 in
// dataFolder. A FakeHostScope must be in force. Every wait watches the fake clocks,
// whichever method the configuration names.
inline DoorPlanted PlantDoorInputAt(const DoorInput& input, const std::string& dataFolder) {
  using namespace door_input_detail;
  PendingTails().clear();
  FakeProcess& process = TheFakeProcess();
  const uint8_t flags = input.flags();
  const uint8_t places = input.header[1];
  if (input.header[6] >= 1 && input.header[6] <= 26) {
    process.environment.erase(DriveVariableName(static_cast<char>('A' + input.header[6] - 1)));
  }
  const uint8_t charset = input.header[5];
  if (charset != 0) {
    process.environment["ACCTINFO_CHARSET"] = charset == 1 ? "utf-8" : charset == 2 ? "UTF8" : "cp437";
  }

  DoorPlanted planted;
  const DoorConfigPlace place = input.configPlace();
  // REVIV as an environment holds it: up to its first NUL, which the fake's answer cuts
  // it at too, so that the files are planted where the door will look.
  const std::string writtenReviv = input.reviv.c_str();
  std::string bbsPath;
  if (place == DoorConfigPlace::NodeFolder) {
    planted.config = KeyOf("CONFIG.SL2");
    if (!writtenReviv.empty()) process.environment["REVIV"] = writtenReviv;
  } else {
    const std::string reviv = writtenReviv.empty() ? kDoorDefaultReviv : writtenReviv;
    process.environment["REVIV"] = reviv;
    bbsPath = BbsPathFromReviv(reviv);
    const HostPath mapped = DosNameToHostPath(ConfigFileName(bbsPath), DriveFolderFromEnvironment);
    if (mapped.code == 0) planted.config = KeyOf(mapped.path);
  }
  if (!planted.config.empty()) {
    planted.configBytes = input.config;
    AddFakeFileAt(planted.config, input.config).readOnly = places & 0x10;
  }
  // REVIV may name the node folder itself: then its CONFIG.SL2 is the BBS's.
  const std::vector<uint8_t>* localConfig = &input.config;
  const bool ownLocalConfig = KeyOf("CONFIG.SL2") != planted.config;
  if (place == DoorConfigPlace::RevivAndLate && ownLocalConfig) {
    planted.localConfig = KeyOf("CONFIG.SL2");
    planted.localConfigBytes = input.localConfig;
    PendingTails().push_back({planted.localConfig, input.localConfig, planted.config});
    localConfig = &input.localConfig;
  } else if (place == DoorConfigPlace::RevivAndFolder && ownLocalConfig) {
    AddFakeFolder("CONFIG.SL2");
  }

  const bool sizeAtOpen = flags & kDoorInputSizeAtOpen;
  const std::string nodeFolder = (places & 0x80) ? bbsPath : dataFolder;
  planted.nodes = KeyOf(nodeFolder + "NODES.SL2");
  planted.nodeBytes = input.nodes;
  FakeDiskFile& nodes = PlantGrowing(planted.nodes, input.nodes, input.Word(19));
  nodes.readOnly = places & 0x20;
  nodes.handlesSeeSizeAtOpen = sizeAtOpen;
  planted.users = KeyOf(dataFolder + "USER.SL2");
  planted.userBytes = input.users;
  FakeDiskFile& users = PlantGrowing(planted.users, input.users, input.Word(17));
  users.readOnly = places & 0x40;
  users.handlesSeeSizeAtOpen = sizeAtOpen;
  if (!PendingTails().empty()) TheFakeDisk().afterOpen = AppendPendingTail;

  const std::string messageFolder = (flags & kDoorInputMessageFolder) ? kDoorMessageFolder : "";
  const DoorMessagePlace messages = input.messagePlace();
  if (messages == DoorMessagePlace::General || messages == DoorMessagePlace::LevelAndGeneral) {
    planted.generalMessage = KeyOf(GeneralMessageFileName(messageFolder));
    AddFakeFileAt(planted.generalMessage, input.message);
  }
  if (messages == DoorMessagePlace::LevelAndGeneral || messages == DoorMessagePlace::LevelOnly) {
    const int16_t level = CallerMainLevel(*localConfig, input.nodes, input.users);
    planted.levelMessage = KeyOf(LevelMessageFileName(messageFolder, level));
    AddFakeFileAt(planted.levelMessage, input.message);
  }

  PlantMachine(input);
  PlantClocks(input);
  TheFakePc().machineClocks = true;
  process.heapExhausted = flags & kDoorInputHeapOut;
  process.parameters = {input.parameter1};
  if (flags & kDoorInputMessageFolder) process.parameters.push_back(kDoorMessageFolder);

  FakeTerminal& terminal = TheFakeTerminal();
  terminal.outputIsTerminal = !(flags & kDoorInputNotATerminal);
  if (input.header[7] != 0) terminal.writesBeforeFailure = input.header[7] - 1;
  terminal.hangupAtLook = input.Word(8);
  TheFakeDisk().longZeroRun = kNodeRecordSize;
  const uint16_t room = input.Word(10);
  if (room != 0) TheFakeDisk().freeBytes = room - 1;
  FakeType(input.keys);
  if (flags & kDoorInputNoFinalKey) {
    terminal.closedAfterInput = true;
  } else {
    FakeType("\r", kLaterKeyMilliseconds);
  }
  PlantScript(input, planted);
  // The door opens the node file by the data folder's name first, whichever folder it
  // was put in.
  std::vector<std::string> keys = {KeyOf(dataFolder + "NODES.SL2")};
  if (keys[0] != planted.nodes) keys.push_back(planted.nodes);
  for (const std::string* key : {&planted.config, &planted.localConfig, &planted.users,
                                 &planted.generalMessage, &planted.levelMessage}) {
    if (!key->empty()) keys.push_back(*key);
  }
  std::sort(keys.begin(), keys.end());
  planted.oneFileForTwo = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
  return planted;
}

// The bytes still to come of files that were never opened, put in place after the run,
// so that every planted file holds what DoorPlanted says.
inline void FinishPendingTails() {
  for (const door_input_detail::PendingTail& tail : door_input_detail::PendingTails()) {
    door_input_detail::AppendPendingTail(tail.openedFirst);
  }
}

// The same, with the data files where the input's own configuration looks for them, so
// that the fuzzer reaches the report whatever directory it makes up. The data path lies
// before the delay method's byte: the level table after it need not be decoded.
inline DoorPlanted PlantDoorInput(const DoorInput& input) {
  const size_t head = std::min(input.config.size(), kConfigDelayMethodAt);
  return PlantDoorInputAt(input, DecodeConfigRecord(std::span(input.config).first(head)).dataPath);
}

}  // namespace acctinfo
