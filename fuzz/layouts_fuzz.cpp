// Fuzz target for the BBS record decoders: arbitrary bytes, of any length, decoded as
// each record the door reads. A decoder must stay inside the bytes it is given, keep
// every string within its field, and give a record that encodes and decodes back to
// itself.
//
// Build (clang, outside the normal build):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/layouts_fuzz.cpp bbsfiles/*layout*.cpp -o /tmp/layouts_fuzz
//   /tmp/layouts_fuzz -max_len=8192 -max_total_time=60
// or through CMake with -DACCTINFO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bbsfiles/layouts.h"

namespace {
using namespace acctinfo;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void FuzzConfig(std::span<const uint8_t> bytes) {
  const ConfigRecord config = DecodeConfigRecord(bytes);
  Require(config.bbsName.size() <= 56 && config.dataPath.size() <= 45 &&
          config.chatPath.size() <= 255);
  for (const LevelEntry& entry : config.levelTable) Require(entry.levelName.size() <= 22);
  Require(DecodeConfigRecord(EncodeConfigRecord(config)) == config);
}

void FuzzUser(std::span<const uint8_t> bytes) {
  const UserRecord user = DecodeUserRecord(bytes);
  Require(user.userName.size() <= 184);
  Require(DecodeUserRecord(EncodeUserRecord(user)) == user);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  FuzzConfig(bytes);
  FuzzUser(bytes);

  const LevelEntry entry = DecodeLevelEntry(bytes);
  Require(entry.levelName.size() <= 22);
  Require(DecodeLevelEntry(EncodeLevelEntry(entry)) == entry);

  const NodeRecord node = DecodeNodeRecord(bytes);
  Require(DecodeNodeRecord(EncodeNodeRecord(node)) == node);

  const UserFileHeader header = DecodeUserFileHeader(bytes);
  Require(DecodeUserFileHeader(EncodeUserFileHeader(header)) == header);

  // A level entry's profile is the same 13 bytes that DecodeAccessProfile reads alone.
  if (size >= 36) Require(DecodeAccessProfile(bytes.subspan(23, 13)) == entry.profile);
  return 0;
}
