// One fuzz input for the whole door run, cut into the BBS folder it stands for: the
// CONFIG.SL2 of the node's directory (which also serves as the BBS's, as in an ordinary
// installation), NODES.SL2 and USER.SL2 in the data directory that the configuration
// names, ACCTINFO.MES beside the configuration, and the keys the caller types. The
// fuzz target and the regression tests share it, so a saved crash input replays as it
// was found.
//
// Layout: byte 0 holds flags, bytes 1 to 10 five little-endian 16-bit lengths (config,
// nodes, users, message, keys), then the five pieces in that order. A piece whose length
// runs past the input's end takes what is there.
//
// Error rule: nothing here fails; any byte string is an input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bbsfiles/layouts.h"
#include "multitask/waits.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_pc.h"
#include "platform/fake/fake_terminal.h"

namespace acctinfo {

inline constexpr uint8_t kDoorInputColour = 0x01;     // parameter 1 is "C"
inline constexpr uint8_t kDoorInputNoFinalKey = 0x02;  // the line drops after the keys
inline constexpr size_t kDoorInputHeaderSize = 11;
// DOS 6.22 (AL major, AH minor): new enough for the region locks of a multinode BBS.
inline constexpr uint16_t kDosVersionAx = (22 << 8) | 6;

struct DoorInput {
  uint8_t flags = 0;
  std::vector<uint8_t> config, nodes, users, message;
  std::string keys;
};

inline DoorInput SplitDoorInput(std::span<const uint8_t> bytes) {
  DoorInput input;
  if (bytes.empty()) return input;
  input.flags = bytes[0];
  size_t lengths[5] = {};
  for (size_t i = 0; i < 5; ++i) {
    const size_t at = 1 + 2 * i;
    if (at + 1 < bytes.size()) lengths[i] = bytes[at] | (static_cast<size_t>(bytes[at + 1]) << 8);
  }
  size_t at = std::min(bytes.size(), kDoorInputHeaderSize);
  auto take = [&](size_t length) {
    const size_t n = std::min(length, bytes.size() - at);
    std::vector<uint8_t> piece(bytes.begin() + static_cast<ptrdiff_t>(at),
                               bytes.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    return piece;
  };
  input.config = take(lengths[0]);
  input.nodes = take(lengths[1]);
  input.users = take(lengths[2]);
  input.message = take(lengths[3]);
  const std::vector<uint8_t> keys = take(lengths[4]);
  input.keys.assign(keys.begin(), keys.end());
  return input;
}

// Puts the input's folder on the fake disk, NODES.SL2 and USER.SL2 in dataFolder, its
// caller at the fake keyboard and a DOS that supports region locks in the fake PC. A
// FakeHostScope must be in force.
inline void PlantDoorInputAt(DoorInput input, const std::string& dataFolder) {
  // Waits watch no clock: the fake PC has none that moves, and the door's reads never
  // meet a lock, so nothing is lost but an endless wait that only a fake clock could
  // cause. The byte is set in place, so that a saved input replays as it was found.
  if (input.config.size() > kConfigDelayMethodAt) {
    input.config[kConfigDelayMethodAt] = kNoClockMethod;
  }
  AddFakeFile("CONFIG.SL2", input.config);
  AddFakeFile(dataFolder + "NODES.SL2", input.nodes);
  AddFakeFile(dataFolder + "USER.SL2", input.users);
  AddFakeFile("ACCTINFO.MES", input.message);
  FakePcAnswerFunction(0x21, 0x30, FakePcReply{.ax = kDosVersionAx});
  TheFakeProcess().parameters = {(input.flags & kDoorInputColour) ? "C" : ""};
  FakeType(input.keys);
  if (input.flags & kDoorInputNoFinalKey) {
    TheFakeTerminal().closedAfterInput = true;
  } else {
    FakeType("\r", kLaterKeyMilliseconds);
  }
}

// The same, with the data files where the input's own configuration looks for them, so
// that the fuzzer reaches the report whatever directory it makes up.
inline void PlantDoorInput(const DoorInput& input) {
  PlantDoorInputAt(input, DecodeConfigRecord(input.config).dataPath);
}

}  // namespace acctinfo
